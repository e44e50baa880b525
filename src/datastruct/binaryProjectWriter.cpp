/*
 * Turns a project into the binary image that binaryProjectReader.h describes, using the
 * process-wide data block as the one output buffer. WriteBinary prepares that block, WriteImage
 * fills it, and then either WriteToBuffer or WriteToFile puts the header in front and delivers the
 * result. WriteImage goes over the tables twice: first to build the schema tree, then to append
 * the values. Values carry no ids, so both passes must pick the same tables and fields in the same
 * order, or the file no longer matches its own schema. The small Put helpers append to the end of
 * the block and fix the byte layout of the value kinds.
 */
#include "datastruct/binaryProjectWriter.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "baselib/log.h"
#include "baselib/sprite.h"
#include "baselib/wxfile.h"
#include "baselib/xmlCommon.h"
#include "baselib/xmlWriter.h"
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

// Shifts out the bytes lowest first, so the file is little-endian whatever the host's byte order:
// 101010101 (0x06054AB5) becomes B5 4A 05 06.
void PutU32(TMemoryBuffer& buffer, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    buffer.Append(bytes, 4);
}

// The cast keeps the two's complement bits, so -1 is written as FF FF FF FF.
void PutI32(TMemoryBuffer& buffer, int32_t value)
{
    PutU32(buffer, static_cast<uint32_t>(value));
}

void PutU8(TMemoryBuffer& buffer, uint8_t value)
{
    buffer.Append(&value, 1);
}

void PutU16(TMemoryBuffer& buffer, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    buffer.Append(bytes, 2);
}

TMemoryBuffer& Data()
{
    // The binary data is one object for the process's life: looked up once, the hot
    // field writers reach it inline.
    static TMemoryBuffer& s_buffer = GetBinaryData().buffer;
    return s_buffer;
}

/// Byte count and bytes; a block that lacks its terminator gets one, so the reader accepts it.
void PutString(const TUTF8String& value)
{
    // The length counts a stored terminator. The three bytes 'a', 'b', 0 go out as count 3 and
    // those bytes; 'a', 'b' alone go out as count 3 as well, with the zero added at the end. Empty
    // text is just a zero count, without a terminator.
    const int length = value.Length();
    if (length <= 0 || !value.GetData()) {
        PutU32(Data(), 0);
        return;
    }
    const bool terminated = value.GetData()[length - 1] == 0;
    PutU32(Data(), static_cast<uint32_t>(length) + (terminated ? 0 : 1));
    Data().Append(value.GetData(), static_cast<uint32_t>(length));
    if (!terminated)
        Data() << uint8_t(0);
}

void PutPoint(const wxPoint& point)
{
    PutI32(Data(), point.x);
    PutI32(Data(), point.y);
}

void PutRect(const wxRect& rect)
{
    PutI32(Data(), rect.x);
    PutI32(Data(), rect.y);
    PutI32(Data(), rect.width);
    PutI32(Data(), rect.height);
}

// The order of these values is the file format. Two strings of varying length sit among them, so a
// sprite has no fixed size and can only be passed over by reading its counts.
void PutSprite(const TSprite& sprite)
{
    PutString(sprite.GetPathData());
    PutI32(Data(), sprite.GetPause());
    PutString(sprite.GetNameData());
    PutI32(Data(), sprite.GetPosition().x);
    PutI32(Data(), sprite.GetPosition().y);
    PutI32(Data(), sprite.GetTransparency());
    PutI32(Data(), sprite.GetTranspColor());
}

// Ten bytes: number, table and two flag bytes. The link's field is not stored, because the reader
// gets it from the schema's field id.
void PutLink(const TLink& link)
{
    PutI32(Data(), link.GetId().GetNumber());
    PutI32(Data(), link.GetId().GetTable());
    Data() << uint8_t(link.IsAny() ? 1 : 0);
    Data() << uint8_t(link.IsParentLink() ? 1 : 0);
}

