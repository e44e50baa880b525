/*
 * Loads a 3D model through Assimp and turns it into the buffers, textures and render targets the
 * renderer draws with. Import parses the file into a scene, and Read, which needs that scene,
 * builds everything else and ends with a first Update. Mesh data is laid out as plain bytes before
 * it is uploaded, so the layout work needs no graphics back end. Texture paths must be in place
 * before Read; ReadMaterialTexturePaths can take them from the scene's materials once Import has
 * run. Animations are handed out as counted handles, and each handle taken also counts as a user
 * of the model.
 */
#include "qjcommon/models/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/virtualpath.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/picture.h"
#include "qjcommon/models/modelAnimator.h"
#include "qjcommon/models/modelCache.h"
#include "qjcommon/models/modelCamera.h"
#include "qjcommon/models/modelHelpers.h"
#include "qjcommon/models/modelImport.h"

namespace {

// Later code leans on some of these steps: triangulation gives faces of three indices, smooth
// normals are made where the file has none, and the bone weight limit matches the four influences
// a vertex can hold.
constexpr unsigned kModelImportFlags =
    aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
    aiProcess_SplitLargeMeshes | aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure |
    aiProcess_ImproveCacheLocality | aiProcess_RemoveRedundantMaterials | aiProcess_SortByPType |
    aiProcess_FindDegenerates | aiProcess_FindInvalidData | aiProcess_GenUVCoords | aiProcess_TransformUVCoords |
    aiProcess_FindInstances | aiProcess_OptimizeMeshes;
// The flag word authored models were made with; the named flags must still add up to it.
static_assert(kModelImportFlags == 0x3F9ECA);

constexpr int kMaxInfluences = 4;
// The same grey that ModelColourByte makes of the 0.5 default below: 0.5 * 255 = 127.5, cut to
// 127. A mesh without a material thus looks like one whose material names no diffuse colour.
constexpr uint8_t kNoMaterialGrey = 127;

// Stores the float's bits lowest byte first, whatever the byte order of the machine. Working byte
// by byte also means the target need not be aligned.
void PutModelFloat(uint8_t* at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    at[0] = uint8_t(bits);
    at[1] = uint8_t(bits >> 8);
    at[2] = uint8_t(bits >> 16);
    at[3] = uint8_t(bits >> 24);
}

/// trunc(c x 255), kept within a byte for colours outside 0..1.
uint8_t ModelColourByte(float c)
{
    const float scaled = c * 255.0f;
    // Written as a negated comparison so that NaN gives 0 too, as do negative values.
    if (!(scaled > 0.0f))
        return 0;
    // The upper limit is tested before the cast, because converting a float that does not fit the
    // byte is undefined.
    return scaled >= 255.0f ? uint8_t(255) : uint8_t(scaled);
}

/// The mesh's colour for vertices without colours of their own.
std::array<uint8_t, 4> MaterialColourBytes(const aiScene& scene, const aiMesh& mesh)
{
    if (!scene.mMaterials || mesh.mMaterialIndex >= scene.mNumMaterials || !scene.mMaterials[mesh.mMaterialIndex])
        return {kNoMaterialGrey, kNoMaterialGrey, kNoMaterialGrey, 255};
    // The lookup leaves this default in place if the material has no diffuse colour. Alpha is
    // returned as 255 in any case, so the material's own alpha is not used.
    aiColor4D colour(0.5f, 0.5f, 0.5f, 1.0f);
    aiGetMaterialColor(scene.mMaterials[mesh.mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &colour);
    return {ModelColourByte(colour.r), ModelColourByte(colour.g), ModelColourByte(colour.b), 255};
}

/// The colour target of the model as the renderer draws pictures: binding it binds the target's
/// colour texture; the target owns the storage.
class TModelTargetTexture : public TTexture
{
  public:
    // The size is copied once, so the target must already have been created with its final size.
    explicit TModelTargetTexture(TFramebuffer* target) : m_pTarget(target)
    {
        width = target->width;
        height = target->height;
    }
    // The requests to create, fill or repeat the texture do nothing, since the framebuffer decides
    // the storage. Binding, mipmaps and the validity check are passed on to it.
    void Create(bool, bool, bool, bool, int, int, int) override {}
    void CreateFloat(int, int) override {}
    void Bind(int unit) override { m_pTarget->BindTexture(unit); }
    void UpdateRect(int, int, int, int, const void*) override {}
    void Upload(const void*) override {}
    void SetMipmapFilter(bool) override {}
    void GenerateMipmaps() override { m_pTarget->GenerateMipmaps(); }
    void SetRepeat() override {}
    bool IsValid() override { return m_pTarget->IsValid(); }

  private:
    // Not owned: the target has to outlive this object.
    TFramebuffer* m_pTarget;
};

// The inverse of PutModelFloat, with the same byte order.
float ReadModelFloat(const uint8_t* at)
{
    const uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// The bind-pose box of the vertices each bone matrix moves, with the weights the programs use
/// (the fourth derived from the first three).
void ComputeInfluenceBoxes(const TModelMeshData& data, TModelMesh& mesh)
{
    constexpr float kHuge = 3.0e38f;
    // Boxes hold the minimum in 0 to 2 and the maximum in 3 to 5. They start inside out, so the
    // first vertex sets both ends, and a matrix that moves no vertex keeps a minimum above its
    // maximum.
    mesh.m_vInfluenceBoxes.assign(kModelBoneMatrices, {kHuge, kHuge, kHuge, -kHuge, -kHuge, -kHuge});
    for (int v = 0; v < data.vertexCount; ++v) {
        const uint8_t* at = &data.vertices[size_t(v) * kModelVertexStride];
        float weights[4], indices[4];
        for (int k = 0; k < 4; ++k) {
            weights[k] = ReadModelFloat(at + kModelVertexBoneWeights + 4 * k);
            indices[k] = ReadModelFloat(at + kModelVertexBoneIndices + 4 * k);
        }
        // The stored fourth weight is replaced by the remainder. Weights of 0.5, 0.3 and 0 leave
        // 0.2 for the fourth index. A vertex without bones has three zeros, so its whole weight of
        // 1 falls on index 0 and it counts towards the box of matrix 0.
        weights[3] = 1.0f - (weights[0] + weights[1] + weights[2]);
        const float* p = &mesh.m_pPositions[size_t(v) * 4];
        for (int k = 0; k < 4; ++k) {
            // The remainder can fall slightly below zero through rounding, so values down to -1e-4
            // are tolerated. A weight below that, or a non-zero weight on an index outside the
            // matrices, makes the whole mesh unboundable. The negated range test also catches a
            // NaN index.
            if (weights[k] < -1e-4f || !(indices[k] >= 0.0f && indices[k] < float(kModelBoneMatrices))) {
                if (weights[k] != 0.0f)
                    mesh.m_bBoundable = false;
                continue;
            }
            if (weights[k] <= 0.0f)
                continue;
            std::array<float, 6>& box = mesh.m_vInfluenceBoxes[size_t(indices[k])];
            for (int a = 0; a < 3; ++a) {
                box[size_t(a)] = std::min(box[size_t(a)], p[a]);
                box[size_t(a) + 3] = std::max(box[size_t(a) + 3], p[a]);
            }
        }
    }
}

} // namespace

unsigned ModelImportFlags()
{
    return kModelImportFlags;
}

// Lays out one scene mesh as bytes without touching the graphics back end. Skipped drops this mesh
// alone and leaves out as it was. InvalidWeights makes BuildMeshes, and with it Read, fail for the
// whole model, and out is then partly filled and must not be used.
eModelMeshBuild BuildModelMeshData(const aiScene& scene, unsigned index, const wxString& fileName,
                                   TModelMeshData& out)
{
    const aiMesh* mesh = scene.mMeshes && index < scene.mNumMeshes ? scene.mMeshes[index] : nullptr;
    // A mesh with no faces or vertices is passed over silently, while the missing arrays checked
    // below are logged.
    if (!mesh || mesh->mNumFaces == 0 || mesh->mNumVertices == 0)
        return eModelMeshBuild::Skipped;
    const int number = static_cast<int>(index);
    if (!mesh->mVertices) {
        LogAt(eLogWarning, u"Mesh %i of model \"%s\" has no vertices and is not loaded.", number, fileName);
        return eModelMeshBuild::Skipped;
    }
    if (!mesh->mNormals) {
        LogAt(eLogWarning, u"Mesh %i of model \"%s\" has no normals and is not loaded.", number, fileName);
        return eModelMeshBuild::Skipped;
    }
    if (!mesh->mFaces) {
        LogAt(eLogWarning, u"Mesh %i of model \"%s\" has no polygon faces and is not loaded.", number, fileName);
        return eModelMeshBuild::Skipped;
    }

    const unsigned vertices = mesh->mNumVertices;
    out = TModelMeshData();
    out.material = static_cast<int>(mesh->mMaterialIndex);
    out.faceCount = static_cast<int>(mesh->mNumFaces);
    out.vertexCount = static_cast<int>(vertices);
    out.boneCount = static_cast<int>(mesh->mNumBones);
    // A separate copy of the positions, four floats per vertex with w as 1. ComputeInfluenceBoxes
    // reads it with the same step of four.
    out.positions.resize(size_t(vertices) * 4);
    for (unsigned v = 0; v < vertices; ++v) {
        out.positions[size_t(v) * 4 + 0] = mesh->mVertices[v].x;
        out.positions[size_t(v) * 4 + 1] = mesh->mVertices[v].y;
        out.positions[size_t(v) * 4 + 2] = mesh->mVertices[v].z;
        out.positions[size_t(v) * 4 + 3] = 1.0f;
    }

    // Up to four (bone, weight) influences per vertex, in bone order.
    std::vector<uint8_t> influenceCount(vertices, 0);
    // Slots that get no influence stay at bone 0 with weight 0.
    std::vector<float> boneIndex(size_t(vertices) * kMaxInfluences, 0.0f);
    std::vector<float> boneWeight(size_t(vertices) * kMaxInfluences, 0.0f);
    const bool hasBones = mesh->mNumBones > 0 && mesh->mBones;
    if (hasBones)
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            const aiBone* bone = mesh->mBones[b];
            if (!bone || !bone->mWeights)
                continue;
            for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                const unsigned v = bone->mWeights[w].mVertexId;
                // A weight for a vertex the mesh does not have is dropped, which keeps the writes
                // below within the arrays.
                if (v >= vertices)
                    continue;
                // A fifth influence has no slot. Checking before the write also keeps the count
                // from running into the next vertex's slots.
                if (influenceCount[v] == kMaxInfluences) {
                    LogAt(eLogWarning, u"Model \"%s\" has invalid bone weights and is not loaded.", fileName);
                    return eModelMeshBuild::InvalidWeights;
                }
                // The vertex's next free slot: vertex 5 with two influences so far uses 5 * 4 + 2
                // = 22, and its count becomes 3.
                const size_t slot = size_t(v) * kMaxInfluences + influenceCount[v]++;
                boneIndex[slot] = static_cast<float>(b);
                boneWeight[slot] = bone->mWeights[w].mWeight;
            }
        }

