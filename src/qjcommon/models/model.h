#pragma once
// One imported 3D model: the Assimp scene read from a model file (through the containers),
// its meshes turned into device buffers of one 80-byte vertex format, the textures the outfit
// names (one per material), the skeletal animator and the render targets and programs it
// is drawn with. Two stages: Import (the scene) and Read (everything on the device). Shared
// by every animation of that file through the model cache, which owns it. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/zorobjref.h"
#include "graphicslib/matrices.h"
#include "graphicslib/texture.h"

struct aiNode;
struct aiPropertyStore;
struct aiScene;
class TBuffer;
class TFramebuffer;
class TCachedModelAnimation;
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

/// The device texture made from one texture path; empty where loading that path failed, so that
/// entry i of a texture list stays the texture of material i.
using TModelTexture = std::unique_ptr<TTexture>;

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

/// Shadow modes of OutfitModelShadow (any other value: none).
enum eModelShadow : int {
    eModelShadowNone = 0,
    eModelShadowBlob = 1,
    eModelShadowProjection = 2,
};

/// The outfit's scale field as a factor: value / 100, 1 for a negative value.
float ModelScaleFromField(int value);
/// Passes (5 .. 50, of which those above 5 dilate) and edge threshold of an outline width.
void ModelOutlineFromWidth(int width, int& passes, float& threshold);
/// Whether occlusion is on for a percentage, and its strength (0 .. 500).
bool ModelOcclusionFromPercent(int percent, float& strength);
/// The 128 entries of the toon ramp for n nuances.
std::vector<float> BuildToonRamp(int nuances);
/// The part of the picture rectangle the model covers, with a margin of 25: t is where the
/// origin lies across the picture (0 .. 1), bounds are minimum x, maximum y, maximum x,
/// minimum y in picture units. Falls back to the picture's extent on an axis that comes out
/// of it or wider than the model target.
wxRect ModelScreenRect(const wxRect& picture, float t, const float bounds[4]);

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
    /// Per bone matrix of the programs, the bind-pose box (minimum x, y, z, maximum x, y, z) of
    /// the vertices it moves; empty boxes have a minimum above the maximum. Skinned vertices are
    /// weighted means of their bones' images, so the posed mesh lies in the boxes' images.
    std::vector<std::array<float, 6>> m_vInfluenceBoxes;
    /// False when some vertex's weights are no such mean (a weight sum above 1, a bone past the
    /// programs' array): its effect passes then cover the whole target.
    bool m_bBoundable = true;
};

class TModel
{
    static constexpr int kNoToonNuances = -0x7FFFFFFF;

  public:
    /// Empty; the quad buffers are made now when a render back end is installed, else at the
    /// first draw.
    TModel();
    ~TModel();
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;

    /// Imports the file (a virtual or plain path) into a scene; false (logged) when it cannot
    /// be opened, or its trial import (modelImport.h) failed, hung, grew or crashed, or Assimp
    /// returns no scene. Called once.
    bool Import(const wxString& fileName, const TZorObjRef& outfit);
    /// The texture paths, by material index.
    void SetTexturePaths(const std::vector<TUTF8String>& paths) { m_vTexturePaths = paths; }
    /// Replaces both path lists by the textures the imported file names: per material its first
    /// diffuse and its first normal-map texture, placed next to the model file, normalised; a
    /// material without one gets an empty path so that entries stay in material order. The
    /// player takes its paths from the project instead; this serves tools and tests.
    void ReadMaterialTexturePaths();
    const std::vector<TUTF8String>& GetTexturePaths() const { return m_vTexturePaths; }
    const std::vector<TUTF8String>& GetSecondTexturePaths() const { return m_vSecondTexturePaths; }
    /// Builds targets, meshes, animator, textures and the diffuse program; true at once when
    /// read before, false (logged) on failure.
    bool Read();
    /// Brings the drawing state up to the outfit's fields; angle in degrees. Creates exactly the
    /// programs and targets the switched-on features need and releases the others.
    void Update(int angle);
    /// Renders the model at timeMs into its output target; frame (may be null) receives the
    /// animator's key index. Logs and draws nothing for a model that was not read.
    void Draw(int timeMs, double speed, int* frame);
    /// Where the model's origin lands in the picture, in pixels.
    wxPoint GetOriginPosition() const;
    /// The part of the picture rectangle on screen the model covers (see ModelScreenRect).
    wxRect GetScreenRect(const wxRect& picture) const;
    /// The whole picture counts as the model.
    bool HitTest(const wxPoint&, const wxRect&) const { return true; }
    void UpdatePictureBounds();

