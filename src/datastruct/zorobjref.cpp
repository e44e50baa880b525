/*
 * Implements the reference counting of object handles and object lists, and the null check in
 * front of the object's own accessors. A pointer that comes in is retained by the handle or list,
 * and that reference is given back when the pointer is replaced, erased or cleared; moves hand it
 * on without touching the count. A pointer is taken out of its member before it is released, since
 * a release may run a destructor that looks at the handle or list again. The accessors add no
 * state: they pass arguments and results through, or answer with a fixed value when no object is
 * held.
 */
#include "datastruct/zorobjref.h"

#include <algorithm>
#include <utility>

#include "baselib/log.h"
#include "datastruct/fixedDefaults.h"
#include "datastruct/gloamcrestobject.h"

namespace
{

using namespace fixeddefaults;

// Lets the constructors, Assign and GetRetained treat the empty handle like a filled one; the
// matching releases make the same null check.
void RetainIf(TGloamcrestObject* object)
{
    if (object)
        object->Retain();
}

} // namespace

// ---------------------------------------------------------------------------
// TZorObjRef lifetime and identity

TZorObjRef::TZorObjRef(const TZorObjRef& other) : m_pObject(other.m_pObject)
{
    RetainIf(m_pObject);
}

// The count stays as it is: the reference changes owner, and the emptied source has nothing left
// to release when it is destroyed.
TZorObjRef::TZorObjRef(TZorObjRef&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}

TZorObjRef::TZorObjRef(TGloamcrestObject& object) : m_pObject(&object)
{
    m_pObject->Retain();
}

// Adds a reference of its own and does not take over one the caller holds. A pointer obtained from
// GetRetained therefore still has to be released by the caller after a handle is built from it.
// The constructor is not explicit, so a plain pointer converts to a handle wherever one is
// expected.
TZorObjRef::TZorObjRef(TGloamcrestObject* object) : m_pObject(object)
{
    RetainIf(m_pObject);
}

TZorObjRef::~TZorObjRef()
{
    Clear();
}

TZorObjRef& TZorObjRef::operator=(const TZorObjRef& other)
{
    // Only spares a needless retain and release; Assign itself copes with the same object on both
    // sides.
    if (this != &other)
        Assign(other.m_pObject);
    return *this;
}

TZorObjRef& TZorObjRef::operator=(TZorObjRef&& other) noexcept
{
    if (this != &other) {
        // The inner exchange empties other, the outer one stores its pointer here and yields the
        // old one. With this on X and other on Y, this ends on Y, other is empty, Y's count is
        // unchanged and X loses one reference. The self check above matters, because moving a
        // handle onto itself would otherwise end in releasing its own object.
        TGloamcrestObject* old = std::exchange(m_pObject, std::exchange(other.m_pObject, nullptr));
        if (old)
            old->Release();
    }
    return *this;
}

void TZorObjRef::Assign(TGloamcrestObject* object)
{
    // Taken before the old one is given back, in case both are the same object.
    RetainIf(object);
    // The new pointer is in place before the old object is released, so code run by that release
    // sees the handle in its final state. For the same object with a count of 1 the steps give 1,
    // 2, 1; releasing first would reach 0 and leave a dead pointer.
    TGloamcrestObject* old = std::exchange(m_pObject, object);
    if (old)
        old->Release();
}

void TZorObjRef::Clear()
{
    // The member is null before the release, so a second Clear, or the destructor after it, finds
    // nothing to do.
    if (TGloamcrestObject* old = std::exchange(m_pObject, nullptr))
        old->Release();
}

TGloamcrestObject* TZorObjRef::GetRetained() const
{
    RetainIf(m_pObject);
    return m_pObject;
}

// Hands out a reference, not a copy: do not keep it beyond the time the object is held.
const TObjId& TZorObjRef::GetId() const
{
    return m_pObject ? m_pObject->GetId() : EmptyId();
}

bool TZorObjRef::IsEmpty() const
{
    return !m_pObject || m_pObject->IsEmpty();
}

