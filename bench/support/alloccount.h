#pragma once
// Counts the calls of the global operator new of the bench executable that
// links alloccount.cpp (which replaces it), and, while tracking is switched on,
// the live and peak bytes held through it. Memory that C code allocates with
// malloc (zlib, iconv) is not seen here.

#include <cstddef>
#include <cstdint>

namespace qjbench
{

/// Calls of any global operator new since the start. Thread-safe.
uint64_t AllocationCount();
/// Starts or stops counting bytes; starting sets live and peak to 0.
void TrackBytes(bool on);
/// Bytes allocated and not yet freed since tracking started (frees of older blocks subtract too).
int64_t LiveBytes();
/// Highest LiveBytes since tracking started.
int64_t PeakBytes();

} // namespace qjbench
