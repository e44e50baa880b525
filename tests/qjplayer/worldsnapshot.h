#pragma once
// The world of a running game as one comparable record: every field of every row of every table,
// and what the player holds beside the rows (the scroll, the followed and the current character,
// the running actions with their private progress, the running animations and their frames, the
// texts, the walks, the shown interfaces and dialog, the timed Lua calls, a scene change, each
// character's animation with those layered on it, their kinds and its outfit, and what the scripts
// set through the graphics table: the matrices, the default shader, the script shaders' callbacks
// and the draw functions of each layer). Two
// plays of one game that must end alike (a skipped cutscene and a watched one, a play saved and
// loaded and one that was not) compare their records; a difference names the field.

#include <map>
#include <string>
#include <vector>

class TZorObjRef;

struct TWorldSnapshot {
    /// "Table/row name#n.Field" (n counts rows of one name in creation order) or
    /// "player.what" to the value's text.
    std::map<std::string, std::string> fields;
};

/// A part of the world two plays may hold differently by design, with the reason; key is one of
/// the snapshot's keys, ".Field" for that field in every row (or that last part of a player key),
/// or a key's beginning up to a '.' or '/' for every field of a row or every row of a table: an
/// exclusion names no more than it means, so "player.scroll" leaves "player.scrollCharacter".
struct TSnapshotExclusion {
    std::string key;
    const char* reason;
};

/// The world of the running game control now (empty without one).
TWorldSnapshot TakeWorldSnapshot();

/// Adds what the sound device and the movie player hold: the five volumes ("player.volume.*"),
/// each loaded sound by its path ("player.sound.<path>#n", n counting the sounds of one path: its volume,
/// balance and flags) and whether a movie plays. Not in TakeWorldSnapshot: the oracles that compare two plays
/// let the sound device's own time decide when a sound ends, which another pacing moves.
void AddMediaState(TWorldSnapshot& snapshot);

/// The beginning of the row's keys in a snapshot ("Table/row name#n", "Game" for the game row);
/// "(none)" for an empty row.
std::string SnapshotRowPrefix(const TZorObjRef& row);

/// The keys whose values differ between the two, each as "key: expected -> actual" ("(none)"
/// for a key one side lacks), the excluded keys left out; at most limit lines, then a count.
std::vector<std::string> DiffSnapshots(const TWorldSnapshot& expected, const TWorldSnapshot& actual,
                                       const std::vector<TSnapshotExclusion>& exclusions, size_t limit = 12);

