#include "qjcommon/models/modelImport.h"

#include <climits>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include "platform/process.h"

namespace {

TModelImportBounds s_importBounds;

const aiScene* ImportHere(const uint8_t* data, size_t size, unsigned flags, const aiPropertyStore* properties)
{
    return aiImportFileFromMemoryWithProperties(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                                flags, "", properties);
}

} // namespace

void SetModelImportBounds(const TModelImportBounds& bounds)
{
    s_importBounds = bounds;
}

TModelImportBounds GetModelImportBounds()
{
    return s_importBounds;
}

const aiScene* ImportModelBytes(const uint8_t* data, size_t size, unsigned flags, const aiPropertyStore* properties,
                                std::string& error)
{
    error.clear();
    if (size > UINT_MAX) {
        error = "the file is larger than the model library reads";
        return nullptr;
    }
    // The trial tells its failure by the library's message; a scene it only reports, since
    // the scene lives in the child. The library reads the same bytes the same way here.
    std::string answer;
    int signal = 0;
    const ePlatformBoundedResult trial = PlatformRunBounded(
        [&](int fd) {
            if (ImportHere(data, size, flags, properties))
                return true;
            const char* message = aiGetErrorString();
            PlatformWriteAll(fd, message, std::char_traits<char>::length(message));
            return false;
        },
        {s_importBounds.milliseconds, s_importBounds.residentBytes}, answer, &signal);
    switch (trial) {
    case ePlatformBoundedDone:
        break;
    case ePlatformBoundedFailed:
        error = answer;
        return nullptr;
    case ePlatformBoundedTimedOut:
        error = "the model library did not finish within " + std::to_string(s_importBounds.milliseconds) + " ms";
        return nullptr;
    case ePlatformBoundedMemory:
        error = "the model library took more than " + std::to_string(s_importBounds.residentBytes >> 20) + " MB";
        return nullptr;
    case ePlatformBoundedSignal:
        error = "the model library stopped with signal " + std::to_string(signal);
        return nullptr;
    case ePlatformBoundedStart:
        error = "no process for the trial import could be started";
        return nullptr;
    }
    const aiScene* scene = ImportHere(data, size, flags, properties);
    if (!scene)
        error = aiGetErrorString();
    return scene;
}
