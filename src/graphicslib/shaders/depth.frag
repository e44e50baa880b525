#version 120
uniform sampler2D texel;
varying vec2 v_uv;
void main()
{
    gl_FragColor = texture2D(texel, v_uv);
}
