#version 120
// Coverage only: the projected shadow reads the red channel.
void main()
{
    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
