// The player on the packed sample game, end to end, in a real window (suite GL*: Xvfb with Mesa's
// software renderer): start-up as the program does it, frames through the frame loop on a
// hand-driven clock, mouse clicks and keys injected as SDL events, and the window read back at
// each step and compared with the stored images. The whole game is played: the intro movie from
// the container, a walk, the look and use commands on the door, the key taken, the moth's dialog,
// a save in the menu, a walk, a load, the lantern given to the moth, the quit; a second run in
// German (without videos) shows the umlauts of both fonts. The player runs in a child process
// (this program again, on the child suite): its shutdown clears process-wide registries the other
// tests still need.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <unistd.h>
#include <webp/decode.h>

#include "baselib/cmdline.h"
#include "baselib/memfile.h"
#include "baselib/virtualpath.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/preloadedPicManager.h"
#include "mmedialib/buses/audioSourceBus.h"
#include "mmedialib/soundBase.h"
#include "platform/process.h"
#include "qjcommon/particleHaduken.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/startupSettings.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/scriptcallsites.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/filebytes.h"
#include "support/glrendering.h"
#include "support/luarun.h"
#include "support/manualclock.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"

namespace
{

/// The game's own size; the window's may differ (the play's options), its picture scaled in.
constexpr int kGameWidth = 640;
constexpr int kGameHeight = 360;
/// The child's output folder; set only in the child run.
constexpr const char* kOutputVariable = "QJ_SAMPLE_PLAY_OUTPUT";
/// Which play the child runs: "whole", "german", "start" or "damaged" (a start from a damaged
/// savegame).
constexpr const char* kScriptVariable = "QJ_SAMPLE_PLAY_SCRIPT";
/// Further player arguments of the child, one a line (a window size, for example).
constexpr const char* kArgumentsVariable = "QJ_SAMPLE_PLAY_ARGUMENTS";

/// The screens a play stores, in order, with what each shows.
struct TScreen {
    const char* file;
    const char* what;
};
constexpr TScreen kWholeScreens[] = {
    {"sampleplay_start.png", "the lighthouse as it starts: the keeper's line over him"},
    {"sampleplay_walk.png", "the keeper after walking right along the cliff"},
    {"sampleplay_look.png", "the keeper at the door saying its look text"},
    {"sampleplay_use.png", "the keeper in the cellar after using the door: the moth, the key on the floor"},
    {"sampleplay_key.png", "the key taken: gone from the floor, in the bar"},
    {"sampleplay_dialog.png", "the moth's dialog: both choices, the first under the cursor"},
    {"sampleplay_answer.png", "the moth's answer"},
    {"sampleplay_saved.png", "the menu after the save: slot 1 with its picture (its name line masked)"},
    {"sampleplay_loaded.png", "the cellar after the load: the keeper where he was saved"},
    {"sampleplay_lantern.png", "the lantern in hand over the moth: its name in the action text"},
    {"sampleplay_ending.png", "the keeper's closing line"},
    {"sampleplay_end.png", "the menu after the ending"},
};
// The action text is not drawn while someone speaks: the umlauts of each font have a screen.
constexpr TScreen kGermanScreens[] = {
    {"sampleplay_german_speech.png", "in German: the keeper's line with its umlaut (TrueType)"},
    {"sampleplay_german_action.png", "in German: the action text over the door with its umlaut (bitmap)"},
};

// --- The child: the player itself --------------------------------------------------------------

/// The window's pixels, top row first (the default framebuffer of the single-buffered window).
TRGBImage ReadWindow()
{
    auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!renderer || !window)
        return {};
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    renderer->GetSubSystem()->BindDefaultFramebuffer();
    return ReadRenderTarget(*renderer->GetSubSystem(), width, height);
}

/// Calls visit with each pixel (its three channels) inside a rectangle of game pixels scaled to
/// the image.
template <typename Image, typename Visit> void ForEachGamePixel(Image& image, const wxRect& rect, Visit visit)
{
    const double scale = std::min(double(image.width) / kGameWidth, double(image.height) / kGameHeight);
    const int left = int((image.width - kGameWidth * scale) / 2 + rect.x * scale);
    const int top = int((image.height - kGameHeight * scale) / 2 + rect.y * scale);
    for (int row = std::max(top, 0); row < std::min(top + int(rect.height * scale), image.height); ++row)
        for (int column = std::max(left, 0); column < std::min(left + int(rect.width * scale), image.width);
             ++column)
            visit(&image.pixels[(size_t(row) * size_t(image.width) + size_t(column)) * 3]);
}

/// Fills a rectangle of game pixels with black: what differs from run to run (a savegame's name,
/// which carries its date) stays out of the comparison.
void Mask(TRGBImage& image, const wxRect& rect)
{
    ForEachGamePixel(image, rect, [](uint8_t* pixel) { pixel[0] = pixel[1] = pixel[2] = 0; });
}

/// The pale pixels of a rectangle of game pixels: the menu's text (240,230,200), none of its
/// frames or fields.
int LightPixels(const TRGBImage& image, const wxRect& rect)
{
    int count = 0;
    ForEachGamePixel(image, rect, [&count](const uint8_t* pixel) {
        count += pixel[0] > 220 && pixel[1] > 210 && pixel[2] > 170;
    });
    return count;
}

/// The pixels of a rectangle of game pixels that are not the menu's frame colour (192,160,96).
int NonFramePixels(const TRGBImage& image, const wxRect& rect)
{
    int count = 0;
    ForEachGamePixel(image, rect, [&count](const uint8_t* pixel) {
        count += std::abs(pixel[0] - 192) > 24 || std::abs(pixel[1] - 160) > 24 || std::abs(pixel[2] - 96) > 24;
    });
    return count;
}

