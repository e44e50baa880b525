#pragma once
// Running actions: one THAction per running Actions row, with its ActiveActions row holding
// what must survive frames and savegames; the process-wide list of running actions and its
// index by definition; the per-frame run, removal, stopping, the menu hold, the cutscene
// skip, savegames and the console listing (actionGame.cpp); and the interpreter that runs an
// action's parts (actionExecute.cpp). Everything runs on the main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"
#include "datastruct/eventhandler.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/tweens.h"
#include "qjtables/rowWrappers.h"

/// Command ids of action parts (ActionPartCommand) that the interpreter and the skip pass know.
namespace ActionCommand {
enum eCommand : int {
    ELSE = 5,
    END_IF = 6,
    START_DIALOG = 13,
    END_ACTION = 16,
    SHOW_HIDE_ANIMATION = 19,
    DISPLAY_TEXT = 23,
    PLAY_SOUND = 24,
    PAUSE = 30,
    SET_LANGUAGE = 53,
    QUIT_GAME = 55,
    IF_VALUE = 69,
    SET_VALUE = 70,
    DISPLAY_SPEAKER_TEXT = 71,
    JUMP_TO_ACTION_PART = 78,
    IF_CHARACTER = 79,
    SET_RANDOM_VALUE = 83,
    IF_CHARACTER_IN_SCENE = 84,
    IF_LANGUAGE = 92,
    IF_COMMAND = 95,
    IF_CURRENT_OBJECT = 103,
    SET_FADE_EFFECT = 110,
    IF_SAVEGAME_EXISTS = 123,
    SET_TEXT_OUTPUT = 131,
    SET_TEXT_SPEED = 136,
    EXECUTE_SCRIPT = 137,
    EXECUTE_SCRIPT_CODE = 138,
    SET_CONDITION = 139,
    IF_CONDITION = 140,
    HIDE_CURSOR = 141,
    HIDE_INTERFACES = 142,
    EARTHQUAKE = 143,
    CUTSCENE = 144,
    CALL_ACTION = 148,
    IF_CHARACTER_DIRECTION = 160,
    // Sounds, music and movies.
    SET_SCENE_MUSIC = 59,
    PLAY_VIDEO = 66,
    PLAY_SOUND_LOOP = 72,
    STOP_SOUND = 73,
    SET_SOUND_PROPERTY = 77,
    WAIT_FOR_SOUND = 125,
    SET_VOLUME = 147,
    // Texts.
    SKIP_TEXT = 107,
    DISPLAY_OBJECT_TEXT = 155,
    REMOVE_TEXT = 156,
    WAIT_FOR_CHARACTER_TEXT = 157,
    // Animations.
    WAIT_FOR_ANIMATION = 22,
    SET_ANIMATION_FIRST_FRAME = 134,
    SET_ANIMATION_LAST_FRAME = 135,
    PRELOAD_ANIMATION = 149,
    MOVE_ANIMATION = 152,
    SHOW_SNOOP_ANIMATIONS = 153,
    PRELOAD_UNLOAD_CHARACTER = 154,
    // Characters; 97 and 96 are older ids of the two walks, kept by old games.
    CHANGE_CHARACTER = 12,
    SEND_CHARACTER_TO_OBJECT = 31,
    SEND_CHARACTER_TO_OBJECT_OLD = 97,
    WAIT_FOR_CHARACTER = 32,
    SEND_CHARACTER_TO_POSITION = 47,
    SEND_CHARACTER_TO_POSITION_OLD = 96,
    SET_CHARACTER_TO_OBJECT = 50,
    CHANGE_OUTFIT = 51,
    SET_COMMENT_SET = 52,
    SHOW_CHARACTER = 54,
    TURN_CHARACTER = 58,
    SET_SCROLL_CHARACTER = 60,
    SET_CHARACTER_SPEED = 82,
    FOLLOW_CHARACTER = 85,
    STOP_FOLLOWING = 86,
    STOP_CHARACTER = 87,
    SET_WALKING_SOUND = 88,
    SET_CHARACTER_FONT = 89,
    SET_CHARACTER_ACTIVE = 98,
    SEND_CHARACTER_TO_OBJECT_POSITION = 119,
    SET_CHARACTER_ANIM_INDEX = 124,
    SET_CHARACTER_TO_POSITION = 132,
    // Scenes, objects and fades.
    CHANGE_SCENE = 10,
    SHOW_SCENE = 46,
    SCROLL_TO_OBJECT = 48,
    SCROLL_TO_POSITION = 49,
    FADE_OBJECT_VISIBILITY = 111,
    FADE_INTERFACE = 112,
    SET_LIGHT_MAP = 114,
    SET_SCENE_BRIGHTNESS = 115,
    FADE_CHARACTER_VISIBILITY = 116,
    SET_SCROLLABLE_AREA_HORIZONTAL = 126,
    SET_SCROLLABLE_AREA_VERTICAL = 127,
    SET_WAY_SYSTEM = 133,
    MOVE_OBJECT = 158,
    MOVE_OBJECT_TO = 159,
    // Interfaces, commands, cursor and dialogs.
    END_DIALOG = 14,
    SET_COMMAND = 45,
    SHOW_HIDE_INTERFACE = 56,
    SET_CHARACTER_INTERFACE = 90,
    SET_CURSOR = 94,
    HIGHLIGHT_BUTTON = 105,
    // Items and the saved object.
    REMOVE_ALL_ITEMS = 80,
    GIVE_ALL_ITEMS = 81,
    SAVE_OBJECT = 99,
    RESTORE_OBJECT = 100,
    CLEAR_SAVED_OBJECT = 106,
    SET_USED_ITEM = 117,
    ADD_REMOVE_ITEM = 150,
    // Savegames.
    DELETE_SAVEGAME = 121,
    LOAD_SAVE_AUTOSAVE = 145,
    LOAD_SAVE_GAME = 146,
    SCROLL_SAVEGAMES = 151,
};
} // namespace ActionCommand

