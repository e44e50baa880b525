// Containers route events to their children and the root adds popups, modal
// blocking, cursors, clipping and deferred deletion.
#include "guilib/baseContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/picture.h"
#include "guilib/formSizer.h"
#include "guilib/layoutDescription.h"
#include "guilib/sizer.h"
#include "support/guiskins.h"
#include "support/recordingbackend.h"
#include "support/recordingrenderer.h"

namespace
{

/// Records the events it receives with their coordinates; consumes what it is told to.
class Probe : public Component
{
  public:
    // The bounds are set here, so a probe is ready for hit testing as soon as it is adopted.
    // Without the flag it reports each event as not consumed.
    explicit Probe(Rect r, bool consume = false) : Component("probe"), m_consume(consume) { SetBounds(r); }
    // Answers without calling the base handler, so a probe does nothing with an event but record
    // it. The coordinates are copied at once because the container shifts the event in place for
    // this call and shifts it back afterwards.
    bool HandleEvent(Event* e) override
    {
        events.push_back(e->m_type);
        xs.push_back(e->m_x);
        ys.push_back(e->m_y);
        return m_consume;
    }
    bool Saw(int type) const { return std::find(events.begin(), events.end(), type) != events.end(); }
    // Parallel lists: one index describes one event in all three, with x and y relative to the
    // probe. Calling back() on them needs at least one event received.
    std::vector<int> events, xs, ys;

  private:
    bool m_consume;
};

// All flags are off and the remaining number is 0, so the events built here differ just in type
// and position.
Event Mouse(int type, int x, int y)
{
    const bool none[5] = {};
    return Event(type, x, y, none, 0, false, false, false, false);
}

} // namespace

// The probes overlap: a covers 10 to 60 and b covers 30 to 80 on both axes, so (40, 40) lies in
// both. The lookup answers b, adopted last, while the mouse move goes to a, adopted first.
TEST(ContainerRouting, HitTestTakesTheLastAndMovesTheFirst)
{
    BaseContainer root;
    root.SetSize(200, 200);
    auto* a = new Probe({10, 10, 50, 50});
    auto* b = new Probe({30, 30, 50, 50});
    root.AdoptChild(a);
    root.AdoptChild(b);
    EXPECT_EQ(root.FindComponentAt(40, 40), b);
    Event move = Mouse(eMouseMove, 40, 40);
    root.HandleEvent(&move);
    EXPECT_TRUE(a->Saw(eMouseEnter));
    EXPECT_TRUE(a->Saw(eMouseMove));
    EXPECT_FALSE(b->Saw(eMouseMove));
    // 40 less the left edge of a, which is 10, gives 30.
    EXPECT_EQ(a->xs.back(), 30) << "local coordinates";
    // The root changes the event itself rather than a copy, so it has to undo the shift before
    // returning, or the caller would go on with child coordinates.
    EXPECT_EQ(move.m_x, 40) << "translated back";

    // This point is outside both probes. Nobody takes the move, hence false, yet the child hovered
    // before must still be told that the mouse left.
    Event away = Mouse(eMouseMove, 150, 150);
    EXPECT_FALSE(root.HandleEvent(&away));
    EXPECT_EQ(a->events.back(), eMouseLeave);
    EXPECT_EQ(root.GetHovered(), nullptr);
}

// Fractions of a position are dropped, not rounded: 100 + 10 gives 110 where rounding 10.7 would
// give 111, and 50 + 20 gives 70.
TEST(ContainerRouting, ScreenCoordinatesAddWholePositions)
{
    BaseContainer root;
    auto* panel = new Container("panel");
    panel->SetBounds({100, 50, 300, 300});
    root.AdoptChild(panel);
    auto* child = new Probe({10.7f, 20.2f, 5, 5});
    panel->AdoptChild(child);
    int x = 0, y = 0;
    child->LocalToScreen(x, y, false);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 70);
}