/// The intro's still field (0x2a6f97, through the movie's YUV) in the window's middle.
bool IsIntroField(const TRGBImage& image)
{
    const size_t at = (size_t(image.height / 2) * size_t(image.width) + size_t(image.width / 2)) * 3;
    const int field[3] = {0x2a, 0x6f, 0x97};
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(image.pixels[at + size_t(c)]) - field[c]) > 12)
            return false;
    return true;
}

class TSamplePlay
{
  public:
    explicit TSamplePlay(std::string output) : m_output(std::move(output)) {}

    /// Moves the clock by step milliseconds and runs one frame, count times.
    void Run(int count, int step = 20)
    {
        for (int i = 0; i < count && GetMainState().m_bRunning; ++i) {
            m_clock.Advance(step);
            RunFrame();
        }
    }
    /// Lets milliseconds pass in frames of 50 ms: waits where nothing moves that a step shows.
    void Wait(int milliseconds) { Run((milliseconds + 49) / 50, 50); }
    /// Frames without time passing until the window stops changing (see SettleWindow).
    TRGBImage Settle() { return SettleWindow(ReadWindow); }
    /// Game pixels to window pixels: the game's picture is scaled into the window, centred.
    static SDL_Point ToWindow(int x, int y)
    {
        int width = kGameWidth, height = kGameHeight;
        if (SDL_Window* window = SDL_GL_GetCurrentWindow())
            SDL_GetWindowSize(window, &width, &height);
        const double scale = std::min(double(width) / kGameWidth, double(height) / kGameHeight);
        return {int((width - kGameWidth * scale) / 2 + x * scale),
                int((height - kGameHeight * scale) / 2 + y * scale)};
    }
    void MoveTo(int x, int y)
    {
        const SDL_Point at = ToWindow(x, y);
        TWindowPlay::PushPointerMove(at.x, at.y);
        Run(2);
    }
    /// A left click at (x, y) in game pixels: past the double-click time of the last one, a
    /// move there, the press and, a frame later, the release.
    void Click(int x, int y)
    {
        Run(10, 50);
        MoveTo(x, y);
        const SDL_Point at = ToWindow(x, y);
        TWindowPlay::PushLeftButton(at.x, at.y, true);
        Run(1);
        TWindowPlay::PushLeftButton(at.x, at.y, false);
        Run(1);
    }
    /// A key pressed and, a frame later, released.
    void Key(SDL_Keycode key)
    {
        TWindowPlay::PushKey(key, true);
        Run(1);
        TWindowPlay::PushKey(key, false);
        Run(1);
    }
    /// The intro movie plays in real time, its pump taking every event: frames until it ends by
    /// itself (at most 20 s), the window's middle read after each. Notes whether it played,
    /// whether its field showed and whether it ended.
    void WaitForTheIntro()
    {
        TGameControl* control = GetGameControl();
        Note(std::string("intro playing ") + (control->IsMoviePlaying() ? "yes" : "no"));
        int fieldFrames = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (control->IsMoviePlaying() && std::chrono::steady_clock::now() < end) {
            RunFrame();
            if (control->IsMoviePlaying()) {
                const TRGBImage image = ReadWindow();
                if (image.width > 0 && IsIntroField(image))
                    ++fieldFrames;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Note(std::string("intro field ") + (fieldFrames > 0 ? "seen" : "unseen"));
        Note(std::string("intro ended ") + (control->IsMoviePlaying() ? "no" : "yes"));
    }
    bool Store(const char* file, const wxRect& mask = wxRect())
    {
        TRGBImage image = Settle();
        m_lastScreen = image;
        if (mask.width > 0) {
            m_maskedLightPixels = LightPixels(image, mask);
            Mask(image, mask);
        }
        return WritePngRGB(m_output + "/" + file, image);
    }
    /// The game's first line a second in, the pointer over the sky. The line lasts as long as its
    /// speech, which would pass in real time while the frames are made: the sound device is held
    /// meanwhile, so that the line is still shown however long the frames take.
    bool StoreTheFirstLine(const char* file)
    {
        const TSoundDeviceHold hold;
        MoveTo(300, 140);
        Wait(1000);
        return Store(file);
    }
    /// The pale pixels the last masked screen had under its mask.
    int MaskedLightPixels() const { return m_maskedLightPixels; }
    /// The last stored screen as the window showed it, before any mask.
    const TRGBImage& LastScreen() const { return m_lastScreen; }
    void Note(const std::string& line) { m_notes << line << "\n"; }
    bool WriteNotes() const
    {
        std::ofstream out(m_output + "/notes.txt");
        out << m_notes.str();
        return bool(out);
    }

  private:
    std::string m_output;
    TManualClock m_clock;
    std::ostringstream m_notes;
    int m_maskedLightPixels = 0;
    TRGBImage m_lastScreen;
};

TZorObjRef Row(int table, int number)
{
    TGameControl* control = GetGameControl();
    TZorObjList rows;
    control->GetGame()->GetObjects(table, rows, false);
    for (TGloamcrestObject* row : rows)
        if (TZorObjRef(row).GetId().GetNumber() == number)
            return TZorObjRef(row);
    return {};
}

/// The audio-bus players of the sound system.
soundengine::TBusPlayers* BusPlayers()
{
    auto* sound = dynamic_cast<TSoundBase*>(GetSoundInterface());
    return sound ? &sound->GetBusPlayers() : nullptr;
}

/// "<active> <finished>[ <root name> <children> <first child's sound loaded>]".
std::string BusState()
{
    soundengine::TBusPlayers* players = BusPlayers();
    if (!players)
        return "none";
    std::string state = std::to_string(players->GetActiveCount()) + " " + std::to_string(players->GetFinishedCount());
    players->ForEachActive([&](soundengine::AudioBusPlayer& player) {
        const soundengine::AudioBus* root = player.GetRoot();
        const auto* sound = root->m_children.empty()
                                ? nullptr
                                : dynamic_cast<const soundengine::AudioSourceBus*>(root->m_children[0].get());
        state += " " + root->m_sName + " " + std::to_string(root->m_children.size()) +
                 (sound && sound->m_pSource ? " loaded" : " silent") +
                 (player.m_iFadeDuration >= 0 ? " fading " + std::to_string(player.m_iFadeDuration) : "");
    });
    return state;
}

std::string Position(const TZorObjRef& character)
{
    const wxPoint at = character.GetPoint(XmlId::CharacterPosition);
    return std::to_string(at.x) + "," + std::to_string(at.y);
}

std::string SceneName()
{
    return GetGameControl()->GetCurrentSceneRow().GetName().c_str();
}

/// The name the shown menu gives its selected savegame slot; empty without one.
std::string SelectedSlotName()
{
    auto* scene = dynamic_cast<TGScene*>(GetGameControl()->GetSceneControl().GetCurrentScene());
    const TMSavegame* slot = scene ? scene->GetSavegameSlot(false) : nullptr;
    return slot ? std::string(slot->GetSaveName().ToUTF8()) : std::string();
}

/// The width of the widest name a savegame slot of the shown menu gets in this game (the longest
/// scene name, two-digit day, month and hour) in the menu's savegame font; -1 without that font.
int WidestSlotNameWidth()
{
    const TZorObjRef font = GetGameControl()->GetCurrentSceneRow().GetLink(XmlId::SceneSavegameFont);
    TFontInterface* fonts = GetGameControl()->GetFontManager();
    if (font.IsEmpty() || !fonts)
        return -1;
    fonts->SelectFont(font);
    return fonts->GetTextSize(u"Lighthouse 28.12.2026, 23:58h").x;
}

/// The emitter kind of the shown scene's script particle system: "circle", "other" or "none".
std::string SceneParticles()
{
    auto* scene = dynamic_cast<TGScene*>(GetGameControl()->GetSceneControl().GetCurrentScene());
    const TParticles* particles = scene ? scene->GetScriptParticles() : nullptr;
    if (!particles || !particles->emitter)
        return "none";
    return dynamic_cast<const CircleEmitter*>(particles->emitter.get()) ? "circle" : "other";
}

bool HasItem(const TZorObjRef& character, int item)
{
    TZorObjList items;
    character.GetLinks(XmlId::CharacterItems, 0, items);
    for (TGloamcrestObject* row : items)
        if (TZorObjRef(row).GetId().GetNumber() == item)
            return true;
    return false;
}

std::string RectText(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

/// The moth as it shows: its outfit, whether the model code draws it (the animation's picture is
/// the model's output), its character rectangle and the model's screen bounds of that picture.
void NoteTheMoth(TSamplePlay& play)
{
    const TZorObjRef moth = Row(eCharacters, 2);
    play.Note(std::string("moth outfit ") + moth.GetLink(XmlId::CharacterCurrentOutfit).GetName().c_str());
    TGCharacter* character = GetGameControl()->GetCharacter(moth);
    TGAnimation* animation = character ? character->GetCurrentAnimation() : nullptr;
    TModelAnimation* model = animation ? animation->GetModelAnimation() : nullptr;
    TPictureIO* picture = animation ? animation->GetCurrentPicture() : nullptr;
    play.Note(std::string("moth drawn by ") + (model && picture && picture == model->GetPicture() ? "model" : "pictures"));
    if (!character || !model || !picture)
        return;
    wxRect rect;
    character->GetBoundingRect(rect);
    play.Note("moth rect " + RectText(rect));
    play.Note("moth model bounds " + RectText(model->GetScreenRect(picture->GetVisibleRect())));
}

/// The haptic and store-client commands in the running player, with no pad and no store client:
/// one note per call, "<what> <first result>".
void NoteHapticAndClientCommands(TSamplePlay& play)
{
    const struct {
        const char* what;
        const char* code;
    } calls[] = {
        {"haptic constant",
         "return createHapticEffectConstant('constant', 1000, -1, 0x6000, 1000, -1, 1000, -1, 'polar', 20000)"},
        {"stop rumble", "return stopHapticRumble()"},
        {"client stat", "return getGameClientStat('wins')"},
        {"client init", "return initGameClient('id', 'secret')"},
    };
    for (const auto& call : calls) {
        const std::vector<std::string> results = RunLua(GetLuaState(), call.code);
        play.Note(std::string(call.what) + " " + (results.empty() ? "nothing" : results[0]));
    }
}

// The bar's commands and first item slot, the door, the moth, the first dialog choice and the
// menu's parts, in game pixels.
constexpr int kBarY = 330;
constexpr int kLookX = 524, kUseX = 596, kFirstItemX = 52;
constexpr int kDoorX = 470, kDoorY = 183;
constexpr int kMothX = 180, kMothY = 270;
constexpr int kChoiceX = 120, kFirstChoiceY = 20;
constexpr int kSlot1X = 190, kSlot1Y = 160;
constexpr int kButtonsY = 279, kSaveX = 135, kLoadX = 255, kBackX = 385, kQuitX = 505;
/// The frame the menu's picture draws around slot 1 (a line 3 pixels wide centred on its edges).
const wxRect kSlot1Frame(76, 96, 232, 149);
/// The field inside slot 1's frame below its picture, where the menu centres its savegame's
/// name: the name carries the date and time of the save, whose digits change its width and so
/// where the whole name starts. From the row under the picture: the smoothed tops of the name's
/// tallest letters reach one row above the field.
const wxRect kSlot1Name(kSlot1Frame.x + 2, 225, kSlot1Frame.width - 4, kSlot1Frame.GetBottom() - 1 - 225);
/// Below slot 1's picture down to the buttons, reaching past its frame on both sides.
const wxRect kBelowSlot1(60, 225, 270, 262 - 225);
/// The width of a slot's picture, over which the menu centres the slot's name (the menu's
/// savegame areas); the frames around the two slots are 25 pixels apart.
constexpr int kSlotWidth = 223;

/// A script's draw layer on the running player: a red box over the corner for one frame, and
/// what was there before once it is removed.
void NoteDrawLayerBox(TSamplePlay& play)
{
    const SDL_Point at = TSamplePlay::ToWindow(10, 10);
    const auto pixel = [&at](const TRGBImage& image) {
        if (at.x < 0 || at.y < 0 || at.x >= image.width || at.y >= image.height)
            return std::array<int, 3>{-100, -100, -100};
        const uint8_t* p = &image.pixels[(size_t(at.y) * size_t(image.width) + size_t(at.x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) <= 8 && std::abs(a[1] - b[1]) <= 8 && std::abs(a[2] - b[2]) <= 8;
    };
    const std::array<int, 3> before = pixel(play.Settle());
    const std::string box = "'graphics.drawBox(0,0,20,20,0x0000FF)'";
    RunLua(GetLuaState(), "graphics.addDrawFunc(" + box + ", 1)");
    play.Run(1);
    play.Note(std::string("draw layer box ") + (near(pixel(ReadWindow()), {255, 0, 0}) ? "red" : "not red"));
    RunLua(GetLuaState(), "graphics.removeDrawFunc(" + box + ")");
    play.Note(std::string("draw layer box removed ") + (near(pixel(play.Settle()), before) ? "yes" : "no"));
}

/// The whole game; the exit code says how far it came.
int PlayWhole(TSamplePlay& play)
{
    const TZorObjRef keeper = Row(eCharacters, 1);
    // The intro from the container first; the play's first move waits for its end.
    play.WaitForTheIntro();
    // The start: the keeper says his line (while someone speaks, no action text is drawn).
    if (!play.StoreTheFirstLine(kWholeScreens[0].file))
        return 20;
    play.Note("lighthouse buses " + BusState());
    play.Note("start position " + Position(keeper));
    play.Note("lighthouse particles " + SceneParticles());
    NoteHapticAndClientCommands(play);
    if (!TWindowPlay::LetTheSpeechEnd())
        return 34;
    // Past the line (130 ms a character).
    play.Wait(5000);

    // A walk with the standard command to the right of the cliff.
    play.Click(580, 270);
    play.Wait(3000);
    if (!play.Store(kWholeScreens[1].file))
        return 21;
    play.Note("walk position " + Position(keeper));

    // The look command from the bar, then the door: the keeper walks to it, says his line and
    // counts the look.
    play.Click(kLookX, kBarY);
    play.Note(
        std::string("command after the look button ") +
        GetGameControl()->GetGame()->GetMainObject().GetLink(XmlId::GameActiveCommand).GetName().c_str());
    play.Click(kDoorX, kDoorY);
    play.MoveTo(300, 140);
    play.Wait(2500);
    if (!play.Store(kWholeScreens[2].file))
        return 22;
    play.Note("look position " + Position(keeper));
    play.Wait(7000);
    play.Note("door looks " + std::to_string(Row(eValues, 3).GetInt(XmlId::ValueInt)));

    // The use command, then the door: it creaks, opens and the keeper goes down to the cellar.
    play.Click(kUseX, kBarY);
    play.Click(kDoorX, kDoorY);
    // Frame by frame into the cellar: the lighthouse's audio object fades out over 400 ms, its
    // player leaves on the audio thread's next pass after that and goes at the next frame's
    // UpdateBuses. The frames of 20 ms and the rest add up to the 2 s the screen is stored after.
    int frames = 0;
    while (frames < 150 && SceneName() != "Cellar") {
        play.Run(1);
        ++frames;
    }
    play.Note("cellar buses " + BusState());
    play.Run(19);
    frames += 19;
    play.Note("cellar buses at 380 ms " + BusState());
    play.Run(1);
    ++frames;
    for (int waited = 0; waited < 2000 && BusPlayers() && BusPlayers()->GetActiveCount() > 0; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    play.Note("cellar buses at 400 ms " + BusState());
    play.Run(1);
    ++frames;
    play.Note("cellar buses after the next frame " + BusState());
    play.MoveTo(400, 140);
    const int rest = std::max(0, 2000 - frames * 20);
    play.Run(rest / 50, 50);
    if (rest % 50 > 0)
        play.Run(1, rest % 50);
    if (!play.Store(kWholeScreens[3].file))
        return 23;
    NoteTheMoth(play);
    play.Note("door open " + std::string(Row(eConditions, 1).GetBool(XmlId::ConditionValue) ? "yes" : "no"));
    play.Note("scene " + SceneName());

    // The use command on the key: the keeper walks there and takes it.
    play.Click(kUseX, kBarY);
    play.Click(484, 290);
    play.MoveTo(400, 140);
    play.Wait(2500);
    if (!play.Store(kWholeScreens[4].file))
        return 24;
    play.Note(std::string("key taken ") + (HasItem(keeper, 4) ? "yes" : "no"));

    // The use command on the moth opens the dialog; the first choice under the cursor.
    play.Click(kUseX, kBarY);
    play.Click(kMothX, kMothY);
    play.Wait(4000);
    play.MoveTo(kChoiceX, kFirstChoiceY);
    if (!play.Store(kWholeScreens[5].file))
        return 25;
    play.Note(std::string("dialog open ") + (GetGameControl()->GetDialogReference().IsEmpty() ? "no" : "yes"));
    // "Ask": the keeper asks, the moth answers.
    play.Click(kChoiceX, kFirstChoiceY);
    play.Wait(4500);
    play.MoveTo(400, 140);
    play.Wait(500);
    if (!play.Store(kWholeScreens[6].file))
        return 26;
    play.Wait(6000);
    play.Note("cellar visits " + std::to_string(Row(eValues, 2).GetInt(XmlId::ValueInt)));
    // "Ask" is gone: "Bye" is the first choice now and ends the dialog.
    play.Click(kChoiceX, kFirstChoiceY);
    play.Wait(4000);
    play.Note(std::string("dialog after bye ") +
              (GetGameControl()->GetDialogReference().IsEmpty() ? "closed" : "open"));

    // Escape: the menu; slot 1 chosen and saved into.
    play.Key(SDLK_ESCAPE);
    play.Wait(500);
    play.Note("after escape " + SceneName());
    const std::string saved = Position(keeper);
    play.Click(kSlot1X, kSlot1Y);
    play.Click(kSaveX, kButtonsY);
    play.Wait(500);
    if (!play.Store(kWholeScreens[7].file, kSlot1Name))
        return 27;
    play.Note("saved at " + saved);
    play.Note("slot name " + SelectedSlotName());
    play.Note(std::string("slot name drawn ") + (play.MaskedLightPixels() > 50 ? "yes" : "no"));
    // The name lies inside its frame, clear of the frame's lower line.
    const wxRect frameBottom(kSlot1Frame.x, kSlot1Frame.GetBottom(), kSlot1Frame.width, 1);
    play.Note("slot frame bottom gaps " + std::to_string(NonFramePixels(play.LastScreen(), frameBottom)));
    play.Note("slot name outside its field " +
              std::to_string(LightPixels(play.LastScreen(), kBelowSlot1) - play.MaskedLightPixels()));
    play.Note("slot name width " + std::to_string(WidestSlotNameWidth()));
    // Back to the game, a walk elsewhere; Escape again, slot 1 loaded.
    play.Click(kBackX, kButtonsY);
    play.Wait(500);
    play.Note("after back " + SceneName());
    play.Click(560, 285);
    play.Wait(4000);
    play.Note("walked to " + Position(keeper));
    // Escape in the menu goes back instead of opening it again.
    play.Key(SDLK_ESCAPE);
    play.Wait(500);
    play.Key(SDLK_ESCAPE);
    play.Wait(500);
    play.Note("after escape twice " + SceneName());
    // The script commands on the running player: the cursor of the last move, a warp, the title.
    play.MoveTo(400, 140);
    lua_State* L = GetLuaState();
    play.Note("script cursor " + RunLua(L, "local p = getCursorPos() return p.x .. ',' .. p.y").at(0));
    RunLua(L, "setCursorPos{x = 100, y = 50}");
    SDL_Event queued{};
    if (SDL_PeepEvents(&queued, 1, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) == 1)
        play.Note("queued move " + std::to_string(queued.motion.x) + "," + std::to_string(queued.motion.y));
    play.Run(2);
    const wxPoint& warped = GetGameControl()->GetLastSceneMousePosition();
    play.Note("cursor after setCursorPos " + std::to_string(warped.x) + "," + std::to_string(warped.y));
    RunLua(L, "setWindowTitle('Moth')");
    play.Note(std::string("window title ") + SDL_GetWindowTitle(GetMainState().m_pWindow));
    play.Note("script picture " +
              RunLua(L, "local s = Sprites['Cellar door'].SpriteSprite local p = graphics.loadFromFile(s:getPath()) "
                        "local z = s:getSize() return p and p.width .. 'x' .. p.height .. ' as ' .. z.x .. 'x' .. z.y")
                  .at(0));
    play.Key(SDLK_ESCAPE);
    play.Wait(500);
    play.Click(kSlot1X, kSlot1Y);
    play.Click(kLoadX, kButtonsY);
    play.MoveTo(400, 140);
    play.Wait(1000);
    if (!play.Store(kWholeScreens[8].file))
        return 28;
    play.Note("loaded at " + Position(keeper) + " in " + SceneName());

    // The lantern from the bar on the moth ends the game: the closing line, then the menu.
    play.Click(kUseX, kBarY);
    play.Click(kFirstItemX, kBarY);
    play.MoveTo(kMothX, kMothY);
    if (!play.Store(kWholeScreens[9].file))
        return 29;
    play.Click(kMothX, kMothY);
    play.MoveTo(400, 140);
    play.Wait(3000);
    if (!play.Store(kWholeScreens[10].file))
        return 30;
    play.Wait(9000);
    play.MoveTo(400, 140);
    if (!play.Store(kWholeScreens[11].file, kSlot1Name))
        return 31;
    play.Note("the end in " + SceneName());
    play.Note(std::string("lantern given ") + (HasItem(keeper, 3) ? "no" : "yes"));
    NoteDrawLayerBox(play);
    if (!play.WriteNotes())
        return 32;

    // Quit: the player shuts down the normal way and the frame loop stops.
    play.Click(kQuitX, kButtonsY);
    play.Run(5);
    return GetMainState().m_bRunning ? 33 : 0;
}

/// The start in German: the keeper's line, then the action text over the door.
int PlayGerman(TSamplePlay& play)
{
    play.WaitForTheIntro();
    if (!play.StoreTheFirstLine(kGermanScreens[0].file))
        return 20;
    if (!TWindowPlay::LetTheSpeechEnd())
        return 23;
    play.Wait(6000);
    play.MoveTo(kDoorX, kDoorY);
    if (!play.Store(kGermanScreens[1].file))
        return 21;
    return play.WriteNotes() ? 0 : 22;
}

/// The game's first screen after the intro, with where the keeper starts and in which scene (a
/// start with a damaged start-up savegame, or with other options, starts as a plain one does).
int PlayStart(TSamplePlay& play)
{
    play.WaitForTheIntro();
    if (!play.StoreTheFirstLine(kWholeScreens[0].file))
        return 20;
    play.Note("start position " + Position(Row(eCharacters, 1)));
    play.Note("scene " + SceneName());
    return play.WriteNotes() ? 0 : 22;
}

/// Starts the player with the arguments and plays the script.
int PlayInChild(const std::string& output, const std::string& script, const std::string& extra)
{
    std::vector<std::string> words = {"qjplayer", "-w"};
    std::istringstream lines(extra);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            words.push_back(line);
    // The German run starts without videos: no intro.
    if (script == "german")
        words.insert(words.end(), {"-l", "Deutsch", "-nv"});
    if (script == "damaged")
        words.insert(words.end(), {"-s", "0"});
    words.push_back(QJ_SAMPLE_GAME);
    TSamplePlay play(output);
    if (const int failed = StartPlayerInChild(std::move(words)))
        return failed;
    if (script == "damaged" || script == "start")
        return PlayStart(play);
    return script == "german" ? PlayGerman(play) : PlayWhole(play);
}

/// What a child run left behind.
struct TChildRun {
    int exitCode = -1;
    std::string output;
    std::string notes;
};

/// Runs the child suite with the script and further player arguments, its user folders in dir.
TChildRun RunChild(const TTempDir& dir, const std::string& script, const std::vector<std::string>& extra = {},
                   const std::vector<std::string>& variables = {})
{
    TChildRun run;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string joined;
    for (const std::string& word : extra)
        joined += word + "\n";
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.insert(argv.end(),
                {std::string(kOutputVariable) + "=" + dir.Path().string(),
                 std::string(kScriptVariable) + "=" + script, std::string(kArgumentsVariable) + "=" + joined,
                 self, "--gtest_filter=GLSamplePlayChild.*"});
    if (PlatformRunCapture(argv, run.output, 1 << 22, &run.exitCode) != ePlatformRunOk)
        run.exitCode = -2;
    const std::vector<uint8_t> noteBytes = ReadFileBytes(dir / "notes.txt");
    run.notes.assign(noteBytes.begin(), noteBytes.end());
    return run;
}

template <size_t N> void ExpectScreens(const TTempDir& dir, const TScreen (&screens)[N])
{
    for (const TScreen& screen : screens) {
        SCOPED_TRACE(std::string(screen.file) + ": " + screen.what);
        TRGBImage image;
        ASSERT_TRUE(ReadPngRGB(dir / screen.file, image));
        const int difference = CompareWithReference(image, "qjplayer", screen.file);
        EXPECT_GE(difference, 0) << "no stored image";
        EXPECT_LE(difference, 8);
    }
}

/// The rectangle of a "<prefix>x,y,w,h" line of the notes; empty when there is none.
wxRect NotedRect(const std::string& notes, const std::string& prefix)
{
    const size_t at = notes.find(prefix);
    if (at == std::string::npos)
        return {};
    wxRect r;
    char comma = 0;
    std::istringstream in(notes.substr(at + prefix.size()));
    in >> r.x >> comma >> r.y >> comma >> r.width >> comma >> r.height;
    return in ? r : wxRect();
}

/// Where the moth's wings show in a screen: the box around the pixels of their lit colour within
/// the cellar's left part (the keeper and the bar kept out); count is how many there are.
wxRect WingBox(const TRGBImage& image, int& count)
{
    const int wing[3] = {207, 195, 158};
    int left = image.width, top = image.height, right = -1, bottom = -1;
    count = 0;
    for (int y = 180; y < std::min(image.height, 300); ++y)
        for (int x = 60; x < std::min(image.width, 290); ++x) {
            const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
            if (std::abs(p[0] - wing[0]) > 24 || std::abs(p[1] - wing[1]) > 24 || std::abs(p[2] - wing[2]) > 24)
                continue;
            ++count;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    return count > 0 ? wxRect(left, top, right - left + 1, bottom - top + 1) : wxRect();
}

} // namespace

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLSamplePlayChild, PlaysAndStoresItsScreens)
{
    const char* output = std::getenv(kOutputVariable);
    if (!output)
        GTEST_SKIP() << "run by GLSamplePlay in a child process";
    const char* script = std::getenv(kScriptVariable);
    const char* extra = std::getenv(kArgumentsVariable);
    const int code = PlayInChild(output, script ? script : "whole", extra ? extra : "");
    std::fflush(nullptr);
    // Without a second shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST(GLSamplePlay, TheWholeGameFromTheFirstFrameToTheQuitMatchesTheStoredScreens)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const TChildRun run = RunChild(dir, "whole");
    // The quit ended the player the normal way, after every screen.
    ASSERT_EQ(run.exitCode, 0) << run.output << run.notes;

    const std::string& notes = run.notes;
    for (const char* line :
         {"intro playing yes\n", "intro field seen\n", "intro ended yes\n", "start position 420,280\n",
          "lighthouse particles circle\n", "command after the look button Look\n", "door looks 1\n",
          "look position 470,216\n", "door open yes\n", "scene Cellar\n", "key taken yes\n",
          "dialog open yes\n", "cellar visits 1\n", "dialog after bye closed\n", "after escape Menu\n",
          "after back Cellar\n", "after escape twice Cellar\n", "the end in Menu\n", "lantern given yes\n",
          "script cursor 400,140\n", "queued move 100,50\n", "window title Moth\n", "draw layer box red\n",
          "draw layer box removed yes\n"})
        EXPECT_TRUE(Has(notes, line)) << line << "\n" << notes;
    // A script picture of a project sprite's file has the size the sprite reports.
    const size_t scriptPicture = notes.find("script picture ");
    ASSERT_NE(scriptPicture, std::string::npos) << notes;
    const std::string sizes =
        notes.substr(scriptPicture + 15, notes.find('\n', scriptPicture) - scriptPicture - 15);
    const size_t as = sizes.find(" as ");
    ASSERT_NE(as, std::string::npos) << sizes;
    EXPECT_EQ(sizes.substr(0, as), sizes.substr(as + 4)) << sizes;
    EXPECT_NE(sizes.substr(0, 2), "0x") << sizes;
    // The lighthouse's audio object: a mix bus over a sound bus of the packed hum, beside the
    // scene's music.
    EXPECT_TRUE(Has(notes, "lighthouse buses 1 0 Lighthouse hum 1 loaded\n")) << notes;
    EXPECT_TRUE(Has(notes, "cellar buses 1 0 Lighthouse hum 1 loaded fading 400\n")) << notes;
    EXPECT_TRUE(Has(notes, "cellar buses at 380 ms 1 0 Lighthouse hum 1 loaded fading 400\n")) << notes;
    // The audio thread may move it to the finished list before or after that frame's UpdateBuses.
    EXPECT_TRUE(Has(notes, "cellar buses at 400 ms 0 ")) << notes;
    EXPECT_TRUE(Has(notes, "cellar buses after the next frame 0 0\n")) << notes;
    // The load put the keeper back where he was saved, away from where he had walked since.
    const size_t saved = notes.find("saved at ");
    const size_t walked = notes.find("walked to ");
    ASSERT_NE(saved, std::string::npos) << notes;
    ASSERT_NE(walked, std::string::npos) << notes;
    const std::string savedAt = notes.substr(saved + 9, notes.find('\n', saved) - saved - 9);
    const std::string walkedTo = notes.substr(walked + 10, notes.find('\n', walked) - walked - 10);
    EXPECT_NE(savedAt, walkedTo) << notes;
    EXPECT_TRUE(Has(notes, "loaded at " + savedAt + " in Cellar\n")) << notes;
    // The slot's name: the scene saved in, then the day and time of the save.
    EXPECT_TRUE(std::regex_search(notes, std::regex("\nslot name Cellar [0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4}, "
                                                    "[0-9]{1,2}:[0-9]{2}h\n")))
        << notes;
    EXPECT_TRUE(Has(notes, "slot name drawn yes\n")) << notes;
    EXPECT_TRUE(Has(notes, "slot frame bottom gaps 0\n")) << notes;
    EXPECT_TRUE(Has(notes, "slot name outside its field 0\n")) << notes;
    // Every slot's name fits over its picture: two slots' names never run into each other.
    const size_t nameWidth = notes.find("slot name width ");
    ASSERT_NE(nameWidth, std::string::npos) << notes;
    const int slotNameWidth = std::atoi(notes.c_str() + nameWidth + 16);
    EXPECT_GT(slotNameWidth, 0) << notes;
    EXPECT_LE(slotNameWidth, kSlotWidth) << notes;
    // Without a pad or a store client the commands answer as having none.
    for (const char* line :
         {"haptic constant -1\n", "stop rumble false\n", "client stat 0\n", "client init false\n"})
        EXPECT_TRUE(Has(notes, line)) << line << "\n" << notes;

    ExpectScreens(dir, kWholeScreens);

    // In the cellar the moth wears its 3D model: the model code draws it, and its character
    // rectangle is the model's screen bounds, not the model's whole 1024-pixel picture. The
    // bounds hold every drawn wing pixel and reach past them by their margin (25 pixels) above
    // and below; across, they span the model as it turned when its camera was placed, which
    // is narrower than the moth facing the player, so there the margin is partly used up.
    EXPECT_TRUE(Has(notes, "moth outfit Dusty wings model\n")) << notes;
    EXPECT_TRUE(Has(notes, "moth drawn by model\n")) << notes;
    const wxRect rect = NotedRect(notes, "moth rect ");
    EXPECT_EQ(rect, NotedRect(notes, "moth model bounds ")) << notes;
    EXPECT_TRUE(rect.width > 0 && rect.width < 120 && rect.height > 0 && rect.height < 120) << notes;
    TRGBImage cellar;
    ASSERT_TRUE(ReadPngRGB(dir / "sampleplay_use.png", cellar));
    int wingPixels = 0;
    const wxRect wings = WingBox(cellar, wingPixels);
    EXPECT_GT(wingPixels, 150);
    const int across[] = {wings.x - rect.x, rect.GetRight() - wings.GetRight()};
    const int upDown[] = {wings.y - rect.y, rect.GetBottom() - wings.GetBottom()};
    for (const int gap : across)
        EXPECT_TRUE(gap >= 0 && gap <= 25) << RectText(rect) << " " << RectText(wings);
    for (const int gap : upDown)
        EXPECT_TRUE(gap >= 21 && gap <= 30) << RectText(rect) << " " << RectText(wings);

    const std::string user = dir / "data/Gloamcrest Samples/The Lighthouse Moth";
    // The game's script greeted; every font, picture and sound of the game was found.
    const std::vector<uint8_t> logBytes = ReadFileBytes(user + "/messages.log");
    const std::string log(logBytes.begin(), logBytes.end());
    EXPECT_TRUE(Has(log, "Good evening, lantern keeper.")) << log;
    for (const char* line :
         {"Failed to create Freetype font", "could not be opened", "Could not open file", "refused",
          "Failed to run string in Lua", "no emittertype", "in particle system"})
        EXPECT_FALSE(Has(log, line)) << line << "\n" << log;
    // The store client's secret that the script gave goes nowhere.
    EXPECT_FALSE(Has(log, "secret")) << log;

    // The shutdown wrote the user's settings; the savegame holds a WebP picture of the scene.
    const std::vector<uint8_t> configBytes = ReadFileBytes(user + "/config.ini");
    const std::string config(configBytes.begin(), configBytes.end());
    EXPECT_TRUE(Has(config, "GlobalVolume = ")) << config;
    EXPECT_TRUE(Has(config, "MusicVolume = ")) << config;
    std::string savegame;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user))
        if (entry.path().filename() == "savegame00.dat")
            savegame = entry.path().string();
    ASSERT_FALSE(savegame.empty()) << "no savegame00.dat below " << user;
    ASSERT_TRUE(InitSavegameComposedFile(FromUTF8(savegame), FromUTF8(QJ_SAMPLE_SAVEGAME_PASSWORD)));
    TMemoryFile picture;
    ASSERT_TRUE(OpenMemoryFile(picture, TMSavegame::MemberPath(0, 1)));
    int width = 0, height = 0;
    ASSERT_TRUE(WebPGetInfo(picture.GetData(), size_t(picture.GetSize()), &width, &height));
    EXPECT_EQ(width * 9, height * 16) << width << "x" << height;
}

// The sites where the player calls script code come from the program: the whole play names each
// call's site, and each must be one that a place of the re-entry table reaches (whose handler
// there replaces the game, loads a savegame, changes its caller's world and calls again); the
// places' sites are the list that SavegameLoadTest.ReentryPlacesReachScriptCallSites keeps true.
TEST(GLSamplePlay, EveryScriptCallSiteOfThePlayHasCellsInTheReentryTable)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    if (!scriptcallsites::CanName())
        GTEST_SKIP() << "no symbolizer in this tree";
    TTempDir dir;
    const std::string playSites = (dir / "play-sites.txt");
    const TChildRun run =
        RunChild(dir, "whole", {}, {std::string(scriptcallsites::kFileVariable) + "=" + playSites});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.notes;
    std::set<std::string> sites = scriptcallsites::ReadFile(playSites);
    EXPECT_GE(sites.size(), 5u) << "the play names its sites";
    // The sites that other runs reached, named in a file of this variable: checked as the play's.
    if (const char* others = std::getenv("QJ_SCRIPT_CALL_SITES_OF_RUNS"))
        for (const std::string& site : scriptcallsites::ReadFile(others))
            sites.insert(site);
    for (const std::string& site : scriptcallsites::WithoutCells(sites))
        ADD_FAILURE() << "the play calls script code at a site the re-entry table has no cells for: " << site;
}

TEST(GLSamplePlay, InGermanBothFontsDrawTheUmlauts)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const TChildRun run = RunChild(dir, "german");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Started with -nv: the intro never played.
    EXPECT_TRUE(Has(run.notes, "intro playing no\n")) << run.notes;
    ExpectScreens(dir, kGermanScreens);
}

TEST(GLSamplePlay, ADamagedStartupSavegameStartsTheGameAtItsBeginning)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    // The start-up savegame: a container cut off after 3,000 bytes.
    const std::filesystem::path savegames = dir / "data/Gloamcrest Samples/The Lighthouse Moth/Savegames";
    std::filesystem::create_directories(savegames);
    std::filesystem::copy_file(QJ_SAMPLE_GAME, savegames / "savegame00.dat");
    std::filesystem::resize_file(savegames / "savegame00.dat", 3000);
    const TChildRun run = RunChild(dir, "damaged");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.notes;
    for (const char* line : {"intro ended yes\n", "start position 420,280\n", "scene Lighthouse\n"})
        EXPECT_TRUE(Has(run.notes, line)) << line << "\n" << run.notes;
    const TScreen start[] = {kWholeScreens[0]};
    ExpectScreens(dir, start);
    const std::vector<uint8_t> logBytes =
        ReadFileBytes(dir / "data/Gloamcrest Samples/The Lighthouse Moth/messages.log");
    const std::string log(logBytes.begin(), logBytes.end());
    EXPECT_TRUE(Has(log, "The savegame given at the start cannot be loaded")) << log;
}

