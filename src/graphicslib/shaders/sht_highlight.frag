#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
uniform float strength;
void main()
{
    // Light around the mouse, the rest dimmed.
    vec4 c = texture2D(composite, v_uv);
    float dist = length((v_uv * resolution - mouse) / resolution.y);
    float light = mix(1.0 - strength * 0.5, 1.0 + strength * 0.5, smoothstep(0.3, 0.0, dist));
    gl_FragColor = vec4(c.rgb * light, c.a);
}
