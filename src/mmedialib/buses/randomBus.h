#pragma once
// The random bus plays one child at a time, chosen at random or in sequence,
// as a clone that starts the child's sound afresh; its choice type decides
// when it chooses again. Its clock runs at 44100 floats (not frames) a second.

#include <vector>

#include "mmedialib/buses/audiobusses.h"

namespace soundengine {

enum eRandomChoice : int {
    eChooseOnce = 0,
    eChooseAfterPause = 1,
    eChooseAtEnd = 2,
    eChoosePeriodically = 3,
};

class RandomBus : public AudioBus
{
  public:
    int Process(float* out, unsigned count) override;
    void UpdateParameters() override {}
    void ToJson(JsonValue& object, JsonAllocator& allocator) const override;
    void FromJson(const JsonValue& object, TGloamcrest* project) override;
    std::unique_ptr<AudioBus> Clone() const override;
    ~RandomBus() override;

    /// Ends the playing clones and starts a clone of the next child.
    void Choose();

    bool m_bRandom = false;
    bool m_bContinuous = false;
    bool m_bFirstChoice = true;
    int m_iChoiceType = eChooseAfterPause;
    double m_dRepeatDelay = 1.0; ///< seconds
    double m_dStartDelay = 1.0;  ///< seconds
    int m_iLastChoice = -1;      ///< -1: none yet
    double m_dElapsed = 0.0;     ///< seconds on the bus's clock since the last choice
    bool m_bChoiceOwed = false;  ///< a clone ended when the block's choices were used up
    std::vector<std::unique_ptr<AudioBus>> m_playing;

  private:
    void ClearPlaying();
};

} // namespace soundengine
