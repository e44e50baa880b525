/*
 * Keeps one object's field values in a raw block laid out by its type group, and handles typed
 * reads and writes, links, listener calls, copying, comparing and XML output. A field id is
 * resolved to a descriptor, the descriptor to an address in the main or the temporary block, and
 * the value helpers then work on that address by type code. SetValue sends links through the link
 * operations, because the project's back-link index has to follow non-parent links, while removing
 * a parent link deletes the object it points to. Such a deletion or a listener call can take the
 * owner's data away, so several steps hold the owner and check afterwards whether this record is
 * still its data.
 */
#include "datastruct/datagrp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "baselib/log.h"
#include "baselib/xmlWriter.h"
#include "datastruct/eventhandler.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace
{

TUTF8String& DefaultNameStorage()
{
    // A function-local static is built on first use, so the name is ready even for code that runs
    // during static initialisation.
    static TUTF8String name("Unnamed");
    return name;
}

// Plain operator new already aligns for every value: blocks take it, as its aligned form would
// round each block up to a multiple of the alignment.
static_assert(kValueBlockAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "value blocks need operator new's alignment");

TValueBlock AllocateBlock(int size)
{
    // A size of zero or less gives an empty block instead of an allocation.
    if (size <= 0)
        return {};
    return TValueBlock(static_cast<std::byte*>(::operator new(static_cast<size_t>(size))));
}

// String and path count as one kind in SetValue: a value of either type may be written to a field
// of the other.
bool IsTextKind(int type)
{
    return type == eValueString || type == eValuePath;
}

/// Float to int truncating toward zero, saturating at the int range; NaN gives 0.
int32_t SaturatingTruncate(float value)
{
    // NaN has to be caught first: both range comparisons below are false for it, and it would
    // reach the cast.
    if (std::isnan(value))
        return 0;
    // The bound is 2^31, which a float holds exactly, while INT32_MAX is not representable as a
    // float. Casting a value outside the int range is undefined, so 3e9 returns 2147483647 here,
    // whereas 2.9 passes both tests and becomes 2.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

/// The link with another target, field and flags kept.
TLink Retarget(const TLink& link, const TObjId& target)
{
    TLink moved;
    // Set is used because the three-argument constructor has no way to carry the any flag over.
    moved.Set(target.GetNumber(), target.GetTable(), link.GetField(), link.IsParentLink(), link.IsAny());
    return moved;
}

/// A non-parent link with a target is recorded in the back-link index.
bool IsIndexed(const TLink& link)
{
    // Adding and removing index entries must follow this same rule, or the index would keep
    // entries for links that are gone.
    return !link.GetId().IsEmpty() && !link.IsParentLink();
}

/// Holds the owning object while a step that may notify listeners or delete objects runs,
/// and tells whether the object's data went away meanwhile.
class TOwnerHold
{
  public:
    // A null owner is accepted: nothing is held then, and Lost answers false.
    explicit TOwnerHold(TGloamcrestObject* owner) : m_pOwner(owner)
    {
        if (m_pOwner)
            m_pOwner->Retain();
    }
    ~TOwnerHold()
    {
        if (m_pOwner)
            m_pOwner->Release();
    }
    // A copy would release the owner a second time without having retained it.
    TOwnerHold(const TOwnerHold&) = delete;
    TOwnerHold& operator=(const TOwnerHold&) = delete;

    // The record is compared by address only and not read, so the question can still be asked once
    // the record has been destroyed.
    bool Lost(const TDataGroup* data) const { return m_pOwner && m_pOwner->GetDataGroup() != data; }

  private:
    TGloamcrestObject* m_pOwner;
};

/// The field's descriptor: the plain lookup first, GetFieldDescr's checks, log line and
/// placeholder only for a field the group lacks.
const TType* FieldDescr(const TTypeGroup& group, int fieldId)
{
    // Callers use the result without a null check, so an unknown field must also end in a
    // descriptor.
    const TType* type = group.FindType(fieldId);
    return type ? type : group.GetFieldDescr(fieldId);
}

} // namespace

// Frees the bytes only. Values living in the block have to be destroyed beforehand, as
// DestroyTempBlock does.
void TValueBlockFree::operator()(std::byte* block) const
{
    ::operator delete(block);
}

const TUTF8String& GetDefaultName()
{
    return DefaultNameStorage();
}

// Takes effect for records constructed or cleared from now on; names already given out are not
// revisited.
void SetDefaultName(const TUTF8String& name)
{
    DefaultNameStorage() = name;
}

// ---------------------------------------------------------------------------
// Lifetime

// One allocation holds the record and, right after it at an aligned offset, the data block.
void TDataGroup::operator delete(void* memory)
{
    ::operator delete(memory);
}

std::unique_ptr<TDataGroup> TDataGroup::Create(TTypeGroup* typeGroup, TGloamcrestObject* owner)
{
    // A missing type group or a negative size leaves a record without any data block behind it.
    const int blockSize = typeGroup ? std::max(typeGroup->GetDataSize(), 0) : 0;
    void* memory = ::operator new(kDataGroupBlockOffset + static_cast<size_t>(blockSize));
    // Placement new does not give the memory back when the constructor throws, so the catch frees
    // it before passing the exception on.
    try {
        return std::unique_ptr<TDataGroup>(::new (memory) TDataGroup(typeGroup, owner, blockSize));
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
}

TDataGroup::TDataGroup(TTypeGroup* typeGroup, TGloamcrestObject* owner, int blockSize)
    : m_pObject(owner), m_pTypeGroup(typeGroup)
{
    if (!IsPlayerMode())
        m_name = GetDefaultName();
    QJ_ASSERT(typeGroup != nullptr);
    if (!typeGroup)
        return;
    // Must be set before the loop: GetValueAddress checks against this size and would return null
    // for each main field while it is 0, leaving the values unconstructed.
    m_iDataSize = std::max(blockSize, 0);
    for (const auto& type : typeGroup->GetTypes())
        if (!type->IsInTempData())
            ConstructValue(type->GetValueType(), GetValueAddress(*type));
    if (typeGroup->GetTempDataSize() > 0)
        CreateTempBlock();
}

TDataGroup::~TDataGroup()
{
    // Uses the type group as it is now, so main fields must still have the types and offsets they
    // were constructed with. The record passes itself as the owner so that its links can leave the
    // back-link index.
    if (m_pTypeGroup)
        for (const auto& type : m_pTypeGroup->GetTypes())
            if (!type->IsInTempData())
                DestroyValue(type->GetValueType(), GetValueAddress(*type), this);
    DestroyTempBlock();
}

TDataGroup::TRare& TDataGroup::Rare()
{
    // Created on demand for listeners or temporary data and given back by DropEmptyRare, so other
    // code has to test m_pRare before reading through it.
    if (!m_pRare)
        m_pRare = std::make_unique<TRare>();
    return *m_pRare;
}

void TDataGroup::DropEmptyRare()
{
    // The part goes only when it holds neither a temporary block nor a listener. References
    // obtained from Rare() are dead after that.
    if (m_pRare && !m_pRare->temp && m_pRare->handlers.empty())
        m_pRare.reset();
}

void TDataGroup::CreateTempBlock()
{
    // Replacing an existing block here would free its bytes without destroying its values, so
    // callers must make sure there is none.
    TTempBlock& temp = Rare().temp.emplace();
    temp.size = m_pTypeGroup->GetTempDataSize();
    temp.data = AllocateBlock(temp.size);
    for (const auto& type : m_pTypeGroup->GetTypes()) {
        if (!type->IsInTempData() || type->GetOffset() < 0)
            continue;
        // A value that would run past the block gets no slot. In a block of 16 bytes, a 4-byte
        // value at offset 12 ends at 16 and fits, while one at 14 would end at 18 and is skipped.
        if (type->GetOffset() + ValueSize(type->GetValueType()) > temp.size)
            continue;
        // The slot list is the record of what was really constructed; GetValueAddress and
        // DestroyTempBlock go by it.
        temp.slots.push_back({type->GetValueType(), type->GetOffset()});
        ConstructValue(type->GetValueType(), temp.data.get() + type->GetOffset());
    }
}

void TDataGroup::DestroyTempBlock()
{
    if (!HasTempData())
        return;
    // The slots recorded at creation, not the current definition: migration redefines the
    // schema for the current version before the old blocks are freed.
    TTempBlock& temp = *m_pRare->temp;
    // Values go before the block, whose deleter knows nothing of them, and links among them still
    // need their owner to leave the index.
    for (const TTempSlot& slot : temp.slots)
        DestroyValue(slot.type, temp.data.get() + slot.offset, this);
    m_pRare->temp.reset();
    // May free the whole rare part, so m_pRare can be null from here on.
    DropEmptyRare();
}

void TDataGroup::AllocTempData()
{
    Assert(!HasTempData(), "m_pTempData == NULL", __FILE__, __LINE__);
    // Destroys the values of a block that is still there, since CreateTempBlock would simply
    // replace it.
    DestroyTempBlock();
    if (m_pTypeGroup && m_pTypeGroup->GetTempDataSize() > 0)
        CreateTempBlock();
}

void TDataGroup::FreeTempData()
{
    DestroyTempBlock();
}

void TDataGroup::Clear()
{
    m_name = GetDefaultName();
    // Resets the group's selected fields in place; the blocks themselves stay allocated.
    ProcessFields(eFieldsReset, nullptr);
    if (m_pRare) {
        // Swapping with an empty vector also gives back the capacity. A NotifyHandlers walk in
        // progress finds its remaining entries unregistered and skips them.
        std::vector<THandlerEntry>().swap(m_pRare->handlers);
        DropEmptyRare();
    }
}

// ---------------------------------------------------------------------------
// Values

TGloamcrest* TDataGroup::GetProject() const
{
    return m_pObject ? m_pObject->GetGloamcrest() : nullptr;
}

void TDataGroup::MarkModified()
{
    // Without an owner or project only the record's own flag is set.
    if (TGloamcrest* project = GetProject())
        project->SetModified(true);
    m_uFlags |= kFlagModified;
}

const TObjId& TDataGroup::GetObjectId() const
{
    // A shared empty id gives ownerless records something that can be returned by reference.
    static const TObjId empty;
    return m_pObject ? m_pObject->GetId() : empty;
}

// Null means that the field has no storage in this record: a negative offset, a value that does
// not fit the main block, or no matching temporary slot. Callers must be ready for it.
void* TDataGroup::GetValueAddress(const TType& type)
{
    const int offset = type.GetOffset();
    if (offset < 0)
        return nullptr;
    // For a main block of 16 bytes, a 4-byte value at offset 12 ends at 16 and is accepted; at
    // offset 16 it would end at 20 and yields null.
    const int end = offset + ValueSize(type.GetValueType());
    if (!type.IsInTempData())
        return (m_iDataSize > 0 && end <= m_iDataSize) ? Block() + offset : nullptr;
    if (!HasTempData())
        return nullptr;
    // Only a slot laid out with this very type may be used: the block may come from another definition.
    for (const TTempSlot& slot : m_pRare->temp->slots)
        if (slot.offset == offset && slot.type == type.GetValueType())
            return m_pRare->temp->data.get() + offset;
    return nullptr;
}

const void* TDataGroup::GetValueAddress(const TType& type) const
{
    // The cast is sound because the other overload only computes the address and changes nothing.
    return const_cast<TDataGroup*>(this)->GetValueAddress(type);
}

void* TDataGroup::FieldAddress(int fieldId)
{
    // Looks up quietly, without a log line. A null result passed on to the ValueAs helpers ends in
    // their scratch value.
    const TType* type = m_pTypeGroup ? m_pTypeGroup->FindType(fieldId) : nullptr;
    return type ? GetValueAddress(*type) : nullptr;
}

void* TDataGroup::GetValue(int fieldId, int type)
{
    if (!m_pTypeGroup)
        return nullptr;
    const TType* descr = FieldDescr(*m_pTypeGroup, fieldId);
    // The type has to match exactly here; string and path are not interchangeable as they are in
    // SetValue.
    if (descr->GetValueType() != type || descr->GetOffset() == -1) {
        LogAt(eLogWarning, u"TDataGroup::GetValue: Cannot find field in object: %s", GetXMLName(fieldId));
        QJ_ASSERT(false);
        return nullptr;
    }
    // Can still be null for a known field, for instance one in temporary data after FreeTempData.
    void* address = GetValueAddress(*descr);
    if (!address)
        LogAt(eLogWarning, u"TDataGroup::GetValue: empty field");
    return address;
}

// Keeps the int and float forms of one value in step: writing int 7 stores 7.0 in the partner,
// writing float 2.9 stores 2. The partner is written directly, so it raises no event of its own
// and cannot mirror back. A group without the partner field is left alone.
void TDataGroup::MirrorValuePair(int fieldId, const void* value, int type)
{
    if (fieldId == kFieldValueInt && type == eValueInt) {
        const TType* target = m_pTypeGroup->FindType(kFieldValueFloat);
        if (target && target->GetValueType() == eValueFloat)
            if (void* address = GetValueAddress(*target))
                ValueAsFloat(address) = static_cast<float>(*static_cast<const int32_t*>(value));
    } else if (fieldId == kFieldValueFloat && type == eValueFloat) {
        const TType* target = m_pTypeGroup->FindType(kFieldValueInt);
        if (target && target->GetValueType() == eValueInt)
            if (void* address = GetValueAddress(*target))
                ValueAsInt(address) = SaturatingTruncate(*static_cast<const float*>(value));
    }
}

// The caller vouches that value points to data of the given type. A true result means the field
// accepts the type, even if nothing had to change.
bool TDataGroup::SetValue(int fieldId, const void* value, int type, int mode)
{
    if (!m_pTypeGroup || !value)
        return false;
    const TType* descr = FieldDescr(*m_pTypeGroup, fieldId);
    const int fieldType = descr->GetValueType();
    if (fieldType != type && !(IsTextKind(fieldType) && IsTextKind(type))) {
        QJ_ASSERT(false);
        return false;
    }
    // Runs before the equality test, so the partner is brought in line even when the field already
    // holds the value.
    MirrorValuePair(fieldId, value, type);

    void* stored = GetValueAddress(*descr);
    // eWriteAlways skips this test and so stores and notifies even for an equal value;
    // eWriteSilent stores a changed value without notifying.
    if (mode != eWriteAlways && EqualToValue(type, stored, value) == 0)
        return true;
    MarkModified();
    // AssignValue leaves links alone, so they take the path that also maintains the index and
    // owned children. That path is told not to notify, as the one notification follows below.
    if (type == eValueLink || type == eValueLinkList)
        StoreLinks(fieldId, type, value);
    else
        AssignValue(type, stored, value);
    if (mode != eWriteSilent)
        NotifyHandlers(fieldId, kEventFieldChanged);
    return true;
}

void TDataGroup::StoreLinks(int fieldId, int type, const void* value)
{
    if (type == eValueLink) {
        // Copied because value may point at the stored link itself, which the calls below
        // overwrite.
        const TLink link = *static_cast<const TLink*>(value);
        if (link.IsAny())
            SetAnyLink(fieldId, false);
        else
            SetLink(fieldId, link.GetId(), link.IsParentLink(), false);
        return;
    }
    // A copy: the value may be this very list.
    const TLinkList links = *static_cast<const TLinkList*>(value);
    ClearLinks(fieldId);
    // Each entry is rebuilt with this field's id, whatever field the source link carried.
    for (const TLink& link : links)
        SetLink(fieldId, link.GetId(), link.IsParentLink(), false);
}

bool TDataGroup::SetName(const TUTF8String& name)
{
    // False means the name was already the same and nothing was marked as modified.
    if (m_name == name)
        return false;
    m_name = name;
    MarkModified();
    return true;
}

void TDataGroup::SetHeader(int number, int order, int lastModified, TUTF8String name)
{
    // A record without an owner takes only the stamp and the name.
    if (m_pObject) {
        // The table finds rows through a hash of their numbers; a changed number makes it check.
        if (SignExtend24(number) != m_pObject->m_id.GetNumber())
            if (TGloamcrest* project = GetProject())
                if (TTable* table = project->GetTable(m_pObject->m_id.GetTable()))
                    table->SetHashSuspect();
        // Comes after the comparison above, which needs the previous number still in place.
        m_pObject->m_id.SetNumber(number);
        m_pObject->SetOrder(order);
        m_pObject->UpdateLiveData();
    }
    SetLastModified(lastModified);
    // Assigned directly instead of through SetName, which would mark the record as modified.
    m_name = std::move(name);
}

void TDataGroup::SetLastModified(int stamp)
{
    m_iLastModified = SignExtend24(stamp);
}

void TDataGroup::SetSkipSave(bool skip)
{
    m_uFlags = skip ? (m_uFlags | kFlagSkipSave) : (m_uFlags & ~kFlagSkipSave);
}

void TDataGroup::SetOrderContainsPosition(bool position)
{
    m_uFlags = position ? (m_uFlags | kFlagOrderIsPosition) : (m_uFlags & ~kFlagOrderIsPosition);
}

size_t TDataGroup::GetMemorySize() const
{
    size_t size = sizeof(TDataGroup);
    if (!m_pTypeGroup)
        return size;
    size += static_cast<size_t>(m_pTypeGroup->GetDataSize());
    for (const auto& type : m_pTypeGroup->GetTypes())
        if (const void* address = GetValueAddress(*type))
            size += ValueHeapSize(type->GetValueType(), address);
    return size;
}

// ---------------------------------------------------------------------------
// Handlers

void TDataGroup::AddHandler(TEventHandlerInterface* handler, int mode)
{
    // Registering a handler again replaces its mode and moves it to the end of the calling order,
    // so it has one entry at most.
    RemoveHandler(handler);
    Rare().handlers.push_back({handler, mode});
}

void TDataGroup::RemoveHandler(TEventHandlerInterface* handler)
{
    if (!m_pRare)
        return;
    std::vector<THandlerEntry>& handlers = m_pRare->handlers;
    // Stopping at the first match is enough because AddHandler leaves no duplicates.
    auto it = std::find_if(handlers.begin(), handlers.end(),
                           [handler](const THandlerEntry& entry) { return entry.handler == handler; });
    if (it != handlers.end())
        handlers.erase(it);
}

void TDataGroup::NotifyHandlers(int fieldId, int kind, const TObjId& linked)
{
    // Most objects have no listener: nothing to resolve, copy or hold.
    if (GetHandlerCount() == 0)
        return;
    // Handlers receive null when no linked id was given, there is no project, or the object cannot
    // be found.
    TGloamcrestObject* linkedObject = nullptr;
    if (!linked.IsEmpty())
        if (TGloamcrest* project = GetProject())
            linkedObject = project->FindObject(linked);

    // The entries to call are fixed now; a handler removed meanwhile is skipped, one added
    // meanwhile hears the next change. The owner is held so that a handler dropping the last
    // handle does not pull the object away mid-walk; a handler deleting the object's data
    // ends the walk.
    const std::vector<THandlerEntry> entries = m_pRare->handlers;
    const TOwnerHold hold(m_pObject);
    for (const THandlerEntry& entry : entries) {
        // A handler's mode is the one event kind it listens to.
        if (entry.mode != kind)
            continue;
        // A handler may have cleared the listeners (Clear drops the list).
        const bool registered =
            m_pRare &&
            std::any_of(m_pRare->handlers.begin(), m_pRare->handlers.end(), [&entry](const THandlerEntry& current) {
                return current.handler == entry.handler && current.mode == entry.mode;
            });
        if (!registered)
            continue;
        entry.handler->HandleEvent(kind, fieldId, linkedObject);
        // Once the data is lost this record may be destroyed, so no member may be touched after
        // the break.
        if (hold.Lost(this))
            break;
    }
}

// ---------------------------------------------------------------------------
// Links

void TDataGroup::DeleteTree(TGloamcrest* project, const TObjId& target)
{
    if (!project)
        return;
    // A target that no longer exists is passed over.
    if (TGloamcrestObject* child = project->FindObject(target))
        project->DeleteObjectTree(child);
}

// A single link field replaces its link, first deleting the previous child or withdrawing the old
// index entry. A list field appends without looking for duplicates and raises no event, whatever
// notify says.
bool TDataGroup::SetLink(int fieldId, const TObjId& target, bool parentLink, bool notify)
{
    if (!m_pTypeGroup)
        return false;
    const TLink newLink(target, fieldId, parentLink);
    const int type = m_pTypeGroup->GetFieldType(fieldId, true);
    TGloamcrest* project = GetProject();
    const TObjId ownerId = GetObjectId();

    if (type == eValueLink) {
        TLink& stored = ValueAsLink(FieldAddress(fieldId));
        // An any link never equals an empty one, so setting an empty target still clears an any
        // link.
        if (stored == newLink)
            return true;
        // Copied before the field is overwritten; the comparison below and the notification need
        // the earlier target.
        const TObjId oldTarget = stored.GetId();
        if (stored.IsParentLink()) {
            // The child it holds already (the flags differ) stays: deleting it would delete the
            // object being linked, which the caller still uses.
            if (oldTarget != target) {
                // Removing the old child deletes its tree, which may take this object's data
                // along. The field to store into is then gone, and the call ends.
                const TOwnerHold hold(m_pObject);
                RemoveLink(fieldId, oldTarget, notify);
                if (hold.Lost(this))
                    return true;
            }
        } else if (!oldTarget.IsEmpty() && project) {
            project->RemoveLinkRef(ownerId, oldTarget, stored.GetField());
        }
        // The address is taken afresh, since listeners and deletions may have run since the
        // reference above was obtained.
        ValueAsLink(FieldAddress(fieldId)) = newLink;
        MarkModified();
        // Same condition as IsIndexed: parent links and empty targets have no entry.
        if (!target.IsEmpty() && !parentLink && project)
            project->AddLinkRef(ownerId, target, fieldId, true);
        // Listeners are given the previous target, not the new one.
        if (notify)
            NotifyHandlers(fieldId, kEventFieldChanged, oldTarget);
        return true;
    }
    if (type == eValueLinkList) {
        if (target.IsEmpty()) {
            QJ_ASSERT(false);
            return false;
        }
        MarkModified();
        ValueAsLinkList(FieldAddress(fieldId)).push_back(newLink);
        if (project) {
            project->BumpListRevision();
            if (!parentLink)
                project->AddLinkRef(ownerId, target, fieldId, true);
        }
        return true;
    }
    QJ_ASSERT(false);
    return false;
}

// A single link field is emptied whatever it points to, as long as target itself is not empty; a
// list field must contain target, or the result is false. A parent link takes its object with it.
bool TDataGroup::RemoveLink(int fieldId, const TObjId& target, bool notify)
{
    if (target.IsEmpty() || !m_pTypeGroup)
        return false;
    const int type = m_pTypeGroup->GetFieldType(fieldId, true);
    TGloamcrest* project = GetProject();
    const TObjId ownerId = GetObjectId();
    // The child is only noted here and deleted at the very end, when the field no longer holds the
    // link and no reference into the record is needed.
    TObjId doomed;

    if (type == eValueLink) {
        TLink& stored = ValueAsLink(FieldAddress(fieldId));
        const TObjId remembered = stored.GetId();
        if (stored.IsParentLink())
            doomed = remembered;
        else if (IsIndexed(stored) && project)
            // The index holds the link as stored, which may point elsewhere than target.
            project->RemoveLinkRef(ownerId, remembered, stored.GetField());
        stored = TLink();
        MarkModified();
        if (notify)
            NotifyHandlers(fieldId, kEventFieldChanged, remembered);
    } else if (type == eValueLinkList) {
        TLinkList& list = ValueAsLinkList(FieldAddress(fieldId));
        // Only the first entry with this id goes: removing A from A, B, A leaves B, A.
        auto it = std::find_if(list.begin(), list.end(),
                               [&target](const TLink& link) { return link.GetId() == target; });
        if (it == list.end())
            return false;
        if (it->IsParentLink())
            doomed = target;
        else if (project)
            project->RemoveLinkRef(ownerId, target, fieldId);
        list.erase(it);
        MarkModified();
        if (project)
            project->BumpListRevision();
    } else {
        QJ_ASSERT(false);
        return false;
    }
    // Has to stay last, because the deletion may reach this record; only local values are used
    // from here on.
    if (!doomed.IsEmpty())
        DeleteTree(project, doomed);
    return true;
}

bool TDataGroup::SetAnyLink(int fieldId, bool notify)
{
    if (!m_pTypeGroup || m_pTypeGroup->GetFieldType(fieldId, true) != eValueLink)
        return false;
    const TOwnerHold hold(m_pObject);
    // Setting an empty link first deletes an owned child or withdraws the index entry, so the any
    // link can then be stored without further bookkeeping.
    SetLink(fieldId, TObjId(), false, false);
    if (hold.Lost(this))
        return true;
    const TLink any(true);
    TLink& stored = ValueAsLink(FieldAddress(fieldId));
    if (!(stored == any)) {
        // Has no target, so there is nothing to add to the index.
        stored = any;
        MarkModified();
        if (notify)
            NotifyHandlers(fieldId, kEventFieldChanged);
    }
    return true;
}

// Empties a link list and deletes the children it owned, except those in kept, whose links go
// while the objects live on. With parent links to A and B and B in kept, A is deleted and B merely
// leaves the list.
void TDataGroup::ClearLinks(int fieldId, std::span<const TObjId> kept)
{
    MarkModified();
    TGloamcrest* project = GetProject();
    if (project)
        project->BumpListRevision();
    const TObjId ownerId = GetObjectId();
    TLinkList& list = ValueAsLinkList(FieldAddress(fieldId));
    while (!list.empty()) {
        // A copy, because RemoveLink erases the very entry being looked at.
        const TLink first = list.front();
        if (first.IsParentLink() && std::find(kept.begin(), kept.end(), first.GetId()) == kept.end() &&
            RemoveLink(fieldId, first.GetId(), false))
            continue;
        // Reached by plain links, by kept children and by entries RemoveLink refused. Erasing the
        // front each time guarantees that the loop ends.
        if (IsIndexed(first) && project)
            project->RemoveLinkRef(ownerId, first.GetId(), first.GetField());
        list.erase(list.begin());
    }
}

int TDataGroup::GetLinkCount(int fieldId)
{
    const void* value = GetValue(fieldId, eValueLinkList);
    return value ? static_cast<int>(static_cast<const TLinkList*>(value)->size()) : 0;
}

// Links whose target cannot be found are left out, so the result may be shorter than GetLinkCount
// says. An unreadable field gives an empty list and still returns true.
bool TDataGroup::GetLinksSorted(int fieldId, TZorObjList& out)
{
    out.Clear();
    const void* value = GetValue(fieldId, eValueLinkList);
    TGloamcrest* project = GetProject();
    if (value && project)
        for (const TLink& link : *static_cast<const TLinkList*>(value))
            if (TGloamcrestObject* object = project->FindObject(link.GetId()))
                out.Add(object);
    out.Sort(CompareByOrder);
    return true;
}

// Points links at the copies of their targets. If 5 was copied as 12, a link to 5 becomes one to
// 12; if 5 was not copied but exists in the project, the link stays; otherwise it is dropped.
void TDataGroup::RemapLinks()
{
    TGloamcrest* project = GetProject();
    if (!project || !m_pTypeGroup)
        return;
    project->BumpListRevision();
    const TObjId ownerId = GetObjectId();
    // Returns false when the link must go (its target was neither copied nor exists).
    auto remap = [&](TLink& link, int fieldId) {
        // Empty links have nothing to map, and any links, having an empty id, are kept this way
        // too.
        if (link.GetId().IsEmpty())
            return true;
        const TObjId mapped = project->MapId(link.GetId());
        if (mapped.IsEmpty()) {
            if (project->FindObject(link.GetId()))
                return true;
            Assert(!link.IsParentLink(), "!link.IsParentLink()", __FILE__, __LINE__);
            if (!link.IsParentLink())
                project->RemoveLinkRef(ownerId, link.GetId(), link.GetField());
            return false;
        }
        if (!link.IsParentLink()) {
            // The old index entry must be withdrawn while the link still holds its old target.
            project->RemoveLinkRef(ownerId, link.GetId(), link.GetField());
            project->AddLinkRef(ownerId, mapped, fieldId, true);
        }
        link = Retarget(link, mapped);
        return true;
    };
    for (const auto& type : m_pTypeGroup->GetTypes()) {
        void* address = GetValueAddress(*type);
        if (!address)
            continue;
        if (type->GetValueType() == eValueLink) {
            TLink& link = ValueAsLink(address);
            if (!remap(link, type->GetFieldId()))
                link = TLink();
        } else if (type->GetValueType() == eValueLinkList) {
            TLinkList& list = ValueAsLinkList(address);
            // erase returns the following entry, so the iterator advances by itself only when the
            // link was kept.
            for (auto it = list.begin(); it != list.end();)
                it = remap(*it, type->GetFieldId()) ? it + 1 : list.erase(it);
        }
    }
}

// ---------------------------------------------------------------------------
// Whole-object passes

void TDataGroup::CopyFrom(const TDataGroup& source, bool copyParentLinks, const std::vector<int>* fieldFilter)
{
    m_name = source.m_name;
    TGloamcrest* project = GetProject();
    if (project)
        project->BumpListRevision();
    const TObjId ownerId = GetObjectId();
    // Ids are translated only while a merge is pending; an id without a mapping is copied
    // unchanged.
    const bool mapping = project && project->IsMergePending();
    auto mapped = [&](const TLink& link) {
        if (mapping && !link.GetId().IsEmpty()) {
            const TObjId id = project->MapId(link.GetId());
            if (!id.IsEmpty())
                return Retarget(link, id);
        }
        return link;
    };

    if (m_pTypeGroup) {
        for (const auto& type : m_pTypeGroup->GetTypes()) {
            const int fieldId = type->GetFieldId();
            if (fieldFilter &&
                std::find(fieldFilter->begin(), fieldFilter->end(), fieldId) == fieldFilter->end())
                continue;
            void* stored = GetValueAddress(*type);
            // The source is read with this record's descriptors, so both records must share the
            // same field layout.
            const void* value = source.GetValueAddress(*type);
            // A field without storage on either side has nothing to copy.
            if (!stored || !value)
                continue;
            const int valueType = type->GetValueType();
            if (valueType == eValueLink) {
                const TLink copy = mapped(*static_cast<const TLink*>(value));
                if (!copyParentLinks && copy.IsParentLink())
                    continue;
                TLink& own = ValueAsLink(stored);
                // The old entry leaves before the new one is added; the other way round, an
                // unchanged target could lose the entry it just got.
                if (IsIndexed(own) && project)
                    project->RemoveLinkRef(ownerId, own.GetId(), own.GetField());
                if (IsIndexed(copy) && project)
                    project->AddLinkRef(ownerId, copy.GetId(), fieldId, true);
                own = copy;
            } else if (valueType == eValueLinkList) {
                const TLinkList& from = *static_cast<const TLinkList*>(value);
                if (!copyParentLinks && !from.empty() && from.front().IsParentLink())
                    continue;
                // Built in full first, as the present entries are still needed to withdraw their
                // index entries.
                TLinkList copy;
                copy.reserve(from.size());
                for (const TLink& link : from)
                    copy.push_back(mapped(link));
                TLinkList& own = ValueAsLinkList(stored);
                // The first entry decides for the whole list.
                if (project && !own.empty() && !own.front().IsParentLink())
                    for (const TLink& link : own)
                        project->RemoveLinkRef(ownerId, link.GetId(), link.GetField());
                if (project && !copy.empty() && !copy.front().IsParentLink())
                    for (const TLink& link : copy)
                        project->AddLinkRef(ownerId, link.GetId(), fieldId, true);
                own = std::move(copy);
            } else {
                AssignValue(valueType, stored, value);
            }
        }
    }
    MarkModified();
}

// Runs one operation over the group's selected fields, not over every type it has. Writing needs
// writer, comparing needs both other and diffs; without them the operation does nothing, and the
// result is true either way.
bool TDataGroup::ProcessFields(int operation, TProjectFileWriter* writer, const TDataGroup* other,
                               std::vector<TFieldDiff>* diffs)
{
    if (!m_pTypeGroup)
        return true;
    const auto& fields = m_pTypeGroup->GetSelectedFields();
    switch (operation) {
    case eFieldsWriteElements:
        if (writer)
            for (const TType* type : fields)
                WriteComplexValue(*writer, type->GetFieldId(), type->GetValueType(), GetValueAddress(*type));
        break;
    case eFieldsWriteAttributes:
        if (writer)
            for (const TType* type : fields)
                WriteSimpleValue(*writer, type->GetFieldId(), type->GetValueType(), GetValueAddress(*type));
        break;
    case eFieldsReset:
        for (const TType* type : fields)
            ResetValue(type->GetValueType(), GetValueAddress(*type));
        break;
    case eFieldsDiff: {
        if (!other || !diffs)
            break;
        // Field id -1 marks a difference in the name, which is not a field of the group.
        if (!(m_name == other->m_name))
            diffs->push_back({-1, m_name.ToString(), other->m_name.ToString()});
        // Each side's text is made with its own project, as link targets have to be looked up
        // where they live.
        const TGloamcrest* ownProject = GetProject();
        const TGloamcrest* otherProject = other->GetProject();
        for (const TType* type : fields) {
            const int valueType = type->GetValueType();
            const void* own = GetValueAddress(*type);
            const void* theirs = other->GetValueAddress(*type);
            if (valueType == eValueLink) {
                // Parent links are left out: they express ownership of children and would differ
                // between two objects that each hold their own.
                if (ValueAsLink(const_cast<void*>(own)).IsParentLink() ||
                    ValueAsLink(const_cast<void*>(theirs)).IsParentLink())
                    continue;
            } else if (valueType == eValueLinkList) {
                const TLinkList& ownList = ValueAsLinkList(const_cast<void*>(own));
                const TLinkList& otherList = ValueAsLinkList(const_cast<void*>(theirs));
                // The first entry tells whether a list holds children. If this side is empty the
                // other side decides, so an empty list against a list of children reports nothing.
                const TLinkList& decider = ownList.empty() ? otherList : ownList;
                if (!decider.empty() && decider.front().IsParentLink())
                    continue;
            }
            if (EqualValues(valueType, own, theirs) != 0)
                diffs->push_back({type->GetFieldId(), ValueToText(valueType, own, ownProject),
                                  ValueToText(valueType, theirs, otherProject)});
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool TDataGroup::Write(TProjectFileWriter& writer)
{
    const int xmlId = m_pTypeGroup ? m_pTypeGroup->GetXmlId() : 0;
    writer.BeginElement(xmlId);
    writer.WriteString(kXmlName, m_name);
    writer.WriteInt(kXmlId, GetObjectId().GetNumber());
    writer.WriteInt(kXmlOrder, m_pObject ? m_pObject->GetOrder() : -1);
    writer.WriteInt(kXmlLastModified, m_iLastModified);
    // Attributes must be written while the start tag is open and child elements only after it is
    // closed, hence two passes over the same fields, one for simple and one for complex types.
    ProcessFields(eFieldsWriteAttributes, &writer);
    writer.EndStartTag(true);
    ProcessFields(eFieldsWriteElements, &writer);
    writer.CloseElement(xmlId);
    return true;
}
