/*
 * Implements a project row as a thin shell over its data group. Typed getters go through Value and
 * typed setters through Set, where the type code passed along has to match the C++ type behind the
 * untyped address. Links are stored as ids and looked up in the owning project on each use, and
 * the link methods drop the script host's cached table before they change a field. An object
 * starts with one reference; Delete strips it and gives up the caller's reference, and the Release
 * that takes the count to 0 destroys it. The deleted flag, the id number and the data group
 * together decide whether the object is live, so a change to one of them has to be followed by a
 * refresh of m_pLiveData.
 */
#include "datastruct/gloamcrestobject.h"

#include <algorithm>

#include "baselib/log.h"
#include "baselib/scripthost.h"
#include "baselib/wxfile.h"
#include "datastruct/fixedDefaults.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace
{

using namespace fixeddefaults;

const TTextList& EmptyTextList()
{
    // A function-local static is built on first use and stays at one address, so GetTextList can
    // hand out a pointer to it that does not dangle.
    static const TTextList list;
    return list;
}

// Shared body of the copying list getters. The accessor turns the untyped address into a vector of
// T, so the type code used to fetch value must belong to the same kind of list as the accessor.
template <class T> int CopyList(void* value, std::vector<T>& out, std::vector<T>& (*accessor)(void*))
{
    const std::vector<T>& list = accessor(value);
    // Assignment replaces what out held, so results of several calls do not add up.
    out = list;
    return static_cast<int>(list.size());
}

} // namespace

// The strict less-than gives objects of equal order no precedence over each other, as a sort
// predicate requires.
bool CompareByOrder(const TGloamcrestObject* a, const TGloamcrestObject* b)
{
    return a->GetOrder() < b->GetOrder();
}

// Only the number is compared, not the table: rows with number 7 in two different tables count as
// equivalent here.
bool CompareByNumber(const TGloamcrestObject* a, const TGloamcrestObject* b)
{
    return a->GetId().GetNumber() < b->GetId().GetNumber();
}

bool CompareByName(const TGloamcrestObject* a, const TGloamcrestObject* b)
{
    return a->GetName().Compare(b->GetName()) < 0;
}

// ---------------------------------------------------------------------------
// Lifetime

TGloamcrestObject::TGloamcrestObject(int number, int order, int table, TGloamcrest* owner,
                                     TTypeGroup* typeGroup)
    : m_id(number, table), m_pOwner(owner), m_iOrder(SignExtend24(order))
{
    // The group receives this object while the constructor is still running; by now the id, owner
    // and order are set, but m_pLiveData is still null.
    m_pDataGroup = TDataGroup::Create(typeGroup, this);
    // Has to follow the creation of the group, because liveness depends on it; before this call
    // the inline accessors would take their slow path.
    UpdateLiveData();
}

// Without a number or a data group the object is never live, so m_pLiveData can keep its null
// default and the getters answer with their defaults.
TGloamcrestObject::TGloamcrestObject(TGloamcrest* owner) : m_pOwner(owner) {}

TGloamcrestObject::TGloamcrestObject(bool anyFlag, TGloamcrest* owner)
    : m_pOwner(owner), m_uFlags(anyFlag ? kFlagAny : 0)
{
}

// Both are made once per project object.
static_assert(sizeof(TGloamcrestObject) <= 56, "a project object grew");
static_assert(sizeof(TDataGroup) <= 48, "an object's data group grew");

TGloamcrestObject::~TGloamcrestObject()
{
    // Release lowers the count to 0 before it deletes, so a different value here means the object
    // was destroyed while a reference was still counted.
    Assert(m_refCount.load() == 0, "RefCount == 0", __FILE__, __LINE__);
    // Delete sets the handle to 0 after releasing it, so it is given back here only for objects
    // that did not pass through Delete.
    if (m_iScriptRef != 0)
        ReleaseScriptObjectRef(m_id, m_iScriptRef);
    // The id is tested first: deleted and special objects never look at their project,
    // which may be gone by the time their last handle lets go.
    if (m_id.GetNumber() != -1 && m_id.GetTable() != -1 && m_pOwner && TGloamcrest::GetProjectsAlive() > 0 &&
        !m_pOwner->IsClearing())
        CleanIncomingLinks();
    // Cleared before the group goes, so that the inline accessors cannot reach a group that is
    // being torn down.
    m_pLiveData = nullptr;
    m_pDataGroup.reset();
}