    const std::array<uint8_t, 4> materialColour = MaterialColourBytes(scene, *mesh);
    const aiColor4D* colours = mesh->mColors[0];
    const aiVector3D* uv = mesh->mTextureCoords[0];
    const aiVector3D* uv2 = mesh->mTextureCoords[1];
    out.secondUV = uv2 != nullptr;
    // Starting from zeros gives defined bytes for fields the mesh does not supply, such as missing
    // texture coordinates.
    out.vertices.assign(size_t(vertices) * kModelVertexStride, 0);
    for (unsigned v = 0; v < vertices; ++v) {
        uint8_t* at = &out.vertices[size_t(v) * kModelVertexStride];
        const aiVector3D& p = mesh->mVertices[v];
        const aiVector3D& n = mesh->mNormals[v];
        // These seven floats are written in one run, so the vertex layout must keep the normal
        // directly behind the four position floats, 16 bytes after the position starts.
        const float fields[] = {p.x, p.y, p.z, 1.0f, n.x, n.y, n.z};
        for (size_t i = 0; i < std::size(fields); ++i)
            PutModelFloat(at + kModelVertexPosition + 4 * i, fields[i]);
        if (colours) {
            at[kModelVertexColour + 0] = ModelColourByte(colours[v].r);
            at[kModelVertexColour + 1] = ModelColourByte(colours[v].g);
            at[kModelVertexColour + 2] = ModelColourByte(colours[v].b);
            at[kModelVertexColour + 3] = ModelColourByte(colours[v].a);
        } else {
            std::memcpy(at + kModelVertexColour, materialColour.data(), 4);
        }
        if (uv) {
            PutModelFloat(at + kModelVertexUV, uv[v].x);
            // The v coordinate is turned upside down and its sign is dropped: both 0.25 and -0.25
            // become 0.75.
            PutModelFloat(at + kModelVertexUV + 4, 1.0f - std::fabs(uv[v].y));
        }
        for (int k = 0; k < kMaxInfluences; ++k) {
            // Bone numbers are stored as floats, and ComputeInfluenceBoxes reads them back the
            // same way.
            PutModelFloat(at + kModelVertexBoneIndices + 4 * k, boneIndex[size_t(v) * kMaxInfluences + k]);
            PutModelFloat(at + kModelVertexBoneWeights + 4 * k, boneWeight[size_t(v) * kMaxInfluences + k]);
        }
        if (uv2) {
            PutModelFloat(at + kModelVertexUV2, uv2[v].x);
            PutModelFloat(at + kModelVertexUV2 + 4, 1.0f - std::fabs(uv2[v].y));
        }
    }

