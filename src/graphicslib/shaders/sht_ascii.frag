#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
// 5 x 5 glyph bitmaps from sparse to dense, packed as 25-bit numbers.
float Glyph(float n, vec2 p)
{
    p = floor(p * 5.0);
    float bit = p.x + p.y * 5.0;
    return mod(floor(n / exp2(bit)), 2.0);
}
void main()
{
    vec2 cellSize = vec2(8.0);
    vec2 cell = floor(v_uv * resolution / cellSize);
    vec4 c = texture2D(composite, (cell + 0.5) * cellSize / resolution);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    float n = grey < 0.2 ? 0.0 : grey < 0.35 ? 4096.0 : grey < 0.5 ? 65600.0 : grey < 0.65 ? 332772.0
            : grey < 0.8 ? 15255086.0 : 33554431.0;
    vec2 inCell = fract(v_uv * resolution / cellSize);
    gl_FragColor = vec4(c.rgb * Glyph(n, inCell), 1.0);
}
