#pragma once
// Counted handles on project objects: TZorObjRef holds one reference while it
// points at an object and forwards the object's accessors, answering with fixed
// defaults when empty; run-time classes that mirror a row derive from it.
// TZorObjList is a list of object pointers of which every entry holds one reference.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/objid.h"

class TEventHandlerInterface;
class TGloamcrest;
class TGloamcrestObject;
class TZorObjList;

class TZorObjRef
{
  public:
    TZorObjRef() = default;
    TZorObjRef(const TZorObjRef& other);
    /// Takes the other's reference; the other becomes empty.
    TZorObjRef(TZorObjRef&& other) noexcept;
    TZorObjRef(TGloamcrestObject& object);
    /// Null gives the empty handle.
    TZorObjRef(TGloamcrestObject* object);
    ~TZorObjRef();

    /// Self-assignment changes nothing.
    TZorObjRef& operator=(const TZorObjRef& other);
    TZorObjRef& operator=(TZorObjRef&& other) noexcept;
    /// Gives back the current object and takes object (null allowed) with one more reference.
    void Assign(TGloamcrestObject* object);
    /// Gives back the object; the handle is empty afterwards.
    void Clear();

    /// The object without a reference, for short borrowed use.
    TGloamcrestObject* GetPtr() const { return m_pObject; }
    /// The object with one reference for the caller, who must release it; null when empty.
    TGloamcrestObject* GetRetained() const;
    /// The object's id; the empty id for an empty handle.
    const TObjId& GetId() const;
    /// True for an empty handle, else the object's IsEmpty.
    bool IsEmpty() const;
    bool IsAnyObject() const;
    /// The owning project; asserted and null when there is none.
    TGloamcrest* GetGloamcrest() const;
    /// A new handle on the parent; empty when there is none.
    TZorObjRef GetParent() const;
    int GetParentField() const;      ///< -1
    int GetOrder() const;            ///< -1
    bool MoveObject(int mode) const; ///< false
    /// Deletes the object from its project, consuming this handle's reference; the handle is empty
    /// afterwards.
    void DeleteObject();

    /// Same handle; both empty; or (both non-empty) the objects' IsEqual.
    bool operator==(const TZorObjRef& other) const;
    /// object must not be null. An empty handle equals an empty object.
    bool operator==(const TGloamcrestObject* object) const;

    // Forwarders to the object's operation of the same name; the comment gives the answer of
    // an empty handle.
    bool GetBool(int field) const;                     ///< false
    /// Inline: read every frame through handles.
    int GetInt(int field) const { return m_pObject ? m_pObject->GetInt(field) : -1; } ///< -1
    float GetFloat(int field) const;                   ///< 0.0
    wxString GetString(int field) const;               ///< empty
    wxString GetPath(int field) const;                 ///< empty
    const TUTF8String& GetStringUtf8(int field) const; ///< empty string
    const TUTF8String& GetName() const;                ///< empty string
    wxString GetNamePath(int depth) const;             ///< empty
    wxString GetDisplayName() const;                   ///< empty
    const wxPoint& GetPoint(int field) const;          ///< (0, 0)
    const wxRect& GetRect(int field) const;            ///< all zero
    const TSprite& GetSprite(int field) const;         ///< default sprite
    const TLink& GetLinkValue(int field) const;        ///< empty link
    /// A new handle on the target: the any object for an any link; empty when unset or unresolvable.
    TZorObjRef GetLink(int field) const;
    int GetInts(int field, std::vector<int32_t>& out) const;                ///< 0, out untouched
    int GetFloats(int field, std::vector<float>& out) const;                ///< 0
    int GetPoints(int field, std::vector<wxPoint>& out) const;              ///< 0
    int GetRects(int field, std::vector<wxRect>& out) const;                ///< 0
    int GetSprites(int field, std::vector<TSprite>& out) const;             ///< 0
    int GetStrings(int field, std::vector<TUTF8String>& out) const;         ///< 0
    int GetPaths(int field, std::vector<TUTF8String>& out) const;           ///< 0
    int GetTexts(int field, std::vector<TTextEntry>& out) const;            ///< 0
    int GetPathList(int field, const std::vector<TUTF8String>*& out) const; ///< 0, out untouched
    int GetTextList(int field, const std::vector<TTextEntry>*& out) const;  ///< 0, out untouched
    int GetListCount(int field) const;                                      ///< 0
    bool IsPointListEmpty(int field) const;                                 ///< true
    void* GetValuePtr(int field, int type) const;                           ///< null
    bool GetLinks(int field, int sortByOrder, TZorObjList& out) const;      ///< false, out untouched
    bool GetLinksSorted(int field, TZorObjList& out) const;                 ///< false, out untouched
    /// True and out = the found object; false with out as it was.
    bool GetLinkByName(const wxString& name, int field, TZorObjRef& out) const;
    bool GetLinkByNameNoCase(const wxString& name, int field, TZorObjRef& out) const;
    int GetMaxOrder(int field) const;                                    ///< 0
    void GetChildren(TZorObjList& out) const;                            ///< nothing appended
    void GetReferrers(TZorObjList& out, std::vector<int>& fields) const; ///< nothing appended
    /// False also when other is empty.
    bool FindLinksTo(const TZorObjRef& other, std::vector<int>& fields, std::vector<bool>& isList,
                     std::vector<bool>& isParentLink) const;
    bool HasLinkTo(int field, const TZorObjRef& target) const; ///< false
    int GetFieldType(int field) const;                         ///< -1
    int GetLinkTable(int field) const;                         ///< kNoLinkTable
    size_t GetMemorySize() const;                              ///< 0
    size_t GetLinkedMemorySize(int field) const;               ///< 0
    int GetLastModified() const;                               ///< -1
    void SetLastModified(int stamp) const;                     ///< nothing
    void TouchLastModified() const;                            ///< nothing
    bool IsSkipSave() const;                                   ///< false
    void SetSkipSave(bool skip) const;                         ///< nothing

