// The action-part interpreter: entry, resumption, the loop with if/else skipping and the loop
// guard, the skip clean-up pass, the exit work, and the command cases of conditions, values,
// action flow, scripts and game switches. The commands of sounds, texts, animations,
// characters, scenes, interfaces, items and savegames are in actionParts.cpp.

#include <cstdint>
#include <limits>
#include <memory>

#include "baselib/format.h"
#include "baselib/log.h"
#include "baselib/scripthost.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "mmedialib/sound.h"
#include "qjcommon/objAccess.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/actionLog.h"
#include "qjplayer/runtime/actionPartRun.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjtables/action_part.h"
#include "qjtables/condition.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

namespace {

/// A command without a case of its own that the skip pass still ends: a character animation
/// whose link's field 1 is set.
constexpr int kCharacterAnimationCommand = 61;
constexpr int kCharacterAnimationFlagField = 1;

/// Actions that call actions at once, or skip the actions they called, nest their calls on the
/// stack: far deeper than any game needs, a further call is only added and runs later in the
/// pass, and a further skip is left out.
constexpr int kMaxImmediateCallDepth = 256;
int g_immediateCallDepth = 0;

TActionPartObserver g_partObserver = nullptr;

/// The skip depth after a part counted while skipping. A savegame or a script may have written
/// any depth: at the int range's end an if-command leaves it.
int NextSkipDepth(int depth, int command)
{
    using namespace ActionCommand;
    if (IsIfCommand(command))
        return depth < std::numeric_limits<int>::max() ? depth + 1 : depth;
    if (depth > 1)
        return command == END_IF ? depth - 1 : depth;
    return (command == ELSE || command == END_IF) ? 0 : depth;
}

/// The value of the part's link when it is set (a Values row), else the part's integer value.
int ValueOrInt(const TGloamcrestObject& part, int linkField, int value)
{
    // An unset link, the common case, is told by its id without resolving it.
    if (!part.GetLinkValue(linkField).GetId().IsEmpty()) {
        const TZorObjRef link = Link(part, linkField);
        if (!link.IsEmpty())
            return link.GetInt(XmlId::ValueInt);
    }
    return value;
}

/// The new value of SET_VALUE, or false when nothing is written. Sums and products wrap at 32
/// bits; a division by 0, and INT_MIN / -1, leave the value.
bool ComputeSetValue(int op, int v, int w, int& out)
{
    const uint32_t uv = static_cast<uint32_t>(v);
    const uint32_t uw = static_cast<uint32_t>(w);
    switch (op) {
    case 0:
        out = w;
        return true;
    case 1:
        out = static_cast<int32_t>(uv + uw);
        return true;
    case 2:
        out = static_cast<int32_t>(uv - uw);
        return true;
    case 3:
        out = static_cast<int32_t>(uv * uw);
        return true;
    case 4:
        if (w == 0 || (v == std::numeric_limits<int32_t>::min() && w == -1))
            return false;
        out = v / w;
        return true;
    default:
        return false;
    }
}

bool CompareValues(int op, int v, int w)
{
    switch (op) {
    case 0:
        return v == w;
    case 1:
        return v != w;
    case 2:
        return v <= w;
    case 3:
        return v < w;
    case 4:
        return v >= w;
    case 5:
        return v > w;
    default:
        return true;
    }
}

bool TestCurrentObject(int test, const TZorObjRef& object)
{
    const int table = object.GetId().GetTable();
    switch (test) {
    case 0:
        return !object.IsEmpty();
    case 1:
        return object.IsEmpty();
    case 2:
        return !object.IsEmpty() && table == eObjects && !object.GetBool(XmlId::ObjectIsItem);
    case 3:
        return !object.IsEmpty() && table == eObjects && object.GetBool(XmlId::ObjectIsItem);
    case 4:
        return !object.IsEmpty() && table == eCharacters;
    default:
        return true;
    }
}

bool TestDirection(int mode, int direction, int base, int tolerance)
{
    // In 64 bits: base and tolerance are authors' numbers and may be anything.
    const int64_t d = direction;
    const int64_t b = base;
    const int64_t t = tolerance;
    switch (mode) {
    case 0:
        return b - t <= d && d <= b + t;
    case 1:
        return b <= d && d <= b + t;
    default:
        return true;
    }
}

/// The savegame selector of IF_SAVEGAME_EXISTS's I; false for an unknown I.
bool SavegameSelector(int test, int number, int& selector)
{
    switch (test) {
    case 0:
        selector = -1;
        return true;
    case 1:
        selector = -2;
        return true;
    case 2:
        selector = -3;
        return true;
    case 3:
        selector = number;
        return true;
    default:
        return false;
    }
}

} // namespace

