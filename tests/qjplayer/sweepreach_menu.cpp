// The numbers sweep's readers of the savegame menu, of a movie with subtitles and of the snoop
// display. The menu is shown with named savegames in its slots, paged by a scroll button, a slot
// picked and saved into by the menu's own button; a movie with a subtitle track in the game's
// subtitle language plays until its subtitle shows and is ended by the player's key, and a script
// opens it too; an object of the first scene shows its snoop animation.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/xmlWriter.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/movie/movieState.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/moviePlayerFFMPEG.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "sweepreach.h"

#include <lua.hpp>

namespace
{

using sweepreach::AddFixtureAction;
using sweepreach::RowNamed;

// --- The savegame menu ---------------------------------------------------------------------------

constexpr const char* kMenuScene = "Menu";
constexpr const char* kGameScene = "Lighthouse";
/// More savegames than the menu's two areas hold, so that its pages scroll both ways.
constexpr int kSavegames = 5;
constexpr int kPartScrollSavegames = 151;
constexpr int kExecutionLeftClick = 7;

/// A button of the menu the reader adds or clicks: its name, its corners and, for a scroll
/// button, whether it pages up.
struct TMenuButton {
    const char* name;
    wxRect rect;
    bool up;
};
const TMenuButton kScrollUp{"Sweep slots up", wxRect(580, 100, 50, 60), true};
const TMenuButton kScrollDown{"Sweep slots down", wxRect(580, 165, 50, 60), false};
/// Where the sample draws its first savegame area and its save button.
const wxPoint kFirstArea(190, 160);
const wxPoint kSaveButton(135, 279);

wxPoint Centre(const wxRect& rect)
{
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

/// A click as a player makes it, in two frames: the first, a second after the frame before, past
/// the double-click time of the last click, takes the move there and the press.
void ClickAt(TWindowPlay& play, const wxPoint& point)
{
    TWindowPlay::PushPointerMove(point.x, point.y);
    TWindowPlay::PushLeftButton(point.x, point.y, true);
    play.Run(1, 1000);
    TWindowPlay::PushLeftButton(point.x, point.y, false);
    play.Run(1);
}

TGScene* ShownScene()
{
    return dynamic_cast<TGScene*>(GetGameControl()->GetSceneControl().GetCurrentScene());
}

/// Savegames named "Sweep game <n>" with the screen as it is as their pictures, in the slots the
/// menu lists; false when one was not written.
bool WriteNamedSavegames(const wxSize& picture)
{
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control->GetGame();
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->CaptureScreen(false);
    bool written = true;
    for (int number = 0; number < kSavegames; ++number) {
        std::string signatures;
        control->StoreState(signatures);
        game->GetMainObject().SetString(XmlId::GameSaveGameName, wxString::Format(u"Sweep game %d", number),
                                        eWriteSilent);
        TMSavegame slot(false, number, picture.x, picture.y, game);
        TXMLStringWriter writer;
        written =
            game->WriteSavegame(writer) &&
            slot.Write(wxString::Format(u"dwk_savedata%d.xml", number), writer.GetBuffer(), signatures) &&
            written;
        game->ClearSavegameTable(eScriptVariables);
    }
    return written;
}

/// The menu's scroll buttons: objects of the menu scene whose left click pages the slots.
bool AddScrollButtons(const TZorObjRef& menu)
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    for (const TMenuButton& button : {kScrollUp, kScrollDown}) {
        const TZorObjRef object = game->CreateObject(eObjects, menu, XmlId::SceneObjects);
        const wxRect& r = button.rect;
        const std::string action = std::string(button.name) + " clicked";
        if (object.IsEmpty() || !object.SetName(TUTF8String(button.name)) ||
            !object.SetPoints(XmlId::ObjectPolygon,
                              {wxPoint(r.x, r.y), wxPoint(r.GetRight(), r.y),
                               wxPoint(r.GetRight(), r.GetBottom()), wxPoint(r.x, r.GetBottom())},
                              eWriteSilent) ||
            !AddFixtureAction(object, action.c_str(), {{kPartScrollSavegames, button.up ? 1 : 0, {}, {}}}))
            return false;
        RowNamed(eActions, action.c_str())
            .SetInt(XmlId::ActionExecutionType, kExecutionLeftClick, eWriteSilent);
    }
    return true;
}

std::vector<std::string> SetUpMenu()
{
    std::vector<std::string> missing;
    const TZorObjRef menu = RowNamed(eScenes, kMenuScene);
    std::vector<wxRect> areas;
    menu.GetRects(XmlId::SceneSavegameAreas, areas);
    if (menu.IsEmpty() || areas.empty())
        return {"menu scene with savegame areas"};
    if (!AddScrollButtons(menu))
        missing.push_back("scroll buttons");
    if (!WriteNamedSavegames(areas.front().GetSize()))
        missing.push_back("named savegames");
    return missing;
}

/// The menu shown, paged up by its button, a slot picked and saved into by the menu's save
/// button (paged down again in the check), and the game scene shown again. Each step's outcome goes to
/// unreached when given.
void MenuSteps(TWindowPlay& play, std::vector<std::string>* unreached)
{
    TGameControl* control = GetGameControl();
    TSceneControl& scenes = control->GetSceneControl();
    const TZorObjRef menu = RowNamed(eScenes, kMenuScene);
    TZorObjRef back = control->GetCurrentSceneRow();
    if (menu.IsEmpty() || scenes.IsChangingScene())
        return;
    if (back.IsEmpty() || back == menu)
        back = RowNamed(eScenes, kGameScene);
    const auto note = [unreached](bool reached, const char* what) {
        if (unreached && !reached)
            unreached->push_back(what);
    };
    // Its first frames are the scroll button's click.
    scenes.ChangeScene(menu, false, true);
    TGScene* scene = ShownScene();
    const bool shown = scene && scene->IsMenu();
    note(shown, "menu not shown");
    if (unreached && shown) {
        const auto& slots = scene->GetSavegames();
        note(slots.size() >= size_t(kSavegames), "not every savegame in a slot");
        const int first = scene->GetFirstSavegame();
        note(first >= 0 && size_t(first) < slots.size() &&
                 slots[size_t(first)]->GetSaveName().StartsWith(u"Sweep"),
             "shown slot without its name");
    }
    const int firstBefore = scene ? scene->GetFirstSavegame() : -1;
    ClickAt(play, Centre(kScrollUp.rect));
    scene = ShownScene();
    note(scene && scene->GetFirstSavegame() < firstBefore, "slots not scrolled up");
    // A step that leaves the page empty (one at an end of the int range) pages back the other way,
    // so that slots stand in the areas.
    if (!unreached && scene && size_t(scene->GetFirstSavegame()) >= scene->GetSavegames().size()) {
        ClickAt(play, Centre(kScrollDown.rect));
        scene = ShownScene();
    }
    ClickAt(play, kFirstArea);
    scene = ShownScene();
    const int picked = scene ? scene->GetSelectedSavegame() : -1;
    note(picked >= 0, "no slot picked");
    TMSavegame* slot = scene && picked >= 0 && size_t(picked) < scene->GetSavegames().size()
                           ? scene->GetSavegames()[size_t(picked)]
                           : nullptr;
    // A save writes the whole game and its picture: it is made only when the areas, whose size
    // the picture takes, are new since the last save.
    static std::string s_savedAreas;
    std::vector<wxRect> areas;
    menu.GetRects(XmlId::SceneSavegameAreas, areas);
    std::string sizes;
    for (const wxRect& area : areas)
        sizes += std::to_string(area.width) + "x" + std::to_string(area.height) + ",";
    if (unreached || sizes != s_savedAreas) {
        s_savedAreas = sizes;
        if (slot && unreached)
            std::filesystem::remove(slot->GetPath().ToUTF8());
        ClickAt(play, kSaveButton);
        note(slot && slot->Exists(), "no save into the picked slot");
    }
    if (unreached) {
        // The other way reads the same step: the check alone pages back.
        const int firstScrolled = scene ? scene->GetFirstSavegame() : -1;
        ClickAt(play, Centre(kScrollDown.rect));
        scene = ShownScene();
        note(scene && scene->GetFirstSavegame() > firstScrolled, "slots not scrolled down");
    }
    if (control->GetCurrentSceneRow() == menu && !scenes.IsChangingScene())
        scenes.ChangeScene(back, false, true);
    note(control->GetCurrentSceneRow() == back, "game scene not shown again");
}

void PlayMenu(TWindowPlay& play)
{
    MenuSteps(play, nullptr);
}

std::vector<std::string> CheckMenu(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    MenuSteps(play, &unreached);
    return unreached;
}

// --- A movie with subtitles --------------------------------------------------------------------

constexpr const char* kMovieFile = "sweep-subtitles.mkv";
constexpr const char* kMovieAction = "Sweep plays a movie";
constexpr const char* kSubtitleLanguage = "eng";
constexpr int kPartPlayVideo = 66;
/// The frames a movie plays at most before its subtitle has arrived: the sweep's, the check's
/// (5 s at most).
constexpr int kMovieFrames = 25;
constexpr int kCheckMovieFrames = 250;

/// A second of small pictures at 50 frames a second with a subtitle track in the subtitle
/// language that stands over the whole movie.
bool WriteSubtitledMovie(const std::filesystem::path& folder)
{
    const std::filesystem::path srt = folder / "sweep-subtitles.srt";
    {
        std::ofstream out(srt);
        out << "1\n00:00:00,000 --> 00:00:10,000\nThe lamp\nis lit\n";
        if (!out.flush())
            return false;
    }
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i color=c=0x2a6f97:s=64x36:r=50:d=1 -i '" + srt.string() +
        "' -map 0 -map 1 -c:v mpeg4 -c:s srt -metadata:s:s:0 language=" + kSubtitleLanguage + " '" +
        (folder / kMovieFile).string() + "'";
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> SetUpMovie()
{
    std::vector<std::string> missing;
    TGameControl* control = GetGameControl();
    // The sweep starts the player without videos, so that no intro plays.
    control->SetVideosEnabled(true);
    if (!WriteSubtitledMovie(sweepreach::GameFolder()))
        missing.push_back("movie file");
    const TZorObjRef game = control->GetGame()->GetMainObject();
    game.SetString(XmlId::GameVideoSubtitleLanguage, FromUTF8(kSubtitleLanguage), eWriteSilent);
    const TZorObjRef owner = RowNamed(eObjects, sweepreach::kAnimatedObject);
    if (!AddFixtureAction(owner, kMovieAction, {{kPartPlayVideo, 0, {}, {}}}))
        return {"movie action"};
    TZorObjList parts;
    RowNamed(eActions, kMovieAction).GetLinks(XmlId::ActionActionParts, 0, parts);
    // Mode 1: the game's sounds pause for the movie and go on after it.
    if (parts.empty() ||
        !TZorObjRef(parts[0]).SetPath(XmlId::ActionPartPath, FromUTF8(kMovieFile), eWriteSilent) ||
        !TZorObjRef(parts[0]).SetInt(XmlId::ActionPartAltInt, 1, eWriteSilent))
        missing.push_back("movie action's file");
    return missing;
}

/// The movie's state while it plays; null otherwise.
TMovieState* PlayingMovie()
{
    auto* player = dynamic_cast<TMoviePlayerFFMPEG*>(GetGameControl()->GetMoviePlayer());
    return player && GetGameControl()->IsMoviePlaying() ? player->GetMovie().GetState() : nullptr;
}

/// The movie started by its action, a few of its frames, its subtitle drawn when it has arrived,
/// then the key that ends a movie. Each step's outcome goes to unreached when given.
void MovieSteps(TWindowPlay& play, std::vector<std::string>* unreached)
{
    TGameControl* control = GetGameControl();
    const TZorObjRef action = RowNamed(eActions, kMovieAction);
    if (action.IsEmpty() || control->IsMoviePlaying() ||
        !FindRunningActionByName(FromUTF8(kMovieAction)).IsEmpty())
        return;
    AddAction(action);
    // The part runs in the next update; the frames after it step the movie until its subtitle has
    // arrived (its decoder runs in its own time), and one more shows it.
    play.Run(1);
    const int most = unreached ? kCheckMovieFrames : kMovieFrames;
    bool subtitled = false;
    for (int frame = 0; frame < most && !subtitled && control->IsMoviePlaying(); ++frame) {
        play.Run(1);
        const TMovieState* state = PlayingMovie();
        subtitled = state && state->m_iSubtitleStream >= 0 && state->m_subtitleQueue.Remaining() > 0;
    }
    play.Run(1);
    if (unreached && !subtitled)
        unreached->push_back(control->IsMoviePlaying() ? "no subtitle shown" : "movie not playing");
    sweepreach::EndMovie(play);
    if (unreached && control->IsMoviePlaying())
        unreached->push_back("movie not ended by its key");
    // The action goes on after the movie and ends.
    play.Run(1);
}

/// The movie opened by a script (its subtitles placed as the game says) and finished; whether
/// the script saw it among the opened movies.
bool OpenMovieByScript()
{
    lua_State* L = GetLuaState();
    const std::string path = (sweepreach::GameFolder() / kMovieFile).string();
    lua_pushlstring(L, path.data(), path.size());
    lua_setglobal(L, "sweepMoviePath");
    lua_pushstring(L, kMovieFile);
    lua_setglobal(L, "sweepMovieName");
    const char* script = "local movie = graphics.movieOpen(sweepMoviePath)\n"
                         "local opened = graphics.openedVideos()\n"
                         "sweepMovieOpened = false\n"
                         "for _, entry in ipairs(opened) do\n"
                         "  local name = entry.video:match('[^/\\\\]+$')\n"
                         "  sweepMovieOpened = sweepMovieOpened or name == sweepMovieName\n"
                         "end\n"
                         "movie:finish()\n";
    bool opened = false;
    if (luaL_dostring(L, script) != 0) {
        lua_pop(L, 1);
    } else {
        lua_getglobal(L, "sweepMovieOpened");
        opened = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    return opened;
}

/// The numbers a movie's start and its subtitles read, the game's subtitle place and window
/// size, as text.
std::string MovieNumbers()
{
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    const wxPoint place = game.GetPoint(XmlId::GameVideoSubtitlePosition);
    const wxPoint window = game.GetPoint(XmlId::GameWindowResolution);
    return std::to_string(place.x) + "," + std::to_string(place.y) + "," + std::to_string(window.x) + "," +
           std::to_string(window.y);
}

/// A movie opens and ends in real time, its threads started and joined: it plays only after a
/// value that its start or its subtitles read, not after every value of the game's other fields.
void PlayMovie(TWindowPlay& play)
{
    static std::string s_played;
    std::string numbers = MovieNumbers();
    if (numbers == s_played)
        return;
    s_played = std::move(numbers);
    MovieSteps(play, nullptr);
    OpenMovieByScript();
}

std::vector<std::string> CheckMovie(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    MovieSteps(play, &unreached);
    if (!FindRunningActionByName(FromUTF8(kMovieAction)).IsEmpty())
        unreached.push_back("movie action still running after the movie");
    if (!OpenMovieByScript())
        unreached.push_back("no movie opened by a script");
    return unreached;
}

// --- Snoop -------------------------------------------------------------------------------------

constexpr const char* kSnoopObject = "Cellar door";
constexpr const char* kSnoopAnimation = "Sweep snoop";
constexpr const char* kSnoopAction = "Sweep snoops";
constexpr int kPartShowSnoop = 153;

std::vector<std::string> SetUpSnoop()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef door = RowNamed(eObjects, kSnoopObject);
    const TZorObjRef animation =
        door.IsEmpty() ? TZorObjRef() : game->CreateObject(eAnimations, door, XmlId::ObjectAnimations);
    std::vector<TSprite> sprites;
    RowNamed(eAnimations, "Keeper stands").GetSprites(XmlId::AnimationSprites, sprites);
    // Endless, so that it stays through every frame while the scene snoops.
    if (animation.IsEmpty() || sprites.empty() || !animation.SetName(TUTF8String(kSnoopAnimation)) ||
        !animation.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent) ||
        !animation.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteSilent) ||
        !door.AddLink(XmlId::ObjectSnoopAnimation, animation, false) ||
        !door.SetPoint(XmlId::ObjectSnoopAnimationPos, wxPoint(440, 150), eWriteSilent))
        return {"snoop animation"};
    // Shown at once: a fade of 0 ms.
    if (!AddFixtureAction(door, kSnoopAction, {{kPartShowSnoop, 0, {}, {}}}))
        return {"snoop action"};
    return {};
}