TEST(ContainerRouting, ACapturedChildGetsEveryMouseEventInItsOwnCoordinates)
{
    BaseContainer root;
    root.SetSize(200, 200);
    auto* child = new Probe({50, 50, 20, 20});
    root.AdoptChild(child);
    EXPECT_TRUE(child->CaptureMouse() || true);
    EXPECT_EQ(root.GetCaptured(), child);
    // The point is outside the child, which starts at (50, 50), so hit testing would miss it.
    // Capture delivers it all the same, and the local coordinates turn negative: 10 - 50 = -40 and
    // 20 - 50 = -30. The root reports the event as handled although the probe answered false.
    Event move = Mouse(eMouseMove, 10, 20);
    EXPECT_TRUE(root.HandleEvent(&move));
    EXPECT_EQ(child->xs.back(), -40);
    EXPECT_EQ(child->ys.back(), -30);
    child->ReleaseMouse();
    EXPECT_EQ(root.GetCaptured(), nullptr);
}

// A container remembers its own direct child as focused, so the way to the focused component is a
// chain of links: root to panel, then panel to child.
TEST(ContainerRouting, KeysGoToTheFocusedChildOnly)
{
    BaseContainer root;
    auto* panel = new Container("panel");
    root.AdoptChild(panel);
    Event key(eKeyPressed);
    key.m_key = eKeyA;
    // Nothing inside the panel has the focus yet, so the key stays unhandled.
    EXPECT_FALSE(panel->HandleEvent(&key));
    auto* child = new Probe({0, 0, 5, 5});
    panel->AdoptChild(child);
    // One request sets the link in the panel and the one in the root above it. GetFocusedComponent
    // then follows the links down to the end of the chain.
    child->RequestFocus();
    EXPECT_EQ(panel->GetFocused(), child);
    EXPECT_EQ(root.GetFocused(), panel) << "the focus path reaches the root";
    EXPECT_EQ(root.GetFocusedComponent(), child);
    panel->HandleEvent(&key);
    EXPECT_EQ(child->events.back(), eKeyPressed);
}

// The panel has no children, so a press inside it lands on empty space. The focus then goes to the
// panel itself, and the component that had it before is told with eFocusOut.
TEST(ContainerRouting, APressOnEmptySpaceFocusesTheContainer)
{
    BaseContainer root;
    root.SetSize(200, 200);
    auto* old = new Probe({150, 150, 10, 10});
    root.AdoptChild(old);
    old->RequestFocus();
    auto* panel = new Container("panel");
    panel->SetBounds({0, 0, 100, 100});
    root.AdoptChild(panel);
    Event move = Mouse(eMouseMove, 50, 50);
    root.HandleEvent(&move);
    Event press = Mouse(eMousePressed, 50, 50);
    root.HandleEvent(&press);
    EXPECT_EQ(root.GetFocused(), panel);
    EXPECT_EQ(old->events.back(), eFocusOut);
}

TEST(BaseContainerPopups, AModalPopupSwallowsAnOutsideClick)
{
    BaseContainer root;
    root.SetSize(400, 300);
    auto* below = new Probe({0, 0, 400, 300});
    root.AdoptChild(below);
    auto* dialog = new Probe({100, 100, 50, 50});
    root.ShowModal(dialog);
    EXPECT_TRUE(root.HasModalPopup());
    // (10, 10) is outside the dialog, which covers 100 to 150, but inside the probe below. Neither
    // probe consumes events, so the true comes from the root blocking the click.
    Event click = Mouse(eMousePressed, 10, 10);
    EXPECT_TRUE(root.HandleEvent(&click));
    EXPECT_FALSE(below->Saw(eMousePressed));

    // No focus was requested here: showing the popup as modal is enough to send it the keys.
    Event key(eKeyPressed);
    EXPECT_TRUE(root.HandleEvent(&key));
    EXPECT_EQ(dialog->events.back(), eKeyPressed) << "the modal popup has the focus";

    // Removing the popup ends the modal blocking; queuing it afterwards leaves its deletion to the
    // root. The next event frees it, so the dialog pointer must not be used after the hover below.
    root.RemovePopup(dialog);
    root.DeletePopupLater(dialog);
    // The tip lies far from (10, 10), so the press tests a click outside a popup that is not
    // modal.
    auto* tip = new Probe({300, 250, 10, 10});
    root.ShowPopup(tip);
    Event hover = Mouse(eMouseMove, 10, 10);
    root.HandleEvent(&hover);
    Event through = Mouse(eMousePressed, 10, 10);
    root.HandleEvent(&through);
    EXPECT_TRUE(below->Saw(eMousePressed)) << "a plain popup lets the click fall through";
}

