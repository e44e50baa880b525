// Numbers at the ends of their ranges in every numeric field of every table, on the running
// player (suite GL*: Xvfb with Mesa's software renderer). The tables and their fields come from
// the schema; each int, float, point and rect field and each list of them gets INT_MIN, INT_MAX,
// -1 and 0 (a float field NaN, the infinities and +-1e30 too) by one of three ways: a script's
// field write, a savegame's rows loaded, or the game file's rows as the loader reads them. Each
// value is followed by update and paint passes; each table by a check that the game still updates
// and that a save is written and loads. The player runs the sample game (its rows plus one of each
// table it lacks) in a child process, this program again on the child suite: a sanitizer report
// or a hang ends the child, and the cell it was in names table, field, value and way.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "baselib/xmlCommon.h"
#include "baselib/xmlWriter.h"
#include "datastruct/datagrp.h"
#include "datastruct/typegrp.h"
#include "platform/process.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/savegame.h"
#include "qjtables/action.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/migration.h"
#include "qjtables/schema.h"
#include "qjtables/schemaDecl.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/pngimage.h"
#include "support/samplegame.h"
#include "support/tempdir.h"
#include "support/windowplay.h"
#include "sweepreach.h"

#include <lua.hpp>

namespace sweepreach
{

TZorObjList Rows(int table)
{
    TZorObjList rows;
    TGloamcrestGame* game = GetGameControl()->GetGame();
    if (table == eGame)
        rows.AddRef(game->GetMainObject());
    else
        game->GetObjects(table, rows, false);
    return rows;
}

namespace
{
/// The table the child sweeps; eGame before the first.
int g_playingTable = eGame;
} // namespace

int PlayingTable()
{
    return g_playingTable;
}

TZorObjRef RowNamed(int table, const char* name)
{
    for (TGloamcrestObject* object : Rows(table))
        if (TZorObjRef(object).GetName() == TUTF8String(name))
            return TZorObjRef(object);
    return TZorObjRef();
}

std::filesystem::path GameFolder()
{
    const char* output = std::getenv("QJ_NUMBER_SWEEP_OUTPUT");
    return std::filesystem::path(output ? output : ".") / "game";
}

bool AddFixtureAction(const TZorObjRef& owner, const char* name, const std::vector<TFixturePart>& parts)
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef action = game->CreateObject(eActions, owner, XmlId::ObjectActions);
    if (action.IsEmpty() || !action.SetName(TUTF8String(name)))
        return false;
    // Started by the sweep only: no click or key matches it.
    action.SetInt(XmlId::ActionExecutionType, eExecutionTypeCalledByOtherAction, eWriteSilent);
    for (const TFixturePart& part : parts) {
        const TZorObjRef row = game->CreateObject(eActionParts, action, XmlId::ActionActionParts);
        if (row.IsEmpty())
            return false;
        row.SetInt(XmlId::ActionPartCommand, part.code, eWriteSilent);
        row.SetInt(XmlId::ActionPartInt, part.value, eWriteSilent);
        row.SetInt(XmlId::ActionPartAltInt, part.alt, eWriteSilent);
        row.SetInt(XmlId::ActionPartAltInt2, part.alt2, eWriteSilent);
        if (!part.link.IsEmpty())
            row.AddLink(XmlId::ActionPartLink, part.link, false);
        if (!part.altLink.IsEmpty())
            row.AddLink(XmlId::ActionPartAltLink, part.altLink, false);
        if (!part.path.empty())
            row.SetPath(XmlId::ActionPartPath, part.path, eWriteSilent);
        if (!part.script.empty())
            row.SetString(XmlId::ActionPartString, FromUTF8(part.script.c_str()), eWriteSilent);
    }
    return true;
}

namespace
{
/// The scene picture of the fixture, wider than the window so that the scene scrolls.
bool WriteWidePicture(const std::filesystem::path& folder)
{
    TRGBImage image;
    image.width = kWideWidth;
    image.height = kWideHeight;
    image.pixels.assign(size_t(kWideWidth) * kWideHeight * 3, 0x40);
    return WritePngRGB((folder / kWidePicture).string(), image);
}
} // namespace

/// The sample game unpacked into folder: its project and, linked, the files the packer packs.
bool LayOutSampleGame(const std::filesystem::path& folder)
{
    const std::filesystem::path pictures = std::filesystem::path(QJ_SAMPLE_GAME).parent_path() / "pictures";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::copy_file(TSampleGame::Source(), folder / "sample.xml", error);
    if (error)
        return false;
    for (const auto& entry : std::filesystem::directory_iterator(pictures, error)) {
        std::filesystem::create_symlink(entry.path(), folder / entry.path().filename(), error);
        if (error)
            return false;
    }
    return !error && WriteWidePicture(folder);
}

} // namespace sweepreach

