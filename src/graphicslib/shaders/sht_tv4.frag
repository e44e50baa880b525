#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Misaligned colour guns and a flicker.
    vec2 shift = vec2(1.5, 0.0) / resolution;
    float r = texture2D(composite, v_uv + shift).r;
    vec4 c = texture2D(composite, v_uv);
    float b = texture2D(composite, v_uv - shift).b;
    float flicker = 0.95 + 0.05 * sin(time * 50.0);
    gl_FragColor = vec4(vec3(r, c.g, b) * flicker, c.a);
}
