/*
 * Builds small Assimp scenes in memory, so code that reads an aiScene can be tested without a
 * model file. Meshes and nodes are made first as raw pointers, bones and mesh indices are hung on
 * them, MakeScene takes them over, and AddAnimation then extends the finished scene. The parts
 * refer to each other by index or by name: a mesh to its material, a node to its meshes, a bone or
 * channel to a node. Nothing here checks those references, so the caller must keep them
 * consistent.
 */
#pragma once
// Assimp scenes built by hand for the model tests and benchmarks: meshes with chosen vertex
// data, bones and weights, node trees and animations with chosen keys. The scene owns
// everything it holds (Assimp's destructors free the arrays).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <assimp/anim.h>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

namespace modelscenes {

/// A triangle list mesh of n vertices (n a multiple of 3) at (i, 0, 0), with normals unless said.
inline aiMesh* MakeMesh(unsigned vertices, bool normals = true, unsigned material = 0)
{
    // The caller owns this mesh until it is handed to a scene.
    auto* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    for (unsigned v = 0; v < vertices; ++v)
        mesh->mVertices[v] = aiVector3D(float(v), 0.0f, 0.0f);
    if (normals) {
        mesh->mNormals = new aiVector3D[vertices];
        for (unsigned v = 0; v < vertices; ++v)
            mesh->mNormals[v] = aiVector3D(0.0f, 0.0f, 1.0f);
    }
    // Integer division: 6 vertices give the faces {0, 1, 2} and {3, 4, 5}, while 7 would still
    // give two faces and leave the last vertex unused.
    mesh->mNumFaces = vertices / 3;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3]{3 * f, 3 * f + 1, 3 * f + 2};
    }
    // An index into the materials later given to MakeScene.
    mesh->mMaterialIndex = material;
    return mesh;
}

/// Adds bones to a mesh: each bone named, with (vertex, weight) pairs and an offset matrix.
struct TBoneSpec
{
    std::string name;
    // The vertex numbers index the vertices of the mesh that receives the bone and are not checked
    // against its count.
    std::vector<std::pair<unsigned, float>> weights;
    aiMatrix4x4 offset;
};

// Sets the mesh's bone array instead of extending it, so one call must bring all bones of the
// mesh.
inline void AddBones(aiMesh* mesh, const std::vector<TBoneSpec>& bones)
{
    mesh->mNumBones = unsigned(bones.size());
    mesh->mBones = new aiBone*[bones.size()];
    for (size_t b = 0; b < bones.size(); ++b) {
        auto* bone = new aiBone;
        bone->mName = aiString(bones[b].name);
        bone->mNumWeights = unsigned(bones[b].weights.size());
        bone->mWeights = new aiVertexWeight[bones[b].weights.size()];
        for (size_t w = 0; w < bones[b].weights.size(); ++w)
            bone->mWeights[w] = aiVertexWeight(bones[b].weights[w].first, bones[b].weights[w].second);
        bone->mOffsetMatrix = bones[b].offset;
        mesh->mBones[b] = bone;
    }
}

inline aiNode* MakeNode(const std::string& name, const aiMatrix4x4& transform = aiMatrix4x4())
{
    auto* node = new aiNode(name);
    node->mTransformation = transform;
    return node;
}

// addChildren also sets the child's parent pointer and grows the parent's array, so it can be
// called repeatedly; the parent then owns the child.
inline void AddChild(aiNode* parent, aiNode* child)
{
    aiNode* children[] = {child};
    parent->addChildren(1, children);
}

// The numbers are positions in the mesh list given to MakeScene. The list is set, not appended to,
// so call this once per node.
inline void SetNodeMeshes(aiNode* node, const std::vector<unsigned>& meshes)
{
    node->mNumMeshes = unsigned(meshes.size());
    node->mMeshes = new unsigned[meshes.size()];
    for (size_t i = 0; i < meshes.size(); ++i)
        node->mMeshes[i] = meshes[i];
}