    // The first three indices of every face; a short face or an index past the vertices reads
    // vertex 0 rather than memory outside the buffers.
    out.indices.assign(size_t(mesh->mNumFaces) * 3, 0u);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        for (unsigned i = 0; i < 3 && i < face.mNumIndices && face.mIndices; ++i)
            out.indices[size_t(f) * 3 + i] = face.mIndices[i] < vertices ? face.mIndices[i] : 0u;
    }
    return eModelMeshBuild::Built;
}

TModelMesh::TModelMesh() = default;
TModelMesh::~TModelMesh() = default;

TModel::TModel()
{
    CreateQuadBuffers();
}

TModel::~TModel()
{
    // The handles and the animator go before the scene is released, because the animator was built
    // on that scene.
    m_vAnimations.clear();
    m_pAnimator.reset();
    if (m_pImportedScene)
        aiReleaseImport(m_pImportedScene);
    if (m_pPropertyStore)
        aiReleasePropertyStore(m_pPropertyStore);
    // The picture shows the output target: it goes first.
    m_pPicture.reset();
}

void TModel::CreateQuadBuffers()
{
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    if (!backEnd)
        return;
    const bool flip = backEnd->upsideDown;
    // Four corners of x, y, z, w, u, v that span the whole clip space. A back end that draws
    // upside down gets v swapped: the lower corners then have v 1 instead of 0.
    const float quad[24] = {-1.0f, -1.0f, 0.0f, 1.0f, 0.0f, flip ? 1.0f : 0.0f,
                            1.0f,  -1.0f, 0.0f, 1.0f, 1.0f, flip ? 1.0f : 0.0f,
                            1.0f,  1.0f,  0.0f, 1.0f, 1.0f, flip ? 0.0f : 1.0f,
                            -1.0f, 1.0f,  0.0f, 1.0f, 0.0f, flip ? 0.0f : 1.0f};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint32_t indices[6] = {1, 2, 0, 2, 3, 0};
    // The corners all lie at the origin with just u and v set, so this quad has no area until
    // positions are uploaded. Its buffer is the one made dynamic.
    const float shadow[24] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    // Kind 0 is used for vertex data and kind 1 for indices. A slot stays null when the back end
    // makes no buffer.
    const auto made = [&](std::unique_ptr<TBuffer>& slot, int kind, bool dynamic, const void* data,
                          int bytes) {
        slot.reset(backEnd->CreateBuffer(kind, dynamic, bytes));
        if (slot)
            slot->Upload(bytes, data);
    };
    made(m_pQuadBuffer, 0, false, quad, int(sizeof quad));
    made(m_pQuadIndexBuffer, 1, false, indices, int(sizeof indices));
    made(m_pShadowQuadBuffer, 0, true, shadow, int(sizeof shadow));
}

