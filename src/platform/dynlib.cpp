/*
 * Opens shared libraries with dlopen and hands out its handles for symbol lookup and unloading.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

#include "platform/fs.h"

void* PlatformLibraryLoad(std::string_view name, bool onlyIfLoaded)
{
    if (name.empty())
        return nullptr;
    std::string native = PlatformNativePath(name);
    // dlopen takes a name with a slash as a path, so only such a name is matched on disk without
    // regard to case.
    if (native.find('/') != std::string::npos)
        native = PlatformResolveExisting(native);
    const int flags = RTLD_NOW | RTLD_LOCAL | (onlyIfLoaded ? RTLD_NOLOAD : 0);
    return ::dlopen(native.c_str(), flags);
}

void* PlatformLibrarySymbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return ::dlsym(handle, name);
}

bool PlatformLibraryUnload(void* handle)
{
    return handle && ::dlclose(handle) == 0;
}

const char* PlatformLibrarySuffix()
{
    return ".so";
}