namespace
{

using sweepreach::AddFixtureAction;
using sweepreach::kAnimatedObject;
using sweepreach::kWideHeight;
using sweepreach::kWidePicture;
using sweepreach::kWideWidth;
using sweepreach::LayOutSampleGame;
using sweepreach::RowNamed;
using sweepreach::Rows;

/// The child's output folder, way and tables; set only in the child run.
constexpr const char* kOutputVariable = "QJ_NUMBER_SWEEP_OUTPUT";
constexpr const char* kWayVariable = "QJ_NUMBER_SWEEP_WAY";
constexpr const char* kTablesVariable = "QJ_NUMBER_SWEEP_TABLES";
/// Field names (XML names, comma separated) a child leaves out: a developer's run past a field
/// known to fail finds the next one.
constexpr const char* kSkipVariable = "QJ_NUMBER_SWEEP_SKIP";
/// Table names (e-names, comma separated) a developer's run keeps to, leaving the groups' other
/// tables out.
constexpr const char* kOnlyVariable = "QJ_NUMBER_SWEEP_ONLY";
/// Reader names (comma separated) a developer's run keeps to, leaving the other readers out.
constexpr const char* kReadersVariable = "QJ_NUMBER_SWEEP_READERS";
/// Set: a game file or a savegame holds one field's value at a time instead of all the table's
/// fields at once; the parent's second run after a failed run of those ways, to name the field.
constexpr const char* kFieldwiseVariable = "QJ_NUMBER_SWEEP_FIELDWISE";
/// The game the sweep starts from, the sample's rows with one row more of each table it lacks.
constexpr const char* kBaseGame = "base.xml";
/// The game file a game-file cell writes and loads.
constexpr const char* kCellGame = "cell.xml";
constexpr int kSweepSlot = 7;
/// A cell taking longer than this counts as a hang: the alarm ends the child.
constexpr unsigned kCellSeconds = 120;

enum eWay : int { eWayScript, eWaySavegame, eWayGameFile };
constexpr const char* kWayNames[] = {"script", "savegame", "gamefile"};

struct TSweepValue {
    const char* name;
    double value;
};
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr TSweepValue kIntValues[] = {{"INT_MIN", INT_MIN}, {"INT_MAX", INT_MAX}, {"-1", -1}, {"0", 0}};
constexpr TSweepValue kFloatValues[] = {
    {"INT_MIN", INT_MIN},
    {"INT_MAX", INT_MAX},
    {"-1", -1},
    {"0", 0},
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
    {"+inf", kInf},
    {"-inf", -kInf},
    {"1e30", 1e30},
    {"-1e30", -1e30},
};

bool IsFloatType(int type)
{
    return type == eValueFloat || type == eValueFloatList;
}

bool IsNumericType(int type)
{
    switch (type) {
    case eValueInt:
    case eValueFloat:
    case eValuePoint:
    case eValueRect:
    case eValueIntList:
    case eValueFloatList:
    case eValuePointList:
    case eValueRectList:
        return true;
    default:
        return false;
    }
}

std::vector<TSweepValue> ValuesFor(int type)
{
    if (IsFloatType(type))
        return {std::begin(kFloatValues), std::end(kFloatValues)};
    return {std::begin(kIntValues), std::end(kIntValues)};
}

/// A table's name for the reports (its e-name).
std::string TableName(int table)
{
    const TTableInfo* info = FindTableInfo(table);
    return info ? wxString(info->eName).ToUTF8() : std::to_string(table);
}

/// The numbers of a sprite value a game file holds, each swept as a field of its own.
enum eSpritePart : int { eSpriteWhole, eSpritePosition, eSpritePause, eSpriteTransparency, eSpriteColorKey };
constexpr const char* kSpritePartNames[] = {"", "position", "pause", "transparency", "colorkey"};

struct TSweepField {
    int id;
    int type;
    /// Which number of a sprite or sprite list field; eSpriteWhole for the other types.
    int part = eSpriteWhole;
};

/// The field's name in the reports: the XML name, a sprite's number after a dot.
std::string FieldName(const TSweepField& field)
{
    std::string name = GetXMLNameUTF8(field.id);
    if (field.part != eSpriteWhole)
        name += std::string(".") + kSpritePartNames[field.part];
    return name;
}

/// The table's numeric fields of the schema's own version that the way reaches: a savegame
/// holds only the savegame kinds of its tables, a game file only the project-data kinds.
std::vector<TSweepField> NumericFields(int table, eWay way)
{
    std::vector<TSweepField> fields;
    const TTypeGroup* group = GetTableTypeGroup(table);
    const TTableInfo* info = FindTableInfo(table);
    if (!group || !info)
        return fields;
    for (const TFieldDecl& decl : GetTableFieldDecls(table)) {
        const TType* type = group->FindType(decl.fieldId);
        if (!type || !IsNumericType(type->GetValueType()))
            continue;
        if (way == eWaySavegame && !(IsKindInFile(info->kind, true) && type->IsInKind(true)))
            continue;
        if (way == eWayGameFile && !(IsKindInFile(info->kind, false) && type->IsInKind(false)))
            continue;
        // Scripts write no int and float lists.
        if (way == eWayScript &&
            (type->GetValueType() == eValueIntList || type->GetValueType() == eValueFloatList))
            continue;
        fields.push_back({decl.fieldId, type->GetValueType()});
    }
    return fields;
}

/// One field's value of any numeric type.
struct TFieldValue {
    int i = 0;
    float f = 0.0f;
    wxPoint point;
    wxRect rect;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<wxPoint> points;
    std::vector<wxRect> rects;
    TSprite sprite;
    std::vector<TSprite> sprites;
};

TFieldValue ReadField(const TZorObjRef& row, const TSweepField& field)
{
    TFieldValue value;
    switch (field.type) {
    case eValueInt:
        value.i = row.GetInt(field.id);
        break;
    case eValueFloat:
        value.f = row.GetFloat(field.id);
        break;
    case eValuePoint:
        value.point = row.GetPoint(field.id);
        break;
    case eValueRect:
        value.rect = row.GetRect(field.id);
        break;
    case eValueIntList:
        row.GetInts(field.id, value.ints);
        break;
    case eValueFloatList:
        row.GetFloats(field.id, value.floats);
        break;
    case eValuePointList:
        row.GetPoints(field.id, value.points);
        break;
    case eValueRectList:
        row.GetRects(field.id, value.rects);
        break;
    case eValueSprite:
        value.sprite = row.GetSprite(field.id);
        break;
    case eValueSpriteList:
        row.GetSprites(field.id, value.sprites);
        break;
    default:
        break;
    }
    return value;
}

void WriteField(const TZorObjRef& row, const TSweepField& field, const TFieldValue& value, int mode)
{
    switch (field.type) {
    case eValueInt:
        row.SetInt(field.id, value.i, mode);
        break;
    case eValueFloat:
        row.SetFloat(field.id, value.f, mode);
        break;
    case eValuePoint:
        row.SetPoint(field.id, value.point, mode);
        break;
    case eValueRect:
        row.SetRect(field.id, value.rect, mode);
        break;
    case eValueIntList:
        row.SetInts(field.id, value.ints, mode);
        break;
    case eValueFloatList:
        row.SetFloats(field.id, value.floats, mode);
        break;
    case eValuePointList:
        row.SetPoints(field.id, value.points, mode);
        break;
    case eValueRectList:
        row.SetRects(field.id, value.rects, mode);
        break;
    case eValueSprite:
        row.SetSprite(field.id, value.sprite, mode);
        break;
    case eValueSpriteList:
        row.SetSprites(field.id, value.sprites, mode);
        break;
    default:
        break;
    }
}

/// The number as an int, as the value list means it (the ends of the int range exactly).
int AsInt(double number)
{
    return std::isnan(number) ? 0 : number <= INT_MIN ? INT_MIN : number >= INT_MAX ? INT_MAX : int(number);
}

/// The value with every number of it set to number; a list keeps its length, at least two.
TFieldValue Extreme(const TFieldValue& original, double number)
{
    const int i = AsInt(number);
    const float f = static_cast<float>(number);
    TFieldValue value;
    value.i = i;
    value.f = f;
    value.point = wxPoint(i, i);
    value.rect = wxRect(i, i, i, i);
    value.ints.assign(std::max<size_t>(original.ints.size(), 2), i);
    value.floats.assign(std::max<size_t>(original.floats.size(), 2), f);
    value.points.assign(std::max<size_t>(original.points.size(), 2), value.point);
    value.rects.assign(std::max<size_t>(original.rects.size(), 2), value.rect);
    return value;
}

/// The number as a Lua expression.
std::string LuaNumber(double number)
{
    if (std::isnan(number))
        return "(0/0)";
    if (std::isinf(number))
        return number > 0 ? "math.huge" : "-math.huge";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

/// The value as a script writes it into a field of the type.
std::string LuaValue(int type, double number)
{
    const std::string n = LuaNumber(number);
    const std::string point = "{x=" + n + ",y=" + n + "}";
    const std::string rect = "{x=" + n + ",y=" + n + ",width=" + n + ",height=" + n + "}";
    switch (type) {
    case eValuePoint:
        return point;
    case eValueRect:
        return rect;
    case eValuePointList:
        return "{" + point + "," + point + "}";
    case eValueRectList:
        return "{" + rect + "," + rect + "}";
    default:
        return n;
    }
}

// --- The game-file way's cells -----------------------------------------------------------------

/// One number of a sprite set: the position's x and y (the scale kept), the pause (16 bits: held
/// at its own ends), the transparency mode, or the colour key with the colour-key mode.
void SetSpriteNumber(TSprite& sprite, int part, double number)
{
    const int i = AsInt(number);
    switch (part) {
    case eSpritePosition:
        sprite.SetPosition(wxPoint(i, i), -1.0f);
        break;
    case eSpritePause:
        sprite.SetPause(static_cast<int16_t>(std::clamp(i, int{INT16_MIN}, int{INT16_MAX})));
        break;
    case eSpriteTransparency:
        sprite.SetTransparency(i, sprite.GetTranspColor());
        break;
    case eSpriteColorKey:
        sprite.SetColorKey(i);
        break;
    default:
        break;
    }
}

/// The value with every number of it set to number but a rect's width and height, which get size;
/// of a sprite only the part's number.
TFieldValue CellValue(const TSweepField& field, const TFieldValue& original, double number, double size)
{
    TFieldValue value = Extreme(original, number);
    const int i = AsInt(size);
    value.rect.width = value.rect.height = i;
    for (wxRect& rect : value.rects)
        rect.width = rect.height = i;
    value.sprite = original.sprite;
    SetSpriteNumber(value.sprite, field.part, number);
    value.sprites = original.sprites;
    for (TSprite& sprite : value.sprites)
        SetSpriteNumber(sprite, field.part, number);
    return value;
}

bool IsSpriteType(int type)
{
    return type == eValueSprite || type == eValueSpriteList;
}

/// The numbers a game file holds in the table: its numeric fields and each number of its sprite
/// and sprite-list fields.
std::vector<TSweepField> GameFileFields(int table)
{
    std::vector<TSweepField> fields = NumericFields(table, eWayGameFile);
    const TTypeGroup* group = GetTableTypeGroup(table);
    const TTableInfo* info = FindTableInfo(table);
    if (!group || !info || !IsKindInFile(info->kind, false))
        return fields;
    for (const TFieldDecl& decl : GetTableFieldDecls(table)) {
        const TType* type = group->FindType(decl.fieldId);
        if (type && type->IsInKind(false) && IsSpriteType(type->GetValueType()))
            for (int part : {eSpritePosition, eSpritePause, eSpriteTransparency, eSpriteColorKey})
                fields.push_back({decl.fieldId, type->GetValueType(), part});
    }
    return fields;
}

/// Words of a field's name that mark a number able to turn off what its row's other numbers are
/// for: a size, count or scale at an end makes or draws nothing (a font of size INT_MAX is refused,
/// so its letter spacing is never measured), an unknown type, mode, command, operator or
/// behaviour takes no branch that reads the rest, a use or visibility switch hides the row.
constexpr const char* kGatingWords[] = {
    "Size", "Count", "Number",  "Loops",    "Tiles",  "Stages",    "MaxParticles", "Scale",
    "Type", "Mode",  "Command", "Operator", "Return", "Behaviour", "Use",          "Visibility"};

bool IsGating(const TSweepField& field)
{
    const std::string name = GetXMLNameUTF8(field.id);
    return std::any_of(std::begin(kGatingWords), std::end(kGatingWords),
                       [&name](const char* word) { return name.find(word) != std::string::npos; });
}

/// The table's game-file numbers in groups of which none can turn off another's use: the numbers
/// that gate nothing together; each gating field alone; the sprites' transparency modes together,
/// each gating only its own sprite's colour key, which the other group sets with the colour-key
/// mode.
std::vector<std::vector<TSweepField>> GameFileGroups(const std::vector<TSweepField>& fields)
{
    std::vector<std::vector<TSweepField>> groups(1);
    std::vector<TSweepField> transparencies;
    for (const TSweepField& field : fields) {
        if (field.part == eSpriteTransparency)
            transparencies.push_back(field);
        else if (field.part == eSpriteWhole && IsGating(field))
            groups.push_back({field});
        else
            groups.front().push_back(field);
    }
    groups.push_back(transparencies);
    std::erase_if(groups, [](const std::vector<TSweepField>& group) { return group.empty(); });
    return groups;
}

/// One game-file cell: its name in the reports and each field's number (a rect's size its own).
struct TCellNumbers {
    std::string name;
    std::vector<double> numbers;
    std::vector<double> sizes;
    /// The float fields keep their values (the mixed ends are ints').
    bool floatsKept = false;
};

/// A number whose sums can leave the int range: ints, points, rects, their lists and a sprite's
/// position (a float's sums saturate as floats do).
bool IsIntNumber(const TSweepField& field)
{
    return !IsFloatType(field.type) && (!IsSpriteType(field.type) || field.part == eSpritePosition);
}

/// The group's cells: every number at each end of its value list; then mixed ends, so that any
/// two int numbers of the group (a position and an offset, a size and a spacing) stand at opposite
/// ends in one cell: in the cell of bit b, the numbers whose index has bit b set at INT_MAX, the
/// others at INT_MIN; a rect's size always at the other end than its position. Any two indices
/// differ in a bit, so log2 of the group's size cells reach every pair.
std::vector<TCellNumbers> GameFileCells(const std::vector<TSweepField>& fields)
{
    const bool anyFloat = std::any_of(fields.begin(), fields.end(),
                                      [](const TSweepField& field) { return IsFloatType(field.type); });
    std::vector<TCellNumbers> cells;
    for (const TSweepValue& value : anyFloat ? ValuesFor(eValueFloat) : ValuesFor(eValueInt))
        cells.push_back({value.name, std::vector<double>(fields.size(), value.value),
                         std::vector<double>(fields.size(), value.value)});
    std::vector<size_t> ints;
    bool anyRect = false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (IsIntNumber(fields[i])) {
            ints.push_back(i);
            anyRect = anyRect || fields[i].type == eValueRect || fields[i].type == eValueRectList;
        }
    if (ints.size() < 2 && !anyRect)
        return cells;
    size_t bits = 1;
    while ((size_t{1} << bits) < ints.size())
        ++bits;
    for (size_t bit = 0; bit < bits; ++bit) {
        TCellNumbers cell{"ends", std::vector<double>(fields.size(), 0.0),
                          std::vector<double>(fields.size(), 0.0), true};
        std::string pattern;
        for (size_t k = 0; k < ints.size(); ++k) {
            const bool high = ((k >> bit) & 1) != 0;
            cell.numbers[ints[k]] = high ? INT_MAX : INT_MIN;
            cell.sizes[ints[k]] = high ? INT_MIN : INT_MAX;
            pattern += high ? '+' : '-';
        }
        // + INT_MAX, - INT_MIN, in the order of the group's int numbers.
        cell.name = "ends(" + pattern + ")";
        cells.push_back(cell);
    }
    return cells;
}

/// The half-open range of data versions whose game files hold the field and that the loader
/// migrates (empty when none).
std::pair<int, int> MigratedVersions(int table, int field)
{
    for (const TFieldDecl& decl : GetTableFieldDecls(table))
        if (decl.fieldId == field && decl.versionOut != -1)
            return {std::max(decl.versionIn, kMinMigratableDataVersion), decl.versionOut};
    return {0, 0};
}

/// The table's numeric and sprite fields that only game files of older data versions hold.
std::vector<TSweepField> MigratedFields(int table)
{
    std::vector<TSweepField> fields;
    const TTableInfo* info = FindTableInfo(table);
    if (!info || !IsKindInFile(info->kind, false))
        return fields;
    for (const TFieldDecl& decl : GetTableFieldDecls(table)) {
        const auto [in, out] = MigratedVersions(table, decl.fieldId);
        if (in < out && IsKindInFile(decl.kind, false) &&
            (IsNumericType(decl.valueType) || IsSpriteType(decl.valueType)))
            fields.push_back({decl.fieldId, decl.valueType});
    }
    return fields;
}

struct TMigratedGroup {
    std::vector<TSweepField> fields;
    /// The data version of the game file that holds them.
    int version;
};

/// The migrated fields in the groups of GameFileGroups, each split further into fields that one
/// data version holds together (the newest such version).
std::vector<TMigratedGroup> MigratedGroups(int table, const std::vector<TSweepField>& fields)
{
    std::vector<TMigratedGroup> groups;
    for (const std::vector<TSweepField>& gating : GameFileGroups(fields)) {
        std::vector<std::pair<std::pair<int, int>, std::vector<TSweepField>>> buckets;
        for (const TSweepField& field : gating) {
            const std::pair<int, int> range = MigratedVersions(table, field.id);
            const int in = range.first;
            const int out = range.second;
            auto bucket = std::find_if(buckets.begin(), buckets.end(), [in, out](const auto& entry) {
                return std::max(entry.first.first, in) < std::min(entry.first.second, out);
            });
            if (bucket == buckets.end()) {
                buckets.push_back({{in, out}, {field}});
                continue;
            }
            bucket->first = {std::max(bucket->first.first, in), std::min(bucket->first.second, out)};
            bucket->second.push_back(field);
        }
        for (const auto& [range, members] : buckets)
            groups.push_back({members, range.second - 1});
    }
    return groups;
}

/// The writer's text without the declaration it begins with.
std::string BufferText(TXMLStringWriter& writer)
{
    const TMemoryBuffer& buffer = writer.GetBufferConst();
    std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
    if (text.rfind("<?xml", 0) == 0)
        text.erase(0, text.find("?>") == std::string::npos ? text.size() : text.find("?>") + 2);
    return text;
}

/// The base game's text as a game file of the group's data version whose every row of the table
/// holds the group's fields at number (a sprite: the picture at that position, pause and colour
/// key); empty when the text has no version or no such row.
std::string OldVersionGame(const std::string& base, int table, const TMigratedGroup& group, double number,
                           const std::string& picture)
{
    std::string text = base;
    const std::string current = "version=\"" + std::to_string(kGameDataVersion) + "\"";
    const size_t version = text.find(current);
    const TTableInfo* info = FindTableInfo(table);
    if (version == std::string::npos || (!info && table != eGame))
        return {};
    text.replace(version, current.size(), "version=\"" + std::to_string(group.version) + "\"");
    TXMLStringWriter attributes;
    TXMLStringWriter elements;
    for (const TSweepField& field : group.fields) {
        TFieldValue value = Extreme(TFieldValue(), number);
        value.sprite = TSprite(FromUTF8(picture));
        for (int part : {eSpritePosition, eSpritePause, eSpriteColorKey})
            SetSpriteNumber(value.sprite, part, number);
        value.sprites.assign(2, value.sprite);
        switch (field.type) {
        case eValueInt:
            attributes.WriteInt(field.id, value.i);
            break;
        case eValueFloat:
            attributes.WriteFloat(field.id, value.f);
            break;
        case eValuePoint:
            elements.WritePoint(field.id, value.point);
            break;
        case eValueRect:
            elements.WriteRect(field.id, value.rect);
            break;
        case eValueIntList:
            elements.WriteIntList(field.id, value.ints);
            break;
        case eValueFloatList:
            elements.WriteFloatList(field.id, value.floats);
            break;
        case eValuePointList:
            elements.WritePointList(field.id, value.points);
            break;
        case eValueRectList:
            elements.WriteRectList(field.id, value.rects);
            break;
        case eValueSprite:
            elements.WriteSprite(field.id, value.sprite);
            break;
        case eValueSpriteList:
            elements.WriteSpriteList(field.id, value.sprites);
            break;
        default:
            break;
        }
    }
    const std::string attributeText = BufferText(attributes);
    const std::string elementText = BufferText(elements);
    const std::string name = GetXMLNameUTF8(table == eGame ? int(XmlId::Game) : info->singularXmlId);
    const std::string tag = "<" + name;
    size_t rows = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        const char next = at + tag.size() < text.size() ? text[at + tag.size()] : '\0';
        const size_t end = text.find('>', at);
        if ((next != ' ' && next != '>' && next != '/') || end == std::string::npos)
            continue;
        // Attributes first, elements inside the row's element (an empty one is opened).
        if (text[end - 1] == '/')
            text.replace(end - 1, 2, ">\n" + elementText + "</" + name + ">");
        else
            text.insert(end + 1, "\n" + elementText);
        text.insert(at + tag.size(), attributeText);
        ++rows;
    }
    return rows ? text : std::string();
}

bool WriteText(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

// --- The sites that read two or more fields --------------------------------------------------

/// A function of the player's code that reads two or more numeric fields of one table (the build
/// lists them with tools/sweep-reach.py): a sum of two of them leaves the int range only when both
/// stand near an end, which a value in one field at a time never tries.
struct TSweepSite {
    std::string where;
    std::vector<TSweepField> fields;
};

/// The fields' names joined by '+', for the reports.
std::string FieldNames(const std::vector<TSweepField>& fields)
{
    std::string names;
    for (const TSweepField& field : fields)
        names += (names.empty() ? "" : "+") + FieldName(field);
    return names;
}

/// The listed sites with two or more of the fields given (a table's fields that a way reaches),
/// each set of fields once.
std::vector<TSweepSite> SweepSites(const std::vector<TSweepField>& fields)
{
    std::vector<TSweepSite> sites;
    std::ifstream listing(QJ_SWEEP_SITES);
    for (std::string line; std::getline(listing, line);) {
        std::istringstream words(line);
        TSweepSite site;
        words >> site.where;
        for (std::string name; words >> name;)
            for (const TSweepField& field : fields)
                if (field.part == eSpriteWhole && GetXMLNameUTF8(field.id) == name)
                    site.fields.push_back(field);
        const bool known = std::any_of(sites.begin(), sites.end(), [&site](const TSweepSite& other) {
            return FieldNames(other.fields) == FieldNames(site.fields);
        });
        if (site.fields.size() >= 2 && !known)
            sites.push_back(site);
    }
    return sites;
}

// --- The child: the player itself --------------------------------------------------------------

struct TOwnerField {
    int table;
    int owner;
    int field;
};
/// The fields that hold a table's rows without naming the table in the schema.
constexpr TOwnerField kUnnamedOwnerFields[] = {
    {eAnimationFrames, eAnimations, XmlId::AnimationPropertyFrames},
    {eLoadings, eGame, XmlId::GameLoading},
};

/// The first row of owner and its field that holds rows of table; empty when none exists.
std::pair<TZorObjRef, int> FindOwner(int table)
{
    for (const TOwnerField& entry : kUnnamedOwnerFields) {
        const TZorObjList owners = Rows(entry.owner);
        if (entry.table == table && !owners.empty())
            return {TZorObjRef(owners[0]), entry.field};
    }
    for (int owner = eGame; owner < kTableCount; ++owner) {
        const TZorObjList owners = Rows(owner);
        if (owners.empty())
            continue;
        for (const TFieldDecl& decl : GetTableFieldDecls(owner))
            if (decl.valueType == eValueLinkList && decl.linkTable == table &&
                GetTableTypeGroup(owner)->FindType(decl.fieldId))
                return {TZorObjRef(owners[0]), decl.fieldId};
    }
    return {TZorObjRef(), -1};
}

/// Gives each project table without rows one, made in the first list field of the schema that
/// holds that table's rows and belongs to a row that exists; the tables still without rows.
std::vector<int> AddMissingRows()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    std::vector<int> missing;
    for (const TTableInfo& info : kTables)
        if (info.kind != t_SAVEGAME && Rows(info.index).empty())
            missing.push_back(info.index);
    // A table's owner may itself be one of the missing: passes until nothing more is made.
    for (bool made = true; made && !missing.empty();) {
        made = false;
        for (auto table = missing.begin(); table != missing.end();) {
            const auto [owner, field] = FindOwner(*table);
            const bool created = !owner.IsEmpty() && !game->CreateObject(*table, owner, field).IsEmpty();
            made = made || created;
            table = created ? missing.erase(table) : table + 1;
        }
    }
    return missing;
}

// --- Where the values go: the fixture and the frames that play each field's readers ------------

/// The fixture's names: the wide scene picture the parent writes, the running actions of the
/// savegame way.
constexpr const char* kPausedAction = "Sweep pauses";
constexpr const char* kSpeakingAction = "Sweep speaks";
/// The scroll position the frames keep when a value left the scene unscrolled.
constexpr int kScrollX = 200;
/// The action part codes the fixture's actions use.
constexpr int kPartDisplayText = 23;
constexpr int kPartPause = 30;

/// The animation of the fixture's object.
TZorObjRef ObjectsAnimation()
{
    TZorObjList animations;
    RowNamed(eObjects, kAnimatedObject).GetLinks(XmlId::ObjectAnimations, 0, animations);
    return animations.empty() ? TZorObjRef() : TZorObjRef(animations[0]);
}

/// Gives the sample game what the walks and talks need to run in the sweep's frames: the
/// first scene twice as wide as the window (it scrolls), both characters a walking sound, an
/// object there an animation of its own (drawn at the object's offset) and
/// two actions for the savegame way, one paused in its second part and one waiting for the text
/// it speaks. Note lines name what could not be made.
std::vector<std::string> SetUpWalkAndTalk()
{
    std::vector<std::string> missing;
    const TZorObjRef scene = RowNamed(eScenes, "Lighthouse");
    TSprite wide = scene.GetSprite(XmlId::SceneSprite);
    wide.SetPath(TUTF8String(kWidePicture));
    wide.SetSize(kWideWidth, kWideHeight);
    if (!scene.SetSprite(XmlId::SceneSprite, wide, eWriteSilent) ||
        !scene.SetRect(XmlId::SceneScrollableArea, wxRect(0, 0, kWideWidth, kWideHeight), eWriteSilent))
        missing.push_back("wide scene");
    for (TGloamcrestObject* character : Rows(eCharacters))
        TZorObjRef(character).SetPath(XmlId::CharacterWalkingSound, u"sounds\\door.ogg", eWriteSilent);
    // The moth (a 3D model) starts in the first scene too, by the keeper.
    const TZorObjRef moth = RowNamed(eCharacters, "Moth");
    moth.ClearLink(XmlId::CharacterStartObject, false);
    if (!moth.AddLink(XmlId::CharacterStartObject, RowNamed(eObjects, kAnimatedObject), false))
        missing.push_back("moth in the first scene");
    const TZorObjRef owner = RowNamed(eObjects, kAnimatedObject);
    const TZorObjRef stands = RowNamed(eAnimations, "Keeper stands");
    const TZorObjRef animation =
        owner.IsEmpty()
            ? TZorObjRef()
            : GetGameControl()->GetGame()->CreateObject(eAnimations, owner, XmlId::ObjectAnimations);
    std::vector<TSprite> sprites;
    stands.GetSprites(XmlId::AnimationSprites, sprites);
    // Endless, so that it runs through every frame of the sweep, and away from the scene's origin,
    // so that the object's offset is added to a position that is not 0.
    if (animation.IsEmpty() || sprites.empty() ||
        !animation.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent) ||
        !animation.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteSilent) ||
        !animation.SetPoint(XmlId::AnimationPosition, wxPoint(10, 10), eWriteSilent))
        missing.push_back("object animation");
    const TZorObjRef text = RowNamed(eTexts, "Moth answer");
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    if (!AddFixtureAction(owner, kPausedAction, {{kPartPause, 1, {}, {}}, {kPartPause, 3600000, {}, {}}}) ||
        !AddFixtureAction(owner, kSpeakingAction, {{kPartDisplayText, 0, text, keeper}}))
        missing.push_back("actions");
    return missing;
}

