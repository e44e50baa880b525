// The shader commands and the graphics table's shader, buffer and framebuffer functions on the
// recording renderer: numbering and packed binaries, uniform typing, render-pass options,
// callbacks, the scripts' own geometry and the lifetime of their userdata.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjplayer/scripting/shaderCommands.h"
#include "support/graphicsscripting.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/recordingbackend.h"
#include "support/tempdir.h"

namespace shaderscriptstest
{

/// The recording back end whose shaders also keep the binaries and sampler pictures they get.
class TShaderBackEnd : public TRecordingBackEnd
{
  public:
    // What a shader receives is written to lists of the back end and not kept in the shader, so
    // tests can read it without getting hold of the shader object.
    class Shader : public TRecordingBackEnd::Shader
    {
      public:
        explicit Shader(TShaderBackEnd& owner) : TRecordingBackEnd::Shader(owner), m_backEnd(owner) {}
        // Returns false after recording, so no program counts as loaded from a binary here. Tests
        // can check which bytes arrive, not that they work.
        bool LoadBinary(const std::string& content, const std::string& name) override
        {
            m_backEnd.binaries.emplace_back(content, name);
            return false;
        }
        void SetTextureFile(const std::string& name, const std::string& path) override
        {
            m_backEnd.samplers.push_back(name + "=" + path);
        }
        // The overload for framebuffers records only whether there was a target, since a pointer
        // value could not be compared as text.
        void SetTexture(const std::string& name, TFramebuffer* target) override
        {
            m_backEnd.samplers.push_back(name + (target ? "=target" : "=null"));
        }
        // One known attribute is enough to tell a found location, 3, from OpenGL's -1 for a name
        // that the program lacks.
        int GetAttributeLocation(const std::string& name) override { return name == "position" ? 3 : -1; }

      private:
        // The base class gets the same owner, but the two lists exist only in the derived back
        // end, hence a reference of that type.
        TShaderBackEnd& m_backEnd;
    };

    // Replaces the base class's shader with the one above; without this override both lists would
    // stay empty.
    TShader* CreateShader() override { return new Shader(*this); }

