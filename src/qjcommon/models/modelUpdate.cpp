// The outfit update of a model: the outfit's fields turned into the model matrix, the shadow
// quad, camera and light, the toon ramp, outline and occlusion settings, and exactly the
// programs and targets the switched-on features need.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "baselib/log.h"
#include "baselib/random.h"
#include "baselib/virtualpath.h"
#include "graphicslib/graphicsSubSystem.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelCamera.h"
#include "qjtables/xmlNames.h"

namespace {

// Texel count of the ramp and width of its texture; the bands fill at most the first 64 texels and
// the rest stay at 1.
constexpr int kToonRampSize = 128;
constexpr float kModelPi = 3.14159265358979f;

/// Column-vector builders in the column-major reading of TMatrix4 (element (r, c) at m[4c + r]).
TMatrix4 ModelScaleMatrix(float x, float y, float z)
{
    TMatrix4 m(1.0f);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

// Turns +Z towards +X for a positive angle: at a quarter turn the point (0, 0, 1) lands on (1, 0,
// 0).
TMatrix4 ModelRotationY(float radians)
{
    TMatrix4 m(1.0f);
    m.m[0] = std::cos(radians);
    m.m[8] = std::sin(radians);
    m.m[2] = -std::sin(radians);
    m.m[10] = std::cos(radians);
    return m;
}

TMatrix4 ModelTranslation(float x, float y, float z)
{
    TMatrix4 m(1.0f);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

} // namespace

// The field is a percentage, so 150 gives 1.5. Only negative values fall back to 1; zero stays
// zero.
float ModelScaleFromField(int value)
{
    const float scale = static_cast<float>(value) / 100.0f;
    return scale < 0.0f ? 1.0f : scale;
}

void ModelOutlineFromWidth(int width, int& passes, float& threshold)
{
    const int w = width <= 0 ? 1 : std::min(width, 100);
    if (w >= 11) {
        passes = (w - 10) / 2 + 5;
        threshold = 0.07f;
    } else {
        passes = 5;
        threshold = 2.0f - static_cast<float>(w) * 1.93f / 10.0f;
    }
}

// Returns whether occlusion is on. 50 gives a strength of 250, and anything from 100 up gives 500.
// At zero or below the strength is left untouched, so it means something only after a true result.
bool ModelOcclusionFromPercent(int percent, float& strength)
{
    const float x = static_cast<float>(percent) / 100.0f;
    if (x <= 0.0f)
        return false;
    strength = x > 1.0f ? 500.0f : x * 500.0f;
    return true;
}

std::vector<float> BuildToonRamp(int nuances)
{
    std::vector<float> ramp(kToonRampSize, 1.0f);
    // Integer division shares 64 texels among the bands: 3 nuances give bands of 21 texels with
    // the values 0, 0.5 and 1, and texel 63 keeps its initial 1. A negative count gets a width,
    // but the loop below then never runs, so the ramp is all 1, as it is for zero or for more than
    // 64.
    const int width = nuances < 0 ? 64 : nuances <= 64 && nuances >= 1 ? 64 / nuances : 0;
    // Bands of no width write nothing: a script's count of two billion must not be walked.
    if (width == 0)
        return ramp;
    for (int band = 0; band < nuances; ++band) {
        // One band alone is dark: 0 / 0 counts as 0, as every other count's first band.
        const float value = nuances > 1 ? static_cast<float>(band) / static_cast<float>(nuances - 1) : 0.0f;
        for (int i = band * width; i < band * width + width && i < kToonRampSize; ++i)
            ramp[size_t(i)] = value;
    }
    return ramp;
}

// Fills the slot on first need. True for a slot already filled says only that a program object
// exists, not that it loaded: a failed one stays in the slot, so the load and its warning are not
// repeated until the slot is reset. Without a graphics back end the result is false and nothing is
// logged.
bool TModel::EnsureProgram(std::unique_ptr<TShader>& slot, const char* file, const char16_t* member)
{
    if (slot)
        return true;
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    if (!backEnd)
        return false;
    slot.reset(backEnd->CreateShader());
    slot->Load(file);
    if (slot->IsValid())
        return true;
    LogAt(eLogWarning, u"Error creating shader %s for model \"%s\".", wxString(member),
          DisplayVirtualPath(m_sFileName));
    return false;
}

// Checks validity as well as presence, because EnsureProgram leaves a program that failed to load
// in its slot.
bool TModel::Usable(const std::unique_ptr<TShader>& program)
{
    return program && program->IsValid();
}

// Order matters here: scale and extents come first because the matrix, shadow and camera use them,
// and UpdateTargets comes last because it reads the modes and pass count set on the way. A program
// that cannot be had ends the update at that point, leaving the later settings and the targets as
// they were.
void TModel::Update(int angle)
{
    if (!m_bImported)
        return;
    if (!m_bRead) {
        LogAt(eLogInfo, u"Update error: The model \"%s\" has not yet been read.",
              DisplayVirtualPath(m_sFileName));
        return;
    }
    // A character's direction is any int a script set: the quarter turn is added in 64 bits.
    m_fRotation = static_cast<float>(int64_t{angle} + 90) / 180.0f * kModelPi;

    m_fScale = ModelScaleFromField(m_rOutfit.GetInt(XmlId::OutfitModelScaleFactor));
    const float s = m_fScale;
    // Each extent is the root of the squared minimum plus the squared maximum, not their distance:
    // bounds of -3 and 4 give 5, not 7.
    m_fExtentX = std::sqrt(m_vBoundsMin[0] * m_vBoundsMin[0] + m_vBoundsMax[0] * m_vBoundsMax[0]);
    m_fExtentY = std::sqrt(m_vBoundsMin[1] * m_vBoundsMin[1] + m_vBoundsMax[1] * m_vBoundsMax[1]);
    m_fExtentZ = std::sqrt(m_vBoundsMin[2] * m_vBoundsMin[2] + m_vBoundsMax[2] * m_vBoundsMax[2]);
    // Brings models of any size to a common one: extents of 1, 2 and 2 have a diagonal of 3, so k
    // is 1/3.
    const float k =
        1.0f / std::sqrt(m_fExtentX * m_fExtentX + m_fExtentY * m_fExtentY + m_fExtentZ * m_fExtentZ);
    // The loop below multiplies onto the member, so without this reset every update would pile on
    // top of the previous one. The first step's negative Y factor also mirrors the model
    // vertically.
    m_mModel = TMatrix4(1.0f);
    for (const TMatrix4& step : {ModelScaleMatrix(k, -k, k), ModelScaleMatrix(s, s, s), ModelRotationY(m_fRotation),
                                 ModelTranslation(0.0f, -0.5f * s * m_fExtentY, 0.0f)})
        TMatrix4::Multiply(m_mModel, m_mModel, step);

    // Half side of the shadow square, taken from the smaller horizontal extent: extents 4 and 6 at
    // scale 2 give 1.
    m_fShadowDistance = std::min(m_fExtentX, m_fExtentZ) / (2.0f * s);
    const float d = m_fShadowDistance;
    // Four corners of a square in the plane y = 0, six floats each: a position with w = 1, then a
    // texture coordinate running over 0 to 1.
    const float shadow[24] = {-d, 0.0f, -d, 1.0f, 0.0f, 0.0f, d,  0.0f, -d, 1.0f, 1.0f, 0.0f,
                              d,  0.0f, d,  1.0f, 1.0f, 1.0f, -d, 0.0f, d,  1.0f, 0.0f, 1.0f};
    if (m_pShadowQuadBuffer)
        m_pShadowQuadBuffer->Upload(int(sizeof shadow), shadow);

    const int shadowField = m_rOutfit.GetInt(XmlId::OutfitModelShadow);
    // A value that is neither known mode counts as no shadow, so the branches below release the
    // programs of both modes.
    m_eShadowMode = shadowField == eModelShadowBlob || shadowField == eModelShadowProjection ? shadowField
                                                                                             : eModelShadowNone;
    // The sign is dropped and there is no upper limit: -40 gives 0.4 and 150 gives 1.5.
    m_fShadowVisibility = std::fabs(static_cast<float>(m_rOutfit.GetInt(XmlId::OutfitModelShadowVisibility)) / 100.0f);
    if (m_eShadowMode == eModelShadowBlob) {
        if (!EnsureProgram(m_pBlobShadowShader, "3d_blobshadow.bin", u"m_pBlobShadowShader"))
            return;
    } else {
        // Emptying the slot frees the program and makes EnsureProgram load it afresh when the mode
        // returns.
        m_pBlobShadowShader.reset();
    }
    if (m_eShadowMode == eModelShadowProjection) {
        if (!EnsureProgram(m_pProjectionShadowShader, "3d_shadowproj.bin", u"m_pProjectionShadowShader") ||
            !EnsureProgram(m_pGeometryOnlyShader, "3d_geomonly.bin", u"m_pGeometryOnlyShader"))
            return;
    } else {
        m_pProjectionShadowShader.reset();
        m_pGeometryOnlyShader.reset();
    }

    // The view follows the new height before the picture bounds are taken from it.
    if (PlaceModelCamera(m_pCamera, m_rOutfit, s, m_fExtentY)) {
        m_pCamera->UpdateView();
        UpdatePictureBounds();
    }
    PlaceModelLight(m_pLight, m_rOutfit);

    m_bToonShading = m_rOutfit.GetBool(XmlId::OutfitModelUseToonShading);
    // Runs even with toon shading off, so the ramp follows the field whatever the switch says.
    SetToonNuances(m_rOutfit.GetInt(XmlId::OutfitModelToonNuances));
    if (m_bToonShading) {
        if (!EnsureProgram(m_pToonShader, "3d_toon.bin", u"m_pToonShader"))
            return;
    } else {
        m_pToonShader.reset();
    }

    m_bOutline = m_rOutfit.GetBool(XmlId::OutfitModelShowOutline);
    OutfitColourToFloats(m_rOutfit.GetInt(XmlId::OutfitModelOutlineColor), m_cOutlineColor);
    // Also needed before UpdateTargets, which decides on the blur target by the pass count set
    // here.
    SetOutlineWidth(m_rOutfit.GetInt(XmlId::OutfitModelOutlineWidth));
    if (m_bOutline) {
        if (!EnsureProgram(m_pEdgeDetectionShader, "3d_edge.bin", u"m_pEdgeDetectionShader") ||
            !EnsureProgram(m_pBlurShader, "3d_blur.bin", u"m_pBlurShader") ||
            !EnsureProgram(m_pDilationShader, "3d_dilation.bin", u"m_pDilationShader"))
            return;
    } else {
        m_pEdgeDetectionShader.reset();
        m_pBlurShader.reset();
        m_pDilationShader.reset();
    }

    // Sets the on/off flag as well as the strength, so it has to precede the test below.
    SetAmbientOcclusion(m_rOutfit.GetInt(XmlId::OutfitModelAmbientOcclusion));
    if (m_bAmbientOcclusion) {
        if (!EnsureProgram(m_pAmbientOcclusionShader, "3d_ao.bin", u"m_pAmbientOcclusionShader") ||
            !EnsureProgram(m_pHorizontalBlurShader, "3d_blurhori.bin", u"m_pHorizontalBlurShader") ||
            !EnsureProgram(m_pVerticalBlurShader, "3d_blurvert.bin", u"m_pVerticalBlurShader"))
            return;
        // The texture depends on no outfit field, so an existing one is kept across updates until
        // occlusion is switched off.
        if (!m_pRandomNormalTexture)
            CreateRandomNormalTexture();
    } else {
        m_pAmbientOcclusionShader.reset();
        m_pHorizontalBlurShader.reset();
        m_pVerticalBlurShader.reset();
        m_pRandomNormalTexture.reset();
    }
    UpdateTargets();
}

// Brings the render targets in line with the current modes; it reads only members, which Update
// must have set beforehand.
void TModel::UpdateTargets()
{
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    if (!backEnd)
        return;
    // Leaves an existing target alone, so repeated updates allocate nothing new.
    const auto make = [backEnd](std::unique_ptr<TFramebuffer>& target, bool nearest, bool depth) {
        if (target)
            return;
        target.reset(backEnd->CreateFramebuffer());
        target->Create(nearest, depth, false, kModelTargetSize, kModelTargetSize);
    };
    // One target serves all three features and goes only when none of them is on.
    if (m_bAmbientOcclusion || m_bOutline || m_eShadowMode == eModelShadowProjection)
        make(m_pEffectTarget, false, true);
    else
        m_pEffectTarget.reset();
    // The normal target and its program serve only occlusion and outline, so they go along with
    // the blur target even if a projected shadow remains.
    if (!m_bAmbientOcclusion && !m_bOutline) {
        m_pBlurTarget.reset();
        m_pNormalTarget.reset();
        m_pNormalShader.reset();
        return;
    }
    // Outlines need this target from width 12 up, where the passes first exceed 5. There is no
    // release here: narrowing the outline keeps the target until both features are off.
    if (m_bAmbientOcclusion || m_iOutlinePasses > 5)
        make(m_pBlurTarget, true, false);
    make(m_pNormalTarget, true, true);
    if (!m_pNormalShader) {
        m_pNormalShader.reset(backEnd->CreateShader());
        m_pNormalShader->Load("3d_normal.bin");
    }
    // Checked on every call, so a program that failed to load is reported again at each update,
    // and the update is not cut short.
    if (!m_pNormalShader->IsValid())
        LogAt(eLogWarning, u"Error creating shader m_pNormalShader for model \"%s\".",
              DisplayVirtualPath(m_sFileName));
}

void TModel::SetToonNuances(int nuances)
{
    // Update calls this each time; an unchanged count keeps the texture and spares the rebuild and
    // upload.
    if (nuances == m_iToonNuances)
        return;
    m_iToonNuances = nuances;
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    m_pToonTexture.reset();
    if (!backEnd)
        return;
    const std::vector<float> ramp = BuildToonRamp(nuances);
    std::vector<float> texels(ramp.size() * 4);
    // Each ramp value is spread to a grey texel with full alpha, four floats per texel.
    for (size_t i = 0; i < ramp.size(); ++i) {
        texels[i * 4 + 0] = texels[i * 4 + 1] = texels[i * 4 + 2] = ramp[i];
        texels[i * 4 + 3] = 1.0f;
    }
    m_pToonTexture.reset(backEnd->CreateTexture());
    m_pToonTexture->CreateFloat(kToonRampSize, 1);
    m_pToonTexture->Upload(texels.data());
}

void TModel::SetOutlineWidth(int width)
{
    ModelOutlineFromWidth(width, m_iOutlinePasses, m_fEdgeThreshold);
}

void TModel::SetAmbientOcclusion(int percent)
{
    m_bAmbientOcclusion = ModelOcclusionFromPercent(percent, m_fOcclusionStrength);
}

// Fills a square texture with random four-component vectors scaled to unit length and stored as
// bytes; the components are not shifted to cover negative directions.
void TModel::CreateRandomNormalTexture()
{
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    if (!backEnd)
        return;
    GameSrand(GetSecondsClock());
    std::vector<uint8_t> bytes(size_t(kModelTargetSize) * kModelTargetSize * 4);
    for (size_t texel = 0; texel < bytes.size(); texel += 4) {
        float f[4];
        float sum = 0.0f;
        for (float& value : f) {
            value = static_cast<float>(GameRand()) / 32767.0f;
            sum += value * value;
        }
        const float length = std::sqrt(sum);
        // Four equal components of 1 have length 2, so each is stored as 127. The length test
        // keeps four zero draws from dividing by zero.
        for (int i = 0; i < 4; ++i)
            bytes[texel + size_t(i)] = length > 0.0f ? static_cast<uint8_t>(f[i] / length * 255.0f) : 0;
    }
    m_pRandomNormalTexture.reset(backEnd->CreateTexture());
    m_pRandomNormalTexture->Create(false, false, false, false, 4, kModelTargetSize, kModelTargetSize);
    m_pRandomNormalTexture->Upload(bytes.data());
    m_pRandomNormalTexture->SetRepeat();
}

// Gives the program held for a file name, or null both for an unknown name and for an empty slot.
// The model keeps ownership, so the pointer lasts only until that slot is reset, which Update does
// when a feature is switched off. A returned program may still be invalid.
TShader* TModel::GetProgram(const std::string& file) const
{
    // The table holds addresses of the slots because a unique_ptr cannot be copied into it.
    const std::pair<const char*, const std::unique_ptr<TShader>*> programs[] = {
        {"3d_diffuse.bin", &m_pDiffuseShader},
        {"3d_toon.bin", &m_pToonShader},
        {"3d_geomonly.bin", &m_pGeometryOnlyShader},
        {"3d_normal.bin", &m_pNormalShader},
        {"3d_blobshadow.bin", &m_pBlobShadowShader},
        {"3d_shadowproj.bin", &m_pProjectionShadowShader},
        {"3d_ao.bin", &m_pAmbientOcclusionShader},
        {"3d_blurhori.bin", &m_pHorizontalBlurShader},
        {"3d_blurvert.bin", &m_pVerticalBlurShader},
        {"3d_edge.bin", &m_pEdgeDetectionShader},
        {"3d_dilation.bin", &m_pDilationShader},
        {"3d_blur.bin", &m_pBlurShader},
    };
    for (const auto& [name, program] : programs)
        if (file == name)
            return program->get();
    return nullptr;
}
