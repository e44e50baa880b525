/*
 * Keeps one replaceable callback behind both functions: SetQuitPendingCheck swaps it, and
 * IsQuitPending calls it when not null.
 */
#include "qjcommon/quitRequest.h"

namespace
{

TQuitPendingCheck s_quitPendingCheck = nullptr;

} // namespace

TQuitPendingCheck SetQuitPendingCheck(TQuitPendingCheck check)
{
    const TQuitPendingCheck previous = s_quitPendingCheck;
    s_quitPendingCheck = check;
    return previous;
}

bool IsQuitPending()
{
    return s_quitPendingCheck && s_quitPendingCheck();
}