bool TZorObjRef::IsAnyObject() const
{
    return m_pObject && m_pObject->IsAnyObject();
}

TGloamcrest* TZorObjRef::GetGloamcrest() const
{
    TGloamcrest* gloamcrest = m_pObject ? m_pObject->GetGloamcrest() : nullptr;
    // An empty handle and an object without a project both end here, so callers that may meet
    // either must check before they call.
    Assert(gloamcrest != nullptr, "gloamcrest != NULL", __FILE__, __LINE__);
    return gloamcrest;
}

TZorObjRef TZorObjRef::GetParent() const
{
    // The object's GetParent result is treated as borrowed: the new handle adds its own reference
    // and later releases just that one. GetLink works the same way.
    return TZorObjRef(m_pObject ? m_pObject->GetParent() : nullptr);
}

int TZorObjRef::GetParentField() const
{
    return m_pObject ? m_pObject->GetParentField() : -1;
}

int TZorObjRef::GetOrder() const
{
    return m_pObject ? m_pObject->GetOrder() : -1;
}

bool TZorObjRef::MoveObject(int mode) const
{
    return m_pObject && m_pObject->MoveObject(mode);
}

void TZorObjRef::DeleteObject()
{
    // Delete consumes this handle's reference.
    if (TGloamcrestObject* object = std::exchange(m_pObject, nullptr))
        object->Delete(true, false);
}

bool TZorObjRef::operator==(const TZorObjRef& other) const
{
    if (this == &other)
        return true;
    // With one side empty the answer is false, even if the other side holds an object whose own
    // IsEmpty is true. The pointer overload below differs: there an empty handle equals such an
    // object.
    if (!m_pObject || !other.m_pObject)
        return !m_pObject && !other.m_pObject;
    return m_pObject->IsEqual(*other.m_pObject);
}

bool TZorObjRef::operator==(const TGloamcrestObject* object) const
{
    // Comparing a handle with nullptr picks this overload and runs into the assertion, so it is no
    // test for an empty handle; use GetPtr for that.
    QJ_ASSERT(object != nullptr);
    if (!object)
        return false;
    return m_pObject ? m_pObject->IsEqual(*object) : object->IsEmpty();
}

// ---------------------------------------------------------------------------
// Field access

bool TZorObjRef::GetBool(int field) const
{
    return m_pObject && m_pObject->GetBool(field);
}
float TZorObjRef::GetFloat(int field) const
{
    return m_pObject ? m_pObject->GetFloat(field) : 0.0f;
}
wxString TZorObjRef::GetString(int field) const
{
    return m_pObject ? m_pObject->GetString(field) : wxString();
}
wxString TZorObjRef::GetPath(int field) const
{
    return m_pObject ? m_pObject->GetPath(field) : wxString();
}

// The default is returned by reference, as in the other getters that return one, so it has to be
// an object that outlives the call; a temporary built here would dangle.
const TUTF8String& TZorObjRef::GetStringUtf8(int field) const
{
    return m_pObject ? m_pObject->GetStringUtf8(field) : EmptyUtf8();
}

const TUTF8String& TZorObjRef::GetName() const
{
    return m_pObject ? m_pObject->GetName() : EmptyUtf8();
}

wxString TZorObjRef::GetNamePath(int depth) const
{
    return m_pObject ? m_pObject->GetNamePath(depth) : wxString();
}

wxString TZorObjRef::GetDisplayName() const
{
    return m_pObject ? m_pObject->GetDisplayName() : wxString();
}

const wxPoint& TZorObjRef::GetPoint(int field) const
{
    return m_pObject ? m_pObject->GetPoint(field) : ZeroPoint();
}
const wxRect& TZorObjRef::GetRect(int field) const
{
    return m_pObject ? m_pObject->GetRect(field) : ZeroRect();
}

const TSprite& TZorObjRef::GetSprite(int field) const
{
    return m_pObject ? m_pObject->GetSprite(field) : DefaultSprite();
}

