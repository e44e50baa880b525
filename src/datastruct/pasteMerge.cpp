// Pasting objects into a project and merging a second copy of a project back
// into the first. Both give the objects they bring in new numbers and record
// every old -> new id in the project's translation, which is applied to the
// links of the new objects at the end.

#include "datastruct/pasteMerge.h"

#include <algorithm>

#include "baselib/log.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace
{

/// The game schema's Texts and TextLanguages tables, whose rows are ordered by their numbers.
constexpr int kTextsTableIndex = 14;
constexpr int kTextLanguagesTableIndex = 19;
/// The value type code without storage or value.
constexpr int kValueTypeNone = 5;

void SortMappedIds(std::vector<TMappedId>& ids)
{
    std::stable_sort(ids.begin(), ids.end(),
                     [](const TMappedId& a, const TMappedId& b) { return a.oldId < b.oldId; });
}

bool IsChangedSince(const TGloamcrestObject* obj, int revision)
{
    return obj && !obj->IsEmpty() && obj->GetLastModified() >= revision;
}

/// Selects the fields two projects are compared by (project data, data block only).
void CollectCompareFields(const TGloamcrest& project)
{
    if (TTypeGroup* game = project.GetGameTypeGroup())
        game->CollectFields(false, false, true);
    for (TTable* table : project.GetTablesInAddOrder())
        if (table->GetTypeGroup())
            table->GetTypeGroup()->CollectFields(false, false, true);
}

/// The differences of own against other over the selected fields.
std::vector<TFieldDiff> Differences(TGloamcrestObject* own, const TGloamcrestObject* other)
{
    std::vector<TFieldDiff> diffs;
    TDataGroup* ownData = own->GetDataGroup();
    const TDataGroup* otherData = other->GetDataGroup();
    if (!ownData || !otherData)
        return diffs;
    ownData->ProcessFields(eFieldsDiff, nullptr, otherData, &diffs);
    // Text lists (and fields of code 5) never compare equal as values; a merge counts real
    // differences only, or every text row changed on both sides would conflict.
    const TTypeGroup* group = ownData->GetTypeGroup();
    std::erase_if(diffs, [&](const TFieldDiff& diff) {
        const TType* type = diff.fieldId < 0 || !group ? nullptr : group->FindType(diff.fieldId);
        if (!type)
            return false;
        if (type->GetValueType() == kValueTypeNone)
            return true;
        if (type->GetValueType() != eValueTextList)
            return false;
        const void* a = ownData->GetValueAddress(*type);
        const void* b = otherData->GetValueAddress(*type);
        return a && b && *static_cast<const TTextList*>(a) == *static_cast<const TTextList*>(b);
    });
    return diffs;
}

void RecordConflict(TMergeState& state, TGloamcrestObject* own, TGloamcrestObject* other,
                    std::vector<TFieldDiff>&& diffs)
{
    state.own.Assign(own);
    state.other.Assign(other);
    state.differences = std::move(diffs);
    state.otherIsNewer = other->GetLastModified() > own->GetLastModified();
}

/// A parent link of a new object is kept only to an object whose parent it is: a copy must never
/// own, and so delete with itself, the children of the object it was copied from.
void DropForeignParentLinks(const TGloamcrest& project, TGloamcrestObject& obj)
{
    TDataGroup* data = obj.GetDataGroup();
    const TTypeGroup* group = data ? data->GetTypeGroup() : nullptr;
    if (!group)
        return;
    auto foreign = [&](const TLink& link) {
        if (!link.IsParentLink())
            return false;
        const TGloamcrestObject* child = project.FindObject(link.GetId());
        return child && !(child->GetParentId() == obj.GetId());
    };
    // Parent links are not in the back-link index, and dropping one here must not delete its target:
    // the stored values are changed directly.
    for (const auto& type : group->GetTypes()) {
        void* value = data->GetValueAddress(*type);
        if (!value)
            continue;
        if (type->GetValueType() == eValueLink) {
            TLink& link = ValueAsLink(value);
            if (foreign(link))
                link = TLink();
        } else if (type->GetValueType() == eValueLinkList) {
            std::erase_if(ValueAsLinkList(value), foreign);
        }
    }
}

/// The end of a paste or of a merge's import: every table places its new rows and translates their
/// links; then, with every parent id final, the copies let go of children that are not theirs.
void RemapNewObjects(TGloamcrest& project, const std::vector<TObjId>& placed)
{
    TZorObjList rows;
    for (int index = 0; index < project.GetTableCount(); ++index) {
        const TTable* table = project.GetTable(index);
        TGloamcrestObject* obj = nullptr;
        for (int i = table ? table->GetNewObjectsMark() : -1; i >= 0 && table->GetObjectAt(obj, unsigned(i));
             ++i)
            rows.Add(obj);
    }
    for (int index = 0; index < project.GetTableCount(); ++index)
        if (TTable* table = project.GetTable(index))
            table->RemapNewObjectLinks(placed);
    for (TGloamcrestObject* obj : rows)
        if (!obj->IsEmpty())
            DropForeignParentLinks(project, *obj);
}

} // namespace

