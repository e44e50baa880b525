#include "datastruct/xmlProjectReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/membuffer.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "platform/addressspace.h"

namespace
{

using TXMLNode = rapidxml::xml_node<char>;
using TXMLAttr = rapidxml::xml_attribute<char>;

// Generic XML name ids the walk looks for.
constexpr int kIdX = 1;
constexpr int kIdY = 2;
constexpr int kIdTop = 3;
constexpr int kIdLeft = 4;
constexpr int kIdBottom = 5;
constexpr int kIdRight = 6;
constexpr int kIdPath = 7;
constexpr int kIdPosition = 8;
constexpr int kIdCutting = 9;
constexpr int kIdTransparent = 10;
constexpr int kIdName = 12;
constexpr int kIdId = 13;
constexpr int kIdOrder = 14;
constexpr int kIdVersion = 17;
constexpr int kIdTableId = 19;
constexpr int kIdParentLink = 21;
constexpr int kIdText = 26;
constexpr int kIdInt = 27;
constexpr int kIdPause = 32;
constexpr int kIdFloat = 34;
constexpr int kIdLinkAny = 36;
constexpr int kIdClipboard = 37;
constexpr int kIdTransparency = 50;
constexpr int kIdTranspColor = 51;
constexpr int kIdVersionedId = 52;
constexpr int kIdProjectType = 53;
constexpr int kIdRevision = 54;
constexpr int kIdLastModified = 55;
constexpr int kIdTextEntry = 58;
/// The schema registers "Text" once more; the name then gives this id.
constexpr int kIdTextEntrySchema = 209;

/// Current step and maximum of the loading-progress message both readers send first.
constexpr int kProgressSteps = 12;
/// Bytes of the text after a parse error that its log line shows at most.
constexpr size_t kErrorExcerptBytes = 48;

constexpr const char16_t* kWalkPrefix = u"Error reading project file. ";
constexpr const char16_t* kProgressLoad = u"ProgressLoad%s";
constexpr const char16_t* kOutOfMemory = u"Failed to read project file. Out of memory.";

/// Tables and rows of older savegames whose element names were never registered.
struct TLegacyName {
    const char* name;
    int id;
};
constexpr TLegacyName kLegacyNames[] = {
    {"TextsSave", 532}, {"ActionsSave", 534}, {"AnimationsSave", 536},
    {"TextSave", 531},  {"ActionSave", 533},  {"AnimationSave", 535},
};

/// How a step through the text ended.
enum eXMLScan : int {
    /// The parser reads the whole text without an error.
    eXMLScanClean,
    /// The parser stops with an error.
    eXMLScanBroken,
    /// Elements nest deeper than allowed before the parser would stop.
    eXMLScanTooDeep,
};

/// Element levels read tag by tag: the root and its children (the game and the tables). Every
/// element below them is parsed whole and alone, so no document holds more than one of them.
constexpr int kXMLSplitDepth = 2;
static_assert(kXMLSplitDepth < kMaxXMLDepth, "the walk's depth check is never due on the split levels");

enum eXMLPieceKind : uint8_t {
    /// The start tag of a split element with content.
    ePieceOpen,
    /// A split element written as one empty-element tag.
    ePieceEmpty,
    /// The end tag of a split element.
    ePieceClose,
    /// A whole element below the split levels.
    ePieceElement,
};

/// Bytes [begin, end) of the text the piecewise walk parses on their own.
struct TXMLPiece {
    uint32_t begin;
    uint32_t end;
    eXMLPieceKind kind;
};

/// The text of a read and what the walk takes from it, shared by a preload and its complete load:
/// the document parsed from the whole text, or the pieces of a text walked piece by piece.
struct TXMLReadStore {
    TMemoryBuffer text;
    std::unique_ptr<TXMLDocument> document;
    std::vector<TXMLPiece> pieces;

    bool IsKept() const { return document || !pieces.empty(); }

    void Discard()
    {
        document.reset();
        std::vector<TXMLPiece>().swap(pieces);
        text.Free();
    }
};

TXMLReadStore& Store()
{
    static TXMLReadStore store;
    return store;
}

template <class... Args> void ReadError(const char16_t* format, const Args&... args)
{
    LogAt(eLogError, format, args...);
}

/// A walk message: the prefix takes the format's first %s; the read fails.
template <class... Args> void WalkError(TXMLUserData& ud, const char16_t* format, const Args&... args)
{
    LogAt(eLogError, format, kWalkPrefix, args...);
    ud.m_bError = true;
}

void AssertFalse(int line)
{
    Assert(false, "false", __FILE__, line);
}

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

// ----------------------------------------------------------------- attribute text

const char* ValueEnd(const TXMLAttr* attr)
{
    return attr->value() + attr->value_size();
}

/// Decimal text the way atol reads it on a 32-bit program.
int AttrInt(const TXMLAttr* attr)
{
    return static_cast<int>(ParseXMLInt(attr->value(), ValueEnd(attr)));
}

bool AttrBool(const TXMLAttr* attr)
{
    return ParseXMLBool(attr->value(), ValueEnd(attr));
}

TUTF8String AttrText(const TXMLAttr* attr)
{
    return TUTF8String(attr->value(), ValueEnd(attr));
}

/// The attribute's text with every backslash turned into a slash.
TUTF8String AttrPath(const TXMLAttr* attr)
{
    TUTF8String path(attr->value(), ValueEnd(attr));
    if (char* bytes = path.GetBuffer())
        std::replace(bytes, bytes + path.Length(), '\\', '/');
    return path;
}

int AttrId(const TXMLAttr* attr)
{
    return GetXMLId(attr->name(), attr->name_size());
}

int NameId(const TXMLNode* node, bool saveGame)
{
    const int id = GetXMLId(node->name(), node->name_size());
    if (id != -1 || !saveGame)
        return id;
    for (const TLegacyName& legacy : kLegacyNames)
        if (std::strcmp(node->name(), legacy.name) == 0)
            return legacy.id;
    return -1;
}

/// The first attribute of node whose name has id; null when none.
const TXMLAttr* FindAttr(const TXMLNode* node, int id)
{
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute())
        if (AttrId(attr) == id)
            return attr;
    return nullptr;
}

int FindInt(const TXMLNode* node, int id, int fallback)
{
    const TXMLAttr* attr = FindAttr(node, id);
    return attr ? AttrInt(attr) : fallback;
}

// ----------------------------------------------------------------- values from elements

void ReadPoint(const TXMLNode* node, wxPoint& point, int fallback)
{
    point.x = fallback;
    point.y = fallback;
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        switch (AttrId(attr)) {
        case kIdX:
            point.x = AttrInt(attr);
            break;
        case kIdY:
            point.y = AttrInt(attr);
            break;
        default:
            break;
        }
    }
}

