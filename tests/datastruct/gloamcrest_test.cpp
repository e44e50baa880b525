/*
 * Exercises TGloamcrest, which owns numbered tables of objects, the links between those objects
 * and the bookkeeping around them. The fixture tests get a fresh schema and project, build small
 * trees through Create, make one change and then check it with FindObject, table counts, link
 * flags, reference counts or the captured log. Ownership runs through most of them: a parent link
 * makes its target a child that goes away with the holder, while a plain link does not. The later
 * tests cover the back-link index, the state around a load, handles that outlive their project,
 * and the event queue. Table -1 stands for the game object, and -2 is the answer for an unknown
 * table.
 */
#include "datastruct/gloamcrest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/zorobjref.h"
#include "support/ignoringhandler.h"
#include "support/logcapture.h"
#include "testproject.h"

namespace testschema
{

namespace
{

// GoogleTest builds a new fixture for each TEST_F, so row numbers, the modified flag and the link
// index do not carry over from one test to the next.
class ProjectTest : public ::testing::Test
{
  protected:
    // With the defaults the row has no parent. With a parent and a field, the project also writes
    // a parent link into that field of the parent, so the new row becomes an owned child.
    TZorObjRef Create(int table, const TZorObjRef& parent = TZorObjRef(), int field = -1)
    {
        return m_project.CreateObject(table, parent, field);
    }

    /// True when some captured line is exactly text (after its time stamp).
    static bool HasLine(const TLogCapture& log, const std::string& text)
    {
        for (const std::string& line : log.Texts())
            if (line == text)
                return true;
        return false;
    }

