// Pasting objects into a project (copies keeping their ids, clones with new
// numbers and the id translation applied at the end) and merging a second copy
// of a project back into the first: queries, conflicts, imported rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/pasteMerge.h"
#include "datastruct/table.h"
#include "datastruct/zorobjref.h"
#include "support/logcapture.h"

#include "testproject.h"

namespace testschema
{

namespace
{

/// A new row of the table under parent's link list (parent may be empty), with a name.
TGloamcrestObject* Row(TTableProject& project, int table, TGloamcrestObject* parent, const char* name)
{
    // A row without a parent gets field -1, as there is no link list for it to join.
    TZorObjRef row = project.CreateObject(table, TZorObjRef(parent), parent ? kLinkList : -1);
    EXPECT_FALSE(row.IsEmpty());
    row.GetPtr()->SetName(TUTF8String(name));
    return row.GetPtr();
}

std::vector<TGloamcrestObject*> Children(const TGloamcrestObject* parent)
{
    // The list comes back sorted, so tests can compare the whole vector and check the sibling
    // order along with the membership.
    TZorObjList list;
    parent->GetLinksSorted(kLinkList, list);
    return std::vector<TGloamcrestObject*>(list.begin(), list.end());
}

bool HasSource(const TTableProject& project, const TObjId& target, const TObjId& source, int field)
{
    // Asks the project's reverse lookup, not the source's own links. Both source and field must
    // match: one row can hold the same target in its link list and in kLink2, and the tests need
    // to know which of the two is there.
    std::vector<TLinkRef> sources;
    project.GetLinkSources(target, sources);
    return std::any_of(sources.begin(), sources.end(),
                       [&](const TLinkRef& ref) { return ref.source == source && ref.field == field; });
}

class PasteTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Player mode is not a member of the fixture but a setting outside it, so the value found
        // here is put back in TearDown. Otherwise one test would change the mode for the tests
        // that run after it.
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(false);
    }
    void TearDown() override { SetPlayerMode(m_bPlayerMode); }

    bool m_bPlayerMode = false;
    // Must stay above the projects: members are constructed in the order of declaration, and both
    // projects take the schema in their constructors. Destruction runs the other way, so the
    // schema also outlives them.
    TProjectSchema m_schema;
    TTableProject m_project{m_schema};
    TTableProject m_clipboard{m_schema};
};

// ------------------------------------------------------------------ paste

