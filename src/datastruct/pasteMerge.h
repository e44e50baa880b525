#pragma once
// Where a merge of a second copy of a project back into the first one stands
// (TGloamcrest::MergeStep) and the conflict it stopped at. The paste and merge
// operations themselves are members of TGloamcrest and TTable; resolving a
// conflict is the caller's business.

#include <vector>

#include "datastruct/datagrp.h"
#include "datastruct/zorobjref.h"

/// The progress of one merge; a new state starts a new merge.
struct TMergeState {
    /// The table being merged; -1 before the first step and after the last one.
    int tablePosition = -1;
    /// The position, in the other project's table, of the last object looked at; -1 at its start.
    int objectPosition = -1;
    /// The conflicting objects of this project and of the other one; empty when there is no conflict.
    TZorObjRef own;
    TZorObjRef other;
    /// The fields in which they differ (field -1: the name).
    std::vector<TFieldDiff> differences;
    /// The other object's last-modified stamp is the later one.
    bool otherIsNewer = false;
};
