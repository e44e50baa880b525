/*
 * Lets scripts build shaders, set their uniforms and describe the render passes that use them.
 * shaderCompile adds a shader to the OpenGL renderer's list and returns the list's count, which is
 * the number shaderUniform later looks it up by, counted from 1. shaderSetOptions replaces one
 * configuration of passes, in the renderer or, without one, in a spare list. The work is done in
 * Do, and the Execute methods only report. The free functions after the unnamed namespace hold the
 * rules for numbers, name prefixes, value counts and blend factors.
 */
#include "qjplayer/scripting/shaderCommands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "baselib/log.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/shaderBinary.h"
#include "qjcommon/geometry.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjplayer/scripting/commandArguments.h"
#include "qjplayer/scripting/playerCommands.h"

namespace
{

constexpr const char* kShaderCompileName = "shaderCompile";
constexpr const char* kShaderUniformName = "shaderUniform";
constexpr const char* kShaderSetOptionsName = "shaderSetOptions";

// Shared by both table walks: the options inside a pass and the elements of the outer table.
constexpr const char16_t* kOptionFormatMessage =
    u"ShaderSetOptions: An option has not the format string=integer";

/// The pass lists while no OpenGL renderer holds them (the renderer's own list is the one in use).
RenderPassConfigurations& SpareShaderPassLists()
{
    static RenderPassConfigurations s_lists;
    return s_lists;
}

// The first argument has three uses: vertex source when a fragment source is given, otherwise
// packed binary text if it contains "QJCBIN", otherwise the name passed to Load. An empty second
// argument counts as none.
class CmdShaderCompile final : public TCommand
{
  public:
    bool Do() override
    {
        m_vertex = StringArgumentOr(m_parser, 0).ToUTF8();
        m_fragment = StringArgumentOr(m_parser, 1).ToUTF8();
        TGraphicsOGL* renderer = GetScriptShaderRenderer();
        TGraphicsSubSystem* device = renderer ? renderer->GetSubSystem() : nullptr;
        if (!device) {
            LogAt(eLogError, u"shaderCompile: there is no renderer to build the shader for.");
            return false;
        }
        std::unique_ptr<TShader> made(device->CreateShader());
        TShader* shader = made.get();
        if (!shader)
            return false;
        // Ownership goes to the renderer, and the raw pointer taken before the move is used for
        // the build. The shader joins the list before it is built, so one that fails to build
        // still takes up a number.
        renderer->AddScriptShader(std::move(made));
        if (!m_fragment.empty()) {
            // The fragment source goes in first here, the reverse of the script's argument order.
            shader->CompileSource(m_fragment.c_str(), m_vertex.c_str(), nullptr, nullptr);
        } else if (m_vertex.find("QJCBIN") == std::string::npos) {
            shader->Load(m_vertex);
        } else {
            // An empty result is every failure of the unpacking, already logged.
            const std::string binary = UnwrapShaderText(m_vertex);
            if (binary.empty())
                return false;
            shader->LoadBinary(binary, "memory-file");
        }
        return Execute();
    }
    bool Execute() override
    {
        const TGraphicsOGL* renderer = GetScriptShaderRenderer();
        // The new shader is the last in the list, so the count is its number: the first shader
        // gives 1. Without a renderer the answer is 0, which GetScriptShaderByNumber never
        // accepts.
        ReturnInt(renderer ? renderer->GetScriptShaderCount() : 0);
        return true;
    }

