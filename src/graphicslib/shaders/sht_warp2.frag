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
    // A lens bulge around the mouse.
    vec2 centre = mouse / resolution;
    vec2 d = v_uv - centre;
    float dist = length(d);
    float scale = 1.0 - strength * smoothstep(0.3, 0.0, dist) * 0.5;
    gl_FragColor = texture2D(composite, centre + d * scale);
}
