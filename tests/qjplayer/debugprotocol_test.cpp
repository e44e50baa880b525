// The debug protocol's fields, the host's payloads and breakpoint lists, and the frame reader:
// byte layouts, whole and split frames, bounds on what the host sends.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qjplayer/console/debugProtocol.h"

// Exercises both directions of the debugger's byte protocol: fields written for the host, then
// payloads, numbers, breakpoint lists and frames read from it. A frame is a four-byte code, a
// four-byte length and the payload. FrameBytes builds input frames by hand, so the reader tests do
// not lean on WriteDebugFrame. They pass bytes to Append and then call Next, which returns a
// frame's code and fills the payload, or returns kNoFrame or kFrameTooLarge.
TEST(DebugProtocol, FieldsHaveTheirWrittenForms)
{
    std::string out;
    AppendIntField(out, -17);
    AppendFixedField(out, 3.0);
    AppendFixedField(out, 0.0);
    AppendTextField(out, "");
    // A text is preceded by its length, so a separator inside it needs no escape: this one goes
    // out as 3;a;b; and the empty one as 0;;.
    AppendTextField(out, "a;b");
    // The length counts bytes, not characters: this single letter takes two bytes in UTF-8.
    AppendTextField(out, "\xC3\xA4");
    EXPECT_EQ(out, "-17;3.000000;0.000000;0;;3;a;b;2;\xC3\xA4;");
}

TEST(DebugProtocol, HostPayloadsSplitAtEverySeparatorAndDropOneTrailingEmptyField)
{
    struct TCase {
        std::string payload;
        std::vector<std::string> fields;
    };
    // Bytes that are not valid UTF-8 become U+FFFD: the lone FF gives one, the encoded surrogate
    // ED A0 80 gives three, one for each byte.
    const std::vector<TCase> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a;", {"a"}},
        {"a;;", {"a", ""}},
        {";b", {"", "b"}},
        {"Char;abc", {"Char", "abc"}},
        {"x\xFFy;", {"x\xEF\xBF\xBDy"}},
        {"\xED\xA0\x80", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitHostPayload(c.payload), c.fields) << c.payload;
}

TEST(DebugProtocol, HostNumbersAreDecimalAndRangeChecked)
{
    // Reading stops at the first non-digit, so 12abc gives 12; a value outside the int range gives
    // 0 and is not held to the nearest limit.
    const std::vector<std::pair<std::string, int>> cases = {
        {"12", 12},
        {"-7", -7},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReadHostInt(text), value) << text;
}

TEST(DebugProtocol, BreakpointListsReadInPairsAndATrailingSourceGetsLineZero)
{
    std::vector<TBreakpointSpec> list = ParseBreakpointList("a.lua;12;b.lua;7;");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].m_strSource, "b.lua");
    EXPECT_EQ(list[1].m_iLine, 7);
    list = ParseBreakpointList("a.lua;12;b.lua");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].m_strSource, "a.lua");
    EXPECT_EQ(list[0].m_iLine, 12);
    EXPECT_EQ(list[1].m_strSource, "b.lua");
    EXPECT_EQ(list[1].m_iLine, 0);
}

TEST(DebugProtocol, AnEmptySetBreakpointsFrameIsEightBytes)
{
    std::string bytes;
    ASSERT_TRUE(WriteDebugFrame(
        [&bytes](const void* data, size_t length) {
            bytes.append(static_cast<const char*>(data), length);
            return true;
        },
        kDebugSetBreakpoints, nullptr, 0));
    // Without the explicit 8 the string would end at the first zero byte, after the code.
    EXPECT_EQ(bytes, std::string("\x4C\x53\x45\x54\x00\x00\x00\x00", 8));
}

namespace
{

std::string FrameBytes(const char* code, const std::string& payload)
{
    std::string bytes(code, 4);
    // The length goes low byte first: a payload of 8 bytes gives 08 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
    return bytes + payload;
}

} // namespace

TEST(DebugFrameReader, TwoFramesInOneReadComeOutInOrder)
{
    TDebugFrameReader reader;
    const std::string bytes = FrameBytes("LSET", "a.lua;1;") + FrameBytes("LDEL", "b.lua;2;");
    reader.Append(bytes.data(), bytes.size());
    std::string payload;
    EXPECT_EQ(reader.Next(payload), kDebugSetBreakpoints);
    EXPECT_EQ(payload, "a.lua;1;");
    EXPECT_EQ(reader.Next(payload), kDebugDeleteBreakpoints);
    EXPECT_EQ(payload, "b.lua;2;");
    EXPECT_EQ(reader.Next(payload), TDebugFrameReader::kNoFrame);
    EXPECT_EQ(reader.GetPendingBytes(), 0u);
}

TEST(DebugFrameReader, ASplitFrameWaitsUntilItIsWhole)
{
    const std::string bytes = FrameBytes("CONS", "Char;abc");
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        TDebugFrameReader reader;
        // A preset value shows that Next leaves the payload alone while the frame is incomplete.
        std::string payload = "before";
        reader.Append(bytes.data(), cut);
        EXPECT_EQ(reader.Next(payload), TDebugFrameReader::kNoFrame) << cut;
        EXPECT_EQ(payload, "before");
        reader.Append(bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(reader.Next(payload), kDebugConsole) << cut;
        EXPECT_EQ(payload, "Char;abc");
    }
}

TEST(DebugFrameReader, AFrameWithoutPayloadHasAnEmptyPayload)
{
    TDebugFrameReader reader;
    // The empty frame comes second, so a payload left over from the first would show.
    const std::string bytes = FrameBytes("CONS", "Diag;1") + FrameBytes("LSET", "");
    reader.Append(bytes.data(), bytes.size());
    std::string payload;
    EXPECT_EQ(reader.Next(payload), kDebugConsole);
    EXPECT_EQ(payload, "Diag;1");
    EXPECT_EQ(reader.Next(payload), kDebugSetBreakpoints);
    EXPECT_EQ(payload, "");
}

TEST(DebugFrameReader, ALengthBeyondTheBoundIsAnError)
{
    TDebugFrameReader reader;
    std::string header = FrameBytes("LSET", "").substr(0, 4);
    const uint32_t length = static_cast<uint32_t>(kMaxDebugPayload) + 1;
    for (int i = 0; i < 4; ++i)
        header += static_cast<char>((length >> (8 * i)) & 0xFF);
    // The header alone is appended: the length must be refused before any payload arrives.
    reader.Append(header.data(), header.size());
    std::string payload;
    EXPECT_EQ(reader.Next(payload), TDebugFrameReader::kFrameTooLarge);
    TDebugFrameReader negative;
    // These four bytes are -1 as a signed number and 4294967295 as an unsigned one; a signed
    // comparison with the bound would let them through.
    const std::string minusOne = std::string("LSET") + std::string("\xFF\xFF\xFF\xFF", 4);
    negative.Append(minusOne.data(), minusOne.size());
    EXPECT_EQ(negative.Next(payload), TDebugFrameReader::kFrameTooLarge);
}
