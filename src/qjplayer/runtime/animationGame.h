#pragma once
// Running animations: a TGAnimation per shown Animations row, with its ActiveAnimations row
// holding the play state that savegames keep; its owners, frame sounds and actions, drawing
// with the owning object's transformation and the started event; THAnimation follows writes
// to its row. The process-wide list RunningAnimations creates, owns and deletes them: show,
// hide, preload, unload, the per-frame update, the menu hold, savegames and the console
// reports (animationReports.cpp). Everything runs on the main thread.

#include <list>
#include <memory>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "datastruct/eventhandler.h"
#include "datastruct/objid.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/canimation.h"

class TGAnimation;
class TManagedObject;

/// Whatever shows a running animation (managed objects, the cursor control): told when the
/// animation goes or stops being shown.
class TAnimationOwner
{
  public:
    virtual ~TAnimationOwner() = default;
    virtual TGAnimation* RemoveAnimation(TGAnimation* animation) = 0;
    virtual wxString GetName() const = 0;
    /// The owner's row id; the empty id for an owner without one.
    virtual TObjId GetObjectId() const = 0;
    /// A watch on this owner's life, taken before a call that runs scripts: they may delete the
    /// owner (an object's scene entered anew, its row or its interface taken away); expired once
    /// it is gone.
    std::weak_ptr<const void> WatchLife() const { return m_pLife; }

  private:
    std::shared_ptr<const int> m_pLife = std::make_shared<const int>(0);
};

/// A running animation; its TSAnimation base is the ActiveAnimations row.
class TGAnimation : public TCAnimation
{
  public:
    TGAnimation(const TZorObjRef& activeRow, const TZorObjRef& definition);
    /// Withdraws queued frames, tells every owner, then frees the base.
    ~TGAnimation() override;

    /// The base's Start, then the animationStarted event.
    void Start(bool reverse, float size) override;
    bool CanReleasePlayedFrames() override;
    /// Frame sounds and frame actions.
    void OnFrameChanged() override;

    /// Draws the current frame with the owning object's transformation; direction matters for
    /// model animations only (-1 none).
    void Draw(float alpha, int32_t colour, int32_t direction);
    /// Poses the skeleton from this animation's slot, layers the companions' slots on it and
    /// draws it at AnimationCurrentPosition scaled by AnimationSize; alpha and colour are not
    /// used. Nothing without a skeleton.
    void DrawSpine(float alpha, int32_t colour, const std::vector<TGAnimation*>& companions);
    /// The skeleton's bounds at the animation's position and size; (0, 0, 0, 0) without a
    /// skeletal animation.
    wxRect GetSpineBounds();
    /// Draws without the owning object's transformation and without the preload hint.
    void DrawUnlit(float alpha, int32_t direction);
    /// Makes the current picture's texture ready.
    void LoadCurrentFrame();
    void SetScrollFactor(int32_t x, int32_t y);

    void AddOwner(TAnimationOwner* owner);
    /// Erases the first occurrence; an absent owner asserts and changes nothing.
    void RemoveOwner(TAnimationOwner* owner);
    /// Every owner is told RemoveAnimation (this), in order; the list is emptied.
    void ReleaseOwners();
    const std::vector<TAnimationOwner*>& GetOwners() const { return m_owners; }
    bool IsPreloaded() const;
    void SetStartedByUser(bool byUser);
    /// The parent row of the definition (the character for an outfit's animation).
    const TZorObjRef& GetOwningObject() const { return m_owningObject; }

    /// After a savegame load.
    void RestoreState();
    /// Before a save: whether and with which time the active row is saved.
    void PrepareSave();
    /// Ends the menu hold: the timer loses the time spent in the menu.
    void ContinueAfterMenu();
    /// Sets the menu hold.
    void StopForMenu() { m_suspended = true; }

    int GetActiveId() const { return GetId().GetNumber(); }
    int GetDataId() const { return m_animationData.GetId().GetNumber(); }

  private:
    /// Places the skeleton of the slot at the animation's position with its root scaled by
    /// AnimationSize, runs action, and puts the root's scales back as they were.
    template <class Action> void WithPlacedSkeleton(Action action);
    bool IsSoundAudible() const;
    void ApplyOwnerTransformation(TPictureIO& picture, wxPoint& position) const;