/// Before a save of the savegame way: the fixture's actions run (one paused mid-action, one
/// waiting for its text) and so a text speaks, and so the running rows exist to hold the value.
void KeepActionsRunning(TWindowPlay& play)
{
    bool started = false;
    for (const char* name : {kPausedAction, kSpeakingAction})
        if (FindRunningActionByName(FromUTF8(name)).IsEmpty()) {
            const TZorObjRef action = RowNamed(eActions, name);
            started = (!action.IsEmpty() && AddAction(action)) || started;
        }
    // The actions' first parts run in the next update: the pause begins, the text speaks.
    if (started)
        play.Run(2);
}

/// The first frames after a value: the scene scrolled, every character walks again (its walking
/// sound starts with the values as they are now) and the object's animation runs.
void WalkAndAnimate(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    // An open dialog holds the characters.
    control->EndDialog();
    if (control->GetScrollPosition().x <= 0)
        control->GetGame()->GetMainObject().SetPoint(XmlId::GameScrollPosition, wxPoint(kScrollX, 0),
                                                     eWriteAlways);
    int turn = 0;
    for (TGCharacter* character : control->GetCharacters()) {
        character->StopWalking(false);
        // Two points of the first scene's floor in turn, so that every pass is a walk; from a
        // place no path leaves (a value far off the floor) the walk goes straight there.
        const wxPoint destination = ++turn % 2 ? wxPoint(560, 230) : wxPoint(400, 280);
        character->WalkTo(destination, false, false, false);
        if (!character->IsBusy())
            character->WalkTo(destination, false, false, true);
    }
    const TZorObjRef animation = ObjectsAnimation();
    if (!IsActionAnimationActive(animation))
        StartAnimation(animation, false);
    play.Run(2);
}

