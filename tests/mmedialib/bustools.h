#pragma once
// Fixtures of the audio-bus tests: sine tones written as WAVE files into a
// scratch folder, a game project with audio objects and values, and helpers
// that render blocks and measure them.

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "datastruct/zorobjref.h"
#include "mmedialib/buses/audiobusses.h"
#include "mmedialib/soundtools.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/tempdir.h"

/// Writes a WAVE of a sine (frequency 0: a constant) and returns its path. Float data when
/// floatData is set, else 16-bit; every channel carries the same signal scaled by 1/(channel+1).
inline std::string WriteTone(const TTempDir& dir, const std::string& name, int rate, int channels, double frequency,
                             double seconds, double amplitude = 0.5, bool floatData = false)
{
    const int frames = int(rate * seconds);
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i) {
        const double s = frequency == 0.0 ? amplitude
                                          : amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate);
        for (int c = 0; c < channels; ++c) {
            const double v = s / (c + 1);
            if (floatData) {
                const float f = float(v);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                for (int b = 0; b < 4; ++b)
                    data.push_back(uint8_t(bits >> (8 * b)));
            } else {
                const int16_t q = int16_t(std::lrint(v * 32767.0));
                data.push_back(uint8_t(q & 0xFF));
                data.push_back(uint8_t((q >> 8) & 0xFF));
            }
        }
    }
    const std::vector<uint8_t> bytes = WaveBytes(channels, rate, floatData ? 32 : 16, uint32_t(data.size()), data);
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

/// One block rendered by a bus into a cleared buffer; result holds Process's answer.
struct TBlock
{
    std::vector<float> samples = std::vector<float>(soundengine::kBusBlockFloats, 0.0f);
    int result = 0;
};

inline TBlock Render(soundengine::AudioBus& bus)
{
    TBlock block;
    block.result = bus.Process(block.samples.data(), soundengine::kBusBlockFloats);
    return block;
}

/// Root mean square of one channel (0 left, 1 right) over interleaved blocks.
inline double Rms(const std::vector<float>& interleaved, int channel, size_t skipFrames = 0)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 2 * skipFrames + size_t(channel); i < interleaved.size(); i += 2) {
        sum += double(interleaved[i]) * interleaved[i];
        ++n;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

/// A game project with rows made on demand.
class TBusGame
{
  public:
    TZorObjRef AudioObject(const std::string& name, int type, const std::string& settings)
    {
        TZorObjRef object = m_game.CreateObject(eAudioBusses, TZorObjRef(), -1);
        object.SetName(TUTF8String(name.c_str()));
        object.SetInt(XmlId::AudioBusType, type, 1);
        object.SetString(XmlId::AudioBusSettings, FromUTF8(settings), 1);
        return object;
    }
    TZorObjRef Value(float number)
    {
        TZorObjRef value = m_game.CreateObject(eValues, TZorObjRef(), -1);
        value.SetFloat(XmlId::ValueFloat, number, 1);
        return value;
    }
    static void Link(const TZorObjRef& parent, const TZorObjRef& child)
    {
        parent.AddLink(XmlId::AudioBusLinks, child, false);
    }
    TGloamcrestGame& Game() { return m_game; }

  private:
    TGloamcrestGame m_game;
};
