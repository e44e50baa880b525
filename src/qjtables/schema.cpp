/*
 * Owns the type groups that all game projects of the process share and fills them with fields. The
 * groups are built on first access, at first without field layout; DefineSchemaTypes then runs one
 * define function per group, each of which fetches its group by index and lays it out in place.
 * RegisterSchemaTables hands pointers to the same groups to a project, so a later layout for
 * another data version reaches the projects already registered too. The field declarations can
 * also be read by table index, independent of any version.
 */
#include "qjtables/schema.h"

#include <iterator>
#include <memory>

#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/typegrp.h"
#include "qjtables/action.h"
#include "qjtables/action_area.h"
#include "qjtables/action_part.h"
#include "qjtables/active_action.h"
#include "qjtables/active_animation.h"
#include "qjtables/active_text.h"
#include "qjtables/animation.h"
#include "qjtables/animation_frame.h"
#include "qjtables/area_action.h"
#include "qjtables/audio_bus.h"
#include "qjtables/button.h"
#include "qjtables/character.h"
#include "qjtables/comment_set.h"
#include "qjtables/comment_set_entry.h"
#include "qjtables/condition.h"
#include "qjtables/cursor.h"
#include "qjtables/dialog.h"
#include "qjtables/dialog_part.h"
#include "qjtables/event.h"
#include "qjtables/font.h"
#include "qjtables/game.h"
#include "qjtables/gloamcrestClipboard.h"
#include "qjtables/interface.h"
#include "qjtables/interface_class.h"
#include "qjtables/language.h"
#include "qjtables/loading.h"
#include "qjtables/model.h"
#include "qjtables/object.h"
#include "qjtables/outfit.h"
#include "qjtables/particle.h"
#include "qjtables/particle_container.h"
#include "qjtables/point.h"
#include "qjtables/scene.h"
#include "qjtables/script.h"
#include "qjtables/script_variable.h"
#include "qjtables/shader.h"
#include "qjtables/sprite.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/text_language.h"
#include "qjtables/value.h"
#include "qjtables/way_system.h"

namespace {

std::unique_ptr<TTypeGroup> MakeGroup(const TTableInfo& info)
{
    return std::make_unique<TTypeGroup>(info.singularXmlId, info.index, info.kind, info.versionIn,
                                        info.versionOut, info.savegameVersionIn, info.savegameVersionOut);
}

// The groups live for the whole process; every game project refers to them.
struct TSchemaGroups {
    TSchemaGroups()
    {
        // Each group is stored under its table's own index, not its position in kTables, so
        // GetTableTypeGroup can index directly whatever the order of kTables. The indices must be
        // distinct and lie between 0 and kTableCount - 1.
        for (const TTableInfo& info : kTables)
            m_tables[info.index] = MakeGroup(info);
    }