TEST_F(PasteTest, ParentPastedWithItsChildGetsNewNumbersAndTheLinksBetweenThemPointAtTheCopies)
{
    // Both passes make the same checks on fresh projects. In the first, source and copy share one
    // project and its numbering; in the second, the ids come from a project that numbers its rows
    // independently.
    for (bool fromClipboard : {false, true}) {
        SCOPED_TRACE(fromClipboard ? "from the clipboard project" : "within the project");
        TTableProject project(m_schema);
        TTableProject clipboard(m_schema);
        TTableProject& source = fromClipboard ? clipboard : project;

        TGloamcrestObject* target = Row(project, kTable, nullptr, "Target");
        // The fillers push the project's next numbers past those of the clipboard. There X is
        // number 1 and C number 0, while the copies get 3 and 2. Without the fillers the copies
        // would get 1 and 0 as well, and the checks for new ids below would fail.
        for (int table : {kTable, kTable, kOtherTable, kOtherTable})
            Row(project, table, nullptr, "Filler");
        TGloamcrestObject* sourceParent = fromClipboard ? Row(clipboard, kTable, nullptr, "Holder") : target;
        TGloamcrestObject* x = Row(source, kTable, sourceParent, "X");
        TGloamcrestObject* c = Row(source, kOtherTable, x, "C");
        x->SetInt(kInt, 5, eWriteSilent);
        // X now reaches C by two ways, as a child in the link list and through kLink2, so both
        // kinds of link have to be translated.
        x->AddLink(kLink2, c->GetId(), false);
        c->SetInt(kOtherInt, 7, eWriteSilent);

        // Opens the paste: the rows cloned from here on are the ones whose links ApplyMappedIds
        // translates. It has to come before the first clone.
        project.MarkNewObjects();
        // The top row of the paste names its new parent. The child below passes an empty id and
        // field -1 instead, and finds its parent through the translation of X's id to the copy's.
        TGloamcrestObject* xCopy = project.CloneObject(x, target->GetId(), kLinkList);
        TGloamcrestObject* cCopy = project.CloneObject(c, TObjId(), -1);
        ASSERT_NE(xCopy, nullptr);
        ASSERT_NE(cCopy, nullptr);
        // One entry for each clone, from the source's id to the copy's. They have to stay until
        // both rows exist, because X is cloned before the row its links should lead to.
        EXPECT_EQ(project.GetMappedIds().size(), 2u);
        project.ApplyMappedIds();

        EXPECT_TRUE(project.GetMappedIds().empty());
        EXPECT_TRUE(project.MapId(x->GetId()).IsEmpty()) << "the translation is gone after the paste";
        EXPECT_NE(xCopy->GetId(), x->GetId());
        EXPECT_NE(cCopy->GetId(), c->GetId());
        EXPECT_EQ(xCopy->GetId().GetTable(), kTable);
        EXPECT_EQ(cCopy->GetId().GetTable(), kOtherTable);
        EXPECT_TRUE(xCopy->GetName() == "X");
        EXPECT_EQ(xCopy->GetInt(kInt), 5);
        EXPECT_EQ(cCopy->GetInt(kOtherInt), 7);

        // The pasted parent hangs on the target, after its last child.
        EXPECT_EQ(xCopy->GetParentId(), target->GetId());
        EXPECT_EQ(xCopy->GetParentField(), kLinkList);
        EXPECT_TRUE(target->HasLinkTo(kLinkList, xCopy));
        // From the clipboard the target has no children yet, so the copy starts at 0. Within the
        // project X is already there, and the copy comes one place after it.
        EXPECT_EQ(xCopy->GetOrder(), fromClipboard ? 0 : x->GetOrder() + 1);
        // The child's parent is the pasted parent, which owns the pasted child only.
        EXPECT_EQ(cCopy->GetParentId(), xCopy->GetId());
        EXPECT_EQ(cCopy->GetParentField(), kLinkList);
        EXPECT_EQ(Children(xCopy), std::vector<TGloamcrestObject*>{cCopy});
        EXPECT_EQ(xCopy->GetLink(kLink2), cCopy);
        // The reverse lookup has to follow the translation too: the copied link is listed under
        // the copied child and no longer under the original.
        EXPECT_TRUE(HasSource(project, cCopy->GetId(), xCopy->GetId(), kLink2));
        EXPECT_FALSE(HasSource(project, c->GetId(), xCopy->GetId(), kLink2));

        // The source is untouched, and the copies go without it.
        EXPECT_EQ(Children(x), std::vector<TGloamcrestObject*>{c});
        EXPECT_EQ(x->GetLink(kLink2), c);
        TZorObjRef keepC(c);
        // The id is read before the removal, because cCopy goes away together with its parent and
        // must not be used through the pointer afterwards.
        const TObjId cCopyId = cCopy->GetId();
        // Removing a row takes the children in its link list with it. Were the original C still
        // listed by the copy, it would be removed here too, which the checks on keepC and the
        // source project would show.
        EXPECT_TRUE(project.RemoveObject(xCopy));
        EXPECT_EQ(project.FindObject(cCopyId), nullptr);
        EXPECT_FALSE(keepC.IsEmpty());
        EXPECT_EQ(source.FindObject(c->GetId()), c);
    }
}

TEST_F(PasteTest, PastedParentWithoutItsChildDoesNotOwnTheOriginalChild)
{
    TGloamcrestObject* target = Row(m_project, kTable, nullptr, "Target");
    TGloamcrestObject* x = Row(m_project, kTable, target, "X");
    TGloamcrestObject* c = Row(m_project, kOtherTable, x, "C");
    TZorObjRef keepC(c);

    m_project.MarkNewObjects();
    // Only X is cloned, so C's id has no translation. The copied link list would still name the
    // original C; ApplyMappedIds has to drop that entry, or C would have two owners.
    TGloamcrestObject* xCopy = m_project.CloneObject(x, target->GetId(), kLinkList);
    m_project.ApplyMappedIds();

    EXPECT_TRUE(Children(xCopy).empty());
    EXPECT_TRUE(m_project.RemoveObject(xCopy));
    EXPECT_FALSE(keepC.IsEmpty()) << "removing the copy leaves the original's child";
    EXPECT_EQ(c->GetParentId(), x->GetId());
    EXPECT_EQ(Children(x), std::vector<TGloamcrestObject*>{c});
}

