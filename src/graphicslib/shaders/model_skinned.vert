#version 120
// Skinned model vertices: up to four bone influences, the fourth weight derived from the others.
attribute vec4 inPosition;
attribute vec3 inNormal;
attribute vec4 inColor;
attribute vec2 inTexCoord;
attribute vec4 inBoneIndices;
attribute vec4 inBoneWeights;
uniform mat4 modelMatrix;
uniform mat4 modelViewProjectionMatrix;
uniform mat4 boneMatrices[60];
varying vec3 v_normal;
varying vec4 v_color;
varying vec2 v_uv;
// An influence naming a bone past the array counts for nothing instead of reading past it.
mat4 Influence(float index, float weight)
{
    int i = int(index);
    bool inside = i >= 0 && i < 60;
    return boneMatrices[inside ? i : 0] * (inside ? weight : 0.0);
}
void main()
{
    vec4 w = inBoneWeights;
    w.w = 1.0 - (w.x + w.y + w.z);
    mat4 bones = Influence(inBoneIndices.x, w.x) + Influence(inBoneIndices.y, w.y) +
                 Influence(inBoneIndices.z, w.z) + Influence(inBoneIndices.w, w.w);
    vec4 position = bones * inPosition;
    vec4 normal = bones * vec4(inNormal, 0.0);
    v_normal = (modelMatrix * normal).xyz;
    v_normal.y = -v_normal.y;
    v_color = inColor / 255.0;
    v_uv = inTexCoord;
    gl_Position = modelViewProjectionMatrix * position;
}
