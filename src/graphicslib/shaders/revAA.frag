#version 120
// Reverse anti-aliasing 2x: each output sub-pixel moves the source pixel towards the
// local gradient, bounded by its neighbours, so soft edges become sharp again.
uniform sampler2D tex;
uniform vec2 resolution;
uniform vec4 color;
uniform float bias;
varying vec2 v_uv;
void main()
{
    vec2 d = 1.0 / resolution;
    vec4 c = texture2D(tex, v_uv);
    vec4 l = texture2D(tex, v_uv - vec2(d.x, 0.0));
    vec4 r = texture2D(tex, v_uv + vec2(d.x, 0.0));
    vec4 t = texture2D(tex, v_uv - vec2(0.0, d.y));
    vec4 b = texture2D(tex, v_uv + vec2(0.0, d.y));
    vec2 sub = fract(v_uv * resolution) - 0.5;
    vec4 slope = (r - l) * sub.x + (b - t) * sub.y;
    vec4 lo = min(min(l, r), min(t, b));
    vec4 hi = max(max(l, r), max(t, b));
    gl_FragColor = clamp(c + slope * (1.0 + bias), min(lo, c), max(hi, c)) * color;
}
