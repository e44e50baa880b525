#pragma once
// The project: the container of one game's data. It owns one table per table
// of the schema and the game object, maps table names and XML ids to table
// indexes, resolves object ids to objects, creates, duplicates, moves and
// removes objects and keeps the back-link index (off in player mode). The
// concrete schema comes from a derived class that registers the tables and
// defines the field types. Reading and writing files live with the readers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "baselib/hashtable.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/objid.h"
#include "datastruct/table.h"

class EventHandler;
class TGloamcrestObject;
class TProjectFileWriter;
class TSignalSlot;
class TTable;
class TTypeGroup;
class TZorObjList;
class TZorObjRef;
struct TMergeState;

/// One back-link: source object, target object and the source's link field.
struct TLinkRef {
    TObjId source;
    TObjId target;
    int32_t field = 0;

    /// Orders by target (table, number), then source (table, number), then field.
    bool operator<(const TLinkRef& other) const;
    bool operator==(const TLinkRef& other) const = default;
};

/// One entry of a paste's id translation.
struct TMappedId {
    TObjId oldId;
    TObjId newId;
};

/// The three names of a table, in UTF-8.
struct TTableNames {
    TUTF8String eName;
    TUTF8String singular;
    TUTF8String plural;
};

/// The table index of the pseudo-table "Game" and the number of its only object.
constexpr int kGameTable = -1;
constexpr int kGameObjectNumber = 1;
/// The XML id of the game object's element.
constexpr int kGameXmlId = 116;
/// Table index results of the name lookups: the game pseudo-table, and no table.
constexpr int kTableIdGame = -1;
constexpr int kTableIdInvalid = -2;

/// Player mode: the back-link index stays off and new objects get no default name. Set once at start-up.
void SetPlayerMode(bool playerMode);
bool IsPlayerMode();

class TGloamcrest
{
  public:
    /// The game object's type group (borrowed) and the schema's data version. No tables and no
    /// game object yet: the schema adds them (SetTableCount, AddTable, CheckTables, CreateMainObject).
    TGloamcrest(TTypeGroup* gameTypeGroup, int dataVersion);
    /// Empties and deletes every table, then the game, empty and any objects; handles held
    /// elsewhere keep empty shells.
    virtual ~TGloamcrest();
    TGloamcrest(const TGloamcrest&) = delete;
    TGloamcrest& operator=(const TGloamcrest&) = delete;

    /// Rebuilds the field lookup table and every type group for dataVersion.
    virtual void DefineTypes(int dataVersion) = 0;
    /// Prepares the data for an XML save; false cancels it.
    virtual bool PrepareSave() { return true; }

    /// Number of projects alive in the process.
    static int GetProjectsAlive();
    /// Empties the XML name registry and frees the field lookup table (shutdown; no project needed).
    static void ClearRegistries();

    int GetSerial() const { return m_iSerial; }
    /// Counts the changes that can alter a sorted link list's answer: link-list writes, removed
    /// objects and order changes. Holders of a resolved list compare it to know when to rebuild.
    uint64_t GetListRevision() const { return m_listRevision; }
    void BumpListRevision()
    {
        ++m_listRevision;
        s_anyListRevision.fetch_add(1, std::memory_order_relaxed);
    }
    /// Moves with every project's list revision and when a project is destroyed: a holder
    /// checks it without reaching the project (or knowing whether it still exists).
    static uint64_t GetAnyListRevision() { return s_anyListRevision.load(std::memory_order_relaxed); }
    int GetDataVersion() const { return m_iDataVersion; }
    TTypeGroup* GetGameTypeGroup() const { return m_pGameTypeGroup; }

    // Schema registration, in this order, by the schema's constructor.
    /// Sizes the table list to count empty entries; once, before any AddTable.
    void SetTableCount(int count);
    /// Creates the table at index and registers its names (a name given twice maps to the later
    /// table). False (logged) for an index out of range or already set; the first table stays.
    bool AddTable(int xmlId, int index, const wxString& eName, const wxString& singular, const wxString& plural,
                  TTypeGroup* typeGroup, int savedObjectField, bool flag);
    /// Asserts that every table entry is set.
    void CheckTables() const;
    /// Creates the game object when missing (number 1, order 1, table -1), empties the project and
    /// clears the file name and the modified flag. Always true.
    bool CreateMainObject();