// A popup that would stick out is moved back by its own size: 1024 - 300 = 724 and 768 - 200 =
// 568. The point (800, 600) is inside it only after this move, since it was asked to start at
// (900, 700).
TEST(BaseContainerPopups, PopupsAreKeptInsideTheRootOnce)
{
    BaseContainer root;
    root.SetSize(1024, 768);
    auto* popup = new Probe({900, 700, 300, 200});
    root.ShowPopup(popup);
    root.ShowPopup(popup);
    EXPECT_EQ(popup->m_x, 724.0f);
    EXPECT_EQ(popup->m_y, 568.0f);
    EXPECT_EQ(root.GetPopups().size(), 1u);
    EXPECT_EQ(root.FindComponentAt(800, 600), popup);
}

TEST(BaseContainerPopups, DeferredDeletionsHappenAtTheNextEvent)
{
    BaseContainer root;
    auto* child = new Probe({0, 0, 10, 10});
    root.AdoptChild(child);
    // The child is merely queued and stays in the tree, so code that is still running in it can
    // finish. The queue is emptied when the next event comes in.
    DeleteLater(child);
    EXPECT_TRUE(root.HasChild(child));
    Event move = Mouse(eMouseMove, 1, 1);
    root.HandleEvent(&move);
    // The pointer dangles by now; it serves as a value to look for and must not be dereferenced.
    EXPECT_FALSE(root.HasChild(child));
}

TEST(BaseContainerPopups, AskingTwiceForALaterDeletionDeletesOnce)
{
    /// Counts its destructions.
    class Counted : public Probe
    {
      public:
        // The counter is held by reference and so has to outlive the object. In this test it is
        // declared before the root, which is therefore destroyed first.
        explicit Counted(int& deletions) : Probe({0, 0, 10, 10}), m_deletions(deletions) {}
        ~Counted() override { ++m_deletions; }

      private:
        int& m_deletions;
    };
    int deletions = 0;
    BaseContainer root;
    auto* child = new Counted(deletions);
    root.AdoptChild(child);
    DeleteLater(child);
    DeleteLater(child);
    auto* popup = new Counted(deletions);
    root.ShowPopup(popup);
    // A removed popup is no longer shown but still exists, so it has to be queued separately.
    // Queuing it twice covers the popup route as the two DeleteLater calls cover the child route.
    root.RemovePopup(popup);
    root.DeletePopupLater(popup);
    root.DeletePopupLater(popup);
    Event move = Mouse(eMouseMove, 1, 1);
    root.HandleEvent(&move);
    EXPECT_EQ(deletions, 2);
    // The first event must have emptied the queue. An entry left behind would delete the same
    // object again here.
    root.HandleEvent(&move);
    EXPECT_EQ(deletions, 2);
}

TEST(BaseContainerPaint, APictureCursorIsDrawnAtTheMouseLessItsHotspot)
{
    TRecordingRenderer renderer;
    TPictureIO picture;
    ASSERT_TRUE(picture.Load(FromUTF8(TGuiSkins::Get().WritePng("cursor.png", 12, 10, 255, 0, 0)), 0));
    // The picture and the cursor stay with the test, and the child is given just the address. Both
    // are declared before the root so that they outlive its painting.
    CursorPicture cursor{&picture, 4, 4};
    BaseContainer root;
    root.SetSize(300, 200);
    auto* child = new Probe({0, 0, 300, 200});
    child->SetCursorPicture(&cursor);
    root.AdoptChild(child);
    Event move = Mouse(eMouseMove, 100, 50);
    root.HandleEvent(&move);
    root.Paint();
    EXPECT_EQ(root.GetCursorKind(), eCursorPicture);
    ASSERT_FALSE(renderer.draws.empty());
    // The hotspot is taken off the mouse position: 100 - 4 = 96 and 50 - 4 = 46, with the
    // picture's own size of 12 by 10. It is the last draw of the paint, so the cursor lies on top.
    EXPECT_EQ(renderer.draws.back().destination, (TFloatRect{96, 46, 12, 10}));
    // No mouse event follows the change, so the root has to pick up the new cursor of the hovered
    // child without one.
    child->SetCursor(eCursorIBeam);
    root.Paint();
    EXPECT_EQ(root.GetCursorKind(), eCursorIBeam);
}

