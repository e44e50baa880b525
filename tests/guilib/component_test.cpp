// Components: listeners, the enabled and hover links through the parent, screen
// coordinates, the class path, focus and capture requests, and the debug outline.
#include "guilib/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datastruct/events.h"
#include "guilib/baseContainer.h"
#include "guilib/container.h"
#include "support/recordingrenderer.h"

namespace
{

/// A container whose children are placed by hand and which records what it is sent.
class TestContainer : public Container
{
  public:
    explicit TestContainer(const char* name = "panel") : Container(name) {}
    // Links the child by hand in both directions, in m_children and through its parent pointer, so
    // no sizer moves it. The child is returned so that it can be created in the same expression.
    Component* Adopt(Component* child)
    {
        m_children.push_back(child);
        child->SetParent(this);
        return child;
    }
    // Records each type and sets only the links that the tests read. Only eCaptureMouse is
    // answered with true, which lets CaptureMouse succeed. eReleaseMouse is just recorded, so
    // m_captured stays set after it.
    bool SendEvent(Event* event) override
    {
        sent.push_back(event->GetType());
        // A focus event that names the container itself must not make it its own focused child.
        if (event->GetType() == eFocusIn && event->m_component != this)
            m_focused = event->m_component;
        if (event->GetType() == eCaptureMouse)
            m_captured = event->m_component;
        return event->GetType() == eCaptureMouse;
    }
    void SetHovered(Component* c) { m_hovered = c; }
    std::vector<int> sent;
};

} // namespace

TEST(Component, WithoutListenersNothingIsConsumed)
{
    Component c("widget");
    for (int type : {eFocusIn, eKeyPressed, eMousePressed, eMouseMove, eLayout}) {
        Event e(type);
        EXPECT_FALSE(c.HandleEvent(&e)) << type;
    }
}

TEST(Component, ListenersRunInOrderForTheirTypeOrAll)
{
    Component c("widget");
    std::vector<std::string> calls;
    // Type -1 hears all events. Returning false lets the walk go on to the next listener.
    c.AddListener(-1, [&calls](Event*) {
        calls.push_back("all 1");
        return false;
    });
    c.AddListener(eMousePressed, [&calls](Event*) {
        calls.push_back("pressed");
        return false;
    });
    c.AddListener(-1, [&calls](Event*) {
        calls.push_back("all 2");
        return false;
    });
    Event pressed(eMousePressed);
    EXPECT_FALSE(c.HandleEvent(&pressed));
    // The order is that of registration; listeners for all types do not run ahead of or behind
    // those for one type.
    EXPECT_EQ(calls, (std::vector<std::string>{"all 1", "pressed", "all 2"}));

    calls.clear();
    Event move(eMouseMove);
    c.HandleEvent(&move);
    EXPECT_EQ(calls, (std::vector<std::string>{"all 1", "all 2"}));
}

TEST(Component, TheFirstListenerThatConsumesEndsTheWalk)
{
    Component c("widget");
    int later = 0;
    c.AddListener(eMousePressed, [](Event*) { return true; });
    // The comma expression counts the call and still returns false, so later would be 1 if the
    // walk went past the consuming listener.
    c.AddListener(-1, [&later](Event*) { return ++later, false; });
    Event pressed(eMousePressed);
    EXPECT_TRUE(c.HandleEvent(&pressed));
    EXPECT_EQ(later, 0);
}

TEST(Component, AListenerMayAddListenersWhileItRuns)
{
    Component c("widget");
    int added = 0;
    // Twenty additions are enough to make the list grow during the walk, which may move its
    // storage. HandleEvent therefore must not hold on to a reference or iterator into it across a
    // call.
    c.AddListener(-1, [&c, &added](Event*) {
        for (int i = 0; i < 20; ++i)
            c.AddListener(eLayout, [&added](Event*) { return ++added, false; });
        return false;
    });
    Event e(eMouseMove);
    EXPECT_FALSE(c.HandleEvent(&e));
    // One listener plus the 20 it added. These wait for eLayout, so the mouse move does not call
    // them, and a second run of the outer one would show as 41.
    EXPECT_EQ(c.m_listeners.size(), 21u);
}