const TLink& TZorObjRef::GetLinkValue(int field) const
{
    return m_pObject ? m_pObject->GetLinkValue(field) : EmptyLink();
}

// Resolves the link to an object, whereas GetLinkValue returns the stored link itself.
TZorObjRef TZorObjRef::GetLink(int field) const
{
    return TZorObjRef(m_pObject ? m_pObject->GetLink(field) : nullptr);
}

// In this and the following list getters an empty handle leaves out alone instead of clearing it.
// A vector still holding 3 entries from an earlier call keeps them while the result is 0, so go by
// the result or clear the vector first.
int TZorObjRef::GetInts(int field, std::vector<int32_t>& out) const
{
    return m_pObject ? m_pObject->GetInts(field, out) : 0;
}

int TZorObjRef::GetFloats(int field, std::vector<float>& out) const
{
    return m_pObject ? m_pObject->GetFloats(field, out) : 0;
}

int TZorObjRef::GetPoints(int field, std::vector<wxPoint>& out) const
{
    return m_pObject ? m_pObject->GetPoints(field, out) : 0;
}

int TZorObjRef::GetRects(int field, std::vector<wxRect>& out) const
{
    return m_pObject ? m_pObject->GetRects(field, out) : 0;
}

int TZorObjRef::GetSprites(int field, std::vector<TSprite>& out) const
{
    return m_pObject ? m_pObject->GetSprites(field, out) : 0;
}

int TZorObjRef::GetStrings(int field, std::vector<TUTF8String>& out) const
{
    return m_pObject ? m_pObject->GetStrings(field, out) : 0;
}

int TZorObjRef::GetPaths(int field, std::vector<TUTF8String>& out) const
{
    return m_pObject ? m_pObject->GetPaths(field, out) : 0;
}

int TZorObjRef::GetTexts(int field, std::vector<TTextEntry>& out) const
{
    return m_pObject ? m_pObject->GetTexts(field, out) : 0;
}

// Here out is a pointer to a list, not a list to fill. An empty handle does not set it, so
// initialise it to null before the call and do not follow it blindly after a 0.
int TZorObjRef::GetPathList(int field, const std::vector<TUTF8String>*& out) const
{
    return m_pObject ? m_pObject->GetPathList(field, out) : 0;
}

int TZorObjRef::GetTextList(int field, const std::vector<TTextEntry>*& out) const
{
    return m_pObject ? m_pObject->GetTextList(field, out) : 0;
}

int TZorObjRef::GetListCount(int field) const
{
    return m_pObject ? m_pObject->GetListCount(field) : 0;
}
bool TZorObjRef::IsPointListEmpty(int field) const
{
    return !m_pObject || m_pObject->IsPointListEmpty(field);
}

void* TZorObjRef::GetValuePtr(int field, int type) const
{
    return m_pObject ? m_pObject->GetValuePtr(field, type) : nullptr;
}

bool TZorObjRef::GetLinks(int field, int sortByOrder, TZorObjList& out) const
{
    return m_pObject && m_pObject->GetLinks(field, sortByOrder, out);
}

bool TZorObjRef::GetLinksSorted(int field, TZorObjList& out) const
{
    return m_pObject && m_pObject->GetLinksSorted(field, out);
}

bool TZorObjRef::GetLinkByName(const wxString& name, int field, TZorObjRef& out) const
{
    TGloamcrestObject* found = m_pObject ? m_pObject->GetLinkByName(name, field) : nullptr;
    if (!found)
        return false;
    // found is borrowed, and Assign adds the reference that out keeps. out may be this very
    // handle: Assign retains found before it releases the object that was searched, and m_pObject
    // is not read again afterwards.
    out.Assign(found);
    return true;
}

bool TZorObjRef::GetLinkByNameNoCase(const wxString& name, int field, TZorObjRef& out) const
{
    TGloamcrestObject* found = m_pObject ? m_pObject->GetLinkByNameNoCase(name, field) : nullptr;
    if (!found)
        return false;
    out.Assign(found);
    return true;
}

