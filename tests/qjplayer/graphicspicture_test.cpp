// The graphics table's pictures, fonts, easing, animations and movies and the globals sha1 and
// setDelay, on a test game with a recording renderer: picture files and bytes made by
// ImageMagick, cwebp and ffmpeg, what scripts read back, and the log lines of refused calls.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "graphicslib/pictureJPG.h"
#include "mmedialib/movie/movieState.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjcommon/freetypeFont.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/graphicsSprite.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/fontrows.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace graphicspicturetest
{

// Fake millisecond clock. SetUp puts it back to 1000 and UpdateAfter moves it on, so the setDelay
// tests count exact milliseconds instead of depending on real time.
uint32_t g_pictureTicks = 0;
uint32_t PictureTestTicks()
{
    return g_pictureTicks;
}

// Reads to the end of the stream in binary mode, so zero bytes and line-end bytes inside a picture
// arrive unchanged. A file that can't be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True only when the shell reports exit status zero. Callers wrap it in ASSERT_TRUE, so a missing
// or failing tool stops the test there instead of showing up later as a picture of the wrong size.
bool Tool(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

/// A character whose bounding rectangle the test sets.
class TPlacedCharacter : public TGCharacter
{
  public:
    using TGCharacter::TGCharacter;
    void GetBoundingRect(wxRect& out) override { out = bounds; }
    wxRect bounds;
};

// Base of the script tests. They act through Run and read results back as text through Value and
// Values. The update queues, pause flag, tick source and function caller live outside the fixture,
// so SetUp and TearDown both have to put them in a known state.
class GraphicsPictureTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        // The library opener runs as a Lua C function with no arguments and no results. lua_call
        // is unprotected, so an error in it would end the test program rather than fail one test.
        lua_pushcfunction(L, &OpenGraphicsLibrary);
        lua_call(L, 0, 0);
        g_pictureTicks = 1000;
        // The tick source goes in before StartUpdateClock, so a start time read there comes from
        // the test's counter and not from the real clock.
        SetUpdateTickSource(&PictureTestTicks);
        // Fresh queues, because an action left over from another test would otherwise run in this
        // one's first update.
        GetUpdateQueues() = TUpdateQueues();
        StartUpdateClock();
        SetLuaFunctionCaller(&RunDelayedLuaFunction);
    }
    void TearDown() override
    {
        // Animations, queued actions and hooks go before ShutdownScripting, so no script action
        // stays queued past the scripting state it came from.
        DeleteAllAnimations();
        GetUpdateQueues() = TUpdateQueues();
        PauseEngineUpdate() = false;
        SetUpdateTickSource(nullptr);
        SetLuaFunctionCaller(nullptr);
        ShutdownScripting();
    }
    // RunLua hands back a script's return values, and an error's text comes back as a value too.
    // An empty result therefore means the code ran through without error, so the code given here
    // must not return anything itself.
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }
    /// The expression's first value as text ("nil" for none).
    std::string Value(const std::string& expression) { return RunLua(L, "return (" + expression + ")").at(0); }
    /// The values of the expression list joined by commas.
    std::string Values(const std::string& expressions)
    {
        // The list is not put in parentheses as in Value, so a call at its end contributes all its
        // results: graphics.fontColor() alone gives "1,1,1" here but only "1" there.
        std::string joined;
        for (const std::string& value : RunLua(L, "return " + expressions))
            joined += (joined.empty() ? "" : ",") + value;
        return joined;
    }
    void SetGlobalBytes(const char* name, const std::string& bytes)
    {
        // The length is passed explicitly because picture bytes contain zeros, at which a plain C
        // string would end.
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, name);
    }
    // Moves the clock on and makes exactly one update pass, so whatever runs before it returns ran
    // within that single pass.
    void UpdateAfter(uint32_t ms)
    {
        g_pictureTicks += ms;
        // Naming the base class calls TGameControl's own Update directly, past any override in the
        // type of m_control.
        m_control.TGameControl::Update();
    }

    lua_State* L = nullptr;
    TRecordingRenderer m_renderer;
    TTempDir m_dir;
};

// --- pictures ------------------------------------------------------------------------------------

/// Fixtures of three formats, each of its own size.
class GraphicsPictureFilesTest : public GraphicsPictureTest
{
  protected:
    // The sizes all differ (13x7, 5x9, 21x11, 17x6), so a picture mistaken for another shows up as
    // a wrong width or height. A fatal failure in SetUp keeps the test body from running.
    void SetUp() override
    {
        GraphicsPictureTest::SetUp();
        m_png = m_dir / "p.png";
        m_png2 = m_dir / "q.png";
        m_jpg = m_dir / "j.jpg";
        m_webp = m_dir / "w.webp";
        ASSERT_TRUE(Tool("convert -size 13x7 xc:red " + m_png));
        ASSERT_TRUE(Tool("convert -size 5x9 xc:blue " + m_png2));
        ASSERT_TRUE(Tool("convert -size 21x11 xc:green " + m_jpg));
        // The WebP is made in two steps: convert writes a PNG and cwebp encodes that, so convert
        // itself need not be able to write WebP.
        ASSERT_TRUE(Tool("convert -size 17x6 xc:yellow " + m_dir / "w.png"));
        ASSERT_TRUE(Tool("cwebp -quiet " + m_dir / "w.png" + " -o " + m_webp));
    }
    std::string m_png, m_png2, m_jpg, m_webp;
};

