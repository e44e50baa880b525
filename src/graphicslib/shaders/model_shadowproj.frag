#version 120
// The model's silhouette seen from below, as a shadow.
uniform float shadowVisibility;
uniform sampler2D _texture;
varying vec2 v_uv;
void main()
{
    float t = 1.0 - texture2D(_texture, v_uv).r;
    gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(shadowVisibility - t, 0.0, 1.0));
}