int TZorObjRef::GetMaxOrder(int field) const
{
    return m_pObject ? m_pObject->GetMaxOrder(field) : 0;
}

void TZorObjRef::GetChildren(TZorObjList& out) const
{
    if (m_pObject)
        m_pObject->GetChildren(out);
}

void TZorObjRef::GetReferrers(TZorObjList& out, std::vector<int>& fields) const
{
    if (m_pObject)
        m_pObject->GetReferrers(out, fields);
}

bool TZorObjRef::FindLinksTo(const TZorObjRef& other, std::vector<int>& fields, std::vector<bool>& isList,
                             std::vector<bool>& isParentLink) const
{
    // The object's method gets a plain pointer, so both ends must be present; the three vectors
    // stay untouched otherwise. HasLinkTo needs both ends too.
    if (!m_pObject || !other.m_pObject)
        return false;
    return m_pObject->FindLinksTo(other.m_pObject, fields, isList, isParentLink);
}

bool TZorObjRef::HasLinkTo(int field, const TZorObjRef& target) const
{
    return m_pObject && target.m_pObject && m_pObject->HasLinkTo(field, target.m_pObject);
}

int TZorObjRef::GetFieldType(int field) const
{
    return m_pObject ? m_pObject->GetFieldType(field) : -1;
}
int TZorObjRef::GetLinkTable(int field) const
{
    return m_pObject ? m_pObject->GetLinkTable(field) : kNoLinkTable;
}
size_t TZorObjRef::GetMemorySize() const
{
    return m_pObject ? m_pObject->GetMemorySize() : 0;
}

size_t TZorObjRef::GetLinkedMemorySize(int field) const
{
    return m_pObject ? m_pObject->GetLinkedMemorySize(field) : 0;
}

int TZorObjRef::GetLastModified() const
{
    return m_pObject ? m_pObject->GetLastModified() : -1;
}

// Const in this and the setters below refers to the handle, which keeps its pointer; the object
// behind it does change.
void TZorObjRef::SetLastModified(int stamp) const
{
    if (m_pObject)
        m_pObject->SetLastModified(stamp);
}

void TZorObjRef::TouchLastModified() const
{
    if (m_pObject)
        m_pObject->TouchLastModified();
}

bool TZorObjRef::IsSkipSave() const
{
    return m_pObject && m_pObject->IsSkipSave();
}

void TZorObjRef::SetSkipSave(bool skip) const
{
    if (m_pObject)
        m_pObject->SetSkipSave(skip);
}

// ---------------------------------------------------------------------------
// Setters and links

bool TZorObjRef::SetBool(int field, bool value, int mode) const
{
    // False from a setter can mean an empty handle or the object's own answer; a caller that must
    // tell them apart has to test GetPtr first.
    return m_pObject && m_pObject->SetBool(field, value, mode);
}

bool TZorObjRef::SetFloat(int field, float value, int mode) const
{
    return m_pObject && m_pObject->SetFloat(field, value, mode);
}

bool TZorObjRef::SetString(int field, const wxString& value, int mode) const
{
    return m_pObject && m_pObject->SetString(field, value, mode);
}

bool TZorObjRef::SetStringUtf8(int field, const TUTF8String& value, int mode) const
{
    return m_pObject && m_pObject->SetStringUtf8(field, value, mode);
}

bool TZorObjRef::SetPath(int field, const wxString& value, int mode) const
{
    return m_pObject && m_pObject->SetPath(field, value, mode);
}

bool TZorObjRef::SetPoint(int field, const wxPoint& value, int mode) const
{
    return m_pObject && m_pObject->SetPoint(field, value, mode);
}

bool TZorObjRef::SetRect(int field, const wxRect& value, int mode) const
{
    return m_pObject && m_pObject->SetRect(field, value, mode);
}