    // Pairs of content and name, in the order of the LoadBinary calls.
    std::vector<std::pair<std::string, std::string>> binaries;
    std::vector<std::string> samplers;
};

class ShaderScripts : public ::testing::Test
{
  protected:
    // MakeRecordedRenderer also sets m_backEnd. The three shader commands are registered
    // separately after the host has started, because the scripts below call them as globals next
    // to the graphics table.
    void SetUp() override
    {
        m_renderer = MakeRecordedRenderer(m_backEnd, 64, 64);
        ASSERT_NE(m_renderer, nullptr);
        L = StartGraphicsScripting();
        ASSERT_NE(L, nullptr);
        RegisterShaderCompile(L);
        RegisterShaderUniform(L);
        RegisterShaderSetOptions(L);
    }
    // The order matters. Scripts go first, while the renderer still exists, because closing them
    // finalizes userdata that stand for its buffers and framebuffers. The global interface pointer
    // is then cleared before the renderer it refers to is destroyed.
    void TearDown() override
    {
        ShutdownScripting();
        // The callback names are kept outside the fixture, so they would otherwise carry over into
        // the next test.
        ScriptGraphicsValues().shaderCallbacks.clear();
        ScriptGraphicsValues().lightmapCallback.clear();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    // The parentheses cut the expression to exactly one value, so a call that returns nothing
    // gives "nil" and at(0) has an element. To tell no result from nil, a test has to count with
    // select('#', ...).
    std::string Value(const std::string& expression)
    {
        return RunLua(L, "return (" + expression + ")").at(0);
    }
    /// The error of code without its chunk position.
    std::string ErrorOf(const std::string& code)
    {
        // Lua puts the chunk name and line before the message, as in [string "x"]:1: boom. The
        // searched mark is five characters long, so the text after it is "boom". An error from
        // another line, or one without a position, is returned whole.
        const std::string error = LuaErrorOf(L, code);
        const size_t at = error.find("]:1: ");
        return at == std::string::npos ? error : error.substr(at + 5);
    }
    // For statements: the empty list expected here means that a chunk passed to it must not return
    // values.
    void Run(const std::string& code) { EXPECT_EQ(RunLua(L, code), std::vector<std::string>{}) << code; }
    /// A white 16 x 16 texture (freed by the caller) and a draw of it at (10, 20) with shader 1.
    TSpriteDraw ShaderOneDraw(TRenderSprite*& sprite)
    {
        // Four bytes per pixel, so a row is 16 * 4 = 64 bytes and the whole picture 1024.
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        // A failed creation is recorded but does not stop the calling test, so callers check the
        // sprite themselves before drawing.
        EXPECT_TRUE(m_renderer->CreateTexture(sprite, pixels.data(), 16, 16, 4, 16 * 4, true));
        TSpriteDraw draw;
        draw.source = wxRect(0, 0, 16, 16);
        draw.destination = {10, 20, 16, 16};
        draw.colour = 0xFFFFFF;
        // Shader numbers start at 1, so the test has to compile its program before it draws with
        // this.
        draw.shader = 1;
        return draw;
    }
    /// The last value set on the uniform of the program loaded from file.
    std::vector<float> Uniform(const std::string& program, const std::string& name)
    {
        return m_backEnd->LastUniform(program, name);
    }

    // A plain pointer that the fixture never deletes; it is used only while m_renderer exists.
    TShaderBackEnd* m_backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> m_renderer;
    lua_State* L = nullptr;
};

TEST_F(ShaderScripts, CompiledShadersAreNumberedInOrderAndFailedOnesKeepTheirNumber)
{
    // Two arguments are shader sources, a single one names a program file. Both kinds share one
    // numbering, and the number is given out even though the first program is not valid.
    EXPECT_EQ(Value("shaderCompile('void main() {}', 'void main() {}')"), "1");
    EXPECT_EQ(Value("shaderCompile('wave.bin')"), "2");
    ASSERT_EQ(m_renderer->GetScriptShaderCount(), 2);
    EXPECT_FALSE(m_renderer->GetScriptShader(1)->IsValid()) << "the recording back end compiles nothing";
    EXPECT_TRUE(m_renderer->GetScriptShader(2)->IsValid());
    EXPECT_EQ(m_renderer->GetScriptShader(2)->m_name, "wave.bin");
    TLogCapture log(eLogError);
    // The leading QJCBIN marks the rest as packed data. This text cannot be unpacked, so the
    // command raises an error instead of returning a number.
    EXPECT_EQ(ErrorOf("shaderCompile('QJCBIN' .. 'no packed data!')"),
              "Failed to execute command shaderCompile");
    EXPECT_TRUE(log.Contains("decompressing shader failed"));
    EXPECT_EQ(m_renderer->GetScriptShaderCount(), 3) << "the unbuilt shader stays in the list";
    EXPECT_TRUE(m_backEnd->binaries.empty());
    // The failed call used up number 3. Scripts keep shader numbers in variables, so a number must
    // go on meaning the same list entry.
    EXPECT_EQ(Value("shaderCompile('other.bin')"), "4");
    EXPECT_NE(LuaErrorOf(L, "shaderCompile()").find("Invalid syntax for command shaderCompile"),
              std::string::npos);
}

TEST_F(ShaderScripts, APackedBinaryReachesTheBackEndByteForByte)
{
    TTempDir dir;
    std::string binary = "QJBIN\n";
    // 37 is odd, so i * 37 runs through all 256 byte values before it repeats, and 600 steps cover
    // every value at least twice.
    for (int i = 0; i < 600; ++i)
        binary += static_cast<char>((i * 37) & 0xFF); // NULs and high bytes among them
    const uint32_t size = static_cast<uint32_t>(binary.size());
    // The size is written lowest byte first: 6 + 600 = 606 bytes is 0x25E, stored as 5E 02 00 00.
    const char sizeBytes[4] = {char(size & 0xFF), char((size >> 8) & 0xFF), char((size >> 16) & 0xFF),
                               char(size >> 24)};
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before the shell reads them.
    std::ofstream(dir / "size", std::ios::binary).write(sizeBytes, 4);
    std::ofstream(dir / "content", std::ios::binary).write(binary.data(), std::streamsize(binary.size()));
    std::string packed;
    int exitCode = -1;
    // Builds the packed form: four plain size bytes, then the zlib stream from pigz -z, and base64
    // over both together. With -w 0 the text has no line breaks, which a quoted Lua string could
    // not contain. The test needs sh, pigz and base64 on the machine.
    ASSERT_EQ(PlatformRunCapture({"sh", "-c",
                                  "{ cat '" + (dir / "size") + "' && pigz -z -c '" + (dir / "content") +
                                      "'; } | base64 -w 0"},
                                 packed, 1 << 16, &exitCode),
              ePlatformRunOk);
    ASSERT_EQ(exitCode, 0) << packed;
    ASSERT_FALSE(packed.empty());
    // Base64 has neither quotes nor backslashes, so the text can stand in the Lua literal without
    // escaping.
    EXPECT_EQ(Value("shaderCompile('QJCBIN" + packed + "')"), "1");
    ASSERT_EQ(m_backEnd->binaries.size(), 1u);
    // std::string compares by length and content, so the NUL bytes in the middle do not cut the
    // comparison short.
    EXPECT_EQ(m_backEnd->binaries[0].first, binary);
    // The binary came from the script's text and not from a file, so the back end gets this fixed
    // name.
    EXPECT_EQ(m_backEnd->binaries[0].second, "memory-file");
}

TEST_F(ShaderScripts, TheGraphicsUniformFunctionTypesByTheLuaValue)
{
    Run("shader = shaderCompile('wave.bin')");
    // The name's prefix and the value's Lua type together choose the uniform. With _i_ a number is
    // cut to an integer and with _t_ a string becomes a sampler, both set under the name without
    // its prefix. Tables are taken with 2, 3, 4, 9 or 16 numbers, and five set nothing. Shaders 0
    // and 2 are out of range, as one program exists, and are ignored without an error.
    Run("graphics.shaderUniform(shader, '_i_count', 3.9)\n"
        "graphics.shaderUniform(shader, 'count', 3.9)\n"
        "graphics.shaderUniform(shader, '_i_', 2.5)\n"
        "graphics.shaderUniform(shader, 'five', {1, 2, 3, 4, 5})\n"
        "graphics.shaderUniform(shader, 'pair', {1, 2})\n"
        "graphics.shaderUniform(shader, 'triple', {1, 2, 3})\n"
        "graphics.shaderUniform(shader, 'quad', {1, 2, 3, 4})\n"
        "graphics.shaderUniform(shader, 'nine', {1, 2, 3, 4, 5, 6, 7, 8, 9})\n"
        "graphics.shaderUniform(shader, '_t_grid', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})\n"
        "graphics.shaderUniform(shader, 'plain', 'pictures/noise.png')\n"
        "graphics.shaderUniform(shader, '_t_tex', 'zorpath:pictures/noise.png')\n"
        "graphics.shaderUniform(0, 'zero', 1)\n"
        "graphics.shaderUniform(2, 'beyond', 1)");
    EXPECT_EQ(Uniform("wave.bin", "count"), (std::vector<float>{3.9f}));
    // Both calls end up on the name "count": first 3 through the prefix, then 3.9 as a float.
    EXPECT_EQ(m_backEnd->Uniforms("count").size(), 2u);
    EXPECT_EQ(m_backEnd->Uniforms("count")[0].values, std::vector<float>{3.0f}) << "the integer, truncated";
    EXPECT_EQ(Uniform("wave.bin", "_i_"), std::vector<float>{2.5f}) << "three bytes are no prefix";
    EXPECT_TRUE(Uniform("wave.bin", "five").empty());
    EXPECT_EQ(Uniform("wave.bin", "pair"), (std::vector<float>{1, 2}));
    EXPECT_EQ(Uniform("wave.bin", "triple"), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Uniform("wave.bin", "quad"), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Uniform("wave.bin", "nine"), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Uniform("wave.bin", "_t_grid").size(), 16u) << "a table under the full name";
    EXPECT_EQ(Uniform("wave.bin", "_t_grid").at(15), 16.0f);
    // The sampler entry has lost both the _t_ and the zorpath: prefix. The string under the name
    // 'plain' left no entry, so a string needs the _t_ prefix to count as a picture.
    EXPECT_EQ(m_backEnd->samplers, std::vector<std::string>{"tex=pictures/noise.png"});
    EXPECT_TRUE(m_backEnd->Uniforms("zero").empty());
    EXPECT_TRUE(m_backEnd->Uniforms("beyond").empty());

    TLogCapture log(eLogError);
    // A value of an unusable type is logged and the script goes on, unlike the shaderUniform
    // command, which raises an error.
    Run("graphics.shaderUniform(shader, 'x', true)");
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"invalid argument to fastShaderUniform"});
    log.Clear();
    Run("graphics.shaderUniform(7, 'x', true)");
    EXPECT_TRUE(log.Lines().empty()) << "a shader out of range is not looked at";
    // io.stdout is userdata as well, so the function has to check for the framebuffer's own
    // metatable before it uses the pointer as one.
    EXPECT_NE(
        LuaErrorOf(L, "graphics.shaderUniform(shader, '_t_x', {}, 1) graphics.shaderUniform(shader, '_t_x', "
                      "io.stdout)")
            .find("Gloamcrest.TFramebuffer"),
        std::string::npos);
    // A shader argument that is not a number raises an argument error, while a number out of range
    // is ignored.
    EXPECT_NE(LuaErrorOf(L, "graphics.shaderUniform('one', 'x', 1)").find("bad argument #1"),
              std::string::npos);
}