    std::unique_ptr<TTypeGroup> m_tables[kTableCount];
    std::unique_ptr<TTypeGroup> m_game = MakeGroup(kGameTableInfo);
    // The short form of a group: both kinds, no version bounds.
    TTypeGroup m_clipboard{XmlId::Clipboard, eGame, -1, -1};
};

TSchemaGroups& Groups()
{
    // Built on the first call, which keeps it independent of the initialisation order of other
    // source files; the pointers handed out stay valid until the process ends.
    static TSchemaGroups s_groups;
    return s_groups;
}

using TDefineFunction = void (*)(int dataVersion, int projectVersion);

// The game first, then the tables in registration order with the clipboard
// after AreaActions. No field id belongs to two groups, so the order does not
// change the result.
constexpr TDefineFunction kDefineFunctions[] = {
    DefineGameTypes,
    DefineLoadingTypes,
    DefineCharacterTypes,
    DefineInterfaceTypes,
    DefineButtonTypes,
    DefineFontTypes,
    DefineSceneTypes,
    DefinePointTypes,
    DefineObjectTypes,
    DefineActionTypes,
    DefineActionPartTypes,
    DefineAnimationTypes,
    DefineConditionTypes,
    DefineDialogTypes,
    DefineDialogPartTypes,
    DefineSpriteTypes,
    DefineTextTypes,
    DefineCursorTypes,
    DefineCommentSetTypes,
    DefineOutfitTypes,
    DefineLanguageTypes,
    DefineTextLanguageTypes,
    DefineValueTypes,
    DefineParticleTypes,
    DefineParticleContainerTypes,
    DefineActiveTextTypes,
    DefineActiveActionTypes,
    DefineActiveAnimationTypes,
    DefineCommentSetEntryTypes,
    DefineAnimationFrameTypes,
    DefineWaySystemTypes,
    DefineScriptTypes,
    DefineInterfaceClassTypes,
    DefineActionAreaTypes,
    DefineAreaActionTypes,
    DefineClipboardTypes,
    DefineScriptVariableTypes,
    DefineModelTypes,
    DefineShaderTypes,
    DefineAudioBusTypes,
    DefineEventTypes,
};
// The two extra entries are the game and the clipboard: 39 tables give 41 functions. A new table
// without a define function stops the build here, but a function listed twice in place of another
// would pass.
static_assert(std::size(kDefineFunctions) == kTableCount + 2);

struct TTableFields {
    int index;
    std::span<const TFieldDecl> fields;
};

// Searched by index, so the order is free. Languages and Events have no fields of their own and
// are listed with empty spans to keep the count complete.
constexpr TTableFields kTableFields[] = {
    {eGame, kGameFields},
    {eCharacters, kCharacterFields},
    {eInterfaces, kInterfaceFields},
    {eButtons, kButtonFields},
    {eFonts, kFontFields},
    {eScenes, kSceneFields},
    {ePoints, kPointFields},
    {eObjects, kObjectFields},
    {eActions, kActionFields},
    {eActionParts, kActionPartFields},
    {eAnimations, kAnimationFields},
    {eConditions, kConditionFields},
    {eDialogs, kDialogFields},
    {eDialogParts, kDialogPartFields},
    {eSprites, kSpriteFields},
    {eTexts, kTextFields},
    {eCursors, kCursorFields},
    {eCommentSets, kCommentSetFields},
    {eOutfits, kOutfitFields},
    {eLanguages, {}},
    {eTextLanguages, kTextLanguageFields},
    {eValues, kValueFields},
    {eLoadings, kLoadingFields},
    {eParticles, kParticleFields},
    {eParticleContainers, kParticleContainerFields},
    {eActiveTexts, kActiveTextFields},
    {eActiveActions, kActiveActionFields},
    {eActiveAnimations, kActiveAnimationFields},
    {eCommentSetEntries, kCommentSetEntryFields},
    {eAnimationFrames, kAnimationFrameFields},
    {eWaySystems, kWaySystemFields},
    {eScripts, kScriptFields},
    {eInterfaceClasses, kInterfaceClassFields},
    {eActionAreas, kActionAreaFields},
    {eAreaActions, kAreaActionFields},
    {eScriptVariables, kScriptVariableFields},
    {eModels, kModelFields},
    {eShaders, kShaderFields},
    {eAudioBusses, kAudioBusFields},
    {eEvents, {}},
};
// One more than the tables, for the game object; the clipboard's fields are not listed here.
static_assert(std::size(kTableFields) == kTableCount + 1);

} // namespace

TTypeGroup* GetTableTypeGroup(int index)
{
    // The game's group lives outside m_tables, so eGame has to be handled before the range check.
    if (index == eGame)
        return Groups().m_game.get();
    if (index < 0 || index >= kTableCount)
        return nullptr;
    return Groups().m_tables[index].get();
}

std::span<const TFieldDecl> GetTableFieldDecls(int index)
{
    for (const TTableFields& table : kTableFields)
        if (table.index == index)
            return table.fields;
    // An empty span does not prove the index unknown, since Languages and Events return one as
    // well.
    return {};
}

TTypeGroup& GetClipboardTypeGroup()
{
    return Groups().m_clipboard;
}

void DefineSchemaTypes(int dataVersion)
{
    TLookupTable& lookup = GetLookupTable();
    // The lookup table is created once and reused by later layouts, which only reset its flags.
    if (!lookup.IsCreated())
        lookup.Create(kLookupTableSize);
    // Must come before the define functions, so that a field left out of the new layout keeps no
    // present flag from the previous one.
    lookup.ClearPresent();
    for (TDefineFunction define : kDefineFunctions)
        define(dataVersion, kGameDataVersion);
}

void DefineSchemaTypesOnce()
{
    // Later projects use the groups as they are: a load in progress may have laid them out for
    // an older version.
    static bool s_bDefined = false;
    if (s_bDefined)
        return;
    // The flag is set only after the layout has finished, so an exception on the way leaves the
    // next call to try again. A direct call of DefineSchemaTypes does not set it.
    DefineSchemaTypes(kGameDataVersion);
    s_bDefined = true;
}

void RegisterSchemaTables(TGloamcrest& project)
{
    // The names have to exist before the loop below asks GetXMLName for them.
    CreateXmlNames();
    project.SetTableCount(kTableCount);
    // The project receives plain pointers to the shared groups, which outlive it. Nothing here
    // lays out fields; that is left to DefineSchemaTypes or DefineSchemaTypesOnce.
    for (const TTableInfo& info : kTables)
        project.AddTable(info.pluralXmlId, info.index, wxString(info.eName), GetXMLName(info.singularXmlId),
                         GetXMLName(info.pluralXmlId), GetTableTypeGroup(info.index), info.savedObjectField,
                         info.flag);
    project.CheckTables();
}
