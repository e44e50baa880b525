#version 120
// Grows the opaque outline by one texel: a texel that is not opaque takes the first opaque
// neighbour above, left, right or below.
uniform sampler2D _texture;
uniform float offset;
uniform float size;
varying vec2 v_uv;
void main()
{
    vec2 t = v_uv * size;
    vec4 c = texture2D(_texture, v_uv);
    if (t.x < 1.0 || t.x > size - 1.0 || t.y < 1.0 || t.y > size - 1.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    if (c.a < 1.0) {
        vec4 n0 = texture2D(_texture, v_uv + vec2(0.0, -offset));
        vec4 n1 = texture2D(_texture, v_uv + vec2(-offset, 0.0));
        vec4 n2 = texture2D(_texture, v_uv + vec2(offset, 0.0));
        vec4 n3 = texture2D(_texture, v_uv + vec2(0.0, offset));
        if (n0.a == 1.0)
            c = n0;
        else if (n1.a == 1.0)
            c = n1;
        else if (n2.a == 1.0)
            c = n2;
        else if (n3.a == 1.0)
            c = n3;
    }
    gl_FragColor = c;
}
