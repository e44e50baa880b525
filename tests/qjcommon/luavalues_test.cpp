// The Lua forms of engine values: every reader over a table of script tables
// (results, partial outputs, stack heights, the "-2 is the top" position rule),
// writers and their round trips, the number narrowing, errors raised into the
// calling script, and reads from a coroutine's own stack.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "qjcommon/scripting/luaValues.h"

namespace
{

/// A bare Lua state with the standard libraries, closed at the end.
class LuaValues : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    /// Pushes the value of the Lua expression.
    void Push(const std::string& expression)
    {
        // The prefix turns the expression into a chunk whose values stay on the stack. On an error
        // the message is on top instead; the assertion then leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0) << lua_tostring(L, -1);
    }

    lua_State* L = nullptr;
};

// Puts a space before each part, not between parts: an empty list gives an empty text and any
// other starts with a space, which Result relies on.
std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += " " + part;
    return text;
}

std::string Describe(const wxPoint& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}
std::string Describe(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}
std::string Describe(const TTextEntry& e)
{
    return std::string("[") + e.entryText.c_str() + "|" + e.soundFile.c_str() + "|" +
           std::to_string(e.language) + "]";
}
// The fields stand in the order path, position, transparency mode, colour key, pause. The scale is
// left out, so texts that match say nothing about it.
std::string Describe(const TSprite& s)
{
    return "[" + ToUTF8(s.GetPath()) + "|" + Describe(s.GetPosition()) + "|" +
           std::to_string(s.GetTransparency()) + "|" + std::to_string(s.GetTranspColor()) + "|" +
           std::to_string(s.GetPause()) + "]";
}
std::string Describe(int32_t value)
{
    return std::to_string(value);
}
// Stream output drops trailing zeros, so 2.5f reads "2.5" where std::to_string would give
// "2.500000".
std::string Describe(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
std::string Describe(const TUTF8String& value)
{
    return std::string("'") + value.c_str() + "'";
}

// The overloads for the elements must stand above this template: for a built-in type such as
// int32_t, one declared later would not be found.
template <class T> std::string Describe(const std::vector<T>& values)
{
    std::vector<std::string> parts;
    for (const T& value : values)
        parts.push_back(Describe(value));
    return Join(parts);
}

// Adds a space only where the value lacks one: " 1 2" gives "ok 1 2", "1,2" gives "ok 1,2", and an
// empty list gives a bare "ok" or "fail".
std::string Result(bool ok, const std::string& value)
{
    return (ok ? "ok" : "fail") + (value.empty() || value[0] == ' ' ? value : " " + value);
}

/// Each reader run on the table at index, answering "ok|fail" and what the output holds. Single
/// values start from values that show which fields a read touched.
using TReader = std::string (*)(lua_State*, int);

// Taking the reader as a template argument gives each instance the plain TReader signature, so it
// fits in the case table. The list is described after a failure too, which shows the elements read
// before the bad one.
template <class T, bool (*Read)(lua_State*, std::vector<T>&, int)>
std::string ReadList(lua_State* L, int index)
{
    std::vector<T> out;
    const bool ok = Read(L, out, index);
    return Result(ok, Describe(out));
}

// A -7 in the answer marks a field the reader never wrote: {x = 1} gives "fail 1,-7".
std::string ReadPoint(lua_State* L, int index)
{
    wxPoint out(-7, -7);
    const bool ok = LuaReadPoint(L, out, index);
    return Result(ok, Describe(out));
}
// The fields are read in the order x, y, width, height. With width absent, a height of 4 in the
// table is not taken, and the answer is "fail 1,2,-7,-7".
std::string ReadRect(lua_State* L, int index)
{
    wxRect out(-7, -7, -7, -7);
    const bool ok = LuaReadRect(L, out, index);
    return Result(ok, Describe(out));
}
// Starts from a default entry, described as "[||-1]", so a failed read that stored the text before
// noticing the missing sound would show.
std::string ReadText(lua_State* L, int index)
{
    TTextEntry out;
    const bool ok = LuaReadTextEntry(L, out, index);
    return Result(ok, Describe(out));
}
// The starting sprite is described as "[old|5,5|2|77|-1]". A table without a path leaves all of
// that alone, while one with only a path resets position and mode to 0,0 and -1 but keeps the
// colour key 77.
std::string ReadSprite(lua_State* L, int index)
{
    TSprite out;
    out.SetPath("old");
    // This call must come before the alpha one: it stores the key, and the next call changes the
    // mode. A later 77 therefore means that the read did not take a colour key.
    out.SetTransparency(eTransparencyColorKey, 77);
    out.SetTransparency(eTransparencyAlpha, 0); // colour key 77 stays stored
    out.SetPosition(wxPoint(5, 5), 50.0f);
    const bool ok = LuaReadSprite(L, out, index);
    EXPECT_EQ(out.GetScale(), 50.0f) << "the scale is never touched";
    return Result(ok, Describe(out));
}

// The table is a Lua expression, evaluated afresh for each case, and expected is the exact text
// built by Result.
struct TReadCase {
    const char* what;
    const char* table;
    TReader read;
    const char* expected;
};

// Some neighbouring readers differ on purpose. Int lists honour __index while float lists read
// raw. Point and rect fields convert strings, but a language given as '2' is ignored and stays -1.
// Point and rect fields, and a sprite's position, stop at the int limits, so 4294967301 gives
// 2147483647, and NaN gives 0 in points and rects. The pause wraps instead: 70000 - 65536 = 4464.
const TReadCase kReadCases[] = {
    {"int list stops at the first nil", "{1, 2, nil, 4}", ReadList<int32_t, LuaReadIntArray>, "ok 1 2"},
    {"ints truncate toward zero", "{2.7, -2.7}", ReadList<int32_t, LuaReadIntArray>, "ok 2 -2"},
    {"int list refuses a numeric string", "{'3'}", ReadList<int32_t, LuaReadIntArray>, "fail"},
    {"int list keeps elements before a bad one", "{1, true}", ReadList<int32_t, LuaReadIntArray>, "fail 1"},
    {"empty table is an empty list", "{}", ReadList<int32_t, LuaReadIntArray>, "ok"},
    {"floats keep their fraction", "{2.5, -2.75}", ReadList<float, LuaReadFloatArray>, "ok 2.5 -2.75"},
    {"float list refuses a string", "{1, 'x'}", ReadList<float, LuaReadFloatArray>, "fail 1"},
    {"float list reads raw", "setmetatable({}, {__index = function() return 1 end})",
     ReadList<float, LuaReadFloatArray>, "ok"},
    {"int list reads through __index",
     "setmetatable({}, {__index = function(t, i) if i < 3 then return i end end})",
     ReadList<int32_t, LuaReadIntArray>, "ok 1 2"},
    {"string list", "{'a', 'b c'}", ReadList<TUTF8String, LuaReadStringArray>, "ok 'a' 'b c'"},
    {"string list refuses a number", "{3}", ReadList<TUTF8String, LuaReadStringArray>, "fail"},
    {"point list", "{{x = 1, y = 2}, {x = 3, y = 4}}", ReadList<wxPoint, LuaReadPointArray>, "ok 1,2 3,4"},
    {"point list refuses a string element", "{{x = 1, y = 2}, 'p'}", ReadList<wxPoint, LuaReadPointArray>,
     "fail 1,2"},
    {"rect list", "{{x = 1, y = 2, width = 3, height = 4}}", ReadList<wxRect, LuaReadRectArray>,
     "ok 1,2,3,4"},
    {"text list", "{{text = 'hi', sound = 's.ogg', language = 2}}", ReadList<TTextEntry, LuaReadTextArray>,
     "ok [hi|s.ogg|2]"},
    {"sprite list needs tables", "{{path = 'a'}, 5}", ReadList<TSprite, LuaReadSpriteArray>,
     "fail [a|0,0|-1|0|-1]"},
    {"point", "{x = 1, y = -2}", ReadPoint, "ok 1,-2"},
    {"point with only x keeps x", "{x = 1}", ReadPoint, "fail 1,-7"},
    {"point converts strings", "{x = '5', y = 'abc'}", ReadPoint, "ok 5,0"},
    {"point beyond the int range is held to it", "{x = 4294967301, y = 0/0}", ReadPoint, "ok 2147483647,0"},
    {"rect beyond the int range is held to it", "{x = 1e10, y = -1e10, width = 0/0, height = 1/0}", ReadRect,
     "ok 2147483647,-2147483648,0,2147483647"},
    {"rect stops at the first absent field", "{x = 1, y = 2, height = 4}", ReadRect, "fail 1,2,-7,-7"},
    {"text entry", "{text = 'hi', sound = 'a.ogg', language = 3.9}", ReadText, "ok [hi|a.ogg|3]"},
    {"only text is no text entry", "{text = 'hi'}", ReadText, "fail [||-1]"},
    {"text entry with a numeric-string language", "{sound = '', text = 'hi', language = '2'}", ReadText,
     "ok [hi||-1]"},
    {"text entry converts a number text", "{sound = 5, text = 1.5}", ReadText, "ok [1.5|5|-1]"},
    {"sprite with only a path", "{path = 'a/b.png'}", ReadSprite, "ok [a\\b.png|0,0|-1|77|-1]"},
    {"sprite without a path is untouched", "{pause = 3}", ReadSprite, "fail [old|5,5|2|77|-1]"},
    {"colour key taken in colour-key mode", "{path = 'x', transparency = 1, transpcolor = 255}", ReadSprite,
     "ok [x|0,0|1|255|-1]"},
    {"colour key ignored in alpha mode", "{path = 'x', transparency = 2, transpcolor = 255}", ReadSprite,
     "ok [x|0,0|2|77|-1]"},
    {"pause narrowed to 16 bits", "{path = 'x', pause = 70000}", ReadSprite, "ok [x|0,0|-1|77|4464]"},
    {"partial position kept", "{path = 'x', position = {x = 9}}", ReadSprite, "ok [x|9,0|-1|77|-1]"},
    {"position that is no table", "{path = 'x', position = 4}", ReadSprite, "ok [x|0,0|-1|77|-1]"},
    {"position beyond the int range", "{path = 'x', position = {x = -1e10, y = 1e10}}", ReadSprite,
     "ok [x|-2147483648,2147483647|-1|77|-1]"},
};

TEST_F(LuaValues, ReadersByTableOfCases)
{
    for (const TReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        // The string takes index 1 and the table index 2. With the table on top, a literal -2
        // would be this string, so a reader that does not apply the position rule fails the second
        // check.
        lua_pushstring(L, "below"); // the table is not at the bottom
        Push(c.table);
        const int index = lua_gettop(L);
        EXPECT_EQ(c.read(L, index), c.expected);
        EXPECT_EQ(lua_gettop(L), index) << "a reader leaves the stack as it found it";
        // The table on top passed as -2 (readers push their key before indexing) reads alike.
        EXPECT_EQ(c.read(L, -2), c.expected);
        EXPECT_EQ(lua_gettop(L), index);
        lua_settop(L, 0);
    }
}

// The fraction is cut first, then the whole number wraps modulo 2^32 into the signed range:
// 4294967301.5 becomes 4294967301 and then 5, and -2147483649 + 4294967296 gives 2147483647. This
// differs from the point and rect readers, which stop at the limits.
TEST_F(LuaValues, NumberNarrowing)
{
    struct TCase {
        double value;
        int32_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus is applied. NaN and both infinities have no whole part to wrap and give 0.
    const TCase cases[] = {
        {2.7, 2},
        {-2.7, -2},
        {2147483647.0, 2147483647},
        {2147483648.0, -2147483647 - 1},
        {-2147483649.0, 2147483647},
        {4294967296.0 + 5.5, 5},
        {-4294967296.0 * 3 - 1, -1},
        {1e300, 0}, // a multiple of 2^32
        {nan, 0},
        {inf, 0},
        {-inf, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LuaNumberToInt(c.value), c.expected) << c.value;
}

TEST_F(LuaValues, WritersSetEveryKeyAndPushOneTable)
{
    const int top = lua_gettop(L);
    LuaPushPoint(L, wxPoint(3, -4));
    LuaPushRect(L, wxRect(1, 2, 3, 4));
    TTextEntry entry;
    // The sound file is left empty on purpose: the key must still be written, as an empty string.
    entry.entryText = "Hallo";
    entry.language = 2;
    LuaPushTextEntry(L, entry);
    // An empty list must become an empty table and not nil, since the script below takes its
    // length.
    LuaPushIntArray(L, {});
    LuaPushFloatArray(L, {0.5f, -1.25f});
    LuaPushStringArray(L, {TUTF8String("a\\b"), TUTF8String()});
    // Six writers, six values. The assertion is fatal because the assignments below would
    // otherwise pop the wrong ones.
    ASSERT_EQ(lua_gettop(L), top + 6);
    // Each call pops the top value, so the names run in reverse order of the pushes.
    lua_setglobal(L, "strings");
    lua_setglobal(L, "floats");
    lua_setglobal(L, "ints");
    lua_setglobal(L, "entry");
    lua_setglobal(L, "rect");
    lua_setglobal(L, "point");
    // Joining a nil with .. raises in Lua, so entry.sound and strings[2] also prove that empty
    // strings are written as strings.
    Push("table.concat({point.x, point.y, rect.x, rect.y, rect.width, rect.height, entry.text, '[' .. "
         "entry.sound .. "
         "']', entry.language, #ints, floats[1], floats[2], strings[1], '[' .. strings[2] .. ']', #strings}, "
         "' ')");
    EXPECT_STREQ(lua_tostring(L, -1), "3 -4 1 2 3 4 Hallo [] 2 0 0.5 -1.25 a\\b [] 2");
}

TEST_F(LuaValues, SpriteRoundTripKeepsValueWithSlashes)
{
    TSprite sprite(wxString(u"pictures\\scenes\\hall.png"));
    sprite.SetPosition(wxPoint(12, -30), -1.0f);
    // Colour-key mode is needed here, because the reader ignores the key in alpha mode and it
    // would not survive the trip.
    sprite.SetTransparency(eTransparencyColorKey, 0x00FF00);
    sprite.SetPause(250);
    LuaPushSpriteArray(L, {sprite, TSprite()});
    const int index = lua_gettop(L);

    // Looks at the raw table before reading it back: scripts see the path with forward slashes,
    // while the engine value keeps backslashes. The reader has to turn them back.
    lua_rawgeti(L, index, 1);
    lua_getfield(L, -1, "path");
    EXPECT_STREQ(lua_tostring(L, -1), "pictures/scenes/hall.png");
    // Drops the path and the element table, so the array is on top again at index.
    lua_settop(L, index);

    std::vector<TSprite> back;
    ASSERT_TRUE(LuaReadSpriteArray(L, back, index));
    ASSERT_EQ(back.size(), 2u);
    // Compared through Describe, so the scale takes no part in the check.
    EXPECT_EQ(Describe(back[0]), Describe(sprite));
    EXPECT_EQ(back[0].GetPath(), u"pictures\\scenes\\hall.png");
    EXPECT_EQ(Describe(back[1]), Describe(TSprite()));
    EXPECT_EQ(lua_gettop(L), index);

    // Points, rectangles and texts come back alike.
    const std::vector<wxPoint> points = {{1, 2}, {-10000, -10000}};
    // Each array pushed from here on stays on the stack, and the reader gets the current top as
    // its index.
    LuaPushPointArray(L, points);
    std::vector<wxPoint> pointsBack;
    EXPECT_TRUE(LuaReadPointArray(L, pointsBack, lua_gettop(L)));
    EXPECT_EQ(Describe(pointsBack), Describe(points));
    const std::vector<wxRect> rects = {{1, 2, 3, 4}};
    LuaPushRectArray(L, rects);
    std::vector<wxRect> rectsBack;
    EXPECT_TRUE(LuaReadRectArray(L, rectsBack, lua_gettop(L)));
    EXPECT_EQ(Describe(rectsBack), Describe(rects));
    TTextEntry entry;
    // The two escaped bytes are one UTF-8 character. The r after them ends the hex escape; a
    // letter from a to f there would be taken as part of it.
    entry.entryText = "Laternenw\xc3\xa4rter";
    entry.soundFile = "speech\\de\\a.ogg";
    entry.language = 2;
    LuaPushTextArray(L, {entry, TTextEntry()});
    std::vector<TTextEntry> textsBack;
    EXPECT_TRUE(LuaReadTextArray(L, textsBack, lua_gettop(L)));
    ASSERT_EQ(textsBack.size(), 2u);
    EXPECT_EQ(textsBack[0], entry);
    EXPECT_EQ(textsBack[1], TTextEntry());
}

// Ignores the reader's answer and returns the number of points. If the read raises, control leaves
// through the Lua error and nothing after it runs.
int ReadPointsArgument(lua_State* L)
{
    std::vector<wxPoint> points;
    LuaReadPointArray(L, points, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(points.size()));
    return 1;
}

// Reads from the state it was called with, which inside a coroutine is not the fixture's main
// state, and turns a failed read into a Lua error.
int SumPointArgument(lua_State* L)
{
    wxPoint point;
    if (!LuaReadPoint(L, point, 1))
        return luaL_error(L, "no point");
    lua_pushinteger(L, point.x + point.y);
    return 1;
}

// A string element only makes the list reader fail, because strings can be indexed in Lua and
// merely lack an x. A number cannot be indexed, so here Lua itself raises and pcall catches it.
TEST_F(LuaValues, NumberElementOfPointListRaisesInTheScript)
{
    lua_register(L, "readPoints", ReadPointsArgument);
    // The braces collect both results of pcall, so element 1 is the status and element 2 the
    // message.
    Push("{pcall(readPoints, {{x = 1, y = 1}, 5})}");
    lua_rawgeti(L, -1, 1);
    EXPECT_FALSE(lua_toboolean(L, -1));
    // The status pushed above now lies on top, so the table has moved to -2.
    lua_rawgeti(L, -2, 2);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("attempt to index"), std::string::npos)
        << lua_tostring(L, -1);
}

TEST_F(LuaValues, BindingInCoroutineReadsItsOwnStack)
{
    lua_register(L, "sumPoint", SumPointArgument);
    // The main stack holds other values; the coroutine's call must see its own argument.
    lua_pushnumber(L, 99);
    // The yield between the two calls makes the second one run after a resume, again on the
    // coroutine's stack.
    Push("coroutine.wrap(function() local a = sumPoint({x = 1, y = 2}); coroutine.yield(a); "
         "return sumPoint({x = 10, y = 20}) end)");
    // Pops the wrapped function, which leaves 99 at index 1 of the main stack. A binding that read
    // there would find a number instead of its point.
    lua_setglobal(L, "co");
    // The first call yields 1 + 2 = 3 and the second returns 10 + 20 = 30, together 33.
    Push("co() + co()");
    EXPECT_EQ(lua_tointeger(L, -1), 33);
}

} // namespace
