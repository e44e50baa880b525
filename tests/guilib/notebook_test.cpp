// Notebooks switch pages with their tab strip, tab buttons size themselves to their
// titles, switchable holders replace their content, and layout descriptions build
// sizers, notebooks and pages.
#include "guilib/notebook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "guilib/baseContainer.h"
#include "guilib/layoutDescription.h"
#include "guilib/sizer.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/tweens.h"
#include "support/recordingrenderer.h"

namespace
{

// Tab titles are measured with a real font. If it is not at this path, SetUp fails its assertion
// and the test body does not run.
const char* const kNotebookMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

/// Records what reaches it into a log shared with the test; counts its destruction.
class PageProbe : public Component
{
  public:
    // The log and the counter may both be null, and each use checks for that. Neither belongs to
    // the probe, so both must outlive it; in the tests below they are declared before the
    // containers.
    PageProbe(std::vector<std::string>* log, const char* name, int* destroyed = nullptr)
        : Component(name), m_log(log), m_destroyed(destroyed)
    {
    }
    ~PageProbe() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    // The position is kept just as it arrives, so tests can see how the parents shifted it.
    // Returning true makes the probe consume each event that reaches it.
    bool HandleEvent(Event* e) override
    {
        if (m_log)
            m_log->push_back(m_name + " event " + std::to_string(e->m_type));
        lastX = e->m_x, lastY = e->m_y, lastType = e->m_type;
        return true;
    }
    void Layout() override
    {
        if (m_log)
            m_log->push_back(m_name + " layout");
    }
    // The size is stored without a call to Layout, so a "layout" entry in the log means that
    // someone called Layout itself.
    void SetSize(int w, int h) override { m_width = float(w), m_height = float(h); }
    // Painting draws nothing and just notes the origin, which tells both where the probe was
    // placed and how many times it was painted.
    void Paint() override { paintedAt.push_back(g_origin); }

    std::vector<Vec2> paintedAt;
    int lastX = -1, lastY = -1, lastType = -1;

  private:
    std::vector<std::string>* m_log;
    int* m_destroyed;
};

Event NotebookMouse(int type, int x, int y)
{
    const bool none[5] = {};
    return Event(type, x, y, none, 0, false, false, false, false);
}

// FreeType is started once for the whole suite, but the default font is global and is loaded and
// released around each test. A test may therefore reload it at another size without affecting the
// next one.
class NotebookTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        GetStyleSheet().Clear();
        ASSERT_TRUE(
            GetGuiDefaultFont().LoadFont(FromUTF8(kNotebookMono), 12.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    }
    void TearDown() override { GetGuiDefaultFont().ReleaseResources(); }
    // Sends move, press and release through the root, as a real click would. The events thus pass
    // through the container's own routing and arrive in the coordinates of the component they hit.
    void Click(BaseContainer& root, int x, int y)
    {
        Event move = NotebookMouse(eMouseMove, x, y);
        root.HandleEvent(&move);
        Event press = NotebookMouse(eMousePressed, x, y);
        root.HandleEvent(&press);
        Event release = NotebookMouse(eMouseReleased, x, y);
        root.HandleEvent(&release);
    }
    TRecordingRenderer m_renderer;
};

} // namespace

TEST_F(NotebookTest, PagesFillTheAreaBelowTheStrip)
{
    Notebook notebook;
    notebook.SetBounds({0, 0, 300, 200});
    auto* first = new PageProbe(nullptr, "first");
    auto* second = new PageProbe(nullptr, "second");
    notebook.AddPage("One", first);
    notebook.AddPage("Two", second);
    // No Layout call has been made yet, so AddPage itself must size the page: 200 less the
    // 25-pixel strip leaves 175.
    EXPECT_EQ(first->GetSize().x, 300.0f);
    EXPECT_EQ(first->GetSize().y, 175.0f);
    EXPECT_EQ(first->GetParent(), nullptr) << "pages get no parent";
    // The half pixel tests the rounding: 225.5 less 25 is 200.5, and the page gets whole pixels,
    // 200. The loop checks both pages, since the hidden one must be resized too.
    notebook.SetBounds({0, 0, 400, 225.5f});
    notebook.Layout();
    for (PageProbe* page : {first, second}) {
        EXPECT_EQ(page->GetSize().x, 400.0f);
        EXPECT_EQ(page->GetSize().y, 200.0f);
    }
    EXPECT_EQ(notebook.GetTabBar().GetSize().x, 400.0f);
    EXPECT_EQ(notebook.GetTabBar().GetSize().y, 25.0f);
    EXPECT_EQ(notebook.GetTabBar().GetChildren().size(), 2u);
    EXPECT_TRUE(notebook.GetChildren().empty()) << "neither strip nor pages are children";
}