    // Tables and names.
    /// Number of tables of the schema.
    int GetTableCount() const { return static_cast<int>(m_tables.size()); }
    /// out = the table at index; false for an index out of range or not set.
    bool GetTable(int index, TTable*& out) const;
    /// The table at index, or null.
    TTable* GetTable(int index) const;
    /// The tables in the order they were added (every walk over all tables uses it).
    const std::vector<TTable*>& GetTablesInAddOrder() const { return m_tablesInAddOrder; }
    /// The index of the table with xmlId; -2 (a warning when log) when none.
    int GetTableIndex(int xmlId, bool log) const;
    /// "Game" gives -1; an unknown name -2 (a warning when log).
    int GetTableIdByPluralName(const wxString& name, bool log) const;
    int GetTableIdBySingularName(const wxString& name, bool log) const;
    /// The same for the e-names, with "eGame" for the game.
    int GetTableIdByZorName(const wxString& name, bool log) const;
    /// -1 gives "Game" ("eGame"); an invalid index an empty string (a warning when log).
    const TUTF8String& GetTablePluralName(int index, bool log) const;
    const TUTF8String& GetTableSingularName(int index, bool log) const;
    const TUTF8String& GetTableZorName(int index, bool log) const;
    /// The table's type group and, in xmlId, the table's XML id; null (logged) for an invalid index.
    TTypeGroup* GetTypeGroup(int index, int& xmlId) const;
    /// The table's object count; -1 for an invalid index.
    int GetTableObjectCount(int index) const;

    // Objects. Handle results are empty on failure.
    /// The game object when ids match, else the object of the id's table; null when none.
    TGloamcrestObject* FindObject(const TObjId& id) const
    {
        // Inline: the game object's table byte is always -1, so the id of a table's row goes
        // straight to the table.
        const int index = id.GetTable();
        if (index >= 0 && index < GetTableCount() && m_tables[static_cast<size_t>(index)])
            return m_tables[static_cast<size_t>(index)]->FindObject(id);
        return FindObjectOutsideTables(id);
    }
    /// out = a handle to the object; false (logged when logMissing) when none.
    bool GetObject(const TObjId& id, TZorObjRef& out, bool logMissing) const;
    TZorObjRef GetMainObject() const;
    TZorObjRef GetEmptyObject() const;
    TZorObjRef GetAnyObject() const;
    /// out = every object of the table (sorted by order when asked); false for an invalid index.
    bool GetObjects(int index, TZorObjList& out, bool sortByOrder) const;
    /// out = an object of the table with that name; false when none or for an invalid index.
    bool FindObjectByName(const wxString& name, int index, TZorObjRef& out) const;
    /// A new object of the table under parent's parentField (parent may be empty), with its
    /// defaults; marks the project modified. listOrder as TTable::CreateObject takes it.
    TZorObjRef CreateObject(int index, const TZorObjRef& parent, int parentField,
                            std::optional<int> listOrder = std::nullopt);
    /// A new run-time row standing for savedObject; does not mark the project modified.
    TZorObjRef CreateActiveObject(int index, const TZorObjRef& savedObject);
    /// The run-time row standing for savedObject.
    TZorObjRef GetActiveObject(int index, const TObjId& savedObject) const;
    /// A deep copy of source (name, fields, children through parent links) under newParent's
    /// parentField; every copy gets a new number. Empty when either handle is empty.
    TZorObjRef DuplicateObject(const TZorObjRef& source, const TZorObjRef& newParent, int parentField);
    /// Moves obj among its siblings: 0 up, 1 down, 2 top, 3 bottom; marks modified on success.
    bool MoveObject(const TZorObjRef& obj, int mode);
    /// Takes obj (and what hangs on its parent links) out of the project; false while clearing.
    bool RemoveObject(TGloamcrestObject* obj);
    /// Removes every child held through parent links, then obj itself; a cycle of parent links
    /// is cut where it closes.
    bool DeleteObjectTree(TGloamcrestObject* obj);

    void SetModified(bool modified) { m_bModified = modified; }
    bool IsModified() const { return m_bModified; }
    /// True while the tables are being emptied; object removal is refused meanwhile.
    bool IsClearing() const { return m_bClearing; }
    /// Sets or clears the clearing flag around emptying a single table (links to its rows stay).
    void SetClearing(bool clearing) { m_bClearing = clearing; }

    // File name, project type and revision.
    const wxString& GetFileName() const { return m_strFileName; }
    bool HasFileName() const { return !m_strFileName.empty(); }
    /// Stores fileName; a non-empty one also becomes the last file name.
    void SetFileName(const wxString& fileName);
    const wxString& GetLastFileName() const { return m_strLastFileName; }
    int GetProjectType() const { return m_iProjectType; }
    void SetProjectType(int projectType) { m_iProjectType = projectType; }
    /// Sets the project type 0 or 1 and lets every table mark its versioned id; type 0 is refused
    /// (false) when the type is 1 already.
    bool ChangeProjectType(int projectType);
    /// Every table (in index order) takes its next number - 1 as its versioned id.
    void MarkVersionedIds();
    int GetRevision() const { return m_iRevision; }
    void SetRevision(int revision) { m_iRevision = revision; }
    /// 1 when the revision is 0 or negative, else one more.
    void NextRevision();

