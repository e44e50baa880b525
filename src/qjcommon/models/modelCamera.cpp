/*
 * Turns an outfit's angle, height, light position and colours into the camera matrices and light
 * values for rendering. PlaceModelCamera and PlaceModelLight create their object on the first call
 * and refresh it afterwards. The camera's setters just store a value and mark a change; UpdateView
 * derives eye and view from the stored values, and TakeChanges reports the marks once and clears
 * them.
 */
#include "qjcommon/models/modelCamera.h"

#include <cmath>
#include <cstring>

#include "baselib/log.h"
#include "graphicslib/graphicsSubSystem.h"
#include "qjtables/xmlNames.h"

namespace {

// Authored outfits were made with this value read as radians, so it stays that way.
constexpr float kCameraFieldOfView = 45.0f;
// The eye stands 2 from the look-at point, so clipping from 1 to 3 leaves one unit of depth before
// and behind that point.
constexpr float kCameraNear = 1.0f;
constexpr float kCameraFar = 3.0f;
constexpr float kCameraDistance = 2.0f;
constexpr float kCameraPi = 3.1415927f;

/// A changed value, where NaN never equals anything.
bool CameraValueDiffers(float stored, float value)
{
    return !(stored == value);
}

} // namespace

TModelCamera::TModelCamera(float height, float angle) : m_fHeight(height), m_fAngle(angle)
{
    m_mProjection = TMatrix4::Perspective(kCameraFieldOfView, 1.0f, kCameraNear, kCameraFar);
    const TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    // Element 5 scales y, so on such a back end the projection carries a mirrored y. Code that
    // needs unmirrored positions has to flip it back, as TModel::GetOriginPosition does.
    if (backEnd && backEnd->upsideDown) {
        TMatrix4 mirror(1.0f);
        mirror.m[5] = -1.0f;
        TMatrix4::Multiply(m_mProjection, m_mProjection, mirror);
    }
}

// The raw angle is compared, so going from 95 to 120 counts as a change although both give the
// same view.
void TModelCamera::SetAngle(float angle)
{
    if (CameraValueDiffers(m_fAngle, angle))
        m_bAngleChanged = true;
    m_fAngle = angle;
}

void TModelCamera::SetHeight(float height)
{
    if (CameraValueDiffers(m_fHeight, height))
        m_bHeightChanged = true;
    m_fHeight = height;
}

void TModelCamera::UpdateView()
{
    float a = m_fAngle;
    // At 90 degrees the line of sight would be parallel to the up vector and LookAt could not
    // derive a sideways axis. Values between 89 and 90 pass unchanged.
    if (a >= 90.0f)
        a = 89.0f;
    else if (a <= -90.0f)
        a = -89.0f;
    // The sign is turned, so a positive angle puts the eye below the look-at point: 30 gives
    // sin(b) = -0.5, hence y = height - 1 and z = 1.73.
    const float b = a * -1.0f * kCameraPi / 180.0f;
    m_vEye = TVector3(0.0f, kCameraDistance * std::sin(b) + m_fHeight, kCameraDistance * std::cos(b));
    m_mView = TMatrix4::LookAt(m_vEye, TVector3(0.0f, m_fHeight, 0.0f), m_vUp);
}

bool TModelCamera::TakeChanges()
{
    const bool changed = m_bAngleChanged || m_bHeightChanged;
    m_bAngleChanged = m_bHeightChanged = false;
    return changed;
}

TModelLight::TModelLight(const float position[3], const float ambient[4], const float diffuse[4])
{
    SetPosition(position);
    SetAmbientColor(ambient);
    SetDiffuseColor(diffuse);
}

void TModelLight::SetPosition(const float position[3])
{
    m_vPosition[0] = position[0];
    m_vPosition[1] = -position[1];
    m_vPosition[2] = position[2];
}

void TModelLight::SetAmbientColor(const float colour[4])
{
    // The size is that of the member array, so colour must point to four floats.
    std::memcpy(m_cAmbient, colour, sizeof m_cAmbient);
}

void TModelLight::SetDiffuseColor(const float colour[4])
{
    std::memcpy(m_cDiffuse, colour, sizeof m_cDiffuse);
}

void OutfitColourToFloats(int colour, float out[4])
{
    // Unsigned shifts keep a negative int well defined, and the top byte is ignored. 0x000080FF
    // becomes red 1, green 0.502, blue 0.
    const auto c = static_cast<uint32_t>(colour);
    out[0] = static_cast<float>(c & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

bool PlaceModelCamera(std::unique_ptr<TModelCamera>& camera, const TZorObjRef& outfit, float scale,
                      float extentY)
{
    const int angle = outfit.GetInt(XmlId::OutfitCameraAngle);
    const int height = outfit.GetInt(XmlId::OutfitCameraHeight);
    if (angle < -90 || angle > 90)
        LogAt(eLogWarning, u"The value for QOutfitCameraAngle is out of the valid range [-90, 90]. The model might "
                           u"not be visible.");
    if (height < -100 || height > 100)
        LogAt(eLogWarning, u"The value for QOutfitCameraHeight is out of the valid range [-100, 100]. The model "
                           u"might not be visible.");
    if (!camera) {
        camera = std::make_unique<TModelCamera>(0.0f, static_cast<float>(angle));
    } else {
        camera->SetAngle(static_cast<float>(angle));
        camera->UpdateView();
    }
    // A height of 100 moves the look-at point down by half the scaled extent. With scale 1, extent
    // 2 and height 50 the result is 1 * 2 * 0.5 * -0.5 = -0.5.
    camera->SetHeight(scale * extentY * 0.5f * (static_cast<float>(height) * -1.0f / 100.0f));
    // A camera just created starts with both marks set, so the first call returns true.
    return camera->TakeChanges();
}

void PlaceModelLight(std::unique_ptr<TModelLight>& light, const TZorObjRef& outfit)
{
    const float position[3] = {outfit.GetFloat(XmlId::OutfitLightPosX), outfit.GetFloat(XmlId::OutfitLightPosY),
                               outfit.GetFloat(XmlId::OutfitLightPosZ)};
    float diffuse[4], ambient[4];
    OutfitColourToFloats(outfit.GetInt(XmlId::OutfitLightColor), diffuse);
    OutfitColourToFloats(outfit.GetInt(XmlId::OutfitAmbientLightColor), ambient);
    if (!light) {
        light = std::make_unique<TModelLight>(position, ambient, diffuse);
        return;
    }
    light->SetPosition(position);
    light->SetDiffuseColor(diffuse);
    light->SetAmbientColor(ambient);
}
