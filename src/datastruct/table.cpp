/*
 * Keeps the rows of one table in a vector sorted by object number, with a hash from number to
 * vector position as a shortcut and a separate index sorted by name. The creating methods settle
 * on a number, then pass the new row through Insert, which keeps vector and hash in step;
 * RemoveObject and Clear take rows out of all these lists before letting go of them. The name
 * index comes into being at the first name search, and rows inserted afterwards wait in a pending
 * list until the next one. Sibling order is a value held by the rows themselves, so the move
 * methods swap orders and leave the vector alone.
 */
#include "datastruct/table.h"

#include <algorithm>

#include "baselib/log.h"
#include "baselib/xmlWriter.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace
{

// Insert, RebuildHash, FindIndex and RemoveObject all form their key here. A key made in another
// way would miss the entry of the same row.
uint32_t HashKey(int number)
{
    return static_cast<uint32_t>(SignExtend24(number));
}

int NumberOf(const TGloamcrestObject* obj)
{
    return obj->GetId().GetNumber();
}

// The comparison for binary searches over the name index. It has to agree with CompareByName,
// which sorts that index.
bool NameLess(const TGloamcrestObject* obj, const TUTF8String& name)
{
    return obj->GetName().Compare(name) < 0;
}

/// The order of TUTF8String::Compare (bytes as signed chars, a prefix first) against raw bytes.
bool NameLessBytes(const TGloamcrestObject* obj, std::string_view name)
{
    const TUTF8String& own = obj->GetName();
    // Length counts one byte more than the text, so that byte is left out. The check for an empty
    // name keeps the subtraction from wrapping round to a huge size.
    const std::string_view bytes(own.c_str(), own.IsNotEmpty() ? static_cast<size_t>(own.Length() - 1) : 0);
    return std::lexicographical_compare(bytes.begin(), bytes.end(), name.begin(), name.end(), [](char a, char b) {
        // Signedness matters for bytes above 127: 0xC3 is -61 as a signed char and comes before
        // 'A' (65), while an unsigned comparison would put it after. With the wrong order the
        // search in FindObjectByNameUtf8 would miss names with such bytes.
        return static_cast<signed char>(a) < static_cast<signed char>(b);
    });
}

} // namespace

TTable::TTable(TGloamcrest* owner, int xmlId, int index, const wxString& eName, int projectSerial,
               TTypeGroup* typeGroup, int savedObjectField, bool flag)
    : m_iIndex(index), m_iXmlId(xmlId), m_strEName(eName), m_pTypeGroup(typeGroup),
      m_iSavedObjectField(savedObjectField), m_bFlag(flag), m_iProjectSerial(projectSerial), m_pOwner(owner)
{
}

// Clear also reports to the owner through BumpListRevision, so an owner passed to the constructor
// must still be usable when its table is destroyed.
TTable::~TTable()
{
    Clear();
}

// A table without a type group counts as not belonging to the savegame, so ClearIfSavegameTable
// leaves it alone.
bool TTable::IsSavegameTable() const
{
    return m_pTypeGroup && m_pTypeGroup->GetSavegame() == t_SAVEGAME;
}

// The position is a place in the number order, not an object number. When it is past the end, out
// keeps its old value.
bool TTable::GetObjectAt(TGloamcrestObject*& out, unsigned position) const
{
    if (position >= m_objects.size())
        return false;
    out = m_objects[position];
    return true;
}

// ---------------------------------------------------------------------------
// The number order and its hash

size_t TTable::LowerBound(int number) const
{
    // Gives the first place whose number is not below the one asked for, or the row count if there
    // is none. It depends on the rows staying in ascending number order.
    const auto it = std::lower_bound(m_objects.begin(), m_objects.end(), number,
                                     [](const TGloamcrestObject* obj, int n) { return NumberOf(obj) < n; });
    return static_cast<size_t>(it - m_objects.begin());
}

