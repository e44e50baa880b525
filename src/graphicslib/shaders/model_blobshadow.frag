#version 120
// A round shadow, darkest in the middle, ending where the distance reaches the visibility.
uniform float shadowVisibility;
varying vec2 v_uv;
void main()
{
    float t = distance(v_uv, vec2(0.5, 0.5)) / 0.5;
    gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(shadowVisibility - t, 0.0, 1.0));
}
