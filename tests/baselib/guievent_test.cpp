// The toolkit's event record and queue: delivery in posting order, the purge of a
// destroyed handler, handlers that post or destroy during delivery, and posting
// from several threads while one thread delivers.
#include "baselib/guievent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "baselib/composedbuilder.h"

namespace
{

/// Records what it receives; an optional action runs on every delivery.
class TRecordingHandler : public EventHandler
{
  public:
    bool HandleEvent(Event* event) override
    {
        // Both records are written before the action runs because an action may destroy this
        // handler; nothing after the action reads a member.
        received.push_back(event->GetType());
        addresses.push_back(event);
        if (action)
            action(event);
        return true;
    }
    std::vector<int> received;
    // Used to compare identity; the tests don't follow these pointers once delivery is over.
    std::vector<const Event*> addresses;
    std::function<void(Event*)> action;
};

// The posting and dispatch functions share one queue that belongs to no object, so events left by
// one test would reach the next. The fixture empties it before and after each test.
class EventQueue : public ::testing::Test
{
  protected:
    void SetUp() override { TakeQueuedEvents(); }
    void TearDown() override { TakeQueuedEvents(); }
};

} // namespace

TEST_F(EventQueue, DispatchOnAnEmptyQueueDoesNothing)
{
    DispatchEvents();
    EXPECT_TRUE(TakeQueuedEvents().empty());
}

TEST_F(EventQueue, DestroyedHandlerReceivesNothingAndOthersKeepTheirOrder)
{
    auto a = std::make_unique<TRecordingHandler>();
    TRecordingHandler b;
    PostEvent(a.get(), Event(eKeyPressed));
    PostEvent(&b, Event(eMouseMove));
    PostEvent(a.get(), Event(eKeyReleased));
    PostEvent(&b, Event(eWheelUp));
    // Destroying the handler must take its two waiting events out of the queue; otherwise the
    // dispatch below would call a dead object.
    a.reset();
    DispatchEvents();
    EXPECT_EQ(b.received, (std::vector<int>{eMouseMove, eWheelUp}));
    EXPECT_TRUE(TakeQueuedEvents().empty());
}

TEST_F(EventQueue, AnEventPostedTwiceArrivesTwiceAsTwoObjects)
{
    TRecordingHandler handler;
    Event event(eMouseMove);
    event.m_x = 7;
    PostEvent(&handler, event);
    event.m_x = 9; // the caller may reuse its event at once
    PostEvent(&handler, event);
    std::vector<int> xs;
    // Reads the position while the event is being delivered, so the check doesn't depend on how
    // long the queue keeps the event.
    handler.action = [&xs](Event* e) { xs.push_back(e->m_x); };
    DispatchEvents();
    ASSERT_EQ(handler.addresses.size(), 2u);
    // The handler sees the queue's copy, not the caller's object. The values 7 and 9 show that the
    // copy is made when posting: a stored pointer would have delivered 9 twice.
    EXPECT_NE(handler.addresses[0], &event);
    EXPECT_EQ(xs, (std::vector<int>{7, 9}));
}

TEST_F(EventQueue, CloneKeepsTheProgressEventsType)
{
    TRecordingHandler handler;
    bool sawBuildProgress = false;
    handler.action = [&](Event* e) {
        // The cast succeeds only if the queue copied the derived event whole; a copy cut down to
        // the base class would give null here.
        const auto* progress = dynamic_cast<BuildProgressEvent*>(e);
        sawBuildProgress = progress && progress->GetType() == 29;
    };
    // The event is a temporary that is gone once this statement ends, so what arrives later has to
    // be the queue's own copy.
    PostEvent(&handler, BuildProgressEvent(1, u"member"));
    DispatchEvents();
    EXPECT_TRUE(sawBuildProgress);
}

TEST_F(EventQueue, NothingIsQueuedForANullHandler)
{
    // The event is dropped at posting, so a later dispatch has no null handler to deal with.
    PostEvent(nullptr, Event(eMouseMove));
    EXPECT_TRUE(TakeQueuedEvents().empty());
}