void TGloamcrestObject::Retain()
{
    // Relaxed order is enough: a new reference is taken from an existing one, and the increment
    // itself publishes no other data.
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

// Lowers the count with a compare-and-swap loop instead of a plain subtraction, so that the test
// for 0 and the decrement act on the same value. With count 2 and two threads releasing, one swaps
// 2 to 1; the other fails, gets 1 reloaded into count, swaps it to 0 and deletes.
void TGloamcrestObject::Release()
{
    uint32_t count = m_refCount.load(std::memory_order_relaxed);
    Assert(count > 0 && count < 3000, "RefCount > 0 && RefCount < 3000", __FILE__, __LINE__);
    do {
        // A release without a holder would wrap the count; it is reported and ignored.
        if (count == 0)
            return;
    } while (!m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed));
    // After a successful swap count still holds the value from before it, so 1 means this was the
    // last reference. Nothing may touch the object after the delete.
    if (count == 1)
        delete this;
}

// Works from the id alone and does not need this object to be live, which lets the destructor call
// it for an object already flagged as deleted. It must run while m_id is still set, since the id
// is the key into the back-link index.
void TGloamcrestObject::CleanIncomingLinks()
{
    // While the project empties every table the whole index goes at once.
    if (!m_pOwner || m_id.GetNumber() == -1 || m_id.GetTable() == -1 || m_pOwner->IsClearing())
        return;
    // The sources are gathered into a local list first, so the loop does not walk the index while
    // RemoveLink changes links.
    std::vector<TLinkRef> sources;
    m_pOwner->GetLinkSources(m_id, sources);
    for (const TLinkRef& ref : sources) {
        TGloamcrestObject* source = m_pOwner->FindObject(ref.source);
        // A source that can no longer be found or is itself not live has no field to repair and is
        // skipped.
        if (source && source->IsLive()) {
            ClearLuaLinkCache(source->m_id, ref.field);
            // The last argument suppresses notification, so listeners on the source are not told
            // of this removal.
            source->m_pDataGroup->RemoveLink(ref.field, m_id, false);
        }
    }
}

// The order of the steps matters: the project, the script reference and the incoming links are all
// handled by id, so the id is reset only after them. With both flags false the id and the data
// stay, the object is only flagged as deleted, and the incoming links are left to the destructor.
void TGloamcrestObject::Delete(bool removeFromProject, bool clearData)
{
    if (removeFromProject && m_pOwner)
        m_pOwner->RemoveObject(this);
    if (m_iScriptRef != 0) {
        ReleaseScriptObjectRef(m_id, m_iScriptRef);
        // Zeroed so that the destructor does not release the same handle a second time.
        m_iScriptRef = 0;
    }
    if (removeFromProject || clearData) {
        CleanIncomingLinks();
        m_pLiveData = nullptr;
        m_pDataGroup.reset();
        m_id = TObjId();
        m_parentId = TObjId();
        m_nParentField = -1;
    }
    m_uFlags |= kFlagDeleted;
    // Needed even when the data was kept: the deleted flag alone ends liveness, and the inline
    // accessors test only m_pLiveData.
    UpdateLiveData();
    // Must stay last, as it may destroy this object.
    Release();
}

// ---------------------------------------------------------------------------
// Identity and structure

void TGloamcrestObject::SetOrder(int order)
{
    m_iOrder = SignExtend24(order);
    // Sorted link lists depend on the order, so the project's list revision moves with each call,
    // even when the order set is the one already stored.
    if (m_pOwner)
        m_pOwner->BumpListRevision();
}

TGloamcrestObject* TGloamcrestObject::GetParent() const
{
    // A deleted object does not touch its project pointer, because it may have outlived the
    // project.
    if (!IsLive() || !m_pOwner)
        return nullptr;
    return m_pOwner->FindObject(m_parentId);
}

// Ties both ends together: the child stores the parent's id and field number, and the parent's
// field receives a link to the child marked as a parent link. With a null parent only the field
// number changes and m_parentId stays as it was.
void TGloamcrestObject::SetParent(TGloamcrestObject* parent, int parentField)
{
    m_nParentField = static_cast<int16_t>(parentField);
    if (!parent)
        return;
    m_parentId = parent->GetId();
    // A parent that is not live has no data group to write to, so then only the child's side is
    // recorded.
    if (parent->IsLive()) {
        ClearLuaLinkCache(parent->m_id, parentField);
        parent->m_pDataGroup->SetLink(parentField, m_id, true, false);
    }
}

void TGloamcrestObject::SetParentId(const TObjId& parentId, int parentField)
{
    m_parentId = parentId;
    m_nParentField = static_cast<int16_t>(parentField);
}

bool TGloamcrestObject::IsSkipSave() const
{
    return IsLive() && m_pDataGroup->IsSkipSave();
}

void TGloamcrestObject::SetSkipSave(bool skip)
{
    if (IsLive())
        m_pDataGroup->SetSkipSave(skip);
}

