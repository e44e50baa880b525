#pragma once
// The writer of the binary project form (binaryProjectReader.h): it selects the
// fields of the game object and of every table that belongs in the kind of
// file, writes the schema tree and the values into the process-wide data block
// and hands the image to a buffered writer (savegames, stored as they are) or
// to a file (whole projects, compressed). Choosing this form is the caller's.

#include <cstdint>

#include "baselib/wxstring.h"
#include "datastruct/binaryProjectReader.h"

class EventHandler;
class TGloamcrest;
class TProjectFileWriter;

/// Pre-size of the data block; it grows by itself beyond that.
constexpr uint32_t kBinaryWriteBufferSize = 0x1E00000;

/// Appends the node's id, its child count and its children, depth first, to the data block.
void WriteBinaryTree(const TBinaryNode& node);
/// Appends the value's encoding to the data block; a path's backslashes become "/" in the stored
/// value itself. Code 5 asserts and appends nothing; a null address writes the type's empty value.
void WriteBinaryValue(void* address, int type);

/// Writes project (the savegame tables when savegame is 1, else the project data tables) in the
/// binary form: into writer's buffer, uncompressed, when writer is given (it must keep its output in
/// a buffer), else compressed into a new file at path. target (may be null) gets the progress
/// events. False (logged) without a game object or when the output cannot be made.
bool WriteBinary(TGloamcrest& project, const wxString& path, EventHandler* target, uint8_t savegame,
                 TProjectFileWriter* writer);
