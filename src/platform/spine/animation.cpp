/*
 * Plays keyed animations and writes the resulting pose into a skeleton. TAnimationState::Update
 * only moves the track clocks; TAnimationState::Apply turns each clock into a time within its
 * animation and passes it on to the timelines in order. A timeline finds the key at or before that
 * time, asks the key's curve how far to go towards the next key and writes the blended value.
 * Later timelines and tracks write over earlier ones, so their order decides the result.
 */
#include "platform/spine/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/spine/skeleton.h"
#include "platform/spine/spinemath.h"

namespace spine
{

namespace
{

// One coordinate of a cubic curve whose ends are fixed at 0 and 1, so only the two inner control
// values are passed.
float Bezier(float p1, float p2, float t)
{
    const float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

} // namespace

float TCurve::Apply(float x) const
{
    switch (kind) {
    case eLinear:
        return x;
    case eStepped:
        // The share stays 0 until the next key is reached, so the value holds and then jumps.
        return 0;
    case eBezier:
        break;
    }
    // The curve's time runs from 0 to 1 without turning back: find the parameter by halving.
    float low = 0, high = 1;
    for (int i = 0; i < 32; ++i) {
        const float mid = (low + high) / 2;
        if (Bezier(cx1, cx2, mid) < x)
            low = mid;
        else
            high = mid;
    }
    return Bezier(cy1, cy2, (low + high) / 2);
}

void TTimeline::Apply(TSkeleton& skeleton, float time) const
{
    // The negated comparison also turns away a NaN time, which would otherwise reach the key
    // search.
    if (times.empty() || !(time >= times.front()))
        return;
    // With keys at 0, 1 and 2, time 1 gives upper_bound index 2 and so key 1; of several keys at
    // the same time the last one counts.
    const size_t key = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
    const bool last = key + 1 >= times.size();
    float share = 0;
    if (!last) {
        const float span = times[key + 1] - times[key];
        share = curves[key].Apply(span > 0 ? std::clamp((time - times[key]) / span, 0.0f, 1.0f) : 1.0f);
    }
    // The value number i between this key and the next.
    const auto value = [&](int i) {
        const float from = values[key * valuesPerKey + i];
        return last ? from : from + (values[(key + 1) * valuesPerKey + i] - from) * share;
    };
    auto& bones = skeleton.GetBones();
    auto& slots = skeleton.GetSlots();
    switch (type) {
    case TimelineType::eRotate: {
        TBone& bone = bones[target];
        const float from = values[key];
        const float angle = last ? from : from + WrapDegrees(values[key + 1] - from) * share;
        bone.rotation = bone.GetData().rotation + angle;
        break;
    }
    case TimelineType::eTranslate:
        // Offsets are added to the setup pose, not to the current one, so applying the same time
        // twice does not add up.
        bones[target].x = bones[target].GetData().x + value(0);
        bones[target].y = bones[target].GetData().y + value(1);
        break;
    case TimelineType::eScale:
        bones[target].scaleX = bones[target].GetData().scaleX * value(0);
        bones[target].scaleY = bones[target].GetData().scaleY * value(1);
        break;
    case TimelineType::eShear:
        bones[target].shearX = bones[target].GetData().shearX + value(0);
        bones[target].shearY = bones[target].GetData().shearY + value(1);
        break;
    case TimelineType::eColor:
        slots[target].color = {value(0), value(1), value(2), value(3)};
        break;
    case TimelineType::eAttachment:
        slots[target].SetAttachment(names[key] ? skeleton.GetAttachment(target, *names[key]) : nullptr);
        break;
    case TimelineType::eDeform: {
        TSlot& slot = slots[target];
        const auto* shown = dynamic_cast<const TVertexAttachment*>(slot.GetAttachment());
        // Deform keys fit only their own attachment; with another one shown, or a different vertex
        // count, slot.deform stays as it is.
        if (!shown || !shown->AppliesDeform(attachment) || shown->vertices.size() != vertices[key].size())
            return;
        const std::vector<float>& from = vertices[key];
        slot.deform = from;
        if (!last) {
            const std::vector<float>& to = vertices[key + 1];
            for (size_t i = 0; i < from.size(); ++i)
                slot.deform[i] = from[i] + (to[i] - from[i]) * share;
        }
        break;
    }
    case TimelineType::eDrawOrder: {
        auto& order = skeleton.GetDrawOrder();
        const std::vector<int>& keyed = drawOrders[key];
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = &slots[keyed.empty() ? i : size_t(keyed[i])];
        break;
    }
    case TimelineType::eIkConstraint:
        skeleton.ikMix[target] = value(0);
        // A bend direction has no halfway value, so the current key's holds until the next key.
        skeleton.ikBendPositive[target] = values[key * valuesPerKey + 1] > 0;
        break;
    case TimelineType::eTransformConstraint:
        skeleton.transformMix[target] = {value(0), value(1), value(2), value(3)};
        break;
    }
}

void TAnimation::Apply(TSkeleton& skeleton, float time) const
{
    for (const TTimeline& timeline : m_timelines)
        timeline.Apply(skeleton, time);
}

TTrackEntry* TAnimationState::SetAnimation(int track, const TAnimation* animation, bool loop)
{
    if (track < 0 || track >= 100 || !animation)
        return nullptr;
    // Setting track 3 first leaves tracks 0 to 2 as null entries, which Update and Apply skip.
    if (size_t(track) >= m_tracks.size())
        m_tracks.resize(track + 1);
    m_tracks[track] = std::make_unique<TTrackEntry>();
    m_tracks[track]->animation = animation;
    m_tracks[track]->loop = loop;
    return m_tracks[track].get();
}

TTrackEntry* TAnimationState::GetCurrent(int track)
{
    return track >= 0 && size_t(track) < m_tracks.size() ? m_tracks[track].get() : nullptr;
}

void TAnimationState::Update(float delta)
{
    for (auto& entry : m_tracks)
        if (entry) {
            entry->lastTime = entry->time;
            entry->time += delta;
        }
}

void TAnimationState::Apply(TSkeleton& skeleton) const
{
    for (const auto& entry : m_tracks) {
        if (!entry)
            continue;
        const float duration = entry->animation->GetDuration();
        // An animation without a duration is posed at 0, and fmod is never given a zero divisor.
        float time = 0;
        if (duration > 0 && entry->loop) {
            time = std::fmod(entry->time, duration);
            // fmod keeps the sign: time -0.25 with duration 1 gives -0.25, and adding the duration
            // makes it 0.75.
            if (time < 0)
                time += duration;
        } else if (duration > 0) {
            time = std::clamp(entry->time, 0.0f, duration);
        }
        entry->animation->Apply(skeleton, time);
    }
}

} // namespace spine