void TGAction::Execute(bool skip, TSkipOutcome* outcome)
{
    using namespace ActionCommand;
    if (m_bPaused)
        return;
    // An action whose skip pass calls itself, directly or through others, is refused here as an
    // executing action is refused below; the outer call goes on.
    if (skip && m_bSkipPassRunning)
        return;
    // Counted for the whole call: a nested call may rebuild the action's list meanwhile, and
    // the list this call walks must live until the outermost call ends.
    struct TDepthGuard {
        explicit TDepthGuard(TGAction& action) : self(action) { ++self.m_iExecuteDepth; }
        ~TDepthGuard()
        {
            if (--self.m_iExecuteDepth == 0 && !self.m_retiredParts.empty())
                self.m_retiredParts.clear();
        }
        TDepthGuard(const TDepthGuard&) = delete;
        TDepthGuard& operator=(const TDepthGuard&) = delete;
        TGAction& self;
    };
    const TDepthGuard depthGuard(*this);
    const TZorObjList& parts = SortedParts();
    // A load or a game replacement run from a part (or from an action it runs at once) ends this
    // action: nothing more of it runs, and nothing is written to its row any more.
    const uint64_t world = ActionWorldChanges();
    if (skip && GetInt(XmlId::ActionActionPartIndex) >= 0) {
        m_bSkipPassRunning = true;
        SkipCleanUp(parts, outcome);
        m_bSkipPassRunning = false;
        if (ActionWorldChanges() != world)
            return;
    }
    if (m_bSuspended || m_bFinished || m_bExecuting)
        return;
    m_bExecuting = true;

    TPartRun run{parts, skip, outcome};
    const size_t count = parts.size();
    run.index = GetInt(XmlId::ActionActionPartIndex);
    if (run.index < 0) {
        run.index = 0;
        SetInt(XmlId::ActionActionPartIndex, 0, 1);
        run.position = 0;
    } else {
        run.position = static_cast<size_t>(run.index) > count ? count : static_cast<size_t>(run.index);
    }
    run.depth = GetInt(XmlId::ActionContinueWaitForEndIfElse);

    int executed = 0;
    while (run.position < count) {
        // Borrowed: the list holds the part for the whole call. Inside the list, so unchecked.
        const TGloamcrestObject& part = *parts.data()[run.position];
        const int command = part.GetInt(XmlId::ActionPartCommand);
        // The part's own place: a jump moves the position before the observer sees it done.
        const int at = static_cast<int>(run.position);
        run.wait = false;
        run.noAdvance = false;
        if (run.depth > 0) {
            const int depth = NextSkipDepth(run.depth, command);
            if (depth == std::numeric_limits<int>::max() && IsIfCommand(command))
                LogAt(eLogWarning,
                      u"Action \"%s\" (active id: %d, data id: %d) skips parts at the depth %d, which cannot grow.",
                      GetName().ToString(), GetActiveId(), GetDataId(), depth);
            if (depth != run.depth) {
                run.depth = depth;
                SetInt(XmlId::ActionContinueWaitForEndIfElse, depth, 1);
            }
        } else if (command == PAUSE) {
            if (g_partObserver)
                g_partObserver(*this, at, command, false);
            // Straight to the case: this is where waiting actions spend their frames.
            ExecutePause(part, run);
            if (g_partObserver)
                g_partObserver(*this, at, command, true);
        } else {
            if (g_partObserver)
                g_partObserver(*this, at, command, false);
            if (!ExecutePart(command, part, run))
                return; // quit: no exit work, the program ends after this frame
            if (ActionWorldChanges() != world) {
                m_bExecuting = false;
                return;
            }
            if (g_partObserver)
                g_partObserver(*this, at, command, true);
            // Any other part may take time: the next pause reads the clock again.
            ActionPassTime().held = false;
            if (run.reload) {
                run.reload = false;
                run.index = GetInt(XmlId::ActionActionPartIndex);
                run.depth = GetInt(XmlId::ActionContinueWaitForEndIfElse);
            }
        }
        if (executed++ >= kMaxActionPartsPerCall) {
            LogAt(eLogWarning,
                  u"Action \"%s\" (active id: %d, data id: %d) has executed more than 10000 action parts without a "
                  u"pause. Action is probably in an endless loop. Execution of action is stopped.",
                  GetName().ToString(), GetActiveId(), GetDataId());
            m_bFinished = true;
            break;
        }
        if (run.wait)
            break;
        if (!run.noAdvance) {
            run.index = NextPartIndex(run.index);
            SetInt(XmlId::ActionActionPartIndex, run.index, 1);
            ++run.position;
        }
        // Stopped by this part (its script, or an action it ran at once), which sets both flags:
        // nothing more of it runs. A save's finish mark alone lets the pass go on.
        if (m_bPaused || (m_bSuspended && m_bFinished))
            break;
    }
    const bool atEnd = run.position >= count;
    if (!atEnd && !m_bFinished) {
        m_bExecuting = false;
        return;
    }
    FinishExecution(atEnd, run);
}

