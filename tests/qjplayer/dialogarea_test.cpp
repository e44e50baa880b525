// The dialog area: choices wrapped into lines with their choice index, hidden parts, the
// undefined area, wheel spacing, and the dialog action built from a chosen part.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "qjplayer/runtime/dialogArea.h"
#include "qjplayer/interactiontestgame.h"
#include "qjtables/condition.h"
#include "qjtables/text.h"
#include "support/samplegame.h"

namespace
{

// Drives a TDialogArea over dialogs and checks the lines it lays out, its scrolling and the action
// it builds from a choice. DialogAreaTest makes its rows in memory: a language, a character and
// that character's dialog, to which the tests add parts. A test starts the area on a dialog, moves
// the mouse to highlight a line, clicks, and then reads the parts of the game row's dialog action.
// Wheel steps depend on a clock that the tests advance by hand. SampleDialogTest takes the same
// path through the loaded sample game.
class DialogAreaTest : public InteractionTest
{
  protected:
    DialogAreaTest()
    {
        m_language = m_game.CreateObject(eLanguages, TZorObjRef(), -1);
        SetCurrentTextLanguage(m_language);
        m_bob = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        m_bob.SetName(TUTF8String("bob"));
        m_dialog = m_game.CreateObject(eDialogs, m_bob, XmlId::CharacterDialogs);
        m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(10, 300, 400, 100), 2);
        m_hero.SetInt(XmlId::CharacterDialogVerticalSpace, 5, 2);
        m_interaction.SetResolution(800, 600);
    }
    // The text language is set through a free function, outside the fixture, so it has to be reset
    // before the next test.
    ~DialogAreaTest() override { ResetCurrentLanguages(); }

    // Makes a text row with one entry, tied by number to the fixture's language, which the
    // constructor has made current.
    TZorObjRef MakeText(const char* text)
    {
        TZorObjRef row = m_game.CreateObject(eTexts, TZorObjRef(), -1);
        TTextEntry entry;
        entry.entryText = TUTF8String(text);
        entry.language = m_language.GetId().GetNumber();
        row.SetTextList(XmlId::TextTextLanguages, {entry}, 2);
        return row;
    }
    // Adds an available part with the given text; an empty dialog stands for the fixture's own
    // m_dialog.
    TZorObjRef AddPart(const char* text, const TZorObjRef& dialog = TZorObjRef())
    {
        TZorObjRef part =
            m_game.CreateObject(eDialogParts, dialog.IsEmpty() ? m_dialog : dialog, XmlId::DialogDialogParts);
        part.SetBool(XmlId::DialogPartAvailable, true, 2);
        part.AddLink(XmlId::DialogPartText, MakeText(text), false);
        return part;
    }
    /// The parts of the game's dialog action in order: command and link.
    std::vector<std::pair<int, TZorObjRef>> DialogActionParts() const
    {
        std::vector<std::pair<int, TZorObjRef>> parts;
        TZorObjList rows;
        // The tests compare the parts by index, so the rows are fetched in their sorted order.
        GameRow().GetLink(XmlId::GameDialogAction).GetLinksSorted(XmlId::ActionActionParts, rows);
        for (TGloamcrestObject* row : rows)
            parts.emplace_back(TZorObjRef(row).GetInt(XmlId::ActionPartCommand),
                               TZorObjRef(row).GetLink(XmlId::ActionPartLink));
        return parts;
    }
    /// Chooses the first line of the area.
    static void ChooseFirst(TDialogArea& area)
    {
        // Click takes no position and acts on the highlighted line, so the mouse first moves one
        // pixel inside the first rectangle. With no lines, at(0) throws.
        const wxRect& r = area.GetLineRects().at(0);
        area.MouseMove(wxPoint(r.x + 1, r.y + 1));
        area.Click();
    }

    TZorObjRef m_language;
    TZorObjRef m_bob;
    TZorObjRef m_dialog;
};

