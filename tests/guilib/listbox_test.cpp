// List boxes over data providers: selection by clicks and keys, drags that move
// rows, sizing, in-place editing and check lists; radio-button groups and check
// boxes; the plain providers.
#include "guilib/listBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "guilib/checkBox.h"
#include "guilib/dataProvider.h"
#include "qjcommon/freetypeFont.h"
#include "support/recordingrenderer.h"

namespace
{

// The helper takes shift before ctrl, while the Event constructor takes ctrl before shift, so the
// two are swapped on the way through. Of the five button flags, just the first, the left button,
// can be set; it tells a drag from a plain hover.
Event ListMouse(int type, int x, int y, bool left = false, bool shift = false, bool ctrl = false)
{
    bool buttons[5] = {};
    buttons[0] = left;
    return Event(type, x, y, buttons, 0, ctrl, shift, false, false);
}

/// A string list that records the moves it is asked for.
class RecordingList : public StringListProvider
{
  public:
    // The pair is logged before the base class reorders the rows, so the log holds the indices
    // exactly as the list box passed them, and the rows still move as they would in a plain list.
    void MoveItem(unsigned from, unsigned to) override
    {
        moves.emplace_back(from, to);
        StringListProvider::MoveItem(from, to);
    }
    void OnSelectionChanged(const std::vector<unsigned>& selection) override
    {
        selections.push_back(selection);
        StringListProvider::OnSelectionChanged(selection);
    }
    std::vector<std::pair<unsigned, unsigned>> moves;
    std::vector<std::vector<unsigned>> selections;
};

// Members are built in declaration order: the font and the list must exist before the box, whose
// initializer takes the list. They also go in reverse order, so the font that the item style
// points to outlives the box. No test deletes m_list itself.
class ListBoxTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The style sheet is global, so styles left by an earlier test would otherwise change the
        // row heights that the pixel positions below rely on.
        GetStyleSheet().Clear();
        for (const char* text : {"a", "b", "c", "d", "e", "f"})
            m_list->Add(text);
        m_box.SetBounds({0, 0, 200, 200});
        m_box.GetItemStyle().m_font = &m_font;
    }
    // Rows are 16 pixels high with the 16-pixel font and no padding. The 5 lands inside the row
    // instead of on its edge: row 2 gives 37, within 32 to 47.
    int Y(int row) const { return row * 16 + 5; }
    // Plays a whole drag: press on one row, move with the left button held, then release with no
    // button held. The target may lie past the last row, which is how a drop outside the rows is
    // tested.
    void Drag(int from, int to)
    {
        Event press = ListMouse(eMousePressed, 50, Y(from), true);
        m_box.HandleEvent(&press);
        Event move = ListMouse(eMouseMove, 50, Y(to), true);
        m_box.HandleEvent(&move);
        Event release = ListMouse(eMouseReleased, 50, Y(to));
        m_box.HandleEvent(&release);
    }

    TFreetypeFont m_font{16};
    RecordingList* m_list = new RecordingList;
    ListBox m_box{m_list};
};

} // namespace

// The first click selects 2. The shift click on 5 toggles 3, 4 and 5 but leaves row 2 alone, since
// toggling it too would deselect it. The control click then takes 3 out and keeps the rest.
TEST_F(ListBoxTest, ShiftClickTogglesTheRowsUpToTheClickedOne)
{
    Event first = ListMouse(eMousePressed, 50, Y(2));
    m_box.HandleEvent(&first);
    EXPECT_EQ(m_box.GetSelection(), (std::vector<unsigned>{2}));
    Event shift = ListMouse(eMousePressed, 50, Y(5), false, true);
    m_box.HandleEvent(&shift);
    EXPECT_EQ(m_box.GetSelection(), (std::vector<unsigned>{2, 3, 4, 5}));
    Event ctrl = ListMouse(eMousePressed, 50, Y(3), false, false, true);
    m_box.HandleEvent(&ctrl);
    EXPECT_EQ(m_box.GetSelection(), (std::vector<unsigned>{2, 4, 5}));
    // The provider must hear of the same selection that the box reports, so its last notification
    // is compared with the box's final state.
    EXPECT_EQ(m_list->selections.back(), (std::vector<unsigned>{2, 4, 5}));
}

