#pragma once
// The camera and the light a 3D model is rendered with, and how an outfit row places them.
// The camera circles the model at a fixed distance of 2 in the y-z plane; the light is one
// directional light whose position arrives with y mirrored. Drawing reads both; main thread.

#include <memory>

#include "datastruct/zorobjref.h"
#include "graphicslib/matrices.h"

class TModelCamera
{
  public:
    /// Builds the fixed projection; the view stays the identity until UpdateView. Both values
    /// count as changed.
    TModelCamera(float height, float angle);

    /// Store the value; a different one (NaN included) marks it changed. No view update.
    void SetAngle(float angle);
    void SetHeight(float height);
    /// Recomputes eye and view from the angle (limited to -89 .. 89) and the height.
    void UpdateView();
    /// Whether angle or height changed since the last call; clears both marks.
    bool TakeChanges();

    TMatrix4 GetProjection() const { return m_mProjection; }
    TMatrix4 GetView() const { return m_mView; }
    float GetHeight() const { return m_fHeight; }
    /// The angle as stored, not limited.
    float GetAngle() const { return m_fAngle; }
    const TVector3& GetEye() const { return m_vEye; }

  private:
    TVector3 m_vEye;
    TVector3 m_vUp{0.0f, 1.0f, 0.0f};
    TMatrix4 m_mProjection;
    TMatrix4 m_mView{1.0f};
    float m_fHeight = 0.0f;
    float m_fAngle = 0.0f;
    bool m_bAngleChanged = true;
    bool m_bHeightChanged = true;
};

class TModelLight
{
  public:
    /// position[1] is stored negated.
    TModelLight(const float position[3], const float ambient[4], const float diffuse[4]);

    void SetPosition(const float position[3]);
    void SetAmbientColor(const float colour[4]);
    void SetDiffuseColor(const float colour[4]);
    const float* GetPosition() const { return m_vPosition; }
    const float* GetAmbientColor() const { return m_cAmbient; }
    const float* GetDiffuseColor() const { return m_cDiffuse; }

  private:
    float m_vPosition[3] = {};
    float m_cAmbient[4] = {};
    float m_cDiffuse[4] = {};
};

/// An outfit colour 0x00BBGGRR as R, G, B in 0..1 and alpha 1.
void OutfitColourToFloats(int colour, float out[4]);

/// Places the camera from the outfit's angle and height (warning about values out of range,
/// using them anyway): creates it on the first call, else sets the angle and updates the view;
/// then sets the look-at height from scale and the model's y extent. True when the camera
/// reports a change.
bool PlaceModelCamera(std::unique_ptr<TModelCamera>& camera, const TZorObjRef& outfit, float scale,
                      float extentY);
/// Creates or refreshes the light from the outfit's light position and colours.
void PlaceModelLight(std::unique_ptr<TModelLight>& light, const TZorObjRef& outfit);
