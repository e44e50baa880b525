#pragma once
// The import of a model file's bytes through Assimp. Some damaged files make the library's
// readers run forever or abort the process, which no flag or check of the caller prevents:
// every file is therefore imported first as a trial in a child process with a time and a
// memory bound (one child process answers the trials, forked again after one that it did not
// survive), and only a file whose trial gave a scene is imported here. Main thread.

#include <cstddef>
#include <cstdint>
#include <string>

struct aiScene;

/// The trial import's bounds: its running time and the memory it may add.
struct TModelImportBounds {
    int milliseconds = 20000;
    size_t residentBytes = size_t(2) << 30;
};

/// The bounds of every following trial (tests and fuzzing use small ones).
void SetModelImportBounds(const TModelImportBounds& bounds);
TModelImportBounds GetModelImportBounds();

/// How many trial imports this process has run (each import runs one; diagnostics and tests).
int GetModelImportTrialCount();

/// The scene of a model file's bytes imported with flags and the player's importer settings
/// (no format hint), or null with the reason in error: the library's own message, or the
/// trial's end when it ran out of time or memory or was ended by a signal. The caller
/// releases the scene with aiReleaseImport.
const aiScene* ImportModelBytes(const uint8_t* data, size_t size, unsigned flags, std::string& error);
