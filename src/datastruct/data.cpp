/*
 * Handles field values that are known only by a type code and an untyped address. Most operations
 * are a switch on the code that picks a ValueAs accessor, which casts the address to the real
 * type; the typed value is then copied, compared, parsed, printed or measured. A value's life runs
 * in a fixed order: the caller provides storage that fits ValueSize and ValueAlign, ConstructValue
 * builds the value there, and DestroyValue ends it, with the same code at each step. Null
 * addresses share one thread-local scratch object per C++ type. The project's index of link
 * references is touched here only by DestroyValue, so other changes to links must keep that index
 * right elsewhere.
 */
#include "datastruct/data.h"

#include <algorithm>
#include <new>

#include "baselib/format.h"
#include "baselib/log.h"
#include "baselib/xmlWriter.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"

namespace
{

/// The shared scratch value of a kind, set to its zero value; a null address lands here.
template <class T> T& Checked(void* value, const char16_t* kind)
{
    // The cast is unchecked: a non-null address must really hold a constructed T, because nothing
    // here can detect a wrong type code.
    if (value)
        return *static_cast<T*>(value);
    LogAt(eLogInfo, u"value for %s is NULL", kind);
    Assert(false, "value != NULL", __FILE__, __LINE__);
    static thread_local T scratch{};
    // The scratch is cleared on every null access because an earlier caller may have written to
    // it. ResetValue on a null int leaves -1 in it, for instance, yet the next null read has to
    // see 0 again. A reference obtained earlier from a null address therefore changes under its
    // holder at the next null access of the same type on that thread.
    scratch = T{};
    return scratch;
}

// Lets code holding a const address reuse the accessors, which take a mutable one. The const
// result restores the promise, so nothing may be written through it. The null handling of the
// accessor applies here too.
template <class T> const T& In(const void* value, T& (*accessor)(void*))
{
    return accessor(const_cast<void*>(value));
}

// Builds a value in raw storage that must already have the size and alignment of T. It does not
// destroy what was there, so running it over a live string or list would leak that value's memory.
template <class T> void Construct(void* address)
{
    new (address) T();
}

// Runs the destructor only. The storage stays with the caller, who may construct a new value in it
// but must not read or destroy the old one again.
template <class T> void Destroy(T& value)
{
    value.~T();
}

// Converts the boolean result to this file's convention of 0 for equal and -1 for different. The
// -1 carries no ordering, so the result cannot be used for sorting.
template <class T> int EqualLists(const std::vector<T>& a, const std::vector<T>& b)
{
    return AreListsEqual(a, b) ? 0 : -1;
}

/// Every link of a has an equal link somewhere in b, and the counts agree.
int EqualLinkLists(const TLinkList& a, const TLinkList& b)
{
    if (a.size() != b.size())
        return -1;
    // The position of a link does not matter: the lists {A, B} and {B, A} are equal. Each link of
    // a may scan the whole of b, so the cost grows with the product of the two lengths.
    for (const TLink& link : a)
        if (std::find(b.begin(), b.end(), link) == b.end())
            return -1;
    return 0;
}

/// Both values as their type; 0 when equal.
int Compare(int type, const void* a, const void* b)
{
    // A null side is compared as the zero value of its type after being logged. A null int
    // therefore equals a stored 0, not the -1 that ConstructValue and ResetValue use. When both
    // sides are null, both references name the same scratch object.
    switch (type) {
    case eValueBool:
        return In(a, ValueAsBool) == In(b, ValueAsBool) ? 0 : -1;
    case eValueInt:
        return In(a, ValueAsInt) == In(b, ValueAsInt) ? 0 : -1;
    case eValueString:
        return In(a, ValueAsString) == In(b, ValueAsString) ? 0 : -1;
    case eValuePath:
        return In(a, ValueAsPath) == In(b, ValueAsPath) ? 0 : -1;
    case eValueFloat:
        // The comparison is exact, without a tolerance, and a NaN differs even from itself, so a
        // field holding one always counts as changed.
        return In(a, ValueAsFloat) == In(b, ValueAsFloat) ? 0 : -1;
    case eValueRectList:
        return EqualLists(In(a, ValueAsRectList), In(b, ValueAsRectList));
    case eValueSpriteList:
        return EqualLists(In(a, ValueAsSpriteList), In(b, ValueAsSpriteList));
    case eValuePointList:
        return EqualLists(In(a, ValueAsPointList), In(b, ValueAsPointList));
    case eValueStringList:
        return EqualLists(In(a, ValueAsStringList), In(b, ValueAsStringList));
    case eValueIntList:
        return EqualLists(In(a, ValueAsIntList), In(b, ValueAsIntList));
    case eValuePathList:
        return EqualLists(In(a, ValueAsPathList), In(b, ValueAsPathList));
    case eValueFloatList:
        return EqualLists(In(a, ValueAsFloatList), In(b, ValueAsFloatList));
    case eValuePoint:
        return In(a, ValueAsPoint) == In(b, ValueAsPoint) ? 0 : -1;
    case eValueRect:
        return In(a, ValueAsRect) == In(b, ValueAsRect) ? 0 : -1;
    case eValueSprite:
        return In(a, ValueAsSprite) == In(b, ValueAsSprite) ? 0 : -1;
    case eValueLink:
        return In(a, ValueAsLink) == In(b, ValueAsLink) ? 0 : -1;
    case eValueLinkList:
        return EqualLinkLists(In(a, ValueAsLinkList), In(b, ValueAsLinkList));
    default:
        // Text lists, code 5 and unknown codes never compare equal.
        return -1;
    }
}

/// The project a data group's links are indexed in, or null when it is gone or clearing.
TGloamcrest* IndexingProject(TDataGroup* owner)
{
    // The count of living projects is tested before GetGloamcrest() is called, so that the
    // object's project pointer is not followed once no project is left. Callers treat null as
    // "leave the index alone" and still destroy the value itself.
    if (!owner || !owner->GetObject() || TGloamcrest::GetProjectsAlive() <= 0)
        return nullptr;
    TGloamcrest* project = owner->GetObject()->GetGloamcrest();
    if (!project || project->IsClearing())
        return nullptr;
    return project;
}

template <class T, class F>
void JoinTexts(wxString& out, const std::vector<T>& list, const char16_t* separator, F&& text)
{
    // Appends to whatever out already holds. The separator goes in front of every element but the
    // first, so an empty list adds nothing and a single element gets no separator. The points
    // (1,2) and (3,4) give "(1,2), (3,4)".
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += separator;
        out += text(list[i]);
    }
}