    // Back-link index (editor only; every operation returns at once in player mode).
    /// Inserts in order when sorted (a duplicate is asserted), else appends.
    void AddLinkRef(const TObjId& source, const TObjId& target, int field, bool sorted);
    /// Erases the exact entry; asserted false when absent.
    bool RemoveLinkRef(const TObjId& source, const TObjId& target, int field);
    /// Appends every entry whose target is target; returns the count appended.
    int GetLinkSources(const TObjId& target, std::vector<TLinkRef>& out) const;
    /// Stable sort of the whole index; every entry counts as sorted afterwards.
    void SortLinks();
    size_t GetLinkRefCount() const { return m_linkRefs.size(); }
    /// While a file is read: only the first count entries are known to be sorted (-1: all).
    void SetSortedLinkCount(int count) { m_iSortedLinkCount = count; }
    int GetSortedLinkCount() const { return m_iSortedLinkCount; }

    // Support of the readers.
    /// Empties every table (refusing object removal meanwhile), resets the game object and empties
    /// the back-link index.
    void PrepareLoad();
    /// Gives up a project read: the objects, game values and links it made go, also the parent
    /// links it recorded, and the project is as a load's own emptying left it before the read:
    /// the current layout again after a file of another version (fileVersion, -1 when none was
    /// read), the project type and revision it had.
    void DiscardRead(int fileVersion, int projectType, int revision);
    /// Records a parent link met while reading, for SetupParents.
    void AddTempParentLinkRef(const TObjId& parent, const TObjId& child, int field);
    /// Records a link or link-list field of parent that holds parent links, for a reader that
    /// fills every field once in a load: SetupParents gives every child the field then holds,
    /// other than an any link of a link field, its parent, in the list's order. One record
    /// for a whole list of children.
    void AddTempParentField(const TObjId& parent, int field);
    /// Records of either kind waiting for SetupParents.
    size_t GetTempParentLinkRefCount() const { return m_tempParentLinkRefs.size(); }
    /// Gives every recorded child its parent id and field, then forgets the records.
    void SetupParents();
    /// Temporary blocks for older-version fields: the game object and the rows of the tables kept
    /// in both kinds of file.
    void PrepareTempData();
    /// Frees the temporary blocks of the game object and of every table's rows.
    void FreeTempData();
    /// Empties the table at index when its rows exist only in savegames (asserted for a bad index).
    void ClearSavegameTable(int index);
    /// The same for every table.
    void ClearSavegameTables();

    // Paste translation.
    /// The new id of a copied object; the empty id when it was not copied.
    TObjId MapId(const TObjId& oldId) const;
    /// The id translation filled by a paste (kept sorted by old id for MapId).
    std::vector<TMappedId>& GetMappedIds() { return m_mappedIds; }
    /// A merge is in progress: copied links are translated through MapId.
    bool IsMergePending() const { return m_bMergePending; }
    void SetMergePending(bool pending) { m_bMergePending = pending; }

    // Loading and saving (projectLoadSave.cpp). gameType: t_DATAGAME or t_SAVEGAME; loadingType: eLoadingType.
    /// Reads fileName (a plain or virtual path) into the tables: a preload or a full load empties
    /// them first (a savegame only its savegame-only tables), a complete or full load then sets up
    /// parents and sorts the back-link index. password unscrambles XML; dataVersionOut, loadingProgress
    /// and target may be null. False (logged) when the file cannot be opened or read.
    bool LoadFile(const wxString& fileName, const wxString& password, int gameType, int loadingType,
                  int* dataVersionOut, TSignalSlot* loadingProgress, EventHandler* target);
    /// Writes the project as XML, or as the binary savegame image into writer's buffer when writer's
    /// savegame flag is set and forceXml is not. target (may be null) gets progress events.
    bool WriteObjects(TProjectFileWriter& writer, EventHandler* target, bool forceXml);
    /// Writes a project file: XML, or binary for the extension "krb". An existing file is replaced
    /// only after the new one was written completely, and is kept as fileName + ".bak".
    bool SaveFile(const wxString& fileName, EventHandler* target);
    /// Writes the savegame tables in the binary form into writer's buffer; false when anything failed.
    bool WriteSavegame(TProjectFileWriter& writer);
    /// The project as XML text; empty when PrepareSave refuses or the writing fails.
    wxString WriteToString();
    /// The fixed table and field order of XML files written while the XML-order switch is on.
    void SortTablesForWriting();