    std::vector<TAnimationOwner*> m_owners;
    TZorObjList m_propertyFrames;
    TZorObjRef m_owningObject;
};

/// The running animation that follows writes of AnimationActive, AnimationFirstFrame and
/// AnimationLastFrame on its row.
class THAnimation final : public TGAnimation, public TEventHandlerInterface
{
  public:
    THAnimation(const TZorObjRef& activeRow, const TZorObjRef& definition);
    ~THAnimation() override;
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
};

/// The list: entries appended at the end, stable across insertions and removals. An entry
/// whose animation was deleted by a nested call holds null until the list is compacted.
using TRunningAnimationList = std::list<std::unique_ptr<TGAnimation>>;
/// A position in the list; it stays valid while its entry is listed.
using TRunningAnimationEntry = TRunningAnimationList::iterator;

TGAnimation* ShowAnimation(const TZorObjRef& definition, TAnimationOwner* owner, bool reverse, float size);
TGAnimation* InstantiateAnimation(const TZorObjRef& definition, bool reverse, float size);
void PreloadAnimation(const TZorObjRef& definition);
void UnloadAnimation(const TZorObjRef& definition);
void HideAnimation(const TZorObjRef& definition);
void HideAnimationForOwner(TGAnimation* animation, TAnimationOwner* owner);
/// Once per frame in UPDATE.
void UpdateRunningAnimations();
void StopAnimationsForMenu();
void ContinueAnimationsAfterMenu();
void PrepareAnimationsForSave();
void LoadAnimationsFromSavegame();
/// Every active running animation whose owning object is the object's row gets the object as
/// owner (once) and is attached to it, so animations that kept running reappear on it.
void AttachRunningAnimations(TManagedObject* object);
/// Deletes every running animation; no event fires.
void DeleteAllAnimations();

bool IsAnimationActive(const TZorObjRef& definition);
TGAnimation* GetRunningAnimation(const TZorObjRef& definition);
TGAnimation* GetRunningAnimationByActiveObject(const TZorObjRef& activeRow);
/// The position of the first entry whose definition has the row's TObjId; RunningAnimationsEnd()
/// when there is none.
TRunningAnimationEntry FindRunningAnimation(const TZorObjRef& definition);
/// The position of the entry whose ActiveAnimations row has the row's TObjId, or RunningAnimationsEnd().
TRunningAnimationEntry FindRunningAnimationByActiveObject(const TZorObjRef& activeRow);
/// The end of the list: what the two finds give when nothing matches.
TRunningAnimationEntry RunningAnimationsEnd();
/// The running animations in list order (entries of deleted animations are never listed).
std::vector<TGAnimation*> GetRunningAnimationList();

void SetAnimationStartedHandler(const wxString& name);
void SetAnimationStoppedHandler(const wxString& name);
wxString GetAnimationStartedHandler();
wxString GetAnimationStoppedHandler();

// The console's reports (animationReports.cpp).
void ListRunningAnimations(std::vector<wxString>& lines, bool onlyPreloaded);
void DescribeAnimation(const TGAnimation& animation, std::vector<wxString>& lines);
/// One 256 x 256 cell of the preview page; position moves down by 256.
void DrawAnimationPreview(int index, wxPoint& position, int32_t colour, float alpha,
                          std::vector<wxString>& lines, bool drawFirstFrame);
void CollectActiveAnimationObjects(TZorObjList& out);
TZorObjRef GetActiveAnimationObjectById(int number);
TZorObjRef GetActiveAnimationObjectByName(const wxString& name);
TZorObjRef FindOutfitAnimationByName(const TZorObjRef& character, const wxString& name);
TZorObjRef FindObjectAnimationByName(const TZorObjRef& scene, const wxString& objectName,
                                     const wxString& animationName);
TZorObjRef FindSceneObjectAnimationByName(const TZorObjRef& scene, const wxString& animationName);
int GetRunningAnimationCount();
int64_t GetRunningAnimationsTextureBytes();
/// The text of a texture-memory size: bytes below 10000, KB below 10000000, else MB.
wxString FormatTextureBytes(int64_t bytes);