TEST_F(ShaderScripts, TheUniformCommandTypesByTheParsedValue)
{
    Run("shader = shaderCompile('wave.bin')");
    // The command follows the same prefixes, but a wrong value is an error here. The last call
    // passes a boolean and still succeeds, because shader 0 is ignored whatever its value is.
    Run("shaderUniform(shader, '_i_level', 2.7)\n"
        "shaderUniform(shader, 'level', 2.7)\n"
        "shaderUniform(shader, 'pair', {1, 2})\n"
        "shaderUniform(shader, 'grid', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})\n"
        "shaderUniform(shader, 'five', {1, 2, 3, 4, 5})\n"
        "shaderUniform(shader, '_t_tex', 'zorpath:pictures/noise.png')\n"
        "shaderUniform(0, 'zero', true)");
    // The first entry is the integer from _i_level, 2.7 cut to 2; the later float call went to the
    // same name.
    EXPECT_EQ(m_backEnd->Uniforms("level").at(0).values, std::vector<float>{2.0f});
    EXPECT_EQ(Uniform("wave.bin", "level"), std::vector<float>{2.7f});
    EXPECT_EQ(Uniform("wave.bin", "pair"), (std::vector<float>{1, 2}));
    EXPECT_EQ(Uniform("wave.bin", "grid").size(), 16u);
    EXPECT_TRUE(Uniform("wave.bin", "five").empty());
    EXPECT_EQ(m_backEnd->samplers, std::vector<std::string>{"tex=pictures/noise.png"});
    EXPECT_TRUE(m_backEnd->Uniforms("zero").empty());
    // Neither a boolean nor a table with named keys gives a list of numbers, so both make the
    // command fail before anything reaches the back end.
    for (const char* value : {"true", "{x = 1, y = 2}"})
        EXPECT_EQ(ErrorOf(std::string("shaderUniform(shader, 'flag', ") + value + ")"),
                  "Failed to execute command shaderUniform")
            << value;
    EXPECT_TRUE(m_backEnd->Uniforms("flag").empty());
}