/// The display text of one link: [any], [empty], the target's name, or nothing.
wxString LinkText(const TLink& link, const TGloamcrest* project, bool showAny)
{
    // The any flag is tested before the id, since such a link may have an empty id and would
    // otherwise be shown as "[empty]". With showAny false an any link falls through and is
    // described by its id alone.
    if (showAny && link.IsAny())
        return u"[any]";
    if (link.GetId().IsEmpty())
        return u"[empty]";
    if (project)
        if (const TGloamcrestObject* target = project->FindObject(link.GetId()))
            return target->GetName().ToString();
    // Reached when no project was given or the id is not found in it. Within a link list this
    // shows up as a blank line, because the separator is still written.
    return wxString();
}

} // namespace

// ---------------------------------------------------------------------------
// TLink

void TLink::Set(int number, int table, int field, bool parentLink, bool anyLink)
{
    m_target = TObjId(number, table);
    // The field number is kept in 16 bits, so only values from -32768 to 32767 survive unchanged.
    // The flags below are built anew from the two arguments, and nothing of the earlier flags
    // remains.
    m_holderField = static_cast<int16_t>(field);
    m_flags = static_cast<uint8_t>((parentLink ? kFlagParent : 0) | (anyLink ? kFlagAny : 0));
}

bool TLink::operator==(const TLink& other) const
{
    // The any flag decides first: two any links are equal whatever target they carry, and an any
    // link never equals an ordinary one.
    if (IsAny() || other.IsAny())
        return IsAny() && other.IsAny();
    // Two links without a target are equal even when their holder field or parent flag differ.
    // Only links with a target go on to the full comparison, where the same target held by field 7
    // and by field 8 makes two different links.
    if (m_target.IsEmpty() && other.m_target.IsEmpty())
        return true;
    return m_target == other.m_target && m_holderField == other.m_holderField &&
           IsParentLink() == other.IsParentLink();
}