// ---------------------------------------------------------------------------
// Paste

void TGloamcrest::MarkNewObjects()
{
    m_placedClones.clear();
    for (const auto& table : m_tables)
        if (table)
            table->MarkNewObjects();
}

TZorObjRef TGloamcrest::CopyObject(const TZorObjRef& source, bool addToParent)
{
    if (source.IsEmpty()) {
        QJ_ASSERT(false);
        return TZorObjRef();
    }
    TGloamcrestObject* src = source.GetPtr();
    TTable* table = TableOf(src->GetId());
    if (!table) {
        QJ_ASSERT(false);
        return TZorObjRef();
    }
    const int mark = table->GetNewObjectsMark();
    TZorObjRef copy(table->InsertObject(src->GetId(), src->GetOrder()));
    if (copy.IsEmpty())
        return TZorObjRef();
    // A copy that keeps a number below the paste's first new row would push an existing row into
    // the range the paste's end treats as new.
    unsigned position = 0;
    if (mark >= 0 && table->FindIndex(copy.GetId(), position) && static_cast<int>(position) < mark)
        table->SetNewObjectsMark(mark + 1);

    TGloamcrestObject* obj = copy.GetPtr();
    obj->SetParentId(src->GetParentId(), src->GetParentField());
    obj->GetDataGroup()->CopyFrom(*src->GetDataGroup(), true, nullptr);
    obj->SetName(src->GetName());
    if (addToParent) {
        TGloamcrestObject* parent = FindObject(obj->GetParentId());
        if (!parent || parent->IsEmpty())
            QJ_ASSERT(false);
        else
            parent->GetDataGroup()->AddChildLink(obj->GetParentField(), obj->GetId(), false);
    }
    return copy;
}

TGloamcrestObject* TGloamcrest::CloneObject(TGloamcrestObject* source, const TObjId& newParent,
                                            int parentField)
{
    Assert(source != nullptr, "srcObj != NULL", __FILE__, __LINE__);
    if (!source || source->IsEmpty()) {
        QJ_ASSERT(false);
        return nullptr;
    }
    TTable* table = TableOf(source->GetId());
    if (!table) {
        QJ_ASSERT(false);
        return nullptr;
    }
    TGloamcrestObject* clone = table->CloneObject(source, newParent, parentField);
    if (!clone)
        return nullptr;
    m_mappedIds.push_back(TMappedId{source->GetId(), clone->GetId()});
    if (!newParent.IsEmpty())
        m_placedClones.push_back(clone->GetId());
    return clone;
}

TZorObjRef TGloamcrest::CloneObject(const TZorObjRef& source, const TObjId& newParent, int parentField)
{
    if (source.IsEmpty()) {
        QJ_ASSERT(false);
        return TZorObjRef();
    }
    return TZorObjRef(CloneObject(source.GetPtr(), newParent, parentField));
}

void TGloamcrest::ApplyMappedIds()
{
    SortMappedIds(m_mappedIds);
    std::sort(m_placedClones.begin(), m_placedClones.end());
    RemapNewObjects(*this, m_placedClones);
    m_mappedIds.clear();
    m_placedClones.clear();
}

TGloamcrestObject* TGloamcrest::InsertObject(int index, const TObjId& id, int order)
{
    TTable* table = GetTable(index);
    return table ? table->InsertObject(id, order) : nullptr;
}

