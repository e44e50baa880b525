#version 120
uniform vec3 lightPosition;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
uniform int useTexture;
uniform sampler2D _texture;
varying vec3 v_normal;
varying vec4 v_color;
varying vec2 v_uv;
void main()
{
    vec3 n = normalize(v_normal);
    vec3 l = normalize(vec3(lightPosition.x, -lightPosition.y, lightPosition.z));
    vec4 base = useTexture == 1 ? texture2D(_texture, v_uv) : v_color;
    gl_FragColor = base * lightAmbientColor + base * lightDiffuseColor * max(0.0, dot(n, l));
}