    // The schema must stay declared before the project: members are built in this order and
    // destroyed in reverse, and the project is constructed from the schema.
    TProjectSchema m_schema;
    TTableProject m_project{m_schema};
};

// ---------------------------------------------------------------------------
// Tables and names

TEST_F(ProjectTest, TableNameLookups)
{
    struct TCase {
        // A pointer to member lets the three lookups share one table of cases; the bool asks for a
        // warning when the name is unknown.
        int (TGloamcrest::*lookup)(const wxString&, bool) const;
        const char16_t* name;
        int expected;
        const char* message; ///< the warning when asked to log, or null
    };
    // Three kinds of result are covered: -1 for the game object, a real table index, and -2 for a
    // name that is not found. Matching is case-sensitive and kept apart per kind of name, so
    // "items" fails as a plural and "Items" fails as a singular.
    const TCase cases[] = {
        {&TGloamcrest::GetTableIdByPluralName, u"Game", -1, nullptr},
        {&TGloamcrest::GetTableIdBySingularName, u"Game", -1, nullptr},
        {&TGloamcrest::GetTableIdByZorName, u"eGame", -1, nullptr},
        {&TGloamcrest::GetTableIdByPluralName, u"Items", kTable, nullptr},
        {&TGloamcrest::GetTableIdBySingularName, u"Other", kOtherTable, nullptr},
        {&TGloamcrest::GetTableIdByZorName, u"eActives", kActiveTable, nullptr},
        {&TGloamcrest::GetTableIdByPluralName, u"items", -2, "Invalid table name (plural): items"},
        {&TGloamcrest::GetTableIdBySingularName, u"Items", -2, "Invalid table name (singular): Items"},
        {&TGloamcrest::GetTableIdByZorName, u"Game", -2, "Invalid table name (zor): Game"},
        {&TGloamcrest::GetTableIdByPluralName, u"eGame", -2, "Invalid table name (plural): eGame"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(ToUTF8(c.name));
        TLogCapture log;
        // The silent call comes first and shares the log with the loud one, so a count of exactly
        // one line later proves that only the second call wrote.
        EXPECT_EQ((m_project.*c.lookup)(c.name, false), c.expected);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ((m_project.*c.lookup)(c.name, true), c.expected);
        if (c.message) {
            EXPECT_TRUE(HasLine(log, c.message));
            EXPECT_EQ(log.Lines().size(), 1u);
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

TEST_F(ProjectTest, TableNamesByIndex)
{
    // Index -1 is a valid argument for the name getters and gives the names of the game object.
    EXPECT_EQ(m_project.GetTablePluralName(-1, true), "Game");
    EXPECT_EQ(m_project.GetTableSingularName(-1, true), "Game");
    EXPECT_EQ(m_project.GetTableZorName(-1, true), "eGame");
    EXPECT_EQ(m_project.GetTablePluralName(kTable, true), "Items");
    EXPECT_EQ(m_project.GetTableSingularName(kTable, true), "Item");
    EXPECT_EQ(m_project.GetTableZorName(kTable, true), "eItems");

    TLogCapture log;
    // An index without a table gives an empty string, and the flag decides whether that is also
    // logged.
    EXPECT_EQ(m_project.GetTablePluralName(-2, false).Length(), 0);
    EXPECT_FALSE(log.Contains("Invalid identifier"));
    // kTableCount is one past the last table. The message shows it to be 5, so 0 to 4 are the
    // valid indexes.
    EXPECT_EQ(m_project.GetTableZorName(kTableCount, true).Length(), 0);
    EXPECT_TRUE(HasLine(log, "Invalid identifier: 5"));
}

TEST_F(ProjectTest, TableIndexTypeGroupAndCount)
{
    EXPECT_EQ(m_project.GetTableCount(), kTableCount);
    // The XML id is a separate number from the table index: 500 belongs to kTable and 501 to
    // kOtherTable.
    EXPECT_EQ(m_project.GetTableIndex(501, true), kOtherTable);
    int xmlId = 0;
    // The group is the return value, while the XML id comes back through the reference argument.
    EXPECT_EQ(m_project.GetTypeGroup(kTable, xmlId), &m_schema.group);
    EXPECT_EQ(xmlId, 500);
    EXPECT_TRUE(m_project.GetTable(kOtherTable)->GetFlag());
    EXPECT_FALSE(m_project.GetTable(kTable)->GetFlag());

    TLogCapture log;
    EXPECT_EQ(m_project.GetTableIndex(999, false), -2);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(m_project.GetTableIndex(999, true), -2);
    EXPECT_TRUE(HasLine(log, "Invalid table description: 999"));
    // The game object has names under index -1 but no type group here, so the same index that
    // suits the name getters gives null and an error line.
    EXPECT_EQ(m_project.GetTypeGroup(-1, xmlId), nullptr);
    EXPECT_TRUE(HasLine(log, "catastrophic error TGloamcrest::GetTypeGroup"));

    // This overload reports success by its return value, and the pointer is used only after a call
    // that returned true. Index -1 is refused, since the game object is not in a table.
    TTable* table = nullptr;
    EXPECT_FALSE(m_project.GetTable(-1, table));
    EXPECT_FALSE(m_project.GetTable(kTableCount, table));
    EXPECT_TRUE(m_project.GetTable(0, table));
    EXPECT_EQ(table->GetIndex(), 0);

    Create(kTable);
    Create(kTable);
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), 2);
    // A bad index counts as -1, which keeps it distinct from the 0 of an empty table.
    EXPECT_EQ(m_project.GetTableObjectCount(kTableCount), -1);
}

/// A project whose schema registers tables with clashing names.
class TClashProject : public TGloamcrest
{
  public:
    // SetTableCount must come first, because it sets the range that AddTable checks against. With
    // a count of 2, indexes 0 and 1 are accepted once each, the second use of 1 is refused, and 2
    // and -1 are out of range. The results are kept in members so that the test can read them
    // after construction.
    explicit TClashProject(TProjectSchema& schema) : TGloamcrest(&schema.game, kCurrentVersion)
    {
        SetTableCount(2);
        m_bFirst = AddTable(600, 0, u"eFirst", u"Thing", u"Things", &schema.empty0, -1, false);
        m_bSecond = AddTable(601, 1, u"eSecond", u"Thing", u"Things", &schema.empty1, -1, false);
        // Its names are all unused so far, so the taken index 1 is the reason for the refusal.
        m_bAgain = AddTable(602, 1, u"eAgain", u"Again", u"Agains", &schema.active, -1, false);
        m_bBeyond = AddTable(603, 2, u"eBeyond", u"Beyond", u"Beyonds", &schema.active, -1, false);
        m_bNegative = AddTable(604, -1, u"eNegative", u"Negative", u"Negatives", &schema.active, -1, false);
        CheckTables();
        CreateMainObject();
    }
    void DefineTypes(int) override {}

    bool m_bFirst, m_bSecond, m_bAgain, m_bBeyond, m_bNegative;
};

TEST_F(ProjectTest, AddTableRefusesASecondTableAndKeepsTheFirst)
{
    // The capture has to start before the project is built, because the refusals are logged inside
    // its constructor.
    TLogCapture log;
    TClashProject project(m_schema);
    EXPECT_TRUE(project.m_bFirst);
    EXPECT_TRUE(project.m_bSecond);
    EXPECT_FALSE(project.m_bAgain);
    EXPECT_TRUE(HasLine(log, "TGloamcrest::AddTable: table 'eAgain' (id: 1) already exists"));
    EXPECT_FALSE(project.m_bBeyond);
    EXPECT_FALSE(project.m_bNegative);
    // This is the text of the failed range condition: index 2 is not below the table count of 2.
    EXPECT_TRUE(log.Contains("identifier < (int) Tables.size()"));

    // The first table at index 1 and its names stay; a name given to two tables gives the later one.
    EXPECT_EQ(project.GetTable(1)->GetXmlId(), 601);
    EXPECT_EQ(project.GetTableZorName(1, false), "eSecond");
    // A refused table leaves no trace: its name is unknown, and the list in add order holds just
    // the two accepted tables.
    EXPECT_EQ(project.GetTableIdByZorName(u"eAgain", false), -2);
    EXPECT_EQ(project.GetTableIdByPluralName(u"Things", false), 1);
    EXPECT_EQ(project.GetTableIdBySingularName(u"Thing", false), 1);
    EXPECT_EQ(project.GetTableIdByZorName(u"eFirst", false), 0);
    EXPECT_EQ(project.GetTablesInAddOrder().size(), 2u);
}

// ---------------------------------------------------------------------------
// Objects

TEST_F(ProjectTest, FindObjectResolvesTheGameObjectAndTables)
{
    TZorObjRef game = m_project.GetMainObject();
    // An id is written as number, then table. The game object has number 1 in table -1, so numbers
    // 0 and 2 with that table find nothing.
    EXPECT_EQ(game.GetId(), TObjId(1, -1));
    EXPECT_EQ(game.GetOrder(), 1);
    EXPECT_EQ(m_project.FindObject(TObjId(1, -1)), game.GetPtr());
    EXPECT_EQ(m_project.FindObject(TObjId(0, -1)), nullptr);
    EXPECT_EQ(m_project.FindObject(TObjId(2, -1)), nullptr);
    TZorObjRef row = Create(kTable);
    EXPECT_EQ(m_project.FindObject(row.GetId()), row.GetPtr());
    // Ids with a table outside the range, and the default id, give null instead of reaching into
    // the table list.
    EXPECT_EQ(m_project.FindObject(TObjId(0, kTableCount)), nullptr);
    EXPECT_EQ(m_project.FindObject(TObjId(0, -7)), nullptr);
    EXPECT_EQ(m_project.FindObject(TObjId()), nullptr);

    TZorObjRef out;
    EXPECT_TRUE(m_project.GetObject(TObjId(1, -1), out, true));
    EXPECT_EQ(out, game);
    TLogCapture log;
    // The last argument only controls the log line; the result for a missing object is false
    // either way.
    EXPECT_FALSE(m_project.GetObject(TObjId(5, kTable), out, false));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(m_project.GetObject(TObjId(5, kTable), out, true));
    EXPECT_TRUE(log.Contains("Can't find object 5 in table"));
    EXPECT_FALSE(m_project.GetObject(TObjId(5, -3), out, true));
}

TEST_F(ProjectTest, CreationMarksModifiedButActiveRowsDoNot)
{
    EXPECT_FALSE(m_project.IsModified());
    TZorObjRef saved = Create(kTable);
    EXPECT_TRUE(m_project.IsModified());
    // Creating the saved row set the flag, so it is cleared here to watch the active row on its
    // own.
    m_project.SetModified(false);
    TZorObjRef unlinked = m_project.CreateActiveObject(kActiveTable, TZorObjRef());
    EXPECT_FALSE(unlinked.IsEmpty());
    EXPECT_FALSE(m_project.IsModified());
    // Setting the saved-object link is a field write like any other.
    TZorObjRef active = m_project.CreateActiveObject(kActiveTable, saved);
    // An active row is found by the id of the saved object it was created for, not by its own id.
    EXPECT_EQ(m_project.GetActiveObject(kActiveTable, saved.GetId()), active);
    // Creation and lookup with a bad table index return an empty handle, so callers test IsEmpty
    // rather than catch an error.
    EXPECT_TRUE(m_project.CreateObject(kTableCount, TZorObjRef(), -1).IsEmpty());
    EXPECT_TRUE(m_project.CreateActiveObject(-1, saved).IsEmpty());
    EXPECT_TRUE(m_project.GetActiveObject(-1, saved.GetId()).IsEmpty());
}

TEST_F(ProjectTest, InitCallbackRunsForNewRowsOnly)
{
    // The callback is set on the type group and runs when the project creates a row. The row made
    // directly in the table below, with false as its last argument, does not get the 55.
    m_schema.group.SetInitCallback([](TGloamcrestObject* object) { object->SetInt(kInt, 55, eWriteSilent); });
    EXPECT_EQ(Create(kTable).GetInt(kInt), 55);
    EXPECT_NE(TZorObjRef(m_project.Table(kTable).CreateObject(nullptr, -1, false)).GetInt(kInt), 55);
    m_schema.group.SetInitCallback(nullptr);
}

TEST_F(ProjectTest, ObjectsAndNamesThroughTheProject)
{
    TZorObjRef a = Create(kTable);
    a.SetName("Chest");
    TZorObjList all;
    EXPECT_TRUE(m_project.GetObjects(kTable, all, true));
    EXPECT_EQ(all.size(), 1u);
    EXPECT_FALSE(m_project.GetObjects(-1, all, false));
    TZorObjRef found;
    EXPECT_TRUE(m_project.FindObjectByName(u"Chest", kTable, found));
    EXPECT_EQ(found, a);
    // The search is confined to the given table, so the same name asked of another table finds
    // nothing.
    EXPECT_FALSE(m_project.FindObjectByName(u"Chest", kOtherTable, found));
    EXPECT_FALSE(m_project.FindObjectByName(u"Chest", 99, found));
}

TEST_F(ProjectTest, RemovingAnObjectRemovesItsSubtreeFirst)
{
    // The game object cannot be removed; the call returns false.
    EXPECT_FALSE(m_project.RemoveObject(m_project.GetMainObject().GetPtr()));

    // The tree is root with child in kLink2 and sibling in kLinkList, and grandchild below child.
    // Removing root has to reach two levels down and through both kinds of link field.
    TZorObjRef root = Create(kTable);
    TZorObjRef child = Create(kTable, root, kLink2);
    TZorObjRef grandchild = Create(kOtherTable, child, kLinkList);
    TZorObjRef sibling = Create(kOtherTable, root, kLinkList);
    TZorObjRef bystander = Create(kTable);
    bystander.AddLink(kLink2, root, false); // a plain link: not a child

    // Creating the rows already marked the project, so the flag is reset to prove that the removal
    // sets it by itself.
    m_project.SetModified(false);
    EXPECT_TRUE(m_project.RemoveObject(root.GetPtr()));
    EXPECT_TRUE(m_project.IsModified());
    for (const TZorObjRef* gone : {&root, &child, &grandchild, &sibling}) {
        EXPECT_EQ(m_project.FindObject(gone->GetId()), nullptr);
        // Out of its table, the object is held by this handle alone.
        EXPECT_EQ(gone->GetPtr()->GetRefCount(), 1u);
    }
    EXPECT_EQ(m_project.FindObject(bystander.GetId()), bystander.GetPtr());
    // kTable held root, child and bystander, so one row is left; both rows of kOtherTable were in
    // the subtree.
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), 1);
    EXPECT_EQ(m_project.GetTableObjectCount(kOtherTable), 0);
}

TEST_F(ProjectTest, RemovingAChildTakesItOutOfItsParent)
{
    TZorObjRef root = Create(kTable);
    TZorObjRef a = Create(kOtherTable, root, kLinkList);
    TZorObjRef b = Create(kOtherTable, root, kLinkList);
    EXPECT_TRUE(m_project.RemoveObject(a.GetPtr()));
    // Removing a child also edits its parent: the list goes from two entries to one, so no link to
    // the removed row stays behind.
    EXPECT_EQ(root.GetListCount(kLinkList), 1);
    EXPECT_EQ(m_project.FindObject(a.GetId()), nullptr);
    EXPECT_EQ(m_project.FindObject(b.GetId()), b.GetPtr());
}

TEST_F(ProjectTest, ACycleOfParentLinksIsCutWhereItCloses)
{
    // Parent links both ways and no parent ids (as after a preload): each is the other's child.
    TZorObjRef a = Create(kTable);
    TZorObjRef b = Create(kTable);
    // AddChildLink on the data group writes just the link, so neither row learns of a parent. The
    // removal must therefore follow the links themselves.
    a.GetPtr()->GetDataGroup()->AddChildLink(kLink2, b.GetId(), false);
    b.GetPtr()->GetDataGroup()->AddChildLink(kLink2, a.GetId(), false);
    // The walk goes from a to b and meets a again. It has to stop there, or it would never end;
    // both rows are still removed.
    EXPECT_TRUE(m_project.RemoveObject(a.GetPtr()));
    EXPECT_EQ(m_project.FindObject(a.GetId()), nullptr);
    EXPECT_EQ(m_project.FindObject(b.GetId()), nullptr);
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), 0);
}