TEST_F(GraphicsPictureFilesTest, FilesLoadWithTheirSizeAlsoAfterTheZorpathPrefix)
{
    struct TCase {
        std::string path;
        const char* size;
    };
    // Each file is loaded twice, bare and behind the prefix, and both must report the size it was
    // made with.
    for (const TCase& c : {TCase{m_png, "13,7"}, TCase{m_jpg, "21,11"}, TCase{m_webp, "17,6"}}) {
        Run("s = graphics.loadFromFile('" + c.path + "')");
        EXPECT_EQ(Values("s.width, s.height"), c.size) << c.path;
        Run("z = graphics.loadFromFile('zorpath:" + c.path + "')");
        EXPECT_EQ(Values("z.width, z.height"), c.size) << c.path;
    }
    // After the loop s is the sprite of the WebP file. Its metatable must be the very table
    // registered under this name, not just one that looks like it.
    EXPECT_EQ(Value("getmetatable(s) == debug.getregistry()['Gloamcrest.Sprite']"), "true");
    TLogCapture quiet(eLogError);
    // A file that can't be loaded gives nil, whereas the loadMemory functions answer bad bytes
    // with an empty sprite.
    EXPECT_EQ(Value("graphics.loadFromFile('" + m_dir / "missing.png" + "')"), "nil");
    EXPECT_EQ(Value("graphics.loadFromFile('ZORPATH:" + m_png + "')"), "nil") << "the prefix is case-sensitive";
}

TEST_F(GraphicsPictureFilesTest, BytesDecodeWithTheirSizeAndJunkGivesAnEmptySprite)
{
    SetGlobalBytes("png", ReadBytes(m_png));
    SetGlobalBytes("jpg", ReadBytes(m_jpg));
    SetGlobalBytes("webp", ReadBytes(m_webp));
    // The explicit length of 13 keeps what follows the zero in the middle, where a plain C string
    // would stop. It counts the literal's own closing zero as the last byte.
    SetGlobalBytes("junk", std::string("\x89PNG\0junk\xFF\xD8\xFF", 13));
    EXPECT_EQ(Values("graphics.loadMemoryPNG(png).width, graphics.loadMemoryPNG(png).height"), "13,7");
    EXPECT_EQ(Values("graphics.loadMemoryJPG(jpg).width, graphics.loadMemoryJPG(jpg).height"), "21,11");
    EXPECT_EQ(Values("graphics.loadMemoryWEBP(webp).width, graphics.loadMemoryWEBP(webp).height"), "17,6");
    TLogCapture quiet(eLogError);
    for (const char* loader : {"PNG", "JPG", "WEBP"}) {
        // Reading .width would raise an error on nil, so these lines also show that a refused
        // decode still returns a sprite, one of size 0.
        EXPECT_EQ(Value(std::string("graphics.loadMemory") + loader + "(junk).width"), "0") << loader;
        EXPECT_EQ(Value(std::string("graphics.loadMemory") + loader + "('').height"), "0") << loader;
        // Bytes of another format are junk to each decoder.
        EXPECT_EQ(Value(std::string("graphics.loadMemory") + loader + "(" + (loader[0] == 'P' ? "jpg" : "png") +
                        ").width"),
                  "0")
            << loader;
    }
}

TEST_F(GraphicsPictureFilesTest, PicturesFromMemoryKeepTheirOwnTextures)
{
    SetGlobalBytes("a", ReadBytes(m_png));
    SetGlobalBytes("b", ReadBytes(m_png2));
    SetGlobalBytes("c", ReadBytes(m_jpg));
    // All three pictures are made before any is checked, with the JPEG between the two PNGs, so a
    // later load that replaced an earlier picture's texture would be noticed.
    Run("pa = graphics.loadMemoryPNG(a)\npj = graphics.loadMemoryJPG(c)\npb = graphics.loadMemoryPNG(b)");
    EXPECT_EQ(Values("pa.width, pa.height, pj.width, pb.width, pb.height"), "13,7,21,5,9");
    // Fetches the C++ picture behind a global sprite. Popping the value is fine because the global
    // still refers to the sprite and keeps it from being collected while the pointer is used.
    const auto picture = [this](const char* name) {
        lua_getglobal(L, name);
        auto* sprite = static_cast<TScriptSprite*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return sprite ? sprite->picture : nullptr;
    };
    ASSERT_NE(picture("pa")->GetSprite(), nullptr);
    ASSERT_NE(picture("pb")->GetSprite(), nullptr);
    EXPECT_NE(picture("pa")->GetSprite(), picture("pb")->GetSprite());
    EXPECT_NE(picture("pj")->GetSprite(), picture("pb")->GetSprite());
    EXPECT_EQ(picture("pb")->GetSprite()->m_nWidth, 5);
}

