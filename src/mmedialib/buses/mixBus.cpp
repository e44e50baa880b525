/*
 * Mixes child buses into one stereo block, steered by live numbers. UpdateParameters copies the
 * numbers of the Value objects into the blend tracks and automations, and Process works from these
 * copies alone. A pass runs in a fixed order: automations change volumes, pitches and filters,
 * volumes become gains, blend tracks replace the gains of the children they name, and the children
 * are summed with a short gain ramp. Tracks and automations name children by index, so the order
 * of m_children is part of the description's meaning.
 */
#include "mmedialib/buses/mixBus.h"

#include <algorithm>
#include <cmath>

#include "datastruct/gloamcrest.h"
#include "datastruct/table.h"
#include "mmedialib/buses/busJson.h"
#include "mmedialib/buses/randomBus.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace soundengine {

namespace {

constexpr float kSilentGain = 0.00001f;
// 64 stereo frames, about 1.5 ms at 44100 Hz, over which a changed gain is reached without a
// click.
constexpr int kRampFloats = 128;
/// Slack of the value axis around an item.
constexpr double kItemTolerance = 0.01;

/// A gain as decibels; -100 for a gain that is practically silent (log10 of 0 is no number).
float VolumeFromGain(float gain)
{
    // The limit 0.0001 equals -40 dB. Anything lower jumps to -100 dB, which GainFromVolume turns
    // into 1e-10, well below kSilentGain, so Process can skip the child.
    return gain < 0.0001f ? -100.0f : 10.0f * std::log10(gain);
}

/// √r with r limited to [0, 1]; a span of 0 gives 0, the limit the limited ratio reaches there.
double FadeIn(double part, double span)
{
    return span == 0.0 ? 0.0 : std::sqrt(std::clamp(part / span, 0.0, 1.0));
}
double FadeOut(double part, double span)
{
    // One minus the fade-in curve: a quarter of the way gives 1 - 0.5 = 0.5. Over the same span
    // the two curves add up to 1.
    return span == 0.0 ? 0.0 : 1.0 - std::sqrt(std::clamp(part / span, 0.0, 1.0));
}

// The factor of item j at x, from 0 to 1. m_fFadeIn is the fraction of the length where the
// fade-in ends, m_fFadeOut the one where the fade-out begins. With start 10, length 20 and
// fractions 0.25 and 0.75, the fades cover 10 to 15 and 25 to 30; x = 11.25 gives √(1.25 / 5) =
// 0.5. The fade-in is tested first and wins where both apply.
float FadeFactor(const std::vector<BlendTrackItem>& items, size_t j, double x)
{
    const BlendTrackItem& item = items[j];
    const double s = item.m_fStart;
    const double l = item.m_fLength;
    const double bi = item.m_fFadeIn;
    const double bo = item.m_fFadeOut;
    if (item.m_bFadeIn && x < s + bi * l)
        return float(FadeIn(x - s, bi * l));
    if (item.m_bFadeOut && x > s + l * bo)
        return float(FadeOut(x - s - l * bo, (1.0 - bo) * l));
    // Without a fade of its own, an item crossfades over its overlap with the neighbour in the
    // list, so the items' order counts, not only their positions. If the previous item ends at 10
    // and this one starts at 8, x = 8.5 gives √(0.5 / 2) = 0.5 here, and the previous item's
    // fade-out gives the other 0.5.
    if (!item.m_bFadeIn && j > 0) {
        const double previousEnd = double(items[j - 1].m_fStart) + double(items[j - 1].m_fLength);
        if (x < previousEnd)
            return float(FadeIn(x - s, previousEnd - s));
    }
    if (!item.m_bFadeOut && j + 1 < items.size()) {
        const double nextStart = items[j + 1].m_fStart;
        if (x > nextStart)
            return float(FadeOut(x - nextStart, s + l - nextStart));
    }
    return 1.0f;
}

void ReadCurve(const JsonValue& object, const char* key, std::vector<float>& out)
{
    const JsonValue* list = busjson::Member(object, key, busjson::IsArray);
    if (!list)
        return;
    // An entry that is no number reads as 0, so keys and values stay paired.
    for (const JsonValue& entry : list->GetArray())
        out.push_back(static_cast<float>(std::clamp(busjson::NumberOf(entry), -double(FLT_MAX), double(FLT_MAX))));
}

// Without a table the reference stays empty; the caller keeps the number beside it, so the
// description can still be written back.
TZorObjRef FindValue(TTable* values, int number)
{
    TZorObjRef value;
    if (values)
        values->GetObject(TObjId(number, eValues), value, false);
    return value;
}

JsonValue CurveToJson(const std::vector<float>& list, JsonAllocator& allocator)
{
    JsonValue array(rapidjson::kArrayType);
    for (float f : list)
        array.PushBack(double(f), allocator);
    return array;
}

} // namespace

