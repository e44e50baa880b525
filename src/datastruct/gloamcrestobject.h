#pragma once
// One row of a project table (and the project's game, empty and any objects):
// its identity, its place in the parent/child tree, its reference count and its
// field storage. Every field access first checks that the object is live and
// answers with a fixed default otherwise; links resolve through the project on
// every call. Objects are held through counted handles (datastruct/zorobjref.h).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/objid.h"

class TEventHandlerInterface;
class TGloamcrest;
class TTable;
class TTypeGroup;
class TZorObjList;

class TGloamcrestObject;

/// Ascending by order (signed 24-bit).
bool CompareByOrder(const TGloamcrestObject* a, const TGloamcrestObject* b);
/// Ascending by id number.
bool CompareByNumber(const TGloamcrestObject* a, const TGloamcrestObject* b);
/// The names' byte-wise compare is below zero.
bool CompareByName(const TGloamcrestObject* a, const TGloamcrestObject* b);

class TGloamcrestObject
{
  public:
    /// A row (number, table) with a new data group of typeGroup; the creator holds the first reference.
    TGloamcrestObject(int number, int order, int table, TGloamcrest* owner, TTypeGroup* typeGroup);
    /// The empty object: empty id, no data.
    explicit TGloamcrestObject(TGloamcrest* owner);
    /// The any object when anyFlag is set: empty id, no data.
    TGloamcrestObject(bool anyFlag, TGloamcrest* owner);
    virtual ~TGloamcrestObject();
    TGloamcrestObject(const TGloamcrestObject&) = delete;
    TGloamcrestObject& operator=(const TGloamcrestObject&) = delete;

    /// One more holder. Thread-safe.
    void Retain();
    /// One holder less; the last one destroys the object. A release at count 0 is asserted and
    /// ignored. Thread-safe.
    void Release();
    uint32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // Identity and structure.
    const TObjId& GetId() const { return m_id; }
    TGloamcrest* GetGloamcrest() const { return m_pOwner; }
    /// The sign-extended 24-bit order.
    int GetOrder() const { return m_iOrder; }
    /// Stores the low 24 bits.
    void SetOrder(int order);
    int GetParentField() const { return m_nParentField; }
    const TObjId& GetParentId() const { return m_parentId; }
    /// The parent found through the project; null when none or not live.
    TGloamcrestObject* GetParent() const;
    /// Stores parentField; with a parent, takes its id and adds this object to its field as a
    /// parent link without notification.
    void SetParent(TGloamcrestObject* parent, int parentField);
    /// Stores parent id and field without touching the parent (project loading and copies).
    void SetParentId(const TObjId& parentId, int parentField);
    /// Deleted, number -1 or no data group.
    bool IsEmpty() const { return IsDeleted() || m_id.GetNumber() == -1 || !m_pDataGroup; }
    bool IsAnyObject() const { return (m_uFlags & kFlagAny) != 0; }
    bool IsInBlock() const { return (m_uFlags & kFlagInBlock) != 0; }
    bool IsDeleted() const { return (m_uFlags & kFlagDeleted) != 0; }
    bool IsSkipSave() const;
    void SetSkipSave(bool skip);
    /// Registry handle of the script wrapper; 0 when none.
    int GetScriptRef() const { return m_iScriptRef; }
    void SetScriptRef(int ref) { m_iScriptRef = ref; }
    /// The data group's type group; the object must have a data group.
    TTypeGroup* GetTypeGroup() const;
    TDataGroup* GetDataGroup() const { return m_pDataGroup.get(); }
    /// Type code of the field (logged when absent); -1 when not live.
    int GetFieldType(int field) const;
    /// Table a link field points into; kNoLinkTable when absent or not live.
    int GetLinkTable(int field) const;
    /// Elements of a rect, sprite, point, string, int, float or link list; 0 for other kinds.
    int GetListCount(int field) const;
    size_t GetMemorySize() const;
    /// Sum of GetMemorySize over the live targets of a link list.
    size_t GetLinkedMemorySize(int field) const;
    /// Both any objects, both empty, or (neither empty) equal ids.
    bool IsEqual(const TGloamcrestObject& other) const;
    /// Moves the object among its siblings (mode 0 up, 1 down, 2 top, 3 bottom) through the project.
    bool MoveObject(int mode);

    // Names.
    /// The data group's name; an empty string without data group.
    const TUTF8String& GetName() const;
    /// A new name: true when it changed (the project is marked modified).
    bool SetName(const TUTF8String& name);
    /// The table's display name of the row, else the name; empty when not live.
    wxString GetDisplayName() const;
    /// The name, prefixed by up to depth ancestors' names and ": ", outermost first.
    wxString GetNamePath(int depth) const;