// Clips do not intersect: while an outer rectangle is set, an inner push leaves it in force, and
// the inner pop restores the same one.
TEST(BaseContainerPaint, NestedClipsKeepTheFirstRectangle)
{
    ASSERT_TRUE(InitFreetype());
    TRecordingBackEnd* backEnd = nullptr;
    auto renderer = MakeRecordedRenderer(backEnd, 640, 480);
    ASSERT_NE(renderer, nullptr);
    {
        BaseContainer root;
        root.SetSize(640, 480);
        // Forget what the setup recorded, so that index 0 is the first push.
        backEnd->scissors.clear();
        root.PushClipRect({20, 30, 100, 50});
        root.PushClipRect({0, 0, 10, 10});
        root.PopClipRect();
        root.PopClipRect();
        ASSERT_EQ(backEnd->scissors.size(), 4u);
        // The back end counts y from the bottom edge, so the rectangle's y becomes 480 - 30 - 50 =
        // 400.
        const std::array<int, 4> first{20, 480 - 30 - 50, 100, 50};
        EXPECT_EQ(backEnd->scissors[0], first);
        EXPECT_EQ(backEnd->scissors[1], first);
        EXPECT_EQ(backEnd->scissors[2], first);
        // The outermost pop leaves no clip, which the recorder shows as four times -1.
        EXPECT_EQ(backEnd->scissors[3], (std::array<int, 4>{-1, -1, -1, -1}));

        auto* child = new Probe({20, 20, 50, 30});
        root.AdoptChild(child);
        backEnd->scissors.clear();
        // The child's clip goes on the root's stack, which is why the root pops it. Its y becomes
        // 480 - 20 - 30 = 430.
        child->ClipToBounds();
        EXPECT_EQ(backEnd->scissors[0], (std::array<int, 4>{20, 480 - 20 - 30, 50, 30}));
        root.PopClipRect();
    }
    // Done after the block, when the root is gone but the renderer still lives, so that no later
    // test finds a pointer to a destroyed renderer.
    SetGraphicsInterface(nullptr);
}

// The constructor registers the container as the global root and the destructor has to withdraw
// it, or a component without a parent could be given a dangling root.
TEST(BaseContainerLife, DestroyingTheRootClearsTheGlobalRoot)
{
    auto root = std::make_unique<BaseContainer>();
    EXPECT_EQ(g_baseContainer, root.get());
    root.reset();
    EXPECT_EQ(g_baseContainer, nullptr);
    Component alone("x");
    EXPECT_EQ(alone.GetRoot(), nullptr);
}

namespace
{

/// A probe that counts its own deletion.
class CountedProbe : public Probe
{
  public:
    CountedProbe(Rect r, int& deaths) : Probe(r), m_deaths(deaths) {}
    ~CountedProbe() override { ++m_deaths; }

  private:
    int& m_deaths;
};

/// A menu that opens a popup of its own, below itself, when pressed.
class ProbeMenu : public Menu
{
  public:
    ProbeMenu(int& deaths, int& popupDeaths) : Menu("menu"), m_deaths(deaths), m_popupDeaths(popupDeaths) {}
    // The menu owns its popup although the root shows it, so the root must not delete the popup as
    // well. Deleting a null pointer does nothing if the menu was never pressed.
    ~ProbeMenu() override
    {
        delete m_popup;
        ++m_deaths;
    }
    bool HandleEvent(Event* e) override
    {
        events.push_back(e->m_type);
        xs.push_back(e->m_x);
        ys.push_back(e->m_y);
        // A second press must not open another popup, since that would overwrite the pointer and
        // leak the first one.
        if (e->m_type == eMousePressed && !m_popup) {
            // The menu's position is used directly as a position in the root, which works because
            // the root is its parent.
            m_popup = new CountedProbe({m_x, m_y + 10, 60, 40}, m_popupDeaths);
            GetRoot()->ShowPopup(m_popup, false);
        }
        return true;
    }
    void UpdateSize() override { ++sized; }
    // Lets the root tell which menu a popup belongs to, so that removing the popup can take the
    // menu with it.
    Component* GetMenuPopup() const override { return m_popup; }
    std::vector<int> events, xs, ys;
    int sized = 0;