void SetActionPartObserver(TActionPartObserver observer)
{
    g_partObserver = observer;
}

int TGAction::NextPartIndex(int index) const
{
    if (index < std::numeric_limits<int>::max())
        return index + 1;
    LogAt(eLogWarning, u"Action \"%s\" (active id: %d, data id: %d) has the part index %d, which cannot move on.",
          GetName().ToString(), GetActiveId(), GetDataId(), index);
    return index;
}

const TZorObjList& TGAction::RebuildSortedParts()
{
    // The process-wide revision: checked without reaching the definition, and it also moves
    // when the definition's project goes away.
    const uint64_t revision = TGloamcrest::GetAnyListRevision();
    auto parts = std::make_unique<TZorObjList>();
    m_Action.GetLinksSorted(XmlId::ActionActionParts, *parts);
    // An outer call of this action still walks the old list.
    if (m_pParts && m_iExecuteDepth > 1)
        m_retiredParts.push_back(std::move(m_pParts));
    m_pParts = std::move(parts);
    m_partsRevision = revision;
    return *m_pParts;
}

void TGAction::ExecutePause(const TGloamcrestObject& part, TPartRun& run)
{
    if (run.skip) {
        // A pause cut short by the skip is over: the next pause must not find its timer started.
        if (GetBool(XmlId::ActionTimerStarted))
            SetBool(XmlId::ActionTimerStarted, false, 1);
        return;
    }
    if (!GetBool(XmlId::ActionTimerStarted)) {
        SetBool(XmlId::ActionTimerStarted, true, 1);
        m_PauseTimer.Start();
        run.wait = true;
        return;
    }
    int64_t duration = ValueOrInt(part, XmlId::ActionPartLink, part.GetInt(XmlId::ActionPartInt));
    const int alt = part.GetInt(XmlId::ActionPartAltInt);
    if (alt == 1)
        duration *= 1000;
    else if (alt == 2)
        duration *= 60000;
    if (PauseElapsed() <= duration)
        run.wait = true;
    else
        SetBool(XmlId::ActionTimerStarted, false, 1);
}