/// The last frames after a value: the keeper speaks and the dialog opens anew (its lines laid out
/// with the values as they are now).
void SpeakAndOpenDialog(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    const TZorObjRef text = RowNamed(eTexts, "Ask");
    if (TGCharacter* keeper = control->GetCurrentCharacter(); keeper && !control->IsTextRunning(text))
        control->StartText(text, keeper);
    control->StartDialog(RowNamed(eDialogs, "Moth talk"));
    play.Run(2);
}

void WalkAndTalk(TWindowPlay& play)
{
    WalkAndAnimate(play);
    SpeakAndOpenDialog(play);
}

/// What WalkAndTalk must reach with the base game's values, and the savegame way's running
/// actions; the lines for what is not reached.
std::vector<std::string> CheckWalkAndTalk(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    std::vector<std::string> unreached;
    WalkAndAnimate(play);
    if (control->GetScrollPosition().x <= 0)
        unreached.push_back("no scrolling");
    const auto& characters = control->GetCharacters();
    if (std::count_if(characters.begin(), characters.end(),
                      [](const TGCharacter* character) { return character->IsWalkSoundPlaying(); }) < 2)
        unreached.push_back("not both characters with walking sounds");
    if (!IsActionAnimationActive(ObjectsAnimation()))
        unreached.push_back("no object animation");
    SpeakAndOpenDialog(play);
    if (!control->IsDialogOpen())
        unreached.push_back("no dialog");
    if (!control->IsTextRunning(RowNamed(eTexts, "Ask")))
        unreached.push_back("no text");
    KeepActionsRunning(play);
    for (const char* name : {kPausedAction, kSpeakingAction})
        if (FindRunningActionByName(FromUTF8(name)).IsEmpty())
            unreached.push_back(std::string("no action ") + name);
    if (Rows(eActiveTexts).empty())
        unreached.push_back("no running text rows");
    return unreached;
}

} // namespace