void TTable::RemapNewObjectLinks(const std::vector<TObjId>& placed)
{
    if (m_iNewObjectsMark < 0 || !m_pOwner) {
        m_iNewObjectsMark = -1;
        return;
    }
    // Held while they are linked: linking into a parent's field may replace (and delete) what the
    // field held before.
    TZorObjList rows;
    for (size_t i = static_cast<size_t>(m_iNewObjectsMark); i < m_objects.size(); ++i)
        rows.Add(m_objects[i]);

    for (TGloamcrestObject* obj : rows) {
        if (obj->IsEmpty())
            continue;
        const TObjId parentId = obj->GetParentId();
        const int field = obj->GetParentField();
        // A row placed under a parent of this project keeps it, even when a copied object had its id.
        const bool keepsParent = std::binary_search(placed.begin(), placed.end(), obj->GetId());
        const TObjId mappedParent = parentId.IsEmpty() || keepsParent ? TObjId() : m_pOwner->MapId(parentId);
        if (!mappedParent.IsEmpty()) {
            // The parent was copied too; its copy holds the link to this row.
            obj->SetParentId(mappedParent, field);
        } else if (!parentId.IsEmpty()) {
            TGloamcrestObject* parent = m_pOwner->FindObject(parentId);
            if (!parent || parent->IsEmpty()) {
                QJ_ASSERT(false);
            } else {
                if (parent->GetFieldType(field) == eValueLinkList && obj->GetOrder() == -1) {
                    Assert(!obj->GetDataGroup()->IsOrderContainsPosition(),
                           "!(*node)->Data->IsOrderContainsPosition()", __FILE__, __LINE__);
                    obj->SetOrder(parent->GetMaxOrder(field) + 1);
                }
                // A row linked already (a copy added to its parent) is not listed twice.
                if (!parent->HasLinkTo(field, obj))
                    parent->GetDataGroup()->AddChildLink(field, obj->GetId(), false);
            }
        }
        if (!obj->IsEmpty())
            obj->GetDataGroup()->RemapLinks();
    }
    m_iNewObjectsMark = -1;
}

// ---------------------------------------------------------------------------
// Merge

void TTable::ImportNewObjects(const TTable& other)
{
    const TGloamcrest* otherProject = other.GetOwner();
    if (!m_pOwner || !otherProject)
        return;
    // A snapshot: the other table may be this one, which grows meanwhile.
    TZorObjList sources;
    for (TGloamcrestObject* obj : other.m_objects)
        if (!obj->IsEmpty() && obj->GetId().GetNumber() > other.GetVersionedId())
            sources.Add(obj);

    for (TGloamcrestObject* p : sources) {
        const TObjId parentId = p->GetParentId();
        const int parentField = p->GetParentField();
        const TTable* parentTable = m_pOwner->GetTable(parentId.GetTable());
        const bool parentIsNew = parentTable && parentTable->GetVersionedId() < parentId.GetNumber();
        if (parentIsNew || parentId.IsEmpty()) {
            // It keeps its parent id, which the id translation turns into the parent's copy.
            m_pOwner->CloneObject(p, TObjId(), -1);
            continue;
        }
        TGloamcrestObject* pasted = m_pOwner->CloneObject(p, parentId, parentField);
        if (!pasted)
            continue;
        Assert(pasted->GetOrder() == -1, "pastedObj->GetOrder() == -1", __FILE__, __LINE__);
        TGloamcrestObject* parent = otherProject->FindObject(parentId);
        Assert(parent != nullptr, "parent != NULL", __FILE__, __LINE__);
        if (parent && !parent->IsEmpty() && parent->GetFieldType(parentField) == eValueLinkList) {
            TZorObjList siblings;
            parent->GetLinksSorted(parentField, siblings);
            const auto it = std::find(siblings.begin(), siblings.end(), p);
            pasted->SetOrder(static_cast<int>(it - siblings.begin()));
            pasted->GetDataGroup()->SetOrderContainsPosition(true);
        } else {
            pasted->SetOrder(pasted->GetId().GetNumber());
        }
        Assert(pasted->GetOrder() != -1, "pastedObj->GetOrder() != -1", __FILE__, __LINE__);
    }
}

