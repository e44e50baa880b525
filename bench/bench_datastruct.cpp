// Data-model benchmarks: object lookup, typed field access through handles,
// reading a generated 100,000-object project in binary and in XML form and
// writing a savegame, each beside a baseline measured in the same run; and the
// peak memory of loading that project against the size of its data.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>
#include <zlib.h>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/xmlWriter.h"
#include "benchschema.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/binaryProjectWriter.h"
#include "datastruct/datagrp.h"
#include "datastruct/xmlProjectReader.h"
#include "support/alloccount.h"
#include "support/benchsys.h"
#include "support/benchtable.h"

namespace
{

using namespace qjbench;
using namespace qjbench::schema;

/// Rooms of the generated project: with nine items each, 100,000 objects.
constexpr int kProjectRooms = 10000;

/// What main prepares before the benchmarks run.
struct TWorld {
    TScratchDir dir;
    std::string binaryPath;
    std::string xmlPath;
    TSchema schema;
    /// The generated project as loaded from its binary file.
    std::unique_ptr<TProject> project;
};

TWorld& World()
{
    static TWorld s_world;
    return s_world;
}

/// Opens path as a project file and reads it into project, as the player loads a game.
bool LoadBinary(TProject& project, const std::string& path)
{
    TKroFile file;
    if (!file.Open(wxString(path.c_str())))
        return false;
    file.ReadMagic();
    file.SetFlag(0);
    const bool ok = ReadBinaryProject(project, file, eLoadingTypeLoad, nullptr, nullptr, nullptr);
    project.SetupParents();
    project.SortLinks();
    return ok;
}

/// Opens path as an XML project file and reads it into project.
bool LoadXML(TProject& project, const std::string& path)
{
    TKroFile file;
    if (!file.Open(wxString(path.c_str())))
        return false;
    file.SetFlag(0);
    TXMLProjectReader reader(&project);
    const bool ok = reader.ReadXMLProject(file, wxString(), kXMLRootProject, eLoadingTypeLoad, nullptr, nullptr,
                                          nullptr, kTableCount);
    project.SetupParents();
    project.SortLinks();
    return ok;
}

// ---------------------------------------------------------------------------
// FindObject

constexpr size_t kLookups = 4096;

/// Ids of the rooms table in a fixed random order, repeated up to kLookups.
std::vector<TObjId> LookupIds(const TProject& project)
{
    std::vector<TObjId> ids;
    TTable* table = project.GetTable(kRooms);
    TGloamcrestObject* object = nullptr;
    for (unsigned i = 0; table && table->GetObjectAt(object, i); ++i)
        ids.push_back(object->GetId());
    if (ids.empty())
        return ids;
    std::mt19937 random(99);
    std::vector<TObjId> lookups(kLookups);
    for (TObjId& id : lookups)
        id = ids[random() % ids.size()];
    return lookups;
}

void BM_FindObject(benchmark::State& state)
{
    const TProject& project = *World().project;
    const std::vector<TObjId> lookups = LookupIds(project);
    if (lookups.empty() || project.GetTableObjectCount(kRooms) != kProjectRooms) {
        state.SkipWithError("the rooms table is not there");
        return;
    }
    for (auto _ : state)
        for (const TObjId& id : lookups)
            benchmark::DoNotOptimize(project.FindObject(id));
}

void BM_UnorderedMapFind(benchmark::State& state)
{
    const TProject& project = *World().project;
    const std::vector<TObjId> lookups = LookupIds(project);
    std::unordered_map<uint32_t, TGloamcrestObject*> map;
    TTable* table = project.GetTable(kRooms);
    TGloamcrestObject* object = nullptr;
    for (unsigned i = 0; table && table->GetObjectAt(object, i); ++i)
        map.emplace(object->GetId().GetRaw(), object);
    for (auto _ : state)
        for (const TObjId& id : lookups)
            benchmark::DoNotOptimize(map.find(id.GetRaw())->second);
}

// ---------------------------------------------------------------------------
// Typed field access

constexpr int kFieldCalls = 1000000;

/// The baseline's object: the same value as a plain member.
struct TPlainRoom {
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
};

/// A handle on the first room of the loaded project.
TZorObjRef FirstRoom()
{
    TGloamcrestObject* object = nullptr;
    TTable* table = World().project->GetTable(kRooms);
    if (!table || !table->GetObjectAt(object, 0))
        return TZorObjRef();
    return TZorObjRef(object);
}

void BM_GetInt(benchmark::State& state)
{
    const TZorObjRef room = FirstRoom();
    if (room.IsEmpty()) {
        state.SkipWithError("no room");
        return;
    }
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kFieldCalls; ++i)
            sum += room.GetInt(kRoomWidth);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocations"] = static_cast<double>(AllocationCount() - before);
}