/// A list item gets 0 for an extent that is not positive; a field keeps its old one.
void ReadRect(const TXMLNode* node, wxRect& rect, bool item)
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        switch (AttrId(attr)) {
        case kIdTop:
            top = AttrInt(attr);
            break;
        case kIdLeft:
            left = AttrInt(attr);
            break;
        case kIdBottom:
            bottom = AttrInt(attr);
            break;
        case kIdRight:
            right = AttrInt(attr);
            break;
        default:
            break;
        }
    }
    rect.x = left;
    rect.y = top;
    // 64-bit sums: the extent of the full 32-bit range wraps as on the 32-bit original.
    if (left < right)
        rect.width = static_cast<int>(int64_t(right) - left + 1);
    else if (item)
        rect.width = 0;
    if (top < bottom)
        rect.height = static_cast<int>(int64_t(bottom) - top + 1);
    else if (item)
        rect.height = 0;
}

void ReadSprite(const TXMLNode* node, TSprite& sprite)
{
    sprite.Reset();
    int pause = 0;
    int transparency = eTransparencyUndefined;
    int colorKey = 0;
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        switch (AttrId(attr)) {
        case kIdPath:
            sprite.SetPath(AttrPath(attr));
            break;
        case kIdName:
            sprite.SetName(AttrText(attr));
            break;
        case kIdPause:
            pause = AttrInt(attr);
            break;
        case kIdTransparency:
            transparency = AttrInt(attr);
            break;
        case kIdTranspColor:
            colorKey = AttrInt(attr);
            break;
        default:
            break;
        }
    }
    sprite.SetPause(static_cast<int16_t>(pause));
    sprite.SetTransparency(transparency, colorKey);
}

void ReadLink(const TXMLNode* node, TLink& link, int fieldId)
{
    int number = -1;
    int table = -2;
    bool parentLink = false;
    bool anyLink = false;
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        switch (AttrId(attr)) {
        case kIdId:
            number = AttrInt(attr);
            break;
        case kIdTableId:
            table = AttrInt(attr);
            break;
        case kIdParentLink:
            parentLink = AttrBool(attr);
            break;
        case kIdLinkAny:
            anyLink = AttrBool(attr);
            break;
        default:
            break;
        }
    }
    link.Set(number, table, fieldId, parentLink, anyLink);
}

void ReadTextEntry(const TXMLNode* node, TTextEntry& entry)
{
    entry = TTextEntry();
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        const int id = AttrId(attr);
        if (id == kIdTextEntry || id == kIdTextEntrySchema)
            entry.entryText = AttrText(attr);
        else if (id == kIdPath)
            entry.soundFile = AttrText(attr);
        else if (id == kIdInt)
            entry.language = AttrInt(attr);
    }
}

/// The list slot at index, growing the list when a field has more items than it holds.
template <class T> T& Slot(std::vector<T>& list, int index)
{
    if (static_cast<size_t>(index) >= list.size())
        list.resize(static_cast<size_t>(index) + 1);
    return list[static_cast<size_t>(index)];
}

/// The first count scratch items replace the list's content. They move: every item a field stores
/// was written whole while its field was read.
template <class T> void StoreItems(std::vector<T>& list, std::vector<T>& scratch, int count)
{
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), scratch.size());
    list.clear();
    list.reserve(n);
    list.insert(list.end(), std::make_move_iterator(scratch.begin()),
                std::make_move_iterator(scratch.begin() + static_cast<std::ptrdiff_t>(n)));
}

/// Registers a link read into the back-link index (parents for SetupParents); any links add nothing.
void RegisterLink(TGloamcrest* project, const TObjId& holder, const TLink& link, int fieldId)
{
    if (link.IsAny())
        return;
    if (link.IsParentLink())
        project->AddTempParentLinkRef(holder, link.GetId(), fieldId);
    else
        project->AddLinkRef(holder, link.GetId(), fieldId, false);
}

/// Every simple field of the object given as an attribute, except the header attributes.
void ReadSimpleFields(const TXMLNode* node, TGloamcrestObject* object, TTypeGroup* group)
{
    TDataGroup* data = object ? object->GetDataGroup() : nullptr;
    if (!data || !group)
        return;
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        const int id = AttrId(attr);
        if (id == -1 || id == kIdName || id == kIdId || id == kIdOrder || id == kIdLastModified)
            continue;
        const TType* type = group->GetFieldDescr(id);
        const int valueType = type->GetValueType();
        if (valueType < eValueBool || valueType > eValueFloat)
            continue;
        if (void* address = data->GetValueAddress(*type))
            ParseValue(attr->value(), ValueEnd(attr), valueType, address);
    }
}

// ----------------------------------------------------------------- start of an element

/// Root element. False stops the walk of this level.
bool StartRoot(const TXMLNode* node, int id, TXMLUserData& ud)
{
    if (id != ud.m_iRootId) {
        WalkError(ud, u"%sExpected tag %s but found %s", GetXMLName(ud.m_iRootId), FromUTF8(node->name()));
        return false;
    }
    const TXMLAttr* versionAttr = nullptr;
    int projectType = -1;
    int revision = -1;
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        switch (AttrId(attr)) {
        case kIdVersion:
            if (!versionAttr)
                versionAttr = attr;
            break;
        case kIdProjectType:
            projectType = StrToInt(attr->value(), ValueEnd(attr));
            break;
        case kIdRevision:
            revision = StrToInt(attr->value(), ValueEnd(attr));
            break;
        default:
            break;
        }
    }
    if (!versionAttr) {
        AssertFalse(__LINE__);
        WalkError(ud, u"%sMissing file version.");
        return true;
    }
    const int version = StrToInt(versionAttr->value(), ValueEnd(versionAttr));
    // Every real version is positive; -1 stands for "no version read" with the callers.
    if (version < 0) {
        WalkError(ud, u"%sThe file version %d is not valid.", version);
        return false;
    }
    if (ud.m_pDataVersionOut)
        *ud.m_pDataVersionOut = version;
    TGloamcrest* project = ud.m_pProject;
    if (version != project->GetDataVersion()) {
        // Values of fields the current version no longer has land in temporary blocks for migration.
        project->DefineTypes(version);
        if (ud.m_bSaveGame) {
            project->PrepareTempData();
        } else {
            // A complete load finds the block its preload filled: the game element is not read again.
            TGloamcrestObject* game = project->FindObject(TObjId(kGameObjectNumber, kGameTable));
            if (game && game->GetDataGroup() && !game->GetDataGroup()->HasTempData())
                game->GetDataGroup()->AllocTempData();
        }
    }
    if (!ud.m_bSaveGame) {
        project->SetProjectType(projectType);
        project->SetRevision(revision);
    }
    ud.m_iParserState = eXMLStateInRoot;
    return true;
}

void StartGame(const TXMLNode* node, int id, TXMLUserData& ud)
{
    if (ud.m_pEventTarget)
        PostEvent(ud.m_pEventTarget, LoadSaveProgressEvent(kProgressLoad, kGameTable, 1));
    TGloamcrestObject* game = ud.m_pProject->FindObject(TObjId(kGameObjectNumber, kGameTable));
    TDataGroup* data = game ? game->GetDataGroup() : nullptr;
    TTypeGroup* group = data ? data->GetTypeGroup() : nullptr;
    ud.m_bObjectRefused = false;
    if (!ud.m_bSkip) {
        if (!group) {
            AssertFalse(__LINE__);
            WalkError(ud, u"%sCould not find type group for game object.");
            ud.m_bObjectRefused = true;
        } else {
            ReadSimpleFields(node, game, group);
            const int stamp = FindInt(node, kIdLastModified, -1);
            if (ud.m_iLoadingType != eLoadingTypeComplete)
                data->SetHeader(kGameObjectNumber, 1, stamp, TUTF8String());
        }
    }
    ud.m_pObject = group ? game : nullptr;
    ud.m_iObjectId = id;
    ud.m_pTypeGroup = group;
    ud.m_iParserState = eXMLStateInObject;
}

