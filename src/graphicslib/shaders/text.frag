#version 120
uniform sampler2D texel;
uniform vec4 color;
uniform vec4 bg;
varying vec2 v_uv;
void main()
{
    vec4 t = texture2D(texel, v_uv);
    if (t.r == 0.0 && t.g == 0.0 && t.b == 0.0)
        gl_FragColor = vec4(0.0);
    else
        gl_FragColor = vec4(color.rgb * t.rgb + bg.rgb * (1.0 - t.rgb), 1.0);
}
