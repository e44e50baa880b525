// Scene transitions recorded: the frames they drive, the overlays they draw, the
// transition state they hand the composition and the signals they send. The game's
// paint signal moves the manual clock on, so each frame lasts a known time.
#include <gtest/gtest.h>

#include <SDL.h>

#include "datastruct/events.h"
#include "support/manualclock.h"
#include "support/recordingrenderer.h"

namespace {

class TTransitionRenderer : public TRecordingRenderer
{
  public:
    TTransitionRenderer() { m_surfaceSize = wxSize(1000, 600); }
    void BeginDraw(bool, int) override { ++begun; }
    void ComposeFrame(bool, bool apply) override
    {
        ++composed;
        applies.push_back(apply);
    }
    void SetTransitionState(int kind, float progress) override { states.push_back({float(kind), progress}); }

    int begun = 0;
    int composed = 0;
    std::vector<bool> applies;
    std::vector<std::pair<float, float>> states;
};

/// Counts the signals it gets; a paint moves the clock on by the frame time.
class TSignalCounter : public TSignalSlot
{
  public:
    explicit TSignalCounter(TManualClock* clock = nullptr, int frameMs = 0) : m_clock(clock), m_frameMs(frameMs) {}
    void HandleSignal(const TSignal& message, TSignal&) override
    {
        received.push_back({message.m_iCode, message.m_iValues[0]});
        if (m_clock && message.m_iCode == 0x2002)
            m_clock->Advance(m_frameMs);
    }
    int Count(int code, int value) const
    {
        int n = 0;
        for (auto [c, v] : received)
            n += c == code && v == value;
        return n;
    }
    std::vector<std::pair<int, int>> received;

