// Drawing a model into its own target: colour passes with the diffuse or toon program, a blob or
// projected shadow, screen-space occlusion and an outline, composed in the multisampled scene
// target and resolved into the output target; and where the picture sits on screen.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <assimp/scene.h>

#include "baselib/log.h"
#include "baselib/virtualpath.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsSubSystem.h"
#include "qjcommon/geometry.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelAnimator.h"
#include "qjcommon/models/modelCamera.h"

namespace {

// The kind decides in DrawMesh which vertex attributes are declared: texture coordinates and
// colours belong to the colour pass alone.
enum eModelPass : int { eModelPassNormal = 1, eModelPassGeometry = 2, eModelPassColour = 3 };
enum eModelBlend : int { eModelBlendReplaceEmpty, eModelBlendPremultipliedOver, eModelBlendAlphaOver };

constexpr float kModelTexel = 1.0f / 1024.0f;
// Added on each of the four sides of the screen rectangle, so a width or height grows by twice
// this value.
constexpr int kModelScreenMargin = 25;

// Returns the product by value so that calls can be nested; the right-hand factor acts on a point
// first, as in projection * view * model.
TMatrix4 ModelProduct(const TMatrix4& a, const TMatrix4& b)
{
    TMatrix4 out;
    TMatrix4::Multiply(out, a, b);
    return out;
}

/// m applied to the column (x, y, z, w) in the column-major reading.
void ModelTransformPoint(const TMatrix4& m, const float in[4], float out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r] * in[0] + m.m[4 + r] * in[1] + m.m[8 + r] * in[2] + m.m[12 + r] * in[3];
}

} // namespace

// Bounds are left, top, right, bottom as fractions of the picture with y pointing up, and t is the
// model origin's x fraction. For a 200 x 200 picture at 0, 0 with t 0.5 and bounds 0.25, 0.75,
// 0.75, 0.25, left is 50 - 25 = 25 and width is 100 + 50 = 150; top and height come out the same.
wxRect ModelScreenRect(const wxRect& picture, float t, const float bounds[4])
{
    const float dx = bounds[2] - bounds[0];
    const float dy = bounds[1] - bounds[3];
    const float w = static_cast<float>(picture.width);
    const float h = static_cast<float>(picture.height);
    // Bounds of a far-off model can be huge or not numbers: each product is clamped to the int
    // range, and the sums are taken in 64 bits, so that none of them can overflow.
    const auto part = [](float value) { return int64_t{TruncateToInt(value)}; };
    // The origin divides the width in the ratio t, so the left edge lies dx * t before it.
    int64_t left = picture.x + part(w * (t - dx * t)) - kModelScreenMargin;
    int64_t width = part(w * dx + 0.5f) + 2 * kModelScreenMargin;
    int64_t top = picture.y + part(h * (1.0f - bounds[1])) - kModelScreenMargin;
    int64_t height = part(h * dy + 0.5f) + 2 * kModelScreenMargin;
    const int64_t right = int64_t{picture.x} + picture.width;
    const int64_t bottom = int64_t{picture.y} + picture.height;
    // A rectangle that leaves the picture or exceeds the target size falls back to the picture's
    // full extent. The two axes are decided separately, so one may fall back while the other keeps
    // its tight range.
    if (left < picture.x || left > right || width > kModelTargetSize || left + width > right) {
        left = picture.x;
        width = picture.width;
    }
    if (top < picture.y || top > bottom || height > kModelTargetSize || top + height > bottom) {
        top = picture.y;
        height = picture.height;
    }
    const auto fit = [](int64_t value) { return TruncateToInt(double(value)); };
    return wxRect(fit(left), fit(top), fit(width), fit(height));
}

