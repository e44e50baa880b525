#pragma once
// The mix bus sums its children, each with a gain from its volume, from blend
// tracks that crossfade children along a game value, and from automations that
// map game values onto the parameters of the bus or a child. The sync bus is a
// mix bus that renders nothing.

#include <vector>

#include "datastruct/zorobjref.h"
#include "graphicslib/particleRandom.h"
#include "mmedialib/buses/audiobusses.h"

namespace soundengine {

struct BlendTrackItem
{
    int m_iChild = 0;
    float m_fStart = 0.0f;
    float m_fLength = 0.0f;
    bool m_bFadeIn = false;
    bool m_bFadeOut = false;
    float m_fFadeIn = 0.0f;  ///< fade-in part, a fraction of the length
    float m_fFadeOut = 0.0f; ///< fraction of the length where the fade-out begins
};

struct BlendTrack
{
    int m_iValueId = -1;
    float m_fValue = 0.0f;
    TZorObjRef m_value;
    std::vector<BlendTrackItem> m_items;
};

enum eAutomationMapping : int {
    eMapCurve = 0,
    eMapDecibels = 1,
    eMapLinear = 2,
    eMapSquareRoot = 3,
    eMapPercent = 4,
    eMapHundredfold = 5,
};

enum eAutomationParameter : int {
    eParamGain = 0,
    eParamPitch = 2,
    eParamLowPass = 3,
    eParamHighPass = 4,
    eParamRepeatDelay = 5,
    eParamRepeatDelayToo = 6,
};

struct Automation
{
    float m_fValue = 0.0f;
    int m_eMapping = eMapLinear;
    TZorObjRef m_value;
    int m_iValueId = -1;
    int m_iTarget = -1; ///< -1: the mix bus itself, else a child index
    int m_eParameter = eParamGain;
    Curve m_curve; ///< keys from "c", values from "cv"

    /// The Value's number through the mapping; never NaN or infinite for a finite number.
    float Map() const;
};

class MixBus : public AudioBus
{
  public:
    int Process(float* out, unsigned count) override;
    /// Each track's and automation's number from its Value's ValueFloat, then every child's update.
    void UpdateParameters() override;
    void ToJson(JsonValue& object, JsonAllocator& allocator) const override;
    void FromJson(const JsonValue& object, TGloamcrest* project) override;
    std::unique_ptr<AudioBus> Clone() const override;

    std::vector<Automation> m_automations;
    std::vector<BlendTrack> m_blendTracks;

  private:
    void ApplyAutomation(const Automation& automation);
    void ApplyBlendTrack(const BlendTrack& track);
};

/// Renders nothing, reads and writes nothing; its clone is a plain mix bus over its children.
class SyncBus : public MixBus
{
  public:
    int Process(float* out, unsigned count) override;
    void UpdateParameters() override {}
    void ToJson(JsonValue& object, JsonAllocator& allocator) const override;
    void FromJson(const JsonValue& object, TGloamcrest* project) override;
};

} // namespace soundengine
