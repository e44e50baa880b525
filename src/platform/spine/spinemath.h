#pragma once
// Angle helpers shared by posing and animations; private to the runtime.

#include <cmath>
#include <numbers>

namespace spine
{

inline constexpr float kRadians = std::numbers::pi_v<float> / 180;

/// angle (degrees) brought into -180 .. 180.
inline float WrapDegrees(float angle)
{
    angle = std::fmod(angle, 360.0f);
    if (angle > 180)
        angle -= 360;
    else if (angle < -180)
        angle += 360;
    return angle;
}

} // namespace spine