    // Setters: false for an empty handle.
    bool SetBool(int field, bool value, int mode) const;
    bool SetInt(int field, int value, int mode) const { return m_pObject && m_pObject->SetInt(field, value, mode); }
    bool SetFloat(int field, float value, int mode) const;
    bool SetString(int field, const wxString& value, int mode) const;
    bool SetStringUtf8(int field, const TUTF8String& value, int mode) const;
    bool SetPath(int field, const wxString& value, int mode) const;
    bool SetPoint(int field, const wxPoint& value, int mode) const;
    bool SetRect(int field, const wxRect& value, int mode) const;
    bool SetSprite(int field, const TSprite& value, int mode) const;
    bool SetInts(int field, const std::vector<int32_t>& value, int mode) const;
    bool SetFloats(int field, const std::vector<float>& value, int mode) const;
    bool SetPoints(int field, const std::vector<wxPoint>& value, int mode) const;
    bool SetRects(int field, const std::vector<wxRect>& value, int mode) const;
    bool SetSprites(int field, const std::vector<TSprite>& value, int mode) const;
    bool SetStrings(int field, const std::vector<TUTF8String>& value, int mode) const;
    bool SetPathList(int field, const std::vector<TUTF8String>& value, int mode) const;
    bool SetTextList(int field, const std::vector<TTextEntry>& value, int mode) const;
    bool SetListValue(int field, const void* value, int type, int mode) const;
    bool SetName(const TUTF8String& name) const;

    // Links: false for an empty handle.
    bool ClearLink(int field, bool notify) const;
    /// The target is passed as its id (an empty handle passes the empty id).
    bool AddLink(int field, const TZorObjRef& target, bool notify) const;
    bool RemoveLink(int field, const TObjId& target, bool notify) const;
    bool SetLinks(int field, const TZorObjList& objects, bool notify) const;
    bool SetAnyLink(int field, bool notify) const;
    /// Asserts and copies nothing when this or source is empty.
    void CopyFrom(const TZorObjRef& source, bool copyName, const std::vector<int>* fieldFilter) const;

    /// The object's AddFieldListener; nothing when empty or not live.
    void AddEventHandler(TEventHandlerInterface* handler, int mode) const;
    void RemoveEventHandler(TEventHandlerInterface* handler) const;

  private:
    TGloamcrestObject* m_pObject = nullptr;
};

class TZorObjList
{
  public:
    using const_iterator = std::vector<TGloamcrestObject*>::const_iterator;

    TZorObjList() = default;
    TZorObjList(const TZorObjList& other);
    TZorObjList(TZorObjList&& other) noexcept;
    ~TZorObjList();
    /// Clears, then takes every entry of other with one reference; self-assignment keeps the list.
    TZorObjList& operator=(const TZorObjList& other);
    TZorObjList& operator=(TZorObjList&& other) noexcept;

    /// Releases every entry in list order and empties the list.
    void Clear();
    /// Appends object with one reference; null is asserted and not appended.
    void Add(TGloamcrestObject* object);
    /// Appends the handle's object with one reference; an empty handle is asserted and not appended.
    void AddRef(const TZorObjRef& ref);
    /// As AddRef, inserted before position (clamped to the end).
    void Insert(size_t position, const TZorObjRef& ref);
    void Insert(size_t position, TGloamcrestObject* object);
    /// Releases and removes the entry at position; returns position.
    size_t Erase(size_t position);
    /// Releases and removes the last entry; asserted on an empty list.
    void PopBack();
    /// Sorts the entries with less (not stable).
    void Sort(bool (*less)(const TGloamcrestObject*, const TGloamcrestObject*));

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    /// The entry at index; asserted and null outside the list.
    TGloamcrestObject* operator[](size_t index) const;
    TGloamcrestObject* const* data() const { return m_items.data(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

  private:
    std::vector<TGloamcrestObject*> m_items;
};
