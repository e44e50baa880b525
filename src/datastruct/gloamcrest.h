#pragma once
// The project: the container of one game's data. It resolves object ids to
// objects, owns the game, empty and any objects, keeps the modified flag and
// the back-link index (off in player mode), and removes object trees. The
// concrete schema comes from a derived class that defines the field types.
// The tables join the project with the table layer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datastruct/objid.h"

class TGloamcrestObject;
class TTypeGroup;
class TZorObjRef;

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

/// Player mode: the back-link index stays off and new objects get no default name. Set once at start-up.
void SetPlayerMode(bool playerMode);
bool IsPlayerMode();

class TGloamcrest
{
  public:
    /// The game object's type group (borrowed) and the schema's data version.
    TGloamcrest(TTypeGroup* gameTypeGroup, int dataVersion);
    virtual ~TGloamcrest();
    TGloamcrest(const TGloamcrest&) = delete;
    TGloamcrest& operator=(const TGloamcrest&) = delete;

    /// Rebuilds the field lookup table and every type group for dataVersion.
    virtual void DefineTypes(int dataVersion) = 0;
    /// Prepares the data for an XML save; false cancels it.
    virtual bool PrepareSave() { return true; }

    /// Number of projects alive in the process.
    static int GetProjectsAlive();

    int GetSerial() const { return m_iSerial; }
    int GetDataVersion() const { return m_iDataVersion; }
    TTypeGroup* GetGameTypeGroup() const { return m_pGameTypeGroup; }

    /// The game object when ids match, else the object of the id's table; null when none.
    TGloamcrestObject* FindObject(const TObjId& id) const;
    /// out = a handle to the object; false (logged when logMissing) when none.
    bool GetObject(const TObjId& id, TZorObjRef& out, bool logMissing) const;
    TZorObjRef GetMainObject() const;
    TZorObjRef GetEmptyObject() const;
    TZorObjRef GetAnyObject() const;
    /// Number of tables of the schema.
    int GetTableCount() const { return 0; }

    /// Takes obj (and what hangs on its parent links) out of the project; false while clearing.
    bool RemoveObject(TGloamcrestObject* obj);
    /// Removes every child held through parent links, then obj itself.
    bool DeleteObjectTree(TGloamcrestObject* obj);
    /// Moves obj among its siblings: 0 up, 1 down, 2 top, 3 bottom.
    bool MoveObject(const TZorObjRef& obj, int mode);

    void SetModified(bool modified) { m_bModified = modified; }
    bool IsModified() const { return m_bModified; }
    /// True while the tables are being emptied; object removal is refused meanwhile.
    bool IsClearing() const { return m_bClearing; }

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
    /// Stable sort of the whole index.
    void SortLinks();
    size_t GetLinkRefCount() const { return m_linkRefs.size(); }

    // Paste translation.
    /// The new id of a copied object; the empty id when it was not copied.
    TObjId MapId(const TObjId& oldId) const;
    /// A merge is in progress: copied links are translated through MapId.
    bool IsMergePending() const { return m_bMergePending; }

  private:
    int m_iSerial;
    int m_iDataVersion;
    int m_iRevision = -1;
    std::vector<TLinkRef> m_linkRefs;
    int m_iSortedLinkCount = -1;
    std::vector<TMappedId> m_mappedIds;
    bool m_bMergePending = false;
    bool m_bModified = false;
    bool m_bClearing = false;
    TGloamcrestObject* m_pMainObject = nullptr;
    TTypeGroup* m_pGameTypeGroup;
    TGloamcrestObject* m_pEmptyObject = nullptr;
    TGloamcrestObject* m_pAnyObject = nullptr;
};