// Turns the live number into the parameter's unit; an unknown mapping passes it through unchanged.
// Examples: 0.25 gives 0.5 by square root, where negative numbers give 0, and 50 gives 0.5 as a
// percentage.
float Automation::Map() const
{
    const float x = m_fValue;
    float y = x;
    switch (m_eMapping) {
    case eMapCurve:
        y = m_curve.Evaluate(x);
        break;
    case eMapDecibels:
        y = static_cast<float>(std::pow(10.0, double(x) / 10.0));
        break;
    case eMapSquareRoot:
        y = x > 0.0f ? std::sqrt(x) : 0.0f;
        break;
    case eMapPercent:
        y = x * 0.01f;
        break;
    case eMapHundredfold:
        y = x * 100.0f;
        break;
    default:
        break;
    }
    // Every target limits the number; one that is no number has no place in the limits.
    return std::isnan(y) ? 0.0f : y;
}

// Target -1 is this mix, 0 and up a child; an index outside the children is ignored. Each result
// is clamped to its parameter's range before it is stored.
void MixBus::ApplyAutomation(const Automation& automation)
{
    const int target = automation.m_iTarget;
    if (target < -1 || target >= int(m_children.size()))
        return;
    AudioBus& bus = target == -1 ? *this : *m_children[size_t(target)];
    const float y = automation.Map();
    switch (automation.m_eParameter) {
    case eParamGain:
        bus.m_fGain = std::clamp(y, 0.0f, 2.0f);
        // Process computes the gains anew from the volumes after the automations, so the gain
        // lasts only through the volume: 2 is stored as about 3.01 dB and comes back as 2.
        bus.m_fVolume = VolumeFromGain(bus.m_fGain);
        break;
    case eParamPitch:
        bus.m_fPitch = std::clamp(y, -24.0f, 24.0f);
        break;
    case eParamLowPass:
        bus.m_fLowPass = std::clamp(y, 0.0f, 100.0f);
        break;
    case eParamHighPass:
        bus.m_fHighPass = std::clamp(y, 0.0f, 100.0f);
        break;
    case eParamRepeatDelay:
    case eParamRepeatDelayToo:
        // Only a random child has a repeat delay; for the mix itself or another kind of child
        // nothing happens. The lower limit keeps the delay above zero.
        if (target >= 0)
            if (auto* random = dynamic_cast<RandomBus*>(&bus))
                random->m_dRepeatDelay = std::clamp(y, 0.001f, 100000.0f);
        break;
    default:
        break;
    }
}

// Sets the gains rather than multiplying them, so when several items name one child, the last one
// decides, even if it sets 0. Children no item names keep the gain of their volume.
void MixBus::ApplyBlendTrack(const BlendTrack& track)
{
    const double x = track.m_fValue;
    for (size_t j = 0; j < track.m_items.size(); ++j) {
        const BlendTrackItem& item = track.m_items[j];
        // An item naming no child has nothing to act on.
        if (item.m_iChild < 0 || item.m_iChild >= int(m_children.size()))
            continue;
        AudioBus& child = *m_children[size_t(item.m_iChild)];
        const double s = item.m_fStart;
        const double l = item.m_fLength;
        // The tolerance keeps an item alive when rounding puts x just past its edge: an item from
        // 0 to 10 plays from -0.01 to 10.01.
        if (x < s - kItemTolerance || x > s + l + kItemTolerance) {
            child.m_fGain = 0.0f;
            continue;
        }
        child.m_fGain = FadeFactor(track.m_items, j, x) * GainFromVolume(child.m_fVolume);
    }
}

