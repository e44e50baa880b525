#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Water rings around the mouse, fading with distance.
    vec2 d = (v_uv - mouse / resolution) * resolution / resolution.y;
    float dist = length(d);
    vec2 offset = normalize(d + 1e-6) * sin(dist * 40.0 - time * 4.0) * 0.01 / (1.0 + dist * 10.0);
    gl_FragColor = texture2D(composite, v_uv + offset);
}
