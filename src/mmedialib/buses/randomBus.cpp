/*
 * Mixes clones of one chosen child into the caller's buffer and decides per block whether a new
 * choice is due. Process first advances the clock and may call Choose, then renders what is in
 * m_playing and drops clones that come up short. Choose clones from m_children, so the children
 * themselves are not rendered here and each choice begins with a new clone.
 */
#include "mmedialib/buses/randomBus.h"

#include <algorithm>
#include <cmath>

#include "graphicslib/particleRandom.h"
#include "mmedialib/buses/busJson.h"

namespace soundengine {

RandomBus::~RandomBus()
{
    ClearPlaying();
}

void RandomBus::ClearPlaying()
{
    while (!m_playing.empty())
        m_playing.pop_back();
}

void RandomBus::Choose()
{
    // Running clones go first, so at most one clone plays after a choice, and none if there are no
    // children or Clone gives null.
    ClearPlaying();
    m_bChoiceOwed = false;
    const int count = int(m_children.size());
    if (count == 0)
        return;
    int index = 0;
    // The clamp keeps the index valid whatever number comes back. In sequence the index wraps:
    // three children give 0, 1, 2, 0.
    if (m_bRandom)
        index = std::clamp(int(std::floor(RandomFloat(float(count) - 0.001f))), 0, count - 1);
    else if (m_iLastChoice >= 0)
        index = (m_iLastChoice + 1) % count;
    if (std::unique_ptr<AudioBus> clone = m_children[size_t(index)]->Clone())
        m_playing.push_back(std::move(clone));
    // Stored even when no clone was made, so a sequence moves on past that child.
    m_iLastChoice = index;
}

int RandomBus::Process(float* out, unsigned count)
{
    if (m_children.empty())
        return 0;
    // The clock counts floats, not frames, so delays run at twice the playing speed.
    const double advance = double(count) / double(kBusSampleRate);
    // A child that renders nothing ends at once; choosing again must not go on without end.
    // A choice the bound holds back is owed, and made at the start of the next block: without
    // it nothing would play again, since the next choice waits for a playing clone to end.
    size_t choicesLeft = m_children.size();
    auto choose = [&] {
        if (choicesLeft == 0) {
            m_bChoiceOwed = true;
            return;
        }
        --choicesLeft;
        Choose();
    };
    if (m_bFirstChoice) {
        if (m_iChoiceType == eChooseAfterPause && m_dElapsed <= m_dStartDelay) {
            m_dElapsed += advance;
        } else {
            m_bFirstChoice = false;
            choose();
            m_dElapsed = 0.0;
        }
    } else if (m_iChoiceType == eChooseAfterPause) {
        if (m_dElapsed > m_dRepeatDelay) {
            choose();
            m_dElapsed = 0.0;
        }
        // The pause is counted only while nothing plays, so the repeat delay runs from the end of
        // a clone, not from its start.
        if (m_playing.empty())
            m_dElapsed += advance;
    } else if (m_iChoiceType == eChooseAtEnd) {
        if (m_bChoiceOwed)
            choose();
    } else if (m_iChoiceType == eChoosePeriodically) {
        if (m_dElapsed > m_dRepeatDelay) {
            choose();
            m_dElapsed = 0.0;
        }
        m_dElapsed += advance;
    }

    const unsigned limit = std::min<unsigned>(count, kBusBlockFloats);
    float temp[kBusBlockFloats];
    size_t i = 0;
    while (i < m_playing.size()) {
        AudioBus& clone = *m_playing[i];
        // Cleared for each clone, so that one adding into the buffer does not pick up the output
        // of the clone before.
        std::fill_n(temp, kBusBlockFloats, 0.0f);
        const int produced = clone.Process(temp, kBusBlockFloats);
        // The clone renders a full block, but no more than count floats are mixed; a negative
        // result counts as none.
        const unsigned n = std::min<unsigned>(unsigned(std::max(produced, 0)), limit);
        const float gain = clone.m_fGain;
        for (unsigned j = 0; j < n; ++j)
            out[j] += temp[j] * gain;
        // Fewer floats than a full block means the clone has ended; its last part is already mixed
        // in.
        if (produced >= kBusBlockFloats) {
            ++i;
            continue;
        }
        m_playing.erase(m_playing.begin() + std::ptrdiff_t(i));
        if (m_iChoiceType == eChooseAtEnd) {
            // The next child starts from this block's start, over the end of the one before.
            choose();
            // Choose has rebuilt m_playing, so the old index no longer applies. If the choice was
            // held back, the list is empty and the loop ends.
            i = 0;
        }
    }
    return int(count);
}

void RandomBus::FromJson(const JsonValue& object, TGloamcrest* project)
{
    (void)project;
    // An integer "random" member decides whether the settings are read at all; without it the bus
    // makes a single choice with no start delay.
    if (busjson::Member(object, "random", busjson::IsInteger)) {
        m_bRandom = busjson::Int(object, "random") == 1;
        m_bContinuous = busjson::Int(object, "continuous") == 1;
        m_iChoiceType = busjson::Int(object, "ctype");
        m_dRepeatDelay = busjson::Number(object, "cdelay");
        m_dStartDelay = busjson::Number(object, "delay");
    } else {
        m_bRandom = false;
        m_bContinuous = false;
        m_iChoiceType = eChooseOnce;
        m_dRepeatDelay = 1.0;
        m_dStartDelay = 0.0;
    }
    ReadCommon(object);
    m_dElapsed = 0.0;
}

void RandomBus::ToJson(JsonValue& object, JsonAllocator& allocator) const
{
    busjson::Add(object, "type", rapidjson::StringRef("random"), allocator);
    WriteCommon(object, allocator);
    busjson::Add(object, "random", m_bRandom ? 1 : 0, allocator);
    busjson::Add(object, "continuous", m_bContinuous ? 1 : 0, allocator);
    busjson::Add(object, "ctype", m_iChoiceType, allocator);
    busjson::Add(object, "cdelay", m_dRepeatDelay, allocator);
    busjson::Add(object, "delay", m_dStartDelay, allocator);
}

// The clone gets the settings but not m_playing or m_iLastChoice, so its own sequence begins at
// the first child.
std::unique_ptr<AudioBus> RandomBus::Clone() const
{
    auto clone = std::make_unique<RandomBus>();
    clone->m_bRandom = m_bRandom;
    clone->m_bContinuous = m_bContinuous;
    clone->m_bFirstChoice = m_bFirstChoice;
    clone->m_iChoiceType = m_iChoiceType;
    clone->m_dRepeatDelay = m_dRepeatDelay;
    clone->m_dStartDelay = m_dStartDelay;
    clone->m_dElapsed = 0.0;
    clone->CopyFrom(*this);
    return clone;
}

} // namespace soundengine

