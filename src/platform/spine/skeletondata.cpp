/*
 * Finds parts of the skeleton data by name and stores skin attachments by slot and name. Lists are
 * searched from the front, so the first of several equal names wins; a miss gives -1 for index
 * lookups and null for pointer lookups. Returned pointers stay owned by the data.
 */
#include "platform/spine/skeletondata.h"

namespace spine
{

namespace
{

template <typename T> int FindByName(const std::vector<T>& items, std::string_view name)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name)
            return int(i);
    return -1;
}

} // namespace

void TSkin::AddAttachment(int slotIndex, const std::string& name, std::unique_ptr<TAttachment> attachment)
{
    // Assigning over an existing key destroys the attachment stored there, so pointers to it
    // become invalid.
    m_attachments[{slotIndex, name}] = std::move(attachment);
}

TAttachment* TSkin::GetAttachment(int slotIndex, std::string_view name) const
{
    // The pair holds a string_view, which the transparent TSkinKeyLess compares with the stored
    // strings, so a lookup builds no std::string.
    const auto found = m_attachments.find(std::pair<int, std::string_view>(slotIndex, name));
    return found == m_attachments.end() ? nullptr : found->second.get();
}

int TSkeletonData::FindBone(std::string_view name) const
{
    return FindByName(bones, name);
}

int TSkeletonData::FindSlot(std::string_view name) const
{
    return FindByName(slots, name);
}

int TSkeletonData::FindEvent(std::string_view name) const
{
    return FindByName(events, name);
}

int TSkeletonData::FindIkConstraint(std::string_view name) const
{
    return FindByName(ikConstraints, name);
}

int TSkeletonData::FindTransformConstraint(std::string_view name) const
{
    return FindByName(transformConstraints, name);
}

int TSkeletonData::FindPathConstraint(std::string_view name) const
{
    return FindByName(pathConstraints, name);
}

TSkin* TSkeletonData::FindSkin(std::string_view name) const
{
    for (const auto& skin : skins)
        if (skin->GetName() == name)
            return skin.get();
    return nullptr;
}

const TAnimation* TSkeletonData::FindAnimation(std::string_view name) const
{
    for (const auto& animation : animations)
        if (animation->GetName() == name)
            return animation.get();
    return nullptr;
}

} // namespace spine