bool TZorObjRef::SetSprite(int field, const TSprite& value, int mode) const
{
    return m_pObject && m_pObject->SetSprite(field, value, mode);
}

bool TZorObjRef::SetInts(int field, const std::vector<int32_t>& value, int mode) const
{
    return m_pObject && m_pObject->SetInts(field, value, mode);
}

bool TZorObjRef::SetFloats(int field, const std::vector<float>& value, int mode) const
{
    return m_pObject && m_pObject->SetFloats(field, value, mode);
}

bool TZorObjRef::SetPoints(int field, const std::vector<wxPoint>& value, int mode) const
{
    return m_pObject && m_pObject->SetPoints(field, value, mode);
}

bool TZorObjRef::SetRects(int field, const std::vector<wxRect>& value, int mode) const
{
    return m_pObject && m_pObject->SetRects(field, value, mode);
}

bool TZorObjRef::SetSprites(int field, const std::vector<TSprite>& value, int mode) const
{
    return m_pObject && m_pObject->SetSprites(field, value, mode);
}

bool TZorObjRef::SetStrings(int field, const std::vector<TUTF8String>& value, int mode) const
{
    return m_pObject && m_pObject->SetStrings(field, value, mode);
}

bool TZorObjRef::SetPathList(int field, const std::vector<TUTF8String>& value, int mode) const
{
    return m_pObject && m_pObject->SetPathList(field, value, mode);
}

bool TZorObjRef::SetTextList(int field, const std::vector<TTextEntry>& value, int mode) const
{
    return m_pObject && m_pObject->SetTextList(field, value, mode);
}

bool TZorObjRef::SetListValue(int field, const void* value, int type, int mode) const
{
    return m_pObject && m_pObject->SetListValue(field, value, type, mode);
}

bool TZorObjRef::SetName(const TUTF8String& name) const
{
    return m_pObject && m_pObject->SetName(name);
}

bool TZorObjRef::ClearLink(int field, bool notify) const
{
    return m_pObject && m_pObject->ClearLink(field, notify);
}

bool TZorObjRef::AddLink(int field, const TZorObjRef& target, bool notify) const
{
    // Unlike HasLinkTo, an empty target is not stopped here: the object receives the empty id and
    // decides what to do with it.
    return m_pObject && m_pObject->AddLink(field, target.GetId(), notify);
}

bool TZorObjRef::RemoveLink(int field, const TObjId& target, bool notify) const
{
    return m_pObject && m_pObject->RemoveLink(field, target, notify);
}

bool TZorObjRef::SetLinks(int field, const TZorObjList& objects, bool notify) const
{
    return m_pObject && m_pObject->SetLinks(field, objects, notify);
}

bool TZorObjRef::SetAnyLink(int field, bool notify) const
{
    return m_pObject && m_pObject->SetAnyLink(field, notify);
}

void TZorObjRef::CopyFrom(const TZorObjRef& source, bool copyName, const std::vector<int>* fieldFilter) const
{
    if (!m_pObject || !source.m_pObject) {
        QJ_ASSERT(false);
        return;
    }
    m_pObject->CopyFrom(source.m_pObject, copyName, fieldFilter);
}

// The handler is registered with the object, not with this handle. Assign and Clear do not move or
// remove it, so call RemoveEventHandler while the handle still points at the same object.
void TZorObjRef::AddEventHandler(TEventHandlerInterface* handler, int mode) const
{
    if (m_pObject)
        m_pObject->AddFieldListener(handler, mode);
}

void TZorObjRef::RemoveEventHandler(TEventHandlerInterface* handler) const
{
    if (m_pObject)
        m_pObject->RemoveFieldListener(handler);
}

// ---------------------------------------------------------------------------
// TZorObjList

TZorObjList::TZorObjList(const TZorObjList& other) : m_items(other.m_items)
{
    // Copying the vector copies bare pointers, so each entry needs its own reference; an object
    // listed twice is retained twice. No null check is needed, as Add and Insert refuse null.
    for (TGloamcrestObject* object : m_items)
        object->Retain();
}

