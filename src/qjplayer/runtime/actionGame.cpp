#include "qjplayer/runtime/actionGame.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/profiler.h"
#include "datastruct/idhashmap.h"
#include "qjplayer/runtime/actionLog.h"
#include "qjplayer/runtime/actionPartRun.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/control/gameControl.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

/// The profiler category of the per-frame update sections, and the main thread's key.
constexpr int kUpdateCategory = 4;
constexpr int kProfilerMainThread = -1;
/// Buckets of the index by definition; fixed for the process.
constexpr uint32_t kActionMapBuckets = 128;

/// The running actions and their index by definition. Never destroyed: shutdown code that
/// runs late may still ask for them.
struct TRunningActions {
    TRunningActionList list;
    IdHashMap byAction{kActionMapBuckets};
    /// Actions of a world that a load or a game replacement ended: out of the list and the
    /// index, kept until nothing on the stack reaches them any more.
    TRunningActionList retired;
    /// Counts the loads and game replacements, so that code on the stack sees the world change.
    uint64_t worldChanges = 0;
};

TRunningActions& RunningActions()
{
    static TRunningActions* s_running = new TRunningActions;
    return *s_running;
}

/// The key of a definition in the index: its number, sign-extended, as unsigned.
uint32_t ActionKey(const TZorObjRef& action)
{
    return static_cast<uint32_t>(action.GetId().GetNumber());
}

void AssertSizesMatch()
{
    Assert(RunningActions().list.size() == RunningActions().byAction.size(),
           "RunningActions.size() == ActionIdToRunningAction.size()", __FILE__, __LINE__);
}

/// Appends a new running action and indexes it.
/// Ends every listed action for a new world: they are finished, leave the list and the index
/// (a loaded action of the same definition takes its place there) and wait in the retired list
/// until no Execute call, skip pass or hold on the stack reaches them.
void RetireAllActions()
{
    TRunningActions& running = RunningActions();
    for (auto& entry : running.list) {
        entry->StopForWorldChange();
        running.retired.push_back(std::move(entry));
    }
    running.list.clear();
    running.byAction.clear();
    ++running.worldChanges;
}

/// Deletes the retired actions nothing reaches any more.
void DeleteRetiredActions()
{
    TRunningActionList& retired = RunningActions().retired;
    for (size_t i = 0; i < retired.size();) {
        if (retired[i]->IsInUse()) {
            ++i;
            continue;
        }
        std::unique_ptr<THAction> done = std::move(retired[i]);
        retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
        done.reset();
    }
}

THAction* AppendAction(const TZorObjRef& activeRow, const TZorObjRef& action)
{
    TRunningActions& running = RunningActions();
    running.list.push_back(std::make_unique<THAction>(activeRow, action));
    running.byAction[ActionKey(action)] = static_cast<int>(running.list.size() - 1);
    return running.list.back().get();
}

} // namespace

// ---------------------------------------------------------------------------
// The running action

TGAction::TGAction(const TZorObjRef& activeRow, const TZorObjRef& action) : TSAction(activeRow), m_Action(action)
{
    SetName(m_Action.GetName());
}

TGAction::~TGAction()
{
    DeleteObject();
}

bool TGAction::operator==(const TGAction& other) const
{
    return TZorObjRef::operator==(other) &&
           GetInt(XmlId::ActionActionPartIndex) == other.GetInt(XmlId::ActionActionPartIndex);
}

void TGAction::Continue()
{
    if (!m_bSuspended || m_bFinished)
        return;
    m_bSuspended = false;
    TraceAction(eLogInfo, u"\"%s\" (active id: %d, data id: %d)", m_Action.GetName().ToString(), GetActiveId(),
                GetDataId());
    if (GetBool(XmlId::ActionTimerStarted)) {
        m_PauseTimer.Shift(MenuStopWatch().Time());
        if (m_PauseTimer.Time() < 0)
            m_PauseTimer.Start();
    }
}

THAction::THAction(const TZorObjRef& activeRow, const TZorObjRef& action) : TGAction(activeRow, action)
{
    AddEventHandler(this, 1);
}

THAction::~THAction()
{
    RemoveEventHandler(this);
}

void THAction::HandleEvent(int, int, TGloamcrestObject*) {}

// ---------------------------------------------------------------------------
// The list of running actions

