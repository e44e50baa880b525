#version 120
attribute vec2 position;
uniform mat4 mvp_mat;
uniform float depth;
void main()
{
    gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
    gl_Position.z = depth;
}