void PutTextEntry(const TTextEntry& entry)
{
    PutString(entry.entryText);
    PutString(entry.soundFile);
    PutI32(Data(), entry.language);
}

// Copies the bit pattern instead of converting the number, so the exact value survives: 1.0f is
// 0x3F800000 and is written as 00 00 80 3F.
void PutFloat(float value)
{
    uint32_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    PutU32(Data(), raw);
}

// Element count first, then the elements in list order. An empty list is four zero bytes; a list
// of two points takes 4 + 2 * 8 = 20 bytes.
template <class T, class F> void PutList(const std::vector<T>& list, F putElement)
{
    PutU32(Data(), static_cast<uint32_t>(list.size()));
    for (const T& element : list)
        putElement(element);
}

/// Every path separator of the stored text becomes "/".
void ForwardSlashes(TUTF8String& path)
{
    // Changes the text in place, so callers pass a copy. Going byte by byte is fine for UTF-8,
    // where a backslash byte never occurs inside a longer sequence, and the length stays the same.
    char* text = path.GetBuffer();
    for (int i = 0; text && i < path.Length(); ++i)
        if (text[i] == '\\')
            text[i] = '/';
}

/// The selected fields' ids of a group, after CollectFields.
void AddSelectedFieldNodes(const TTypeGroup& group, TBinaryNode& node)
{
    // Takes the group's current selection in its own order. The values must later be written from
    // an equal selection, since position is all that ties a value to its node.
    for (const TType* type : group.GetSelectedFields())
        node.children.push_back({static_cast<int16_t>(type->GetFieldId()), {}});
}

// Used for the single game record, where working out a layout ahead would gain nothing. A field
// for which no address comes back is still written, as a default value, by WriteBinaryValue.
void WriteSelectedValues(const TTypeGroup& group, TDataGroup& data)
{
    for (const TType* type : group.GetSelectedFields())
        WriteBinaryValue(data.GetValueAddress(*type), type->GetValueType());
}

/// A selected field of a table with its layout worked out once for all the table's rows.
struct TSavedField {
    const TType* type;
    int valueType;
    int offset;
    int end;
};

// Call it after CollectFields, as it copies the selection of that moment. The order is kept,
// because it has to equal the order of the schema nodes.
std::vector<TSavedField> SavedFields(const TTypeGroup& group)
{
    std::vector<TSavedField> fields;
    fields.reserve(group.GetSelectedFields().size());
    for (const TType* type : group.GetSelectedFields())
        fields.push_back({type, type->GetValueType(), type->GetOffset(),
                          type->GetOffset() + ValueSize(type->GetValueType())});
    return fields;
}

/// WriteSelectedValues over a precomputed layout: the simple kinds of the data block are
/// written here, inline; every other value takes WriteBinaryValue.
void WriteSavedValues(const std::vector<TSavedField>& fields, TDataGroup& data)
{
    for (const TSavedField& field : fields) {
        // Temporary fields do not live in the row's data block, so the precomputed offsets do not
        // apply to them and their address is looked up for each row.
        void* address = field.type->IsInTempData() ? data.GetValueAddress(*field.type)
                                                   : data.GetBlockValueAddress(field.offset, field.end);
        if (address) {
            // These cases must give the same bytes as their counterparts in WriteBinaryValue. Here
            // "continue" goes on to the next field, while "break" leaves the switch for the
            // general call below, which also takes null addresses.
            switch (field.valueType) {
            case eValueBool:
                PutU8(Data(), *static_cast<const bool*>(address) ? 1 : 0);
                continue;
            case eValueInt:
                PutI32(Data(), *static_cast<const int32_t*>(address));
                continue;
            case eValueFloat:
                PutFloat(*static_cast<const float*>(address));
                continue;
            case eValuePoint:
                PutPoint(*static_cast<const wxPoint*>(address));
                continue;
            default:
                break;
            }
        }
        WriteBinaryValue(address, field.valueType);
    }
}