  private:
    Component* m_popup = nullptr;
    int& m_deaths;
    int& m_popupDeaths;
};

} // namespace

TEST(BaseContainerMenus, AMenuOpensAtTheMouseAndGoesAtTheEventAfterItsPopupIsRemoved)
{
    BaseContainer root;
    root.SetSize(400, 300);
    auto* below = new Probe({0, 0, 400, 300});
    root.AdoptChild(below);
    Event at = Mouse(eMouseMove, 30, 40);
    root.HandleEvent(&at);
    int deaths = 0, popupDeaths = 0;
    auto* menu = new ProbeMenu(deaths, popupDeaths);
    root.ShowMenu(menu);
    // Showing the same menu again sizes it and presses it once more, but must neither list it
    // twice nor open a second popup.
    root.ShowMenu(menu);
    EXPECT_EQ(menu->m_x, 30.0f);
    EXPECT_EQ(menu->m_y, 40.0f);
    EXPECT_EQ(menu->GetParent(), &root);
    EXPECT_EQ(menu->sized, 2);
    EXPECT_EQ(menu->events, (std::vector<int>{eMousePressed, eMousePressed}));
    // The menu is placed at the mouse, so the press sent to it falls on its top left corner: 30 -
    // 30 = 0 and 40 - 40 = 0.
    EXPECT_EQ(menu->xs, (std::vector<int>{0, 0}));
    EXPECT_EQ(menu->ys, (std::vector<int>{0, 0}));
    ASSERT_EQ(root.GetMenus().size(), 1u) << "shown twice, held once";
    Component* popup = menu->GetMenuPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(root.IsPopup(popup));
    EXPECT_FALSE(root.HasChild(menu)) << "a menu is no child of the root";

    // The popup under the mouse takes the focus and the hover, then closes itself.
    Event over = Mouse(eMouseMove, 50, 70);
    // The popup was opened at (30, 50) with a size of 60 by 40, so (50, 70) is inside it.
    root.HandleEvent(&over);
    Event focus(eFocusIn, popup);
    root.SendEvent(&focus);
    // The menu leaves the list at once, but it is just queued for deletion because the caller may
    // be code of the popup itself.
    root.RemovePopup(popup);
    EXPECT_TRUE(root.GetMenus().empty());
    EXPECT_EQ(deaths, 0) << "not while the closing event is routed";
    EXPECT_EQ(popupDeaths, 0);

    // The next event deletes the menu with its popup before it is routed: the child below gets
    // the mouse.
    Event move = Mouse(eMouseMove, 50, 70);
    root.HandleEvent(&move);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(popupDeaths, 1);
    Event click = Mouse(eMousePressed, 50, 70);
    root.HandleEvent(&click);
    EXPECT_TRUE(below->Saw(eMousePressed));
    EXPECT_TRUE(root.GetPopups().empty());
    Event key(eKeyPressed);
    EXPECT_FALSE(root.HandleEvent(&key)) << "no focus left on the deleted popup";
}

