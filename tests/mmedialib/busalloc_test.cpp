// Rendering a tree allocates nothing on the audio thread, except where a random
// bus starts a clone: counted by replacing the global allocation functions
// while a flag of the calling thread is set (the replacements serve the whole
// test program; the aligned forms stay the library's, which pairs them itself).

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "mmedialib/buses/mixBus.h"
#include "mmedialib/buses/randomBus.h"
#include "mmedialib/bustools.h"

namespace {

thread_local bool t_bCounting = false;
thread_local int t_iAllocations = 0;

void* Allocate(size_t size)
{
    if (t_bCounting)
        ++t_iAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace soundengine;

/// Allocations made by rendering blocks blocks of the bus.
int AllocationsOf(AudioBus& bus, int blocks)
{
    std::vector<float> block(kBusBlockFloats);
    t_iAllocations = 0;
    t_bCounting = true;
    for (int i = 0; i < blocks; ++i) {
        std::fill(block.begin(), block.end(), 0.0f);
        bus.Process(block.data(), kBusBlockFloats);
    }
    t_bCounting = false;
    return t_iAllocations;
}

TEST(BusAllocationTest, ProcessAllocatesOnlyForRandomBusClones)
{
    TTempDir dir;
    const std::string tone = WriteTone(dir, "a.wav", 48000, 2, 440, 0.5);
    const std::string text = "[{'type':'sound','src':'" + tone + "','volume':-2,'lpf':30,'hpf':20,'pitch':3}]";
    MixBus mix;
    for (int i = 0; i < 8; ++i)
        mix.m_children.push_back(CreateAudioBusFromText(FromUTF8(text), nullptr));
    Automation& automation = mix.m_automations.emplace_back();
    automation.m_eMapping = eMapCurve;
    automation.m_curve.keys = {0.0f, 1.0f};
    automation.m_curve.values = {0.0f, 1.0f};
    BlendTrack& track = mix.m_blendTracks.emplace_back();
    track.m_items.resize(2);
    track.m_items[1].m_iChild = 1;
    track.m_items[1].m_fLength = 5.0f;
    EXPECT_EQ(AllocationsOf(mix, 30), 0);

    RandomBus random;
    random.m_iChoiceType = eChooseOnce;
    random.m_children.push_back(CreateAudioBusFromText(FromUTF8(text), nullptr));
    EXPECT_GT(AllocationsOf(random, 1), 0); // the first choice clones
    EXPECT_EQ(AllocationsOf(random, 10), 0);
}

} // namespace