// Returns false and leaves the table unchanged when the number is already held; the object then
// still belongs to the caller. With rows 2, 5 and 9, inserting 7 finds position 2, moves the hash
// entry of 9 from 2 to 3 and stores 7 at 2.
bool TTable::Insert(TGloamcrestObject* obj)
{
    const int number = NumberOf(obj);
    const size_t position = LowerBound(number);
    if (position < m_objects.size() && NumberOf(m_objects[position]) == number)
        return false;
    // A row with the highest number goes to the end and needs no walk through the hash, so filling
    // a table in ascending order stays cheap.
    if (position < m_objects.size()) {
        // Rows after the new one move one place up.
        m_objectsHash.ForEach([position](uint32_t, int& value) {
            if (value >= static_cast<int>(position))
                ++value;
        });
    }
    m_objects.insert(m_objects.begin() + static_cast<std::ptrdiff_t>(position), obj);
    // Set after the shift above, which would otherwise count the new row's own entry up as well.
    m_objectsHash[HashKey(number)] = static_cast<int>(position);
    // The sizes differ when the key was already in the hash, as with a stale entry: the assignment
    // then overwrites instead of adding.
    if (m_objectsHash.size() != m_objects.size()) {
        Assert(false, "ObjectsHash.size() == Objects.size()", __FILE__, __LINE__);
        LogAt(eLogError, u"table %d not in sync, recreating index", m_iIndex);
        RebuildHash();
    }
    // Only the pointer is noted, as the row may not have its name yet; CloneObject, for one,
    // copies the fields after inserting. The name is read when the next name search merges the
    // pending rows.
    if (m_bNameIndexBuilt)
        m_pendingNamed.push_back(obj);
    // A list naming this id before it existed resolves differently now.
    if (m_pOwner)
        m_pOwner->BumpListRevision();
    return true;
}

// Derives the whole hash from the vector, which is the authority whenever the two disagree.
void TTable::RebuildHash()
{
    m_bHashSuspect = false;
    m_objectsHash.clear();
    for (size_t i = 0; i < m_objects.size(); ++i)
        m_objectsHash[HashKey(NumberOf(m_objects[i]))] = static_cast<int>(i);
}

// The hash entry is only a hint: it counts if it lies within the vector and the row there really
// has the number. Otherwise a binary search decides, so a stale entry costs time but gives no
// wrong row. The position is left untouched when nothing is found.
bool TTable::FindIndex(const TObjId& id, unsigned& position) const
{
    const int number = id.GetNumber();
    if (const int* found = m_objectsHash.find(HashKey(number))) {
        const size_t at = static_cast<size_t>(*found);
        if (*found >= 0 && at < m_objects.size() && NumberOf(m_objects[at]) == number) {
            position = static_cast<unsigned>(at);
            return true;
        }
    }
    const size_t at = LowerBound(number);
    if (at < m_objects.size() && NumberOf(m_objects[at]) == number) {
        position = static_cast<unsigned>(at);
        return true;
    }
    return false;
}

TGloamcrestObject* TTable::FindObjectSearched(const TObjId& id) const
{
    unsigned position = 0;
    return FindIndex(id, position) ? m_objects[position] : nullptr;
}

// ---------------------------------------------------------------------------
// Creating rows