// Tests for the data group and not for liveness, so an object deleted with its data kept still
// answers.
TTypeGroup* TGloamcrestObject::GetTypeGroup() const
{
    QJ_ASSERT(m_pDataGroup != nullptr);
    return m_pDataGroup ? m_pDataGroup->GetTypeGroup() : nullptr;
}

int TGloamcrestObject::GetFieldType(int field) const
{
    if (!IsLive() || !m_pDataGroup->GetTypeGroup())
        return -1;
    return m_pDataGroup->GetTypeGroup()->GetFieldType(field, true);
}

int TGloamcrestObject::GetLinkTable(int field) const
{
    if (!IsLive() || !m_pDataGroup->GetTypeGroup())
        return kNoLinkTable;
    return m_pDataGroup->GetTypeGroup()->GetLinkTable(field);
}

// The field's own type is looked up first and then used for the read, so the accessor always
// matches the stored list. An object that is not live has type -1 and ends in the default case
// with 0.
int TGloamcrestObject::GetListCount(int field) const
{
    const int type = GetFieldType(field);
    switch (type) {
    case eValueRectList:
        return static_cast<int>(ValueAsRectList(Value(field, type)).size());
    case eValueSpriteList:
        return static_cast<int>(ValueAsSpriteList(Value(field, type)).size());
    case eValuePointList:
        return static_cast<int>(ValueAsPointList(Value(field, type)).size());
    case eValueStringList:
        return static_cast<int>(ValueAsStringList(Value(field, type)).size());
    case eValueIntList:
        return static_cast<int>(ValueAsIntList(Value(field, type)).size());
    case eValueFloatList:
        return static_cast<int>(ValueAsFloatList(Value(field, type)).size());
    case eValueLinkList:
        return static_cast<int>(ValueAsLinkList(Value(field, type)).size());
    default:
        return 0;
    }
}

size_t TGloamcrestObject::GetMemorySize() const
{
    return IsLive() ? sizeof(TGloamcrestObject) + m_pDataGroup->GetMemorySize() : 0;
}

// The sum runs over links, not distinct objects: a target named twice in the list is counted
// twice, and an unresolvable one adds nothing.
size_t TGloamcrestObject::GetLinkedMemorySize(int field) const
{
    void* value = Value(field, eValueLinkList);
    if (!value || !m_pOwner)
        return 0;
    size_t size = 0;
    for (const TLink& link : ValueAsLinkList(value))
        if (const TGloamcrestObject* target = m_pOwner->FindObject(link.GetId()))
            size += target->GetMemorySize();
    return size;
}

bool TGloamcrestObject::IsEqual(const TGloamcrestObject& other) const
{
    // The any object has no number and no data, so it also counts as empty. It has to be tested
    // first, or it would compare equal to the empty object.
    if (IsAnyObject() || other.IsAnyObject())
        return IsAnyObject() && other.IsAnyObject();
    // Two objects that are both empty are equal whatever their ids, so two deleted objects match
    // even if one kept its id.
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() && other.IsEmpty();
    return m_id == other.m_id;
}

bool TGloamcrestObject::MoveObject(int mode)
{
    return IsLive() && m_pOwner ? m_pOwner->MoveObject(TZorObjRef(this), mode) : false;
}

// ---------------------------------------------------------------------------
// Names

const TUTF8String& TGloamcrestObject::GetName() const
{
    return m_pDataGroup ? m_pDataGroup->GetName() : EmptyUtf8();
}

// Searches the table's index by the current name together with the id, so it must be called before
// the name changes. A returned table with position -1 means that the object is not in that index
// under its present name.
TTable* TGloamcrestObject::FindNameIndex(int& position) const
{
    position = -1;
    TTable* table = nullptr;
    if (!m_pOwner || !m_pOwner->GetTable(m_id.GetTable(), table))
        return nullptr;
    Assert(table != nullptr, "pTable != NULL", __FILE__, __LINE__);
    unsigned found = 0;
    if (table && table->FindNamePosition(GetName(), m_id, found))
        position = static_cast<int>(found);
    return table;
}

bool TGloamcrestObject::SetName(const TUTF8String& name)
{
    if (!IsLive())
        return false;
    int position = -1;
    // Looked up under the old name; after the write below the old entry could no longer be found
    // by name.
    TTable* table = FindNameIndex(position);
    // False also covers a name that did not change; the index and the project's modified mark are
    // then left alone.
    if (!m_pDataGroup->SetName(name))
        return false;
    if (table)
        table->UpdateNameIndex(this, position);
    if (m_pOwner)
        m_pOwner->SetModified(true);
    return true;
}

