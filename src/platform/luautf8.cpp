/*
 * Gives Lua a table of functions that walk byte strings one UTF-8 character at a time. Decode is
 * the shared step: it checks a character and returns its length, which moves the caller on, while
 * Encode writes characters back. Positions from Lua are 1-based and pass through Relative, then
 * become 0-based offsets for the loops. Case mapping rests on the process-wide g_toLower, set by
 * OpenUtf8Library, and on a reverse table built from it at the first upper-casing.
 */
#include "platform/luautf8.h"

#include <array>
#include <memory>
#include <string>

namespace
{

constexpr char32_t kMaxCode = 0x10FFFF;
/// One character of UTF-8 in a Lua 5.1 pattern (%z for the zero byte, which 5.1 patterns cannot hold).
constexpr const char* kCharPattern = "[%z\x01-\x7F\xC2-\xF4][\x80-\xBF]*";

// Shared by all Lua states of the process. While it is null, ToLower and ToUpper return characters
// unchanged.
TLowerCaseFn g_toLower = nullptr;
/// The inverse of g_toLower over UTF-16 units, made once when first needed.
std::unique_ptr<std::array<char16_t, 0x10000>> g_pUpper;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Decodes one character at s[pos]; its length, or 0 when the bytes there are no valid UTF-8
/// (overlong forms and values beyond U+10FFFF included).
size_t Decode(const char* s, size_t length, size_t pos, char32_t& code)
{
    // The byte is read without a bounds check, so pos must be below length.
    const auto first = static_cast<unsigned char>(s[pos]);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    size_t count;
    char32_t minimum;
    if ((first & 0xE0) == 0xC0) {
        count = 2, minimum = 0x80, code = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        count = 3, minimum = 0x800, code = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        count = 4, minimum = 0x10000, code = first & 0x07;
    } else {
        // A continuation byte (80 to BF) or a byte from F8 up cannot start a character.
        return 0;
    }
    if (pos + count > length)
        return 0;
    for (size_t i = 1; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(s[pos + i]);
        if (!IsContinuation(byte))
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 * 64 + 0x29 gives 0xE9.
        code = (code << 6) | (byte & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 a two-byte
    // form must reach.
    return code >= minimum && code <= kMaxCode ? count : 0;
}

// Appends code in its shortest form, with the same range limits Decode checks, so 0xE9 becomes C3
// A9. The caller keeps code at or below kMaxCode.
void Encode(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// A position argument relative to the string: negative counts from the end, as Lua's own.
lua_Integer Relative(lua_Integer pos, size_t length)
{
    if (pos >= 0)
        return pos;
    // Compared without negating: a NaN or huge argument arrives as the most negative integer.
    if (pos < -static_cast<lua_Integer>(length))
        return 0;
    // With length 5, -1 gives 5 and -5 gives 1; -6 has already become 0, which lies before the
    // first byte.
    return static_cast<lua_Integer>(length) + pos + 1;
}

/// nil and the 1-based byte position of an invalid sequence.
int PushInvalid(lua_State* L, size_t pos)
{
    lua_pushnil(L);
    lua_pushinteger(L, static_cast<lua_Integer>(pos + 1));
    return 2;
}

int Utf8Char(lua_State* L)
{
    const int count = lua_gettop(L);
    std::string out;
    for (int i = 1; i <= count; ++i) {
        const lua_Number code = luaL_checknumber(L, i);
        // Tested as a floating-point number before the cast, so NaN and values too large for
        // char32_t are refused here. A fraction passes and is cut off by the cast.
        luaL_argcheck(L, code >= 0 && code <= kMaxCode, i, "value out of range");
        Encode(out, static_cast<char32_t>(code));
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int Utf8Codepoint(lua_State* L)
{
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const lua_Integer first = Relative(luaL_optinteger(L, 2, 1), length);
    // The end defaults to the resolved start, so a call without it reads the one character there.
    const lua_Integer last = Relative(luaL_optinteger(L, 3, first), length);
    luaL_argcheck(L, first >= 1, 2, "out of range");
    luaL_argcheck(L, last <= static_cast<lua_Integer>(length), 3, "out of range");
    if (first > last)
        return 0;
    const int top = lua_gettop(L);
    // The range counts bytes, but a character starting inside it is decoded whole even if its last
    // bytes lie beyond the end position.
    for (size_t pos = static_cast<size_t>(first - 1); pos < static_cast<size_t>(last);) {
        char32_t code = 0;
        const size_t size = Decode(s, length, pos, code);
        if (!size) {
            // Drops the codes pushed so far, so that the caller gets just nil and the position.
            lua_settop(L, top);
            return PushInvalid(L, pos);
        }
        // Lua guarantees a C function few free stack slots, and a long range pushes one value per
        // character.
        luaL_checkstack(L, 1, "string slice too long");
        lua_pushinteger(L, static_cast<lua_Integer>(code));
        pos += size;
    }
    return lua_gettop(L) - top;
}

// Counts the characters that start within a byte range, by default the whole string.
int Utf8Len(lua_State* L)
{
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    lua_Integer pos = Relative(luaL_optinteger(L, 2, 1), length);
    const lua_Integer last = Relative(luaL_optinteger(L, 3, -1), length);
    // One past the end is allowed, so an empty string with default arguments passes (start 1, end
    // 0) and counts 0.
    luaL_argcheck(L, 1 <= pos && pos - 1 <= static_cast<lua_Integer>(length), 2,
                  "initial position out of string");
    luaL_argcheck(L, last <= static_cast<lua_Integer>(length), 3, "final position out of string");
    lua_Integer count = 0;
    // After the decrement pos is 0-based while last stays 1-based, so the comparison includes the
    // byte at last.
    for (--pos; pos < last; ++count) {
        char32_t code = 0;
        const size_t size = Decode(s, length, static_cast<size_t>(pos), code);
        if (!size)
            return PushInvalid(L, static_cast<size_t>(pos));
        pos += static_cast<lua_Integer>(size);
    }
    lua_pushinteger(L, count);
    return 1;
}

// Finds the byte position where the n-th character counted from a start position begins. It looks
// only at continuation bytes and does not validate the text.
int Utf8Offset(lua_State* L)
{
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    lua_Integer n = luaL_checkinteger(L, 2);
    // Forward counts start at the first byte, backward counts just past the last one.
    const lua_Integer byDefault = n >= 0 ? 1 : static_cast<lua_Integer>(length) + 1;
    lua_Integer pos = Relative(luaL_optinteger(L, 3, byDefault), length);
    luaL_argcheck(L, 1 <= pos && pos - 1 <= static_cast<lua_Integer>(length), 3, "position out of range");
    --pos;
    // The end of the string counts as a character boundary, which keeps the reads in range and
    // lets a search stop there.
    const auto continuation = [&](lua_Integer at) {
        return at < static_cast<lua_Integer>(length) && IsContinuation(static_cast<unsigned char>(s[at]));
    };
    // Zero asks for the start of the character that contains the byte at pos.
    if (n == 0) {
        while (pos > 0 && continuation(pos))
            --pos;
    } else {
        if (continuation(pos))
            return luaL_error(L, "initial position is a continuation byte");
        if (n < 0) {
            // Each round steps back to the previous lead byte. For bytes 61 C3 A9 and n = -1, pos
            // goes from 3 over A9 to 1, and the result is 2.
            while (n < 0 && pos > 0) {
                do {
                    --pos;
                } while (pos > 0 && continuation(pos));
                ++n;
            }
        } else {
            // n = 1 means the character at pos itself, so one step fewer is needed. For 61 C3 A9,
            // n = 3 takes two steps and returns 4, one past the end.
            --n;
            while (n > 0 && pos < static_cast<lua_Integer>(length)) {
                do {
                    ++pos;
                } while (continuation(pos));
                --n;
            }
        }
    }
    // A count left over means the string ran out first, and the answer is nil.
    if (n == 0)
        lua_pushinteger(L, pos + 1);
    else
        lua_pushnil(L);
    return 1;
}

int CodesStep(lua_State* L)
{
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    // The loop's control value is the previous character's 1-based position, or 0 on the first
    // call, which gives -1 here.
    lua_Integer pos = lua_tointeger(L, 2) - 1;
    if (pos < 0) {
        pos = 0;
    } else if (pos < static_cast<lua_Integer>(length)) {
        ++pos;
        while (pos < static_cast<lua_Integer>(length) && IsContinuation(static_cast<unsigned char>(s[pos])))
            ++pos;
    }
    // Returning nothing gives the for loop a nil, which ends it.
    if (pos >= static_cast<lua_Integer>(length))
        return 0;
    char32_t code = 0;
    // Raised as an error because a nil result would look like the normal end of the loop.
    if (!Decode(s, length, static_cast<size_t>(pos), code))
        return luaL_error(L, "invalid UTF-8 code at position %d", static_cast<int>(pos + 1));
    lua_pushinteger(L, pos + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(code));
    return 2;
}

// Returns what a generic for expects: the step function, the string and the starting control value
// 0.
int Utf8Codes(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_pushcfunction(L, &CodesStep);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

/// Argument 1 with the start of every character and the end of the string. On invalid UTF-8:
/// false, with nil and the fault's position pushed as the two results.
bool CheckCharacters(lua_State* L, const char*& s, size_t& length, std::basic_string<size_t>& starts)
{
    s = luaL_checklstring(L, 1, &length);
    for (size_t pos = 0; pos < length;) {
        char32_t code = 0;
        const size_t size = Decode(s, length, pos, code);
        if (!size) {
            PushInvalid(L, pos);
            return false;
        }
        starts.push_back(pos);
        pos += size;
    }
    // This extra entry lets the last character be measured like the others, from its start to the
    // next one.
    starts.push_back(length);
    return true;
}

int Utf8Sub(lua_State* L)
{
    const char* s = nullptr;
    size_t length = 0;
    std::basic_string<size_t> starts;
    if (!CheckCharacters(L, s, length, starts))
        return 2;
    const auto count = static_cast<lua_Integer>(starts.size() - 1);
    lua_Integer first = Relative(luaL_checkinteger(L, 2), static_cast<size_t>(count));
    lua_Integer last = Relative(luaL_optinteger(L, 3, -1), static_cast<size_t>(count));
    // Out-of-range positions are clamped instead of refused, as string.sub does.
    if (first < 1)
        first = 1;
    if (last > count)
        last = count;
    if (first > last) {
        lua_pushliteral(L, "");
        return 1;
    }
    const size_t from = starts[static_cast<size_t>(first - 1)];
    // starts[last] is where the character after the 1-based last begins. For 61 C3 A9 62 the
    // starts are 0, 1, 3, 4, so characters 2 to 2 copy the two bytes from 1 to 3.
    lua_pushlstring(L, s + from, starts[static_cast<size_t>(last)] - from);
    return 1;
}

int Utf8Reverse(lua_State* L)
{
    const char* s = nullptr;
    size_t length = 0;
    std::basic_string<size_t> starts;
    if (!CheckCharacters(L, s, length, starts))
        return 2;
    std::string out;
    out.reserve(length);
    // Characters are taken from the back but copied whole, so 61 C3 A9 62 becomes 62 C3 A9 61 and
    // stays valid UTF-8.
    for (size_t i = starts.size() - 1; i-- > 0;)
        out.append(s + starts[i], starts[i + 1] - starts[i]);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// The mapping takes a single UTF-16 unit, so codes from 0x10000 up are returned as they are.
char32_t ToLower(char32_t code)
{
    return code < 0x10000 && g_toLower ? g_toLower(static_cast<char16_t>(code)) : code;
}

char32_t ToUpper(char32_t code)
{
    if (code >= 0x10000 || !g_toLower)
        return code;
    if (!g_pUpper) {
        g_pUpper = std::make_unique<std::array<char16_t, 0x10000>>();
        // Units start as their own upper-case form, which remains for those that no capital lowers
        // to.
        for (char32_t c = 0; c < 0x10000; ++c)
            (*g_pUpper)[c] = static_cast<char16_t>(c);
        // The first capital that lowers to a letter is its upper-case form.
        for (char32_t c = 0x10000; c-- > 0;) {
            // Walking downwards writes the lowest code last, so it wins when several units lower
            // to the same letter. Units that lower to themselves are skipped, or they could
            // overwrite a capital with a higher code.
            const char16_t lower = g_toLower(static_cast<char16_t>(c));
            if (lower != c)
                (*g_pUpper)[lower] = static_cast<char16_t>(c);
        }
    }
    return (*g_pUpper)[code];
}

// Re-encodes each mapped character, so the result may differ in byte length from the argument. An
// invalid sequence discards the partial result.
int MapCase(lua_State* L, char32_t (*map)(char32_t))
{
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    std::string out;
    out.reserve(length);
    for (size_t pos = 0; pos < length;) {
        char32_t code = 0;
        const size_t size = Decode(s, length, pos, code);
        if (!size)
            return PushInvalid(L, pos);
        Encode(out, map(code));
        pos += size;
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int Utf8Upper(lua_State* L)
{
    return MapCase(L, &ToUpper);
}

int Utf8Lower(lua_State* L)
{
    return MapCase(L, &ToLower);
}

// The null pair at the end tells luaL_register where to stop.
constexpr luaL_Reg kFunctions[] = {
    {"char", &Utf8Char},       {"codepoint", &Utf8Codepoint}, {"codes", &Utf8Codes},
    {"len", &Utf8Len},         {"offset", &Utf8Offset},       {"sub", &Utf8Sub},
    {"reverse", &Utf8Reverse}, {"upper", &Utf8Upper},         {"lower", &Utf8Lower},
    {nullptr, nullptr},
};

} // namespace

int OpenUtf8Library(lua_State* L, TLowerCaseFn toLower)
{
    g_toLower = toLower;
    luaL_register(L, "utf8", kFunctions);
    lua_pushstring(L, kCharPattern);
    // luaL_register left the library table on the stack, now below the pattern. Setting the field
    // pops the pattern, so the table is on top as the return value.
    lua_setfield(L, -2, "charpattern");
    return 1;
}