TZorObjList::TZorObjList(TZorObjList&& other) noexcept : m_items(std::move(other.m_items))
{
    // A pointer left behind in other would be released by its destructor as well, although its
    // reference now belongs to this list.
    other.m_items.clear();
}

TZorObjList::~TZorObjList()
{
    Clear();
}

TZorObjList& TZorObjList::operator=(const TZorObjList& other)
{
    if (this == &other)
        return *this;
    // Taken before the old entries go, in case both lists share objects.
    for (TGloamcrestObject* object : other.m_items)
        object->Retain();
    // The pointers are copied before Clear, whose releases may run destructors that reach other.
    // With {A, B} here and {B, C} there, B and C gain a reference, then A and B lose one, so B
    // survives the change.
    std::vector<TGloamcrestObject*> copy = other.m_items;
    Clear();
    m_items = std::move(copy);
    return *this;
}

TZorObjList& TZorObjList::operator=(TZorObjList&& other) noexcept
{
    if (this != &other) {
        // Moving a vector over the old one would drop its pointers without releasing them, so the
        // references held here are given back first.
        Clear();
        m_items = std::move(other.m_items);
        other.m_items.clear();
    }
    return *this;
}

void TZorObjList::Clear()
{
    // Emptied before the releases: a release may destroy an object whose destructor reaches this list.
    std::vector<TGloamcrestObject*> items;
    items.swap(m_items);
    for (TGloamcrestObject* object : items)
        object->Release();
}

void TZorObjList::Add(TGloamcrestObject* object)
{
    Assert(object != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!object)
        return;
    object->Retain();
    m_items.push_back(object);
}

void TZorObjList::AddRef(const TZorObjRef& ref)
{
    if (!ref.GetPtr()) {
        QJ_ASSERT(false);
        return;
    }
    // Add takes a separate reference; the handle keeps its own and may be cleared afterwards
    // without affecting the list.
    Add(ref.GetPtr());
}

void TZorObjList::Insert(size_t position, const TZorObjRef& ref)
{
    if (!ref.GetPtr()) {
        QJ_ASSERT(false);
        return;
    }
    Insert(position, ref.GetPtr());
}

void TZorObjList::Insert(size_t position, TGloamcrestObject* object)
{
    Assert(object != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!object)
        return;
    object->Retain();
    // Positions past the end are clamped: in a list of 3, position 10 becomes 3 and appends, while
    // position 1 inserts between the first and second entries.
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(std::min(position, m_items.size())), object);
}

size_t TZorObjList::Erase(size_t position)
{
    QJ_ASSERT(position < m_items.size());
    if (position >= m_items.size())
        return position;
    TGloamcrestObject* object = m_items[position];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(position));
    object->Release();
    // After the removal this index names the entry that followed, so a loop can go on from it
    // without advancing: Erase(1) on A, B, C removes B and returns 1, where C now stands. A
    // position outside the list also comes back unchanged, so such a loop must test it against
    // size.
    return position;
}

void TZorObjList::PopBack()
{
    if (m_items.empty()) {
        QJ_ASSERT(false);
        return;
    }
    // Kept in a local because the entry leaves the vector before its reference is given back, as
    // in Erase.
    TGloamcrestObject* object = m_items.back();
    m_items.pop_back();
    object->Release();
}

void TZorObjList::Sort(bool (*less)(const TGloamcrestObject*, const TGloamcrestObject*))
{
    // Only pointers change places, so no counts change. less must be a strict ordering that
    // answers false for equal objects, as std::sort requires.
    std::sort(m_items.begin(), m_items.end(), less);
}

TGloamcrestObject* TZorObjList::operator[](size_t index) const
{
    QJ_ASSERT(index < m_items.size());
    // The pointer is borrowed: it carries no reference for the caller, who must retain it or wrap
    // it in a handle to keep it beyond the list entry's life.
    return index < m_items.size() ? m_items[index] : nullptr;
}