int32_t TGAction::PauseElapsed() const
{
    TActionPassTime& pass = ActionPassTime();
    if (pass.inPass) {
        if (!pass.held) {
            pass.now = StopWatchNow();
            pass.held = true;
        }
        // A pause started after the reading, in this run, asks the clock itself.
        const int64_t elapsed = m_PauseTimer.Time64At(pass.now);
        if (elapsed >= 0)
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(elapsed)));
    }
    return m_PauseTimer.Time();
}

void TGAction::FinishExecution(bool atEnd, TPartRun& run)
{
    if (atEnd)
        m_bFinished = true;
    if (!m_bFinished || IsEmpty()) {
        m_bExecuting = false;
        return;
    }
    const TZorObjRef& game = run.Game();
    if (game.GetLink(XmlId::GameCutsceneAction) == *this) {
        game.SetBool(XmlId::GameHideCursor, false, 1);
        game.SetBool(XmlId::GameHideInterfaces, false, 1);
        game.ClearLink(XmlId::GameCutsceneAction, false);
        LogAt(IsActionTraceOn() ? eLogWarning : eLogInfo,
              u"A cutscene was started in action \"%s\" (data id: %ld) but was not terminated",
              m_Action.GetNamePath(3), GetDataId());
    }
    m_bExecuting = false;
}

void TGAction::SkipCleanUp(const TZorObjList& parts, TSkipOutcome* outcome)
{
    using namespace ActionCommand;
    const int index = GetInt(XmlId::ActionActionPartIndex);
    size_t first = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TZorObjRef part(parts[i]);
        if (part.GetInt(XmlId::ActionPartCommand) == CUTSCENE && part.GetInt(XmlId::ActionPartInt) == 0) {
            first = i;
            break;
        }
    }
    for (size_t i = first; i < parts.size() && static_cast<int64_t>(i) < index; ++i) {
        const TZorObjRef part(parts[i]);
        const int command = part.GetInt(XmlId::ActionPartCommand);
        const int value = part.GetInt(XmlId::ActionPartInt);
        switch (command) {
        case DISPLAY_TEXT:
        case DISPLAY_SPEAKER_TEXT:
            // Texts shown without waiting would go on after the skip.
            if ((command == DISPLAY_TEXT && value == 1) ||
                (command == DISPLAY_SPEAKER_TEXT && part.GetInt(XmlId::ActionPartAltInt2) == 1))
                if (TGameControl* control = GetGameControl())
                    control->StopText(part.GetLink(XmlId::ActionPartLink));
            break;
        case CALL_ACTION:
            if (value == 0) {
                const TObjId called = part.GetLink(XmlId::ActionPartLink).GetId();
                for (const auto& entry : GetRunningActionList())
                    if (entry->m_Action.GetId() == called) {
                        THAction* calledAction = entry.get();
                        if (g_immediateCallDepth >= kMaxImmediateCallDepth) {
                            LogAt(eLogWarning,
                                  u"Action \"%s\" (active id: %d, data id: %d) skips called actions more than %d "
                                  u"deep: \"%s\" is not skipped.",
                                  GetName().ToString(), GetActiveId(), GetDataId(), kMaxImmediateCallDepth,
                                  calledAction->GetName().ToString());
                            break;
                        }
                        ++g_immediateCallDepth;
                        const uint64_t world = ActionWorldChanges();
                        calledAction->Execute(true, outcome);
                        --g_immediateCallDepth;
                        if (ActionWorldChanges() != world)
                            return; // the called action loaded or replaced the game
                        break;
                    }
            }
            break;
        case SHOW_HIDE_ANIMATION:
            if (value == 0)
                HideAnimation(part.GetLink(XmlId::ActionPartLink));
            break;
        case kCharacterAnimationCommand: {
            // A link without that field (or none) reads -1 and counts.
            const TZorObjRef link = part.GetLink(XmlId::ActionPartLink);
            if (link.GetInt(kCharacterAnimationFlagField) != 0) {
                TGameControl* control = GetGameControl();
                TGCharacter* character = nullptr;
                if (control) {
                    character = control->FindCharacter(link.GetParent());
                    if (!character)
                        character = control->FindCharacter(control->GetCurrentCharacterRow());
                }
                if (character)
                    character->StopCharacterAnimation(0, true);
            }
            break;
        }
        case PLAY_SOUND: {
            const TGameControl* control = GetGameControl();
            TSoundInterface* sound = control ? control->GetSoundInterface() : nullptr;
            const wxString path = part.GetPath(XmlId::ActionPartPath);
            if (sound && sound->IsPlaying(path))
                sound->StopSound(path);
            break;
        }
        default:
            break;
        }
    }
}