void TModel::SetBlend(int mode)
{
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    switch (mode) {
    case eModelBlendReplaceEmpty:
        // The source is weighted with 1 - target alpha and the target with its own alpha: a
        // cleared texel takes the source unchanged, and a texel of alpha 1 keeps what it has.
        backEnd->SetBlendFunc(eBlendInvDestAlpha, eBlendDestAlpha, eBlendAlphaAsColor, eBlendAlphaAsColor);
        break;
    case eModelBlendPremultipliedOver:
        // For sources whose colour is already multiplied by their alpha, so the colour is added
        // without weighting it again.
        backEnd->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendAlphaAsColor, eBlendAlphaAsColor);
        break;
    // Ordinary alpha blending, also used for an unknown mode. Draw goes back to it after its
    // effect passes, so later drawing does not inherit their blending.
    default:
        backEnd->SetBlendFunc(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendAlphaAsColor, eBlendAlphaAsColor);
        break;
    }
}

// The order matters throughout: the pose is set before DrawNode asks for bone matrices, and
// DrawNode both fills the normal and effect targets and measures the drawn region, which the
// full-target passes in DrawQuad then rely on. Shadow, occlusion and outline are laid over the
// scene target in that order before it is copied to the output.
void TModel::Draw(int timeMs, double speed, int* frame)
{
    if (!m_bImported)
        return;
    if (!m_bRead) {
        LogAt(eLogInfo, u"Draw error: The model \"%s\" has not yet been read.",
              DisplayVirtualPath(m_sFileName));
        return;
    }
    // A window that is gone sees no model: its shaders are not even compiled for it.
    if (IsDrawingWindowGone())
        return;
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    // Checked before a target is bound or a state is set, so leaving here needs no restoring.
    if (!backEnd || !m_pCamera || !m_pLight || !Usable(m_pDiffuseShader) || !m_pSceneTarget)
        return;
    // A model made before the back end was installed makes its quads now.
    if (!m_pQuadBuffer || !m_pQuadIndexBuffer || !m_pShadowQuadBuffer)
        CreateQuadBuffers();
    // Missing quad buffers switch off shadows, occlusion and outline, while the model itself is
    // still drawn.
    const bool quads = m_pQuadBuffer && m_pQuadIndexBuffer && m_pShadowQuadBuffer;
    if (m_pAnimator) {
        const unsigned key = m_pAnimator->Animate(timeMs, speed);
        if (frame)
            *frame = static_cast<int>(key);
    }
    backEnd->SetCulling(true);
    backEnd->SetDepthTest(true);

    // A feature draws only with every program, texture and buffer it needs.
    TShader* main = m_bToonShading && Usable(m_pToonShader) && m_pToonTexture ? m_pToonShader.get()
                                                                                : m_pDiffuseShader.get();
    const bool projection = quads && m_eShadowMode == eModelShadowProjection &&
                            Usable(m_pProjectionShadowShader) && Usable(m_pGeometryOnlyShader) &&
                            m_pEffectTarget;
    const bool blob = quads && m_eShadowMode == eModelShadowBlob && Usable(m_pBlobShadowShader);
    const bool normalsReady = quads && Usable(m_pNormalShader) && m_pNormalTarget && m_pEffectTarget;
    const bool occlusion = m_bAmbientOcclusion && normalsReady && Usable(m_pAmbientOcclusionShader) &&
                           Usable(m_pHorizontalBlurShader) && Usable(m_pVerticalBlurShader) &&
                           m_pRandomNormalTexture && m_pBlurTarget;
    // The first five outline passes need no dilation: a setting of 8 gives 3 rounds, and 5 or less
    // gives none, in which case the blur target is not required either.
    const int dilations = m_iOutlinePasses - 5;
    const bool outline = m_bOutline && normalsReady && Usable(m_pEdgeDetectionShader) && Usable(m_pBlurShader) &&
                         Usable(m_pDilationShader) && (dilations <= 0 || m_pBlurTarget);
    // Occlusion and edge detection both read the depth of the normal target, so one normal pass
    // serves the two.
    const bool normals = occlusion || outline;

    const TMatrix4 projectionMatrix = m_pCamera->GetProjection();
    const TMatrix4 mvp = ModelProduct(ModelProduct(projectionMatrix, m_pCamera->GetView()), m_mModel);
    m_mDrawMVP = mvp;
    // An inside-out region, with the minimum at the far edge and the maximum at 0, so the first
    // point added replaces both. Left like this, it makes DrawQuad draw nothing.
    m_aDrawn[0] = m_aDrawn[1] = float(kModelTargetSize);
    m_aDrawn[2] = m_aDrawn[3] = 0.0f;
    m_bDrawnAll = false;
    if (projection) {
        // The shadow is seen from below, looking along y to the origin; that is why z is the up
        // vector here. A camera height of 0 puts this eye at y = -2.
        const TMatrix4 shadowView = TMatrix4::LookAt(TVector3(0.0f, -m_pCamera->GetHeight() - 2.0f, 0.0f),
                                                     TVector3(0.0f, 0.0f, 0.0f), TVector3(0.0f, 0.0f, 1.0f));
        m_pGeometryOnlyShader->SetMatrix4("modelMatrix", m_mModel);
        m_pGeometryOnlyShader->SetMatrix4("modelViewProjectionMatrix",
                                          ModelProduct(ModelProduct(projectionMatrix, shadowView), m_mModel));
    }
    if (normals) {
        m_pNormalShader->SetMatrix4("modelMatrix", m_mModel);
        m_pNormalShader->SetMatrix4("modelViewProjectionMatrix", mvp);
    }
    main->Use();
    main->SetMatrix4("modelMatrix", m_mModel);
    main->SetMatrix4("modelViewProjectionMatrix", mvp);
    main->SetVec3("lightPosition", m_pLight->GetPosition());
    main->SetVec4("lightAmbientColor", m_pLight->GetAmbientColor());
    main->SetVec4("lightDiffuseColor", m_pLight->GetDiffuseColor());

    // Put back at the end; null stands for the default framebuffer.
    TFramebuffer* remembered = backEnd->GetCurrentFramebuffer();
    // The output is cleared up front, so it holds no earlier picture if the copy at the end is
    // skipped because the window went away.
    m_pOutputTarget->BindAsTarget();
    backEnd->Clear(false);
    m_pSceneTarget->BindAsTarget();
    backEnd->Clear(true);
    if (projection) {
        m_pEffectTarget->BindAsTarget();
        backEnd->Clear(true);
    }
    if (normals) {
        m_pNormalTarget->BindAsTarget();
        backEnd->Clear(true);
    }
    if (m_pImportedScene->mRootNode)
        DrawNode(m_pImportedScene->mRootNode, projection, normals, main);

    if (blob) {
        m_pSceneTarget->BindAsTarget();
        // With culling off the quad shows from both sides, so the shadow does not depend on which
        // side the camera is on. The depth test stays on, unlike in DrawQuad.
        backEnd->SetCulling(false);
        m_pBlobShadowShader->Use();
        m_pBlobShadowShader->SetMatrix4("modelViewProjectionMatrix", mvp);
        m_pBlobShadowShader->SetFloat("shadowVisibility", m_fShadowVisibility);
        m_pBlobShadowShader->SetFloat("shadowDistance", m_fShadowDistance);
        DrawShadowQuad();
        backEnd->SetCulling(true);
    }
    if (projection) {
        m_pSceneTarget->BindAsTarget();
        backEnd->SetCulling(false);
        m_pProjectionShadowShader->Use();
        m_pEffectTarget->BindTexture(0);
        m_pProjectionShadowShader->SetInt("_texture", 0);
        // The shadow texture was itself drawn with m_mModel, so the quad is first turned about y
        // by the opposite of m_fRotation.
        TMatrix4 quad = ModelProduct(m_mModel, [this] {
            TMatrix4 r(1.0f);
            r.m[0] = std::cos(-m_fRotation);
            r.m[8] = std::sin(-m_fRotation);
            r.m[2] = -std::sin(-m_fRotation);
            r.m[10] = std::cos(-m_fRotation);
            return r;
        }());
        TMatrix4 scale(1.0f);
        // Scales x and z but not y; m_fScale must not be 0. A value of 0.5 gives a factor of 4.
        scale.m[0] = scale.m[10] = 2.0f / m_fScale;
        quad = ModelProduct(quad, scale);
        m_pProjectionShadowShader->SetMatrix4("modelViewProjectionMatrix",
                                              ModelProduct(ModelProduct(projectionMatrix, m_pCamera->GetView()), quad));
        m_pProjectionShadowShader->SetFloat("shadowVisibility", m_fShadowVisibility);
        m_pProjectionShadowShader->SetFloat("shadowDistance", m_fShadowDistance);
        DrawShadowQuad();
        backEnd->SetCulling(true);
    }
    if (occlusion) {
        m_pEffectTarget->BindAsTarget();
        // The occlusion pass blends with eModelBlendReplaceEmpty, which writes fully just where
        // the alpha is 0, so the clear colour has to be transparent.
        backEnd->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        backEnd->Clear(false);
        m_pAmbientOcclusionShader->Use();
        m_pRandomNormalTexture->Bind(1);
        m_pAmbientOcclusionShader->SetInt("randomNormalTexture", 1);
        m_pAmbientOcclusionShader->SetFloat("strength", m_fOcclusionStrength);
        SetBlend(eModelBlendReplaceEmpty);
        // Depth goes to unit 0, beside the random normals on unit 1. DrawQuad receives null as its
        // texture so that it leaves this binding alone.
        m_pNormalTarget->BindDepthTexture(0);
        DrawQuad(m_pAmbientOcclusionShader.get(), nullptr);

        // The blur is split in two: horizontally from the effect into the blur target, still with
        // the replacing blend, then vertically from there straight over the scene.
        m_pBlurTarget->BindAsTarget();
        backEnd->Clear(false);
        m_pEffectTarget->BindTexture(0);
        DrawQuad(m_pHorizontalBlurShader.get(), nullptr);

        SetBlend(eModelBlendPremultipliedOver);
        m_pSceneTarget->BindAsTarget();
        m_pBlurTarget->BindTexture(0);
        DrawQuad(m_pVerticalBlurShader.get(), nullptr);
        SetBlend(eModelBlendAlphaOver);
    }
    if (outline) {
        m_pEffectTarget->BindAsTarget();
        backEnd->Clear(false);
        // The occlusion blur may have left its picture in the blur target, and the replacing blend
        // would keep it, so the target is emptied before the dilation rounds. The effect target
        // must then be bound again for the edge pass.
        if (dilations > 0) {
            m_pBlurTarget->BindAsTarget();
            backEnd->Clear(false);
            m_pEffectTarget->BindAsTarget();
        }
        m_pEdgeDetectionShader->SetFloat("size", 1024.0f);
        m_pEdgeDetectionShader->SetFloat("offset", kModelTexel);
        m_pEdgeDetectionShader->SetFloat("threshold", m_fEdgeThreshold);
        m_pEdgeDetectionShader->SetVec4("contourColor", m_cOutlineColor);
        SetBlend(eModelBlendReplaceEmpty);
        m_pNormalTarget->BindDepthTexture(0);
        DrawQuad(m_pEdgeDetectionShader.get(), nullptr);
        SetBlend(eModelBlendAlphaOver);
        // Follows the target that holds the newest result, because the number of rounds decides
        // which of the two it is.
        TFramebuffer* last = m_pEffectTarget.get();
        // The two targets swap roles each round: odd rounds go from effect to blur, even ones
        // back, so 3 rounds end in the blur target. A destination is not cleared in between; the
        // replacing blend keeps its opaque texels and fills the empty ones.
        for (int k = 1; k <= dilations; ++k) {
            TFramebuffer* source = k % 2 ? m_pEffectTarget.get() : m_pBlurTarget.get();
            TFramebuffer* destination = k % 2 ? m_pBlurTarget.get() : m_pEffectTarget.get();
            destination->BindAsTarget();
            m_pDilationShader->SetFloat("size", 1024.0f);
            m_pDilationShader->SetFloat("offset", kModelTexel);
            SetBlend(eModelBlendReplaceEmpty);
            source->BindTexture(0);
            DrawQuad(m_pDilationShader.get(), nullptr);
            SetBlend(eModelBlendAlphaOver);
            last = destination;
        }
        m_pSceneTarget->BindAsTarget();
        SetBlend(eModelBlendPremultipliedOver);
        last->BindTexture(0);
        DrawQuad(m_pBlurShader.get(), nullptr);
        SetBlend(eModelBlendAlphaOver);
    }

    // The copy and the mipmaps make a software renderer carry out every draw above (and compile
    // their programs): each is asked for the window first.
    if (DrawingWindowStillThere())
        m_pSceneTarget->BlitTo(m_pOutputTarget.get());
    if (remembered)
        remembered->BindAsTarget();
    else
        backEnd->BindDefaultFramebuffer();
    // The mipmaps are derived from the output's content, so this has to come after the copy.
    if (m_bMipmaps && DrawingWindowStillThere())
        m_pOutputTarget->GenerateMipmaps();
    // Both were switched on at the start of Draw and are left off for whatever is drawn next.
    backEnd->SetCulling(false);
    backEnd->SetDepthTest(false);
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->SetViewOffset(0.0f, 0.0f);
}