TEST_F(DialogAreaTest, ChosenPartWithAnswerBecomesTheDialogAction)
{
    const TZorObjRef part = AddPart("Hello");
    const TZorObjRef answer = MakeText("Hi there");
    part.AddLink(XmlId::DialogPartAnswerText, answer, false);
    const TZorObjRef reaction = MakeAction("reaction", {Add(5)});
    part.AddLink(XmlId::DialogPartAction, reaction, false);
    AddPart("Bye");

    TDialogArea area;
    area.Start(m_dialog);
    EXPECT_EQ(area.GetLines(), (std::vector<wxString>{u"Hello", u"Bye"}));
    // The test font is 10 wide per character and lines are 20 high: Hello is 50 wide, and the
    // second top is 300 + 20 + 5 of spacing = 325.
    EXPECT_EQ(area.GetLineRects(), (std::vector<wxRect>{wxRect(10, 300, 50, 20), wxRect(10, 325, 30, 20)}));
    EXPECT_EQ(area.GetLineChoices(), (std::vector<int>{0, 1}));
    area.MouseMove(wxPoint(15, 330));
    EXPECT_EQ(area.GetHighlightedChoice(), 1);
    ChooseFirst(area);

    const auto parts = DialogActionParts();
    // The part's own text, its answer, the one part of the reaction and the restart of the dialog
    // make four.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0],
              std::make_pair(int(ActionCommand::DISPLAY_TEXT), part.GetLink(XmlId::DialogPartText)));
    EXPECT_EQ(parts[1], std::make_pair(int(ActionCommand::DISPLAY_TEXT), answer));
    EXPECT_EQ(parts[2], std::make_pair(int(ActionCommand::SET_VALUE), m_counter)) << "the copied part";
    EXPECT_EQ(parts[3], std::make_pair(int(ActionCommand::START_DIALOG), m_dialog));
    // DialogActionParts leaves out the alternative link, which names the speaker, so the rows are
    // read again.
    TZorObjList rows;
    GameRow().GetLink(XmlId::GameDialogAction).GetLinksSorted(XmlId::ActionActionParts, rows);
    EXPECT_EQ(TZorObjRef(rows[0]).GetLink(XmlId::ActionPartAltLink), m_hero) << "the player speaks first";
    EXPECT_EQ(TZorObjRef(rows[1]).GetLink(XmlId::ActionPartAltLink), m_bob) << "then the character spoken to";
    EXPECT_FALSE(TZorObjRef(rows[2]) == TZorObjRef(PartAt(reaction, 0))) << "a copy, not the original";
    EXPECT_EQ(RunningDefinitions(), std::vector<TZorObjRef>{GameRow().GetLink(XmlId::GameDialogAction)});
    EXPECT_EQ(m_interaction.calls.back(), "EndDialog");
}

TEST_F(DialogAreaTest, PartTextIsCutAtThePauseTagAndSplitAtLineBreaks)
{
    // The text ends at the pause tag, so c is dropped; the line break makes two lines that share
    // choice 0.
    AddPart("a<br/>b<p2>c");
    AddPart("next");
    const TZorObjRef hidden = AddPart("hidden");
    const TZorObjRef condition = m_game.CreateObject(eConditions, TZorObjRef(), -1);
    TSCondition(condition).SetValue(true);
    hidden.AddLink(XmlId::DialogPartCondition, condition, false);
    hidden.SetBool(XmlId::DialogPartConditionNegate, true, 2);
    TDialogArea area;
    area.Start(m_dialog);
    EXPECT_EQ(area.GetLines(), (std::vector<wxString>{u"a", u"b", u"next"}));
    EXPECT_EQ(area.GetLineChoices(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(area.GetParts().size(), 2u) << "a true condition with the negation hides the part";
}

TEST_F(DialogAreaTest, LongTextWrapsAtTheAreaWidth)
{
    // At 10 per character, one two three would need 130 and wraps after 70; three four needs
    // exactly 100 and still fits.
    m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(0, 0, 100, 200), 2);
    AddPart("one two three four");
    TDialogArea area;
    area.Start(m_dialog);
    EXPECT_EQ(area.GetLines(), (std::vector<wxString>{u"one two", u"three four"}));
}

TEST_F(DialogAreaTest, UndefinedAreaIsTheWholeScreen)
{
    // A single -1 coordinate makes the area undefined: the valid x, width and height are dropped
    // too, and the fixture's 800 by 600 resolution is used.
    m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(10, -1, 400, 100), 2);
    AddPart("Hello");
    TDialogArea area;
    area.Start(m_dialog);
    EXPECT_EQ(area.GetArea(), wxRect(0, 0, 800, 600));
    EXPECT_EQ(area.GetLineRects().at(0), wxRect(0, 0, 50, 20));
}

TEST_F(DialogAreaTest, WheelStepsCloserThanTenMillisecondsScrollOnce)
{
    // Two lines fill the height exactly, 20 + 5 + 20 = 45, so the other two need scrolling.
    m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(0, 0, 400, 45), 2);
    for (const char* text : {"one", "two", "three", "four"})
        AddPart(text);
    TDialogArea area;
    area.Start(m_dialog);
    EXPECT_TRUE(area.IsScrollDownShown());
    EXPECT_FALSE(area.IsScrollUpShown());
    m_clock.Advance(10);
    area.Wheel(13);
    // No time has passed since the step before, so this one is ignored and the offset stays 1.
    area.Wheel(13);
    EXPECT_EQ(area.GetScrollOffset(), 1);
    EXPECT_EQ(area.GetLineRects().at(1).y, 0);
    EXPECT_TRUE(area.IsScrollUpShown());
    m_clock.Advance(10);
    area.Wheel(13);
    EXPECT_EQ(area.GetScrollOffset(), 2);
    m_clock.Advance(10);
    // The wheel scrolls even with the pointer outside the area.
    area.MouseMove(wxPoint(-100, -100));
    area.Wheel(12);
    EXPECT_EQ(area.GetScrollOffset(), 1);
}