TEST_F(ProjectTest, ReplacingAParentLinkDeletesTheOldChild)
{
    TZorObjRef parent = Create(kTable);
    TZorObjRef oldChild = Create(kTable, parent, kLink2);
    ASSERT_TRUE(parent.GetLinkValue(kLink2).IsParentLink());
    // kLink2 holds a single link, so linking a second child displaces the first. A displaced child
    // would have no owner left, which is why it is deleted.
    TZorObjRef newChild = Create(kTable, parent, kLink2);
    EXPECT_EQ(parent.GetLink(kLink2), newChild);
    EXPECT_EQ(m_project.FindObject(oldChild.GetId()), nullptr);
    // A handle to a deleted object may report empty or be the last one holding the memory; either
    // outcome shows that the table let go of it.
    EXPECT_TRUE(oldChild.IsEmpty() || oldChild.GetPtr()->GetRefCount() == 1u);

    // A plain link over the parent link deletes the child as well.
    TZorObjRef other = Create(kTable);
    // The last argument false makes this a plain link: the old child is deleted as before, but the
    // new target is not owned by parent.
    EXPECT_TRUE(parent.AddLink(kLink2, other, false));
    EXPECT_EQ(m_project.FindObject(newChild.GetId()), nullptr);
    EXPECT_EQ(m_project.FindObject(other.GetId()), other.GetPtr());
}

