// The mix bus (volumes, blend tracks, automations, the gain ramp, silent
// children), the sync bus and the random bus (choice types, sequence, the bound
// on choices per block), on probe buses that write a known level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "graphicslib/particleRandom.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/buses/randomBus.h"
#include "mmedialib/bustools.h"
#include "support/logcapture.h"

namespace {

using namespace soundengine;

/// Writes its level into every float for blocks blocks (-1: for ever), then delivers nothing.
/// Clones share the log of which probe rendered, by id.
class ProbeBus : public AudioBus
{
  public:
    ProbeBus(int id, float level, int blocks, std::shared_ptr<std::vector<int>> log)
        : m_iId(id), m_fLevel(level), m_iBlocks(blocks), m_pLog(std::move(log))
    {
    }
    int Process(float* out, unsigned count) override
    {
        m_pLog->push_back(m_iId);
        ++m_iCalls;
        if (m_iBlocks == 0)
            return 0;
        if (m_iBlocks > 0)
            --m_iBlocks;
        for (unsigned i = 0; i < count; ++i)
            out[i] += m_fLevel;
        return int(count);
    }
    void UpdateParameters() override { ++m_iUpdates; }
    void ToJson(JsonValue&, JsonAllocator&) const override {}
    void FromJson(const JsonValue&, TGloamcrest*) override {}
    std::unique_ptr<AudioBus> Clone() const override
    {
        auto clone = std::make_unique<ProbeBus>(m_iId, m_fLevel, m_iStartBlocks, m_pLog);
        clone->CopyFrom(*this);
        return clone;
    }

    int m_iId;
    float m_fLevel;
    int m_iBlocks;
    int m_iStartBlocks = m_iBlocks;
    int m_iCalls = 0;
    int m_iUpdates = 0;
    std::shared_ptr<std::vector<int>> m_pLog;
};

class MixBusTest : public ::testing::Test
{
  protected:
    ProbeBus* AddProbe(AudioBus& parent, float level = 1.0f, int blocks = -1)
    {
        auto probe = std::make_unique<ProbeBus>(int(parent.m_children.size()), level, blocks, m_log);
        ProbeBus* raw = probe.get();
        parent.m_children.push_back(std::move(probe));
        return raw;
    }
    static BlendTrackItem Item(int child, float start, float length)
    {
        BlendTrackItem item;
        item.m_iChild = child;
        item.m_fStart = start;
        item.m_fLength = length;
        return item;
    }