/// A scene of the meshes and materials given (a material without properties where colour is
/// null), with root as its root node (a bare root when null).
inline std::unique_ptr<aiScene> MakeScene(const std::vector<aiMesh*>& meshes,
                                          const std::vector<const aiColor4D*>& materialColours,
                                          aiNode* root = nullptr)
{
    // From here the scene owns the meshes and the root with its whole tree; each mesh pointer may
    // appear only once in the list, or it would be deleted twice.
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = root ? root : MakeNode("root");
    scene->mNumMeshes = unsigned(meshes.size());
    scene->mMeshes = meshes.empty() ? nullptr : new aiMesh*[meshes.size()];
    for (size_t i = 0; i < meshes.size(); ++i)
        scene->mMeshes[i] = meshes[i];
    scene->mNumMaterials = unsigned(materialColours.size());
    scene->mMaterials = materialColours.empty() ? nullptr : new aiMaterial*[materialColours.size()];
    for (size_t i = 0; i < materialColours.size(); ++i) {
        // Every entry gets a material, even for a null colour, so that material indices match
        // positions in materialColours. AddProperty copies the colour, which need not outlive the
        // call.
        scene->mMaterials[i] = new aiMaterial;
        if (materialColours[i])
            scene->mMaterials[i]->AddProperty(materialColours[i], 1, AI_MATKEY_COLOR_DIFFUSE);
    }
    return scene;
}

/// Keys of one channel: (tick, value) lists; rotations as (w, x, y, z).
struct TChannelSpec
{
    // Must equal the name of the node the channel moves.
    std::string node;
    std::vector<std::pair<double, aiVector3D>> positions;
    std::vector<std::pair<double, aiQuaternion>> rotations;
    std::vector<std::pair<double, aiVector3D>> scalings;
};

// Appends one animation to the scene, with duration and key times in ticks. Assimp uses 0 ticks
// per second for an unspecified rate.
inline void AddAnimation(aiScene& scene, double duration, const std::vector<TChannelSpec>& channels,
                         double ticksPerSecond = 0.0)
{
    auto* animation = new aiAnimation;
    // The count before the increment numbers the name: anim0, then anim1.
    animation->mName = aiString("anim" + std::to_string(scene.mNumAnimations));
    animation->mDuration = duration;
    animation->mTicksPerSecond = ticksPerSecond;
    animation->mNumChannels = unsigned(channels.size());
    animation->mChannels = new aiNodeAnim*[channels.size()];
    for (size_t c = 0; c < channels.size(); ++c) {
        const TChannelSpec& spec = channels[c];
        auto* channel = new aiNodeAnim;
        channel->mNodeName = aiString(spec.node);
        // Keys are stored in the order given, without sorting. A kind of key with an empty list
        // keeps a count of 0 and the null array from the constructor.
        channel->mNumPositionKeys = unsigned(spec.positions.size());
        if (!spec.positions.empty()) {
            channel->mPositionKeys = new aiVectorKey[spec.positions.size()];
            for (size_t k = 0; k < spec.positions.size(); ++k)
                channel->mPositionKeys[k] = aiVectorKey(spec.positions[k].first, spec.positions[k].second);
        }
        channel->mNumRotationKeys = unsigned(spec.rotations.size());
        if (!spec.rotations.empty()) {
            channel->mRotationKeys = new aiQuatKey[spec.rotations.size()];
            for (size_t k = 0; k < spec.rotations.size(); ++k)
                channel->mRotationKeys[k] = aiQuatKey(spec.rotations[k].first, spec.rotations[k].second);
        }
        channel->mNumScalingKeys = unsigned(spec.scalings.size());
        if (!spec.scalings.empty()) {
            channel->mScalingKeys = new aiVectorKey[spec.scalings.size()];
            for (size_t k = 0; k < spec.scalings.size(); ++k)
                channel->mScalingKeys[k] = aiVectorKey(spec.scalings[k].first, spec.scalings[k].second);
        }
        animation->mChannels[c] = channel;
    }
    // The array has a fixed size, so a longer one replaces it. Only the pointers are copied, and
    // delete[] frees the old array but not the animations, which the new one still holds; for the
    // first animation the old array is null and nothing is copied.
    auto** list = new aiAnimation*[scene.mNumAnimations + 1];
    for (unsigned i = 0; i < scene.mNumAnimations; ++i)
        list[i] = scene.mAnimations[i];
    list[scene.mNumAnimations] = animation;
    delete[] scene.mAnimations;
    scene.mAnimations = list;
    ++scene.mNumAnimations;
}

} // namespace modelscenes