    // Field values; not-live objects give the defaults noted.
    bool GetBool(int field) const; ///< false
    /// Inline: a live object's int field in its data block is read straight from the block.
    int GetInt(int field) const ///< -1
    {
        if (m_pLiveData && m_pLiveData->HasDirectValue<int32_t>(field, eValueInt))
            return m_pLiveData->DirectValue<int32_t>(field);
        return GetIntChecked(field);
    }
    float GetFloat(int field) const;     ///< 0.0
    wxString GetString(int field) const; ///< empty
    /// The stored UTF-8 text of a string or path field; an empty string otherwise.
    const TUTF8String& GetStringUtf8(int field) const;
    /// The path converted and normalised.
    wxString GetPath(int field) const;
    const wxPoint& GetPoint(int field) const;   ///< (0, 0)
    const wxRect& GetRect(int field) const;     ///< all zero
    const TSprite& GetSprite(int field) const;  ///< default sprite
    /// Inline as GetInt: a part's link is tested every frame while its action waits.
    const TLink& GetLinkValue(int field) const ///< empty link
    {
        if (m_pLiveData && m_pLiveData->HasDirectValue<TLink>(field, eValueLink))
            return m_pLiveData->DirectValue<TLink>(field);
        return GetLinkValueChecked(field);
    }
    /// The link's target: the any object for an any link, null when unset or unresolvable.
    TGloamcrestObject* GetLink(int field) const;
    /// List getters: the count, and out replaced by a copy; 0 and out untouched when not live.
    int GetInts(int field, std::vector<int32_t>& out) const;
    int GetFloats(int field, std::vector<float>& out) const;
    int GetPoints(int field, std::vector<wxPoint>& out) const;
    int GetRects(int field, std::vector<wxRect>& out) const;
    int GetSprites(int field, std::vector<TSprite>& out) const;
    int GetStrings(int field, std::vector<TUTF8String>& out) const;
    int GetPaths(int field, std::vector<TUTF8String>& out) const;
    int GetTexts(int field, std::vector<TTextEntry>& out) const;
    /// The count and the stored list; 0 and out untouched when not live.
    int GetPathList(int field, const std::vector<TUTF8String>*& out) const;
    /// The count and the stored list; 0 and a static empty list when not live.
    int GetTextList(int field, const std::vector<TTextEntry>*& out) const;
    bool IsPointListEmpty(int field) const; ///< true
    /// Address of the stored value, null when there is none.
    void* GetValuePtr(int field, int type) const;

    // Setters: false when not live; otherwise the data group's write in the given mode
    // (0 always write and notify, 1 on change, 2 on change without notification).
    bool SetBool(int field, bool value, int mode);
    /// Inline for a plain int field in the data block of an object without listeners; the
    /// mirrored value pair and listeners take the data group's full write.
    bool SetInt(int field, int value, int mode)
    {
        if (m_pLiveData && field != kFieldValueInt && m_pLiveData->GetHandlerCount() == 0 &&
            m_pLiveData->HasDirectValue<int32_t>(field, eValueInt)) {
            int32_t& stored = m_pLiveData->DirectValue<int32_t>(field);
            if (mode == eWriteAlways || stored != value) {
                // Marked once: setting the flag bit anew on every write chains each write of a
                // loop to the one before through the flags' store and load.
                if (!m_pLiveData->IsModified())
                    m_pLiveData->SetModified(true);
                stored = value;
            }
            if (m_pOwner)
                m_pOwner->SetModified(true);
            return true;
        }
        return SetIntChecked(field, value, mode);
    }
    bool SetFloat(int field, float value, int mode);
    /// Stored as UTF-8.
    bool SetString(int field, const wxString& value, int mode);
    bool SetStringUtf8(int field, const TUTF8String& value, int mode);
    /// Stored as UTF-8, not normalised.
    bool SetPath(int field, const wxString& value, int mode);
    bool SetPoint(int field, const wxPoint& value, int mode);
    bool SetRect(int field, const wxRect& value, int mode);
    bool SetSprite(int field, const TSprite& value, int mode);
    bool SetInts(int field, const std::vector<int32_t>& value, int mode);
    bool SetFloats(int field, const std::vector<float>& value, int mode);
    bool SetPoints(int field, const std::vector<wxPoint>& value, int mode);
    bool SetRects(int field, const std::vector<wxRect>& value, int mode);
    bool SetSprites(int field, const std::vector<TSprite>& value, int mode);
    bool SetStrings(int field, const std::vector<TUTF8String>& value, int mode);
    bool SetPathList(int field, const std::vector<TUTF8String>& value, int mode);
    bool SetTextList(int field, const std::vector<TTextEntry>& value, int mode);
    /// A value of any type given by address; a link list (a TLinkList) drops the script
    /// host's cached table first and is stored through the link operations.
    bool SetListValue(int field, const void* value, int type, int mode);

