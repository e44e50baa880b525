#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // Edges found by a Sobel filter glow in a colour that cycles with time.
    vec2 d = 1.0 / resolution;
    float tl = dot(texture2D(composite, v_uv + vec2(-d.x, -d.y)).rgb, vec3(0.333));
    float t = dot(texture2D(composite, v_uv + vec2(0.0, -d.y)).rgb, vec3(0.333));
    float tr = dot(texture2D(composite, v_uv + vec2(d.x, -d.y)).rgb, vec3(0.333));
    float l = dot(texture2D(composite, v_uv + vec2(-d.x, 0.0)).rgb, vec3(0.333));
    float r = dot(texture2D(composite, v_uv + vec2(d.x, 0.0)).rgb, vec3(0.333));
    float bl = dot(texture2D(composite, v_uv + vec2(-d.x, d.y)).rgb, vec3(0.333));
    float b = dot(texture2D(composite, v_uv + vec2(0.0, d.y)).rgb, vec3(0.333));
    float br = dot(texture2D(composite, v_uv + vec2(d.x, d.y)).rgb, vec3(0.333));
    float gx = tr + 2.0 * r + br - tl - 2.0 * l - bl;
    float gy = bl + 2.0 * b + br - tl - 2.0 * t - tr;
    float edge = clamp(length(vec2(gx, gy)), 0.0, 1.0);
    vec3 glow = 0.5 + 0.5 * cos(time + vec3(0.0, 2.0, 4.0));
    vec4 c = texture2D(composite, v_uv);
    gl_FragColor = vec4(c.rgb + glow * edge, c.a);
}
