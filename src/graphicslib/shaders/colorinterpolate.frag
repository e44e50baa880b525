#version 120
uniform vec3 color;
varying vec2 v_i;
void main()
{
    vec3 white = vec3(1.0);
    vec3 black = vec3(0.0);
    gl_FragColor = vec4(mix(mix(white, black, v_i.y), mix(color, black, v_i.y), v_i.x), 1.0);
}