// Walks the node tree depth first and draws each usable mesh into all active targets with one and
// the same bone array, so shadow, normals and colour show the same pose.
void TModel::DrawNode(const aiNode* node, bool projection, bool normals, TShader* main)
{
    std::vector<float> bones(size_t(kModelBoneMatrices) * 16);
    for (unsigned j = 0; node->mMeshes && j < node->mNumMeshes; ++j) {
        const unsigned index = node->mMeshes[j];
        // DrawMesh indexes m_vMeshes without a test of its own, so indices out of range and meshes
        // that were not built must be dropped here.
        if (index >= m_pImportedScene->mNumMeshes || !GetMesh(int(index)))
            continue;
        // Every slot starts as the identity (step 5 walks the diagonal 0, 5, 10, 15), so a mesh
        // without bones, or without an animator, is drawn untransformed and nothing remains from
        // the mesh before.
        std::fill(bones.begin(), bones.end(), 0.0f);
        for (int b = 0; b < kModelBoneMatrices; ++b)
            for (int i = 0; i < 4; ++i)
                bones[size_t(b) * 16 + size_t(i) * 5] = 1.0f;
        const aiMesh* mesh = m_pImportedScene->mMeshes[index];
        if (mesh->mNumBones > 0 && m_pAnimator) {
            // The animator expects the slot j within the node, not the scene's mesh index. The
            // list is overwritten by the next such call, so it is copied into bones right away.
            const std::vector<aiMatrix4x4>& matrices = m_pAnimator->GetMeshBoneMatrices(node, j);
            // An invalid slot yields the previous list; a different length shows that it does not
            // belong to this mesh.
            if (matrices.size() != mesh->mNumBones)
                continue;
            // Row-major bone matrices become the column-major array of the programs.
            for (size_t b = 0; b < matrices.size() && b < size_t(kModelBoneMatrices); ++b)
                for (unsigned r = 0; r < 4; ++r)
                    for (unsigned c = 0; c < 4; ++c)
                        bones[b * 16 + c * 4 + r] = matrices[b][r][c];
        }
        if (projection) {
            m_pGeometryOnlyShader->SetMatrix4Array("boneMatrices", kModelBoneMatrices, bones.data());
            m_pEffectTarget->BindAsTarget();
            DrawMesh(index, eModelPassGeometry, m_pGeometryOnlyShader.get());
        }
        if (normals) {
            m_pNormalShader->SetMatrix4Array("boneMatrices", kModelBoneMatrices, bones.data());
            m_pNormalTarget->BindAsTarget();
            DrawMesh(index, eModelPassNormal, m_pNormalShader.get());
        }
        main->SetMatrix4Array("boneMatrices", kModelBoneMatrices, bones.data());
        m_pSceneTarget->BindAsTarget();
        DrawMesh(index, eModelPassColour, main);
        // Measured with the bones just used for drawing, so the region fits the posed mesh.
        AddDrawnMesh(*GetMesh(int(index)), bones);
    }
    for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i)
        if (node->mChildren[i])
            DrawNode(node->mChildren[i], projection, normals, main);
}