TEST_F(ShaderScripts, RenderPassOptionsFillConfigurationsOfTheRenderer)
{
    TLogCapture log(eLogError);
    // Each inner table is one pass. Source 1.9 is cut to 1, the unknown factor 42 falls back to
    // eBlendOne, and the empty second table shows the defaults.
    Run("shaderSetOptions({{shader = 2, source = 1.9, target = -1, downsize = 0.5, comp_src = 9, comp_dst = "
        "42,"
        " clear = 0}, {}})");
    // The later checks ask the renderer again instead of reusing these references, because further
    // shaderSetOptions calls add and replace lists.
    const auto& lists = m_renderer->GetRenderPassConfigurations();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 2u);
    const RenderPass& set = lists[0][0];
    EXPECT_EQ(set.shader, 2);
    EXPECT_EQ(set.source, 1);
    EXPECT_EQ(set.target, -1);
    EXPECT_EQ(set.downsize, 0.5f);
    EXPECT_EQ(set.blendSource, eBlendInvDestColor);
    EXPECT_EQ(set.blendDestination, eBlendOne);
    EXPECT_EQ(set.clear, 0);
    const RenderPass& preset = lists[0][1];
    EXPECT_EQ(preset.shader, 0);
    EXPECT_EQ(preset.blendSource, eBlendOne);
    EXPECT_EQ(preset.blendDestination, eBlendZero);
    EXPECT_EQ(preset.clear, 1);
    EXPECT_TRUE(log.Lines().empty());

    // The second argument is the index of the list. It may name an existing list or the next free
    // one: with two lists, 5 is refused while 2 appends the third.
    Run("shaderSetOptions({{shader = 1}}, 1)");
    EXPECT_EQ(ErrorOf("shaderSetOptions({}, 5)"), "Failed to execute command shaderSetOptions");
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"invalid pass number 5"});
    Run("shaderSetOptions({{shader = 3}}, 2)");
    ASSERT_EQ(m_renderer->GetRenderPassConfigurations().size(), 3u);
    EXPECT_EQ(m_renderer->GetRenderPassConfigurations()[2].at(0).shader, 3);
    // A negative index means list 0, and the call replaces it as a whole: two passes before, one
    // after.
    Run("shaderSetOptions({{shader = 4}}, -3)");
    EXPECT_EQ(m_renderer->GetRenderPassConfigurations()[0].size(), 1u);
    EXPECT_EQ(m_renderer->GetRenderPassConfigurations()[0][0].shader, 4);

    log.Clear();
    Run("shaderSetOptions({{clear = 'no', speed = 2, [3] = 1}, 7, renderbuffers = 2, transition = 3, other = "
        "1,"
        " flagged = 'x'})");
    std::vector<std::string> texts = log.Texts();
    // Lua defines no order for walking a table's named keys, so the messages are sorted before
    // they are compared.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"ShaderSetOptions: 3 option not recognized",
                                        "ShaderSetOptions: An option has not the format string=integer",
                                        "ShaderSetOptions: An option has not the format string=integer",
                                        "ShaderSetOptions: An option has not the format string=integer",
                                        "ShaderSetOptions: speed option not recognized"}));
    ASSERT_EQ(m_renderer->GetRenderPassConfigurations()[0].size(), 1u) << "the element 7 is skipped";
    EXPECT_EQ(m_renderer->GetRenderPassConfigurations()[0][0].clear, 1) << "a string value keeps the default";
    EXPECT_EQ(m_renderer->GetPassTargetsInUse(), 2);
    // A request for 12 targets is limited to 8. The same call has no pass tables, so it also
    // empties list 0.
    Run("shaderSetOptions({renderbuffers = 12})");
    EXPECT_EQ(m_renderer->GetPassTargetsInUse(), 8);
    EXPECT_TRUE(m_renderer->GetRenderPassConfigurations()[0].empty());
}