    // Links.
    bool ClearLink(int field, bool notify);
    /// Sets a link field, appends to a link list.
    bool AddLink(int field, const TObjId& target, bool notify);
    /// Removes the link (a parent link deletes the child).
    bool RemoveLink(int field, const TObjId& target, bool notify);
    /// Replaces a link list by the objects' ids; notifies once with notify.
    bool SetLinks(int field, const TZorObjList& objects, bool notify);
    /// Makes a link field an any link.
    bool SetAnyLink(int field, bool notify);
    /// out = the list's resolvable targets (sorted by order when sortByOrder is 1); true when any.
    bool GetLinks(int field, int sortByOrder, TZorObjList& out) const;
    /// out = the list's resolvable targets ascending by order; true when live.
    bool GetLinksSorted(int field, TZorObjList& out) const;
    /// The first target of a link list with that name (byte-wise), or null.
    TGloamcrestObject* GetLinkByName(const wxString& name, int field) const;
    /// The same comparing lower-cased bytes.
    TGloamcrestObject* GetLinkByNameNoCase(const wxString& name, int field) const;
    /// Largest order among a link list's resolvable targets; -1 when none, 0 when not live.
    int GetMaxOrder(int field) const;
    /// Appends every child held through parent links.
    void GetChildren(TZorObjList& out) const;
    /// The field holds a link to target.
    bool HasLinkTo(int field, const TGloamcrestObject* target) const;
    /// Every field holding a link to other: its id, whether it is a list and the link's parent flag.
    bool FindLinksTo(const TGloamcrestObject* other, std::vector<int>& fields, std::vector<bool>& isList,
                     std::vector<bool>& isParentLink) const;
    /// out = the objects whose links point here (back-link index), fields their fields.
    void GetReferrers(TZorObjList& out, std::vector<int>& fields) const;

    // Field listeners.
    /// Registers handler (once; a second registration moves it to the end with the new mode).
    void AddFieldListener(TEventHandlerInterface* handler, int mode);
    void RemoveFieldListener(TEventHandlerInterface* handler);

    // Modification stamp.
    int GetLastModified() const; ///< -1
    void SetLastModified(int stamp);
    /// Stamps the project's current revision.
    void TouchLastModified();

    /// Copies name and field values (fieldFilter's only, when given) except parent links.
    void CopyFrom(const TGloamcrestObject* source, bool copyName, const std::vector<int>* fieldFilter);
    /// Takes the object out of the project (removeFromProject) and frees its data (either flag);
    /// consumes the caller's reference. Held handles keep an empty shell.
    void Delete(bool removeFromProject, bool clearData);

  private:
    // The readers fill number and order through the data group's SetHeader.
    friend class TDataGroup;

    static constexpr uint8_t kFlagAny = 1;
    static constexpr uint8_t kFlagInBlock = 2;
    static constexpr uint8_t kFlagDeleted = 4;

    /// Live: not deleted, a number and a data group.
    bool IsLive() const { return !IsEmpty(); }
    /// Sets m_pLiveData after a change of the deleted flag, the number or the data group.
    void UpdateLiveData() { m_pLiveData = IsLive() ? m_pDataGroup.get() : nullptr; }
    int GetIntChecked(int field) const;
    const TLink& GetLinkValueChecked(int field) const;
    bool SetIntChecked(int field, int value, int mode);
    /// The stored value of a live object's field, or null when not live or missing.
    void* Value(int field, int type) const;
    bool Set(int field, const void* value, int type, int mode);
    /// Removes the links other live objects hold to this id (back-link index).
    void CleanIncomingLinks();
    TGloamcrestObject* GetLinkByNameImpl(const wxString& name, int field, bool noCase) const;
    /// The table holding this object, when any, and this object's place in its name index (-1).
    TTable* FindNameIndex(int& position) const;

    // Ordered for size: every project object has one.
    TObjId m_id;
    TObjId m_parentId;
    std::unique_ptr<TDataGroup> m_pDataGroup;
    /// The data group while the object is live, else null: the typed accessors' one test.
    TDataGroup* m_pLiveData = nullptr;
    TGloamcrest* m_pOwner;
    int32_t m_iOrder = -1;
    std::atomic<uint32_t> m_refCount{1};
    int m_iScriptRef = 0;
    int16_t m_nParentField = -1;
    uint8_t m_uFlags = 0;
};