    std::shared_ptr<std::vector<int>> m_log = std::make_shared<std::vector<int>>();
};

TEST_F(MixBusTest, OverlappingItemsCrossfade)
{
    MixBus mix;
    AddProbe(mix);
    AddProbe(mix);
    AddProbe(mix); // named by no item: keeps its volume gain
    mix.m_children[1]->m_fVolume = -10.0f;
    // Items naming no child are skipped; they sit on a track of their own, as they would
    // still be neighbours of the others.
    mix.m_blendTracks.emplace_back().m_items = {Item(7, 0, 100), Item(-1, 0, 100)};
    BlendTrack& track = mix.m_blendTracks.emplace_back();
    track.m_items = {Item(0, 0, 10), Item(1, 8, 12)};
    const struct
    {
        float x;
        float first;
        float second;
    } cases[] = {
        {9.0f, 1.0f - std::sqrt(0.5f), std::sqrt(0.5f) * 0.1f},
        {12.0f, 0.0f, 0.1f},
        {5.0f, 1.0f, 0.0f},
        {10.005f, 0.0f, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        track.m_fValue = c.x;
        const TBlock block = Render(mix);
        EXPECT_EQ(block.result, kBusBlockFloats);
        EXPECT_NEAR(mix.m_children[0]->m_fGain, c.first, 1e-6f);
        EXPECT_NEAR(mix.m_children[1]->m_fGain, c.second, 1e-6f);
        EXPECT_EQ(mix.m_children[2]->m_fGain, 1.0f);
        EXPECT_NEAR(block.samples[2000], c.first + c.second + 1.0f, 1e-5f);
    }
}

TEST_F(MixBusTest, FadeSwitchesAndTheirZeroSpans)
{
    MixBus mix;
    AddProbe(mix);
    BlendTrack& track = mix.m_blendTracks.emplace_back();
    BlendTrackItem item = Item(0, 0, 10);
    item.m_bFadeIn = true;
    item.m_fFadeIn = 0.2f;
    item.m_bFadeOut = true;
    item.m_fFadeOut = 0.5f;
    track.m_items = {item};
    const struct
    {
        float bi;
        float bo;
        float x;
        float gain;
    } cases[] = {
        {0.2f, 0.5f, 1.0f, std::sqrt(0.5f)},
        {0.2f, 0.5f, -0.005f, 0.0f},
        {0.2f, 0.5f, -0.02f, 0.0f},
        {0.2f, 0.5f, 7.5f, 1.0f - std::sqrt(0.5f)},
        {0.2f, 0.5f, 4.0f, 1.0f},
        // A span of 0 gives the limit of the limited ratio, without dividing by 0.
        {0.0f, 0.5f, -0.005f, 0.0f},
        {0.2f, 1.0f, 10.005f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        track.m_items[0].m_fFadeIn = c.bi;
        track.m_items[0].m_fFadeOut = c.bo;
        track.m_fValue = c.x;
        const TBlock block = Render(mix);
        EXPECT_NEAR(mix.m_children[0]->m_fGain, c.gain, 1e-6f);
        for (float s : block.samples)
            ASSERT_TRUE(std::isfinite(s));
    }
    // Neighbours with no span between them.
    track.m_items = {Item(0, 0, 10), Item(0, 10, 0)};
    track.m_fValue = 10.0f;
    Render(mix);
    EXPECT_TRUE(std::isfinite(mix.m_children[0]->m_fGain));
}

TEST_F(MixBusTest, AutomationsMapValuesOntoTargets)
{
    const struct
    {
        int target;
        int parameter;
        int mapping;
        float value;
        float gain;
        float volume;
        float pitch;
    } cases[] = {
        {-1, 0, 1, -6.0f, 0.2511886f, -6.0f, 0.0f},
        {-1, 0, 2, 5.0f, 2.0f, 3.0103f, 0.0f},
        {-1, 0, 3, -4.0f, 1e-10f, -100.0f, 0.0f},
        {-1, 0, 4, 50.0f, 0.5f, -3.0103f, 0.0f},
        {-1, 2, 2, 30.0f, 1.0f, 0.0f, 24.0f},
        {-1, 2, 5, -1.0f, 1.0f, 0.0f, -24.0f},
        {0, 2, 9, 3.0f, 1.0f, 0.0f, 3.0f},
        {0, 0, 2, 0.0f, 1e-10f, -100.0f, 0.0f},
        {-2, 2, 2, 3.0f, 1.0f, 0.0f, 0.0f},
        {1, 2, 2, 3.0f, 1.0f, 0.0f, 0.0f},
        {-1, 1, 2, 3.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(c.parameter) + " " + std::to_string(c.mapping));
        MixBus mix;
        AddProbe(mix);
        Automation& automation = mix.m_automations.emplace_back();
        automation.m_iTarget = c.target;
        automation.m_eParameter = c.parameter;
        automation.m_eMapping = c.mapping;
        automation.m_fValue = c.value;
        Render(mix);
        AudioBus& target = c.target == 0 ? *mix.m_children[0] : static_cast<AudioBus&>(mix);
        EXPECT_NEAR(target.m_fGain, c.gain, 1e-4f);
        EXPECT_NEAR(target.m_fVolume, c.volume, 1e-3f);
        EXPECT_EQ(target.m_fPitch, c.pitch);
    }
}

TEST_F(MixBusTest, CurveAutomationUsesTheKeysItHas)
{
    MixBus mix;
    AddProbe(mix);
    Automation& automation = mix.m_automations.emplace_back();
    automation.m_iTarget = 0;
    automation.m_eParameter = eParamLowPass;
    automation.m_eMapping = eMapCurve;
    automation.m_curve.keys = {0.0f, 10.0f};
    automation.m_curve.values = {0.0f, 50.0f};
    const struct
    {
        float x;
        float expected;
    } cases[] = {{5.0f, 25.0f}, {-2.0f, 0.0f}, {20.0f, 50.0f}, {12.0f, 50.0f}};
    for (const auto& c : cases) {
        automation.m_fValue = c.x;
        Render(mix);
        EXPECT_FLOAT_EQ(mix.m_children[0]->m_fLowPass, c.expected) << c.x;
    }
    automation.m_curve.keys = {1.0f};
    automation.m_curve.values = {10.0f, 20.0f, 30.0f};
    automation.m_fValue = 0.0f;
    Render(mix);
    EXPECT_TRUE(std::isfinite(mix.m_children[0]->m_fLowPass));
}

TEST_F(MixBusTest, RepeatDelayReachesOnlyRandomChildren)
{
    MixBus mix;
    auto random = std::make_unique<RandomBus>();
    RandomBus* child = random.get();
    mix.m_children.push_back(std::move(random));
    AddProbe(mix);
    for (int target : {0, 1}) {
        Automation& automation = mix.m_automations.emplace_back();
        automation.m_iTarget = target;
        automation.m_eParameter = eParamRepeatDelay;
        automation.m_fValue = 1e9f;
    }
    Render(mix);
    EXPECT_EQ(child->m_dRepeatDelay, 100000.0);
}

TEST_F(MixBusTest, GainRampsOverTheFirst128FloatsAndSilentChildrenRest)
{
    MixBus mix;
    ProbeBus* probe = AddProbe(mix);
    const TBlock first = Render(mix);
    for (int j = 0; j < 128; ++j)
        ASSERT_FLOAT_EQ(first.samples[size_t(j)], float(j) / 128.0f);
    for (size_t j = 128; j < first.samples.size(); ++j)
        ASSERT_EQ(first.samples[j], 1.0f);
    probe->m_fVolume = -100.0f; // gain 1e-10
    const TBlock falling = Render(mix);
    EXPECT_FLOAT_EQ(falling.samples[64], 0.5f + 0.5f * 1e-10f);
    EXPECT_EQ(probe->m_iCalls, 2);
    const TBlock silent = Render(mix);
    EXPECT_EQ(probe->m_iCalls, 2);
    for (float s : silent.samples)
        ASSERT_EQ(s, 0.0f);
    probe->m_fVolume = 0.0f;
    Render(mix);
    EXPECT_EQ(probe->m_iCalls, 3);
}

TEST_F(MixBusTest, UpdatesReachMixChildrenButNotRandomOnes)
{
    MixBus mix;
    ProbeBus* direct = AddProbe(mix);
    auto random = std::make_unique<RandomBus>();
    ProbeBus* hidden = AddProbe(*random);
    mix.m_children.push_back(std::move(random));
    mix.UpdateParameters();
    EXPECT_EQ(direct->m_iUpdates, 1);
    EXPECT_EQ(hidden->m_iUpdates, 0);
}

TEST_F(MixBusTest, SyncRootIsSilentAndItsCloneIsAPlayingMix)
{
    SyncBus sync;
    AddProbe(sync, 0.5f);
    const TBlock block = Render(sync);
    EXPECT_EQ(block.result, 0);
    EXPECT_TRUE(m_log->empty());
    for (float s : block.samples)
        ASSERT_EQ(s, 0.0f);
    RandomBus random;
    random.m_iChoiceType = eChooseOnce;
    random.m_children.push_back(sync.Clone());
    ASSERT_TRUE(random.m_children[0]);
    EXPECT_EQ(dynamic_cast<SyncBus*>(random.m_children[0].get()), nullptr);
    Render(random);
    const TBlock heard = Render(random);
    EXPECT_FLOAT_EQ(heard.samples[1000], 0.5f);
}

TEST_F(MixBusTest, ClonesCopyTracksAutomationsAndChildren)
{
    TBusGame game;
    const TZorObjRef value = game.Value(3.0f);
    MixBus mix;
    AddProbe(mix);
    mix.m_fVolume = -2.0f;
    BlendTrack& track = mix.m_blendTracks.emplace_back();
    track.m_value = value;
    track.m_items = {Item(0, 0, 10)};
    mix.m_automations.emplace_back().m_value = value;
    mix.m_sName = "object";
    std::unique_ptr<AudioBus> clone = mix.Clone();
    auto* copy = dynamic_cast<MixBus*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->m_sName.empty());
    EXPECT_EQ(copy->m_fVolume, -2.0f);
    ASSERT_EQ(copy->m_children.size(), 1u);
    EXPECT_NE(copy->m_children[0].get(), mix.m_children[0].get());
    ASSERT_EQ(copy->m_blendTracks.size(), 1u);
    EXPECT_TRUE(copy->m_blendTracks[0].m_value == value);
    copy->UpdateParameters();
    EXPECT_EQ(copy->m_blendTracks[0].m_fValue, 3.0f);
    EXPECT_EQ(copy->m_automations[0].m_fValue, 3.0f);
}

class RandomBusTest : public MixBusTest
{
  protected:
    /// Which probes rendered in each of blocks blocks.
    std::vector<std::vector<int>> Blocks(RandomBus& bus, int blocks)
    {
        std::vector<std::vector<int>> rendered;
        for (int i = 0; i < blocks; ++i) {
            m_log->clear();
            EXPECT_EQ(Render(bus).result, kBusBlockFloats);
            rendered.push_back(*m_log);
        }
        return rendered;
    }
};

TEST_F(RandomBusTest, AtTheEndTypeChoosesTheNextInSequenceInTheSameBlock)
{
    RandomBus bus;
    bus.m_iChoiceType = eChooseAtEnd;
    for (int i = 0; i < 3; ++i)
        AddProbe(bus, 0.1f * float(i + 1), 1);
    const auto blocks = Blocks(bus, 7);
    const std::vector<std::vector<int>> expected = {{0}, {0, 1}, {1, 2}, {2, 0}, {0, 1}, {1, 2}, {2, 0}};
    EXPECT_EQ(blocks, expected);
    // The probes themselves never render: each choice plays a clone.
    for (const auto& child : bus.m_children)
        EXPECT_EQ(static_cast<ProbeBus&>(*child).m_iCalls, 0);
}

TEST_F(RandomBusTest, OnceTypePlaysTheFirstChildOnceThenStaysSilent)
{
    RandomBus bus;
    bus.m_iChoiceType = eChooseOnce;
    for (int i = 0; i < 3; ++i)
        AddProbe(bus, 1.0f, 2);
    const auto blocks = Blocks(bus, 5);
    // The third block finds the end of the clone.
    const std::vector<std::vector<int>> expected = {{0}, {0}, {0}, {}, {}};
    EXPECT_EQ(blocks, expected);
}

TEST_F(RandomBusTest, ChildrenThatRenderNothingDoNotLoopWithinABlock)
{
    RandomBus bus;
    bus.m_iChoiceType = eChooseAtEnd;
    for (int i = 0; i < 3; ++i)
        AddProbe(bus, 1.0f, 0);
    const auto blocks = Blocks(bus, 2);
    EXPECT_EQ(blocks[0].size(), 3u);
    EXPECT_LE(blocks[1].size(), 3u);
    RandomBus empty;
    EXPECT_EQ(Render(empty).result, 0);
}

TEST_F(RandomBusTest, PauseTypeWaitsOnItsDoubleSpeedClock)
{
    RandomBus bus;
    bus.m_iChoiceType = eChooseAfterPause;
    bus.m_dStartDelay = 1.0;
    bus.m_dRepeatDelay = 2.0;
    AddProbe(bus, 1.0f, 3);
    const auto blocks = Blocks(bus, 80);
    std::vector<int> starts;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (!blocks[i].empty() && (i == 0 || blocks[i - 1].empty()))
            starts.push_back(int(i));
    // 1 s of clock is 22 blocks of 46.4 ms, about 0.5 s of playing; then 3 blocks play, the
    // fourth finds the end, and 2 s of clock (44 blocks) pass in silence.
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0], 22);
    EXPECT_EQ(starts[1], 22 + 4 + 44);
}

