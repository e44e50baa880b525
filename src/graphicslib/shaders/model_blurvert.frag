#version 120
// Nine taps down, one texel of the 1024-texel target apart.
uniform sampler2D _texture;
varying vec2 v_uv;
void main()
{
    float offsets[9];
    offsets[0] = -0.003906;
    offsets[1] = -0.002930;
    offsets[2] = -0.001953;
    offsets[3] = -0.000977;
    offsets[4] = 0.0;
    offsets[5] = 0.000977;
    offsets[6] = 0.001953;
    offsets[7] = 0.002930;
    offsets[8] = 0.003906;
    float weights[9];
    weights[0] = 0.05;
    weights[1] = 0.09;
    weights[2] = 0.12;
    weights[3] = 0.1505;
    weights[4] = 0.17885;
    weights[5] = 0.1505;
    weights[6] = 0.12;
    weights[7] = 0.09;
    weights[8] = 0.05;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 9; ++i)
        sum += texture2D(_texture, v_uv + vec2(0.0, offsets[i])) * weights[i];
    gl_FragColor = sum;
}
