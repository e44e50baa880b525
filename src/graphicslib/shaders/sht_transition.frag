#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
uniform sampler2D tex2;
uniform sampler2D transition_tex;
uniform float progress;
uniform float progress_size;
void main()
{
    // The transition texture's red channel orders the pixels: as progress runs from 0 to
    // 1 the frame gives way to tex2 along that order, softened over progress_size.
    float order = texture2D(transition_tex, v_uv).r;
    float edge = progress * (1.0 + 2.0 * progress_size) - progress_size;
    float t = smoothstep(order - progress_size, order + progress_size, edge);
    gl_FragColor = mix(texture2D(composite, v_uv), texture2D(tex2, v_uv), t);
}