// Texture compression stores pictures in 4 x 4 blocks: every piece and every glyph still reaches
// its page without a GL error, so the first screen shows what it shows without compression; the
// compressed pictures differ from the stored screen only by the blocks' rounding.
TEST(GLSamplePlay, WithTextureCompressionTheFirstScreenShowsEveryPictureAndLetter)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const TChildRun run = RunChild(dir, "start", {"-tc", "-ll", "Info"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.notes;
    EXPECT_TRUE(Has(run.notes, "scene Lighthouse\n")) << run.notes;
    TRGBImage image, expected;
    ASSERT_TRUE(ReadPngRGB(dir / kWholeScreens[0].file, image));
    ASSERT_TRUE(ReadReference("qjplayer", kWholeScreens[0].file, expected));
    // The blocks' rounding moves a square's mean by up to about 15 at the pictures' edges; a
    // picture or a letter missing moves it by far more than 100.
    EXPECT_LE(MaxSquareMeanDifference(image, expected, 4), 24);
    const std::vector<uint8_t> logBytes =
        ReadFileBytes(dir / "data/Gloamcrest Samples/The Lighthouse Moth/messages.log");
    const std::string log(logBytes.begin(), logBytes.end());
    // A refused upload is logged with the module's name, the site and the GL error.
    EXPECT_FALSE(Has(log, "graphicslib\\subsystemGL")) << log;
}
