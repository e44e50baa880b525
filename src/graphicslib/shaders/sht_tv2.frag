#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // A curved screen with a dark rim.
    vec2 p = v_uv * 2.0 - 1.0;
    p *= 1.0 + dot(p, p) * 0.08;
    vec2 uv = p * 0.5 + 0.5;
    float inside = step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);
    float vignette = 1.0 - dot(p, p) * 0.25;
    gl_FragColor = vec4(texture2D(composite, uv).rgb * vignette * inside, 1.0);
}