wxString TGloamcrestObject::GetDisplayName() const
{
    if (!IsLive())
        return wxString();
    wxString name;
    const TTypeGroup* typeGroup = m_pDataGroup->GetTypeGroup();
    if (typeGroup && typeGroup->GetDisplayName(const_cast<TGloamcrestObject*>(this), name))
        return name;
    return GetName().ToString();
}

// Walks up through the stored parent ids and puts each name in front. For "Door" inside "Hall"
// inside "House", depth 0 gives "Door", depth 1 "Hall: Door" and depth 2 or more "House: Hall:
// Door". The depth limit also ends the walk if parent ids should form a ring.
wxString TGloamcrestObject::GetNamePath(int depth) const
{
    // A deleted object may have outlived its project: it never looks back at it.
    if (!IsLive())
        return wxString();
    wxString path = GetName().ToString();
    const TGloamcrestObject* current = this;
    for (int level = 0; level < depth && m_pOwner; ++level) {
        const TGloamcrestObject* parent = m_pOwner->FindObject(current->m_parentId);
        // The first ancestor that is missing, deleted or without id or data ends the path; the
        // names collected so far are still returned.
        if (!parent || parent->IsDeleted() || parent->m_id.GetNumber() == -1 || !parent->m_pDataGroup ||
            parent->m_id.GetTable() == -1)
            break;
        path = parent->GetName().ToString() + u": " + path;
        current = parent;
    }
    return path;
}

// ---------------------------------------------------------------------------
// Field values

void* TGloamcrestObject::Value(int field, int type) const
{
    return IsLive() ? m_pDataGroup->GetValue(field, type) : nullptr;
}

bool TGloamcrestObject::GetBool(int field) const
{
    return IsLive() ? ValueAsBool(Value(field, eValueBool)) : false;
}

// The slower path behind the inline GetInt, taken when the object is not live or the field cannot
// be read straight from the data block.
int TGloamcrestObject::GetIntChecked(int field) const
{
    return IsLive() ? ValueAsInt(Value(field, eValueInt)) : -1;
}

float TGloamcrestObject::GetFloat(int field) const
{
    return IsLive() ? ValueAsFloat(Value(field, eValueFloat)) : 0.0f;
}

wxString TGloamcrestObject::GetString(int field) const
{
    return IsLive() ? ValueAsString(Value(field, eValueString)).ToString() : wxString();
}

const TUTF8String& TGloamcrestObject::GetStringUtf8(int field) const
{
    if (!IsLive())
        return EmptyUtf8();
    // The stored type selects the accessor, so one getter serves string and path fields alike. The
    // text comes back as stored; unlike GetPath it is not normalised.
    const int type = GetFieldType(field);
    if (type == eValueString)
        return ValueAsString(Value(field, type));
    if (type == eValuePath)
        return ValueAsPath(Value(field, type));
    return EmptyUtf8();
}

wxString TGloamcrestObject::GetPath(int field) const
{
    // Normalising happens on each read, because SetPath stores the text as it was given.
    return IsLive() ? NormalizedPath(ValueAsPath(Value(field, eValuePath)).ToString()) : wxString();
}

// Returns a reference instead of a copy, as do GetRect and GetSprite. Copy the value first if the
// object may be deleted while it is still needed, since Delete can free the storage behind it.
const wxPoint& TGloamcrestObject::GetPoint(int field) const
{
    return IsLive() ? ValueAsPoint(Value(field, eValuePoint)) : ZeroPoint();
}

const wxRect& TGloamcrestObject::GetRect(int field) const
{
    return IsLive() ? ValueAsRect(Value(field, eValueRect)) : ZeroRect();
}

const TSprite& TGloamcrestObject::GetSprite(int field) const
{
    return IsLive() ? ValueAsSprite(Value(field, eValueSprite)) : DefaultSprite();
}

const TLink& TGloamcrestObject::GetLinkValueChecked(int field) const
{
    return IsLive() ? ValueAsLink(Value(field, eValueLink)) : EmptyLink();
}

TGloamcrestObject* TGloamcrestObject::GetLink(int field) const
{
    if (!IsLive())
        return nullptr;
    const TLink& link = ValueAsLink(Value(field, eValueLink));
    if (!m_pOwner)
        return nullptr;
    // Tested before the id, so that an any link yields the project's any object and is not taken
    // for an unset link.
    if (link.IsAny())
        return m_pOwner->GetAnyObject().GetPtr();
    if (link.GetId().IsEmpty())
        return nullptr;
    return m_pOwner->FindObject(link.GetId());
}