TEST_F(RandomBusTest, PeriodicTypeCutsThePlayingClone)
{
    RandomBus bus;
    bus.m_iChoiceType = eChoosePeriodically;
    bus.m_dRepeatDelay = 0.5;
    AddProbe(bus, 1.0f, -1);
    AddProbe(bus, 1.0f, -1);
    const auto blocks = Blocks(bus, 25);
    // 0.5 s of clock is 11 blocks: the choice changes at blocks 12 and 24.
    EXPECT_EQ(blocks[0], std::vector<int>{0});
    EXPECT_EQ(blocks[11], std::vector<int>{0});
    EXPECT_EQ(blocks[12], std::vector<int>{1});
    EXPECT_EQ(blocks[24], std::vector<int>{0});
}

TEST_F(RandomBusTest, RandomChoiceOfASingleChildIsThatChild)
{
    RandomBus bus;
    bus.m_bRandom = true;
    bus.m_iChoiceType = eChooseAtEnd;
    AddProbe(bus, 1.0f, 1);
    for (const auto& block : Blocks(bus, 4))
        for (int id : block)
            EXPECT_EQ(id, 0);
    EXPECT_EQ(bus.m_iLastChoice, 0);
}

/// A random bus choosing at each end among sound buses of the given files; a missing file gives a
/// sound bus without data, which ends at once every time it is chosen.
std::unique_ptr<RandomBus> ChoiceAtEnd(bool random, const std::vector<std::string>& files)
{
    auto bus = std::make_unique<RandomBus>();
    bus->m_bRandom = random;
    bus->m_iChoiceType = eChooseAtEnd;
    for (const std::string& file : files) {
        std::unique_ptr<AudioBus> sound = CreateAudioBusFromText(FromUTF8("[{'type':'sound','src':'" + file + "'}]"), nullptr);
        EXPECT_TRUE(sound);
        bus->m_children.push_back(std::move(sound));
    }
    return bus;
}

