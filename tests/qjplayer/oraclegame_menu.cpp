// The oracles' game's menu with a save: the timeline opens the sample's menu by its key, picks
// the first savegame slot, saves into it by the menu's save button and closes the menu by its back
// button; the play goes on (see oraclegame.h).

#include <optional>

#include <SDL.h>

#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "oraclegame.h"
#include "sweepreach.h"

namespace oraclegame
{

namespace
{

/// The menu's steps on the timeline's clock, after the start action's line and a good while
/// before the inventory bar and the cutscene, so that the cursor has settled at the pointer's
/// place again whatever the frames' length: the key that opens it, the slot's click, the save
/// button's click and the back button's click, each click pressed at its time and released a
/// frame later.
constexpr int kMenuKeyMs = 40 * kFrameMs;
constexpr int kSlotMs = 42 * kFrameMs;
constexpr int kSaveMs = 44 * kFrameMs;
constexpr int kBackMs = 46 * kFrameMs;
/// Where the sample's menu draws its first savegame area, its save and its back button, in game
/// pixels.
const wxPoint kFirstSlot(190, 160);
const wxPoint kSaveButton(135, 279);
const wxPoint kBackButton(385, 279);

/// What the last play from the timeline's start saw of the menu.
struct TMenuSeen {
    bool shown = false;
    bool saved = false;
};
TMenuSeen& Seen()
{
    static TMenuSeen seen;
    return seen;
}

TGScene* MenuShown()
{
    auto* scene = dynamic_cast<TGScene*>(GetGameControl()->GetSceneControl().GetCurrentScene());
    return scene && scene->IsMenu() ? scene : nullptr;
}

} // namespace

std::vector<std::string> CheckOracleMenu()
{
    std::vector<wxRect> areas;
    sweepreach::RowNamed(eScenes, "Menu").GetRects(XmlId::SceneSavegameAreas, areas);
    if (areas.empty() || !areas.front().Contains(kFirstSlot))
        return {"the menu's first savegame area"};
    if (sweepreach::RowNamed(eActions, "Escape").IsEmpty() || sweepreach::RowNamed(eActions, "Save").IsEmpty())
        return {"the menu's key and save actions"};
    return {};
}

std::optional<wxPoint> PlayMenuInput(int lastClockMs, int clockMs, const wxPoint& away)
{
    if (clockMs == 0)
        Seen() = TMenuSeen();
    const auto due = [&](int timeMs) { return lastClockMs < timeMs && timeMs <= clockMs; };
    if (TGScene* menu = MenuShown()) {
        Seen().shown = true;
        // The save button's click saved into the picked slot by the frame after its release.
        if (clockMs >= kSaveMs + 2 * kFrameMs && !Seen().saved) {
            const TMSavegame* slot = menu->GetSavegameSlot(false);
            Seen().saved = slot && slot->Exists();
        }
    }
    if (due(kMenuKeyMs)) {
        // The sample's key action on Escape: the menu, from a scene the keeper stands in.
        TWindowPlay::PushKey(SDLK_ESCAPE, true);
        TWindowPlay::PushKey(SDLK_ESCAPE, false);
    }
    for (const auto& [timeMs, place] : {std::pair(kSlotMs, kFirstSlot), std::pair(kSaveMs, kSaveButton),
                                        std::pair(kBackMs, kBackButton)}) {
        if (due(timeMs)) {
            TWindowPlay::PushPointerMoveInGame(place.x, place.y);
            TWindowPlay::PushLeftButtonInGame(place.x, place.y, true);
            return place;
        }
        if (due(timeMs + kFrameMs)) {
            TWindowPlay::PushLeftButtonInGame(place.x, place.y, false);
            return place;
        }
    }
    // The pointer back where it stood before the menu, as the play before the menu left it.
    if (due(kBackMs + 2 * kFrameMs)) {
        TWindowPlay::PushPointerMoveInGame(away.x, away.y);
        return away;
    }
    return std::nullopt;
}

bool MenuSavedInto()
{
    return Seen().shown && Seen().saved;
}

} // namespace oraclegame