/// A table that cannot be read is passed over with its rows; the error is already reported.
void PassOverTable(TXMLUserData& ud)
{
    ud.m_iParserState = eXMLStateInTable;
    ud.m_bSkip = true;
}

void StartTable(const TXMLNode* node, int id, TXMLUserData& ud)
{
    TGloamcrest* project = ud.m_pProject;
    const int index = project->GetTableIndex(id, false);
    if (ud.m_pEventTarget)
        PostEvent(ud.m_pEventTarget, LoadSaveProgressEvent(kProgressLoad, index, 1));
    ud.m_iTableId = id;
    const bool loadings = index == kLoadingsTableIndex;
    if ((ud.m_iLoadingType == eLoadingTypePreload && !loadings) ||
        (ud.m_iLoadingType == eLoadingTypeComplete && loadings)) {
        PassOverTable(ud);
        return;
    }
    TTable* table = nullptr;
    if (!project->GetTable(index, table) || !table) {
        AssertFalse(__LINE__);
        WalkError(ud, u"%sFailed to get table %s (identifier %d).", FromUTF8(node->name()), index);
        PassOverTable(ud);
        return;
    }
    const int tableId = FindInt(node, kIdTableId, -2);
    const int versionedId = FindInt(node, kIdVersionedId, -1);
    if (tableId != index) {
        AssertFalse(__LINE__);
        WalkError(ud, u"%sTable %s has invalid identifier. Expected identifier %d but found %d.",
                  table->GetEName(), tableId, index);
        PassOverTable(ud);
        return;
    }
    if (!ud.m_bSaveGame)
        table->SetVersionedId(versionedId);
    TTypeGroup* group = table->GetTypeGroup();
    if (!group) {
        AssertFalse(__LINE__);
        WalkError(ud, u"%sCould not find type group for table %s", table->GetEName());
        PassOverTable(ud);
        return;
    }
    ud.m_pTable = table;
    ud.m_pTypeGroup = group;
    ud.m_iParserState = eXMLStateInTable;
}

void StartObject(const TXMLNode* node, int id, TXMLUserData& ud)
{
    Assert(ud.m_pObject == nullptr, "ud->Object == NULL", __FILE__, __LINE__);
    if (ud.m_pObject)
        return;
    ud.m_iObjectId = id;
    TUTF8String name;
    int number = -1;
    int order = -1;
    int stamp = -1;
    for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
        switch (AttrId(attr)) {
        case kIdName:
            name = AttrText(attr);
            break;
        case kIdId:
            number = AttrInt(attr);
            break;
        case kIdOrder:
            order = AttrInt(attr);
            break;
        case kIdLastModified:
            stamp = AttrInt(attr);
            break;
        default:
            break;
        }
    }
    TGloamcrestObject* object = nullptr;
    ud.m_bObjectRefused = false;
    if (!ud.m_bSaveGame || ud.m_pTypeGroup->GetSavegame() == t_SAVEGAME) {
        object = ud.m_pTable->AddLoadedObject(number);
        if (object && object->GetDataGroup()) {
            object->GetDataGroup()->SetHeader(number, order, stamp, std::move(name));
        } else {
            // The table has said why (a number out of range or held twice).
            ud.m_bError = true;
            ud.m_bObjectRefused = true;
            object = nullptr;
        }
    } else {
        // Rows kept across savegames are updated in place; rows that no longer exist are passed over.
        object = ud.m_pProject->FindObject(TObjId(number, ud.m_pTable->GetIndex()));
    }
    ud.m_pObject = object;
    if (object)
        ReadSimpleFields(node, object, ud.m_pTypeGroup);
    ud.m_iParserState = eXMLStateInObject;
}

/// The element that opens a field reads the field's own value (or nothing, for a list).
void OpenField(const TXMLNode* node, int id, TXMLUserData& ud)
{
    ud.m_iFieldId = id;
    const TType* type = ud.m_pTypeGroup->GetFieldDescr(id);
    ud.m_iFieldType = type->GetValueType();
    TDataGroup* data = ud.m_pObject->GetDataGroup();
    ud.m_pFieldValue = data ? data->GetValueAddress(*type) : nullptr;
    ud.m_iItemIndex = 0;
    void* value = ud.m_pFieldValue;
    switch (ud.m_iFieldType) {
    case eValuePoint:
        if (value)
            ReadPoint(node, ValueAsPoint(value), -1);
        break;
    case eValueRect:
        if (value)
            ReadRect(node, ValueAsRect(value), false);
        break;
    case eValueSprite:
        ud.m_pSprite = value ? &ValueAsSprite(value) : &ud.m_discardSprite;
        ReadSprite(node, *ud.m_pSprite);
        ud.m_iSpriteId = id;
        ud.m_iParserState = eXMLStateInSprite;
        break;
    case eValueLink:
        if (value) {
            TLink& link = ValueAsLink(value);
            const TObjId holder = ud.m_pObject->GetId();
            if (ud.m_bSaveGame && !link.GetId().IsEmpty() && !link.IsParentLink())
                ud.m_pProject->RemoveLinkRef(holder, link.GetId(), id);
            ReadLink(node, link, id);
            RegisterLink(ud.m_pProject, holder, link, id);
        }
        break;
    default:
        // Lists read their items from the child elements; simple values come from attributes.
        break;
    }
}

/// One child element of an open list field.
void ReadListItem(const TXMLNode* node, int id, TXMLUserData& ud)
{
    switch (ud.m_iFieldType) {
    case eValueRectList:
        ReadRect(node, Slot(ud.m_rects, ud.m_iItemIndex++), true);
        break;
    case eValueSpriteList:
        ud.m_pSprite = &Slot(ud.m_sprites, ud.m_iItemIndex++);
        ReadSprite(node, *ud.m_pSprite);
        ud.m_iSpriteId = id;
        ud.m_iParserState = eXMLStateInSprite;
        break;
    case eValuePointList:
        ReadPoint(node, Slot(ud.m_points, ud.m_iItemIndex++), -1);
        break;
    case eValueStringList:
        for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
            const int attrId = AttrId(attr);
            if (attrId == kIdText || attrId == kIdPath) {
                Slot(ud.m_strings, ud.m_iItemIndex++) = AttrText(attr);
                break;
            }
        }
        break;
    case eValueIntList:
        // The exact name: the registry's "T" shortcut must not turn another name into 27.
        for (const TXMLAttr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
            if (std::strcmp(attr->name(), "int") == 0) {
                Slot(ud.m_ints, ud.m_iItemIndex++) = AttrInt(attr);
                break;
            }
        }
        break;
    case eValuePathList:
        if (const TXMLAttr* attr = FindAttr(node, kIdPath))
            Slot(ud.m_paths, ud.m_iItemIndex++) = AttrPath(attr);
        break;
    case eValueFloatList:
        if (const TXMLAttr* attr = FindAttr(node, kIdFloat))
            Slot(ud.m_floats, ud.m_iItemIndex++) =
                static_cast<float>(ParseXMLFloat(attr->value(), ValueEnd(attr)));
        break;
    case eValueLinkList:
        ReadLink(node, Slot(ud.m_links, ud.m_iItemIndex++), ud.m_iFieldId);
        break;
    case eValueTextList:
        ReadTextEntry(node, Slot(ud.m_texts, ud.m_iItemIndex++));
        break;
    default:
        break;
    }
}