TEST(TPictureJPGMemory, DecodesBytesToFourBytesAPixelAndRefusesACutStream)
{
    TTempDir dir;
    ASSERT_TRUE(Tool("convert -size 6x4 xc:'rgb(200,40,10)' " + dir / "m.jpg"));
    const std::string bytes = ReadBytes(dir / "m.jpg");
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    TPictureJPG codec;
    int w = 0, h = 0;
    // Decoding takes two calls: the header read is given the bytes and reports the size, then
    // DecodeFromMemory, which takes only the picture, works on those same bytes. The picture has
    // to be sized and reserved in between.
    ASSERT_TRUE(codec.ReadHeaderFromMemory(data, int(bytes.size()), w, h));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    TPictureMEM picture;
    picture.SetSize(w, h);
    ASSERT_TRUE(picture.Reserve(true));
    ASSERT_TRUE(codec.DecodeFromMemory(picture));
    const uint8_t* p = picture.GetData();
    // JPEG is lossy, so the colours may be off by 3. The channels lie in the order red, green,
    // blue, and the fourth byte is filled with 255 since JPEG stores no alpha.
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_NEAR(p[1], 40, 3);
    EXPECT_NEAR(p[2], 10, 3);
    EXPECT_EQ(p[3], 255);
    EXPECT_FALSE(codec.DecodeFromMemory(picture)) << "the bytes are forgotten after a decode";

    TLogCapture quiet(eLogError);
    TPictureJPG junk;
    // Skipping two bytes removes the start-of-image marker every JPEG stream begins with, so the
    // header read must refuse the rest.
    EXPECT_FALSE(junk.ReadHeaderFromMemory(data + 2, int(bytes.size()) - 2, w, h));
    EXPECT_FALSE(junk.ReadHeaderFromMemory(data, 0, w, h));
    // Both header reads of this codec were refused, so it has no bytes to decode. The picture
    // still has its size and memory from above, so that can't be the reason for the failure.
    EXPECT_FALSE(junk.DecodeFromMemory(picture));
}

TEST_F(GraphicsPictureTest, SpriteFieldsReadAndWriteAsTheirTypesSay)
{
    // Empty bytes give a sprite without a picture, which shows the default of each field and needs
    // no file.
    Run("s = graphics.loadMemoryPNG('')");
    EXPECT_EQ(Values("s.size, s.scale, s.scaleX, s.scaleY, s.rotation, s.shaderSet, s.width"), "100,1,1,1,0,-1,0");
    EXPECT_EQ(Values("s.position.x, s.position.y, s.rotationCenter.x, s.rotationCenter.y"), "0,0,-1,-1");
    // Writing scale sets both axes, while reading it gives scaleX: after scaleX = 3 the sprite
    // reads 3, 3, 2.
    Run("s.scale = 2");
    EXPECT_EQ(Values("s.scale, s.scaleX, s.scaleY"), "2,2,2");
    Run("s.scaleX = 3");
    EXPECT_EQ(Values("s.scale, s.scaleX, s.scaleY"), "3,3,2");
    // A coordinate missing from the table becomes 0, so {x = 5} reads back as 5,0. shaderSet is
    // cut to a whole number, 4.9 to 4.
    Run("s.position = {x = 5}\ns.rotationCenter = {x = 7, y = 8}\ns.rotation = 1.5\ns.shaderSet = 4.9");
    EXPECT_EQ(Values("s.position.x, s.position.y, s.rotationCenter.x, s.rotationCenter.y, s.rotation, s.shaderSet"),
              "5,0,7,8,1.5,4");
    // None of these writes can be read back: matrixId and path read as nil, size and width keep
    // their values, and an unknown name is dropped without an error.
    Run("s.matrixId = 0\ns.path = 'x.png'\ns.size = 50\ns.width = 9\ns.anything = 1");
    EXPECT_EQ(Values("s.matrixId, s.path, s.size, s.width, s.anything"), "nil,nil,100,0,nil");
    // Values of another type are ignored; number keys are compared as text.
    Run("s.scale = '9'\ns.position = 4\ns.rotation = {}\ns[1] = 2");
    EXPECT_EQ(Values("s.scale, s.position.x, s.rotation, s[1], s[true]"), "3,5,1.5,nil,nil");
    EXPECT_EQ(Values("type(s.new), type(s.clear), type(s.__gc), type(s.__call), type(s.__index)"),
              "function,function,function,function,function");
    // Calling a sprite raises no error. The parentheses added by Value turn a call without results
    // into nil.
    EXPECT_EQ(Value("s()"), "nil");
}

TEST_F(GraphicsPictureTest, SpriteMatrixIdChoosesWhetherTheScriptMatrixApplies)
{
    Run("s = graphics.loadMemoryPNG('')");
    lua_getglobal(L, "s");
    // matrixId reads back as nil in a script, so its effect can be seen only on the picture's
    // m_bTransformable flag.
    TPictureIO* picture = static_cast<TScriptSprite*>(lua_touserdata(L, -1))->picture;
    lua_pop(L, 1);
    EXPECT_TRUE(picture->m_bTransformable);
    Run("s.matrixId = 0");
    EXPECT_FALSE(picture->m_bTransformable);
    // 0 clears the flag and 2.7 sets it again.
    Run("s.matrixId = 2.7");
    EXPECT_TRUE(picture->m_bTransformable);
}

