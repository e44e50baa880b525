// The world snapshot of the oracles: the rows through the schema's type groups, the player's own
// state through the game control and the running lists.

#include "worldsnapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "baselib/wxfile.h"
#include "baselib/wxstring.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/textMatrix.h"
#include "mmedialib/sound.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/textGame.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

std::string Utf8(const wxString& text)
{
    return text.ToUTF8();
}

// An empty reference reads "(none)", the same text DiffSnapshots prints for a key one side lacks.
std::string RowName(const TZorObjRef& row)
{
    return row.IsEmpty() ? std::string("(none)") : Utf8(row.GetName().ToString());
}

/// Every stored field of the row under prefix. The fields go in by their names, and the rows and
/// tables by theirs, so that each key lands at the map's end: a snapshot is taken every frame of
/// some runs, and a key's place found from the end costs a comparison, where a search costs many.
void AddRowFields(TWorldSnapshot& snapshot, const std::string& prefix, TGloamcrestObject& object,
                  const TGloamcrest* project)
{
    TDataGroup* data = object.GetDataGroup();
    TTypeGroup* types = data ? data->GetTypeGroup() : nullptr;
    if (!types)
        return;
    // An inactive animation is neither drawn nor advanced: its frame shows nowhere.
    const bool inactive = object.GetId().GetTable() == eActiveAnimations &&
                          !TZorObjRef(&object).GetBool(XmlId::AnimationActive);
    std::vector<std::pair<const char*, const TType*>> fields;
    for (const auto& type : types->GetTypes())
        fields.emplace_back(GetXMLNameUTF8(type->GetFieldId()), type.get());
    // The names are C strings, so the pairs' own comparison would sort by address. strcmp orders
    // them by their bytes as std::string does, which is the order the map keeps the finished keys
    // in.
    std::sort(fields.begin(), fields.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
    for (const auto& [name, type] : fields) {
        // A field without an address gets no key, so a diff against a record that has it reads
        // "(none)" on this side.
        const void* address = static_cast<const TDataGroup*>(data)->GetValueAddress(*type);
        if (!address || (inactive && type->GetFieldId() == XmlId::AnimationCurrentSpriteIndex))
            continue;
        // A path as its readers take it: they all normalise its separators, and the stored one is
        // whichever its last writer used (a savegame writes slashes, a copy by a part backslashes).
        const wxString text = ValueToText(type->GetValueType(), address, project);
        // The end is just a hint: a key that belongs elsewhere still lands in its right place, at
        // the cost of a search. Unlike the assignment in Put, this keeps the old value of a key
        // already there.
        snapshot.fields.emplace_hint(snapshot.fields.end(), prefix + "." + name,
                                     Utf8(type->GetValueType() == eValuePath ? NormalizedPath(text) : text));
    }
}

// The game row goes in under the bare prefix "Game", then the rows of each table in kTables under
// "Table/name#n". SnapshotRowPrefix builds the same prefixes for a single row, so the two must
// change together.
void AddRows(TWorldSnapshot& snapshot, TGloamcrestGame& game)
{
    AddRowFields(snapshot, "Game", *game.GetMainObject().GetPtr(), &game);
    // Built at the first call and kept, so later snapshots skip the conversion and the sort.
    static const std::vector<std::pair<std::string, int>> tables = [] {
        std::vector<std::pair<std::string, int>> all;
        for (const TTableInfo& info : kTables)
            all.emplace_back(Utf8(wxString(info.eName)), info.index);
        std::sort(all.begin(), all.end());
        return all;
    }();
    for (const auto& [table, index] : tables) {
        TZorObjList rows;
        game.GetObjects(index, rows, false);
        std::vector<TGloamcrestObject*> sorted(rows.begin(), rows.end());
        // The numbers fix which of two namesakes is #0, whatever order GetObjects gives: two rows
        // named Door with numbers 5 and 9 become Door#0 and Door#1.
        std::sort(sorted.begin(), sorted.end(), CompareByNumber);
        // Rows of one name are counted in the order of their numbers.
        std::map<std::string, int> seen;
        std::vector<std::pair<std::string, TGloamcrestObject*>> named;
        for (TGloamcrestObject* object : sorted) {
            const std::string name = RowName(TZorObjRef(object));
            named.emplace_back(table + "/" + name + "#" + std::to_string(seen[name]++), object);
        }
        // The labels are settled, so this second sort changes just the order of insertion. It goes
        // by text, where "Door#10" comes before "Door#2", because the map compares keys that way.
        std::sort(named.begin(), named.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [prefix, object] : named)
            AddRowFields(snapshot, prefix, *object, &game);
    }
}

void Put(TWorldSnapshot& snapshot, const std::string& key, const std::string& value)
{
    snapshot.fields["player." + key] = value;
}

std::string PointText(const wxPoint& point)
{
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

std::string CharacterName(const TGCharacter* character)
{
    return character ? RowName(TZorObjRef(*const_cast<TGCharacter*>(character))) : std::string("(none)");
}

// %g keeps six significant digits, so floats that differ beyond those read alike: one third
// becomes "0.333333". An empty list gives an empty text.
std::string FloatList(const std::vector<float>& values)
{
    std::string text;
    char number[32];
    for (float value : values) {
        std::snprintf(number, sizeof number, "%g", double(value));
        text += (text.empty() ? "" : ",") + std::string(number);
    }
    return text;
}

/// The animation a character is drawn through and those layered on it, each with its kind, and
/// the outfit whose animations it chooses from.
void AddCharacterAnimations(TWorldSnapshot& snapshot, const TGCharacter& character)
{
    const std::string key = "character." + CharacterName(&character);
    const TGAnimation* current = character.GetCurrentAnimation();
    Put(snapshot, key + ".animation", current ? RowName(current->GetDataObject()) : "(none)");
    std::string layered;
    // The names keep the list's order, so the same animations layered in another order count as a
    // difference.
    for (const TGAnimation* animation : character.GetAttachedAnimations())
        layered += RowName(animation->GetDataObject()) + ";";
    Put(snapshot, key + ".layered", layered);
    std::string kinds;
    for (int kind : character.GetAnimationKinds())
        kinds += (kinds.empty() ? "" : ",") + std::to_string(kind);
    Put(snapshot, key + ".kinds", kinds);
    // A character of another class gets no outfit key, while a THCharacter with an empty outfit
    // reference gets "(none)".
    if (const auto* handled = dynamic_cast<const THCharacter*>(&character))
        Put(snapshot, key + ".outfit", RowName(handled->GetListenedOutfit()));
}

/// What the scripts set through the graphics table and the renderer draws with: the matrices,
/// the default shader, each script shader's callbacks and the draw functions of each layer.
void AddGraphicsState(TWorldSnapshot& snapshot)
{
    const TScriptGraphicsValues& values = ScriptGraphicsValues();
    Put(snapshot, "graphics.matrix1", FloatList(values.matrix1));
    Put(snapshot, "graphics.matrix2", FloatList(values.matrix2));
    Put(snapshot, "graphics.invMatrix1", FloatList(values.invMatrix1));
    Put(snapshot, "graphics.textMatrix", FloatList(GetTextMatrix()));
    Put(snapshot, "graphics.defaultShader", std::to_string(values.defaultShader));
    Put(snapshot, "graphics.lightmapCallback", values.lightmapCallback);
    // With no graphics interface, or one of another class, the cast gives null and the shader keys
    // are left out. The matrices and draw functions are recorded either way.
    if (const auto* renderer = dynamic_cast<const TGraphicsOGL*>(GetGraphicsInterface())) {
        const ShaderList& shaders = renderer->GetShaderList();
        Put(snapshot, "graphics.shaders", std::to_string(shaders.size()));
        // Keys count from 1 while the lists count from 0: shaders[0] becomes
        // "player.graphics.shader1".
        for (size_t i = 0; i < shaders.size(); ++i) {
            const std::string key = "graphics.shader" + std::to_string(i + 1);
            // The callback list can be shorter than the shader list; a shader past its end reads
            // as an empty callback.
            Put(snapshot, key + ".callback",
                i < values.shaderCallbacks.size() ? values.shaderCallbacks[i] : "");
            Put(snapshot, key + ".drawCallback", shaders[i].drawCallback);
        }
    }
    // The layer number goes into the key as it is, so layer -1 becomes
    // "player.graphics.drawFunctions-1".
    for (int layer : {-1, 0, 1}) {
        std::string functions;
        for (const std::string& code : GetScriptDrawFunctions(layer))
            functions += code + ";";
        Put(snapshot, "graphics.drawFunctions" + std::to_string(layer), functions);
    }
}

// Gathers what the control and the running lists hold into "player." keys. Where an object is
// absent its keys are left out or read "(none)", so a diff names that too.
void AddPlayerState(TWorldSnapshot& snapshot, TGameControl& control)
{
    Put(snapshot, "scroll", PointText(control.GetScrollPosition()));
    Put(snapshot, "scrollCharacter", CharacterName(control.GetScrollCharacter()));
    Put(snapshot, "currentCharacter", CharacterName(control.GetCurrentCharacter()));
    Put(snapshot, "scene", RowName(control.GetCurrentSceneRow()));
    // Without a current scene the size, view and scroll area keys are missing, and a diff against
    // a record with a scene shows each as "(none)".
    if (const TPaintControl* scene = control.GetSceneControl().GetCurrentScene()) {
        const wxRect area = scene->GetScrollRect();
        Put(snapshot, "sceneSize", std::to_string(scene->GetWidth()) + "x" + std::to_string(scene->GetHeight()));
        Put(snapshot, "viewSize", PointText(scene->GetViewSize()));
        Put(snapshot, "scrollArea", std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                                        std::to_string(area.width) + "x" + std::to_string(area.height));
        float x = 0, y = 0;
        scene->GetScrollPositionF(x, y);
        Put(snapshot, "scrollExact", std::to_string(x) + "," + std::to_string(y));
    }
    if (const TCursorControl* cursor = control.GetCursorControl()) {
        Put(snapshot, "cursor", PointText(cursor->GetPosition()));
        Put(snapshot, "cursorShown", cursor->IsVisible() ? "yes" : "no");
    }
    Put(snapshot, "changingScene", control.GetSceneControl().IsChangingScene() ? "yes" : "no");
    Put(snapshot, "dialogOpen", control.IsDialogOpen() ? "yes" : "no");
    std::string interfaces;
    for (const TGInterface* shown : control.GetActiveInterfaces())
        interfaces += RowName(*shown) + ";";
    Put(snapshot, "interfaces", interfaces);
    for (const TGCharacter* character : control.GetCharacters()) {
        const std::string key = "character." + CharacterName(character);
        Put(snapshot, key + ".busy", character->IsBusy() ? "yes" : "no");
        Put(snapshot, key + ".direction", std::to_string(character->GetDirection()));
        Put(snapshot, key + ".walkingSound", character->IsWalkSoundPlaying() ? "yes" : "no");
    }
    for (const TGCharacter* character : control.GetCharacters())
        AddCharacterAnimations(snapshot, *character);
    AddGraphicsState(snapshot);
    int index = 0;
    // The place in the list goes before the name, so two runs of one action keep separate keys. It
    // also makes the list's order part of the record: an extra action at the front renames the
    // keys of those behind it.
    for (const auto& action : GetRunningActionList()) {
        const std::string key = "action" + std::to_string(index++) + "." + RowName(action->GetAction());
        // The three parts are independent: an unfinished action that is both paused and suspended
        // reads "paused suspended running".
        Put(snapshot, key + ".state",
            std::string(action->IsPaused() ? "paused " : "") + (action->IsSuspended() ? "suspended " : "") +
                (action->IsFinished() ? "finished" : "running"));
        // The stopwatch runs on between pauses; only a running pause's time is the action's.
        if (action->GetBool(XmlId::ActionTimerStarted))
            Put(snapshot, key + ".pauseTime", std::to_string(action->GetPauseTime()));
    }
    index = 0;
    for (const TGAnimation* animation : GetRunningAnimationList()) {
        const std::string key = "animation" + std::to_string(index++) + "." + RowName(animation->GetDataObject());
        // An inactive animation records its state alone, just as AddRowFields leaves out its frame
        // field. It still uses up a number, so the animations behind it keep theirs whether it is
        // active or not.
        if (!animation->GetBool(XmlId::AnimationActive)) {
            Put(snapshot, key + ".state", "inactive");
            continue;
        }
        Put(snapshot, key + ".frame", std::to_string(animation->GetCurrentFrameIndex()));
        Put(snapshot, key + ".elapsed", std::to_string(animation->GetElapsed()));
        Put(snapshot, key + ".state",
            std::string(animation->IsPaused() ? "paused " : "") + (animation->IsSuspended() ? "suspended" : ""));
    }
    const THText* current = control.GetCurrentText();
    Put(snapshot, "text.current", current ? RowName(*current) : "(none)");
    // Of the background and object texts just the number is compared, not which they are.
    Put(snapshot, "text.background", std::to_string(control.GetBackgroundTexts().size()));
    Put(snapshot, "text.objects", std::to_string(control.GetObjectTexts().size()));
    const TUpdateQueues& queues = GetUpdateQueues();
    index = 0;
    for (const TDelayedLuaString& delayed : queues.m_delayedStrings)
        Put(snapshot, "delayed" + std::to_string(index++), std::to_string(delayed.m_remainingMs) + " " + delayed.m_source);
    index = 0;
    for (const TDelayedLuaFunction& delayed : queues.m_delayedFunctions)
        Put(snapshot, "delayedFunction" + std::to_string(index++), std::to_string(delayed.m_remainingMs));
    Put(snapshot, "variableTweens", std::to_string(queues.m_variableTweens.size()));
    Put(snapshot, "mainLoops", std::to_string(queues.m_mainLoopHandlers.size()));
}

// The first character is tested before the last, so ".frame" is an ending and fits
// "player.animation0.Bird.frame", "player.volume." is a beginning and fits "player.volume.music",
// and "player.scroll" must match in full.
bool Excluded(const std::string& key, const std::vector<TSnapshotExclusion>& exclusions)
{
    for (const TSnapshotExclusion& exclusion : exclusions) {
        // An empty key has no first or last character to test and excludes nothing.
        if (exclusion.key.empty())
            continue;
        if (exclusion.key[0] == '.') {
            // The length is checked first, as the subtraction below would wrap round for a key
            // shorter than the ending.
            if (key.size() >= exclusion.key.size() &&
                key.compare(key.size() - exclusion.key.size(), exclusion.key.size(), exclusion.key) == 0)
                return true;
        } else if (exclusion.key.back() == '.' || exclusion.key.back() == '/') {
            if (key.compare(0, exclusion.key.size(), exclusion.key) == 0)
                return true;
        } else if (key == exclusion.key) {
            return true;
        }
    }
    return false;
}

} // namespace

TWorldSnapshot TakeWorldSnapshot()
{
    TWorldSnapshot snapshot;
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    // Without a running game the record stays empty, and two empty records compare as equal.
    if (!game)
        return snapshot;
    // The rows go in before the player's keys because AddRowFields hints at the map's end, while
    // Put searches for its place and needs no order.
    AddRows(snapshot, *game);
    AddPlayerState(snapshot, *control);
    return snapshot;
}

void AddMediaState(TWorldSnapshot& snapshot)
{
    TGameControl* control = GetGameControl();
    if (!control)
        return;
    // Written before the sound device is asked for, so it is there even without a device.
    Put(snapshot, "moviePlaying", control->IsMoviePlaying() ? "yes" : "no");
    TSoundInterface* sound = GetSoundInterface();
    if (!sound)
        return;
    Put(snapshot, "volume.music", std::to_string(sound->GetMusicVolume()));
    Put(snapshot, "volume.sound", std::to_string(sound->GetSoundVolume()));
    Put(snapshot, "volume.speech", std::to_string(sound->GetSpeechVolume()));
    Put(snapshot, "volume.movie", std::to_string(sound->GetMovieVolume()));
    Put(snapshot, "volume.global", std::to_string(sound->GetGlobalVolume()));
    // The device's own report: a sound's path line, then its lines up to a blank one.
    std::vector<wxString> lines;
    sound->ReportSounds(lines);
    const std::string path = "Sound File: ";
    // Sounds of one path counted in the device's order.
    std::map<std::string, int> seen;
    // An empty key means no sound is open: lines before the first path line or after a blank one
    // are passed over.
    std::string key, state;
    for (const wxString& line : lines) {
        const std::string text = Utf8(line);
        if (text.rfind(path, 0) == 0) {
            const std::string file = text.substr(path.size());
            key = "sound." + file + "#" + std::to_string(seen[file]++);
            state.clear();
        } else if (!key.empty() && text.empty()) {
            // A sound is stored at its blank line. The lines "Sound File: a.ogg", "x", "y" and ""
            // give the key "player.sound.a.ogg#0" with the value "x; y".
            Put(snapshot, key, state);
            key.clear();
        } else if (!key.empty()) {
            state += (state.empty() ? "" : "; ") + text;
        }
    }
}

std::string SnapshotRowPrefix(const TZorObjRef& row)
{
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    if (row.IsEmpty() || !game)
        return "(none)";
    // The game row is tested first because AddRows files it under "Game" and not under a table.
    if (row == game->GetMainObject())
        return "Game";
    const int table = row.GetId().GetTable();
    std::string prefix;
    for (const TTableInfo& info : kTables)
        if (info.index == table)
            prefix = Utf8(wxString(info.eName));
    // Counted as the snapshot counts rows of one name: in the order of their numbers.
    const std::string name = RowName(row);
    TZorObjList rows;
    game->GetObjects(table, rows, false);
    // Counting the namesakes with lower numbers gives the n of AddRows without sorting. For rows
    // named Door with numbers 5 and 9, asking for 9 finds one before it and gives "#1"; the row
    // itself does not count.
    int before = 0;
    for (TGloamcrestObject* other : rows)
        if (CompareByNumber(other, row.GetPtr()) && RowName(TZorObjRef(other)) == name)
            ++before;
    return prefix + "/" + name + "#" + std::to_string(before);
}

std::vector<std::string> DiffSnapshots(const TWorldSnapshot& expected, const TWorldSnapshot& actual,
                                       const std::vector<TSnapshotExclusion>& exclusions, size_t limit)
{
    std::vector<std::string> lines;
    // Counts the differences that pass the exclusions, also those past the limit: with a limit of
    // 12 and 15 differences, 12 lines are kept and the last one reads "... 3 more".
    size_t count = 0;
    const auto report = [&](const std::string& key, const std::string& want, const std::string& got) {
        if (Excluded(key, exclusions))
            return;
        if (++count <= limit)
            lines.push_back(key + ": " + want + " -> " + got);
    };
    // Both maps walked side by side in key order: every save cell compares a few snapshots of
    // thousands of fields. The lines keep the order of the expected keys, then the extra ones.
    std::vector<std::pair<const std::string*, const std::string*>> extra;
    auto other = actual.fields.begin();
    for (const auto& [key, value] : expected.fields) {
        // Keys of actual that sort before the expected one have no partner. They are kept as
        // pointers into actual's map, which is not changed here. With expected a, c and actual b,
        // c, the key a is reported missing at once and b is set aside when c is reached.
        for (; other != actual.fields.end() && other->first < key; ++other)
            extra.emplace_back(&other->first, &other->second);
        // On a missing key, other stays where it is: its key is greater than this one and may
        // still match a later expected key.
        if (other == actual.fields.end() || other->first != key) {
            report(key, value, "(none)");
            continue;
        }
        if (other->second != value)
            report(key, value, other->second);
        ++other;
    }
    for (; other != actual.fields.end(); ++other)
        extra.emplace_back(&other->first, &other->second);
    // Reported last, so when the limit is tight, changed and missing fields get their lines before
    // additional ones.
    for (const auto& [key, value] : extra)
        report(*key, "(none)", *value);
    if (count > limit)
        lines.push_back("... " + std::to_string(count - limit) + " more");
    return lines;
}
