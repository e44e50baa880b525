/*
 * Holds a project's tables, its game object and an index of which object links to which, and sends
 * lookups, creation, moves and removals to the table named in an object's id. Removal normally
 * starts at the parent: its link goes, the data group deletes the child that hung on it, and
 * DeleteObjectTree takes the descendants before the object itself. Loading starts from
 * PrepareLoad; back links may then be appended unsorted and parents noted as records, so SortLinks
 * and SetupParents have to run before the index is searched or parents are followed.
 */
#include "datastruct/gloamcrest.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "baselib/log.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace
{

// Raised before it is read, so the first project gets serial 1; it never falls, so a later project
// does not take over an earlier one's serial.
std::atomic<int> s_projectsCreated{0};
std::atomic<int> s_projectsAlive{0};
std::atomic<bool> s_playerMode{false};

/// Trees deeper than this are not followed further (no real tree comes near it; the walks
/// recurse once per level).
constexpr size_t kMaxTreeDepth = 1000;

void LogTooDeep()
{
    LogAt(eLogError, u"TGloamcrest: object tree deeper than %d levels, not followed further",
          static_cast<int>(kMaxTreeDepth));
}

// A function-local static, since the name lookups return references that have to outlive the call.
const TUTF8String& GameName()
{
    static const TUTF8String name("Game");
    return name;
}

const TUTF8String& GameZorName()
{
    static const TUTF8String name("eGame");
    return name;
}

const TUTF8String& EmptyName()
{
    static const TUTF8String name;
    return name;
}

bool Contains(const std::vector<TObjId>& ids, const TObjId& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Target comes first so that all links to one object lie side by side, which lets GetLinkSources
// find them by target alone. Source and field only break ties: with targets A < B, any link to A
// sorts before any link to B, whatever their sources.
bool TLinkRef::operator<(const TLinkRef& other) const
{
    if (!(target == other.target))
        return target < other.target;
    if (!(source == other.source))
        return source < other.source;
    return field < other.field;
}

// Applies to every project of the process. In player mode the back-link index is not kept, so
// links made during that time are absent from it if the mode is switched off later.
void SetPlayerMode(bool playerMode)
{
    s_playerMode = playerMode;
}

bool IsPlayerMode()
{
    return s_playerMode;
}

// ---------------------------------------------------------------------------
// Lifetime and schema registration

TGloamcrest::TGloamcrest(TTypeGroup* gameTypeGroup, int dataVersion)
    : m_iSerial(++s_projectsCreated), m_iDataVersion(dataVersion), m_pGameTypeGroup(gameTypeGroup)
{
    ++s_projectsAlive;
    // The two placeholder objects belong to no table; the project holds them until its destructor
    // releases them.
    m_pEmptyObject = new TGloamcrestObject(this);
    m_pAnyObject = new TGloamcrestObject(true, this);
}

TGloamcrest::~TGloamcrest()
{
    // Empties the tables and the game object while the project is still whole, so nothing has to
    // be looked up in half-destroyed members.
    PrepareLoad();
    // PrepareLoad lowered the flag on its way out; it is raised again so that RemoveObject refuses
    // any call made while the tables are destroyed.
    m_bClearing = true;
    // Each table's destructor clears it again; nothing is left to clear by now.
    m_tablesInAddOrder.clear();
    // The add-order list holds plain pointers to these tables, so it has to be emptied before
    // them.
    m_tables.clear();
    m_tableNames.clear();
    m_linkRefs.clear();
    // Handles that outlive the project keep empty shells that never look back at it.
    if (m_pMainObject)
        m_pMainObject->Delete(false, true);
    m_pMainObject = nullptr;
    m_pEmptyObject->Release();
    m_pAnyObject->Release();
    m_eNameMap.Clear();
    m_singularMap.Clear();
    m_pluralMap.Clear();
    m_bClearing = false;
    --s_projectsAlive;
    s_anyListRevision.fetch_add(1, std::memory_order_relaxed);
}

int TGloamcrest::GetProjectsAlive()
{
    return s_projectsAlive;
}

void TGloamcrest::ClearRegistries()
{
    ClearXMLNames();
    GetLookupTable().Free();
}

// Makes the empty slots that AddTable fills, so it has to run first: after a count of 3, AddTable
// accepts indices 0 to 2. Tables and names grow together because one index addresses both lists.
void TGloamcrest::SetTableCount(int count)
{
    QJ_ASSERT(m_tables.empty());
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        m_tables.emplace_back();
        m_tableNames.emplace_back();
    }
    m_tablesInAddOrder.reserve(m_tablesInAddOrder.size() + static_cast<size_t>(count));
}

// Fills one slot and registers the table's three names for lookup in both directions. The checks
// come before any change, so a refused call leaves the project as it was.
bool TGloamcrest::AddTable(int xmlId, int index, const wxString& eName, const wxString& singular,
                           const wxString& plural, TTypeGroup* typeGroup, int savedObjectField, bool flag)
{
    // A negative index would index before the list as surely as a large one beyond it.
    const bool inRange = index >= 0 && index < GetTableCount();
    Assert(inRange, "identifier < (int) Tables.size()", __FILE__, __LINE__);
    if (!inRange)
        return false;
    // A filled slot is never replaced: the add-order list and callers of GetTable hold plain
    // pointers to the table in it.
    if (m_tables[index]) {
        QJ_ASSERT(false);
        LogAt(eLogError, u"TGloamcrest::AddTable: table '%s' (id: %d) already exists", eName, index);
        return false;
    }
    m_tables[index] =
        std::make_unique<TTable>(this, xmlId, index, eName, m_iSerial, typeGroup, savedObjectField, flag);
    // Clearing and the work on temporary data follow this list, so they run in order of
    // registration and not of index.
    m_tablesInAddOrder.push_back(m_tables[index].get());
    m_eNameMap.Set(eName, index);
    m_singularMap.Set(singular, index);
    m_pluralMap.Set(plural, index);
    // The maps lead from name to index, this record from index to name. It sits behind a pointer,
    // so references returned by NameOf do not depend on where the list keeps its elements.
    auto names = std::make_unique<TTableNames>();
    names->eName = TUTF8String(eName);
    names->singular = TUTF8String(singular);
    names->plural = TUTF8String(plural);
    m_tableNames[index] = std::move(names);
    return true;
}

// Meant for the time after the last AddTable: a slot that SetTableCount made and nobody filled is
// still null and trips the assertion.
void TGloamcrest::CheckTables() const
{
    for (const auto& table : m_tables)
        Assert(table != nullptr, "*node != NULL", __FILE__, __LINE__);
    for (const TTable* table : m_tablesInAddOrder)
        Assert(table != nullptr, "*node != NULL", __FILE__, __LINE__);
}

// Starts an empty project. The game object is made on the first call only; later calls reuse it
// and PrepareLoad empties it together with the tables, whose registrations stay.
bool TGloamcrest::CreateMainObject()
{
    if (!m_pMainObject)
        m_pMainObject = new TGloamcrestObject(kGameObjectNumber, kGameObjectNumber, kGameTable, this,
                                              m_pGameTypeGroup);
    PrepareLoad();
    m_strFileName.clear();
    m_bModified = false;
    return true;
}

// ---------------------------------------------------------------------------
// Tables and names

bool TGloamcrest::GetTable(int index, TTable*& out) const
{
    // Leaves out untouched when there is no such table.
    TTable* table = GetTable(index);
    if (!table)
        return false;
    out = table;
    return true;
}

TTable* TGloamcrest::GetTable(int index) const
{
    // An index outside the slots and a slot not yet filled both give null, so callers have a
    // single case to test.
    if (index < 0 || index >= GetTableCount())
        return nullptr;
    return m_tables[index].get();
}

TTable* TGloamcrest::TableOf(const TObjId& id) const
{
    return GetTable(id.GetTable());
}

// Translates a table's XML id, which is independent of its slot index, by a linear search that
// passes over unfilled slots.
int TGloamcrest::GetTableIndex(int xmlId, bool log) const
{
    for (const auto& table : m_tables)
        if (table && table->GetXmlId() == xmlId)
            return table->GetIndex();
    if (log)
        LogAt(eLogWarning, u"Invalid table description: %d", xmlId);
    return kTableIdInvalid;
}

int TGloamcrest::LookupName(const THashTable<int, std::u16string>& map, const wxString& name,
                            const char16_t* game, const char16_t* message, bool log) const
{
    // The game object has no table and so no entry in the maps; its name has to be answered before
    // they are searched.
    if (name == game)
        return kTableIdGame;
    int index = kTableIdInvalid;
    if (map.Find(name, index))
        return index;
    if (log)
        LogAt(eLogWarning, message, name);
    return kTableIdInvalid;
}

int TGloamcrest::GetTableIdByPluralName(const wxString& name, bool log) const
{
    return LookupName(m_pluralMap, name, u"Game", u"Invalid table name (plural): %s", log);
}

int TGloamcrest::GetTableIdBySingularName(const wxString& name, bool log) const
{
    return LookupName(m_singularMap, name, u"Game", u"Invalid table name (singular): %s", log);
}

int TGloamcrest::GetTableIdByZorName(const wxString& name, bool log) const
{
    return LookupName(m_eNameMap, name, u"eGame", u"Invalid table name (zor): %s", log);
}

// Shared by the three name getters, which pass the member to read and the game object's own name.
// The log flag governs only the log line: an invalid index trips the assertion either way and
// yields a lasting empty name, so the returned reference is valid.
const TUTF8String& TGloamcrest::NameOf(int index, const TUTF8String TTableNames::*member, const TUTF8String& game,
                                       bool log) const
{
    if (index == kGameTable)
        return game;
    if (index >= 0 && index < static_cast<int>(m_tableNames.size()) && m_tableNames[index])
        return (*m_tableNames[index]).*member;
    if (log)
        LogAt(eLogWarning, u"Invalid identifier: %d", index);
    QJ_ASSERT(false);
    return EmptyName();
}

const TUTF8String& TGloamcrest::GetTablePluralName(int index, bool log) const
{
    return NameOf(index, &TTableNames::plural, GameName(), log);
}

const TUTF8String& TGloamcrest::GetTableSingularName(int index, bool log) const
{
    return NameOf(index, &TTableNames::singular, GameName(), log);
}

const TUTF8String& TGloamcrest::GetTableZorName(int index, bool log) const
{
    return NameOf(index, &TTableNames::eName, GameZorName(), log);
}

// On failure xmlId keeps its old value, so test the returned pointer before using it.
TTypeGroup* TGloamcrest::GetTypeGroup(int index, int& xmlId) const
{
    const TTable* table = GetTable(index);
    if (!table) {
        LogAt(eLogError, u"catastrophic error TGloamcrest::GetTypeGroup");
        return nullptr;
    }
    xmlId = table->GetXmlId();
    return table->GetTypeGroup();
}

int TGloamcrest::GetTableObjectCount(int index) const
{
    const TTable* table = GetTable(index);
    // A missing table answers -1, which keeps it distinct from a table holding 0 objects.
    return table ? table->GetCount() : -1;
}

// ---------------------------------------------------------------------------
// Objects

TGloamcrestObject* TGloamcrest::FindObjectOutsideTables(const TObjId& id) const
{
    // The game object sits in no table, so it is compared first. The result is a plain pointer
    // that holds no reference; wrap it in a TZorObjRef if it must survive a removal.
    if (m_pMainObject && id == m_pMainObject->GetId())
        return m_pMainObject;
    const TTable* table = TableOf(id);
    return table ? table->FindObject(id) : nullptr;
}

bool TGloamcrest::GetObject(const TObjId& id, TZorObjRef& out, bool logMissing) const
{
    if (m_pMainObject && id == m_pMainObject->GetId()) {
        out.Assign(m_pMainObject);
        return true;
    }
    const TTable* table = TableOf(id);
    // The table expects the opposite flag. When the id names no table at all, the result is false
    // without a log line, whatever logMissing says.
    return table && table->GetObject(id, out, !logMissing);
}

// Needs CreateMainObject to have run.
TZorObjRef TGloamcrest::GetMainObject() const
{
    Assert(m_pMainObject != nullptr, "MainObject != NULL", __FILE__, __LINE__);
    return TZorObjRef(m_pMainObject);
}

TZorObjRef TGloamcrest::GetEmptyObject() const
{
    return TZorObjRef(m_pEmptyObject);
}

TZorObjRef TGloamcrest::GetAnyObject() const
{
    Assert(m_pAnyObject != nullptr, "AnyObject != NULL", __FILE__, __LINE__);
    return TZorObjRef(m_pAnyObject);
}

// False means that there is no such table; an existing table without objects still gives true.
bool TGloamcrest::GetObjects(int index, TZorObjList& out, bool sortByOrder) const
{
    const TTable* table = GetTable(index);
    if (!table)
        return false;
    table->GetObjects(out, sortByOrder);
    return true;
}

bool TGloamcrest::FindObjectByName(const wxString& name, int index, TZorObjRef& out) const
{
    TTable* table = GetTable(index);
    return table && table->FindObjectByName(name, out);
}

TZorObjRef TGloamcrest::CreateObject(int index, const TZorObjRef& parent, int parentField,
                                     std::optional<int> listOrder)
{
    SetModified(true);
    TTable* table = GetTable(index);
    if (!table)
        return TZorObjRef();
    return TZorObjRef(table->CreateObject(parent.GetPtr(), parentField, true, listOrder));
}

// The new object is tied to the saved object's id, the same key GetActiveObject searches by. No
// modified mark is set here, unlike in CreateObject.
TZorObjRef TGloamcrest::CreateActiveObject(int index, const TZorObjRef& savedObject)
{
    TTable* table = GetTable(index);
    if (!table)
        return TZorObjRef();
    return TZorObjRef(table->CreateActiveObject(savedObject.GetId()));
}

TZorObjRef TGloamcrest::GetActiveObject(int index, const TObjId& savedObject) const
{
    const TTable* table = GetTable(index);
    if (!table)
        return TZorObjRef();
    return TZorObjRef(table->GetActiveObject(savedObject));
}

// Copies source with its whole tree below newParent. The project is marked as modified only when a
// copy was made; otherwise the returned handle is empty.
TZorObjRef TGloamcrest::DuplicateObject(const TZorObjRef& source, const TZorObjRef& newParent, int parentField)
{
    Assert(!source.IsEmpty() && !newParent.IsEmpty(), "srcObject != NULL && parent != NULL", __FILE__, __LINE__);
    if (source.IsEmpty() || newParent.IsEmpty())
        return TZorObjRef();
    std::set<TObjId> visited;
    TGloamcrestObject* copy = Duplicate(source.GetPtr(), newParent.GetPtr(), parentField, false, 0, visited);
    if (copy)
        SetModified(true);
    return TZorObjRef(copy);
}

// Copies one object, then calls itself for the children with the new copy as their parent. The top
// copy keeps the order the table gave it, while descendants take over their source's order so that
// siblings stay in sequence.
TGloamcrestObject* TGloamcrest::Duplicate(TGloamcrestObject* source, TGloamcrestObject* newParent, int parentField,
                                          bool keepOrder, size_t depth, std::set<TObjId>& visited)
{
    TTable* table = TableOf(source->GetId());
    if (!table)
        return nullptr;
    // A parent-link cycle, or a copy made under its own source, would otherwise copy forever:
    // every source and every copy is visited once.
    visited.insert(source->GetId());
    // The handle keeps the new object referenced while its values and children are copied.
    TZorObjRef copy(table->CreateObject(newParent, parentField, false));
    if (copy.IsEmpty())
        return nullptr;
    visited.insert(copy.GetId());
    if (keepOrder)
        copy.GetPtr()->SetOrder(source->GetOrder());
    copy.GetPtr()->CopyFrom(source, true, nullptr);

    TZorObjList children;
    // Read after the copy was made, so when A is duplicated below A itself, the new copy B can
    // turn up among A's children. B is already in visited and is passed over, which ends the
    // recursion.
    source->GetChildren(children);
    // The top object has depth 0, so one at depth 999 is still copied but its children are not: a
    // copied tree has at most 1000 levels.
    if (!children.empty() && depth + 1 >= kMaxTreeDepth) {
        LogTooDeep();
        return copy.GetPtr();
    }
    // Each child is attached through the same link field that held it in the source.
    for (TGloamcrestObject* child : children)
        if (!visited.contains(child->GetId()))
            Duplicate(child, copy.GetPtr(), child->GetParentField(), true, depth + 1, visited);
    // The table keeps the object alive after this handle lets go.
    return copy.GetPtr();
}

// Modes are 0 up, 1 down, 2 to the top and 3 to the bottom. An object without a parent is not
// moved, and the project counts as modified only if the table reports a move.
bool TGloamcrest::MoveObject(const TZorObjRef& obj, int mode)
{
    if (obj.IsEmpty() || mode < 0 || mode > 3)
        return false;
    TGloamcrestObject* object = obj.GetPtr();
    if (object->GetParentId().IsEmpty())
        return false;
    TTable* table = TableOf(object->GetId());
    if (!table) {
        QJ_ASSERT(false);
        return false;
    }
    bool moved = false;
    switch (mode) {
    case 0:
        moved = table->MoveUp(object);
        break;
    case 1:
        moved = table->MoveDown(object);
        break;
    case 2:
        moved = table->MoveToTop(object);
        break;
    // Only mode 3 arrives here, since the range check has turned away everything else.
    default:
        moved = table->MoveToBottom(object);
        break;
    }
    if (moved)
        SetModified(true);
    return moved;
}

// Removes an object by way of its parent when it has one, otherwise by deleting its tree directly.
// Refused while the project is being emptied, when the tables drop their objects themselves.
bool TGloamcrest::RemoveObject(TGloamcrestObject* obj)
{
    Assert(obj != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!obj || obj->IsEmpty() || m_bClearing)
        return false;
    SetModified(true);
    // Taking the parent's link away is what deletes the object. A plain link field is cleared
    // whatever it points to, so the object's parent field must name the field that really holds
    // it.
    if (TGloamcrestObject* parent = FindObject(obj->GetParentId()); parent && !parent->IsEmpty())
        return parent->GetDataGroup()->RemoveLink(obj->GetParentField(), obj->GetId(), false);
    // The game object is never removed.
    if (obj->GetId().GetTable() == kGameTable)
        return false;
    if (TableOf(obj->GetId()))
        return DeleteObjectTree(obj);
    QJ_ASSERT(false);
    return false;
}

// Deletes the children first, each through RemoveObject, which leads back here one level deeper,
// and then the object itself. Only parent links are followed; objects reached through ordinary
// links stay.
bool TGloamcrest::DeleteObjectTree(TGloamcrestObject* obj)
{
    Assert(obj != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!obj || obj->IsEmpty())
        return false;
    // A copy, because the removals below can leave obj empty while its table is still looked up by
    // this id at the end.
    const TObjId id = obj->GetId();
    // A cycle of parent links comes back to an object whose tree is being deleted already.
    if (Contains(m_deleting, id))
        return false;
    // Every nested deletion adds one id, so the size of this list is the current depth of the
    // recursion.
    if (m_deleting.size() >= kMaxTreeDepth) {
        LogTooDeep();
        return false;
    }
    // The table's reference may go while the children are removed; this one keeps obj alive.
    const TZorObjRef hold(obj);
    m_deleting.push_back(id);

    TDataGroup* data = obj->GetDataGroup();
    const TTypeGroup* typeGroup = data->GetTypeGroup();
    // A link counts only if its target can still be found, so links to objects already gone are
    // skipped and not removed again.
    auto resolves = [this](const TLink& link) {
        return link.IsParentLink() && !link.GetId().IsEmpty() && FindObject(link.GetId()) != nullptr;
    };
    for (size_t i = 0; typeGroup && i < typeGroup->GetTypes().size(); ++i) {
        const TType& type = *typeGroup->GetTypes()[i];
        if (obj->IsEmpty())
            break;
        void* value = data->GetValueAddress(type);
        if (!value)
            continue;
        if (type.GetValueType() == eValueLink) {
            // Copied because the removal clears the link in its stored place.
            const TLink link = ValueAsLink(value);
            if (resolves(link))
                RemoveObject(FindObject(link.GetId()));
        } else if (type.GetValueType() == eValueLinkList) {
            // Each removal changes the list; the walk starts again from its beginning.
            bool removed = true;
            while (removed && !obj->IsEmpty()) {
                removed = false;
                // Walks a copy, since a removal edits the stored list. With parent links a and b
                // and an ordinary link c, the first pass removes a, the second b, and the third
                // finds nothing to remove and ends the loop with c still listed.
                const TLinkList links = ValueAsLinkList(value);
                for (const TLink& link : links) {
                    if (resolves(link) && RemoveObject(FindObject(link.GetId()))) {
                        removed = true;
                        break;
                    }
                }
            }
        }
    }
    // Must match the push above; an id left behind would make a later deletion of that object look
    // like a cycle.
    m_deleting.pop_back();

    TTable* table = TableOf(id);
    if (!table) {
        QJ_ASSERT(false);
        return false;
    }
    return table->RemoveObject(obj);
}

// ---------------------------------------------------------------------------
// File name, project type and revision

void TGloamcrest::SetFileName(const wxString& fileName)
{
    // An empty name clears the current file name but leaves the last one in place.
    if (!fileName.empty())
        m_strLastFileName = fileName;
    m_strFileName = fileName;
}

// Accepts only types 0 and 1, and never the step from 1 back to 0. Setting the current type again
// succeeds and marks the ids once more.
bool TGloamcrest::ChangeProjectType(int projectType)
{
    if (projectType != 0 && projectType != 1)
        return false;
    if (projectType == 0 && m_iProjectType == 1)
        return false;
    m_iProjectType = projectType;
    MarkVersionedIds();
    return true;
}

void TGloamcrest::MarkVersionedIds()
{
    for (const auto& table : m_tables)
        if (table)
            table->MarkVersionedId();
}

void TGloamcrest::NextRevision()
{
    // Zero and negative revisions both lead to 1, so -1 becomes 1 while 4 becomes 5.
    m_iRevision = m_iRevision <= 0 ? 1 : m_iRevision + 1;
}

// ---------------------------------------------------------------------------
// Back-link index

void TGloamcrest::AddLinkRef(const TObjId& source, const TObjId& target, int field, bool sorted)
{
    if (IsPlayerMode())
        return;
    const TLinkRef ref{source, target, field};
    // The unsorted way is a quick append for bulk filling and checks for no duplicates; SortLinks
    // has to follow before the index is searched as a whole. Appending to an empty list leaves it
    // sorted anyway.
    if (!sorted || m_linkRefs.empty()) {
        m_linkRefs.push_back(ref);
        return;
    }
    auto it = std::lower_bound(m_linkRefs.begin(), m_linkRefs.end(), ref);
    // The same source, target and field may stand in the sorted index only once; a second entry is
    // refused.
    if (it != m_linkRefs.end() && *it == ref) {
        QJ_ASSERT(false);
        return;
    }
    m_linkRefs.insert(it, ref);
}

bool TGloamcrest::RemoveLinkRef(const TObjId& source, const TObjId& target, int field)
{
    // Nothing was recorded in player mode, so there is nothing to miss and the removal counts as
    // done.
    if (IsPlayerMode())
        return true;
    const TLinkRef ref{source, target, field};
    // A negative count means that the whole list is sorted. Otherwise only that many leading
    // entries are, and the binary search must stop there: with a count of 100 and 130 entries it
    // looks at the first 100. The minimum keeps the end inside a list shorter than the count.
    const auto last =
        m_iSortedLinkCount < 0
            ? m_linkRefs.end()
            : m_linkRefs.begin() + std::min<std::ptrdiff_t>(m_iSortedLinkCount,
                                                            static_cast<std::ptrdiff_t>(m_linkRefs.size()));
    auto it = std::lower_bound(m_linkRefs.begin(), last, ref);
    if (it == last || !(*it == ref)) {
        QJ_ASSERT(false);
        return false;
    }
    m_linkRefs.erase(it);
    // The erased entry came from the sorted front, which is now one shorter; -1 stays as it is.
    if (m_iSortedLinkCount > 0)
        --m_iSortedLinkCount;
    return true;
}

// Appends to out without clearing it and returns how many entries were added. The whole index must
// be sorted: with targets A, B, B, C a search for B lands on the second entry and adds two.
int TGloamcrest::GetLinkSources(const TObjId& target, std::vector<TLinkRef>& out) const
{
    if (IsPlayerMode())
        return 0;
    auto first = std::lower_bound(m_linkRefs.begin(), m_linkRefs.end(), target,
                                  [](const TLinkRef& ref, const TObjId& id) { return ref.target < id; });
    int count = 0;
    for (auto it = first; it != m_linkRefs.end() && it->target == target; ++it, ++count)
        out.push_back(*it);
    return count;
}

void TGloamcrest::SortLinks()
{
    std::stable_sort(m_linkRefs.begin(), m_linkRefs.end());
    // -1 stands for a fully sorted list, so RemoveLinkRef searches all of it again.
    m_iSortedLinkCount = -1;
}

// ---------------------------------------------------------------------------
// Support of the readers

void TGloamcrest::PrepareLoad()
{
    // Makes RemoveObject refuse calls until the end of this method, so emptying a table cannot
    // start deleting object trees through their links.
    m_bClearing = true;
    Assert(m_mappedIds.empty(), "MappedIds.empty()", __FILE__, __LINE__);
    Assert(m_tempParentLinkRefs.empty(), "TempParentLinkRefs.empty()", __FILE__, __LINE__);
    // What an interrupted read or paste left behind must not reach the next one.
    m_mappedIds.clear();
    m_tempParentLinkRefs.clear();
    if (m_pMainObject && m_pMainObject->GetDataGroup())
        m_pMainObject->GetDataGroup()->Clear();
    for (TTable* table : m_tablesInAddOrder)
        table->Clear();
    m_linkRefs.clear();
    m_iSortedLinkCount = -1;
    m_bClearing = false;
}

// Returns the project to an empty state after a read that is given up, with the type and revision
// passed in.
void TGloamcrest::DiscardRead(int fileVersion, int projectType, int revision)
{
    // The types may still be laid out for the file's version; they are defined anew for the
    // project's own version and the temporary blocks are freed. A version of -1 skips this step.
    if (fileVersion != -1 && fileVersion != GetDataVersion()) {
        DefineTypes(GetDataVersion());
        FreeTempData();
    }
    // Has to be empty before PrepareLoad, which asserts that no parent records are left.
    m_tempParentLinkRefs.clear();
    if (m_pMainObject && m_pMainObject->GetDataGroup() && m_pMainObject->GetDataGroup()->GetTypeGroup())
        m_pMainObject->GetDataGroup()->GetTypeGroup()->CollectFields(false, false, false);
    PrepareLoad();
    // ChangeProjectType would refuse to go from 1 back to 0.
    SetProjectType(projectType);
    SetRevision(revision);
}

void TGloamcrest::AddTempParentRef(const TTempParentRef& ref)
{
    static_assert(sizeof(TTempParentRef) == 11, "a parent-link record grew");
    std::vector<TTempParentRef>& refs = m_tempParentLinkRefs;
    // Grows by half plus 16 instead of leaving the step to the vector: from empty it asks for 16,
    // then 40, then 76 records. In a long list this leaves less unused room than doubling.
    if (refs.size() == refs.capacity())
        refs.reserve(refs.size() + refs.size() / 2 + 16);
    refs.push_back(ref);
}

// Notes one parent and child pair for SetupParents. The record keeps the field in 16 bits, so its
// id must not exceed 32767.
void TGloamcrest::AddTempParentLinkRef(const TObjId& parent, const TObjId& child, int field)
{
    AddTempParentRef(TTempParentRef{parent, child, static_cast<int16_t>(field), false});
}

// One record stands for every child of the field, so a long link list needs no record per child;
// SetupFieldParents later reads the children from the stored links.
void TGloamcrest::AddTempParentField(const TObjId& parent, int field)
{
    AddTempParentRef(TTempParentRef{parent, TObjId(), static_cast<int16_t>(field), true});
}

// Gives every object held by the field's parent links its parent. A missing holder, an unknown
// field or a field without storage ends the call silently.
void TGloamcrest::SetupFieldParents(const TObjId& parent, int16_t field)
{
    TGloamcrestObject* holder = FindObject(parent);
    TDataGroup* data = holder ? holder->GetDataGroup() : nullptr;
    const TTypeGroup* group = data ? data->GetTypeGroup() : nullptr;
    const TType* type = group ? group->FindType(field) : nullptr;
    const void* address = type ? data->GetValueAddress(*type) : nullptr;
    if (!address)
        return;
    auto adopt = [this, &parent, field](const TLink& link) {
        if (!link.IsParentLink() || link.GetId().IsEmpty())
            return;
        // A link may name an object that was not loaded; it is left alone.
        if (TGloamcrestObject* child = FindObject(link.GetId()))
            child->SetParentId(parent, field);
    };
    if (type->GetValueType() == eValueLink) {
        const TLink& link = *static_cast<const TLink*>(address);
        if (!link.IsAny())
            adopt(link);
    } else if (type->GetValueType() == eValueLinkList) {
        for (const TLink& link : *static_cast<const TLinkList*>(address))
            adopt(link);
    }
}

// Needs all objects to be in their tables, because records are resolved by id and a child not
// found is skipped for good: the records are dropped at the end.
void TGloamcrest::SetupParents()
{
    for (const TTempParentRef& ref : m_tempParentLinkRefs) {
        // Copies: the packed members are not aligned for references.
        const TObjId parent = ref.parent;
        const TObjId child = ref.child;
        const int16_t field = ref.field;
        if (ref.wholeField)
            SetupFieldParents(parent, field);
        else if (TGloamcrestObject* object = FindObject(child))
            object->SetParentId(parent, field);
    }
    // One record per child of a whole project: their room goes with them.
    std::vector<TTempParentRef>().swap(m_tempParentLinkRefs);
}

// Gives the game object a temporary block and asks only those tables whose type group is marked
// t_DATAANDSAVEGAME to do the same for their objects.
void TGloamcrest::PrepareTempData()
{
    if (m_pMainObject && m_pMainObject->GetDataGroup())
        m_pMainObject->GetDataGroup()->AllocTempData();
    for (TTable* table : m_tablesInAddOrder)
        if (table->GetTypeGroup() && table->GetTypeGroup()->GetSavegame() == t_DATAANDSAVEGAME)
            table->PrepareTempData();
}

void TGloamcrest::FreeTempData()
{
    if (m_pMainObject && m_pMainObject->GetDataGroup())
        m_pMainObject->GetDataGroup()->FreeTempData();
    // Goes through every table without looking at its type group, whose definition may have
    // changed since the blocks were made.
    for (TTable* table : m_tablesInAddOrder)
        table->FreeTempData();
}

void TGloamcrest::ClearSavegameTable(int index)
{
    TTable* table = GetTable(index);
    if (!table) {
        QJ_ASSERT(false);
        return;
    }
    // The table itself decides whether it is emptied, so a call for another kind of table is
    // allowed.
    table->ClearIfSavegameTable();
}

void TGloamcrest::ClearSavegameTables()
{
    for (TTable* table : m_tablesInAddOrder)
        table->ClearIfSavegameTable();
}

// ---------------------------------------------------------------------------
// Paste translation

TObjId TGloamcrest::MapId(const TObjId& oldId) const
{
    // The binary search relies on the entries being sorted by old id. With old ids A and C, a
    // search for B stops at C, fails the comparison below and gives the empty id, which is how
    // callers recognise an object without a translation.
    auto it = std::lower_bound(m_mappedIds.begin(), m_mappedIds.end(), oldId,
                               [](const TMappedId& entry, const TObjId& id) { return entry.oldId < id; });
    if (it != m_mappedIds.end() && it->oldId == oldId)
        return it->newId;
    return TObjId();
}
