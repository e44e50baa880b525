#pragma once
// The tables of a game: their indices (the table byte of every object id), the
// e-names that scripts and build rules use, and the registry that a game project
// walks to create its tables and their process-wide type groups.

#include "datastruct/type.h"
#include "qjtables/xmlNames.h"

/// Table indices; eGame is the pseudo-table of the one game object.
enum eTable : int {
    eGame = -1,
    eCharacters = 0,
    eInterfaces = 1,
    eButtons = 2,
    eFonts = 3,
    eScenes = 4,
    ePoints = 5,
    eObjects = 6,
    eActions = 7,
    eActionParts = 8,
    eAnimations = 9,
    eConditions = 10,
    eDialogs = 11,
    eDialogParts = 12,
    eSprites = 13,
    eTexts = 14,
    eCursors = 15,
    eCommentSets = 16,
    eOutfits = 17,
    eLanguages = 18,
    eTextLanguages = 19,
    eValues = 20,
    eLoadings = 21,
    eParticles = 22,
    eParticleContainers = 23,
    eActiveTexts = 24,
    eActiveActions = 25,
    eActiveAnimations = 26,
    eCommentSetEntries = 27,
    eAnimationFrames = 28,
    eWaySystems = 29,
    eScripts = 30,
    eInterfaceClasses = 31,
    eActionAreas = 32,
    eAreaActions = 33,
    eScriptVariables = 34,
    eModels = 35,
    eShaders = 36,
    eAudioBusses = 37,
    eEvents = 38,
};

constexpr int kTableCount = 39;
/// The data version of the schema; older files are migrated up to it.
constexpr int kGameDataVersion = 184;

/// One table of the registry. The storage kind and the four versions are the
/// parameters of the table's type group (-1: no bound).
struct TTableInfo {
    int index;
    int pluralXmlId;
    /// Names one row; also the XML id of the type group.
    int singularXmlId;
    const char16_t* eName;
    /// Link field by which a run-time row points at the object it runs; -1 none.
    int savedObjectField;
    /// Kept by the table and read by nothing.
    bool flag;
    int kind;
    int versionIn;
    int versionOut;
    int savegameVersionIn;
    int savegameVersionOut;
};

// clang-format off
inline constexpr TTableInfo kGameTableInfo =
    {eGame, XmlId::Game, XmlId::Game, u"eGame", -1, false, t_DATAANDSAVEGAME, -1, -1, -1, -1};

// clang-format on

