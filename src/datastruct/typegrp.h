#pragma once
// The schema of one project table: its field descriptors in definition order,
// the layout of every object's data and temporary blocks, the table's version
// ranges and its callbacks; and the process-wide lookup table that maps a field
// id to its group and position. The concrete schema is defined by the game.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "baselib/wxstring.h"
#include "datastruct/type.h"

class TGloamcrestObject;
class TKroFile;

/// The number of field ids of the game schema (0 to 838).
constexpr int kLookupTableSize = 839;

/// Where a field id lives: the owning group's table index and the position in its types.
struct TLookupEntry {
    int group = 0;
    int index = 0;
    bool present = false;
};

/// The process-wide field id -> group table, created by the first schema definition.
class TLookupTable
{
  public:
    /// Creates numEntries cleared entries when the table does not exist yet.
    void Create(int numEntries);
    /// Frees the entries (shutdown).
    void Free();
    /// Clears every present flag (every group forgets its fields until they are added again);
    /// run at the start of each schema definition.
    void ClearPresent();
    bool IsCreated() const { return !m_entries.empty(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    /// The entry of a field id, or null outside the table.
    TLookupEntry* GetEntry(int fieldId);
    const TLookupEntry* GetEntry(int fieldId) const;

  private:
    std::vector<TLookupEntry> m_entries;
};

/// The one lookup table of the process.
TLookupTable& GetLookupTable();

/// Where a field of a group keeps its value in the data block, by field id: typed access
/// reads its value through this without a search.
struct TFieldSlot {
    /// Offset in the data block; -1 when the value is not stored there.
    int offset = -1;
    /// The value type of a field stored in the data block; -1 otherwise.
    int type = -1;
};

/// Writes a new object's defaults.
using TInitCallback = void (*)(TGloamcrestObject* object);
/// Called with an object after it was read from a project file.
using TUpdateCallback = void (*)(TGloamcrestObject* object);
/// The display name of a row shown by its content.
using TNameCallback = wxString (*)(TGloamcrestObject* object);

class TTypeGroup
{
  public:
    /// A table of project data and savegames, savegame range unbounded.
    TTypeGroup(int xmlId, int tableIndex, int versionIn, int versionOut);
    TTypeGroup(int xmlId, int tableIndex, int savegame, int versionIn, int versionOut, int savegameVersionIn,
               int savegameVersionOut);
    ~TTypeGroup();
    TTypeGroup(const TTypeGroup&) = delete;
    TTypeGroup& operator=(const TTypeGroup&) = delete;

    /// Forgets every field and both block sizes and stores the versions; the callbacks stay.
    void Reset(int loadedVersion, int currentVersion);
    /// Admits a copy of descr when the loaded or the current version has the field.
    void AddType(const TType& descr);

    /// The field's type code, or -1 when this group lacks it (logged when log is set).
    int GetFieldType(int fieldId, bool log) const;
    /// The field's descriptor; a shared placeholder (id -1, type -1, no storage) when absent. Never null.
    const TType* GetFieldDescr(int fieldId) const;
    /// The field's descriptor or null, silently.
    const TType* FindType(int fieldId) const;
    /// kLookupTableSize slots, one per field id; the address stays for the group's life.
    const TFieldSlot* GetSlots() const { return m_slots.data(); }
    /// The link table of the field, kNoLinkTable when absent.
    int GetLinkTable(int fieldId) const;

    /// Fills the selected list with the fields of the given sort that the loaded version has.
    void CollectFields(bool savegame, bool linksOnly, bool dataBlockOnly);
    const std::vector<const TType*>& GetSelectedFields() const { return m_selectedFields; }
    /// Permutes the fields once per definition by a fixed function of seed and field ids.
    void ShuffleFields(int seed);

    /// The table's kind matches the savegame flag.
    bool IsInKind(bool savegame) const { return IsKindInFile(m_iSavegame, savegame); }
    /// The table belongs in the file being read or written (kind and version range).
    bool IsInFile(const TKroFile& file) const;

    void SetInitCallback(TInitCallback callback) { m_pInitCallback = callback; }
    void SetUpdateCallback(TUpdateCallback callback) { m_pUpdateCallback = callback; }
    void SetNameCallback(TNameCallback callback) { m_pNameCallback = callback; }
    /// Runs the init callback when one is set.
    void CallInitCallback(TGloamcrestObject* object) const;
    void CallUpdateCallback(TGloamcrestObject* object) const;
    /// With a name callback: stores its result in out and returns true; otherwise false.
    bool GetDisplayName(TGloamcrestObject* object, wxString& out) const;
    bool HasNameCallback() const { return m_pNameCallback != nullptr; }

    int GetXmlId() const { return m_iXmlId; }
    int GetTableIndex() const { return m_iTableIndex; }
    int GetSavegame() const { return m_iSavegame; }
    int GetDataSize() const { return m_iDataSize; }
    int GetTempDataSize() const { return m_iTempDataSize; }
    int GetLoadedVersion() const { return m_iLoadedVersion; }
    int GetCurrentVersion() const { return m_iCurrentVersion; }
    int GetVersionIn() const { return m_iVersionIn; }
    int GetVersionOut() const { return m_iVersionOut; }
    int GetSavegameVersionIn() const { return m_iSavegameVersionIn; }
    int GetSavegameVersionOut() const { return m_iSavegameVersionOut; }
    bool IsShuffled() const { return m_bShuffled; }
    /// The descriptors in their current order.
    const std::vector<std::unique_ptr<TType>>& GetTypes() const { return m_types; }

  private:
    friend class TLookupTable;

    /// Every group's lookups follow the process-wide entries: after an entry changed hands
    /// (fieldId) or all were cleared (-1), each group drops the fields whose entry is no longer
    /// its own. The descriptors themselves stay.
    static void FollowLookupTable(int fieldId, const TTypeGroup* except);
    /// This group's part of it for one field id.
    void FollowEntry(int fieldId);
    /// The descriptor the lookup table gives for fieldId in this group, or null.
    const TType* Lookup(int fieldId) const;
    void LogInvalidField(int fieldId) const;

    std::vector<std::unique_ptr<TType>> m_types;
    /// m_typeIndex values besides positions: a field the group never had, and one it has that
    /// the process-wide table gives to another group.
    static constexpr int kNotDeclared = -1;
    static constexpr int kNotFound = -2;
    /// Position in m_types by field id.
    std::vector<int> m_typeIndex;
    /// Data-block fields by field id, filled as types are added.
    /// Held in the group itself: a typed access reaches a slot straight from the group's address.
    std::array<TFieldSlot, kLookupTableSize> m_slots{};
    std::vector<const TType*> m_selectedFields;
    int m_iDataSize = 0;
    int m_iTempDataSize = 0;
    int m_iLoadedVersion = 0;
    int m_iCurrentVersion = 0;
    int m_iTableIndex;
    int m_iSavegame;
    int m_iXmlId;
    int m_iVersionIn;
    int m_iVersionOut;
    int m_iSavegameVersionIn;
    int m_iSavegameVersionOut;
    TInitCallback m_pInitCallback = nullptr;
    TUpdateCallback m_pUpdateCallback = nullptr;
    TNameCallback m_pNameCallback = nullptr;
    bool m_bShuffled = false;
    /// The list of live groups that FollowLookupTable walks.
    TTypeGroup* m_pPrevGroup = nullptr;
    TTypeGroup* m_pNextGroup = nullptr;
};
