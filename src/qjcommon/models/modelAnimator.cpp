/*
 * Poses an imported scene's node tree at a given time and derives the skinning matrices of its
 * meshes from that pose. Selecting an animation builds a tree that mirrors the scene nodes and
 * links nodes to channels by name; Animate turns each channel's keys into a local matrix and
 * pushes these down the tree. GetMeshBoneMatrices then reads the resulting world matrices, so it
 * reflects the last Animate call. Both use m_vMatrices as their buffer, per channel in one and per
 * bone in the other, so a returned reference holds its values only until the next such call. The
 * scene is borrowed and has to outlive the animator.
 */
#include "qjcommon/models/modelAnimator.h"

#include <cmath>
#include <cstring>

#include <assimp/anim.h>
#include <assimp/scene.h>

namespace {

constexpr double kDefaultTicksPerSecond = 15.0;

/// Names compare as zero-terminated byte texts of the same length.
bool SameAnimName(const aiString& a, const char* b, size_t bLength)
{
    return a.length == bLength && std::memcmp(a.data, b, bLength) == 0;
}

// Depth-first search, a node before its children, so the first of several equally named nodes
// wins.
const aiNode* FindNodeByName(const aiNode* node, const aiString& name)
{
    if (!node)
        return nullptr;
    if (SameAnimName(node->mName, name.data, name.length))
        return node;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (const aiNode* found = FindNodeByName(node->mChildren[i], name))
            return found;
    return nullptr;
}

/// The index of the key at or before t, resumed from start; the list is not empty.
template <class Key>
unsigned FindAnimKey(const Key* keys, unsigned count, unsigned start, double t)
{
    // A remembered key outside the list restarts the search at 0. A time before the first key also
    // yields key 0. The walk relies on ascending key times.
    unsigned k = start < count ? start : 0;
    while (k + 1 < count && keys[k + 1].mTime <= t)
        ++k;
    return k;
}

/// The span from key k to the next one (wrapping to the first over the duration) and the
/// blend factor at t, rounded to float.
template <class Key>
float AnimBlendFactor(const Key* keys, unsigned count, unsigned k, double t, double duration, bool& blend)
{
    // With duration 30, last key at 25 and first at 0, the span is -25 + 30 = 5, and t = 27 gives
    // 0.4. A single key is its own successor: span 0, no blend, no division.
    const unsigned next = (k + 1) % count;
    double span = keys[next].mTime - keys[k].mTime;
    if (span < 0.0)
        span += duration;
    blend = span > 0.0;
    return blend ? static_cast<float>((t - keys[k].mTime) / span) : 0.0f;
}

} // namespace

TModelAnimator::TModelAnimator(const aiScene* scene, int index) : m_pScene(scene)
{
    // Bones are matched to scene nodes once, as this doesn't depend on the animation. A bone
    // without a node is stored as null and later gets the fallback matrix of GetNodeWorldMatrix.
    if (m_pScene && m_pScene->mMeshes)
        for (unsigned m = 0; m < m_pScene->mNumMeshes; ++m) {
            const aiMesh* mesh = m_pScene->mMeshes[m];
            if (!mesh || !mesh->mBones)
                continue;
            for (unsigned b = 0; b < mesh->mNumBones; ++b)
                if (const aiBone* bone = mesh->mBones[b])
                    m_mBoneNodes[bone] = FindNodeByName(m_pScene->mRootNode, bone->mName);
        }
    SelectAnimation(index);
}

TModelAnimator::~TModelAnimator() = default;

void TModelAnimator::SelectAnimation(int index)
{
    if (index == m_iAnimation)
        return;
    // m_mNodes points into the tree, so both are dropped together. m_iAnimation and m_pAnimation
    // have to be set before BuildNodeTree, which reads them to assign channels.
    m_pRootNode.reset();
    m_vLastKeys.clear();
    m_mNodes.clear();
    m_iAnimation = index;
    m_dLastTime = 0.0;
    m_pAnimation = nullptr;
    if (m_pScene && m_pScene->mAnimations && m_pScene->mNumAnimations > 0)
        m_pAnimation = m_pScene->mAnimations[index >= 0 && unsigned(index) < m_pScene->mNumAnimations ? index : 0];
    if (m_pScene)
        m_pRootNode = BuildNodeTree(m_pScene->mRootNode, nullptr);
    // Three remembered keys per channel: position, rotation, scaling.
    if (m_pAnimation)
        m_vLastKeys.assign(size_t(m_pAnimation->mNumChannels) * 3, 0u);
}