// Parses the file and keeps the scene for Read. m_bImported is set before anything can fail, which
// lets Read tell a failed import, which it logs, from one that was not tried, for which it quietly
// returns false.
bool TModel::Import(const wxString& fileName, const TZorObjRef& outfit)
{
    m_bImported = true;
    m_sFileName = fileName;
    m_rOutfit = outfit;
    m_pPicture = std::make_unique<TPictureIO>();

    TMemoryFile memory;
    if (!OpenMemoryFile(memory, fileName))
        return false;
    // This text stands for a file of zero bytes, for which the importer is not called.
    std::string error = "the file is empty";
    if (memory.GetSize() > 0)
        m_pImportedScene = ImportModelBytes(memory.GetData(), static_cast<size_t>(memory.GetSize()),
                                            kModelImportFlags, error);
    // The bytes are let go before the result is tested, so success and failure share this one
    // release.
    memory.Free();
    if (!m_pImportedScene) {
        LogAt(eLogWarning, u"Error loading model \"%s\" \"%s\".", fileName, FromUTF8(error));
        return false;
    }
    return true;
}

// Builds the drawable parts from the imported scene. Once it has succeeded, further calls return
// true at once. m_bRead is set near the end, so a failure on the way leaves the model unread.
bool TModel::Read()
{
    if (m_bRead)
        return true;
    if (!m_bImported)
        return false;
    if (!m_pImportedScene) {
        LogAt(eLogInfo, u"Error reading model \"%s\".", DisplayVirtualPath(m_sFileName));
        return false;
    }
    // This has to be set before LoadTextures, which decides by it whether textures get mipmaps.
    m_bMipmaps = true;
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    if (backEnd) {
        m_pOutputTarget.reset(backEnd->CreateFramebuffer());
        m_pOutputTarget->Create(false, false, false, kModelTargetSize, kModelTargetSize);
    }
    // Without a back end no target is made, so that case ends here as well.
    if (!m_pOutputTarget || !m_pOutputTarget->IsValid()) {
        LogAt(eLogWarning, u"Error setting up the main rendering buffer for model \"%s\".",
              DisplayVirtualPath(m_sFileName));
        return false;
    }
    // The picture shows the target through two layers: the render texture points to this wrapper,
    // and the wrapper points to the framebuffer. None of these pointers owns what it points to.
    m_pOutputTexture = std::make_unique<TModelTargetTexture>(m_pOutputTarget.get());
    m_outputRenderTexture.m_pTexture = m_pOutputTexture.get();
    m_outputRenderTexture.m_nWidth = kModelTargetSize;
    m_outputRenderTexture.m_nHeight = kModelTargetSize;
    m_outputRenderTexture.m_nBytesPerTexel = 4;
    m_pPicture->AttachTexture(&m_outputRenderTexture);

    ComputeBounds();
    m_iMeshCount = static_cast<int>(m_pImportedScene->mNumMeshes);
    if (!BuildMeshes())
        return false;
    // A model without animations has no animator, which is why SetCurrentAnimation tests the
    // pointer.
    if (m_pImportedScene->mAnimations && m_pImportedScene->mNumAnimations > 0)
        m_pAnimator = std::make_unique<TModelAnimator>(m_pImportedScene, 0);

    CreateSceneTarget();
    LoadTextures();

    m_pDiffuseShader.reset(backEnd->CreateShader());
    m_pDiffuseShader->Load("3d_diffuse.bin");
    if (!m_pDiffuseShader->IsValid()) {
        LogAt(eLogWarning, u"Error creating shader m_pDiffuseShader for model \"%s\".",
              DisplayVirtualPath(m_sFileName));
        return false;
    }
    m_bRead = true;
    LogAt(eLogInfo, u"Model \"%s\" loaded successfully.", DisplayVirtualPath(m_sFileName));
    Update(0);
    return true;
}