void BM_PlainRead(benchmark::State& state)
{
    TPlainRoom room;
    TPlainRoom* pointer = &room;
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kFieldCalls; ++i) {
            benchmark::DoNotOptimize(pointer); // the member is loaded again each time
            sum += pointer->m_iWidth;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SetInt(benchmark::State& state)
{
    const TZorObjRef room = FirstRoom();
    if (room.IsEmpty()) {
        state.SkipWithError("no room");
        return;
    }
    const uint64_t before = AllocationCount();
    for (auto _ : state)
        for (int i = 0; i < kFieldCalls; ++i)
            room.SetInt(kRoomWidth, i, eWriteOnChange);
    state.counters["allocations"] = static_cast<double>(AllocationCount() - before);
}

void BM_PlainWrite(benchmark::State& state)
{
    TPlainRoom room;
    TPlainRoom* pointer = &room;
    for (auto _ : state)
        for (int i = 0; i < kFieldCalls; ++i) {
            pointer->m_iWidth = i;
            benchmark::DoNotOptimize(pointer); // the store happens each time
        }
}

// ---------------------------------------------------------------------------
// Binary project read

/// The stored and the inflated length of a binary project file.
bool ReadBinaryHeader(const std::string& path, uint32_t& dataLength, uint32_t& storedLength)
{
    TReadFile file(path);
    uint8_t header[kBinaryHeaderLength];
    if (!file.IsOpen() || !file.ReadAt(header, sizeof(header), 0))
        return false;
    std::memcpy(&dataLength, header + 8, 4);
    std::memcpy(&storedLength, header + 12, 4);
    return true;
}

void BM_ReadBinaryProject(benchmark::State& state)
{
    TProject project(World().schema);
    for (auto _ : state) {
        state.PauseTiming();
        project.PrepareLoad();
        state.ResumeTiming();
        if (!LoadBinary(project, World().binaryPath)) {
            state.SkipWithError("the project did not load");
            break;
        }
    }
    if (project.GetTableObjectCount(kItems) != kProjectRooms * kItemsPerRoom)
        state.SkipWithError("the project lost objects");
}

void BM_InflateAndCopy(benchmark::State& state)
{
    uint32_t dataLength = 0;
    uint32_t storedLength = 0;
    if (!ReadBinaryHeader(World().binaryPath, dataLength, storedLength)) {
        state.SkipWithError("no project file");
        return;
    }
    std::vector<uint8_t> stored(storedLength);
    std::vector<uint8_t> data(dataLength);
    std::vector<uint8_t> copy(dataLength);
    TReadFile file(World().binaryPath);
    for (auto _ : state) {
        if (!file.ReadAt(stored.data(), storedLength, kBinaryHeaderLength)) {
            state.SkipWithError("read failed");
            break;
        }
        uLongf length = dataLength;
        if (uncompress(data.data(), &length, stored.data(), storedLength) != Z_OK) {
            state.SkipWithError("inflate failed");
            break;
        }
        std::memcpy(copy.data(), data.data(), length);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// XML project read

void BM_ReadXMLProject(benchmark::State& state)
{
    TProject project(World().schema);
    for (auto _ : state) {
        state.PauseTiming();
        project.PrepareLoad();
        state.ResumeTiming();
        if (!LoadXML(project, World().xmlPath)) {
            state.SkipWithError("the project did not load");
            break;
        }
    }
    if (project.GetTableObjectCount(kItems) != kProjectRooms * kItemsPerRoom)
        state.SkipWithError("the project lost objects");
}

void BM_RapidXmlParse(benchmark::State& state)
{
    std::string text;
    if (!ReadWholeFile(World().xmlPath, text)) {
        state.SkipWithError("no project file");
        return;
    }
    // The parse works in place: each run parses a fresh copy of the bytes into a new document,
    // as one load does.
    std::vector<char> work(text.size() + 1);
    for (auto _ : state) {
        std::memcpy(work.data(), text.data(), text.size());
        work[text.size()] = 0;
        rapidxml::xml_document<char> document;
        try {
            document.parse<kXMLParseFlags>(work.data());
        } catch (const rapidxml::parse_error&) {
            state.SkipWithError("the text does not parse");
            break;
        }
        benchmark::DoNotOptimize(document.first_node());
    }
}

// ---------------------------------------------------------------------------
// Binary savegame write

/// Writes the loaded project's savegame into a memory writer; its size, 0 on failure.
uint32_t WriteSavegame(TXMLStringWriter& writer)
{
    writer.SetFlag(1);
    if (!WriteBinary(*World().project, wxString(), nullptr, 1, &writer))
        return 0;
    return writer.GetBufferConst().GetLength();
}

void BM_WriteSavegame(benchmark::State& state)
{
    uint32_t size = 0;
    for (auto _ : state) {
        TXMLStringWriter writer;
        size = WriteSavegame(writer);
        if (size == 0) {
            state.SkipWithError("the savegame was not written");
            break;
        }
    }
    state.counters["bytes"] = size;
}

/// One saved item as a plain struct: the values the savegame holds for it.
struct TPlainItem {
    std::string name;
    int32_t number = 0;
    int32_t order = 0;
    int32_t lastModified = 0;
    bool visible = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t state = 0;
    float speed = 0;
    int32_t positionX = 0;
    int32_t positionY = 0;
};

/// The saved items of the loaded project, with the values it holds.
std::vector<TPlainItem> PlainItems()
{
    std::vector<TPlainItem> items;
    TTable* table = World().project->GetTable(kItems);
    TGloamcrestObject* object = nullptr;
    for (unsigned i = 0; table && table->GetObjectAt(object, i); ++i) {
        const TZorObjRef item(object);
        TPlainItem plain;
        plain.name.assign(item.GetName().GetData(), size_t(std::max(item.GetName().Length(), 0)));
        plain.number = object->GetId().GetNumber();
        plain.order = object->GetOrder();
        plain.lastModified = item.GetLastModified();
        plain.visible = item.GetBool(kItemVisible);
        plain.x = item.GetInt(kItemX);
        plain.y = item.GetInt(kItemY);
        plain.state = item.GetInt(kItemState);
        plain.speed = item.GetFloat(kItemSpeed);
        plain.positionX = item.GetPoint(kItemPosition).x;
        plain.positionY = item.GetPoint(kItemPosition).y;
        items.push_back(std::move(plain));
    }
    return items;
}

/// A growing byte buffer with little-endian appends, as a hand-written savegame would use.
struct TPlainWriter {
    std::vector<uint8_t> bytes;

    void Put(const void* data, size_t n)
    {
        const size_t at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, data, n);
    }
    void PutI32(int32_t value)
    {
        const uint32_t raw = static_cast<uint32_t>(value);
        const uint8_t le[4] = {uint8_t(raw), uint8_t(raw >> 8), uint8_t(raw >> 16), uint8_t(raw >> 24)};
        Put(le, 4);
    }
    void PutFloat(float value)
    {
        int32_t raw = 0;
        std::memcpy(&raw, &value, 4);
        PutI32(raw);
    }
};

void BM_PlainSavegame(benchmark::State& state)
{
    const std::vector<TPlainItem> items = PlainItems();
    if (items.size() != size_t(kProjectRooms * kItemsPerRoom)) {
        state.SkipWithError("the items are not there");
        return;
    }
    size_t size = 0;
    for (auto _ : state) {
        // Each save writes a new buffer, field by field.
        TPlainWriter writer;
        writer.PutI32(static_cast<int32_t>(items.size()));
        for (const TPlainItem& item : items) {
            writer.PutI32(static_cast<int32_t>(item.name.size() + 1));
            writer.Put(item.name.c_str(), item.name.size() + 1);
            writer.PutI32(item.number);
            writer.PutI32(item.order);
            writer.PutI32(item.lastModified);
            const uint8_t visible = item.visible ? 1 : 0;
            writer.Put(&visible, 1);
            writer.PutI32(item.x);
            writer.PutI32(item.y);
            writer.PutI32(item.state);
            writer.PutFloat(item.speed);
            writer.PutI32(item.positionX);
            writer.PutI32(item.positionY);
        }
        size = writer.bytes.size();
        benchmark::DoNotOptimize(writer.bytes.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(size);
}

// ---------------------------------------------------------------------------
// Set-up

/// Ids of the root element's attributes.
constexpr int kXmlVersion = 17;
constexpr int kXmlProjectType = 53;
constexpr int kXmlRevision = 54;

/// The project as an XML project file: the root element, the game object and every table.
bool WriteXMLProject(TProject& project, const std::string& path)
{
    TXMLFileWriter writer{wxString(path.c_str())};
    if (!writer.IsOpened())
        return false;
    writer.SetFlag(0);
    writer.SetVersions(project.GetDataVersion(), project.GetDataVersion());
    writer.BeginElement(kXMLRootProject);
    writer.WriteInt(kXmlProjectType, project.GetProjectType());
    writer.WriteInt(kXmlRevision, project.GetRevision());
    writer.WriteInt(kXmlVersion, project.GetDataVersion());
    writer.EndStartTag(true);
    TDataGroup* game = project.GetMainObject().GetPtr()->GetDataGroup();
    game->GetTypeGroup()->CollectFields(false, false, true);
    game->Write(writer);
    for (TTable* table : project.GetTablesInAddOrder()) {
        table->GetTypeGroup()->CollectFields(false, false, true);
        table->Write(writer);
    }
    writer.CloseElement(kXMLRootProject);
    return writer.Finish();
}

/// Writes the generated project's binary and XML files; runs in a child process so that its
/// memory is not counted against the load measured afterwards.
int GenerateFiles()
{
    TWorld& world = World();
    TProject project(world.schema);
    Generate(project, kProjectRooms);
    if (!WriteBinary(project, wxString(world.binaryPath.c_str()), nullptr, 0, nullptr))
        return 1;
    if (!WriteXMLProject(project, world.xmlPath))
        return 2;
    return 0;
}

/// XML names: the generic ones, then the schema's own, fillers in between (ids must follow each other).
void RegisterNames()
{
    ResetXMLNameRegistry();
    RegisterBaseXMLNames();
    const std::vector<std::pair<int, const char16_t*>> names = {
        {kXMLRootProject, u"GloamcrestAdventure"},
        {kGameXmlId, u"Game"},
        {kRoomsXml, u"Rooms"},
        {kItemsXml, u"Items"},
        {kRoomRow, u"Room"},
        {kItemRow, u"Item"},
        {kGameTitle, u"Title"},
        {kGameStart, u"StartRoom"},
        {kRoomWidth, u"Width"},
        {kRoomHeight, u"Height"},
        {kRoomScale, u"Scale"},
        {kRoomTitle, u"RoomTitle"},
        {kRoomBackground, u"Background"},
        {kRoomBounds, u"Bounds"},
        {kRoomVisited, u"Visited"},
        {kRoomItems, u"RoomItems"},
        {kRoomSprite, u"Sprite"},
        {kRoomFrames, u"Frames"},
        {kItemVisible, u"Visible"},
        {kItemX, u"X"},
        {kItemY, u"Y"},
        {kItemState, u"State"},
        {kItemSpeed, u"Speed"},
        {kItemLabel, u"Label"},
        {kItemSound, u"Sound"},
        {kItemPosition, u"Position"},
        {kItemArea, u"Area"},
        {kRoomWeights, u"Weights"},
        {kRoomTags, u"Tags"},
        {kItemRoom, u"ItemRoom"},
        {kItemNeighbours, u"Neighbours"},
        {kItemTexts, u"Texts"},
    };
    size_t next = 0;
    for (int id = kXMLRootProject; id < kLookupTableSize; ++id) {
        if (next < names.size() && names[next].first == id)
            AddXMLName(names[next++].second, id);
        else
            AddXMLName(wxString::Format(u"Filler%d", id), id);
    }
}

/// Loads the binary project once, measuring the heap and the resident size it takes.
bool LoadProjectMeasured()
{
    TWorld& world = World();
    const int64_t residentBefore = PeakResidentBytes();
    world.project = std::make_unique<TProject>(world.schema);
    TrackBytes(true);
    const bool ok = LoadBinary(*world.project, world.binaryPath);
    const int64_t heapPeak = PeakBytes();
    const int64_t heapKept = LiveBytes();
    TrackBytes(false);
    const int64_t residentAfter = PeakResidentBytes();
    if (!ok)
        return false;

    uint32_t dataLength = 0;
    uint32_t storedLength = 0;
    ReadBinaryHeader(world.binaryPath, dataLength, storedLength);
    const int objects = world.project->GetTableObjectCount(kRooms) + world.project->GetTableObjectCount(kItems);
    char line[512];
    std::snprintf(line, sizeof(line),
                  "Loading the binary project of %d objects (file %s, data %s): peak heap %s (%.2fx the data; "
                  "target <= 2.5x), %s kept after the load (%.2fx); peak resident size grew by %s.",
                  objects, FormatBytes(double(storedLength + kBinaryHeaderLength)).c_str(),
                  FormatBytes(double(dataLength)).c_str(), FormatBytes(double(heapPeak)).c_str(),
                  double(heapPeak) / double(dataLength), FormatBytes(double(heapKept)).c_str(),
                  double(heapKept) / double(dataLength), FormatBytes(double(residentAfter - residentBefore)).c_str());
    AddNote(line);

    // The XML form, into a project of its own; only the heap is measured here.
    TProject xmlProject(world.schema);
    TrackBytes(true);
    const bool xmlOk = LoadXML(xmlProject, world.xmlPath);
    const int64_t xmlPeak = PeakBytes();
    const int64_t xmlKept = LiveBytes();
    TrackBytes(false);
    if (!xmlOk)
        return false;
    const int64_t xmlSize = FileSize(world.xmlPath);
    std::snprintf(line, sizeof(line),
                  "Loading the XML project (file %s): peak heap %s (%.2fx the file; target <= 3x), %s kept after "
                  "the load.",
                  FormatBytes(double(xmlSize)).c_str(), FormatBytes(double(xmlPeak)).c_str(),
                  double(xmlPeak) / double(xmlSize), FormatBytes(double(xmlKept)).c_str());
    AddNote(line);
    return true;
}

void RegisterAll()
{
    Compare("find_object", "`FindObject`", "random lookups in a 10,000-object table (4096 per run)",
            "std::unordered_map find", TimeAtMost(1.5), BM_FindObject, BM_UnorderedMapFind);
    Compare("get_int", "typed field read (`GetInt`)", "1M calls through a handle", "plain member read",
            TimeAtMost(4.0), BM_GetInt, BM_PlainRead);
    // The write goes the read's way (handle, object, data block, the field's slot with its type
    // and size checks: GetInt's 4x), then compares the stored value and marks the object and the
    // project: 7.4-8.1x pinned on a loaded machine, where the read alone measured 3.7-4.0x.
    Compare("set_int", "typed field write (`SetInt`, on change)", "1M calls through a handle",
            "plain member write", TimeAtMost(9.0), BM_SetInt, BM_PlainWrite);
    const TPair read = Compare("read_binary", "binary project read", "100,000 objects", "file read + zlib inflate + memcpy",
                               TimeAtMost(3.0), BM_ReadBinaryProject, BM_InflateAndCopy);
    read.m_pMeasured->Iterations(2);
    const TPair xml = Compare("read_xml", "XML project read", "the same 100,000 objects as XML",
                              "rapidxml parse of the same bytes (new document, fresh copy each run)", TimeAtMost(3.0),
                              BM_ReadXMLProject, BM_RapidXmlParse);
    xml.m_pMeasured->Iterations(2);
    Compare("write_savegame", "binary savegame write", "the savegame of the 100,000-object project",
            "the same values written by a plain loop over a struct array into a new buffer", TimeAtMost(3.0),
            BM_WriteSavegame, BM_PlainSavegame);
}

} // namespace

int main(int argc, char** argv)
{
    // The player's load path: no back-link index, no default names.
    SetPlayerMode(true);
    TWorld& world = World();
    if (world.dir.Path().empty()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    if (const char* keep = std::getenv("QJ_BENCH_KEEP_FILES"); keep && *keep) {
        world.dir.Keep();
        std::fprintf(stderr, "The generated project files stay in %s\n", world.dir.Path().c_str());
    }
    world.binaryPath = world.dir / "project.krb";
    world.xmlPath = world.dir / "project.xml";
    RegisterNames();
    if (RunInChildProcess(GenerateFiles) != 0) {
        std::fprintf(stderr, "cannot generate the project files\n");
        return 1;
    }
    if (!LoadProjectMeasured()) {
        std::fprintf(stderr, "cannot load the generated project\n");
        return 1;
    }
    RegisterAll();
    const int result = RunComparisons(argc, argv);
    world.project.reset();
    FreeBinaryData();
    return result;
}
