/*
 * Holds the trace bits in one int shared by both accessors.
 */
#include "qjplayer/runtime/traceFlags.h"

namespace {
int s_iTraceFlags = 0;
}

int GetTraceFlags()
{
    return s_iTraceFlags;
}

void SetTraceFlags(int flags)
{
    s_iTraceFlags = flags;
}
