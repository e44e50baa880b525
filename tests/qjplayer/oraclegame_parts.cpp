// The oracles' game's action of every part kind: a cutscene the timeline starts in the cellar,
// after the first cutscene, that holds the parts the numbers sweep gives each kind's action (their
// links naming the sample's rows and the sweep's own), so that each kind the interpreter knows
// runs in the oracles' play, played through, skipped, saved and loaded, paced and windowed.

#include <algorithm>
#include <string>
#include <vector>

#include "mmedialib/sound.h"
#include "oraclegame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "sweepreach.h"

namespace oraclegame
{

namespace
{

using sweepreach::RowNamed;
using sweepreach::TFixturePart;

/// The Lua counter the action's last part raises: every part before it has run.
constexpr const char* kRanCounter = "oracleEveryPartRan";
/// When the timeline stops the sound the action waits for, after the action's start: its looping
/// part plays it endlessly (the stop part stops the first of its two sounds, the one played once).
constexpr int kSoundStopMs = 10 * kFrameMs;
/// When the timeline ends the movie the action plays, after the action's start: the movie plays
/// on the decoder's clock, in real time, so it is the game's own minute-long movie, ended by its
/// key on the game's clock as a player ends it, not a short one ending after as many frames as
/// the machine draws in its time.
constexpr int kMovieEndMs = 5 * kFrameMs;

/// The loops and frame time of the animation the action shows and waits for (endless in the
/// sweep): it ends some frames after the wait for it begins, behind the moth's text. Few long
/// frames: each frame change falls on an update, up to a frame late at another pacing.
constexpr int kAnimationLoops = 1;
constexpr int kAnimationPause = 1000;
/// The moth's line the action shows and waits for: a short one, so that the wait is short.
constexpr const char* kMothLine = "Door name";
/// What the parts that set a value write in place of the game's own: the random draw, the moth's
/// walking speed less this, the scene's brightness, the moth's font, the sounds' volume, the time
/// of the fades (the effect stays none, so that no later scene change of the timeline fades), the
/// moth's animation index and its walking sound.
constexpr int kRandomDraw = 7;
constexpr int kSpeedChange = 20;
constexpr int kBrightness = 80;
constexpr const char* kOtherFont = "Letters";
constexpr int kSoundVolume = 80;
constexpr int kFadeDelay = 300;
constexpr int kAnimIndex = 1;
constexpr const char* kCommentSet = "Moth's remarks";
/// (A sound the cutscene's other parts and the timeline's checks of what sounds leave alone.)
constexpr const char16_t* kWalkingSound = u"music\\menu.ogg";

/// The sound the action's sound wait waits for (the sweep's part sound), read from its part.
wxString& WaitedSound()
{
    static wxString path;
    return path;
}

/// Kinds the action leaves out, each with why.
struct TLeftOut {
    const char* kind;
    const char* reason;
};
constexpr TLeftOut kLeftOut[] = {
    // The request cannot be withdrawn: the frame loop ends the player after the frame, and with it
    // the oracles' child.
    {"QUIT_GAME", "ends the program"},
};

/// Kinds the action places itself: the cutscene's bounds, the test's other branch and its end,
/// and the action's end.
constexpr const char* kPlaced[] = {"CUTSCENE", "ELSE", "END_IF", "END_ACTION"};

bool IsLeftOut(const std::string& kind)
{
    return std::any_of(std::begin(kLeftOut), std::end(kLeftOut),
                       [&kind](const TLeftOut& left) { return kind == left.kind; });
}

bool IsPlaced(const std::string& kind)
{
    return std::any_of(std::begin(kPlaced), std::end(kPlaced),
                       [&kind](const char* placed) { return kind == placed; });
}

} // namespace

std::vector<std::string> BuildEveryPartAction()
{
    using namespace ActionCommand;
    std::vector<std::string> missing = sweepreach::AddKindRows();
    const std::vector<sweepreach::TKindParts> kinds = sweepreach::EveryKindParts();
    if (kinds.empty())
        return {"the part kinds"};
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    std::vector<TFixturePart> parts = {{CUTSCENE, 0, {}, {}}};
    bool elsePlaced = false;
    for (const sweepreach::TKindParts& kind : kinds) {
        if (IsLeftOut(kind.kind) || IsPlaced(kind.kind))
            continue;
        for (TFixturePart part : kind.parts) {
            if (part.code == DISPLAY_TEXT)
                part.link = RowNamed(eTexts, kMothLine);
            if (part.code == WAIT_FOR_SOUND)
                WaitedSound() = part.path;
            if (part.code == PLAY_VIDEO)
                part.path = OracleMovieFile();
            if (part.code == WAIT_FOR_ANIMATION &&
                (!part.link.SetInt(XmlId::AnimationNumberOfLoops, kAnimationLoops, eWriteSilent) ||
                 !part.link.SetInt(XmlId::AnimationPause, kAnimationPause, eWriteSilent)))
                missing.push_back("the waited animation's end");
            // A save that leaves the action out of the savegame ends the action: this one keeps
            // it, and goes on after the part.
            if (part.code == LOAD_SAVE_GAME)
                part.alt = 1;
            // The draw comes from the process-wide generator, whose sequence each play in the
            // oracles' one process meets at another place: a span of one value writes it surely,
            // one other than the value row holds, so that the draw shows.
            if (part.code == SET_RANDOM_VALUE) {
                part.value = kRandomDraw;
                part.alt = part.value;
            }
            // The sweep's parts write what the game holds already, so that its game stays the
            // sample's; here each writes another value, so that what the part writes shows.
            if (part.code == SET_CHARACTER_SPEED)
                part.value -= kSpeedChange;
            if (part.code == SET_SCENE_BRIGHTNESS)
                part.value = kBrightness;
            // Set outright (the sweep's part leaves the volume as it is).
            if (part.code == SET_VOLUME) {
                part.alt = 0;
                part.alt2 = kSoundVolume;
            }
            if (part.code == SET_FADE_EFFECT)
                part.alt = kFadeDelay;
            if (part.code == SET_CHARACTER_ANIM_INDEX)
                part.value = kAnimIndex;
            if (part.code == SET_WALKING_SOUND)
                part.path = kWalkingSound;
            // The sample has no comment set: the moth is given one of its own, which the part
            // makes its current one.
            if (part.code == SET_COMMENT_SET && part.link.IsEmpty()) {
                part.link = GetGameControl()->GetGame()->CreateObject(eCommentSets, part.altLink,
                                                                      XmlId::CharacterCommentSets);
                if (part.link.IsEmpty() || !part.link.SetName(TUTF8String(kCommentSet)))
                    missing.push_back("the moth's comment set");
            }
            if (part.code == SET_CHARACTER_FONT) {
                const TZorObjRef other = RowNamed(eFonts, kOtherFont);
                if (other.IsEmpty() || other == part.link)
                    missing.push_back("a font other than the moth's");
                part.link = other;
            }
            // The quake's force and speed are run-time settings of the game row that a game file
            // loaded over a played game keeps: every play of the timeline starts from another
            // one's end, so the game starts with the part's settings, as the plays after it do.
            if (part.code == EARTHQUAKE && (!game.SetInt(XmlId::GameQuakeForce, part.alt, eWriteSilent) ||
                                            !game.SetInt(XmlId::GameQuakeSpeed, part.alt2, eWriteSilent)))
                missing.push_back("the quake's settings");
            // The same for the point the view was last sent to scroll to (the kind's last part
            // that writes it).
            if (part.code == SCROLL_TO_POSITION &&
                !game.SetPoint(XmlId::GameScrollToPoint, wxPoint(part.value, part.alt), eWriteSilent))
                missing.push_back("the scroll target");
            parts.push_back(part);
        }
        // Each test closes its block, which holds nothing, so that a false one skips nothing; the
        // block of the test of the current character, which holds, has the other branch as well,
        // so that the branch runs (and skips to the block's end).
        if (kind.kind.rfind("IF_", 0) == 0) {
            if (!elsePlaced && kind.code == IF_CHARACTER)
                parts.push_back({ELSE, 0, {}, {}});
            elsePlaced = elsePlaced || kind.code == IF_CHARACTER;
            parts.push_back({END_IF, 0, {}, {}});
        }
    }
    parts.push_back({CUTSCENE, 1, {}, {}});
    const std::string ran = std::string(kRanCounter) + " = (" + kRanCounter + " or 0) + 1";
    parts.push_back({EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, ran});
    parts.push_back({END_ACTION, 0, {}, {}});
    // A part after the action's end, which never runs.
    parts.push_back({EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, std::string(kRanCounter) + " = -1000"});
    if (!sweepreach::AddFixtureAction(RowNamed(eObjects, sweepreach::kAnimatedObject), kEveryPart, parts))
        missing.push_back("the action of every part kind");
    return missing;
}

bool EveryPartRan()
{
    return sweepreach::CounterValue(kRanCounter) == 1;
}

bool EveryPartSoundPlays()
{
    TSoundInterface* sound = GetSoundInterface();
    return sound && !WaitedSound().empty() && sound->IsPlaying(WaitedSound());
}

std::vector<std::string> PartKindsLeftOut()
{
    std::vector<std::string> lines;
    for (const TLeftOut& left : kLeftOut)
        lines.push_back(std::string(left.kind) + ": " + left.reason);
    return lines;
}

void TOracleInput::PlayEveryPart(int clockMs)
{
    // Started once the first cutscene's action has ended (later in a play with a stall in it).
    bool firstRuns = false;
    for (const auto& action : GetRunningActionList())
        firstRuns =
            firstRuns || (!action->IsFinished() && action->GetAction().GetName() == TUTF8String(kCutscene));
    if (m_everyPartMs < 0 && clockMs >= kEveryPartMs && !firstRuns &&
        AddAction(RowNamed(eActions, kEveryPart)))
        m_everyPartMs = clockMs;
    // What the sound device plays ends in its own time: the timeline ends the looping sound.
    TSoundInterface* sound = GetSoundInterface();
    if (m_everyPartMs >= 0 && Due(clockMs, m_everyPartMs + kSoundStopMs) && sound && !WaitedSound().empty())
        sound->StopSound(WaitedSound());
    // The key that ends the movie: only its press, which the movie takes (its release would skip
    // the cutscene); the pointer then moved back to where the timeline left it.
    if (m_everyPartMs >= 0 && Due(clockMs, m_everyPartMs + kMovieEndMs) && GetGameControl()->IsMoviePlaying())
        EndMovieByKey(m_pointer);
}

} // namespace oraclegame
