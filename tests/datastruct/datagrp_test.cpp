/*
 * Checks how a TDataGroup stores, reports and hands over the values of an object built from the
 * test schema. Nearly every test makes an object through the fixture, reaches its data group and
 * performs one operation. It then looks at the effects that can show: the stored value, the
 * modified flags of the group and its project, the project's back-link index, and the journal of
 * notifications. Tests often bring the object to a known state first and then clear flags and
 * journal, so that what is checked comes from the step under test alone. Where the schema version
 * matters, it is defined before the object is made, because the object's temporary storage depends
 * on it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "baselib/xmlWriter.h"
#include "datastruct/datagrp.h"
#include "support/logcapture.h"
#include "testschema.h"

namespace testschema
{

namespace
{

// Shared set-up for the tests; googletest builds a fresh fixture for each one, so schema, project
// and journal never carry over. Members are constructed in declaration order and destroyed in
// reverse, which keeps the journal alive for as long as the recorders that were given it.
class DataGroupTest : public ::testing::Test
{
  protected:
    TSchema m_schema;
    TTestProject m_project;
    // One journal serves all three recorders, so the order of its entries is the order in which
    // different listeners were called.
    std::vector<TRecorder::TEvent> m_journal;
    TRecorder m_first{1, m_journal};
    TRecorder m_second{2, m_journal};
    TRecorder m_third{3, m_journal};

    // The number becomes the object's id number, so two objects in one test need different
    // numbers. It also shows up as the order in the written header.
    TZorObjRef Make(int number) { return MakeObject(m_schema.group, number, &m_project); }
    // Dereferences without a check, so the handle must refer to a live object. The returned
    // reference is valid only until that object is deleted.
    static TDataGroup& Data(const TZorObjRef& ref) { return *ref.GetPtr()->GetDataGroup(); }
    // Reduces the journal to recorder ids in call order; kind, field and linked object are
    // dropped, so tests that care about those read the journal directly.
    std::vector<int> Heard() const
    {
        std::vector<int> ids;
        for (const auto& event : m_journal)
            ids.push_back(event.id);
        return ids;
    }
};

// Each case starts from a stored 5 and then writes 5 or 6 with the mode under test. For example,
// mode 1 with 5 stores nothing and stays quiet, while mode 0 with 5 marks and notifies although
// the value is the same.
TEST_F(DataGroupTest, WriteModes)
{
    struct TCase {
        const char* name;
        int mode;
        bool sameValue;
        bool stored;
        bool notified;
    };
    const TCase cases[] = {
        {"mode 0, new value", eWriteAlways, false, true, true},
        {"mode 0, same value", eWriteAlways, true, true, true},
        {"mode 1, new value", eWriteOnChange, false, true, true},
        {"mode 1, same value", eWriteOnChange, true, false, false},
        {"mode 2, new value", eWriteSilent, false, true, false},
        {"mode 2, same value", eWriteSilent, true, false, false},
        {"mode 7 acts as 1, new value", 7, false, true, true},
        {"mode 7 acts as 1, same value", 7, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TZorObjRef object = Make(1);
        TDataGroup& data = Data(object);
        data.AddHandler(&m_first, kEventFieldChanged);
        const int32_t stored = 5;
        // Seeding with the silent mode keeps the listener quiet, but a new value still marks the
        // group and the project, hence the two resets that follow.
        ASSERT_TRUE(data.SetValue(kInt, &stored, eValueInt, eWriteSilent));
        data.SetModified(false);
        m_project.SetModified(false);
        m_journal.clear();

        const int32_t value = c.sameValue ? 5 : 6;
        // The result is true even when an equal value is not stored: it says that the field and
        // type were accepted, not that something changed.
        EXPECT_TRUE(data.SetValue(kInt, &value, eValueInt, c.mode));
        EXPECT_EQ(object.GetInt(kInt), value);
        EXPECT_EQ(data.IsModified(), c.stored);
        EXPECT_EQ(m_project.IsModified(), c.stored);
        ASSERT_EQ(m_journal.size(), c.notified ? 1u : 0u);
        if (c.notified) {
            EXPECT_EQ(m_journal[0].kind, kEventFieldChanged);
            EXPECT_EQ(m_journal[0].fieldId, kInt);
            // A plain value change passes no linked object to the listener.
            EXPECT_EQ(m_journal[0].linked, nullptr);
        }
    }
}

// The writes use the always mode because the same true is written again and again; with the
// on-change mode, writes after the first would notify nobody.
TEST_F(DataGroupTest, ListenersInRegistrationOrder)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    data.AddHandler(&m_first, 1);
    data.AddHandler(&m_second, 1);
    data.AddHandler(&m_third, 1);
    const bool on = true;
    data.SetValue(kBool, &on, eValueBool, eWriteAlways);
    EXPECT_EQ(Heard(), (std::vector<int>{1, 2, 3}));

    // Registering again moves the listener to the end.
    m_journal.clear();
    data.AddHandler(&m_first, 1);
    EXPECT_EQ(data.GetHandlerCount(), 3u);
    data.SetValue(kBool, &on, eValueBool, eWriteAlways);
    EXPECT_EQ(Heard(), (std::vector<int>{2, 3, 1}));

    // Another mode is never called; re-registering keeps one entry with the new mode.
    m_journal.clear();
    data.AddHandler(&m_second, 2);
    EXPECT_EQ(data.GetHandlerCount(), 3u);
    data.SetValue(kBool, &on, eValueBool, eWriteAlways);
    EXPECT_EQ(Heard(), (std::vector<int>{3, 1}));

    m_journal.clear();
    data.RemoveHandler(&m_third);
    data.RemoveHandler(&m_third); // nothing when absent
    // Two listeners are still registered here, but the second one now has mode 2, so only the
    // first is heard.
    data.SetValue(kBool, &on, eValueBool, eWriteAlways);
    EXPECT_EQ(Heard(), (std::vector<int>{1}));
}

/// Removes another listener when it hears a change.
class TRemover : public TEventHandlerInterface
{
  public:
    TRemover(TDataGroup& data, TEventHandlerInterface* victim) : m_data(data), m_pVictim(victim) {}
    // Runs while the group is walking its listeners, so the list changes underneath that walk.
    void HandleEvent(int, int, TGloamcrestObject*) override { m_data.RemoveHandler(m_pVictim); }

  private:
    TDataGroup& m_data;
    TEventHandlerInterface* m_pVictim;
};

// The remover sits between the two recorders. Recorder 1 is called before it, and recorder 2 is
// taken out before its turn comes, so only 1 is heard even though 2 was registered when the
// notification began.
TEST_F(DataGroupTest, ListenerRemovedDuringNotificationIsSkipped)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    TRemover remover(data, &m_second);
    data.AddHandler(&m_first, 1);
    data.AddHandler(&remover, 1);
    data.AddHandler(&m_second, 1);
    const bool on = true;
    data.SetValue(kBool, &on, eValueBool, eWriteAlways);
    EXPECT_EQ(Heard(), (std::vector<int>{1}));
}

/// Deletes the object (and with it the data group) when it hears a change.
class TDeleter : public TEventHandlerInterface
{
  public:
    explicit TDeleter(TZorObjRef ref) : m_ref(std::move(ref)) {}
    // The group that is making this call is destroyed before the call returns, so the walk must
    // not touch the group or its listener list afterwards.
    void HandleEvent(int, int, TGloamcrestObject*) override { m_ref.DeleteObject(); }

  private:
    TZorObjRef m_ref;
};

// The first recorder is registered after the deleter, so an empty journal proves that the walk
// stopped once the object was gone.
TEST_F(DataGroupTest, ListenerDeletingTheObjectEndsTheWalk)
{
    TZorObjRef object = Make(1);
    // Taken before the handle is cleared, since the test needs some way to reach the object. The
    // pointer dangles after the notification, so nothing below it may use it.
    TGloamcrestObject* raw = object.GetPtr();
    TDeleter deleter(object);
    object.Clear(); // the deleter holds the only handle
    raw->GetDataGroup()->AddHandler(&deleter, 1);
    raw->GetDataGroup()->AddHandler(&m_first, 1);
    TLogCapture log; // removal from a project without tables asserts
    raw->GetDataGroup()->NotifyHandlers(kInt, 1);
    EXPECT_TRUE(m_journal.empty());
}

// Writing either field of the pair also writes the other, converted to its own type.
TEST_F(DataGroupTest, MirroredValuePair)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    struct TCase {
        float value;
        int32_t mirrored;
    };
    // Conversion to integer drops the fraction towards zero (2.9 gives 2, -2.9 gives -2), turns
    // NaN into 0 and clamps what does not fit. A plain C++ cast would be undefined for NaN and for
    // 1e20. The last case is exactly INT_MIN, which a float can represent, so it lies on the edge
    // of the range.
    const TCase cases[] = {
        {2.9f, 2},        {-2.9f, -2},       {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, INT_MAX}, {-1e20f, INT_MIN}, {-2147483648.0f, INT_MIN},
    };
    for (const TCase& c : cases) {
        data.SetValue(kValueFloat, &c.value, eValueFloat, eWriteAlways);
        EXPECT_EQ(object.GetInt(kValueInt), c.mirrored) << c.value;
    }
    const int32_t seven = 7;
    data.SetValue(kValueInt, &seven, eValueInt, eWriteAlways);
    EXPECT_EQ(object.GetFloat(kValueFloat), 7.0f);

    // With mode 1 and an unchanged value the mirror is still written, silently.
    data.AddHandler(&m_first, 1);
    const float other = 3.0f;
    // Writes straight into the storage, past SetValue, to put the pair out of step: the integer
    // holds 7 while the float holds 3.
    ValueAsFloat(data.GetValue(kValueFloat, eValueFloat)) = other;
    data.SetModified(false);
    // The integer is already 7, so this field has nothing to store; the float still goes from 3
    // back to 7, without a modified mark or an event.
    data.SetValue(kValueInt, &seven, eValueInt, eWriteOnChange);
    EXPECT_EQ(object.GetFloat(kValueFloat), 7.0f);
    EXPECT_FALSE(data.IsModified());
    EXPECT_TRUE(m_journal.empty());
}

// Writing is more lenient than reading: a string field takes a path value and the reverse, but
// GetValue wants the exact type of the field and returns null otherwise.
TEST_F(DataGroupTest, TypeChecks)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    const TUTF8String path("a/b.png");
    EXPECT_TRUE(data.SetValue(kString, &path, eValuePath, eWriteAlways)); // string and path mix
    EXPECT_STREQ(ValueAsString(data.GetValue(kString, eValueString)).c_str(), "a/b.png");
    EXPECT_TRUE(data.SetValue(kPath, &path, eValueString, eWriteAlways));

    TLogCapture log(eLogWarning);
    EXPECT_EQ(data.GetValue(kPath, eValueString), nullptr); // reading needs the field's own type
    EXPECT_TRUE(log.Contains("TDataGroup::GetValue: Cannot find field in object: "));
    const int32_t one = 1;
    SetLogLevel(eLogAssert);
    // An integer is not accepted for a bool field, and a field this object does not have is
    // refused the same way. Both return false and log an assert.
    EXPECT_FALSE(data.SetValue(kBool, &one, eValueInt, eWriteAlways));
    EXPECT_FALSE(data.SetValue(kOtherInt, &one, eValueInt, eWriteAlways));
    EXPECT_TRUE(log.Contains("assert failed"));
    EXPECT_EQ(object.GetInt(kOtherInt), 0); // missing field: logged, zero
}

TEST_F(DataGroupTest, SetNameAndHeader)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    EXPECT_STREQ(data.GetName().c_str(), "Unnamed");
    m_project.SetModified(false);
    data.SetModified(false);
    // SetName reports whether the name changed; setting the current name returns false and leaves
    // the modified flags alone.
    EXPECT_FALSE(data.SetName(TUTF8String("Unnamed")));
    EXPECT_FALSE(m_project.IsModified());
    EXPECT_TRUE(data.SetName(TUTF8String("Door")));
    EXPECT_TRUE(m_project.IsModified());
    EXPECT_TRUE(data.IsModified());

    data.SetModified(false);
    // The three numbers are read as signed 24-bit values. 0x1FFFFFF keeps its low 24 bits,
    // 0xFFFFFF, which is -1; 0xFFFFFE is -2; 0x800001 minus 0x1000000 is -0x7FFFFF. Unlike
    // SetName, this leaves the group unmodified even though the name changes.
    data.SetHeader(0x1FFFFFF, 0xFFFFFE, 0x800001, TUTF8String("Read"));
    EXPECT_EQ(object.GetId().GetNumber(), -1);
    EXPECT_EQ(object.GetOrder(), -2);
    EXPECT_EQ(data.GetLastModified(), -0x7FFFFF);
    EXPECT_STREQ(data.GetName().c_str(), "Read");
    EXPECT_FALSE(data.IsModified());

    data.SetSkipSave(true);
    data.SetOrderContainsPosition(true);
    EXPECT_TRUE(data.IsSkipSave());
    EXPECT_TRUE(data.IsOrderContainsPosition());
    // The two flags are independent: clearing one must leave the other set.
    data.SetSkipSave(false);
    EXPECT_FALSE(data.IsSkipSave());
    EXPECT_TRUE(data.IsOrderContainsPosition());
}

// Setting a link to the target it already has succeeds but does nothing: no event and no modified
// mark, although notification is requested.
TEST_F(DataGroupTest, SameLinkAgainDoesNotNotify)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    data.AddHandler(&m_first, 1);
    const TObjId target(7, kOtherTable);
    EXPECT_TRUE(data.SetLink(kLink, target, false, true));
    ASSERT_EQ(m_journal.size(), 1u);
    EXPECT_EQ(m_journal[0].fieldId, kLink);
    EXPECT_EQ(m_journal[0].linked, nullptr); // no previous target
    // The project keeps one back-link entry for the stored link.
    EXPECT_EQ(m_project.GetLinkRefCount(), 1u);

    m_journal.clear();
    data.SetModified(false);
    m_project.SetModified(false);
    EXPECT_TRUE(data.SetLink(kLink, target, false, true));
    EXPECT_TRUE(m_journal.empty());
    EXPECT_FALSE(data.IsModified());
    EXPECT_FALSE(m_project.IsModified());

    // Another target: the back-link index follows.
    EXPECT_TRUE(data.SetLink(kLink, TObjId(8, kOtherTable), false, true));
    EXPECT_EQ(m_journal.size(), 1u);
    std::vector<TLinkRef> sources;
    EXPECT_EQ(m_project.GetLinkSources(TObjId(8, kOtherTable), sources), 1);
    // The entry for the old target must disappear when the link moves, or the project would still
    // report this object as a source of it.
    EXPECT_EQ(m_project.GetLinkSources(target, sources), 0);
    EXPECT_TRUE(data.ClearLink(kLink, false));
    EXPECT_EQ(m_project.GetLinkRefCount(), 0u);
}

// Parent and any flags belong to the link value, so they must survive both a direct SetValue and a
// copy between objects.
TEST_F(DataGroupTest, LinkFlagsSurviveValueOperations)
{
    TZorObjRef object = Make(1);
    TZorObjRef copy = Make(2);
    TDataGroup& data = Data(object);
    // The list is mixed on purpose: its first entry is a parent link and its second is not.
    ASSERT_TRUE(data.AddChildLink(kLinkList, TObjId(3, kOtherTable), false));
    ASSERT_TRUE(data.AddLink(kLinkList, TObjId(4, kOtherTable), false));
    ASSERT_TRUE(data.SetAnyLink(kLink, false));
    const TLink child(TObjId(5, kOtherTable), kLink2, true);
    ASSERT_TRUE(data.SetValue(kLink2, &child, eValueLink, eWriteAlways));

    // A copy that takes parent links keeps every flag.
    Data(copy).CopyFrom(data, true, nullptr);
    const TLinkList& list = ValueAsLinkList(Data(copy).GetValue(kLinkList, eValueLinkList));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].IsParentLink());
    EXPECT_FALSE(list[1].IsParentLink());
    EXPECT_EQ(list[1].GetField(), kLinkList);
    EXPECT_TRUE(copy.GetLinkValue(kLink).IsAny());
    EXPECT_TRUE(copy.GetLinkValue(kLink2).IsParentLink());
    EXPECT_EQ(copy.GetLinkValue(kLink2).GetId(), TObjId(5, kOtherTable));
    // EqualValues gives 0 for equal values, in the manner of a comparison function, so it must not
    // be read as a boolean.
    EXPECT_EQ(EqualValues(eValueLinkList, Data(copy).GetValue(kLinkList, eValueLinkList),
                          data.GetValue(kLinkList, eValueLinkList)),
              0);

    // A copy without parent links leaves those fields alone.
    TZorObjRef plain = Make(3);
    Data(plain).CopyFrom(data, false, nullptr);
    // One parent link is enough to leave out the whole list; the ordinary second entry is not
    // copied either.
    EXPECT_EQ(plain.GetListCount(kLinkList), 0);
    EXPECT_TRUE(plain.GetLinkValue(kLink2).GetId().IsEmpty());
    EXPECT_TRUE(plain.GetLinkValue(kLink).IsAny());
}

// A list may hold the same target twice. From a, b, a, removing a takes out the first match and
// leaves b, a in their order.
TEST_F(DataGroupTest, LinkListAppendsAndRemovesFirst)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    data.AddHandler(&m_first, 1);
    const TObjId a(1, kOtherTable), b(2, kOtherTable);
    EXPECT_TRUE(data.AddLink(kLinkList, a, true));
    EXPECT_TRUE(data.AddLink(kLinkList, b, true));
    EXPECT_TRUE(data.AddLink(kLinkList, a, true));
    EXPECT_EQ(data.GetLinkCount(kLinkList), 3);
    EXPECT_TRUE(m_journal.empty()); // appending never notifies
    EXPECT_TRUE(data.RemoveLink(kLinkList, a, true));
    const TLinkList& list = ValueAsLinkList(data.GetValue(kLinkList, eValueLinkList));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].GetId(), b);
    EXPECT_EQ(list[1].GetId(), a);
    // A target that is not in the list, or an empty id, gives false and changes nothing.
    EXPECT_FALSE(data.RemoveLink(kLinkList, TObjId(9, kOtherTable), true));
    EXPECT_FALSE(data.RemoveLink(kLinkList, TObjId(), true));
    EXPECT_TRUE(m_journal.empty());

    TLogCapture log;
    // An empty id is refused, so the list keeps its two entries.
    EXPECT_FALSE(data.AddLink(kLinkList, TObjId(), false));
    EXPECT_EQ(data.GetLinkCount(kLinkList), 2);
    data.ClearLinks(kLinkList);
    EXPECT_EQ(data.GetLinkCount(kLinkList), 0);
    // Clearing the list also has to drop its back-link entries, including those of the targets
    // added without notification.
    EXPECT_EQ(m_project.GetLinkRefCount(), 0u);
}

// For a single-link field the id passed to RemoveLink is not compared: asking for target 2 clears
// the stored target 1 and sends one event. The index entry to drop is therefore that of the stored
// target, not of the argument.
TEST_F(DataGroupTest, RemoveLinkClearsWhateverTheFieldHolds)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    data.AddHandler(&m_first, 1);
    data.SetLink(kLink, TObjId(1, kOtherTable), false, false);
    EXPECT_TRUE(data.RemoveLink(kLink, TObjId(2, kOtherTable), true));
    EXPECT_TRUE(object.GetLinkValue(kLink).GetId().IsEmpty());
    EXPECT_EQ(m_journal.size(), 1u);
    EXPECT_EQ(m_project.GetLinkRefCount(), 0u); // the stored target left the index
}

TEST_F(DataGroupTest, AnyLink)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    data.AddHandler(&m_first, 1);
    {
        TLogCapture log;
        // Only a single-link field can be set to any; an integer field and a link list both return
        // false and send no event.
        EXPECT_FALSE(data.SetAnyLink(kInt, true));
        EXPECT_FALSE(data.SetAnyLink(kLinkList, true));
    }
    EXPECT_TRUE(m_journal.empty());
    EXPECT_TRUE(data.SetAnyLink(kLink, true));
    EXPECT_TRUE(object.GetLinkValue(kLink).IsAny());
    EXPECT_EQ(m_journal.size(), 1u);
    EXPECT_TRUE(data.SetAnyLink(kLink, true)); // notifies again although already any
    EXPECT_EQ(m_journal.size(), 2u);
    // An any link resolves to the project's special any object instead of to null.
    EXPECT_EQ(object.GetLink(kLink), m_project.GetAnyObject().GetPtr());
}

// A whole list is replaced as one operation: two links go in, the index grows by two, but the
// listener hears a single event.
TEST_F(DataGroupTest, LinkListValueIsStoredThroughTheLinkOperations)
{
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    data.AddHandler(&m_first, 1);
    const TLinkList links = {TLink(TObjId(1, kOtherTable), kLinkList, false),
                             TLink(TObjId(2, kOtherTable), kLinkList, false)};
    EXPECT_TRUE(object.SetListValue(kLinkList, &links, eValueLinkList, eWriteOnChange));
    EXPECT_EQ(object.GetListCount(kLinkList), 2);
    EXPECT_EQ(m_project.GetLinkRefCount(), 2u);
    EXPECT_EQ(m_journal.size(), 1u);
    // The same links in another order are the same value.
    const TLinkList reversed = {links[1], links[0]};
    EXPECT_TRUE(object.SetListValue(kLinkList, &reversed, eValueLinkList, eWriteOnChange));
    EXPECT_EQ(m_journal.size(), 1u);
    const TLinkList one = {links[1]};
    // The silent mode suppresses only the event. The list shrinks to one link and the index
    // follows from 2 to 1.
    EXPECT_TRUE(object.SetListValue(kLinkList, &one, eValueLinkList, eWriteSilent));
    EXPECT_EQ(object.GetListCount(kLinkList), 1);
    EXPECT_EQ(m_project.GetLinkRefCount(), 1u);
    EXPECT_EQ(m_journal.size(), 1u);
}

// The temporary block is created with the object while definition 160, which has temporary fields,
// is in force. It then has to survive a redefinition that no longer describes them.
TEST_F(DataGroupTest, TemporaryBlockOutlivesItsDefinition)
{
    m_schema.Define(160);
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    EXPECT_TRUE(data.HasTempData());
    EXPECT_EQ(object.GetString(kOldString), wxString());
    const TUTF8String old("kept for migration");
    EXPECT_TRUE(data.SetValue(kOldString, &old, eValueString, eWriteSilent));
    const std::vector<int32_t> ints = {1, 2, 3};
    EXPECT_TRUE(object.SetInts(kOldIntList, ints, eWriteSilent));
    EXPECT_EQ(object.GetString(kOldString), u"kept for migration");

    // Migration redefines the schema for the current version before the blocks go.
    m_schema.Define(184);
    {
        TLogCapture log(eLogWarning);
        // The block is still held, but the field can no longer be looked up in the current
        // definition, so reading gives null.
        EXPECT_EQ(data.GetValue(kOldString, eValueString), nullptr);
    }
    // The string and the integer list own memory, so freeing has to run their destructors even
    // though the current schema does not know these fields any more.
    data.FreeTempData(); // the old values are destroyed: nothing leaks
    EXPECT_FALSE(data.HasTempData());
    data.AllocTempData(); // the current definition has no temporary fields
    EXPECT_FALSE(data.HasTempData());
}

// Making the object has already allocated the block. A second call asserts and keeps the existing
// block rather than replacing it.
TEST_F(DataGroupTest, SecondAllocTempDataAsserts)
{
    m_schema.Define(160);
    TZorObjRef object = Make(1);
    TLogCapture log;
    Data(object).AllocTempData();
    EXPECT_TRUE(log.Contains("m_pTempData == NULL"));
    EXPECT_TRUE(Data(object).HasTempData());
}

// The definition still has the field, but its storage has been freed. The write returns true,
// marks the group and notifies, yet a later read gives null, so a true result does not prove that
// the value was kept.
TEST_F(DataGroupTest, ValueWithoutStorageIsLostButMarked)
{
    m_schema.Define(160);
    TZorObjRef object = Make(1);
    TDataGroup& data = Data(object);
    data.FreeTempData();
    data.AddHandler(&m_first, 1);
    data.SetModified(false);
    TLogCapture log(eLogInfo);
    const TUTF8String text("lost");
    EXPECT_TRUE(data.SetValue(kOldString, &text, eValueString, eWriteOnChange));
    EXPECT_TRUE(data.IsModified());
    EXPECT_EQ(m_journal.size(), 1u);
    EXPECT_EQ(data.GetValue(kOldString, eValueString), nullptr);
    EXPECT_TRUE(log.Contains("TDataGroup::GetValue: empty field"));
}

// Two new objects already differ in two fields, so those two entries are the baseline for the
// second comparison.
TEST_F(DataGroupTest, DiffAndReset)
{
    TZorObjRef a = Make(1), b = Make(2);
    m_schema.group.CollectFields(false, false, true);
    std::vector<TFieldDiff> diffs;
    Data(a).ProcessFields(eFieldsDiff, nullptr, &Data(b), &diffs);
    // Code 5 and text lists never compare equal.
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0].fieldId, kUnused);
    EXPECT_EQ(diffs[1].fieldId, kTextList);

    diffs.clear();
    a.SetName(TUTF8String("A"));
    a.SetInt(kInt, 3, eWriteSilent);
    Data(a).AddChildLink(kLinkList, TObjId(1, kOtherTable), false);
    Data(a).ProcessFields(eFieldsDiff, nullptr, &Data(b), &diffs);
    ASSERT_EQ(diffs.size(), 4u);
    // Field id -1 stands for the object name, which is not a schema field and comes first in the
    // result.
    EXPECT_EQ(diffs[0].fieldId, -1);
    EXPECT_EQ(diffs[0].ownText, u"A");
    EXPECT_EQ(diffs[0].otherText, u"Unnamed");
    EXPECT_EQ(diffs[1].fieldId, kInt);
    EXPECT_EQ(diffs[1].ownText, u"3");
    // The other object was never written, so this is the default of the integer field.
    EXPECT_EQ(diffs[1].otherText, u"-1");
    EXPECT_EQ(diffs[2].fieldId, kUnused);
    EXPECT_EQ(diffs[3].fieldId, kTextList); // the parent-link list is skipped

    Data(a).AddHandler(&m_first, 1);
    a.SetPoint(kPoint, wxPoint(4, 4), eWriteSilent);
    // Clear restores the defaults, -1 for the integer and (-1, -1) for the point, resets the name
    // and also drops the registered listeners. Whoever clears a group must register again to hear
    // later changes.
    Data(a).Clear();
    EXPECT_STREQ(a.GetName().c_str(), "Unnamed");
    EXPECT_EQ(a.GetInt(kInt), -1);
    EXPECT_EQ(a.GetPoint(kPoint), wxPoint(-1, -1));
    EXPECT_EQ(Data(a).GetHandlerCount(), 0u);
}

// The filter lists the fields to copy. The name is copied regardless of it, while the bool, which
// is not listed, keeps its own value.
TEST_F(DataGroupTest, CopyFromWithFilter)
{
    TZorObjRef a = Make(1), b = Make(2);
    a.SetName(TUTF8String("Source"));
    a.SetInt(kInt, 11, eWriteSilent);
    a.SetBool(kBool, true, eWriteSilent);
    const std::vector<int> filter = {kInt};
    Data(b).CopyFrom(Data(a), false, &filter);
    EXPECT_STREQ(b.GetName().c_str(), "Source");
    EXPECT_EQ(b.GetInt(kInt), 11);
    EXPECT_FALSE(b.GetBool(kBool));
    const std::vector<int> none;
    // Set to something other than the source's 11, so that an unwanted copy would show.
    b.SetInt(kInt, 1, eWriteSilent);
    Data(b).CopyFrom(Data(a), false, &none); // an empty filter skips every field
    EXPECT_EQ(b.GetInt(kInt), 1);
    EXPECT_TRUE(Data(b).IsModified());
}

// Compares fragments rather than the whole text, so other fields may be written without breaking
// the test.
TEST_F(DataGroupTest, WriteObjectElement)
{
    RegisterBaseXMLNames();
    TZorObjRef object = Make(12);
    Data(object).SetName(TUTF8String());
    object.SetInt(kInt, 4, eWriteSilent);
    m_schema.group.CollectFields(false, false, true);
    TXMLStringWriter writer;
    EXPECT_TRUE(Data(object).Write(writer));
    const TMemoryBuffer& buffer = writer.GetText();
    // Built with an explicit length, so the text does not depend on a terminating null in the
    // buffer.
    const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
    // Unregistered ids have empty names; the header attributes come first.
    EXPECT_NE(text.find("< name=\"\" id=\"12\" order=\"12\" lastModified=\"-1\""), std::string::npos) << text;
    EXPECT_NE(text.find("=\"4\""), std::string::npos) << text;
    // Level 0 means that the elements opened by Write were closed again.
    EXPECT_EQ(writer.GetLevel(), 0);
}

TEST_F(DataGroupTest, MemorySizeCountsHeldValues)
{
    TZorObjRef object = Make(1);
    const size_t before = Data(object).GetMemorySize();
    EXPECT_GE(before, sizeof(TDataGroup) + static_cast<size_t>(m_schema.group.GetDataSize()));
    object.SetString(kString, u"abcd", eWriteSilent);
    // Four characters add five bytes: one for each character and one more for the string.
    EXPECT_EQ(Data(object).GetMemorySize(), before + 5);
}

// In player mode links are stored without back-link entries. Removing an entry that was never made
// still returns true, so the same link code can run in both modes.
TEST_F(DataGroupTest, PlayerModeKeepsNoIndexAndNoDefaultName)
{
    // Has to be active before the object is made, because the default name is chosen, or here left
    // out, at that point.
    TPlayerModeScope playerMode;
    TZorObjRef object = Make(1);
    EXPECT_FALSE(object.GetName().IsNotEmpty());
    Data(object).SetLink(kLink, TObjId(1, kOtherTable), false, false);
    EXPECT_EQ(m_project.GetLinkRefCount(), 0u);
    EXPECT_TRUE(m_project.RemoveLinkRef(object.GetId(), TObjId(1, kOtherTable), kLink));
    std::vector<TLinkRef> sources;
    EXPECT_EQ(m_project.GetLinkSources(TObjId(1, kOtherTable), sources), 0);
    Data(object).Clear(); // Clear takes the default name in player mode too
    EXPECT_STREQ(object.GetName().c_str(), "Unnamed");
}

} // namespace

} // namespace testschema
