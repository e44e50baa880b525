/*
 * Keeps the list of animations that are running or preloaded and does their starting, drawing,
 * hiding, saving and restoring. Showing a definition finds its entry or adds one, runs the started
 * hook and records the owner; the update pass advances the entries, queues their actions, runs the
 * stopped hook and then deletes the finished ones. Hooks, owners and shader callbacks can call
 * back in here and delete an animation at nearly every step. For that reason list walks that can
 * trigger such calls hold a pass guard, which nulls deleted entries instead of erasing them, and
 * callers test their entry again after each such call. Draws likewise hold a guard that postpones
 * destruction.
 */
#include "qjplayer/runtime/animationGame.h"

#include <algorithm>
#include <utility>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "graphicslib/picture.h"
#include "graphicslib/spine.h"
#include "mmedialib/sound.h"
#include "platform/spine/skeleton.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjplayer/runtime/traceFlags.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

// The arguments are evaluated by the caller even when tracing is off; the test here saves the
// formatting and the log call.
template <class... Args> void TraceAnimation(int level, const char16_t* format, const Args&... args)
{
    if (IsAnimationTraceOn())
        LogAt(level, format, args...);
}

/// The running animations, the nesting depth of passes over them and the event handlers.
/// Never destroyed: shutdown code that runs late may still ask for them.
struct TRunningAnimations {
    // Owns the animations. The code keeps iterators across push_back, so the container must leave
    // them valid when entries are appended.
    TRunningAnimationList list;
    /// Passes in progress; while above 0, deleted entries stay as null and are erased later.
    int depth = 0;
    /// Draws in progress: a shader callback may hide the animation being drawn, which is then
    /// kept here, out of the list and its owners, until the outermost draw ends.
    int drawDepth = 0;
    // Animations deleted during a draw. Their owners are already released and no entry points to
    // them; the outermost draw guard destroys them.
    std::vector<std::unique_ptr<TGAnimation>> retired;
    // Names of Lua functions; an empty name means no handler is called.
    wxString startedHandler;
    wxString stoppedHandler;
};

TRunningAnimations& Running()
{
    static TRunningAnimations* s_running = new TRunningAnimations;
    return *s_running;
}

using TEntry = TRunningAnimationEntry;

/// Holds a pass open: deleted entries are only nulled until the outermost pass ends.
class TPassGuard
{
  public:
    // Passes nest: a deletion inside an update opens a second one, and the erasing waits until the
    // count is back at 0.
    TPassGuard() { ++Running().depth; }
    ~TPassGuard()
    {
        TRunningAnimations& running = Running();
        // Only null entries are erased, so no animation is destroyed here and no owner or hook is
        // called. After the outermost pass an iterator to a nulled entry is dangling.
        if (--running.depth == 0)
            running.list.remove_if([](const std::unique_ptr<TGAnimation>& entry) { return !entry; });
    }
    TPassGuard(const TPassGuard&) = delete;
    TPassGuard& operator=(const TPassGuard&) = delete;
};

/// Deletes the entry's animation (its owners are told) and drops the entry.
void DeleteEntry(TEntry entry)
{
    // Keeps the entry itself in place, as null, until this function is done, even when the caller
    // holds no pass.
    TPassGuard pass;
    // Out of the list first: nested calls from the owners must not find it.
    std::unique_ptr<TGAnimation> animation = std::move(*entry);
    if (Running().drawDepth > 0) {
        // The owners are told at once although the object lives on: to them the animation is gone
        // now, and its destructor later finds no owners left.
        animation->ReleaseOwners();
        Running().retired.push_back(std::move(animation));
        return;
    }
    // The destructor tells the owners and withdraws the frames from the preload queue.
    animation.reset();
}

// Calls the Lua function with the animation's active row as its argument; an empty name does
// nothing. The script may do anything, including hiding that animation, so callers must check
// their entry before they use it again.
void CallHook(const wxString& function, const char* hookName, const TZorObjRef& activeRow)
{
    if (function.empty())
        return;
    SetCurrentHookName(hookName);
    // Held in a local so that the pointer from c_str stays valid during the call.
    const std::string name = function.ToUTF8();
    CallLuaHookWithObject(name.c_str(), activeRow);
}

// The animation must still be alive when this is called, and may be gone when it returns.
void FireStoppedEvent(const TGAnimation& animation)
{
    // A copy: the handler may register another name.
    const wxString handler = Running().stoppedHandler;
    CallHook(handler, "AnimationStoppedHook", animation);
}

/// The definition has frames or a model to show; logs the refusal otherwise.
bool HasSomethingToShow(const TZorObjRef& definition)
{
    // A definition passes with at least one sprite, an outfit model or a model of its own.
    // Checking this before a row is created keeps refused definitions from leaving active rows
    // behind.
    if (definition.GetListCount(XmlId::AnimationSprites) > 0 || TSAnimation::HasOutfitModel(definition) ||
        TSAnimation::IsModelAnimation(definition))
        return true;
    TraceAnimation(eLogWarning, u"Animation has no frames: \"%s\" (Id: %d)", definition.GetName().ToString(),
                   definition.GetId().GetNumber());
    return false;
}

/// The game of the game control; null without either.
TGloamcrestGame* LoadedGame()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetGame() : nullptr;
}

// Makes the row that holds the state of one running instance, separate from the definition.
// Without a loaded game the result is empty, and callers then give up.
TZorObjRef CreateActiveRow(const TZorObjRef& definition)
{
    TGloamcrestGame* game = LoadedGame();
    QJ_ASSERT(game != nullptr);
    if (!game)
        return TZorObjRef();
    return game->CreateActiveObject(eActiveAnimations, definition);
}

// No queue counts as no threads. Callers then skip PreloadFrames altogether.
bool PreloaderHasThreads()
{
    const TAnimationPreloadQueue* queue = GetAnimationPreloadQueue();
    return queue && queue->HasThreads();
}