TEST_F(ShaderScripts, CompositionValuesMapToBlendFactors)
{
    // The values 11, 42 and -1 have no factor of their own and become eBlendOne, so a script's
    // wrong number still gives a valid blend factor.
    const std::pair<int, int> cases[] = {
        {0, eBlendZero},        {1, eBlendOne},          {4, eBlendSrcAlpha},
        {5, eBlendInvSrcAlpha}, {9, eBlendInvDestColor}, {10, eBlendSrcAlphaSat},
        {11, eBlendOne},        {42, eBlendOne},         {-1, eBlendOne}};
    for (const auto& [value, factor] : cases)
        EXPECT_EQ(CompositionFactor(value), factor) << value;
}

TEST_F(ShaderScripts, CallbacksAreStoredPerShaderAndTheLightMapsOnce)
{
    Run("valid = shaderCompile('wave.bin') broken = shaderCompile('void main() {}', 'x')");
    // A callback is kept only for a program that was built: the broken one gets an empty slot and
    // number 3 gets none. The slot index is the shader number minus one.
    Run("graphics.shaderCallback(valid, 'onWave') graphics.shaderCallback(broken, 'onBroken')"
        " graphics.shaderCallback(3, 'beyond') graphics.lightmapCallback('shade')");
    EXPECT_EQ(ScriptGraphicsValues().shaderCallbacks, (std::vector<std::string>{"onWave", ""}));
    EXPECT_EQ(ScriptGraphicsValues().lightmapCallback, "shade");
    // An empty name takes the callback away again.
    Run("graphics.lightmapCallback('')");
    EXPECT_TRUE(ScriptGraphicsValues().lightmapCallback.empty());
    EXPECT_EQ(Value("graphics.shaderAttrib(valid, 'position')"), "3");
    EXPECT_EQ(Value("graphics.shaderAttrib(valid, 'normal')"), "-1");
    EXPECT_EQ(Value("graphics.shaderAttrib(broken, 'position')"), "-1")
        << "a program that was not built has none";
    // A number out of range returns no value at all, which differs from the -1 of an existing but
    // unbuilt program; counting the results makes that visible.
    EXPECT_EQ(Value("select('#', graphics.shaderAttrib(9, 'position'))"), "0");
    m_backEnd->calls.clear();
    // Neither the broken program nor shader 0 may reach the back end, so one call remains.
    Run("graphics.shaderUse(valid) graphics.shaderUse(broken) graphics.shaderUse(0)");
    EXPECT_EQ(m_backEnd->calls, std::vector<std::string>{"use wave.bin"});
}