// Row 1 (b) is dropped on row 4 (e) and must land just before it. The target index counts the rows
// after b has been taken out, so e then sits at 3 and the move is 1 to 3, not 1 to 4. The
// selection follows the moved row.
TEST_F(ListBoxTest, DraggingOneRowMovesItBeforeTheHoveredRow)
{
    Drag(1, 4);
    ASSERT_EQ(m_list->moves.size(), 1u);
    EXPECT_EQ(m_list->moves[0], (std::pair<unsigned, unsigned>{1, 3}));
    EXPECT_EQ(m_list->m_items, (std::vector<std::string>{"a", "c", "d", "b", "e", "f"}));
    EXPECT_EQ(m_box.GetSelection(), (std::vector<unsigned>{3}));
}

TEST_F(ListBoxTest, DraggingSeveralRowsKeepsTheirOrderAndSelectsEachOnce)
{
    // Each case names the rows to select, the row to drop them on, the order expected as one
    // string, and the selection afterwards.
    struct Case {
        std::vector<unsigned> selected;
        int onto;
        std::string result;
        std::vector<unsigned> selection;
    };
    // The cases cover a block moving down, separate rows moving down and separate rows moving up.
    // In the second, a and c land before e: taking them out leaves b, d, e, f, so they end at 2
    // and 3. In the third, d and f land before b, at 1 and 2.
    const std::vector<Case> cases = {
        {{0, 1}, 3, "cabdef", {1, 2}},
        {{0, 2}, 4, "bdacef", {2, 3}},
        {{3, 5}, 1, "adfbce", {1, 2}},
    };
    for (const Case& c : cases) {
        // The previous case left the rows reordered and selected, so both are reset before the
        // next one.
        m_list->SetItems({"a", "b", "c", "d", "e", "f"});
        m_box.ClearSelection();
        for (unsigned row : c.selected)
            m_box.ToggleSelect(int(row), false);
        // A press on a selected row with Control would deselect it: drag from the first one after selecting.
        Event move = ListMouse(eMouseMove, 50, Y(int(c.selected[0])));
        // This move has no button held and just places the pointer on the first selected row. The
        // next one has the left button down, and that turns it into a drag from here.
        m_box.HandleEvent(&move);
        Event drag = ListMouse(eMouseMove, 50, Y(c.onto), true);
        m_box.HandleEvent(&drag);
        Event release = ListMouse(eMouseReleased, 50, Y(c.onto));
        m_box.HandleEvent(&release);
        std::string order;
        for (const std::string& item : m_list->m_items)
            order += item;
        EXPECT_EQ(order, c.result);
        EXPECT_EQ(m_box.GetSelection(), c.selection) << c.result;
    }
}

// Row 30 gives y = 485, below the six rows, which end at 96, and below the box, which is 200 high.
// With no row under the pointer there is no place to insert, so the provider must not be asked for
// a move.
TEST_F(ListBoxTest, ReleasingOutsideTheRowsMovesNothing)
{
    Drag(1, 30);
    EXPECT_TRUE(m_list->moves.empty());
}

TEST_F(ListBoxTest, TenRowsGiveTheirHeightWithPaddings)
{
    // The six rows from SetUp must go first, or the height would be that of sixteen rows.
    m_list->Clear();
    for (int i = 0; i < 10; ++i)
        m_list->Add("row");
    m_box.GetItemStyle().m_paddingTop = 2;
    m_box.GetItemStyle().m_paddingBottom = 2;
    m_box.UpdateSize();
    // A row is 16 plus 2 above and 2 below, so ten rows take 200. The expected 204 holds 4 pixels
    // more than the rows add up to, so the height is not simply the row count times the row
    // height.
    EXPECT_FLOAT_EQ(m_box.GetMaxSize().y, 204.0f);
}

