/*
 * Replaces the global operator new and delete with versions on top of malloc that keep count. The
 * allocating forms end in Allocate or AllocateAligned, which report to CountNew, and the deleting
 * forms end in Free, which reports to CountDelete before releasing the block. The counters are
 * shared by all threads as relaxed atomics: each is exact in itself, but they order no other
 * memory. Nothing on these paths may use operator new, or it would call itself.
 */
#include "support/alloccount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace qjbench
{
namespace
{

// The atomics are constant-initialised, so they are ready for allocations made while other files'
// static objects are constructed.
std::atomic<uint64_t> s_allocations{0};
std::atomic<bool> s_bTracking{false};
std::atomic<int64_t> s_liveBytes{0};
std::atomic<int64_t> s_peakBytes{0};

void CountNew(void* block)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    if (!s_bTracking.load(std::memory_order_relaxed))
        return;
    // fetch_add returns the total before the addition, so the size is added once more to get the
    // new one. The usable size can exceed the requested one; CountDelete uses the same measure, so
    // a block's two entries cancel out.
    const int64_t live = s_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(block)),
                                               std::memory_order_relaxed) +
                         static_cast<int64_t>(malloc_usable_size(block));
    int64_t peak = s_peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (live > peak && !s_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void CountDelete(void* block)
{
    if (block && s_bTracking.load(std::memory_order_relaxed))
        s_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

void* Allocate(std::size_t size)
{
    // malloc(0) may return null, which would look like a failure; one byte gives a real block.
    void* block = std::malloc(size ? size : 1);
    if (block)
        CountNew(block);
    return block;
}

void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    const std::size_t alignment = static_cast<std::size_t>(align);
    // aligned_alloc is given a multiple of the alignment: 20 bytes at alignment 32 become 51 / 32
    // * 32 = 32, and 33 bytes become 64.
    const std::size_t rounded = ((size ? size : 1) + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    if (block)
        CountNew(block);
    return block;
}

void Free(void* block)
{
    // Must come before free, as the block's size can only be asked while it is still allocated.
    CountDelete(block);
    std::free(block);
}

} // namespace

uint64_t AllocationCount()
{
    return s_allocations.load(std::memory_order_relaxed);
}

void TrackBytes(bool on)
{
    // Stopping clears the totals too, so read LiveBytes and PeakBytes before calling
    // TrackBytes(false).
    s_liveBytes.store(0, std::memory_order_relaxed);
    s_peakBytes.store(0, std::memory_order_relaxed);
    s_bTracking.store(on, std::memory_order_relaxed);
}

int64_t LiveBytes()
{
    return s_liveBytes.load(std::memory_order_relaxed);
}

int64_t PeakBytes()
{
    return s_peakBytes.load(std::memory_order_relaxed);
}

} // namespace qjbench

// The replaced global allocation functions: plain, array, nothrow and aligned forms.
void* operator new(std::size_t size)
{
    if (void* block = qjbench::Allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Forwards to the plain form, which does the counting, so an array counts as one allocation.
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return qjbench::Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return qjbench::Allocate(size);
}

void* operator new(std::size_t size, std::align_val_t align)
{
    if (void* block = qjbench::AllocateAligned(size, align))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    return ::operator new(size, align);
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return qjbench::AllocateAligned(size, align);
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return qjbench::AllocateAligned(size, align);
}

void operator delete(void* block) noexcept
{
    qjbench::Free(block);
}

void operator delete[](void* block) noexcept
{
    qjbench::Free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    // The size passed in is not needed: CountDelete asks malloc for it.
    qjbench::Free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    qjbench::Free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    qjbench::Free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    qjbench::Free(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    // Memory from aligned_alloc is released with free as well, so the aligned forms share Free.
    qjbench::Free(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    qjbench::Free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    qjbench::Free(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    qjbench::Free(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    qjbench::Free(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    qjbench::Free(block);
}
