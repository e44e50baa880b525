#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Underwater: both axes wave and the picture tints towards blue.
    vec2 wave = vec2(sin(v_uv.y * 20.0 + time * 2.0), cos(v_uv.x * 20.0 + time * 1.7)) * 3.0 / resolution;
    vec4 c = texture2D(composite, v_uv + wave);
    gl_FragColor = vec4(c.rgb * vec3(0.8, 0.95, 1.1), c.a);
}
