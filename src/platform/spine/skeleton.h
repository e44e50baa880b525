#pragma once
// A posable instance of skeleton data: bones with their local pose and world
// transforms, slots with colour, attachment and deform, the draw order, the
// skin, and the IK and transform constraints applied when the world transforms
// are computed. Several skeletons may share one TSkeletonData, which must outlive them.

#include <array>
#include <string_view>
#include <vector>

#include "platform/spine/attachments.h"
#include "platform/spine/skeletondata.h"

namespace spine
{

/// Process-wide: true makes world y grow downwards (screen coordinates). Off at start.
void SetYDown(bool yDown);
bool IsYDown();

class TSkeleton;

class TBone
{
  public:
    TBone(const TBoneData& data, TBone* parent) : m_data(data), m_pParent(parent) {}

    const TBoneData& GetData() const { return m_data; }
    TBone* GetParent() const { return m_pParent; }
    /// Local pose, set by the setup pose and by animations.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    /// World transform from the last TSkeleton::UpdateWorldTransform: bone space to world.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void SetToSetupPose();
    /// World position of a point given in this bone's space.
    void LocalToWorld(float localX, float localY, float& outX, float& outY) const
    {
        outX = a * localX + b * localY + worldX;
        outY = c * localX + d * localY + worldY;
    }

  private:
    friend class TSkeleton;
    const TBoneData& m_data;
    TBone* m_pParent;
    /// The frame the local matrix is multiplied into (parent's world matrix, or part of it).
    float m_frameA = 1, m_frameB = 0, m_frameC = 0, m_frameD = 1;
    float m_appliedRotation = 0; ///< rotation used for the world transform (constraints change it)
};

class TSlot
{
  public:
    TSlot(const TSlotData& data, TBone& bone, const TSkeleton& skeleton)
        : m_data(data), m_bone(bone), m_skeleton(skeleton)
    {
    }

    const TSlotData& GetData() const { return m_data; }
    TBone& GetBone() const { return m_bone; }
    const TSkeleton& GetSkeleton() const { return m_skeleton; }
    TColor color;
    /// The attachment shown, or null.
    const TAttachment* GetAttachment() const { return m_pAttachment; }
    /// Shows attachment (null: nothing); a different attachment drops the deform.
    void SetAttachment(const TAttachment* attachment);
    /// Deformed vertices of the attachment (same layout as its vertices), empty for none.
    std::vector<float> deform;

    void SetToSetupPose();

  private:
    const TSlotData& m_data;
    TBone& m_bone;
    const TSkeleton& m_skeleton;
    const TAttachment* m_pAttachment = nullptr;
};

class TSkeleton
{
  public:
    /// Colour (1, 1, 1, 1), position (0, 0), no flips, the default skin, setup pose.
    explicit TSkeleton(const TSkeletonData& data);
    TSkeleton(const TSkeleton&) = delete;
    TSkeleton& operator=(const TSkeleton&) = delete;

    const TSkeletonData& GetData() const { return m_data; }
    std::vector<TBone>& GetBones() { return m_bones; }
    const std::vector<TBone>& GetBones() const { return m_bones; }
    std::vector<TSlot>& GetSlots() { return m_slots; }
    const std::vector<TSlot>& GetSlots() const { return m_slots; }
    /// The slots in drawing order, back to front.
    std::vector<TSlot*>& GetDrawOrder() { return m_drawOrder; }
    const std::vector<TSlot*>& GetDrawOrder() const { return m_drawOrder; }
    /// The first bone, or null for data without bones.
    TBone* GetRootBone() { return m_bones.empty() ? nullptr : &m_bones.front(); }

    TColor color;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;
    float time = 0; ///< seconds, kept for the caller
    /// Mixes of the constraints, in data order; set from the data by the setup pose, animated.
    std::vector<float> ikMix;
    std::vector<bool> ikBendPositive;
    std::vector<std::array<float, 4>> transformMix; ///< rotate, translate, scale, shear

    void SetToSetupPose();
    void SetBonesToSetupPose();
    /// Setup colours and attachments, setup draw order, no deform.
    void SetSlotsToSetupPose();
    /// World transforms of every bone from the local pose, then the constraints in their order.
    void UpdateWorldTransform();

    /// The named bone or slot, or null.
    TBone* FindBone(std::string_view name);
    TSlot* FindSlot(std::string_view name);

    const TSkin* GetSkin() const { return m_pSkin; }
    /// Switches skins: slots showing an attachment of the old skin get the new skin's
    /// attachment of that name; without an old skin, slots get their setup attachment
    /// from the new skin. Null removes the skin.
    void SetSkin(const TSkin* skin);
    /// False, changing nothing, when no skin has that name.
    bool SetSkinByName(std::string_view name);
    /// The attachment of that slot and name in the skin, else in the default skin, or null.
    const TAttachment* GetAttachment(int slotIndex, std::string_view name) const;
    /// Shows the named attachment in the named slot; false, changing nothing, when
    /// the slot or the attachment does not exist.
    bool SetAttachment(std::string_view slotName, std::string_view attachmentName);

  private:
    void UpdateBone(TBone& bone);
    void UpdateDescendants(const TBone& bone);
    void ApplyIk(int index);
    void ApplyTransform(int index);

    const TSkeletonData& m_data;
    std::vector<TBone> m_bones;
    std::vector<TSlot> m_slots;
    std::vector<TSlot*> m_drawOrder;
    const TSkin* m_pSkin = nullptr;
    struct TConstraintStep {
        int order;
        bool ik;
        int index;
    };
    std::vector<TConstraintStep> m_constraintOrder;
    std::vector<bool> m_moved; ///< scratch of UpdateDescendants
};

} // namespace spine
