#pragma once
// The field storage of one project object: its name, its values in the blocks
// laid out by the table's type group, the listeners of its fields, a
// last-modified stamp and a few flags. Enforces the schema on every access,
// applies the write modes, keeps links and the project's back-link index in
// step, deletes children whose parent links go away and notifies listeners.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/objid.h"
#include "datastruct/typegrp.h"

class TEventHandlerInterface;
class TGloamcrest;
class TGloamcrestObject;
class TProjectFileWriter;
class TType;
class TTypeGroup;
class TZorObjList;

/// Field ids of the value rows' mirrored pair: writing one also writes the other.
constexpr int kFieldValueInt = 328;
constexpr int kFieldValueFloat = 805;

/// Write modes of SetValue.
enum TWriteMode : int {
    /// Write and notify always.
    eWriteAlways = 0,
    /// Write and notify only when the value changes.
    eWriteOnChange = 1,
    /// Write only when the value changes, never notify.
    eWriteSilent = 2,
};

/// Operations of TDataGroup::ProcessFields.
enum TFieldOperation : int {
    eFieldsWriteElements = 1,
    eFieldsWriteAttributes = 2,
    eFieldsReset = 3,
    eFieldsDiff = 5,
};

/// The notification kind every change of this layer uses.
constexpr int kEventFieldChanged = 1;

/// A registered listener and the kind it listens to.
struct THandlerEntry {
    TEventHandlerInterface* handler;
    int mode;
};

/// One difference between two objects: field -1 is the name.
struct TFieldDiff {
    int fieldId;
    wxString ownText;
    wxString otherText;
};

/// The name new objects get outside player mode ("Unnamed" at start).
const TUTF8String& GetDefaultName();
void SetDefaultName(const TUTF8String& name);

/// The allocation of a value block, aligned for every value kind.
struct TValueBlockFree {
    void operator()(std::byte* block) const;
};
using TValueBlock = std::unique_ptr<std::byte, TValueBlockFree>;

class TDataGroup
{
  public:
    /// A data group for owner (borrowed) with the blocks of the type group laid out and
    /// constructed; the data block lives in the same allocation, right after the record.
    static std::unique_ptr<TDataGroup> Create(TTypeGroup* typeGroup, TGloamcrestObject* owner);
    ~TDataGroup();
    /// Frees the record with its data block: the allocation is larger than the record.
    static void operator delete(void* memory);
    TDataGroup(const TDataGroup&) = delete;
    TDataGroup& operator=(const TDataGroup&) = delete;

    /// Creates and constructs the temporary block for fields of an older data version.
    void AllocTempData();
    /// Destroys and frees the temporary block, when there is one.
    void FreeTempData();
    bool HasTempData() const { return m_pRare && m_pRare->temp; }
    /// Default name, selected fields reset, every listener dropped.
    void Clear();

    /// The stored value of a field of exactly this type, or null (logged).
    void* GetValue(int fieldId, int type);
    /// True when the field's value is stored in this object's data block with exactly this
    /// type; then DirectValue gives it. Silent: otherwise the caller takes GetValue's checked
    /// way. For the hot typed accessors.
    template <class T> bool HasDirectValue(int fieldId, int type) const
    {
        // An empty block (also the one of a data group without type group) holds no value.
        if (static_cast<unsigned>(fieldId) >= static_cast<unsigned>(kLookupTableSize) || m_iDataSize == 0)
            return false;
        const TFieldSlot& slot = m_pTypeGroup->GetSlots()[fieldId];
        // The block may come from an older layout of the group: it must hold the value.
        return slot.type == type && slot.offset + static_cast<int>(sizeof(T)) <= m_iDataSize;
    }
    template <class T> T& DirectValue(int fieldId) const
    {
        return *reinterpret_cast<T*>(Block() + m_pTypeGroup->GetSlots()[fieldId].offset);
    }
    /// Writes *value in the given write mode; false (asserted) for a field of another type.
    bool SetValue(int fieldId, const void* value, int type, int mode);
    const TUTF8String& GetName() const { return m_name; }
    /// Stores a different name and marks the change; false when the name is the same.
    bool SetName(const TUTF8String& name);
    /// The readers' fill: owner's number and order, the stamp and the name; no marks, no notification.
    void SetHeader(int number, int order, int lastModified, TUTF8String name);

    /// The sign-extended 24-bit stamp; -1 when unset.
    int GetLastModified() const { return m_iLastModified; }
    /// Stores the low 24 bits of the stamp.
    void SetLastModified(int stamp);
    bool IsModified() const { return (m_uFlags & kFlagModified) != 0; }
    void SetModified(bool modified)
    {
        m_uFlags = modified ? (m_uFlags | kFlagModified) : (m_uFlags & ~kFlagModified);
    }
    bool IsSkipSave() const { return (m_uFlags & kFlagSkipSave) != 0; }
    void SetSkipSave(bool skip);
    bool IsOrderContainsPosition() const { return (m_uFlags & kFlagOrderIsPosition) != 0; }
    void SetOrderContainsPosition(bool position);

    TTypeGroup* GetTypeGroup() const { return m_pTypeGroup; }
    TGloamcrestObject* GetObject() const { return m_pObject; }
    /// The owner's id (the empty id without owner).
    const TObjId& GetObjectId() const;
    /// Where the field's value lives in this object, or null when it has no storage here.
    void* GetValueAddress(const TType& type);
    /// GetValueAddress of a field of the data block (not the temporary one) laid out at offset
    /// and ending at end, for loops over many objects that worked out the layout once.
    void* GetBlockValueAddress(int offset, int end) const
    {
        return (offset >= 0 && m_iDataSize > 0 && end <= m_iDataSize) ? Block() + offset : nullptr;
    }
    const void* GetValueAddress(const TType& type) const;
    /// Block size, heap held by every value and this record.
    size_t GetMemorySize() const;

