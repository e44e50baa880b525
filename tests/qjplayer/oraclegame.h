#pragma once
// The oracles' game: the sample grown in code (as the numbers sweep grows it) into a game that
// does what a player meets, and the scripted input of the timeline that plays it in frames of
// fixed length on the hand-driven clock. The oracles (oracles_test.cpp) play it one way and
// another and compare the world snapshots.

#include <string>
#include <vector>

namespace oraclegame
{

/// The frames' length on the hand-driven clock.
constexpr int kFrameMs = 40;
/// The frame at which the timeline starts the cutscene, after the start action has ended.
constexpr int kCutsceneFrame = 80;
/// The most frames of the timeline: the cutscene's action ends well before.
constexpr int kMostFrames = 1000;

/// The action the skip oracle skips.
constexpr const char* kCutscene = "Oracle cutscene";

/// The parts of the cutscene action; the skip oracle's points are read from its index.
namespace Part {
enum : int {
    kBegin = 0,
    /// The part that ends the cutscene.
    kEnd = 24,
    kCount = 29,
};
}

/// Grows the running sample into the oracles' game; a line for each thing that could not be
/// made (the child writes "FAIL fixture without" and the line).
std::vector<std::string> BuildOracleGame();

/// What the last play of the timeline from its first frame did not reach of what the game is
/// grown for (the child writes "FAIL fixture without" and the line).
std::vector<std::string> UnreachedOracleFeatures();

/// The timeline's scripted input of the frame, before it runs: the clicks and keys pushed as the
/// window would deliver them, and the actions the timeline starts.
void PlayOracleInput(int frame);

} // namespace oraclegame