TEST_F(ShaderScripts, ADrawCallbackGetsTheSameTableWithEachQuad)
{
    TRenderSprite* sprite = nullptr;
    TSpriteDraw draw = ShaderOneDraw(sprite);
    ASSERT_NE(sprite, nullptr);
    // The callback stores the table it was given and also copies its content, so the checks can
    // tell a reused table from its changing values. Registering for shader 5, which does not
    // exist, has no effect.
    Run("shader = shaderCompile('wave.bin') seen = {}\n"
        "function drawWave(quad) seen[#seen + 1] = quad; copy = {unpack(quad)} end\n"
        "graphics.shaderDrawCallback(shader, 'drawWave')\n"
        "graphics.shaderDrawCallback(5, 'never')");
    m_renderer->BeginDraw(true, 0);
    m_backEnd->calls.clear();
    m_renderer->DrawSprite(sprite, draw);
    draw.destination = {30, 40, 16, 16};
    m_renderer->DrawSprite(sprite, draw);
    EXPECT_EQ(Value("#seen"), "2");
    // The table is filled again for every quad, so a script that wants to keep the values has to
    // copy them.
    EXPECT_EQ(Value("seen[1] == seen[2]"), "true");
    // The 16 numbers are four corners of four values. The copy is from the second draw: entries 1
    // and 2 are its corner 30,40, and entries 9 and 10 the opposite one, 30 + 16 and 40 + 16.
    EXPECT_EQ(Value("table.concat(copy, ',', 1, 2) .. ' ' .. table.concat(copy, ',', 9, 10)"), "30,40 46,56");
    EXPECT_EQ(std::count(m_backEnd->calls.begin(), m_backEnd->calls.end(), "triangles 6"), 0)
        << "the callback draws instead of the renderer";

    // debugfunc reports the error itself (at Info), the runner names the function.
    TLogCapture log(eLogInfo);
    // Redefining the global is enough to change the callback, because it is kept by name and
    // looked up when a quad is drawn.
    Run("function drawWave() error('no quad today') end");
    m_renderer->DrawSprite(sprite, draw);
    EXPECT_TRUE(log.Contains("no quad today"));
    EXPECT_TRUE(log.Contains("Failed to execute hook function 'drawWave': "));
    // A failing callback must leave the Lua stack as it was, or every further quad would make it
    // grow.
    const int top = lua_gettop(L);
    // The temporary vector lives until the end of the statement, so its data stays valid for the
    // whole call.
    RunShaderDrawCallback("missingFunction", std::vector<float>(16, 1.0f).data());
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(log.Contains("Failed to execute hook function 'missingFunction'"));
    m_renderer->EndDraw();
    m_renderer->FreeTexture(sprite);
}