TStopWatch& MenuStopWatch()
{
    static TStopWatch s_menuStopWatch;
    return s_menuStopWatch;
}

const TRunningActionList& GetRunningActionList()
{
    return RunningActions().list;
}

THAction* AddAction(const TZorObjRef& action)
{
    if (action.IsEmpty()) {
        TraceAction(eLogWarning, u"Action not added because it is empty: \"%s\" (data id: %d)",
                    action.GetName().ToString(), action.GetId().GetNumber());
        return nullptr;
    }
    TRunningActions& running = RunningActions();
    if (const int* index = running.byAction.find(ActionKey(action))) {
        // Checked first: the name is converted only for a line that is written.
        if (IsActionTraceOn())
            TraceAction(eLogInfo, u"Action not added because it is already running: \"%s\" (data id: %d)",
                        action.GetName().ToString(), action.GetId().GetNumber());
        if (*index >= 0 && static_cast<size_t>(*index) < running.list.size())
            return running.list[*index].get();
        QJ_ASSERT(false);
        return nullptr;
    }
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    QJ_ASSERT(game != nullptr);
    if (!game)
        return nullptr;
    const TZorObjRef activeRow = game->CreateActiveObject(eActiveActions, action);
    if (activeRow.IsEmpty())
        return nullptr;
    TraceAction(eLogInfo, u"Action added: \"%s\" (active id: %d, data id: %d)", action.GetName().ToString(),
                activeRow.GetId().GetNumber(), action.GetId().GetNumber());
    return AppendAction(activeRow, action);
}

void RunActions(bool skip)
{
    // Per-frame runs never skip, so the record stays empty; it lives as long as the process.
    static TSkipOutcome* s_outcome = new TSkipOutcome;
    const TRunningActionList& list = RunningActions().list;
    const TActionPassScope pass;
    uint64_t world = ActionWorldChanges();
    // By index and re-reading the size: parts may append actions, which run in this pass too.
    for (size_t i = 0; i < list.size(); ++i) {
        const TGameControl* control = GetGameControl();
        if (control && control->IsMoviePlaying())
            return;
        THAction* action = list[i].get();
        // Without a profiler the section's name is not even looked up: this runs for every
        // action in every frame.
        if (!IsProfilerInstalled()) {
            action->Execute(skip, s_outcome);
        } else {
            ProfilerBeginSection(kUpdateCategory, action->GetName().c_str(), kProfilerMainThread);
            action->Execute(skip, s_outcome);
            ProfilerEndSection(kUpdateCategory, kProfilerMainThread);
        }
        // A load or a game replacement put the new world's actions in the list: they run from
        // its start, as the actions appended to the old list would have.
        if (ActionWorldChanges() != world) {
            world = ActionWorldChanges();
            i = static_cast<size_t>(-1);
        }
    }
}

void RemoveFinishedActions()
{
    AssertSizesMatch();
    TRunningActions& running = RunningActions();
    if (!running.retired.empty())
        DeleteRetiredActions();
    bool removed = false;
    for (size_t i = 0; i < running.list.size();) {
        if (running.list[i]->IsFinished() && !running.list[i]->IsInUse()) {
            // Out of the list before it is destroyed: its destructor must not see itself listed.
            std::unique_ptr<THAction> finished = std::move(running.list[i]);
            running.list.erase(running.list.begin() + static_cast<std::ptrdiff_t>(i));
            finished.reset();
            removed = true;
        } else {
            ++i;
        }
    }
    if (!removed && running.list.size() == running.byAction.size())
        return;
    running.byAction.clear();
    for (size_t i = 0; i < running.list.size(); ++i)
        running.byAction[ActionKey(running.list[i]->GetAction())] = static_cast<int>(i);
    AssertSizesMatch();
}

void StopAction(const TZorObjRef& object, bool byDefinition)
{
    const TObjId& id = object.GetId();
    for (const auto& entry : RunningActions().list) {
        if (entry->m_bFinished)
            continue;
        const TObjId& entryId = byDefinition ? entry->m_Action.GetId() : entry->GetId();
        if (entryId == id) {
            entry->m_bSuspended = true;
            entry->m_bFinished = true;
            TraceAction(eLogInfo, u"Action stopped: \"%s\" (active id: %d, data id: %d)", entry->GetName().ToString(),
                        entry->GetActiveId(), entry->GetDataId());
            return;
        }
    }
    TraceAction(eLogInfo, u"Action was not stopped because it is not running: \"%s\" (data id: %d)",
                object.GetName().ToString(), id.GetNumber());
}