TGloamcrestObject* TTable::CreateObject(TGloamcrestObject* parent, int parentField, bool notify,
                                        std::optional<int> listOrder)
{
    // Numbers a reader placed without raising the next number are stepped over.
    while (m_iNextNumber <= kMaxObjectNumber && FindObject(TObjId(m_iNextNumber, m_iIndex)))
        ++m_iNextNumber;
    // Reached when every number from the next one up to the maximum is taken. Lower gaps left by
    // removed rows are not searched.
    if (m_iNextNumber > kMaxObjectNumber) {
        LogAt(eLogError, u"table %d: no free object number left", m_iIndex);
        return nullptr;
    }
    // A row outside a link list takes its own number as its order. In a parent's link list it
    // takes the given order or goes to the end: if the highest order there is 7, it gets 8.
    int order = m_iNextNumber;
    if (parent && !parent->IsEmpty() && parent->GetFieldType(parentField) == eValueLinkList)
        order = listOrder ? *listOrder : parent->GetMaxOrder(parentField) + 1;
    auto* obj = new TGloamcrestObject(m_iNextNumber, order, m_iIndex, m_pOwner, m_pTypeGroup);
    ++m_iNextNumber;
    // The loop above has stepped past the held numbers, so the result is not looked at.
    Insert(obj);
    obj->SetParent(parent, parentField);
    // The callback comes last, so that it sees a row that is already in the table and has its
    // parent.
    if (notify && m_pTypeGroup)
        m_pTypeGroup->CallInitCallback(obj);
    return obj;
}

// Creates a row without a parent and links it to the saved object it stands for; GetActiveObject
// later finds it by that link. With an empty id, or in a table without a saved-object field, the
// row is still created but has no link.
TGloamcrestObject* TTable::CreateActiveObject(const TObjId& savedObject)
{
    TGloamcrestObject* obj = CreateObject(nullptr, -1, true);
    if (obj && m_iSavedObjectField != -1 && !savedObject.IsEmpty())
        obj->AddLink(m_iSavedObjectField, savedObject, false);
    return obj;
}

TGloamcrestObject* TTable::GetActiveObject(const TObjId& savedObject) const
{
    if (m_iSavedObjectField == -1) {
        QJ_ASSERT(false);
        LogAt(eLogWarning, u"TTable::GetActiveObject: table %s (id: %d) does not store active objects",
              GetXMLName(m_iXmlId), m_iXmlId);
        return nullptr;
    }
    // A linear scan in number order, so if several rows link to the same saved object, the one
    // with the lowest number is returned.
    for (TGloamcrestObject* obj : m_objects) {
        const TGloamcrestObject* saved = obj->GetLink(m_iSavedObjectField);
        if (saved && saved->GetId() == savedObject)
            return obj;
    }
    return nullptr;
}

TGloamcrestObject* TTable::AddLoadedObject(int number)
{
    // The range is checked here for numbers that come from a file; InsertObject takes its number
    // from an id and has no such check.
    if (number < kMinObjectNumber || number > kMaxObjectNumber) {
        LogAt(eLogError, u"table %d: object number %d out of range", m_iIndex, number);
        return nullptr;
    }
    // Checked before the row exists: a second row with a held number would take the first one's
    // links with it when it goes.
    if (FindObject(TObjId(number, m_iIndex))) {
        LogAt(eLogError, u"table %d: object number %d exists already", m_iIndex, number);
        return nullptr;
    }
    // The order starts as the count before the insert. The next number is not raised here, which
    // is why CreateObject and CloneObject step over held numbers.
    auto* obj = new TGloamcrestObject(number, GetCount(), m_iIndex, m_pOwner, m_pTypeGroup);
    Insert(obj);
    return obj;
}

// Creates a row under a number the caller chose. Only the number of the id is used for the new
// row; its table is always this one.
TGloamcrestObject* TTable::InsertObject(const TObjId& id, int order)
{
    // Any number an id can hold is a valid row number, negative ones included.
    const int number = id.GetNumber();
    if (FindObject(id)) {
        QJ_ASSERT(false);
        return nullptr;
    }
    auto* obj = new TGloamcrestObject(number, order, m_iIndex, m_pOwner, m_pTypeGroup);
    Insert(obj);
    // Keeps later rows clear of this one: with a next number of 12, inserting 40 makes it 41,
    // while inserting 5 or a negative number leaves it at 12.
    RaiseNextNumber(number);
    return obj;
}