std::unique_ptr<TModelAnimNode> TModelAnimator::BuildNodeTree(const aiNode* node, TModelAnimNode* parent)
{
    if (!node)
        return nullptr;
    auto tree = std::make_unique<TModelAnimNode>();
    tree->m_sName.assign(node->mName.data, node->mName.length);
    tree->m_pParent = parent;
    tree->m_mLocal = node->mTransformation;
    m_mNodes[node] = tree.get();
    // Needs the parent link and local matrix set above, since it multiplies up through the
    // ancestors.
    ComputeWorldMatrix(*tree);
    // For an index outside the scene's animations no node gets a channel, so the tree keeps the
    // scene's own transformations. Otherwise the first channel of that name wins.
    if (m_pAnimation && m_iAnimation >= 0 && unsigned(m_iAnimation) < m_pScene->mNumAnimations)
        for (unsigned c = 0; c < m_pAnimation->mNumChannels; ++c) {
            const aiNodeAnim* channel = m_pAnimation->mChannels[c];
            if (channel && SameAnimName(channel->mNodeName, tree->m_sName.data(), tree->m_sName.size())) {
                tree->m_iChannel = static_cast<int>(c);
                break;
            }
        }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (auto child = BuildNodeTree(node->mChildren[i], tree.get()))
            tree->m_vChildren.push_back(std::move(child));
    return tree;
}

void TModelAnimator::ComputeWorldMatrix(TModelAnimNode& node)
{
    node.m_mWorld = node.m_mLocal;
    for (const TModelAnimNode* p = node.m_pParent; p; p = p->m_pParent)
        node.m_mWorld = p->m_mLocal * node.m_mWorld;
}

unsigned TModelAnimator::Animate(int timeMs, double ticksPerSecond)
{
    // Leaves the pose untouched; a zero duration would also make the fmod below undefined.
    if (!m_pAnimation || m_pAnimation->mDuration <= 0.0 || m_iAnimation < 0)
        return 0;
    const double duration = m_pAnimation->mDuration;
    // At 2500 ms and speed 0 the default gives 2.5 * 15 = 37.5 ticks; with duration 30 the time
    // wraps to t = 7.5.
    const double ticks = (timeMs / 1000.0) * (ticksPerSecond != 0.0 ? ticksPerSecond : kDefaultTicksPerSecond);
    const double t = std::fmod(ticks, duration);
    const unsigned channels = m_pAnimation->mNumChannels;
    // GetMeshBoneMatrices may have left the buffer sized to a mesh's bones.
    if (m_vMatrices.size() != channels)
        m_vMatrices.resize(channels, aiMatrix4x4());
    // Remembered keys serve only while time advances. After a loop or a jump back they may lie
    // past t, so the search starts at key 0.
    const bool forward = t >= m_dLastTime;
    unsigned result = 0;
    for (unsigned c = 0; c < channels; ++c) {
        const aiNodeAnim* channel = m_pAnimation->mChannels[c];
        unsigned* last = &m_vLastKeys[size_t(c) * 3];
        if (!channel) {
            m_vMatrices[c] = aiMatrix4x4();
            continue;
        }
        aiVector3D position(0.0f, 0.0f, 0.0f);
        if (channel->mNumPositionKeys > 0 && channel->mPositionKeys) {
            const aiVectorKey* keys = channel->mPositionKeys;
            const unsigned k = FindAnimKey(keys, channel->mNumPositionKeys, forward ? last[0] : 0, t);
            bool blend = false;
            const float f = AnimBlendFactor(keys, channel->mNumPositionKeys, k, t, duration, blend);
            const aiVector3D& a = keys[k].mValue;
            position = blend ? a + (keys[(k + 1) % channel->mNumPositionKeys].mValue - a) * f : a;
            last[0] = k;
            // The returned index is the position key of the last channel that has position keys.
            result = k;
        }
        aiQuaternion rotation;
        if (channel->mNumRotationKeys > 0 && channel->mRotationKeys) {
            const aiQuatKey* keys = channel->mRotationKeys;
            const unsigned k = FindAnimKey(keys, channel->mNumRotationKeys, forward ? last[1] : 0, t);
            bool blend = false;
            const float f = AnimBlendFactor(keys, channel->mNumRotationKeys, k, t, duration, blend);
            if (blend)
                aiQuaternion::Interpolate(rotation, keys[k].mValue,
                                          keys[(k + 1) % channel->mNumRotationKeys].mValue, f);
            else
                rotation = keys[k].mValue;
            last[1] = k;
        }
        aiVector3D scaling(1.0f, 1.0f, 1.0f);
        if (channel->mNumScalingKeys > 0 && channel->mScalingKeys) {
            const aiVectorKey* keys = channel->mScalingKeys;
            const unsigned k = FindAnimKey(keys, channel->mNumScalingKeys, forward ? last[2] : 0, t);
            // Scaling steps from key to key without blending.
            scaling = keys[k].mValue;
            last[2] = k;
        }
        // Multiplying the columns by the scale and filling the fourth column gives translation *
        // rotation * scaling: a point is scaled first and moved last.
        aiMatrix4x4 m(rotation.GetMatrix());
        m.a1 *= scaling.x;
        m.b1 *= scaling.x;
        m.c1 *= scaling.x;
        m.a2 *= scaling.y;
        m.b2 *= scaling.y;
        m.c2 *= scaling.y;
        m.a3 *= scaling.z;
        m.b3 *= scaling.z;
        m.c3 *= scaling.z;
        m.a4 = position.x;
        m.b4 = position.y;
        m.c4 = position.z;
        m_vMatrices[c] = m;
    }
    m_dLastTime = t;
    if (m_pRootNode)
        PropagateMatrices(*m_pRootNode);
    return result;
}