TEST_F(PasteTest, SingleObjectUnderAnExistingParentGoesAfterTheLastSibling)
{
    TGloamcrestObject* target = Row(m_project, kTable, nullptr, "Target");
    TGloamcrestObject* a = Row(m_project, kTable, target, "a");
    TGloamcrestObject* b = Row(m_project, kTable, target, "b");
    // Orders with a gap show that the new place is counted from the highest order, not from the
    // number of children, which would give 2.
    a->SetOrder(0);
    b->SetOrder(5);
    // The clipboard row has the target's id: the copy still goes under the target, not under itself.
    TGloamcrestObject* y = Row(m_clipboard, kTable, nullptr, "Y");
    ASSERT_EQ(y->GetId(), target->GetId());
    // An order that would put the copy between a and b if it were carried over from the clipboard.
    y->SetOrder(2);

    m_project.MarkNewObjects();
    TZorObjRef copy = m_project.CloneObject(TZorObjRef(y), target->GetId(), kLinkList);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.GetOrder(), -1) << "placed when the paste ends";
    // The translation can be queried as soon as the clone is made, before the paste ends. An id
    // without an entry gives an empty id, not the id that was asked for.
    EXPECT_EQ(m_project.MapId(y->GetId()), copy.GetId());
    EXPECT_TRUE(m_project.MapId(a->GetId()).IsEmpty()) << "an id that was not copied";
    m_project.ApplyMappedIds();

    // One more than the highest sibling order: 5 + 1 = 6.
    EXPECT_EQ(copy.GetOrder(), 6);
    EXPECT_EQ(Children(target), (std::vector<TGloamcrestObject*>{a, b, copy.GetPtr()}));
    // A mark of -1 means that no paste is open on this table.
    EXPECT_EQ(m_project.GetTable(kTable)->GetNewObjectsMark(), -1);
}

TEST_F(PasteTest, ObjectPastedIntoItselfHangsOnTheOriginal)
{
    TGloamcrestObject* x = Row(m_project, kTable, nullptr, "X");
    TGloamcrestObject* c = Row(m_project, kOtherTable, x, "C");

    m_project.MarkNewObjects();
    // X is both the source and the requested parent. The translation now maps X's id to the
    // copy's, so if the given parent were translated like the child's, the copy would become its
    // own parent. An explicit parent is therefore taken as it stands.
    TGloamcrestObject* xCopy = m_project.CloneObject(x, x->GetId(), kLinkList);
    TGloamcrestObject* cCopy = m_project.CloneObject(c, TObjId(), -1);
    m_project.ApplyMappedIds();

    EXPECT_EQ(xCopy->GetParentId(), x->GetId());
    EXPECT_EQ(Children(x), (std::vector<TGloamcrestObject*>{c, xCopy}));
    // C was cloned without a parent, so here the translation does apply and moves it from X to the
    // copy.
    EXPECT_EQ(cCopy->GetParentId(), xCopy->GetId());
    EXPECT_EQ(Children(xCopy), std::vector<TGloamcrestObject*>{cCopy});
}

TEST_F(PasteTest, CopyObjectKeepsTheIdAndOptionallyJoinsItsParent)
{
    TGloamcrestObject* target = Row(m_project, kTable, nullptr, "Target");
    Row(m_clipboard, kTable, nullptr, "Holder"); // number 0, as the target in the project
    TGloamcrestObject* holder = m_clipboard.FindObject(TObjId(0, kTable));
    // Six rows take the numbers 1 to 6, so the source gets 7. The project has used only number 0
    // by then, which shows that a copy may leave a gap in the numbering.
    for (int i = 1; i < 7; ++i)
        Row(m_clipboard, kTable, nullptr, "gap");
    TGloamcrestObject* source = Row(m_clipboard, kTable, holder, "Seven");
    source->SetInt(kInt, 77, eWriteSilent);
    ASSERT_EQ(source->GetId(), TObjId(7, kTable));

    // Unlike a clone, a copy keeps number, order and parent id, and needs no mark or translation.
    // With true it is also entered in the link list of the row that has its parent's id in this
    // project, here the target with number 0.
    TZorObjRef copy = m_project.CopyObject(TZorObjRef(source), true);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.GetId(), source->GetId());
    EXPECT_EQ(copy.GetOrder(), source->GetOrder());
    EXPECT_TRUE(copy.GetName() == "Seven");
    EXPECT_EQ(copy.GetInt(kInt), 77);
    EXPECT_EQ(copy.GetParent().GetPtr(), target);
    EXPECT_TRUE(target->HasLinkTo(kLinkList, copy.GetPtr()));
    // The next free number moves past the copied one, 7 + 1 = 8, so a row created later cannot be
    // given the same id.
    EXPECT_EQ(m_project.GetTable(kTable)->GetNextNumber(), 8);

    // This row has number 8, which is still free in the project. With false the link goes one way
    // only: the row knows its parent, but walking the parent's children does not find it.
    TZorObjRef loose = m_project.CopyObject(TZorObjRef(Row(m_clipboard, kTable, holder, "Eight")), false);
    ASSERT_FALSE(loose.IsEmpty());
    EXPECT_EQ(loose.GetParent().GetPtr(), target) << "the parent id is kept";
    EXPECT_FALSE(target->HasLinkTo(kLinkList, loose.GetPtr())) << "but the parent does not list it";

    TLogCapture log;
    // A number in use is refused with an empty ref, so the caller has to test the result before
    // using it. The row already there is not replaced.
    EXPECT_TRUE(m_project.CopyObject(TZorObjRef(source), true).IsEmpty()) << "the number is held already";
    EXPECT_TRUE(m_project.CopyObject(TZorObjRef(), true).IsEmpty());
    EXPECT_TRUE(log.Contains("assert failed: false"));
}