/// Animations of outfits and buttons are queued at low priority.
bool IsLowPriorityParent(const TZorObjRef& activeRow)
{
    // The active row's saved-object link leads back to the definition, whose parent decides. -1
    // stands for a definition without a parent.
    const TZorObjRef parent = activeRow.GetLink(XmlId::AnimationSavedObject).GetParent();
    const int table = parent.IsEmpty() ? -1 : parent.GetId().GetTable();
    return table == eOutfits || table == eButtons;
}

/// Creates, starts, queues and updates a new running animation and appends it.
TGAnimation* AddNewAnimation(const TZorObjRef& definition, bool reverse, float size, bool alwaysLowPriority)
{
    // Returns null when no row could be made or when a hook or the first update removed the
    // animation again. No owner is set here; that is left to the caller.
    const TZorObjRef activeRow = CreateActiveRow(definition);
    if (activeRow.IsEmpty())
        return nullptr;
    TRunningAnimations& running = Running();
    running.list.push_back(std::make_unique<THAnimation>(activeRow, definition));
    // Listed before it starts: its started handler may look for it or hide it.
    TEntry entry = std::prev(running.list.end());
    TGAnimation* animation = entry->get();
    {
        // Without this pass, a started handler that hides the animation would have the entry
        // erased, and the tests of *entry below would read a dangling iterator.
        TPassGuard pass;
        animation->Start(reverse, size);
        if (!*entry)
            return nullptr;
        // Queued after the start and before the first update, and only if the animation survived
        // its started handler.
        if (PreloaderHasThreads())
            animation->PreloadFrames(alwaysLowPriority || IsLowPriorityParent(*animation));
        animation->Update();
        if (!*entry)
            return nullptr;
    }
    TraceAnimation(eLogInfo, u"Animation added: \"%s\" (active id: %d, data id: %d)",
                   definition.GetName().ToString(), animation->GetActiveId(), animation->GetDataId());
    return animation;
}

/// An entry that stopped and waits for its removal (at the end of the update pass, or in the
/// hiding that stopped it): hiding it again would only stop it a second time.
bool IsOnItsWayOut(const TGAnimation& animation)
{
    // An idle preloaded animation is inactive too, but it stays listed on purpose and does not
    // count as leaving.
    return !animation.GetBool(XmlId::AnimationActive) && !animation.IsPreloaded();
}

// Takes an entry out of play whatever owners it still has. A preloaded one stays listed and idle,
// so that the next ShowAnimation can start it again; any other is deleted. The definition is
// needed for the trace lines.
void RemoveRunningAnimation(TEntry entry, const TZorObjRef& definition)
{
    TPassGuard pass;
    TGAnimation* animation = entry->get();
    // The stopped handler runs once, when the animation goes from active to inactive; a hiding
    // it asks for meanwhile finds the entry on its way out.
    const bool wasActive = animation->GetBool(XmlId::AnimationActive);
    // Cleared before the hook runs, so that IsOnItsWayOut turns away a nested hide of an animation
    // that is not preloaded.
    animation->SetBool(XmlId::AnimationActive, false, 2);
    if (wasActive)
        FireStoppedEvent(*animation);
    // The handler may have unloaded or deleted the animation; the raw pointer is then dead and
    // must not be touched.
    if (!*entry)
        return;
    if (animation->IsPreloaded()) {
        TraceAnimation(eLogInfo, u"Preloaded animation hidden: \"%s\" (Id: %d)",
                       definition.GetName().ToString(), definition.GetId().GetNumber());
        // Deleted animations tell their owners in DeleteEntry. This one is kept, so its owners
        // have to be released here.
        animation->ReleaseOwners();
        return;
    }
    TraceAnimation(eLogInfo, u"Animation removed: \"%s\" (active id: %d, data id: %d)",
                   definition.GetName().ToString(), animation->GetActiveId(), animation->GetDataId());
    DeleteEntry(entry);
}

} // namespace

// ---------------------------------------------------------------------------
// The running animation

TGAnimation::TGAnimation(const TZorObjRef& activeRow, const TZorObjRef& definition)
    : TCAnimation(activeRow, definition)
{
    // The property frames carry the sounds and actions that OnFrameChanged sets off.
    m_animationData.GetLinks(XmlId::AnimationPropertyFrames, 0, m_propertyFrames);
    m_owningObject = m_animationData.GetParent();
    // An animation of an outfit counts as belonging to the outfit's parent. Sound, shader and
    // attachment below all work with that owner, so none of them has a case for outfits.
    if (!m_owningObject.IsEmpty() && m_owningObject.GetId().GetTable() == eOutfits)
        m_owningObject = m_owningObject.GetParent();
    if (TSAnimation::HasOutfitModel(m_animationData) && m_pModelAnimation)
        if (TModelCache* cache = TModelCache::GetInstance()) {
            // The model has to be prepared before SetModelAnimation is called again, since that
            // call then decides whether there is a picture for it.
            cache->PrepareModel(m_pModelAnimation->GetFileName());
            // A model that could not be read leaves its animation without a picture.
            SetModelAnimation(m_pModelAnimation);
            if (!m_pModelPicture && m_pSprite)
                m_pSprite = nullptr;
        }
}

TGAnimation::~TGAnimation()
{
    // The queue may still hold these frames, so they are withdrawn before the animation goes.
    if (TAnimationPreloadQueue* queue = GetAnimationPreloadQueue())
        queue->WithdrawPictures(m_frames);
    ReleaseOwners();
}

// The size is a percentage, 100 being the original size. The started handler may delete this
// animation, so nothing after the hook may touch the object, and callers need a pass and a test of
// their entry.
void TGAnimation::Start(bool reverse, float size)
{
    TCAnimation::Start(reverse, size);
    const wxString handler = Running().startedHandler;
    CallHook(handler, "AnimationStartedHook", *this);
}