/// The shown scene snoops again when a load or a new scene ended it, and paints its snoop
/// animations. While it snoops the frames of every value draw them: frames of its own only after
/// it starts again.
void PlaySnoop(TWindowPlay& play)
{
    const TGScene* scene = ShownScene();
    if (!scene || scene->GetSnoopValue() >= 1.0f ||
        !FindRunningActionByName(FromUTF8(kSnoopAction)).IsEmpty())
        return;
    AddAction(RowNamed(eActions, kSnoopAction));
    play.Run(2);
}

std::vector<std::string> CheckSnoop(TWindowPlay& play)
{
    PlaySnoop(play);
    std::vector<std::string> unreached;
    const TGScene* scene = ShownScene();
    if (!scene || scene->GetSnoopValue() < 1.0f)
        unreached.push_back("scene not snooping");
    if (!IsActionAnimationActive(RowNamed(eAnimations, kSnoopAnimation)))
        unreached.push_back("no snoop animation");
    return unreached;
}

} // namespace

TSweepReader MenuReader()
{
    // The scenes' savegame areas (the slots' places and picture sizes) and scroll steps. The
    // savegame font's letters are read as every text's are, after the fonts' values.
    return {"savegame menu", {eScenes}, SetUpMenu, PlayMenu, CheckMenu};
}

TSweepReader MovieReader()
{
    // The game's subtitle place and window size. The movie part's numbers (a flag and a mode) are
    // read as every action part's are, after the action parts' values.
    return {"movie", {eGame}, SetUpMovie, PlayMovie, CheckMovie};
}

TSweepReader SnoopReader()
{
    // The object's snoop place and scroll, its animation and that animation's running row. The
    // snoop part's numbers are read as every action part's are, after the action parts' values.
    return {"snoop", {eObjects, eAnimations, eActiveAnimations}, SetUpSnoop, PlaySnoop, CheckSnoop};
}

void sweepreach::EndMovie(TWindowPlay& play)
{
    for (int frame = 0; frame < 3 && GetGameControl()->IsMoviePlaying(); ++frame) {
        // Only the key's press: the movie takes it, and its release stays from the game's keys.
        TWindowPlay::PushKey(SDLK_ESCAPE, true);
        play.Run(1);
    }
}