TSweepReader WalkAndTalkReader()
{
    return {"walks and talks", {}, SetUpWalkAndTalk, WalkAndTalk, CheckWalkAndTalk};
}

namespace
{

/// Every reader of the sweep.
const std::vector<TSweepReader>& SweepReaders()
{
    static const std::vector<TSweepReader> readers = [] {
        // First: the console reports the running rows before any frame's update rewrites them;
        // then the character's direction and size as the value left them, before the walks turn
        // and size the characters anew.
        std::vector<TSweepReader> all{
            ActionReportsReader(), ObjectWalkReader(), WalkAndTalkReader(), InputReader(),
            CommandPointerReader(), ObjectPointerReader(), CharacterPointerReader(), EdgeScrollReader(),
            ChoiceStickAndMusicReader(), MenuReader(), MovieReader(), SnoopReader(), AnimationReader(),
            // After the animations' reader, whose check turns a follower from where the frames
            // before left it.
            InventoryReader(),
            // Last: its kinds change what the other readers set up, and
            // it puts back only what its parts wrote.
            ActionPartsReader()};
        if (const char* only = std::getenv(kReadersVariable))
            std::erase_if(all, [only](const TSweepReader& reader) {
                return ("," + std::string(only) + ",").find("," + std::string(reader.name) + ",") ==
                       std::string::npos;
            });
        return all;
    }();
    return readers;
}

bool PlaysAfter(const TSweepReader& reader, int table)
{
    return reader.tables.empty() ||
           std::find(reader.tables.begin(), reader.tables.end(), table) != reader.tables.end();
}

/// The frames after a value of the table: update and paint passes that play the readers of its
/// fields.
void PlayReaders(TWindowPlay& play, int table)
{
    for (const TSweepReader& reader : SweepReaders())
        if (PlaysAfter(reader, table))
            reader.play(play);
}

/// Each reader's fixture made; the lines for what could not be.
std::vector<std::string> SetUpReach()
{
    std::vector<std::string> missing;
    for (const TSweepReader& reader : SweepReaders())
        for (const std::string& line : reader.setUp())
            missing.push_back(std::string(reader.name) + ": " + line);
    return missing;
}

/// What each reader must reach with the base game's values; the lines for what it does not.
std::vector<std::string> CheckReach(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    for (const TSweepReader& reader : SweepReaders())
        for (const std::string& line : reader.check(play))
            unreached.push_back(std::string(reader.name) + ": " + line);
    return unreached;
}

class TSweepChild
{
  public:
    TSweepChild(const std::string& output, eWay way) : m_play(640, 360), m_way(way), m_output(output)
    {
        m_log.open(output + "/cells.txt");
    }

