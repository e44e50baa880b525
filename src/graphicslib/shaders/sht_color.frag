#version 120
uniform sampler2D composite;
uniform int renderpass;
uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;
varying vec2 v_uv;
uniform sampler2D noise;
uniform float noiseFactor;
uniform float iTime;
uniform vec3 weights;
uniform vec4 shader_coeff;
void main()
{
    // Colour grading: saturation towards the weighted grey, a brightness and contrast
    // curve, and film grain from the noise texture scrolling with time.
    vec4 c = texture2D(composite, v_uv);
    float grey = dot(c.rgb, weights);
    vec3 graded = mix(vec3(grey), c.rgb, shader_coeff.x);
    graded = (graded - 0.5) * shader_coeff.y + 0.5 + shader_coeff.z;
    float grain = texture2D(noise, v_uv * resolution / 64.0 + vec2(iTime * 0.37, iTime * 0.71)).r - 0.5;
    gl_FragColor = vec4(graded * shader_coeff.w + grain * noiseFactor, c.a);
}
