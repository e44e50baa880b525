/*
 * Exercises a table of numbered rows: how numbers are handed out, how rows are found by number and
 * by name, how siblings are ordered, and how a table is written, cleared and validated. A fresh
 * fixture per test gives each one its own schema and project, so numbering starts again at 0. Rows
 * are either created, which takes the next free number, or loaded, which brings a number along and
 * leaves the counter alone. The tests then compare lookups by id, by name and by position, since
 * these must agree after every change. Where a call is expected to log, the capture is set up
 * before that call.
 */
#include "datastruct/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/xmlCommon.h"
#include "baselib/xmlWriter.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "support/logcapture.h"
#include "testproject.h"

namespace testschema
{

namespace
{

class TableTest : public ::testing::Test
{
  protected:
    // The tests that need a parent create it here and its children in Others(); each table counts
    // its own numbers, so a parent and a child can both be number 0.
    TTable& Items() { return m_project.Table(kTable); }
    TTable& Others() { return m_project.Table(kOtherTable); }

    // The returned handle holds a reference, so a row removed from the table stays a valid object
    // while a test keeps its handle. When the table refuses to create a row, the handle comes back
    // empty.
    TZorObjRef Create(TTable& table, TGloamcrestObject* parent = nullptr, int field = -1)
    {
        return TZorObjRef(table.CreateObject(parent, field, true));
    }

    /// The numbers of the table's rows in their stored order.
    static std::vector<int> Numbers(const TTable& table)
    {
        std::vector<int> numbers;
        TGloamcrestObject* obj = nullptr;
        // GetObjectAt returns false for the first index past the end, which stops the loop; an
        // empty table therefore gives an empty vector.
        for (unsigned i = 0; table.GetObjectAt(obj, i); ++i)
            numbers.push_back(obj->GetId().GetNumber());
        return numbers;
    }

