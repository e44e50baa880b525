#version 120
// Later passes read this target's depth; the colour holds the normal.
varying vec3 v_normal;
void main()
{
    gl_FragColor = vec4(normalize(v_normal), 1.0);
}