    /// The handle of animation index, made on first use; one more reference and one more user.
    TCachedModelAnimation* GetAnimation(int index);
    /// Drops one reference of a listed handle (deleting it at 0) and one user; the users left.
    int ReleaseAnimation(TCachedModelAnimation* handle);
    /// Switches the animator to index unless it is current already.
    void SetCurrentAnimation(int index);
    bool IsCurrentAnimation(int index) const { return index == m_iCurrentAnimation; }
    const std::vector<std::unique_ptr<TCachedModelAnimation>>& GetAnimations() const { return m_vAnimations; }
    /// Hands every handle over to the caller (the model is going away).
    std::vector<std::unique_ptr<TCachedModelAnimation>> TakeAnimations();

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
    const std::vector<TModelTexture>& GetTextures() const { return m_vTextures; }
    const std::vector<TModelTexture>& GetSecondTextures() const { return m_vSecondTextures; }
    TModelAnimator* GetAnimator() const { return m_pAnimator.get(); }
    TPictureIO* GetPicture() const { return m_pPicture.get(); }
    TFramebuffer* GetOutputTarget() const { return m_pOutputTarget.get(); }
    TFramebuffer* GetSceneTarget() const { return m_pSceneTarget.get(); }
    TShader* GetDiffuseShader() const { return m_pDiffuseShader.get(); }

    // The drawing state the last update left (for the drawing and for tests).
    float GetScale() const { return m_fScale; }
    float GetRotation() const { return m_fRotation; }
    const TMatrix4& GetModelMatrix() const { return m_mModel; }
    int GetShadowMode() const { return m_eShadowMode; }
    float GetShadowVisibility() const { return m_fShadowVisibility; }
    float GetShadowDistance() const { return m_fShadowDistance; }
    int GetOutlinePasses() const { return m_iOutlinePasses; }
    float GetEdgeThreshold() const { return m_fEdgeThreshold; }
    bool HasOutline() const { return m_bOutline; }
    bool HasAmbientOcclusion() const { return m_bAmbientOcclusion; }
    float GetOcclusionStrength() const { return m_fOcclusionStrength; }
    bool HasToonShading() const { return m_bToonShading; }
    TTexture* GetToonTexture() const { return m_pToonTexture.get(); }
    TTexture* GetRandomNormalTexture() const { return m_pRandomNormalTexture.get(); }
    const float* GetPictureBounds() const { return m_aPictureBounds; }
    TModelCamera* GetCamera() const { return m_pCamera.get(); }
    TModelLight* GetLight() const { return m_pLight.get(); }
    /// The program of a file name of the twelve ("3d_toon.bin" ...), null while it does not exist.
    TShader* GetProgram(const std::string& file) const;
    TFramebuffer* GetEffectTarget() const { return m_pEffectTarget.get(); }
    TFramebuffer* GetBlurTarget() const { return m_pBlurTarget.get(); }
    TFramebuffer* GetNormalTarget() const { return m_pNormalTarget.get(); }