int TGloamcrestObject::GetInts(int field, std::vector<int32_t>& out) const
{
    return IsLive() ? CopyList(Value(field, eValueIntList), out, ValueAsIntList) : 0;
}

int TGloamcrestObject::GetFloats(int field, std::vector<float>& out) const
{
    return IsLive() ? CopyList(Value(field, eValueFloatList), out, ValueAsFloatList) : 0;
}

int TGloamcrestObject::GetPoints(int field, std::vector<wxPoint>& out) const
{
    return IsLive() ? CopyList(Value(field, eValuePointList), out, ValueAsPointList) : 0;
}

int TGloamcrestObject::GetRects(int field, std::vector<wxRect>& out) const
{
    return IsLive() ? CopyList(Value(field, eValueRectList), out, ValueAsRectList) : 0;
}

int TGloamcrestObject::GetSprites(int field, std::vector<TSprite>& out) const
{
    return IsLive() ? CopyList(Value(field, eValueSpriteList), out, ValueAsSpriteList) : 0;
}

int TGloamcrestObject::GetStrings(int field, std::vector<TUTF8String>& out) const
{
    return IsLive() ? CopyList(Value(field, eValueStringList), out, ValueAsStringList) : 0;
}

int TGloamcrestObject::GetPaths(int field, std::vector<TUTF8String>& out) const
{
    return IsLive() ? CopyList(Value(field, eValuePathList), out, ValueAsPathList) : 0;
}

int TGloamcrestObject::GetTexts(int field, std::vector<TTextEntry>& out) const
{
    return IsLive() ? CopyList(Value(field, eValueTextList), out, ValueAsTextList) : 0;
}

// Hands out the stored list itself, so the pointer must not be kept past a write to the field or
// the deletion of the object. Since out is not assigned for an object that is not live, the caller
// should initialise it or check the count first.
int TGloamcrestObject::GetPathList(int field, const std::vector<TUTF8String>*& out) const
{
    if (!IsLive())
        return 0;
    const TStringList& list = ValueAsPathList(Value(field, eValuePathList));
    out = &list;
    return static_cast<int>(list.size());
}

int TGloamcrestObject::GetTextList(int field, const std::vector<TTextEntry>*& out) const
{
    if (!IsLive()) {
        // Unlike GetPathList, this always leaves a usable pointer, so callers can iterate without
        // a test.
        out = &EmptyTextList();
        return 0;
    }
    const TTextList& list = ValueAsTextList(Value(field, eValueTextList));
    out = &list;
    return static_cast<int>(list.size());
}

bool TGloamcrestObject::IsPointListEmpty(int field) const
{
    return IsLive() ? ValueAsPointList(Value(field, eValuePointList)).empty() : true;
}

// Writing through this address bypasses Set: the project is not marked modified and no listener is
// called.
void* TGloamcrestObject::GetValuePtr(int field, int type) const
{
    return Value(field, type);
}

// The common end of the typed setters. They pass addresses of parameters and locals, so value is
// good only for the duration of the call. The project is marked modified only when the data group
// accepts the write.
bool TGloamcrestObject::Set(int field, const void* value, int type, int mode)
{
    if (!IsLive() || !m_pDataGroup->SetValue(field, value, type, mode))
        return false;
    if (m_pOwner)
        m_pOwner->SetModified(true);
    return true;
}

bool TGloamcrestObject::SetBool(int field, bool value, int mode)
{
    return Set(field, &value, eValueBool, mode);
}

bool TGloamcrestObject::SetIntChecked(int field, int value, int mode)
{
    // The data group reads the value through an untyped address as 32 bits, so an exact int32_t is
    // passed whatever the width of int.
    const int32_t stored = value;
    return Set(field, &stored, eValueInt, mode);
}

bool TGloamcrestObject::SetFloat(int field, float value, int mode)
{
    return Set(field, &value, eValueFloat, mode);
}

bool TGloamcrestObject::SetString(int field, const wxString& value, int mode)
{
    // The converted text needs a named local, because its address is passed on.
    const TUTF8String text(value);
    return Set(field, &text, eValueString, mode);
}

bool TGloamcrestObject::SetStringUtf8(int field, const TUTF8String& value, int mode)
{
    return Set(field, &value, eValueString, mode);
}

bool TGloamcrestObject::SetPath(int field, const wxString& value, int mode)
{
    const TUTF8String path(value);
    return Set(field, &path, eValuePath, mode);
}

bool TGloamcrestObject::SetPoint(int field, const wxPoint& value, int mode)
{
    return Set(field, &value, eValuePoint, mode);
}

bool TGloamcrestObject::SetRect(int field, const wxRect& value, int mode)
{
    return Set(field, &value, eValueRect, mode);
}