void TModel::DrawMesh(unsigned index, int kind, TShader* program)
{
    // Each pass's first draw compiles its program, which costs a software renderer long: a window
    // destroyed meanwhile is asked after before the next one.
    if (!DrawingWindowStillThere())
        return;
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    const TModelMesh& mesh = *m_vMeshes[index];
    program->Use();
    if (kind == eModelPassColour && program == m_pToonShader.get() && m_pToonTexture) {
        m_pToonTexture->Bind(1);
        program->SetInt("toonTexture", 1);
    }
    mesh.m_pVertexBuffer->Bind();
    // Attribute locations belong to a program, so they are looked up anew for each draw. The last
    // argument is the size of one component in bytes: 1 for the colour, 4 for the others.
    const auto declare = [&](const char* name, int components, int offset, int bytes) {
        backEnd->SetVertexAttribute(program->GetAttributeLocation(name), components, kModelVertexStride, offset, bytes);
    };
    declare("inPosition", 4, kModelVertexPosition, 4);
    declare("inNormal", 3, kModelVertexNormal, 4);
    declare("inBoneWeights", 4, kModelVertexBoneWeights, 4);
    declare("inBoneIndices", 4, kModelVertexBoneIndices, 4);
    if (kind == eModelPassColour) {
        // A negative material turns into a huge size_t, fails the range test and ends up with
        // vertex colours.
        const size_t material = size_t(mesh.m_iMaterial);
        TTexture* texture = material < m_vTextures.size() ? m_vTextures[material].get() : nullptr;
        if (texture) {
            declare("inTexCoord", 2, kModelVertexUV, 4);
            TTexture* second = material < m_vSecondTextures.size() ? m_vSecondTextures[material].get() : nullptr;
            // The second layer needs both a second coordinate set in the mesh and a texture for
            // the material. The flag is written in either case because a program keeps its uniform
            // from the previous mesh.
            if (mesh.m_bSecondUV && second) {
                declare("inTexCoord2", 2, kModelVertexUV2, 4);
                second->Bind(1);
                program->SetInt("texture2", 1);
                program->SetInt("useTexture2", 1);
            } else {
                program->SetInt("useTexture2", 0);
            }
            texture->Bind(0);
            program->SetInt("_texture", 0);
            program->SetInt("useTexture", 1);
        } else {
            declare("inColor", 4, kModelVertexColour, 1);
            program->SetInt("useTexture", 0);
        }
    }
    mesh.m_pIndexBuffer->Bind();
    // Each face is a triangle, so it takes three indices.
    backEnd->DrawIndexedTriangles(0, mesh.m_iFaceCount * 3);
}

