/*
 * Turns attachments into what drawing needs: world positions through bone transforms, and texture
 * coordinates on the page. A region works in two stages: UpdateOffset folds placement and trimming
 * into four bone-space corners, which ComputeWorldVertices then passes through the bone. A changed
 * placement therefore has no effect until UpdateOffset runs again, and a mesh's page coordinates
 * likewise wait for UpdateUVs. World positions read the bones as they stand, so their world
 * transforms must be computed first.
 */
#include "platform/spine/attachments.h"

#include <cmath>
#include <numbers>

#include "platform/spine/skeleton.h"

namespace spine
{

const char* AttachmentTypeName(AttachmentType type)
{
    switch (type) {
    case AttachmentType::eRegion:
        return "region";
    case AttachmentType::eBoundingBox:
        return "boundingbox";
    case AttachmentType::eMesh:
        return "mesh";
    case AttachmentType::eLinkedMesh:
        return "linkedmesh";
    case AttachmentType::ePath:
        return "path";
    }
    return "unknown";
}

// The corner order must match that of UpdateOffset, since position and texture pairs belong
// together by index. Rotated, the picture's top-left corner takes (u, v2), the area's bottom-left.
void TRegionAttachment::SetUVs(float u, float v, float u2, float v2, bool rotate)
{
    // Corners 0..3: bottom-left, top-left, top-right, bottom-right of the picture.
    if (rotate) // the picture's top edge runs up the covered area's left side
        m_uvs = {u2, v2, u, v2, u, v, u2, v};
    else
        m_uvs = {u, v2, u, v, u2, v, u2, v2};
}

void TRegionAttachment::UpdateOffset()
{
    const bool untrimmed = regionOriginalWidth <= 0 || regionOriginalHeight <= 0;
    const float originalWidth = untrimmed ? width : regionOriginalWidth;
    const float originalHeight = untrimmed ? height : regionOriginalHeight;
    const float offsetX = untrimmed ? 0 : regionOffsetX;
    const float offsetY = untrimmed ? 0 : regionOffsetY;
    const float trimmedWidth = untrimmed ? width : regionWidth;
    const float trimmedHeight = untrimmed ? height : regionHeight;
    // Pixels of the untrimmed picture to bone units.
    const float pixelX = originalWidth != 0 ? width / originalWidth * scaleX : 0;
    const float pixelY = originalHeight != 0 ? height / originalHeight * scaleY : 0;
    // With width 100, untrimmed width 50, offset 5, trimmed width 40 and scale 1, a pixel is 2
    // units, so left is -50 + 10 = -40 and right is -40 + 80 = 40.
    const float left = -width / 2 * scaleX + offsetX * pixelX;
    const float bottom = -height / 2 * scaleY + offsetY * pixelY;
    const float right = left + trimmedWidth * pixelX;
    const float top = bottom + trimmedHeight * pixelY;
    const float radians = rotation * std::numbers::pi_v<float> / 180;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    // Scale is already in the corners, so the order is scale, rotate, then move by x, y.
    for (int i = 0; i < 8; i += 2) {
        m_offset[i] = corners[i] * cosine - corners[i + 1] * sine + x;
        m_offset[i + 1] = corners[i] * sine + corners[i + 1] * cosine + y;
    }
}

void TRegionAttachment::ComputeWorldVertices(const TBone& bone, float* worldVertices) const
{
    for (int i = 0; i < 8; i += 2)
        bone.LocalToWorld(m_offset[i], m_offset[i + 1], worldVertices[i], worldVertices[i + 1]);
}

void TVertexAttachment::ComputeWorldVertices(const TSlot& slot, float* worldVertices) const
{
    // The deform replaces the whole vertex array, weights included, so a size mismatch falls back
    // to the attachment's own vertices.
    const bool deformed =
        !slot.deform.empty() && slot.deform.size() == vertices.size() && slot.GetAttachment() == this;
    const std::vector<float>& source = deformed ? slot.deform : vertices;
    if (!IsWeighted()) {
        const TBone& bone = slot.GetBone();
        for (int i = 0; i + 1 < worldVerticesLength; i += 2)
            bone.LocalToWorld(source[i], source[i + 1], worldVertices[i], worldVertices[i + 1]);
        return;
    }
    const auto& skeletonBones = slot.GetSkeleton().GetBones();
    // Two cursors run on across vertices. With bones {2, 0, 3, 1, 0}, the first vertex blends
    // bones 0 and 3 from floats 0 to 5, the second takes bone 0 from floats 6 to 8.
    size_t boneAt = 0, valueAt = 0;
    for (int out = 0; out + 1 < worldVerticesLength; out += 2) {
        float wx = 0, wy = 0;
        const int count = bones[boneAt++];
        for (int i = 0; i < count; ++i, valueAt += 3) {
            const TBone& bone = skeletonBones[bones[boneAt++]];
            float px, py;
            bone.LocalToWorld(source[valueAt], source[valueAt + 1], px, py);
            wx += px * source[valueAt + 2];
            wy += py * source[valueAt + 2];
        }
        worldVertices[out] = wx;
        worldVertices[out + 1] = wy;
    }
}

void TMeshAttachment::UpdateUVs()
{
    const float width = regionU2 - regionU, height = regionV2 - regionV;
    uvs.resize(regionUVs.size());
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (regionRotate) { // as for regions: the picture's top edge runs up the area's left side
            uvs[i] = regionU + regionUVs[i + 1] * width;
            uvs[i + 1] = regionV2 - regionUVs[i] * height;
        } else {
            uvs[i] = regionU + regionUVs[i] * width;
            uvs[i + 1] = regionV + regionUVs[i + 1] * height;
        }
    }
}

void TMeshAttachment::SetParentMesh(const TMeshAttachment& parent, bool deform)
{
    // The geometry is copied, so later edits to the parent do not arrive here. uvs is not copied:
    // UpdateUVs must follow, using this mesh's own region.
    parentMesh = &parent;
    inheritDeform = deform;
    bones = parent.bones;
    vertices = parent.vertices;
    worldVerticesLength = parent.worldVerticesLength;
    regionUVs = parent.regionUVs;
    triangles = parent.triangles;
    hullLength = parent.hullLength;
    edges = parent.edges;
}

} // namespace spine
