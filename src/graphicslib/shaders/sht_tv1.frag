#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Scanlines that roll slowly.
    vec4 c = texture2D(composite, v_uv);
    float line = 0.75 + 0.25 * sin((v_uv.y * resolution.y + time * 30.0) * 3.14159);
    gl_FragColor = vec4(c.rgb * line, c.a);
}
