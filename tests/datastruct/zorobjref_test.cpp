/*
 * Checks, through GoogleTest, how reference-counting handles and lists own an object, compare, and
 * answer when they hold nothing. The tests share a fixture that supplies a schema and a project,
 * and objects are built against the addresses of both. Ownership is followed in two ways: a raw
 * pointer reads the count while some handle keeps the object alive, and a bool passed to the probe
 * object shows when it is destroyed. Log captures cover calls that are expected to report a
 * message as well as return a default.
 */
#include <gtest/gtest.h>

#include <thread>

#include "datastruct/zorobjref.h"
#include "support/logcapture.h"
#include "testschema.h"

namespace testschema
{

namespace
{

// GoogleTest builds a new fixture for each test, so no objects carry over. Handles are locals of
// the test body and therefore go away before the schema and project their objects were given.
class HandleTest : public ::testing::Test
{
  protected:
    TSchema m_schema;
    TTestProject m_project;
};

TEST_F(HandleTest, CopiesCountAndTheLastReleaseFrees)
{
    bool destroyed = false;
    // Held without a reference of its own, so it may be dereferenced only while a handle lives.
    // After the inner scope only the flag can be checked.
    TGloamcrestObject* raw = new TProbeObject(destroyed, 1, &m_project, &m_schema.group);
    {
        // Adopt takes over the reference the new object starts with, so the count is 1 and not 2.
        TZorObjRef a = Adopt(raw);
        EXPECT_EQ(raw->GetRefCount(), 1u);
        TZorObjRef b = a;
        TZorObjRef c(*raw);
        TZorObjRef d;
        d = c;
        EXPECT_EQ(raw->GetRefCount(), 4u);
        const TZorObjRef& self = d;
        d = self; // self-assignment keeps the object and its count
        EXPECT_EQ(raw->GetRefCount(), 4u);
        // A move hands over the reference: the count stays 4 and b is left null.
        TZorObjRef moved = std::move(b);
        EXPECT_EQ(raw->GetRefCount(), 4u);
        EXPECT_EQ(b.GetPtr(), nullptr);
        // GetRetained returns a raw pointer with an added reference, which the caller must give
        // back with Release; here the count goes 4, 5, 4.
        TGloamcrestObject* retained = a.GetRetained();
        EXPECT_EQ(raw->GetRefCount(), 5u);
        retained->Release();
        // Dropping c takes the count from 4 to 3; a, d and moved hold the rest and release them at
        // the end of the scope.
        c.Assign(nullptr);
        EXPECT_EQ(raw->GetRefCount(), 3u);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST_F(HandleTest, EmptyHandleDefaults)
{
    const TZorObjRef empty;
    const TZorObjRef copy = empty;
    EXPECT_EQ(copy.GetPtr(), nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsAnyObject());
    EXPECT_TRUE(empty.GetId().IsEmpty());
    EXPECT_FALSE(empty.GetBool(kBool));
    EXPECT_EQ(empty.GetInt(kInt), -1);
    EXPECT_EQ(empty.GetFloat(kFloat), 0.0f);
    EXPECT_EQ(empty.GetString(kString), wxString());
    EXPECT_FALSE(empty.GetName().IsNotEmpty());
    EXPECT_EQ(empty.GetPoint(kPoint), wxPoint(0, 0));
    EXPECT_EQ(empty.GetRect(kRect), wxRect(0, 0, 0, 0));
    EXPECT_TRUE(empty.GetSprite(kSprite).IsEmpty());
    EXPECT_EQ(empty.GetLink(kLink).GetPtr(), nullptr);
    EXPECT_EQ(empty.GetParent().GetPtr(), nullptr);
    EXPECT_EQ(empty.GetParentField(), -1);
    EXPECT_EQ(empty.GetOrder(), -1);
    EXPECT_EQ(empty.GetMaxOrder(kLinkList), 0);
    EXPECT_EQ(empty.GetFieldType(kInt), -1);
    EXPECT_EQ(empty.GetLinkTable(kLink), kNoLinkTable);
    EXPECT_EQ(empty.GetLastModified(), -1);
    EXPECT_EQ(empty.GetMemorySize(), 0u);
    EXPECT_FALSE(empty.MoveObject(0));
    EXPECT_FALSE(empty.SetInt(kInt, 1, eWriteAlways));
    EXPECT_FALSE(empty.SetName(TUTF8String("x")));
    EXPECT_FALSE(empty.AddLink(kLink, empty, false));
    EXPECT_FALSE(empty.SetAnyLink(kLink, false));

    // Filled beforehand so that a call on an empty handle is seen to leave the caller's vector as
    // it was, not clear it.
    std::vector<int32_t> ints = {1};
    EXPECT_EQ(empty.GetInts(kIntList, ints), 0);
    EXPECT_EQ(ints.size(), 1u);
    const std::vector<TTextEntry>* texts = nullptr;
    EXPECT_EQ(empty.GetTextList(kTextList, texts), 0);
    EXPECT_EQ(texts, nullptr);

    TZorObjList out;
    TZorObjRef live = MakeObject(m_schema.group, 1, &m_project);
    out.AddRef(live);
    EXPECT_FALSE(empty.GetLinks(kLinkList, 0, out));
    EXPECT_EQ(out.size(), 1u); // untouched
    // Starts out non-null for the same reason: a failed lookup must not overwrite the result
    // handle.
    TZorObjRef found = live;
    EXPECT_FALSE(empty.GetLinkByName(u"x", kLinkList, found));
    EXPECT_EQ(found.GetPtr(), live.GetPtr());
    std::vector<int> fields;
    std::vector<bool> isList, isParent;
    EXPECT_FALSE(empty.FindLinksTo(live, fields, isList, isParent));
    EXPECT_FALSE(live.FindLinksTo(empty, fields, isList, isParent));

    TLogCapture log;
    EXPECT_EQ(empty.GetGloamcrest(), nullptr);
    empty.CopyFrom(live, true, nullptr);
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(HandleTest, EqualityOfHandles)
{
    TZorObjRef empty, otherEmpty;
    TZorObjRef a = MakeObject(m_schema.group, 1, &m_project);
    TZorObjRef a2 = MakeObject(m_schema.group, 1, &m_project); // same id, another object
    TZorObjRef b = MakeObject(m_schema.group, 2, &m_project);
    EXPECT_TRUE(empty == otherEmpty);
    EXPECT_FALSE(a == empty);
    EXPECT_FALSE(empty == a);
    // Two live objects compare equal by id even though they are separate instances.
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == a2.GetPtr());
    EXPECT_TRUE(empty == m_project.GetEmptyObject().GetPtr());

    // Deleted objects are empty objects: equal to each other, never to an empty handle.
    TZorObjRef heldA = a, heldB = b;
    TLogCapture log;
    // DeleteObject nulls the handle it is called on, while heldA and heldB still point at their
    // objects, which now report themselves empty.
    a.DeleteObject();
    b.DeleteObject();
    EXPECT_EQ(a.GetPtr(), nullptr);
    EXPECT_TRUE(heldA.IsEmpty());
    EXPECT_EQ(heldA.GetInt(kInt), -1);
    EXPECT_FALSE(heldA == empty);
    EXPECT_TRUE(heldA == heldB);
    // Comparing with a raw pointer is looser than comparing two handles: the deleted object equals
    // an empty handle here, but not two lines above.
    EXPECT_TRUE(empty == heldA.GetPtr());
}

TEST_F(HandleTest, AnyLinkGivesTheAnyObject)
{
    TZorObjRef object = MakeObject(m_schema.group, 1, &m_project);
    object.SetAnyLink(kLink, false);
    TZorObjRef first = object.GetLink(kLink);
    TZorObjRef second = object.GetLink(kLink);
    EXPECT_TRUE(first.IsAnyObject());
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first == object);
}

TEST_F(HandleTest, LiveObjectWithoutTheFieldGivesZero)
{
    TZorObjRef object = MakeObject(m_schema.other, 1, &m_project, kOtherTable);
    TLogCapture log(eLogWarning);
    // A live object lacking the field gives 0 and logs, whereas its own unset integer field gives
    // -1, as an empty handle does.
    EXPECT_EQ(object.GetInt(kInt), 0);
    EXPECT_FALSE(log.Lines().empty());
    EXPECT_EQ(object.GetInt(kOtherInt), -1);
}

TEST_F(HandleTest, ListCountsItsReferences)
{
    bool destroyed = false;
    TZorObjRef held = Adopt(new TProbeObject(destroyed, 1, &m_project, &m_schema.group));
    TGloamcrestObject* raw = held.GetPtr();
    {
        TZorObjList list;
        list.Add(raw);
        list.AddRef(held);
        list.Insert(0, raw);
        list.Insert(99, held); // clamped to the end
        EXPECT_EQ(list.size(), 4u);
        // One reference from held plus one per entry, duplicates included: 1 + 4 = 5. Copying the
        // list adds four more, giving 9.
        EXPECT_EQ(raw->GetRefCount(), 5u);
        TZorObjList copy = list;
        EXPECT_EQ(raw->GetRefCount(), 9u);
        const TZorObjList& self = copy;
        copy = self; // self-assignment keeps the entries
        EXPECT_EQ(copy.size(), 4u);
        EXPECT_EQ(raw->GetRefCount(), 9u);
        copy = TZorObjList();
        EXPECT_EQ(raw->GetRefCount(), 5u);
        // Erase and PopBack release one reference each, so the count falls from 5 to 3: held and
        // the two remaining entries.
        EXPECT_EQ(list.Erase(1), 1u);
        list.PopBack();
        EXPECT_EQ(list.size(), 2u);
        EXPECT_EQ(raw->GetRefCount(), 3u);
        size_t visited = 0;
        for (TGloamcrestObject* entry : list) {
            EXPECT_EQ(entry, raw);
            ++visited;
        }
        EXPECT_EQ(visited, 2u);
    }
    EXPECT_EQ(raw->GetRefCount(), 1u);
    held.Clear();
    EXPECT_TRUE(destroyed);
}

TEST_F(HandleTest, ListRefusesNullAndEmpty)
{
    TZorObjList list;
    TLogCapture log;
    list.PopBack();
    EXPECT_TRUE(log.Contains("false"));
    log.Clear();
    list.Add(nullptr);
    EXPECT_TRUE(log.Contains("obj != NULL"));
    list.AddRef(TZorObjRef());
    EXPECT_TRUE(list.empty());
    // Reading past the end yields null.
    EXPECT_EQ(list[3], nullptr);
}

TEST_F(HandleTest, HandlesReleasedFromOtherThreads)
{
    bool destroyed = false;
    TZorObjRef original = Adopt(new TProbeObject(destroyed, 1, &m_project, &m_schema.group));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Copying adds 500 references on this thread while earlier threads may already be
        // releasing theirs, so increments and decrements overlap.
        std::vector<TZorObjRef> copies(500, original);
        // Moving the vector into the lambda leaves the count alone; the releases happen in clear
        // on the new thread, which needs mutable to change the capture.
        threads.emplace_back([copies = std::move(copies)]() mutable { copies.clear(); });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Read only after the joins, when the 4 x 500 = 2000 copies are gone. A lost update to the
    // count would show up here.
    EXPECT_EQ(original.GetPtr()->GetRefCount(), 1u);
    original.Clear();
    EXPECT_TRUE(destroyed);
}

} // namespace

} // namespace testschema