void TLink::Write(TProjectFileWriter& writer, int elementId) const
{
    // The element id is the field itself for a single link and kXmlLink for an entry of a list.
    // The values must come between BeginElement and EndStartTag. The holder field is not written,
    // so whoever reads the element back has to know it from the context.
    writer.BeginElement(elementId);
    writer.WriteBool(kXmlParentLink, IsParentLink());
    writer.WriteInt(kXmlId, m_target.GetNumber());
    writer.WriteInt(kXmlTableId, m_target.GetTable());
    writer.WriteBool(kXmlLinkAny, IsAny());
    writer.EndStartTag(false);
}

void WriteLinkList(TProjectFileWriter& writer, int fieldId, const TLinkList& list)
{
    // The enclosing element is written for an empty list too, with no kXmlLink entries inside it.
    writer.OpenElement(fieldId);
    for (const TLink& link : list)
        link.Write(writer, kXmlLink);
    writer.CloseElement(fieldId);
}

// ---------------------------------------------------------------------------
// Checked accessors

bool& ValueAsBool(void* value)
{
    // In this group of accessors the text argument only names the kind in the log; the template
    // argument alone decides how the memory is read.
    return Checked<bool>(value, u"bool");
}
int32_t& ValueAsInt(void* value)
{
    return Checked<int32_t>(value, u"int");
}
float& ValueAsFloat(void* value)
{
    return Checked<float>(value, u"float");
}
TUTF8String& ValueAsString(void* value)
{
    return Checked<TUTF8String>(value, u"string");
}
// Paths and strings are the same C++ type and so share one scratch object. A reference from a null
// string and one from a null path are the same object, and taking the second clears the first. The
// same holds for path lists and string lists.
TUTF8String& ValueAsPath(void* value)
{
    return Checked<TUTF8String>(value, u"path");
}
wxRect& ValueAsRect(void* value)
{
    return Checked<wxRect>(value, u"rect");
}
wxPoint& ValueAsPoint(void* value)
{
    return Checked<wxPoint>(value, u"point");
}
TSprite& ValueAsSprite(void* value)
{
    return Checked<TSprite>(value, u"sprite");
}
TLink& ValueAsLink(void* value)
{
    return Checked<TLink>(value, u"TLink");
}
// The list accessors all log the plain word "list", so a log line alone does not tell which list
// kind had the null address.
TLinkList& ValueAsLinkList(void* value)
{
    return Checked<TLinkList>(value, u"list");
}
TRectList& ValueAsRectList(void* value)
{
    return Checked<TRectList>(value, u"list");
}
TPointList& ValueAsPointList(void* value)
{
    return Checked<TPointList>(value, u"list");
}
TStringList& ValueAsPathList(void* value)
{
    return Checked<TStringList>(value, u"list");
}
TIntList& ValueAsIntList(void* value)
{
    return Checked<TIntList>(value, u"list");
}
TFloatList& ValueAsFloatList(void* value)
{
    return Checked<TFloatList>(value, u"list");
}
TStringList& ValueAsStringList(void* value)
{
    return Checked<TStringList>(value, u"list");
}
TSpriteList& ValueAsSpriteList(void* value)
{
    return Checked<TSpriteList>(value, u"list");
}
TTextList& ValueAsTextList(void* value)
{
    return Checked<TTextList>(value, u"list");
}

// ---------------------------------------------------------------------------
// Value operations