TEST_F(ShaderScripts, ADrawCallbackThatChangesTheProgramsOrGuardsItsGlobalsIsReportedByName)
{
    TRenderSprite* sprite = nullptr;
    const TSpriteDraw draw = ShaderOneDraw(sprite);
    ASSERT_NE(sprite, nullptr);
    m_renderer->BeginDraw(true, 0);
    // The callback adds programs (the renderer's list moves) and renames itself, then fails:
    // the failure still names the callback that ran.
    Run("shader = shaderCompile('wave.bin')\n"
        "function drawAndGrowTheListOfPrograms() for i = 1, 40 do shaderCompile('wave.bin') end\n"
        "  graphics.shaderDrawCallback(shader, 'renamedCallbackWithAMuchLongerName') error('grown') end\n"
        "graphics.shaderDrawCallback(shader, 'drawAndGrowTheListOfPrograms')");
    {
        TLogCapture log(eLogInfo);
        m_renderer->DrawSprite(sprite, draw);
        // The callback has replaced its own stored name by now and the list of programs has grown,
        // so the message depends on a name held apart from that list.
        EXPECT_TRUE(log.Contains("Failed to execute hook function 'drawAndGrowTheListOfPrograms': "));
    }
    // A game that guards its globals with a raising __index: an undefined callback is a logged
    // failure, not an error outside any protected call.
    Run("setmetatable(_G, {__index = function(_, key) error('undeclared ' .. key, 2) end})\n"
        "graphics.shaderDrawCallback(shader, 'neverDefined')");
    {
        TLogCapture log(eLogInfo);
        const int top = lua_gettop(L);
        m_renderer->DrawSprite(sprite, draw);
        // Here the lookup of the function raises, before any call of it, and the stack still has
        // to come back to its old height.
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_TRUE(log.Contains("Failed to execute hook function 'neverDefined'"));
        EXPECT_TRUE(log.Contains("undeclared neverDefined"));
    }
    // The guard has no __newindex, so new globals can still be defined and a defined callback runs
    // as usual.
    Run("function rawDefined(quad) drawn = quad[1] end graphics.shaderDrawCallback(shader, 'rawDefined')");
    m_renderer->DrawSprite(sprite, draw);
    // rawget avoids the raising __index, so a callback that never ran would show up as nil. The 10
    // is the draw's left edge.
    EXPECT_EQ(Value("rawget(_G, 'drawn')"), "10");
    m_renderer->EndDraw();
    m_renderer->FreeTexture(sprite);
}