// Copies a row of this table's type under a fresh number. Unlike CreateObject, it does not run the
// init callback.
TGloamcrestObject* TTable::CloneObject(TGloamcrestObject* source, const TObjId& newParent, int parentField)
{
    Assert(source != nullptr, "srcObj != NULL", __FILE__, __LINE__);
    if (!source || source->IsEmpty()) {
        QJ_ASSERT(false);
        return nullptr;
    }
    while (m_iNextNumber <= kMaxObjectNumber && FindObject(TObjId(m_iNextNumber, m_iIndex)))
        ++m_iNextNumber;
    if (m_iNextNumber > kMaxObjectNumber) {
        LogAt(eLogError, u"table %d: no free object number left", m_iIndex);
        return nullptr;
    }
    auto* clone = new TGloamcrestObject(m_iNextNumber, source->GetOrder(), m_iIndex, m_pOwner, m_pTypeGroup);
    ++m_iNextNumber;
    Insert(clone);
    clone->GetDataGroup()->CopyFrom(*source->GetDataGroup(), true, nullptr);
    // Without a new parent the clone becomes a sibling of its source, under the same parent and
    // field. Under a new parent the source's order would mean nothing, so it is set to -1.
    if (newParent.IsEmpty()) {
        clone->SetParentId(source->GetParentId(), source->GetParentField());
    } else {
        clone->SetParentId(newParent, parentField);
        clone->SetOrder(-1);
    }
    return clone;
}

// Only ever raises the number, so rows may be inserted in any sequence.
void TTable::RaiseNextNumber(int number)
{
    if (number >= m_iNextNumber)
        m_iNextNumber = number + 1;
}

// ---------------------------------------------------------------------------
// Finding rows

bool TTable::GetObject(const TObjId& id, TZorObjRef& out, bool quiet) const
{
    // When nothing is found, out keeps what it referred to before, so callers must go by the
    // return value.
    if (TGloamcrestObject* obj = FindObject(id)) {
        out.Assign(obj);
        return true;
    }
    if (!quiet)
        LogAt(eLogWarning, u"Can't find object %ld in table %s", id.GetNumber(), GetXMLName(m_iXmlId));
    return false;
}

void TTable::GetObjects(TZorObjList& out, bool sortByOrder) const
{
    // Replaces the list's former content. Without sorting, the rows come in number order.
    out.Clear();
    for (TGloamcrestObject* obj : m_objects)
        out.Add(obj);
    if (sortByOrder)
        out.Sort(CompareByOrder);
}

// Gives the first of several equal names, or the place where the name would go. The index must be
// in order when this is called.
size_t TTable::NamePlace(const TUTF8String& name) const
{
    return static_cast<size_t>(std::lower_bound(m_nameIndex.begin(), m_nameIndex.end(), name, NameLess) -
                               m_nameIndex.begin());
}

// A row goes in front of those with the same name, so a name search then finds the one added last.
void TTable::AddToNameIndex(TGloamcrestObject* obj)
{
    m_nameIndex.insert(m_nameIndex.begin() + static_cast<std::ptrdiff_t>(NamePlace(obj->GetName())), obj);
}

void TTable::MergePendingNames()
{
    if (m_pendingNamed.empty())
        return;
    std::sort(m_pendingNamed.begin(), m_pendingNamed.end(), CompareByName);
    // One comparison (the names' bytes) orders the index and finds places in it, so that every
    // binary search over it stays sound.
    for (TGloamcrestObject* obj : m_pendingNamed)
        AddToNameIndex(obj);
    m_pendingNamed.clear();
}

void TTable::PrepareNameIndex()
{
    if (!m_bNameIndexBuilt) {
        // The copy already holds every row, so the pending list is emptied; merging it as well
        // would enter rows twice.
        m_nameIndex = m_objects;
        std::sort(m_nameIndex.begin(), m_nameIndex.end(), CompareByName);
        m_pendingNamed.clear();
        m_bNameIndexBuilt = true;
    }
    MergePendingNames();
}

