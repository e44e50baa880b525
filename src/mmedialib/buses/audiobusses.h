#pragma once
// The audio-bus graph of audio objects: the common base of every bus, the sync
// bus, and the JSON description format with its factory, tree builder and
// writer. Blocks are interleaved stereo floats at 44100 frames per second,
// 2048 floats at a time; a volume is in decibels with gain 10^(volume/10).
// Rendering a tree through OpenAL is the player's (audioBusPlayer.h).

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "baselib/wxstring.h"

class TGloamcrest;
class TZorObjRef;

namespace soundengine {

/// Floats of one block: 1024 stereo frames.
constexpr int kBusBlockFloats = 2048;
constexpr int kBusSampleRate = 44100;

using JsonValue = rapidjson::Value;
using JsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

/// One node of an audio object's tree. Owns its children. Process runs on the audio thread,
/// UpdateParameters on the main thread, both under the active-bus mutex of the players.
class AudioBus
{
  public:
    AudioBus() = default;
    virtual ~AudioBus();
    AudioBus(const AudioBus&) = delete;
    AudioBus& operator=(const AudioBus&) = delete;

    /// Renders into out (count floats, all 0 on entry); the floats produced, fewer than count when
    /// the bus's sound has ended.
    virtual int Process(float* out, unsigned count) = 0;
    /// Takes the game's live numbers into the bus (main thread).
    virtual void UpdateParameters() = 0;
    /// Adds the bus's description members to object.
    virtual void ToJson(JsonValue& object, JsonAllocator& allocator) const = 0;
    /// Reads the bus's description members; project serves to find Value objects (may be null).
    virtual void FromJson(const JsonValue& object, TGloamcrest* project) = 0;
    /// A fresh, independently playing copy with clones of the children; null when the bus cannot
    /// be cloned.
    virtual std::unique_ptr<AudioBus> Clone() const { return nullptr; }

    /// The description text of this bus alone: "[{...}]" without spaces; children are not written.
    void ToJsonText(std::string& text) const;

    /// Copies the parameters and appends clones of other's children (name, rate and fraction
    /// are not copied).
    void CopyFrom(const AudioBus& other);

    std::vector<std::unique_ptr<AudioBus>> m_children;
    float m_fPitch = 0.0f;    ///< semitones
    float m_fVolume = 0.0f;   ///< decibels
    float m_fLowPass = 0.0f;  ///< 0..100
    float m_fHighPass = 0.0f; ///< 0..100
    std::string m_sName;      ///< UTF-8 name of the audio object; empty in clones
    float m_fPitchFactor = 1.0f;
    float m_fGain = 1.0f;     ///< applied by the bus's mixer (its parent or the player)
    float m_fLastGain = 0.0f; ///< gain of the previous block, start of the next ramp
    int m_iSampleRate = 1;
    int m_iFraction = 0;

  protected:
    /// The four common members, read only when "volume" is a number.
    void ReadCommon(const JsonValue& object);
    void WriteCommon(JsonValue& object, JsonAllocator& allocator) const;
};

/// The linear gain of a volume in decibels.
float GainFromVolume(float volume);

/// The bus that a description object names by "type", with its members read; null for another
/// type, a "type" that is no string, or an object that is no object.
std::unique_ptr<AudioBus> CreateAudioBus(const JsonValue& object, TGloamcrest* project);
/// Quotes replaced, parsed, the first element of the root array; null for a text that does not
/// parse, a root that is no array or an empty array.
std::unique_ptr<AudioBus> CreateAudioBusFromText(const wxString& text, TGloamcrest* project);
/// The description text a new audio object of type gets ("" for none).
const char16_t* GetDefaultBusText(int type);
/// The tree of an audio object (a row of AudioBusses) with the trees of its links as children;
/// empty settings get the type's default text stored first. Null when the object gives no bus;
/// links that give none are left out, as are links back into the path from the root.
std::unique_ptr<AudioBus> BuildAudioBusTree(const TZorObjRef& object);

} // namespace soundengine