TEST(Component, AnUnattachedComponentStandsAlone)
{
    BaseContainer root;
    Component c("label");
    // The root is found although the label has no parent, but it does not appear in the label's
    // class path below.
    EXPECT_EQ(c.GetRoot(), &root);
    std::vector<std::string> path;
    c.GetClassPath(path);
    EXPECT_EQ(path, (std::vector<std::string>{"label"}));
    EXPECT_FALSE(c.CaptureMouse());
    // Without a parent there is nobody to send the release to, and the call must simply return.
    c.ReleaseMouse();
    c.PushClipRect({1, 2, 3, 4});
    EXPECT_FALSE(c.IsHovered() || c.HasFocus() || c.HasCapture());
}

TEST(Component, WithoutAnyRootGetRootIsNull)
{
    {
        BaseContainer root;
    }
    Component c("label");
    // The root was destroyed at the end of the block above, so GetRoot has to forget it and not
    // return a dangling pointer.
    EXPECT_EQ(c.GetRoot(), nullptr);
    c.Invalidate(); // copes without a root
    EXPECT_TRUE(c.NeedsRepaint());
}

TEST(Component, LocalToScreenAddsWholePositionsUpToTheRoot)
{
    Component alone("label");
    alone.SetBounds({10.7f, 20.2f, 5, 5});
    int x = 0, y = 0;
    alone.LocalToScreen(x, y, false);
    // Fractions are cut off, not rounded: 10.7 gives 10.
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    auto root = std::make_unique<BaseContainer>();
    auto* panel = new TestContainer;
    panel->SetBounds({100, 50, 300, 300});
    panel->SetParent(root.get());
    auto* child = static_cast<Component*>(panel->Adopt(new Component("button")));
    child->SetBounds({10.7f, 20.2f, 5, 5});
    x = 0, y = 0;
    child->LocalToScreen(x, y, false);
    // Each level adds its whole position: 100 + 10 in x and 50 + 20 in y, with the root at 0.
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 70);

    std::vector<std::string> path;
    child->GetClassPath(path);
    // The path runs from the root down to the component itself.
    EXPECT_EQ(path, (std::vector<std::string>{"basecontainer", "panel", "button"}));
    // The panel only had its parent set and was not handed to the root as a child, so the test
    // deletes it, while the root still exists.
    delete panel;
}

TEST(Component, EnabledAsksEveryAncestor)
{
    TestContainer grandparent("outer");
    auto* parent = static_cast<TestContainer*>(grandparent.Adopt(new TestContainer("inner")));
    Component* child = parent->Adopt(new Component("leaf"));
    EXPECT_TRUE(child->IsEnabled());
    grandparent.Disable();
    // Disabling an ancestor leaves the child's own flag alone; IsEnabled finds the disabled
    // grandparent by asking upwards.
    EXPECT_TRUE(child->m_enabled);
    EXPECT_FALSE(child->IsEnabled());
    // Enabled again first, so that the last check fails through the child's own flag and nothing
    // else.
    grandparent.SetEnabled(true);
    child->SetEnabled(false);
    EXPECT_FALSE(child->IsEnabled());
}

TEST(Component, FocusAndCaptureGoThroughTheParent)
{
    TestContainer parent;
    Component* child = parent.Adopt(new Component("leaf"));
    std::vector<int> own;
    // Records what the component hears itself, to compare with what the parent is sent: the first
    // focus request reaches both.
    child->AddListener(-1, [&own](Event* e) { return own.push_back(e->GetType()), false; });

    child->RequestFocus();
    EXPECT_EQ(parent.sent, (std::vector<int>{eFocusIn}));
    EXPECT_EQ(own, (std::vector<int>{eFocusIn}));
    EXPECT_TRUE(child->HasFocus());
    child->RequestFocus(); // already focused: only the component itself hears it again
    EXPECT_EQ(parent.sent.size(), 1u);
    EXPECT_EQ(own.size(), 2u);

    EXPECT_TRUE(child->CaptureMouse());
    EXPECT_TRUE(child->HasCapture());
    child->ReleaseMouse();
    // Only the message is checked here, because TestContainer does not clear its capture link on a
    // release.
    EXPECT_EQ(parent.sent.back(), eReleaseMouse);

    parent.SetHovered(child);
    EXPECT_TRUE(child->IsHovered());
}

