#pragma once
// One table of a project: it owns one reference to each of its rows and keeps
// them ascending by number (a number is never held twice), hands out numbers
// and orders, finds rows by number (hash of positions, binary search as the
// fallback) and by name (an index built on first use), moves rows among their
// siblings, creates the run-time rows that stand for saved objects and writes
// itself as XML. The project creates and deletes its tables.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/idhashmap.h"
#include "datastruct/objid.h"

class TGloamcrest;
class TGloamcrestObject;
class TProjectFileWriter;
class TTypeGroup;
class TZorObjList;
class TZorObjRef;
struct TMappedId;

/// The highest object number of a table; created rows are numbered from 0 up to it.
constexpr int kMaxObjectNumber = 0x7FFFFF;
/// The lowest number a file may give a row: numbers are signed 24-bit.
constexpr int kMinObjectNumber = -0x800000;

class TTable
{
  public:
    /// A table of owner (borrowed) whose rows follow typeGroup (borrowed); savedObjectField is the
    /// link field through which an active row points at its saved object, -1 when none.
    TTable(TGloamcrest* owner, int xmlId, int index, const wxString& eName, int projectSerial,
           TTypeGroup* typeGroup, int savedObjectField, bool flag);
    /// Clears the table (every row is deleted).
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    int GetIndex() const { return m_iIndex; }
    int GetXmlId() const { return m_iXmlId; }
    const wxString& GetEName() const { return m_strEName; }
    TTypeGroup* GetTypeGroup() const { return m_pTypeGroup; }
    TGloamcrest* GetOwner() const { return m_pOwner; }
    int GetProjectSerial() const { return m_iProjectSerial; }
    /// The last argument of the project's AddTable; kept, not looked at.
    bool GetFlag() const { return m_bFlag; }
    int GetSavedObjectField() const { return m_iSavedObjectField; }
    /// The type group's storage kind is savegame-only.
    bool IsSavegameTable() const;

    /// Objects in the table.
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    /// out = the object at position (ascending by number); false at or beyond the count.
    bool GetObjectAt(TGloamcrestObject*& out, unsigned position) const;
    /// The number the next created object receives.
    int GetNextNumber() const { return m_iNextNumber; }

    // Creating rows.
    /// A new row with the next number, linked into parent's parentField as a parent link (parent
    /// may be null); its order is the max order of that list + 1 when the field is a link list, else
    /// its number. With notify the table's init callback writes its defaults. The table keeps the
    /// creation reference; the result is borrowed. Null when the number space is used up. A caller
    /// that appends to a list whose highest order it knows gives the order in the list, so that
    /// filling a list of n rows does not read the list n times.
    TGloamcrestObject* CreateObject(TGloamcrestObject* parent, int parentField, bool notify,
                                    std::optional<int> listOrder = std::nullopt);
    /// A row created as by CreateObject (no parent, notify) whose saved-object link points at
    /// savedObject; without saved-object field or with the empty id the row gets no link.
    TGloamcrestObject* CreateActiveObject(const TObjId& savedObject);
    /// The first row whose saved-object link resolves to savedObject; null when none, and a
    /// warning when the table stores no active objects.
    TGloamcrestObject* GetActiveObject(const TObjId& savedObject) const;
    /// The readers' row for number (order = count before it, no defaults). Does not move the next
    /// number. Null (logged) for a number outside the signed 24-bit range or one the table holds.
    TGloamcrestObject* AddLoadedObject(int number);
    /// Room for count more rows, for a reader that knows how many follow.
    void ReserveRows(size_t count) { m_objects.reserve(m_objects.size() + count); }
    /// A row with the id's number and order (paste keeping ids); null (asserted) when the number
    /// is taken.
    TGloamcrestObject* InsertObject(const TObjId& id, int order);
    /// A row with the next number, the source's order and a copy of its data (no parent links).
    /// newParent empty: it takes the source's parent id and field; else newParent and parentField
    /// and order -1. It is not linked into any parent here. Null for an empty source.
    TGloamcrestObject* CloneObject(TGloamcrestObject* source, const TObjId& newParent, int parentField);

    /// A row's number was changed behind the table's back (a reader's header): until the hash
    /// is rebuilt, its hits are checked against the rows themselves.
    void SetHashSuspect() { m_bHashSuspect = true; }