// Played frames can go only if they will not be needed again: a preloaded animation is kept for
// another start, more than one loop returns to old frames, and a random loop can pick any of them.
// An index of -1 means there is no current sprite to count from.
bool TGAnimation::CanReleasePlayedFrames()
{
    return !GetBool(XmlId::AnimationPreloaded) && GetLoops() == 1 &&
           GetInt(XmlId::AnimationCurrentSpriteIndex) != -1 &&
           !m_animationData.GetBool(XmlId::AnimationLoopRandom);
}

// A character's sounds are heard only while its scene is the current one, and an object's only
// while the scene it lies in is. Other owners, objects whose parent is not a scene and animations
// without an owner are always audible, as is everything while no game is loaded.
bool TGAnimation::IsSoundAudible() const
{
    if (m_owningObject.IsEmpty())
        return true;
    const int table = m_owningObject.GetId().GetTable();
    if (table != eCharacters && table != eObjects)
        return true;
    TGloamcrestGame* game = LoadedGame();
    if (!game)
        return true;
    const TZorObjRef currentScene = game->GetMainObject().GetLink(XmlId::GameCurrentScene);
    if (table == eCharacters)
        return m_owningObject.GetLink(XmlId::CharacterScene) == currentScene;
    const TZorObjRef parent = m_owningObject.GetParent();
    return parent.IsEmpty() || parent.GetId().GetTable() != eScenes || parent == currentScene;
}

// Plays the sound and queues the action of each property frame that matches the current position.
// Several property frames may name the same index, and then all of them fire.
void TGAnimation::OnFrameChanged()
{
    const int index = GetInt(XmlId::AnimationCurrentSpriteIndex);
    // An index of -1 means no sprite is showing. Models and skeletons are let through because they
    // are matched by their own frame or time.
    if (index == -1 && !m_pModelAnimation && !m_pSpineAnimation)
        return;
    for (TGloamcrestObject* object : m_propertyFrames) {
        const TZorObjRef frame(object);
        const int frameIndex = frame.GetInt(XmlId::AnimationFrameIndex);
        bool matches = frameIndex == index;
        // A model can stay on one frame over several updates. Comparing with the previous frame
        // makes the property frame fire when the frame is entered and not on each update.
        if (!matches && m_pModelAnimation)
            matches = frameIndex == m_pModelAnimation->GetCurrentFrame() &&
                      m_pModelAnimation->GetCurrentFrame() != m_pModelAnimation->GetPreviousFrame();
        // A skeleton has no entered-frame test: the frame fires on every update within its 1/30 s.
        if (!matches && m_pSpineAnimation)
            matches = frameIndex == static_cast<int>(m_pSpineAnimation->GetTime(m_spineSlot) * 30.0f);
        if (!matches)
            continue;
        const wxString sound = frame.GetPath(XmlId::AnimationFrameSound);
        // Audibility silences the sound alone; the action below is queued even when the owner is
        // in another scene.
        if (!sound.empty() && IsSoundAudible())
            if (TSoundInterface* soundSystem = GetSoundInterface())
                soundSystem->PlaySound(sound, frame.GetInt(XmlId::AnimationFrameSoundVolume),
                                       frame.GetInt(XmlId::AnimationFrameSoundBalance), false, eSoundEffect,
                                       true, 0);
        const TZorObjRef action = frame.GetLink(XmlId::AnimationFrameAction);
        if (!action.IsEmpty()) {
            // The sprite index counts from 0 and the name from 1, so index 3 is called "Frame #4".
            action.SetName(TUTF8String(wxString::Format(u"%s: Frame #%d", GetName().ToString(), index + 1)));
            AddAction(action);
        }
    }
}

// Copies the owner's rotation, scale and shader to the picture and adds an object's offset to the
// position, which is changed in place. Buttons have no offset, characters give a shader only, and
// other owners leave the picture as it is. The shader callback at the end may hide the animation,
// so callers need the draw guard.
void TGAnimation::ApplyOwnerTransformation(TPictureIO& picture, wxPoint& position) const
{
    if (m_owningObject.IsEmpty())
        return;
    int shader = 0;
    switch (m_owningObject.GetId().GetTable()) {
    case eObjects: {
        picture.m_fRotation = m_owningObject.GetFloat(XmlId::ObjectRotation);
        picture.m_rotationCentre = m_owningObject.GetPoint(XmlId::ObjectRotationCenter);
        picture.m_fScaleX = m_owningObject.GetFloat(XmlId::ObjectScaleX);
        picture.m_fScaleY = m_owningObject.GetFloat(XmlId::ObjectScaleY);
        // Matrix id 0 keeps the picture out of the scripts' transform.
        picture.m_bTransformable = m_owningObject.GetInt(XmlId::ObjectMatrixId) != 0;
        shader = m_owningObject.GetInt(XmlId::ObjectShaderSet);
        const wxPoint& offset = m_owningObject.GetPoint(XmlId::ObjectOffset);
        // Saturated as the draw position's own sums are: a script or a savegame may give any int.
        position = wxPoint(ClampToInt(int64_t{position.x} + offset.x), ClampToInt(int64_t{position.y} + offset.y));
        break;
    }
    case eButtons:
        picture.m_fRotation = m_owningObject.GetFloat(XmlId::ButtonRotation);
        picture.m_rotationCentre = m_owningObject.GetPoint(XmlId::ButtonRotationCenter);
        picture.m_fScaleX = m_owningObject.GetFloat(XmlId::ButtonScaleX);
        picture.m_fScaleY = m_owningObject.GetFloat(XmlId::ButtonScaleY);
        picture.m_bTransformable = m_owningObject.GetInt(XmlId::ButtonMatrixId) != 0;
        shader = m_owningObject.GetInt(XmlId::ButtonShaderSet);
        break;
    case eCharacters:
        shader = m_owningObject.GetInt(XmlId::CharacterShaderSet);
        break;
    default:
        return;
    }
    // -1 asks for the default shader. With a default of 5 it becomes 5, while an owner's own 0
    // stays 0; without a default the -1 is passed on.
    if (shader == -1 && ScriptGraphicsValues().defaultShader != 0)
        shader = ScriptGraphicsValues().defaultShader;
    picture.m_nShader = shader;
    // Comes last, when the picture already has all its values, because the callback may run script
    // code.
    RunShaderCallback(shader, m_owningObject);
}