bool TGAction::ExecutePart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    switch (command) {
    case ELSE:
    case IF_VALUE:
    case SET_VALUE:
    case IF_CHARACTER:
    case SET_RANDOM_VALUE:
    case IF_CHARACTER_IN_SCENE:
    case IF_LANGUAGE:
    case IF_COMMAND:
    case IF_CURRENT_OBJECT:
    case IF_SAVEGAME_EXISTS:
    case SET_CONDITION:
    case IF_CONDITION:
    case IF_CHARACTER_DIRECTION:
        return ExecuteConditionPart(command, part, run);
    case END_ACTION:
    case PAUSE:
    case SET_LANGUAGE:
    case QUIT_GAME:
    case JUMP_TO_ACTION_PART:
    case SET_FADE_EFFECT:
    case SET_TEXT_OUTPUT:
    case SET_TEXT_SPEED:
    case EXECUTE_SCRIPT:
    case EXECUTE_SCRIPT_CODE:
    case HIDE_CURSOR:
    case HIDE_INTERFACES:
    case EARTHQUAKE:
    case CUTSCENE:
    case CALL_ACTION:
        return ExecuteFlowPart(command, part, run);
    case PLAY_SOUND:
    case SET_SCENE_MUSIC:
    case PLAY_VIDEO:
    case PLAY_SOUND_LOOP:
    case STOP_SOUND:
    case SET_SOUND_PROPERTY:
    case WAIT_FOR_SOUND:
    case SET_VOLUME:
        ExecuteSoundPart(command, part, run);
        return true;
    case DISPLAY_TEXT:
    case DISPLAY_SPEAKER_TEXT:
    case SKIP_TEXT:
    case DISPLAY_OBJECT_TEXT:
    case REMOVE_TEXT:
    case WAIT_FOR_CHARACTER_TEXT:
        ExecuteTextPart(command, part, run);
        return true;
    case SHOW_HIDE_ANIMATION:
    case WAIT_FOR_ANIMATION:
    case SET_ANIMATION_FIRST_FRAME:
    case SET_ANIMATION_LAST_FRAME:
    case PRELOAD_ANIMATION:
    case MOVE_ANIMATION:
    case SHOW_SNOOP_ANIMATIONS:
    case PRELOAD_UNLOAD_CHARACTER:
        ExecuteAnimationPart(command, part, run);
        return true;
    case CHANGE_CHARACTER:
    case SEND_CHARACTER_TO_OBJECT:
    case SEND_CHARACTER_TO_OBJECT_OLD:
    case WAIT_FOR_CHARACTER:
    case SEND_CHARACTER_TO_POSITION:
    case SEND_CHARACTER_TO_POSITION_OLD:
    case SET_CHARACTER_TO_OBJECT:
    case CHANGE_OUTFIT:
    case SET_COMMENT_SET:
    case SHOW_CHARACTER:
    case TURN_CHARACTER:
    case SET_SCROLL_CHARACTER:
    case SET_CHARACTER_SPEED:
    case FOLLOW_CHARACTER:
    case STOP_FOLLOWING:
    case STOP_CHARACTER:
    case SET_WALKING_SOUND:
    case SET_CHARACTER_FONT:
    case SET_CHARACTER_ACTIVE:
    case SEND_CHARACTER_TO_OBJECT_POSITION:
    case SET_CHARACTER_ANIM_INDEX:
    case SET_CHARACTER_TO_POSITION:
        ExecuteCharacterPart(command, part, run);
        return true;
    case CHANGE_SCENE:
    case SHOW_SCENE:
    case SCROLL_TO_OBJECT:
    case SCROLL_TO_POSITION:
    case FADE_OBJECT_VISIBILITY:
    case FADE_INTERFACE:
    case SET_LIGHT_MAP:
    case SET_SCENE_BRIGHTNESS:
    case FADE_CHARACTER_VISIBILITY:
    case SET_SCROLLABLE_AREA_HORIZONTAL:
    case SET_SCROLLABLE_AREA_VERTICAL:
    case SET_WAY_SYSTEM:
    case MOVE_OBJECT:
    case MOVE_OBJECT_TO:
        ExecuteScenePart(command, part, run);
        return true;
    case START_DIALOG:
    case END_DIALOG:
    case SET_COMMAND:
    case SHOW_HIDE_INTERFACE:
    case SET_CHARACTER_INTERFACE:
    case SET_CURSOR:
    case HIGHLIGHT_BUTTON:
        ExecuteInterfacePart(command, part, run);
        return true;
    case REMOVE_ALL_ITEMS:
    case GIVE_ALL_ITEMS:
    case SAVE_OBJECT:
    case RESTORE_OBJECT:
    case CLEAR_SAVED_OBJECT:
    case SET_USED_ITEM:
    case ADD_REMOVE_ITEM:
        ExecuteItemPart(command, part, run);
        return true;
    case DELETE_SAVEGAME:
    case LOAD_SAVE_AUTOSAVE:
    case LOAD_SAVE_GAME:
    case SCROLL_SAVEGAMES:
        ExecuteSavegamePart(command, part, run);
        // A load replaces what the row holds; the loop reads it afresh.
        run.reload = true;
        return true;
    default:
        // Ids without a case continue, END_IF among them.
        return true;
    }
}