TEST_F(PasteTest, CopiesBelowThePasteMarkLeaveTheExistingRowsAlone)
{
    TGloamcrestObject* target = Row(m_project, kTable, nullptr, "Target");
    TGloamcrestObject* x = Row(m_project, kTable, target, "X");
    TGloamcrestObject* gone = Row(m_project, kTable, target, "gone");
    TGloamcrestObject* last = Row(m_project, kTable, target, "last");
    // This link shows whether the row was wrongly taken for a pasted one: X is cloned below, so a
    // translation would turn the link from X to X's copy.
    last->AddLink(kLink2, x->GetId(), false);
    // Saved first, since the row must not be used after its removal. Target, X, gone and last have
    // the numbers 0 to 3, so this frees number 2.
    const TObjId goneId = gone->GetId();
    ASSERT_TRUE(m_project.RemoveObject(gone));

    // The clipboard holds a row with the free number, under the same target.
    Row(m_clipboard, kTable, nullptr, "Target");
    TGloamcrestObject* holder = m_clipboard.FindObject(TObjId(0, kTable));
    Row(m_clipboard, kTable, holder, "one");
    TGloamcrestObject* restored = Row(m_clipboard, kTable, holder, "restored");
    ASSERT_EQ(restored->GetId(), goneId);

    m_project.MarkNewObjects();
    // Fills number 2 after the mark was set, although number 3 was there before it. Treating each
    // row that follows the first new one as pasted would therefore catch the last row as well.
    ASSERT_FALSE(m_project.CopyObject(TZorObjRef(restored), true).IsEmpty());
    TGloamcrestObject* xCopy = m_project.CloneObject(x, target->GetId(), kLinkList);
    m_project.ApplyMappedIds();

    // The row after the copied number is not part of the paste: its links and place stay.
    EXPECT_EQ(last->GetLink(kLink2), x);
    // Four children are expected: X, the restored row, the last row and X's copy. Counting the
    // last row and the copy separately makes sure that neither was entered twice.
    const std::vector<TGloamcrestObject*> children = Children(target);
    EXPECT_EQ(std::count(children.begin(), children.end(), last), 1);
    EXPECT_EQ(std::count(children.begin(), children.end(), xCopy), 1);
    EXPECT_EQ(children.size(), 4u);
}

TEST_F(PasteTest, CloneRefusals)
{
    TLogCapture log;
    // The cast selects the overload that takes a pointer. It asserts on its own argument, while
    // the one taking a ref reports a different text, so the two are checked apart.
    EXPECT_EQ(m_project.CloneObject(static_cast<TGloamcrestObject*>(nullptr), TObjId(), -1), nullptr);
    EXPECT_TRUE(log.Contains("assert failed: srcObj != NULL"));
    // Cleared between the calls, so that each text found belongs to the call just before it.
    log.Clear();
    EXPECT_TRUE(m_project.CloneObject(TZorObjRef(), TObjId(), -1).IsEmpty());
    EXPECT_TRUE(log.Contains("assert failed: false"));
    log.Clear();
    // The game object is no row of a table.
    EXPECT_EQ(m_project.CloneObject(m_project.GetMainObject().GetPtr(), TObjId(), -1), nullptr);
    EXPECT_TRUE(log.Contains("assert failed: false"));
    // A refused clone must leave no translation behind, or the next ApplyMappedIds would work with
    // an entry that has no copy.
    EXPECT_TRUE(m_project.GetMappedIds().empty());
}