void TGAnimation::Draw(float alpha, int32_t colour, int32_t direction)
{
    struct TDrawGuard {
        TDrawGuard() { ++Running().drawDepth; }
        ~TDrawGuard()
        {
            TRunningAnimations& running = Running();
            if (--running.drawDepth == 0 && !running.retired.empty()) {
                // Swapped into a local first, so that the shared vector is already empty while the
                // destructors run.
                std::vector<std::unique_ptr<TGAnimation>> retired;
                retired.swap(running.retired);
            }
        }
        TDrawGuard(const TDrawGuard&) = delete;
        TDrawGuard& operator=(const TDrawGuard&) = delete;
    };
    // Declared first, so that an animation hidden by its owner's shader callback, maybe this
    // one, goes only after the last use below.
    const TDrawGuard guard;
    if (m_pModelAnimation) {
        // The model is rendered first and its picture then becomes the sprite, so that the code
        // below places and draws models and ordinary frames alike.
        m_pModelAnimation->Update(direction);
        const int speed = m_animationData.GetInt(XmlId::AnimationModelAnimSpeed);
        int t = m_timer.Time();
        if (m_animationData.GetInt(XmlId::AnimationReplay) == eReplayReverse) {
            // Played backwards; a model without length stays at its start.
            const int d = m_pModelAnimation->GetDurationMs(speed);
            // With a length of 1000 ms, a time of 1300 gives 1000 - 300 = 700. The test for d <= 0
            // also prevents a division by zero in the remainder.
            t = d <= 0 ? 0 : d - (t % d);
        }
        m_pModelAnimation->Draw(t, speed, direction);
        SetModelAnimationIndex(direction);
        m_pSprite = m_pModelPicture;
    }
    if (!m_pSprite)
        return;
    // The position is changed for this draw alone and put back at the end.
    const wxPoint remembered = m_pSprite->GetPosition();
    const int i = GetInt(XmlId::AnimationCurrentSpriteIndex);
    const int count = static_cast<int>(m_frames.size());
    TAnimationPreloadQueue* queue = GetAnimationPreloadQueue();
    // Moves the coming frames forward in the preload queue. With 5 frames and index 2, frame 3
    // gets priority 0 and frame 4 priority 1; at index 3 just frame 4 is raised, and at the last
    // frame nothing is. A next frame whose preload state is 0 leaves the queue untouched.
    if (queue && i >= 0 && i < count - 1 && m_frames[static_cast<size_t>(i + 1)]->GetPreloadState() != 0) {
        queue->SetPriority(m_frames[static_cast<size_t>(i + 1)], 0);
        if (i < count - 2)
            queue->SetPriority(m_frames[static_cast<size_t>(i + 2)], 1);
    }
    wxPoint position = GetDrawPosition();
    // Must come before SetPosition, because it adds the owner's offset to the position.
    ApplyOwnerTransformation(*m_pSprite, position);
    m_pSprite->SetPosition(position, GetFloat(XmlId::AnimationSize));
    m_pSprite->Draw(alpha, static_cast<uint32_t>(colour));
    m_pSprite->SetPosition(remembered, -1.0f);
}

// Runs the action with the skeleton at the animation's current position and its root bone scaled
// by the size. At size 50 a root scale of 1.2 becomes 0.6 for the call. Without a skeleton the
// action does not run; without a root bone it runs unscaled.
template <class Action> void TGAnimation::WithPlacedSkeleton(Action action)
{
    spine::TSkeleton* skeleton = m_pSpineAnimation->GetSkeleton(m_spineSlot);
    if (!skeleton)
        return;
    const wxPoint& position = GetPoint(XmlId::AnimationCurrentPosition);
    skeleton->x = static_cast<float>(position.x);
    skeleton->y = static_cast<float>(position.y);
    spine::TBone* root = skeleton->GetRootBone();
    if (!root) {
        action();
        return;
    }
    // Saved and put back rather than divided back: size 0 would leave the scales NaN for good.
    const float scaleX = root->scaleX, scaleY = root->scaleY;
    const float factor = GetFloat(XmlId::AnimationSize) / 100.0f;
    root->scaleX *= factor;
    root->scaleY *= factor;
    action();
    root->scaleX = scaleX;
    root->scaleY = scaleY;
}

// Poses the skeleton for the current time, mixes the companions in and then draws. The order
// matters: the companions are blended into the pose that Apply has set. Timers count milliseconds
// and the skeleton takes seconds, so 1500 becomes 1.5.
void TGAnimation::DrawSpine(float alpha, int32_t colour, const std::vector<TGAnimation*>& companions)
{
    (void)alpha;
    (void)colour;
    if (!m_pSpineAnimation)
        return;
    m_pSpineAnimation->Apply(m_spineSlot, static_cast<float>(m_timer.Time()) / 1000.0f, true);
    for (TGAnimation* companion : companions)
        if (companion && companion->m_pSpineAnimation)
            companion->m_pSpineAnimation->Mix(companion->m_spineSlot,
                                              static_cast<float>(companion->m_timer.Time()) / 1000.0f);
    WithPlacedSkeleton([this] { m_pSpineAnimation->Draw(m_spineSlot); });
}

