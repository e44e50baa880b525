#pragma once
// The trace-only log lines of the action code: written while the console's action trace is
// on and the log level is at least the line's level. Private to the game runtime.

#include "baselib/log.h"
#include "qjplayer/runtime/traceFlags.h"

template <class... Args>
void TraceAction(int level, const char16_t* format, const Args&... args)
{
    if (IsActionTraceOn())
        LogAt(level, format, args...);
}