TEST_F(PasteTest, InsertObjectAndMemoryQueries)
{
    // Takes the number and the order from the caller instead of choosing them. Number 9 in an
    // empty table moves the next free number to 10, which the other row then gets.
    TGloamcrestObject* row = m_project.InsertObject(kTable, TObjId(9, kTable), 4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetOrder(), 4);
    EXPECT_EQ(m_project.GetTable(kTable)->GetNextNumber(), 10);
    // A table number the project does not have gives a null pointer, not a new table.
    EXPECT_EQ(m_project.InsertObject(40, TObjId(1, 40), 0), nullptr);
    TGloamcrestObject* other = Row(m_project, kTable, nullptr, "other");
    // The text is too long to be stored inside the string object itself, so the row's size grows
    // only if memory held outside the row is counted as well.
    other->SetStrings(kStringList, {TUTF8String("a long enough text to live on the heap")}, eWriteSilent);

    const int64_t one = m_project.GetObjectMemorySize(kTable, row->GetId());
    const int64_t two = m_project.GetObjectMemorySize(kTable, other->GetId());
    EXPECT_GT(one, 0);
    EXPECT_GT(two, one);
    EXPECT_EQ(m_project.GetTableMemorySize(kTable), one + two);
    // -1 means there is nothing to measure, a missing row here and a missing table below. A table
    // that exists but has no rows gives 0, so callers can tell the two cases apart.
    EXPECT_EQ(m_project.GetObjectMemorySize(kTable, TObjId(3, kTable)), -1);
    EXPECT_EQ(m_project.GetTableMemorySize(kEmptyTable0), 0);
    EXPECT_EQ(m_project.GetTableMemorySize(40), -1);
    EXPECT_EQ(m_project.GetTableMemorySize(-1), -1);
    // The game object is not a row of an ordinary table, yet it can be measured through
    // kGameTable.
    EXPECT_GT(m_project.GetObjectMemorySize(kGameTable, m_project.GetMainObject().GetId()), 0);
}

// ------------------------------------------------------------------ merge

/// Two copies of one project, branched at revision 5: this project A and the branch B.
class MergeTest : public PasteTest
{
  protected:
    // A row counts as changed when its stamp is at or above this value: the tests use 5, 6 and 7
    // for changes and 0 for rows left alone. The boundary itself belongs to the changes.
    static constexpr int kBranch = 5;

    /// The same rows in both: target E (#0) with children R1 (#1), R2 (#2); R3 (#3); others O0, O1.
    static void Build(TTableProject& project)
    {
        // The order of creation fixes the numbers that the tests use to find the rows, so a row
        // added here has to go after the last one of its table.
        TGloamcrestObject* e = Row(project, kTable, nullptr, "E");
        Row(project, kTable, e, "R1");
        Row(project, kTable, e, "R2");
        Row(project, kTable, nullptr, "R3");
        Row(project, kOtherTable, nullptr, "O0");
        Row(project, kOtherTable, nullptr, "O1");
        project.GetMainObject().GetPtr()->SetInt(kGameInt, 1, eWriteSilent);
        for (int table : {kTable, kOtherTable}) {
            TGloamcrestObject* obj = nullptr;
            // Stamp 0 puts the rows before the branch, whatever stamps they got while being built.
            // The loop ends when GetObjectAt finds no row at the position.
            for (unsigned i = 0; project.GetTable(table)->GetObjectAt(obj, i); ++i)
                obj->SetLastModified(0);
        }
        project.GetMainObject().GetPtr()->SetLastModified(0);
        project.SetRevision(kBranch);
        // Has to come after the last row is made: the ids existing now count as common to both
        // projects, and later ones as new. Later rows are told apart by this and not by their
        // stamps.
        project.MarkVersionedIds();
    }

    void SetUp() override
    {
        // The base part runs first, so that the rows are already built with player mode off.
        PasteTest::SetUp();
        Build(m_project);
        Build(m_clipboard);
    }

    // A and B look up the same id in the two projects. As both were built alike, equal arguments
    // give the two versions of one row. A row that was removed gives a null pointer.
    TGloamcrestObject* A(int table, int number) { return m_project.FindObject(TObjId(number, table)); }
    TGloamcrestObject* B(int table, int number) { return m_clipboard.FindObject(TObjId(number, table)); }
    static void Change(TGloamcrestObject* obj, int value, int stamp)
    {
        // Only for rows of kTable and kOtherTable; the game object has a field of its own and is
        // changed directly. The stamp is written after the value, so it is the one that counts in
        // the end.
        obj->SetInt(obj->GetId().GetTable() == kTable ? kInt : kOtherInt, value, eWriteSilent);
        obj->SetLastModified(stamp);
    }
};