/// The most parts one Execute call runs before it ends the action as an endless loop.
constexpr int kMaxActionPartsPerCall = 10000;

/// What skipped parts leave behind, for the caller of a skip to apply. All empty at first.
struct TSkipOutcome {
    TZorObjRef character;
    TZorObjRef scene;
    std::vector<TZorObjRef> musicScenes;
};

/// A running action; its TSAction base is the ActiveActions row.
class TGAction : public TSAction
{
  public:
    /// Renames the active row to the action's name; the pause timer starts now.
    TGAction(const TZorObjRef& activeRow, const TZorObjRef& action);
    /// Deletes the active row from the project.
    virtual ~TGAction();
    TGAction(const TGAction&) = delete;
    TGAction& operator=(const TGAction&) = delete;

    /// Same active row and same ActionActionPartIndex.
    bool operator==(const TGAction& other) const;
    /// The active row is that object.
    bool operator==(const TZorObjRef& row) const { return TZorObjRef::operator==(row); }

    /// Runs the parts from the current one until a part waits, the action ends or the loop
    /// guard fires. skip: cutscene skip mode, outcome collects what it leaves (may be null
    /// unless skip).
    void Execute(bool skip, TSkipOutcome* outcome);
    /// Ends the menu hold: the pause timer loses the time spent in the menu.
    void Continue();
    void SetPaused(bool paused) { m_bPaused = paused; }
    /// Before a save: marks the row to be left out when finished, else to be saved, writing the
    /// running pause's time outside menus (0 when no pause runs) to ActionPauseTime.
    void SaveState();
    /// After a load: the pause timer shows the row's ActionPauseTime; the hold is cleared.
    void RestorePauseTimer(const TZorObjRef& activeRow);

    /// A new handle on the action definition.
    TZorObjRef GetAction() const { return m_Action; }
    /// The 24-bit numbers of the active row and of the definition.
    int GetActiveId() const { return GetId().GetNumber(); }
    int GetDataId() const { return m_Action.GetId().GetNumber(); }

    bool IsPaused() const { return m_bPaused; }
    bool IsSuspended() const { return m_bSuspended; }
    bool IsFinished() const { return m_bFinished; }
    bool IsExecuting() const { return m_bExecuting; }
    /// Executing, or still reached from the stack (an Execute call in its skip pass, the
    /// cutscene skip applying its outcome): the removal pass keeps it meanwhile.
    bool IsInUse() const { return m_bExecuting || m_iExecuteDepth > 0 || m_iHolds > 0; }
    /// Milliseconds of the current PAUSE.
    int32_t GetPauseTime() const { return m_PauseTimer.Time(); }
    /// Ends the action for good because a load or a game replacement changed the world.
    void StopForWorldChange();

