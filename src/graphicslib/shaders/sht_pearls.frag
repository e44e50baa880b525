#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
void main()
{
    // The picture made of round beads, one per 8 x 8 cell.
    vec2 cell = floor(v_uv * resolution / 8.0);
    vec2 inCell = fract(v_uv * resolution / 8.0) - 0.5;
    vec4 c = texture2D(composite, (cell + 0.5) * 8.0 / resolution);
    float bead = smoothstep(0.5, 0.4, length(inCell));
    float shine = smoothstep(0.25, 0.0, length(inCell + 0.15)) * 0.3;
    gl_FragColor = vec4(c.rgb * bead + shine, 1.0);
}