TEST_F(MergeTest, QueriesBeforeTheMerge)
{
    // R2 is changed on both sides, R1 only in B and R3 only in A. Of the three, only R2 is a
    // conflict, whichever stamp is higher.
    Change(A(kTable, 2), 20, 6);
    Change(B(kTable, 2), 21, 7);
    Change(B(kTable, 1), 11, kBranch);
    Change(A(kTable, 3), 30, kBranch);
    // N hangs on E, a row both projects have, so it is still the top of what is new. NC hangs on N
    // and would come along with it.
    TGloamcrestObject* n = Row(m_clipboard, kTable, B(kTable, 0), "N");
    Row(m_clipboard, kOtherTable, n, "NC");
    Row(m_project, kTable, nullptr, "A-new")->SetLastModified(9);
    ASSERT_TRUE(m_project.RemoveObject(A(kOtherTable, 1)));

    EXPECT_EQ(m_project.CountConflicts(m_clipboard), 1);
    TZorObjList list;
    // The same list serves for the queries that follow; each one replaces what the list held
    // before.
    m_project.GetModifiedObjects(list);
    EXPECT_EQ(std::vector<TGloamcrestObject*>(list.begin(), list.end()),
              (std::vector<TGloamcrestObject*>{A(kTable, 2), A(kTable, 3)}))
        << "rows made after the branch are new, not modified";
    // The result holds the other project's rows, as this one no longer has them. N and NC are not
    // in this project either but are left out, because they were made after the branch.
    m_project.GetMissingObjects(m_clipboard, list);
    EXPECT_EQ(std::vector<TGloamcrestObject*>(list.begin(), list.end()),
              std::vector<TGloamcrestObject*>{B(kOtherTable, 1)});
    m_clipboard.GetNewTopLevelObjects(list);
    EXPECT_EQ(std::vector<TGloamcrestObject*>(list.begin(), list.end()), std::vector<TGloamcrestObject*>{n})
        << "the new child of a new row is not top-level";
    m_project.GetNewTopLevelObjects(list);
    EXPECT_EQ(list.size(), 1u);

    // Both game objects changed: one more conflict.
    m_project.GetMainObject().GetPtr()->SetLastModified(kBranch);
    m_clipboard.GetMainObject().GetPtr()->SetLastModified(kBranch + 1);
    EXPECT_EQ(m_project.CountConflicts(m_clipboard), 2);
    m_project.GetModifiedObjects(list);
    EXPECT_EQ(list[0], m_project.GetMainObject().GetPtr()) << "the game object first";
}

TEST_F(MergeTest, OneSidedChangesAreTakenAndTheFirstConflictStopsTheStep)
{
    Change(B(kTable, 1), 11, kBranch);
    Change(A(kTable, 2), 20, 6);
    Change(B(kTable, 2), 21, 7);
    Change(A(kTable, 3), 30, kBranch);
    Change(B(kOtherTable, 0), 100, kBranch);

    TMergeState state;
    // False means the step stopped at a conflict and the caller has to decide. The state remembers
    // the place, so the same object must be passed to the next call.
    EXPECT_FALSE(m_project.MergeStep(m_clipboard, state));
    EXPECT_TRUE(m_project.IsMergePending());
    EXPECT_EQ(state.tablePosition, kTable);
    EXPECT_EQ(state.own.GetPtr(), A(kTable, 2));
    EXPECT_EQ(state.other.GetPtr(), B(kTable, 2));
    // R2 has stamp 7 in B and 6 in A.
    EXPECT_TRUE(state.otherIsNewer);
    // The names are equal on both sides, so only the changed field is listed, with both values as
    // text.
    ASSERT_EQ(state.differences.size(), 1u);
    EXPECT_EQ(state.differences[0].fieldId, kInt);
    EXPECT_EQ(state.differences[0].ownText, u"20");
    EXPECT_EQ(state.differences[0].otherText, u"21");
    // What came before the conflict is merged already; what only A changed stays.
    EXPECT_EQ(A(kTable, 1)->GetInt(kInt), 11);
    EXPECT_EQ(A(kTable, 3)->GetInt(kInt), 30);
    // The other table comes after the conflict, so B's value 100 has not arrived yet. It is taken
    // by the second call.
    EXPECT_NE(A(kOtherTable, 0)->GetInt(kOtherInt), 100);

    // The caller keeps A's value and goes on.
    EXPECT_TRUE(m_project.MergeStep(m_clipboard, state));
    EXPECT_EQ(state.tablePosition, -1);
    EXPECT_TRUE(state.own.IsEmpty());
    EXPECT_FALSE(m_project.IsMergePending());
    EXPECT_EQ(A(kTable, 2)->GetInt(kInt), 20);
    EXPECT_EQ(A(kOtherTable, 0)->GetInt(kOtherInt), 100);
}

