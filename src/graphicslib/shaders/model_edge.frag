#version 120
// Depth edges in the contour colour; the outermost texel ring stays empty.
uniform sampler2D _texture;
uniform float offset;
uniform float size;
uniform float threshold;
uniform vec4 contourColor;
varying vec2 v_uv;
bool InsideBorder(vec2 uv)
{
    vec2 t = uv * size;
    return t.x >= 1.0 && t.x <= size - 1.0 && t.y >= 1.0 && t.y <= size - 1.0;
}
void main()
{
    if (!InsideBorder(v_uv)) {
        gl_FragColor = vec4(0.0);
        return;
    }
    vec4 neighbours = vec4(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            if (x != 0 || y != 0)
                neighbours += texture2D(_texture, v_uv + vec2(float(x), float(y)) * offset);
    vec4 edge = 8.0 * texture2D(_texture, v_uv) - neighbours;
    gl_FragColor = length(edge.rgb) > threshold ? contourColor : vec4(0.0);
}
