#version 120
// A full-target quad already in clip space.
attribute vec4 inPosition;
attribute vec2 inTexCoord;
varying vec2 v_uv;
void main()
{
    v_uv = inTexCoord;
    gl_Position = inPosition;
}
