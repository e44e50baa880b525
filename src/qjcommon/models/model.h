#pragma once
// One imported 3D model: the Assimp scene read from a model file (through the containers),
// its meshes turned into device buffers of one 80-byte vertex format, the textures the outfit
// names (one per material), the skeletal animator and the render targets and programs it
// is drawn with. Two stages: Import (the scene) and Read (everything on the device). Shared
// by every animation of that file through the model cache, which owns it. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/zorobjref.h"
#include "graphicslib/texture.h"

struct aiPropertyStore;
struct aiScene;
class TBuffer;
class TFramebuffer;
class TModelAnimator;
class TModelCamera;
class TModelLight;
class TPictureIO;
class TShader;
class TTexture;

/// The vertex format of every mesh buffer: byte offsets of its fields, little-endian.
constexpr int kModelVertexPosition = 0;     ///< 4 floats: x, y, z, 1
constexpr int kModelVertexNormal = 16;      ///< 3 floats
constexpr int kModelVertexColour = 28;      ///< 4 bytes: R, G, B, A
constexpr int kModelVertexUV = 32;          ///< 2 floats: u, 1 - |v|
constexpr int kModelVertexBoneIndices = 40; ///< 4 floats: bone numbers of the mesh
constexpr int kModelVertexBoneWeights = 56; ///< 4 floats
constexpr int kModelVertexUV2 = 72;         ///< 2 floats, only with a second coordinate set
constexpr int kModelVertexStride = 80;
static_assert(kModelVertexNormal == kModelVertexPosition + 4 * 4);
static_assert(kModelVertexColour == kModelVertexNormal + 3 * 4);
static_assert(kModelVertexUV == kModelVertexColour + 4);
static_assert(kModelVertexBoneIndices == kModelVertexUV + 2 * 4);
static_assert(kModelVertexBoneWeights == kModelVertexBoneIndices + 4 * 4);
static_assert(kModelVertexUV2 == kModelVertexBoneWeights + 4 * 4);
static_assert(kModelVertexStride == kModelVertexUV2 + 2 * 4);

/// The size of the model's pictures and render targets.
constexpr int kModelTargetSize = 1024;
/// Bone matrices a program takes.
constexpr int kModelBoneMatrices = 60;

/// One scene mesh as the CPU builds it, before its buffers exist.
struct TModelMeshData
{
    std::vector<uint8_t> vertices; ///< kModelVertexStride bytes per vertex
    std::vector<uint32_t> indices; ///< three per face
    std::vector<float> positions;  ///< x, y, z, 1 per vertex (bind pose)
    int material = 0;
    int faceCount = 0;
    int vertexCount = 0;
    int boneCount = 0;
    bool secondUV = false;
};

enum class eModelMeshBuild { Built, Skipped, InvalidWeights };

/// Builds scene mesh index of fileName's scene. Skipped (logged when positions, normals or
/// faces are missing) leaves the mesh out; InvalidWeights (logged) rejects the whole model.
eModelMeshBuild BuildModelMeshData(const aiScene& scene, unsigned index, const wxString& fileName,
                                   TModelMeshData& out);

/// The post-processing the import asks of Assimp.
unsigned ModelImportFlags();

/// A usable scene mesh on the device.
struct TModelMesh
{
    TModelMesh();
    ~TModelMesh();
    TModelMesh(const TModelMesh&) = delete;
    TModelMesh& operator=(const TModelMesh&) = delete;

    std::vector<float> m_pPositions; ///< x, y, z, 1 per vertex (bind pose)
    int m_iMaterial = 0;
    int m_iFaceCount = 0;
    int m_iVertexCount = 0;
    int m_iBoneCount = 0;
    std::unique_ptr<TBuffer> m_pIndexBuffer;
    std::unique_ptr<TBuffer> m_pVertexBuffer;
    bool m_bSecondUV = false;
};

class TModel
{
  public:
    /// Empty; the quad buffers are made when a render back end is installed.
    TModel();
    ~TModel();
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;

