// Signals call their listeners in order; text caches are listed while they live,
// marked stale together, rebuilt at the next draw and then reused.
#include "guilib/textCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guilib/dataProvider.h"
#include "guilib/listBox.h"
#include "guilib/signal.h"
#include "guilib/textBox.h"
#include "support/recordingbackend.h"
#include "support/recordingrenderer.h"

TEST(Signal, ListenersAreCalledInConnectionOrderWithTheValue)
{
    Signal<int> empty;
    empty.Emit(3); // nothing happens

    Signal<int> signal;
    std::vector<std::string> calls;
    signal.Connect([&calls](int v) { calls.push_back("first " + std::to_string(v)); });
    signal.Connect([&calls](int v) { calls.push_back("second " + std::to_string(v)); });
    signal.Emit(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 7", "second 7"}));
}

TEST(Signal, AnEmptyListenerThrowsAndEndsTheEmission)
{
    Signal<bool> signal;
    int later = 0;
    signal.Connect(nullptr);
    signal.Connect([&later](bool) { ++later; });
    EXPECT_THROW(signal.Emit(true), std::bad_function_call);
    EXPECT_EQ(later, 0);
}

// The owner of a signal deleted by one of its listeners: the emission ends after that listener.
TEST(Signal, AnOwnerDeletedByAListenerEndsTheEmission)
{
    struct Owner {
        Signal<int> changed;
    };
    auto* owner = new Owner;
    std::vector<std::string> calls;
    owner->changed.Connect([&calls](int v) { calls.push_back("first " + std::to_string(v)); });
    owner->changed.Connect([&calls, owner](int v) {
        calls.push_back("deletes " + std::to_string(v));
        delete owner;
    });
    owner->changed.Connect([&calls](int v) { calls.push_back("after " + std::to_string(v)); });
    owner->changed.Emit(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 4", "deletes 4"}));

    // A copy is a signal of its own: the copy's emission goes on when the original is deleted.
    auto* original = new Owner;
    calls.clear();
    original->changed.Connect([&calls, &original](int) {
        calls.push_back("deletes original");
        delete original;
        original = nullptr;
    });
    original->changed.Connect([&calls](int) { calls.push_back("second"); });
    Signal<int> copy = original->changed;
    copy.Emit(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"deletes original", "second"}));
    EXPECT_EQ(copy.GetListenerCount(), 2u);
}

// A listener that connects more listeners while it runs (a click handler that wires up the
// dialog it opens) must not have its own state moved away under it.
TEST(Signal, AListenerThatConnectsOthersKeepsItsOwnStateAndTheSetOfTheEmission)
{
    Signal<int> signal;
    std::vector<std::string> calls;
    // Two references: small enough to live inside the std::function, so a reallocation of the
    // list moves the running listener's captures.
    signal.Connect([&signal, &calls](int v) {
        for (int i = 0; i < 16; ++i)
            signal.Connect([&calls](int w) { calls.push_back("late " + std::to_string(w)); });
        calls.push_back("n" + std::to_string(v));
    });
    signal.Emit(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"n1"}));
    calls.clear();
    signal.Emit(2);
    EXPECT_EQ(calls.size(), 17u);
    EXPECT_EQ(calls.front(), "n2");
}

TEST(TextCache, DestroyingOneLeavesTheOthersInOrder)
{
    const size_t before = TextCache::GetLiveCaches().size();
    auto a = std::make_unique<TextCache>();
    auto b = std::make_unique<TextCache>();
    auto c = std::make_unique<TextCache>();
    b.reset();
    const std::vector<TextCache*>& live = TextCache::GetLiveCaches();
    ASSERT_EQ(live.size(), before + 2);
    EXPECT_EQ(live[before], a.get());
    EXPECT_EQ(live[before + 1], c.get());
    a->Get()->count = 8;
    c->Get()->count = 16;
    EXPECT_EQ(c->GetQuadCount(), 2);
    TextCache::InvalidateAll();
    EXPECT_TRUE(a->IsStale());
    EXPECT_TRUE(c->IsStale());
}

TEST(TextCache, RebuiltOnceAfterInvalidationThenReused)
{
    ASSERT_TRUE(InitFreetype());
    TRecordingBackEnd* backEnd = nullptr;
    auto renderer = MakeRecordedRenderer(backEnd, 320, 200);
    ASSERT_NE(renderer, nullptr);
    {
        TFreetypeFont font;
        ASSERT_TRUE(font.LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 14.0f, 0xFFFFFF, false, 0, 0,
                                  false, wxPoint()));
        TextCache cache;
        const std::string text = "label";
        font.DrawTextString(0, 0, text, 1.0f, cache.Get(), false);
        EXPECT_EQ(cache.GetQuadCount(), 5);
        backEnd->byteUploads.clear();
        font.DrawTextString(0, 0, text, 1.0f, cache.Get(), false);
        EXPECT_TRUE(backEnd->byteUploads.empty()) << "reused";
        TextCache::InvalidateAll();
        font.DrawTextString(0, 0, text, 1.0f, cache.Get(), false);
        EXPECT_EQ(backEnd->byteUploads.size(), 1u) << "rebuilt";
        font.DrawTextString(0, 0, text, 1.0f, cache.Get(), false);
        EXPECT_EQ(backEnd->byteUploads.size(), 1u);
        font.ReleaseResources();
    }
    SetGraphicsInterface(nullptr);
}

// A widget keeps one cache per line or row; dropping them one by one from the front of the list of
// live caches took time growing with the square of their number.
TEST(TextCache, WidgetsWithVeryManyLinesAreDeletedInTimeProportionalToThem)
{
    TRecordingRenderer renderer;
    TFreetypeFont rowFont{16};
    const std::function<Component*()> makers[] = {
        [] {
            auto* box = new TextBox();
            box->SetBounds({0, 0, 300, 100});
            std::string text;
            for (int i = 0; i < 100000; ++i)
                text += "x\n";
            box->SetText(text);
            return box;
        },
        [&rowFont] {
            auto* rows = new StringListProvider;
            for (int i = 0; i < 200000; ++i)
                rows->Add("row");
            auto* list = new ListBox(rows);
            list->SetBounds({0, 0, 200, 200});
            list->GetItemStyle().m_font = &rowFont;
            return list;
        },
    };
    for (size_t k = 0; k < std::size(makers); ++k) {
        const size_t before = TextCache::GetLiveCaches().size();
        Component* widget = makers[k]();
        widget->Paint();
        EXPECT_GE(TextCache::GetLiveCaches().size(), before + 100000);
        const auto started = std::chrono::steady_clock::now();
        delete widget;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "widget " << k;
        EXPECT_EQ(TextCache::GetLiveCaches().size(), before);
    }
}
