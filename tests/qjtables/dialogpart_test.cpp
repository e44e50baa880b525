// The outline label of dialog parts in a real game: numbers per dialog level,
// the text of the current language and its cut at 80 units.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/dialog_part.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

namespace {

class DialogPartLabel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetCurrentLanguages();
        SetCurrentTextLanguage(m_game.CreateObject(eLanguages, m_game.GetMainObject(), XmlId::GameLanguages));
        m_character = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        m_dialog = m_game.CreateObject(eDialogs, m_character, XmlId::CharacterDialogs);
    }
    void TearDown() override { ResetCurrentLanguages(); }

    TZorObjRef Part(const TZorObjRef& dialog, const wxString& text)
    {
        TZorObjRef part = m_game.CreateObject(eDialogParts, dialog, XmlId::DialogDialogParts);
        TSTextRef(part.GetLink(XmlId::DialogPartText)).GetOrAddEntry(GetCurrentTextLanguage()).entryText =
            TUTF8String(text);
        return part;
    }
    static std::string Label(const TZorObjRef& part) { return ToUTF8(GetDialogPartLabel(part)); }

    TGloamcrestGame m_game;
    TZorObjRef m_character;
    TZorObjRef m_dialog;
};

TEST_F(DialogPartLabel, NumberBlankAndText)
{
    Part(m_dialog, u"Hello");
    const TZorObjRef second = Part(m_dialog, u"Who are you?");
    EXPECT_EQ(Label(second), "2. Who are you?");
}

TEST_F(DialogPartLabel, NestedDialogGivesOneNumberPerLevel)
{
    Part(m_dialog, u"a");
    Part(m_dialog, u"b");
    const TZorObjRef third = Part(m_dialog, u"c");
    const TZorObjRef inner = m_game.CreateObject(eDialogs, third, XmlId::DialogPartNextDialog);
    Part(inner, u"x");
    const TZorObjRef innerSecond = Part(inner, u"Tell me more");
    EXPECT_EQ(Label(innerSecond), "3.2. Tell me more");
}

TEST_F(DialogPartLabel, PartWithoutTextKeepsNumberPointAndBlank)
{
    const TZorObjRef part = m_game.CreateObject(eDialogParts, m_dialog, XmlId::DialogDialogParts);
    EXPECT_EQ(Label(part), "1. ");
    part.ClearLink(XmlId::DialogPartText, false);
    EXPECT_EQ(Label(part), "1. ");
}

TEST_F(DialogPartLabel, TextCutBeyondEightyUnits)
{
    const wxString eighty(80, u'e');
    EXPECT_EQ(GetDialogPartLabel(Part(m_dialog, eighty)), u"1. " + eighty);
    const wxString eightyOne(81, u'o');
    EXPECT_EQ(GetDialogPartLabel(Part(m_dialog, eightyOne)), u"2. " + wxString(77, u'o') + u"...");
    // A surrogate pair at the cut stays whole: the cut moves one unit earlier.
    const wxString emoji = wxString(76, u'u') + u"\U0001F600" + wxString(10, u'u');
    EXPECT_EQ(GetDialogPartLabel(Part(m_dialog, emoji)), u"3. " + wxString(76, u'u') + u"...");
}

TEST_F(DialogPartLabel, PartMissingFromItsDialogGetsNoNumber)
{
    const TZorObjRef stray = m_game.CreateObject(eDialogParts, TZorObjRef(), -1);
    stray.GetPtr()->SetParentId(m_dialog.GetId(), XmlId::DialogDialogParts);
    EXPECT_EQ(Label(stray), " ");
}

TEST_F(DialogPartLabel, CycleOfParentsEnds)
{
    // A damaged file: a dialog that hangs below one of its own parts.
    const TZorObjRef loose = m_game.CreateObject(eDialogs, TZorObjRef(), -1);
    const TZorObjRef part = Part(loose, u"Round");
    loose.GetPtr()->SetParentId(part.GetId(), XmlId::DialogPartNextDialog);
    EXPECT_EQ(Label(part), "1. Round");
}