void StartField(const TXMLNode* node, int id, TXMLUserData& ud)
{
    if (!ud.m_bObjectRefused)
        Assert(ud.m_pObject != nullptr || ud.m_bSaveGame, "ud->Object != NULL || ud->SaveGame", __FILE__,
               __LINE__);
    if (!ud.m_pObject || !ud.m_pTypeGroup) {
        if (ud.m_iFieldId == -1)
            ud.m_iFieldId = id;
        return;
    }
    if (ud.m_iFieldId == -1) {
        // An unregistered name opens no field; its end reports it.
        if (id != -1)
            OpenField(node, id, ud);
        return;
    }
    ReadListItem(node, id, ud);
}

void StartSpritePart(const TXMLNode* node, int id, TXMLUserData& ud)
{
    Assert(ud.m_pSprite != nullptr, "ud->Sprite != NULL", __FILE__, __LINE__);
    if (id == kIdPosition) {
        wxPoint position;
        ReadPoint(node, position, 0);
        if (ud.m_pSprite)
            ud.m_pSprite->SetPosition(position, -1.0f);
    } else if (id != kIdCutting && id != kIdTransparent) {
        AssertFalse(__LINE__);
        WalkError(ud, u"%sFailed to read sprite. Expected tag %s but found %s.", GetXMLName(kIdPosition),
                  FromUTF8(node->name()));
    }
}

/// False stops the walk of this level.
bool HandleStart(const TXMLNode* node, int id, TXMLUserData& ud)
{
    switch (ud.m_iParserState) {
    case eXMLStateRoot:
        return StartRoot(node, id, ud);
    case eXMLStateGame:
        StartGame(node, id, ud);
        break;
    case eXMLStateInRoot:
        StartTable(node, id, ud);
        break;
    case eXMLStateInTable:
        if (!ud.m_bSkip)
            StartObject(node, id, ud);
        break;
    case eXMLStateInObject:
        if (!ud.m_bSkip)
            StartField(node, id, ud);
        break;
    case eXMLStateInSprite:
        if (!ud.m_bSkip)
            StartSpritePart(node, id, ud);
        break;
    default:
        break;
    }
    return true;
}

// ----------------------------------------------------------------- end of an element

void EndTable(const TXMLNode* node, int id, TXMLUserData& ud)
{
    if (id == ud.m_iTableId) {
        if (ud.m_pObject) {
            AssertFalse(__LINE__);
            ud.m_bError = true;
            return;
        }
        ud.m_iParserState = eXMLStateInRoot;
        ud.m_bSkip = false;
        ud.m_pTable = nullptr;
        ud.m_pTypeGroup = nullptr;
        ud.m_iTableId = -1;
        return;
    }
    if (ud.m_bSkip)
        return;
    AssertFalse(__LINE__);
    const int expected = ud.m_iObjectId != -1 ? ud.m_iObjectId : ud.m_iTableId;
    WalkError(ud, u"%sFound invalid end tag. Excepted %s (id: %d) but found %s (id: %d).",
              GetXMLName(expected), expected, FromUTF8(node->name()), id);
}

/// The end of a list field: its items replace the stored list.
void StoreList(TXMLUserData& ud)
{
    void* value = ud.m_pFieldValue;
    if (!value || !ud.m_pObject)
        return;
    const int count = ud.m_iItemIndex;
    switch (ud.m_iFieldType) {
    case eValueRectList:
        StoreItems(ValueAsRectList(value), ud.m_rects, count);
        break;
    case eValueSpriteList:
        StoreItems(ValueAsSpriteList(value), ud.m_sprites, count);
        break;
    case eValuePointList:
        StoreItems(ValueAsPointList(value), ud.m_points, count);
        break;
    case eValueStringList:
        StoreItems(ValueAsStringList(value), ud.m_strings, count);
        break;
    case eValueIntList:
        StoreItems(ValueAsIntList(value), ud.m_ints, count);
        break;
    case eValuePathList:
        StoreItems(ValueAsPathList(value), ud.m_paths, count);
        break;
    case eValueFloatList:
        StoreItems(ValueAsFloatList(value), ud.m_floats, count);
        break;
    case eValueTextList:
        StoreItems(ValueAsTextList(value), ud.m_texts, count);
        break;
    case eValueLinkList: {
        TLinkList& links = ValueAsLinkList(value);
        const TObjId holder = ud.m_pObject->GetId();
        if (ud.m_bSaveGame) {
            // The savegame's list replaces the project's: its links leave the back-link index first.
            for (const TLink& link : links) {
                Assert(!link.GetId().IsEmpty(), "!it->GetId().IsEmpty()", __FILE__, __LINE__);
                if (!link.IsParentLink())
                    ud.m_pProject->RemoveLinkRef(holder, link.GetId(), ud.m_iFieldId);
            }
            links.clear();
        }
        StoreItems(links, ud.m_links, count);
        for (const TLink& link : links)
            RegisterLink(ud.m_pProject, holder, link, ud.m_iFieldId);
        break;
    }
    default:
        break;
    }
}

void EndInObject(int id, TXMLUserData& ud)
{
    if (ud.m_iFieldId != -1 && id == ud.m_iFieldId) {
        if (ud.m_bSkip)
            return;
        StoreList(ud);
        ud.m_iFieldId = -1;
        ud.m_pFieldValue = nullptr;
        return;
    }
    if (id != ud.m_iObjectId)
        return; // a list item
    Assert(ud.m_pObject != nullptr || ud.m_bSaveGame || ud.m_bObjectRefused,
           "ud->Object != NULL || ud->SaveGame", __FILE__, __LINE__);
    Assert(ud.m_pTypeGroup != nullptr, "ud->TypeGroup != NULL", __FILE__, __LINE__);
    if (ud.m_pObject && !ud.m_bSaveGame && ud.m_pTypeGroup)
        ud.m_pTypeGroup->CallUpdateCallback(ud.m_pObject);
    if (ud.m_pTable) {
        if (ud.m_pObject)
            ud.m_pTable->RaiseNextNumber(ud.m_pObject->GetId().GetNumber());
        ud.m_iParserState = eXMLStateInTable;
    } else {
        ud.m_iParserState = eXMLStateInRoot;
        ud.m_bSkip = false;
        ud.m_pTypeGroup = nullptr;
    }
    ud.m_pObject = nullptr;
    ud.m_iObjectId = -1;
    ud.m_iFieldId = -1;
    ud.m_pFieldValue = nullptr;
    ud.m_bObjectRefused = false;
}