    // Must stay declared before m_project: members are built in declaration order, and the project
    // is constructed from the schema.
    TProjectSchema m_schema;
    TTableProject m_project{m_schema};
};

TEST_F(TableTest, NumbersStartAtZeroAndFollowRaise)
{
    // The temporary handle is gone after this statement, yet the row still counts at the end of
    // the test: the table itself keeps its rows alive.
    EXPECT_EQ(Create(Items()).GetId(), TObjId(0, kTable));
    EXPECT_EQ(Create(Items()).GetId(), TObjId(1, kTable));
    // The argument is a number regarded as used, not the next one to give out, so raising to 41
    // makes the next row 42.
    Items().RaiseNextNumber(41);
    EXPECT_EQ(Create(Items()).GetId().GetNumber(), 42);
    Items().RaiseNextNumber(10); // below the next number: no change
    EXPECT_EQ(Create(Items()).GetId().GetNumber(), 43);
    EXPECT_EQ(Items().GetCount(), 4);
    EXPECT_EQ(Numbers(Items()), (std::vector<int>{0, 1, 42, 43}));
}

TEST_F(TableTest, OrderIsNumberOrMaxOfParentListPlusOne)
{
    TZorObjRef parent = Create(Items());
    Items().RaiseNextNumber(9);
    // Without parent, and under a plain link field, the order is the number.
    TZorObjRef loose = Create(Others());
    EXPECT_EQ(loose.GetOrder(), loose.GetId().GetNumber());
    TZorObjRef linked = Create(Others(), parent.GetPtr(), kLink);
    EXPECT_EQ(linked.GetOrder(), linked.GetId().GetNumber());
    // Under a link list: max order of the list + 1, 0 for an empty list.
    TZorObjRef first = Create(Others(), parent.GetPtr(), kLinkList);
    // This row is already number 2 in its table, after the loose and the linked one, so an order
    // of 0 can only come from the empty list.
    EXPECT_EQ(first.GetOrder(), 0);
    // Lifts the order well above the list's size, so that maximum plus one (8) can be told from
    // the count (1).
    first.GetPtr()->SetOrder(7);
    TZorObjRef second = Create(Others(), parent.GetPtr(), kLinkList);
    EXPECT_EQ(second.GetOrder(), 8);
    EXPECT_EQ(second.GetPtr()->GetParentId(), parent.GetId());
    // The row created under kLink is not part of this list, so only the last two count.
    EXPECT_EQ(parent.GetListCount(kLinkList), 2);
}

TEST_F(TableTest, RemovalKeepsEveryRemainingRowFindable)
{
    // The handles keep removed rows alive, which the second RemoveObject call and the pointer
    // comparisons below depend on. As the table starts empty, the index in this vector equals the
    // row's number.
    std::vector<TZorObjRef> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back(Create(Items()));
    // Remove from the middle, the front and the end.
    for (int number : {15, 0, 29, 3, 16}) {
        // The second call passes a pointer to a live object that the table no longer holds; it
        // must be turned down without disturbing the other rows.
        EXPECT_TRUE(Items().RemoveObject(rows[number].GetPtr()));
        EXPECT_FALSE(Items().RemoveObject(rows[number].GetPtr())) << "removed twice";
    }
    EXPECT_EQ(Items().GetCount(), 25);
    for (int number = 0; number < 30; ++number) {
        const bool removed = number == 15 || number == 0 || number == 29 || number == 3 || number == 16;
        TGloamcrestObject* found = Items().FindObject(TObjId(number, kTable));
        EXPECT_EQ(found, removed ? nullptr : rows[number].GetPtr()) << number;
        // Checks the position lookup separately from FindObject, because removing a row shifts all
        // rows stored behind it.
        unsigned position = 0;
        EXPECT_EQ(Items().FindIndex(TObjId(number, kTable), position), !removed);
    }
    const std::vector<int> numbers = Numbers(Items());
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

TEST_F(TableTest, LoadedRowsStaySortedAndNumbersAreNeverHeldTwice)
{
    TLogCapture log;
    // Loaded out of order on purpose, so each row has to be inserted at its sorted place. Number 2
    // arrives when one row is held and so gets order 1.
    for (int number : {5, 2, 9, 0})
        ASSERT_NE(Items().AddLoadedObject(number), nullptr) << number;
    EXPECT_EQ(Numbers(Items()), (std::vector<int>{0, 2, 5, 9}));
    // Orders are the count at the time of loading.
    EXPECT_EQ(Items().FindObject(TObjId(2, kTable))->GetOrder(), 1);
    // The condition number >= 5 suffices because the list contains no 6, 7 or 8; 1, 3 and 4 are
    // the gaps that must miss.
    for (int number : {0, 1, 2, 3, 4, 5, 9})
        EXPECT_EQ(Items().FindObject(TObjId(number, kTable)) != nullptr, number == 0 || number == 2 || number >= 5)
            << number;

    log.Clear();
    TGloamcrestObject* first = Items().FindObject(TObjId(5, kTable));
    EXPECT_EQ(Items().AddLoadedObject(5), nullptr);
    EXPECT_TRUE(log.Contains("table 3: object number 5 exists already"));
    // A refused duplicate must neither replace the row that holds the number nor change the count.
    EXPECT_EQ(Items().FindObject(TObjId(5, kTable)), first);
    EXPECT_EQ(Items().GetCount(), 4);

    // The readers did not raise the next number: creation steps over held numbers.
    EXPECT_EQ(Items().GetNextNumber(), 0);
    std::vector<int> created;
    for (int i = 0; i < 4; ++i)
        created.push_back(Create(Items()).GetId().GetNumber());
    // Starting from 0, creation finds 0 held and takes 1, steps over 2 to 3 and 4, then over 5 to
    // 6.
    EXPECT_EQ(created, (std::vector<int>{1, 3, 4, 6}));
}

TEST_F(TableTest, LoadedNumbersCoverTheSignedRangeAndCreationStaysAtZeroAndUp)
{
    // One number to load and whether the table should take it. The cases share one table and run
    // in sequence, so the second -1 is refused only because the first was accepted.
    struct TCase {
        int number;
        bool accepted;
    };
    const TCase cases[] = {{kMinObjectNumber, true},
                           {-8388607, true},
                           {-1, true},
                           {kMaxObjectNumber, true},
                           {kMinObjectNumber - 1, false},
                           {kMaxObjectNumber + 1, false},
                           {-1, false} /* held already */};
    for (const TCase& c : cases) {
        // A new capture for each case, so a message from an earlier case can't satisfy the check
        // below.
        TLogCapture log;
        TGloamcrestObject* row = Items().AddLoadedObject(c.number);
        EXPECT_EQ(row != nullptr, c.accepted) << c.number;
        if (row) {
            EXPECT_EQ(row->GetId(), TObjId(c.number, kTable));
            EXPECT_EQ(Items().FindObject(TObjId(c.number, kTable)), row) << c.number;
            unsigned position = 0;
            EXPECT_TRUE(Items().FindIndex(TObjId(c.number, kTable), position));
            // Packing an id and unpacking it again must preserve the sign of the number.
            EXPECT_EQ(TObjId::Unpack(row->GetId().Pack()), row->GetId()) << c.number;
        } else {
            // There are two reasons for refusal with different messages: the repeated -1 is a
            // duplicate, while the other rejected numbers lie just outside the limits.
            EXPECT_TRUE(log.Contains("table 3: object number " + std::to_string(c.number) +
                                     (c.number == -1 ? " exists already" : " out of range")))
                << c.number;
        }
    }
    EXPECT_EQ(Numbers(Items()), (std::vector<int>{kMinObjectNumber, -8388607, -1, kMaxObjectNumber}));
    // Negative rows never make the table hand out negative numbers; a paste keeps them.
    for (int number : {kMinObjectNumber, -1})
        Items().RaiseNextNumber(number);
    EXPECT_EQ(Create(Items()).GetId().GetNumber(), 0);
    // Inserting under a given id fills in -5 but leaves the counter where creating row 0 put it,
    // at 1.
    ASSERT_NE(Items().InsertObject(TObjId(-5, kTable), 2), nullptr);
    EXPECT_EQ(Items().GetNextNumber(), 1);
    EXPECT_EQ(Numbers(Items()), (std::vector<int>{kMinObjectNumber, -8388607, -5, -1, 0, kMaxObjectNumber}));
    for (int number : {kMinObjectNumber, -8388607, -5, -1, 0, kMaxObjectNumber})
        EXPECT_NE(Items().FindObject(TObjId(number, kTable)), nullptr) << number;
    // -2 lies between the held rows -5 and -1, so this is a miss inside the range rather than
    // beyond its ends.
    EXPECT_EQ(Items().FindObject(TObjId(-2, kTable)), nullptr);

    // Removing a negative row keeps every other one findable.
    EXPECT_TRUE(Items().RemoveObject(Items().FindObject(TObjId(-8388607, kTable))));
    for (int number : {kMinObjectNumber, -5, -1, 0, kMaxObjectNumber})
        EXPECT_NE(Items().FindObject(TObjId(number, kTable)), nullptr) << number;
}

TEST_F(TableTest, BinarySearchFindsARowWhoseHashEntryIsStale)
{
    Items().AddLoadedObject(3);
    TGloamcrestObject* moved = Items().AddLoadedObject(10);
    Items().AddLoadedObject(20);
    // A reader's header with another number than the one the row was added under: the hash
    // still knows the old number only.
    moved->GetDataGroup()->SetHeader(8, 1, -1, TUTF8String("Moved"));
    // The hash has no entry for 8, so the row is found by searching the sorted rows. That works
    // because 8 still lies between 3 and 20; a number outside that gap would break the order a
    // binary search needs.
    EXPECT_EQ(Items().FindObject(TObjId(8, kTable)), moved);
    // The entry left under 10 leads to a row that now calls itself 8, so it must not count as a
    // hit.
    EXPECT_EQ(Items().FindObject(TObjId(10, kTable)), nullptr);
    EXPECT_EQ(Items().FindObject(TObjId(20, kTable))->GetId().GetNumber(), 20);
    // Removing it mends the hash.
    TLogCapture log;
    EXPECT_TRUE(Items().RemoveObject(Items().FindObject(TObjId(3, kTable))));
    EXPECT_TRUE(Items().RemoveObject(moved));
    // The row is known to the hash under 10 but carries 8 when it is removed, so hash and row list
    // differ in size until the mending; the logged text names that comparison.
    EXPECT_TRUE(log.Contains("ObjectsHash.size() == Objects.size()"));
    EXPECT_EQ(Items().FindObject(TObjId(20, kTable))->GetId().GetNumber(), 20);
    EXPECT_EQ(Items().GetCount(), 1);
}

TEST_F(TableTest, NumberSpaceExhaustionIsRefused)
{
    TLogCapture log;
    // Marks everything up to the second highest number as used, leaving exactly one number to give
    // out.
    Items().RaiseNextNumber(kMaxObjectNumber - 1);
    EXPECT_EQ(Create(Items()).GetId().GetNumber(), kMaxObjectNumber);
    // With the last number taken, creation yields an empty handle and a message instead of
    // wrapping around, and the count stays at 1.
    EXPECT_TRUE(Create(Items()).IsEmpty());
    EXPECT_TRUE(log.Contains("table 3: no free object number left"));
    EXPECT_EQ(Items().GetCount(), 1);
}

TEST_F(TableTest, NameLookupFollowsRenamesCreationsAndRemovals)
{
    TZorObjRef a = Create(Items());
    TZorObjRef b = Create(Items());
    TZorObjRef c = Create(Items());
    a.SetName("Door");
    b.SetName("Key");
    c.SetName("Door");

    TZorObjRef found;
    // This first lookup makes the name index exist; the renames, creations and removals that
    // follow have to keep it up to date.
    ASSERT_TRUE(Items().FindObjectByName(u"Door", found));
    // Names need not be unique, and which of the two rows called Door is returned is left open.
    EXPECT_TRUE(found == a || found == c);
    EXPECT_FALSE(Items().FindObjectByName(u"Lamp", found));

    // Rename after the index exists: found by the new name only.
    EXPECT_TRUE(b.SetName("Lamp"));
    EXPECT_FALSE(Items().FindObjectByName(u"Key", found));
    ASSERT_TRUE(Items().FindObjectByName(u"Lamp", found));
    EXPECT_EQ(found, b);

    // Rows created after the index exists are merged in, also after a rename while pending.
    TZorObjRef d = Create(Items());
    d.SetName("\xc3\x84pfel"); // non-ASCII names sort by their bytes
    TZorObjRef e = Create(Items());
    e.SetName("Zebra");
    // The same name as the bytes C3 84 set above, given here as a wide string, so the lookup has
    // to bridge the two encodings.
    ASSERT_TRUE(Items().FindObjectByName(u"\u00c4pfel", found));
    EXPECT_EQ(found, d);
    ASSERT_TRUE(Items().FindObjectByName(u"Zebra", found));
    EXPECT_EQ(found, e);
    unsigned position = 0;
    // The position is looked up by name and id together, because the name alone can't tell rows
    // with equal names apart.
    EXPECT_TRUE(Items().FindNamePosition(TUTF8String("Zebra"), e.GetId(), position));

    // A removed row leaves the index; the others are still found.
    Items().RemoveObject(a.GetPtr());
    // Both rows called Door have to go before the name can miss; removing just one would leave the
    // other to be found.
    Items().RemoveObject(c.GetPtr());
    EXPECT_FALSE(Items().FindObjectByName(u"Door", found));
    for (const TZorObjRef* row : {&b, &d, &e}) {
        ASSERT_TRUE(Items().FindObjectByName(row->GetName().ToString(), found));
        EXPECT_EQ(found, *row);
    }
}

TEST_F(TableTest, NameLookupByBytesAgreesWithTheWideLookup)
{
    TZorObjRef a = Create(Items());
    TZorObjRef b = Create(Items());
    TZorObjRef c = Create(Items());
    a.SetName("Door");
    b.SetName("Do");
    c.SetName("\xc3\x84pfel");
    TZorObjRef unnamed = Create(Items());
    // Prefixes, bytes above 0x7F (signed in the index's order), the empty name and misses.
    for (const char* name : {"Door", "Do", "D", "Doors", "\xc3\x84pfel", "", "Zebra", "\xc3"}) {
        TZorObjRef wide;
        const bool found = Items().FindObjectByName(FromUTF8(name), wide);
        TGloamcrestObject* bytes = Items().FindObjectByNameUtf8(name);
        // The byte lookup must hit exactly when the wide one does. Hits are compared by name, not
        // by row, so the check doesn't depend on which of several equally named rows is returned.
        EXPECT_EQ(bytes != nullptr, found) << name;
        if (found && bytes)
            EXPECT_EQ(bytes->GetName(), wide.GetName()) << name;
    }
    EXPECT_EQ(Items().FindObjectByNameUtf8("Door"), a.GetPtr());
    // Do is a prefix of Door, so this also shows that a shorter name is matched whole and not as
    // the start of a longer one.
    EXPECT_EQ(Items().FindObjectByNameUtf8("Do"), b.GetPtr());
}

TEST_F(TableTest, CopyingANameKeepsTheIndexSound)
{
    TZorObjRef a = Create(Items());
    TZorObjRef b = Create(Items());
    a.SetName("Alpha");
    b.SetName("Beta");
    TZorObjRef found;
    // Makes the index exist before the copy, so that the copy has to move the entry of a from
    // Alpha to Beta.
    ASSERT_TRUE(Items().FindObjectByName(u"Alpha", found));
    // The copy takes the source's name together with its values.
    a.CopyFrom(b, false, nullptr);
    EXPECT_FALSE(Items().FindObjectByName(u"Alpha", found));
    ASSERT_TRUE(Items().FindObjectByName(u"Beta", found));
    // Both rows are called Beta now. Removing a must take out its own entry and leave the one of
    // b, which the next lookup has to return.
    Items().RemoveObject(a.GetPtr());
    ASSERT_TRUE(Items().FindObjectByName(u"Beta", found));
    EXPECT_EQ(found, b);
}

TEST_F(TableTest, MovesAmongSiblings)
{
    TZorObjRef parent = Create(Items());
    std::vector<TZorObjRef> kids;
    for (int i = 0; i < 4; ++i)
        kids.push_back(Create(Others(), parent.GetPtr(), kLinkList));
    // Lists the orders by child, not by position: {0, 2, 1, 3} means that kids[1] has order 2 and
    // kids[2] has order 1.
    auto orders = [&kids] {
        std::vector<int> result;
        for (const TZorObjRef& kid : kids)
            result.push_back(kid.GetOrder());
        return result;
    };
    ASSERT_EQ(orders(), (std::vector<int>{0, 1, 2, 3}));

    // A child already at the end it would move towards reports false, and no order changes.
    EXPECT_FALSE(Others().MoveUp(kids[0].GetPtr()));
    EXPECT_FALSE(Others().MoveToTop(kids[0].GetPtr()));
    EXPECT_FALSE(Others().MoveDown(kids[3].GetPtr()));
    EXPECT_FALSE(Others().MoveToBottom(kids[3].GetPtr()));
    EXPECT_EQ(orders(), (std::vector<int>{0, 1, 2, 3}));

    EXPECT_TRUE(Others().MoveUp(kids[2].GetPtr()));
    EXPECT_EQ(orders(), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_TRUE(Others().MoveDown(kids[2].GetPtr()));
    EXPECT_EQ(orders(), (std::vector<int>{0, 1, 2, 3}));
    // Moving to the top gives kids[3] order 0 and pushes the other three back by one each, where a
    // single step swaps just two neighbours.
    EXPECT_TRUE(Others().MoveToTop(kids[3].GetPtr()));
    EXPECT_EQ(orders(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_TRUE(Others().MoveToBottom(kids[3].GetPtr()));
    EXPECT_EQ(orders(), (std::vector<int>{0, 1, 2, 3}));

    // Without parent there are no siblings.
    TZorObjRef loose = Create(Others());
    EXPECT_FALSE(Others().MoveUp(loose.GetPtr()));

    TLogCapture log;
    // Gives kids[1] the same order as kids[0], so exchanging their orders changes nothing.
    kids[1].GetPtr()->SetOrder(0);
    // Either row may count as the upper one when orders are equal, so both directions are tried;
    // MoveUp runs only if MoveDown returned false.
    EXPECT_TRUE(Others().MoveDown(kids[0].GetPtr()) || Others().MoveUp(kids[0].GetPtr()));
    EXPECT_TRUE(log.Contains("Object order is identical. Moving will not have any effect."));
}

TEST_F(TableTest, ActiveObjects)
{
    TTable& actives = m_project.Table(kActiveTable);
    TZorObjRef saved = Create(Items());
    TZorObjRef other = Create(Items());
    TZorObjRef active(actives.CreateActiveObject(saved.GetId()));
    ASSERT_FALSE(active.IsEmpty());
    EXPECT_EQ(active.GetLink(kSavedObject), saved);
    // The link to the saved object is an ordinary reference: it does not make that object the
    // parent of the active one.
    EXPECT_FALSE(active.GetLinkValue(kSavedObject).IsParentLink());
    EXPECT_EQ(actives.GetActiveObject(saved.GetId()), active.GetPtr());
    EXPECT_EQ(actives.GetActiveObject(other.GetId()), nullptr);

    // The empty id, and a table without saved-object field: created, no link, no message.
    TLogCapture log;
    TZorObjRef unlinked(actives.CreateActiveObject(TObjId()));
    EXPECT_FALSE(unlinked.IsEmpty());
    EXPECT_TRUE(unlinked.GetLinkValue(kSavedObject).GetId().IsEmpty());
    TZorObjRef plain(Items().CreateActiveObject(saved.GetId()));
    EXPECT_FALSE(plain.IsEmpty());
    EXPECT_EQ(plain.GetLink(kLink).GetPtr(), nullptr);
    EXPECT_TRUE(log.Lines().empty());

    // Asking a table that stores no active objects is a warning.
    EXPECT_EQ(Items().GetActiveObject(saved.GetId()), nullptr);
    // Built from the registered name of id 500, so the test doesn't repeat that name as text of
    // its own.
    const std::string expected = "TTable::GetActiveObject: table " + std::string(GetXMLNameUTF8(500)) +
                                 " (id: 500) does not store active objects";
    bool seen = false;
    // Compares whole messages for equality, which is stricter than the substring search used
    // elsewhere.
    for (const std::string& text : log.Texts())
        seen = seen || text == expected;
    EXPECT_TRUE(seen) << expected;
}

TEST_F(TableTest, GetObjectLogsAMissUnlessQuiet)
{
    TZorObjRef row = Create(Items());
    TZorObjRef out;
    EXPECT_TRUE(Items().GetObject(row.GetId(), out, false));
    EXPECT_EQ(out, row);
    TLogCapture log;
    // The last argument silences the message; the result is false either way.
    EXPECT_FALSE(Items().GetObject(TObjId(77, kTable), out, true));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(Items().GetObject(TObjId(77, kTable), out, false));
    EXPECT_TRUE(log.Contains("Can't find object 77 in table "));
}

TEST_F(TableTest, GetObjectsSortsByOrderWhenAsked)
{
    // Rows 0, 1 and 2 get orders 3, 1 and 2, so sorting by number and sorting by order give
    // different lists.
    for (int order : {3, 1, 2}) {
        TZorObjRef row = Create(Items());
        row.GetPtr()->SetOrder(order);
    }
    TZorObjList all;
    Items().GetObjects(all, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->GetOrder(), 3);
    // Passes the filled list again: a size of 3 and not 6 shows that the call replaces the
    // contents instead of appending.
    Items().GetObjects(all, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->GetOrder(), 1);
    EXPECT_EQ(all[2]->GetOrder(), 3);
}

TEST_F(TableTest, WriteOnlyTablesThatBelongInTheFile)
{
    RegisterBaseXMLNames();
    TZorObjRef kept = Create(Items());
    TZorObjRef skipped = Create(Items());
    skipped.SetSkipSave(true);
    m_schema.group.CollectFields(false, false, true);

    TXMLStringWriter project;
    project.SetVersions(kCurrentVersion, kCurrentVersion);
    EXPECT_TRUE(Items().Write(project));
    const TMemoryBuffer& buffer = project.GetText();
    const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
    // newId is the next free number. It is 2 although just one row is written, so the skipped
    // row's number stays used.
    EXPECT_NE(text.find("newId=\"2\" versionedId=\"-1\" tableId=\"3\""), std::string::npos) << text;
    EXPECT_NE(text.find(" id=\"0\""), std::string::npos) << text;
    EXPECT_EQ(text.find(" id=\"1\""), std::string::npos) << text;
    // Level 0 means that each element opened by Write was closed again.
    EXPECT_EQ(project.GetLevel(), 0);

    // A savegame-only table in a project file: no element at all.
    TTable& actives = m_project.Table(kActiveTable);
    TZorObjRef active(actives.CreateActiveObject(kept.GetId()));
    m_schema.active.CollectFields(false, false, true);
    const uint32_t before = project.GetText().GetLength();
    // Leaving the table out counts as success; that nothing was written shows only in the
    // unchanged length.
    EXPECT_TRUE(actives.Write(project));
    EXPECT_EQ(project.GetText().GetLength(), before);
    // ... while a savegame takes it.
    TXMLStringWriter savegame;
    savegame.SetFlag(1);
    savegame.SetVersions(kCurrentVersion, kCurrentVersion);
    EXPECT_TRUE(actives.Write(savegame));
    const TMemoryBuffer& saved = savegame.GetText();
    const std::string savedText(reinterpret_cast<const char*>(saved.GetData()), saved.GetLength());
    EXPECT_NE(savedText.find("tableId=\"2\""), std::string::npos) << savedText;
}

TEST_F(TableTest, ClearEmptiesTheTableAndLeavesShellsToHandles)
{
    TTable& actives = m_project.Table(kActiveTable);
    TZorObjRef item = Create(Items());
    TZorObjRef active(actives.CreateActiveObject(item.GetId()));
    active.SetName("Named");
    TZorObjRef found;
    // The lookup makes the name index exist, so clearing has an index to empty as well as rows.
    ASSERT_TRUE(actives.FindObjectByName(u"Named", found));
    // Releases this handle's reference; otherwise the count checked below would be 2.
    found.Clear();
    actives.SetVersionedId(5);

    Items().ClearIfSavegameTable(); // project data: kept
    EXPECT_EQ(Items().GetCount(), 1);
    actives.ClearIfSavegameTable();
    EXPECT_EQ(actives.GetCount(), 0);
    EXPECT_EQ(actives.GetNextNumber(), 0);
    EXPECT_EQ(actives.GetVersionedId(), -1);
    EXPECT_TRUE(active.IsEmpty());
    // The table has let go of the object, so the test's handle holds the one reference left. The
    // handle reads as empty, yet its pointer still leads to the shell.
    EXPECT_EQ(active.GetPtr()->GetRefCount(), 1u);
    EXPECT_FALSE(actives.FindObjectByName(u"Named", found));
    // The counter was reset too, so the first row after clearing is number 0 again.
    EXPECT_EQ(TZorObjRef(actives.CreateActiveObject(TObjId())).GetId().GetNumber(), 0);
}

TEST_F(TableTest, ValidateParentLinksNamesOrphans)
{
    TZorObjRef parent = Create(Items());
    TZorObjRef child = Create(Others(), parent.GetPtr(), kLinkList);
    // Number 1, since the child took 0 in the same table; the expected message names that id.
    TZorObjRef orphan = Create(Others());
    orphan.SetName("Lost");
    TLogCapture log(eLogWarning);
    Others().ValidateParentLinks();
    // Exactly one line: the child with a parent goes unmentioned, and the parent row, which has no
    // parent itself, lies in a table that isn't validated here.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("TTable::ValidateParentLinks: object 'Lost' (id: 1) in table "));
    EXPECT_TRUE(log.Contains(" (id: 501) does not have a valid parent"));
}

TEST_F(TableTest, TemporaryBlocksForOlderVersions)
{
    TZorObjRef row = Create(Items());
    m_schema.DefineAll(100); // a version that still has the old fields
    // Without a size above 0 there would be no temporary block to prepare, and the checks below
    // would show nothing.
    EXPECT_GT(m_schema.group.GetTempDataSize(), 0);
    Items().PrepareTempData();
    EXPECT_TRUE(row.GetPtr()->GetDataGroup()->HasTempData());
    // Drops the temporary blocks while the rows stay; this happens before the schema is defined
    // for the current version again.
    Items().FreeTempData();
    EXPECT_FALSE(row.GetPtr()->GetDataGroup()->HasTempData());
    m_schema.DefineAll(kCurrentVersion);
}

} // namespace

} // namespace testschema
