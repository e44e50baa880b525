#version 120
uniform sampler2D texy;
uniform sampler2D texu;
uniform sampler2D texv;
uniform vec2 size;
uniform vec2 uvSize;
varying vec2 v_uv;
float Channel(vec4 t, float i)
{
    return i < 0.5 ? t.r : (i < 1.5 ? t.g : (i < 2.5 ? t.b : t.a));
}
// The byte of column x (0-based) of a plane whose rows hold four bytes to a texel, texels wide:
// the texel that holds it is sampled at its centre, so that a row wider than its bytes (a width
// that is no multiple of four) does not stretch the columns over the unused rest of the row.
float PlaneByte(sampler2D plane, float x, float texels)
{
    float texel = floor(x / 4.0);
    return Channel(texture2D(plane, vec2((texel + 0.5) / texels, v_uv.y)), x - texel * 4.0);
}
void main()
{
    float y = PlaneByte(texy, floor(v_uv.x * size.x), floor((size.x + 3.0) / 4.0));
    float cx = floor(v_uv.x * uvSize.x);
    float chromaTexels = floor((size.x + 7.0) / 8.0);
    float u = PlaneByte(texu, cx, chromaTexels) - 0.5;
    float v = PlaneByte(texv, cx, chromaTexels) - 0.5;
    gl_FragColor = vec4((y + 1.403 * v - 0.06641) * 1.071134,
                        (y - 0.344 * u - 0.714 * v - 0.05859) * 1.062236,
                        (y + 1.770 * u - 0.06641) * 1.071134, 1.0);
}