TEST_F(GraphicsPictureFilesTest, NewClearAndCollectedSprites)
{
    // new is called on a loaded sprite but gives an empty one with default fields, not a copy: n
    // has width 0 and scale 1. The scale of 4 is written before clear to show that it survives.
    Run("s = graphics.loadFromFile('" + m_png + "')\nn = s:new()\ns.scale = 4\ns:clear()");
    EXPECT_EQ(Values("n.width, n.scale, getmetatable(n) == getmetatable(s)"), "0,1,true");
    EXPECT_EQ(Values("s.width, s.scale"), "0,4") << "clear keeps the fields";
    // A cleared sprite with a path loads it again when it is drawn.
    Run("s.path = '" + m_png2 + "'");
    lua_getglobal(L, "s");
    TPictureIO* picture = static_cast<TScriptSprite*>(lua_touserdata(L, -1))->picture;
    lua_pop(L, 1);
    // WaitForPreload stands in for drawing: it loads the file named by path, so the size becomes
    // the 5x9 of the second PNG.
    ASSERT_TRUE(picture->WaitForPreload(false));
    EXPECT_EQ(Values("s.width, s.height"), "5,9");
    // The finalizer may be called by hand, even twice. Afterwards the write of scale = 8 has no
    // effect and the fields read as defaults, with no error raised.
    Run("s:__gc()\ns:__gc()\ns.scale = 8\ns:clear()");
    EXPECT_EQ(Values("s.scale, s.size, s.width, s.position.x"), "1,100,0,0") << "reads as a new sprite";
    // The dot instead of a colon makes 5 the sprite argument. The call must fail with an error
    // naming the expected type.
    EXPECT_NE(RunLua(L, "graphics.loadMemoryPNG('').clear(5)").at(0).find("Gloamcrest.Sprite"), std::string::npos);
}

// --- easing, sha1, fonts -------------------------------------------------------------------------

