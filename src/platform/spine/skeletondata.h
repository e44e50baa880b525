#pragma once
// The shared, read-only part of a skeletal animation: bones, slots, constraints,
// skins with their attachments, events and animations, as read from skeleton JSON.
// Posing lives in skeleton.h, the reader in skeletonjson.h.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/spine/animation.h"
#include "platform/spine/attachments.h"

namespace spine
{

struct TBoneData {
    std::string name;
    int index = 0;
    int parent = -1; ///< index of the parent bone, always below index; -1 for a root
    float length = 0;
    float x = 0, y = 0, rotation = 0; ///< rotation in degrees, counter-clockwise in y-up bone space
    float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    bool inheritRotation = true;
    bool inheritScale = true;
};

enum class BlendMode { eNormal, eAdditive, eMultiply, eScreen };

struct TSlotData {
    std::string name;
    int index = 0;
    int bone = 0;
    TColor color;
    std::optional<std::string> attachmentName; ///< setup-pose attachment
    BlendMode blendMode = BlendMode::eNormal;
};

struct TIkConstraintData {
    std::string name;
    int order = 0;
    std::vector<int> bones; ///< one bone, or a parent and its direct child
    int target = 0;
    float mix = 1;
    bool bendPositive = true;
};

struct TTransformConstraintData {
    std::string name;
    int order = 0;
    std::vector<int> bones;
    int target = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
};

/// Read and checked, never applied.
struct TPathConstraintData {
    std::string name;
    int order = 0;
    std::vector<int> bones;
    int target = 0; ///< slot index
};

struct TEventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

/// Orders (slot index, name) keys; looks up with a string_view name without copying it.
struct TSkinKeyLess {
    using is_transparent = void;
    template <typename L, typename R> bool operator()(const L& l, const R& r) const
    {
        if (l.first != r.first)
            return l.first < r.first;
        return std::string_view(l.second) < std::string_view(r.second);
    }
};

/// Attachments by slot and name; owns them.
class TSkin
{
  public:
    explicit TSkin(std::string name) : m_name(std::move(name)) {}
    const std::string& GetName() const { return m_name; }
    /// Replaces an attachment of the same slot and name.
    void AddAttachment(int slotIndex, const std::string& name, std::unique_ptr<TAttachment> attachment);
    /// The attachment or null.
    TAttachment* GetAttachment(int slotIndex, std::string_view name) const;
    /// Every attachment, keyed by (slot index, name); for hosts that walk them.
    const std::map<std::pair<int, std::string>, std::unique_ptr<TAttachment>, TSkinKeyLess>&
    GetAttachments() const
    {
        return m_attachments;
    }

  private:
    std::string m_name;
    std::map<std::pair<int, std::string>, std::unique_ptr<TAttachment>, TSkinKeyLess> m_attachments;
};

class TSkeletonData
{
  public:
    std::vector<TBoneData> bones; ///< parents come before their children
    std::vector<TSlotData> slots; ///< in setup draw order
    std::vector<std::unique_ptr<TSkin>> skins;
    TSkin* defaultSkin = nullptr; ///< the skin named "default", or null
    std::vector<TEventData> events;
    std::vector<std::unique_ptr<TAnimation>> animations;
    std::vector<TIkConstraintData> ikConstraints;
    std::vector<TTransformConstraintData> transformConstraints;
    std::vector<TPathConstraintData> pathConstraints;
    float width = 0, height = 0;

    /// Index of the named bone, slot or event, or -1.
    int FindBone(std::string_view name) const;
    int FindSlot(std::string_view name) const;
    int FindEvent(std::string_view name) const;
    /// The named skin, animation or constraint, or null.
    TSkin* FindSkin(std::string_view name) const;
    const TAnimation* FindAnimation(std::string_view name) const;
    int FindIkConstraint(std::string_view name) const;
    int FindTransformConstraint(std::string_view name) const;
    int FindPathConstraint(std::string_view name) const;
};

} // namespace spine
