/*
 * Plays an animation from one of three sources chosen by the constructor: an outfit's model, a
 * Spine skeleton or a list of sprite pictures. Start writes the state of the run (loops,
 * direction, range, size) into the running row and sets the sprite index to -1; Update then moves
 * it on. Sprites advance by frame pauses through Rewind, StepFrame and IsPastEnd, while models and
 * skeletons compare the elapsed time with a duration in StepTimedRun. Both ways finish a run in
 * EndRun. Savegames and scripts may put any int into the row, so index arithmetic is done in 64
 * bits and clamped.
 */
#include "qjcommon/canimation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/random.h"
#include "baselib/sprite.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "graphicslib/preloadedPicManager.h"
#include "graphicslib/spine.h"
#include "qjcommon/geometry.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

// Null until SetInstance is called, which the constructor and the destructor check for. Nothing
// here deletes the cache.
TModelCache* s_modelCache = nullptr;
// A queue set here takes the place of the renderer's; setting null brings the renderer's back.
TAnimationPreloadQueue* s_preloadQueue = nullptr;

/// The preload queue over the installed renderer's picture preloader, looked up at each call.
class TRendererPreloadQueue final : public TAnimationPreloadQueue
{
  public:
    bool HasThreads() const override
    {
        const TPreloadedPicManager* pool = Pool();
        return pool && !pool->GetThreads().empty();
    }
    void Enqueue(TPictureIO* picture, int priority) override
    {
        if (TPreloadedPicManager* pool = Pool()) {
            // Set before Enqueue, since a preload thread may take the picture as soon as it is
            // queued.
            picture->SetPreloadPriority(priority);
            pool->Enqueue(picture);
        }
    }
    // The threads take the lowest priority next: a new value is all a queued picture needs.
    void SetPriority(TPictureIO* picture, int priority) override { picture->SetPreloadPriority(priority); }
    void QueuePictures(const std::vector<TPictureIO*>& pictures) override
    {
        if (TPreloadedPicManager* pool = Pool())
            pool->EnqueueAll(pictures);
    }
    void WithdrawPictures(std::vector<TPictureIO*>& pictures) override
    {
        if (TPreloadedPicManager* pool = Pool())
            pool->RemoveAll(pictures);
    }

  private:
    static TPreloadedPicManager* Pool()
    {
        TGraphicsInterface* renderer = GetGraphicsInterface();
        return renderer ? renderer->GetPreloader() : nullptr;
    }
};

/// The length of a random wait: 5000 to 19999 ms.
int RandomWaitTime()
{
    return 5000 + (GameRand() % 15000);
}

/// v scaled by size / 100 in single precision, rounded half away from zero.
int ScaleCoordinate(int v, float size)
{
    // The size comes from game files, savegames and scripts: any float, NaN included.
    const double scaled = static_cast<double>(v) * (static_cast<double>(size) / 100.0);
    // Example: 5 at size 50 gives 2.5, and adding 0.5 makes 3; -5 gives -2.5, and subtracting 0.5
    // makes -3. Adding 0.5 in both cases would turn -5 into -2.
    return TruncateToInt(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
}

} // namespace

TModelCache* TModelCache::GetInstance()
{
    return s_modelCache;
}

void TModelCache::SetInstance(TModelCache* cache)
{
    s_modelCache = cache;
}

TAnimationPreloadQueue* GetAnimationPreloadQueue()
{
    static TRendererPreloadQueue s_rendererQueue;
    return s_preloadQueue ? s_preloadQueue : &s_rendererQueue;
}