TEST_F(NotebookTest, ClickingATabShowsItsPageAndPageEventsComeBelowTheStrip)
{
    BaseContainer root;
    root.SetSize(300, 200);
    auto* notebook = new Notebook;
    root.Add(notebook);
    auto* first = new PageProbe(nullptr, "first");
    auto* second = new PageProbe(nullptr, "second");
    notebook->AddPage("First", first);
    notebook->AddPage("Second", second);
    root.Layout();
    // The notebook fills the root from its corner, so the click positions below mean the same in
    // both.
    ASSERT_EQ(notebook->GetRect(), (Rect{0, 0, 300, 200}));
    const auto& tabs = notebook->GetTabBar().GetChildren();
    ASSERT_EQ(tabs.size(), 2u);
    ASSERT_GT(tabs[1]->m_x, tabs[0]->m_x);

    // Two pixels in from the tab's left edge and y = 5 lie inside the 25-pixel strip, whatever
    // width the titles give the tabs.
    Click(root, int(tabs[1]->m_x) + 2, 5);
    EXPECT_EQ(notebook->m_currentPage, 1);
    EXPECT_EQ(notebook->GetTabBar().m_selected, 1);
    EXPECT_FALSE(static_cast<TabButton*>(tabs[1])->m_selected) << "nothing marks the tab";
    // Clears what the first page may have received earlier, so the check below speaks for the next
    // click alone.
    first->lastType = -1;

    Click(root, 10, 30);
    EXPECT_EQ(second->lastType, eMouseReleased);
    // The page keeps x but sees y without the strip: 30 less 25 is 5.
    EXPECT_EQ(second->lastX, 10);
    EXPECT_EQ(second->lastY, 5);
    EXPECT_EQ(first->lastType, -1) << "hidden pages get nothing";

    Click(root, int(tabs[0]->m_x) + 2, 5);
    EXPECT_EQ(notebook->m_currentPage, 0);
    EXPECT_EQ(notebook->GetTabBar().m_selected, 0);
}

// Painting moves the global origin down by the strip for the page, 9 + 25 = 34, and must put it
// back afterwards, or whatever is painted next would be shifted.
TEST_F(NotebookTest, PaintingLeavesTheOriginAndAnEmptyNotebookAnswersFalse)
{
    Notebook notebook;
    notebook.SetBounds({0, 0, 300, 200});
    auto* page = new PageProbe(nullptr, "page");
    notebook.AddPage("Page", page);
    g_origin = {7, 9};
    notebook.Paint();
    EXPECT_EQ(g_origin.x, 7.0f);
    EXPECT_EQ(g_origin.y, 9.0f);
    ASSERT_EQ(page->paintedAt.size(), 1u);
    EXPECT_EQ(page->paintedAt[0].y, 34.0f);
    // Index 3 is past the one page, so painting must check it before using it; the page's paint
    // count stays at one.
    notebook.SetCurrentPage(3);
    notebook.Paint();
    EXPECT_EQ(page->paintedAt.size(), 1u) << "an index beyond the pages shows the strip only";
    g_origin = {};

    Notebook empty;
    empty.SetBounds({0, 0, 100, 100});
    Event press = NotebookMouse(eMousePressed, 5, 50);
    // A press at y = 50 is below the strip, and with no page there is nobody to take it, so the
    // notebook reports it as not handled.
    EXPECT_FALSE(empty.HandleEvent(&press));
    empty.Paint();
}

// Pages have no parent, so the notebook itself must delete them. Deleting it while it is still in
// the root must also remove it from the root's children; otherwise the root would be left with a
// dangling pointer at the end of the block.
TEST_F(NotebookTest, DestroyingANotebookFreesItsPagesOnce)
{
    int destroyed = 0;
    {
        BaseContainer root;
        root.SetSize(300, 200);
        auto* notebook = new Notebook;
        root.Add(notebook);
        notebook->AddPage("a", new PageProbe(nullptr, "a", &destroyed));
        notebook->AddPage("b", new PageProbe(nullptr, "b", &destroyed));
        delete notebook;
        EXPECT_EQ(destroyed, 2);
        EXPECT_TRUE(root.GetChildren().empty());
    }
    EXPECT_EQ(destroyed, 2);
}