// Runs a program over the target that is bound, limited to the region the model covers. A null
// texture means that the caller has already bound its input to unit 0.
void TModel::DrawQuad(TShader* program, TTexture* texture)
{
    if (!DrawingWindowStillThere())
        return;
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    backEnd->SetCulling(false);
    backEnd->SetDepthTest(false);
    program->Use();
    if (texture)
        texture->Bind(0);
    program->SetInt("_texture", 0);
    m_pQuadBuffer->Bind();
    // A quad vertex is 24 bytes: four position floats, then two texture coordinates at byte 16.
    backEnd->SetVertexAttribute(program->GetAttributeLocation("inPosition"), 4, 24, 0, 4);
    backEnd->SetVertexAttribute(program->GetAttributeLocation("inTexCoord"), 2, 24, 16, 4);
    m_pQuadIndexBuffer->Bind();
    // Outside the drawn geometry (grown by what blurs and dilations reach) every pass leaves
    // the targets as cleared, so the work is kept to that region.
    const int margin = std::max(m_iOutlinePasses - 5, 0) + 12;
    // Clamped while still a float, since converting a value beyond the int range would be
    // undefined.
    const auto texel = [](float v) { return int(std::clamp(v, 0.0f, float(kModelTargetSize))); };
    // With 8 outline passes the margin is 3 + 12 = 15, so a drawn range of 300 to 500 becomes 285
    // to 515, cut at the target's edges.
    const int x0 = std::max(texel(m_aDrawn[0]) - margin, 0), y0 = std::max(texel(m_aDrawn[1]) - margin, 0);
    const int x1 = std::min(texel(m_aDrawn[2]) + margin, kModelTargetSize);
    const int y1 = std::min(texel(m_aDrawn[3]) + margin, kModelTargetSize);
    const bool region = !m_bDrawnAll && x1 > x0 && y1 > y0;
    // An upside-down back end counts rows from the other edge, so the lower bound becomes the
    // target size minus y1.
    if (region)
        backEnd->EnableScissor(x0, backEnd->upsideDown ? kModelTargetSize - y1 : y0, x1 - x0, y1 - y0);
    if (m_bDrawnAll || region)
        backEnd->DrawIndexedTriangles(0, 6);
    if (region)
        backEnd->DisableScissor();
    // Put back on because Draw expects both between passes, for example when the next step is
    // another quad.
    backEnd->SetCulling(true);
    backEnd->SetDepthTest(true);
}