TEST_F(GraphicsPictureTest, EvalTweenClampsProgressAndFallsBackToLinearInOut)
{
    struct TCase {
        const char* call;
        const char* value;
    };
    // The arguments are start, end, progress and curve number. The second is an end value, not a
    // distance: from 4 to 8 at 0.25 gives 4 + 4 * 0.25 = 5. Progress is held to 0..1, so 2 gives
    // 10 and -1 gives 0. Curve 18 still gives the start value at 0.5 and the end value at 1, while
    // curve 9 gives 10 * 0.25^3 = 0.15625. The results are exact binary fractions, so they can be
    // compared as text.
    const TCase cases[] = {
        {"0, 10, 0.5, 15", "5"},   {"0, 10, 2, 15", "10"},   {"0, 10, -1, 15", "0"},
        {"0, 10, 0.5, 18", "0"},   {"0, 10, 1, 18", "10"},   {"0, 10, 0.25, 21", "0.625"},
        {"4, 8, 0.25, 99", "5"},   {"4, 8, 0.25, 17", "5"},   {"4, 8, 0.25, -1", "5"},
        {"0, 10, 0.75, 17", "7.5"}, {"0, 10, 0.25, 9", "0.15625"}, {"0, 10, 0.75, 11", "9.375"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Value(std::string("graphics.evalTween(") + c.call + ")"), c.value) << c.call;
    // The curve number has no default; leaving it out is an argument error.
    EXPECT_NE(RunLua(L, "graphics.evalTween(0, 1, 0.5)").at(0).find("bad argument #4"), std::string::npos);
}

TEST_F(GraphicsPictureTest, Sha1IsTheLowercaseDigestUpToTheFirstZeroByte)
{
    EXPECT_EQ(Value("sha1('abc')"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Value("sha1('')"), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The doubled backslash leaves the escape for Lua to turn into a zero byte. The digest equals
    // that of 'abc', so nothing after the zero is hashed.
    EXPECT_EQ(Value("sha1('abc\\0def')"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_F(GraphicsPictureTest, FontFunctionsWithoutAFontAnswerTheirDefaults)
{
    EXPECT_EQ(Values("graphics.fontColor()"), "1,1,1");
    EXPECT_EQ(Value("graphics.fontLineHeight()"), "0");
    EXPECT_EQ(Values("graphics.fontDimension('hello').x, graphics.fontDimension('hello').y"), "0,0");
    // Even a text with a line break gives an empty list, not two lines, when there is no font.
    EXPECT_EQ(Value("#graphics.performLinebreaks('a\\nb')"), "0");
}

TEST_F(GraphicsPictureTest, FontFunctionsMeasureBreakAndColourWithTheCurrentFont)
{
    ASSERT_TRUE(InitFreetype());
    TMasterControlParts parts;
    parts.m_pFontManager = std::make_unique<TFontService>();
    TFakeGameControl withFonts(&m_game, std::move(parts));
    TFontManager& fonts = static_cast<TFontService*>(withFonts.GetFontManager())->GetManager();
    const char* data = std::getenv("QJ_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const TZorObjRef font = MakeTrueTypeFontRow(m_game, "body", FromUTF8(std::string(data) + "/fonts/latin.ttf"), 14.0f);
    // Read from the lowest byte up: 0x99 is 153 and 153 / 255 = 0.6 for red, 0x66 gives 0.4 for
    // green and 0x33 gives 0.2 for blue.
    font.SetInt(XmlId::FontColor, 0x336699, 0);
    TZorObjList list;
    list.AddRef(font);
    fonts.AddFonts(list);
    ASSERT_NE(fonts.SelectFont(font), nullptr);

    // Red in the lowest byte, each byte over 255 in single precision.
    EXPECT_EQ(Value("select('#', graphics.fontColor())"), "3");
    // The three values are compared with a tolerance inside Lua, because single-precision 0.6 is
    // not equal to Lua's double 0.6.
    EXPECT_EQ(RunLua(L, "local r, g, b = graphics.fontColor() return math.abs(r - 0.6) < 1e-6 and "
                        "math.abs(g - 0.4) < 1e-6 and math.abs(b - 0.2) < 1e-6")
                  .at(0),
              "true");
    EXPECT_EQ(Value("graphics.fontLineHeight()"), std::to_string(fonts.GetLineHeight()));
    EXPECT_GT(fonts.GetLineHeight(), 0);
    int width = 0, height = 0;
    fonts.GetTextSize(u"hello", width, height);
    // Without this check a width of 0 would match too, and 0 is also what the functions answer
    // when there is no font.
    EXPECT_GT(width, 0);
    EXPECT_EQ(Values("graphics.fontDimension('hello').x, graphics.fontDimension('hello').y"),
              std::to_string(width) + "," + std::to_string(height));
    EXPECT_EQ(Values("#graphics.performLinebreaks('ab cd\\nef'), graphics.performLinebreaks('ab cd\\nef')[2]"),
              "2,ef") << "only at line breaks";
    font.SetBool(XmlId::FontAutoLineBreak, true, 0);
    // The line is made exactly as wide as one "hello", so a second word never fits and three words
    // give three lines. The break at the width also needs the flag set just above.
    font.SetInt(XmlId::FontLineWidth, width, 0);
    EXPECT_EQ(Values("#graphics.performLinebreaks('hello hello hello'), graphics.performLinebreaks('hello hello hello')[3]"),
              "3,hello") << "at the font's line width";
}

// --- setDelay ------------------------------------------------------------------------------------

TEST_F(GraphicsPictureTest, SetDelayRunsAtTheUpdatePassAfterItsTimeAndNotWhilePaused)
{
    // The function is queued before the text, so the later result "sf" shows that the kind of
    // action decides the order here, not the order of the calls.
    Run("ran = ''\nsetDelay(0, function() ran = ran .. 'f' end)\nsetDelay(0, \"ran = ran .. 's'\")\n"
        "setDelay(100, function() ran = ran .. 'late' end)");
    // A delay of 0 does not run the action inside setDelay; it waits for an update.
    EXPECT_EQ(Value("ran"), "");
    Run("system = system or {}");
    PauseEngineUpdate() = true;
    // Paused time does not count towards a delay. Had these 50 ms counted, the 100 ms action would
    // have run after the 99 ms below, yet it needs one more.
    UpdateAfter(50);
    EXPECT_EQ(Value("ran"), "") << "paused";
    PauseEngineUpdate() = false;
    UpdateAfter(0);
    EXPECT_EQ(Value("ran"), "sf") << "texts before functions";
    UpdateAfter(99);
    EXPECT_EQ(Value("ran"), "sf");
    UpdateAfter(1);
    EXPECT_EQ(Value("ran"), "sflate");
    UpdateAfter(500);
    EXPECT_EQ(Value("ran"), "sflate") << "each runs once";
}

// The delay is a number held to the int range: one beyond it waits as long as the int allows,
// one below it (or NaN) is due at the next update; none wraps.
TEST_F(GraphicsPictureTest, SetDelayHoldsItsTimeToTheIntRange)
{
    struct TCase {
        const char* delay;
        double queued;
    };
    // Wrapping would show clearly: 2^32 + 5 would come out as 5 and run almost at once. NaN
    // becomes 0, a fraction is cut (7.9 to 7), and a text holding a number counts as that number.
    const TCase cases[] = {
        {"2^31", INT_MAX},
        {"3e9", INT_MAX},
        {"math.huge", INT_MAX},
        {"2^32 + 5", INT_MAX},
        {"2^31 - 1", INT_MAX},
        {"-3e9", INT_MIN},
        {"-math.huge", INT_MIN},
        {"0/0", 0},
        {"7.9", 7},
        {"'12'", 12},
    };
    for (const TCase& c : cases) {
        // Functions and texts wait in separate queues, so each delay is tried with both kinds.
        for (const char* action : {"function() ran = true end", "'ran = true'"}) {
            // An action with a huge delay stays queued, and the next case would read it at index 0
            // instead of its own, so both queues are emptied first.
            GetUpdateQueues().m_delayedStrings.clear();
            GetUpdateQueues().m_delayedFunctions.clear();
            Run(std::string("ran = false\nsetDelay(") + c.delay + ", " + action + ")");
            const double queued = GetUpdateQueues().m_delayedFunctions.empty()
                                      ? GetUpdateQueues().m_delayedStrings.at(0).m_remainingMs
                                      : GetUpdateQueues().m_delayedFunctions.at(0).m_remainingMs;
            EXPECT_EQ(queued, c.queued) << c.delay << ", " << action;
            UpdateAfter(10);
            // One update of 10 ms runs what is due by then: 7, 0 and the negative limit do run, 12
            // and INT_MAX do not.
            EXPECT_EQ(Value("ran"), c.queued <= 10 ? "true" : "false") << c.delay << ", " << action;
        }
    }
}

TEST_F(GraphicsPictureTest, SetDelayQueuedByItsOwnActionWaitsForTheNextUpdate)
{
    // The cap only ends the test should every action run within one update.
    struct TCase {
        const char* setup;
        const char* first;
    };
    // In the second case the 16 ms update is longer than the 10 ms delay, so the action must not
    // use up the rest of the same update. In the last case the text runs in the second update and
    // queues tick just before the functions' turn; running it then would give 3 instead of 2.
    const TCase cases[] = {
        {"function tick() n = n + 1; if n < 1000 then setDelay(0, tick) end end", "setDelay(0, tick)"},
        {"function tick() n = n + 1; if n < 1000 then setDelay(10, tick) end end", "setDelay(10, tick)"},
        {"source = 'n = n + 1; if n < 1000 then setDelay(0, source) end'", "setDelay(0, source)"},
        // A text queuing a function: the function waits too, though functions run after texts.
        {"function tick() n = n + 1; if n < 1000 then setDelay(0, 'n = n + 1; setDelay(0, tick)') end end",
         "setDelay(0, tick)"},
    };
    for (const TCase& c : cases) {
        GetUpdateQueues().m_delayedStrings.clear();
        GetUpdateQueues().m_delayedFunctions.clear();
        Run(std::string("n = 0\n") + c.setup + "\n" + c.first);
        UpdateAfter(16);
        EXPECT_EQ(Value("n"), "1") << c.setup;
        UpdateAfter(16);
        EXPECT_EQ(Value("n"), "2") << c.setup;
        // Exactly one action waits: the one just queued. The action that ran has left its queue.
        EXPECT_EQ(GetUpdateQueues().m_delayedStrings.size() + GetUpdateQueues().m_delayedFunctions.size(), 1u)
            << c.setup;
    }
}

TEST_F(GraphicsPictureTest, SetDelayRefusesOtherActions)
{
    // The number 5 is worth testing because Lua's lua_isstring accepts numbers, yet setDelay must
    // refuse it as an action.
    for (const char* action : {"{}", "5", "nil"})
        EXPECT_EQ(RunLua(L, std::string("setDelay(0, ") + action + ")").at(0).find("param 2 should be string or function") ==
                      std::string::npos,
                  false)
            << action;
    EXPECT_TRUE(GetUpdateQueues().m_delayedStrings.empty());
    EXPECT_TRUE(GetUpdateQueues().m_delayedFunctions.empty());
}

// --- animations and characters -------------------------------------------------------------------

class GraphicsAnimationTest : public GraphicsPictureFilesTest
{
  protected:
    // Makes a definition with one frame per path. An empty list gives an animation without frames,
    // which the tests use as one that can't start.
    TZorObjRef MakeAnimation(const char* name, const std::vector<std::string>& paths)
    {
        TZorObjRef definition = m_game.CreateObject(eAnimations, TZorObjRef(), -1);
        definition.SetName(TUTF8String(name));
        std::vector<TSprite> sprites(paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            sprites[i].SetPath(TUTF8String(paths[i].c_str()));
        definition.SetSprites(XmlId::AnimationSprites, sprites, 0);
        definition.SetInt(XmlId::AnimationPause, 100, 0);
        return definition;
    }
    void SetGlobal(const char* name, const TZorObjRef& object)
    {
        LuaPushObjectRef(L, object);
        lua_setglobal(L, name);
    }
};

TEST_F(GraphicsAnimationTest, InstantiateStartsANewInstanceEveryTimeReversedOnlyByOne)
{
    SetGlobal("anim", MakeAnimation("smoke", {m_png, m_png2}));
    // The second argument reverses the animation only when it is 1; 2 leaves it forward. The third
    // is the size, 100 when left out. Three calls on one definition must give three running
    // instances.
    Run("a = graphics.instantiateAnimation(anim)\nb = graphics.instantiateAnimation(anim, 2, 50)\n"
        "c = graphics.instantiateAnimation(anim, 1)");
    EXPECT_EQ(GetRunningAnimationCount(), 3);
    EXPECT_EQ(Value("a ~= b and b ~= c"), "true");
    EXPECT_EQ(Values("a.PlayOppositeDirection, b.PlayOppositeDirection, c.PlayOppositeDirection"),
              "false,false,true");
    EXPECT_EQ(Values("a.AnimationSize, b.AnimationSize"), "100,50");

    SetGlobal("empty", MakeAnimation("nothing", {}));
    TLogCapture log(eLogError);
    EXPECT_EQ(Value("graphics.instantiateAnimation(empty)"), "nil");
    EXPECT_TRUE(log.Contains("Can't start animation (9,")) << "the object's id text";
    EXPECT_EQ(GetRunningAnimationCount(), 3);
}

TEST_F(GraphicsAnimationTest, DrawAnimationDrawsTheRunningFrameAndTheFrameIsMeasured)
{
    // The rectangle includes both corners, so the visible part is 34 - 5 + 1 = 30 wide and 23 - 4
    // + 1 = 20 high, starting at 5,4. The inner size below must match this, while the full size
    // stays 40x30.
    ASSERT_TRUE(Tool("convert -size 40x30 xc:none -fill white -draw 'rectangle 5,4 34,23' " + m_dir / "t.png"));
    const TZorObjRef definition = MakeAnimation("lamp", {m_dir / "t.png", m_png2});
    SetGlobal("anim", definition);
    Run("a = graphics.instantiateAnimation(anim)");
    EXPECT_EQ(Value("graphics.getCurrentSpritePath(a)"), m_dir / "t.png");
    EXPECT_EQ(Value("graphics.getCurrentSpritePath(anim)"), m_dir / "t.png") << "the definition's first instance";
    EXPECT_EQ(Value("graphics.getAnimationInnerSize(a)"), "nil") << "no texture yet";

    m_renderer.draws.clear();
    TPaintControl paint;
    // Drawing is done with a current paint control. This one is a local object, so it is unset
    // right after the call and no pointer to it stays behind.
    TPaintControl::SetCurrent(&paint);
    Run("graphics.drawAnimation(a, 0.5, 0x0000FF)");
    TPaintControl::SetCurrent(nullptr);
    ASSERT_EQ(m_renderer.draws.size(), 1u);
    EXPECT_FLOAT_EQ(m_renderer.draws[0].alpha, 0.5f);
    EXPECT_EQ(m_renderer.draws[0].colour, 0x0000FFu);
    EXPECT_EQ(Values("graphics.getAnimationSize(a).x, graphics.getAnimationSize(a).y"), "40,30");
    EXPECT_EQ(Values("graphics.getAnimationInnerSize(a).x, graphics.getAnimationInnerSize(a).y, "
                     "graphics.getAnimationInnerSize(a).width, graphics.getAnimationInnerSize(a).height"),
              "5,4,30,20");

    TLogCapture log(eLogError);
    // getCurrentSpritePath accepts the definition and finds its first instance, but drawAnimation
    // refuses it: a line is logged and the number of draws stays at 1.
    Run("graphics.drawAnimation(anim)");
    EXPECT_TRUE(log.Contains("graphics_drawAnimation: Animation (9,")) << "a definition is no running animation";
    EXPECT_EQ(m_renderer.draws.size(), 1u);
    // An object of another kind answers nil, while a value that is no object at all, like the 5
    // below, is an argument error.
    EXPECT_EQ(Value("graphics.getCurrentSpritePath(game)"), "nil");
    EXPECT_NE(RunLua(L, "graphics.getAnimationSize(5)").at(0).find("bad argument #1"), std::string::npos);
}

TEST_F(GraphicsAnimationTest, CharacterTextPositionIsTheTopCentreOfItsRectangle)
{
    TZorObjRef scene = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    TZorObjRef row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    row.SetName(TUTF8String("hero"));
    TPlacedCharacter hero(row, scene);
    m_control.characters.push_back(&hero);
    SetGlobal("hero", row);
    struct TCase {
        wxRect bounds;
        const char* position;
    };
    // The position is x plus half the width, rounded down, and the top y: 100 + 41 / 2 = 120. The
    // negative case tells this from halving the sum of both edges: -7 + 5 / 2 = -5, whereas (-7 -
    // 2) / 2 would give -4.
    for (const TCase& c : {TCase{{100, 50, 41, 80}, "120,50"}, TCase{{-7, 3, 5, 5}, "-5,3"},
                           TCase{{-7, 3, 0, 5}, "-7,3"}}) {
        hero.bounds = c.bounds;
        EXPECT_EQ(Values("graphics.getCharacterTextPosition(hero).x, graphics.getCharacterTextPosition(hero).y"),
                  c.position);
    }
    EXPECT_EQ(Value("graphics.getCharacterTextPosition(game)"), "nil");
    // The list holds a plain pointer to the local hero, so it is emptied before hero goes out of
    // scope. This also gives the case of a row without a running character.
    m_control.characters.clear();
    EXPECT_EQ(Value("graphics.getCharacterTextPosition(hero)"), "nil") << "no run-time character";
}

// --- movies --------------------------------------------------------------------------------------

TEST_F(GraphicsPictureTest, MovieOpensWithTheGamesSubtitleSettingsAndLeavesTheListAtFinish)
{
    const std::string movie = m_dir / "m.ogv";
    // The engine lists a movie under its normalized path, so the registry and the script's list
    // are compared with this form and not with the path as passed in.
    const std::string engineMovie = NormalizedPath(FromUTF8(movie)).ToUTF8();
    ASSERT_TRUE(Tool("ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=10:duration=0.3 -c:v libtheora " +
                     movie));
    TZorObjRef game = m_game.GetMainObject();
    game.SetPoint(XmlId::GameVideoSubtitlePosition, wxPoint(12, 34), 0);
    game.SetString(XmlId::GameVideoSubtitleLanguage, u"de", 0);
    game.SetString(XmlId::GameVideoAudioLanguage, u"en", 0);
    TZorObjRef actionFont = m_game.CreateObject(eFonts, TZorObjRef(), -1);
    game.AddLink(XmlId::GameActionTextFont, actionFont, false);

    // The registry is shared by all movies, so the test compares against the count from before and
    // does not assume an empty list.
    const size_t before = TMovie::GetRegistry().size();
    Run("m = graphics.movieOpen('zorpath:" + movie + "')\nlist = graphics.openedVideos()");
    ASSERT_EQ(TMovie::GetRegistry().size(), before + 1);
    const TMovieSettings& settings = GetMovieSettings();
    EXPECT_EQ(settings.m_iSubtitleX, 12);
    EXPECT_EQ(settings.m_iSubtitleY, 34);
    EXPECT_EQ(settings.m_sSubtitleLanguage, u"de");
    EXPECT_EQ(settings.m_sAudioLanguage, u"en");
    // Only the low 24 bits of the object's id number are compared with the setting.
    EXPECT_EQ(settings.m_iSubtitleFont, actionFont.GetId().GetNumber() & 0xFFFFFF) << "the action-text font stands in";
    EXPECT_EQ(TMovie::GetRegistry().back()->m_sFile.ToUTF8(), engineMovie);
    EXPECT_EQ(Values("#list, list[#list].video, list[#list].file"),
              std::to_string(before + 1) + "," + engineMovie + "," + engineMovie);
    EXPECT_EQ(Value("list[#list].callstack:find('stack traceback') ~= nil"), "true");
    EXPECT_EQ(Values("type(m.draw), type(m.seek), type(m.__newindex), m.whatever"), "function,function,function,nil");
    // Nothing is read back here: Run fails on any error, so it is enough that the writes and the
    // seek are accepted. pause and resume return the movie itself, so calls can be chained.
    Run("m.loop = true\nm.blend = 1.7\nm.color = {1, 2, 3, 4}\nm:seek(0.5)\nassert(m:pause() == m)\nassert(m:resume() == m)");

    // finish takes the movie off the list at once, without waiting for the collector.
    Run("m:finish()");
    EXPECT_EQ(TMovie::GetRegistry().size(), before);
    // The Lua object outlives the movie: after finish its methods answer false or 0 and its width
    // nil, without raising an error.
    EXPECT_EQ(Values("m:draw(), m:getTime(), m:getDuration(), m.width, #graphics.openedVideos()"),
              "false,0,0,nil," + std::to_string(before));
    Run("m:finish()\nm:__gc()\nm.loop = true\nm:seek(1)");
    EXPECT_EQ(Value("m:pause() == m"), "true");
}

TEST_F(GraphicsPictureTest, AScriptSeekToNoNumberOrAHugeTimeLeavesTheMovieSeekable)
{
    const std::string movie = m_dir / "seek.ogv";
    ASSERT_TRUE(Tool("ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=10:duration=2 -c:v libtheora " +
                     movie));
    Run("m = graphics.movieOpen('zorpath:" + movie + "')");
    ASSERT_FALSE(TMovie::GetRegistry().empty());
    TMovieState* state = TMovie::GetRegistry().back()->GetState();
    ASSERT_NE(state, nullptr);
    // The request is taken on another thread, so this polls for up to 1000 * 5 ms = 5 s and
    // reports whether the flag was cleared, so that a stuck movie fails the test instead of
    // hanging it.
    const auto taken = [state] {
        for (int i = 0; i < 1000 && state->m_bSeekRequest; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !state->m_bSeekRequest;
    };
    {
        TLogCapture log(eLogWarning);
        // NaN and both infinities are refused before any request is made: each logs one line and
        // the seek flag stays unset.
        Run("m:seek(0/0)\nm:seek(math.huge)\nm:seek(-math.huge)");
        EXPECT_EQ(log.Lines().size(), 3u) << "one line each";
        EXPECT_FALSE(state->m_bSeekRequest);
    }
    Run("m:seek(1e30)");
    // A finite but huge time is not refused; it is held to 2^62.
    EXPECT_EQ(state->m_iSeekPos, int64_t(1) << 62);
    ASSERT_TRUE(taken());
    Run("m:seek(1)");
    // Script times are seconds and the stored position is in microseconds, so 1 becomes 1000000.
    // The huge seek was taken before this, so the normal one is a request of its own.
    EXPECT_EQ(state->m_iSeekPos, 1000000);
    ASSERT_TRUE(taken());
    Run("m:finish()");
}

TEST_F(GraphicsPictureTest, CollectedMoviesLeaveTheListAndAMissingFileIsListedWithoutPlaying)
{
    const size_t before = TMovie::GetRegistry().size();
    TLogCapture quiet(eLogError);
    // The local m can't be reached once the chunk ends, while the global kept holds on to the
    // second movie. A missing file still gives an object, and it counts in the list.
    Run("local m = graphics.movieOpen('" + m_dir / "none.ogv" + "')\nkept = graphics.movieOpen('" + m_dir / "none.ogv" +
        "')");
    EXPECT_EQ(TMovie::GetRegistry().size(), before + 2);
    // Lua calls an object's finalizer in one collection and frees its memory in a later one, so
    // two full collections deal with both.
    Run("collectgarbage()\ncollectgarbage()");
    EXPECT_EQ(TMovie::GetRegistry().size(), before + 1);
    EXPECT_EQ(Values("kept:getTime(), kept:getDuration()"), "0,0");
    Run("kept = nil\ncollectgarbage()\ncollectgarbage()");
    EXPECT_EQ(TMovie::GetRegistry().size(), before);
}

TEST_F(GraphicsPictureTest, MoviesCollectedWhileTheListIsBuiltAreNotRead)
{
    // Building the list allocates, so the collector may finish dropped movies in the middle of
    // it: the list holds what was open when it was asked for, and nothing freed is read.
    TLogCapture quiet(eLogError);
    const size_t before = TMovie::GetRegistry().size();
    // A pause of 0 and a large step multiplier keep the collector working almost without a break,
    // so that finalizers are likely to run inside openedVideos. Each round drops its eight movies
    // at once, giving the collector something to finish. The last line restores 200 for both
    // settings and clears up what is left.
    Run("collectgarbage('setpause', 0) collectgarbage('setstepmul', 10000)\n"
        "largest = 0 for round = 1, 60 do\n"
        "  for i = 1, 8 do graphics.movieOpen('" + m_dir / "none.ogv" + "') end\n"
        "  largest = math.max(largest, #graphics.openedVideos())\n"
        "end\n"
        "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage() collectgarbage()");
    // In at least one round all eight new movies must have been listed, so the test can't pass
    // with lists that are always too short.
    EXPECT_GE(std::stoul(Value("largest")), before + 8);
    EXPECT_EQ(TMovie::GetRegistry().size(), before);
}

} // namespace graphicspicturetest
