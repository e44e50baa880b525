#pragma once
// Shared libraries loaded by name at run time.

#include <string>
#include <string_view>

/// Loads the library (a bare name is searched the system's way; a path in engine form is
/// converted); with onlyIfLoaded only a library already in the process is taken. Each
/// handle obtained counts one reference. Null on failure.
void* PlatformLibraryLoad(std::string_view name, bool onlyIfLoaded);
/// The address of the exported symbol, or null.
void* PlatformLibrarySymbol(void* handle, const char* name);
/// Drops one reference; true on success.
bool PlatformLibraryUnload(void* handle);
/// The file-name suffix of shared libraries here (".so").
const char* PlatformLibrarySuffix();
