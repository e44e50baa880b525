/*
 * Sets up the type group of the Shaders table and supplies a working pair of GLSL sources for new
 * rows. DefineShaderTypes passes InitShader on as the init callback, and InitShader copies the
 * default sources into the row. Both sources must keep declaring uvVarying with the same name and
 * type, because the vertex shader hands the texture coordinate to the fragment shader through it.
 */
#include "qjtables/shader.h"

#include "qjtables/schema.h"

namespace {

// The sources a new shader starts from: draw the texture tinted by the colour.
constexpr TFieldDefault kShaderDefaults[] = {
    StringDefault(XmlId::ShaderFS, u"#ifdef GL_ES\n"
                                   u"precision lowp float;\n"
                                   u"precision lowp int;\n"
                                   u"#endif\n"
                                   u"uniform vec4 color;\n"
                                   u"uniform sampler2D texel;\n"
                                   u"varying vec2 uvVarying;\n"
                                   u"void main ()\n"
                                   u"{\n"
                                   u"  gl_FragColor = (texture2D (texel, uvVarying) * color);\n"
                                   u"}\n"),
    StringDefault(XmlId::ShaderVS, u"#ifdef GL_ES\n"
                                   u"precision lowp float;\n"
                                   u"precision lowp int;\n"
                                   u"#endif\n"
                                   u"uniform mat4 mvp_mat;\n"
                                   u"uniform sampler2D texel;\n"
                                   u"attribute vec2 position;\n"
                                   u"attribute vec2 uv;\n"
                                   u"varying vec2 uvVarying;\n"
                                   u"void main ()\n"
                                   u"{\n"
                                   u"  gl_Position = mvp_mat * vec4(position.x,position.y,0.0,1.0);\n"
                                   u"  uvVarying = uv;\n"
                                   u"}\n"),
};

} // namespace

void DefineShaderTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eShaders), kShaderFields, dataVersion, projectVersion, InitShader,
                      nullptr);
}

void InitShader(TGloamcrestObject* shader)
{
    // The count must match the number of entries in kShaderDefaults: one fragment and one vertex
    // source. ShaderCompiled has no entry there, so nothing is written to it here.
    WriteDefaults(shader, kShaderDefaults, 2);
}