// Measures under the same placement and scale that DrawSpine uses, so that the bounds fit what is
// drawn. An animation without a skeleton animation has an empty rectangle.
wxRect TGAnimation::GetSpineBounds()
{
    if (!m_pSpineAnimation)
        return wxRect(0, 0, 0, 0);
    // WithPlacedSkeleton would not run its action without a skeleton, so the bounds are asked for
    // directly.
    if (!m_pSpineAnimation->GetSkeleton(m_spineSlot))
        return m_pSpineAnimation->GetBounds(m_spineSlot);
    wxRect bounds(0, 0, 0, 0);
    WithPlacedSkeleton([this, &bounds] { bounds = m_pSpineAnimation->GetBounds(m_spineSlot); });
    return bounds;
}

// Draws without the owner's rotation, scale, offset and shader and without the shader callback, in
// plain white instead of a given colour.
void TGAnimation::DrawUnlit(float alpha, int32_t direction)
{
    if (m_pModelAnimation) {
        m_pModelAnimation->Update(direction);
        const int speed = m_animationData.GetInt(XmlId::AnimationModelAnimSpeed);
        m_pModelAnimation->Draw(m_timer.Time(), speed, direction);
        SetModelAnimationIndex(direction);
        m_pSprite = m_pModelPicture;
    }
    if (!m_pSprite)
        return;
    const wxPoint remembered = m_pSprite->GetPosition();
    m_pSprite->SetPosition(GetDrawPosition(), GetFloat(XmlId::AnimationSize));
    m_pSprite->Draw(alpha, 0xFFFFFF);
    m_pSprite->SetPosition(remembered, -1.0f);
}

// Waits for the current sprite's preload. A model draws into its own picture and has no frame to
// wait for.
void TGAnimation::LoadCurrentFrame()
{
    if (m_pModelAnimation || !m_pSprite)
        return;
    m_pSprite->WaitForPreload(false);
}

void TGAnimation::SetScrollFactor(int32_t x, int32_t y)
{
    for (TPictureIO* frame : m_frames)
        frame->SetScrollFactor(x, y);
}

// Null and repeated owners are ignored. Each owner is therefore listed once, and a single
// RemoveOwner is enough to take it off.
void TGAnimation::AddOwner(TAnimationOwner* owner)
{
    if (owner && std::find(m_owners.begin(), m_owners.end(), owner) == m_owners.end())
        m_owners.push_back(owner);
}

// The owner must be listed, otherwise the assertion reports it and nothing changes;
// HideAnimationForOwner looks first. The owner itself is not told, unlike in ReleaseOwners.
void TGAnimation::RemoveOwner(TAnimationOwner* owner)
{
    auto it = std::find(m_owners.begin(), m_owners.end(), owner);
    if (it == m_owners.end()) {
        Assert(false, "false", "animationGame", 114);
        return;
    }
    m_owners.erase(it);
}

void TGAnimation::ReleaseOwners()
{
    // Taken first: an owner told may call back into the list.
    std::vector<TAnimationOwner*> owners = std::move(m_owners);
    // A moved-from vector may hold anything, so it is emptied explicitly.
    m_owners.clear();
    for (TAnimationOwner* owner : owners)
        owner->RemoveAnimation(this);
}

bool TGAnimation::IsPreloaded() const
{
    return GetBool(XmlId::AnimationPreloaded);
}

// PrepareSave reads this flag: an active animation that is not preloaded is saved only if it is
// set.
void TGAnimation::SetStartedByUser(bool byUser)
{
    SetBool(XmlId::AnimationStartedByUser, byUser, 2);
}

// Continues from the values in the active row instead of starting anew, and so runs no started
// hook.
void TGAnimation::RestoreState()
{
    m_timer.Start();
    // The called time comes from a savegame: INT_MIN has no negation in int.
    m_timer.Shift(ClampToInt(-int64_t{GetInt(XmlId::AnimationCalledTime)}));
    int i = GetInt(XmlId::AnimationCurrentSpriteIndex);
    if (i == -1) {
        SetInt(XmlId::AnimationCurrentSpriteIndex, 0, 1);
        i = 0;
    }
    // The saved index may not fit the definition's frames: index 7 of 5 frames, or any index
    // without frames, leaves no sprite and is reset to -1.
    if (i >= 0 && static_cast<size_t>(i) < m_frames.size()) {
        m_pSprite = m_frames[static_cast<size_t>(i)];
    } else {
        m_pSprite = nullptr;
        SetInt(XmlId::AnimationCurrentSpriteIndex, -1, 2);
    }
    // Cursor animations do not resume by themselves after loading.
    if (!m_owningObject.IsEmpty() && m_owningObject.GetId().GetTable() == eCursors)
        SetBool(XmlId::AnimationActive, false, 2);
    m_suspended = false;
}

// Decides whether the row goes into the savegame and stores how long the animation has played.
// Preloaded animations are saved even when idle.
void TGAnimation::PrepareSave()
{
    if (IsPreloaded() || (GetBool(XmlId::AnimationActive) && GetBool(XmlId::AnimationStartedByUser))) {
        int t = m_timer.Time();
        if (m_suspended)
            t -= MenuStopWatch().Time();
        SetInt(XmlId::AnimationCalledTime, t, 1);
        SetSkipSave(false);
    } else {
        SetSkipSave(true);
    }
}

void TGAnimation::ContinueAfterMenu()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    TraceAnimation(eLogInfo, u"\"%s\" (active id: %d, data id: %d)", m_animationData.GetName().ToString(),
                   GetActiveId(), GetDataId());
    // Takes the time spent in the menu off the timer, so that playback goes on where it stopped.
    // If that gives a negative time, the timer begins again at 0.
    m_timer.Shift(MenuStopWatch().Time());
    if (m_timer.Time() < 0)
        m_timer.Start();
}

