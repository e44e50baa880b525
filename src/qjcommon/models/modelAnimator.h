#pragma once
// Skeletal animation of an imported model: a tree of nodes mirroring the scene's nodes, posed
// from one animation's key lists at a time in milliseconds, and the bone matrices of a mesh
// in that pose. Reads the scene (which must outlive it) and never changes it. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/matrix4x4.h>

struct aiAnimation;
struct aiBone;
struct aiNode;
struct aiScene;

/// One scene node's pose: its local matrix (the scene's, or the bound channel's) and the
/// product down from the root.
struct TModelAnimNode
{
    std::string m_sName;
    TModelAnimNode* m_pParent = nullptr;
    std::vector<std::unique_ptr<TModelAnimNode>> m_vChildren;
    aiMatrix4x4 m_mLocal;
    aiMatrix4x4 m_mWorld;
    int m_iChannel = -1; ///< channel of the current animation bound to this node, -1 for none
};

class TModelAnimator
{
  public:
    /// Finds every bone's node and selects animation index.
    TModelAnimator(const aiScene* scene, int index);
    ~TModelAnimator();
    TModelAnimator(const TModelAnimator&) = delete;
    TModelAnimator& operator=(const TModelAnimator&) = delete;

    /// Rebuilds the pose tree for another animation (an index out of range binds the first
    /// animation's channels to nothing); the same index changes nothing.
    void SelectAnimation(int index);
    /// Poses the tree at timeMs with ticksPerSecond (0 counts as 15), looping over the
    /// animation's duration. Returns the position key index of the last channel with position
    /// keys (0 when none, or when nothing can be animated).
    unsigned Animate(int timeMs, double ticksPerSecond);
    /// One matrix per bone of the mesh in the node's slot, relative to the node (valid until
    /// the next call of Animate or of this); the previous list for an invalid slot.
    const std::vector<aiMatrix4x4>& GetMeshBoneMatrices(const aiNode* node, unsigned slot);
    /// The posed world matrix of a scene node; the identity for a node outside the tree.
    const aiMatrix4x4& GetNodeWorldMatrix(const aiNode* node) const;

    int GetAnimationIndex() const { return m_iAnimation; }

  private:
    std::unique_ptr<TModelAnimNode> BuildNodeTree(const aiNode* node, TModelAnimNode* parent);
    static void ComputeWorldMatrix(TModelAnimNode& node);
    void PropagateMatrices(TModelAnimNode& node);

    std::map<const aiNode*, TModelAnimNode*> m_mNodes;
    std::map<const aiBone*, const aiNode*> m_mBoneNodes;
    double m_dLastTime = 0.0;
    /// Per channel the position, rotation and scaling key indices found last.
    std::vector<unsigned> m_vLastKeys;
    std::vector<aiMatrix4x4> m_vMatrices;
    aiMatrix4x4 m_mIdentity;
    const aiScene* m_pScene = nullptr;
    std::unique_ptr<TModelAnimNode> m_pRootNode;
    int m_iAnimation = -1;
    const aiAnimation* m_pAnimation = nullptr;
};
