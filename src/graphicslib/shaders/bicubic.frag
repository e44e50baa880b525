#version 120
// Bicubic upscaling: the kernel texture holds the four cubic weights of a sub-texel
// position in its RGBA channels.
uniform sampler2D texel;
uniform sampler2D kernelTex;
uniform vec2 resolution;
uniform vec4 color;
varying vec2 v_uv;
void main()
{
    vec2 pos = v_uv * resolution - 0.5;
    vec2 f = fract(pos);
    vec2 base = (floor(pos) + 0.5) / resolution;
    vec4 wx = texture2D(kernelTex, vec2(f.x, 0.5));
    vec4 wy = texture2D(kernelTex, vec2(f.y, 0.5));
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 4; ++j) {
        float wj = j == 0 ? wy.r : (j == 1 ? wy.g : (j == 2 ? wy.b : wy.a));
        for (int i = 0; i < 4; ++i) {
            float wi = i == 0 ? wx.r : (i == 1 ? wx.g : (i == 2 ? wx.b : wx.a));
            sum += wi * wj * texture2D(texel, base + vec2(float(i) - 1.0, float(j) - 1.0) / resolution);
        }
    }
    gl_FragColor = sum * color;
}