int ValueSize(int type)
{
    // Each size must belong to the type that ConstructValue builds for the same code; a smaller
    // one would let the value overrun its storage. It covers only the object itself, while
    // ValueHeapSize counts what the object holds outside. A result of 0 marks a code without
    // storage.
    switch (type) {
    case eValueBool:
        return sizeof(bool);
    case eValueInt:
        return sizeof(int32_t);
    case eValueString:
    case eValuePath:
        return sizeof(TUTF8String);
    case eValueFloat:
        return sizeof(float);
    case eValueRectList:
        return sizeof(TRectList);
    case eValueSpriteList:
        return sizeof(TSpriteList);
    case eValuePointList:
        return sizeof(TPointList);
    case eValueStringList:
    case eValuePathList:
        return sizeof(TStringList);
    case eValueIntList:
        return sizeof(TIntList);
    case eValueFloatList:
        return sizeof(TFloatList);
    case eValuePoint:
        return sizeof(wxPoint);
    case eValueRect:
        return sizeof(wxRect);
    case eValueSprite:
        return sizeof(TSprite);
    case eValueLink:
        return sizeof(TLink);
    case eValueLinkList:
        return sizeof(TLinkList);
    case eValueTextList:
        return sizeof(TTextList);
    default:
        return 0;
    }
}

int ValueAlign(int type)
{
    // Keep these cases in step with ValueSize and ConstructValue. Unknown codes give 1 rather than
    // 0, because rounding an offset up to a multiple of 1 changes nothing: offset 5 stays 5, while
    // an alignment of 4 would move it to 8.
    switch (type) {
    case eValueBool:
        return alignof(bool);
    case eValueInt:
        return alignof(int32_t);
    case eValueString:
    case eValuePath:
        return alignof(TUTF8String);
    case eValueFloat:
        return alignof(float);
    case eValueRectList:
        return alignof(TRectList);
    case eValueSpriteList:
        return alignof(TSpriteList);
    case eValuePointList:
        return alignof(TPointList);
    case eValueStringList:
    case eValuePathList:
        return alignof(TStringList);
    case eValueIntList:
        return alignof(TIntList);
    case eValueFloatList:
        return alignof(TFloatList);
    case eValuePoint:
        return alignof(wxPoint);
    case eValueRect:
        return alignof(wxRect);
    case eValueSprite:
        return alignof(TSprite);
    case eValueLink:
        return alignof(TLink);
    case eValueLinkList:
        return alignof(TLinkList);
    case eValueTextList:
        return alignof(TTextList);
    default:
        return 1;
    }
}

void ConstructValue(int type, void* address)
{
    // Null is skipped silently here. Going through an accessor would construct a second value over
    // the live scratch object.
    if (!address)
        return;
    switch (type) {
    case eValueBool:
        new (address) bool(false);
        break;
    case eValueInt:
        // A new int starts at -1, and a new float at -1.0 below, so 0 remains distinguishable as a
        // value that was set.
        new (address) int32_t(-1);
        break;
    case eValueString:
    case eValuePath:
        Construct<TUTF8String>(address);
        break;
    case eValueFloat:
        new (address) float(-1.0f);
        break;
    case eValueRectList:
        Construct<TRectList>(address);
        break;
    case eValueSpriteList:
        Construct<TSpriteList>(address);
        break;
    case eValuePointList:
        Construct<TPointList>(address);
        break;
    case eValueStringList:
    case eValuePathList:
        Construct<TStringList>(address);
        break;
    case eValueIntList:
        Construct<TIntList>(address);
        break;
    case eValueFloatList:
        Construct<TFloatList>(address);
        break;
    case eValuePoint:
        // A new point starts at (0,0), while ResetValue sets (-1,-1). A freshly built point and a
        // reset one therefore do not compare equal, and the same goes for rects.
        new (address) wxPoint(0, 0);
        break;
    case eValueRect:
        new (address) wxRect(0, 0, 0, 0);
        break;
    case eValueSprite:
        Construct<TSprite>(address);
        break;
    case eValueLink:
        Construct<TLink>(address);
        break;
    case eValueLinkList:
        Construct<TLinkList>(address);
        break;
    case eValueTextList:
        Construct<TTextList>(address);
        break;
    default:
        break;
    }
}