TEST_F(DialogAreaTest, AreasAndSpacingsAtTheEndsOfTheIntRangeHoldTheLinesThere)
{
    // Lines are 20 high; each case gives the tops of its two lines after the start, after a
    // step down (when the arrow shows) and after a step back up.
    struct TCase {
        wxRect area;
        int spacing;
        std::vector<int> tops;
        std::vector<int> down; ///< empty: no arrow down
    };
    // Tops past the int range are held at its end: INT_MAX - 5 + 20 + 5 becomes INT_MAX. In the
    // last case a step down moves the held tops by 20 + INT_MAX, so 300 becomes 280 - INT_MAX and
    // INT_MAX becomes -20; the step up restores both.
    const TCase cases[] = {
        {wxRect(10, INT_MAX - 5, 400, 100), 5, {INT_MAX - 5, INT_MAX}, {}},
        {wxRect(10, INT_MIN, 400, 100), INT_MIN, {INT_MIN, INT_MIN}, {}},
        {wxRect(10, 300, 400, 100), INT_MAX, {300, INT_MAX}, {300 - 20 - INT_MAX, -20}},
    };
    AddPart("one");
    AddPart("two");
    for (const TCase& c : cases) {
        m_hero.SetRect(XmlId::CharacterDialogArea, c.area, 2);
        m_hero.SetInt(XmlId::CharacterDialogVerticalSpace, c.spacing, 2);
        TDialogArea area;
        area.Start(m_dialog);
        const auto tops = [&area] {
            std::vector<int> out;
            for (const wxRect& r : area.GetLineRects())
                out.push_back(r.y);
            return out;
        };
        EXPECT_EQ(area.GetArea(), c.area);
        EXPECT_EQ(tops(), c.tops) << c.spacing;
        EXPECT_EQ(area.IsScrollDownShown(), !c.down.empty()) << c.spacing;
        // Highlighting and painting have no expected value here; they are run to take the extreme
        // rectangles through that code as well.
        area.MouseMove(wxPoint(15, 310));
        area.Paint();
        if (c.down.empty())
            continue;
        // Without this pause the wheel step would fall within ten milliseconds of the last one and
        // could be ignored.
        m_clock.Advance(10);
        area.Wheel(13);
        EXPECT_EQ(tops(), c.down) << c.spacing;
        m_clock.Advance(10);
        area.Wheel(12);
        EXPECT_EQ(tops(), c.tops) << c.spacing;
    }
}

TEST_F(DialogAreaTest, RemovedLastPartEndsTheDialogWithoutContinuation)
{
    const TZorObjRef part = AddPart("Goodbye");
    // Choosing a part with this flag makes it unavailable. As it was the last one, no START_DIALOG
    // follows the player's line.
    part.SetBool(XmlId::DialogPartRemove, true, 2);
    part.ClearLink(XmlId::DialogPartAnswerText, false); // no answer
    TDialogArea area;
    area.Start(m_dialog);
    ChooseFirst(area);
    EXPECT_FALSE(part.GetBool(XmlId::DialogPartAvailable));
    const auto parts = DialogActionParts();
    ASSERT_EQ(parts.size(), 1u) << "only the player's line";
    EXPECT_EQ(parts[0].first, ActionCommand::DISPLAY_TEXT);
    area.Start(m_dialog);
    EXPECT_TRUE(area.GetLines().empty());
    // With no lines the click builds nothing, so the dialog action still holds the one part from
    // the choice before.
    area.Click();
    EXPECT_EQ(DialogActionParts().size(), 1u) << "nothing to choose";
}

TEST_F(DialogAreaTest, ActionStartingWithThePartItselfIsCopiedAsItIs)
{
    const TZorObjRef part = AddPart("Hello");
    part.AddLink(XmlId::DialogPartAnswerText, MakeText("Hi"), false);
    // The action's first part links to the dialog part itself. The action is then copied alone:
    // although the part has a text and an answer, neither is added, nor is a restart of the
    // dialog.
    const TZorObjRef own = MakeAction("own", {TPartSpec(ActionCommand::IF_VALUE, 0, 0, 0, part), Add(1)});
    part.AddLink(XmlId::DialogPartAction, own, false);
    TDialogArea area;
    area.Start(m_dialog);
    ChooseFirst(area);
    const auto parts = DialogActionParts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], std::make_pair(int(ActionCommand::IF_VALUE), part));
    EXPECT_EQ(parts[1].first, ActionCommand::SET_VALUE);
}