void StopAllActions()
{
    for (const auto& entry : RunningActions().list)
        entry->m_bFinished = true;
}

void DeleteAllActions()
{
    TRunningActions& running = RunningActions();
    TRunningActionList list = std::move(running.list);
    running.list.clear();
    running.byAction.clear();
    for (auto& entry : list)
        entry.reset();
    TRunningActionList retired = std::move(running.retired);
    running.retired.clear();
    for (auto& entry : retired)
        entry.reset();
}

uint64_t ActionWorldChanges()
{
    return RunningActions().worldChanges;
}

void EndActionsForNewGame()
{
    RetireAllActions();
}

void TGAction::StopForWorldChange()
{
    m_bSuspended = true;
    m_bFinished = true;
}

void SuspendActions()
{
    TraceAction(eLogInfo, u"The following actions are stopped because changing from scene to a menu:");
    for (const auto& entry : RunningActions().list) {
        if (entry->m_bFinished)
            continue;
        entry->m_bSuspended = true;
        TraceAction(eLogInfo, u"\"%s\" (active id: %d, data id: %d)", entry->m_Action.GetName().ToString(),
                    entry->GetActiveId(), entry->GetDataId());
    }
    TraceAction(eLogInfo, u"---end of stopped actions---");
}

void ContinueActions()
{
    TraceAction(eLogInfo, u"The following actions are continued because changing from menu to a scene:");
    const TRunningActionList& list = RunningActions().list;
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->Continue();
    TraceAction(eLogInfo, u"---end of continued actions---");
}

void SkipCutscene()
{
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    if (!game)
        return;
    TSkipOutcome outcome;
    outcome.character = control->GetCurrentCharacterRow();
    outcome.scene = control->GetCurrentSceneRow();
    const TZorObjRef gameRow = game->GetMainObject();
    const TZorObjRef cutsceneRow = gameRow.GetLink(XmlId::GameCutsceneAction);

    TGAction* owner = nullptr;
    if (!cutsceneRow.IsEmpty())
        for (const auto& entry : RunningActions().list)
            if (*entry == cutsceneRow) {
                owner = entry.get();
                break;
            }
    if (owner) {
        // Showing the outcome's scene runs its enter action, whose scene change may run whole
        // frames; their removal pass must not delete the owner written to below.
        struct THold {
            explicit THold(TGAction& action) : self(action) { ++self.m_iHolds; }
            ~THold() { --self.m_iHolds; }
            THold(const THold&) = delete;
            THold& operator=(const THold&) = delete;
            TGAction& self;
        };
        const THold hold(*owner);
        const uint64_t world = ActionWorldChanges();
        const TZorObjRef started = outcome.scene;
        owner->Execute(true, &outcome);
        // A load or a game replacement in the skip: the outcome and the link are the old world's.
        if (ActionWorldChanges() != world)
            return;
        // A handler that the parts ran (a walk part's placing shows the standing animation) changed
        // the scene: where no part chose one, its word stands.
        if (outcome.scene == started && !(control->GetCurrentSceneRow() == started))
            outcome.scene = control->GetCurrentSceneRow();
        const TZorObjRef shown = control->GetCurrentSceneRow();
        control->StopAllWalking();
        if (ActionWorldChanges() != world)
            return;
        // A handler that the walks' end ran changed the scene: its word comes after the parts'.
        if (!(control->GetCurrentSceneRow() == shown))
            outcome.scene = control->GetCurrentSceneRow();
        control->FinishScrollTo();
        for (const TZorObjRef& scene : outcome.musicScenes) {
            if (scene == outcome.scene && !scene.IsEmpty()) {
                // Written away and back so that the scene's listener starts that music again.
                const wxString music = scene.GetPath(XmlId::SceneBackgroundMusic);
                scene.SetPath(XmlId::SceneBackgroundMusic, wxString(), 2);
                scene.SetPath(XmlId::SceneBackgroundMusic, music, 1);
                break;
            }
        }
        control->ResetCurrentObjects();
        control->SetCurrentCharacter(outcome.character, false, outcome.scene);
        owner->m_bSuspended = false;
        control->GetSceneControl().SetStoredScrollPosition(wxPoint(-1, -1));
    }
    gameRow.ClearLink(XmlId::GameCutsceneAction, false);
}

