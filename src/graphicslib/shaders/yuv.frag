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
void main()
{
    float y = Channel(texture2D(texy, v_uv), mod(floor(v_uv.x * size.x), 4.0));
    float ci = mod(floor(v_uv.x * uvSize.x), 4.0);
    float u = Channel(texture2D(texu, v_uv), ci) - 0.5;
    float v = Channel(texture2D(texv, v_uv), ci) - 0.5;
    gl_FragColor = vec4((y + 1.403 * v - 0.06641) * 1.071134,
                        (y - 0.344 * u - 0.714 * v - 0.05859) * 1.062236,
                        (y + 1.770 * u - 0.06641) * 1.071134, 1.0);
}