// The search starts after the selected row and ignores case: from row 3, 'B' finds "b2" at 5. From
// 5 it reaches the end, wraps to the top and finds "b" at 1. The first Up then goes to 0 and the
// second stays there instead of wrapping.
TEST_F(ListBoxTest, KeysMoveTheSelectionAndTypeAheadWraps)
{
    m_list->SetItems({"x", "b", "y", "z", "q", "b2"});
    m_box.Select(3);
    Event typed(eTextInput);
    typed.m_key = 'B';
    m_box.HandleEvent(&typed);
    EXPECT_EQ(m_box.GetSelection(), (std::vector<unsigned>{5}));
    m_box.HandleEvent(&typed);
    EXPECT_EQ(m_box.GetSelection(), (std::vector<unsigned>{1}));
    Event up(eKeyPressed);
    up.m_key = eKeyUp;
    m_box.HandleEvent(&up);
    m_box.HandleEvent(&up);
    EXPECT_EQ(m_box.GetSelection(), (std::vector<unsigned>{0}));
}

// The editor opens with the row's text, and the typed letter replaces it whole: "c" becomes "k",
// not "ck". Return writes the text to the provider and reports one finish; Escape closes the
// second edit and reports one cancel.
TEST_F(ListBoxTest, InPlaceEditingStoresOnReturnAndCancelsOnEscape)
{
    m_box.Select(2);
    int finished = 0, cancelled = 0;
    m_box.m_editFinished.Connect([&](int) { ++finished; });
    m_box.m_editCancelled.Connect([&](int) { ++cancelled; });
    m_box.StartEditing();
    ASSERT_TRUE(m_box.IsEditing());
    EXPECT_EQ(m_box.GetEditor().GetText(), "c");
    Event typed(eTextInput);
    typed.m_key = 'k';
    m_box.HandleEvent(&typed);
    Event ret(eKeyPressed);
    ret.m_key = eKeyReturn;
    m_box.HandleEvent(&ret);
    EXPECT_EQ(m_list->m_items[2], "k");
    EXPECT_EQ(finished, 1);
    m_box.StartEditing();
    Event esc(eKeyPressed);
    esc.m_key = eKeyEscape;
    m_box.HandleEvent(&esc);
    EXPECT_FALSE(m_box.IsEditing());
    EXPECT_EQ(cancelled, 1);
}

// A font of size 0 makes rows of no height, so a row cannot be found by dividing y by the height.
// RowAt must answer -1 in that case, while the box still consumes each mouse event and can be
// painted.
TEST_F(ListBoxTest, WithoutAFontClicksWheelAndPaintStayDefined)
{
    TFreetypeFont flat(0);
    m_box.GetItemStyle().m_font = &flat;
    for (int type : {eMousePressed, eMouseMove, eMouseReleased, eWheelDown, eDoubleClick}) {
        Event event = ListMouse(type, 30, 30, true);
        EXPECT_TRUE(m_box.HandleEvent(&event));
    }
    TRecordingRenderer renderer;
    m_box.Paint();
    EXPECT_EQ(m_box.RowAt(30), -1);
}

TEST(CheckListBoxTest, AClickLeftOfTheTextTogglesTheMark)
{
    TFreetypeFont font(16);
    CheckListBox list;
    list.GetItemStyle().m_font = &font;
    list.SetBounds({0, 0, 200, 200});
    for (const char* text : {"a", "b", "c"})
        list.AddItem(text);
    std::vector<int> toggled;
    list.m_checkToggled.Connect([&](int row) { toggled.push_back(row); });
    // Both clicks are at y = 37, which is row 2, and both select it. The one at x = 20 falls left
    // of the text and toggles the mark; the one at x = 40 falls on the text. Had both toggled, the
    // row would end unchecked and be reported twice.
    for (int x : {20, 40}) {
        Event press = ListMouse(eMousePressed, x, 37);
        list.HandleEvent(&press);
        Event release = ListMouse(eMouseReleased, x, 37);
        list.HandleEvent(&release);
        EXPECT_EQ(list.GetSelection(), (std::vector<unsigned>{2}));
    }
    EXPECT_TRUE(list.IsChecked(2));
    EXPECT_EQ(toggled, (std::vector<int>{2}));
}