void GetRunningActions(TZorObjList& out)
{
    out.Clear();
    for (const auto& entry : RunningActions().list)
        out.AddRef(*entry);
}

TZorObjRef FindRunningActionByActiveId(int id)
{
    for (const auto& entry : RunningActions().list)
        if (entry->GetActiveId() == id)
            return TZorObjRef(*entry);
    return TZorObjRef();
}

TZorObjRef FindRunningActionByName(const wxString& name)
{
    for (const auto& entry : RunningActions().list)
        if (entry->GetName() == name)
            return TZorObjRef(*entry);
    return TZorObjRef();
}

// ---------------------------------------------------------------------------
// Savegames and the console listing

void TGAction::SaveState()
{
    if (m_bFinished && !IsEmpty()) {
        SetSkipSave(true);
        return;
    }
    // Every save writes the time, so that a row never carries an earlier pause's time into a
    // load: the time the running pause ran outside menus, 0 when none runs.
    int64_t paused = 0;
    if (GetBool(XmlId::ActionTimerStarted)) {
        paused = m_PauseTimer.Time64();
        if (m_bSuspended)
            paused -= MenuStopWatch().Time64();
    }
    SetInt(XmlId::ActionPauseTime, ClampToInt(std::max<int64_t>(paused, 0)), 1);
    SetSkipSave(false);
}

void TGAction::RestorePauseTimer(const TZorObjRef& activeRow)
{
    m_bSuspended = false;
    m_PauseTimer.Start();
    // A savegame may hold anything (an older one the field's initial -1): a negative time counts
    // as a pause that has not run yet.
    const int stored = activeRow.GetInt(XmlId::ActionPauseTime);
    if (stored > 0)
        m_PauseTimer.Shift(-stored);
    m_bFinished = false;
}

void SaveActions()
{
    for (const auto& entry : RunningActions().list)
        entry->SaveState();
}

void LoadActionsFromSavegame()
{
    // The actions of the world before the load never run again, and the loaded ones take their
    // places in the index.
    RetireAllActions();
    TGameControl* control = GetGameControl();
    TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    QJ_ASSERT(game != nullptr);
    if (!game)
        return;
    TZorObjList rows;
    game->GetObjects(eActiveActions, rows, false);
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        const TZorObjRef action = row.GetLink(XmlId::ActionSavedObject);
        // A savegame is outside input: its link may name a row of any table.
        if (action.IsEmpty() || action.GetId().GetTable() != eActions) {
            TraceAction(eLogWarning,
                        u"Failed to load action: \"%s\" (active id: %d). Could not find original action.",
                        row.GetName().ToString(), row.GetId().GetNumber());
            continue;
        }
        THAction* loaded = AppendAction(row, action);
        loaded->RestorePauseTimer(row);
        TraceAction(eLogInfo, u"Action loaded: \"%s\" (active id: %d, data id: %d)", action.GetName().ToString(),
                    row.GetId().GetNumber(), action.GetId().GetNumber());
    }
}

void PrintRunningActions(std::vector<wxString>& lines)
{
    const TRunningActionList& list = RunningActions().list;
    if (list.empty()) {
        lines.push_back(u"No actions running");
        return;
    }
    lines.push_back(u"Running Actions:");
    for (const auto& entry : list) {
        TZorObjList parts;
        entry->GetAction().GetLinksSorted(XmlId::ActionActionParts, parts);
        const int index = entry->GetInt(XmlId::ActionActionPartIndex);
        // A part index outside the list (not started yet, or run out) shows the empty part.
        TZorObjRef part;
        if (index >= 0 && static_cast<size_t>(index) < parts.size())
            part = TZorObjRef(parts[static_cast<size_t>(index)]);
        lines.push_back(wxString::Format(u"Action \"%s\" (active id: %d, data id: %d)", entry->GetName().ToString(),
                                         entry->GetActiveId(), entry->GetDataId()));
        lines.push_back(wxString::Format(u"Current action part: \"%s\" (id: %d, nr: %lld/%d)",
                                         part.GetName().ToString(), part.GetId().GetNumber(), static_cast<long long>(index) + 1,
                                         static_cast<int>(parts.size())));
        lines.push_back(wxString());
    }
}
