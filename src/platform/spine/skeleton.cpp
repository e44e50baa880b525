/*
 * Poses a skeleton and computes the world matrices of its bones. The constructor builds bones,
 * slots and one sorted list of constraint steps from the shared data, then applies the setup pose.
 * UpdateWorldTransform first rebuilds each bone from its local pose, parents before children, and
 * then runs the constraints, which turn bones or edit world matrices and carry the change down to
 * descendants. Edits to local fields or mixes reach the world matrices only at the next such run.
 * Skins supply slot attachments by slot index and name, with the default skin as fallback.
 */
#include "platform/spine/skeleton.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "platform/spine/spinemath.h"

namespace spine
{

namespace
{

// Shared by all skeletons and read on each bone update, so a change shows once a skeleton's world
// transforms are computed again.
std::atomic<bool> s_yDown{false};

float WrapRadians(float angle)
{
    return WrapDegrees(angle / kRadians) * kRadians;
}

} // namespace

void SetYDown(bool yDown)
{
    s_yDown = yDown;
}

bool IsYDown()
{
    return s_yDown;
}

// Restores the local pose only; the world matrix keeps its old values until the next update.
void TBone::SetToSetupPose()
{
    x = m_data.x;
    y = m_data.y;
    rotation = m_data.rotation;
    scaleX = m_data.scaleX;
    scaleY = m_data.scaleY;
    shearX = m_data.shearX;
    shearY = m_data.shearY;
}

// A deform fits the vertices of one attachment, so a change drops it. Setting the attachment
// already shown keeps it.
void TSlot::SetAttachment(const TAttachment* attachment)
{
    if (attachment != m_pAttachment)
        deform.clear();
    m_pAttachment = attachment;
}

void TSlot::SetToSetupPose()
{
    color = m_data.color;
    SetAttachment(m_data.attachmentName ? m_skeleton.GetAttachment(m_data.index, *m_data.attachmentName)
                                        : nullptr);
    // Needed as well as SetAttachment, which keeps the deform when the setup attachment is already
    // the one shown.
    deform.clear();
}

TSkeleton::TSkeleton(const TSkeletonData& data) : m_data(data)
{
    // Bones hold pointers to their parents inside this vector, so it must not reallocate while it
    // fills. A parent must also come before its children in the data, because its element is
    // addressed here.
    m_bones.reserve(data.bones.size());
    for (const TBoneData& bone : data.bones)
        m_bones.emplace_back(bone, bone.parent >= 0 ? &m_bones[bone.parent] : nullptr);
    m_slots.reserve(data.slots.size());
    for (const TSlotData& slot : data.slots)
        m_slots.emplace_back(slot, m_bones[slot.bone], *this);
    // With a default skin in place, the first SetSkin swaps shown attachments; without one it
    // fills slots from their setup names.
    m_pSkin = data.defaultSkin;
    // Constraints run in their order; IK before transform on a tie, as listed.
    for (size_t i = 0; i < data.ikConstraints.size(); ++i)
        m_constraintOrder.push_back({data.ikConstraints[i].order, true, int(i)});
    for (size_t i = 0; i < data.transformConstraints.size(); ++i)
        m_constraintOrder.push_back({data.transformConstraints[i].order, false, int(i)});
    // IK orders {2, 0} and a transform order of {0} run as IK 1, transform 0, IK 0.
    std::stable_sort(m_constraintOrder.begin(), m_constraintOrder.end(),
                     [](const TConstraintStep& l, const TConstraintStep& r) { return l.order < r.order; });
    SetToSetupPose();
    UpdateWorldTransform();
}

void TSkeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// Also resets the constraint mixes, refilled in data order because ApplyIk and ApplyTransform look
// them up by constraint index.
void TSkeleton::SetBonesToSetupPose()
{
    for (TBone& bone : m_bones)
        bone.SetToSetupPose();
    ikMix.clear();
    ikBendPositive.clear();
    for (const TIkConstraintData& ik : m_data.ikConstraints) {
        ikMix.push_back(ik.mix);
        ikBendPositive.push_back(ik.bendPositive);
    }
    transformMix.clear();
    for (const TTransformConstraintData& t : m_data.transformConstraints)
        transformMix.push_back({t.rotateMix, t.translateMix, t.scaleMix, t.shearMix});
}

void TSkeleton::SetSlotsToSetupPose()
{
    m_drawOrder.clear();
    for (TSlot& slot : m_slots) {
        m_drawOrder.push_back(&slot);
        slot.SetToSetupPose();
    }
}

// Builds the world matrix as frame times local matrix. The frame is what the bone gets from its
// parent before its own rotation, scale and shear; it is stored so that IK can convert world
// directions back into it. The parent must be up to date, and the angle comes from
// m_appliedRotation, not rotation, so that constraints can turn a bone without touching its pose.
void TSkeleton::UpdateBone(TBone& bone)
{
    const float fx = flipX ? -1.0f : 1.0f;
    // flipY and the y-down setting cancel out: with both on, fy is 1.
    const float fy = flipY != IsYDown() ? -1.0f : 1.0f;
    // Each axis has its own angle, so shearX tilts the x axis alone and shearY the y axis alone.
    // With no rotation or shear and scale 1 the local matrix is the identity.
    const float rx = (bone.m_appliedRotation + bone.shearX) * kRadians;
    const float ry = (bone.m_appliedRotation + 90 + bone.shearY) * kRadians;
    const float la = std::cos(rx) * bone.scaleX, lb = std::cos(ry) * bone.scaleY;
    const float lc = std::sin(rx) * bone.scaleX, ld = std::sin(ry) * bone.scaleY;
    const TBone* parent = bone.m_pParent;
    if (!parent) {
        // The flips and the y direction mirror the whole skeleton around its position.
        bone.m_frameA = fx, bone.m_frameB = 0, bone.m_frameC = 0, bone.m_frameD = fy;
        // The root's offset is mirrored but the skeleton's position is not: flipX with bone.x 10
        // and x 100 gives 90.
        bone.worldX = fx * bone.x + x;
        bone.worldY = fy * bone.y + y;
    } else {
        // The position goes through the parent's full matrix whatever the inherit flags say; they
        // affect the axes only.
        parent->LocalToWorld(bone.x, bone.y, bone.worldX, bone.worldY);
        const TBoneData& data = bone.m_data;
        if (data.inheritRotation && data.inheritScale) {
            bone.m_frameA = parent->a, bone.m_frameB = parent->b, bone.m_frameC = parent->c,
            bone.m_frameD = parent->d;
        } else {
            // Work on the parent's unmirrored matrix, then mirror the result like every bone.
            const float pa = fx * parent->a, pb = fx * parent->b, pc = fy * parent->c, pd = fy * parent->d;
            const float angle = std::atan2(pc, pa);
            const float cosine = std::cos(angle), sine = std::sin(angle);
            // Stays the identity when neither rotation nor scale is inherited, so the axes then
            // follow the bone's own pose and the flips.
            float ga = 1, gb = 0, gc = 0, gd = 1;
            if (data.inheritRotation) { // the parent's rotation only
                ga = cosine, gb = -sine, gc = sine, gd = cosine;
            } else if (data.inheritScale) { // the parent's matrix with its rotation undone
                // Turning back by the angle of the parent's x axis leaves that axis flat. A parent
                // turned 90 degrees at scale 2 has pa 0 and pc 2, which gives ga 2 and gc 0.
                ga = cosine * pa + sine * pc, gb = cosine * pb + sine * pd;
                gc = -sine * pa + cosine * pc, gd = -sine * pb + cosine * pd;
            }
            bone.m_frameA = fx * ga, bone.m_frameB = fx * gb, bone.m_frameC = fy * gc,
            bone.m_frameD = fy * gd;
        }
    }
    bone.a = bone.m_frameA * la + bone.m_frameB * lc;
    bone.b = bone.m_frameA * lb + bone.m_frameB * ld;
    bone.c = bone.m_frameC * la + bone.m_frameD * lc;
    bone.d = bone.m_frameC * lb + bone.m_frameD * ld;
}

// Rebuilds what hangs below the bone, not the bone itself. One forward pass is enough because
// parents precede children: with parents {-1, 0, 1, 0} and bone 1, only bone 2 is rebuilt.
// Rebuilding starts from the pose and applied rotation, so it replaces matrix edits that a
// transform constraint made to a descendant earlier.
void TSkeleton::UpdateDescendants(const TBone& bone)
{
    std::vector<bool>& moved = m_moved;
    moved.assign(m_bones.size(), false);
    const int first = bone.m_data.index;
    moved[first] = true;
    for (size_t i = first + 1; i < m_bones.size(); ++i) {
        const int parent = m_bones[i].m_data.parent;
        if (parent >= first && moved[parent]) {
            UpdateBone(m_bones[i]);
            moved[i] = true;
        }
    }
}

void TSkeleton::UpdateWorldTransform()
{
    for (TBone& bone : m_bones) {
        // Starts again from the pose, or the turns made by IK would add up from one update to the
        // next.
        bone.m_appliedRotation = bone.rotation;
        UpdateBone(bone);
    }
    for (const TConstraintStep& step : m_constraintOrder)
        step.ik ? ApplyIk(step.index) : ApplyTransform(step.index);
}

namespace
{

/// Turns bone so that its x axis points at the world point, by the share mix.
void AimBone(TBone& bone, float frameA, float frameB, float frameC, float frameD, float targetX,
             float targetY, float mix, float& appliedRotation)
{
    // A collapsed frame, such as one under a parent of scale 0, cannot be inverted, so the bone
    // keeps its angle.
    const float det = frameA * frameD - frameB * frameC;
    if (std::fabs(det) < 1e-12f)
        return;
    const float dx = targetX - bone.worldX, dy = targetY - bone.worldY;
    // Brings the world direction into the bone's frame with the inverse matrix, because the
    // applied rotation is measured there.
    const float lx = (frameD * dx - frameB * dy) / det, ly = (-frameC * dx + frameA * dy) / det;
    if (lx == 0 && ly == 0)
        return;
    // UpdateBone adds shearX to the x axis angle, so it is taken off here; a negative scaleX
    // reverses the axis and needs a half turn more.
    float angle = std::atan2(ly, lx) / kRadians - bone.shearX;
    if (bone.scaleX < 0)
        angle += 180;
    // Wrapping avoids the long way round: from 170 towards -170 the difference of -340 becomes 20,
    // and a mix of 0.5 ends at 180.
    appliedRotation += WrapDegrees(angle - appliedRotation) * mix;
}

} // namespace

// One bone is simply aimed at the target. With two, the first turns so that the child's tip can
// reach the target, then the child is aimed. The second bone must be a direct child of the first,
// as its x and y are read in the first bone's space.
void TSkeleton::ApplyIk(int index)
{
    const TIkConstraintData& data = m_data.ikConstraints[index];
    const float mix = ikMix[index];
    if (mix == 0)
        return;
    const TBone& target = m_bones[data.target];
    TBone& first = m_bones[data.bones[0]];
    const auto aim = [&](TBone& bone) {
        AimBone(bone, bone.m_frameA, bone.m_frameB, bone.m_frameC, bone.m_frameD, target.worldX,
                target.worldY, mix, bone.m_appliedRotation);
        // UpdateDescendants skips the bone itself, so its matrix must be rebuilt first.
        UpdateBone(bone);
        UpdateDescendants(bone);
    };
    if (data.bones.size() == 1) {
        aim(first);
        return;
    }
    TBone& child = m_bones[data.bones[1]];
    // Lengths are measured in world units, so the scale of the bones and their parents counts.
    const float parentLength = std::hypot(child.worldX - first.worldX, child.worldY - first.worldY);
    const float childLength = child.GetData().length * std::hypot(child.a, child.c);
    const float targetDistance = std::hypot(target.worldX - first.worldX, target.worldY - first.worldY);
    // A zero length would divide by zero or leave no direction; the first bone is then just aimed
    // like a single one.
    if (parentLength > 1e-5f && childLength > 1e-5f && targetDistance > 1e-5f) {
        // The elbow angle from the law of cosines; a mirrored world bends the other way.
        float cosine =
            (parentLength * parentLength + targetDistance * targetDistance - childLength * childLength) /
            (2 * parentLength * targetDistance);
        // Lengths 3 and 4 with the target at 5 give (9 + 25 - 16) / 30 = 0.6, about 53 degrees. At
        // distance 10 the value is 1.55, clamped to 1, so the angle is 0 and the arm lies
        // straight.
        cosine = std::clamp(cosine, -1.0f, 1.0f);
        const float frameDet = first.m_frameA * first.m_frameD - first.m_frameB * first.m_frameC;
        const float side = (ikBendPositive[index] ? -1.0f : 1.0f) * (frameDet < 0 ? -1.0f : 1.0f);
        const float angle =
            std::atan2(target.worldY - first.worldY, target.worldX - first.worldX) + side * std::acos(cosine);
        // The child's offset in the parent's bone space, at rotation 0, sets how far to turn.
        const float ox = std::cos(first.shearX * kRadians) * first.scaleX * child.x +
                         std::cos((90 + first.shearY) * kRadians) * first.scaleY * child.y;
        const float oy = std::sin(first.shearX * kRadians) * first.scaleX * child.x +
                         std::sin((90 + first.shearY) * kRadians) * first.scaleY * child.y;
        // A child off the parent's x axis is seen at an angle: x 10 and y 10 without shear at
        // scale 1 give 45 degrees, which the rotation below must subtract.
        const float offsetAngle = std::atan2(oy, ox) / kRadians;
        const float det = frameDet;
        if (std::fabs(det) > 1e-12f) {
            const float dx = std::cos(angle), dy = std::sin(angle);
            const float lx = (first.m_frameD * dx - first.m_frameB * dy) / det;
            const float ly = (-first.m_frameC * dx + first.m_frameA * dy) / det;
            const float rotation = std::atan2(ly, lx) / kRadians - offsetAngle;
            first.m_appliedRotation += WrapDegrees(rotation - first.m_appliedRotation) * mix;
            UpdateBone(first);
            // Moves the child to its new place, from which the final aim measures its direction.
            UpdateDescendants(first);
        }
    } else {
        aim(first);
    }
    aim(child);
}

// Works on the world matrix directly and leaves the local pose alone. The parts run in the order
// rotate, translate, scale, shear, each on the result of the one before, and a mix of 0 skips its
// part.
void TSkeleton::ApplyTransform(int index)
{
    const TTransformConstraintData& data = m_data.transformConstraints[index];
    const float rotateMix = transformMix[index][0], translateMix = transformMix[index][1];
    const float scaleMix = transformMix[index][2], shearMix = transformMix[index][3];
    const TBone& target = m_bones[data.target];
    // In a mirrored target angles run the other way, so the offset angles change sign with it.
    const float mirrored = (target.a * target.d - target.b * target.c) < 0 ? -1.0f : 1.0f;
    for (int boneIndex : data.bones) {
        TBone& bone = m_bones[boneIndex];
        if (rotateMix != 0) {
            float r = std::atan2(target.c, target.a) - std::atan2(bone.c, bone.a) +
                      mirrored * data.offsetRotation * kRadians;
            // Both axes turn by the same angle, which keeps scale and shear. Target at 90, bone at
            // 30, no offset and mix 0.5 turn the bone by 30, to 60.
            r = WrapRadians(r) * rotateMix;
            const float cosine = std::cos(r), sine = std::sin(r);
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            bone.a = cosine * a - sine * c;
            bone.b = cosine * b - sine * d;
            bone.c = sine * a + cosine * c;
            bone.d = sine * b + cosine * d;
        }
        if (translateMix != 0) {
            float tx, ty;
            // The offset is in the target's bone space, so it turns and scales with the target.
            target.LocalToWorld(data.offsetX, data.offsetY, tx, ty);
            bone.worldX += (tx - bone.worldX) * translateMix;
            bone.worldY += (ty - bone.worldY) * translateMix;
        }
        if (scaleMix != 0) {
            const auto rescale = [&](float& p, float& q, float targetLength, float offset) {
                const float length = std::hypot(p, q);
                if (length > 1e-5f) {
                    // Length 2, target length 3, offset 1 and mix 0.5 give k = (2 + 2 * 0.5) / 2 =
                    // 1.5, so the axis becomes 3 long. A near-zero axis is left alone, as the
                    // division needs a length.
                    const float k = (length + (targetLength - length + offset) * scaleMix) / length;
                    p *= k;
                    q *= k;
                }
            };
            rescale(bone.a, bone.c, std::hypot(target.a, target.c), data.offsetScaleX);
            rescale(bone.b, bone.d, std::hypot(target.b, target.d), data.offsetScaleY);
        }
        if (shearMix != 0) {
            const float by = std::atan2(bone.d, bone.b);
            float r = std::atan2(target.d, target.b) - std::atan2(target.c, target.a) -
                      (by - std::atan2(bone.c, bone.a));
            // Compares the angle between the axes in target and bone, then turns the y axis alone.
            // With 90 degrees in the target, 60 in the bone, no offset and mix 0.5, it turns by 15
            // and keeps its length.
            r = by + (WrapRadians(r) + mirrored * data.offsetShearY * kRadians) * shearMix;
            const float length = std::hypot(bone.b, bone.d);
            bone.b = std::cos(r) * length;
            bone.d = std::sin(r) * length;
        }
        // Done for each bone in turn, so a descendant listed later starts from its moved parent.
        UpdateDescendants(bone);
    }
}

TBone* TSkeleton::FindBone(std::string_view name)
{
    const int index = m_data.FindBone(name);
    // An index in the data is also valid here, since the constructor adds the bones in data order.
    return index < 0 ? nullptr : &m_bones[index];
}

TSlot* TSkeleton::FindSlot(std::string_view name)
{
    const int index = m_data.FindSlot(name);
    return index < 0 ? nullptr : &m_slots[index];
}

// Between two skins, only slots showing an attachment of the old skin change, and one with no
// counterpart in the new skin keeps what it shows. A null skin leaves the slots as they are.
void TSkeleton::SetSkin(const TSkin* skin)
{
    if (skin && m_pSkin) {
        for (TSlot& slot : m_slots) {
            const TAttachment* shown = slot.GetAttachment();
            if (!shown)
                continue;
            const int index = slot.GetData().index;
            if (m_pSkin->GetAttachment(index, shown->GetName()) != shown)
                continue;
            if (const TAttachment* replacement = skin->GetAttachment(index, shown->GetName()))
                slot.SetAttachment(replacement);
        }
    } else if (skin) {
        for (TSlot& slot : m_slots)
            if (slot.GetData().attachmentName)
                if (const TAttachment* attachment =
                        skin->GetAttachment(slot.GetData().index, *slot.GetData().attachmentName))
                    slot.SetAttachment(attachment);
    }
    // Must come last, because the loop above still looks attachments up in the old skin.
    m_pSkin = skin;
}

bool TSkeleton::SetSkinByName(std::string_view name)
{
    const TSkin* skin = m_data.FindSkin(name);
    if (!skin)
        return false;
    SetSkin(skin);
    return true;
}

const TAttachment* TSkeleton::GetAttachment(int slotIndex, std::string_view name) const
{
    if (m_pSkin)
        if (const TAttachment* attachment = m_pSkin->GetAttachment(slotIndex, name))
            return attachment;
    return m_data.defaultSkin ? m_data.defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

// An unknown slot or attachment gives false and leaves the slot unchanged, so this cannot empty a
// slot.
bool TSkeleton::SetAttachment(std::string_view slotName, std::string_view attachmentName)
{
    TSlot* slot = FindSlot(slotName);
    if (!slot)
        return false;
    const TAttachment* attachment = GetAttachment(slot->GetData().index, attachmentName);
    if (!attachment)
        return false;
    slot->SetAttachment(attachment);
    return true;
}

} // namespace spine