// Grows the drawn region by projecting the corners of each bone's influence box with that bone's
// matrix. This costs eight points per bone rather than one per vertex. Once m_bDrawnAll is set,
// the region no longer matters and later meshes return at once.
void TModel::AddDrawnMesh(const TModelMesh& mesh, const std::vector<float>& bones)
{
    if (m_bDrawnAll)
        return;
    if (!mesh.m_bBoundable) {
        m_bDrawnAll = true;
        return;
    }
    for (size_t b = 0; b < mesh.m_vInfluenceBoxes.size(); ++b) {
        const std::array<float, 6>& box = mesh.m_vInfluenceBoxes[b];
        // A minimum above the maximum marks an empty box, which has nothing to add.
        if (box[0] > box[3])
            continue;
        TMatrix4 bone;
        std::memcpy(bone.m, &bones[b * 16], sizeof bone.m);
        const TMatrix4 m = ModelProduct(m_mDrawMVP, bone);
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of corner choose minimum or maximum for x, y and z: corner 5 is
            // maximum x, minimum y, maximum z.
            const float q[4] = {box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2], 1.0f};
            float p[4];
            ModelTransformPoint(m, q, p);
            // A corner at or behind the eye has no usable projection, so the whole target counts
            // as drawn. The negated test catches NaN as well.
            if (!(p[3] > 1e-6f)) {
                m_bDrawnAll = true;
                return;
            }
            // Maps -1..1 to 0..kModelTargetSize, so 0 lands in the middle.
            const float x = (p[0] / p[3] + 1.0f) * 0.5f * kModelTargetSize;
            const float y = (p[1] / p[3] + 1.0f) * 0.5f * kModelTargetSize;
            m_aDrawn[0] = std::min(m_aDrawn[0], x);
            m_aDrawn[1] = std::min(m_aDrawn[1], y);
            // The upper bounds are rounded up to include a partly covered texel; the lower ones
            // are cut down later by the int conversion in DrawQuad.
            m_aDrawn[2] = std::max(m_aDrawn[2], std::ceil(x));
            m_aDrawn[3] = std::max(m_aDrawn[3], std::ceil(y));
        }
    }
}

