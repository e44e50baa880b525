#version 120
attribute vec3 position;
attribute vec2 uv;
attribute vec4 color;
uniform mat4 p_mat;
uniform mat4 mv_mat;
uniform mat4 t_mat;
varying vec2 v_uv;
varying vec4 v_color;
void main()
{
    v_uv = uv;
    v_color = color / 255.0;
    gl_Position = p_mat * mv_mat * t_mat * vec4(position, 1.0);
}