TEST_F(ProjectTest, RelinkingTheHeldChildWithOtherFlagsKeepsIt)
{
    // A file left a parent link with the any flag that names the row number the next child
    // gets; linking that child must not delete it as the "old" child.
    TZorObjRef parent = Create(kTable);
    // GetNextNumber tells the number before the row exists, so the link can name a row that is
    // still to be created.
    const TObjId next(m_project.Table(kTable).GetNextNumber(), kTable);
    TLink stale;
    // The two flags are parent and any. The new child's link will have the first without the
    // second, so the two links differ although they name the same object.
    stale.Set(next.GetNumber(), kTable, kLink2, true, true);
    // Writing into the field's memory bypasses the normal link handling, so no old child is
    // deleted and no back-link is recorded at this point.
    ValueAsLink(parent.GetPtr()->GetDataGroup()->GetValueAddress(*m_schema.group.FindType(kLink2))) = stale;

    // The replaced link and the new link have the same id. If the difference in flags alone
    // counted as a replacement, the row just created would be deleted.
    TZorObjRef child = Create(kTable, parent, kLink2);
    ASSERT_EQ(child.GetId(), next);
    EXPECT_EQ(m_project.FindObject(next), child.GetPtr());
    EXPECT_EQ(parent.GetLink(kLink2), child);
    EXPECT_TRUE(parent.GetLinkValue(kLink2).IsParentLink());
    // The stale flags are overwritten by the new link, so the any flag does not survive.
    EXPECT_FALSE(parent.GetLinkValue(kLink2).IsAny());
}

TEST_F(ProjectTest, ReplacedChildsStaleLinkDoesNotTakeTheNewChild)
{
    // The old child holds a parent link (left by a file) to the number the new child gets:
    // deleting the old child's tree must not delete the new child.
    TZorObjRef parent = Create(kTable);
    TZorObjRef oldChild = Create(kTable, parent, kLink2);
    const TObjId next(m_project.Table(kTable).GetNextNumber(), kTable);
    TLink stale;
    stale.Set(next.GetNumber(), kTable, kLink2, true, false);
    ValueAsLink(oldChild.GetPtr()->GetDataGroup()->GetValueAddress(*m_schema.group.FindType(kLink2))) = stale;

    // Three steps meet here: the new row takes the predicted number, oldChild is displaced, and
    // the deletion of oldChild's tree comes across a parent link with that same number. The new
    // row must still be in its table afterwards.
    TZorObjRef child = Create(kTable, parent, kLink2);
    ASSERT_EQ(child.GetId(), next);
    EXPECT_EQ(m_project.FindObject(next), child.GetPtr());
    EXPECT_EQ(m_project.FindObject(oldChild.GetId()), nullptr);
    EXPECT_EQ(parent.GetLink(kLink2), child);
}

