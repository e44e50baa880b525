#version 120
// A small 3 x 3 blur: corners 1, edges 2, centre 1, over 13.
uniform sampler2D _texture;
varying vec2 v_uv;
void main()
{
    float d = 0.000977;
    vec4 sum = texture2D(_texture, v_uv);
    sum += texture2D(_texture, v_uv + vec2(-d, -d)) + texture2D(_texture, v_uv + vec2(d, -d)) +
           texture2D(_texture, v_uv + vec2(-d, d)) + texture2D(_texture, v_uv + vec2(d, d));
    sum += 2.0 * (texture2D(_texture, v_uv + vec2(0.0, -d)) + texture2D(_texture, v_uv + vec2(-d, 0.0)) +
                  texture2D(_texture, v_uv + vec2(d, 0.0)) + texture2D(_texture, v_uv + vec2(0.0, d)));
    gl_FragColor = sum / 13.0;
}