std::vector<wxString> TModel::GetAnimationNames() const
{
    std::vector<wxString> names;
    if (m_pImportedScene && m_pImportedScene->mAnimations)
        for (unsigned i = 0; i < m_pImportedScene->mNumAnimations; ++i) {
            const aiAnimation* animation = m_pImportedScene->mAnimations[i];
            // A null animation adds an empty name instead of being left out, so a name's position
            // in the list equals the animation's index.
            names.push_back(animation ? FromUTF8(std::string_view(animation->mName.data, animation->mName.length))
                                      : wxString());
        }
    return names;
}

// Null is returned for an index out of range and also for a mesh that was skipped while building,
// so callers must check even valid indices.
const TModelMesh* TModel::GetMesh(int index) const
{
    return index >= 0 && size_t(index) < m_vMeshes.size() ? m_vMeshes[size_t(index)].get() : nullptr;
}

// Widens the model's box by the vertices of the meshes that nodes refer to. Node transforms are
// not applied, so the box is in the meshes' own coordinates, and a mesh used by two nodes does not
// change the result.
void TModel::ComputeBounds()
{
    const aiScene& scene = *m_pImportedScene;
    std::vector<const aiNode*> pending;
    if (scene.mRootNode)
        pending.push_back(scene.mRootNode);
    // The tree is walked with an explicit stack, so a deeply nested scene does not use up the call
    // stack.
    while (!pending.empty()) {
        const aiNode* node = pending.back();
        pending.pop_back();
        for (unsigned i = 0; node->mMeshes && i < node->mNumMeshes; ++i) {
            const unsigned index = node->mMeshes[i];
            const aiMesh* mesh = scene.mMeshes && index < scene.mNumMeshes ? scene.mMeshes[index] : nullptr;
            if (!mesh || !mesh->mVertices)
                continue;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const float p[3] = {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z};
                for (int a = 0; a < 3; ++a) {
                    m_vBoundsMin[a] = std::min(m_vBoundsMin[a], p[a]);
                    m_vBoundsMax[a] = std::max(m_vBoundsMax[a], p[a]);
                }
            }
        }
        // Children in reverse so that the first child comes off the stack first.
        for (unsigned i = node->mNumChildren; i > 0; --i)
            if (node->mChildren && node->mChildren[i - 1])
                pending.push_back(node->mChildren[i - 1]);
    }
}

