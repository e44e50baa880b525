#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
uniform float exposure;
uniform float weights[5];
uniform int firstpass;
uniform int lastpass;
uniform float down;
uniform int upsideDown;
vec2 SourceUV()
{
    return upsideDown != 0 ? vec2(v_uv.x, 1.0 - v_uv.y) : v_uv;
}
// Bright parts only on the first pass; the last pass adds the glow over the frame.
vec4 Finish(vec4 blurred, vec2 uv)
{
    if (firstpass != 0)
        blurred = max(blurred - vec4(1.0 - exposure), 0.0);
    if (lastpass != 0)
        blurred = texture2D(composite, uv) + blurred * exposure;
    return blurred;
}
void main()
{
    vec2 uv = SourceUV();
    vec2 dir = (mod(float(renderpass), 2.0) < 0.5 ? vec2(1.0, 0.0) : vec2(0.0, 1.0)) * down / resolution;
    vec4 sum = texture2D(composite, uv) * weights[0];
    for (int i = 1; i < 5; ++i)
        sum += (texture2D(composite, uv + dir * float(i)) + texture2D(composite, uv - dir * float(i))) * weights[i];
    gl_FragColor = Finish(sum, uv);
}