void ResetValue(int type, void* address)
{
    // The value must already be constructed, since these are assignments and clears on a live
    // object. For a null address the accessor logs it and only the scratch object is reset.
    switch (type) {
    case eValueBool:
        ValueAsBool(address) = false;
        break;
    case eValueInt:
        ValueAsInt(address) = -1;
        break;
    case eValueString:
        ValueAsString(address).Clear();
        break;
    case eValuePath:
        ValueAsPath(address).Clear();
        break;
    case eValueFloat:
        ValueAsFloat(address) = -1.0f;
        break;
    case eValueRectList:
        ValueAsRectList(address).clear();
        break;
    case eValueSpriteList:
        ValueAsSpriteList(address).clear();
        break;
    case eValuePointList:
        ValueAsPointList(address).clear();
        break;
    case eValueStringList:
        ValueAsStringList(address).clear();
        break;
    case eValueIntList:
        ValueAsIntList(address).clear();
        break;
    case eValuePathList:
        ValueAsPathList(address).clear();
        break;
    case eValueFloatList:
        ValueAsFloatList(address).clear();
        break;
    case eValuePoint:
        ValueAsPoint(address) = wxPoint(-1, -1);
        break;
    case eValueRect:
        ValueAsRect(address) = wxRect(-1, -1, -1, -1);
        break;
    case eValueSprite:
        ValueAsSprite(address).Reset();
        break;
    case eValueLink:
        // Only the stored link is overwritten. Its reference in the project's index is not removed
        // here, nor are those of a cleared link list, whereas DestroyValue does remove them.
        ValueAsLink(address) = TLink();
        break;
    case eValueLinkList:
        ValueAsLinkList(address).clear();
        break;
    case eValueTextList:
        ValueAsTextList(address).clear();
        break;
    default:
        break;
    }
}

void AssignValue(int type, void* stored, const void* value)
{
    // Both sides must be constructed values of the same code. A null source stores the zero value,
    // so an int becomes 0 and not -1; with a null destination the value goes to the scratch object
    // and is lost.
    switch (type) {
    case eValueBool:
        ValueAsBool(stored) = In(value, ValueAsBool);
        break;
    case eValueInt:
        ValueAsInt(stored) = In(value, ValueAsInt);
        break;
    case eValueString:
        ValueAsString(stored) = In(value, ValueAsString);
        break;
    case eValuePath:
        ValueAsPath(stored) = In(value, ValueAsPath);
        break;
    case eValueFloat:
        ValueAsFloat(stored) = In(value, ValueAsFloat);
        break;
    case eValueRectList:
        ValueAsRectList(stored) = In(value, ValueAsRectList);
        break;
    case eValueSpriteList:
        ValueAsSpriteList(stored) = In(value, ValueAsSpriteList);
        break;
    case eValuePointList:
        ValueAsPointList(stored) = In(value, ValueAsPointList);
        break;
    case eValueStringList:
        ValueAsStringList(stored) = In(value, ValueAsStringList);
        break;
    case eValueIntList:
        ValueAsIntList(stored) = In(value, ValueAsIntList);
        break;
    case eValuePathList:
        ValueAsPathList(stored) = In(value, ValueAsPathList);
        break;
    case eValueFloatList:
        ValueAsFloatList(stored) = In(value, ValueAsFloatList);
        break;
    case eValuePoint:
        ValueAsPoint(stored) = In(value, ValueAsPoint);
        break;
    case eValueRect:
        ValueAsRect(stored) = In(value, ValueAsRect);
        break;
    case eValueSprite:
        ValueAsSprite(stored) = In(value, ValueAsSprite);
        break;
    case eValueTextList:
        ValueAsTextList(stored) = In(value, ValueAsTextList);
        break;
    // A link code lands here and the stored value stays as it was, with no log entry and no result
    // to tell the caller.
    default:
        // Links change only through the link operations of the data group.
        break;
    }
}

// Returns 0 for equal and -1 for different, so the result used directly as a condition is true
// when the values differ.
int EqualToValue(int type, const void* stored, const void* value)
{
    return Compare(type, stored, value);
}

int EqualValues(int type, const void* stored, const void* other)
{
    return Compare(type, stored, other);
}