// Builds and uploads the meshes, and fails on the first one with invalid bone weights.
bool TModel::BuildMeshes()
{
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    m_vMeshes.clear();
    // One slot per scene mesh, so indices match the scene's. Slots of skipped meshes stay null.
    m_vMeshes.resize(size_t(m_iMeshCount));
    for (int i = 0; i < m_iMeshCount; ++i) {
        TModelMeshData data;
        const eModelMeshBuild result = BuildModelMeshData(*m_pImportedScene, unsigned(i), m_sFileName, data);
        if (result == eModelMeshBuild::InvalidWeights)
            return false;
        if (result == eModelMeshBuild::Skipped)
            continue;
        auto mesh = std::make_unique<TModelMesh>();
        // The positions must be moved before ComputeInfluenceBoxes runs, because it reads them
        // from the mesh and not from data.
        mesh->m_pPositions = std::move(data.positions);
        mesh->m_iMaterial = data.material;
        mesh->m_iFaceCount = data.faceCount;
        mesh->m_iVertexCount = data.vertexCount;
        mesh->m_iBoneCount = data.boneCount;
        mesh->m_bSecondUV = data.secondUV;
        ComputeInfluenceBoxes(data, *mesh);
        // Each index takes four bytes: 200 faces give 600 indices and 2400 bytes.
        const int indexBytes = static_cast<int>(data.indices.size() * sizeof(uint32_t));
        mesh->m_pIndexBuffer.reset(backEnd->CreateBuffer(1, false, indexBytes));
        mesh->m_pIndexBuffer->Upload(indexBytes, data.indices.data());
        const int vertexBytes = static_cast<int>(data.vertices.size());
        mesh->m_pVertexBuffer.reset(backEnd->CreateBuffer(0, false, vertexBytes));
        mesh->m_pVertexBuffer->Upload(vertexBytes, static_cast<const void*>(data.vertices.data()));
        m_vMeshes[size_t(i)] = std::move(mesh);
    }
    return true;
}

