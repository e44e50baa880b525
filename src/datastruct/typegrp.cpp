/*
 * Lays out the fields of a table schema in a data block and a temporary block, and answers lookups
 * by field id. Reset sets the loaded and current versions, then AddType places each field that
 * exists in either of them. A process-wide lookup table holds one entry per field id, which the
 * last group to add that field owns. Every live group sits in a linked list, so a change to an
 * entry reaches the private index and slots of the other groups through FollowLookupTable.
 */
#include "datastruct/typegrp.h"

#include <algorithm>
#include <cstdint>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"

namespace
{

/// Rounds offset up to a multiple of align (a power of two).
int AlignUp(int offset, int align)
{
    // With an alignment of 4, offset 5 becomes 8 and offset 8 stays 8.
    return (offset + align - 1) & ~(align - 1);
}

/// A fixed 32-bit mix of seed and field id; the shuffle order sorts by it.
uint32_t ShuffleKey(int seed, int fieldId)
{
    // Unsigned arithmetic wraps, so a negative seed is well defined too. Every step can be
    // reversed in 32 bits, so different field ids never share a key under the same seed.
    uint32_t h = static_cast<uint32_t>(seed) * 0x9E3779B1u ^ static_cast<uint32_t>(fieldId);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

/// The first of the live groups; a plain pointer, so that it outlives every group at exit.
TTypeGroup*& FirstGroup()
{
    // Constant initialisation happens before any constructor of a global runs, so a group built
    // that early already finds a valid empty list.
    static constinit TTypeGroup* s_first = nullptr;
    return s_first;
}

} // namespace

// ---------------------------------------------------------------------------
// TLookupTable

void TLookupTable::Create(int numEntries)
{
    // An existing table keeps its size and entries; Free has to come first to get another size.
    if (IsCreated() || numEntries <= 0)
        return;
    m_entries.assign(static_cast<size_t>(numEntries), TLookupEntry{});
}

void TLookupTable::Free()
{
    // Swapping with an empty vector gives the memory back, which clear would not do. The entries
    // must be gone before the groups are told to look again.
    std::vector<TLookupEntry>().swap(m_entries);
    TTypeGroup::FollowLookupTable(-1, nullptr);
}

void TLookupTable::ClearPresent()
{
    // The entries stay allocated and only lose their present mark, which is enough for each group
    // to stop finding its fields.
    for (TLookupEntry& entry : m_entries)
        entry.present = false;
    TTypeGroup::FollowLookupTable(-1, nullptr);
}

TLookupEntry* TLookupTable::GetEntry(int fieldId)
{
    if (fieldId < 0 || fieldId >= GetCount())
        return nullptr;
    return &m_entries[static_cast<size_t>(fieldId)];
}

const TLookupEntry* TLookupTable::GetEntry(int fieldId) const
{
    return const_cast<TLookupTable*>(this)->GetEntry(fieldId);
}

TLookupTable& GetLookupTable()
{
    static TLookupTable table;
    return table;
}

// ---------------------------------------------------------------------------
// TTypeGroup

TTypeGroup::TTypeGroup(int xmlId, int tableIndex, int versionIn, int versionOut)
    : TTypeGroup(xmlId, tableIndex, t_DATAANDSAVEGAME, versionIn, versionOut, -1, -1)
{
}

TTypeGroup::TTypeGroup(int xmlId, int tableIndex, int savegame, int versionIn, int versionOut,
                       int savegameVersionIn, int savegameVersionOut)
    : m_iTableIndex(tableIndex), m_iSavegame(savegame), m_iXmlId(xmlId), m_iVersionIn(versionIn),
      m_iVersionOut(versionOut), m_iSavegameVersionIn(savegameVersionIn),
      m_iSavegameVersionOut(savegameVersionOut)
{
    // A reference to the list head, so the assignment below makes this group the new first one.
    TTypeGroup*& first = FirstGroup();
    m_pNextGroup = first;
    if (first)
        first->m_pPrevGroup = this;
    first = this;
}

TTypeGroup::~TTypeGroup()
{
    // Unlinking is required because FollowLookupTable walks this list and would otherwise reach a
    // destroyed group.
    TTypeGroup*& first = FirstGroup();
    if (m_pPrevGroup)
        m_pPrevGroup->m_pNextGroup = m_pNextGroup;
    else if (first == this)
        first = m_pNextGroup;
    if (m_pNextGroup)
        m_pNextGroup->m_pPrevGroup = m_pPrevGroup;
}

void TTypeGroup::FollowLookupTable(int fieldId, const TTypeGroup* except)
{
    for (TTypeGroup* group = FirstGroup(); group; group = group->m_pNextGroup) {
        if (group == except)
            continue;
        // An id of 0 or more refreshes that single field, while -1 refreshes every id the group
        // has indexed.
        if (fieldId >= 0) {
            group->FollowEntry(fieldId);
            continue;
        }
        for (size_t id = 0; id < group->m_typeIndex.size(); ++id)
            group->FollowEntry(static_cast<int>(id));
    }
}

void TTypeGroup::FollowEntry(int fieldId)
{
    const size_t id = static_cast<size_t>(fieldId);
    if (id >= m_typeIndex.size() || m_typeIndex[id] == kNotDeclared)
        return;
    // The entry must name this group's table and a descriptor of this very field (the game and
    // clipboard groups share the table index -1).
    const TLookupEntry* entry = GetLookupTable().GetEntry(fieldId);
    const bool own = entry && entry->present && entry->group == m_iTableIndex && entry->index >= 0 &&
                     static_cast<size_t>(entry->index) < m_types.size() &&
                     m_types[static_cast<size_t>(entry->index)]->m_iFieldId == fieldId;
    // A lost field becomes kNotFound, not kNotDeclared, so a later pass still examines it and can
    // restore it once the entry fits again.
    m_typeIndex[id] = own ? entry->index : kNotFound;
    if (id < static_cast<size_t>(kLookupTableSize)) {
        // Slots hold offsets into the data block only. A field in the temporary block gets an
        // empty slot and has to be reached through its descriptor.
        const TType* type = own ? m_types[static_cast<size_t>(entry->index)].get() : nullptr;
        m_slots[id] = type && !type->m_bInTempData ? TFieldSlot{type->m_iOffset, type->m_iValueType} : TFieldSlot{};
    }
}

void TTypeGroup::Reset(int loadedVersion, int currentVersion)
{
    // The selected fields are plain pointers into m_types, so they are dropped along with the
    // descriptors. Both versions must be set here before AddType runs, since they decide which
    // fields are kept and in which block.
    m_selectedFields.clear();
    m_types.clear();
    m_typeIndex.clear();
    m_slots.fill(TFieldSlot{});
    m_iLoadedVersion = loadedVersion;
    m_iCurrentVersion = currentVersion;
    m_iDataSize = 0;
    m_iTempDataSize = 0;
    m_bShuffled = false;
}

void TTypeGroup::AddType(const TType& descr)
{
    int lo = descr.m_iVersionIn;
    int hi = descr.m_iVersionOut;
    if (descr.m_iSavegame == t_SAVEGAME) {
        lo = descr.m_iSavegameVersionIn;
        hi = descr.m_iSavegameVersionOut;
    } else if (descr.m_iSavegame == t_DATAANDSAVEGAME) {
        // A field stored in both kinds of file gets one merged range. An open bound on either side
        // leaves that bound open, otherwise the larger value counts: 3 to 7 and 5 to 9 give 5 to
        // 9.
        lo = (descr.m_iVersionIn == -1 || descr.m_iSavegameVersionIn == -1)
                 ? -1
                 : std::max(descr.m_iVersionIn, descr.m_iSavegameVersionIn);
        hi = (descr.m_iVersionOut == -1 || descr.m_iSavegameVersionOut == -1)
                 ? -1
                 : std::max(descr.m_iVersionOut, descr.m_iSavegameVersionOut);
    }

    // A field in neither the loaded nor the current version is dropped before it touches the
    // lookup table, so an entry held by another group survives.
    const bool inLoaded = IsVersionInRange(m_iLoadedVersion, lo, hi);
    if (!inLoaded && !IsVersionInRange(m_iCurrentVersion, lo, hi))
        return;

    TLookupEntry* entry = GetLookupTable().GetEntry(descr.m_iFieldId);
    Assert(GetLookupTable().IsCreated(), "g_lookupTable.pEntries != NULL", __FILE__, __LINE__);
    // The descriptor is appended further down, so the present size of m_types is the index it will
    // get.
    if (entry)
        *entry = TLookupEntry{m_iTableIndex, static_cast<int>(m_types.size()), true};

    auto copy = std::make_unique<TType>(descr);
    const int type = descr.m_iValueType;
    // Values are aligned to their own alignment so that they can be used in place.
    if (hi != -1 && m_iCurrentVersion >= hi) {
        // The field has ended by the current version and is kept just to read older data. With a
        // range of 2 to 5, loaded version 4 and current version 6, it lands in the temporary
        // block. Having passed the version test above, it must be in the loaded version.
        copy->m_iOffset = AlignUp(m_iTempDataSize, ValueAlign(type));
        m_iTempDataSize = copy->m_iOffset + ValueSize(type);
        copy->m_bInTempData = true;
        copy->m_bInLoadedVersion = true;
    } else {
        copy->m_iOffset = AlignUp(m_iDataSize, ValueAlign(type));
        m_iDataSize = copy->m_iOffset + ValueSize(type);
        copy->m_bInTempData = false;
        copy->m_bInLoadedVersion = inLoaded;
    }
    // Only ids the process-wide table knows are found, as before the index existed.
    if (entry) {
        const size_t id = static_cast<size_t>(descr.m_iFieldId);
        if (id >= m_typeIndex.size())
            m_typeIndex.resize(id + 1, kNotDeclared);
        m_typeIndex[id] = static_cast<int>(m_types.size());
        if (id < static_cast<size_t>(kLookupTableSize))
            m_slots[id] = copy->m_bInTempData ? TFieldSlot{} : TFieldSlot{copy->m_iOffset, type};
    }
    m_types.push_back(std::move(copy));
    // The entry changed hands: a group of the same table may find the field again, any other
    // no longer.
    if (entry)
        FollowLookupTable(descr.m_iFieldId, this);
}

const TType* TTypeGroup::Lookup(int fieldId) const
{
    // The cast turns a negative id into a huge number, so one comparison rejects both ends.
    if (static_cast<unsigned>(fieldId) >= m_typeIndex.size())
        return nullptr;
    const int index = m_typeIndex[static_cast<size_t>(fieldId)];
    return index < 0 ? nullptr : m_types[static_cast<size_t>(index)].get();
}

void TTypeGroup::LogInvalidField(int fieldId) const
{
    LogAt(eLogWarning,
          u"Tried to access invalid field. Field %s (id: %d) does not exist in table %s (id: %d).",
          GetXMLName(fieldId), fieldId, GetXMLName(m_iXmlId), m_iXmlId);
}

int TTypeGroup::GetFieldType(int fieldId, bool log) const
{
    const int count = GetLookupTable().GetCount();
    Assert(fieldId >= 0 && fieldId < count, "descr >= 0 && descr < g_lookupTable.numEntries", __FILE__,
           __LINE__);
    if (const TType* type = Lookup(fieldId))
        return type->m_iValueType;
    if (log) {
        LogInvalidField(fieldId);
        QJ_ASSERT(false);
    }
    return -1;
}

const TType* TTypeGroup::GetFieldDescr(int fieldId) const
{
    // Returned for an unknown field so that callers get no null pointer. Its value type is -1 and
    // its offset stays -1, meaning no storage.
    static const TType placeholder(-1, -1, 0, 0);
    const int count = GetLookupTable().GetCount();
    Assert(fieldId >= 0 && fieldId < count, "descr >= 0 && descr < g_lookupTable.numEntries", __FILE__,
           __LINE__);
    if (const TType* type = Lookup(fieldId))
        return type;
    QJ_ASSERT(false);
    LogInvalidField(fieldId);
    return &placeholder;
}

const TType* TTypeGroup::FindType(int fieldId) const
{
    return Lookup(fieldId);
}

int TTypeGroup::GetLinkTable(int fieldId) const
{
    // Searches the group's own descriptors instead of the index, so the answer does not depend on
    // which group holds the lookup entry.
    for (const auto& type : m_types)
        if (type->m_iFieldId == fieldId)
            return type->m_iLinkTable;
    return kNoLinkTable;
}

void TTypeGroup::CollectFields(bool savegame, bool linksOnly, bool dataBlockOnly)
{
    // The list borrows its pointers from m_types and is valid until Reset. It stays empty when the
    // group's kind does not match the file.
    m_selectedFields.clear();
    if (!IsInKind(savegame))
        return;
    for (const auto& type : m_types) {
        if (linksOnly && type->m_iValueType != eValueLink && type->m_iValueType != eValueLinkList)
            continue;
        // A field that exists only in the current version is left out, because the loaded data has
        // no value for it.
        if (!type->IsInKind(savegame) || !type->m_bInLoadedVersion)
            continue;
        if (dataBlockOnly && type->m_bInTempData)
            continue;
        m_selectedFields.push_back(type.get());
    }
}

void TTypeGroup::ShuffleFields(int seed)
{
    if (m_bShuffled)
        return;
    // Set even when there is nothing to sort; only Reset allows another shuffle.
    m_bShuffled = true;
    if (m_types.size() < 2)
        return;
    // Only the order of the descriptors changes. Offsets were fixed by AddType, so existing data
    // blocks remain valid, and pointers from CollectFields still hold because the descriptors
    // themselves do not move.
    std::stable_sort(m_types.begin(), m_types.end(), [seed](const auto& a, const auto& b) {
        const uint32_t ka = ShuffleKey(seed, a->m_iFieldId);
        const uint32_t kb = ShuffleKey(seed, b->m_iFieldId);
        return ka != kb ? ka < kb : a->m_iFieldId < b->m_iFieldId;
    });
    for (size_t i = 0; i < m_types.size(); ++i) {
        const size_t fieldId = static_cast<size_t>(m_types[i]->m_iFieldId);
        TLookupEntry* entry = GetLookupTable().GetEntry(m_types[i]->m_iFieldId);
        // Entries that now name another table are left alone, since their index refers to that
        // table's descriptors.
        if (entry && entry->present && entry->group == m_iTableIndex)
            entry->index = static_cast<int>(i);
        if (fieldId < m_typeIndex.size() && m_typeIndex[fieldId] >= 0)
            m_typeIndex[fieldId] = static_cast<int>(i);
    }
    // The entries moved with the descriptors: every group of the table follows them.
    for (const auto& type : m_types) {
        FollowEntry(type->m_iFieldId);
        FollowLookupTable(type->m_iFieldId, this);
    }
}

bool TTypeGroup::IsInFile(const TKroFile& file) const
{
    // The sort of file picks the version range: a group of kind t_DATAANDSAVEGAME passes the kind
    // test for both, then is checked against the savegame or the project range.
    const bool savegame = file.GetFlag() != 0;
    if (!IsInKind(savegame))
        return false;
    if (savegame)
        return file.IsVersionInRange(m_iSavegameVersionIn, m_iSavegameVersionOut);
    return file.IsVersionInRange(m_iVersionIn, m_iVersionOut);
}

void TTypeGroup::CallInitCallback(TGloamcrestObject* object) const
{
    if (m_pInitCallback)
        m_pInitCallback(object);
}

void TTypeGroup::CallUpdateCallback(TGloamcrestObject* object) const
{
    if (m_pUpdateCallback)
        m_pUpdateCallback(object);
}

bool TTypeGroup::GetDisplayName(TGloamcrestObject* object, wxString& out) const
{
    // Without a callback out is left untouched, so the caller must check the result before using
    // it.
    if (!m_pNameCallback)
        return false;
    out = m_pNameCallback(object);
    return true;
}
