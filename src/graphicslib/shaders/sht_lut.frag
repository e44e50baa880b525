#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
uniform sampler2D LUT;
uniform float amount;
void main()
{
    // Colour lookup in a 16-slice strip (256 x 16): blue picks the slice, red and green
    // the texel inside it; amount blends the graded colour in.
    vec4 c = texture2D(composite, v_uv);
    float slice = c.b * 15.0;
    vec2 inSlice = vec2(c.r * 15.0 + 0.5, c.g * 15.0 + 0.5) / vec2(256.0, 16.0);
    vec3 lo = texture2D(LUT, inSlice + vec2(floor(slice) / 16.0, 0.0)).rgb;
    vec3 hi = texture2D(LUT, inSlice + vec2(min(floor(slice) + 1.0, 15.0) / 16.0, 0.0)).rgb;
    gl_FragColor = vec4(mix(c.rgb, mix(lo, hi, fract(slice)), amount), c.a);
}