  private:
    TManualClock* m_clock;
    int m_frameMs;
};

struct Transition : ::testing::Test
{
    TManualClock clock;
    TTransitionRenderer renderer;
};

TEST_F(Transition, FadeInOverlayLosesAlphaWithTime)
{
    TSignalCounter game(&clock, 250);
    renderer.RunTransition(1, 1000, nullptr, nullptr, nullptr, &game);
    // The opaque first frame, then one overlay per frame: 1, 0.75, 0.5, 0.25, 0 (the paint of
    // each frame moves time on by 250 ms).
    std::vector<float> alphas;
    for (const auto& fill : renderer.fills)
        alphas.push_back(fill.alpha);
    EXPECT_EQ(alphas, (std::vector<float>{1.0f, 1.0f, 0.75f, 0.5f, 0.25f}));
    EXPECT_EQ(renderer.fills[2].rect, wxRect(0, 0, 1000, 600));
    EXPECT_EQ(renderer.fills[2].colour, 0u);
}

TEST_F(Transition, ShiftProgressIsEasedAndCrossfadeIsLinear)
{
    struct Case {
        int kind;
        float quarter;
    };
    for (const Case c : {Case{5, 0.125f}, Case{6, 0.125f}, Case{4, 0.25f}, Case{11, 0.25f}}) {
        renderer.states.clear();
        TSignalCounter game(&clock, 250);
        renderer.RunTransition(c.kind, 1000, nullptr, nullptr, nullptr, &game);
        ASSERT_GE(renderer.states.size(), 2u) << c.kind;
        EXPECT_EQ(renderer.states[0].first, float(c.kind));
        EXPECT_FLOAT_EQ(renderer.states[1].second, c.quarter) << c.kind;
        if (c.kind == 5 || c.kind == 6)
            EXPECT_EQ(game.Count(0x2001, 0), int(renderer.states.size())) << "interfaces painted each frame";
        else
            EXPECT_EQ(game.Count(0x2001, 0), 0);
    }
}

TEST_F(Transition, TunnelAtHalfLeavesBandsLeftAndRightOnly)
{
    TSignalCounter game(&clock, 500);
    renderer.RunTransition(9, 1000, nullptr, nullptr, nullptr, &game);
    // Frames at 0 and 500 ms: the second draws the mask over D = {200, 0, 600, 600}.
    ASSERT_EQ(renderer.draws.size(), 2u);
    EXPECT_EQ(renderer.draws[1].destination, (TFloatRect{200, 0, 600, 600}));
    EXPECT_EQ(renderer.draws[1].source, wxRect(0, 0, 256, 256));
    std::vector<wxRect> secondFrame;
    for (size_t i = renderer.fills.size() - 2; i < renderer.fills.size(); ++i)
        secondFrame.push_back(renderer.fills[i].rect);
    EXPECT_EQ(secondFrame, (std::vector<wxRect>{wxRect(0, 0, 200, 600), wxRect(800, 0, 200, 600)}));
    // At 0 ms the hole is closed: the bands cover all four sides around a zero-size D.
    EXPECT_EQ(renderer.fills.size(), 4u + 2u);
}

TEST_F(Transition, TunnelOutEndsWithAnEmptyComposedFrame)
{
    TSignalCounter game(&clock, 1000);
    renderer.RunTransition(8, 1000, nullptr, nullptr, nullptr, &game);
    EXPECT_EQ(renderer.begun, 2);
    EXPECT_EQ(renderer.composed, 2);
    EXPECT_EQ(renderer.applies.back(), true);
}

TEST_F(Transition, ZeroDurationRunsOneFrameAndEveryKindEndsWithOneFinalSoundSignal)
{
    struct Case {
        int kind;
        int frames; ///< composed frames at duration 0
    };
    for (const Case c : {Case{0, 0}, Case{1, 3}, Case{2, 2}, Case{3, 0}, Case{4, 1}, Case{5, 1}, Case{6, 1},
                         Case{7, 0}, Case{8, 2}, Case{9, 1}, Case{10, 0}, Case{11, 1}}) {
        renderer.composed = 0;
        TSignalCounter game;
        TSignalCounter sound;
        renderer.RunTransition(c.kind, 0, nullptr, nullptr, &sound, &game);
        EXPECT_EQ(renderer.composed, c.frames) << c.kind;
        EXPECT_EQ(sound.Count(0x1010, 1), 1) << c.kind;
        ASSERT_FALSE(sound.received.empty());
        EXPECT_EQ(sound.received.back(), (std::pair<int, int>{0x1010, 1})) << c.kind;
    }
}

void PushQuit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

/// Pushes a quit request, as a lost window or a closed one does, at the paint of a given frame.
class TQuitAtFrame : public TSignalCounter
{
  public:
    TQuitAtFrame(TManualClock* clock, int frame) : TSignalCounter(clock, 20), m_iFrame(frame) {}
    void HandleSignal(const TSignal& message, TSignal& reply) override
    {
        TSignalCounter::HandleSignal(message, reply);
        if (message.m_iCode == 0x2002 && ++m_iPaints == m_iFrame)
            PushQuit();
    }
    int m_iPaints = 0;

  private:
    int m_iFrame;
};

// Once the player is to end, a transition draws no more of its frames (with the window gone,
// nothing paces them), and the quit request stays for the main loop. A request already queued
// when the transition begins counts as well, though the blended kinds throw the input away in
// every frame: the transition is then as short as one without any time.
TEST_F(Transition, AQuitRequestEndsEveryKindAtOnceAndStaysQueued)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    for (const int kind : {1, 2, 4, 5, 6, 8, 9, 11}) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        TSignalCounter instant(&clock, 20);
        renderer.RunTransition(kind, 0, nullptr, nullptr, nullptr, &instant);
        const int fewest = instant.Count(0x2002, 0);
        // 0: queued before the start.
        for (const int at : {0, 3}) {
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            TQuitAtFrame game(&clock, at);
            if (at == 0)
                PushQuit();
            renderer.RunTransition(kind, 10000, nullptr, nullptr, nullptr, &game);
            EXPECT_EQ(game.m_iPaints, at == 0 ? fewest : at) << "kind " << kind << " quit at " << at;
            EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1)
                << "kind " << kind << " quit at " << at;
        }
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

} // namespace