/// Objects of a table that are saved: not left out and with data.
bool IsSaved(const TGloamcrestObject* object)
{
    // IsSkipSave spelled out inline: this runs for every row of every saved table.
    const TDataGroup* data = object ? object->GetDataGroup() : nullptr;
    // An empty object that has data is saved even when the data is marked to be skipped. A true
    // result guarantees a data group, which the row loop of WriteImage uses without another check.
    return data && (object->IsEmpty() || !data->IsSkipSave());
}

// Delivers the image in memory, uncompressed, so data length and stored length are the same
// number. With 1000 bytes of data the result is 1016 bytes long.
bool WriteToBuffer(TProjectFileWriter& writer, uint32_t objectCount)
{
    auto* buffered = dynamic_cast<TBufferedProjectFileWriter*>(&writer);
    if (!buffered) {
        Assert(false, "false", __FILE__, __LINE__);
        LogAt(eLogError, u"WriteBinary: the writer keeps no buffer for the binary image");
        return false;
    }
    const TMemoryBuffer& data = Data();
    TMemoryBuffer& out = buffered->GetBuffer();
    out.Clear();
    if (!out.Reserve(kBinaryHeaderLength + data.GetLength()))
        return false;
    out.Append(kBinaryMagic, 4);
    PutU32(out, objectCount);
    PutU32(out, data.GetLength());
    PutU32(out, data.GetLength());
    out.Append(data.GetData(), data.GetLength());
    // The appends above are not checked one by one; a total that falls short shows that one of
    // them did not take place.
    return out.GetLength() == kBinaryHeaderLength + data.GetLength();
}

bool WriteToFile(const wxString& path, uint32_t objectCount)
{
    wxFile file;
    if (!file.Open(path, "wb")) {
        LogAt(eLogError, u"can't open %s", path);
        return false;
    }
    TMemoryBuffer& data = Data();
    TMemoryBuffer header;
    header.Append(kBinaryMagic, 4);
    PutU32(header, objectCount);
    // The data length has to be taken before Compress, which replaces the block's content, and the
    // stored length after it. If 1000 bytes shrink to 400, the header holds 1000 and 400 and the
    // file is 416 bytes long.
    PutU32(header, data.GetLength());
    if (!data.Compress())
        return false;
    PutU32(header, data.GetLength());
    const bool written = file.Write(header.GetData(), header.GetLength()) == header.GetLength() &&
                         file.Write(data.GetData(), data.GetLength()) == data.GetLength();
    file.Close();
    if (!written)
        LogAt(eLogError, u"WriteBinary: writing %s failed", path);
    return written;
}

