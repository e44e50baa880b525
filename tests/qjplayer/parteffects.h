#pragma once
// Each action part's own effect on the world: a table, a row for each part kind, of the fields the
// kind writes when it runs and the values it writes for the part's numbers and links, and the
// judge that holds a part's world just before it ran against the world just after, in the same
// update. No time passes between the two, so the second is the world with the part and the first
// the world with a part that does nothing in its place, at that moment: the keys that differ must
// be the row's, with the row's values.

#include <string>
#include <vector>

#include "datastruct/zorobjref.h"
#include "worldsnapshot.h"

namespace parteffects
{

/// A part as it ran: its place and kind, its numbers and links, and the world around it.
struct TPartView {
    int index = -1;
    std::string kind;
    TZorObjRef link;
    TZorObjRef altLink;
    int value = 0;
    int alt = 0;
    int alt2 = 0;
    std::string path;
    /// The running action's row, as the snapshot's keys begin.
    std::string action;
    const TWorldSnapshot* before = nullptr;
    const TWorldSnapshot* after = nullptr;

    /// The key's value before the part ran; "(none)" when the world had no such key.
    std::string Before(const std::string& key) const;
};

/// The part of the running action at index, read from its row, with the two worlds.
TPartView ViewOf(const TZorObjRef& part, int index, const std::string& kind, const std::string& action,
                 const TWorldSnapshot& before, const TWorldSnapshot& after);

/// The kind's effect held against the part's two worlds: a line for each key that changed and
/// is not the row's, each row key that kept its value where the row names a change, and each
/// value other than the row's; notes (lines starting "note") for row keys the game's data had
/// at the row's value already. Lines start "FAIL" for a finding.
std::vector<std::string> JudgePart(const TPartView& part);

/// The kinds the table has rows for, and the kinds without a row among those given.
std::vector<std::string> KindsWithoutRow(const std::vector<std::string>& kinds);

/// What the table does not judge, each with why: a line a kind.
std::vector<std::string> NotJudged();
/// Where the product departs from a kind's rules, not mended yet: a line a kind.
std::vector<std::string> OpenFindings();

} // namespace parteffects