    /// Starts the player on the sample game and reloads it with a row of every table.
    int Start(const std::string& game)
    {
        if (const int failed = StartPlayerInChild({"qjplayer", "-w", "-nv", game}))
            return failed;
        m_play.Run(50);
        const std::vector<int> missing = AddMissingRows();
        for (int table : missing)
            Note("no rows " + TableName(table));
        for (const std::string& part : SetUpReach())
            Note("FAIL fixture without " + part);
        if (!GetGameControl()->GetGame()->SaveFile(FromUTF8(kBaseGame), nullptr))
            return 13;
        if (!GetGameControl()->ReplaceGame(FromUTF8(kBaseGame), true))
            return 14;
        m_play.Run(20);
        for (const std::string& line : CheckReach(m_play))
            Note("FAIL fixture: " + line);
        return 0;
    }

    void SweepTable(int table)
    {
        m_table = table;
        sweepreach::g_playingTable = table;
        std::vector<TSweepField> fields = NumericFields(table, m_way);
        if (const char* skip = std::getenv(kSkipVariable))
            std::erase_if(fields, [skip](const TSweepField& field) {
                return ("," + std::string(skip) + ",")
                           .find("," + std::string(GetXMLNameUTF8(field.id)) + ",") != std::string::npos;
            });
        if (m_way == eWayGameFile) {
            SweepGameFileWay(table);
        } else if (m_way == eWaySavegame && !std::getenv(kFieldwiseVariable)) {
            // The load restores every field of a row whatever the others hold, and the script way
            // has already played each field alone: a savegame holds the group's fields at once,
            // which also puts every two of them at the same end and at opposite ends together.
            for (const std::vector<TSweepField>& group : GameFileGroups(fields))
                SweepSavegameGroup(table, group);
        } else {
            for (const TSweepField& field : fields)
                SweepField(table, field);
            if (m_way == eWayScript)
                for (const TSweepSite& site : SweepSites(fields))
                    SweepSite(table, site);
        }
        CheckPlayerGoesOn(table);
    }

    void Note(const std::string& line) { m_log << line << std::endl; }

  private:
    void Cell(int table, const std::string& field, const std::string& value)
    {
        alarm(kCellSeconds);
        Note("cell " + TableName(table) + " " + field + " " + value + " " + kWayNames[m_way]);
    }
    /// Update and paint passes after a value of the table the sweep is in.
    void Frames() { PlayReaders(m_play, m_table); }

    /// A script's or a savegame's values in one field of every row of the table.
    void SweepField(int table, const TSweepField& field)
    {
        SweepFields(table, {field}, GetXMLNameUTF8(field.id), ValuesFor(field.type));
    }

    /// A site's fields at the same end of the int range together, in every row of the table.
    void SweepSite(int table, const TSweepSite& site)
    {
        SweepFields(table, site.fields, FieldNames(site.fields) + "@" + site.where,
                    {std::begin(kIntValues), std::begin(kIntValues) + 2});
    }

    /// Each value in all the fields at once, by a script's writes or a savegame's rows.
    void SweepFields(int table, const std::vector<TSweepField>& fields, const std::string& name,
                     const std::vector<TSweepValue>& values)
    {
        // What a script wrote goes back, field by field, as a game would set it again.
        std::vector<TRowValues> originals(fields.size());
        for (const TSweepValue& value : values) {
            Cell(table, name, value.name);
            if (m_way == eWayScript)
                for (size_t i = 0; i < fields.size(); ++i)
                    WriteByScript(table, fields[i], value.value, originals[i]);
            else
                SaveAndLoad(table, fields,
                            {value.name, std::vector<double>(fields.size(), value.value),
                             std::vector<double>(fields.size(), value.value)});
            Frames();
        }
        for (size_t i = fields.size(); i-- > 0;)
            for (const auto& [row, original] : originals[i])
                WriteField(row, fields[i], original, eWriteOnChange);
    }

    /// Each row's value of a field before the sweep wrote it.
    using TRowValues = std::vector<std::pair<TZorObjRef, TFieldValue>>;

