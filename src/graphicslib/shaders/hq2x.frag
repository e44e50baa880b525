#version 120
// Pixel-art 2x scaler: the similarity of the eight neighbours to the centre forms a
// pattern; the lookup texture gives, per pattern and output quadrant, how much of the
// horizontal, vertical and diagonal neighbour blends in.
uniform sampler2D texel;
uniform sampler2D LUT;
uniform vec2 resolution;
uniform vec4 color;
varying vec2 v_uv;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
bool Differs(vec4 a, vec4 b)
{
    return abs(dot(a.rgb - b.rgb, kLuma)) > 0.1 || abs(a.a - b.a) > 0.1;
}
void main()
{
    vec2 d = 1.0 / resolution;
    vec2 quadrant = step(0.5, fract(v_uv * resolution));
    vec2 dir = quadrant * 2.0 - 1.0;
    vec4 c = texture2D(texel, v_uv);
    vec4 h = texture2D(texel, v_uv + vec2(dir.x, 0.0) * d);
    vec4 v = texture2D(texel, v_uv + vec2(0.0, dir.y) * d);
    vec4 g = texture2D(texel, v_uv + dir * d);
    float pattern = (Differs(c, h) ? 1.0 : 0.0) + (Differs(c, v) ? 2.0 : 0.0) + (Differs(c, g) ? 4.0 : 0.0)
                  + (Differs(h, v) ? 8.0 : 0.0);
    vec4 w = texture2D(LUT, vec2((pattern + 0.5) / 16.0, (quadrant.x + 2.0 * quadrant.y + 0.5) / 4.0));
    vec4 result = c * w.r + h * w.g + v * w.b + g * w.a;
    gl_FragColor = result / max(w.r + w.g + w.b + w.a, 0.0001) * color;
}