TEST_F(DialogPartLabel, LabelsOfEveryPartReuseThePartAboveAndMatchTheirOwnWalks)
{
    // Forty levels of two parts each, the second leading one level deeper; beside them a
    // damaged cycle and a part missing from its dialog.
    constexpr int kLevels = 40;
    std::vector<TZorObjRef> parts;
    TZorObjRef dialog = m_dialog;
    for (int level = 0; level < kLevels; ++level) {
        parts.push_back(Part(dialog, wxString::Format(u"stay %d", level)));
        parts.push_back(Part(dialog, wxString::Format(u"deeper %d", level)));
        dialog = m_game.CreateObject(eDialogs, parts.back(), XmlId::DialogPartNextDialog);
    }
    const TZorObjRef loose = m_game.CreateObject(eDialogs, TZorObjRef(), -1);
    const TZorObjRef round = Part(loose, u"Round");
    const TZorObjRef below =
        Part(m_game.CreateObject(eDialogs, round, XmlId::DialogPartNextDialog), u"Below");
    loose.GetPtr()->SetParentId(round.GetId(), XmlId::DialogPartNextDialog);
    const TZorObjRef stray = m_game.CreateObject(eDialogParts, TZorObjRef(), -1);
    stray.GetPtr()->SetParentId(dialog.GetId(), XmlId::DialogDialogParts);
    std::string deepest;
    for (int level = 0; level < kLevels; ++level)
        deepest += "2.";
    ASSERT_EQ(Label(parts.back()), deepest + " deeper 39");
    EXPECT_EQ(Label(below), "1.1. Below");
    const std::vector<TZorObjRef> extra{round, below, stray};

    // Outermost first (as the rows were made) and innermost first.
    for (bool innermostFirst : {false, true}) {
        std::vector<TZorObjRef> order = parts;
        if (innermostFirst)
            std::reverse(order.begin(), order.end());
        order.insert(order.end(), extra.begin(), extra.end());
        TDialogPartLabels labels;
        for (const TZorObjRef& part : order)
            EXPECT_EQ(ToUTF8(labels.GetLabel(part)), Label(part)) << "innermost first " << innermostFirst;
        // A walk to the top for each part would take the sum of their depths, 3,280 steps for
        // the nested parts; reusing the part above takes two a part and one walk down.
        EXPECT_LE(labels.GetParentSteps(), int64_t{4} * static_cast<int64_t>(order.size()))
            << "innermost first " << innermostFirst;
    }
}

TEST_F(DialogPartLabel, DeepNestingHoldsLittleOfItsOutlines)
{
    // Each level adds "1." to the outline: 300 levels make outlines of 90,300 units together.
    constexpr size_t kLevels = 300;
    std::vector<TZorObjRef> parts;
    TZorObjRef dialog = m_dialog;
    for (size_t level = 0; level < kLevels; ++level) {
        parts.push_back(Part(dialog, u"on"));
        dialog = m_game.CreateObject(eDialogs, parts.back(), XmlId::DialogPartNextDialog);
    }
    TDialogPartLabels labels;
    size_t outlines = 0;
    for (size_t level = 0; level < kLevels; ++level) {
        const wxString label = labels.GetLabel(parts[level]);
        ASSERT_EQ(label.size(), 2 * (level + 1) + 3) << "level " << level;
        // Either side of every level that keeps its outline whole, against the part's own walk.
        if (level % 16 == 0 || level % 16 == 15) {
            EXPECT_EQ(ToUTF8(label), Label(parts[level])) << "level " << level;
        }
        outlines += 2 * (level + 1);
    }
    ASSERT_EQ(outlines, 90300u);
    // Held whole for every part, the outlines would fill memory with the square of the depth.
    EXPECT_LE(labels.GetHeldUnits(), outlines / 16);
    EXPECT_LE(labels.GetParentSteps(), int64_t{2} * static_cast<int64_t>(kLevels));
}

} // namespace