    // Paste and merge (pasteMerge.cpp).
    /// Every table remembers where the objects of this paste begin.
    void MarkNewObjects();
    /// A copy of source keeping its id (a number held already: asserted, empty); with addToParent it
    /// is linked into its parent's field.
    TZorObjRef CopyObject(const TZorObjRef& source, bool addToParent);
    /// A copy of source with a new number (TTable::CloneObject), recorded in the id translation.
    /// Borrowed result; null for a null or empty source.
    TGloamcrestObject* CloneObject(TGloamcrestObject* source, const TObjId& newParent, int parentField);
    TZorObjRef CloneObject(const TZorObjRef& source, const TObjId& newParent, int parentField);
    /// Ends a paste: the new objects get their parents and every link is translated; the
    /// translation is emptied.
    void ApplyMappedIds();
    /// TTable::InsertObject on the table at index; null for an invalid index.
    TGloamcrestObject* InsertObject(int index, const TObjId& id, int order);
    /// out = the objects changed since the revision: the game object, then every branched row.
    void GetModifiedObjects(TZorObjList& out) const;
    /// Objects changed since other's revision in both projects.
    int CountConflicts(const TGloamcrest& other) const;
    /// out = other's branched rows that this project no longer holds.
    void GetMissingObjects(const TGloamcrest& other, TZorObjList& out) const;
    /// out = the rows made after the branch whose parent is not new itself.
    void GetNewTopLevelObjects(TZorObjList& out) const;
    /// Clones other's rows made after the branch into this project, ordered among their siblings
    /// when the merge ends.
    void ImportNewObjects(const TGloamcrest& other);
    /// Merges other's changes into this project until the first conflict (false, the pair in state)
    /// or the end (true); call again with the same state to go on after a conflict.
    bool MergeStep(const TGloamcrest& other, TMergeState& state);
    /// Memory of one object of a table; -1 when not found.
    int64_t GetObjectMemorySize(int index, const TObjId& id) const;
    /// Memory of a table's objects; -1 for an invalid index.
    int64_t GetTableMemorySize(int index) const;

  private:
    /// The table that holds ids with this table byte, or null.
    TTable* TableOf(const TObjId& id) const;
    int LookupName(const THashTable<int, std::u16string>& map, const wxString& name, const char16_t* game,
                   const char16_t* message, bool log) const;
    const TUTF8String& NameOf(int index, const TUTF8String TTableNames::*member, const TUTF8String& game,
                              bool log) const;
    TGloamcrestObject* Duplicate(TGloamcrestObject* source, TGloamcrestObject* newParent, int parentField,
                                 bool keepOrder, size_t depth, std::set<TObjId>& visited);

    int m_iSerial;
    int m_iDataVersion;
    uint64_t m_listRevision = 0;
    static inline std::atomic<uint64_t> s_anyListRevision{0};
    int m_iProjectType = -1;
    int m_iRevision = -1;
    wxString m_strLastFileName;
    /// A parent link a reader met, or (wholeField) a field whose parent links all wait. Packed:
    /// a whole load's records are held at once.
#pragma pack(push, 1)
    struct TTempParentRef {
        TObjId parent;
        TObjId child;
        int16_t field;
        bool wholeField;
    };
#pragma pack(pop)
    /// Appends a record; the records grow by half, not double, as all of their room is held at
    /// the load's peak.
    void AddTempParentRef(const TTempParentRef& ref);
    /// Gives the children of parent's field their parent, as recorded by AddTempParentField.
    void SetupFieldParents(const TObjId& parent, int16_t field);

    std::vector<TTempParentRef> m_tempParentLinkRefs;
    std::vector<TLinkRef> m_linkRefs;
    int m_iSortedLinkCount = -1;
    std::vector<TMappedId> m_mappedIds;
    bool m_bMergePending = false;
    wxString m_strFileName;
    bool m_bModified = false;
    bool m_bClearing = false;
    /// FindObject for the game object and ids of no table.
    TGloamcrestObject* FindObjectOutsideTables(const TObjId& id) const;

    std::vector<std::unique_ptr<TTable>> m_tables;
    std::vector<TTable*> m_tablesInAddOrder;
    TGloamcrestObject* m_pMainObject = nullptr;
    TTypeGroup* m_pGameTypeGroup;
    TGloamcrestObject* m_pEmptyObject = nullptr;
    TGloamcrestObject* m_pAnyObject = nullptr;
    THashTable<int, std::u16string> m_eNameMap{128};
    THashTable<int, std::u16string> m_singularMap{128};
    THashTable<int, std::u16string> m_pluralMap{128};
    std::vector<std::unique_ptr<TTableNames>> m_tableNames;
    /// Objects whose trees are being deleted, innermost last (stops a cycle of parent links).
    std::vector<TObjId> m_deleting;
    /// Clones of this paste given a parent of this project: their parent id is never translated,
    /// even when it equals the id of a copied object.
    std::vector<TObjId> m_placedClones;
};