// Appends schema, project values, game record and table records to the data block, and adds the
// number of saved rows to objectCount. It returns false when there is no main object with a type
// group, or when a table's count cannot be appended.
bool WriteImage(TGloamcrest& project, EventHandler* target, bool savegame, uint32_t& objectCount)
{
    LoadSaveProgressEvent event(u"ProgressSave%s", -1, 1);
    const TZorObjRef main = project.GetMainObject();
    Assert(!main.IsEmpty(), "MainObject->IsEmpty() == false", __FILE__, __LINE__);
    TDataGroup* gameData = main.IsEmpty() ? nullptr : main.GetPtr()->GetDataGroup();
    TTypeGroup* gameGroup = gameData ? gameData->GetTypeGroup() : nullptr;
    if (!gameGroup) {
        Assert(false, "false", __FILE__, __LINE__);
        return false;
    }

    // The three leading nodes stand in the order in which their values are written after the tree:
    // project type, revision, version.
    TBinaryNode root{kBinaryIdRoot,
                     {{kBinaryIdProjectType, {}}, {kBinaryIdRevision, {}}, {kBinaryIdVersion, {}}}};
    PostEvent(target, event);
    gameGroup->CollectFields(savegame, false, true);
    TBinaryNode gameNode{kBinaryIdGame, {}};
    AddSelectedFieldNodes(*gameGroup, gameNode);
    root.children.push_back(std::move(gameNode));

    const std::vector<TTable*>& tables = project.GetTablesInAddOrder();
    for (TTable* table : tables) {
        TTypeGroup* group = table->GetTypeGroup();
        if (!group) {
            Assert(false, "false", __FILE__, __LINE__);
            continue;
        }
        group->CollectFields(savegame, false, true);
        if (!group->IsInKind(savegame))
            continue;
        // The four leading nodes mirror the values the row loop writes ahead of the selected
        // fields: name, id number, order and last modification.
        TBinaryNode row{
            static_cast<int16_t>(group->GetXmlId()),
            {{kBinaryIdName, {}}, {kBinaryIdId, {}}, {kBinaryIdOrder, {}}, {kBinaryIdLastModified, {}}}};
        AddSelectedFieldNodes(*group, row);
        // A table node gets one row node, however many rows follow, because the rows of a table
        // share one layout.
        root.children.push_back({static_cast<int16_t>(table->GetXmlId()), {std::move(row)}});
    }

    WriteBinaryTree(root);
    PutI32(Data(), project.GetProjectType());
    PutI32(Data(), project.GetRevision());
    PutI32(Data(), project.GetDataVersion());

    // Selects with the same arguments as in the schema pass; different ones here would put values
    // under the wrong ids.
    gameGroup->CollectFields(savegame, false, true);
    WriteSelectedValues(*gameGroup, *gameData);

    for (TTable* table : tables) {
        event.m_iTable = table->GetIndex();
        PostEvent(target, event);
        TTypeGroup* group = table->GetTypeGroup();
        // The skips in this loop repeat those of the schema pass, so that a table without a node
        // gets no marker and no records either.
        if (!group)
            continue;
        group->CollectFields(savegame, false, true);
        if (!group->IsInKind(savegame))
            continue;
        PutU32(Data(), kBinaryTableMarker);
        // The count goes before the rows: its place is kept and filled in after one pass
        // over the table, which visits each object once.
        const uint32_t countAt = Data().GetLength();
        PutU32(Data(), 0);
        if (Data().GetLength() != countAt + 4)
            return false; // out of memory
        uint32_t count = 0;
        const std::vector<TSavedField> fields = SavedFields(*group);
        TGloamcrestObject* object = nullptr;
        for (unsigned i = 0; table->GetObjectAt(object, i); ++i) {
            // Objects passed over here are not counted either: with five objects, one of them
            // marked to be skipped, the count is 4 and four records follow.
            if (!IsSaved(object))
                continue;
            ++count;
            TDataGroup* data = object->GetDataGroup();
            PutString(data->GetName());
            PutI32(Data(), object->GetId().GetNumber());
            PutI32(Data(), object->GetOrder());
            PutI32(Data(), data->GetLastModified());
            WriteSavedValues(fields, *data);
        }
        // The Put helpers only append, so the count is encoded by hand and copied over the four
        // zero bytes. A count of 300 is stored as 2C 01 00 00.
        const uint8_t countBytes[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                       uint8_t(count >> 24)};
        std::memcpy(Data().GetData() + countAt, countBytes, 4);
        objectCount += count;
        PostEvent(target, event);
    }
    event.m_strText = u"Saving";
    event.m_uFlag = 0;
    PostEvent(target, event);
    return true;
}

} // namespace

// Writes a node before its children, depth first, with two bytes for the id and two for the child
// count. A leaf takes 4 bytes, so a row with its four leading nodes and two fields takes 4 + 6 * 4
// = 28.
void WriteBinaryTree(const TBinaryNode& node)
{
    PutU16(Data(), static_cast<uint16_t>(node.id));
    PutU16(Data(), static_cast<uint16_t>(node.children.size()));
    for (const TBinaryNode& child : node.children)
        WriteBinaryTree(child);
}

