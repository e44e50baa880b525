/*
 * Exercises single schema objects: how reference counts end their life, how typed fields are read
 * and written in the different write modes, and how links, parents, listeners and script-host
 * calls behave. The tests share a fixture with one schema and one project, and hold their objects
 * through counted handles. The objects are made without being entered in a project table, so a
 * link to an id stays unresolved here and reads as null. Side effects are observed through flags,
 * journals and log captures that must exist before the call under test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "baselib/scripthost.h"
#include "datastruct/gloamcrestobject.h"
#include "support/logcapture.h"
#include "testschema.h"

namespace testschema
{

namespace
{

// The handles are locals of the test bodies, so they let go of their objects before the fixture's
// project and schema, which those objects point to, are destroyed.
class ObjectTest : public ::testing::Test
{
  protected:
    // Declared before the project so that it is destroyed after it.
    TSchema m_schema;
    TTestProject m_project;

    // Two calls with the same number give two separate objects that still compare equal, which the
    // equality test relies on.
    TZorObjRef Make(int number) { return MakeObject(m_schema.group, number, &m_project); }
};

// The count runs 1, 2, 1, 0. The destructor must run at the step to 0 and not at the earlier
// Release that brings it from 2 back to 1.
TEST_F(ObjectTest, LastReleaseDestroys)
{
    // Lives outside the object because the object cannot be asked any more after its last Release.
    bool destroyed = false;
    auto* object = new TProbeObject(destroyed, 1, &m_project, &m_schema.group);
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Retain();
    object->Release();
    EXPECT_FALSE(destroyed);
    object->Release();
    EXPECT_TRUE(destroyed);
}

/// Releases itself once more while being destroyed, when the count is already 0.
class TOverReleased : public TGloamcrestObject
{
  public:
    // Keeps a reference to the caller's flag, since the outcome is known only inside the
    // destructor and the object is gone when the test looks at it.
    TOverReleased(bool& logged, TTypeGroup* group)
        : TGloamcrestObject(1, 1, kTable, nullptr, group), m_bLogged(logged)
    {
    }
    // Entered through the Release that took the count from 1 to 0, so the further Release in the
    // body acts on a count of 0.
    ~TOverReleased() override
    {
        TLogCapture log;
        Release();
        // Needs both halves: the range check was logged, and the count stayed at 0 instead of
        // wrapping round to a huge unsigned number.
        m_bLogged = log.Contains("RefCount > 0 && RefCount < 3000") && GetRefCount() == 0;
    }

  private:
    bool& m_bLogged;
};

TEST_F(ObjectTest, ReleaseAtZeroIsReportedAndIgnored)
{
    bool logged = false;
    (new TOverReleased(logged, &m_schema.group))->Release();
    EXPECT_TRUE(logged); // and no second destruction (AddressSanitizer would object)
}

// Deletion and destruction are separate events. DeleteObject empties the handle it is called on,
// but the object lives on as a shell while another handle counts it, and that shell must answer
// calls with fixed defaults.
TEST_F(ObjectTest, DeletedObjectAnswersDefaults)
{
    bool destroyed = false;
    TZorObjRef handle = Adopt(new TProbeObject(destroyed, 4, &m_project, &m_schema.group));
    handle.SetInt(kInt, 3, eWriteSilent);
    handle.SetString(kString, u"text", eWriteSilent);
    // The copy raises the count to 2, so that deleting through it leaves the shell reachable
    // through the first handle.
    TZorObjRef doomed = handle;
    {
        TLogCapture log; // the project has no tables to take the object out of
        doomed.DeleteObject();
    }
    EXPECT_FALSE(doomed.GetPtr());
    EXPECT_FALSE(destroyed);

    TGloamcrestObject& object = *handle.GetPtr();
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_TRUE(object.IsDeleted());
    EXPECT_TRUE(object.GetId().IsEmpty());
    EXPECT_FALSE(object.GetName().IsNotEmpty());
    // The default for an int is -1 here, although 3 was stored before. A live object that lacks
    // the field answers 0 instead, as TypedFieldAccess shows.
    EXPECT_EQ(object.GetInt(kInt), -1);
    EXPECT_FALSE(object.GetBool(kBool));
    EXPECT_EQ(object.GetFloat(kFloat), 0.0f);
    EXPECT_EQ(object.GetString(kString), wxString());
    EXPECT_EQ(object.GetPoint(kPoint), wxPoint(0, 0));
    EXPECT_EQ(object.GetRect(kRect), wxRect(0, 0, 0, 0));
    EXPECT_TRUE(object.GetSprite(kSprite).IsEmpty());
    EXPECT_EQ(object.GetLink(kLink), nullptr);
    EXPECT_EQ(object.GetFieldType(kInt), -1);
    EXPECT_EQ(object.GetLinkTable(kLink), kNoLinkTable);
    EXPECT_EQ(object.GetLastModified(), -1);
    EXPECT_EQ(object.GetMaxOrder(kLinkList), 0);
    EXPECT_EQ(object.GetMemorySize(), 0u);
    EXPECT_TRUE(object.IsPointListEmpty(kPointList));
    // Filled beforehand to show that a read from a deleted object returns the count 0 and leaves
    // the caller's vector as it was, without clearing it.
    std::vector<int32_t> ints = {9};
    EXPECT_EQ(object.GetInts(kIntList, ints), 0);
    EXPECT_EQ(ints, std::vector<int32_t>{9});
    // Starts as null, so the later check proves that the call set it. Callers can walk the list
    // without a null test even when the object is deleted.
    const std::vector<TTextEntry>* texts = nullptr;
    EXPECT_EQ(object.GetTextList(kTextList, texts), 0);
    ASSERT_NE(texts, nullptr);
    EXPECT_TRUE(texts->empty());
    // Writes are refused even in the mode that otherwise stores unconditionally.
    EXPECT_FALSE(object.SetInt(kInt, 1, eWriteAlways));
    EXPECT_FALSE(object.SetName(TUTF8String("x")));
    EXPECT_FALSE(object.AddLink(kLinkList, TObjId(1, kOtherTable), false));
    EXPECT_EQ(object.GetDisplayName(), wxString());

    // Drops the last reference, and only now does the destructor run. This also shows that Adopt
    // took over the initial count without adding one.
    handle.Clear();
    EXPECT_TRUE(destroyed);
}

TEST_F(ObjectTest, TypedFieldAccess)
{
    TZorObjRef handle = Make(1);
    TGloamcrestObject& object = *handle.GetPtr();
    EXPECT_TRUE(object.SetBool(kBool, true, eWriteAlways));
    EXPECT_TRUE(object.SetFloat(kFloat, 0.25f, eWriteAlways));
    // The field keeps the text as written. GetPath turns the slash of scenes/a.png into a
    // backslash, while GetStringUtf8 on the same field returns the stored form.
    EXPECT_TRUE(object.SetPath(kPath, u"scenes/a.png", eWriteAlways));
    EXPECT_TRUE(object.SetRect(kRect, wxRect(1, 2, 3, 4), eWriteAlways));
    EXPECT_TRUE(object.SetPoints(kPointList, {wxPoint(1, 1)}, eWriteAlways));
    EXPECT_TRUE(
        object.SetTextList(kTextList, {TTextEntry{TUTF8String("hi"), TUTF8String(), 2}}, eWriteAlways));
    EXPECT_TRUE(object.SetStrings(kStringList, {TUTF8String("a"), TUTF8String("b")}, eWriteAlways));
    EXPECT_TRUE(object.SetPathList(kPathList, {TUTF8String("p")}, eWriteAlways));

    EXPECT_TRUE(object.GetBool(kBool));
    EXPECT_EQ(object.GetFloat(kFloat), 0.25f);
    EXPECT_EQ(object.GetPath(kPath), u"scenes\\a.png"); // normalised for opening
    EXPECT_STREQ(object.GetStringUtf8(kPath).c_str(), "scenes/a.png");
    EXPECT_EQ(object.GetRect(kRect), wxRect(1, 2, 3, 4));
    EXPECT_FALSE(object.IsPointListEmpty(kPointList));
    EXPECT_EQ(object.GetListCount(kStringList), 2);
    EXPECT_EQ(object.GetListCount(kPointList), 1);
    EXPECT_EQ(object.GetListCount(kTextList), 0); // text and path lists are not counted
    EXPECT_EQ(object.GetListCount(kPathList), 0);
    const std::vector<TUTF8String>* paths = nullptr;
    EXPECT_EQ(object.GetPathList(kPathList, paths), 1);
    ASSERT_NE(paths, nullptr);
    EXPECT_STREQ((*paths)[0].c_str(), "p");
    std::vector<TTextEntry> texts;
    EXPECT_EQ(object.GetTexts(kTextList, texts), 1);
    EXPECT_EQ(texts[0].language, 2);
    EXPECT_NE(object.GetValuePtr(kRect, eValueRect), nullptr);
    // Asking an int field for text yields an empty string instead of a converted number.
    EXPECT_FALSE(object.GetStringUtf8(kInt).IsNotEmpty());

    // Captures from warning level, since the missing field is reported as a warning. It is created
    // after the valid accesses so that it sees the failing ones alone.
    TLogCapture log(eLogWarning);
    EXPECT_EQ(object.GetInt(kOtherInt), 0); // a field of another table: logged, zero
    EXPECT_TRUE(log.Contains("TDataGroup::GetValue: Cannot find field in object: "));
    // The field exists but holds a bool, so an int write is turned down even with eWriteAlways.
    EXPECT_FALSE(object.SetInt(kBool, 1, eWriteAlways));
}

// A name write marks the project when the name differs and returns false when it does not. A
// silent int write still marks the project, because silence concerns the listeners.
TEST_F(ObjectTest, SettersMarkTheProject)
{
    TZorObjRef handle = Make(1);
    // Cleared after the object is made, so that the flag seen later can come only from the write
    // being checked.
    m_project.SetModified(false);
    EXPECT_TRUE(handle.SetName(TUTF8String("Door")));
    EXPECT_TRUE(m_project.IsModified());
    m_project.SetModified(false);
    EXPECT_FALSE(handle.SetName(TUTF8String("Door"))); // unchanged: nothing marked
    EXPECT_FALSE(m_project.IsModified());
    EXPECT_TRUE(handle.SetInt(kInt, 2, eWriteSilent));
    EXPECT_TRUE(m_project.IsModified());
}

TEST_F(ObjectTest, IntWritesInEveryModeMarkAndNotifyAsTheDataGroupDoes)
{
    // The handle's int write takes a short way for a plain field of an object without
    // listeners; with a listener it takes the data group's. Both must leave the same marks.
    struct TCase {
        int mode;
        // Stored silently before the flags are reset and before a listener is attached, so it
        // leaves no trace in the results.
        int before;
        int value;
        // Expected flag of the object's data group. The project's flag is checked separately,
        // because it is set for each of these writes.
        bool objectMarked;
        // Applies to the runs with a listener; without one the journal stays empty whatever the
        // mode.
        bool notified;
    };
    // eWriteAlways marks and notifies even for 4 to 4, eWriteOnChange does both only for 4 to 5,
    // and eWriteSilent marks the change to 5 but does not notify.
    const TCase cases[] = {
        {eWriteAlways, 4, 4, true, true},    {eWriteAlways, 4, 5, true, true},
        {eWriteOnChange, 4, 4, false, false}, {eWriteOnChange, 4, 5, true, true},
        {eWriteSilent, 4, 4, false, false},  {eWriteSilent, 4, 5, true, false},
    };
    for (const bool listening : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.before << " -> " << c.value
                                            << (listening ? ", with a listener" : ""));
            std::vector<TRecorder::TEvent> journal;
            TRecorder recorder(1, journal);
            TZorObjRef handle = Make(1);
            handle.SetInt(kInt, c.before, eWriteSilent);
            if (listening)
                handle.AddEventHandler(&recorder, 1);
            TDataGroup& data = *handle.GetPtr()->GetDataGroup();
            // The seeding write may have set both flags, so they are cleared just before the write
            // under test.
            data.SetModified(false);
            m_project.SetModified(false);
            // True means that the write was accepted, not that the value changed: 4 to 4 with
            // eWriteOnChange also returns true. SetName differs here and returns false for an
            // unchanged name.
            EXPECT_TRUE(handle.SetInt(kInt, c.value, c.mode));
            EXPECT_EQ(handle.GetInt(kInt), c.value);
            EXPECT_EQ(data.IsModified(), c.objectMarked);
            EXPECT_TRUE(m_project.IsModified()); // every accepted write marks the project
            EXPECT_EQ(journal.size(), listening && c.notified ? 1u : 0u);
            // Also runs when the recorder was never added, so removing an unknown handler has to
            // be harmless.
            handle.RemoveEventHandler(&recorder);
        }
    }
}

TEST_F(ObjectTest, IntFieldsReadAfterTheGroupIsDefinedAgain)
{
    // The layout is looked up per group and field id; a new definition of the group (as a
    // migration does) keeps the objects' data-block values where they were.
    TZorObjRef handle = Make(1);
    handle.SetInt(kInt, 41, eWriteSilent);
    handle.SetInt(kValueInt, 7, eWriteSilent);
    // Defines the group anew while the object is alive, so any layout remembered from the two
    // writes above has to be looked up again or still fit.
    m_schema.Define(kCurrentVersion);
    EXPECT_EQ(handle.GetInt(kInt), 41);
    EXPECT_EQ(handle.GetInt(kValueInt), 7);
    // The float field was not written here, yet it reads 7.0f, matching the 7 stored in kValueInt.
    EXPECT_FLOAT_EQ(handle.GetFloat(kValueFloat), 7.0f);
    EXPECT_TRUE(handle.SetInt(kInt, 42, eWriteOnChange));
    EXPECT_EQ(handle.GetInt(kInt), 42);
    TLogCapture log(eLogWarning);
    EXPECT_EQ(handle.GetInt(kOtherInt), 0); // still another table's field
    EXPECT_TRUE(log.Contains("Cannot find field in object"));
}

// Values are cut to 24 bits and bit 23 is the sign. 0xFFFFFF therefore reads as -1, 0x1000005
// loses bit 24 and reads as 5, and 0x800000 becomes -8388608.
TEST_F(ObjectTest, OrderAndStampAreTwentyFourBits)
{
    TZorObjRef handle = Make(1);
    TGloamcrestObject& object = *handle.GetPtr();
    object.SetOrder(0xFFFFFF);
    EXPECT_EQ(object.GetOrder(), -1);
    object.SetOrder(0x1000005);
    EXPECT_EQ(object.GetOrder(), 5);
    object.SetLastModified(0x800000);
    EXPECT_EQ(object.GetLastModified(), -0x800000);
    // Two steps from 0 bring the revision to 2, and TouchLastModified stamps the object with that
    // current number.
    m_project.SetRevision(0);
    m_project.NextRevision();
    EXPECT_EQ(m_project.GetRevision(), 1);
    m_project.NextRevision();
    object.TouchLastModified();
    EXPECT_EQ(object.GetLastModified(), 2);
}

// Two empty objects are equal even when one has a project and the other has none. The any-object
// equals just another any-object, and live objects in the same table are told apart by number.
TEST_F(ObjectTest, EqualityOfSpecialObjects)
{
    TGloamcrestObject* empty1 = new TGloamcrestObject(&m_project);
    TGloamcrestObject* empty2 = new TGloamcrestObject(nullptr);
    TGloamcrestObject* any = new TGloamcrestObject(true, &m_project);
    // The handles take over the initial references, so the raw pointers used below stay valid
    // until the end of the test.
    TZorObjRef a = Adopt(empty1), b = Adopt(empty2), c = Adopt(any);
    TZorObjRef live = Make(3), same = Make(3), other = Make(4);
    EXPECT_TRUE(empty1->IsEqual(*empty2));
    EXPECT_TRUE(any->IsEqual(*m_project.GetAnyObject().GetPtr()));
    EXPECT_FALSE(any->IsEqual(*empty1));
    EXPECT_FALSE(empty1->IsEqual(*any));
    EXPECT_FALSE(any->IsEqual(*live.GetPtr()));
    EXPECT_TRUE(live.GetPtr()->IsEqual(*same.GetPtr()));
    EXPECT_FALSE(live.GetPtr()->IsEqual(*other.GetPtr()));
    EXPECT_FALSE(live.GetPtr()->IsEqual(*empty1));
    EXPECT_TRUE(any->IsAnyObject());
    EXPECT_TRUE(empty1->IsEmpty());
    EXPECT_EQ(empty1->GetOrder(), -1);
}

TEST_F(ObjectTest, LinksResolveOnEveryRead)
{
    TZorObjRef handle = Make(1);
    TGloamcrestObject& object = *handle.GetPtr();
    EXPECT_EQ(object.GetLink(kLink), nullptr); // empty link
    EXPECT_TRUE(object.SetAnyLink(kLink, false));
    EXPECT_EQ(object.GetLink(kLink), m_project.GetAnyObject().GetPtr());
    // Accepted although no such row exists, because a link stores an id and not a pointer. It also
    // replaces the any-link, since the next read gives null and not the any-object.
    EXPECT_TRUE(object.AddLink(kLink, TObjId(5, kOtherTable), false));
    EXPECT_EQ(object.GetLink(kLink), nullptr); // not found
    // A live object with an empty list answers -1, whereas a deleted one answers 0.
    EXPECT_EQ(object.GetMaxOrder(kLinkList), -1);
    TZorObjList links;
    // The two list readers treat an empty list differently: GetLinks returns false, while
    // GetLinksSorted returns true with nothing added.
    EXPECT_FALSE(object.GetLinks(kLinkList, 1, links));
    EXPECT_TRUE(object.GetLinksSorted(kLinkList, links));
    EXPECT_TRUE(links.empty());
    EXPECT_TRUE(object.ClearLink(kLink, false));
    EXPECT_TRUE(object.GetLinkValue(kLink).GetId().IsEmpty());
}

TEST_F(ObjectTest, SetParentAddsAParentLink)
{
    TZorObjRef parent = Make(1), child = Make(2);
    // One call writes both sides: the child records the parent's id and the field, and the
    // parent's list gains an entry flagged as a parent link. Changing one side alone would leave
    // them contradicting each other.
    child.GetPtr()->SetParent(parent.GetPtr(), kLinkList);
    EXPECT_EQ(child.GetPtr()->GetParentId(), parent.GetId());
    EXPECT_EQ(child.GetParentField(), kLinkList);
    const TLinkList& list = ValueAsLinkList(parent.GetValuePtr(kLinkList, eValueLinkList));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].IsParentLink());
    EXPECT_EQ(list[0].GetId(), child.GetId());
    EXPECT_EQ(m_project.GetLinkRefCount(), 0u); // parent links are not indexed
    EXPECT_TRUE(parent.GetPtr()->HasLinkTo(kLinkList, child.GetPtr()));

    // The three vectors run in parallel, so the entries at one index describe the same field of
    // the parent.
    std::vector<int> fields;
    std::vector<bool> isList, isParent;
    EXPECT_TRUE(parent.GetPtr()->FindLinksTo(child.GetPtr(), fields, isList, isParent));
    EXPECT_EQ(fields, std::vector<int>{kLinkList});
    EXPECT_EQ(isList, std::vector<bool>{true});
    EXPECT_EQ(isParent, std::vector<bool>{true});

    // Without tables the parent does not resolve: the path is the bare name.
    child.SetName(TUTF8String("Child"));
    EXPECT_EQ(child.GetNamePath(0), u"Child");
    EXPECT_EQ(child.GetNamePath(5), u"Child");
}

TEST_F(ObjectTest, DisplayNameUsesTheTableCallback)
{
    TZorObjRef handle = Make(1);
    handle.SetName(TUTF8String("Plain"));
    EXPECT_EQ(handle.GetDisplayName(), u"Plain");
    // The callback belongs to the group, so it also takes effect for objects that were made before
    // it was set.
    m_schema.group.SetNameCallback(
        [](TGloamcrestObject* object) -> wxString { return u"#" + object->GetName().ToString(); });
    EXPECT_EQ(handle.GetDisplayName(), u"#Plain");
    m_schema.group.SetNameCallback(nullptr);
}

TEST_F(ObjectTest, CopyFromCopiesNameAndValues)
{
    TZorObjRef source = Make(1), target = Make(2);
    source.SetName(TUTF8String("Source"));
    source.SetSprite(kSprite, TSprite(u"a.png"), eWriteSilent);
    target.CopyFrom(source, true, nullptr);
    EXPECT_STREQ(target.GetName().c_str(), "Source");
    EXPECT_EQ(target.GetSprite(kSprite), source.GetSprite(kSprite));
    TLogCapture log;
    // A null source is answered with a logged assertion and must not be dereferenced.
    target.GetPtr()->CopyFrom(nullptr, true, nullptr);
    EXPECT_TRUE(log.Contains("srcObject != NULL"));
}

TEST_F(ObjectTest, ListenersAreHeldOnce)
{
    std::vector<TRecorder::TEvent> journal;
    TRecorder recorder(1, journal);
    TZorObjRef handle = Make(1);
    handle.AddEventHandler(&recorder, 1);
    // Adding the same recorder again must not store a second entry, or the write below would be
    // recorded twice and one removal would not silence it.
    handle.AddEventHandler(&recorder, 1);
    EXPECT_EQ(handle.GetPtr()->GetDataGroup()->GetHandlerCount(), 1u);
    handle.SetInt(kInt, 9, eWriteOnChange);
    EXPECT_EQ(journal.size(), 1u);
    handle.RemoveEventHandler(&recorder);
    handle.SetInt(kInt, 10, eWriteOnChange);
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(ObjectTest, ComparatorsForSorting)
{
    TZorObjRef a = Make(1), b = Make(2);
    a.GetPtr()->SetOrder(5);
    b.GetPtr()->SetOrder(1);
    a.SetName(TUTF8String("Z"));
    // The byte 0xC3 is -61 as a signed char and so comes before 'Z', which is 90. An unsigned
    // comparison would see 195 and reverse the order.
    b.SetName(TUTF8String("\xC3\xA9")); // negative first byte sorts first
    // Order puts b first (1 before 5) and number puts a first (1 before 2), so a comparator using
    // the wrong key would fail here.
    EXPECT_TRUE(CompareByOrder(b.GetPtr(), a.GetPtr()));
    EXPECT_TRUE(CompareByNumber(a.GetPtr(), b.GetPtr()));
    EXPECT_TRUE(CompareByName(b.GetPtr(), a.GetPtr()));
    TZorObjList list;
    list.Add(a.GetPtr());
    list.Add(b.GetPtr());
    list.Sort(CompareByOrder);
    EXPECT_EQ(list[0], b.GetPtr());
}

/// Records the script-host calls the data model makes.
class TScriptHostProbe : public TScriptHostHooks
{
  public:
    struct TCall {
        const char* what;
        TObjId id;
        // Holds the registry handle for a "release" call and the field id for a "cache" call.
        int value;
    };
    std::vector<TCall> calls;

    // Installs itself as the global hooks and removes itself on destruction. A probe therefore has
    // to outlive the objects whose calls it should hear, and two probes must not overlap.
    TScriptHostProbe() { SetScriptHostHooks(this); }
    ~TScriptHostProbe() override { SetScriptHostHooks(nullptr); }
    void ReleaseScriptObjectRef(const TObjId& id, int registryHandle) override
    {
        calls.push_back({"release", id, registryHandle});
    }
    void ClearLuaLinkCache(const TObjId& id, int field) override { calls.push_back({"cache", id, field}); }
    bool RunLuaScript(const char*, const char*) override { return false; }
    bool LuaReadSprite(TSprite&, int) override { return false; }
};

TEST_F(ObjectTest, ScriptHostHearsOfLinkListsAndWrappers)
{
    // Declared before the objects so that it is destroyed after them; otherwise their last calls
    // would find no host.
    TScriptHostProbe host;
    std::vector<TRecorder::TEvent> journal;
    TRecorder recorder(1, journal);
    TZorObjRef object = Make(6);
    TZorObjRef a = Make(7), b = Make(8);
    object.AddEventHandler(&recorder, 1);

    TZorObjList targets;
    targets.AddRef(a);
    targets.AddRef(b);
    // Storing two targets counts as one change, giving one event and one cache call instead of one
    // per link.
    EXPECT_TRUE(object.SetLinks(kLinkList, targets, true));
    EXPECT_EQ(object.GetListCount(kLinkList), 2);
    EXPECT_EQ(journal.size(), 1u); // notified once
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_STREQ(host.calls[0].what, "cache");
    EXPECT_EQ(host.calls[0].id, object.GetId());
    EXPECT_EQ(host.calls[0].value, kLinkList);

    const TLinkList none;
    // Emptying the list through the generic setter has to reach the script host too, as the second
    // cache call shows.
    EXPECT_TRUE(object.SetListValue(kLinkList, &none, eValueLinkList, eWriteAlways));
    EXPECT_EQ(object.GetListCount(kLinkList), 0);
    EXPECT_EQ(host.calls.size(), 2u);

    // A wrapper's registry handle goes back when the object goes.
    const TObjId id = object.GetId();
    // Marks the object as having a script wrapper. The handle is its last reference, so clearing
    // it destroys the object and must hand 42 back together with the id saved before.
    object.GetPtr()->SetScriptRef(42);
    object.Clear();
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_STREQ(host.calls[2].what, "release");
    EXPECT_EQ(host.calls[2].id, id);
    EXPECT_EQ(host.calls[2].value, 42);
}

TEST_F(ObjectTest, SingleLinkChangesDropTheFieldsScriptTable)
{
    TScriptHostProbe host;
    TZorObjRef object = Make(6);
    TZorObjRef a = Make(7);
    struct TCase {
        const char* what;
        // The lambdas capture the handles by reference, so they may run only while object and a
        // are in scope.
        std::function<bool()> change;
        int field;
    };
    // The order matters, since the cases act on the same object: remove needs the link that add
    // stored, and clear needs the one from set link.
    const TCase cases[] = {
        {"add", [&] { return object.AddLink(kLinkList, a, false); }, kLinkList},
        {"remove", [&] { return object.RemoveLink(kLinkList, a.GetId(), false); }, kLinkList},
        {"set link", [&] { return object.AddLink(kLink, a, false); }, kLink},
        {"clear link", [&] { return object.ClearLink(kLink, false); }, kLink},
        {"any link", [&] { return object.SetAnyLink(kLink, false); }, kLink},
    };
    for (const TCase& change : cases) {
        // Starts each case from nothing, so that a count of one belongs to this change alone.
        host.calls.clear();
        EXPECT_TRUE(change.change()) << change.what;
        ASSERT_EQ(host.calls.size(), 1u) << change.what;
        EXPECT_STREQ(host.calls[0].what, "cache") << change.what;
        EXPECT_EQ(host.calls[0].id, object.GetId()) << change.what;
        EXPECT_EQ(host.calls[0].value, change.field) << change.what;
    }
    // A deleted object changes nothing and tells nobody.
    TZorObjRef gone = Make(9);
    // Keeps the object alive as a shell after DeleteObject has emptied the handle. The Release at
    // the end balances this count.
    gone.GetPtr()->Retain();
    TGloamcrestObject* shell = gone.GetPtr();
    gone.DeleteObject();
    host.calls.clear();
    EXPECT_FALSE(shell->AddLink(kLinkList, a.GetId(), false));
    EXPECT_TRUE(host.calls.empty());
    shell->Release();
}

} // namespace

} // namespace testschema
