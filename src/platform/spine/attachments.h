#pragma once
// What a skeleton slot can show or carry: textured regions and meshes, bounding
// boxes and paths, with the vertex computations drawing and bounds need. Where
// the pictures come from is the caller's business: an attachment only holds an
// opaque renderer object, a path and its texture coordinates.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace spine
{

class TBone;
class TSlot;
struct TAtlasRegion;

struct TColor {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const TColor&) const = default;
};

/// The numbers the attachment-loader callback receives.
enum class AttachmentType { eRegion = 0, eBoundingBox = 1, eMesh = 2, eLinkedMesh = 3, ePath = 4 };

/// Name of a type as the skeleton JSON spells it ("region", "linkedmesh" ...).
const char* AttachmentTypeName(AttachmentType type);

class TAttachment
{
  public:
    virtual ~TAttachment() = default;
    TAttachment(const TAttachment&) = delete;
    TAttachment& operator=(const TAttachment&) = delete;

    const std::string& GetName() const { return m_name; }
    /// Region, bounding box, mesh or path; a linked mesh is a mesh.
    AttachmentType GetType() const { return m_type; }

    /// The caller's object (a texture, or with an atlas the TAtlasRegion); never freed here.
    void* GetRendererObject() const { return m_pRendererObject; }
    void SetRendererObject(void* object) { m_pRendererObject = object; }
    /// The picture path: the JSON "path", else the attachment name.
    const std::string& GetPath() const { return m_path; }
    void SetPath(std::string path) { m_path = std::move(path); }
    /// The atlas region the reader found for it, or null without an atlas.
    const TAtlasRegion* GetAtlasRegion() const { return m_pAtlasRegion; }
    void SetAtlasRegion(const TAtlasRegion* region) { m_pAtlasRegion = region; }

  protected:
    TAttachment(std::string name, AttachmentType type) : m_name(std::move(name)), m_type(type) {}

  private:
    std::string m_name;
    AttachmentType m_type;
    void* m_pRendererObject = nullptr;
    std::string m_path;
    const TAtlasRegion* m_pAtlasRegion = nullptr;
};

/// Where a picture lies inside its untrimmed size, in pixels: offsets from the left and
/// bottom edges, trimmed size and untrimmed size.
struct TRegionFields {
    float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;
};

/// A textured rectangle placed in its slot's bone. Corners are numbered
/// 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right of the picture.
class TRegionAttachment : public TAttachment, public TRegionFields
{
  public:
    explicit TRegionAttachment(std::string name) : TAttachment(std::move(name), AttachmentType::eRegion) {}

    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    TColor color;

    /// Texture coordinates of the corners from the covered area (top-left u, v and
    /// bottom-right u2, v2); rotate: the picture lies a quarter turn counter-clockwise.
    void SetUVs(float u, float v, float u2, float v2, bool rotate);
    /// Recomputes the corner offsets from the placement and the region fields; an untrimmed
    /// size of 0 stands for a picture of exactly width x height.
    void UpdateOffset();
    /// Corner positions in bone space, x and y of corners 0..3.
    const std::array<float, 8>& GetOffset() const { return m_offset; }
    /// Texture coordinates u and v of corners 0..3.
    const std::array<float, 8>& GetUVs() const { return m_uvs; }
    /// The four world corners (8 floats: x, y of corners 0..3) through the bone's world transform.
    void ComputeWorldVertices(const TBone& bone, float* worldVertices) const;

  private:
    std::array<float, 8> m_offset{};
    std::array<float, 8> m_uvs{};
};

/// Vertices in bone space: plain (x, y per vertex, relative to the slot's bone) or
/// weighted (per vertex a bone count, then bone index, x, y, weight for each bone).
class TVertexAttachment : public TAttachment
{
  public:
    /// Empty when the vertices are plain; else per vertex: count, then that many bone indices.
    std::vector<int> bones;
    /// Plain: x, y per vertex. Weighted: x, y, weight per bone entry of bones.
    std::vector<float> vertices;
    /// Number of floats the world vertices take: 2 per vertex.
    int worldVerticesLength = 0;

    bool IsWeighted() const { return !bones.empty(); }
    /// World x, y of every vertex into worldVertices (worldVerticesLength floats), with the
    /// slot's deform when it belongs to this attachment.
    void ComputeWorldVertices(const TSlot& slot, float* worldVertices) const;
    /// True when a deform keyed on attachment also moves this one.
    virtual bool AppliesDeform(const TVertexAttachment* attachment) const { return attachment == this; }

  protected:
    TVertexAttachment(std::string name, AttachmentType type) : TAttachment(std::move(name), type) {}
};

class TMeshAttachment : public TVertexAttachment, public TRegionFields
{
  public:
    explicit TMeshAttachment(std::string name) : TVertexAttachment(std::move(name), AttachmentType::eMesh) {}

    std::vector<float> regionUVs; ///< per vertex u, v within the picture, 0..1, v down
    std::vector<float> uvs;       ///< per vertex u, v on the page, from UpdateUVs
    std::vector<uint16_t> triangles;
    int hullLength = 0;
    std::vector<int> edges;
    float width = 0, height = 0;
    TColor color;
    /// The picture's covered page area as for TRegionAttachment::SetUVs.
    float regionU = 0, regionV = 0, regionU2 = 1, regionV2 = 1;
    bool regionRotate = false;
    /// A linked mesh: the mesh whose geometry it shares, and whether deforms of that mesh move it.
    const TMeshAttachment* parentMesh = nullptr;
    bool inheritDeform = false;

    /// Recomputes uvs from regionUVs and the covered area (the region fields are kept for
    /// the caller; the texture coordinates do not use them).
    void UpdateUVs();
    /// Takes the parent's vertices, triangles, texture layout and hull; the region stays its own.
    void SetParentMesh(const TMeshAttachment& parent, bool deform);
    bool AppliesDeform(const TVertexAttachment* attachment) const override
    {
        return attachment == this || (inheritDeform && attachment == parentMesh);
    }
};

class TBoundingBoxAttachment : public TVertexAttachment
{
  public:
    explicit TBoundingBoxAttachment(std::string name)
        : TVertexAttachment(std::move(name), AttachmentType::eBoundingBox)
    {
    }
};

class TPathAttachment : public TVertexAttachment
{
  public:
    explicit TPathAttachment(std::string name) : TVertexAttachment(std::move(name), AttachmentType::ePath) {}

    bool closed = false;
    bool constantSpeed = true;
    std::vector<float> lengths;
};

} // namespace spine
