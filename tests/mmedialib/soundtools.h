#pragma once
// Test sounds made at run time by the command-line tools (sox, oggenc, opusenc,
// ffmpeg) in a scratch folder, and small WAVE files built in memory.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/process.h"
#include "mmedialib/audioDataSource.h"
#include "support/filebytes.h"

/// Polls until the condition holds or 5 s passed; the device plays in real time.
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 5000; waited += 5) {
        if (condition())
            return true;
        MilliSleep(5);
    }
    return condition();
}

/// Runs a shell command quietly; true when it succeeded.
inline bool RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// A canonical 44-byte WAVE header declaring dataSize bytes, followed by the samples.
inline std::vector<uint8_t> WaveBytes(int channels, int rate, int bits, uint32_t dataSize,
                                      const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + samples.size());
    const auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const auto text = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(t[i]));
    };
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    text("RIFF");
    put(36 + dataSize, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate) * block, 4);
    put(block, 2);
    put(static_cast<uint32_t>(bits), 2);
    text("data");
    put(dataSize, 4);
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
}

/// count bytes of a pattern that tells positions apart.
inline std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

/// Little-endian 16-bit samples of raw PCM bytes.
inline std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

/// Everything the source delivers, read in calls of chunk bytes.
inline std::vector<uint8_t> ReadAll(soundengine::AudioDataSource& source, int chunk = 65536)
{
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
        const int count = source.Read(buffer.data(), chunk);
        if (count <= 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + count);
    }
    return all;
}