// Not const, because the search may first build the index or merge pending rows. Names need not be
// unique; the first one in the index is taken.
bool TTable::FindObjectByName(const wxString& name, TZorObjRef& out)
{
    PrepareNameIndex();
    const TUTF8String key(name);
    const size_t place = NamePlace(key);
    if (place < m_nameIndex.size() && m_nameIndex[place]->GetName() == key) {
        out.Assign(m_nameIndex[place]);
        return true;
    }
    return false;
}

// Does the same search as FindObjectByName on raw bytes, without building a TUTF8String for the
// key.
TGloamcrestObject* TTable::FindObjectByNameUtf8(std::string_view name)
{
    PrepareNameIndex();
    const auto place = std::lower_bound(m_nameIndex.begin(), m_nameIndex.end(), name, NameLessBytes);
    // The search gives the first name not below the key, which may be past the end or a different,
    // later name; hence this check and the comparison below.
    if (place == m_nameIndex.end())
        return nullptr;
    const TUTF8String& found = (*place)->GetName();
    const std::string_view bytes(found.c_str(), found.IsNotEmpty() ? static_cast<size_t>(found.Length() - 1) : 0);
    return bytes == name ? *place : nullptr;
}

// Looks only in the index as it stands: it neither builds it nor merges pending rows, so false can
// also mean that the row is still waiting.
bool TTable::FindNamePosition(const TUTF8String& name, const TObjId& id, unsigned& position) const
{
    if (!m_bNameIndexBuilt)
        return false;
    // Rows with equal names lie side by side, so the walk starts at the first of them and ends at
    // the first different name.
    for (size_t i = NamePlace(name); i < m_nameIndex.size() && m_nameIndex[i]->GetName() == name; ++i) {
        if (m_nameIndex[i]->GetId() == id) {
            position = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

// Moves a row to its new place after its name has changed. The hint is its place under the old
// name, as FindNamePosition gives it before the change. A pending row needs nothing, since its
// name is read at the merge.
void TTable::UpdateNameIndex(TGloamcrestObject* obj, int positionHint)
{
    if (!m_bNameIndexBuilt || !obj ||
        std::find(m_pendingNamed.begin(), m_pendingNamed.end(), obj) != m_pendingNamed.end())
        return;
    bool removed = false;
    // The hint counts only if the row is really there; a wrong one merely leads to the linear
    // search below. A binary search would not do, because the renamed row breaks the order until
    // it is taken out.
    if (positionHint >= 0 && static_cast<size_t>(positionHint) < m_nameIndex.size() &&
        m_nameIndex[positionHint] == obj) {
        m_nameIndex.erase(m_nameIndex.begin() + positionHint);
        removed = true;
    } else if (auto it = std::find(m_nameIndex.begin(), m_nameIndex.end(), obj); it != m_nameIndex.end()) {
        m_nameIndex.erase(it);
        removed = true;
    }
    Assert(removed, "namedObjRemoved", __FILE__, __LINE__);
    // Added only after the old entry is gone: the search for the new place needs an index in
    // order, and a second entry would outlive the row's removal.
    if (removed)
        AddToNameIndex(obj);
}

// ---------------------------------------------------------------------------
// Removing rows

bool TTable::RemoveObject(TGloamcrestObject* obj)
{
    Assert(obj != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!obj)
        return false;
    unsigned position = 0;
    // The row found must be this very object, so another object with the same number cannot push
    // out the one in the table.
    if (!FindIndex(obj->GetId(), position) || m_objects[position] != obj)
        return false;

    // The index must never keep a pointer to a row that may be gone, even when a name changed
    // behind its back.
    unsigned namePosition = 0;
    // The quick way by name and id comes first, then a search by pointer through the index and at
    // last through the pending list.
    if (FindNamePosition(obj->GetName(), obj->GetId(), namePosition))
        m_nameIndex.erase(m_nameIndex.begin() + namePosition);
    else if (auto it = std::find(m_nameIndex.begin(), m_nameIndex.end(), obj); it != m_nameIndex.end())
        m_nameIndex.erase(it);
    else if (auto pending = std::find(m_pendingNamed.begin(), m_pendingNamed.end(), obj);
             pending != m_pendingNamed.end())
        m_pendingNamed.erase(pending);

    // With rows 2, 5 and 9, removing 5 erases position 1 and its hash entry, then moves the entry
    // of 9 from 2 to 1.
    m_objects.erase(m_objects.begin() + position);
    m_objectsHash.Erase(HashKey(NumberOf(obj)));
    if (position < m_objects.size()) {
        m_objectsHash.ForEach([position](uint32_t, int& value) {
            if (value > static_cast<int>(position))
                --value;
        });
    }
    if (m_objectsHash.size() != m_objects.size()) {
        // A number changed behind the table's back left a stale entry.
        Assert(false, "ObjectsHash.size() == Objects.size()", __FILE__, __LINE__);
        RebuildHash();
    }
    if (m_pOwner)
        m_pOwner->BumpListRevision();
    // Out of every list first: the last release runs the destructor, which looks ids up.
    obj->Release();
    // The table has given up its reference, so a caller may go on using the object only if it
    // holds one of its own.
    return true;
}

void TTable::Clear()
{
    // Numbering starts again from 0 here, whereas RemoveObject leaves the next number as it is.
    m_iNextNumber = 0;
    m_iVersionedId = -1;
    // The rows leave the table before they are deleted, so that nothing done while deleting one
    // finds another half-deleted.
    std::vector<TGloamcrestObject*> objects;
    objects.swap(m_objects);
    m_objectsHash.clear();
    m_bHashSuspect = false;
    m_nameIndex.clear();
    m_pendingNamed.clear();
    m_bNameIndexBuilt = false;
    if (m_pOwner)
        m_pOwner->BumpListRevision();
    for (TGloamcrestObject* obj : objects)
        obj->Delete(false, true);
}

void TTable::ClearIfSavegameTable()
{
    if (IsSavegameTable())
        Clear();
}

// ---------------------------------------------------------------------------
// Order among siblings

bool TTable::GetSiblings(TGloamcrestObject* obj, TZorObjList& siblings, size_t& position) const
{
    Assert(obj != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!obj || !m_pOwner)
        return false;
    // An object without a parent, or whose parent is gone or empty, has no siblings; that is an
    // ordinary false without an assertion.
    TGloamcrestObject* parent = m_pOwner->FindObject(obj->GetParentId());
    if (!parent || parent->IsEmpty())
        return false;
    // The parent's field must be a link list that names the object. If it is not, or the object is
    // missing from it, parent and child disagree and the assertion below fires.
    if (parent->GetFieldType(obj->GetParentField()) == eValueLinkList) {
        parent->GetLinks(obj->GetParentField(), 1, siblings);
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] == obj) {
                position = i;
                return true;
            }
        }
    }
    QJ_ASSERT(false);
    return false;
}

