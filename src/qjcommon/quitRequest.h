#pragma once
// Whether the player is to end (a quit request waits), for work that runs long before a frame
// can show, such as a particle system's lead time. Only the program knows its quit requests, so
// it installs the check at start-up; without one nothing is ever pending. Main thread only.

using TQuitPendingCheck = bool (*)();

/// Installs the check (null: none) and returns the previous one.
TQuitPendingCheck SetQuitPendingCheck(TQuitPendingCheck check);
/// The installed check's answer; false without one.
bool IsQuitPending();