    // Finding rows.
    /// The row with the id's number (the table byte is not compared); null when none.
    TGloamcrestObject* FindObject(const TObjId& id) const
    {
        // Inline: the map holds the number; a miss takes the ordered search in FindIndex.
        if (!m_bHashSuspect)
            if (const int* found = m_objectsHash.find(static_cast<uint32_t>(id.GetNumber())))
                if (static_cast<size_t>(*found) < m_objects.size())
                    return m_objects[static_cast<size_t>(*found)];
        return FindObjectSearched(id);
    }
    /// position = the row's place in the number order; false when none.
    bool FindIndex(const TObjId& id, unsigned& position) const;
    /// out = a handle to the row; false (a warning unless quiet) when none.
    bool GetObject(const TObjId& id, TZorObjRef& out, bool quiet) const;
    /// out = every row, each with one reference; sorted by order when asked.
    void GetObjects(TZorObjList& out, bool sortByOrder) const;
    /// out = a row with that name (one of them when several share it); false when none.
    bool FindObjectByName(const wxString& name, TZorObjRef& out);
    /// The same for a name given as UTF-8 bytes, without building a string; null when none.
    TGloamcrestObject* FindObjectByNameUtf8(std::string_view name);
    /// position = the name-index place of the row with name and id; false when none or not built.
    bool FindNamePosition(const TUTF8String& name, const TObjId& id, unsigned& position) const;
    /// After a rename: moves obj to its new name's place (positionHint = its old place or -1).
    void UpdateNameIndex(TGloamcrestObject* obj, int positionHint);

    // Removing rows.
    /// Takes obj out of the table and gives back the table's reference; false when not held.
    bool RemoveObject(TGloamcrestObject* obj);
    /// Deletes every row; next number 0, versioned id -1, name index not built.
    void Clear();
    /// Clear when the table's rows exist only in savegames.
    void ClearIfSavegameTable();

    // Order among siblings (the parent's link list that holds obj, sorted by order).
    bool MoveUp(TGloamcrestObject* obj);
    bool MoveDown(TGloamcrestObject* obj);
    bool MoveToTop(TGloamcrestObject* obj);
    bool MoveToBottom(TGloamcrestObject* obj);

    // Numbers.
    /// The next number becomes number + 1 when number is not below it.
    void RaiseNextNumber(int number);
    int GetVersionedId() const { return m_iVersionedId; }
    void SetVersionedId(int versionedId) { m_iVersionedId = versionedId; }
    /// versionedId = next number - 1.
    void MarkVersionedId() { m_iVersionedId = m_iNextNumber - 1; }
    /// Where the rows added by a paste begin; -1 when none.
    int GetNewObjectsMark() const { return m_iNewObjectsMark; }
    void SetNewObjectsMark(int mark) { m_iNewObjectsMark = mark; }
    /// newObjectsMark = the current count.
    void MarkNewObjects() { m_iNewObjectsMark = GetCount(); }

    // Paste and merge (pasteMerge.cpp).
    /// The rows from newObjectsMark on get their parents (translated, or linked into an existing
    /// parent's field) and every link translated through the project's id map; then no mark.
    /// placed (sorted) lists the rows given a parent of this project, which is never translated.
    void RemapNewObjectLinks(const std::vector<TObjId>& placed);
    /// Clones other's rows made after its branch (number above its versioned id) into this table.
    void ImportNewObjects(const TTable& other);
    /// Makes room among obj's siblings for rows whose order holds their position, renumbering the
    /// others; nothing when obj's parent is one of imported's ids.
    void RenumberSiblings(TGloamcrestObject* obj, const std::vector<TMappedId>& imported);

    /// The table's element with its rows; true without writing when the table does not belong in
    /// the writer's kind of file.
    bool Write(TProjectFileWriter& writer) const;
    /// Logs every row whose parent id is empty or does not resolve (while warnings are logged).
    void ValidateParentLinks() const;
    /// Gives every row a temporary block for fields of an older data version.
    void PrepareTempData();
    /// Frees every row's temporary block.
    void FreeTempData();

  private:
    /// Inserts obj (taking the caller's creation reference) at its number's place; false when the
    /// number is held already.
    bool Insert(TGloamcrestObject* obj);
    TGloamcrestObject* FindObjectSearched(const TObjId& id) const;
    /// Empties the hash and refills it from the rows.
    void RebuildHash();
    /// Position of the first row whose number is not below number.
    size_t LowerBound(int number) const;
    /// Place in the name index at which name belongs (first equal name, or the first greater one).
    size_t NamePlace(const TUTF8String& name) const;
    void AddToNameIndex(TGloamcrestObject* obj);
    /// Merges the rows created since the index was built.
    void MergePendingNames();
    /// Builds the name index on first use and merges the pending names into it.
    void PrepareNameIndex();
    /// The siblings of obj sorted by order and obj's place among them; false (asserted) when none.
    bool GetSiblings(TGloamcrestObject* obj, TZorObjList& siblings, size_t& position) const;
    static void SwapOrders(TGloamcrestObject* a, TGloamcrestObject* b);

    IdHashMap m_objectsHash{4096};
    int m_iIndex;
    int m_iXmlId;
    wxString m_strEName;
    TTypeGroup* m_pTypeGroup;
    std::vector<TGloamcrestObject*> m_objects;
    std::vector<TGloamcrestObject*> m_nameIndex;
    std::vector<TGloamcrestObject*> m_pendingNamed;
    bool m_bNameIndexBuilt = false;
    bool m_bHashSuspect = false;
    int m_iSavedObjectField;
    bool m_bFlag;
    int m_iProjectSerial;
    int m_iVersionedId = -1;
    int m_iNewObjectsMark = -1;
    int m_iNextNumber = 0;
    TGloamcrest* m_pOwner;
};