// Only the order values change hands; a sibling list already fetched keeps its sequence, which the
// loops in MoveToTop and MoveToBottom rely on.
void TTable::SwapOrders(TGloamcrestObject* a, TGloamcrestObject* b)
{
    const int order = a->GetOrder();
    a->SetOrder(b->GetOrder());
    b->SetOrder(order);
}

// False means that the object is already first or has no sibling list. With equal orders the swap
// changes nothing, yet the result is true.
bool TTable::MoveUp(TGloamcrestObject* obj)
{
    TZorObjList siblings;
    size_t position = 0;
    if (!GetSiblings(obj, siblings, position) || position == 0)
        return false;
    if (siblings[position - 1]->GetOrder() == obj->GetOrder())
        LogAt(eLogError, u"Object order is identical. Moving will not have any effect.");
    SwapOrders(siblings[position - 1], obj);
    return true;
}

bool TTable::MoveDown(TGloamcrestObject* obj)
{
    TZorObjList siblings;
    size_t position = 0;
    if (!GetSiblings(obj, siblings, position) || position + 1 >= siblings.size())
        return false;
    if (siblings[position + 1]->GetOrder() == obj->GetOrder())
        LogAt(eLogError, u"Object order is identical. Moving will not have any effect.");
    SwapOrders(siblings[position + 1], obj);
    return true;
}