void DestroyValue(int type, void* address, TDataGroup* owner)
{
    // Without storage there is nothing to destroy (and the scratch values must live on).
    if (!address)
        return;
    switch (type) {
    case eValueString:
    case eValuePath:
        Destroy(ValueAsString(address));
        break;
    case eValueRectList:
        Destroy(ValueAsRectList(address));
        break;
    case eValueSpriteList:
        Destroy(ValueAsSpriteList(address));
        break;
    case eValuePointList:
        Destroy(ValueAsPointList(address));
        break;
    case eValueStringList:
    case eValuePathList:
        Destroy(ValueAsStringList(address));
        break;
    case eValueIntList:
        Destroy(ValueAsIntList(address));
        break;
    case eValueFloatList:
        Destroy(ValueAsFloatList(address));
        break;
    case eValueSprite:
        Destroy(ValueAsSprite(address));
        break;
    // The index entry is identified by the owning object, the target and the holder field, all of
    // which must match what was registered. Links with an empty id and parent links are passed
    // over. Without a usable project only the link itself is destroyed.
    case eValueLink: {
        TLink& link = ValueAsLink(address);
        if (TGloamcrest* project = IndexingProject(owner))
            if (!link.GetId().IsEmpty() && !link.IsParentLink())
                project->RemoveLinkRef(owner->GetObjectId(), link.GetId(), link.GetField());
        // This has to come last, because the id and field needed to remove the reference are read
        // from the link.
        Destroy(link);
        break;
    }
    case eValueLinkList: {
        TLinkList& list = ValueAsLinkList(address);
        if (TGloamcrest* project = IndexingProject(owner)) {
            for (const TLink& link : list) {
                // An empty id is an ordinary state for a single link but is not expected inside a
                // list, hence the assertion here where the single case simply tests for it. It is
                // checked only when there is a project to update.
                Assert(!link.GetId().IsEmpty(), "!it->GetId().IsEmpty()", __FILE__, __LINE__);
                if (!link.IsParentLink())
                    project->RemoveLinkRef(owner->GetObjectId(), link.GetId(), link.GetField());
            }
        }
        Destroy(list);
        break;
    }
    case eValueTextList:
        Destroy(ValueAsTextList(address));
        break;
    default:
        // Trivial kinds hold nothing.
        break;
    }
}

size_t ValueHeapSize(int type, const void* address)
{
    // Counts the elements and their text lengths, not spare capacity or allocator overhead, so the
    // sum is an estimate. A list holding "ab" and "cde" gives 2 * sizeof(TUTF8String) + 5.
    auto strings = [](const TStringList& list) {
        size_t size = list.size() * sizeof(TUTF8String);
        for (const TUTF8String& s : list)
            size += static_cast<size_t>(s.Length());
        return size;
    };
    // Only the name and path texts count for a sprite. The sprite object itself is added by the
    // sprite list case; for a single sprite it is already part of ValueSize.
    auto spriteText = [](const TSprite& sprite) {
        return static_cast<size_t>(sprite.GetNameData().Length() + sprite.GetPathData().Length());
    };
    // Kinds that hold nothing outside the object, such as ints, points and single links, fall to
    // the default and give 0. For the other kinds a null address is logged and measured as an
    // empty value.
    switch (type) {
    case eValueString:
        return static_cast<size_t>(In(address, ValueAsString).Length());
    case eValuePath:
        return static_cast<size_t>(In(address, ValueAsPath).Length());
    case eValueRectList:
        return In(address, ValueAsRectList).size() * sizeof(wxRect);
    case eValuePointList:
        return In(address, ValueAsPointList).size() * sizeof(wxPoint);
    case eValueIntList:
        return In(address, ValueAsIntList).size() * sizeof(int32_t);
    case eValueFloatList:
        return In(address, ValueAsFloatList).size() * sizeof(float);
    case eValueStringList:
        return strings(In(address, ValueAsStringList));
    case eValuePathList:
        return strings(In(address, ValueAsPathList));
    case eValueSpriteList: {
        const TSpriteList& list = In(address, ValueAsSpriteList);
        size_t size = list.size() * sizeof(TSprite);
        for (const TSprite& sprite : list)
            size += spriteText(sprite);
        return size;
    }
    case eValueSprite:
        return spriteText(In(address, ValueAsSprite));
    case eValueLinkList:
        return In(address, ValueAsLinkList).size() * sizeof(TLink);
    case eValueTextList: {
        const TTextList& list = In(address, ValueAsTextList);
        size_t size = list.size() * sizeof(TTextEntry);
        for (const TTextEntry& entry : list)
            size += static_cast<size_t>(entry.entryText.Length() + entry.soundFile.Length());
        return size;
    }
    default:
        return 0;
    }
}