TEST_F(NotebookTest, TabButtonIsExactlyItsTitleAndPaddings)
{
    // A size at which four monospaced letters measure 52 pixels.
    TFreetypeFont& font = GetGuiDefaultFont();
    bool found = false;
    // Tries sizes from 14 to 30 until four letters measure 52, which is 13 pixels each. The
    // assertion after the loop stops the test if no size fits, since the widths below depend on
    // it.
    for (float size = 14.0f; size <= 30.0f && !found; size += 1.0f) {
        font.ReleaseResources();
        ASSERT_TRUE(font.LoadFont(FromUTF8(kNotebookMono), size, 0xFFFFFF, false, 0, 0, false, wxPoint()));
        found = font.GetTextWidthString("Tabs") == 52;
    }
    ASSERT_TRUE(found);
    TabButton button("Tabs", "notebookButton", [](int) {});
    // The width is 52 + 4 + 4 = 60 and the height is the line height plus 3 + 3. Minimum and
    // maximum must be equal, so that a sizer can neither stretch nor squeeze the button.
    button.m_paddingLeft = button.m_paddingRight = 4;
    button.m_paddingTop = button.m_paddingBottom = 3;
    button.UpdateSize();
    EXPECT_EQ(button.GetMaxSize().x, 60.0f);
    EXPECT_EQ(button.GetMinSize().x, 60.0f);
    EXPECT_EQ(button.GetMaxSize().y, float(font.GetLineHeight() + 6));
    EXPECT_EQ(button.GetMinSize().y, float(font.GetLineHeight() + 6));

    TabBar bar(0, "tabs", "tab");
    EXPECT_EQ(bar.GetMaxSize().y, 23.0f);
    // With no buttons there is nothing to measure, so the starting thickness of 23 must survive
    // the update instead of dropping to 0.
    bar.UpdateSize();
    EXPECT_EQ(bar.GetMaxSize().y, 23.0f) << "nothing without buttons";
    auto* tab = new TabButton("Tabs", "tab", [](int) {});
    // The bar's height must take in the tab's margins as well as its padding: the line, 3 above
    // the text, and 2 + 2 outside. Along its length the bar stays unlimited so that it can fill
    // the notebook.
    tab->m_paddingTop = 3;
    tab->m_marginTop = tab->m_marginBottom = 2;
    bar.AddTab(tab);
    bar.UpdateSize();
    EXPECT_EQ(bar.GetMaxSize().x, kGuiUnlimited);
    EXPECT_EQ(bar.GetMaxSize().y, float(font.GetLineHeight() + 3 + 4));
    // With orientation 1 the bar runs downwards, so the 23 limits its width instead of its height.
    TabBar column(1, "tabs", "tab");
    EXPECT_EQ(column.GetMaxSize().x, 23.0f);
}

// Each event is answered with true, but just the two presses call the callback; the release
// between them and the key do not. Both report 0, as the button has been added to no bar. The
// added listener hears nothing, because the button handles events itself.
TEST_F(NotebookTest, TabButtonsReportEveryPressAndConsumeEverything)
{
    std::vector<int> clicks;
    TabButton button("x", "tab", [&clicks](int v) { clicks.push_back(v); });
    bool listened = false;
    button.AddListener(-1, [&listened](Event*) { return listened = true; });
    for (int type : {eMousePressed, eMouseReleased, eMousePressed, eKeyPressed}) {
        Event e(type);
        EXPECT_TRUE(button.HandleEvent(&e));
    }
    EXPECT_EQ(clicks, (std::vector<int>{0, 0}));
    EXPECT_FALSE(listened);
}