THAnimation::THAnimation(const TZorObjRef& activeRow, const TZorObjRef& definition)
    : TGAnimation(activeRow, definition)
{
    AddEventHandler(this, 1);
}

THAnimation::~THAnimation()
{
    // Done before the base destructor releases the owners, so that no event raised by them reaches
    // a half-destroyed object.
    RemoveEventHandler(this);
}

// Reacts to changes of this animation's own row: setting it active starts it, and the first and
// last frame are kept within the existing frames.
void THAnimation::HandleEvent(int, int fieldId, TGloamcrestObject*)
{
    const int count = static_cast<int>(m_frames.size());
    switch (fieldId) {
    case XmlId::AnimationActive:
        if (GetBool(XmlId::AnimationActive)) {
            TraceAnimation(eLogInfo, u"Activating preloaded animation: \"%s\" (Id: %d)", GetName().ToString(),
                           GetDataId());
            // The started handler may hide this animation, which deletes it: its entry, kept
            // by the pass, tells.
            TPassGuard pass;
            const TRunningAnimationList& list = Running().list;
            const auto entry = std::find_if(list.begin(), list.end(),
                                            [this](const std::unique_ptr<TGAnimation>& listed) {
                                                return listed.get() == this;
                                            });
            Start(false, 100.0f);
            // An animation that was not in the list when the event came has no entry to test, so
            // the second check applies to listed ones only.
            if (entry != list.end() && !*entry)
                return;
            Update();
        }
        break;
    case XmlId::AnimationFirstFrame: {
        // Frame numbers in these fields count from 1. With 8 frames, 0 becomes 1 and 12 becomes 8.
        const int value = GetInt(XmlId::AnimationFirstFrame);
        if (value < 1)
            SetInt(XmlId::AnimationFirstFrame, 1, 2);
        else if (value > count)
            SetInt(XmlId::AnimationFirstFrame, count, 2);
        break;
    }
    case XmlId::AnimationLastFrame: {
        const int value = GetInt(XmlId::AnimationLastFrame);
        if (value > count)
            SetInt(XmlId::AnimationLastFrame, count, 2);
        else if (value < 1)
            SetInt(XmlId::AnimationLastFrame, 1, 2);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The list of running animations

TGAnimation* ShowAnimation(const TZorObjRef& definition, TAnimationOwner* owner, bool reverse, float size)
{
    // Shares one animation per definition: a second call for a running one adds the owner and
    // ignores reverse and size. Returns null for a definition with nothing to show, for an
    // animation about to be removed, and if the animation or the owner does not survive the start.
    if (definition.IsEmpty() || !HasSomethingToShow(definition))
        return nullptr;
    TEntry entry = FindRunningAnimation(definition);
    // The started handler may delete the owner: a gone owner is never listed, and its caller
    // gets nothing to keep.
    const std::weak_ptr<const void> life = owner ? owner->WatchLife() : std::weak_ptr<const void>();
    if (entry == Running().list.end()) {
        TGAnimation* animation = AddNewAnimation(definition, reverse, size, false);
        // A null owner has an empty weak pointer, which counts as expired, so the owner is tested
        // first.
        if (!animation || (owner && life.expired()))
            return nullptr;
        animation->AddOwner(owner);
        return animation;
    }
    TGAnimation* animation = entry->get();
    const bool preloaded = animation->IsPreloaded();
    const bool active = animation->GetBool(XmlId::AnimationActive);
    if (preloaded && !active) {
        TraceAnimation(eLogInfo, u"Showing preloaded animation: \"%s\" (active id: %d, data id: %d)",
                       definition.GetName().ToString(), animation->GetActiveId(), animation->GetDataId());
        TPassGuard pass;
        // A preloaded animation that is idle already has its row and frames and only needs
        // starting.
        animation->Start(reverse, size);
        if (!*entry)
            return nullptr;
        animation->Update();
        if (!*entry || (owner && life.expired()))
            return nullptr;
    } else if (preloaded) {
        TraceAnimation(eLogInfo,
                       u"Preloaded animation is already running: \"%s\" (active id: %d, data id: %d)",
                       definition.GetName().ToString(), animation->GetActiveId(), animation->GetDataId());
    } else if (active) {
        TraceAnimation(eLogInfo, u"Animation is already running: \"%s\" (active id: %d, data id: %d)",
                       definition.GetName().ToString(), animation->GetActiveId(), animation->GetDataId());
    } else {
        // Neither active nor preloaded: the entry has stopped and waits for its removal, so no
        // owner may be tied to it.
        return nullptr;
    }
    animation->AddOwner(owner);
    return animation;
}

TGAnimation* InstantiateAnimation(const TZorObjRef& definition, bool reverse, float size)
{
    // Unlike ShowAnimation this does not look for a running animation, so several instances of one
    // definition can exist side by side. They start without an owner, and their frames are queued
    // at low priority.
    if (definition.IsEmpty() || !HasSomethingToShow(definition))
        return nullptr;
    return AddNewAnimation(definition, reverse, size, true);
}

void PreloadAnimation(const TZorObjRef& definition)
{
    if (definition.IsEmpty())
        return;
    TEntry entry = FindRunningAnimation(definition);
    if (entry != Running().list.end()) {
        TraceAnimation(eLogInfo, u"Already existing animation preloaded: \"%s\" (Id: %d)",
                       definition.GetName().ToString(), definition.GetId().GetNumber());
        (*entry)->SetBool(XmlId::AnimationPreloaded, true, 2);
        return;
    }
    TraceAnimation(eLogInfo, u"Animation preloaded: \"%s\" (id: %d)", definition.GetName().ToString(),
                   definition.GetId().GetNumber());
    const TZorObjRef activeRow = CreateActiveRow(definition);
    if (activeRow.IsEmpty())
        return;
    auto animation = std::make_unique<TGAnimation>(activeRow, definition);
    animation->SetBool(XmlId::AnimationPreloaded, true, 2);
    // Listed but idle: no hook runs and nothing is shown until ShowAnimation starts it.
    animation->SetBool(XmlId::AnimationActive, false, 2);
    if (TAnimationPreloadQueue* queue = GetAnimationPreloadQueue())
        queue->QueuePictures(animation->GetFrames());
    Running().list.push_back(std::move(animation));
}

void UnloadAnimation(const TZorObjRef& definition)
{
    if (definition.IsEmpty())
        return;
    TEntry entry = FindRunningAnimation(definition);
    if (entry == Running().list.end()) {
        TraceAnimation(eLogInfo,
                       u"Animation could not be unloaded because it is not preloaded: \"%s\" (id: %d)",
                       definition.GetName().ToString(), definition.GetId().GetNumber());
        return;
    }
    // An animation that merely runs is left alone; ending it is the task of HideAnimation.
    if (!(*entry)->IsPreloaded())
        return;
    TraceAnimation(eLogInfo, u"Animation unloaded: \"%s\" (id: %d)", definition.GetName().ToString(),
                   definition.GetId().GetNumber());
    // Deletes the animation even if it is being shown. Its owners are told, but the stopped hook
    // does not run.
    DeleteEntry(entry);
}

// Hides the animation for everybody, whatever owners it has. Of several instances with this
// definition, the first in the list is taken.
void HideAnimation(const TZorObjRef& definition)
{
    TEntry entry = FindRunningAnimation(definition);
    if (entry == Running().list.end() || IsOnItsWayOut(**entry)) {
        TraceAnimation(eLogInfo, u"Cannot hide animation \"%s\" (Id: %d) because it is not running.",
                       definition.GetName().ToString(), definition.GetId().GetNumber());
        return;
    }
    RemoveRunningAnimation(entry, definition);
}

// Withdraws one owner and hides the animation once none is left. With owners A and B, A's call
// leaves it running and B's call ends it. The pointer is read before the list is searched, so it
// must still be valid.
void HideAnimationForOwner(TGAnimation* animation, TAnimationOwner* owner)
{
    if (!animation)
        return;
    const TZorObjRef definition = animation->GetDataObject();
    // Searched by the active row and not by the definition, since several instances may share a
    // definition.
    TEntry entry = FindRunningAnimationByActiveObject(*animation);
    if (entry == Running().list.end() || IsOnItsWayOut(**entry)) {
        TraceAnimation(eLogInfo, u"Cannot hide animation \"%s\" (id: %d) because it is not running.",
                       definition.GetName().ToString(), definition.GetId().GetNumber());
        return;
    }
    TGAnimation* listed = entry->get();
    auto& owners = listed->GetOwners();
    if (std::find(owners.begin(), owners.end(), owner) != owners.end())
        listed->RemoveOwner(owner);
    // An owner that was never listed changes nothing above, but an animation without any owners,
    // such as an instantiated one, is still hidden here.
    if (listed->GetOwners().empty()) {
        RemoveRunningAnimation(entry, definition);
        return;
    }
    TraceAnimation(
        eLogInfo,
        u"Animation \"%s\" (id: %d) not hidden because there are still other owners of this animation.",
        definition.GetName().ToString(), definition.GetId().GetNumber());
}

void UpdateRunningAnimations()
{
    TRunningAnimationList& list = Running().list;
    {
        TPassGuard pass;
        // Entries appended by event handlers lie before end() and are visited in this pass.
        for (TEntry entry = list.begin(); entry != list.end(); ++entry) {
            // Entries can be null here when something earlier in this pass deleted them.
            TGAnimation* animation = entry->get();
            if (!animation || animation->IsSuspended() || animation->IsPaused() || animation->IsInactive())
                continue;
            animation->Update();
            // The update may have deleted the animation, so the entry is tested before the pointer
            // is used.
            if (!*entry || !animation->IsInactive())
                continue;
            // Read first: an owner told may hide or unload the animation.
            const TZorObjRef action = animation->GetDataObject().GetLink(XmlId::AnimationAction);
            // A preloaded animation survives the loop below, so its owners must be released here;
            // the others' owners are told when they are deleted.
            if (animation->IsPreloaded())
                animation->ReleaseOwners();
            if (!action.IsEmpty())
                AddAction(action);
            // Releasing the owners may have removed the animation, and the hook needs a living
            // one.
            if (*entry)
                FireStoppedEvent(*animation);
        }
        // A separate loop, so that finished animations stay listed while the handlers above run.
        // The state is read again here: one that has been preloaded or has become active in the
        // meantime is kept.
        for (TEntry entry = list.begin(); entry != list.end(); ++entry)
            if (*entry && (*entry)->IsInactive() && !(*entry)->IsPreloaded())
                DeleteEntry(entry);
    }
}

void StopAnimationsForMenu()
{
    TraceAnimation(eLogInfo, u"The following animations are stopped because changing from scene to a menu:");
    for (const auto& entry : Running().list) {
        if (!entry)
            continue;
        const TZorObjRef parent = entry->GetDataObject().GetParent();
        // Animations that belong to a menu scene go on playing while the menu is open.
        if (!parent.IsEmpty() && parent.GetId().GetTable() == eScenes && parent.GetBool(XmlId::SceneIsMenu))
            continue;
        entry->StopForMenu();
        TraceAnimation(eLogInfo, u"\"%s\" (active id: %d, data id: %d)",
                       entry->GetDataObject().GetName().ToString(), entry->GetActiveId(), entry->GetDataId());
    }
    TraceAnimation(eLogInfo, u"---end of stopped animations---");
}

void ContinueAnimationsAfterMenu()
{
    TraceAnimation(eLogInfo,
                   u"The following animations are continued because changing from menu to a scene:");
    for (const auto& entry : Running().list)
        if (entry)
            entry->ContinueAfterMenu();
    TraceAnimation(eLogInfo, u"---end of continued animations---");
}

// Must run before the rows are written, because it sets the called time and the skip mark on each
// of them.
void PrepareAnimationsForSave()
{
    for (const auto& entry : Running().list)
        if (entry)
            entry->PrepareSave();
}

void LoadAnimationsFromSavegame()
{
    // Clears the list first, so that no animation from before the load remains beside the restored
    // ones.
    DeleteAllAnimations();
    TGloamcrestGame* game = LoadedGame();
    QJ_ASSERT(game != nullptr);
    if (!game)
        return;
    TZorObjList rows;
    game->GetObjects(eActiveAnimations, rows, false);
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        const TZorObjRef definition = row.GetLink(XmlId::AnimationSavedObject);
        // A savegame is outside input: its link may name a row of any table.
        if (definition.IsEmpty() || definition.GetId().GetTable() != eAnimations) {
            TraceAnimation(
                eLogInfo,
                u"Failed to load animation: \"%s\" (active id: %d). Could not find original animation.",
                row.GetName().ToString(), row.GetId().GetNumber());
            continue;
        }
        auto animation = std::make_unique<THAnimation>(row, definition);
        // Restored before it is listed. Owners are not set here; AttachRunningAnimations connects
        // the managed objects by their rows.
        animation->RestoreState();
        if (PreloaderHasThreads())
            animation->PreloadFrames(IsLowPriorityParent(*animation));
        TraceAnimation(eLogInfo, u"Animation loaded: \"%s\" (active id: %d, data id: %d)",
                       definition.GetName().ToString(), animation->GetActiveId(), animation->GetDataId());
        Running().list.push_back(std::move(animation));
    }
}

void DeleteAllAnimations()
{
    TRunningAnimationList& list = Running().list;
    // Keeps the iterator valid while each entry is deleted. Preloaded animations go as well, and
    // no stopped hook runs.
    TPassGuard pass;
    for (TEntry entry = list.begin(); entry != list.end(); ++entry)
        if (*entry)
            DeleteEntry(entry);
}

// Compares ids and skips null entries. With several instances of one definition the oldest wins;
// without a match the result is the end iterator. The entry stays usable only as long as it is not
// erased, so hold a pass across calls that may delete.
TRunningAnimationEntry FindRunningAnimation(const TZorObjRef& definition)
{
    TRunningAnimationList& list = Running().list;
    const TObjId& id = definition.GetId();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it && (*it)->GetDataObject().GetId() == id)
            return it;
    return list.end();
}

TRunningAnimationEntry FindRunningAnimationByActiveObject(const TZorObjRef& activeRow)
{
    TRunningAnimationList& list = Running().list;
    // Here the id is that of the animation's own row, which belongs to a single instance.
    const TObjId& id = activeRow.GetId();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it && (*it)->GetId() == id)
            return it;
    return list.end();
}