void TModelAnimator::PropagateMatrices(TModelAnimNode& node)
{
    // Parents are updated before their children, whose world matrices use the ancestors' new local
    // ones. Nodes without a channel keep their local matrix but still follow their parent.
    if (node.m_iChannel != -1) {
        if (size_t(node.m_iChannel) >= m_vMatrices.size())
            return;
        node.m_mLocal = m_vMatrices[size_t(node.m_iChannel)];
    }
    ComputeWorldMatrix(node);
    for (const auto& child : node.m_vChildren)
        PropagateMatrices(*child);
}

// slot indexes the node's own mesh list, not the scene's. Invalid arguments return the buffer as
// the last call left it.
const std::vector<aiMatrix4x4>& TModelAnimator::GetMeshBoneMatrices(const aiNode* node, unsigned slot)
{
    if (!node || slot >= node->mNumMeshes || !m_pScene || node->mMeshes[slot] >= m_pScene->mNumMeshes)
        return m_vMatrices;
    const aiMesh* mesh = m_pScene->mMeshes[node->mMeshes[slot]];
    if (!mesh)
        return m_vMatrices;
    m_vMatrices.resize(mesh->mNumBones);
    // A copy, because Inverse works in place.
    aiMatrix4x4 inverse = GetNodeWorldMatrix(node);
    inverse.Inverse();
    for (unsigned a = 0; a < mesh->mNumBones; ++a) {
        const aiBone* bone = mesh->mBones[a];
        const auto found = m_mBoneNodes.find(bone);
        const aiNode* boneNode = found != m_mBoneNodes.end() ? found->second : nullptr;
        // Read right to left: from the mesh's bind pose into the bone's space, out to the posed
        // scene, then back into the space of the node holding the mesh.
        m_vMatrices[a] = inverse * GetNodeWorldMatrix(boneNode) * bone->mOffsetMatrix;
    }
    return m_vMatrices;
}

const aiMatrix4x4& TModelAnimator::GetNodeWorldMatrix(const aiNode* node) const
{
    const auto found = m_mNodes.find(node);
    return found != m_mNodes.end() ? found->second->m_mWorld : m_mIdentity;
}
