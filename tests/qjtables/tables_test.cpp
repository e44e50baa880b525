/*
 * Checks the constant table registry and two action classifiers against expected values written
 * out by hand. The registry is read in two ways: by walking kTables in registration order, and
 * through FindTableInfo, which looks a table up by its index. The classifier tests scan a range of
 * numbers, so a wrongly accepted value fails as surely as a missing one. A change to the registry
 * or to a classifier has to be repeated here.
 */
#include "qjtables/tables.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "baselib/xmlCommon.h"
#include "qjtables/action.h"
#include "qjtables/action_part.h"
#include "qjtables/xmlNames.h"

namespace {

TEST(TableRegistry, IndicesAreThe39TablesOnce)
{
    std::set<int> indices;
    for (const TTableInfo& info : kTables)
        indices.insert(info.index);
    // The set drops duplicates, so 39 distinct values between 0 and 38 leave no gap.
    EXPECT_EQ(indices.size(), 39u);
    EXPECT_EQ(*indices.begin(), 0);
    EXPECT_EQ(*indices.rbegin(), 38);
}

TEST(TableRegistry, TablesAtTheirIndicesWithTheirNames)
{
    CreateXmlNames();
    struct TCase {
        int index;
        const char16_t* eName;
        const char16_t* plural;
        const char16_t* singular;
    };
    const TCase cases[] = {
        {eGame, u"eGame", u"Game", u"Game"},
        {0, u"eCharacters", u"Characters", u"Character"},
        {4, u"eScenes", u"Scenes", u"Scene"},
        {14, u"eTexts", u"Texts", u"Text"},
        {21, u"eLoadings", u"Loadings", u"Loading"},
        {25, u"eActiveActions", u"ActiveActions", u"ActiveAction"},
        {27, u"eCommentSetEntries", u"CommentSetEntries", u"CommentSetEntry"},
        {37, u"eAudioBusses", u"AudioBusses", u"AudioBus"},
        {38, u"eEvents", u"Events", u"Event"},
    };
    for (const TCase& c : cases) {
        const TTableInfo* info = FindTableInfo(c.index);
        // ASSERT leaves the test on a null result, because the lines below dereference info.
        ASSERT_NE(info, nullptr) << c.index;
        EXPECT_EQ(std::u16string(info->eName), c.eName);
        EXPECT_EQ(GetXMLName(info->pluralXmlId), wxString(c.plural));
        EXPECT_EQ(GetXMLName(info->singularXmlId), wxString(c.singular));
    }
    EXPECT_EQ(eScenes, 4);
    EXPECT_EQ(eEvents, 38);
    // An index without a table answers null, both just past the highest index and below zero.
    EXPECT_EQ(FindTableInfo(39), nullptr);
    EXPECT_EQ(FindTableInfo(-2), nullptr);
}

// The position in kTables is not the table index: position 5 holds eScenes, whose index is 4. Code
// that has an index must go through FindTableInfo instead of subscripting the array.
TEST(TableRegistry, RegistrationOrderStartsWithLoadingsAndEndsWithEvents)
{
    EXPECT_EQ(kTables[0].index, eLoadings);
    EXPECT_EQ(kTables[1].index, eCharacters);
    EXPECT_EQ(kTables[5].index, eScenes);
    EXPECT_EQ(kTables[38].index, eEvents);
}

TEST(TableRegistry, OnlyTheRunTimeTablesHaveASavedObjectField)
{
    for (const TTableInfo& info : kTables) {
        switch (info.index) {
        case eActiveTexts:
            EXPECT_EQ(info.savedObjectField, 624);
            break;
        case eActiveActions:
            EXPECT_EQ(info.savedObjectField, 625);
            break;
        case eActiveAnimations:
            EXPECT_EQ(info.savedObjectField, 626);
            break;
        // Tables without a case of their own must have -1, so a new saved table needs its own case
        // here.
        default:
            EXPECT_EQ(info.savedObjectField, -1) << info.index;
        }
        EXPECT_EQ(info.flag, info.index == eLoadings || info.index == eLanguages) << info.index;
    }
}

TEST(TableRegistry, GroupParametersOfSomeTables)
{
    struct TCase {
        int index;
        int kind;
        int versionIn, versionOut, savegameIn, savegameOut;
    };
    // eModels ends at 143 in one version pair and at 145 in the other, so mixing up the two pairs
    // fails.
    const TCase cases[] = {
        {eGame, t_DATAANDSAVEGAME, -1, -1, -1, -1},      {eScenes, t_DATAANDSAVEGAME, 1, -1, 43, -1},
        {eActiveTexts, t_SAVEGAME, -1, -1, -1, -1},      {eTextLanguages, t_DATAGAME, 23, 165, -1, -1},
        {eScriptVariables, t_SAVEGAME, -1, -1, 133, -1}, {eModels, t_DATAANDSAVEGAME, 140, 143, 140, 145},
        {eEvents, t_DATAANDSAVEGAME, 184, -1, -1, -1},
    };
    for (const TCase& c : cases) {
        const TTableInfo* info = FindTableInfo(c.index);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, c.kind) << c.index;
        EXPECT_EQ(info->versionIn, c.versionIn) << c.index;
        EXPECT_EQ(info->versionOut, c.versionOut) << c.index;
        EXPECT_EQ(info->savegameVersionIn, c.savegameIn) << c.index;
        EXPECT_EQ(info->savegameVersionOut, c.savegameOut) << c.index;
    }
}

TEST(ActionCommands, IfCommandsAreExactlyTheBlockOpeners)
{
    const std::set<int> ifCommands = {69, 79, 84, 92, 95, 103, 122, 123, 140, 160};
    // The scan starts at -1 and runs well past 160, the highest listed command.
    for (int command = -1; command <= 300; ++command)
        EXPECT_EQ(IsIfCommand(command), ifCommands.count(command) == 1) << command;
}

TEST(ActionCommands, ImmediateExecutionTypes)
{
    const std::set<int> immediate = {1, 2, 7, 13, 15, 16, 18, 19, 20, 22, 24, 26, 28, 34, 35, 36};
    for (int type = -1; type <= 100; ++type)
        EXPECT_EQ(IsImmediateExecutionType(type), immediate.count(type) == 1) << type;
}

} // namespace
