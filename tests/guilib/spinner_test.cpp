// Integer fields: bounds and the wheel, typed numbers (trailing text, overflow, no
// number), leaving the field, and the handle zone's drag within the bounds.
#include "guilib/spinner.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qjcommon/freetypeFont.h"

namespace
{

// Drives an integer field through replayed events and checks its value, text and reports. The
// helpers hand one event at a time straight to HandleEvent, with no window or dispatcher between.
// The style sheet is emptied and a fixed-width font loaded before each test, because where a click
// puts the caret depends on measured widths. The field keeps value and text apart: typing changes
// the value at once but leaves the text as typed until focus is lost.
class SpinnerTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        GetStyleSheet().Clear();
        ASSERT_TRUE(GetGuiDefaultFont().LoadFont(FromUTF8("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                                                 12.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    }
    void TearDown() override { GetGuiDefaultFont().ReleaseResources(); }

    static bool Mouse(Spinner& spinner, int type, int x, int y)
    {
        // The left button counts as held in all events sent from here, moves and releases
        // included.
        const bool left[5] = {true, false, false, false, false};
        Event event(type, x, y, left, 0, false, false, false, false);
        return spinner.HandleEvent(&event);
    }
    static void Send(Spinner& spinner, int type)
    {
        Event event(type);
        spinner.HandleEvent(&event);
    }
    static void TypeText(Spinner& spinner, const std::string& text)
    {
        for (char c : text) {
            Event event(eTextInput);
            event.m_key = c;
            spinner.HandleEvent(&event);
        }
    }
};

} // namespace

TEST_F(SpinnerTest, BoundsAreSwappedAndTheWheelClampsTheStoredValue)
{
    // The starting 5 lies below the minimum and is kept as it is until the first wheel step brings
    // it to 10.
    Spinner spinner(10, 20, 5);
    std::vector<int> reported;
    spinner.m_valueChanged.Connect([&](int v) { reported.push_back(v); });
    EXPECT_EQ(spinner.GetMin(), 10);
    EXPECT_EQ(spinner.GetMax(), 20);
    EXPECT_EQ(spinner.GetText(), "5");
    Send(spinner, eWheelUp);
    EXPECT_EQ(spinner.GetValue(), 10);
    EXPECT_EQ(spinner.GetText(), "10");
    // A step down from the minimum stays at 10 but is still reported, hence two reports of 10.
    Send(spinner, eWheelDown);
    EXPECT_EQ(spinner.GetValue(), 10);
    EXPECT_EQ(reported, (std::vector<int>{10, 10}));
    // One more than INT_MAX would overflow; the step has to end at the maximum, 20.
    spinner.SetValue(INT_MAX);
    Send(spinner, eWheelUp);
    EXPECT_EQ(spinner.GetValue(), 20);
}

TEST_F(SpinnerTest, TypedTextSetsTheClampedNumberAndLeavingTheFieldRewritesIt)
{
    struct Case {
        const char* typed;
        int value;
        const char* afterFocusOut;
    };
    // 3 is below the minimum, so the value is 10 while the text still reads 3; leaving the field
    // turns the text into 10. With no number in it, abc leaves the value at 5 and is not
    // rewritten.
    const Case cases[] = {
        {"12abc", 12, "12"},       {"99999999999", 20, "20"}, {"-99999999999", 10, "10"},
        {"abc", 5, "abc"},         {" 15", 15, "15"},         {"3", 10, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Spinner spinner(10, 20, 5);
        int reports = 0;
        spinner.m_valueChanged.Connect([&](int) { ++reports; });
        spinner.SetText("");
        spinner.m_carets[0] = {};
        TypeText(spinner, c.typed);
        EXPECT_EQ(spinner.GetValue(), c.value);
        EXPECT_EQ(spinner.GetText(), c.typed);
        Send(spinner, eFocusOut);
        EXPECT_EQ(spinner.GetValue(), c.value);
        EXPECT_EQ(spinner.GetText(), c.afterFocusOut);
        if (std::string(c.typed) == "abc")
            EXPECT_EQ(reports, 0);
    }
}

TEST_F(SpinnerTest, TheHandleZoneDragsWithinTheBoundsAndAPressLeftOfItPlacesTheCaret)
{
    Container parent("form");
    auto* spinner = new Spinner(10, 20, 5);
    parent.AdoptChild(spinner);
    spinner->SetBounds({0, 0, 100, 20});
    spinner->SetValue(12);
    spinner->m_carets[0] = {0, 0, 0, 0};
    // x = 60 still belongs to the text, and 61 to the handle zone.
    Mouse(*spinner, eMousePressed, 60, 5);
    EXPECT_FALSE(spinner->IsDragging());
    EXPECT_EQ(spinner->m_carets[0].position, 2); // past the end of «12»
    Mouse(*spinner, eMouseReleased, 60, 5);

    spinner->SetValue(12);
    spinner->m_carets[0] = {0, 0, 0, 0};
    EXPECT_TRUE(Mouse(*spinner, eMousePressed, 61, 50));
    EXPECT_TRUE(spinner->IsDragging());
    EXPECT_TRUE(spinner->HasCapture());
    EXPECT_EQ(spinner->m_carets[0].position, 0);
    // A move adds the rise since the previous move: 12 + (50 - 46) = 16, then 16 + 6 = 22 cut to
    // 20, then 20 - 5 = 15. Counting from the press instead would give 17 for the last one.
    Mouse(*spinner, eMouseMove, 61, 46);
    EXPECT_EQ(spinner->GetValue(), 16);
    Mouse(*spinner, eMouseMove, 61, 40);
    EXPECT_EQ(spinner->GetValue(), 20);
    Mouse(*spinner, eMouseMove, 61, 45);
    EXPECT_EQ(spinner->GetValue(), 15);
    EXPECT_EQ(spinner->GetText(), "15");
    Mouse(*spinner, eMouseMove, 61, 100000);
    EXPECT_EQ(spinner->GetValue(), 10);
    Mouse(*spinner, eMouseReleased, 61, 100000);
    EXPECT_FALSE(spinner->IsDragging());
    EXPECT_FALSE(spinner->HasCapture());
}

TEST_F(SpinnerTest, WhileDisabledTheWheelDragAndFocusLossChangeNothing)
{
    Container parent("form");
    // Disabling the parent reaches the field. 15 lies between the bounds, so a change in either
    // direction would show.
    auto* spinner = new Spinner(10, 20, 15);
    parent.AdoptChild(spinner);
    spinner->SetBounds({0, 0, 100, 20});
    parent.Disable();
    Send(*spinner, eWheelUp);
    Mouse(*spinner, eMousePressed, 70, 50);
    Mouse(*spinner, eMouseMove, 70, 10);
    Send(*spinner, eFocusOut);
    EXPECT_FALSE(spinner->IsDragging());
    EXPECT_EQ(spinner->GetValue(), 15);
}
