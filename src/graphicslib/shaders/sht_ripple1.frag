#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
uniform float speed;
uniform float speed_x;
uniform float speed_y;
uniform float intensity;
uniform float frequency;
void main()
{
    // Rings spreading from a centre that drifts with the speeds.
    vec2 centre = vec2(0.5) + vec2(speed_x, speed_y) * time;
    vec2 d = v_uv - centre;
    float dist = length(d * resolution) / max(resolution.x, 1.0);
    vec2 offset = normalize(d + 1e-6) * sin(dist * frequency - time * speed) * intensity;
    gl_FragColor = texture2D(composite, v_uv + offset);
}