TEST_F(MergeTest, GameObjectsChangedOnBothSidesConflictUnlessOnlyTheirNamesDiffer)
{
    TGloamcrestObject* ownGame = m_project.GetMainObject().GetPtr();
    TGloamcrestObject* otherGame = m_clipboard.GetMainObject().GetPtr();
    ownGame->SetLastModified(kBranch);
    otherGame->SetLastModified(kBranch + 1);
    otherGame->SetName(TUTF8String("renamed"));
    TMergeState state;
    EXPECT_TRUE(m_project.MergeStep(m_clipboard, state)) << "only the names differ";

    otherGame->SetInt(kGameInt, 2, eWriteSilent);
    // A fresh state starts the merge from the beginning. The old one belongs to the run that has
    // just ended.
    state = TMergeState();
    EXPECT_FALSE(m_project.MergeStep(m_clipboard, state));
    EXPECT_EQ(state.own.GetPtr(), ownGame);
    EXPECT_EQ(state.other.GetPtr(), otherGame);
    // The game object is handled before the rows of the tables; position -1 stands for it, ahead
    // of the first row at 0.
    EXPECT_EQ(state.tablePosition, 0);
    EXPECT_EQ(state.objectPosition, -1);
    // The names still differ as well, but only the number is listed: a name is left out of the
    // differences, not just ignored when it is the only one.
    ASSERT_EQ(state.differences.size(), 1u);
    EXPECT_EQ(state.differences[0].fieldId, kGameInt);
    EXPECT_TRUE(m_project.MergeStep(m_clipboard, state));

    // Only B changed it: taken without a conflict.
    ownGame->SetLastModified(0);
    otherGame->SetInt(kGameInt, 3, eWriteSilent);
    state = TMergeState();
    EXPECT_TRUE(m_project.MergeStep(m_clipboard, state));
    EXPECT_EQ(ownGame->GetInt(kGameInt), 3);
}

TEST_F(MergeTest, TextListsConflictOnlyWhenTheyDiffer)
{
    const std::vector<TTextEntry> texts = {TTextEntry{TUTF8String("hi"), TUTF8String("hi.ogg"), 1}};
    for (TGloamcrestObject* row : {A(kTable, 3), B(kTable, 3)}) {
        row->SetTextList(kTextList, texts, eWriteSilent);
        // Both rows get the same number and a stamp at the branch, so they count as changed on
        // both sides while the text list is the only field that can differ. A change on both sides
        // is not a conflict by itself.
        Change(row, 33, kBranch);
    }
    TMergeState state;
    EXPECT_TRUE(m_project.MergeStep(m_clipboard, state)) << "equal text lists are no conflict";

    // One differing text is enough to make the whole field a conflict, reported once under the
    // list's field id.
    B(kTable, 3)->SetTextList(kTextList, {TTextEntry{TUTF8String("ho"), TUTF8String(), 1}}, eWriteSilent);
    state = TMergeState();
    EXPECT_FALSE(m_project.MergeStep(m_clipboard, state));
    ASSERT_EQ(state.differences.size(), 1u);
    EXPECT_EQ(state.differences[0].fieldId, kTextList);
    EXPECT_TRUE(m_project.MergeStep(m_clipboard, state));
}

