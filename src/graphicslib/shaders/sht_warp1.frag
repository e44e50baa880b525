#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
uniform float strength;
void main()
{
    // A swirl around the mouse.
    vec2 centre = mouse / resolution;
    vec2 d = v_uv - centre;
    float angle = strength * max(0.4 - length(d), 0.0) * 5.0;
    float s = sin(angle), co = cos(angle);
    gl_FragColor = texture2D(composite, centre + vec2(d.x * co - d.y * s, d.x * s + d.y * co));
}