// Setting the options again must replace the old children, not add to them: one title and two
// options make three children. The selected index 1 is kept and applies to the new option at that
// place.
TEST(RadioButtonTest, SetOptionsTwiceKeepsTheTitleOnceAndTheSelection)
{
    RadioButtonCollector group;
    group.SetOptions("Pick", {"one", "two", "three"});
    group.SetSelection(1);
    group.SetOptions("Pick again", {"x", "y"});
    int titles = 0;
    for (Component* child : group.GetChildren())
        titles += child == group.GetTitle();
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(group.GetChildren().size(), 3u);
    EXPECT_EQ(group.GetOptionCount(), 2);
    EXPECT_TRUE(group.GetOption(1)->IsChecked());
    std::vector<int> reported;
    // The listener joins after the setup, so the reported list holds just the choices made from
    // here on.
    group.m_selectionChanged.Connect([&](int index) { reported.push_back(index); });
    Event release = ListMouse(eMouseReleased, 1, 1);
    group.GetOption(0)->HandleEvent(&release);
    EXPECT_TRUE(group.GetOption(0)->IsChecked());
    EXPECT_FALSE(group.GetOption(1)->IsChecked());
    // Index 5 is past the two options. It is still reported as given, and option 0 loses its mark
    // because no longer selected.
    group.Select(5);
    EXPECT_EQ(reported, (std::vector<int>{0, 5}));
    EXPECT_FALSE(group.GetOption(0)->IsChecked());
}

// A release toggles even without a press before it. Leaving the box clears the pressed look but
// does not stop the later release from toggling, so the reports are true, then false. The release
// after Disable adds nothing, and the box stays unchecked.
TEST(CheckBoxTest, ReleasesToggleOnlyWhenEnabled)
{
    CheckBox box("Sound");
    std::vector<bool> toggles;
    box.m_toggled.Connect([&](bool on) { toggles.push_back(on); });
    Event release = ListMouse(eMouseReleased, 1, 1);
    EXPECT_TRUE(box.HandleEvent(&release));
    Event press = ListMouse(eMousePressed, 1, 1);
    box.HandleEvent(&press);
    EXPECT_TRUE(box.IsPressed());
    Event leave = ListMouse(eMouseLeave, 1, 1);
    box.HandleEvent(&leave);
    EXPECT_FALSE(box.IsPressed());
    box.HandleEvent(&release);
    box.Disable();
    box.HandleEvent(&release);
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
    EXPECT_FALSE(box.IsChecked());
}

