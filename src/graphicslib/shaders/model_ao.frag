#version 120
// Screen-space ambient occlusion from the normal pass's depth, sampled along a kernel reflected
// by a random normal per texel. Background (far depth) stays transparent.
uniform sampler2D _texture;
uniform sampler2D randomNormalTexture;
uniform float strength;
varying vec2 v_uv;
void main()
{
    vec3 kernel[16];
    kernel[0] = vec3(-0.010736, 0.016470, 0.006243);
    kernel[1] = vec3(-0.065334, 0.364701, -0.137463);
    kernel[2] = vec3(-0.653923, -0.016726, -0.530010);
    kernel[3] = vec3(0.409583, 0.005243, -0.559112);
    kernel[4] = vec3(-0.146537, 0.098993, 0.155717);
    kernel[5] = vec3(-0.441221, -0.545880, 0.049125);
    kernel[6] = vec3(0.037556, -0.109613, -0.330403);
    kernel[7] = vec3(0.019100, 0.296528, 0.066238);
    kernel[8] = vec3(0.876532, 0.011236, 0.282660);
    kernel[9] = vec3(0.292644, -0.407942, 0.159642);
    kernel[10] = vec3(0.010350, -0.586983, 0.004629);
    kernel[11] = vec3(-0.089729, -0.494082, 0.328790);
    kernel[12] = vec3(0.711999, -0.015469, -0.091837);
    kernel[13] = vec3(-0.053382, 0.059676, -0.541190);
    kernel[14] = vec3(0.035268, -0.063189, 0.546027);
    kernel[15] = vec3(-0.477611, 0.284791, -0.027172);
    float depth = texture2D(_texture, v_uv).r;
    vec4 random = normalize(texture2D(randomNormalTexture, v_uv * 1024.0) * 2.0 - 1.0);
    float sum = 0.0;
    for (int i = 0; i < 16; ++i) {
        vec3 r = kernel[i] - 2.0 * dot(random.xyz, kernel[i]) * random.xyz;
        float sampleDepth = texture2D(_texture, v_uv + (strength / 10000.0) * r.xy).r;
        float e = strength * max(depth - sampleDepth, 0.0);
        sum += 1.0 / (1.0 + e * e);
    }
    float occlusion = sum / 16.0;
    if (occlusion >= 1.0 || depth >= 0.9)
        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);
    else
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0 - occlusion);
}