TEST_F(NotebookTest, SwitchTakesTheFocusThenLaysOutAndDeletesTheOldContentLater)
{
    std::vector<std::string> log;
    int oldDestroyed = 0;
    BaseContainer root;
    root.SetSize(200, 100);
    auto* focused = new PageProbe(&log, "focused");
    focused->SetBounds({0, 0, 10, 10});
    root.AdoptChild(focused);
    auto* holder = new SwitchableComponent(new PageProbe(&log, "old", &oldDestroyed));
    // Without a size limit the sizer can stretch the holder, and the content must then take the
    // same rectangle.
    holder->m_maxSize = {kGuiUnlimited, kGuiUnlimited};
    root.SetSizer(new AlignSizer(0));
    static_cast<AlignSizer*>(root.GetSizer())->Add(holder);
    root.Layout();
    EXPECT_EQ(holder->GetContent()->GetParent(), &root) << "the content answers to the holder's parent";
    EXPECT_EQ(holder->GetContent()->GetRect(), holder->GetRect());
    focused->RequestFocus();
    ASSERT_EQ(root.GetFocused(), focused);

    // The switch tween is shared by all holders. It is run to its end first, so that a time of 0
    // after the switch proves a restart and not a tween that was still fresh.
    SwitchableComponent::GetSwitchTween().Update(1.0f);
    ASSERT_TRUE(SwitchableComponent::GetSwitchTween().IsFinished());
    // Drops the entries from the first layout and from taking the focus, so the log starts with
    // what Switch causes.
    log.clear();
    auto* fresh = new PageProbe(&log, "new");
    holder->Switch(fresh);
    ASSERT_GE(log.size(), 2u);
    // Focus must be taken away before anything else, while the focused component can still react
    // to losing it; the layout of the new content comes after.
    EXPECT_EQ(log[0], "focused event " + std::to_string(eFocusOut));
    EXPECT_NE(std::find(log.begin(), log.end(), "new layout"), log.end());
    EXPECT_EQ(root.GetFocused(), nullptr);
    EXPECT_EQ(holder->GetContent(), fresh);
    EXPECT_EQ(fresh->GetRect(), holder->GetRect());
    EXPECT_EQ(SwitchableComponent::GetSwitchTween().m_time, 0.0) << "the tween starts again";
    // Switch may be called while the old content is still handling an event, so deleting it at
    // once could free an object in use. It waits for the next event that the root receives.
    EXPECT_EQ(oldDestroyed, 0) << "not before the next input event";
    Event move = NotebookMouse(eMouseMove, 150, 50);
    root.HandleEvent(&move);
    EXPECT_EQ(oldDestroyed, 1);

    // Everything else goes straight to the content.
    EXPECT_EQ(holder->FindComponentAt(1, 1), fresh);
    // The holder passes the origin on unchanged: the content is painted at x = 4, with no offset
    // added a second time.
    g_origin = {4, 5};
    holder->Paint();
    g_origin = {};
    ASSERT_EQ(fresh->paintedAt.size(), 1u);
    EXPECT_EQ(fresh->paintedAt[0].x, 4.0f);
}

// Without a check for the same content, Switch would set aside the component it still shows, and
// the next input event would delete it. The move below is that event, and the content must survive
// it and receive it.
TEST_F(NotebookTest, SwitchToTheContentItHoldsChangesNothing)
{
    std::vector<std::string> log;
    int destroyed = 0;
    BaseContainer root;
    root.SetSize(200, 100);
    auto* focused = new PageProbe(&log, "focused");
    focused->SetBounds({0, 0, 10, 10});
    root.AdoptChild(focused);
    auto* content = new PageProbe(&log, "content", &destroyed);
    auto* holder = new SwitchableComponent(content);
    holder->m_maxSize = {kGuiUnlimited, kGuiUnlimited};
    root.SetSizer(new AlignSizer(0));
    static_cast<AlignSizer*>(root.GetSizer())->Add(holder);
    root.Layout();
    focused->RequestFocus();
    log.clear();

    holder->Switch(content);
    EXPECT_TRUE(log.empty()) << "no focus taken, no layout: " << (log.empty() ? "" : log[0]);
    EXPECT_EQ(root.GetFocused(), focused);
    Event move = NotebookMouse(eMouseMove, 150, 50);
    root.HandleEvent(&move);
    EXPECT_EQ(destroyed, 0) << "the content shown stays alive";
    ASSERT_EQ(holder->GetContent(), content);
    EXPECT_EQ(content->lastType, eMouseMove) << "events still reach it";
    // The content sees the position relative to the holder, so the holder's x is taken off the
    // 150.
    EXPECT_EQ(content->lastX, 150 - int(holder->m_x));
}