void EndInSprite(const TXMLNode* node, int id, TXMLUserData& ud)
{
    if (ud.m_bSkip)
        return;
    if (id == ud.m_iSpriteId) {
        ud.m_pSprite = nullptr;
        ud.m_iSpriteId = -1;
        ud.m_iParserState = eXMLStateInObject;
        if (id == ud.m_iFieldId) {
            ud.m_iFieldId = -1;
            ud.m_pFieldValue = nullptr;
        }
        return;
    }
    if (id == kIdPosition || id == kIdCutting || id == kIdTransparent)
        return;
    AssertFalse(__LINE__);
    WalkError(ud, u"%sFound invalid end tag. Excepted %s (id: %d) or %s (id: %d) but found %s (id: %d).",
              GetXMLName(kIdPosition), kIdPosition, GetXMLName(ud.m_iFieldId), ud.m_iFieldId,
              FromUTF8(node->name()), id);
}

/// False stops the walk of this level.
bool HandleEnd(const TXMLNode* node, int id, TXMLUserData& ud)
{
    if (id == -1) {
        WalkError(ud, u"%sFound unknown tag: %s.", FromUTF8(node->name()));
        return false;
    }
    switch (ud.m_iParserState) {
    case eXMLStateInTable:
        EndTable(node, id, ud);
        break;
    case eXMLStateInObject:
        EndInObject(id, ud);
        break;
    case eXMLStateInSprite:
        EndInSprite(node, id, ud);
        break;
    default:
        break;
    }
    return true;
}

/// Entering the game element (or the clipboard's): a complete load passes it over.
void EnterElement(int id, TXMLUserData& ud)
{
    if (ud.m_iParserState == eXMLStateInRoot && (id == kGameXmlId || id == kIdClipboard)) {
        ud.m_iParserState = eXMLStateGame;
        if (ud.m_iLoadingType == eLoadingTypeComplete)
            ud.m_bSkip = true;
    }
}

/// An element the schema does not know, met by the preload or the complete load that start a game:
/// said, and passed over with all it holds. The game still starts (one from a newer editor has
/// elements this player does not know), and the known elements after it are read, so that no row
/// goes on with values it was not given - which a savegame would keep.
bool PassOverUnknownElement(const TXMLNode* node, int id, const TXMLUserData& ud)
{
    if (id != -1 || (ud.m_iLoadingType != eLoadingTypePreload && ud.m_iLoadingType != eLoadingTypeComplete))
        return false;
    LogAt(eLogError, u"%sFound unknown tag: %s. It is passed over.", kWalkPrefix, FromUTF8(node->name()));
    return true;
}

/// Walks one element and everything inside it. False stops the walk of its level.
bool WalkElement(TXMLNode* node, TXMLUserData& ud)
{
    const int id = NameId(node, ud.m_bSaveGame);
    if (PassOverUnknownElement(node, id, ud))
        return true;
    EnterElement(id, ud);
    if (!HandleStart(node, id, ud))
        return false;
    if (TXMLNode* child = node->first_node()) {
        ++ud.m_iDepth;
        ParseXMLProject(child, ud);
        --ud.m_iDepth;
    }
    return HandleEnd(node, id, ud);
}

// ----------------------------------------------------------------- reading the text

// The parser's own character classes.
bool IsXMLSpace(char c)
{
    return rapidxml::internal::lookup_tables<0>::lookup_whitespace[static_cast<unsigned char>(c)] != 0;
}

bool IsNodeNameChar(char c)
{
    return rapidxml::internal::lookup_tables<0>::lookup_node_name[static_cast<unsigned char>(c)] != 0;
}

bool IsAttrNameChar(char c)
{
    return rapidxml::internal::lookup_tables<0>::lookup_attribute_name[static_cast<unsigned char>(c)] != 0;
}

/// The position just after the next occurrence of token, or null when the text ends first.
const char* SkipPast(const char* p, const char* token)
{
    const char* found = std::strstr(p, token);
    return found ? found + std::strlen(token) : nullptr;
}

/// The first c at or after p, or the terminator when the text ends first.
const char* FindByte(const char* p, char c)
{
    const char* found = std::strchr(p, c);
    return found ? found : p + std::strlen(p);
}

/// Steps over the ampersand at p as the parser expands it: past a numeric character reference, or one
/// byte on. Null when the parser refuses the reference (a code past U+10FFFF or no ';' after the
/// digits, read as the parser reads them).
const char* SkipAmpersand(const char* p)
{
    if (p[1] != '#')
        return p + 1;
    const unsigned char* digits = rapidxml::internal::lookup_tables<0>::lookup_digits;
    const bool hex = p[2] == 'x';
    const unsigned long base = hex ? 16 : 10;
    unsigned long code = 0;
    p += hex ? 3 : 2;
    for (unsigned char digit; (digit = digits[static_cast<unsigned char>(*p)]) != 0xFF; ++p)
        code = code * base + digit;
    return code < 0x110000 && *p == ';' ? p + 1 : nullptr;
}

/// Steps over text up to the first byte of stop that the parser stops at (or an ampersand, where
/// pure is zero too): then over character references until stopping outside one. Null when
/// checkRefs and the parser refuses a reference.
const char* SkipText(const char* p, const unsigned char* pure, bool checkRefs)
{
    for (;;) {
        while (pure[static_cast<unsigned char>(*p)])
            ++p;
        if (*p != '&')
            return p;
        p = checkRefs ? SkipAmpersand(p) : p + 1;
        if (!p)
            return nullptr;
    }
}

