#pragma once
// Keyed animations and the animation state that plays one of them per track.
// An animation poses a skeleton at a time; the state keeps each track's time,
// advanced by signed steps, and poses looping animations at their time modulo
// the duration and others at their time held within 0 .. duration.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spine
{

class TSkeleton;
class TSkeletonData;
class TVertexAttachment;

/// How the values move from one key to the next.
struct TCurve {
    enum Kind { eLinear, eStepped, eBezier };
    Kind kind = eLinear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1; ///< control points of a Bézier curve, 0..1 in time

    /// The share of the way from one key's value to the next at share x of the time between them.
    float Apply(float x) const;
};

enum class TimelineType {
    eRotate,
    eTranslate,
    eScale,
    eShear,
    eAttachment,
    eColor,
    eDeform,
    eDrawOrder,
    eIkConstraint,
    eTransformConstraint
};

/// One animated property. Keys are in increasing time; values hold valuesPerKey
/// numbers per key (rotate 1, translate, scale and shear 2, colour 4, IK mix and
/// bend 2, transform mixes 4).
struct TTimeline {
    TimelineType type = TimelineType::eRotate;
    int target = -1; ///< bone, slot or constraint index; unused for draw order
    std::vector<float> times;
    std::vector<TCurve> curves; ///< per key: the way to the next key
    int valuesPerKey = 0;
    std::vector<float> values;
    std::vector<std::optional<std::string>> names; ///< attachment keys; nullopt hides
    const TVertexAttachment* attachment = nullptr; ///< deform target
    std::vector<std::vector<float>> vertices;      ///< deform keys, laid out as attachment->vertices
    std::vector<std::vector<int>> drawOrders;      ///< per key: slot index per draw position; empty = setup

    /// Poses skeleton at time; nothing happens before the first key.
    void Apply(TSkeleton& skeleton, float time) const;
};

class TAnimation
{
  public:
    TAnimation(std::string name, std::vector<TTimeline> timelines, float duration)
        : m_name(std::move(name)), m_timelines(std::move(timelines)), m_duration(duration)
    {
    }

    const std::string& GetName() const { return m_name; }
    /// Seconds: the time of the last key of any timeline (events included).
    float GetDuration() const { return m_duration; }
    const std::vector<TTimeline>& GetTimelines() const { return m_timelines; }
    /// Applies every timeline at time (seconds, 0 .. duration) over the current pose.
    void Apply(TSkeleton& skeleton, float time) const;

  private:
    std::string m_name;
    std::vector<TTimeline> m_timelines;
    float m_duration;
};

/// What the states of one skeleton data share; the data must outlive it.
class TAnimationStateData
{
  public:
    explicit TAnimationStateData(const TSkeletonData& data) : m_data(data) {}
    const TSkeletonData& GetSkeletonData() const { return m_data; }

  private:
    const TSkeletonData& m_data;
};

struct TTrackEntry {
    const TAnimation* animation = nullptr;
    bool loop = false;
    float time = 0;     ///< seconds since the animation was set, moved by every update
    float lastTime = 0; ///< time before the last update
};

class TAnimationState
{
  public:
    explicit TAnimationState(const TAnimationStateData& data) : m_data(data) {}

    const TAnimationStateData& GetData() const { return m_data; }
    /// Replaces the track's animation at once (no cross-fade) and starts it at 0.
    /// Returns the track entry, valid until the track is set again or cleared; null
    /// for a track outside 0 .. 99 or a null animation.
    TTrackEntry* SetAnimation(int track, const TAnimation* animation, bool loop);
    /// The track's entry, or null when nothing was set on it.
    TTrackEntry* GetCurrent(int track);
    void ClearTracks() { m_tracks.clear(); }
    /// Moves every track's time by delta seconds, which may be negative.
    void Update(float delta);
    /// Poses skeleton from every track in track order, over the pose already there.
    void Apply(TSkeleton& skeleton) const;

  private:
    const TAnimationStateData& m_data;
    std::vector<std::unique_ptr<TTrackEntry>> m_tracks;
};

} // namespace spine