bool TGloamcrestObject::SetSprite(int field, const TSprite& value, int mode)
{
    return Set(field, &value, eValueSprite, mode);
}

bool TGloamcrestObject::SetInts(int field, const std::vector<int32_t>& value, int mode)
{
    return Set(field, &value, eValueIntList, mode);
}

bool TGloamcrestObject::SetFloats(int field, const std::vector<float>& value, int mode)
{
    return Set(field, &value, eValueFloatList, mode);
}

bool TGloamcrestObject::SetPoints(int field, const std::vector<wxPoint>& value, int mode)
{
    return Set(field, &value, eValuePointList, mode);
}

bool TGloamcrestObject::SetRects(int field, const std::vector<wxRect>& value, int mode)
{
    return Set(field, &value, eValueRectList, mode);
}

bool TGloamcrestObject::SetSprites(int field, const std::vector<TSprite>& value, int mode)
{
    return Set(field, &value, eValueSpriteList, mode);
}

bool TGloamcrestObject::SetStrings(int field, const std::vector<TUTF8String>& value, int mode)
{
    return Set(field, &value, eValueStringList, mode);
}

bool TGloamcrestObject::SetPathList(int field, const std::vector<TUTF8String>& value, int mode)
{
    return Set(field, &value, eValuePathList, mode);
}

bool TGloamcrestObject::SetTextList(int field, const std::vector<TTextEntry>& value, int mode)
{
    return Set(field, &value, eValueTextList, mode);
}

bool TGloamcrestObject::SetListValue(int field, const void* value, int type, int mode)
{
    // Only link lists have a cached script table, so the other types skip the call. The cache is
    // dropped before the write and even if the write is then refused; the next script read just
    // builds it again.
    if (type == eValueLinkList && IsLive())
        ClearLuaLinkCache(m_id, field);
    return Set(field, value, type, mode);
}

// ---------------------------------------------------------------------------
// Links

// Every change of a link list drops the script host's table of that field, so that scripts
// never read a stale list.

bool TGloamcrestObject::ClearLink(int field, bool notify)
{
    if (!IsLive())
        return false;
    ClearLuaLinkCache(m_id, field);
    // An empty target id without the parent flag is how an unset link is written.
    return m_pDataGroup->SetLink(field, TObjId(), false, notify);
}

bool TGloamcrestObject::AddLink(int field, const TObjId& target, bool notify)
{
    if (!IsLive())
        return false;
    ClearLuaLinkCache(m_id, field);
    // The link is written as a plain one, without ownership; SetParent is the call that creates a
    // parent link.
    return m_pDataGroup->SetLink(field, target, false, notify);
}

bool TGloamcrestObject::RemoveLink(int field, const TObjId& target, bool notify)
{
    if (!IsLive())
        return false;
    ClearLuaLinkCache(m_id, field);
    return m_pDataGroup->RemoveLink(field, target, notify);
}

// Replaces the list in three steps: note the owned children to keep, clear the rest, then write
// the new order. If the list owns 1 and 2 and objects names 2, 3, 2, then kept is {2}, child 1 is
// deleted, and the new list is 2 as parent link, 3 plain, 2 plain.
bool TGloamcrestObject::SetLinks(int field, const TZorObjList& objects, bool notify)
{
    if (!IsLive())
        return false;
    ClearLuaLinkCache(m_id, field);
    // Owned children the new list names again stay owned, in the new order; only the others are
    // deleted. So a list written back as it was, or with one object more, loses nothing.
    const auto named = [&objects](const TObjId& id) {
        return std::any_of(objects.begin(), objects.end(), [&id](const TGloamcrestObject* object) {
            return object && object->GetId() == id;
        });
    };
    // Ids are copied out here because ClearLinks changes the list that is being read.
    std::vector<TObjId> kept;
    if (void* value = Value(field, eValueLinkList))
        for (const TLink& link : ValueAsLinkList(value))
            if (link.IsParentLink() && named(link.GetId()))
                kept.push_back(link.GetId());
    m_pDataGroup->ClearLinks(field, kept);
    for (const TGloamcrestObject* object : objects) {
        if (!object)
            continue;
        // A child named twice is owned by its first place; the others are plain links.
        const auto owned = std::find(kept.begin(), kept.end(), object->GetId());
        const bool parentLink = owned != kept.end();
        // Once used, the id leaves kept, so a second mention of the same child no longer finds it
        // and becomes a plain link.
        if (parentLink)
            kept.erase(owned);
        m_pDataGroup->SetLink(field, object->GetId(), parentLink, false);
    }
    // The single writes above were silent, so listeners get one event, after the list is complete.
    if (notify)
        m_pDataGroup->NotifyHandlers(field, kEventFieldChanged);
    return true;
}

