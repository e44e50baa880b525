#pragma once
// What building a container needs besides TComposedFile's own building calls
// (PrepareBuild, AddFile, AddBuffer, Write, defined in composedbuilder.cpp): the
// hash of the source-path map and the progress event posted per written member.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "baselib/composedfile.h"
#include "baselib/guievent.h"
#include "baselib/hashtable.h"
#include "baselib/wxstring.h"

/// The one-at-a-time hash of the UTF-16 units modulo bucketCount (0 taken as 1).
constexpr uint32_t HashWideString(std::u16string_view text, uint32_t bucketCount)
{
    return OneAtATimeHash(text) % (bucketCount ? bucketCount : 1);
}
/// The same hash without the modulo.
constexpr uint32_t HashWideString(std::u16string_view text)
{
    return OneAtATimeHash(text);
}

/// The event type of BuildProgressEvent, and its phase for one written member.
constexpr int kBuildProgressEventType = 29;
constexpr int32_t kBuildPhaseMember = 3;

/// Progress of a container build; the written member's index is word 2.
class BuildProgressEvent : public Event {
public:
    BuildProgressEvent(int32_t phase, const wxString& text)
        : Event(kBuildProgressEventType), m_iPhase(phase), m_text(text)
    {
    }
    std::unique_ptr<Event> Clone() const override
    {
        return std::unique_ptr<Event>(new BuildProgressEvent(*this));
    }

    int32_t m_iPhase;
    wxString m_text;
    std::array<int32_t, 9> m_words{};

protected:
    BuildProgressEvent(const BuildProgressEvent&) = default;
};