// Adds to out, relying on its zeros on entry. The result is constant, so a mix never reports an
// end; a child that has ended just contributes silence.
int MixBus::Process(float* out, unsigned count)
{
    const unsigned n = std::min<unsigned>(count, kBusBlockFloats);
    for (const Automation& automation : m_automations)
        ApplyAutomation(automation);
    for (auto& child : m_children)
        child->m_fGain = GainFromVolume(child->m_fVolume);
    // Not applied to out, as that is the work of whoever mixes this bus. A parent mix has read its
    // gain before this call, so an automation of this mix's own volume is heard there one block
    // later.
    m_fGain = GainFromVolume(m_fVolume);
    for (const BlendTrack& track : m_blendTracks)
        ApplyBlendTrack(track);
    float temp[kBusBlockFloats];
    for (auto& child : m_children) {
        // Read before the child runs, because a child that is itself a mix overwrites its m_fGain
        // in Process.
        const float gain = child->m_fGain;
        const float last = child->m_fLastGain;
        // Both gains must be silent: a child that has just been muted gets one more block to ramp
        // down. A skipped child is not run at all.
        if (gain < kSilentGain && last < kSilentGain)
            continue;
        // The buffer is shared by all children, and Process expects zeros; a child that writes
        // less would otherwise repeat the previous one's samples.
        std::fill_n(temp, n, 0.0f);
        child->Process(temp, n);
        const unsigned ramp = std::min<unsigned>(n, kRampFloats);
        // From 0 to 1 the step is 1/128: float 64 is scaled by 0.5, float 127 by 127/128, and the
        // rest by the full gain.
        const float step = (gain - last) / float(kRampFloats);
        for (unsigned j = 0; j < ramp; ++j)
            out[j] += temp[j] * (last + float(j) * step);
        for (unsigned j = ramp; j < n; ++j)
            out[j] += temp[j] * gain;
        child->m_fLastGain = gain;
    }
    return kBusBlockFloats;
}

// The only place that reads the Value objects, so that the audio thread never has to touch them.
void MixBus::UpdateParameters()
{
    for (BlendTrack& track : m_blendTracks)
        track.m_fValue = track.m_value.GetFloat(XmlId::ValueFloat);
    for (Automation& automation : m_automations)
        automation.m_fValue = automation.m_value.GetFloat(XmlId::ValueFloat);
    for (auto& child : m_children)
        child->UpdateParameters();
}

// Appends to the lists, so it expects a new bus. Entries that are no objects are skipped, while a
// track without items is kept.
void MixBus::FromJson(const JsonValue& object, TGloamcrest* project)
{
    if (const JsonValue* tracks = busjson::Member(object, "blendtracks", busjson::IsArray)) {
        TTable* values = nullptr;
        if (project)
            project->GetTable(eValues, values);
        for (const JsonValue& entry : tracks->GetArray()) {
            if (!entry.IsObject())
                continue;
            BlendTrack& track = m_blendTracks.emplace_back();
            track.m_iValueId = busjson::Int(entry, "sid");
            track.m_value = FindValue(values, track.m_iValueId);
            const JsonValue* items = busjson::Member(entry, "c", busjson::IsArray);
            if (!items)
                continue;
            for (const JsonValue& itemEntry : items->GetArray()) {
                if (!itemEntry.IsObject())
                    continue;
                BlendTrackItem& item = track.m_items.emplace_back();
                item.m_iChild = busjson::Int(itemEntry, "id");
                item.m_fStart = busjson::Float(itemEntry, "s");
                item.m_fLength = busjson::Float(itemEntry, "l");
                item.m_bFadeIn = busjson::Bool(itemEntry, "mi");
                item.m_bFadeOut = busjson::Bool(itemEntry, "mo");
                item.m_fFadeIn = busjson::Float(itemEntry, "bi");
                item.m_fFadeOut = busjson::Float(itemEntry, "bo");
            }
        }
        // Automations are read only if "blendtracks" is an array; ToJson writes that array even
        // when it is empty.
        if (const JsonValue* automations = busjson::Member(object, "auto", busjson::IsArray)) {
            for (const JsonValue& entry : automations->GetArray()) {
                if (!entry.IsObject())
                    continue;
                Automation& automation = m_automations.emplace_back();
                automation.m_iValueId = busjson::Int(entry, "sid");
                // A missing "tid" reads as 0, the first child, not as the mix itself.
                automation.m_iTarget = busjson::Int(entry, "tid");
                automation.m_eParameter = busjson::Int(entry, "t");
                automation.m_eMapping = busjson::Int(entry, "m");
                ReadCurve(entry, "c", automation.m_curve.keys);
                ReadCurve(entry, "cv", automation.m_curve.values);
                automation.m_value = FindValue(values, automation.m_iValueId);
            }
        }
    }
    ReadCommon(object);
}