TEST_F(ProjectTest, WritingALinkListKeepsTheChildrenItNamesAgain)
{
    // Objects 0 to 2 are the holder's children, 3 a plain link of its list, 4 outside it.
    struct TCase {
        const char* name;
        // Entries are indexes into objects, in the order in which the list is written.
        std::vector<int> written;
        std::vector<bool> owned; ///< the parent flag of each written entry
        std::vector<int> deleted;
    };
    // The parent flag follows the object, not its position. In "a child twice" the list 1, 0, 1, 2
    // gives true, true, false, true: the first mention of object 1 keeps the ownership and the
    // second becomes a plain link, so no child is owned twice. In "nothing" the children 0 to 2
    // are deleted, while object 3 was only linked and stays.
    const TCase cases[] = {
        {"the same list", {0, 1, 2, 3}, {true, true, true, false}, {}},
        {"reordered", {2, 3, 0, 1}, {true, false, true, true}, {}},
        {"one more", {0, 1, 2, 3, 4}, {true, true, true, false, false}, {}},
        {"one child left out", {0, 2, 3}, {true, true, false}, {1}},
        {"a child twice", {1, 0, 1, 2}, {true, true, false, true}, {}},
        {"nothing", {}, {}, {0, 1, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows from earlier cases stay in the project, so every case builds its own objects and
        // compares ids instead of assuming numbers.
        TZorObjRef holder = Create(kTable);
        std::vector<TZorObjRef> objects;
        for (int i = 0; i < 3; ++i)
            objects.push_back(Create(kOtherTable, holder, kLinkList));
        objects.push_back(Create(kOtherTable));
        objects.push_back(Create(kOtherTable));
        holder.AddLink(kLinkList, objects[3], false);
        // The ids are saved before the write, because a handle to a deleted object no longer
        // returns its id.
        std::vector<TObjId> ids;
        for (const TZorObjRef& object : objects)
            ids.push_back(object.GetId());

        TZorObjList written;
        for (int i : c.written)
            written.AddRef(objects[static_cast<size_t>(i)]);
        EXPECT_TRUE(holder.SetLinks(kLinkList, written, true));
        // The stored list is read directly, since the parent flag of each entry has to be checked
        // as well as its target. The reference points into the holder's data, so it must not be
        // used after the holder is removed.
        const TLinkList& stored =
            ValueAsLinkList(holder.GetPtr()->GetDataGroup()->GetValue(kLinkList, eValueLinkList));
        // The loop below indexes the expected values by position, so a different length has to end
        // the test here.
        ASSERT_EQ(stored.size(), c.written.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].GetId(), ids[static_cast<size_t>(c.written[i])]) << i;
            EXPECT_EQ(stored[i].IsParentLink(), c.owned[i]) << i;
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            // The check works both ways: the listed objects must be gone, and the others must
            // still be found.
            const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), int(i)) != c.deleted.end();
            EXPECT_EQ(m_project.FindObject(ids[i]) == nullptr, deleted) << i;
        }
        // The kept children are still owned: they go with the holder, the others stay.
        EXPECT_TRUE(m_project.RemoveObject(holder.GetPtr()));
        // Objects 0 to 2 are gone now, whether the write or the holder's removal deleted them.
        // Objects 3 and 4 were never owned and remain.
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(m_project.FindObject(ids[i]) == nullptr, i < 3) << i;
    }
}

TEST_F(ProjectTest, SortedLinkListsFollowTheTargetsOrder)
{
    TZorObjRef holder = Create(kTable);
    std::vector<TZorObjRef> targets;
    // The orders differ from the sequence of linking: 10, 20, 30 belong to targets 1, 2 and 0,
    // which is the result expected below.
    for (int order : {30, 10, 20}) {
        targets.push_back(Create(kOtherTable));
        targets.back().GetPtr()->SetOrder(order);
        holder.AddLink(kLinkList, targets.back(), false);
    }
    TZorObjList sorted;
    ASSERT_TRUE(holder.GetLinksSorted(kLinkList, sorted));
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], targets[1].GetPtr());
    EXPECT_EQ(sorted[1], targets[2].GetPtr());
    EXPECT_EQ(sorted[2], targets[0].GetPtr());
    // A target that leaves the project is no longer listed.
    m_project.RemoveObject(targets[2].GetPtr());
    // The same list object is passed again. A size of 2 also shows that the call replaces the old
    // contents; appending would give 5.
    ASSERT_TRUE(holder.GetLinksSorted(kLinkList, sorted));
    EXPECT_EQ(sorted.size(), 2u);
}

TEST_F(ProjectTest, TheListRevisionMovesWithEveryChangeASortedListCanSee)
{
    TZorObjRef holder = Create(kTable);
    TZorObjRef first = Create(kOtherTable, holder, kLinkList);
    TZorObjRef second = Create(kOtherTable);
    // The steps run in sequence on shared rows, so their order matters: second must be linked
    // before its order is changed and its link removed, and first is deleted last because earlier
    // steps use it.
    struct TStep {
        const char* name;
        std::function<void()> change;
        bool moves;
    };
    // Changes to an object's values or name cannot alter which entries a sorted list has or their
    // order, so they leave the number alone. Changes to links, orders or the set of objects must
    // move it.
    const TStep steps[] = {
        {"a field write", [&] { first.SetInt(kOtherInt, 4, eWriteAlways); }, false},
        {"a name", [&] { first.SetName("first"); }, false},
        {"a link appended", [&] { holder.AddLink(kLinkList, second, false); }, true},
        {"an order", [&] { second.GetPtr()->SetOrder(first.GetOrder() - 1); }, true},
        {"a link removed", [&] { holder.RemoveLink(kLinkList, second.GetId(), false); }, true},
        {"an object created", [&] { Create(kOtherTable); }, true},
        {"an object deleted", [&] { first.DeleteObject(); }, true},
    };
    for (const TStep& step : steps) {
        // Only a difference is checked, not its size, so one change may move the number by more
        // than one. The second number is static and is shared by all projects.
        const uint64_t before = m_project.GetListRevision();
        const uint64_t anyBefore = TGloamcrest::GetAnyListRevision();
        step.change();
        EXPECT_EQ(m_project.GetListRevision() != before, step.moves) << step.name;
        EXPECT_EQ(TGloamcrest::GetAnyListRevision() != anyBefore, step.moves) << step.name;
    }
}

TEST_F(ProjectTest, TheProcessWideListRevisionMovesWhenAProjectGoesAway)
{
    auto other = std::make_unique<TTableProject>(m_schema);
    TZorObjRef holder = other->CreateObject(kTable, TZorObjRef(), -1);
    const uint64_t ownBefore = m_project.GetListRevision();
    // Both numbers are read after the row is created, so the destruction of the other project is
    // the only change between the readings.
    const uint64_t before = TGloamcrest::GetAnyListRevision();
    other.reset();
    EXPECT_NE(TGloamcrest::GetAnyListRevision(), before);
    EXPECT_EQ(m_project.GetListRevision(), ownBefore) << "another project's end is not this one's change";
}