  private:
    std::string m_vertex;
    std::string m_fragment;
};

// The type of the value decides what is set: a number sets a float or an integer, a string sets a
// texture, a list sets a vector or matrix. The command fails only for an existing shader given a
// value of another type or none.
class CmdShaderUniform final : public TCommand
{
  public:
    bool Do() override
    {
        const int32_t number = IntArgumentOr(m_parser, 0, 0);
        // name is a view into this string, so the string has to live as long as the view is used.
        const std::string fullName = StringArgumentOr(m_parser, 1).ToUTF8();
        std::string_view name(fullName);
        const bool integer = TakeUniformPrefix(name, "_i_");
        TShader* shader = GetScriptShaderByNumber(number);
        // An unknown shader number is not an error: the command succeeds and sets nothing, without
        // looking at the value.
        if (!shader)
            return Execute();
        const TArgument* value = Argument(2);
        // A program that failed to build has no uniforms to set.
        const bool valid = shader->IsValid();
        switch (value ? value->GetType() : A_NONE) {
        case A_FLOAT: {
            const float number32 = value->GetFloat();
            // With the prefix the number is truncated: "_i_mode" with 2.9 sets the integer uniform
            // "mode" to 2. Without it, "mode" gets the float 2.9.
            if (valid && integer)
                shader->SetInt(std::string(name), TruncateToInt(static_cast<double>(number32)));
            else if (valid)
                shader->SetFloat(std::string(name), number32);
            break;
        }
        case A_STRING: {
            std::string_view sampler = name;
            // Text is used only for names with the texture prefix; for others it is ignored
            // without a message. "_t_mask" with "zorpath:img/a.png" sets the sampler "mask" to the
            // file "img/a.png".
            if (valid && TakeUniformPrefix(sampler, "_t_")) {
                const std::string path = value->GetString().ToUTF8();
                shader->SetTextureFile(std::string(sampler), std::string(WithoutZorPath(path)));
            }
            break;
        }
        case A_FLOATLIST: {
            const std::vector<float>& values = value->GetFloatList();
            // A list of an unsupported length is ignored, as the returned false is not used. The
            // integer prefix has been removed from the name by now, but the values are still set
            // as floats.
            if (valid)
                SetUniformValues(*shader, std::string(name), values.data(), values.size());
            break;
        }
        default:
            return false;
        }
        return Execute();
    }
    bool Execute() override { return true; }
};

/// One pass from the options table on top of the stack; each malformed option is logged and
/// keeps its default.
RenderPass ReadShaderPass(lua_State* L)
{
    RenderPass pass;
    pass.source = 0;
    pass.target = 0;
    pass.shader = 0;
    pass.downsize = 1.0f;
    // Source factor one with destination factor zero makes the pass overwrite its target instead
    // of mixing with it.
    pass.blendSource = static_cast<int16_t>(eBlendOne);
    pass.blendDestination = static_cast<int16_t>(eBlendZero);
    pass.clear = 1;
    // An absolute index is needed because the walk pushes keys and values above the table.
    const int options = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, options) != 0) {
        // Converting the key in place would confuse lua_next: the text comes from a copy.
        lua_pushvalue(L, -2);
        // The stack now holds key, value and the key's copy. The value must be a real number, so
        // the string "1" is refused. A numeric key passes this test as text and ends as an option
        // not recognized.
        if (!lua_isstring(L, -1) || lua_type(L, -2) != LUA_TNUMBER) {
            LogAt(eLogError, kOptionFormatMessage);
            lua_pop(L, 2);
            continue;
        }
        const std::string_view key = lua_tostring(L, -1);
        const double value = lua_tonumber(L, -2);
        if (key == "shader")
            pass.shader = TruncateToInt(value);
        else if (key == "source")
            pass.source = TruncateToInt(value);
        else if (key == "target")
            pass.target = TruncateToInt(value);
        else if (key == "downsize")
            pass.downsize = static_cast<float>(value);
        else if (key == "comp_src")
            pass.blendSource = static_cast<int16_t>(CompositionFactor(TruncateToInt(value)));
        else if (key == "comp_dst")
            pass.blendDestination = static_cast<int16_t>(CompositionFactor(TruncateToInt(value)));
        else if (key == "clear")
            pass.clear = static_cast<int16_t>(TruncateToInt(value));
        else
            LogAt(eLogError, u"ShaderSetOptions: %s option not recognized", FromUTF8(key));
        // Drops the copy and the value but leaves the key, which lua_next needs to go on. The view
        // in key must not be used after this.
        lua_pop(L, 2);
    }
    return pass;
}