TEST_F(EventQueue, EventsPostedDuringDispatchWaitForTheNextCall)
{
    TRecordingHandler handler;
    handler.action = [&handler](Event* e) {
        // Answers just the first type; replying to each event would put a new one in the queue on
        // every dispatch.
        if (e->GetType() == eKeyPressed)
            PostEvent(&handler, Event(eKeyReleased));
    };
    PostEvent(&handler, Event(eKeyPressed));
    // One call delivers what was waiting when it began. A handler that posts while it handles
    // therefore can't keep a single call running without end.
    DispatchEvents();
    EXPECT_EQ(handler.received, (std::vector<int>{eKeyPressed}));
    DispatchEvents();
    EXPECT_EQ(handler.received, (std::vector<int>{eKeyPressed, eKeyReleased}));
}

TEST_F(EventQueue, AHandlerDestroyedDuringDispatchReceivesNothingMore)
{
    auto victim = std::make_unique<TRecordingHandler>();
    TRecordingHandler killer;
    TRecordingHandler last;
    // The victim dies while two of its events belong to the delivery already under way, so the
    // purge has to reach those as well as events still in the queue.
    killer.action = [&victim](Event*) { victim.reset(); };
    PostEvent(&killer, Event(eMousePressed));
    PostEvent(victim.get(), Event(eMouseReleased));
    PostEvent(victim.get(), Event(eMouseMove));
    // Comes after the purged events and shows that delivery goes on past the gap.
    PostEvent(&last, Event(eWheelDown));
    DispatchEvents();
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(killer.received, (std::vector<int>{eMousePressed}));
    EXPECT_EQ(last.received, (std::vector<int>{eWheelDown}));
}

TEST_F(EventQueue, AHandlerMayDestroyItselfWhileItHandles)
{
    auto self = std::make_unique<TRecordingHandler>();
    // Needed for posting the second event and setting the action without going through self, which
    // the action empties.
    TRecordingHandler* raw = self.get();
    TRecordingHandler other;
    raw->action = [&self](Event*) { self.reset(); };
    PostEvent(raw, Event(eMousePressed));
    PostEvent(raw, Event(eMouseReleased));
    PostEvent(&other, Event(eMouseMove));
    DispatchEvents();
    // The destroyed handler's own record is gone with it, so the evidence is the empty pointer and
    // the other handler's event, which still arrives after the dropped one.
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(other.received, (std::vector<int>{eMouseMove}));
}

TEST_F(EventQueue, AHandlerMayDispatchAgain)
{
    TRecordingHandler outer;
    TRecordingHandler inner;
    outer.action = [&](Event*) {
        PostEvent(&inner, Event(eLayout));
        // The nested call delivers what has been posted since the outer call began, and not the
        // rest of the outer batch. So eLayout reaches inner first, and eFocusOut follows when the
        // outer call resumes, although it was posted earlier.
        DispatchEvents();
    };
    PostEvent(&outer, Event(eFocusIn));
    PostEvent(&inner, Event(eFocusOut));
    DispatchEvents();
    EXPECT_EQ(outer.received, (std::vector<int>{eFocusIn}));
    EXPECT_EQ(inner.received, (std::vector<int>{eLayout, eFocusOut}));
}