/// Steps through text (zero-terminated) the way rapidxml parses it with the reader's flags: wherever
/// the parser would stop with an error, the scan stops too. With checkRefs the character references
/// the parser refuses count as such errors. pieces (may be null) receive the split levels' tags and
/// the whole elements below them, in text order.
eXMLScan ScanXMLText(const char* text, int maxDepth, bool checkRefs, std::vector<TXMLPiece>* pieces)
{
    const char* p = text;
    if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    int depth = 0;
    // The start of the element being stepped through below the split levels.
    const char* element = nullptr;
    const auto add = [&](eXMLPieceKind kind, const char* begin) {
        if (pieces)
            pieces->push_back(TXMLPiece{static_cast<uint32_t>(begin - text), static_cast<uint32_t>(p - text), kind});
    };
    for (;;) {
        while (IsXMLSpace(*p))
            ++p;
        if (*p == 0)
            return depth == 0 ? eXMLScanClean : eXMLScanBroken;
        if (*p != '<') {
            if (depth == 0)
                return eXMLScanBroken;
            if (!(p = SkipText(p, rapidxml::internal::lookup_tables<0>::lookup_text_pure_no_ws, checkRefs)))
                return eXMLScanBroken;
            continue;
        }
        const char* tag = p;
        if (depth > 0 && p[1] == '/') {
            p += 2;
            while (IsNodeNameChar(*p))
                ++p;
            while (IsXMLSpace(*p))
                ++p;
            if (*p != '>')
                return eXMLScanBroken;
            ++p;
            if (--depth == kXMLSplitDepth)
                add(ePieceElement, element);
            else if (depth < kXMLSplitDepth)
                add(ePieceClose, tag);
            continue;
        }
        ++p;
        if (*p == '?') {
            if (!(p = SkipPast(p + 1, "?>")))
                return eXMLScanBroken;
            continue;
        }
        if (*p == '!') {
            if (p[1] == '-' && p[2] == '-') {
                if (!(p = SkipPast(p + 3, "-->")))
                    return eXMLScanBroken;
                continue;
            }
            if (p[1] == '[' && std::strncmp(p + 2, "CDATA[", 6) == 0) {
                if (!(p = SkipPast(p + 8, "]]>")))
                    return eXMLScanBroken;
                continue;
            }
            if (p[1] == 'D' && std::strncmp(p + 2, "OCTYPE", 6) == 0 && IsXMLSpace(p[8])) {
                p += 9;
                while (*p != '>') {
                    if (*p == 0)
                        return eXMLScanBroken;
                    if (*p == '[') {
                        ++p;
                        for (int brackets = 1; brackets > 0; ++p) {
                            if (*p == 0)
                                return eXMLScanBroken;
                            if (*p == '[')
                                ++brackets;
                            else if (*p == ']')
                                --brackets;
                        }
                    } else {
                        ++p;
                    }
                }
                ++p;
                continue;
            }
            p = FindByte(p + 1, '>');
            if (*p == 0)
                return eXMLScanBroken;
            ++p;
            continue;
        }
        // An element: name, attributes, then '>' (children follow) or "/>".
        const char* name = p;
        while (IsNodeNameChar(*p))
            ++p;
        if (p == name)
            return eXMLScanBroken;
        while (IsXMLSpace(*p))
            ++p;
        while (IsAttrNameChar(*p)) {
            while (IsAttrNameChar(*p))
                ++p;
            while (IsXMLSpace(*p))
                ++p;
            if (*p != '=')
                return eXMLScanBroken;
            ++p;
            while (IsXMLSpace(*p))
                ++p;
            const char quote = *p;
            if (quote != '\'' && quote != '"')
                return eXMLScanBroken;
            p = SkipText(p + 1,
                         quote == '"' ? rapidxml::internal::lookup_tables<0>::lookup_attribute_data_2_pure
                                      : rapidxml::internal::lookup_tables<0>::lookup_attribute_data_1_pure,
                         checkRefs);
            if (!p || *p != quote)
                return eXMLScanBroken;
            ++p;
            while (IsXMLSpace(*p))
                ++p;
        }
        if (*p == '>') {
            ++p;
            if (depth == kXMLSplitDepth)
                element = tag;
            else if (depth < kXMLSplitDepth)
                add(ePieceOpen, tag);
            if (++depth > maxDepth)
                return eXMLScanTooDeep;
            continue;
        }
        if (*p == '/' && p[1] == '>') {
            p += 2;
            if (depth == kXMLSplitDepth)
                add(ePieceElement, tag);
            else if (depth < kXMLSplitDepth)
                add(ePieceEmpty, tag);
            continue;
        }
        return eXMLScanBroken;
    }
}

/// The text's block is filled right away: large pages spare most of its page faults.
void AdviseLargePages(TMemoryBuffer& text)
{
    PlatformAdviseLargePages(text.GetData(), text.GetCapacity());
}

/// The chunk sequence of a chunked file, each chunk unscrambled on its own, appended to text.
bool ReadChunks(TKroFile& file, const wxString& password, TMemoryBuffer& text)
{
    TMemoryBuffer chunk;
    for (;;) {
        uint8_t header[8];
        const size_t bytesRead = file.Read(header, sizeof(header));
        if (bytesRead == 0)
            return true;
        if (bytesRead < sizeof(header)) {
            Assert(bytesRead == 8, "bytesRead == 8", __FILE__, __LINE__);
            ReadError(u"Invalid chunk, file is corrupt.");
            return false;
        }
        const uint32_t uncompressedSize = ReadBigEndian32(header);
        if (uncompressedSize == kChunkEndMarker)
            return true;
        const uint32_t compressedSize = ReadBigEndian32(header + 4);
        if (compressedSize > kMaxXMLChunkSize) {
            AssertFalse(__LINE__);
            ReadError(u"Invalid chunk size, compressed chunk size is %d, maximum chunk size is %d. File is "
                      u"corrupt.",
                      compressedSize, kMaxXMLChunkSize);
            return false;
        }
        // Pieces are cut at the same limit; a larger claim would only make inflation allocate it.
        if (uncompressedSize > kMaxXMLChunkSize) {
            ReadError(u"Invalid chunk size, uncompressed chunk size is %d, maximum chunk size is %d. File is "
                      u"corrupt.",
                      uncompressedSize, kMaxXMLChunkSize);
            return false;
        }
        if (!chunk.Reset(compressedSize)) {
            ReadError(kOutOfMemory);
            return false;
        }
        const size_t got = compressedSize ? file.Read(chunk.GetData(), compressedSize) : 0;
        chunk.SetLength(static_cast<uint32_t>(got));
        if (got < compressedSize) {
            ReadError(
                u"Invalid chunk size, expected chunk size is %d, read chunk size is %d. File is corrupt.",
                compressedSize, static_cast<unsigned long>(got));
            return false;
        }
        if (file.IsScrambled())
            chunk.Scramble(password, nullptr, 0);
        if (!chunk.Decompress(uncompressedSize)) {
            ReadError(u"Failed to uncompress buffer of project file. File is corrupt.");
            return false;
        }
        const uint64_t needed = uint64_t(text.GetLength()) + chunk.GetLength();
        if (needed > kMaxXMLTextSize) {
            ReadError(u"Project file text exceeds %d bytes. File is corrupt.", kMaxXMLTextSize);
            return false;
        }
        // Doubling keeps many chunks linear without the growth step's copies.
        if (needed > text.GetCapacity()) {
            if (!text.Reserve(static_cast<uint32_t>(std::min<uint64_t>(
                    std::max<uint64_t>(needed, 2ull * text.GetCapacity()), kMaxXMLTextSize + 1ull)))) {
                ReadError(kOutOfMemory);
                return false;
            }
            AdviseLargePages(text);
        }
        if (chunk.GetLength() && text.Append(chunk.GetData(), chunk.GetLength()) != chunk.GetLength()) {
            ReadError(kOutOfMemory);
            return false;
        }
    }
}

/// The file's text into the shared buffer, unscrambled, followed by one zero byte.
bool ReadText(TKroFile& file, const wxString& password, TMemoryBuffer& text)
{
    text.Clear();
    if (file.IsChunked()) {
        if (!ReadChunks(file, password, text))
            return false;
    } else {
        const int64_t left = file.GetLength() - file.Tell();
        if (file.GetLength() >= 0 && left > int64_t(kMaxXMLTextSize)) {
            ReadError(u"Project file text exceeds %d bytes. File is corrupt.", kMaxXMLTextSize);
            return false;
        }
        // Room for the terminator from the start: growing the block afterwards would copy the text.
        if (file.GetLength() >= 0 && left >= 0 && text.Reset(static_cast<uint32_t>(left) + 1))
            AdviseLargePages(text);
        file.ReadAll(text);
        if (file.IsScrambled())
            text.Scramble(password, nullptr, 0);
    }
    if (text.GetLength() == text.GetCapacity() && !text.Reserve(text.GetLength() + 1)) {
        ReadError(kOutOfMemory);
        return false;
    }
    text << uint8_t(0);
    return true;
}