TEST_F(ProjectTest, DeletedObjectSeenThroughALiveHandle)
{
    TZorObjRef parent = Create(kTable);
    TZorObjRef doomed = Create(kOtherTable, parent, kLinkList);
    doomed.SetInt(kOtherInt, 9, eWriteSilent);
    doomed.SetName("Doomed");
    TZorObjRef keeper = doomed;
    ASSERT_EQ(keeper.GetPtr()->GetRefCount(), 3u); // table + two handles

    // Of the three references, the table and this handle give up theirs, which leaves keeper with
    // the count of 1 checked below.
    doomed.DeleteObject();
    EXPECT_TRUE(doomed.IsEmpty());
    // IsEmpty is not a null test: keeper still has a pointer to the deleted object, yet counts as
    // empty, and its getters return defaults such as -1 or an empty name.
    EXPECT_TRUE(keeper.IsEmpty());
    EXPECT_TRUE(keeper.GetPtr()->IsDeleted());
    EXPECT_EQ(keeper.GetInt(kOtherInt), -1);
    EXPECT_EQ(keeper.GetName().Length(), 0);
    EXPECT_EQ(keeper.GetId(), TObjId());
    EXPECT_EQ(keeper.GetNamePath(3), u"");
    // The order is the exception among the getters: it is still read from the deleted object.
    EXPECT_EQ(keeper.GetOrder(), keeper.GetPtr()->GetOrder());
    EXPECT_EQ(parent.GetListCount(kLinkList), 0);
    EXPECT_EQ(m_project.GetTableObjectCount(kOtherTable), 0);
    // The last holder: dropping it frees the memory (leak detection checks it).
    EXPECT_EQ(keeper.GetPtr()->GetRefCount(), 1u);
    keeper.Clear();
}

TEST_F(ProjectTest, NamePathClimbsTheParents)
{
    TZorObjRef root = Create(kTable);
    root.SetName("Castle");
    TZorObjRef mid = Create(kTable, root, kLink2);
    mid.SetName("Hall");
    TZorObjRef leaf = Create(kOtherTable, mid, kLinkList);
    leaf.SetName("Torch");
    // The argument is the greatest number of parents to climb. With 5 the path stops early at the
    // root, 1 adds just "Hall", and 0 gives the object's own name.
    EXPECT_EQ(leaf.GetNamePath(5), u"Castle: Hall: Torch");
    EXPECT_EQ(leaf.GetNamePath(1), u"Hall: Torch");
    EXPECT_EQ(leaf.GetNamePath(0), u"Torch");
    // The game object (table -1) ends the climb.
    TZorObjRef top = Create(kTable, m_project.GetMainObject(), kGameLink);
    top.SetName("Top");
    EXPECT_EQ(top.GetNamePath(5), u"Top");
}

TEST_F(ProjectTest, MoveObjectNeedsAParentAndAValidMode)
{
    TZorObjRef root = Create(kTable);
    TZorObjRef a = Create(kOtherTable, root, kLinkList);
    TZorObjRef b = Create(kOtherTable, root, kLinkList);
    TZorObjRef loose = Create(kOtherTable);
    m_project.SetModified(false);
    // The refused moves are a row without a parent, an empty handle, an unknown mode, and a move
    // to where the row already is. None of them may mark the project as modified.
    EXPECT_FALSE(m_project.MoveObject(loose, 0));
    EXPECT_FALSE(m_project.MoveObject(TZorObjRef(), 0));
    EXPECT_FALSE(m_project.MoveObject(b, 4));
    EXPECT_FALSE(m_project.MoveObject(b, 1)); // already last
    EXPECT_FALSE(m_project.IsModified());

    // The handle's MoveObject and the project's own lead to the same behaviour. Mode 2 takes b in
    // front of a, and mode 3 takes it back behind.
    EXPECT_TRUE(b.MoveObject(2));
    EXPECT_TRUE(m_project.IsModified());
    EXPECT_LT(b.GetOrder(), a.GetOrder());
    EXPECT_TRUE(m_project.MoveObject(b, 3));
    EXPECT_GT(b.GetOrder(), a.GetOrder());
}

TEST_F(ProjectTest, DuplicateCopiesTheTreeWithNewNumbers)
{
    TZorObjRef root = Create(kTable);
    TZorObjRef tree = Create(kTable, root, kLink);
    tree.SetName("Tree");
    tree.SetInt(kInt, 3, eWriteSilent);
    TZorObjRef kidA = Create(kOtherTable, tree, kLinkList);
    TZorObjRef kidB = Create(kOtherTable, tree, kLinkList);
    // The orders run against the sequence of creation, so the copies come out right only if they
    // keep the orders of their sources: kidB's 2 before kidA's 5.
    kidA.GetPtr()->SetOrder(5);
    kidB.GetPtr()->SetOrder(2);
    kidA.SetName("A");
    TZorObjRef newParent = Create(kTable);

    const int itemsBefore = m_project.GetTableObjectCount(kTable);
    const int othersBefore = m_project.GetTableObjectCount(kOtherTable);
    m_project.SetModified(false);
    // The whole tree is copied: one row more in kTable and two more in kOtherTable. The top copy
    // gets a new order equal to its new number, while the copied children keep theirs.
    TZorObjRef copy = m_project.DuplicateObject(tree, newParent, kLink);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_TRUE(m_project.IsModified());
    EXPECT_NE(copy.GetId(), tree.GetId());
    EXPECT_EQ(copy.GetName(), "Tree");
    EXPECT_EQ(copy.GetInt(kInt), 3);
    EXPECT_EQ(copy.GetPtr()->GetParentId(), newParent.GetId());
    EXPECT_EQ(newParent.GetLink(kLink), copy);
    EXPECT_EQ(copy.GetOrder(), copy.GetId().GetNumber()); // the order CreateObject gives
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), itemsBefore + 1);
    EXPECT_EQ(m_project.GetTableObjectCount(kOtherTable), othersBefore + 2);

    TZorObjList copies;
    ASSERT_TRUE(copy.GetLinksSorted(kLinkList, copies));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->GetOrder(), 2);
    EXPECT_EQ(copies[1]->GetOrder(), 5);
    EXPECT_EQ(copies[1]->GetName(), "A");
    for (TGloamcrestObject* kid : copies) {
        EXPECT_NE(kid->GetId(), kidA.GetId());
        EXPECT_NE(kid->GetId(), kidB.GetId());
        // The copied children must point to the copy; a parent id left from the source would tie
        // them to the old tree.
        EXPECT_EQ(kid->GetParentId(), copy.GetId());
    }
    // The source tree is untouched.
    EXPECT_EQ(tree.GetListCount(kLinkList), 2);
    EXPECT_EQ(kidA.GetPtr()->GetParentId(), tree.GetId());

    // An empty source or an empty parent gives an empty handle.
    EXPECT_TRUE(m_project.DuplicateObject(TZorObjRef(), newParent, kLink).IsEmpty());
    EXPECT_TRUE(m_project.DuplicateObject(tree, TZorObjRef(), kLink).IsEmpty());
}

