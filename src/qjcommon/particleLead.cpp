/*
 * Runs a caller's update callback until the count, the work bound or a pending quit ends the loop,
 * then logs one line if fewer ran than were asked for.
 */
#include "qjcommon/particleLead.h"

#include <algorithm>

#include "baselib/log.h"
#include "qjcommon/quitRequest.h"

namespace
{

/// Work between two questions for a pending quit: the program's check reads the window
/// system's queue, too slow to ask after every small update.
constexpr int64_t kQuitCheckWork = 50000;

} // namespace

TParticleLeadRun RunParticleLead(int64_t asked, int64_t most, const wxString& what,
                                 const std::function<int64_t()>& update, int64_t maxWork)
{
    TParticleLeadRun run;
    // A negative asked or most becomes 0, so nothing runs; asked 9 with most 5 gives 5.
    const int64_t count = std::max<int64_t>(std::min(asked, most), 0);
    int64_t work = 0;
    int64_t nextQuitCheck = 0;
    while (run.updates < count && work < maxWork) {
        if (work >= nextQuitCheck) {
            if (IsQuitPending()) {
                run.quit = true;
                break;
            }
            nextQuitCheck = work + kQuitCheckWork;
        }
        // The added one lets updates that visit no records still use up maxWork and reach the next
        // quit check.
        work += std::max<int64_t>(update(), 0) + 1;
        ++run.updates;
    }
    run.work = work;
    if (run.updates < asked) {
        // A quit also leaves updates below count, so it is tested first.
        const char16_t* reason = run.quit              ? u"the player is to end"
                                 : run.updates < count ? u"the bound of the work before a first frame"
                                                       : u"the bound of their number";
        LogAt(run.quit ? eLogInfo : eLogWarning,
              u"%s asks for %lld updates before the first frame; %lld ran (%s).", what,
              static_cast<long long>(asked), static_cast<long long>(run.updates), reason);
    }
    return run;
}