    /// Imports the file (a virtual or plain path) into a scene; false (logged) when it cannot
    /// be opened or Assimp returns no scene. Called once.
    bool Import(const wxString& fileName, const TZorObjRef& outfit);
    /// The texture paths, by material index.
    void SetTexturePaths(const std::vector<TUTF8String>& paths) { m_vTexturePaths = paths; }
    /// Builds targets, meshes, animator, textures and the diffuse program; true at once when
    /// read before, false (logged) on failure.
    bool Read();
    /// Brings the drawing state up to the outfit's fields; angle in degrees.
    void Update(int angle);

    bool IsImported() const { return m_bImported; }
    bool IsRead() const { return m_bRead; }
    int AddUser() { return ++m_iUsers; }
    int RemoveUser() { return --m_iUsers; }
    int GetUsers() const { return m_iUsers; }
    /// The scene's animation names.
    std::vector<wxString> GetAnimationNames() const;

    const wxString& GetFileName() const { return m_sFileName; }
    const aiScene* GetScene() const { return m_pImportedScene; }
    /// Scene mesh count, and the record of mesh index (null for a mesh that was left out).
    int GetMeshCount() const { return m_iMeshCount; }
    const TModelMesh* GetMesh(int index) const;
    const float* GetBoundsMin() const { return m_vBoundsMin; }
    const float* GetBoundsMax() const { return m_vBoundsMax; }
    /// Per texture path (material), the texture or null where loading failed.
    const std::vector<std::unique_ptr<TTexture>>& GetTextures() const { return m_vTextures; }
    const std::vector<std::unique_ptr<TTexture>>& GetSecondTextures() const { return m_vSecondTextures; }
    TModelAnimator* GetAnimator() const { return m_pAnimator.get(); }
    TPictureIO* GetPicture() const { return m_pPicture.get(); }
    TFramebuffer* GetOutputTarget() const { return m_pOutputTarget.get(); }
    TFramebuffer* GetSceneTarget() const { return m_pSceneTarget.get(); }
    TShader* GetDiffuseShader() const { return m_pDiffuseShader.get(); }

  private:
    void ComputeBounds();
    /// Textures of paths into textures, one entry per path.
    void LoadTextureList(const std::vector<TUTF8String>& paths, std::vector<std::unique_ptr<TTexture>>& textures);
    void LoadTextures();
    bool BuildMeshes();
    void CreateQuadBuffers();

    bool m_bImported = false;
    bool m_bRead = false;
    int m_iUsers = 0;
    wxString m_sFileName;
    TZorObjRef m_rOutfit;
    const aiScene* m_pImportedScene = nullptr;
    aiPropertyStore* m_pPropertyStore = nullptr;

    int m_iMeshCount = 0;
    std::vector<std::unique_ptr<TModelMesh>> m_vMeshes;
    float m_vBoundsMin[3] = {1e10f, 1e10f, 1e10f};
    float m_vBoundsMax[3] = {-1e10f, -1e10f, -1e10f};

    std::vector<TUTF8String> m_vTexturePaths;
    std::vector<TUTF8String> m_vSecondTexturePaths;
    std::vector<std::unique_ptr<TTexture>> m_vTextures;
    std::vector<std::unique_ptr<TTexture>> m_vSecondTextures;
    bool m_bMipmaps = true;

    std::unique_ptr<TModelAnimator> m_pAnimator;

    std::unique_ptr<TFramebuffer> m_pOutputTarget;
    std::unique_ptr<TFramebuffer> m_pSceneTarget;
    /// The output target's colour texture as the renderer draws it.
    std::unique_ptr<TTexture> m_pOutputTexture;
    TRenderTexture m_outputRenderTexture;
    std::unique_ptr<TPictureIO> m_pPicture;

    std::unique_ptr<TBuffer> m_pShadowQuadBuffer;
    std::unique_ptr<TBuffer> m_pQuadBuffer;
    std::unique_ptr<TBuffer> m_pQuadIndexBuffer;

    std::unique_ptr<TShader> m_pDiffuseShader;
    std::unique_ptr<TModelCamera> m_pCamera;
    std::unique_ptr<TModelLight> m_pLight;
};