TEST_F(ProjectTest, DuplicatingUnderItsOwnChildEnds)
{
    TZorObjRef x = Create(kTable);
    TZorObjRef y = Create(kTable, x, kLink2);
    const int before = m_project.GetTableObjectCount(kTable);
    // The copy is hung inside the tree being copied, so following y's new link while copying would
    // lead into the copy and never end.
    TZorObjRef copy = m_project.DuplicateObject(x, y, kLink2);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(y.GetLink(kLink2), copy);
    // x' under y, and a copy of y under x'; the copy is not copied again.
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), before + 2);
    EXPECT_FALSE(copy.GetLink(kLink2).IsEmpty());
}

// ---------------------------------------------------------------------------
// Back-link index, readers' support, lifetime

TEST_F(ProjectTest, PlayerModeKeepsNoBackLinks)
{
    TZorObjRef a = Create(kTable);
    TZorObjRef b = Create(kTable);
    a.AddLink(kLink2, b, false);
    EXPECT_EQ(m_project.GetLinkRefCount(), 1u);
    // The scope starts after the first link was recorded and lasts to the end of the test, so the
    // index still holds one entry that the calls below must neither change nor report.
    TPlayerModeScope playerMode;
    m_project.AddLinkRef(b.GetId(), a.GetId(), kLink2, true);
    EXPECT_EQ(m_project.GetLinkRefCount(), 1u);
    // In this mode a removal reports success even for a pair that was never recorded.
    EXPECT_TRUE(m_project.RemoveLinkRef(TObjId(8, 8), TObjId(9, 9), 1));
    std::vector<TLinkRef> sources;
    // The answer is 0 although the entry for b from before the scope is still counted.
    EXPECT_EQ(m_project.GetLinkSources(b.GetId(), sources), 0);
    EXPECT_TRUE(sources.empty());
}

TEST_F(ProjectTest, SetupParentsFromTheReadersRecords)
{
    TTable& items = m_project.Table(kTable);
    // Rows are added under given numbers, and no parent is set yet. A reader can meet a link
    // before its target, so the relations are collected first and applied later.
    TGloamcrestObject* parent = items.AddLoadedObject(4);
    TGloamcrestObject* child = items.AddLoadedObject(7);
    m_project.AddTempParentLinkRef(parent->GetId(), child->GetId(), kLink2);
    m_project.AddTempParentLinkRef(parent->GetId(), TObjId(99, kTable), kLink2); // not found: skipped
    m_project.AddTempParentLinkRef(parent->GetId(), TObjId(1, 55), kLink2);      // bad table: skipped
    // The game object can be a parent as well; row 4 becomes its child while being the parent of
    // row 7.
    m_project.AddTempParentLinkRef(TObjId(1, -1), TObjId(4, kTable), kGameInt);
    // All four records are kept, the two unusable ones included, because targets are looked up
    // only in SetupParents. That call also empties the list.
    EXPECT_EQ(m_project.GetTempParentLinkRefCount(), 4u);
    m_project.SetupParents();
    EXPECT_EQ(m_project.GetTempParentLinkRefCount(), 0u);
    EXPECT_EQ(child->GetParentId(), parent->GetId());
    EXPECT_EQ(child->GetParentField(), kLink2);
    EXPECT_EQ(parent->GetParentId(), TObjId(1, -1));
}

TEST_F(ProjectTest, PrepareLoadEmptiesEverything)
{
    TZorObjRef a = Create(kTable);
    TZorObjRef b = Create(kTable);
    a.AddLink(kLink2, b, false);
    // This record is left over on purpose: PrepareLoad expects an empty list and logs a failed
    // assertion, but must still drop the record and carry on.
    m_project.AddTempParentLinkRef(a.GetId(), b.GetId(), kLink2);
    {
        TLogCapture log;
        m_project.PrepareLoad();
        EXPECT_TRUE(log.Contains("TempParentLinkRefs.empty()"));
    }
    EXPECT_EQ(m_project.GetTempParentLinkRefCount(), 0u);
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), 0);
    EXPECT_EQ(m_project.GetLinkRefCount(), 0u);
    // A handle from before the call survives but counts as empty, whereas the project has a usable
    // game object right away.
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_FALSE(m_project.GetMainObject().IsEmpty());
    EXPECT_FALSE(m_project.IsClearing());
    // Numbering starts again at 0, so rows created after the call do not continue the old
    // sequence.
    EXPECT_EQ(Create(kTable).GetId().GetNumber(), 0);
}

