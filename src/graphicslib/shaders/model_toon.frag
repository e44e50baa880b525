#version 120
// Diffuse light in bands: the ramp texture maps the light's angle to a band.
uniform vec3 lightPosition;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
uniform int useTexture;
uniform sampler2D _texture;
uniform sampler2D toonTexture;
varying vec3 v_normal;
varying vec4 v_color;
varying vec2 v_uv;
void main()
{
    vec3 n = normalize(v_normal);
    vec3 l = normalize(vec3(lightPosition.x, -lightPosition.y, lightPosition.z));
    vec4 base = useTexture == 1 ? texture2D(_texture, v_uv) : v_color;
    vec4 band = texture2D(toonTexture, vec2(max(0.0, dot(n, l)), 0.0));
    gl_FragColor = base * lightAmbientColor + base * lightDiffuseColor * band;
    gl_FragColor.a = 1.0;
}
