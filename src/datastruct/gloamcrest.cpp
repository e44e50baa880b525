#include "datastruct/gloamcrest.h"

#include <algorithm>
#include <atomic>

#include "baselib/log.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace
{

std::atomic<int> s_projectsCreated{0};
std::atomic<int> s_projectsAlive{0};
std::atomic<bool> s_playerMode{false};

} // namespace

bool TLinkRef::operator<(const TLinkRef& other) const
{
    if (!(target == other.target))
        return target < other.target;
    if (!(source == other.source))
        return source < other.source;
    return field < other.field;
}

void SetPlayerMode(bool playerMode)
{
    s_playerMode = playerMode;
}

bool IsPlayerMode()
{
    return s_playerMode;
}

// ---------------------------------------------------------------------------
// Lifetime

TGloamcrest::TGloamcrest(TTypeGroup* gameTypeGroup, int dataVersion)
    : m_iSerial(++s_projectsCreated), m_iDataVersion(dataVersion), m_pGameTypeGroup(gameTypeGroup)
{
    ++s_projectsAlive;
    m_pEmptyObject = new TGloamcrestObject(this);
    m_pAnyObject = new TGloamcrestObject(true, this);
}

TGloamcrest::~TGloamcrest()
{
    m_bClearing = true;
    m_linkRefs.clear();
    // Handles that outlive the project keep empty shells that never look back at it.
    if (m_pMainObject)
        m_pMainObject->Delete(false, true);
    m_pEmptyObject->Release();
    m_pAnyObject->Release();
    m_bClearing = false;
    --s_projectsAlive;
}

int TGloamcrest::GetProjectsAlive()
{
    return s_projectsAlive;
}

// ---------------------------------------------------------------------------
// Objects

TGloamcrestObject* TGloamcrest::FindObject(const TObjId& id) const
{
    if (m_pMainObject && id == m_pMainObject->GetId())
        return m_pMainObject;
    // Every other object lives in a table; the tables join the project with the table layer.
    return nullptr;
}

bool TGloamcrest::GetObject(const TObjId& id, TZorObjRef& out, bool logMissing) const
{
    if (m_pMainObject && id == m_pMainObject->GetId()) {
        out.Assign(m_pMainObject);
        return true;
    }
    (void)logMissing;
    return false;
}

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

bool TGloamcrest::RemoveObject(TGloamcrestObject* obj)
{
    Assert(obj != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!obj || obj->IsEmpty() || m_bClearing)
        return false;
    SetModified(true);
    if (TGloamcrestObject* parent = FindObject(obj->GetParentId()); parent && !parent->IsEmpty())
        return parent->GetDataGroup()->RemoveLink(obj->GetParentField(), obj->GetId(), false);
    // The game object is never removed.
    if (obj->GetId().GetTable() == -1)
        return false;
    if (obj->GetId().GetTable() < GetTableCount())
        return DeleteObjectTree(obj);
    QJ_ASSERT(false);
    return false;
}

bool TGloamcrest::DeleteObjectTree(TGloamcrestObject* obj)
{
    Assert(obj != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!obj || !obj->GetDataGroup() || !obj->GetDataGroup()->GetTypeGroup())
        return false;
    TDataGroup* data = obj->GetDataGroup();
    auto resolves = [this](const TLink& link) {
        return link.IsParentLink() && !link.GetId().IsEmpty() && link.GetId().GetTable() < GetTableCount() &&
               FindObject(link.GetId()) != nullptr;
    };
    for (const auto& type : data->GetTypeGroup()->GetTypes()) {
        void* value = data->GetValueAddress(*type);
        if (!value)
            continue;
        if (type->GetValueType() == eValueLink) {
            const TLink link = ValueAsLink(value);
            if (resolves(link))
                RemoveObject(FindObject(link.GetId()));
        } else if (type->GetValueType() == eValueLinkList) {
            // Each removal changes the list; the walk starts again from its beginning.
            bool removed = true;
            while (removed) {
                removed = false;
                for (const TLink& link : ValueAsLinkList(value)) {
                    if (resolves(link) && RemoveObject(FindObject(link.GetId()))) {
                        removed = true;
                        break;
                    }
                }
            }
        }
    }
    // Objects leave the project through their table.
    QJ_ASSERT(false);
    return false;
}

bool TGloamcrest::MoveObject(const TZorObjRef& obj, int mode)
{
    if (obj.IsEmpty() || mode < 0 || mode > 3)
        return false;
    if (obj.GetPtr()->GetParentId().IsEmpty())
        return false;
    // Siblings are moved by their table.
    QJ_ASSERT(false);
    return false;
}

void TGloamcrest::NextRevision()
{
    m_iRevision = m_iRevision <= 0 ? 1 : m_iRevision + 1;
}

// ---------------------------------------------------------------------------
// Back-link index

void TGloamcrest::AddLinkRef(const TObjId& source, const TObjId& target, int field, bool sorted)
{
    if (IsPlayerMode())
        return;
    const TLinkRef ref{source, target, field};
    if (!sorted || m_linkRefs.empty()) {
        m_linkRefs.push_back(ref);
        return;
    }
    auto it = std::lower_bound(m_linkRefs.begin(), m_linkRefs.end(), ref);
    if (it != m_linkRefs.end() && *it == ref) {
        QJ_ASSERT(false);
        return;
    }
    m_linkRefs.insert(it, ref);
}

bool TGloamcrest::RemoveLinkRef(const TObjId& source, const TObjId& target, int field)
{
    if (IsPlayerMode())
        return true;
    const TLinkRef ref{source, target, field};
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
    return true;
}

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
    m_iSortedLinkCount = -1;
}

TObjId TGloamcrest::MapId(const TObjId& oldId) const
{
    auto it = std::lower_bound(m_mappedIds.begin(), m_mappedIds.end(), oldId,
                               [](const TMappedId& entry, const TObjId& id) { return entry.oldId < id; });
    if (it != m_mappedIds.end() && it->oldId == oldId)
        return it->newId;
    return TObjId();
}