bool TGAction::ExecuteConditionPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    const int value = part.GetInt(XmlId::ActionPartInt);
    const TZorObjRef link = Link(part, XmlId::ActionPartLink);
    TGameControl* control = GetGameControl();
    bool condition = true;
    switch (command) {
    case ELSE:
        // The if-branch ran: the else-branch is skipped.
        run.depth = 1;
        SetInt(XmlId::ActionContinueWaitForEndIfElse, 1, 1);
        return true;
    case IF_VALUE:
        condition = CompareValues(value, link.GetInt(XmlId::ValueInt),
                                  ValueOrInt(part, XmlId::ActionPartAltLink, part.GetInt(XmlId::ActionPartAltInt)));
        break;
    case SET_VALUE: {
        if (link.IsEmpty()) {
            LogAt(eLogWarning,
                  u"Value '%s' in 'Set value' action part of action '%s' (data id: %d) cannot be set because it is "
                  u"empty",
                  link.GetName().ToString(), m_Action.GetName().ToString(), GetDataId());
            return true;
        }
        int result = 0;
        if (ComputeSetValue(value, link.GetInt(XmlId::ValueInt),
                            ValueOrInt(part, XmlId::ActionPartAltLink, part.GetInt(XmlId::ActionPartAltInt)),
                            result))
            link.SetInt(XmlId::ValueInt, result, 1);
        return true;
    }
    case SET_RANDOM_VALUE:
        TSValue(link).SetRandom(value, part.GetInt(XmlId::ActionPartAltInt));
        return true;
    case SET_CONDITION: {
        const TSCondition target(link);
        const bool newValue = value == 0 ? true : value == 2 ? !target.GetBool(XmlId::ConditionValue) : false;
        target.SetValue(newValue);
        return true;
    }
    case IF_CHARACTER: {
        const TZorObjRef current = control ? control->GetCurrentCharacterRow() : TZorObjRef();
        condition = !current.IsEmpty() && link == current;
        break;
    }
    case IF_CHARACTER_IN_SCENE: {
        const TZorObjRef character = control ? control->GetCharacterRow(link) : TZorObjRef();
        TZorObjRef scene = Link(part, XmlId::ActionPartAltLink);
        if (scene.IsEmpty() && control)
            scene = control->GetCurrentSceneRow();
        condition = character.GetLink(XmlId::CharacterScene) == scene;
        break;
    }
    case IF_LANGUAGE:
        condition = link.GetId().GetNumber() == GetCurrentTextLanguage();
        break;
    case IF_COMMAND:
        condition = link == run.Game().GetLink(XmlId::GameActiveCommand);
        break;
    case IF_CURRENT_OBJECT:
        condition = TestCurrentObject(value, control ? control->GetActionText().GetCurrentObjectData() : TZorObjRef());
        break;
    case IF_SAVEGAME_EXISTS: {
        int selector = 0;
        if (SavegameSelector(value, part.GetInt(XmlId::ActionPartAltInt), selector))
            condition = control && control->SavegameExists(selector);
        else
            Assert(false, "false", __FILE__, __LINE__);
        break;
    }
    case IF_CONDITION: {
        const bool holds = TSCondition(link).Evaluate();
        condition = value == 0 ? holds : !holds;
        break;
    }
    case IF_CHARACTER_DIRECTION: {
        const TZorObjRef character = link.IsEmpty() ? run.Game().GetLink(XmlId::GameCurrentCharacter) : link;
        condition = TestDirection(part.GetInt(XmlId::ActionPartAltInt), character.GetInt(XmlId::CharacterDirection),
                                  value, part.GetInt(XmlId::ActionPartAltInt2));
        break;
    }
    default:
        return true;
    }
    if (!condition) {
        run.depth = 1;
        SetInt(XmlId::ActionContinueWaitForEndIfElse, 1, 1);
    }
    return true;
}

