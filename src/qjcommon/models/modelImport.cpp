/*
 * Imports a model from memory in two passes. ImportModelBytes packs the flags and the file into
 * one request, and the worker's handler unpacks it and calls ImportHere. Only when that trial
 * succeeds does the calling process run ImportHere itself, with the same bytes, flags and property
 * store, so both passes read the file alike. The bounds are module state read at the start of each
 * trial, so they must be set before the import they should govern.
 */
#include "qjcommon/models/modelImport.h"

#include <climits>
#include <cstring>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include "platform/process.h"

namespace
{

TModelImportBounds s_importBounds;
int s_iTrialCount = 0;

/// The importer settings of every model.
const aiPropertyStore* ImportProperties()
{
    // Built on the first call and kept for the life of the process, so imports share one store and
    // must not release it.
    static aiPropertyStore* const s_store = [] {
        aiPropertyStore* store = aiCreatePropertyStore();
        aiSetImportPropertyInteger(store, "IMPORT_TER_MAKE_UVS", 1);
        aiSetImportPropertyFloat(store, "PP_GSN_MAX_SMOOTHING_ANGLE", 80.0f);
        // Takes effect only when the import flags ask for sorting by primitive type; the smoothing
        // angle above likewise needs smooth normal generation.
        aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        aiSetImportPropertyInteger(store, "GLOB_MEASURE_TIME", 1);
        return store;
    }();
    return s_store;
}

const aiScene* ImportHere(const char* data, size_t size, unsigned flags)
{
    return aiImportFileFromMemoryWithProperties(data, static_cast<unsigned>(size), flags, "",
                                                ImportProperties());
}

/// The child that tries every file first. A request is the flag word (4 bytes, host order) and
/// the file; the answer of a failure is the library's message. A scene stays in the child.
TPlatformWorker& TrialWorker()
{
    static TPlatformWorker s_worker([](const std::string& request, std::string& answer) {
        unsigned flags = 0;
        // A shorter request would make the size subtraction below wrap around to a huge length.
        if (request.size() < sizeof flags)
            return false;
        std::memcpy(&flags, request.data(), sizeof flags);
        const aiScene* scene =
            ImportHere(request.data() + sizeof flags, request.size() - sizeof flags, flags);
        if (!scene) {
            answer = aiGetErrorString();
            return false;
        }
        // The worker answers many trials, so a scene kept here would add to its memory with every
        // file.
        aiReleaseImport(scene);
        return true;
    });
    return s_worker;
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

int GetModelImportTrialCount()
{
    return s_iTrialCount;
}

const aiScene* ImportModelBytes(const uint8_t* data, size_t size, unsigned flags, std::string& error)
{
    error.clear();
    // ImportHere narrows the size to unsigned, which would silently cut a larger one.
    if (size > UINT_MAX) {
        error = "the file is larger than the model library reads";
        return nullptr;
    }
    std::string request(sizeof flags + size, '\0');
    std::memcpy(request.data(), &flags, sizeof flags);
    std::memcpy(request.data() + sizeof flags, data, size);
    std::string answer;
    int signal = 0;
    // Counted before the run, so failed trials count too, while a file refused for its size does
    // not.
    ++s_iTrialCount;
    switch (TrialWorker().Run(request, {s_importBounds.milliseconds, s_importBounds.residentBytes}, answer,
                              &signal)) {
    case ePlatformBoundedDone:
        break;
    case ePlatformBoundedFailed:
        error = answer;
        return nullptr;
    case ePlatformBoundedTimedOut:
        error =
            "the model library did not finish within " + std::to_string(s_importBounds.milliseconds) + " ms";
        return nullptr;
    case ePlatformBoundedMemory:
        // The shift turns bytes into whole megabytes: the default bound of 2 << 30 reads as 2048.
        error =
            "the model library took more than " + std::to_string(s_importBounds.residentBytes >> 20) + " MB";
        return nullptr;
    case ePlatformBoundedSignal:
        error = "the model library stopped with signal " + std::to_string(signal);
        return nullptr;
    case ePlatformBoundedStart:
        error = "no process for the trial import could be started";
        return nullptr;
    }
    // The library reads the same bytes the same way here as in the trial.
    const aiScene* scene = ImportHere(request.data() + sizeof flags, size, flags);
    if (!scene)
        error = aiGetErrorString();
    return scene;
}
