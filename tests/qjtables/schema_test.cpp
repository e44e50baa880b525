/*
 * Checks the declared schema against the registry, and the type groups built from it against the
 * version being read. The declaration tests walk the static field lists and need no layout. The
 * definition tests call DefineSchemaTypes first and then inspect the groups and the lookup table,
 * which are shared by the whole process, so a result holds only until the next such call.
 * EffectiveRange and Covers recompute from a declaration which versions hold a field, giving the
 * layout test an expectation independent of the groups it inspects.
 */
#include "qjtables/schema.h"

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/typegrp.h"
#include "qjtables/gloamcrestClipboard.h"
#include "qjtables/schemaDecl.h"
#include "qjtables/tables.h"

namespace {

// The range in which a declaration exists for the data model: the project range,
// the savegame range, or for fields of both kinds the later start and the later end.
struct TRange {
    // First version that has the field; -1 places no lower limit, since Covers compares with >=.
    int lo;
    // First version that no longer has the field, so the end is exclusive; -1 means it never ends.
    int hi;
};

// For a field of both kinds, -1 on either side wins over a number on the other. Starts 100 and 125
// give 125, but -1 and 125 give -1; ends 124 and -1 leave the range open. The -1 test must come
// before std::max, which would otherwise pick 124 as the end.
TRange EffectiveRange(const TFieldDecl& decl)
{
    if (decl.kind == t_DATAGAME)
        return {decl.versionIn, decl.versionOut};
    if (decl.kind == t_SAVEGAME)
        return {decl.savegameVersionIn, decl.savegameVersionOut};
    const int lo = decl.versionIn == -1 || decl.savegameVersionIn == -1
                       ? -1
                       : std::max(decl.versionIn, decl.savegameVersionIn);
    const int hi = decl.versionOut == -1 || decl.savegameVersionOut == -1
                       ? -1
                       : std::max(decl.versionOut, decl.savegameVersionOut);
    return {lo, hi};
}

// With lo 100 and hi 167, version 166 is covered and 167 is not. An open end needs its own test,
// because no version is below -1.
bool Covers(const TRange& range, int version)
{
    return version >= range.lo && (range.hi == -1 || version < range.hi);
}

// eGame is added by hand because it lies outside 0 to kTableCount - 1. If it were also in that
// range, its fields would be visited twice and the duplicate check on field ids would fail.
std::vector<int> AllGroupIndices()
{
    std::vector<int> indices{eGame};
    for (int index = 0; index < kTableCount; ++index)
        indices.push_back(index);
    return indices;
}

class SchemaDefinition : public ::testing::Test {
protected:
    // The schema is process-wide: leave it laid out for the current version.
    void TearDown() override { DefineSchemaTypes(kGameDataVersion); }
};

TEST(SchemaDeclarations, EveryFieldIdBelongsToOneGroup)
{
    std::set<int> ids;
    size_t count = 0;
    std::vector<std::span<const TFieldDecl>> groups;
    for (int index : AllGroupIndices())
        groups.push_back(GetTableFieldDecls(index));
    // The clipboard group has no table index, so the loop above can't reach its fields; they still
    // share the id space and count towards the total.
    groups.push_back(kClipboardFields);
    for (auto fields : groups) {
        for (const TFieldDecl& decl : fields) {
            EXPECT_GE(decl.fieldId, 38);
            EXPECT_LE(decl.fieldId, 838);
            // insert reports false in second when the id is already in the set, so a repeat within
            // one group fails just like one across two groups.
            EXPECT_TRUE(ids.insert(decl.fieldId).second) << "field " << decl.fieldId << " declared twice";
            ++count;
        }
    }
    EXPECT_EQ(count, 582u);
}

TEST(SchemaDeclarations, DeclarationCountsPerTable)
{
    struct TCase {
        int index;
        size_t count;
    };
    const TCase cases[] = {
        {eGame, 144},      {eScenes, 27},           {eObjects, 33},   {eButtons, 26},
        {eInterfaces, 27}, {eCharacters, 54},       {eParticles, 56}, {eOutfits, 35},
        {eAreaActions, 3}, {eActiveAnimations, 16}, {eLanguages, 0},  {eEvents, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetTableFieldDecls(c.index).size(), c.count) << c.index;
    // An empty list alone doesn't mean an unknown table: eLanguages and eEvents are empty too.
    // Index 39 differs from them in having no type group.
    EXPECT_TRUE(GetTableFieldDecls(39).empty());
}

TEST(SchemaDeclarations, SavegameOnlyFieldsCarryNoProjectRange)
{
    for (int index : AllGroupIndices()) {
        for (const TFieldDecl& decl : GetTableFieldDecls(index)) {
            if (decl.kind == t_SAVEGAME) {
                EXPECT_LE(decl.versionIn, 1) << decl.fieldId;
                EXPECT_EQ(decl.versionOut, -1) << decl.fieldId;
            }
            // This covers savegame fields and fields of both kinds, so only pure project fields
            // may name a link table.
            if (decl.kind != t_DATAGAME) {
                EXPECT_EQ(decl.linkTable, kNoLinkTable) << decl.fieldId;
            }
            if (decl.linkTable != kNoLinkTable) {
                EXPECT_TRUE(decl.valueType == eValueLink || decl.valueType == eValueLinkList) << decl.fieldId;
                // The bounds also rule out eGame as a link target, as it is not one of the
                // numbered tables.
                EXPECT_GE(decl.linkTable, 0) << decl.fieldId;
                EXPECT_LT(decl.linkTable, kTableCount) << decl.fieldId;
            }
        }
    }
}

// No layout is requested here, so the groups must carry these parameters whichever version was
// defined last, or if none was.
TEST(SchemaDeclarations, GroupsCarryTheRegistryParameters)
{
    for (int index : AllGroupIndices()) {
        const TTypeGroup* group = GetTableTypeGroup(index);
        const TTableInfo* info = FindTableInfo(index);
        ASSERT_NE(group, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(group->GetTableIndex(), index);
        EXPECT_EQ(group->GetXmlId(), info->singularXmlId);
        EXPECT_EQ(group->GetSavegame(), info->kind);
        EXPECT_EQ(group->GetVersionIn(), info->versionIn);
        EXPECT_EQ(group->GetVersionOut(), info->versionOut);
        EXPECT_EQ(group->GetSavegameVersionIn(), info->savegameVersionIn);
        EXPECT_EQ(group->GetSavegameVersionOut(), info->savegameVersionOut);
    }
    EXPECT_EQ(GetTableTypeGroup(39), nullptr);
    EXPECT_EQ(GetClipboardTypeGroup().GetXmlId(), 37);
    EXPECT_EQ(GetClipboardTypeGroup().GetTableIndex(), -1);
}

TEST_F(SchemaDefinition, EveryDeclarationFollowsItsVersionRanges)
{
    // Running several versions in one process also shows that a new call replaces the previous
    // layout: a type left over from 184 would break the size check at a later version.
    for (int version : {184, 183, 167, 166, 150, 141, 110, 99, 47}) {
        DefineSchemaTypes(version);
        for (int index : AllGroupIndices()) {
            const TTypeGroup& group = *GetTableTypeGroup(index);
            std::vector<int> expected;
            for (const TFieldDecl& decl : GetTableFieldDecls(index)) {
                const TRange range = EffectiveRange(decl);
                // A group holds the union of two versions, the one being read and the current one.
                // A field is left out only if neither covers it.
                if (!Covers(range, version) && !Covers(range, kGameDataVersion)) {
                    EXPECT_EQ(group.FindType(decl.fieldId), nullptr) << decl.fieldId << " at " << version;
                    continue;
                }
                // Skipped declarations take no slot, so the position is the number of fields kept
                // so far, in declaration order. The lookup entry must give the same index into
                // GetTypes.
                const int position = static_cast<int>(expected.size());
                expected.push_back(decl.fieldId);
                const TLookupEntry* entry = GetLookupTable().GetEntry(decl.fieldId);
                ASSERT_NE(entry, nullptr);
                EXPECT_TRUE(entry->present) << decl.fieldId;
                EXPECT_EQ(entry->group, index) << decl.fieldId;
                EXPECT_EQ(entry->index, position) << decl.fieldId;
                const TType& type = *group.GetTypes()[position];
                EXPECT_EQ(type.GetValueType(), decl.valueType) << decl.fieldId;
                EXPECT_EQ(type.GetSavegame(), decl.kind) << decl.fieldId;
                // A field already gone got past the skip above only because the loaded version
                // covers it, so it must be flagged both as temporary and as loaded. A field
                // starting at 167 and read at 166 is the opposite case: kept for the current
                // version, with both flags false.
                const bool gone = range.hi != -1 && kGameDataVersion >= range.hi;
                EXPECT_EQ(type.IsInTempData(), gone) << decl.fieldId << " at " << version;
                EXPECT_EQ(type.IsInLoadedVersion(), gone || Covers(range, version))
                    << decl.fieldId << " at " << version;
            }
            // The loop above looks only at expected fields; this catches surplus types and must
            // stop the test before the indexing below.
            ASSERT_EQ(group.GetTypes().size(), expected.size()) << "table " << index << " at " << version;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(group.GetTypes()[i]->GetFieldId(), expected[i]);
            EXPECT_EQ(group.GetLoadedVersion(), version);
            EXPECT_EQ(group.GetCurrentVersion(), kGameDataVersion);
        }
    }
}

TEST_F(SchemaDefinition, FieldsInAndOutOfTheirBlocks)
{
    struct TCase {
        int version;
        int table;
        int fieldId;
        bool inGroup;
        // This flag and the next are compared only when inGroup is true; in rows for absent fields
        // they are just filler.
        bool inTempData;
        bool inLoadedVersion;
    };
    const TCase cases[] = {
        // Added after the version being read: kept for the project, absent from the file.
        {150, eParticles, XmlId::ParticlePosX, true, false, false},
        // Gone by the current version: read into the old-version block for migration.
        {150, eParticles, XmlId::ParticleXPos, true, true, true},
        {184, eParticles, XmlId::ParticleXPos, false, false, false},
        {166, eTexts, XmlId::TextAll, true, true, true},
        {166, eTexts, XmlId::TextTextLanguages, true, false, false},
        {167, eTexts, XmlId::TextAll, false, false, false},
        {167, eTexts, XmlId::TextTextLanguages, true, false, true},
        {184, eCursors, XmlId::CursorHotspot, false, false, false},
        {99, eCursors, XmlId::CursorHotspot, true, true, true},
        {184, eObjects, XmlId::ObjectSprites, false, false, false},
        {184, eScenes, XmlId::SceneBrightness, true, false, true},
        {150, eGame, XmlId::GameWaitForDialogSelection, false, false, false},
        {110, eInterfaces, XmlId::InterfaceItems, true, true, true},
        {184, eInterfaces, XmlId::InterfaceItems, false, false, false},
        {150, eGame, XmlId::GameVideoSubtitleFont, true, false, false},
        {184, eGame, XmlId::GameModelLinks, false, false, false},
        {142, eGame, XmlId::GameModelLinks, true, true, true},
        // Savegame fields: the speaker up to 123, the owner from 125.
        {123, eActiveTexts, XmlId::TextSpeaker, true, true, true},
        {123, eActiveTexts, XmlId::TextOwner, true, false, false},
        {124, eActiveTexts, XmlId::TextSpeaker, false, false, false},
        {184, eActiveTexts, XmlId::TextSpeaker, false, false, false},
        {184, eAreaActions, XmlId::AreaActionAction, true, false, true},
        // Declared without an end; only the table's own range keeps models out of current files.
        {184, eModels, XmlId::ModelModel, true, false, true},
    };
    for (const TCase& c : cases) {
        DefineSchemaTypes(c.version);
        const TType* type = GetTableTypeGroup(c.table)->FindType(c.fieldId);
        // Presence is asserted first, so a null type past this point is an expected absence and
        // the row ends there.
        ASSERT_EQ(type != nullptr, c.inGroup) << c.fieldId << " at " << c.version;
        if (!type)
            continue;
        EXPECT_EQ(type->IsInTempData(), c.inTempData) << c.fieldId << " at " << c.version;
        EXPECT_EQ(type->IsInLoadedVersion(), c.inLoadedVersion) << c.fieldId << " at " << c.version;
    }
}

TEST_F(SchemaDefinition, LookupTableCoversIds0To838)
{
    DefineSchemaTypes(kGameDataVersion);
    EXPECT_EQ(GetLookupTable().GetCount(), 839);
    // Ids run from 0 to 838, making 839 the first one outside the table. Inside it, an id that is
    // no field still has an entry, with present set to false, so callers must check that flag and
    // not just the pointer.
    EXPECT_EQ(GetLookupTable().GetEntry(839), nullptr);
    // Base names, table names and row names are no fields.
    for (int id : {0, 1, 58, 99, 100, 101, 116, 129, 209, int(XmlId::Event)}) {
        const TLookupEntry* entry = GetLookupTable().GetEntry(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->present) << id;
    }
    EXPECT_TRUE(GetLookupTable().GetEntry(XmlId::SceneAudioBusses)->present);
}

// A table without fields still has a group, of data size 0, which lets the loops over table
// indices dereference the group without a special case.
TEST_F(SchemaDefinition, TablesWithoutFieldsKeepAnEmptyGroup)
{
    DefineSchemaTypes(kGameDataVersion);
    EXPECT_TRUE(GetTableTypeGroup(eLanguages)->GetTypes().empty());
    EXPECT_TRUE(GetTableTypeGroup(eEvents)->GetTypes().empty());
    EXPECT_EQ(GetTableTypeGroup(eLanguages)->GetDataSize(), 0);
}

TEST_F(SchemaDefinition, ClipboardGroupHoldsItsThreeFields)
{
    DefineSchemaTypes(kGameDataVersion);
    const auto& types = GetClipboardTypeGroup().GetTypes();
    // The size is asserted before the elements are indexed; the order checked below is the order
    // of the types in the group.
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0]->GetFieldId(), 38);
    EXPECT_EQ(types[0]->GetValueType(), eValueLinkList);
    EXPECT_EQ(types[1]->GetFieldId(), 56);
    EXPECT_EQ(types[2]->GetFieldId(), 57);
}

} // namespace