/// Whether the left float of the frame is heard in each of blocks blocks.
std::vector<bool> HeardAt(AudioBus& bus, int blocks, int frame)
{
    std::vector<bool> heard;
    for (int i = 0; i < blocks; ++i) {
        const TBlock block = Render(bus);
        EXPECT_EQ(block.result, kBusBlockFloats);
        heard.push_back(std::abs(block.samples[size_t(2 * frame)]) > 0.1f);
    }
    return heard;
}

TEST(RandomBusEndTest, ChildShorterThanABlockIsHeardInEveryBlock)
{
    TTempDir dir;
    // 441 frames of a constant: the clone ends within the block it starts in, so the choice the
    // block's bound holds back is made when the next block starts.
    auto bus = ChoiceAtEnd(false, {WriteTone(dir, "blip.wav", 44100, 1, 0, 0.01, 0.5)});
    const std::vector<bool> within = HeardAt(*bus, 40, 200);
    EXPECT_EQ(within, std::vector<bool>(40, true));
    // Once a block: past the child's end the block stays silent.
    auto again = ChoiceAtEnd(false, {WriteTone(dir, "blip.wav", 44100, 1, 0, 0.01, 0.5)});
    EXPECT_EQ(HeardAt(*again, 40, 600), std::vector<bool>(40, false));
}

TEST(RandomBusEndTest, MissingSoundAmongTheChoicesDoesNotSilenceTheBus)
{
    TTempDir dir;
    TLogCapture log(0);
    ParticleRandom().Seed(7);
    // A tenth of a second lasts about four blocks; the missing file ends at once whenever chosen,
    // and twice in one block uses up the block's choices.
    auto bus = ChoiceAtEnd(true, {dir / "absent.wav", WriteTone(dir, "tone.wav", 44100, 1, 0, 0.1, 0.5)});
    const std::vector<bool> heard = HeardAt(*bus, 400, 200);
    // Silent blocks are those that started with the missing sound chosen twice: a quarter of the
    // blocks that start a choice, at most.
    const long later = std::count(heard.begin() + 16, heard.end(), true);
    EXPECT_GT(later, (400 - 16) * 3 / 4) << "heard in " << later << " of " << 400 - 16 << " blocks from block 16";
    EXPECT_GT(std::count(heard.end() - 20, heard.end(), true), 10);
}

} // namespace