void TModel::LoadTextures()
{
    // Having more paths than materials is a mismatch, and then neither list is loaded. Fewer paths
    // are accepted, and the second list is not compared.
    if (m_vTexturePaths.size() > m_pImportedScene->mNumMaterials) {
        LogAt(eLogWarning, u"The number of textures in the KRO file and the model file \"%s\" differ.",
              DisplayVirtualPath(m_sFileName));
        return;
    }
    LoadTextureList(m_vTexturePaths, m_vTextures);
    LoadTextureList(m_vSecondTexturePaths, m_vSecondTextures);
}

void TModel::CreateSceneTarget()
{
    if (TGraphicsSubSystem* backEnd = GetGraphicsSubSystem()) {
        m_pSceneTarget.reset(backEnd->CreateFramebuffer());
        m_pSceneTarget->CreateMultisampled(true, true, kModelTargetSize, kModelTargetSize);
    }
}

// Fills both path lists with one entry per material, in material order, so that entry i of each
// list belongs to material i.
void TModel::ReadMaterialTexturePaths()
{
    m_vTexturePaths.clear();
    m_vSecondTexturePaths.clear();
    if (!m_pImportedScene || !m_pImportedScene->mMaterials)
        return;
    // The path of the material's first texture of a type, empty without one.
    const auto texturePath = [this](const aiMaterial* material, aiTextureType type) {
        aiString name;
        if (!material || aiGetMaterialTexture(material, type, 0, &name, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr) != aiReturn_SUCCESS)
            return TUTF8String();
        const wxString composed = ComposeTexturePath(m_sFileName, std::string(name.data, name.length).c_str());
        return TUTF8String(TUTF8String(composed).ToPath());
    };
    for (unsigned i = 0; i < m_pImportedScene->mNumMaterials; ++i) {
        const aiMaterial* material = m_pImportedScene->mMaterials[i];
        m_vTexturePaths.push_back(texturePath(material, aiTextureType_DIFFUSE));
        // The second texture is taken from the material's normals slot.
        m_vSecondTexturePaths.push_back(texturePath(material, aiTextureType_NORMALS));
    }
}

