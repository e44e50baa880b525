#pragma once
// The common animation object: the running state of one Animations row (the definition, only
// read) kept in one ActiveAnimations row (the active row, written silently on every step and
// saved with savegames). It plays frame pictures or a 3D model animation, counts runs, waits
// random pauses between runs and computes where its current picture goes; it draws nothing.
// The game runtime's running animation derives from it. Main thread only.
//
// Spine skeletal animations are not played here yet: an animation whose definition asks for a
// skeleton plays the frames of its AnimationSprites (as when no skeleton could be had), and
// HasSpineAnimation stays false.

#include <memory>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "qjtables/rowWrappers.h"

class TPictureIO;
class TSpineAnimation;

/// Replay modes of AnimationReplay.
enum eReplay : int {
    eReplayNormal = 0,
    eReplayReverse = 1,
    eReplayRandom = 2,
};

/// One playing 3D model animation, as the animations use it. The 3D models supply it.
class TModelAnimation
{
  public:
    virtual ~TModelAnimation() = default;
    /// Passes an update (with the owner's direction) to the model.
    virtual void Update(int direction) = 0;
    /// Draws the model at timeMs into its picture; frameOut receives the frame drawn, which is
    /// recorded with the one before.
    virtual void Draw(int timeMs, int speed, int& frameOut) = 0;
    /// Length in milliseconds at speed (frames per second; 0 the model's own rate).
    virtual int GetDurationMs(int speed) const = 0;
    /// Ticks per second used for speed: the speed when positive, else the model's own rate.
    virtual double GetTicksPerSecond(double speed) const = 0;
    virtual int GetFrameCount() const = 0;
    virtual int GetCurrentFrame() const = 0;
    virtual int GetPreviousFrame() const = 0;
    /// The picture the model renders into (owned by the model animation).
    virtual TPictureIO* GetPicture() = 0;
    /// The pixel of the picture where the model's origin lies.
    virtual wxPoint GetOriginPosition() const = 0;
    /// Full path of the model file.
    virtual wxString GetFileName() const = 0;
    /// True when the point (scene pixels) within the picture's visible rectangle is on the model.
    virtual bool HitTest(const wxPoint& point, const wxRect& pictureRect) const = 0;
    /// The model's screen bounds within the picture's visible rectangle.
    virtual wxRect GetScreenRect(const wxRect& pictureRect) const = 0;
    /// The model shows this animation now.
    virtual bool IsCurrent() const = 0;
    /// Makes the model show this animation (its skeleton restarts when that changes).
    virtual void MakeCurrent() = 0;
};

/// The process-wide model cache, as the animations use it. The 3D models install it.
class TModelCache
{
  public:
    virtual ~TModelCache() = default;
    /// The installed cache, or null when there is none.
    static TModelCache* GetInstance();
    /// Installs the cache (borrowed; null removes it).
    static void SetInstance(TModelCache* cache);

    /// Loads the model (with its textures; outfit drives how it is drawn) when the cache does not
    /// hold it yet; false when it cannot be had.
    virtual bool LoadModel(const wxString& path, const std::vector<wxString>& textures,
                           const TZorObjRef& outfit) = 0;
    /// A new animation of a held model, or null.
    virtual TModelAnimation* NewAnimation(const wxString& path, int animationIndex) = 0;
    /// Gives back an animation of NewAnimation.
    virtual void ReleaseAnimation(TModelAnimation* animation) = 0;
    /// Told the model file of an outfit animation that is created; nothing is expected back.
    virtual void PrepareModel(const wxString& path) = 0;
    /// Releases every cached model and empties the cache.
    virtual void Clear() {}
};

/// The picture preloader as the animations queue frames for it. Unless another queue is
/// installed, the installed renderer's preloader pool serves (without one there are no
/// preloader threads and nothing is queued).
class TAnimationPreloadQueue
{
  public:
    virtual ~TAnimationPreloadQueue() = default;
    /// At least one preloader thread runs.
    virtual bool HasThreads() const = 0;
    /// Queues one picture with its priority (lower loads earlier); a picture whose texture is
    /// already cached is not queued.
    virtual void Enqueue(TPictureIO* picture, int priority) = 0;
    /// Gives a picture (queued or not) a new priority.
    virtual void SetPriority(TPictureIO* picture, int priority) = 0;
    /// Queues every picture not cached yet at priority 999, under the preloader's lock.
    virtual void QueuePictures(const std::vector<TPictureIO*>& pictures) = 0;
    /// Takes every picture of the list still waiting out of the queue, under the same lock.
    /// Pictures a preloader thread still holds leave the list: the preloader deletes them.
    virtual void WithdrawPictures(std::vector<TPictureIO*>& pictures) = 0;
};