// The value to compare the results of the two find functions with.
TRunningAnimationEntry RunningAnimationsEnd()
{
    return Running().list.end();
}

// False for a preloaded animation that is idle, although GetRunningAnimation returns it.
bool IsAnimationActive(const TZorObjRef& definition)
{
    TEntry entry = FindRunningAnimation(definition);
    return entry != Running().list.end() && (*entry)->GetBool(XmlId::AnimationActive);
}

// The list keeps ownership: the pointer is dead once the animation is hidden or unloaded.
TGAnimation* GetRunningAnimation(const TZorObjRef& definition)
{
    TEntry entry = FindRunningAnimation(definition);
    return entry != Running().list.end() ? entry->get() : nullptr;
}

TGAnimation* GetRunningAnimationByActiveObject(const TZorObjRef& activeRow)
{
    TEntry entry = FindRunningAnimationByActiveObject(activeRow);
    return entry != Running().list.end() ? entry->get() : nullptr;
}

// Connects a managed object with the active animations whose owning object is its row. An
// animation of an outfit has the outfit's parent as owning object and is therefore attached to
// that one.
void AttachRunningAnimations(TManagedObject* object)
{
    if (!object)
        return;
    const TZorObjRef& row = *object;
    TRunningAnimationList& list = Running().list;
    // The live list under a pass: attaching may hide another animation, whose entry is then
    // only nulled and skipped here.
    TPassGuard pass;
    for (TEntry entry = list.begin(); entry != list.end(); ++entry) {
        TGAnimation* animation = entry->get();
        if (!animation || !animation->GetBool(XmlId::AnimationActive) || !(animation->GetOwningObject() == row))
            continue;
        const auto& owners = animation->GetOwners();
        if (std::find(owners.begin(), owners.end(), object) == owners.end())
            animation->AddOwner(object);
        // Comes after the object is listed as owner, so that it is told if the animation goes
        // while being attached.
        object->AttachAnimation(animation);
    }
}

// A snapshot without null entries but with idle preloaded animations. It does not keep them alive,
// so pointers may go stale as soon as something is hidden.
std::vector<TGAnimation*> GetRunningAnimationList()
{
    std::vector<TGAnimation*> animations;
    for (const auto& entry : Running().list)
        if (entry)
            animations.push_back(entry.get());
    return animations;
}

// Takes effect from the next start; an empty name switches the hook off.
void SetAnimationStartedHandler(const wxString& name)
{
    Running().startedHandler = name;
}

void SetAnimationStoppedHandler(const wxString& name)
{
    Running().stoppedHandler = name;
}

wxString GetAnimationStartedHandler()
{
    return Running().startedHandler;
}

wxString GetAnimationStoppedHandler()
{
    return Running().stoppedHandler;
}