TEST(Component, DestroyingAChildClearsTheParentsLinks)
{
    TestContainer parent;
    Component* child = parent.Adopt(new Component("leaf"));
    child->RequestFocus();
    child->CaptureMouse();
    parent.SetHovered(child);
    // Called directly while the child still exists. All three links must be cleared, or the parent
    // would keep pointers to a child that is gone.
    parent.ChildRemoved(child);
    EXPECT_EQ(parent.GetFocused(), nullptr);
    EXPECT_EQ(parent.GetCaptured(), nullptr);
    EXPECT_EQ(parent.GetHovered(), nullptr);
}

TEST(Component, InvalidateMarksItselfAndTheRoot)
{
    BaseContainer root;
    // Cleared by hand, so that a true value afterwards can only come from the label's Invalidate.
    root.m_needsRepaint = false;
    Component c("label");
    c.Invalidate();
    EXPECT_TRUE(c.NeedsRepaint());
    EXPECT_TRUE(root.NeedsRepaint());
}

TEST(Component, DebugDrawOutlinesTwoPixelsSmallerAtTheOrigin)
{
    TRecordingRenderer renderer;
    Component c("Button");
    c.SetBounds({0, 0, 100, 30});
    // The outline starts at this origin with its fractions cut off, 12 and 7, and is two pixels
    // smaller than the bounds: 98 by 28.
    g_origin = {12.9f, 7.2f};
    c.DebugDraw();
    g_origin = {};
    ASSERT_EQ(renderer.outlines.size(), 1u);
    EXPECT_EQ(renderer.outlines[0].rect, wxRect(12, 7, 98, 28));
    EXPECT_EQ(renderer.outlines[0].colour, 0x00FFFFu);
    EXPECT_FLOAT_EQ(renderer.outlines[0].alpha, 0.7f);
}

TEST(Component, RectOperations)
{
    Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.Contains(10, 20));
    // The right and bottom edges belong to the rectangle: 10 + 30 = 40 and 20 + 40 = 60 are still
    // inside.
    EXPECT_TRUE(r.Contains(40, 60));
    EXPECT_FALSE(r.Contains(40.5f, 60));
    EXPECT_EQ(r.Offset(1, 2), (Rect{11, 22, 30, 40}));
    EXPECT_EQ(r.AtOrigin(), (Rect{0, 0, 30, 40}));
    Rect grown = r;
    grown.Inflate(2);
    // Each side moves out by 2, so the position drops by 2 and the size grows by 4: 30 becomes 34.
    EXPECT_EQ(grown, (Rect{8, 18, 34, 44}));
    grown.Deflate(2);
    EXPECT_EQ(grown, r);

    Rect box{10, 10, 5, 5};
    // Going left moves x to 4 but keeps the width of 5, so the right edge moves from 15 to 9.
    // Going down stretches the height to 30 - 10 = 20.
    box.ExtendToInclude(4, 30);
    EXPECT_EQ(box, (Rect{4, 10, 5, 20})) << "moving x does not widen";
    box.ExtendToInclude(20, 12);
    // Going right does widen: 20 - 4 = 16. The y of 12 already lies between 10 and 30, so the
    // height stays.
    EXPECT_EQ(box, (Rect{4, 10, 16, 20}));
}

TEST(Component, QueuedEventsReachItsListenersAndLoadProgressKeepsItsType)
{
    // The event queue is shared, so whatever earlier tests left in it is taken out first.
    TakeQueuedEvents();
    Component c("progress");
    int seen = -1;
    bool ownType = false;
    c.AddListener(eLoadSaveProgress, [&](Event* e) {
        seen = e->GetType();
        ownType = dynamic_cast<LoadSaveProgressEvent*>(e) != nullptr;
        return true;
    });
    // The queue has to keep the event as its derived type. If it were cut down to a plain Event,
    // the dynamic_cast in the listener would give null.
    PostEvent(&c, LoadSaveProgressEvent(u"ProgressLoad%s", 3, 1));
    DispatchEvents();
    EXPECT_EQ(seen, 38);
    EXPECT_TRUE(ownType);

    auto doomed = std::make_unique<Component>("doomed");
    PostEvent(doomed.get(), Event(eMouseMove));
    // Destroying a component must take its waiting events out of the queue, or a later dispatch
    // would reach a deleted target.
    doomed.reset();
    EXPECT_TRUE(TakeQueuedEvents().empty());
}
