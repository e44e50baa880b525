#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Chromatic aberration growing towards the edges, centred on the mouse.
    vec2 d = v_uv - mouse / resolution;
    float r = texture2D(composite, v_uv + d * 0.01).r;
    vec4 c = texture2D(composite, v_uv);
    float b = texture2D(composite, v_uv - d * 0.01).b;
    gl_FragColor = vec4(r, c.g, b, c.a);
}
