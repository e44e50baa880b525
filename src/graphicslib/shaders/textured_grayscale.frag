#version 120
uniform sampler2D texel;
uniform vec4 color;
varying vec2 v_uv;
void main()
{
    vec4 s = texture2D(texel, v_uv);
    float g = (s.r + s.g + s.b) / 3.0;
    gl_FragColor = vec4(g, g, g, s.a) * color;
}