/// The installed preload queue, else the one over the renderer's preloader pool. Main thread.
TAnimationPreloadQueue* GetAnimationPreloadQueue();
void SetAnimationPreloadQueue(TAnimationPreloadQueue* queue);

/// The priority of every frame of a low-priority preload.
constexpr int kLowPreloadPriority = 999;

class TCAnimation : public TSAnimation
{
  public:
    TCAnimation(const TZorObjRef& activeRow, const TZorObjRef& definition);
    /// Deletes the frame pictures, the active row and the model animation; gives back the
    /// skeletal animation's slot and its cache use.
    virtual ~TCAnimation();
    TCAnimation(const TCAnimation&) = delete;
    TCAnimation& operator=(const TCAnimation&) = delete;

    /// Resets the play state from the definition and starts.
    virtual void Start(bool reverse, float sizePercent);
    /// The frame being left may give back its texture.
    virtual bool CanReleasePlayedFrames();
    /// Called after every frame change and on every update of a model animation.
    virtual void OnFrameChanged() {}
    virtual int GetLoops() const;
    /// A random wait between runs is observed while this is true.
    virtual bool AllowsLoopWait() const { return true; }

    /// Advances the animation by the stopwatch.
    void Update();

    TPictureIO* GetCurrentPicture() const { return m_pSprite; }
    /// The screen position of the current frame: centre, mirror, size and position applied.
    wxPoint GetDrawPosition();
    /// Pause of the current frame in ms; negative holds the frame.
    int GetFramePause() const;
    /// 0 without pause, 1 once the pause has passed, else the elapsed part of it.
    float GetFrameProgress() const;
    TZorObjRef GetDataObject() const { return m_animationData; }
    int GetCurrentSpriteIndex() const;
    int GetCurrentFrameIndex() const;
    int GetFrameCount() const;
    /// Whether it shows frames in turn: not a skeleton, which plays by time on one frame index,
    /// nor a model or a run of fewer than two frames, nor a frame whose pause is negative (it
    /// holds).
    bool CanChangeFrame() const;
    int GetElapsed() const { return m_timer.Time(); }
    TModelAnimation* GetModelAnimation() const { return m_pModelAnimation; }
    int GetModelFrameIndex() const { return m_modelFrameIndex; }
    bool HasModelAnimation() const { return m_pModelAnimation != nullptr; }
    bool HasSpineAnimation() const { return m_pSpineAnimation != nullptr; }
    TSpineAnimation* GetSpineAnimation() const { return m_pSpineAnimation; }
    /// The slot of the skeletal animation; -1 without one.
    int GetSpineSlot() const { return m_spineSlot; }
    bool IsFrameIndexValid() const;
    bool IsEndless() const;
    bool IsInactive() const;
    bool IsWaiting() const;
    bool IsLoopRandom() const;
    bool IsMoveAnimation() const;
    bool IsRandomOrder() const;
    bool IsPaused() const { return m_paused; }
    bool IsSuspended() const { return m_suspended; }
    const std::vector<TPictureIO*>& GetFrames() const { return m_frames; }

    /// Queues every frame for the preloader: priority = frame index, or 999 for all.
    void PreloadFrames(bool lowPriority);
    /// Makes every frame picture loaded now.
    void LoadAllFrames();
    /// Gives back the textures of all frame pictures.
    void ReleaseAllTextures();
    /// AnimationCurrentPosition := point; AnimationSize := size unless size is -1.
    void SetPosition(const wxPoint& point, float size);
    void SetModelAnimation(TModelAnimation* animation);
    /// The model frame; 0 when out of range.
    void SetModelAnimationIndex(int index);
    void SetPaused(bool paused) { m_paused = paused; }

  protected:
    TZorObjRef m_animationData;
    std::vector<TPictureIO*> m_frames;
    TPictureIO* m_pSprite = nullptr;
    TPictureIO* m_pModelPicture = nullptr;
    TModelAnimation* m_pModelAnimation = nullptr;
    /// Shared through the skeletal-animation cache, which counts its users.
    TSpineAnimation* m_pSpineAnimation = nullptr;
    int m_spineSlot = -1;
    wxString m_modelFile;
    int m_modelFrameIndex = 0;
    bool m_paused = false;
    bool m_suspended = true;
    TStopWatch m_timer;

  private:
    /// Takes the skeletal animation and its slot the definition asks for; false without one.
    bool TakeSpineAnimation(const TZorObjRef& parent, bool outfitParent);
    /// The frame range, 1-based.
    void GetRange(int& first, int& last) const;
    void Rewind();
    void StepFrame();
    bool IsPastEnd() const;
    void BeginRandomWait();
    void EndRun(int loops);
    /// A model or skeleton update: the run ends when it is over; the frame is reported once.
    void StepTimedRun(bool runOver);
};
