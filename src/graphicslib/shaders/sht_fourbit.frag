#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Sixteen colours with an ordered 2 x 2 dither.
    vec4 c = texture2D(composite, v_uv);
    vec2 p = mod(floor(v_uv * resolution), 2.0);
    float threshold = (p.x + 2.0 * p.y) / 4.0 - 0.375;
    vec3 q = floor(c.rgb * 1.0 + 0.5 + threshold * 0.5);
    float bright = step(0.75, dot(c.rgb, vec3(0.333)));
    gl_FragColor = vec4(clamp(q * (0.67 + 0.33 * bright), 0.0, 1.0), c.a);
}