/// What a parse error shows: the text from four bytes before the error to the end of its line, at
/// most kErrorExcerptBytes after the error, with " ..." when the text goes on.
wxString ErrorExcerpt(const char* text, size_t length, const char* where)
{
    if (!where || where < text || where > text + length)
        return wxString();
    const char* start = std::max(text, where - 4);
    const char* end = std::min(text + length, where + kErrorExcerptBytes);
    std::string excerpt(start, end);
    // The parser terminates names in place; those bytes before the error point are not the end.
    const size_t lead = static_cast<size_t>(where - start);
    for (size_t i = 0; i < lead && i < excerpt.size(); ++i)
        if (excerpt[i] == 0)
            excerpt[i] = ' ';
    excerpt.resize(std::strlen(excerpt.c_str() + std::min(lead, excerpt.size())) + lead);
    bool cut = excerpt.size() == static_cast<size_t>(end - start) && end < text + length;
    // One line of the text at most: a damaged file's rest would otherwise fill the log.
    const size_t lineEnd = excerpt.find_first_of("\r\n", lead);
    if (lineEnd != std::string::npos) {
        excerpt.resize(lineEnd);
        cut = true;
    }
    // A sequence cut by the bound is dropped rather than shown as a replacement character.
    size_t tail = excerpt.size();
    while (tail > lead && tail + 4 > excerpt.size() && (static_cast<unsigned char>(excerpt[tail - 1]) & 0xC0) == 0x80)
        --tail;
    if (tail > lead && (static_cast<unsigned char>(excerpt[tail - 1]) & 0xC0) == 0xC0) {
        const unsigned char first = static_cast<unsigned char>(excerpt[tail - 1]);
        const size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        if (excerpt.size() - (tail - 1) < need)
            excerpt.resize(tail - 1);
    }
    return FromUTF8(excerpt) + (cut ? u" ..." : u"");
}

/// Parses text (zero-terminated, length bytes before the terminator) in place. On failure logs through
/// report (message, offset, error place) and returns null.
template <class Report>
std::unique_ptr<TXMLDocument> ParseText(char* text, size_t length, const char16_t* tooDeep, Report report)
{
    if (!IsXMLNestingWithin(text, kMaxXMLDepth)) {
        ReadError(tooDeep, kMaxXMLDepth);
        return nullptr;
    }
    try {
        auto document = std::make_unique<TXMLDocument>();
        try {
            document->parse<kXMLParseFlags>(text);
        } catch (const rapidxml::parse_error& error) {
            const char* where = error.where<char>();
            const long long offset = (where && where >= text && where <= text + length)
                                         ? static_cast<long long>(where - text)
                                         : -1;
            report(FromUTF8(error.what()), offset, where);
            return nullptr;
        }
        return document;
    } catch (const std::bad_alloc&) {
        ReadError(kOutOfMemory);
        return nullptr;
    }
}

/// The line of a project text that the parser refuses at where (offset bytes into text).
void ReportCorruptProject(const wxString& message, long long offset, const char* text, size_t length,
                          const char* where)
{
    ReadError(u"Failed to read buffer of project file. File is corrupt. Error: %s Position: %d %s", message, offset,
              ErrorExcerpt(text, length, where));
}

TXMLNode* FirstElement(TXMLDocument& document)
{
    TXMLNode* node = document.first_node();
    while (node && node->type() != rapidxml::node_element)
        node = node->next_sibling();
    return node;
}

/// Parses the pieces of a scanned text one at a time, each level into a document of its own that is
/// cleared and used again: the split levels' start tags, and every element below them alone.
class TPieceReader
{
  public:
    /// text (length bytes, zero-terminated) and pieces are borrowed.
    TPieceReader(const char* text, size_t length, const std::vector<TXMLPiece>& pieces)
        : m_pText(text), m_length(length), m_pieces(pieces)
    {
    }

    bool AtEnd() const { return m_next >= m_pieces.size(); }
    const TXMLPiece& Next() { return m_pieces[m_next++]; }

    /// Passes over the rest of an open split element, its end tag included.
    void SkipLevel()
    {
        for (int open = 1; open > 0 && !AtEnd();) {
            const eXMLPieceKind kind = Next().kind;
            if (kind == ePieceOpen)
                ++open;
            else if (kind == ePieceClose)
                --open;
        }
    }

    /// The element of piece parsed alone, a start tag as an empty element; valid until the next
    /// piece of the same level. Null (with a log line) when the parser refuses it.
    TXMLNode* Parse(const TXMLPiece& piece, int level)
    {
        const size_t length = piece.end - piece.begin;
        TLevel* scratch = nullptr;
        char* bytes = nullptr;
        try {
            scratch = &Level(level);
            scratch->text.resize(length + 2);
            bytes = scratch->text.data();
            std::memcpy(bytes, m_pText + piece.begin, length);
            if (piece.kind == ePieceOpen) {
                bytes[length - 1] = '/';
                bytes[length] = '>';
                bytes[length + 1] = 0;
            } else {
                bytes[length] = 0;
            }
            scratch->document.clear();
            scratch->document.parse<kXMLParseFlags>(bytes);
        } catch (const rapidxml::parse_error& error) {
            // The scan found the whole text readable: the parser cannot refuse a piece of it.
            AssertFalse(__LINE__);
            const char* where = error.where<char>();
            const size_t local = where && where >= bytes && where <= bytes + length
                                     ? static_cast<size_t>(where - bytes)
                                     : 0;
            const char* place = m_pText + piece.begin + local;
            ReportCorruptProject(FromUTF8(error.what()), static_cast<long long>(place - m_pText), m_pText, m_length,
                                 place);
            return nullptr;
        } catch (const std::bad_alloc&) {
            ReadError(kOutOfMemory);
            return nullptr;
        }
        return scratch->document.first_node();
    }

  private:
    struct TLevel {
        TXMLDocument document;
        std::vector<char> text;
    };

    TLevel& Level(int level)
    {
        std::unique_ptr<TLevel>& scratch = m_levels[std::clamp(level, 0, kXMLSplitDepth)];
        if (!scratch)
            scratch = std::make_unique<TLevel>();
        return *scratch;
    }

    const char* m_pText;
    size_t m_length;
    const std::vector<TXMLPiece>& m_pieces;
    size_t m_next = 0;
    std::unique_ptr<TLevel> m_levels[kXMLSplitDepth + 1];
};

/// Walks the pieces of one level as ParseXMLProject walks a node list, up to the level's end tag.
/// False when a piece does not parse: the walk stops there.
bool WalkPieces(TPieceReader& reader, TXMLUserData& ud, int level)
{
    // A level entered while the walk passes over elements is passed over whole, as in the node
    // walk; its depth check is never due this high up.
    bool walking = !ud.m_bSkip;
    while (!reader.AtEnd()) {
        const TXMLPiece& piece = reader.Next();
        if (piece.kind == ePieceClose)
            return true;
        if (!walking) {
            if (piece.kind == ePieceOpen)
                reader.SkipLevel();
            continue;
        }
        TXMLNode* node = reader.Parse(piece, level);
        if (!node)
            return false;
        if (piece.kind == ePieceElement) {
            walking = WalkElement(node, ud);
            continue;
        }
        const int id = NameId(node, ud.m_bSaveGame);
        if (PassOverUnknownElement(node, id, ud)) {
            if (piece.kind == ePieceOpen)
                reader.SkipLevel();
            continue;
        }
        EnterElement(id, ud);
        if (!HandleStart(node, id, ud)) {
            walking = false;
            if (piece.kind == ePieceOpen)
                reader.SkipLevel();
            continue;
        }
        if (piece.kind == ePieceOpen) {
            ++ud.m_iDepth;
            const bool parsed = WalkPieces(reader, ud, level + 1);
            --ud.m_iDepth;
            if (!parsed)
                return false;
        }
        walking = HandleEnd(node, id, ud);
    }
    return true;
}

} // namespace