  private:
    struct TPartRun;
    friend void StopAction(const TZorObjRef&, bool);
    friend void StopAllActions();
    friend void SuspendActions();
    friend void SkipCutscene();
    friend void LoadActionsFromSavegame();

    void SkipCleanUp(const TZorObjList& parts, TSkipOutcome* outcome);
    /// Runs one part; false when Execute must return at once (quit).
    bool ExecutePart(int command, const TGloamcrestObject& part, TPartRun& run);
    bool ExecuteConditionPart(int command, const TGloamcrestObject& part, TPartRun& run);
    bool ExecuteFlowPart(int command, const TGloamcrestObject& part, TPartRun& run);
    /// The world-facing commands (actionParts.cpp); each continues unless it sets the run's wait.
    void ExecuteSoundPart(int command, const TGloamcrestObject& part, TPartRun& run);
    void ExecuteTextPart(int command, const TGloamcrestObject& part, TPartRun& run);
    void ExecuteAnimationPart(int command, const TGloamcrestObject& part, TPartRun& run);
    void ExecuteCharacterPart(int command, const TGloamcrestObject& part, TPartRun& run);
    void ExecuteScenePart(int command, const TGloamcrestObject& part, TPartRun& run);
    void ExecuteInterfacePart(int command, const TGloamcrestObject& part, TPartRun& run);
    void ExecuteItemPart(int command, const TGloamcrestObject& part, TPartRun& run);
    void ExecuteSavegamePart(int command, const TGloamcrestObject& part, TPartRun& run);
    /// The walking parts: sends the character and waits for the arrival when asked.
    void ExecuteWalkPart(int command, const TGloamcrestObject& part, TPartRun& run);
    /// The part index after index. Scripts and savegames may write any number to the row: at
    /// the int range's end the index stays (still past the last part) and a warning is logged.
    int NextPartIndex(int index) const;
    /// Logs that a part was left out because a scene transition runs, at the level given.
    void LogFaded(const char16_t* partName, int level) const;
    void ExecuteScript(const wxString& text, const TObjId& chunkId);
    void FinishExecution(bool atEnd, TPartRun& run);
    /// The definition's parts in list order, resolved once and kept until the project's list
    /// revision moves (a part added, removed, reordered or deleted). A list replaced while an
    /// Execute call of this action runs stays alive until the outermost call ends.
    const TZorObjList& SortedParts()
    {
        if (m_pParts && m_partsRevision == TGloamcrest::GetAnyListRevision())
            return *m_pParts;
        return RebuildSortedParts();
    }
    const TZorObjList& RebuildSortedParts();
    /// The PAUSE command: starts the timer, or waits until it has run the part's time.
    void ExecutePause(const TGloamcrestObject& part, TPartRun& run);
    /// Milliseconds of the current PAUSE, compared with the per-frame run's clock reading.
    int32_t PauseElapsed() const;

    bool m_bPaused = false;
    bool m_bSuspended = false;
    bool m_bFinished = false;
    bool m_bExecuting = false;
    /// The skip clean-up pass of this action is running (guards its re-entry in skip mode).
    bool m_bSkipPassRunning = false;
    // What a waiting action reads every frame comes first, close to the row handle.
    TStopWatch m_PauseTimer;
    std::unique_ptr<TZorObjList> m_pParts;
    uint64_t m_partsRevision = 0;
    /// Execute calls of this action on the stack.
    int m_iExecuteDepth = 0;
    /// Other callers on the stack that reach this action after calls that may run frames.
    int m_iHolds = 0;
    TZorObjRef m_Action;
    /// Lists replaced during a nested call, still walked by an outer one.
    std::vector<std::unique_ptr<TZorObjList>> m_retiredParts;
};

/// The running action that is created: a TGAction listening to its active row.
class THAction final : public TGAction, public TEventHandlerInterface
{
  public:
    THAction(const TZorObjRef& activeRow, const TZorObjRef& action);
    ~THAction() override;
    /// Nothing: the interpreter reads the row itself.
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
};