void TTable::RenumberSiblings(TGloamcrestObject* obj, const std::vector<TMappedId>& imported)
{
    Assert(obj != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!obj || !m_pOwner)
        return;
    const TObjId parentId = obj->GetParentId();
    for (const TMappedId& entry : imported)
        if (entry.oldId == parentId || entry.newId == parentId)
            return;
    TGloamcrestObject* parent = m_pOwner->FindObject(parentId);
    if (!parent || parent->IsEmpty()) {
        QJ_ASSERT(false);
        return;
    }
    const int field = obj->GetParentField();
    if (parent->GetFieldType(field) != eValueLinkList)
        return;
    if (m_iIndex == kTextsTableIndex || m_iIndex == kTextLanguagesTableIndex) {
        obj->SetOrder(obj->GetId().GetNumber());
        return;
    }

    TZorObjList siblings;
    parent->GetLinksSorted(field, siblings);
    std::vector<TGloamcrestObject*> placed;
    std::vector<TGloamcrestObject*> others;
    for (TGloamcrestObject* sibling : siblings)
        (sibling->GetDataGroup()->IsOrderContainsPosition() ? placed : others).push_back(sibling);
    for (size_t i = 0; i < others.size(); ++i)
        others[i]->SetOrder(static_cast<int>(i));
    // Each placed row takes its position; the others from that position on move one up.
    for (TGloamcrestObject* row : placed) {
        const int position = row->GetOrder();
        auto it = std::find_if(others.begin(), others.end(),
                               [position](const TGloamcrestObject* o) { return o->GetOrder() == position; });
        for (; it != others.end(); ++it)
            (*it)->SetOrder((*it)->GetOrder() + 1);
    }
    for (TGloamcrestObject* sibling : siblings)
        sibling->GetDataGroup()->SetOrderContainsPosition(false);
}

void TGloamcrest::GetModifiedObjects(TZorObjList& out) const
{
    out.Clear();
    if (IsChangedSince(m_pMainObject, m_iRevision))
        out.Add(m_pMainObject);
    for (const auto& table : m_tables) {
        TGloamcrestObject* obj = nullptr;
        for (unsigned i = 0; table && table->GetObjectAt(obj, i); ++i)
            if (obj->GetId().GetNumber() <= table->GetVersionedId() && IsChangedSince(obj, m_iRevision))
                out.Add(obj);
    }
}

int TGloamcrest::CountConflicts(const TGloamcrest& other) const
{
    const int branch = other.GetRevision();
    int count = IsChangedSince(m_pMainObject, branch) && IsChangedSince(other.m_pMainObject, branch) ? 1 : 0;
    for (int index = 0; index < GetTableCount() && index < other.GetTableCount(); ++index) {
        const TTable* own = GetTable(index);
        const TTable* theirs = other.GetTable(index);
        TGloamcrestObject* obj = nullptr;
        for (unsigned i = 0; own && theirs && own->GetObjectAt(obj, i); ++i)
            if (obj->GetId().GetNumber() <= theirs->GetVersionedId() && IsChangedSince(obj, branch) &&
                IsChangedSince(theirs->FindObject(obj->GetId()), branch))
                ++count;
    }
    return count;
}

void TGloamcrest::GetMissingObjects(const TGloamcrest& other, TZorObjList& out) const
{
    out.Clear();
    for (int index = 0; index < GetTableCount() && index < other.GetTableCount(); ++index) {
        const TTable* own = GetTable(index);
        const TTable* theirs = other.GetTable(index);
        TGloamcrestObject* obj = nullptr;
        for (unsigned i = 0; own && theirs && theirs->GetObjectAt(obj, i); ++i)
            if (obj->GetId().GetNumber() <= own->GetVersionedId() && !own->FindObject(obj->GetId()))
                out.Add(obj);
    }
}

void TGloamcrest::GetNewTopLevelObjects(TZorObjList& out) const
{
    out.Clear();
    for (const auto& table : m_tables) {
        TGloamcrestObject* obj = nullptr;
        for (unsigned i = 0; table && table->GetObjectAt(obj, i); ++i) {
            if (obj->GetId().GetNumber() <= table->GetVersionedId())
                continue;
            const TObjId parent = obj->GetParentId();
            const TTable* parentTable = GetTable(parent.GetTable());
            if (parent.GetTable() == kGameTable ||
                (parentTable && parentTable->GetVersionedId() >= parent.GetNumber()))
                out.Add(obj);
        }
    }
}

void TGloamcrest::ImportNewObjects(const TGloamcrest& other)
{
    MarkNewObjects();
    // The copies' links are translated once every copy is made; the translation is incomplete and
    // unsorted until then.
    const bool pending = m_bMergePending;
    m_bMergePending = false;
    for (int index = 0; index < GetTableCount() && index < other.GetTableCount(); ++index) {
        TTable* own = GetTable(index);
        const TTable* theirs = other.GetTable(index);
        if (own && theirs)
            own->ImportNewObjects(*theirs);
    }
    m_bMergePending = pending;
    SortMappedIds(m_mappedIds);
}