TEST(DataProviderTest, MovesKeepValuesAndFunctionOutlinesJumpOnOneSelection)
{
    StringListProvider list;
    for (const char* text : {"a", "b", "c", "d"})
        list.Add(text);
    // The target counts the rows left after the removal: without a the list is b, c, d, and
    // inserting at 2 puts a between c and d.
    list.MoveItem(0, 2);
    EXPECT_EQ(list.m_items, (std::vector<std::string>{"b", "c", "a", "d"}));
    StringValueProvider values;
    values.Add("a", 1);
    values.Add("b", 2);
    values.Add("c", 3);
    // Texts and values live in two parallel vectors, so a move must change both alike; otherwise
    // "c" would lose its value 3.
    values.MoveItem(2, 0);
    EXPECT_EQ(values.m_items, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(values.m_values, (std::vector<int>{3, 1, 2}));
    FunctionDataProvider outline;
    outline.m_entries = {{"f", 10}, {"g", 20}};
    std::vector<int> jumps;
    outline.m_jump = [&](int position) { jumps.push_back(position); };
    // Two selected rows and an empty selection name no single place to go, so neither jumps. Just
    // the last call, with row 1 alone, jumps to that entry's position, 20.
    outline.OnSelectionChanged({0, 1});
    outline.OnSelectionChanged({});
    outline.OnSelectionChanged({1});
    EXPECT_EQ(jumps, (std::vector<int>{20}));
}

// The provider's end must clear the box's pointer to it. Otherwise the box, which is destroyed
// later in this test, would be left with a pointer to freed memory.
TEST(DataProviderTest, AProviderDeletedFirstDetachesFromItsListBox)
{
    auto* list = new StringListProvider;
    ListBox box(list);
    delete list;
    EXPECT_EQ(box.GetDataProvider(), nullptr);
}

TEST(DataProviderTest, AProviderReplacedInItsListBoxLetsGoOfIt)
{
    // The outline an editor owns is shown, then replaced; the editor deletes it later.
    auto* outline = new FunctionDataProvider;
    auto* list = new StringListProvider;
    auto box = std::make_unique<ListBox>(outline);
    box->SetDataProvider(list);
    // The link runs both ways, so replacing a provider must also clear the old one's pointer to
    // the box. If it stayed, deleting the outline would detach the box from the list it now shows.
    EXPECT_EQ(outline->m_listBox, nullptr);
    EXPECT_EQ(list->m_listBox, box.get());
    delete outline;
    EXPECT_EQ(box->GetDataProvider(), list) << "the list box keeps the provider it shows";

    // A replaced provider that outlives the list box no longer reaches back into it.
    auto* first = new StringListProvider;
    box = std::make_unique<ListBox>(first);
    box->SetDataProvider(new StringListProvider);
    ASSERT_EQ(first->m_listBox, nullptr);
    // The box goes before its former provider here. With a stale back link, deleting that provider
    // would reach into a destroyed box.
    box.reset();
    delete first;
}

// The signal being emitted is a member of the provider that the first listener deletes. Emission
// must therefore not depend on that member staying alive, and the second listener must still be
// called. The box, too, must not touch the old provider after the pick.
TEST(DataProviderTest, APickListenerMayPutAnotherProviderInAndDeleteTheOne)
{
    TFreetypeFont font{16};
    auto* first = new StringListProvider;
    for (const char* text : {"a", "b", "c"})
        first->Add(text);
    ListBox box(first);
    box.SetBounds({0, 0, 200, 200});
    box.GetItemStyle().m_font = &font;
    auto* next = new StringListProvider;
    next->Add("x");
    std::vector<int> picks;
    first->m_picked.Connect([&box, first, next, &picks](int index) {
        picks.push_back(index);
        box.SetDataProvider(next);
        delete first;
    });
    first->m_picked.Connect([&picks](int index) { picks.push_back(index); });
    // The second argument is true here, and the pick is reported; each of the two listeners adds
    // the row index 0.
    box.ToggleSelect(0, true);
    EXPECT_EQ(picks, (std::vector<int>{0, 0})) << "both listeners hear the pick";
    EXPECT_EQ(box.GetDataProvider(), next);
    // Painting shows that the box now reads its rows from the new provider and not from the
    // deleted one.
    box.Paint();
}

namespace
{

/// A string list that checks every row it is asked to prepare and may grow or shrink while it
/// is painted.
class ChangingList : public StringListProvider
{
  public:
    void PrepareRow(unsigned index) override
    {
        // The index is checked before the rows change, so a request is judged by the row count at
        // the time it is made.
        if (index >= m_items.size())
            preparedPastTheRows = true;
        // Growth happens while the last row is being prepared, one row at a time. With six rows
        // and growTo at 30, preparing row 5 makes a seventh, preparing row 6 an eighth, and so on
        // while painting goes on.
        if (growTo > 0 && index + 1 == m_items.size() && m_items.size() < growTo)
            m_items.push_back("grown");
        // The test for a negative value must come first, because -1 turned into unsigned would be
        // the largest index instead of "off".
        if (shrinkAt >= 0 && index == unsigned(shrinkAt)) {
            m_items.resize(shrinkTo);
            m_items.shrink_to_fit();
        }
    }
    /// Leaves exactly the given rows, with no spare room for a write past them to land in.
    void Shrink(size_t rows)
    {
        // The vector is cut directly, without a call to the box, so the box's selection or open
        // edit can still name a row that no longer exists.
        m_items.resize(rows);
        m_items.shrink_to_fit();
    }
    bool preparedPastTheRows = false;
    // The defaults, 0 here and -1 for shrinkAt, switch both changes off, so a test turns on just
    // the one it needs.
    size_t growTo = 0;
    int shrinkAt = -1;
    size_t shrinkTo = 0;
};

} // namespace

// Row 5 is selected and then a single row remains. Each key must still be consumed, yet it must
// open no edit, prepare no missing row, leave "a" unchanged and clear the selection.
TEST_F(ListBoxTest, ASelectionPastTheRowsCountsAsNoneAndIsDropped)
{
    for (int key : {eKeyF2, eKeyReturn, eKeyUp, eKeyDown}) {
        auto* list = new ChangingList;
        ListBox box(list);
        box.SetBounds({0, 0, 200, 200});
        box.GetItemStyle().m_font = &m_font;
        list->SetItems({"a", "b", "c", "d", "e", "f"});
        box.Select(5);
        list->Shrink(1);
        Event event(eKeyPressed);
        event.m_key = key;
        EXPECT_TRUE(box.HandleEvent(&event));
        EXPECT_FALSE(box.IsEditing()) << key;
        EXPECT_FALSE(list->preparedPastTheRows) << key;
        EXPECT_EQ(list->m_items, std::vector<std::string>{"a"}) << key;
        EXPECT_TRUE(box.GetSelection().empty()) << key;
    }
    // Without any event: the selection answers only the rows left.
    auto* list = new ChangingList;
    ListBox box(list);
    list->SetItems({"a", "b", "c", "d", "e", "f"});
    for (int row : {0, 2, 5})
        box.ToggleSelect(row, false);
    // Three rows remain, so index 5 drops out while 0 and 2 stay. Reading the selection is enough;
    // no event has to come first.
    list->Shrink(3);
    EXPECT_EQ(box.GetSelection(), (std::vector<unsigned>{0, 2}));
    list->Shrink(0);
    EXPECT_TRUE(box.GetSelection().empty());
}

// The edit is on row 2 and two rows remain, so its index is just past the end. Return would
// normally store the text, but there is no row to write to, so it must cancel like Up does: one
// cancel, no finish and unchanged rows.
TEST_F(ListBoxTest, AnOpenEditWhoseRowIsGoneIsCancelled)
{
    for (int key : {eKeyReturn, eKeyUp}) {
        auto* list = new ChangingList;
        ListBox box(list);
        box.SetBounds({0, 0, 200, 200});
        box.GetItemStyle().m_font = &m_font;
        list->SetItems({"a", "b", "c"});
        int finished = 0, cancelled = 0;
        box.m_editFinished.Connect([&](int) { ++finished; });
        box.m_editCancelled.Connect([&](int) { ++cancelled; });
        box.Select(2);
        box.StartEditing();
        ASSERT_TRUE(box.IsEditing());
        list->Shrink(2);
        Event event(eKeyPressed);
        event.m_key = key;
        box.HandleEvent(&event);
        EXPECT_FALSE(box.IsEditing()) << key;
        EXPECT_EQ(cancelled, 1) << key;
        EXPECT_EQ(finished, 0) << key;
        EXPECT_EQ(list->m_items, (std::vector<std::string>{"a", "b"})) << key;
        EXPECT_FALSE(list->preparedPastTheRows) << key;
    }
}

TEST_F(ListBoxTest, RowsThatGrowOrShrinkDuringPaintingStayInsideTheCaches)
{
    TRecordingRenderer renderer;
    struct Case {
        const char* name;
        size_t growTo;
        int shrinkAt;
        size_t shrinkTo;
    };
    // The second case removes the very row being prepared: row 4 leaves two rows. The third
    // prepares row 1 and leaves three, so the current row survives but later ones vanish. Painting
    // must read the count again after each PrepareRow.
    const Case cases[] = {
        {"grows to 30", 30, -1, 0},
        {"shrinks under the row", 0, 4, 2},
        {"shrinks below later rows", 0, 1, 3},
    };
    for (const Case& c : cases) {
        auto* list = new ChangingList;
        ListBox box(list);
        box.SetBounds({0, 0, 200, 400});
        box.GetItemStyle().m_font = &m_font;
        list->SetItems({"a", "b", "c", "d", "e", "f"});
        list->growTo = c.growTo;
        list->shrinkAt = c.shrinkAt;
        list->shrinkTo = c.shrinkTo;
        // The origin is a global that painting adds to, so it is set here for each case instead of
        // relying on what ran before.
        g_origin = {0, 0};
        box.Paint();
        EXPECT_FALSE(list->preparedPastTheRows) << c.name;
        // The box is 400 high and shows 25 rows of 16. There must be a cache for each row that is
        // left, up to those 25, with the count taken after painting has changed it.
        EXPECT_GE(box.GetRowCaches().size(), std::min<size_t>(list->GetCount(), 400 / 16)) << c.name;
    }
}
