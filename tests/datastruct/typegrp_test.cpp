/*
 * Tests the type groups that lay out a table's fields, mostly by feeding descriptors to a group
 * and looking at where they end up. A group is reset to a pair of versions, the one loaded and the
 * current one. Each AddType then drops the field or gives it an offset in the permanent or the
 * temporary block, and enters it in a lookup table. That lookup table is shared by all groups of
 * the process, so the order in which groups are defined matters, and the fixture clears it before
 * each test. Further tests cover field selection, shuffling, callbacks and the file kind check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "baselib/file.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/typegrp.h"
#include "support/logcapture.h"
#include "testschema.h"

namespace testschema
{

namespace
{

// The three outcomes of AddType: no descriptor at all, a value in the permanent block, or a value
// in the block that exists while older data is read.
enum class ePlace { Dropped, Data, Temp };

// One field definition with the loaded version it is admitted for. The current version is
// kCurrentVersion (184) in each case, so place follows from whether 184 and loadedVersion lie in
// the field's range.
struct TRangeCase {
    const char* name;
    TType type;
    int loadedVersion;
    ePlace place;
    bool inLoadedVersion;
};

// Groups register their fields in one process-wide lookup table, so a test would see the entries
// of the test before it without this fixture.
class TypeGroupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Created for each test and not once per suite, because one of the tests frees the table.
        GetLookupTable().Create(kLookupTableSize);
        GetLookupTable().ClearPresent();
    }
};

TEST_F(TypeGroupTest, VersionRangesDecideStorage)
{
    // Ranges include the lower bound and exclude the upper one; -1 leaves the end open. For [23,
    // 167) and a file of 160, the current 184 is outside but 160 is inside, so the value goes to
    // the temporary block. With both kinds the two ranges merge to the larger lower and the larger
    // upper bound: 1 and 43 give 43, so a file of 40 lacks the field although it is stored, and
    // 150 and 170 give 170, so a file of 160 still has it.
    const TRangeCase cases[] = {
        // Gone before the current version: kept for an old file only, in the temporary block.
        {"old field, old file", TType(300, eValueInt, 23, 167), 160, ePlace::Temp, true},
        {"old field, current file", TType(300, eValueInt, 23, 167), 184, ePlace::Dropped, false},
        {"old field, older file", TType(300, eValueInt, 23, 167), 10, ePlace::Dropped, false},
        // New in 167: stored, but the old file does not have it.
        {"new field, old file", TType(300, eValueInt, 167, -1), 160, ePlace::Data, false},
        {"new field, current file", TType(300, eValueInt, 167, -1), 184, ePlace::Data, true},
        // Both kinds: the larger lower bound, open upper bound.
        {"both kinds, below savegame start", TType(300, eValueInt, t_DATAANDSAVEGAME, 1, -1, 43, -1), 40,
         ePlace::Data, false},
        {"both kinds, at savegame start", TType(300, eValueInt, t_DATAANDSAVEGAME, 1, -1, 43, -1), 43,
         ePlace::Data, true},
        {"both kinds, larger upper bound", TType(300, eValueInt, t_DATAANDSAVEGAME, 1, 150, 1, 170), 160,
         ePlace::Temp, true},
        // Savegame-only fields use the savegame range.
        {"savegame field, in range", TType(300, eValueInt, t_SAVEGAME, 1, -1, 100, -1), 120, ePlace::Data,
         true},
        {"savegame field, ended", TType(300, eValueInt, t_SAVEGAME, 1, -1, 10, 100), 120, ePlace::Dropped,
         false},
        {"exclusive upper bound", TType(300, eValueInt, 23, 160), 160, ePlace::Dropped, false},
    };
    for (const TRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use field id 300, so a present mark left by the case before would make the
        // check for a dropped field fail.
        GetLookupTable().ClearPresent();
        TTypeGroup group(500, kTable, 1, -1);
        group.Reset(c.loadedVersion, kCurrentVersion);
        group.AddType(c.type);
        const TType* stored = group.FindType(300);
        switch (c.place) {
        case ePlace::Dropped:
            EXPECT_EQ(stored, nullptr);
            EXPECT_TRUE(group.GetTypes().empty());
            EXPECT_FALSE(GetLookupTable().GetEntry(300)->present);
            break;
        case ePlace::Data:
            ASSERT_NE(stored, nullptr);
            EXPECT_FALSE(stored->IsInTempData());
            // The field is alone in its group, so it starts its block at 0 and the block is
            // exactly one value long.
            EXPECT_EQ(stored->GetOffset(), 0);
            EXPECT_EQ(group.GetDataSize(), ValueSize(eValueInt));
            EXPECT_EQ(group.GetTempDataSize(), 0);
            EXPECT_EQ(stored->IsInLoadedVersion(), c.inLoadedVersion);
            break;
        case ePlace::Temp:
            ASSERT_NE(stored, nullptr);
            // A field reaches the temporary block because the loaded file has it, so
            // inLoadedVersion is true in each of these cases.
            EXPECT_TRUE(stored->IsInTempData());
            EXPECT_EQ(stored->GetOffset(), 0);
            EXPECT_EQ(group.GetDataSize(), 0);
            EXPECT_EQ(group.GetTempDataSize(), ValueSize(eValueInt));
            EXPECT_EQ(stored->IsInLoadedVersion(), c.inLoadedVersion);
            break;
        }
    }
}

TEST_F(TypeGroupTest, ValuesAreAlignedInAdmissionOrder)
{
    // Bools are placed before wider values on purpose, so that a layout without padding would put
    // the int at offset 1.
    TTypeGroup group(500, kTable, 1, -1);
    group.Reset(kCurrentVersion, kCurrentVersion);
    group.AddType(TType(300, eValueBool, 1, -1));
    group.AddType(TType(301, eValueInt, 1, -1));
    group.AddType(TType(302, eValueString, 1, -1));
    group.AddType(TType(303, eValueBool, 1, -1));
    group.AddType(TType(304, eValueSprite, 1, -1));
    group.AddType(TType(305, eValueLink, 1, -1));

    EXPECT_EQ(group.FindType(300)->GetOffset(), 0);
    EXPECT_EQ(group.FindType(301)->GetOffset(), static_cast<int>(alignof(int32_t)));
    int end = 0;
    // This walk needs a group that has not been shuffled: offsets rise with the position in the
    // list just as long as the list is in admission order.
    for (const auto& type : group.GetTypes()) {
        const int offset = type->GetOffset();
        EXPECT_EQ(offset % ValueAlign(type->GetValueType()), 0) << type->GetFieldId();
        EXPECT_GE(offset, end) << "values overlap";
        end = offset + ValueSize(type->GetValueType());
    }
    // The block ends with its last value; no padding is added behind it.
    EXPECT_EQ(group.GetDataSize(), end);
}

TEST_F(TypeGroupTest, LookupIsPerGroup)
{
    TSchema schema;
    EXPECT_EQ(schema.group.GetFieldType(kInt, false), eValueInt);
    EXPECT_EQ(schema.other.GetFieldType(kOtherInt, false), eValueInt);
    {
        TLogCapture log(eLogWarning);
        // The other group does not own kInt, and the shared lookup entry must not lead it to the
        // first group's field. The second argument decides whether the miss is logged.
        EXPECT_EQ(schema.other.GetFieldType(kInt, false), -1);
        EXPECT_TRUE(log.Lines().empty());
    }
    {
        TLogCapture log(eLogWarning);
        EXPECT_EQ(schema.other.GetFieldType(kInt, true), -1);
        // The row element's XML name (none registered here) and id, not a plural name.
        EXPECT_TRUE(log.Contains(
            "Tried to access invalid field. Field  (id: 201) does not exist in table  (id: 501)."));
    }
    EXPECT_EQ(schema.other.FindType(kInt), nullptr);

    TLogCapture log;
    // Unlike FindType, GetFieldDescr answers a miss with a shared placeholder whose id, type and
    // offset are -1. A foreign field and the impossible id -5 give the same object, and -5 also
    // breaks the range assertion checked below.
    const TType* placeholder = schema.other.GetFieldDescr(kInt);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetFieldId(), -1);
    EXPECT_EQ(placeholder->GetValueType(), -1);
    EXPECT_EQ(placeholder->GetOffset(), -1);
    EXPECT_EQ(schema.other.GetFieldDescr(-5), placeholder);
    EXPECT_TRUE(log.Contains("descr >= 0 && descr < g_lookupTable.numEntries"));
}

TEST_F(TypeGroupTest, SecondGroupTakesTheEntryOver)
{
    // A field id has one lookup entry for all groups, so the group that admits it last takes it
    // away from the earlier one. Group b admits 301 first and 300 second, which leaves index 1 in
    // the entry, while a holds a single field at index 0.
    TTypeGroup a(500, 1, 1, -1);
    TTypeGroup b(501, 2, 1, -1);
    a.Reset(184, 184);
    b.Reset(184, 184);
    a.AddType(TType(300, eValueInt, 1, -1));
    b.AddType(TType(301, eValueBool, 1, -1));
    b.AddType(TType(300, eValueFloat, 1, -1));
    EXPECT_EQ(a.FindType(300), nullptr);
    EXPECT_EQ(b.GetFieldType(300, false), eValueFloat);
    EXPECT_EQ(GetLookupTable().GetEntry(300)->index, 1);
}

TEST_F(TypeGroupTest, LinkTableAndResetKeepCallbacks)
{
    TSchema schema;
    EXPECT_EQ(schema.group.GetLinkTable(kLink), kOtherTable);
    EXPECT_EQ(schema.group.GetLinkTable(kLink2), kNoLinkTable);
    EXPECT_EQ(schema.group.GetLinkTable(999), kNoLinkTable);

    // Static, so that the lambda can count without a capture.
    static int s_inits = 0;
    schema.group.SetInitCallback([](TGloamcrestObject*) { ++s_inits; });
    schema.group.SetNameCallback([](TGloamcrestObject*) { return wxString(u"row"); });
    // Reset drops the fields and the block size but keeps the callbacks. Definitions rely on this,
    // since they reset a group for each loaded version and set its callbacks once.
    schema.group.Reset(184, 184);
    EXPECT_TRUE(schema.group.GetTypes().empty());
    EXPECT_EQ(schema.group.GetDataSize(), 0);
    schema.group.CallInitCallback(nullptr);
    EXPECT_EQ(s_inits, 1);
    wxString name = u"untouched";
    EXPECT_TRUE(schema.group.GetDisplayName(nullptr, name));
    EXPECT_EQ(name, u"row");
    // Without a name callback the result is false and the string passed in stays as it was.
    EXPECT_FALSE(schema.other.GetDisplayName(nullptr, name));
    EXPECT_EQ(name, u"row");
    schema.other.CallUpdateCallback(nullptr); // no callback: nothing happens
}

TEST_F(TypeGroupTest, CollectFieldsFilters)
{
    // The group is loaded as 160 with 184 as the current version, so one field falls into each
    // class that the filters tell apart.
    TTypeGroup group(500, kTable, 1, -1);
    group.Reset(160, 184);
    group.AddType(TType(300, eValueInt, 1, -1));                         // data, loaded
    group.AddType(TType(301, eValueLink, 1, -1));                        // link
    group.AddType(TType(302, eValueInt, 23, 167));                       // temporary block
    group.AddType(TType(303, eValueInt, 167, -1));                       // not in the loaded file
    group.AddType(TType(304, eValueLinkList, t_SAVEGAME, 1, -1, 1, -1)); // savegame only
    auto ids = [&group] {
        std::vector<int> out;
        for (const TType* type : group.GetSelectedFields())
            out.push_back(type->GetFieldId());
        return out;
    };
    // The three flags select savegame fields, links only, and no temporary fields. Field 303
    // starts at 167 and is absent from a file of 160, so no call returns it.
    group.CollectFields(false, false, false);
    EXPECT_EQ(ids(), (std::vector<int>{300, 301, 302}));
    group.CollectFields(false, false, true);
    EXPECT_EQ(ids(), (std::vector<int>{300, 301}));
    group.CollectFields(false, true, false);
    EXPECT_EQ(ids(), (std::vector<int>{301}));
    group.CollectFields(true, false, true); // project-data fields stay out of savegames
    EXPECT_EQ(ids(), (std::vector<int>{304}));

    TTypeGroup projectOnly(502, 5, t_DATAGAME, 1, -1, -1, -1);
    projectOnly.Reset(184, 184);
    projectOnly.AddType(TType(310, eValueInt, 1, -1));
    projectOnly.CollectFields(true, false, false);
    EXPECT_TRUE(projectOnly.GetSelectedFields().empty());
}

TEST_F(TypeGroupTest, ShuffleOncePerDefinition)
{
    // One field cannot change places, yet the group still counts as shuffled.
    TTypeGroup single(500, kTable, 1, -1);
    single.Reset(184, 184);
    single.AddType(TType(300, eValueInt, 1, -1));
    single.ShuffleFields(500);
    EXPECT_TRUE(single.IsShuffled());
    EXPECT_EQ(single.GetTypes().size(), 1u);

    TSchema schema;
    auto order = [&schema] {
        std::vector<int> ids;
        for (const auto& type : schema.group.GetTypes())
            ids.push_back(type->GetFieldId());
        return ids;
    };
    const std::vector<int> defined = order();
    std::vector<int> offsets;
    for (const auto& type : schema.group.GetTypes())
        offsets.push_back(type->GetOffset());

    schema.group.ShuffleFields(500);
    const std::vector<int> shuffled = order();
    // The order depends on the argument alone, so this check cannot fail at random.
    EXPECT_NE(shuffled, defined);
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), defined.begin()));
    schema.group.ShuffleFields(77); // a second call does nothing
    EXPECT_EQ(order(), shuffled);
    for (int id : defined) {
        // The lookup follows the moved descriptors; offsets stay.
        const TType* type = schema.group.FindType(id);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetFieldId(), id);
    }
    // The position of kRect in the defined order picks the offset it had before the shuffle.
    EXPECT_EQ(
        schema.group.FindType(kRect)->GetOffset(),
        offsets[static_cast<size_t>(std::find(defined.begin(), defined.end(), kRect) - defined.begin())]);

    // The same input gives the same order; Reset allows one more shuffle.
    schema.Define(184);
    EXPECT_FALSE(schema.group.IsShuffled());
    schema.group.ShuffleFields(500);
    EXPECT_EQ(order(), shuffled);
}

TEST_F(TypeGroupTest, SavegameOnlyFieldWithProjectRangeAsserts)
{
    TLogCapture log;
    // The project range starts at 5, which a savegame-only field may not have. The assertion is
    // logged and the constructor goes on, so the bound is still stored.
    const TType type(300, eValueInt, t_SAVEGAME, 5, -1, 1, -1);
    EXPECT_TRUE(log.Contains("!(savegame == t_SAVEGAME && (versionIn > 1 || versionOut > -1))"));
    EXPECT_EQ(type.GetVersionIn(), 5);
    log.Clear();
    const TType fine(301, eValueInt, t_SAVEGAME, 1, -1, 1, -1);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(fine.IsInKind(true));
    EXPECT_FALSE(fine.IsInKind(false));
    EXPECT_TRUE(TType(302, eValueInt, t_DATAANDSAVEGAME, 1, -1, 1, -1).IsInKind(false));
}

TEST_F(TypeGroupTest, IsInFileTestsKindAndVersion)
{
    // The bounds after the kind are the project range and then the savegame range. File flag 1
    // makes a file a savegame, and that chooses which range its version is tested against.
    TTypeGroup scenes(129, 4, t_DATAANDSAVEGAME, 1, -1, 43, -1);
    TTypeGroup active(531, 24, t_SAVEGAME, -1, -1, -1, -1);
    TTypeGroup projectOnly(532, 25, t_DATAGAME, 100, -1, -1, -1);

    TKroFile project;
    project.SetVersions(184, -1);
    TKroFile savegame;
    savegame.SetFlag(1);
    savegame.SetVersions(40, -1);

    EXPECT_TRUE(scenes.IsInFile(project));
    EXPECT_FALSE(scenes.IsInFile(savegame)); // savegame version below 43
    EXPECT_FALSE(active.IsInFile(project));
    EXPECT_TRUE(active.IsInFile(savegame));
    EXPECT_TRUE(projectOnly.IsInFile(project));
    EXPECT_FALSE(projectOnly.IsInFile(savegame));
    project.SetVersions(99, -1);
    EXPECT_FALSE(projectOnly.IsInFile(project));
}

TEST_F(TypeGroupTest, AddTypeWithoutLookupTableAsserts)
{
    // With no table the assertion is logged and AddType returns without a usable field, so a
    // lookup by id finds nothing and does not crash.
    GetLookupTable().Free();
    TLogCapture log;
    TTypeGroup group(500, kTable, 1, -1);
    group.Reset(184, 184);
    group.AddType(TType(300, eValueInt, 1, -1));
    EXPECT_TRUE(log.Contains("g_lookupTable.pEntries != NULL"));
    EXPECT_EQ(group.FindType(300), nullptr);
    // Gives the process its shared table back.
    GetLookupTable().Create(kLookupTableSize);
}

} // namespace

} // namespace testschema
