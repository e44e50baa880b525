#pragma once
// The diagnostics overlay the console's paint pass draws (frame time, memory, sounds, a memory
// bar, a video-memory bar and the frame graph) and the named memory statistics it shows, which
// the start-up code fills through the memory checkpoints of baselib/profiler.h. Main thread.

#include <cstdint>
#include <vector>

#include "baselib/wxstring.h"

class TGameControl;

/// One named amount of memory; a negative growth is drawn (and kept) as 1 byte.
struct TMemoryStat {
    int64_t bytes = 0;
    wxString name;
};

/// Installs the memory report behind SetMemoryCheckpoint and CloseMemoryCheckpoint: every name
/// opens a checkpoint, one with an expected size keeps that size with it.
void InstallMemoryStatistics();
/// Appends a statistic.
void AddMemoryStat(int64_t bytes, const wxString& name);
/// Closes the open checkpoint, then opens one named name at the private bytes now; expected
/// bytes (-1 none) is the size of the allocation the checkpoint is opened for.
void OpenMemoryCheckpoint(const wxString& name, int64_t expectedBytes = -1);
/// Records the growth since the open checkpoint, at least its expected size, when it reaches
/// 1 MiB either way, then restarts the checkpoint as "After " and its name. Nothing when no
/// checkpoint is open.
void CloseOpenMemoryCheckpoint();
/// The statistics in the order added.
std::vector<TMemoryStat>& GetMemoryStats();
/// The name of the open checkpoint; empty when none.
const wxString& GetOpenMemoryCheckpoint();
/// Empties the statistics and the checkpoint (tests).
void ResetMemoryStats();
/// Where the private bytes come from; null restores GetPrivateBytes (tests).
void SetPrivateBytesSource(int64_t (*source)());
/// The private bytes through the installed source.
int64_t ReadPrivateBytes();

/// The summary line: average frame time, estimated video memory and private bytes in MiB.
wxString FormatDiagnosticsSummary();
/// The colour of the memory bar's entry i; the palette repeats from the seventh entry on.
uint32_t MemoryBarColour(size_t index);
/// Draws the overlay in window pixels with font 0 of the owner's font manager.
void DrawDiagnostics(TGameControl& owner);