// Appends one entry per path. A picture that cannot be used adds an empty texture, so the later
// ones keep the index of their material.
void TModel::LoadTextureList(const std::vector<TUTF8String>& paths, std::vector<TModelTexture>& textures)
{
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    for (const TUTF8String& path : paths) {
        TPictureIO picture;
        // A failed load and missing data both become 0 bytes, so one test below rejects them
        // together with pixel sizes other than 3 and 4.
        const int bytes = picture.Load(path.ToPath(), 2) && picture.GetData() ? picture.GetBytesPerPixel() : 0;
        if (bytes != 3 && bytes != 4) {
            LogAt(eLogWarning, u"The texture file \"%s\" of model \"%s\" was not found.", path.ToString(),
                  m_sFileName);
            textures.emplace_back();
            continue;
        }
        // Rows top first, R, G, B(, A) order, without padding, as the texture takes them.
        const int width = picture.GetBufferWidth();
        const int height = picture.GetBufferHeight();
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bytes));
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = picture.GetRow(y);
            uint8_t* to = &pixels[size_t(y) * size_t(width) * size_t(bytes)];
            // A row the picture does not give stays zero, which is black.
            if (row)
                std::memcpy(to, row, size_t(width) * size_t(bytes));
            // Swaps the first and third byte of each pixel, turning B, G, R into R, G, B. Green,
            // and alpha if present, stay in place.
            if (!picture.IsRGBOrder())
                for (int x = 0; x < width; ++x)
                    std::swap(to[size_t(x) * size_t(bytes)], to[size_t(x) * size_t(bytes) + 2]);
        }
        std::unique_ptr<TTexture> texture(backEnd->CreateTexture());
        texture->Create(false, false, m_bMipmaps, false, bytes, width, height);
        texture->Upload(pixels.data());
        // Mipmaps are derived from the full-size image, so this must follow the upload.
        if (m_bMipmaps) {
            texture->SetMipmapFilter(false);
            texture->GenerateMipmaps();
        }
        textures.push_back(std::move(texture));
    }
}

// Returns the one handle for this index, creating it on first use. Each call adds a reference to
// the handle and a user to the model, and must be matched by one ReleaseAnimation, which takes
// both back.
TCachedModelAnimation* TModel::GetAnimation(int index)
{
    TCachedModelAnimation* handle = nullptr;
    for (const auto& listed : m_vAnimations)
        if (listed->GetIndex() == index) {
            handle = listed.get();
            break;
        }
    // An index the scene lacks makes one handle of index -1 per asked index.
    if (!handle) {
        m_vAnimations.push_back(std::make_unique<TCachedModelAnimation>(this, index));
        handle = m_vAnimations.back().get();
    }
    handle->AddRef();
    AddUser();
    return handle;
}

// Hands the handles over to the caller and leaves the list empty. ReleaseAnimation no longer finds
// a handle taken this way and leaves its counts alone.
std::vector<std::unique_ptr<TCachedModelAnimation>> TModel::TakeAnimations()
{
    return std::move(m_vAnimations);
}

// Undoes one GetAnimation and returns the number of users left. A handle that is not in the list
// changes nothing.
int TModel::ReleaseAnimation(TCachedModelAnimation* handle)
{
    const auto listed = std::find_if(m_vAnimations.begin(), m_vAnimations.end(),
                                     [handle](const auto& entry) { return entry.get() == handle; });
    if (listed == m_vAnimations.end())
        return m_iUsers;
    // The last release destroys the handle, so the caller must not use the pointer after this
    // call.
    if ((*listed)->Release() <= 0)
        m_vAnimations.erase(listed);
    return RemoveUser();
}

void TModel::SetCurrentAnimation(int index)
{
    if (index == m_iCurrentAnimation)
        return;
    // The index is remembered even if the scene has no such animation. The animator is then not
    // told and keeps its previous selection.
    m_iCurrentAnimation = index;
    if (m_pImportedScene && index >= 0 && unsigned(index) < m_pImportedScene->mNumAnimations && m_pAnimator)
        m_pAnimator->SelectAnimation(index);
}