TEST(LayoutDescription, ColumnsRowsAndUnknownNames)
{
    Container holder("holder");
    holder.m_width = 200, holder.m_height = 100;
    auto* c = new Component("c");
    auto* c2 = new Component("c2");
    auto* c3 = new Component("c3");
    // The outer node is on the stack and the inner one is handed to it with new; no delete
    // follows, because nodes own their inner nodes.
    LayoutNode column("v", c, new LayoutNode("h", c2, c3));
    holder.BuildLayout(&column);
    auto* sizer = dynamic_cast<AlignSizer*>(holder.GetSizer());
    ASSERT_NE(sizer, nullptr);
    ASSERT_EQ(sizer->GetItems().size(), 2u);
    EXPECT_EQ(sizer->GetItems()[0].component, c);
    auto* row = dynamic_cast<AlignSizer*>(sizer->GetItems()[1].sizer);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->GetItems().size(), 2u);
    holder.Layout();
    // The column halves the height of 100, so c gets 50 and the row gets 50. The row then halves
    // the width of 200 between c2 and c3, which both start at y = 50.
    EXPECT_EQ(c->GetRect(), (Rect{0, 0, 200, 50}));
    EXPECT_EQ(c2->GetRect(), (Rect{0, 50, 100, 50}));
    EXPECT_EQ(c3->GetRect(), (Rect{100, 50, 100, 50}));
    // The nested row is a sizer and not a component, so all three components become direct
    // children of the holder, in the order of the description.
    EXPECT_EQ(holder.GetChildren(), (std::vector<Component*>{c, c2, c3}));

    Container other("other");
    LayoutNode unknown("x", new Component("lost"));
    other.BuildLayout(&unknown);
    EXPECT_EQ(other.GetSizer(), nullptr);
    EXPECT_TRUE(other.GetChildren().empty());
    // An unknown node name builds nothing, so no container took the component over. The node does
    // not delete components either, which leaves that to the test.
    delete unknown.GetItems()[0].GetComponent();
}

TEST(LayoutDescription, NotebookNodesMakeTitledPages)
{
    Container holder("holder");
    holder.m_width = 300, holder.m_height = 200;
    auto* a = new Component("a");
    auto* b = new Component("b");
    auto* c = new Component("c");
    // Each inner node's name becomes a tab title. Its content may be a bare component or another
    // node, and the second page lays its two out side by side.
    LayoutNode description("notebook", new LayoutNode("First", a), new LayoutNode("Second", new LayoutNode("h", b, c)));
    holder.BuildLayout(&description);
    ASSERT_EQ(holder.GetChildren().size(), 1u);
    auto* notebook = dynamic_cast<Notebook*>(holder.GetChildren()[0]);
    ASSERT_NE(notebook, nullptr);
    const auto& tabs = notebook->GetTabBar().GetChildren();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(static_cast<TabButton*>(tabs[0])->GetTitle(), "First");
    EXPECT_EQ(static_cast<TabButton*>(tabs[1])->GetTitle(), "Second");
    ASSERT_EQ(notebook->GetPages().size(), 2u);
    for (Component* page : notebook->GetPages())
        EXPECT_EQ(page->GetName(), "tab");
    auto* first = static_cast<Container*>(notebook->GetPages()[0]);
    auto* second = static_cast<Container*>(notebook->GetPages()[1]);
    EXPECT_EQ(first->GetChildren(), (std::vector<Component*>{a}));
    EXPECT_EQ(second->GetChildren(), (std::vector<Component*>{b, c}));
    holder.Layout();
    EXPECT_EQ(notebook->GetRect(), (Rect{0, 0, 300, 200}));
    // The rectangles are relative to the page, so they start at y = 0 and not at 25. The page is
    // 175 high, and its width of 300 is split into 150 each.
    EXPECT_EQ(b->GetRect(), (Rect{0, 0, 150, 175}));
    EXPECT_EQ(c->GetRect(), (Rect{150, 0, 150, 175}));
}

// Moving must empty the source: if both items kept the node, both destructors would delete it. The
// component c is on the stack, so neither items nor nodes may delete components. Kind 1 marks a
// node and kind 0 a component.
TEST(LayoutDescription, ItemsMoveAndNodesOwnTheirNodes)
{
    Component c("c");
    LayoutItem node(new LayoutNode("h", &c));
    EXPECT_EQ(node.GetKind(), 1);
    LayoutItem moved(std::move(node));
    EXPECT_EQ(moved.GetKind(), 1);
    EXPECT_EQ(node.GetNode(), nullptr);
    EXPECT_EQ(node.GetComponent(), nullptr);
    LayoutItem component(&c);
    EXPECT_EQ(component.GetKind(), 0);
    EXPECT_EQ(component.GetComponent(), &c);
    LayoutItem empty;
    EXPECT_EQ(empty.GetComponent(), nullptr);
}