TEST_F(ProjectTest, SavegameTablesAndTemporaryBlocks)
{
    TZorObjRef saved = Create(kTable);
    TZorObjRef active = m_project.CreateActiveObject(kActiveTable, saved);
    TLogCapture log;
    // kTable is not a savegame table, so the call leaves its row in place; an index out of range
    // logs a failed assertion instead.
    m_project.ClearSavegameTable(kTable);
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), 1);
    m_project.ClearSavegameTable(99);
    EXPECT_TRUE(log.Contains("assert failed"));
    // Clears the active table but not the saved one, so the saved row is still there for the
    // checks below.
    m_project.ClearSavegameTables();
    EXPECT_EQ(m_project.GetTableObjectCount(kActiveTable), 0);
    EXPECT_EQ(m_project.GetTableObjectCount(kTable), 1);
    EXPECT_EQ(m_project.GetLinkRefCount(), 0u); // the active row's link left the index with it

    // The types are defined for version 100 while the temporary blocks exist, and go back to
    // kCurrentVersion only after the blocks are freed.
    m_project.DefineTypes(100);
    // The earlier active row was cleared, so a new one is needed to show that its table gets no
    // block.
    TZorObjRef newActive = m_project.CreateActiveObject(kActiveTable, TZorObjRef());
    m_project.PrepareTempData();
    // Only the game object and the tables kept in both kinds of file get blocks.
    EXPECT_TRUE(saved.GetPtr()->GetDataGroup()->HasTempData());
    EXPECT_FALSE(newActive.GetPtr()->GetDataGroup()->HasTempData());
    m_project.FreeTempData();
    EXPECT_FALSE(saved.GetPtr()->GetDataGroup()->HasTempData());
    m_project.DefineTypes(kCurrentVersion);
}

TEST_F(ProjectTest, ProjectTypeRevisionAndFileName)
{
    EXPECT_EQ(m_project.GetProjectType(), -1);
    EXPECT_EQ(m_project.GetRevision(), -1);
    m_project.NextRevision();
    // The first step goes from -1 straight to 1, so 0 never appears as a revision here.
    EXPECT_EQ(m_project.GetRevision(), 1);
    m_project.NextRevision();
    EXPECT_EQ(m_project.GetRevision(), 2);

    Create(kTable);
    Create(kTable);
    // The change to type 1 also sets the versioned ids: kTable with its two rows reports 1, and
    // the empty kOtherTable reports -1. Going back to 0 is refused and leaves the type as it was.
    EXPECT_TRUE(m_project.ChangeProjectType(1));
    EXPECT_EQ(m_project.Table(kTable).GetVersionedId(), 1);
    EXPECT_EQ(m_project.Table(kOtherTable).GetVersionedId(), -1);
    EXPECT_FALSE(m_project.ChangeProjectType(0));
    EXPECT_EQ(m_project.GetProjectType(), 1);

    EXPECT_FALSE(m_project.HasFileName());
    m_project.SetFileName(u"game.kro");
    // An empty name clears the current file name, but the last real one stays available.
    m_project.SetFileName(u"");
    EXPECT_FALSE(m_project.HasFileName());
    EXPECT_EQ(m_project.GetLastFileName(), u"game.kro");
}

TEST(ProjectLifetime, HandlesOutliveTheProject)
{
    TProjectSchema schema;
    // These handles are declared outside the inner block so that they are still alive after the
    // project has been destroyed.
    TZorObjRef row;
    TZorObjRef game;
    // The count covers the whole process, so the test compares with a starting value instead of
    // assuming zero.
    const int alive = TGloamcrest::GetProjectsAlive();
    {
        TTableProject project(schema);
        EXPECT_EQ(TGloamcrest::GetProjectsAlive(), alive + 1);
        TZorObjRef parent = project.CreateObject(kTable, TZorObjRef(), -1);
        row = project.CreateObject(kOtherTable, parent, kLinkList);
        row.SetName("Survivor");
        game = project.GetMainObject();
    }
    EXPECT_EQ(TGloamcrest::GetProjectsAlive(), alive);
    // The project's end empties the handles without making them dangle: getters return their
    // defaults and MoveObject returns false.
    EXPECT_TRUE(row.IsEmpty());
    EXPECT_TRUE(game.IsEmpty());
    EXPECT_EQ(row.GetNamePath(4), u"");
    EXPECT_EQ(row.GetInt(kOtherInt), -1);
    EXPECT_FALSE(row.MoveObject(0));
}

TEST(ProjectSerial, EachProjectTakesTheNextSerial)
{
    TProjectSchema schema;
    TTableProject first(schema);
    TTableProject second(schema);
    // The serial is compared with the previous project's, because the absolute value depends on
    // how many projects were built earlier. Tables carry the serial of their project.
    EXPECT_EQ(second.GetSerial(), first.GetSerial() + 1);
    EXPECT_EQ(first.GetTable(kTable)->GetProjectSerial(), first.GetSerial());
}

// ---------------------------------------------------------------------------
// Events

TEST(ProgressEvents, PostEventClonesIntoTheQueue)
{
    // The queue outlives a single test, so anything left in it is thrown away before counting.
    TakeQueuedEvents();
    TIgnoringEventHandler target;
    // The arguments after the text are the table and the flag; the value is not given and stays 0.
    LoadSaveProgressEvent event(u"ProgressSave%s", 3, 1);
    PostEvent(&target, event);
    PostEvent(nullptr, event); // no target: nothing
    // The same event object is changed and posted again. The first queued entry must still say 3,
    // which proves that posting stores a copy rather than a pointer to this local.
    event.m_iTable = 4;
    PostEvent(&target, event);

    std::vector<TQueuedEvent> queue = TakeQueuedEvents();
    // Three posts give two entries, since the one without a target was dropped.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].m_pHandler, &target);
    // The queue holds the event through a more general type. The cast succeeds only if the copy
    // kept its full class and was not cut down to the base.
    const auto* first = dynamic_cast<const LoadSaveProgressEvent*>(queue[0].m_pEvent.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), kEventLoadSaveProgress);
    EXPECT_EQ(first->m_strText, u"ProgressSave%s");
    EXPECT_EQ(first->m_iTable, 3);
    EXPECT_EQ(first->m_uFlag, 1);
    EXPECT_EQ(first->m_iValue, 0);
    EXPECT_EQ(dynamic_cast<const LoadSaveProgressEvent&>(*queue[1].m_pEvent).m_iTable, 4);
}

} // namespace

} // namespace testschema