void MixBus::ToJson(JsonValue& object, JsonAllocator& allocator) const
{
    busjson::Add(object, "type", rapidjson::StringRef("mix"), allocator);
    JsonValue tracks(rapidjson::kArrayType);
    for (const BlendTrack& track : m_blendTracks) {
        JsonValue entry(rapidjson::kObjectType);
        busjson::Add(entry, "sid", track.m_iValueId, allocator);
        JsonValue items(rapidjson::kArrayType);
        for (const BlendTrackItem& item : track.m_items) {
            JsonValue itemEntry(rapidjson::kObjectType);
            busjson::Add(itemEntry, "id", item.m_iChild, allocator);
            busjson::Add(itemEntry, "s", double(item.m_fStart), allocator);
            busjson::Add(itemEntry, "l", double(item.m_fLength), allocator);
            busjson::Add(itemEntry, "mi", item.m_bFadeIn, allocator);
            busjson::Add(itemEntry, "mo", item.m_bFadeOut, allocator);
            busjson::Add(itemEntry, "bi", double(item.m_fFadeIn), allocator);
            busjson::Add(itemEntry, "bo", double(item.m_fFadeOut), allocator);
            items.PushBack(itemEntry, allocator);
        }
        // rapidjson moves a value when it is added and leaves null behind, so the list must be
        // complete by now.
        busjson::Add(entry, "c", items, allocator);
        tracks.PushBack(entry, allocator);
    }
    busjson::Add(object, "blendtracks", tracks, allocator);
    JsonValue automations(rapidjson::kArrayType);
    for (const Automation& automation : m_automations) {
        JsonValue entry(rapidjson::kObjectType);
        busjson::Add(entry, "sid", automation.m_iValueId, allocator);
        busjson::Add(entry, "tid", automation.m_iTarget, allocator);
        busjson::Add(entry, "t", automation.m_eParameter, allocator);
        busjson::Add(entry, "m", automation.m_eMapping, allocator);
        busjson::Add(entry, "c", CurveToJson(automation.m_curve.keys, allocator), allocator);
        busjson::Add(entry, "cv", CurveToJson(automation.m_curve.values, allocator), allocator);
        automations.PushBack(entry, allocator);
    }
    busjson::Add(object, "auto", automations, allocator);
    WriteCommon(object, allocator);
}

// Tracks and automations can be copied as they are: they hold indexes, not pointers, and so act on
// the clone's own children.
std::unique_ptr<AudioBus> MixBus::Clone() const
{
    auto clone = std::make_unique<MixBus>();
    clone->m_blendTracks = m_blendTracks;
    clone->m_automations = m_automations;
    clone->CopyFrom(*this);
    return clone;
}

int SyncBus::Process(float* out, unsigned count)
{
    (void)out;
    (void)count;
    // Leaves out untouched, which makes it silence in a mix.
    return 0;
}

void SyncBus::ToJson(JsonValue& object, JsonAllocator& allocator) const
{
    // The type alone: the reader takes no other member of a sync bus.
    busjson::Add(object, "type", rapidjson::StringRef("sync"), allocator);
}

void SyncBus::FromJson(const JsonValue& object, TGloamcrest* project)
{
    (void)object;
    (void)project;
}

} // namespace soundengine