TEST(GuiEvent, PredicatesFollowTheTypeIds)
{
    struct TCase {
        int type;
        bool key, mouseButton, mouse, down, up;
    };
    // Button events are a subset of mouse events: moves and wheel turns are mouse events without
    // being button events. eMouseOther and eDoubleClick count as button events but as neither down
    // nor up, so code that tracks held buttons can't rely on every button event being one of the
    // two.
    const TCase cases[] = {
        {eFocusIn, false, false, false, false, false},      {eKeyPressed, true, false, false, false, false},
        {eKeyReleased, true, false, false, false, false},   {eTextInput, true, false, false, false, false},
        {eMousePressed, false, true, true, true, false},    {eMouseReleased, false, true, true, false, true},
        {eMouse2Pressed, false, true, true, true, false},   {eMouse3Released, false, true, true, false, true},
        {eMouseOther, false, true, true, false, false},     {eDoubleClick, false, true, true, false, false},
        {eMouseMove, false, false, true, false, false},     {eWheelUp, false, false, true, false, false},
        {eWheelDown, false, false, true, false, false},     {eLayout, false, false, false, false, false},
        {eLoadSaveProgress, false, false, false, false, false},
    };
    for (const TCase& c : cases) {
        const Event e(c.type);
        EXPECT_EQ(e.IsKeyEvent(), c.key) << c.type;
        EXPECT_EQ(e.IsMouseButtonEvent(), c.mouseButton) << c.type;
        EXPECT_EQ(e.IsMouseEvent(), c.mouse) << c.type;
        EXPECT_EQ(e.IsButtonDown(), c.down) << c.type;
        EXPECT_EQ(e.IsButtonUp(), c.up) << c.type;
    }
}

TEST(GuiEvent, ConstructorsFillTheirFieldsAndZeroTheRest)
{
    const bool buttons[5] = {true, false, false, false, true};
    // Set and unset modifier flags alternate in the call, so a constructor that shifted them by
    // one place would fail below.
    const Event mouse(eMouseMove, 3, -4, buttons, 2, true, false, true, false);
    EXPECT_EQ(mouse.m_x, 3);
    EXPECT_EQ(mouse.m_y, -4);
    EXPECT_EQ(mouse.m_delta, 2);
    EXPECT_TRUE(mouse.m_ctrl && mouse.m_alt && !mouse.m_shift && !mouse.m_system);
    EXPECT_TRUE(mouse.m_buttons[0] && mouse.m_buttons[4] && !mouse.m_buttons[1]);
    EXPECT_TRUE(mouse.IsDrag());
    float x = 0, y = 0;
    mouse.GetPosition(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, -4.0f);

    // Built from a type alone, an event must have its other fields at zero or null, since a
    // handler may read them without knowing which constructor was used.
    const Event plain(eKeyPressed);
    EXPECT_EQ(plain.m_x, 0);
    EXPECT_EQ(plain.m_key, 0);
    EXPECT_EQ(plain.m_component, nullptr);
    EXPECT_FALSE(plain.m_buttons[0] || plain.m_buttons[1] || plain.m_buttons[2] || plain.m_buttons[3] ||
                 plain.m_buttons[4]);

    // Holding just the button at index 3 doesn't turn a move into a drag, unlike the buttons held
    // in the first event.
    const bool only4th[5] = {false, false, false, true, false};
    EXPECT_FALSE(Event(eMouseMove, 0, 0, only4th, 0, false, false, false, false).IsDrag());
}

TEST(EventQueueThreads, FourPostersAndOneDispatcher)
{
    // This test has no fixture, so it empties the shared queue itself; a leftover event would
    // otherwise be delivered during the count.
    TakeQueuedEvents();
    constexpr int kPerThread = 2000;
    std::atomic<int> received{0};
    class TCounting : public EventHandler
    {
      public:
        explicit TCounting(std::atomic<int>& n) : m_n(n) {}
        bool HandleEvent(Event*) override
        {
            ++m_n;
            return true;
        }

      private:
        // Refers to the test's counter, which is declared before the handler and so outlives it.
        std::atomic<int>& m_n;
    } handler(received);

    std::atomic<int> postersDone{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i)
                PostEvent(&handler, Event(eMouseMove));
            // Raised after the thread's last post, so a count of 4 means that all events have been
            // queued.
            ++postersDone;
        });
    std::thread dispatcher([&] {
        while (postersDone < 4)
            DispatchEvents();
        // Posters may add events after the loop's last dispatch and finish before its next check.
        // This final call starts when nobody posts any more and collects that remainder; without
        // it the total could fall short of 8000.
        DispatchEvents();
    });
    // Both joins come before the count is read and before the handler goes out of scope, as the
    // threads use it by reference.
    for (std::thread& t : posters)
        t.join();
    dispatcher.join();
    EXPECT_EQ(received.load(), 4 * kPerThread);
}
