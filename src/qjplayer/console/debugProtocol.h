#pragma once
// The byte format of the messages between the player and the debugger host:
// the message codes, the fields of the player's payloads (length-prefixed
// texts, integers, fixed-point numbers), the host's ';'-separated payloads and
// breakpoint lists, and the frame reader that cuts whole frames out of the
// received bytes. Everything from the host is untrusted: frames are bounded,
// numbers range-checked and text made valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/debuglink.h"

constexpr uint32_t kDebugInit = MakeMessageCode('I', 'N', 'I', 'T');
constexpr uint32_t kDebugStart = MakeMessageCode('S', 'T', 'R', 'T');
constexpr uint32_t kDebugSetBreakpoints = MakeMessageCode('L', 'S', 'E', 'T');
constexpr uint32_t kDebugDeleteBreakpoints = MakeMessageCode('L', 'D', 'E', 'L');
constexpr uint32_t kDebugPause = MakeMessageCode('L', 'P', 'A', 'U');
constexpr uint32_t kDebugContinue = MakeMessageCode('L', 'C', 'O', 'N');
constexpr uint32_t kDebugStepOver = MakeMessageCode('L', 'S', 'T', 'O');
constexpr uint32_t kDebugStepInto = MakeMessageCode('L', 'S', 'T', 'P');
constexpr uint32_t kDebugStepOut = MakeMessageCode('L', 'R', 'E', 'T');
constexpr uint32_t kDebugExit = MakeMessageCode('E', 'X', 'I', 'T');
constexpr uint32_t kDebugConsole = MakeMessageCode('C', 'O', 'N', 'S');
constexpr uint32_t kDebugStack = MakeMessageCode('L', 'S', 'T', 'A');
constexpr uint32_t kDebugBreak = MakeMessageCode('L', 'B', 'R', 'K');
constexpr uint32_t kDebugLogLine = kMessageLogLine;
constexpr uint32_t kDebugFrameProfile = MakeMessageCode('P', 'F', 'F', 'R');
constexpr uint32_t kDebugCallTree = MakeMessageCode('P', 'F', 'L', 'U');

/// The largest payload a frame from the host may carry; a longer one is a receive error.
constexpr size_t kMaxDebugPayload = 1u << 20;

/// "%d;" of value.
void AppendIntField(std::string& out, int64_t value);
/// "%f;" of value: six decimals, locale-free.
void AppendFixedField(std::string& out, double value);
/// "%d;%s;": the byte length of text, ';', the bytes, ';'.
void AppendTextField(std::string& out, std::string_view text);
/// "%f" without the separator.
std::string FormatFixed(double value);

/// text with every byte that does not belong to a well-formed UTF-8 sequence replaced by U+FFFD.
std::string MakeValidUTF8(std::string_view text);
/// The host's fields: the payload made valid UTF-8, split at every ';', one empty field after the
/// last separator dropped.
std::vector<std::string> SplitHostPayload(std::string_view payload);
/// An optional '-' and decimal digits at the start of text, read up to the first other
/// character; 0 when there are no digits or the value does not fit an int.
int ReadHostInt(std::string_view text);
/// The field at index, or "" past the end.
std::string_view HostField(const std::vector<std::string>& fields, size_t index);

struct TBreakpointSpec {
    std::string m_strSource;
    int m_iLine = 0;
};
/// Pairs of source and line; a trailing source without a line gets line 0.
std::vector<TBreakpointSpec> ParseBreakpointList(std::string_view payload);

/// Collects received bytes and cuts whole frames from their front.
class TDebugFrameReader
{
  public:
    static constexpr int kNoFrame = -1;
    static constexpr int kFrameTooLarge = -2;

    void Append(const char* data, size_t length) { m_strReceived.append(data, length); }
    /// The code of the first complete frame (removed from the buffer), kNoFrame while it is
    /// incomplete, kFrameTooLarge when its length exceeds kMaxDebugPayload. payload becomes the
    /// frame's payload, empty for a frame of length 0.
    int64_t Next(std::string& payload);
    size_t GetPendingBytes() const { return m_strReceived.size() - m_iConsumed; }

  private:
    std::string m_strReceived;
    /// Bytes of m_strReceived already cut; the front is dropped in one go when it grows.
    size_t m_iConsumed = 0;
};
