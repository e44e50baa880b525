// The oracles' game grown from the sample, and the timeline's scripted input (see oraclegame.h).

#include "oraclegame.h"

#include <SDL.h>

#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "sweepreach.h"

namespace oraclegame
{

using sweepreach::AddFixtureAction;
using sweepreach::RowNamed;
using sweepreach::TFixturePart;

namespace
{

constexpr const char* kFinaleAnimation = "Oracle flourish";

} // namespace

std::vector<std::string> BuildOracleGame()
{
    using namespace ActionCommand;
    std::vector<std::string> missing;
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef gameRow = game->GetMainObject();
    // The fields an editor writes that the sample leaves out.
    gameRow.SetInt(XmlId::GameScrollSpeed, 200, eWriteSilent);
    gameRow.SetInt(XmlId::GameFadeDelay, 0, eWriteSilent);
    gameRow.SetInt(XmlId::GameFadeEffect, 0, eWriteSilent);
    gameRow.SetInt(XmlId::GameCommandBehaviour, 0, eWriteSilent);
    // The lighthouse twice as wide as the window, its whole width scrollable; the cellar as wide
    // without a scrollable area.
    for (const char* name : {"Lighthouse", "Cellar"}) {
        const TZorObjRef scene = RowNamed(eScenes, name);
        TSprite wide = scene.GetSprite(XmlId::SceneSprite);
        wide.SetPath(TUTF8String(sweepreach::kWidePicture));
        wide.SetSize(sweepreach::kWideWidth, sweepreach::kWideHeight);
        if (!scene.SetSprite(XmlId::SceneSprite, wide, eWriteSilent))
            missing.push_back(std::string("wide ") + name);
    }
    if (!RowNamed(eScenes, "Lighthouse")
             .SetRect(XmlId::SceneScrollableArea,
                      wxRect(0, 0, sweepreach::kWideWidth, sweepreach::kWideHeight), eWriteSilent))
        missing.push_back("scrollable area");
    // The lighthouse's floor reaches into the scene's right half, where the keeper walks.
    const std::vector<wxPoint> floor = {{360, 296}, {385, 222}, {560, 202}, {1200, 202}, {1200, 296}};
    if (!RowNamed(eWaySystems, "Lighthouse floor").SetPoints(XmlId::WaySystemBorder, floor, eWriteSilent))
        missing.push_back("wide floor");
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    const TZorObjRef owner = RowNamed(eObjects, sweepreach::kAnimatedObject);
    // The start action's line has a speech file, which the null device plays in real time: a
    // line without one keeps the timeline on the hand-driven clock.
    const TZorObjRef wakes = RowNamed(eActionParts, "keeper wakes");
    wakes.ClearLink(XmlId::ActionPartLink, false);
    if (!wakes.AddLink(XmlId::ActionPartLink, RowNamed(eTexts, "Bye"), false))
        missing.push_back("start line without speech");
    // An animation of the object that runs its frames once: the cutscene waits for it.
    const TZorObjRef flourish = game->CreateObject(eAnimations, owner, XmlId::ObjectAnimations);
    std::vector<TSprite> sprites;
    RowNamed(eAnimations, "Keeper walks right").GetSprites(XmlId::AnimationSprites, sprites);
    if (flourish.IsEmpty() || sprites.empty() || !flourish.SetName(TUTF8String(kFinaleAnimation)) ||
        !flourish.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent) ||
        !flourish.SetInt(XmlId::AnimationNumberOfLoops, 2, eWriteSilent) ||
        !flourish.SetInt(XmlId::AnimationPause, 120, eWriteSilent) ||
        !flourish.SetPoint(XmlId::AnimationPosition, wxPoint(700, 200), eWriteSilent))
        missing.push_back("animation");
    const TZorObjRef visits = RowNamed(eValues, "Cellar visits");
    const TZorObjRef looks = RowNamed(eValues, "Looks at the door");
    const TZorObjRef ask = RowNamed(eTexts, "Ask");
    const TZorObjRef bye = RowNamed(eTexts, "Bye");
    const std::vector<TFixturePart> cutscene = {
        {CUTSCENE, 0, {}, {}},
        // The view follows the keeper, centred.
        {SET_SCROLL_CHARACTER, 0, keeper, {}},
        // A walk waited for by its own part.
        {SEND_CHARACTER_TO_POSITION, 900, keeper, {}, 240, 1},
        {DISPLAY_TEXT, 0, ask, keeper},
        {PAUSE, 400, {}, {}},
        {SHOW_HIDE_ANIMATION, 0, flourish, {}, 0, 1},
        {SET_VALUE, 1, visits, {}, 1},
        // A walk and an animation waited for by parts of their own kind.
        {SEND_CHARACTER_TO_POSITION, 420, keeper, {}, 280, 0},
        {SHOW_HIDE_ANIMATION, 0, flourish, {}, 0, 0},
        {WAIT_FOR_CHARACTER, 0, keeper, {}},
        {WAIT_FOR_ANIMATION, 0, flourish, {}},
        {CUTSCENE, 1, {}, {}},
        {SET_VALUE, 1, looks, {}, 1},
        {PAUSE, 300, {}, {}},
        {DISPLAY_TEXT, 0, bye, keeper},
    };
    static_assert(Part::kCount == 15);
    if (visits.IsEmpty() || looks.IsEmpty() || !AddFixtureAction(owner, kCutscene, cutscene))
        missing.push_back("cutscene");
    return missing;
}

void PlayOracleInput(int frame)
{
    if (frame == kCutsceneFrame)
        AddAction(RowNamed(eActions, kCutscene));
}

} // namespace oraclegame
