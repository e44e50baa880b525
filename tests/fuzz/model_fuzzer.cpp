// A model file through the player's import and its own reading of what the import gives: the
// whole input is the file, imported by TModel::Import without a format hint as a game's model
// is (the library's trial import in a bounded child process, then the import here), then every
// mesh built into the vertex format, the animation names read, and every animation posed at a
// few times with the bone matrices of every mesh of every node. The seeds are written by
// `tools/make-models.py seeds tests/fuzz/corpus/model`. Checks: nothing crashes, leaks or hangs
// in the player's code; a built mesh has the vertices and indices its counts say, every index
// naming one of its vertices. A hang or a crash inside the library ends only its trial, which
// refuses the file; a file the trial accepts is imported here, so what the library itself leaks
// on it is suppressed by model.supp.

#include <cstdint>
#include <string>
#include <vector>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include "fuzz/fuzzsupport.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelAnimator.h"
#include "qjcommon/models/modelImport.h"

namespace
{

/// Poses every node's meshes as drawing does.
void ReadBoneMatrices(TModelAnimator& animator, const aiNode* node, int depth)
{
    // The importer's node trees are finite but may be deep; drawing walks them all the same.
    if (!node || depth > 1000)
        return;
    for (unsigned slot = 0; slot < node->mNumMeshes; ++slot)
        (void)animator.GetMeshBoneMatrices(node, slot);
    for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i)
        ReadBoneMatrices(animator, node->mChildren[i], depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Within the run's one-second time-out, which also holds the fork of a new trial child after
    // a trial that ended it, and the import here; far below the run's memory bound.
    SetModelImportBounds({300, size_t(512) << 20});
    // The first trial child is forked before the first input, which should not pay for it.
    static const char kTriangle[] =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
        "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    std::string error;
    if (const aiScene* scene = ImportModelBytes(reinterpret_cast<const uint8_t*>(kTriangle),
                                                sizeof kTriangle - 1, ModelImportFlags(), error))
        aiReleaseImport(scene);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    static const fuzz::TScratchFile s_file("model.dat");
    if (!s_file.Write(data, size))
        return 0;

    TModel model;
    if (!model.Import(s_file.Path(), TZorObjRef()))
        return 0;
    const aiScene* scene = model.GetScene();
    FUZZ_CHECK(scene != nullptr);
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        TModelMeshData mesh;
        if (BuildModelMeshData(*scene, i, s_file.Path(), mesh) != eModelMeshBuild::Built)
            continue;
        FUZZ_CHECK(mesh.vertices.size() == size_t(mesh.vertexCount) * kModelVertexStride);
        FUZZ_CHECK(mesh.positions.size() == size_t(mesh.vertexCount) * 4);
        FUZZ_CHECK(mesh.indices.size() == size_t(mesh.faceCount) * 3);
        for (const uint32_t index : mesh.indices)
            FUZZ_CHECK(index < uint32_t(mesh.vertexCount));
    }
    const std::vector<wxString> names = model.GetAnimationNames();
    FUZZ_CHECK(names.size() == scene->mNumAnimations);
    if (scene->mNumAnimations == 0)
        return 0;
    TModelAnimator animator(scene, 0);
    for (unsigned a = 0; a < scene->mNumAnimations && a < 4; ++a) {
        animator.SelectAnimation(int(a));
        for (const int timeMs : {0, 333, 100000}) {
            (void)animator.Animate(timeMs, a % 2 ? 0.0 : 25.0);
            ReadBoneMatrices(animator, scene->mRootNode, 0);
        }
    }
    return 0;
}
