#pragma once
// The updates a particle system runs before its first frame (a container's lead time, a
// description's warm-up). The scene shows nothing and the player answers nothing until they
// end, so they are bounded by the work they do, not only by their count, and a pending quit
// ends them. The systems' updates are their own.

#include <cstdint>
#include <functional>

#include "baselib/wxstring.h"

/// The most work the updates before one system's first frame may do, counted as the particle
/// records the updates visit plus one per update: about a second on a slow machine.
constexpr int64_t kMaxParticleLeadWork = 10'000'000;

struct TParticleLeadRun {
    int64_t updates = 0; ///< the updates that ran
    int64_t work = 0;    ///< the records they visited, plus one per update
    bool quit = false;   ///< a pending quit ended them
};

/// Runs update up to min(asked, most) times; update returns the records it visited. Stops once
/// the work reaches maxWork (the last update may pass it by its own records) or a quit is
/// pending, asked before the first update and then after every few thousand records. When fewer
/// than asked ran, logs one line: what (naming the system and its setting, such as "Particle
/// container "Fire": the lead time of 9 s"), the counts and the reason. The updates of several
/// emitters before one first frame share one bound: each gets what the earlier ones left.
TParticleLeadRun RunParticleLead(int64_t asked, int64_t most, const wxString& what,
                                 const std::function<int64_t()>& update,
                                 int64_t maxWork = kMaxParticleLeadWork);