    /// Registers handler for events of kind mode; a handler already held moves to the end.
    void AddHandler(TEventHandlerInterface* handler, int mode);
    /// Drops the handler's entry, when there is one.
    void RemoveHandler(TEventHandlerInterface* handler);
    size_t GetHandlerCount() const { return m_pRare ? m_pRare->handlers.size() : 0; }

    /// Link field: replaces the link (no-op when equal). Link list: appends (never notifies).
    bool SetLink(int fieldId, const TObjId& target, bool parentLink, bool notify);
    bool AddLink(int fieldId, const TObjId& target, bool notify)
    {
        return SetLink(fieldId, target, false, notify);
    }
    bool AddChildLink(int fieldId, const TObjId& target, bool notify)
    {
        return SetLink(fieldId, target, true, notify);
    }
    /// Link field: clears it whatever it points to. Link list: erases the first entry to target.
    /// A removed parent link deletes its child.
    bool RemoveLink(int fieldId, const TObjId& target, bool notify);
    bool ClearLink(int fieldId, bool notify) { return SetLink(fieldId, TObjId(), false, notify); }
    /// Makes a link field an any link; false for other field types.
    bool SetAnyLink(int fieldId, bool notify);
    /// Empties a link list; parent links delete their children, except the children kept names
    /// (their links go, the objects stay). No notification.
    void ClearLinks(int fieldId, std::span<const TObjId> kept = {});
    /// Entries of a link list; 0 when the field has no value.
    int GetLinkCount(int fieldId);
    /// The list's targets that the project finds, ascending by order; true unless the field is missing.
    bool GetLinksSorted(int fieldId, TZorObjList& out);
    /// After a paste: every link target is translated through the project's id map.
    void RemapLinks();

    /// Calls, in registration order, every handler registered for kind; linked names the
    /// object the change concerns (empty id: none).
    void NotifyHandlers(int fieldId, int kind, const TObjId& linked = TObjId());
    /// Copies name and values (only fieldFilter's fields when given) from a data group of the same table.
    void CopyFrom(const TDataGroup& source, bool copyParentLinks, const std::vector<int>* fieldFilter);
    /// Runs operation over the selected fields: writer for 1 and 2, other and diffs for 5.
    bool ProcessFields(int operation, TProjectFileWriter* writer, const TDataGroup* other = nullptr,
                       std::vector<TFieldDiff>* diffs = nullptr);
    /// The object's element with its header, simple fields as attributes and the rest as children.
    bool Write(TProjectFileWriter& writer);

  private:
    TDataGroup(TTypeGroup* typeGroup, TGloamcrestObject* owner, int blockSize);
    /// The data block: the m_iDataSize bytes right after the record.
    std::byte* Block() const;

    static constexpr uint8_t kFlagModified = 1;
    static constexpr uint8_t kFlagSkipSave = 2;
    static constexpr uint8_t kFlagOrderIsPosition = 4;

    /// A value of the temporary block, recorded when the block is made: the block outlives
    /// the schema definition that laid it out.
    struct TTempSlot {
        int type;
        int offset;
    };
    /// The temporary block with the slots it was laid out with. No member initializer: the
    /// optional below needs it default-constructible while this class is still incomplete.
    struct TTempBlock {
        TValueBlock data;
        std::vector<TTempSlot> slots;
        int size;
    };
    /// What few objects ever have, behind one pointer: a temporary block, listeners.
    struct TRare {
        std::optional<TTempBlock> temp;
        std::vector<THandlerEntry> handlers;
    };

    TGloamcrest* GetProject() const;
    /// Marks the project and this object as modified.
    void MarkModified();
    void MirrorValuePair(int fieldId, const void* value, int type);
    /// Stores a link or a link list value through the link operations.
    void StoreLinks(int fieldId, int type, const void* value);
    void CreateTempBlock();
    void DestroyTempBlock();
    TRare& Rare();
    /// Frees the rare part once it holds neither a temporary block nor listeners.
    void DropEmptyRare();
    /// The value address of a field of this table, silently null when it has none.
    void* FieldAddress(int fieldId);
    /// Deletes the object tree that hung on target through a parent link.
    static void DeleteTree(TGloamcrest* project, const TObjId& target);

    // Every project object has one: kept small, with what few objects use (a temporary block,
    // listeners) behind one pointer, the field slots taken from the type group and the 24-bit
    // stamp sharing a word with the flags.
    TUTF8String m_name;
    /// Null until a temporary block is made or a listener registers.
    std::unique_ptr<TRare> m_pRare;
    TGloamcrestObject* m_pObject;
    TTypeGroup* m_pTypeGroup;
    /// The block's size (0 without type group), from the layout the block was made with.
    int m_iDataSize = 0;
    /// Sign-extended on reading.
    int32_t m_iLastModified : 24 = -1;
    uint32_t m_uFlags : 8 = 0;
};

/// Where a data group's block starts in its allocation: right after the record, aligned for
/// every value.
inline constexpr size_t kDataGroupBlockOffset =
    (sizeof(TDataGroup) + kValueBlockAlign - 1) / kValueBlockAlign * kValueBlockAlign;

inline std::byte* TDataGroup::Block() const
{
    return reinterpret_cast<std::byte*>(const_cast<TDataGroup*>(this)) + kDataGroupBlockOffset;
}