/// The tables in registration order: the order in which they are written after
/// the game object and reset before a load.
// clang-format off
inline constexpr TTableInfo kTables[kTableCount] = {
    {eLoadings, XmlId::Loadings, XmlId::Loading, u"eLoadings", -1, true, t_DATAGAME, 26, -1, -1, -1},
    {eCharacters, XmlId::Characters, XmlId::Character, u"eCharacters", -1, false, t_DATAANDSAVEGAME, -1, -1, -1, -1},
    {eInterfaces, XmlId::Interfaces, XmlId::Interface, u"eInterfaces", -1, false, t_DATAANDSAVEGAME, 1, -1, 100, -1},
    {eButtons, XmlId::Buttons, XmlId::Button, u"eButtons", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eFonts, XmlId::Fonts, XmlId::Font, u"eFonts", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eScenes, XmlId::Scenes, XmlId::Scene, u"eScenes", -1, false, t_DATAANDSAVEGAME, 1, -1, 43, -1},
    {ePoints, XmlId::Points, XmlId::Point, u"ePoints", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eObjects, XmlId::Objects, XmlId::Object, u"eObjects", -1, false, t_DATAANDSAVEGAME, 1, -1, 100, -1},
    {eActions, XmlId::Actions, XmlId::Action, u"eActions", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eActionParts, XmlId::ActionParts, XmlId::ActionPart, u"eActionParts", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eAnimations, XmlId::Animations, XmlId::Animation, u"eAnimations", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eConditions, XmlId::Conditions, XmlId::Condition, u"eConditions", -1, false, t_DATAANDSAVEGAME, -1, -1, -1, -1},
    {eDialogs, XmlId::Dialogs, XmlId::Dialog, u"eDialogs", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eDialogParts, XmlId::DialogParts, XmlId::DialogPart, u"eDialogParts", -1, false, t_DATAANDSAVEGAME, -1, -1, -1, -1},
    {eSprites, XmlId::Sprites, XmlId::Sprite, u"eSprites", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eTexts, XmlId::Texts, XmlId::Text, u"eTexts", -1, false, t_DATAGAME, -1, -1, -1, -1},
    {eCursors, XmlId::Cursors, XmlId::Cursor, u"eCursors", -1, false, t_DATAGAME, 15, -1, -1, -1},
    {eCommentSets, XmlId::CommentSets, XmlId::CommentSet, u"eCommentSets", -1, false, t_DATAGAME, 23, -1, -1, -1},
    {eOutfits, XmlId::Outfits, XmlId::Outfit, u"eOutfits", -1, false, t_DATAANDSAVEGAME, 23, -1, 100, -1},
    {eLanguages, XmlId::Languages, XmlId::Language, u"eLanguages", -1, true, t_DATAGAME, 23, -1, -1, -1},
    {eTextLanguages, XmlId::TextLanguages, XmlId::TextLanguage, u"eTextLanguages", -1, false, t_DATAGAME, 23, 165, -1, -1},
    {eValues, XmlId::Values, XmlId::Value, u"eValues", -1, false, t_DATAANDSAVEGAME, 24, -1, -1, -1},
    {eParticles, XmlId::Particles, XmlId::Particle, u"eParticles", -1, false, t_DATAGAME, 41, -1, -1, -1},
    {eParticleContainers, XmlId::ParticleContainers, XmlId::ParticleContainer, u"eParticleContainers", -1, false, t_DATAGAME, 41, -1, -1, -1},
    {eActiveTexts, XmlId::ActiveTexts, XmlId::ActiveText, u"eActiveTexts", XmlId::TextSavedObject, false, t_SAVEGAME, -1, -1, -1, -1},
    {eActiveActions, XmlId::ActiveActions, XmlId::ActiveAction, u"eActiveActions", XmlId::ActionSavedObject, false, t_SAVEGAME, -1, -1, -1, -1},
    {eActiveAnimations, XmlId::ActiveAnimations, XmlId::ActiveAnimation, u"eActiveAnimations", XmlId::AnimationSavedObject, false, t_SAVEGAME, -1, -1, -1, -1},
    {eCommentSetEntries, XmlId::CommentSetEntries, XmlId::CommentSetEntry, u"eCommentSetEntries", -1, false, t_DATAGAME, 48, -1, -1, -1},
    {eAnimationFrames, XmlId::AnimationFrames, XmlId::AnimationFrame, u"eAnimationFrames", -1, false, t_DATAGAME, 54, -1, -1, -1},
    {eWaySystems, XmlId::WaySystems, XmlId::WaySystem, u"eWaySystems", -1, false, t_DATAGAME, 99, -1, -1, -1},
    {eScripts, XmlId::Scripts, XmlId::Script, u"eScripts", -1, false, t_DATAGAME, 100, -1, -1, -1},
    {eInterfaceClasses, XmlId::InterfaceClasses, XmlId::InterfaceClass, u"eInterfaceClasses", -1, false, t_DATAGAME, 114, -1, -1, -1},
    {eActionAreas, XmlId::ActionAreas, XmlId::ActionArea, u"eActionAreas", -1, false, t_DATAGAME, 120, -1, -1, -1},
    {eAreaActions, XmlId::AreaActions, XmlId::AreaAction, u"eAreaActions", -1, false, t_DATAGAME, 120, -1, -1, -1},
    {eScriptVariables, XmlId::ScriptVariables, XmlId::ScriptVariable, u"eScriptVariables", -1, false, t_SAVEGAME, -1, -1, 133, -1},
    {eModels, XmlId::Models, XmlId::Model, u"eModels", -1, false, t_DATAANDSAVEGAME, 140, 143, 140, 145},
    {eShaders, XmlId::Shaders, XmlId::Shader, u"eShaders", -1, false, t_DATAANDSAVEGAME, 181, -1, -1, -1},
    {eAudioBusses, XmlId::AudioBusses, XmlId::AudioBus, u"eAudioBusses", -1, false, t_DATAANDSAVEGAME, 184, -1, -1, -1},
    {eEvents, XmlId::Events, XmlId::Event, u"eEvents", -1, false, t_DATAANDSAVEGAME, 184, -1, -1, -1},
};
// clang-format on

/// The registry entry of a table index, kGameTableInfo for eGame; null when unknown.
constexpr const TTableInfo* FindTableInfo(int index)
{
    if (index == eGame)
        return &kGameTableInfo;
    for (const TTableInfo& info : kTables)
        if (info.index == index)
            return &info;
    return nullptr;
}