bool TGloamcrest::MergeStep(const TGloamcrest& other, TMergeState& state)
{
    const int branch = other.GetRevision();
    state.own.Clear();
    state.other.Clear();
    state.differences.clear();
    state.otherIsNewer = false;

    if (state.tablePosition < 0) {
        m_bMergePending = true;
        SortMappedIds(m_mappedIds);
        CollectCompareFields(*this);
        CollectCompareFields(other);
        state.objectPosition = -1;
        TGloamcrestObject* theirs = other.m_pMainObject;
        TGloamcrestObject* own = m_pMainObject;
        if (IsChangedSince(theirs, branch) && own && !own->IsEmpty()) {
            if (!IsChangedSince(own, branch)) {
                own->CopyFrom(theirs, true, nullptr);
            } else {
                std::vector<TFieldDiff> diffs = Differences(own, theirs);
                // The game object's name is nobody's business.
                if (!diffs.empty() && diffs.front().fieldId == -1)
                    diffs.erase(diffs.begin());
                if (!diffs.empty()) {
                    RecordConflict(state, own, theirs, std::move(diffs));
                    state.tablePosition = 0;
                    return false;
                }
            }
        }
        state.tablePosition = 0;
    }

    for (int index = state.tablePosition; index < GetTableCount() && index < other.GetTableCount(); ++index) {
        state.tablePosition = index;
        const TTable* own = GetTable(index);
        const TTable* theirs = other.GetTable(index);
        TGloamcrestObject* q = nullptr;
        for (int i = state.objectPosition + 1;
             own && theirs && theirs->GetObjectAt(q, static_cast<unsigned>(i)); ++i) {
            if (q->GetId().GetNumber() > theirs->GetVersionedId() || !IsChangedSince(q, branch))
                continue;
            TGloamcrestObject* v = own->FindObject(q->GetId());
            if (!v || v->IsEmpty())
                continue;
            if (!IsChangedSince(v, branch)) {
                v->CopyFrom(q, true, nullptr);
                continue;
            }
            std::vector<TFieldDiff> diffs = Differences(v, q);
            if (!diffs.empty()) {
                state.objectPosition = i;
                RecordConflict(state, v, q, std::move(diffs));
                return false;
            }
        }
        state.objectPosition = -1;
    }

    // Every table is merged: the imported rows get their parents, links and places.
    state.tablePosition = -1;
    state.objectPosition = -1;
    SortMappedIds(m_mappedIds);
    const std::vector<TMappedId> imported = m_mappedIds;
    std::sort(m_placedClones.begin(), m_placedClones.end());
    RemapNewObjects(*this, m_placedClones);
    m_mappedIds.clear();
    m_placedClones.clear();
    for (const TMappedId& entry : imported) {
        TGloamcrestObject* obj = FindObject(entry.newId);
        if (!obj || obj->IsEmpty()) {
            QJ_ASSERT(false);
            continue;
        }
        if (!obj->GetDataGroup()->IsOrderContainsPosition())
            continue;
        if (TTable* table = TableOf(obj->GetId()))
            table->RenumberSiblings(obj, imported);
        obj->GetDataGroup()->SetOrderContainsPosition(false);
    }
    m_bMergePending = false;
    return true;
}

// ---------------------------------------------------------------------------
// Memory

int64_t TGloamcrest::GetObjectMemorySize(int index, const TObjId& id) const
{
    const TGloamcrestObject* obj = nullptr;
    if (index == kGameTable)
        obj = m_pMainObject && id == m_pMainObject->GetId() ? m_pMainObject : nullptr;
    else if (const TTable* table = GetTable(index))
        obj = table->FindObject(id);
    return obj ? static_cast<int64_t>(obj->GetMemorySize()) : -1;
}

int64_t TGloamcrest::GetTableMemorySize(int index) const
{
    const TTable* table = GetTable(index);
    if (!table)
        return -1;
    int64_t size = 0;
    TGloamcrestObject* obj = nullptr;
    for (unsigned i = 0; table->GetObjectAt(obj, i); ++i)
        size += static_cast<int64_t>(obj->GetMemorySize());
    return size;
}
