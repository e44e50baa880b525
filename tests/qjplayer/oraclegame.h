#pragma once
// The oracles' game: the sample grown in code (as the numbers sweep grows it) into a game that
// does what a player meets, and the scripted input of the timeline that plays it on the
// hand-driven clock: its times are the game's clock and its places the game's pixels, so a play
// in frames of another length or in another window meets the same input. The oracles (oracles_test.cpp) play it one way and
// another and compare the world snapshots.

#include <optional>
#include <string>
#include <vector>

#include "baselib/geometry.h"

namespace sweepreach
{
struct TFixturePart;
}

namespace oraclegame
{

/// The frames' length on the hand-driven clock.
constexpr int kFrameMs = 40;
/// The clock at which the timeline starts the cutscene, after the start action has ended.
constexpr int kCutsceneMs = 80 * kFrameMs;
/// The most frames of the timeline: the cutscene's action ends well before.
constexpr int kMostFrames = 1000;

/// The action the skip oracle skips.
constexpr const char* kCutscene = "Oracle cutscene";
/// The cutscene of every action part kind (oraclegame_parts.cpp), and the clock from which the
/// timeline starts it, in the cellar, at the first frame after the first cutscene's action has
/// ended (which it does at frame 300 at 40 ms a frame).
constexpr const char* kEveryPart = "Oracle every part";
constexpr int kEveryPartMs = 302 * kFrameMs;

/// The parts of the cutscene action; the skip oracle's points are read from its index.
namespace Part {
enum : int {
    kBegin = 0,
    /// The keeper's first walk, and the first text: the pacing oracle's stalls fall in them.
    kFirstWalk = 4,
    kText = 5,
    /// The media's parts: the cursor hidden, so that a click skips the spoken line, the line and
    /// the movie, each waited for (the action rests on the part after the movie while it plays),
    /// and the cursor shown again.
    kMedia = 23,
    kSpokenLine = 24,
    kMovie = 25,
    /// The part that ends the cutscene.
    kEnd = 28,
    kCount = 35,
};
}

/// Grows the running sample into the oracles' game; a line for each thing that could not be
/// made (the child writes "FAIL fixture without" and the line).
std::vector<std::string> BuildOracleGame();

/// Adds the cutscene of every action part kind to the oracles' game; a line for each thing that
/// could not be made.
std::vector<std::string> BuildEveryPartAction();
/// Whether every part of the cutscene of every kind ran, up to the action's end.
bool EveryPartRan();
/// Whether the sound that cutscene waits for plays (a looping sound the timeline stops).
bool EveryPartSoundPlays();
/// The kinds that cutscene leaves out, each with why.
std::vector<std::string> PartKindsLeftOut();
/// What the game's menu lacks of what the timeline's menu steps need (oraclegame_menu.cpp).
std::vector<std::string> CheckOracleMenu();
/// The timeline's menu steps due after the last frame's clock and by this one: the menu opened by
/// its key, a slot picked, saved into by the menu's button, the menu closed by its button, and the
/// pointer moved back to away. Gives where it moved the pointer to, if it did.
std::optional<wxPoint> PlayMenuInput(int lastClockMs, int clockMs, const wxPoint& away);
/// Whether the last play from the timeline's start showed the menu and saved into its slot.
bool MenuSavedInto();

/// Whether the cutscene's looping sound plays (the cutscene waits for it until the called action
/// stops it).
bool LoopSoundPlays();

/// What the last play of the timeline from its first frame did not reach of what the game is
/// grown for (the child writes "FAIL fixture without" and the line).
std::vector<std::string> UnreachedOracleFeatures();

/// The timeline's scripted input: the pointer's moves and clicks pushed as the window would
/// deliver them, and the actions the timeline starts. A value: a save of the game keeps a copy of
/// it, which the load's play goes on from.
class TOracleInput
{
  public:
    /// The input due by the clock (milliseconds since the timeline's start), before the frame
    /// that starts then: each of the timeline's inputs falls on the first frame at or after its
    /// time. The clock 0 starts the timeline anew.
    void Play(int clockMs);

    /// The pointer moved back to where this input left it: a play that goes on from a load finds
    /// the system's pointer wherever the play before left it.
    void Resume() const;
    /// Where the pointer was moved last, in game pixels.
    const wxPoint& Pointer() const { return m_pointer; }

  private:
    /// Starts the cutscene of every part kind when due.
    void PlayEveryPart(int clockMs);
    /// A pointer move to game pixel (x, y), remembered for Resume.
    void MovePointer(int x, int y);
    /// Whether the input at the time is due now: it lies after the last frame's start and by now.
    bool Due(int clockMs, int timeMs) const { return m_lastClock < timeMs && timeMs <= clockMs; }

    int m_lastClock = -1;
    /// The clock at which the open dialog was first seen open; -1 while none is, kAnswered once
    /// its line was clicked.
    static constexpr int kAnswered = -2;
    int m_dialogSince = -1;
    /// The dialog's going-back line pressed, to be released at the next frame, and where.
    bool m_pressed = false;
    wxPoint m_line;
    /// Where the pointer was moved last, in game pixels.
    wxPoint m_pointer;
    /// The clock at which the cutscene of every part kind was started; -1 before.
    int m_everyPartMs = -1;
};

// --- The media (oraclegame_media.cpp) ------------------------------------------------------------

/// Writes the speech and movie files, adds a random bus to the lighthouse's mix and a particle
/// container of the game's own, and inserts the spoken line and the movie into the cutscene's
/// parts at Part::kMedia; a line for each thing that could not be made.
std::vector<std::string> GrowOracleMedia(std::vector<sweepreach::TFixturePart>& cutscene);
/// The movie part's file.
const char16_t* OracleMovieFile();
/// What the media's reach entries see at the frame's start, in their order.
std::vector<bool> ObserveMedia();
/// Whether the spoken line's speech or the movie plays: a savegame keeps neither.
bool MediaPlays();
/// The timeline's input for the media due by the clock, the last frame having started at
/// lastClockMs: the click that skips the spoken line, the key that ends the movie; pointer is
/// where the timeline left the pointer, in game pixels.
void PlayMediaInput(int lastClockMs, int clockMs, const wxPoint& pointer);
/// The key that ends the playing movie, pressed only (see PlayMediaInput), and the pointer moved
/// back to pointer, in game pixels.
void EndMovieByKey(const wxPoint& pointer);

} // namespace oraclegame
