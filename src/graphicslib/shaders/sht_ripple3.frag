#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Heat haze: rows sway sideways.
    float sway = sin(v_uv.y * resolution.y * 0.05 + time * 3.0) * 2.0 / resolution.x;
    gl_FragColor = texture2D(composite, v_uv + vec2(sway, 0.0));
}