TEST_F(MergeTest, ImportedRowsGetNewNumbersTheirPlacesAndTranslatedLinks)
{
    // B adds N first among E's children, a child NC of N, and links.
    TGloamcrestObject* bE = B(kTable, 0);
    TGloamcrestObject* n = Row(m_clipboard, kTable, bE, "N");
    // New rows go to the end, so the orders are set by hand to bring N in front: N 0, R1 1, R2 2.
    B(kTable, 1)->SetOrder(1);
    B(kTable, 2)->SetOrder(2);
    n->SetOrder(0);
    TGloamcrestObject* nc = Row(m_clipboard, kOtherTable, n, "NC");
    // R3 has number 3 in both projects, so this link needs no translation and must keep its
    // number.
    n->AddLink(kLink2, B(kTable, 3)->GetId(), false);
    nc->SetInt(kOtherInt, 55, eWriteSilent);
    // B links an old row to its new one.
    B(kTable, 3)->AddLink(kLink2, n->GetId(), false);
    // Without a stamp at the branch R3 would count as unchanged in B, and the merge would not take
    // over its new link.
    B(kTable, 3)->SetLastModified(kBranch);
    // A made rows of its own since, with the same numbers.
    Row(m_project, kTable, nullptr, "A-new");
    Row(m_project, kOtherTable, nullptr, "A-other");

    // Has to run before the first step: it creates the copies and the translation from B's ids to
    // the new ones. If R3's link to number 4 were merged without it, the link would lead to A-new
    // instead of N.
    m_project.ImportNewObjects(m_clipboard);
    TMergeState state;
    ASSERT_TRUE(m_project.MergeStep(m_clipboard, state));

    TGloamcrestObject* nCopy = A(kTable, 5);
    TGloamcrestObject* ncCopy = A(kOtherTable, 3);
    ASSERT_NE(nCopy, nullptr);
    ASSERT_NE(ncCopy, nullptr);
    EXPECT_TRUE(nCopy->GetName() == "N");
    EXPECT_TRUE(ncCopy->GetName() == "NC");
    EXPECT_TRUE(A(kTable, 4)->GetName() == "A-new");
    EXPECT_EQ(ncCopy->GetInt(kOtherInt), 55);

    // N takes its place among E's children in B; the others move up.
    TGloamcrestObject* e = A(kTable, 0);
    EXPECT_EQ(nCopy->GetParentId(), e->GetId());
    EXPECT_EQ(Children(e), (std::vector<TGloamcrestObject*>{nCopy, A(kTable, 1), A(kTable, 2)}));
    EXPECT_EQ(nCopy->GetOrder(), 0);
    EXPECT_EQ(A(kTable, 1)->GetOrder(), 1);
    EXPECT_EQ(A(kTable, 2)->GetOrder(), 2);
    EXPECT_FALSE(nCopy->GetDataGroup()->IsOrderContainsPosition());

    // NC hangs on N's copy; links go to the copies, or stay on rows both had.
    EXPECT_EQ(ncCopy->GetParentId(), nCopy->GetId());
    // Exactly one child: the list copied from N must have its entry translated, without a second
    // one being added.
    EXPECT_EQ(Children(nCopy), std::vector<TGloamcrestObject*>{ncCopy});
    EXPECT_EQ(nCopy->GetLink(kLink2), A(kTable, 3));
    EXPECT_EQ(A(kTable, 3)->GetLink(kLink2), nCopy) << "a merged row's link to a new row is translated";
    // The last step closes the import as well: the translation is empty and the mark is back at
    // -1, so a later paste starts with neither.
    EXPECT_TRUE(m_project.GetMappedIds().empty());
    EXPECT_FALSE(m_project.IsMergePending());
    EXPECT_EQ(m_project.GetTable(kTable)->GetNewObjectsMark(), -1);
}

TEST_F(MergeTest, RowsPlacedTogetherKeepTheirPositions)
{
    // B has E's children as N0, R1, N2, R2: two new rows at positions 0 and 2.
    TGloamcrestObject* bE = B(kTable, 0);
    // Positions count in the finished list, so the lower one has to be filled first: N0 at 0 gives
    // N0, R1, R2, then N2 at 2 lands between R1 and R2. The other way round N2 would end up last.
    TGloamcrestObject* n0 = Row(m_clipboard, kTable, bE, "N0");
    TGloamcrestObject* n2 = Row(m_clipboard, kTable, bE, "N2");
    n0->SetOrder(0);
    B(kTable, 1)->SetOrder(1);
    n2->SetOrder(2);
    B(kTable, 2)->SetOrder(3);
    // A reordered nothing but its orders have gaps.
    A(kTable, 1)->SetOrder(10);
    A(kTable, 2)->SetOrder(20);

    m_project.ImportNewObjects(m_clipboard);
    TMergeState state;
    ASSERT_TRUE(m_project.MergeStep(m_clipboard, state));
    const std::vector<TGloamcrestObject*> children = Children(A(kTable, 0));
    // Stops the test on a wrong count, as the lines below read four elements.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_TRUE(children[0]->GetName() == "N0");
    EXPECT_EQ(children[1], A(kTable, 1));
    EXPECT_TRUE(children[2]->GetName() == "N2");
    EXPECT_EQ(children[3], A(kTable, 2));
    // Placing the rows also numbers the siblings again without gaps, so R1 goes from 10 to 1 and
    // R2 from 20 to 3.
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->GetOrder(), static_cast<int>(i));
}

} // namespace

} // namespace testschema