  private:
    void ComputeBounds();
    /// Textures of paths into textures, one entry per path.
    void LoadTextureList(const std::vector<TUTF8String>& paths, std::vector<TModelTexture>& textures);
    /// The multisampled target with depth that every pass of a draw composes in.
    void CreateSceneTarget();
    void LoadTextures();
    bool BuildMeshes();
    void CreateQuadBuffers();
    /// Creates slot from file when it is missing; false (logged) when the program is not valid
    /// right after loading.
    bool EnsureProgram(std::unique_ptr<TShader>& slot, const char* file, const char16_t* member);
    void SetToonNuances(int nuances);
    void SetOutlineWidth(int width);
    void SetAmbientOcclusion(int percent);
    void CreateRandomNormalTexture();
    void UpdateTargets();
    /// Whether every program of a feature exists and is valid.
    static bool Usable(const std::unique_ptr<TShader>& program);
    void DrawNode(const aiNode* node, bool projection, bool normals, TShader* main);
    void DrawMesh(unsigned mesh, int kind, TShader* program);
    void DrawQuad(TShader* program, TTexture* texture);
    void DrawShadowQuad();
    void SetBlend(int mode);
    /// Widens the region of this draw by the mesh as the bone matrices (column-major) pose it.
    void AddDrawnMesh(const TModelMesh& mesh, const std::vector<float>& bones);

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
    std::vector<TModelTexture> m_vTextures;
    std::vector<TModelTexture> m_vSecondTextures;
    bool m_bMipmaps = true;

    std::unique_ptr<TModelAnimator> m_pAnimator;
    int m_iCurrentAnimation = 0;
    std::vector<std::unique_ptr<TCachedModelAnimation>> m_vAnimations;

    std::unique_ptr<TFramebuffer> m_pOutputTarget;
    std::unique_ptr<TFramebuffer> m_pSceneTarget;
    std::unique_ptr<TFramebuffer> m_pEffectTarget;
    std::unique_ptr<TFramebuffer> m_pBlurTarget;
    std::unique_ptr<TFramebuffer> m_pNormalTarget;
    /// The output target's colour texture as the renderer draws it.
    std::unique_ptr<TTexture> m_pOutputTexture;
    TRenderTexture m_outputRenderTexture;
    std::unique_ptr<TPictureIO> m_pPicture;

    std::unique_ptr<TBuffer> m_pShadowQuadBuffer;
    std::unique_ptr<TBuffer> m_pQuadBuffer;
    std::unique_ptr<TBuffer> m_pQuadIndexBuffer;

    std::unique_ptr<TShader> m_pDiffuseShader;
    std::unique_ptr<TShader> m_pToonShader;
    std::unique_ptr<TShader> m_pBlobShadowShader;
    std::unique_ptr<TShader> m_pProjectionShadowShader;
    std::unique_ptr<TShader> m_pGeometryOnlyShader;
    std::unique_ptr<TShader> m_pNormalShader;
    std::unique_ptr<TShader> m_pEdgeDetectionShader;
    std::unique_ptr<TShader> m_pBlurShader;
    std::unique_ptr<TShader> m_pHorizontalBlurShader;
    std::unique_ptr<TShader> m_pVerticalBlurShader;
    std::unique_ptr<TShader> m_pDilationShader;
    std::unique_ptr<TShader> m_pAmbientOcclusionShader;
    std::unique_ptr<TModelCamera> m_pCamera;
    std::unique_ptr<TModelLight> m_pLight;

    float m_fRotation = 0.0f;
    float m_fScale = 1.0f;
    TMatrix4 m_mModel{1.0f};
    float m_fExtentX = 0.0f;
    float m_fExtentY = 0.0f;
    float m_fExtentZ = 0.0f;
    float m_fShadowDistance = 0.0f;
    int m_eShadowMode = eModelShadowNone;
    float m_fShadowVisibility = 0.0f;
    bool m_bToonShading = false;
    /// No ramp yet: the first update builds one whatever the count.
    int m_iToonNuances = kNoToonNuances;
    std::unique_ptr<TTexture> m_pToonTexture;
    bool m_bOutline = false;
    float m_cOutlineColor[4] = {};
    int m_iOutlinePasses = 5;
    float m_fEdgeThreshold = 0.0f;
    bool m_bAmbientOcclusion = false;
    float m_fOcclusionStrength = 0.0f;
    std::unique_ptr<TTexture> m_pRandomNormalTexture;
    float m_aPictureBounds[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    /// The drawn geometry of the current draw in target texels (x0, y0, x1, y1), for the effect
    /// passes, which leave everything outside it untouched; m_bDrawnAll when it cannot be told.
    TMatrix4 m_mDrawMVP;
    float m_aDrawn[4] = {};
    bool m_bDrawnAll = false;
};