void WriteBinaryValue(void* address, int type)
{
    if (!address && type >= 0 && type <= kValueTypeMax && type != 5) {
        // A field without storage still needs its place in the record.
        TScratchValue scratch;
        QJ_ASSERT(ValueSize(type) <= static_cast<int>(sizeof scratch.bytes));
        // Builds a default value of the type and writes that, so later fields keep their position.
        // The inner call gets a real address and therefore does not come back here. The value is
        // destroyed afterwards, since strings and lists may own memory.
        ConstructValue(type, scratch.bytes);
        WriteBinaryValue(scratch.bytes, type);
        DestroyValue(type, scratch.bytes, nullptr);
        return;
    }
    switch (type) {
    case eValueBool:
        Data() << uint8_t(ValueAsBool(address) ? 1 : 0);
        break;
    case eValueInt:
        PutI32(Data(), ValueAsInt(address));
        break;
    case eValueString:
        PutString(ValueAsString(address));
        break;
    case eValuePath: {
        // The file holds forward slashes; the row keeps its own text, so that writing a game or a
        // savegame changes nothing in the game that goes on.
        TUTF8String path = ValueAsPath(address);
        ForwardSlashes(path);
        PutString(path);
        break;
    }
    case eValueFloat:
        PutFloat(ValueAsFloat(address));
        break;
    case eValueRectList:
        PutList(ValueAsRectList(address), PutRect);
        break;
    case eValueSpriteList:
        PutList(ValueAsSpriteList(address), PutSprite);
        break;
    case eValuePointList:
        PutList(ValueAsPointList(address), PutPoint);
        break;
    case eValueStringList:
    case eValuePathList:
        PutList(ValueAsStringList(address), PutString);
        break;
    case eValueIntList:
        // Wrapped in a lambda because PutI32 takes the target buffer as its first argument, while
        // PutList passes just the element.
        PutList(ValueAsIntList(address), [](int32_t value) { PutI32(Data(), value); });
        break;
    case eValueFloatList:
        PutList(ValueAsFloatList(address), PutFloat);
        break;
    case eValuePoint:
        PutPoint(ValueAsPoint(address));
        break;
    case eValueRect:
        PutRect(ValueAsRect(address));
        break;
    case eValueSprite:
        PutSprite(ValueAsSprite(address));
        break;
    case eValueLink:
        PutLink(ValueAsLink(address));
        break;
    case eValueLinkList:
        PutList(ValueAsLinkList(address), PutLink);
        break;
    case eValueTextList:
        PutList(ValueAsTextList(address), PutTextEntry);
        break;
    default:
        // Code 5 and unknown codes have no encoding.
        Assert(false, "false", __FILE__, __LINE__);
        break;
    }
}

// With a writer the image goes to its buffer uncompressed and path is not used; without one it
// goes compressed to the file at path. Any nonzero savegame selects the savegame fields and
// tables.
bool WriteBinary(TGloamcrest& project, const wxString& path, EventHandler* target, uint8_t savegame,
                 TProjectFileWriter* writer)
{
    project.DefineTypes(project.GetDataVersion());
    TBinaryData& binary = GetBinaryData();
    // Preload and writer share the one data block, so writing cannot leave a kept preload in
    // place.
    if (binary.kept)
        LogAt(eLogWarning, u"WriteBinary: the data a preload kept is dropped; its complete load will fail");
    FreeBinaryData();
    if (!binary.buffer.Reset(kBinaryWriteBufferSize))
        return false;

    uint32_t objectCount = 0;
    bool ok = WriteImage(project, target, savegame != 0, objectCount);
    if (ok)
        ok = writer ? WriteToBuffer(*writer, objectCount) : WriteToFile(path, objectCount);
    // Reached after failures of the image or the delivery too, so a half-written image does not
    // stay in the shared block for the next read or write.
    FreeBinaryData();
    return ok;
}
