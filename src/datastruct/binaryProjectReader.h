#pragma once
// The binary project form ("ZBIN"): a schema tree naming, by field id, the tables
// and fields in the order their little-endian values follow, then the values.
// ReadBinaryProject fills an existing project's tables from it. Files are outside
// input: counts, lengths, terminators and the tree are checked against the bytes
// left, and a bad file is a log line and a failed load. Writing: binaryProjectWriter.h.

#include <cstdint>
#include <vector>

#include "baselib/membuffer.h"
#include "datastruct/loadingType.h"

class EventHandler;
class TGloamcrest;
class TKroFile;
class TSignalSlot;

/// The first four bytes of a binary project file.
constexpr char kBinaryMagic[4] = {'Z', 'B', 'I', 'N'};
/// Magic, object count, data length and stored length.
constexpr uint32_t kBinaryHeaderLength = 16;
/// Written before the records of every table.
constexpr uint32_t kBinaryTableMarker = 101010101;
/// Bounds of every schema tree node.
constexpr int kBinaryMaxNodeId = 838;
constexpr int kBinaryMaxChildren = 999;
/// A tree is root, table, row and field nodes; anything much deeper is not a project.
constexpr int kBinaryMaxTreeDepth = 8;
/// Far more nodes than every field of every table.
constexpr uint32_t kBinaryMaxTreeNodes = 1u << 20;
/// The largest data block accepted, and the most a zlib stream can inflate per stored byte.
constexpr uint32_t kBinaryMaxDataLength = 512u * 1024u * 1024u;
constexpr uint32_t kBinaryMaxInflateRatio = 1032;

/// Ids of the schema tree that carry no field value of their own.
constexpr int kBinaryIdVersion = 17;
constexpr int kBinaryIdName = 12;
constexpr int kBinaryIdId = 13;
constexpr int kBinaryIdOrder = 14;
constexpr int kBinaryIdLastModified = 55;
constexpr int kBinaryIdProjectType = 53;
constexpr int kBinaryIdRevision = 54;
constexpr int kBinaryIdRoot = 100;
constexpr int kBinaryIdGame = 116;

/// One node of the schema tree: a field, row, table or root id and its children.
struct TBinaryNode {
    int16_t id = 0;
    std::vector<TBinaryNode> children;
};

/// The one data block of the binary reader and writer, with its read position. A project load (not
/// a preload, not a savegame) of a compressed file holds only a window of its data here, inflated
/// as the reading goes on; the position always counts from the data's start.
struct TBinaryData {
    TMemoryBuffer buffer;
    uint32_t position = 0;
    /// A read ran past the data or met a malformed value; every later read gives nothing.
    bool failed = false;
    /// A preload left the block for the complete load of the project with this serial.
    bool kept = false;
    int keptSerial = 0;
};

/// The process-wide data block. Main thread only; one read or write at a time.
TBinaryData& GetBinaryData();
/// Frees the block, forgets a kept preload and resets the position.
void FreeBinaryData();

/// Reads one node and its children at the read position; false (logged) when a node breaks a bound.
bool ReadBinaryTree(TBinaryNode& node);
/// Reads a value of the type into the stored value at address and advances; fieldId becomes the
/// field of links. False (logged) when the data ends early or is malformed; code 5 asserts, reads nothing.
bool ReadBinaryValue(void* address, int type, int fieldId);
/// Steps over a value of the type with the same checks, touching nothing.
bool SkipBinaryValue(int type);

/// Fills project from a binary project file whose magic was checked (position at 0) and whose
/// savegame flag is set. progress (may be null) gets the loading-progress start, dataVersion (may be
/// null) the file's data version, target (may be null) the progress events. False (logged) for a
/// file that cannot be read, a complete load without a kept preload, or a malformed file.
bool ReadBinaryProject(TGloamcrest& project, TKroFile& file, int loadingType, TSignalSlot* progress,
                       int* dataVersion, EventHandler* target);