// Replaces the whole pass list of one configuration; passes from an earlier call are not kept. The
// table is read straight from the Lua stack at index 1, and the parser supplies just the
// configuration id.
class CmdShaderSetOptions final : public TCommand
{
  public:
    bool Do() override
    {
        lua_State* L = GetCallState();
        if (!L || !lua_istable(L, 1))
            return false;
        const int32_t given = IntArgumentOr(m_parser, 1, 0);
        // A negative id is taken as 0, so the cast cannot turn it into a huge index.
        const size_t configuration = static_cast<size_t>(std::max(given, 0));
        TGraphicsOGL* renderer = GetScriptShaderRenderer();
        // Works on a copy, so a refused id leaves the lists in use as they were.
        RenderPassConfigurations lists = renderer ? renderer->GetRenderPassConfigurations() : SpareShaderPassLists();
        // An id equal to the count adds one configuration: with two lists, id 2 creates the third,
        // while id 3 is refused below because it would leave a gap.
        if (configuration == lists.size())
            lists.emplace_back();
        if (configuration >= lists.size()) {
            LogAt(eLogError, u"%s %d", u"invalid pass number", static_cast<int>(configuration));
            return false;
        }
        std::vector<RenderPass>& passes = lists[configuration];
        passes.clear();
        const int top = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, 1) != 0) {
            const bool numbered = lua_isnumber(L, -2) != 0;
            if (numbered && lua_istable(L, -1)) {
                // ReadShaderPass expects the pass table on top and leaves the stack as it found
                // it.
                passes.push_back(ReadShaderPass(L));
            } else if (!numbered && lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER) {
                const std::string_view key = lua_tostring(L, -2);
                const int value = TruncateToInt(lua_tonumber(L, -1));
                if (key == "renderbuffers") {
                    // The number of targets and the transition shader go to the renderer at once,
                    // not into the pass list, and are dropped when there is no renderer.
                    if (renderer)
                        renderer->SetPassTargetsInUse(value); // at most the renderer's 8 targets
                } else if (key == "transition") {
                    if (renderer)
                        renderer->SetTransitionShader(value);
                }
            } else {
                // A numbered element that is no table has no options to read.
                LogAt(eLogError, kOptionFormatMessage);
            }
            // Removes the value, and anything above it, whichever branch ran.
            lua_settop(L, top + 1); // the key, for lua_next
        }
        lua_settop(L, top);
        if (renderer)
            renderer->SetRenderPassConfigurations(std::move(lists));
        else
            SpareShaderPassLists() = std::move(lists);
        return Execute();
    }
    bool Execute() override { return true; }
};

void DefineShaderCompile(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Compile shader");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"vsh", u"vertex shader");
    // Optional because a file name or packed text needs no second source; Do then sees an empty
    // fragment text.
    syntax.AddArgument(A_STRING, false);
    syntax.AddArgumentDoc(u"fsh", u"fragment shader");
    syntax.AddExample(
        u"minimal shader",
        u"local vsh = [[\n"
        u"attribute vec2 position;\nattribute vec2 uv;\nuniform mat4 mvp_mat;\n"
        u"varying vec2 texcoord;\n"
        u"void main() {\n  texcoord = uv;\n  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);\n}]]\n"
        u"local fsh = [[\n"
        u"uniform sampler2D composite;\nvarying vec2 texcoord;\n"
        u"void main() {\n  gl_FragColor = texture2D(composite, texcoord);\n}]]\n"
        u"shaders = { _temporary_ = 0, plain = shaderCompile(vsh, fsh) }\n"
        u"shaderSetOptions({{shader = shaders.plain}})");
}

void DefineShaderUniform(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Set uniforms for shader");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"shader_number", u"");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"name",
                          u"option name, use _i_ prefix to set integer values as lua has only numbers");
    // Declared as a variant because Do chooses the kind of uniform from the type that arrives.
    syntax.AddArgument(A_VARIANT, true);
    syntax.AddArgumentDoc(u"value", u"value, supports integer, float, vec2, vec3, vec4, mat4");
    syntax.AddExample(u"set uniforms", u"shaderUniform(\"iTime\", 1.5)\n"
                                       u"shaderUniform(\"shader_coeff\", {0.2, 0.4, 0.6, 1.0})");
}