    void WriteByScript(int table, const TSweepField& field, double number, TRowValues& originals)
    {
        lua_State* L = GetLuaState();
        const std::string statement =
            std::string("sweepRow.") + GetXMLNameUTF8(field.id) + " = " + LuaValue(field.type, number);
        for (TGloamcrestObject* object : Rows(table)) {
            const TZorObjRef row(object);
            if (originals.size() < Rows(table).size())
                originals.emplace_back(row, ReadField(row, field));
            LuaPushObjectRef(L, row);
            lua_setglobal(L, "sweepRow");
            if (luaL_loadbuffer(L, statement.data(), statement.size(), "sweep") != 0 ||
                lua_pcall(L, 0, 0, 0) != 0) {
                Note(std::string("script error ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : ""));
                lua_pop(L, 1);
            }
        }
        lua_pushnil(L);
        lua_setglobal(L, "sweepRow");
    }

    /// A savegame's cells of one group of the table's fields, as the game file's cells are made.
    void SweepSavegameGroup(int table, const std::vector<TSweepField>& fields)
    {
        std::string names;
        for (const TSweepField& field : fields)
            names += std::string(names.empty() ? "" : ",") + FieldName(field);
        for (const TCellNumbers& cell : GameFileCells(fields)) {
            Cell(table, names, cell.name);
            SaveAndLoad(table, fields, cell);
            Frames();
        }
    }

    /// Saves as the player does, with the cell's numbers in the fields of every row of the table
    /// as the savegame is written (the rows the save itself makes included), and loads that
    /// savegame.
    void SaveAndLoad(int table, const std::vector<TSweepField>& fields, const TCellNumbers& cell)
    {
        TGameControl* control = GetGameControl();
        TGloamcrestGame* game = control->GetGame();
        KeepActionsRunning(m_play);
        std::string signatures;
        control->StoreState(signatures);
        std::vector<std::tuple<TZorObjRef, TSweepField, TFieldValue>> originals;
        for (TGloamcrestObject* object : Rows(table))
            for (size_t i = 0; i < fields.size(); ++i) {
                // An int field of a float value's cell keeps its own value list's ends.
                const bool write =
                    IsFloatType(fields[i].type) ? !cell.floatsKept : std::isfinite(cell.numbers[i]);
                if (!write)
                    continue;
                const TZorObjRef row(object);
                const TFieldValue original = ReadField(row, fields[i]);
                originals.emplace_back(row, fields[i], original);
                WriteField(row, fields[i], CellValue(fields[i], original, cell.numbers[i], cell.sizes[i]),
                           eWriteSilent);
            }
        TMSavegame slot(true, kSweepSlot, 0, 0, game);
        TXMLStringWriter writer;
        const bool written =
            game->WriteSavegame(writer) &&
            slot.Write(wxString::Format(u"dwk_savedata%d.xml", kSweepSlot), writer.GetBuffer(), signatures);
        for (auto original = originals.rbegin(); original != originals.rend(); ++original)
            WriteField(std::get<0>(*original), std::get<1>(*original), std::get<2>(*original), eWriteSilent);
        game->ClearSavegameTable(eScriptVariables);
        if (!written)
            Note("FAIL savegame not written");
        else if (!control->LoadSavegame(kSweepSlot))
            Note("load refused");
    }

    /// The game file's numbers of the table in their groups, each field alone for the parent's
    /// run that names the field; then the fields of older data versions that the load migrates.
    void SweepGameFileWay(int table)
    {
        const std::vector<TSweepField> fields = LeaveOutSkipped(GameFileFields(table));
        if (std::getenv(kFieldwiseVariable)) {
            for (const TSweepField& field : fields)
                SweepGameFile(table, {field});
        } else {
            for (const std::vector<TSweepField>& group : GameFileGroups(fields))
                SweepGameFile(table, group);
        }
        SweepMigratedFields(table);
    }

    /// The game file's cells of one group: every row of the table holds the cell's numbers as the
    /// loader reads the file. The base game is loaded again at the end.
    void SweepGameFile(int table, const std::vector<TSweepField>& fields)
    {
        if (fields.empty())
            return;
        std::string names;
        for (const TSweepField& field : fields)
            names += std::string(names.empty() ? "" : ",") + FieldName(field);
        TGameControl* control = GetGameControl();
        for (const TCellNumbers& cell : GameFileCells(fields)) {
            Cell(table, names, cell.name);
            std::vector<std::pair<TZorObjRef, std::vector<TFieldValue>>> originals;
            for (TGloamcrestObject* object : Rows(table)) {
                const TZorObjRef row(object);
                originals.emplace_back(row, std::vector<TFieldValue>());
                for (size_t i = 0; i < fields.size(); ++i) {
                    originals.back().second.push_back(ReadField(row, fields[i]));
                    // An int field of a float value's cell keeps its own value list's ends.
                    const bool write =
                        IsFloatType(fields[i].type) ? !cell.floatsKept : std::isfinite(cell.numbers[i]);
                    if (write)
                        WriteField(row, fields[i],
                                   CellValue(fields[i], originals.back().second.back(), cell.numbers[i],
                                             cell.sizes[i]),
                                   eWriteSilent);
                }
            }
            const bool written = control->GetGame()->SaveFile(FromUTF8(kCellGame), nullptr);
            for (const auto& [row, values] : originals)
                for (size_t i = 0; i < fields.size(); ++i)
                    WriteField(row, fields[i], values[i], eWriteSilent);
            if (!written) {
                Note("FAIL game file not written");
                continue;
            }
            PlayCellGame(!cell.floatsKept);
        }
        LoadBaseGame();
    }

    /// The fields of older data versions that the table's rows hold in a game file of such a
    /// version, which the load migrates: the base game's text with the version and the old
    /// fields' values put in.
    void SweepMigratedFields(int table)
    {
        for (const TMigratedGroup& group : MigratedGroups(table, LeaveOutSkipped(MigratedFields(table)))) {
            std::string names;
            for (const TSweepField& field : group.fields)
                names += std::string(names.empty() ? "" : ",") + FieldName(field);
            names += "@" + std::to_string(group.version);
            const bool anyFloat =
                std::any_of(group.fields.begin(), group.fields.end(),
                            [](const TSweepField& field) { return IsFloatType(field.type); });
            for (const TSweepValue& value : anyFloat ? ValuesFor(eValueFloat) : ValuesFor(eValueInt)) {
                Cell(table, names, value.name);
                const std::string text =
                    OldVersionGame(BaseGameText(), table, group, value.value, SomePicture(table));
                if (text.empty() || !WriteText(kCellGame, text)) {
                    Note("FAIL old game file not written " + names);
                    continue;
                }
                PlayCellGame(false);
            }
            LoadBaseGame();
        }
    }

    /// The cell's game file replaces the game and plays; a cell of one value in every number is
    /// saved and loaded too (a save of mixed ends holds no other numbers of the rows).
    void PlayCellGame(bool saveAndLoad)
    {
        TGameControl* control = GetGameControl();
        if (!control->ReplaceGame(FromUTF8(kCellGame), true))
            Note("load refused");
        Frames();
        if (!saveAndLoad)
            return;
        control->SaveGame(kSweepSlot);
        if (!control->LoadSavegame(kSweepSlot))
            Note("load refused");
        Frames();
    }

    void LoadBaseGame()
    {
        alarm(kCellSeconds);
        if (!GetGameControl()->ReplaceGame(FromUTF8(kBaseGame), true))
            Note("FAIL base game not loaded again");
        Frames();
    }

    /// The base game as written at the start.
    const std::string& BaseGameText()
    {
        if (m_baseText.empty()) {
            const std::vector<uint8_t> bytes = ReadFileBytes(std::filesystem::path(kBaseGame));
            m_baseText.assign(bytes.begin(), bytes.end());
        }
        return m_baseText;
    }

    /// The path of a picture the table's rows show, for an old sprite field's value.
    static std::string SomePicture(int table)
    {
        const TTypeGroup* group = GetTableTypeGroup(table);
        for (TGloamcrestObject* object : Rows(table))
            for (const TFieldDecl& decl : GetTableFieldDecls(table)) {
                const TType* type = group ? group->FindType(decl.fieldId) : nullptr;
                if (!type || !IsSpriteType(type->GetValueType()))
                    continue;
                TFieldValue value = ReadField(TZorObjRef(object), {decl.fieldId, type->GetValueType()});
                if (!value.sprite.IsEmpty())
                    return value.sprite.GetPathData().GetData();
                for (const TSprite& sprite : value.sprites)
                    if (!sprite.IsEmpty())
                        return sprite.GetPathData().GetData();
            }
        return {};
    }

    /// The fields the developer's skip list leaves out (by XML name, or a sprite's number by its
    /// report name).
    static std::vector<TSweepField> LeaveOutSkipped(std::vector<TSweepField> fields)
    {
        if (const char* skip = std::getenv(kSkipVariable))
            std::erase_if(fields, [skip](const TSweepField& field) {
                const std::string list = "," + std::string(skip) + ",";
                return list.find("," + std::string(GetXMLNameUTF8(field.id)) + ",") != std::string::npos ||
                       list.find("," + FieldName(field) + ",") != std::string::npos;
            });
        return fields;
    }

    /// After a table: updates still run the game's main-loop handlers, and a save is written
    /// and loads.
    void CheckPlayerGoesOn(int table)
    {
        Cell(table, "-", "-");
        lua_State* L = GetLuaState();
        const char* counter = "sweepUpdates = sweepUpdates or 0\n"
                              "function sweepLoop() sweepUpdates = sweepUpdates + 1 end";
        if (luaL_dostring(L, counter) != 0) {
            Note("FAIL " + TableName(table) + " counter script");
            return;
        }
        GetGameControl()->RegisterMainLoopHandler(u"sweepLoop");
        const auto updates = [L] {
            lua_getglobal(L, "sweepUpdates");
            const double count = lua_tonumber(L, -1);
            lua_pop(L, 1);
            return count;
        };
        const double before = updates();
        Frames();
        if (!(updates() > before))
            Note("FAIL " + TableName(table) + " updates stopped");
        TGameControl* control = GetGameControl();
        control->SaveGame(kSweepSlot + 1);
        if (!control->SavegameExists(kSweepSlot + 1))
            Note("FAIL " + TableName(table) + " save not written");
        else if (!control->LoadSavegame(kSweepSlot + 1))
            Note("FAIL " + TableName(table) + " save not loaded");
        Frames();
        Note("ok " + TableName(table));
    }

    TWindowPlay m_play;
    eWay m_way;
    std::string m_output;
    std::ofstream m_log;
    std::string m_baseText;
    int m_table = eGame;
};

int SweepInChild(const std::string& output, eWay way, const std::string& tables, const std::string& game)
{
    TSweepChild child(output, way);
    if (const int failed = child.Start(game))
        return failed;
    std::istringstream list(tables);
    for (std::string table; std::getline(list, table, ',');)
        child.SweepTable(std::stoi(table));
    alarm(0);
    child.Note("done");
    return 0;
}

// --- The parent: the checks --------------------------------------------------------------------

struct TSweepGroup {
    eWay way;
    std::vector<int> tables;
};

std::string GroupName(const TSweepGroup& group)
{
    std::string name = kWayNames[group.way];
    name += "_" + TableName(group.tables.front()) + "_to_" + TableName(group.tables.back());
    return name;
}

/// The game-file way plays a cell per group of a table's fields and so takes longest: each of its
/// runs is halved, the second halves standing after all other runs, where the shards' turn puts
/// them beside other ways' runs than the first halves.
std::vector<TSweepGroup> SplitGameFileGroups(const std::vector<TSweepGroup>& groups)
{
    std::vector<TSweepGroup> split;
    std::vector<TSweepGroup> later;
    for (const TSweepGroup& group : groups) {
        const size_t half = (group.tables.size() + 1) / 2;
        if (group.way != eWayGameFile || group.tables.size() < 2) {
            split.push_back(group);
            continue;
        }
        split.push_back(
            {group.way, std::vector<int>(group.tables.begin(), group.tables.begin() + std::ptrdiff_t(half))});
        later.push_back(
            {group.way, std::vector<int>(group.tables.begin() + std::ptrdiff_t(half), group.tables.end())});
    }
    split.insert(split.end(), later.begin(), later.end());
    return split;
}

/// The game object and the tables in registration order, a few to a child run. The ways of one
/// run of tables stand next to each other: CTest's shards take every fourth group, and so each
/// gets a mix of the heavy first tables and the light last ones.
std::vector<TSweepGroup> SweepGroups()
{
    std::vector<int> tables{eGame};
    for (const TTableInfo& info : kTables)
        tables.push_back(info.index);
    constexpr size_t kPerGroup = 10;
    std::vector<TSweepGroup> groups;
    for (size_t first = 0; first < tables.size(); first += kPerGroup)
        for (eWay way : {eWayScript, eWaySavegame, eWayGameFile})
            groups.push_back(
                {way, std::vector<int>(tables.begin() + std::ptrdiff_t(first),
                                       tables.begin() +
                                           std::ptrdiff_t(std::min(first + kPerGroup, tables.size())))});
    return SplitGameFileGroups(groups);
}

void PrintTo(const TSweepGroup& group, std::ostream* out)
{
    *out << GroupName(group);
}

struct TChildRun {
    int exitCode = -1;
    std::string cells;
    /// The last cell begun ("(none)" before the first) and its table.
    std::string cell;
    std::optional<int> table;
    /// The end of the child's output, where a sanitizer's report stands.
    std::string tail;
};

/// Runs the child on the tables in the user folders of dir, the game laid out in dir/game.
TChildRun RunSweepChild(const TTempDir& dir, eWay way, const std::vector<int>& tables, bool fieldwise)
{
    std::string list;
    for (int table : tables)
        list += (list.empty() ? "" : ",") + std::to_string(table);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(), {std::string(kOutputVariable) + "=" + dir.Path().string(),
                             std::string(kWayVariable) + "=" + std::to_string(way),
                             std::string(kTablesVariable) + "=" + list});
    if (fieldwise)
        argv.push_back(std::string(kFieldwiseVariable) + "=1");
    argv.insert(argv.end(), {self, "--gtest_filter=GLNumberSweepChild.*"});
    TChildRun run;
    std::string output;
    if (PlatformRunCapture(argv, output, 1 << 22, &run.exitCode) != ePlatformRunOk)
        run.exitCode = -1;
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "cells.txt");
    run.cells.assign(bytes.begin(), bytes.end());
    const size_t last = run.cells.rfind("cell ");
    run.cell =
        last == std::string::npos ? "(none)" : run.cells.substr(last, run.cells.find('\n', last) - last);
    for (int table : tables)
        if (run.cell.rfind("cell " + TableName(table) + " ", 0) == 0)
            run.table = table;
    run.tail = output.size() > 12000 ? output.substr(output.size() - 12000) : output;
    return run;
}

class GLNumberSweep : public ::testing::TestWithParam<TSweepGroup>
{
};

} // namespace