int StrToInt(const char* begin, const char* end)
{
    // A missing or empty range reads as 0, which differs from the -1 of a newly constructed int.
    if (!begin || begin >= end)
        return 0;
    // Only a leading minus is recognised. A plus sign or blank is not skipped, and a lone "-"
    // gives 0.
    const bool negative = *begin == '-';
    if (negative)
        ++begin;
    // Unsigned arithmetic makes an overflow wrap in a defined way where a signed int would be
    // undefined. It also lets "-2147483648" through, whose digits do not fit a positive int32_t.
    // As an example of wrapping, "4294967295" becomes -1.
    uint32_t value = 0;
    // For "-12" the value goes 0, 1, 12 and is negated at the end. The loop stops at end or at an
    // earlier zero byte, so the text need not be terminated. Characters are not checked to be
    // digits; the caller must pass only those.
    for (; begin < end && *begin; ++begin)
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(*begin) - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

void ParseValue(const char* begin, const char* end, int type, void* address)
{
    // Handles just the five simple kinds that WriteSimpleValue writes. For other codes the stored
    // value stays unchanged and nothing is reported. The value must already be constructed, as it
    // is assigned to.
    switch (type) {
    case eValueBool:
        ValueAsBool(address) = ParseXMLBool(begin, end);
        break;
    case eValueInt:
        ValueAsInt(address) = StrToInt(begin, end);
        break;
    case eValueString:
        ValueAsString(address).Assign(begin, end);
        break;
    case eValuePath: {
        TUTF8String& path = ValueAsPath(address);
        path.Assign(begin, end);
        // Stored paths use forward slashes, so "a\b.png" becomes "a/b.png". The length stays the
        // same, which allows the change in place. Working on bytes is enough because in UTF-8 a
        // backslash byte never occurs inside a longer character.
        if (char* bytes = path.GetBuffer())
            std::replace(bytes, bytes + path.Length(), '\\', '/');
        break;
    }
    case eValueFloat:
        ValueAsFloat(address) = static_cast<float>(ParseXMLFloat(begin, end));
        break;
    default:
        break;
    }
}

void WriteSimpleValue(TProjectFileWriter& writer, int fieldId, int type, const void* address)
{
    // The counterpart of ParseValue. Complex kinds and unknown codes write nothing here; the
    // caller has to send the complex ones to WriteComplexValue.
    switch (type) {
    case eValueBool:
        writer.WriteBool(fieldId, In(address, ValueAsBool));
        break;
    case eValueInt:
        writer.WriteInt(fieldId, In(address, ValueAsInt));
        break;
    case eValueString:
        writer.WriteString(fieldId, In(address, ValueAsString));
        break;
    case eValuePath:
        writer.WriteString(fieldId, In(address, ValueAsPath));
        break;
    case eValueFloat:
        writer.WriteFloat(fieldId, In(address, ValueAsFloat));
        break;
    default:
        break;
    }
}

bool WriteComplexValue(TProjectFileWriter& writer, int fieldId, int type, const void* address)
{
    switch (type) {
    case eValueRectList:
        writer.WriteRectList(fieldId, In(address, ValueAsRectList));
        break;
    case eValueSpriteList:
        writer.WriteSpriteList(fieldId, In(address, ValueAsSpriteList));
        break;
    case eValuePointList:
        writer.WritePointList(fieldId, In(address, ValueAsPointList));
        break;
    case eValueStringList:
        // String lists go out through the same call as path lists, so the written form does not
        // tell them apart; the reader must know the kind from the field.
        writer.WritePathList(fieldId, In(address, ValueAsStringList));
        break;
    case eValuePathList:
        writer.WritePathList(fieldId, In(address, ValueAsPathList));
        break;
    case eValueIntList:
        writer.WriteIntList(fieldId, In(address, ValueAsIntList));
        break;
    case eValueFloatList:
        writer.WriteFloatList(fieldId, In(address, ValueAsFloatList));
        break;
    case eValuePoint:
        writer.WritePoint(fieldId, In(address, ValueAsPoint));
        break;
    case eValueRect:
        writer.WriteRect(fieldId, In(address, ValueAsRect));
        break;
    case eValueSprite:
        writer.WriteSprite(fieldId, In(address, ValueAsSprite));
        break;
    case eValueLink:
        // A single link uses the field id as its own element. A link list uses it for the
        // enclosing element and puts kXmlLink elements inside.
        In(address, ValueAsLink).Write(writer, fieldId);
        break;
    case eValueLinkList:
        WriteLinkList(writer, fieldId, In(address, ValueAsLinkList));
        break;
    case eValueTextList:
        writer.WriteTextList(fieldId, In(address, ValueAsTextList));
        break;
    default:
        break;
    }
    // The result is true for every code, including simple and unknown ones for which nothing was
    // written, so it does not show whether there was output.
    return true;
}

wxString ValueToText(int type, const void* address, const TGloamcrest* project)
{
    wxString out;
    switch (type) {
    case eValueBool:
        out = In(address, ValueAsBool) ? u"true" : u"false";
        break;
    case eValueInt:
        out = wxString::Format(u"%d", In(address, ValueAsInt));
        break;
    case eValueString:
        out = In(address, ValueAsString).ToString();
        break;
    case eValuePath:
        out = In(address, ValueAsPath).ToString();
        break;
    case eValueFloat:
        // A single float prints with six decimals but the float list below uses two, so 0.5
        // appears as "0.500000" here and as "0.50" there. The text is for display and cannot
        // restore the exact value.
        out = wxString::Format(u"%f", In(address, ValueAsFloat));
        break;
    case eValueRectList:
        JoinTexts(out, In(address, ValueAsRectList), u", ", [](const wxRect& r) {
            return wxString::Format(u"(%d,%d)-(%d,%d)", r.x, r.y, r.GetRight(), r.GetBottom());
        });
        break;
    case eValueSpriteList:
        JoinTexts(out, In(address, ValueAsSpriteList), u", ", [](const TSprite& s) { return s.ToString(); });
        break;
    case eValuePointList:
        JoinTexts(out, In(address, ValueAsPointList), u", ",
                  [](const wxPoint& p) { return wxString::Format(u"(%d,%d)", p.x, p.y); });
        break;
    case eValueStringList:
        JoinTexts(out, In(address, ValueAsStringList), u", ",
                  [](const TUTF8String& s) { return s.ToString(); });
        break;
    case eValuePathList:
        JoinTexts(out, In(address, ValueAsPathList), u", ",
                  [](const TUTF8String& s) { return s.ToString(); });
        break;
    case eValueIntList:
        JoinTexts(out, In(address, ValueAsIntList), u", ",
                  [](int32_t v) { return wxString::Format(u"%d", v); });
        break;
    case eValueFloatList:
        JoinTexts(out, In(address, ValueAsFloatList), u", ",
                  [](float v) { return wxString::Format(u"%.2f", v); });
        break;
    case eValuePoint: {
        const wxPoint& p = In(address, ValueAsPoint);
        out = wxString::Format(u"%d,%d", p.x, p.y);
        break;
    }
    case eValueRect: {
        const wxRect& r = In(address, ValueAsRect);
        // The second pair is the last point inside the rect, not its size, because GetRight() is x
        // + width - 1. A rect at 10,20 with size 30 by 40 prints as "10,20-39,59". Rect lists use
        // the same numbers with brackets around each pair.
        out = wxString::Format(u"%d,%d-%d,%d", r.x, r.y, r.GetRight(), r.GetBottom());
        break;
    }
    case eValueSprite:
        out = In(address, ValueAsSprite).ToString();
        break;
    case eValueLink:
        out = LinkText(In(address, ValueAsLink), project, true);
        break;
    case eValueLinkList:
        // Links are separated by line breaks instead of commas, giving one target per line. The
        // any marker is off here, unlike for a single link.
        JoinTexts(out, In(address, ValueAsLinkList), u"\n",
                  [project](const TLink& link) { return LinkText(link, project, false); });
        break;
    default:
        // Text lists and code 5 have no display text.
        break;
    }
    return out;
}