// The caller must have selected the program and set its uniforms; this adds just the buffers and
// attributes. The program is chosen again from m_eShadowMode because attribute locations differ
// between the two.
void TModel::DrawShadowQuad()
{
    if (!DrawingWindowStillThere())
        return;
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    TShader* program = m_eShadowMode == eModelShadowBlob ? m_pBlobShadowShader.get() : m_pProjectionShadowShader.get();
    m_pShadowQuadBuffer->Bind();
    backEnd->SetVertexAttribute(program->GetAttributeLocation("inPosition"), 4, 24, 0, 4);
    backEnd->SetVertexAttribute(program->GetAttributeLocation("inTexCoord"), 2, 24, 16, 4);
    m_pQuadIndexBuffer->Bind();
    backEnd->DrawIndexedTriangles(0, 6);
}

wxPoint TModel::GetOriginPosition() const
{
    // Without a camera there is nothing to project with, so the middle of the target is returned.
    if (!m_pCamera)
        return wxPoint(kModelTargetSize / 2, kModelTargetSize / 2);
    TMatrix4 m = ModelProduct(ModelProduct(m_pCamera->GetProjection(), m_pCamera->GetView()), m_mModel);
    const TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    // The camera's projection already mirrors y on such a back end; this second flip cancels it,
    // so the point is the same on either kind.
    if (backEnd && backEnd->upsideDown) {
        TMatrix4 flip(1.0f);
        flip.m[5] = -1.0f;
        m = ModelProduct(flip, m);
    }
    const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float p[4];
    ModelTransformPoint(m, origin, p);
    // Truncated and held to the int range: an outfit's scale factor may put the origin anywhere.
    return wxPoint(TruncateToInt((p[0] / p[3] + 1.0f) * 0.5f * kModelTargetSize),
                   TruncateToInt((p[1] / p[3] + 1.0f) * 0.5f * kModelTargetSize));
}

