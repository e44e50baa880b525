#version 120
attribute vec2 position;
attribute vec2 interpolate;
uniform mat4 mvp_mat;
varying vec2 v_i;
void main()
{
    v_i = interpolate;
    gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
