#pragma once
// The stored forms of field values and the operations that the object storage,
// the readers and the writers apply to a value knowing only its type code and
// its address in a block: construct, reset, assign, compare, destroy, measure,
// parse, write and show as text. Also the link value TLink. Blocks are laid out
// with each value at its own alignment, so every value is used in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/objid.h"
#include "datastruct/type.h"

class TDataGroup;
class TGloamcrest;
class TProjectFileWriter;

/// A link from one object's field to another object (or to any object).
class TLink
{
  public:
    /// The holder owns the target as one of its children.
    static constexpr uint8_t kFlagParent = 1;
    /// The link stands for any object.
    static constexpr uint8_t kFlagAny = 2;

    /// The empty link: empty id, field -1, no flags.
    TLink() = default;
    TLink(const TObjId& target, int field, bool parentLink)
        : m_target(target), m_holderField(static_cast<int16_t>(field)), m_flags(parentLink ? kFlagParent : 0)
    {
    }
    /// The any link (empty id, field -1) when anyLink is set, else the empty link.
    explicit TLink(bool anyLink) : m_flags(anyLink ? kFlagAny : 0) {}

    /// Stores the low 24 bits of number, the table byte, the field and the two flags.
    void Set(int number, int table, int field, bool parentLink, bool anyLink);

    const TObjId& GetId() const { return m_target; }
    int GetField() const { return m_holderField; }
    bool IsParentLink() const { return (m_flags & kFlagParent) != 0; }
    bool IsAny() const { return (m_flags & kFlagAny) != 0; }
    uint8_t GetFlags() const { return m_flags; }

    /// Any links equal exactly the any links; two empty ids are equal whatever else;
    /// otherwise id, field and parent bit must agree.
    bool operator==(const TLink& other) const;

    /// One empty element with parentLink, id, tableId and LinkAny.
    void Write(TProjectFileWriter& writer, int elementId) const;

  private:
    TObjId m_target;
    int16_t m_holderField = -1;
    uint8_t m_flags = 0;
};

using TRectList = std::vector<wxRect>;
using TSpriteList = std::vector<TSprite>;
using TPointList = std::vector<wxPoint>;
using TStringList = std::vector<TUTF8String>;
using TIntList = std::vector<int32_t>;
using TFloatList = std::vector<float>;
using TLinkList = std::vector<TLink>;
using TTextList = std::vector<TTextEntry>;

/// The element field id opened around a link list, one Link element per entry.
void WriteLinkList(TProjectFileWriter& writer, int fieldId, const TLinkList& list);

/// Bytes a value of the type occupies in a block; 0 for code 5 and unknown codes.
int ValueSize(int type);
/// Alignment of a value of the type in a block (1 for code 5 and unknown codes).
int ValueAlign(int type);
/// The largest alignment of any value; blocks are allocated with it.
constexpr size_t kValueBlockAlign = alignof(std::max_align_t);

/// Room for any stored value: a field read past or written without storage.
struct TScratchValue {
    alignas(kValueBlockAlign) std::byte bytes[256];
};

/// Builds the initial value in raw storage; a null address does nothing.
void ConstructValue(int type, void* address);
/// Puts the reset value back (lists are emptied, keeping their capacity).
void ResetValue(int type, void* address);
/// Stores *value into the stored value; links are changed only by the link operations.
void AssignValue(int type, void* stored, const void* value);
/// 0 when the stored value equals *value, -1 otherwise.
int EqualToValue(int type, const void* stored, const void* value);
/// 0 when two stored values are equal, -1 otherwise.
int EqualValues(int type, const void* stored, const void* other);
/// Destroys the value; links leave the project's back-link index unless the project is clearing.
void DestroyValue(int type, void* address, TDataGroup* owner);
/// Bytes the value holds outside its block.
size_t ValueHeapSize(int type, const void* address);
/// Reads XML attribute text [begin, end) into a bool, int, string, path or float value.
void ParseValue(const char* begin, const char* end, int type, void* address);
/// Writes a bool, int, string, path or float value as an attribute.
void WriteSimpleValue(TProjectFileWriter& writer, int fieldId, int type, const void* address);
/// Writes a list, point, rect, sprite, link or text list as an element; always true.
bool WriteComplexValue(TProjectFileWriter& writer, int fieldId, int type, const void* address);
/// The display text of a value; links show the names of their targets in project.
wxString ValueToText(int type, const void* address, const TGloamcrest* project);

/// "-"? digits: every character after the sign counts as a digit, 32-bit wrap-around.
int StrToInt(const char* begin, const char* end);

// Checked access: a non-null address is the value itself; a null address (a
// field without storage) logs, asserts and yields a shared scratch value set to
// the kind's zero value, so that a write through it is lost.
bool& ValueAsBool(void* value);
int32_t& ValueAsInt(void* value);
float& ValueAsFloat(void* value);
TUTF8String& ValueAsString(void* value);
TUTF8String& ValueAsPath(void* value);
wxRect& ValueAsRect(void* value);
wxPoint& ValueAsPoint(void* value);
TSprite& ValueAsSprite(void* value);
TLink& ValueAsLink(void* value);
TLinkList& ValueAsLinkList(void* value);
TRectList& ValueAsRectList(void* value);
TPointList& ValueAsPointList(void* value);
TStringList& ValueAsPathList(void* value);
TIntList& ValueAsIntList(void* value);
TFloatList& ValueAsFloatList(void* value);
TStringList& ValueAsStringList(void* value);
TSpriteList& ValueAsSpriteList(void* value);
TTextList& ValueAsTextList(void* value);