TEST_F(ShaderScripts, OwnGeometryDrawsOnlyWithinWhatWasUploaded)
{
    // Four corners of two floats are 32 bytes with a stride of 8, and six indices make two
    // triangles. The index 2.7 is cut to 2. Location -1, which shaderAttrib returns for a missing
    // attribute, must not disturb the rest.
    Run("vertices = graphics.createBuffer(true, 64) indices = graphics.createIndexBuffer(false, 24)\n"
        "vertices:update({0, 0, 10, 0, 10, 10, 0, 10})\n"
        "indices:update({0, 1, 2.7, 0, 2, 3})\n"
        "vertices:bind() graphics.setupOffsets(3, 2, 8, 0) graphics.setupOffsets(-1, 2, 8, 0) "
        "indices:bind()");
    ASSERT_FALSE(m_backEnd->byteUploads.empty());
    std::vector<uint32_t> uploaded(6);
    // Six indices of four bytes each give the 24 bytes.
    ASSERT_EQ(m_backEnd->byteUploads.back().second, 24);
    std::memcpy(uploaded.data(), m_backEnd->byteUploads.back().first->content.data(), 24);
    EXPECT_EQ(uploaded, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    const std::vector<float> vertices{0, 0, 10, 0, 10, 10, 0, 10};
    EXPECT_NE(std::find(m_backEnd->uploads.begin(), m_backEnd->uploads.end(), vertices),
              m_backEnd->uploads.end());

    m_backEnd->calls.clear();
    // The arguments are the first index and the count, so 3, 3 draws the second triangle alone.
    Run("graphics.drawIndexed(0, 6) graphics.drawIndexed(3, 3)");
    EXPECT_EQ(m_backEnd->indexedDraws, (std::vector<std::pair<int, int>>{{0, 6}, {3, 3}}));
    // The recorded calls were cleared after setupOffsets, so these two entries come from the
    // draws: the attribute is set up again for each one.
    EXPECT_EQ(std::count(m_backEnd->calls.begin(), m_backEnd->calls.end(), "attribute 3 8 0"), 2);

    TLogCapture log(eLogWarning);
    m_backEnd->indexedDraws.clear();
    // Indices 4 to 6 would be needed but the last is 5, and a negative start lies before the
    // buffer.
    Run("graphics.drawIndexed(4, 3) graphics.drawIndexed(-1, 2)");
    // Offset 32 is just past the 32 bytes that were uploaded, so not even the first vertex could
    // be read.
    Run("graphics.setupOffsets(3, 2, 8, 32) graphics.drawIndexed(0, 3)");
    // A vertex attribute in OpenGL has at most four components.
    Run("graphics.setupOffsets(3, 5, 8, 0) graphics.drawIndexed(0, 3)");
    // The update stops counting at the text, which leaves two usable indices. Three are therefore
    // too many, while the draw of two further down goes through.
    Run("indices:update({0, 1, 'two'}) graphics.setupOffsets(3, 2, 8, 0) graphics.drawIndexed(0, 3)");
    EXPECT_TRUE(m_backEnd->indexedDraws.empty());
    // One warning for each of the five refused draws.
    EXPECT_EQ(log.Lines().size(), 5u);
    Run("graphics.drawIndexed(0, 2)");
    EXPECT_EQ(m_backEnd->indexedDraws, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_NE(LuaErrorOf(L, "indices:update(3)").find("table expected, got number"), std::string::npos);
}

TEST_F(ShaderScripts, CollectedBuffersAndFramebuffersAreInertAndGoOnce)
{
    // Scripts can call __gc by hand, so a second call must not free anything twice, and bind and
    // update on the emptied buffer must do nothing rather than fail.
    Run("vertices = graphics.createBuffer(true, 64) indices = graphics.createIndexBuffer(false, 24)\n"
        "vertices:update({0, 0, 10, 0, 10, 10}) indices:update({0, 1, 2})\n"
        "vertices:bind() graphics.setupOffsets(0, 2, 8, 0) indices:bind()\n"
        "indices:__gc() indices:__gc() indices:bind() indices:update({0, 1, 2})");
    TLogCapture log(eLogWarning);
    // Collecting the bound index buffer also ended its binding, so the draw finds none and is
    // refused with a warning.
    Run("graphics.drawIndexed(0, 3)");
    EXPECT_TRUE(m_backEnd->indexedDraws.empty());
    EXPECT_TRUE(log.Contains("drawIndexed: needs a bound index buffer"));
    // Framebuffers follow the same rule. The two bad sizes, 5000 and 0, lie on either side of the
    // allowed range.
    Run("fb = graphics.createFramebuffer(16, 8) fb:__gc() fb:bind() fb:__gc()\n"
        "big = graphics.createFramebuffer(5000, 8) none = graphics.createFramebuffer(0, 8)");
    EXPECT_TRUE(log.Contains("createFramebuffer: 5000x8 is no texture size (1 to 4096)."));
    EXPECT_TRUE(log.Contains("createFramebuffer: 0x8 is no texture size (1 to 4096)."));
    // A refused size still returns userdata with the framebuffer metatable, so a script that goes
    // on calling its methods does not hit a nil value.
    EXPECT_EQ(Value("type(big) .. ' ' .. tostring(getmetatable(big) == "
                    "debug.getregistry()['Gloamcrest.TFramebuffer'])"),
              "userdata true");
    // The collector now runs the real finalizers, also on the objects whose __gc was already
    // called by hand. Lua finalizes userdata in one cycle and frees its memory in a later one,
    // hence two collections.
    Run("vertices = nil indices = nil fb = nil big = nil none = nil collectgarbage() collectgarbage()");
    // A method taken from one object can be called with another as self, so bind has to check the
    // type of what it gets.
    EXPECT_NE(LuaErrorOf(L, "graphics.createBuffer(true, 1).bind(graphics.createFramebuffer(2, 2))")
                  .find("Gloamcrest.TBuffer"),
              std::string::npos);
}

} // namespace shaderscriptstest
