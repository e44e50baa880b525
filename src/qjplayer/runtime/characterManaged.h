#pragma once
// The run-time character: the drawable, clickable object of a Characters row in its scene,
// the holder of its animation tables, walking state and timers, and the mirror of its row
// (THCharacter turns notified writes into walks, turns, outfit changes and fades). Walking
// drives the character's own way system; directions pick animations from the outfit's
// tables, with skeletal animations layered on one another. Main thread.

#include <vector>

#include "baselib/stopwatch.h"
#include "datastruct/eventhandler.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/waySystem.h"

/// Values of CharacterAnimState (6 marks a turn and is never a script constant).
enum eCharacterAnimKind : int {
    eNoAnim = 0,
    eWalkAnim = 1,
    eTalkAnim = 2,
    eStandingAnim = 3,
    eCharacterAnim = 4,
    eRandomAnim = 5,
    eTurnAnim = 6
};

/// Walking states; 2 and 3 are also written to CharacterState.
constexpr int kCharacterUnloading = 0;
constexpr int kCharacterStanding = 2;
constexpr int kCharacterWalking = 3;
constexpr int kCharacterTurning = 4;

/// The texts a character says for a command (empty command: the default record).
struct CharacterCommentRecord {
    TZorObjRef command;
    TZorObjList texts;
};

class TMCharacter : public TManagedObject
{
  public:
    explicit TMCharacter(const TZorObjRef& character);

    /// Hit only when the filter allows characters and does not exclude this one.
    bool HitTest(wxPoint p, const THitFilter& filter) override;
    bool ContainsPoint(wxPoint p) override;
    int GetSortY() const override { return m_y; }
    wxString GetDisplayName() const override;
    void AttachAnimation(TGAnimation* animation) override;
    int GetDirection() const override;
    void GetActions(TZorObjList& out) const override;
    virtual void GetBoundingRect(wxRect& out) = 0;
};

class TGCharacter : public TMCharacter
{
  public:
    TGCharacter(const TZorObjRef& character, const TZorObjRef& scene);
    /// Hides the current and layered animations so that none keeps pointing here.
    ~TGCharacter() override;

    TGAnimation* RemoveAnimation(TGAnimation* animation) override;
    using TMCharacter::HandleEvent;
    bool IsCharacterAtObject(const TZorObjRef& character) override;
    void TurnCharacterTowards(const TZorObjRef& character) override;
    void SendCharacterHere(TManagedObject* character, int kind) override;
    void Render() override;
    void Update() override;
    /// After a load, once the running animations were rebuilt from the savegame: takes its own
    /// back and resumes a walk that was under way.
    void ResumeAfterLoad();
    void SavePosition() override;
    void SaveVisibility() override;
    bool HandleInterfaceEvent(const TObjectEvent& event) override;
    void GetBoundingRect(wxRect& out) override;

    void Reload();
    /// The run-time interfaces named by CharacterInterfaces, in link order.
    void UpdateInterfaces();
    std::vector<TGInterface*> GetInterfaces() const { return m_interfaces; }
    void ShiftTimers();
    void SetCommentSet(const TZorObjRef& commentSet);
    void SpeakComment(const TZorObjRef& command);
    bool GiveItem(const TZorObjRef& receiver, const TZorObjRef& item);
    void GiveAllItems(const TZorObjRef& receiver);
    TZorObjRef GetCurrentAnimationDefinition() const;
    wxSize GetPictureSize() const;
    wxString GetWalkingSound() const;
    bool IsBusy() const { return m_state != kCharacterUnloading && m_state != kCharacterStanding; }
    bool IsPlayingCharacterAnimation() const;
    bool HasSpineAnimation() const;
    bool IsWalkSoundPlaying() const { return m_bWalkingSoundPlaying; }
    bool IsIdleAt(const wxPoint& point) const;
    const std::vector<CharacterCommentRecord*>& GetCommentTable() const { return m_comments; }

    // Walking and following.
    void WalkTo(const wxPoint& destination, bool keepDestinationObject, bool noPathSearch, bool direct);
    void WalkStep();
    void StopWalking(bool showIdle);
    void FinishWalkAtOnce();
    void SnapToWalkable();
    void SetToScene(const TZorObjRef& scene, const wxPoint& point, int direction);
    void SetWaySystem(const TZorObjRef& waySystem, bool rebuildScaling);
    void RebuildScaling(int ignored);
    /// What entering its scene does to a character: a walking sound resumes while it walks, the
    /// idle timer starts over and the size follows the scene's way points again.
    void EnterScene(int backgroundHeight);
    void UpdateSize();
    void UpdateActionAreas();
    void UpdateFollow();
    bool IsNearCharacter(const TZorObjRef& other, bool useFollowReach) const;
    void SendToCharacter(TGCharacter* target, int kind);
    void StartWalkingSound();
    void StopWalkingSound();
    void SetWalkingSound(const wxString& path);
    TSPoint GetNearestWayPoint(const wxPoint& point) const;
    bool PathEndsAtWayPoint() const { return m_way.RouteEndsAtLastPoint(); }