bool TGloamcrestObject::SetAnyLink(int field, bool notify)
{
    if (!IsLive())
        return false;
    ClearLuaLinkCache(m_id, field);
    return m_pDataGroup->SetAnyLink(field, notify);
}

// Targets that the project cannot find are left out, so out can be shorter than the stored list.
// Without sorting, the list's own order is kept. If the object is not live, out is not even
// cleared.
bool TGloamcrestObject::GetLinks(int field, int sortByOrder, TZorObjList& out) const
{
    if (!IsLive())
        return false;
    out.Clear();
    void* value = Value(field, eValueLinkList);
    if (value && m_pOwner)
        for (const TLink& link : ValueAsLinkList(value))
            if (TGloamcrestObject* target = m_pOwner->FindObject(link.GetId()))
                out.Add(target);
    if (sortByOrder == 1)
        out.Sort(CompareByOrder);
    return !out.empty();
}

bool TGloamcrestObject::GetLinksSorted(int field, TZorObjList& out) const
{
    return IsLive() && m_pDataGroup->GetLinksSorted(field, out);
}

TGloamcrestObject* TGloamcrestObject::GetLinkByNameImpl(const wxString& name, int field, bool noCase) const
{
    if (!IsLive())
        return nullptr;
    void* value = Value(field, eValueLinkList);
    if (!value || !m_pOwner)
        return nullptr;
    // Converted once, outside the loop, as the targets' names are compared in UTF-8.
    const TUTF8String key(name);
    for (const TLink& link : ValueAsLinkList(value)) {
        TGloamcrestObject* target = m_pOwner->FindObject(link.GetId());
        if (!target)
            continue;
        const TUTF8String& targetName = target->GetName();
        if (noCase ? targetName.CompareNoCase(key) == 0 : targetName == key)
            return target;
    }
    return nullptr;
}

TGloamcrestObject* TGloamcrestObject::GetLinkByName(const wxString& name, int field) const
{
    return GetLinkByNameImpl(name, field, false);
}

TGloamcrestObject* TGloamcrestObject::GetLinkByNameNoCase(const wxString& name, int field) const
{
    return GetLinkByNameImpl(name, field, true);
}

int TGloamcrestObject::GetMaxOrder(int field) const
{
    if (!IsLive())
        return 0;
    // Starting from -1 makes an empty list answer -1: orders 3, 7 and 5 give 7, while no targets
    // give -1. Orders below -1 do not lower the result.
    int maxOrder = -1;
    void* value = Value(field, eValueLinkList);
    if (value && m_pOwner)
        for (const TLink& link : ValueAsLinkList(value))
            if (const TGloamcrestObject* target = m_pOwner->FindObject(link.GetId()))
                maxOrder = std::max(maxOrder, target->GetOrder());
    return maxOrder;
}

// Goes through the fields of the type group and picks up links and link lists, so children come
// out field by field. It does not clear out, which lets a caller collect the children of several
// objects in one list.
void TGloamcrestObject::GetChildren(TZorObjList& out) const
{
    if (!IsLive() || !m_pOwner || !m_pDataGroup->GetTypeGroup())
        return;
    for (const auto& type : m_pDataGroup->GetTypeGroup()->GetTypes()) {
        void* value = m_pDataGroup->GetValueAddress(*type);
        if (!value)
            continue;
        if (type->GetValueType() == eValueLink) {
            const TLink& link = ValueAsLink(value);
            // A plain link refers to an object owned elsewhere, and an empty id refers to none;
            // neither is a child.
            if (!link.IsParentLink() || link.GetId().IsEmpty())
                continue;
            TZorObjRef child;
            if (m_pOwner->GetObject(link.GetId(), child, false)) {
                if (child.GetPtr())
                    out.AddRef(child);
                else
                    QJ_ASSERT(false); // found without an object
            }
        } else if (type->GetValueType() == eValueLinkList) {
            const TLinkList& list = ValueAsLinkList(value);
            if (list.empty() || !list.front().IsParentLink())
                continue;
            for (const TLink& link : list)
                if (TGloamcrestObject* child = m_pOwner->FindObject(link.GetId()))
                    out.Add(child);
        }
    }
}

// Expects a link or link list field; another type leaves value null, which is reported and
// answered with false. An empty target is refused up front, because its empty id would match an
// unset link.
bool TGloamcrestObject::HasLinkTo(int field, const TGloamcrestObject* target) const
{
    if (!IsLive() || !target || target->IsEmpty())
        return false;
    const int type = GetFieldType(field);
    void* value = (type == eValueLink || type == eValueLinkList) ? Value(field, type) : nullptr;
    Assert(value != nullptr, "value != NULL", __FILE__, __LINE__);
    if (!value)
        return false;
    if (type == eValueLink)
        return ValueAsLink(value).GetId() == target->GetId();
    const TLinkList& list = ValueAsLinkList(value);
    return std::any_of(list.begin(), list.end(),
                       [target](const TLink& link) { return link.GetId() == target->GetId(); });
}