// Projects every stored vertex position, without bone matrices, so the bounds describe the unposed
// model. They depend on the camera and m_mModel and go stale when either changes.
void TModel::UpdatePictureBounds()
{
    // Starts inside out (left 1, right 0, top 0, bottom 1), so points within the picture pull the
    // edges to themselves.
    m_aPictureBounds[0] = 1.0f;
    m_aPictureBounds[1] = 0.0f;
    m_aPictureBounds[2] = 0.0f;
    m_aPictureBounds[3] = 1.0f;
    if (!m_pCamera)
        return;
    const TMatrix4 m = ModelProduct(ModelProduct(m_pCamera->GetProjection(), m_pCamera->GetView()), m_mModel);
    for (const auto& mesh : m_vMeshes) {
        if (!mesh)
            continue;
        // Positions are stored as four floats each; the test on v + 3 leaves out an incomplete
        // last one.
        for (size_t v = 0; v + 3 < mesh->m_pPositions.size(); v += 4) {
            float p[4];
            ModelTransformPoint(m, &mesh->m_pPositions[v], p);
            const float x = (p[0] / p[3] + 1.0f) * 0.5f;
            const float y = (p[1] / p[3] + 1.0f) * 0.5f;
            // With the old bound as first argument, std::min and std::max keep it when the new
            // value is NaN, so a broken vertex does not spoil the bounds.
            m_aPictureBounds[0] = std::min(m_aPictureBounds[0], x);
            m_aPictureBounds[1] = std::max(m_aPictureBounds[1], y);
            m_aPictureBounds[2] = std::max(m_aPictureBounds[2], x);
            m_aPictureBounds[3] = std::min(m_aPictureBounds[3], y);
        }
    }
}

// Uses the bounds left by the last UpdatePictureBounds and projects just the origin anew. No y
// flip is needed since the origin's x alone is passed on.
wxRect TModel::GetScreenRect(const wxRect& picture) const
{
    if (!m_pCamera)
        return picture;
    const TMatrix4 m = ModelProduct(ModelProduct(m_pCamera->GetProjection(), m_pCamera->GetView()), m_mModel);
    const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float p[4];
    ModelTransformPoint(m, origin, p);
    return ModelScreenRect(picture, (p[0] / p[3] + 1.0f) * 0.5f, m_aPictureBounds);
}
