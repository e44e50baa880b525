#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
struct TLight {
    int type; // 0 point, 1 spot, 2 directional
    vec2 position;
    vec2 targetpos;
    float lightfalloff;
    vec3 ambient;
    vec3 diffuse;
    float diffusefactor;
    float exponent;
    float cutoff;
};
uniform vec2 lightpos;
uniform vec2 targetpos;
uniform int lights_count;
uniform TLight lights[6];
void main()
{
    // Scene lights in render-screen pixels: ambient plus diffuse with distance falloff,
    // spots limited by their cone; lightpos and targetpos move the whole rig.
    vec4 c = texture2D(composite, v_uv);
    vec2 p = v_uv * resolution;
    vec2 rig = lightpos - targetpos;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 6; ++i) {
        if (i >= lights_count)
            break;
        vec2 toPixel = p - (lights[i].position + rig);
        float dist = length(toPixel);
        float amount = pow(max(1.0 - dist * lights[i].lightfalloff, 0.0), lights[i].exponent);
        if (lights[i].type == 1) {
            vec2 axis = normalize(lights[i].targetpos - lights[i].position + 1e-6);
            amount *= step(lights[i].cutoff, dot(normalize(toPixel + 1e-6), axis));
        } else if (lights[i].type == 2) {
            amount = 1.0;
        }
        sum += lights[i].ambient + lights[i].diffuse * lights[i].diffusefactor * amount;
    }
    gl_FragColor = vec4(c.rgb * sum, c.a);
}