/// Present only in a build with clang's source-based coverage.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLNumberSweepChild, SweepsTheTables)
{
    const char* output = std::getenv(kOutputVariable);
    const char* way = std::getenv(kWayVariable);
    const char* tables = std::getenv(kTablesVariable);
    if (!output || !way || !tables)
        GTEST_SKIP() << "run by GLNumberSweep in a child process";
    const std::string game = std::string(output) + "/game/sample.xml";
    const int code = SweepInChild(output, eWay(std::atoi(way)), tables, game);
    std::fflush(nullptr);
    // A build with source-based coverage writes the child's counters, which _exit would drop.
    if (__llvm_profile_write_file)
        __llvm_profile_write_file();
    // Without the shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST(NumberSweepSites, ASumOfTwoFieldsIsSweptWithBothAtTheSameEnd)
{
    CreateXmlNames();
    DefineSchemaTypesOnce();
    // A character sent to an object walks to the object's place moved by its offset (so do the
    // scroll to an object and an object's move): a script writes both together.
    const std::vector<TSweepSite> objects = SweepSites(NumericFields(eObjects, eWayScript));
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [](const TSweepSite& site) {
        return FieldNames(site.fields) == "ObjectOffset+ObjectPosition";
    }));
    // Each site is listed once with two or more fields of one table, those a script writes (a
    // savegame's cells hold all of a group's fields at once, so they need no sites).
    const std::vector<TSweepField> fields = NumericFields(eCharacters, eWayScript);
    std::vector<std::string> seen;
    for (const TSweepSite& site : SweepSites(fields)) {
        EXPECT_GE(site.fields.size(), 2u) << site.where;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), FieldNames(site.fields)), 0) << site.where;
        seen.push_back(FieldNames(site.fields));
        for (const TSweepField& field : site.fields)
            EXPECT_TRUE(std::any_of(fields.begin(), fields.end(),
                                    [&field](const TSweepField& known) { return known.id == field.id; }))
                << site.where;
    }
    EXPECT_FALSE(seen.empty());
}

TEST_P(GLNumberSweep, EveryValueLeavesThePlayerRunning)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TSweepGroup group = GetParam();
    if (const char* only = std::getenv(kOnlyVariable))
        std::erase_if(group.tables, [only](int table) {
            return ("," + std::string(only) + ",").find("," + TableName(table) + ",") == std::string::npos;
        });
    if (group.tables.empty())
        GTEST_SKIP() << "none of the tables " << kOnlyVariable << " names";
    TTempDir dir;
    ASSERT_TRUE(LayOutSampleGame(dir / "game"));
    const TChildRun run = RunSweepChild(dir, group.way, group.tables, false);
    if (run.exitCode != 0 && group.way != eWayScript && run.table) {
        // The game file or savegame held all the table's fields at once: a run a field at a time
        // names it.
        TTempDir again;
        ASSERT_TRUE(LayOutSampleGame(again / "game"));
        const TChildRun fieldwise = RunSweepChild(again, group.way, {*run.table}, true);
        // A cell of two fields' ends together fails only in the first run: its report then.
        FAIL() << "in " << run.cell << "\n"
               << "a field at a time: in " << fieldwise.cell << "\n"
               << (fieldwise.exitCode != 0 ? fieldwise.tail : run.tail);
    }
    ASSERT_EQ(run.exitCode, 0) << "in " << run.cell << "\n" << run.tail;
    EXPECT_NE(run.cells.find("done\n"), std::string::npos) << run.cells;
    std::istringstream lines(run.cells);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    for (int table : group.tables)
        EXPECT_NE(run.cells.find("ok " + TableName(table) + "\n"), std::string::npos) << TableName(table);
}

INSTANTIATE_TEST_SUITE_P(GL, GLNumberSweep, ::testing::ValuesIn(SweepGroups()),
                         [](const ::testing::TestParamInfo<TSweepGroup>& info) {
                             return GroupName(info.param);
                         });