void SetAnimationPreloadQueue(TAnimationPreloadQueue* queue)
{
    s_preloadQueue = queue;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TCAnimation::TCAnimation(const TZorObjRef& activeRow, const TZorObjRef& definition)
    : TSAnimation(activeRow), m_animationData(definition)
{
    SetName(m_animationData.GetName());
    const TZorObjRef parent = m_animationData.GetParent();
    const bool outfitParent = !parent.IsEmpty() && parent.GetId().GetTable() == eOutfits;

    // This branch does not fall back to sprites: without a cache, a loaded model or its animation
    // it returns with m_frames empty.
    if (outfitParent && TSAnimation::HasOutfitModel(m_animationData)) {
        TModelCache* cache = TModelCache::GetInstance();
        if (!cache)
            return;
        m_modelFile = parent.GetPath(XmlId::OutfitModel);
        std::vector<TUTF8String> texturePaths;
        parent.GetPaths(XmlId::OutfitModelTextures, texturePaths);
        std::vector<wxString> textures;
        for (const TUTF8String& path : texturePaths)
            textures.push_back(path.ToString());
        if (!cache->LoadModel(m_modelFile, textures, parent))
            return;
        m_pModelAnimation =
            cache->NewAnimation(m_modelFile, m_animationData.GetInt(XmlId::AnimationModelAnimIndex));
        if (!m_pModelAnimation)
            return;
        // The model's own rate can be anything: it is written back clamped to the int range.
        m_animationData.SetInt(XmlId::AnimationModelAnimSpeed,
                               TruncateToInt(m_pModelAnimation->GetTicksPerSecond(
                                   m_animationData.GetInt(XmlId::AnimationModelAnimSpeed))),
                               1);
        m_modelFrameIndex = 0;
        m_pModelPicture = m_pModelAnimation->GetPicture();
        return;
    }

    // When no skeleton is found the constructor goes on to the sprites below.
    if (TSAnimation::IsModelAnimation(m_animationData) && TakeSpineAnimation(parent, outfitParent))
        return;

    std::vector<TSprite> sprites;
    m_animationData.GetSprites(XmlId::AnimationSprites, sprites);
    m_frames.reserve(sprites.size());
    for (const TSprite& sprite : sprites)
        m_frames.push_back(new TPictureIO(sprite, outfitParent));
}

bool TCAnimation::TakeSpineAnimation(const TZorObjRef& parent, bool outfitParent)
{
    TSpineCache& cache = TSpineCache::Instance();
    // An outfit's skeleton is looked up by row number together with its list of files, an object's
    // by a single path. Any other parent gets none, and the sprites are used.
    if (outfitParent) {
        std::vector<TUTF8String> paths;
        parent.GetPaths(XmlId::OutfitModelFiles, paths);
        if (paths.empty())
            return false;
        std::vector<wxString> files;
        for (const TUTF8String& path : paths)
            files.push_back(path.ToString());
        m_pSpineAnimation = cache.GetById(parent.GetId().GetNumber(), files);
    } else if (parent.GetId().GetTable() == eObjects) {
        m_modelFile = parent.GetPath(XmlId::ObjectModel);
        m_pSpineAnimation = cache.GetByPath(m_modelFile);
    }
    if (!m_pSpineAnimation)
        return false;
    const std::string name = m_animationData.GetString(XmlId::AnimationModelName).ToUTF8();
    if (outfitParent) {
        std::string file = m_animationData.GetPath(XmlId::AnimationModelFile).ToUTF8();
        // Backslashes in the stored path become slashes, so "a\b" is asked for as "a/b".
        std::replace(file.begin(), file.end(), '\\', '/');
        m_spineSlot = m_pSpineAnimation->PlayByName(file, name, true);
    } else {
        m_spineSlot = m_pSpineAnimation->PlayCurrentByName(name, true);
    }
    return true;
}

TCAnimation::~TCAnimation()
{
    for (TPictureIO* frame : m_frames)
        delete frame;
    m_frames.clear();
    // m_pSprite only borrowed one of the frames just deleted, so it must not outlive them.
    m_pSprite = nullptr;
    DeleteObject();
    if (m_pModelAnimation) {
        if (TModelCache* cache = TModelCache::GetInstance())
            cache->ReleaseAnimation(m_pModelAnimation);
        m_pModelAnimation = nullptr;
        m_pModelPicture = nullptr;
    }
    if (m_pSpineAnimation) {
        // The slot belongs to the skeleton, so it is given back first; after Release the pointer
        // may no longer be used.
        m_pSpineAnimation->ReleaseSlot(m_spineSlot);
        TSpineCache::Instance().Release(m_pSpineAnimation);
        m_pSpineAnimation = nullptr;
        m_spineSlot = -1;
    }
}

// ---------------------------------------------------------------------------
// Start and Update

void TCAnimation::Start(bool reverse, float sizePercent)
{
    int loops = m_animationData.GetInt(XmlId::AnimationNumberOfLoops);
    if (loops < 0) {
        LogAt(eLogWarning, u"Animation \"%s\" (data id: %d) has an invalid number of loops (%d).",
              m_animationData.GetName().ToString(), m_animationData.GetId().GetNumber(), loops);
        // A loop count of 0 means endless, so an invalid negative count plays without end.
        loops = 0;
    }
    SetInt(XmlId::AnimationLoops, loops, 2);
    const bool reverseReplay = m_animationData.GetInt(XmlId::AnimationReplay) == eReplayReverse;
    // The two settings cancel out: a definition that replays in reverse, started with reverse set,
    // runs forwards.
    SetBool(XmlId::PlayOppositeDirection, reverseReplay != reverse, 2);
    SetPoint(XmlId::AnimationCurrentPosition, m_animationData.GetPoint(XmlId::AnimationPosition), 2);
    SetFloat(XmlId::AnimationSize, sizePercent, 2);
    // -1 stands for "no frame yet" and makes the next sprite step a Rewind, without waiting for a
    // pause.
    SetInt(XmlId::AnimationCurrentSpriteIndex, -1, 2);
    m_pSprite = nullptr;
    m_suspended = false;
    SetBool(XmlId::AnimationActive, true, 2);
    if (IsLoopRandom()) {
        SetInt(XmlId::AnimationWaitingTime, RandomWaitTime(), 2);
        SetBool(XmlId::AnimationWaiting, true, 2);
    } else {
        SetBool(XmlId::AnimationWaiting, false, 2);
    }
    SetInt(XmlId::FrameCount, 0, 2);
    SetInt(XmlId::AnimationFirstFrame, 1, 2);
    // The range is counted from 1, the sprite index from 0: four frames give the range 1 to 4 and
    // the indices 0 to 3.
    SetInt(XmlId::AnimationLastFrame, static_cast<int>(m_frames.size()), 2);
    // A model shared by several animations keeps running when it already shows this one.
    if (!m_pModelAnimation || !m_pModelAnimation->IsCurrent()) {
        m_timer.Start();
        if (m_pModelAnimation)
            m_pModelAnimation->MakeCurrent();
    }
}

bool TCAnimation::CanReleasePlayedFrames()
{
    // Textures may go only in the last run and in a fixed order: with loops left, or in random
    // order, a frame already shown can be needed again.
    return m_pSprite != nullptr && GetLoops() == 1 && GetInt(XmlId::AnimationCurrentSpriteIndex) != -1 &&
           m_animationData.GetInt(XmlId::AnimationReplay) != eReplayRandom;
}

int TCAnimation::GetLoops() const
{
    return GetInt(XmlId::AnimationLoops);
}

void TCAnimation::GetRange(int& first, int& last) const
{
    last = GetInt(XmlId::AnimationLastFrame);
    // first is capped at last, so a range of 5 to 3 becomes 3 to 3 and last - first is not
    // negative.
    first = std::min(GetInt(XmlId::AnimationFirstFrame), last);
}

void TCAnimation::Rewind()
{
    if (!m_pModelAnimation) {
        int first = 0;
        int last = 0;
        GetRange(first, last);
        int index = 0;
        // A range with first equal to last is handled apart, because the modulo by last - first
        // would divide by zero.
        if (IsRandomOrder()) {
            if (m_frames.empty())
                index = -1;
            else if (first == last)
                index = ClampToInt(int64_t{first} - 1);
            else
                index = ClampToInt(int64_t{first} - 1 + GameRand() % (int64_t{last} - first));
            SetInt(XmlId::FrameCount, 0, 2);
        } else if (GetBool(XmlId::PlayOppositeDirection)) {
            // Example: in the range 2 to 5 an opposite run starts at index 4, a forward one at
            // index 1.
            index = ClampToInt(int64_t{last} - 1);
        } else {
            index = ClampToInt(int64_t{first} - 1);
        }
        if (index < 0)
            index = -1;
        SetInt(XmlId::AnimationCurrentSpriteIndex, index, 2);
    }
    OnFrameChanged();
}

void TCAnimation::StepFrame()
{
    if (!m_pModelAnimation) {
        int first = 0;
        int last = 0;
        GetRange(first, last);
        const int current = GetInt(XmlId::AnimationCurrentSpriteIndex);
        int index = current;
        if (IsRandomOrder()) {
            // The range's ends come from the running row, which a savegame may set to any int.
            const int64_t n = int64_t{last} - first + 1;
            // Draws again until the index differs from the current one, so that no frame follows
            // itself. A range of one frame must stay out of this loop, which might not end for it.
            if (n > 1) {
                do
                    index = ClampToInt(int64_t{first} - 1 + GameRand() % n);
                while (index == current);
            } else {
                index = ClampToInt(int64_t{first} - 1);
            }
            SetInt(XmlId::FrameCount, ClampToInt(int64_t{GetInt(XmlId::FrameCount)} + 1), 2);
        } else {
            // A savegame or a script may leave the index at an end of the int range.
            index = ClampToInt(int64_t{index} + (GetBool(XmlId::PlayOppositeDirection) ? -1 : 1));
        }
        SetInt(XmlId::AnimationCurrentSpriteIndex, index, 2);
    }
    OnFrameChanged();
}

bool TCAnimation::IsPastEnd() const
{
    int first = 0;
    int last = 0;
    GetRange(first, last);
    // In 64 bits: a savegame may set the range's ends to any int. A random run ends once its
    // count reaches the range's size or has passed it: the range may shrink during the run, a
    // savegame may bring a count beyond it, and the count saturates at INT_MAX.
    if (IsRandomOrder()) {
        const int64_t size = std::min<int64_t>(int64_t{last} - first + 1, INT_MAX);
        // Example: in a range of 4, Rewind shows a frame at count 0, three steps show more at
        // counts 1 to 3, and the fourth step reaches 4 and ends the run.
        return GetInt(XmlId::FrameCount) >= size;
    }
    // A range starting below frame 1 would put its lower end below index -1, where no step
    // reaches it, while index -1 itself means a rewind: such a run ends at index -1. Without
    // frames the index stays -1 and the animation shows nothing without end.
    int64_t low = int64_t{first} - 1;
    if (!m_frames.empty())
        low = std::max<int64_t>(low, 0);
    const int index = GetInt(XmlId::AnimationCurrentSpriteIndex);
    // Example: with frames and the range 1 to 4, low is 0, so a forward run ends at index 4 and an
    // opposite one at index -1.
    return index >= last || index < low;
}

void TCAnimation::BeginRandomWait()
{
    // With index -1 the first sprite step after the wait is a Rewind.
    SetInt(XmlId::AnimationCurrentSpriteIndex, -1, 2);
    SetInt(XmlId::AnimationWaitingTime, RandomWaitTime(), 2);
    SetBool(XmlId::AnimationWaiting, true, 2);
    m_timer.Start();
}

void TCAnimation::EndRun(int loops)
{
    if (loops == 1) {
        SetBool(XmlId::AnimationActive, false, 2);
        return;
    }
    if (IsLoopRandom())
        BeginRandomWait();
    else
        Rewind();
    // Example: with 3 loops the end of the first run writes 2, the end of the second writes 1, and
    // the third makes the animation inactive. A count of 0 is left as it is and so repeats without
    // end.
    if (loops > 1)
        SetInt(XmlId::AnimationLoops, loops - 1, 2);
}

void TCAnimation::StepTimedRun(bool runOver)
{
    // A rewind at the run's end reports the frame already: one report per update, so that a
    // frame event of the first frame does not fire twice.
    bool reported = false;
    if (runOver) {
        const int loops = GetLoops();
        m_timer.Start();
        // True exactly when EndRun will take its Rewind branch. Going inactive or starting a wait
        // reports no frame, so the call below does it.
        reported = loops != 1 && !IsLoopRandom();
        EndRun(loops);
    }
    if (!reported)
        OnFrameChanged();
}

void TCAnimation::Update()
{
    if (!GetBool(XmlId::AnimationActive))
        return;
    if (IsLoopRandom() && AllowsLoopWait() && GetBool(XmlId::AnimationWaiting)) {
        if (m_timer.Time() < GetInt(XmlId::AnimationWaitingTime)) {
            m_pSprite = nullptr;
            return;
        }
        SetBool(XmlId::AnimationWaiting, false, 2);
        // Restarted so that the time spent waiting does not count towards the run that begins now.
        m_timer.Start();
    }
    // Read before the index moves, because it is the pause of the frame now shown that has to
    // pass.
    const int pause = GetFramePause();
    const int index = GetInt(XmlId::AnimationCurrentSpriteIndex);

    if (m_pModelAnimation) {
        const int duration =
            m_pModelAnimation->GetDurationMs(m_animationData.GetInt(XmlId::AnimationModelAnimSpeed));
        StepTimedRun(m_timer.Time() > duration);
        return;
    }
    if (m_pSpineAnimation) {
        // The timer counts milliseconds, the skeleton's duration is in seconds: 1500 becomes 1.5.
        StepTimedRun(static_cast<float>(m_timer.Time()) / 1000.0f >
                     m_pSpineAnimation->GetDuration(m_spineSlot));
        return;
    }

    // A negative pause holds the shown frame, and a pause of 0 steps at every Update that gets
    // here. Index -1 shows no frame, so it goes on at once.
    if (index != -1 && (m_timer.Time() < pause || pause < 0))
        return;
    const int loops = GetLoops();
    // No picture past the frames: a range read from a savegame may end beyond them.
    if (m_pSprite && CanReleasePlayedFrames())
        m_pSprite->ReleaseTexture();
    m_timer.Start();
    if (index == -1)
        Rewind();
    else
        StepFrame();
    if (IsPastEnd())
        EndRun(loops);
    // Chosen after EndRun, so that a repeated run shows its first frame in the same Update. Null
    // once the run is over, when a wait has begun (index -1) or when the index lies beyond the
    // frames.
    m_pSprite = GetBool(XmlId::AnimationActive) && IsFrameIndexValid()
                    ? m_frames[static_cast<size_t>(GetInt(XmlId::AnimationCurrentSpriteIndex))]
                    : nullptr;
}

// ---------------------------------------------------------------------------
// Queries

int TCAnimation::GetFramePause() const
{
    const int index = GetInt(XmlId::AnimationCurrentSpriteIndex);
    if (m_animationData.GetBool(XmlId::AnimationUseIndividualPause) && index >= 0 &&
        static_cast<size_t>(index) < m_frames.size()) {
        const int own = m_frames[static_cast<size_t>(index)]->GetPause();
        // An own pause of -1 means that the definition's common pause applies to this frame.
        if (own != -1)
            return own;
    }
    return m_animationData.GetInt(XmlId::AnimationPause);
}

float TCAnimation::GetFrameProgress() const
{
    const int pause = GetFramePause();
    // Zero is caught before the division. A negative pause falls into the test below, as the
    // elapsed time is above it, and gives 1. Otherwise 30 ms of a 120 ms pause give 0.25.
    if (pause == 0)
        return 0.0f;
    const int elapsed = m_timer.Time();
    if (elapsed > pause)
        return 1.0f;
    return static_cast<float>(elapsed) / static_cast<float>(pause);
}

int TCAnimation::GetCurrentSpriteIndex() const
{
    return GetInt(XmlId::AnimationCurrentSpriteIndex);
}

int TCAnimation::GetCurrentFrameIndex() const
{
    return m_pModelAnimation ? m_modelFrameIndex : GetCurrentSpriteIndex();
}

int TCAnimation::GetFrameCount() const
{
    // A skeleton has no stored pictures to count, so its duration is counted at 30 frames a
    // second: 2.5 seconds give 75.
    if (m_pSpineAnimation)
        // A skeleton file's key times may reach the float range's end: the count stops at the int's.
        return TruncateToInt(static_cast<double>(m_pSpineAnimation->GetDuration(m_spineSlot)) * 30.0);
    if (m_pModelAnimation)
        return m_pModelAnimation->GetFrameCount();
    return static_cast<int>(m_frames.size());
}

bool TCAnimation::CanChangeFrame() const
{
    if (m_pSpineAnimation)
        return false;
    if (m_pModelAnimation)
        return m_pModelAnimation->GetFrameCount() > 1;
    if (GetCurrentSpriteIndex() != -1 && GetFramePause() < 0)
        return false;
    // The range is counted from 1, its ends come from the running row (any int). A run played
    // forwards (or at random) that would start below the first frame never starts; otherwise
    // it shows the frames of the range that exist, in turn.
    int first = 0;
    int last = 0;
    GetRange(first, last);
    if (first < 1 && !GetBool(XmlId::PlayOppositeDirection))
        return false;
    // The range is cut to the frames that exist, and at least two must remain. With 4 frames, 1 to
    // 10 becomes 1 to 4 and passes, while 4 to 10 becomes 4 to 4 and does not.
    const int64_t low = std::max<int64_t>(first, 1);
    const int64_t high = std::min<int64_t>(last, static_cast<int64_t>(m_frames.size()));
    return high - low >= 1;
}

bool TCAnimation::IsFrameIndexValid() const
{
    if (m_pModelAnimation)
        return false;
    const int index = GetCurrentSpriteIndex();
    return index >= 0 && static_cast<size_t>(index) < m_frames.size();
}

bool TCAnimation::IsEndless() const
{
    return GetLoops() == 0;
}

bool TCAnimation::IsInactive() const
{
    return !GetBool(XmlId::AnimationActive);
}

bool TCAnimation::IsWaiting() const
{
    return GetBool(XmlId::AnimationWaiting);
}

bool TCAnimation::IsLoopRandom() const
{
    return m_animationData.GetBool(XmlId::AnimationLoopRandom);
}

bool TCAnimation::IsMoveAnimation() const
{
    return m_animationData.GetBool(XmlId::AnimationMove);
}

bool TCAnimation::IsRandomOrder() const
{
    return m_animationData.GetInt(XmlId::AnimationReplay) == eReplayRandom;
}

wxPoint TCAnimation::GetDrawPosition()
{
    Assert(m_pSprite != nullptr, "m_pSprite != NULL", "qjcommon/canimation", __LINE__);
    if (!m_pSprite)
        return wxPoint(0, 0);
    // The picture may still be queued for preloading, so this comes before its position and width
    // are read.
    m_pSprite->WaitForPreload(false);
    const wxPoint& p = m_pSprite->GetPosition();
    const int w = m_pSprite->GetWidth();
    wxPoint result;
    if (m_pSprite->IsMirrored()) {
        const wxPoint& c = m_animationData.GetPoint(XmlId::AnimationCenter);
        // Example: with the centre at 100, the picture at 30 and a width of 50, it spans -70 to
        // -20 from the centre. Mirrored it spans 20 to 70, and 100 - 30 - 50 gives that left edge,
        // 20.
        result = wxPoint(ClampToInt(int64_t{c.x} - p.x - w), ClampToInt(int64_t{p.y} - c.y));
    } else {
        const wxPoint c = m_pModelAnimation ? m_pModelAnimation->GetOriginPosition()
                                            : m_animationData.GetPoint(XmlId::AnimationCenter);
        result = wxPoint(ClampToInt(int64_t{p.x} - c.x), ClampToInt(int64_t{p.y} - c.y));
    }
    const float size = GetFloat(XmlId::AnimationSize);
    // Only the offset from the centre is scaled. The current position is added afterwards as it
    // is, so the centre stays in place when the size changes.
    if (size != 100.0f) {
        result.x = ScaleCoordinate(result.x, size);
        result.y = ScaleCoordinate(result.y, size);
    }
    const wxPoint& position = GetPoint(XmlId::AnimationCurrentPosition);
    return wxPoint(ClampToInt(int64_t{result.x} + position.x), ClampToInt(int64_t{result.y} + position.y));
}

// ---------------------------------------------------------------------------
// Settings

void TCAnimation::PreloadFrames(bool lowPriority)
{
    TAnimationPreloadQueue* queue = GetAnimationPreloadQueue();
    if (!queue)
        return;
    // The frame's index serves as its priority, and the lowest goes first, so the frames load in
    // forward playing order. With lowPriority they all share one value.
    for (size_t i = 0; i < m_frames.size(); ++i)
        queue->Enqueue(m_frames[i], lowPriority ? kLowPreloadPriority : static_cast<int>(i));
}

void TCAnimation::LoadAllFrames()
{
    for (TPictureIO* frame : m_frames)
        frame->WaitForPreload(false);
}

void TCAnimation::ReleaseAllTextures()
{
    for (TPictureIO* frame : m_frames)
        frame->ReleaseTexture();
}

void TCAnimation::SetPosition(const wxPoint& point, float size)
{
    SetPoint(XmlId::AnimationCurrentPosition, point, 2);
    // A size of -1 moves the animation and keeps its current size. The comparison is exact, so any
    // other value is stored.
    if (size != -1.0f)
        SetFloat(XmlId::AnimationSize, size, 2);
}

void TCAnimation::SetModelAnimation(TModelAnimation* animation)
{
    m_pModelAnimation = animation;
    if (animation)
        m_pModelPicture = animation->GetPicture();
}

void TCAnimation::SetModelAnimationIndex(int index)
{
    const int count = m_pModelAnimation ? m_pModelAnimation->GetFrameCount() : 0;
    // Example: with 10 frames 9 is kept, while 10 and -1 become 0. Without a model the count is 0,
    // so the result is 0 for any index.
    m_modelFrameIndex = index < 0 || index >= count ? 0 : index;
}