// ----------------------------------------------------------------- public

TXMLUserData::TXMLUserData()
    : m_texts(20), m_points(128), m_rects(128), m_strings(128), m_sprites(128), m_paths(128), m_links(128)
{
    m_texts.reserve(128);
    m_ints.reserve(128);
    m_floats.reserve(128);
}

void ParseXMLProject(rapidxml::xml_node<char>* node, TXMLUserData& ud)
{
    if (!node || ud.m_bSkip)
        return;
    if (ud.m_iDepth >= kMaxXMLDepth) {
        WalkError(ud, u"%sElements nested deeper than %d levels.", kMaxXMLDepth);
        return;
    }
    for (; node; node = node->next_sibling()) {
        // Text between elements is no part of the format.
        if (node->type() == rapidxml::node_element && !WalkElement(node, ud))
            return;
    }
}

bool IsXMLNestingWithin(const char* text, int maxDepth)
{
    return !text || ScanXMLText(text, maxDepth, false, nullptr) != eXMLScanTooDeep;
}

bool TXMLProjectReader::HasKeptDocument()
{
    return Store().IsKept();
}

void TXMLProjectReader::DiscardKeptDocument()
{
    Store().Discard();
}

bool TXMLProjectReader::ReadXMLProject(TKroFile& file, const wxString& password, int rootId, int loadingType,
                                       int* dataVersionOut, TSignalSlot* receiver, EventHandler* eventTarget,
                                       int tableCount)
{
    (void)tableCount;
    TXMLReadStore& store = Store();
    if (!m_pProject) {
        QJ_ASSERT(m_pProject != nullptr);
        return false;
    }
    if (loadingType == eLoadingTypePreload || loadingType == eLoadingTypeLoad) {
        // What an earlier preload kept belongs to the buffer about to be refilled.
        store.document.reset();
        store.pieces.clear();
        if (!ReadText(file, password, store.text)) {
            store.Discard();
            return false;
        }
        char* text = reinterpret_cast<char*>(store.text.GetData());
        const size_t length = store.text.GetLength() - 1;
        // A project file the parser reads without an error is walked piece by piece, which never holds
        // its whole document. Savegames, and texts the parser refuses, take the whole document: its
        // parse reports the error, and no walk has begun.
        bool piecewise = false;
        try {
            piecewise = file.GetFlag() == 0 &&
                        ScanXMLText(text, kMaxXMLDepth, true, &store.pieces) == eXMLScanClean &&
                        !store.pieces.empty();
        } catch (const std::bad_alloc&) {
            // No room for the list of pieces: the whole document says what it can.
        }
        if (!piecewise) {
            std::vector<TXMLPiece>().swap(store.pieces);
            store.document = ParseText(
                text, length,
                u"Failed to read buffer of project file. File is corrupt. Elements nested deeper than %d levels.",
                [&](const wxString& message, long long offset, const char* where) {
                    ReportCorruptProject(message, offset, text, length, where);
                });
            if (!store.document) {
                store.Discard();
                return false;
            }
            if (!FirstElement(*store.document)) {
                ReadError(u"Failed to read buffer of project file. File is empty.");
                store.Discard();
                return false;
            }
        }
    } else if (loadingType == eLoadingTypeComplete) {
        if (!store.IsKept()) {
            ReadError(u"Failed to read project file. The complete load found no preloaded document.");
            store.Discard();
            return false;
        }
    } else {
        QJ_ASSERT(loadingType >= eLoadingTypePreload && loadingType <= eLoadingTypeLoad);
        return false;
    }

    const int projectType = m_pProject->GetProjectType();
    const int revision = m_pProject->GetRevision();
    int fileVersion = -1;
    TXMLUserData ud;
    ud.m_pProject = m_pProject;
    ud.m_bSaveGame = file.GetFlag() != 0;
    ud.m_iRootId = rootId;
    ud.m_iLoadingType = loadingType;
    ud.m_pDataVersionOut = &fileVersion;
    ud.m_pReceiver = receiver;
    ud.m_pEventTarget = eventTarget;
    if (receiver)
        receiver->Signal(kSignalLoadingProgress, 0, kProgressSteps);

    if (store.document) {
        ParseXMLProject(FirstElement(*store.document), ud);
    } else {
        TPieceReader reader(reinterpret_cast<const char*>(store.text.GetData()), store.text.GetLength() - 1,
                            store.pieces);
        if (!WalkPieces(reader, ud, 0)) {
            // The piece has said why. A complete load keeps what it read, as after a walk error (its
            // preload's game values would go with a discard).
            if (loadingType != eLoadingTypeComplete)
                m_pProject->DiscardRead(fileVersion, projectType, revision);
            ud.m_bError = true;
        }
    }
    if (dataVersionOut && fileVersion != -1)
        *dataVersionOut = fileVersion;

    if (loadingType == eLoadingTypePreload) {
        TGloamcrestObject* game = m_pProject->FindObject(TObjId(kGameObjectNumber, kGameTable));
        if (!game || !game->GetDataGroup()) {
            AssertFalse(__LINE__);
        } else if (ud.m_bError) {
            game->GetDataGroup()->FreeTempData();
        }
        // The game's older-version values stay for the migration after the complete load, which
        // passes the game element over. A failed preload is not followed by its complete load.
        if (ud.m_bError)
            store.Discard();
    } else {
        store.Discard();
    }
    return !ud.m_bError;
}

bool TXMLProjectReader::ReadXMLClipboard(const wxString& text)
{
    if (!m_pProject) {
        QJ_ASSERT(m_pProject != nullptr);
        return false;
    }
    // Its own copy: a preload's kept document must survive a paste.
    std::string utf8 = ToUTF8(text);
    const size_t length = std::strlen(utf8.c_str());
    std::unique_ptr<TXMLDocument> document = ParseText(
        utf8.data(), length, u"Failed to read buffer from clipboard. Elements nested deeper than %d levels.",
        [](const wxString& message, long long offset, const char*) {
            ReadError(u"Failed to read buffer from clipboard. Error: %s Position: %d", message, offset);
        });
    if (!document)
        return false;
    TXMLNode* root = FirstElement(*document);
    if (!root) {
        ReadError(u"Failed to read buffer from clipboard. No element found.");
        return false;
    }
    TXMLUserData ud;
    ud.m_pProject = m_pProject;
    ud.m_bSaveGame = false;
    ud.m_iRootId = kXMLRootProject;
    ud.m_iLoadingType = eLoadingTypeLoad;
    ParseXMLProject(root, ud);
    return !ud.m_bError;
}