void DefineShaderSetOptions(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Set renderpasses for shader");
    syntax.SetVersion(u"4.0.2");
    syntax.AddArgument(A_TABLE, true);
    syntax.AddArgumentDoc(u"value", u"value - table of renderpasses");
    syntax.AddArgument(A_INT, false);
    syntax.AddArgumentDoc(u"id", u"configuration id");
    // In this example comp_src 4 becomes factor 5 and comp_dst 1 becomes factor 2 through
    // CompositionFactor.
    syntax.AddExample(u"set transparent draw style for an object",
                      u"shaderSetOptions({{shader = 0, comp_dst=1, comp_src=4 }}, 1)"
                      u"Objects.turning_object.ShaderSet = 1");
    syntax.AddExample(u"set shader options",
                      u"shaderSetOptions({renderbuffers = 2,\n"
                      u"  {shader = blur, source = 0, target = 1, clear = 0},\n"
                      u"  {shader = blur, source = 0, target = 0, clear = 0},\n"
                      u"  {shader = glow, source = 1, target = 0, comp_dst = 0, clear = 0}})");
}

} // namespace

TGraphicsOGL* GetScriptShaderRenderer()
{
    // Gives null both without a renderer and with one that is not OpenGL, so callers need a single
    // test.
    return dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
}

TShader* GetScriptShaderByNumber(long long number)
{
    const TGraphicsOGL* renderer = GetScriptShaderRenderer();
    // The range is tested in the wide type, so the cast to int below cannot change the number.
    // Valid numbers run from 1 to the count, both included.
    if (!renderer || number < 1 || number > renderer->GetScriptShaderCount())
        return nullptr;
    return renderer->GetScriptShader(static_cast<int>(number));
}

bool TakeUniformPrefix(std::string_view& name, std::string_view prefix)
{
    // The name must be longer than the prefix, so "_i_" alone stays a name and is never cut to an
    // empty one. On false the view is unchanged.
    if (name.size() <= prefix.size() || !name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    return true;
}

std::string_view WithoutZorPath(std::string_view path)
{
    // Removed once and only at the start; a path without it passes through. The result views the
    // caller's text, which must outlive it.
    constexpr std::string_view kZorPath = "zorpath:";
    if (path.starts_with(kZorPath))
        path.remove_prefix(kZorPath.size());
    return path;
}

bool SetUniformValues(TShader& shader, const std::string& name, const float* values, size_t count)
{
    // The count alone picks the uniform's type, so four values are always a vec4 and never a 2x2
    // matrix. values must point to at least count floats; any other count sets nothing.
    switch (count) {
    case 2:
        shader.SetVec2(name, values);
        return true;
    case 3:
        shader.SetVec3(name, values);
        return true;
    case 4:
        shader.SetVec4(name, values);
        return true;
    case 9:
        shader.SetMatrix3Values(name, values);
        return true;
    case 16:
        shader.SetMatrix4Values(name, values);
        return true;
    default:
        return false;
    }
}

int CompositionFactor(int value)
{
    // Script values 0 to 10 become factors 1 to 11. Anything outside, such as -1 or 11, gives
    // eBlendOne, for the source and the destination alike.
    return value >= 0 && value <= 10 ? value + 1 : static_cast<int>(eBlendOne);
}

void RegisterShaderCompile(lua_State* L)
{
    RegisterCommandClass<CmdShaderCompile, &kShaderCompileName>(L, &DefineShaderCompile, kPlayerCommandGroup);
}

void RegisterShaderUniform(lua_State* L)
{
    RegisterCommandClass<CmdShaderUniform, &kShaderUniformName>(L, &DefineShaderUniform, kPlayerCommandGroup);
}

void RegisterShaderSetOptions(lua_State* L)
{
    RegisterCommandClass<CmdShaderSetOptions, &kShaderSetOptionsName>(L, &DefineShaderSetOptions,
                                                                      kPlayerCommandGroup);
}