    // Directions and animation choice.
    int GetDirectionIndex(int angle, int kind);
    void SetDirection(int angle);
    void TurnTo(int angle);
    static int GetOppositeDirection(int angle) { return (angle + 180) % 360; }
    void TurnToObjectDirection(const TZorObjRef& object);
    int GetStandingDirection() const;
    void SetOutfit(const TZorObjRef& outfit);
    /// Called by SetOutfit once m_outfit holds another outfit.
    virtual void OutfitApplied() {}
    void ClearAnimationTables();
    void PreloadAnimations();
    void UnloadAnimations();
    void SetUnloadOnOutfitChange(bool unload) { m_bUnloadOnOutfitChange = unload; }
    TGAnimation* ShowCharacterAnimation(const TZorObjRef& animation, int kind, bool opposite);
    void StopCharacterAnimation(int kind, bool showIdle);
    void ShowWalkAnimation();
    void ShowTalkAnimation();
    void ShowStandingAnimation();
    void ShowIdleAnimation();
    /// A character without a current animation shows its idle one; a running one goes on.
    void ShowCurrentAnimation();
    void StopWalkAnimation();
    void StopTalkAnimation();
    void StopStandingAnimation();
    void CheckRandomAnimation();
    void ScheduleRandomAnimation();
    void ShowRandomAnimation();
    void UpdateAnimationPosition();
    void RefreshAnimationPicture();

    int GetState() const { return m_state; }
    int GetDirectionIndexValue() const { return m_directionIndex; }
    int GetRandomDelay() const { return m_randomDelay; }
    int GetFollowReachDistance() const { return m_followReach; }
    bool HasWayBorder() const { return m_bWayHasBorder; }
    const std::vector<int>& GetAnimationKinds() const { return m_kinds; }
    const std::vector<TZorObjRef>& GetActionAreas() const { return m_actionAreas; }
    const TWaySystem& GetWaySystem() const { return m_way; }
    void SetDirectControl(bool on) { m_bDirectControl = on; }
    wxPoint GetExactPosition() const { return wxPoint(TruncateToInt(m_exactX), TruncateToInt(m_exactY)); }

  protected:
    bool IsInCurrentScene() const;
    TZorObjRef GameRow() const;
    void PlaceAt(const wxPoint& point);
    void LoadWaySystem(const TZorObjRef& scene);
    void CollectAreaActions(const TZorObjRef& area, int executionType) const;
    std::vector<TZorObjRef> GetAreasAtPosition() const;
    const std::vector<int>& DirectionTable(int kind) const;
    void HideAnimationSafely(TGAnimation* animation);
    void StartWalkingState();

    /// Every interface of the list shows the items.
    void SetInterfaceItems(bool sorted);
    /// The CharacterInterfaces reaction of the current character.
    void InterfacesChanged();

    bool m_bDirectControl = false;
    std::vector<TGInterface*> m_interfaces;
    float m_exactX = 0.0f;
    float m_exactY = 0.0f;
    int m_state = kCharacterStanding;
    int m_stateAfterTurn = kCharacterStanding;
    int m_directionIndex = -1;
    std::vector<int> m_turnStart;
    std::vector<int> m_turnEnd;
    std::vector<int> m_walkDirections;
    TStopWatch m_stepWatch;
    wxString m_walkingSound;
    bool m_bHasWalkingSound = false;
    bool m_bWalkingSoundPlaying = false;
    TWaySystem m_way;
    TZorObjRef m_outfit;
    int m_lastWalkFrame = -1;
    int m_lastFramePause = 0;
    bool m_bBadStepReported = false; ///< the walk's unusable step has been logged
    bool m_bUnloadOnOutfitChange = true;
    TZorObjList m_walk;
    TZorObjList m_talk;
    std::vector<int> m_talkDirections;
    TZorObjList m_standing;
    std::vector<int> m_standingDirections;
    TZorObjList m_turn;
    TStopWatch m_randomWatch;
    int m_randomDelay = 0;
    TStopWatch m_followWatch;
    int m_followReach = 0;
    std::vector<int> m_kinds{0};
    std::vector<CharacterCommentRecord*> m_comments;
    bool m_bWayHasBorder = false;
    std::vector<TZorObjRef> m_actionAreas;
    int m_walkHistory[2] = {0, 0};
};

class THCharacter final : public TGCharacter, public TEventHandlerInterface
{
  public:
    THCharacter(const TZorObjRef& character, const TZorObjRef& scene);
    ~THCharacter() override;
    using TGCharacter::HandleEvent;
    /// The field handler of the character row and its current outfit row.
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
    /// The outfit row the handler is registered on (empty for none).
    const TZorObjRef& GetListenedOutfit() const { return m_listenedOutfit; }

  private:
    /// Moves the handler from the outfit row listened to so far to outfit.
    void ListenToOutfit(const TZorObjRef& outfit);
    /// However the outfit changed (its field, an action part, a savegame load), the handler
    /// follows the outfit worn.
    void OutfitApplied() override { ListenToOutfit(m_outfit); }

    TZorObjRef m_listenedOutfit;
};

/// The Lua function asked for a direction index before the built-in rule (empty: none).
void SetCharacterDirectionHook(const wxString& name);
/// Whether the direction hook is running: the character that asked, and the walk or stop around
/// the question, still use their objects when it returns.
bool IsCharacterDirectionHookRunning();
/// The last destination a walk could not reach, (-1, -1) while there is none.
wxPoint GetLastUnreachableDestination();
void SetLastUnreachableDestination(const wxPoint& point);