using TRunningActionList = std::vector<std::unique_ptr<THAction>>;

/// The running action of the definition: a new one, or the one already listed; null for an
/// empty definition or without a loaded game.
THAction* AddAction(const TZorObjRef& action);
/// Runs every listed action once, also those added meanwhile; stops when a movie plays.
void RunActions(bool skip);
/// Deletes finished actions that are not executing; the others keep their order.
void RemoveFinishedActions();
/// Stops the first unfinished running action whose definition (byDefinition) or active row is
/// the object.
void StopAction(const TZorObjRef& object, bool byDefinition);
/// Marks every running action finished.
void StopAllActions();
/// Deletes every running action with its active row.
void DeleteAllActions();
/// Holds every unfinished action while a menu scene is shown.
void SuspendActions();
/// Ends the hold of every action after a menu.
void ContinueActions();
/// Runs the action that began the cutscene to its end in skip mode and applies the outcome.
void SkipCutscene();

/// The running actions in start order.
const TRunningActionList& GetRunningActionList();

/// Sees every part the interpreter runs (not the parts an if-block's skipping only counts): once
/// before the part and once after it, before the loop moves the index on; index is the part's
/// place in its action's list. A part that quits the game or loads a savegame is seen only
/// before. Tests set it; the player leaves it null, at the cost of a test per part.
using TActionPartObserver = void (*)(const TGAction& action, int index, int command, bool after);
void SetActionPartObserver(TActionPartObserver observer);
/// out = the active rows of the running actions, in list order.
void GetRunningActions(TZorObjList& out);
/// The active row of the first running action whose active row has that number; empty when none.
TZorObjRef FindRunningActionByActiveId(int id);
/// The active row of the first running action whose active row has that name; empty when none.
TZorObjRef FindRunningActionByName(const wxString& name);

/// Savegames: before writing, and after the savegame tables were read over the game.
void SaveActions();
/// Ends every running action and starts those of the savegame's ActiveActions rows.
void LoadActionsFromSavegame();
/// Ends every running action before another game replaces the running one.
void EndActionsForNewGame();
/// Counts the loads and game replacements of the process: code that ran game code compares
/// the count from before and stops when the world it worked on is gone.
uint64_t ActionWorldChanges();
/// The console's "PRINT ACTIONS" lines, appended to lines.
void PrintRunningActions(std::vector<wxString>& lines);

class TGAnimation;

/// Starts an animation that an action part or a script names at the object that owns it: an
/// outfit's animation as its character's character animation, any other on the managed object
/// of its parent row. The started running animation (kept in savegames), or null when nothing
/// started (the character already plays one, or the animation already runs).
TGAnimation* StartAnimation(const TZorObjRef& definition, bool reverse);
/// Hides such an animation at its owner; an outfit's only while its character plays it.
void HideActionAnimation(const TZorObjRef& definition);
/// For an Animations row whether it runs and is active, for a Characters row whether its
/// character plays a character animation; false for anything else.
bool IsActionAnimationActive(const TZorObjRef& object);
/// The object-event kind of a mouse code of the game control (0 for codes without one).
int EventKindFromMouseCode(int code);
/// Links row's field to target, or clears it when target is empty; notify tells the listeners.
void WriteLink(const TZorObjRef& row, int field, const TZorObjRef& target, bool notify);

/// A field of a project object moved between two values over time: x drives an int or float
/// field, x and y a point field.
class ObjectTween
{
  public:
    ObjectTween(const Tween& x, const TZorObjRef& target, int fieldId, const Tween& y);
    /// Advances both tweens by the milliseconds and writes the field (always notified) by its
    /// value type; false when the tween is done: both finished, or a field of another type
    /// (then nothing is written).
    bool Update(double elapsedMs);
    bool IsSameTarget(const ObjectTween& other) const
    {
        return m_target == other.m_target && m_iFieldId == other.m_iFieldId;
    }

    Tween m_x;
    Tween m_y;
    TZorObjRef m_target;
    int32_t m_iFieldId;
};

/// The process-wide stopwatch of the time spent in the current menu; the scene change
/// restarts it on entering a menu, and so does a savegame load.
TStopWatch& MenuStopWatch();
