#version 120
uniform vec4 color1;
uniform vec4 color2;
varying vec2 v_pos;
void main()
{
    float x = floor(mod(v_pos.x + v_pos.y, 4.0) / 2.0);
    gl_FragColor = color1 * x + color2 * (1.0 - x);
}