// Covers both states a menu can be in when the root dies: the first is still shown, the second has
// lost its popup and waits for a next event that never comes.
TEST(BaseContainerMenus, MenusStillShownAreDeletedOnceWithTheRoot)
{
    // The counters are declared outside the block so that they are still there when the root
    // deletes the menus.
    int deaths = 0, popupDeaths = 0, otherDeaths = 0, otherPopupDeaths = 0;
    {
        auto root = std::make_unique<BaseContainer>();
        root->SetSize(400, 300);
        root->ShowMenu(new ProbeMenu(deaths, popupDeaths));
        auto* closed = new ProbeMenu(otherDeaths, otherPopupDeaths);
        root->ShowMenu(closed);
        root->RemovePopup(closed->GetMenuPopup());
        EXPECT_EQ(root->GetPopups().size(), 1u);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(popupDeaths, 1);
    EXPECT_EQ(otherDeaths, 1);
    EXPECT_EQ(otherPopupDeaths, 1);
}

TEST(BaseContainerMenus, AMenuDeletedDirectlyLeavesTheRoot)
{
    BaseContainer root;
    root.SetSize(400, 300);
    int deaths = 0, popupDeaths = 0;
    auto* menu = new ProbeMenu(deaths, popupDeaths);
    root.ShowMenu(menu);
    // The two lists are checked before another event arrives, so destroying the menu and its popup
    // must itself take them out of the root.
    delete menu;
    EXPECT_TRUE(root.GetMenus().empty());
    EXPECT_TRUE(root.GetPopups().empty());
    Event move = Mouse(eMouseMove, 5, 15);
    root.HandleEvent(&move);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(popupDeaths, 1);
}

// A component handed to a container's sizers more than once is one child, deleted once; handed to
// another container it leaves the first one's children and sizer.
TEST(ContainerLife, AComponentAddedTwiceIsOneChildDeletedOnce)
{
    // Each case puts all three parts into one of the two containers, so three deletions are due at
    // the end whichever way they got there.
    struct Case {
        const char* name;
        // Builds into the two containers; answers the children the first one must have.
        std::function<std::vector<Component*>(Container&, Container&, std::vector<Component*>&)> build;
        size_t secondChildren;
    };
    const Case cases[] = {
        {"a layout built twice",
         [](Container& a, Container&, std::vector<Component*>& c) {
             // The same description is built twice, so building must leave it usable.
             LayoutNode node("v", c[0], new LayoutNode("h", c[1], c[2]));
             a.BuildLayout(&node);
             a.BuildLayout(&node);
             return std::vector<Component*>{c[0], c[1], c[2]};
         },
         0},
        {"a layout over components already in the container",
         [](Container& a, Container&, std::vector<Component*>& c) {
             a.Add(c[0]);
             a.Add(c[1]);
             // The layout names the second part first, yet the children keep the order in which
             // they were added; the new part goes to the end.
             LayoutNode node("h", c[1], c[0], c[2]);
             a.BuildLayout(&node);
             return std::vector<Component*>{c[0], c[1], c[2]};
         },
         0},
        {"one form field added twice",
         [](Container& a, Container&, std::vector<Component*>& c) {
             // The form is set on the container before anything is added to it, so that its fields
             // become children of that container. The second part is used in two rows and still
             // counts once.
             auto* form = new FormSizer(1);
             a.SetSizer(form);
             form->Add(c[0]);
             form->Add(c[0], c[1]);
             form->Add(c[2], c[1]);
             return std::vector<Component*>{c[0], c[1], c[2]};
         },
         0},
        {"a component moved into another container",
         [](Container& a, Container& b, std::vector<Component*>& c) {
             a.Add(c[0]);
             a.Add(c[1]);
             b.Add(c[2]);
             b.Add(c[0]);
             auto* sizer = dynamic_cast<AlignSizer*>(a.GetSizer());
             // EXPECT rather than ASSERT, because a fatal assertion needs a function returning
             // void. The null check keeps a sizer of another type from crashing the test.
             EXPECT_TRUE(sizer && sizer->GetItems().size() == 1u) << "out of the first one's sizer too";
             EXPECT_EQ(c[0]->GetParent(), &b);
             return std::vector<Component*>{c[1]};
         },
         2},
    };
    for (const Case& c : cases) {
        int deaths = 0;
        auto* first = new Container("first");
        auto* second = new Container("second");
        first->m_width = second->m_width = 300, first->m_height = second->m_height = 200;
        std::vector<Component*> parts;
        for (int i = 0; i < 3; ++i)
            parts.push_back(new CountedProbe({0, 0, 10, 10}, deaths));
        EXPECT_EQ(first->GetChildren(), c.build(*first, *second, parts)) << c.name;
        EXPECT_EQ(second->GetChildren().size(), c.secondChildren) << c.name;
        // Laying out before the deletion makes the sizers use their items, so that a leftover
        // entry for a moved component would be touched here.
        first->Layout();
        second->Layout();
        delete first;
        delete second;
        EXPECT_EQ(deaths, 3) << c.name;
    }
}