bool TGAction::ExecuteFlowPart(int command, const TGloamcrestObject& part, TPartRun& run)
{
    using namespace ActionCommand;
    const int value = part.GetInt(XmlId::ActionPartInt);
    const int alt = part.GetInt(XmlId::ActionPartAltInt);
    switch (command) {
    case END_ACTION:
        m_bFinished = true;
        run.wait = true;
        TraceAction(eLogInfo, u"Current action stopped: \"%s\" (active id: %d, data id: %d)",
                    m_Action.GetName().ToString(), GetActiveId(), GetDataId());
        return true;
    case PAUSE:
        ExecutePause(part, run);
        return true;
    case SET_LANGUAGE:
        WriteLink(run.Game(), XmlId::GameStandardLanguage, Link(part, XmlId::ActionPartLink), true);
        return true;
    case QUIT_GAME:
        if (TGameControl* control = GetGameControl())
            control->RequestQuit();
        return false;
    case JUMP_TO_ACTION_PART: {
        const int64_t target = value != 0 ? int64_t{alt} - 1 : int64_t{run.index} + alt;
        if (target >= 0 && target < static_cast<int64_t>(run.parts.size())) {
            run.index = static_cast<int>(target);
            SetInt(XmlId::ActionActionPartIndex, run.index, 1);
            if (run.depth != 0) {
                run.depth = 0;
                SetInt(XmlId::ActionContinueWaitForEndIfElse, 0, 1);
            }
            run.position = static_cast<size_t>(target);
            run.noAdvance = true;
        } else {
            run.index = -1;
            SetInt(XmlId::ActionActionPartIndex, -1, 1);
            run.position = run.parts.size();
            run.wait = true;
        }
        return true;
    }
    case SET_FADE_EFFECT:
        run.Game().SetInt(XmlId::GameFadeEffect, value, 1);
        run.Game().SetInt(XmlId::GameFadeDelay, alt, 1);
        return true;
    case SET_TEXT_OUTPUT:
        if (value >= 0 && value <= 2)
            run.Game().SetInt(XmlId::GameTextOutput, value, 1);
        else
            Assert(false, "false", __FILE__, __LINE__);
        return true;
    case SET_TEXT_SPEED:
        run.Game().SetInt(XmlId::GameTextSpeed, ValueOrInt(part, XmlId::ActionPartLink, value), 1);
        return true;
    case EXECUTE_SCRIPT: {
        const TZorObjRef script = Link(part, XmlId::ActionPartLink);
        if (!script.IsEmpty())
            ExecuteScript(script.GetString(XmlId::ScriptScript), script.GetId());
        run.reload = true;
        return true;
    }
    case EXECUTE_SCRIPT_CODE:
        ExecuteScript(part.GetString(XmlId::ActionPartString), part.GetId());
        run.reload = true;
        return true;
    case HIDE_CURSOR:
        run.Game().SetBool(XmlId::GameHideCursor, value == 1, 1);
        return true;
    case HIDE_INTERFACES:
        run.Game().SetBool(XmlId::GameHideInterfaces, value == 1, 1);
        return true;
    case EARTHQUAKE:
        if (value != 0) {
            run.Game().SetBool(XmlId::GameQuake, false, 0);
        } else if (alt >= 1) {
            // Force and speed first, silently, so that the handler of GameQuake sees them.
            run.Game().SetInt(XmlId::GameQuakeForce, alt, 2);
            run.Game().SetInt(XmlId::GameQuakeSpeed, part.GetInt(XmlId::ActionPartAltInt2), 2);
            run.Game().SetBool(XmlId::GameQuake, true, 0);
        }
        return true;
    case CUTSCENE:
        if (value == 0) {
            run.Game().SetBool(XmlId::GameHideCursor, true, 1);
            run.Game().SetBool(XmlId::GameHideInterfaces, true, 1);
            WriteLink(run.Game(), XmlId::GameCutsceneAction, *this, false);
            return true;
        }
        run.Game().SetBool(XmlId::GameHideCursor, false, 1);
        run.Game().SetBool(XmlId::GameHideInterfaces, false, 1);
        if (run.skip) {
            // A skip ends at the end of the cutscene; the parts after it run normally later.
            run.index = NextPartIndex(GetInt(XmlId::ActionActionPartIndex));
            SetInt(XmlId::ActionActionPartIndex, run.index, 1);
            if (run.index >= 0 && static_cast<size_t>(run.index) < run.parts.size())
                run.wait = true;
        }
        run.Game().ClearLink(XmlId::GameCutsceneAction, false);
        return true;
    case CALL_ACTION: {
        const TZorObjRef called = Link(part, XmlId::ActionPartLink);
        if (value != 0) {
            StopAction(called, true);
            return true;
        }
        const bool immediately = run.skip || run.Game().GetBool(XmlId::GameExecuteCalledActionImmediately);
        THAction* action = AddAction(called);
        if (!immediately || !action)
            return true;
        if (g_immediateCallDepth >= kMaxImmediateCallDepth) {
            LogAt(eLogWarning,
                  u"Action \"%s\" (active id: %d, data id: %d) calls actions at once more than %d deep: \"%s\" "
                  u"runs later.",
                  GetName().ToString(), GetActiveId(), GetDataId(), kMaxImmediateCallDepth,
                  called.GetName().ToString());
            return true;
        }
        ++g_immediateCallDepth;
        action->Execute(run.skip, run.outcome);
        --g_immediateCallDepth;
        run.reload = true;
        return true;
    }
    default:
        return true;
    }
}

void TGAction::ExecuteScript(const wxString& text, const TObjId& chunkId)
{
    SetLuaGlobalObject("currentAction", *this);
    wxString code = text;
    code.Replace(u"<br/>", u"\n");
    // The chunk is named by the row it comes from: "(table,number)".
    RunLuaScript(code.ToUTF8().c_str(), ObjectRefToString(chunkId));
    SetLuaGlobalObject("currentAction", TZorObjRef());
}
