#version 120
uniform sampler2D texel;
uniform sampler2D texel2;
uniform float progress;
uniform vec4 color;
varying vec2 v_uv;
void main()
{
    float u = v_uv.x + progress;
    vec4 s = u >= 1.0 ? texture2D(texel2, vec2(u - 1.0, v_uv.y)) : texture2D(texel, vec2(u, v_uv.y));
    gl_FragColor = s * color;
}
