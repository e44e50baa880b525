#include "datastruct/binaryProjectReader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/sprite.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace
{

TBinaryData g_binaryData;

/// Smallest encoding of one list element, by value type: what a count is checked against.
uint32_t MinElementSize(int type)
{
    switch (type) {
    case eValueRectList:
        return 16;
    case eValueSpriteList:
        return 28; // two empty strings and five int32
    case eValuePointList:
        return 8;
    case eValueLinkList:
        return 10;
    case eValueTextList:
        return 12; // two empty strings and an int32
    default:
        return 4; // strings (their byte count), ints, floats
    }
}

/// Name, number, order and stamp of an object record, all empty.
constexpr uint32_t kMinRecordSize = 16;
/// The most rows a table's declared count reserves at once.
constexpr int32_t kMaxReservedRows = 1 << 20;

/// A load that inflates its data piece by piece: the inflater, which reads the stored bytes from
/// the file a piece at a time, and where the buffer's window starts in the data. The stream is
/// judged whole when the reading ends.
struct TDataStream {
    TInflater inflater;
    /// The file's name for the log.
    wxString name;
    /// The stored bytes' declared length.
    uint32_t storedLength = 0;
    /// The data's declared length.
    uint32_t length = 0;
    /// The data offset of the buffer's first byte.
    uint32_t base = 0;
    bool active = false;
    /// The reader's first failure, logged only when the stream turns out sound.
    wxString failure;
};

TDataStream g_stream;

/// The smallest window a streamed load inflates into.
constexpr uint32_t kStreamWindow = 64u * 1024u;

void EndStream()
{
    g_stream.inflater.End();
    g_stream.name.clear();
    g_stream.storedLength = 0;
    g_stream.failure.clear();
    g_stream.length = 0;
    g_stream.base = 0;
    g_stream.active = false;
}

uint32_t DataLength()
{
    return g_stream.active ? g_stream.length : g_binaryData.buffer.GetLength();
}

uint32_t BytesLeft()
{
    const uint32_t length = DataLength();
    return g_binaryData.position < length ? length - g_binaryData.position : 0;
}

/// Marks the read as failed; only the first failure is logged. While a stream is read, a broken
/// stream's own line takes the place of whatever its bytes made the reader say.
template <class... Args> bool Fail(const char16_t* format, const Args&... args)
{
    if (!g_binaryData.failed && g_stream.active)
        g_stream.failure = wxString::Format(format, args...);
    else if (!g_binaryData.failed)
        LogAt(eLogError, format, args...);
    g_binaryData.failed = true;
    return false;
}

/// The next count bytes (count <= BytesLeft()) in memory: a streamed load moves its window on,
/// keeping the bytes from the read position on and inflating what follows.
const uint8_t* Bytes(uint32_t count)
{
    TMemoryBuffer& buffer = g_binaryData.buffer;
    if (!g_stream.active)
        return buffer.GetData() + g_binaryData.position;
    const uint32_t offset = g_binaryData.position - g_stream.base;
    if (uint64_t(offset) + count <= buffer.GetLength())
        return buffer.GetData() + offset;
    const uint32_t kept = buffer.GetLength() - offset;
    const uint32_t capacity =
        std::min(std::max(kStreamWindow, count), g_stream.length - g_binaryData.position);
    if (buffer.GetCapacity() < capacity) {
        TMemoryBuffer larger;
        if (!larger.Reset(capacity)) {
            Fail(u"ReadBinaryProject: no memory for %u bytes of data at byte %u", capacity,
                 g_binaryData.position);
            return nullptr;
        }
        if (kept > 0)
            std::memcpy(larger.GetData(), buffer.GetData() + offset, kept);
        buffer = std::move(larger);
    } else {
        std::memmove(buffer.GetData(), buffer.GetData() + offset, kept);
    }
    const uint32_t got = g_stream.inflater.Read(buffer.GetData() + kept, capacity - kept);
    buffer.SetLength(kept + got);
    g_stream.base = g_binaryData.position;
    // A short piece is a stream that ends or breaks early; its own line follows when the read ends.
    if (kept + got < count) {
        Fail(u"ReadBinaryProject: the data could not be inflated past byte %u", g_stream.base + kept + got);
        return nullptr;
    }
    return buffer.GetData();
}

const uint8_t* Take(uint32_t count)
{
    if (g_binaryData.failed)
        return nullptr;
    // Most reads lie in the bytes at hand (base is 0 unless a load streams).
    const uint32_t offset = g_binaryData.position - g_stream.base;
    if (uint64_t(offset) + count <= g_binaryData.buffer.GetLength()) {
        g_binaryData.position += count;
        return g_binaryData.buffer.GetData() + offset;
    }
    if (BytesLeft() < count) {
        Fail(u"ReadBinaryProject: the data ends at byte %u, %u more bytes were expected",
             g_binaryData.position, count);
        return nullptr;
    }
    const uint8_t* bytes = Bytes(count);
    if (bytes)
        g_binaryData.position += count;
    return bytes;
}

bool ReadU32(uint32_t& value)
{
    value = 0;
    const uint8_t* bytes = Take(4);
    if (!bytes)
        return false;
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
            (uint32_t(bytes[3]) << 24);
    return true;
}

bool ReadI32(int32_t& value)
{
    uint32_t raw = 0;
    const bool ok = ReadU32(raw);
    value = static_cast<int32_t>(raw);
    return ok;
}

bool ReadU16(uint16_t& value)
{
    value = 0;
    const uint8_t* bytes = Take(2);
    if (!bytes)
        return false;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool ReadU8(uint8_t& value)
{
    value = 0;
    const uint8_t* bytes = Take(1);
    if (!bytes)
        return false;
    value = bytes[0];
    return true;
}

bool ReadFloat(float& value)
{
    uint32_t raw = 0;
    const bool ok = ReadU32(raw);
    std::memcpy(&value, &raw, sizeof value);
    return ok;
}

/// A byte count, then that many bytes; a non-empty string must end with its zero byte.
bool ReadString(TUTF8String& value)
{
    uint32_t count = 0;
    if (!ReadU32(count))
        return false;
    if (count == 0) {
        value.Clear();
        return true;
    }
    if (count > BytesLeft())
        return Fail(u"ReadBinaryProject: a string of %u bytes at byte %u runs past the data (%u bytes left)",
                    count, g_binaryData.position, BytesLeft());
    const uint8_t* bytes = Bytes(count);
    if (!bytes)
        return false;
    if (bytes[count - 1] != 0)
        return Fail(u"ReadBinaryProject: the string at byte %u does not end with a zero byte",
                    g_binaryData.position);
    value.Allocate(static_cast<int>(count));
    std::memcpy(value.GetBuffer(), bytes, count);
    g_binaryData.position += count;
    return true;
}

/// A list's element count, refused when the elements cannot all be in the bytes left.
bool ReadCount(int type, uint32_t& count)
{
    if (!ReadU32(count))
        return false;
    if (uint64_t(count) * MinElementSize(type) > BytesLeft()) {
        Fail(u"ReadBinaryProject: a list of %u entries at byte %u does not fit the %u bytes left", count,
             g_binaryData.position, BytesLeft());
        count = 0;
        return false;
    }
    return true;
}

bool ReadPoint(wxPoint& point)
{
    int32_t x = 0, y = 0;
    const bool ok = ReadI32(x) && ReadI32(y);
    point = wxPoint(x, y);
    return ok;
}

bool ReadRect(wxRect& rect)
{
    int32_t values[4] = {0, 0, 0, 0};
    for (int32_t& value : values)
        if (!ReadI32(value))
            return false;
    rect = wxRect(values[0], values[1], values[2], values[3]);
    return true;
}

/// Path, pause, name, position, transparency mode and colour key; size, flags and scale stay.
bool ReadSprite(TSprite& sprite)
{
    TUTF8String path, name;
    int32_t pause = 0, x = 0, y = 0, mode = 0, colorKey = 0;
    if (!ReadString(path) || !ReadI32(pause) || !ReadString(name) || !ReadI32(x) || !ReadI32(y) ||
        !ReadI32(mode) || !ReadI32(colorKey))
        return false;
    sprite.SetPath(path);
    sprite.SetPause(static_cast<int16_t>(pause));
    sprite.SetName(name);
    sprite.SetPosition(wxPoint(x, y), -1.0f);
    sprite.SetTransparency(mode, colorKey);
    return true;
}

bool ReadLink(TLink& link, int fieldId)
{
    int32_t number = 0, table = 0;
    uint8_t anyLink = 0, parentLink = 0;
    if (!ReadI32(number) || !ReadI32(table) || !ReadU8(anyLink) || !ReadU8(parentLink))
        return false;
    link.Set(number, table, fieldId, parentLink != 0, anyLink != 0);
    return true;
}

bool ReadTextEntry(TTextEntry& entry)
{
    int32_t language = 0;
    if (!ReadString(entry.entryText) || !ReadString(entry.soundFile) || !ReadI32(language))
        return false;
    entry.language = language;
    return true;
}

/// Sizes the list to the count read, then fills it element by element.
template <class T, class F> bool ReadList(std::vector<T>& list, int type, F readElement)
{
    uint32_t count = 0;
    if (!ReadCount(type, count))
        return false;
    list.resize(count);
    for (T& element : list)
        if (!readElement(element))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Loading

/// The line of data that inflates to another length than its header declares.
void LogInflatedLength(const wxString& name, uint32_t produced, uint32_t expected)
{
    LogAt(eLogError, u"ReadBinaryProject: %s inflates to %u bytes instead of %u", name, produced, expected);
}

/// The line of a file that gives fewer stored bytes than it declares.
void LogStoredBytesShort(const wxString& name, uint32_t got, uint32_t storedLength)
{
    LogAt(eLogError, u"ReadBinaryProject: %s ends after %u of its %u stored bytes", name, got, storedLength);
}

/// The file as the log names it: a container's member by its own name (a savegame's tables are
/// "dwk_savedata.xml", not the engine's form with the container's suffix), a file natively.
wxString FileDisplayName(const TKroFile& file)
{
    return file.GetVirtualPath().empty() ? DisplayPath(file.GetPath())
                                         : DisplayVirtualPath(file.GetVirtualPath());
}

/// The stored block of the file into the data buffer, inflated when stored and data lengths differ.
/// With stream, a compressed block is read and inflated piece by piece as the reading goes on
/// (see FinishStream).
bool LoadDataBlock(TKroFile& file, bool stream)
{
    TMemoryBuffer& buffer = g_binaryData.buffer;
    const wxString name = FileDisplayName(file);
    uint8_t header[12];
    if (!file.Seek(4, 1) || file.Read(header, sizeof header) != sizeof header) {
        LogAt(eLogError, u"ReadBinaryProject: %s cannot be read or is too short for a binary project", name);
        return false;
    }
    auto word = [&header](int index) {
        const uint8_t* bytes = header + 4 * index;
        return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
               (uint32_t(bytes[3]) << 24);
    };
    const uint32_t dataLength = word(1);
    const uint32_t storedLength = word(2);
    const int64_t left = file.GetLength() - file.Tell();
    if (file.GetLength() < 0 || int64_t(storedLength) > left) {
        LogAt(eLogError, u"ReadBinaryProject: %s declares %u stored bytes but holds %ld", name, storedLength,
              static_cast<long>(std::max<int64_t>(left, 0)));
        return false;
    }
    if (dataLength > kBinaryMaxDataLength ||
        (storedLength != dataLength &&
         uint64_t(dataLength) > uint64_t(storedLength) * kBinaryMaxInflateRatio)) {
        LogAt(eLogError,
              u"ReadBinaryProject: %s declares %u data bytes for %u stored bytes, more than accepted", name,
              dataLength, storedLength);
        return false;
    }
    if (stream && storedLength != dataLength) {
        TKroFile* source = &file;
        auto read = [source](uint8_t* out, uint32_t n) { return static_cast<uint32_t>(source->Read(out, n)); };
        if (!g_stream.inflater.Start(read, storedLength, dataLength)) {
            g_stream.inflater.Finish();
            return false;
        }
        g_stream.name = name;
        g_stream.storedLength = storedLength;
        g_stream.length = dataLength;
        g_stream.base = 0;
        g_stream.active = true;
        return true;
    }
    if (!buffer.Reset(std::max<uint32_t>(storedLength, 1)))
        return false;
    uint32_t got = 0;
    while (got < storedLength) {
        const size_t step = file.Read(buffer.GetData() + got, storedLength - got);
        if (step == 0)
            break;
        got += static_cast<uint32_t>(step);
    }
    buffer.SetLength(got);
    if (got != storedLength) {
        LogStoredBytesShort(name, got, storedLength);
        return false;
    }
    if (storedLength == dataLength)
        return true;
    if (!buffer.Decompress(dataLength))
        return false;
    if (buffer.GetLength() != dataLength) {
        LogInflatedLength(name, buffer.GetLength(), dataLength);
        return false;
    }
    return true;
}

/// Judges a streamed load's data once the reading ends, as reading and inflating it whole would
/// have before the reading began: false (logged) for a file that gives fewer stored bytes than it
/// declares, a broken or cut stream, a wrong check value, or data shorter or longer than declared.
bool FinishStream()
{
    // The whole read took every stored byte first, so a file that gives out says so whatever
    // the stream held.
    g_stream.inflater.Drain();
    if (!g_stream.inflater.SkipSource()) {
        LogStoredBytesShort(g_stream.name, g_stream.inflater.GetSourceRead(), g_stream.storedLength);
        return false;
    }
    if (!g_stream.inflater.Finish())
        return false;
    if (g_stream.inflater.GetProduced() != g_stream.length) {
        LogInflatedLength(g_stream.name, g_stream.inflater.GetProduced(), g_stream.length);
        return false;
    }
    return true;
}

bool IsHeaderId(int id)
{
    return id == kBinaryIdName || id == kBinaryIdId || id == kBinaryIdOrder || id == kBinaryIdLastModified;
}

bool IsLinkKind(int type)
{
    return type == eValueLink || type == eValueLinkList;
}

bool ReadNode(TBinaryNode& node, int depth, uint32_t& nodeCount)
{
    uint16_t rawId = 0, count = 0;
    const uint32_t at = g_binaryData.position;
    if (!ReadU16(rawId) || !ReadU16(count))
        return false;
    node.id = static_cast<int16_t>(rawId);
    if (node.id < 0 || node.id > kBinaryMaxNodeId)
        return Fail(u"ReadBinaryProject: the schema node at byte %u has the id %d, outside 0 to %d", at,
                    node.id, kBinaryMaxNodeId);
    if (count > kBinaryMaxChildren)
        return Fail(u"ReadBinaryProject: the schema node %d at byte %u has %u children, more than %d",
                    node.id, at, count, kBinaryMaxChildren);
    if (count > 0 && depth >= kBinaryMaxTreeDepth)
        return Fail(u"ReadBinaryProject: the schema tree is deeper than %d levels at byte %u",
                    kBinaryMaxTreeDepth, at);
    nodeCount += count;
    if (nodeCount > kBinaryMaxTreeNodes || uint64_t(count) * 4 > BytesLeft())
        return Fail(
            u"ReadBinaryProject: the schema node %d at byte %u declares more children than the data holds",
            node.id, at);
    node.children.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        node.children.emplace_back();
        if (!ReadNode(node.children.back(), depth + 1, nodeCount))
            return false;
    }
    return true;
}

/// The field's descriptor in the group, or null (logged) when it has no value type.
const TType* FieldType(const TTypeGroup& group, int fieldId)
{
    const TType* type = group.GetFieldDescr(fieldId);
    const int valueType = type->GetValueType();
    if (valueType < 0 || valueType > kValueTypeMax) {
        Fail(u"ReadBinaryProject: field %s (id: %d) has no type in table %s (id: %d); its values cannot be "
             u"read",
             GetXMLName(fieldId), fieldId, GetXMLName(group.GetXmlId()), group.GetXmlId());
        return nullptr;
    }
    return type;
}

/// The field types of a row or game node, header ids passed over; false when one has no type.
bool CollectNodeFields(const TTypeGroup& group, const TBinaryNode& node, std::vector<const TType*>& fields)
{
    fields.clear();
    for (const TBinaryNode& child : node.children) {
        if (IsHeaderId(child.id))
            continue;
        const TType* type = FieldType(group, child.id);
        if (!type)
            return false;
        fields.push_back(type);
    }
    return true;
}

/// A savegame overwrites links the project already indexes: their entries go first.
void RemoveLinksBeforeRead(TGloamcrest& project, const TObjId& self, int type, void* address)
{
    if (type == eValueLink) {
        const TLink& link = ValueAsLink(address);
        if (!link.GetId().IsEmpty() && !link.IsParentLink())
            project.RemoveLinkRef(self, link.GetId(), link.GetField());
        return;
    }
    TLinkList& list = ValueAsLinkList(address);
    for (const TLink& link : list) {
        Assert(!link.GetId().IsEmpty(), "!it->GetId().IsEmpty()", __FILE__, __LINE__);
        if (!link.GetId().IsEmpty() && !link.IsParentLink())
            project.RemoveLinkRef(self, link.GetId(), link.GetField());
    }
    list.clear();
}

/// Indexes one link read: parent links for the parent set-up (only noted in parentsSeen when
/// given, for a field recorded once), others in the back-link index. Unset links index nothing,
/// as the values' own clean-up removes only set targets.
void AddLinkAfterRead(TGloamcrest& project, const TObjId& self, const TLink& link, int fieldId,
                      bool anyAddsNothing, bool* parentsSeen = nullptr)
{
    if (link.GetId().IsEmpty() || (anyAddsNothing && link.IsAny()))
        return;
    if (!link.IsParentLink())
        project.AddLinkRef(self, link.GetId(), fieldId, false);
    else if (parentsSeen)
        *parentsSeen = true;
    else
        project.AddTempParentLinkRef(self, link.GetId(), fieldId);
}

/// One field value of an object, with the link bookkeeping around it when asked. With
/// fieldParents (a row of a project file, read once in its load), a field of the data block that
/// holds parent links is recorded once for SetupParents instead of one record per child.
bool ReadField(TGloamcrest& project, TDataGroup& group, const TType& type, bool savegame, bool bookkeeping,
               bool fieldParents)
{
    const int valueType = type.GetValueType();
    const int fieldId = type.GetFieldId();
    void* address = group.GetValueAddress(type);
    if (!address)
        return SkipBinaryValue(valueType);
    const bool links = bookkeeping && IsLinkKind(valueType);
    const TObjId self = group.GetObjectId();
    if (links && savegame)
        RemoveLinksBeforeRead(project, self, valueType, address);
    if (!ReadBinaryValue(address, valueType, fieldId)) {
        // A half-read link value must not stay: nothing indexes it.
        if (valueType == eValueLink)
            ValueAsLink(address) = TLink();
        else if (valueType == eValueLinkList)
            ValueAsLinkList(address).clear();
        return false;
    }
    if (!links)
        return true;
    bool parents = false;
    bool* const parentsSeen = fieldParents && !type.IsInTempData() ? &parents : nullptr;
    if (valueType == eValueLink)
        AddLinkAfterRead(project, self, ValueAsLink(address), fieldId, true, parentsSeen);
    else
        for (const TLink& link : ValueAsLinkList(address))
            AddLinkAfterRead(project, self, link, fieldId, false, parentsSeen);
    if (parents)
        project.AddTempParentField(self, fieldId);
    return true;
}

bool ReadGameObject(TGloamcrest& project, const TBinaryNode& node, int loadingType, bool savegame,
                    EventHandler* target)
{
    PostEvent(target, LoadSaveProgressEvent(u"ProgressLoad%s", -1, 1));
    const TZorObjRef main = project.GetMainObject();
    TGloamcrestObject* object = main.GetPtr();
    TDataGroup* data = object ? object->GetDataGroup() : nullptr;
    TTypeGroup* group = data ? data->GetTypeGroup() : nullptr;
    if (!group)
        return Fail(u"ReadBinaryProject: the project has no game object to read into");
    std::vector<const TType*> fields;
    if (!CollectNodeFields(*group, node, fields))
        return false;
    const bool bookkeeping = loadingType != eLoadingTypeComplete;
    for (const TType* type : fields)
        if (!ReadField(project, *data, *type, savegame, bookkeeping, false))
            return false;
    data->SetHeader(kGameObjectNumber, 1, 0, TUTF8String());
    if (!savegame)
        group->CallUpdateCallback(object);
    return true;
}

bool IsTableStored(int loadingType, int index)
{
    switch (loadingType) {
    case eLoadingTypePreload:
        return index == kLoadingsTableIndex;
    case eLoadingTypeComplete:
        return index != kLoadingsTableIndex;
    default:
        return true;
    }
}

bool ReadTable(TGloamcrest& project, const TBinaryNode& node, int loadingType, bool savegame,
               EventHandler* target)
{
    const int index = project.GetTableIndex(node.id, true);
    TTable* table = index >= 0 ? project.GetTable(index) : nullptr;
    if (!table)
        return Fail(u"ReadBinaryProject: the schema node %d names no table", node.id);
    TTypeGroup* group = table->GetTypeGroup();
    if (!group) {
        Assert(false, "false", __FILE__, __LINE__);
        return Fail(u"ReadBinaryProject: table %d has no type group", index);
    }
    if (node.children.empty())
        return Fail(u"ReadBinaryProject: the schema node of table %s (id: %d) has no row node",
                    GetXMLName(node.id), node.id);
    std::vector<const TType*> fields;
    if (!CollectNodeFields(*group, node.children.front(), fields))
        return false;

    const bool store = IsTableStored(loadingType, index);
    if (store)
        PostEvent(target, LoadSaveProgressEvent(u"ProgressLoad%s", index, 1));
    uint32_t marker = 0;
    int32_t count = 0;
    if (!ReadU32(marker) || !ReadI32(count))
        return false;
    if (count < 0 || uint64_t(count) * kMinRecordSize > BytesLeft())
        return Fail(u"ReadBinaryProject: table %s declares %d objects, more than the %u bytes left can hold",
                    GetXMLName(node.id), count, BytesLeft());
    if (store && !savegame)
        table->SetVersionedId(-1);
    // Savegames of tables kept in both kinds of file read into the rows the project has.
    const bool intoExisting = savegame && group->GetSavegame() != t_SAVEGAME;
    // The rows array takes the declared count at once instead of doubling past it; the count is
    // held to what the bytes left can hold, and a declared count far beyond any real table grows
    // the array as it goes.
    if (store && !intoExisting)
        table->ReserveRows(static_cast<size_t>(std::min(count, kMaxReservedRows)));

    for (int32_t i = 0; i < count; ++i) {
        TUTF8String name;
        int32_t number = 0, order = 0, stamp = 0;
        if (!ReadString(name) || !ReadI32(number) || !ReadI32(order) || !ReadI32(stamp))
            return false;
        number = SignExtend24(number);
        if (!store) {
            for (const TType* type : fields)
                if (!SkipBinaryValue(type->GetValueType()))
                    return false;
            continue;
        }
        TGloamcrestObject* object = intoExisting ? project.FindObject(TObjId(number, index)) : nullptr;
        if (!object) {
            object = table->AddLoadedObject(number);
            if (!object || !object->GetDataGroup())
                return Fail(u"ReadBinaryProject: object %d of table %s cannot be created", number,
                            GetXMLName(node.id));
            object->GetDataGroup()->SetHeader(number, order, stamp, name);
        }
        TDataGroup* data = object->GetDataGroup();
        if (!data)
            return Fail(u"ReadBinaryProject: object %d of table %s has no data", number, GetXMLName(node.id));
        for (const TType* type : fields)
            if (!ReadField(project, *data, *type, savegame, true, !savegame))
                return false;
        if (!savegame)
            group->CallUpdateCallback(object);
        table->RaiseNextNumber(number);
    }
    return true;
}

bool ReadContent(TGloamcrest& project, TKroFile& file, int loadingType, int* dataVersion,
                 EventHandler* target)
{
    TBinaryNode root;
    if (!ReadBinaryTree(root))
        return false;
    const bool savegame = file.GetFlag() != 0;
    int32_t projectType = 0, revision = 0, version = 0;
    if (!ReadI32(projectType) || !ReadI32(revision) || !ReadI32(version))
        return false;
    // Every real version is positive; -1 stands for "no version read" with the callers.
    if (version < 0)
        return Fail(u"ReadBinaryProject: the file version %d is not valid", version);
    if (dataVersion)
        *dataVersion = version;
    if (version != project.GetDataVersion()) {
        project.DefineTypes(version);
        project.PrepareTempData();
    }
    project.SetProjectType(projectType);
    project.SetRevision(revision);

    for (const TBinaryNode& child : root.children) {
        switch (child.id) {
        case kBinaryIdVersion:
        case kBinaryIdProjectType:
        case kBinaryIdRevision:
            break;
        case kBinaryIdGame:
            if (!ReadGameObject(project, child, loadingType, savegame, target))
                return false;
            break;
        default:
            if (!ReadTable(project, child, loadingType, savegame, target))
                return false;
            break;
        }
    }
    return true;
}

} // namespace

TBinaryData& GetBinaryData()
{
    return g_binaryData;
}

void FreeBinaryData()
{
    EndStream();
    g_binaryData.buffer.Free();
    g_binaryData.position = 0;
    g_binaryData.failed = false;
    g_binaryData.kept = false;
    g_binaryData.keptSerial = 0;
}

bool ReadBinaryTree(TBinaryNode& node)
{
    uint32_t nodeCount = 1;
    node.children.clear();
    return ReadNode(node, 0, nodeCount);
}

bool ReadBinaryValue(void* address, int type, int fieldId)
{
    if (!address) {
        QJ_ASSERT(address != nullptr);
        return false;
    }
    switch (type) {
    case eValueBool: {
        uint8_t value = 0;
        const bool ok = ReadU8(value);
        ValueAsBool(address) = value != 0;
        return ok;
    }
    case eValueInt:
        return ReadI32(ValueAsInt(address));
    case eValueString:
        return ReadString(ValueAsString(address));
    case eValuePath:
        return ReadString(ValueAsPath(address));
    case eValueFloat:
        return ReadFloat(ValueAsFloat(address));
    case eValueRectList:
        return ReadList(ValueAsRectList(address), type, ReadRect);
    case eValueSpriteList:
        return ReadList(ValueAsSpriteList(address), type, ReadSprite);
    case eValuePointList:
        return ReadList(ValueAsPointList(address), type, ReadPoint);
    case eValueStringList:
        return ReadList(ValueAsStringList(address), type, ReadString);
    case eValueIntList:
        return ReadList(ValueAsIntList(address), type, ReadI32);
    case eValuePathList:
        return ReadList(ValueAsPathList(address), type, ReadString);
    case eValueFloatList:
        return ReadList(ValueAsFloatList(address), type, ReadFloat);
    case eValuePoint:
        return ReadPoint(ValueAsPoint(address));
    case eValueRect:
        return ReadRect(ValueAsRect(address));
    case eValueSprite:
        return ReadSprite(ValueAsSprite(address));
    case eValueLink:
        return ReadLink(ValueAsLink(address), fieldId);
    case eValueLinkList:
        return ReadList(ValueAsLinkList(address), type,
                        [fieldId](TLink& link) { return ReadLink(link, fieldId); });
    case eValueTextList:
        return ReadList(ValueAsTextList(address), type, ReadTextEntry);
    case 5:
        // The unused code has no encoding: nothing is read for it.
        Assert(false, "false", __FILE__, __LINE__);
        return true;
    default:
        return Fail(u"ReadBinaryProject: a value of the unknown type %d cannot be read", type);
    }
}

bool SkipBinaryValue(int type)
{
    TScratchValue scratch;
    QJ_ASSERT(ValueSize(type) <= static_cast<int>(sizeof scratch.bytes));
    ConstructValue(type, scratch.bytes);
    const bool ok = ReadBinaryValue(scratch.bytes, type, -1);
    // Nothing indexes a value read past, so it is destroyed without an owner.
    DestroyValue(type, scratch.bytes, nullptr);
    return ok;
}

bool ReadBinaryProject(TGloamcrest& project, TKroFile& file, int loadingType, TSignalSlot* progress,
                       int* dataVersion, EventHandler* target)
{
    if (progress)
        progress->Signal(kSignalLoadingProgress, 0, 12);
    if (loadingType < eLoadingTypePreload || loadingType > eLoadingTypeLoad) {
        Assert(false, "false", __FILE__, __LINE__);
        return false;
    }
    if (loadingType == eLoadingTypeComplete) {
        if (!g_binaryData.kept || g_binaryData.keptSerial != project.GetSerial()) {
            LogAt(eLogError, u"ReadBinaryProject: no preload kept the data of %s for its complete load",
                  FileDisplayName(file));
            FreeBinaryData();
            return false;
        }
    } else {
        FreeBinaryData();
        // Only a preload keeps its data for a second read; a project load inflates it as it goes.
        // A savegame reads into the running game, which a broken stream found late must not touch.
        if (!LoadDataBlock(file, loadingType == eLoadingTypeLoad && file.GetFlag() == 0)) {
            FreeBinaryData();
            return false;
        }
    }
    g_binaryData.kept = false;
    g_binaryData.position = 0;
    g_binaryData.failed = false;

    const int projectType = project.GetProjectType();
    const int revision = project.GetRevision();
    int version = -1;
    const bool ok = ReadContent(project, file, loadingType, &version, target);
    if (g_stream.active) {
        if (!FinishStream()) {
            project.DiscardRead(version, projectType, revision);
            FreeBinaryData();
            return false;
        }
        if (!ok && !g_stream.failure.empty())
            LogAt(eLogError, u"%s", g_stream.failure);
    }
    if (dataVersion && version != -1)
        *dataVersion = version;
    if (!ok || loadingType != eLoadingTypePreload) {
        FreeBinaryData();
        return ok;
    }
    // The complete load reads the same block again.
    g_binaryData.kept = true;
    g_binaryData.keptSerial = project.GetSerial();
    const TZorObjRef main = project.GetMainObject();
    if (main.GetPtr() && main.GetPtr()->GetDataGroup())
        main.GetPtr()->GetDataGroup()->FreeTempData();
    else
        Assert(false, "false", __FILE__, __LINE__);
    return true;
}
