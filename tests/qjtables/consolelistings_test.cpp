// The console listings of a real game's scenes, conditions, characters and
// values, and the name order they use.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/consoleListings.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

// Tests fill a game with rows through Create and compare the full text of a listing, so a changed
// word, separator or blank line makes them fail.
class ConsoleListings : public ::testing::Test
{
  protected:
    TZorObjRef Create(int table, const char* name)
    {
        TZorObjRef row = m_game.CreateObject(table, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        return row;
    }
    // Ids are handed out by the game, so expected lines read them from the row instead of fixing
    // numbers.
    static std::string Id(const TZorObjRef& row) { return std::to_string(row.GetId().GetNumber()); }
    // Turns the lines into plain UTF-8 strings, so they can be compared with the literals in the
    // tests.
    static std::vector<std::string> Utf8(const std::vector<wxString>& lines)
    {
        std::vector<std::string> out;
        for (const wxString& line : lines)
            out.push_back(ToUTF8(line));
        return out;
    }
    // The list starts with one line already in it. Each expected result begins with "kept", which
    // proves that a listing appends to the caller's lines and doesn't clear them.
    template <class F>
    std::vector<std::string> List(F listing) const
    {
        std::vector<wxString> lines{u"kept"};
        listing(lines, m_game);
        return Utf8(lines);
    }

    TGloamcrestGame m_game;
};

TEST_F(ConsoleListings, EmptyGame)
{
    // Without rows the heading is replaced by a single sentence; no empty heading is printed.
    EXPECT_EQ(List(ListScenes), (std::vector<std::string>{"kept", "This Game Has No Scenes"}));
    EXPECT_EQ(List(ListConditions), (std::vector<std::string>{"kept", "This Game Has No Conditions"}));
    EXPECT_EQ(List(ListCharacters), (std::vector<std::string>{"kept", "This Game Has No Characters"}));
    EXPECT_EQ(List(ListValues), (std::vector<std::string>{"kept", "This Game Has No Values"}));
}

TEST_F(ConsoleListings, ScenesInByteOrderOfTheirNames)
{
    const TZorObjRef b = Create(eScenes, "b");
    const TZorObjRef a = Create(eScenes, "a");
    // Bytes decide the order, so capitals come first: "B" (0x42), "a" (0x61), "b" (0x62). An order
    // that ignores case would put "a" in front.
    const TZorObjRef upper = Create(eScenes, "B");
    // Brightness is run-time state that a new row does not have yet.
    b.SetInt(XmlId::SceneBrightness, 100, 0);
    upper.SetInt(XmlId::SceneBrightness, 100, 0);
    a.SetBool(XmlId::SceneIsMenu, true, 0);
    a.SetInt(XmlId::SceneBrightness, 40, 0);
    // The path is set with a forward slash but listed with a backslash.
    b.SetPath(XmlId::SceneBackgroundMusic, u"music/theme.ogg", 0);
    // Both numbers differ from the 100 and 0 listed for the scenes that set no volume or balance,
    // so the line for "b" must come from its own fields.
    b.SetInt(XmlId::SceneMusicVolume, 80, 0);
    b.SetInt(XmlId::SceneMusicBalance, -20, 0);
    EXPECT_EQ(List(ListScenes), (std::vector<std::string>{
                                    "kept",
                                    "All Scenes:",
                                    "Scene: \"B\" (Id: " + Id(upper) + "), Playable Scene, Brightness: 100%",
                                    "Background Music: , Volume: 100, Balance: 0",
                                    "",
                                    "Scene: \"a\" (Id: " + Id(a) + "), Menu, Brightness: 40%",
                                    "Background Music: , Volume: 100, Balance: 0",
                                    "",
                                    "Scene: \"b\" (Id: " + Id(b) + "), Playable Scene, Brightness: 100%",
                                    "Background Music: music\\theme.ogg, Volume: 80, Balance: -20",
                                    "",
                                }));
}

TEST_F(ConsoleListings, ConditionsShowTheStoredValue)
{
    const TZorObjRef yes = Create(eConditions, "Yes");
    yes.SetBool(XmlId::ConditionValue, true, 0);
    const TZorObjRef both = Create(eConditions, "Both");
    both.SetBool(XmlId::ConditionIsVariable, false, 0);
    both.AddLink(XmlId::ConditionCondition1, yes, false);
    both.AddLink(XmlId::ConditionCondition2, yes, false);
    // Both operands hold true while the stored value is set to false. The listing prints False, so
    // it reads the field and doesn't evaluate the condition.
    both.SetBool(XmlId::ConditionValue, false, 0);
    EXPECT_EQ(List(ListConditions), (std::vector<std::string>{
                                        "kept",
                                        "All Conditions:",
                                        "Condition: \"Both\" (Id: " + Id(both) + "), Value: False",
                                        "Condition: \"Yes\" (Id: " + Id(yes) + "), Value: True",
                                    }));
}

TEST_F(ConsoleListings, CharactersWithAndWithoutScene)
{
    const TZorObjRef hall = Create(eScenes, "Hall");
    const TZorObjRef zoe = Create(eCharacters, "Zoe");
    // Bob gets no scene link, and the listing shows this as an empty scene name with id -1. He is
    // created after Zoe but listed before her, by name.
    const TZorObjRef bob = Create(eCharacters, "Bob");
    bob.SetBool(XmlId::CharacterActive, true, 0);
    bob.SetInt(XmlId::CharacterVisibility, 100, 0);
    zoe.AddLink(XmlId::CharacterScene, hall, false);
    zoe.SetBool(XmlId::CharacterActive, false, 0);
    zoe.SetInt(XmlId::CharacterVisibility, 55, 0);
    EXPECT_EQ(List(ListCharacters),
              (std::vector<std::string>{
                  "kept",
                  "All Characters:",
                  "Character: \"Bob\" (Id: " + Id(bob) + "), Current Scene: \"\" (Id: -1)",
                  "Active: True, Visibility: 100%",
                  "",
                  "Character: \"Zoe\" (Id: " + Id(zoe) + "), Current Scene: \"Hall\" (Id: " + Id(hall) + ")",
                  "Active: False, Visibility: 55%",
                  "",
              }));
}

TEST_F(ConsoleListings, ValuesWithTheirIntegers)
{
    const TZorObjRef score = Create(eValues, "Score");
    score.SetInt(XmlId::ValueInt, 12, 0);
    // Created second but listed first, since "Lives" sorts before "Score". Its negative number is
    // printed with the sign.
    const TZorObjRef lives = Create(eValues, "Lives");
    lives.SetInt(XmlId::ValueInt, -3, 0);
    EXPECT_EQ(List(ListValues), (std::vector<std::string>{
                                    "kept",
                                    "All Values:",
                                    "Value: \"Lives\" (Id: " + Id(lives) + "), Value: -3",
                                    "Value: \"Score\" (Id: " + Id(score) + "), Value: 12",
                                }));
}

TEST_F(ConsoleListings, NameOrderIsSignedBytesWithUnnamedFirst)
{
    // The name begins with byte 0xC3, which is -61 as a signed char and so sorts before "Z" (90).
    // Compared as unsigned, 195 would put it after.
    const TZorObjRef accented = Create(eValues, "\xC3\xA9t\xC3\xA9");
    const TZorObjRef plain = Create(eValues, "Zed");
    const TZorObjRef unnamed = Create(eValues, "");
    EXPECT_TRUE(CompareObjectsByName(accented.GetPtr(), plain.GetPtr()));
    EXPECT_FALSE(CompareObjectsByName(plain.GetPtr(), accented.GetPtr()));
    EXPECT_TRUE(CompareObjectsByName(unnamed.GetPtr(), accented.GetPtr()));
    // A name isn't less than itself. Sorting algorithms need this strict order and may misbehave
    // if equal names compare as true.
    EXPECT_FALSE(CompareObjectsByName(plain.GetPtr(), plain.GetPtr()));

    const std::vector<std::string> lines = List(ListValues);
    // The kept line, the heading and three values make five lines, so the values start at index 2.
    // The assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(lines.size(), 5u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line begins with this text.
    EXPECT_EQ(lines[2].rfind("Value: \"\" (Id: " + Id(unnamed), 0), 0u);
    EXPECT_EQ(lines[3].rfind("Value: \"\xC3\xA9t\xC3\xA9\"", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Value: \"Zed\"", 0), 0u);

    // The order numbers run against the names: by name the accented row comes first, by number the
    // plain one does (5 before 9). The two checks below therefore fail if names are compared.
    plain.GetPtr()->SetOrder(5);
    accented.GetPtr()->SetOrder(9);
    EXPECT_TRUE(CompareObjectsByOrder(plain.GetPtr(), accented.GetPtr()));
    EXPECT_FALSE(CompareObjectsByOrder(accented.GetPtr(), plain.GetPtr()));
}

} // namespace