TEST_F(DialogAreaTest, ReturnToUpperContinuesWithTheDialogTwoLevelsUp)
{
    const TZorObjRef parent = AddPart("Ask more");
    // The sub-dialog hangs below a part, not directly below a dialog: from sub, one level up is
    // that part and two levels up is m_dialog.
    const TZorObjRef sub = m_game.CreateObject(eDialogs, parent, XmlId::DialogPartNextDialog);
    const TZorObjRef back = AddPart("Back", sub);
    back.SetInt(XmlId::DialogPartReturn, 1, 2);
    TDialogArea area;
    area.Start(sub);
    ChooseFirst(area);
    const auto parts = DialogActionParts();
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.back(), std::make_pair(int(ActionCommand::START_DIALOG), m_dialog));
    // The sub-dialog has no character directly above it, yet it gives the one that owns the
    // outermost dialog.
    EXPECT_EQ(GetDialogCharacter(sub), m_bob);
}

} // namespace

namespace
{

/// The sample game's dialog between the keeper and the moth.
class SampleDialogTest : public ::testing::Test
{
  protected:
    SampleDialogTest() : m_control(&m_sample.Game(), FixedFontParts())
    {
        m_control.SetResolution(640, 360);
        FindRow(eCharacters, u"Keeper", m_control.currentCharacter);
        FindRow(eDialogs, u"Moth talk", m_dialog);
        TZorObjRef english;
        FindRow(eLanguages, u"English", english);
        SetCurrentTextLanguage(english);
    }
    ~SampleDialogTest() override
    {
        // This body runs before the members are destroyed, so the actions go while the control and
        // the game still exist.
        DeleteAllActions();
        ResetCurrentLanguages();
    }
    // The row comes back through a parameter because gtest's ASSERT macros need a function
    // returning void. A failed one leaves only this function, and the constructor carries on.
    void FindRow(int table, const char16_t* name, TZorObjRef& out)
    {
        ASSERT_TRUE(m_sample.IsLoaded());
        ASSERT_TRUE(m_sample.Game().FindObjectByName(name, table, out)) << ToUTF8(name);
    }

    TManualClock m_clock;
    TSampleGame m_sample;
    // Must stay below m_sample: members are initialised in the order of their declaration, and the
    // constructor hands this one the sample's game.
    TInteractionGameControl m_control;
    TZorObjRef m_dialog;
};

TEST_F(SampleDialogTest, AskingTheMothRemovesTheQuestionAndReturnsToTheDialog)
{
    TDialogArea area;
    area.Start(m_dialog);
    EXPECT_EQ(area.GetArea(), wxRect(12, 12, 617, 59)) << "the keeper's dialog area, above the scene";
    EXPECT_EQ(area.GetLines(),
              (std::vector<wxString>{u"Why do you circle my lantern?", u"Goodbye, little moth."}));
    // The area starts at (12, 12), so this point lies in its first line, the question.
    area.MouseMove(wxPoint(20, 16));
    area.Click();
    const TZorObjRef game = m_sample.Game().GetMainObject();
    TZorObjList parts;
    game.GetLink(XmlId::GameDialogAction).GetLinksSorted(XmlId::ActionActionParts, parts);
    ASSERT_EQ(parts.size(), 6u) << "the player's line, four copied parts, the continuation";
    EXPECT_EQ(TZorObjRef(parts[0]).GetInt(XmlId::ActionPartCommand), ActionCommand::DISPLAY_TEXT);
    EXPECT_EQ(TZorObjRef(parts[0]).GetLink(XmlId::ActionPartAltLink), m_control.currentCharacter);
    EXPECT_EQ(TZorObjRef(parts[5]).GetInt(XmlId::ActionPartCommand), ActionCommand::START_DIALOG);
    EXPECT_EQ(TZorObjRef(parts[5]).GetLink(XmlId::ActionPartLink), m_dialog);
    EXPECT_EQ(GetDialogCharacter(m_dialog).GetName().ToString(), u"Moth");
    // The dialog is started again to lay out the parts that are left after the choice.
    area.Start(m_dialog);
    EXPECT_EQ(area.GetLines(), std::vector<wxString>{u"Goodbye, little moth."}) << "the question was removed";
}

} // namespace
