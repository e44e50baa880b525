#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
float Hash(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}
void main()
{
    // Static: per-pixel noise that changes every frame, with a rolling bright band.
    vec4 c = texture2D(composite, v_uv);
    float n = Hash(floor(v_uv * resolution) + floor(time * 60.0)) - 0.5;
    float band = smoothstep(0.0, 0.05, abs(fract(v_uv.y - time * 0.2) - 0.5));
    gl_FragColor = vec4(c.rgb + n * 0.15 + (1.0 - band) * 0.1, c.a);
}