// Searches this object's own fields, the opposite direction to GetReferrers. The three vectors
// grow in step, and a field adds one entry however often its list names the object, with the flag
// of the first match. If other is a plain link in field 4 and an owned entry in list 9, the call
// appends 4 and 9, false and true, false and true.
bool TGloamcrestObject::FindLinksTo(const TGloamcrestObject* other, std::vector<int>& fields,
                                    std::vector<bool>& isList, std::vector<bool>& isParentLink) const
{
    // An empty id would match every unset link.
    if (!IsLive() || !other || other->GetId().IsEmpty() || !m_pDataGroup->GetTypeGroup())
        return false;
    const TObjId& id = other->GetId();
    bool found = false;
    for (const auto& type : m_pDataGroup->GetTypeGroup()->GetTypes()) {
        void* value = m_pDataGroup->GetValueAddress(*type);
        if (!value)
            continue;
        if (type->GetValueType() == eValueLink) {
            const TLink& link = ValueAsLink(value);
            if (link.GetId() == id) {
                fields.push_back(type->GetFieldId());
                isList.push_back(false);
                isParentLink.push_back(link.IsParentLink());
                found = true;
            }
        } else if (type->GetValueType() == eValueLinkList) {
            const TLinkList& list = ValueAsLinkList(value);
            auto it = std::find_if(list.begin(), list.end(),
                                   [&id](const TLink& link) { return link.GetId() == id; });
            if (it != list.end()) {
                fields.push_back(type->GetFieldId());
                isList.push_back(true);
                isParentLink.push_back(it->IsParentLink());
                found = true;
            }
        }
    }
    return found;
}

// Reads the project's back-link index instead of scanning objects. Pass fields in empty: it is
// only appended to, while out is cleared.
void TGloamcrestObject::GetReferrers(TZorObjList& out, std::vector<int>& fields) const
{
    out.Clear();
    if (!IsLive() || !m_pOwner)
        return;
    std::vector<TLinkRef> sources;
    m_pOwner->GetLinkSources(m_id, sources);
    for (const TLinkRef& ref : sources) {
        // A source that no longer resolves is skipped in both lists together.
        if (TGloamcrestObject* source = m_pOwner->FindObject(ref.source)) {
            out.Add(source);
            fields.push_back(ref.field);
        }
    }
}

// ---------------------------------------------------------------------------
// Listeners, stamps, copies

void TGloamcrestObject::AddFieldListener(TEventHandlerInterface* handler, int mode)
{
    if (IsLive())
        m_pDataGroup->AddHandler(handler, mode);
}

void TGloamcrestObject::RemoveFieldListener(TEventHandlerInterface* handler)
{
    if (IsLive())
        m_pDataGroup->RemoveHandler(handler);
}

int TGloamcrestObject::GetLastModified() const
{
    return IsLive() ? m_pDataGroup->GetLastModified() : -1;
}

void TGloamcrestObject::SetLastModified(int stamp)
{
    if (IsLive())
        m_pDataGroup->SetLastModified(stamp);
}

// Takes the stamp from the project's revision counter; without a live object or a project the old
// stamp stays.
void TGloamcrestObject::TouchLastModified()
{
    if (IsLive() && m_pOwner)
        m_pDataGroup->SetLastModified(m_pOwner->GetRevision());
}

void TGloamcrestObject::CopyFrom(const TGloamcrestObject* source, bool copyName,
                                 const std::vector<int>* fieldFilter)
{
    Assert(source != nullptr, "srcObject != NULL", __FILE__, __LINE__);
    if (!source)
        return;
    if (IsLive() && source->IsLive()) {
        // The data group takes the source's name too; the table's name index follows it.
        int position = -1;
        // The place in the index is found under the old name, so this has to come before the copy.
        TTable* table = FindNameIndex(position);
        // A real copy is needed, as GetName returns a reference to the name that the next line
        // overwrites.
        const TUTF8String previous = GetName();
        m_pDataGroup->CopyFrom(*source->m_pDataGroup, false, fieldFilter);
        // The index is touched only if the name really differs, since its position depends on the
        // name.
        if (table && !(GetName() == previous))
            table->UpdateNameIndex(this, position);
    }
    if (copyName)
        SetName(source->GetName());
}