bool TTable::MoveToTop(TGloamcrestObject* obj)
{
    TZorObjList siblings;
    size_t position = 0;
    if (!GetSiblings(obj, siblings, position) || position == 0)
        return false;
    // Swapping each adjacent pair from the first one on carries the object's order to the front
    // and every earlier sibling's order one place down.
    for (size_t i = 0; i < position; ++i)
        SwapOrders(siblings[i], siblings[i + 1]);
    return true;
}

bool TTable::MoveToBottom(TGloamcrestObject* obj)
{
    TZorObjList siblings;
    size_t position = 0;
    if (!GetSiblings(obj, siblings, position) || position + 1 >= siblings.size())
        return false;
    // Runs from the end towards the object, the mirror of MoveToTop. With A, B, C at 10, 20, 30
    // and A moving down, B and C swap to 30 and 20, then A and B to 30 and 10, giving B, C, A.
    for (size_t i = siblings.size() - 1; i > position; --i)
        SwapOrders(siblings[i - 1], siblings[i]);
    return true;
}

// ---------------------------------------------------------------------------
// Writing and the temporary blocks

bool TTable::Write(TProjectFileWriter& writer) const
{
    if (!m_pTypeGroup) {
        QJ_ASSERT(false);
        return false;
    }
    // A table that has no place in this kind of file is not an error: nothing is written and the
    // result is true.
    if (!m_pTypeGroup->IsInFile(writer))
        return true;
    writer.BeginElement(m_iXmlId);
    // The next number is stored with the rows, as it cannot be worked out from them when the
    // highest ones have been removed.
    writer.WriteInt(kXmlNewId, m_iNextNumber);
    writer.WriteInt(kXmlVersionedId, m_iVersionedId);
    writer.WriteInt(kXmlTableId, m_iIndex);
    writer.EndStartTag(true);
    for (TGloamcrestObject* obj : m_objects) {
        // Rows marked to be skipped stay in the table and are left out of the file only.
        if (obj->IsSkipSave() || !obj->GetDataGroup())
            continue;
        Assert(!obj->IsEmpty(), "!(*node)->IsEmpty()", __FILE__, __LINE__);
        if (!obj->IsEmpty())
            obj->GetDataGroup()->Write(writer);
    }
    writer.CloseElement(m_iXmlId);
    return true;
}

void TTable::ValidateParentLinks() const
{
    // The check does nothing but log, so the walk over all rows is spared when warnings are not
    // shown.
    if (GetLogLevel() < eLogWarning || !m_pOwner)
        return;
    for (const TGloamcrestObject* obj : m_objects) {
        // An empty parent id is reported just like an id that leads to no object.
        const TGloamcrestObject* parent =
            obj->GetParentId().IsEmpty() ? nullptr : m_pOwner->FindObject(obj->GetParentId());
        if (!parent || parent->IsEmpty())
            LogMessage(u"TTable::ValidateParentLinks: object '%s' (id: %d) in table %s (id: %d) does not have a "
                       u"valid parent",
                       obj->GetName().ToString(), NumberOf(obj), GetXMLName(m_iXmlId), m_iXmlId);
    }
}

// Gives each row with a data group its temporary block; FreeTempData is the counterpart that
// releases them over the same rows.
void TTable::PrepareTempData()
{
    for (TGloamcrestObject* obj : m_objects)
        if (obj->GetDataGroup())
            obj->GetDataGroup()->AllocTempData();
}

void TTable::FreeTempData()
{
    for (TGloamcrestObject* obj : m_objects)
        if (obj->GetDataGroup())
            obj->GetDataGroup()->FreeTempData();
}
