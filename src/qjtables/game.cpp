/*
 * Gives the Game table its layout and fills its row at two different moments. DefineGameTypes
 * registers InitGameObject for a row created at run time and UpdateGameObject for one read from
 * project data. The first writes the lasting settings and creates the child rows a new game needs.
 * The second resets only run-time state, so the settings that came from the data stay as they are.
 */
#include "qjtables/game.h"

#include "baselib/format.h"
#include "baselib/random.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kGameWindowDefaults[] = {
    IntDefault(XmlId::GameFadeDelay, 600),
    IntDefault(XmlId::GameFadeEffect, 3),
    PointDefault(XmlId::GameWindowResolution, 640, 480),
    IntDefault(XmlId::GameScrollSpeed, 300),
    IntDefault(XmlId::GameHoldTime, 600),
    IntDefault(XmlId::GameMinificationFilter, 0),
    IntDefault(XmlId::GameMagnificationFilter, 0),
    IntDefault(XmlId::GameLeftHoldBehaviour, 0),
    IntDefault(XmlId::GameMiddleClickBehaviour, 0),
    IntDefault(XmlId::GameRightClickBehaviour, 0),
};

// Movies are the only composed kind with a count above 0. BuildRulesFromComposedFiles would turn
// these counts into a split movie rule and the main file rule.
constexpr TFieldDefault kGameBehaviourDefaults[] = {
    IntDefault(XmlId::GameCommandBehaviour, 2),
    BoolDefault(XmlId::GameAlwaysAllowSkipText, false),
    IntDefault(XmlId::GameDrawActionText, 1),
    IntDefault(XmlId::GameSceneComposedFiles, 0),
    IntDefault(XmlId::GameCharacterComposedFiles, 0),
    IntDefault(XmlId::GameInterfaceComposedFiles, 0),
    IntDefault(XmlId::GameGameComposedFiles, 0),
    IntDefault(XmlId::GameMovieComposedFiles, 2),
    IntDefault(XmlId::GameSpeakerTextAlignment, 0),
    IntDefault(XmlId::GameTextAlignment, 2),
    BoolDefault(XmlId::GameKeepCharacterSpritesDuringMenus, true),
    IntDefault(XmlId::GameDisableInteractionDuringAnim, 0),
    BoolDefault(XmlId::GameAutoHideInterfacesInMenu, true),
};

// InitGameObject creates one interface class row for each name, in this order.
constexpr const char16_t* kInterfaceClassNames[] = {
    u"MainInterface", u"Inventory", u"SecondaryInterface", u"OptionsInterface", u"Miscellaneous",
};

constexpr TFieldDefault kGameCacheDefaults[] = {
    IntDefault(XmlId::GamePictureCacheSize, 40),
    IntDefault(XmlId::GameCursorHorizontalScrollDistance, 5),
    IntDefault(XmlId::GameCursorVerticalScrollDistance, 5),
    IntDefault(XmlId::GamePreloadPicThreads, 3),
    IntDefault(XmlId::GamePreloadedPicBufferSize, 16384),
    IntDefault(XmlId::GamePicBufferSize, 120000),
    IntDefault(XmlId::SpeakerSoundPanFactor, 8),
    BoolDefault(XmlId::GameExecuteCalledActionImmediately, true),
};

// Run-time state that starts afresh whenever the game is read from project data.
constexpr TFieldDefault kGameStartValues[] = {
    IntDefault(XmlId::GameTextOutput, 0),
    IntDefault(XmlId::GameObjectTextOutput, 0),
    BoolDefault(XmlId::GameHideCursor, false),
    BoolDefault(XmlId::GameHideInterfaces, false),
    BoolDefault(XmlId::GameQuake, false),
    IntDefault(XmlId::GameTextSpeed, 100),
    PointDefault(XmlId::GameVideoSubtitlePosition, -1, -1),
    IntDefault(XmlId::GameShaderExclude, 0),
};

} // namespace

void DefineGameTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eGame), kGameFields, dataVersion, projectVersion, InitGameObject,
                      UpdateGameObject);
}

// Fills a new game row in stages, mixing default values with child rows: one loading row, one
// language and the interface classes.
void InitGameObject(TGloamcrestObject* game)
{
    CreateChildRow(game, eLoadings, XmlId::GameLoading);
    WriteDefaults(game, kGameWindowDefaults, 2);
    const TZorObjRef language = CreateChildRow(game, eLanguages, XmlId::GameLanguages);
    // The language just created also becomes the standard language. The child row has to exist
    // first, because the link is made from its id.
    game->AddLink(XmlId::GameStandardLanguage, language.GetId(), false);
    WriteDefaults(game, kGameBehaviourDefaults, 2);
    for (const char16_t* name : kInterfaceClassNames) {
        const TZorObjRef interfaceClass =
            CreateChildRow(game, eInterfaceClasses, XmlId::GameInterfaceClasses);
        interfaceClass.SetString(XmlId::InterfaceClassName, wxString(name), 1);
    }
    WriteDefaults(game, kGameCacheDefaults, 2);
    // The generator is seeded right before the draw, so the number stored as GameId follows from
    // the clock and not from earlier draws.
    GameSrand(GetSecondsClock());
    game->SetString(XmlId::GameId, IntToString(GameRand()), 2);
}

// Replaces whatever these fields held after reading: a row read with GameQuake on ends with it
// off, and the text speed returns to 100.
void UpdateGameObject(TGloamcrestObject* game)
{
    WriteDefaults(game, kGameStartValues, 2);
}
