/*
 * Builds and tears down the game control and answers which character, scene and interfaces of the
 * running game are current. Data rows come in as references and are matched to run-time objects,
 * characters through an index of positions in their vector. A change of character goes through
 * SetCurrentCharacter, which refreshes interfaces and command before it lays out the same scene or
 * asks the scene control for another. Engine events wait in a locked queue until they are taken as
 * a batch. Characters and interfaces that a running script may still be using are parked in
 * retired lists and deleted later.
 */
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"

#include <algorithm>
#include <mutex>

#include "baselib/composedfile.h"
#include "datastruct/type.h"
#include "mmedialib/sound.h"
#include "mmedialib/soundFFMPEG.h"
#include "qjplayer/console/console.h"
#include "qjplayer/control/cursorControl.h"
#include "qjplayer/control/gameFieldHandler.h"
#include "qjcommon/canimation.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/dialogArea.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/moviePlayerFFMPEG.h"
#include "qjplayer/control/loadingControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/sceneActionArea.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{
// Borrowed, not owned: the public constructor sets it, and the destructor clears it if it still
// points at that object.
TGameControl* s_pGameControl = nullptr;
// Milliseconds; 500 holds until SetMouseHoldTime is called.
int s_mouseHoldTime = 500;

/// The engine events posted from any thread, delivered by the main thread's update.
std::mutex s_engineEventMutex;
std::vector<TEngineEvent> s_engineEvents;

/// The character index's key: the 24-bit object number, sign-extended from bit 23.
uint32_t CharacterKey(const TZorObjRef& row)
{
    // The cast wraps negative numbers: object number 0xFFFFFF arrives as -1 and becomes the key
    // 0xFFFFFFFF. Whatever fills the index must form its keys the same way, or FindCharacter will
    // not find the entry.
    return static_cast<uint32_t>(row.GetId().GetNumber());
}

} // namespace

TGameControl* GetGameControl()
{
    return s_pGameControl;
}

TZorObjRef GameRow()
{
    const TGameControl* control = GetGameControl();
    const TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    return game ? game->GetMainObject() : TZorObjRef();
}

TGameClientSDK* GameClients()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetGameClientSDK() : nullptr;
}

void SetGameControl(TGameControl* gameControl)
{
    s_pGameControl = gameControl;
}

void PostEngineEvent(const std::string& name, const std::string& argument)
{
    const std::lock_guard<std::mutex> lock(s_engineEventMutex);
    s_engineEvents.push_back({name, argument});
}

// The swap empties the queue under the lock, and the caller then delivers the events without
// holding it. A handler that posts another event therefore does not block on the mutex, and its
// event waits for the next call.
std::vector<TEngineEvent> TakeEngineEvents()
{
    const std::lock_guard<std::mutex> lock(s_engineEventMutex);
    std::vector<TEngineEvent> events;
    events.swap(s_engineEvents);
    return events;
}

std::unique_ptr<TSceneControl> CreateSceneControl()
{
    return std::make_unique<TGSceneControl>();
}

// The delegated constructor builds all members before this body publishes the object process-wide.
// The flag set here tells the destructor to undo the global installation.
TGameControl::TGameControl(TMasterControlParts parts) : TGameControl(std::move(parts), new TGloamcrestGame)
{
    m_bProcessWide = true;
    SetGameControl(this);
    SetComposedFileFailureCallback(
        [](TComposedFile& file, const char* reason) { OnContainerMissing(file.GetPath(), reason); });
}

// Leaves m_bProcessWide false, so an object made directly this way does not touch the global
// animations, actions, action areas or callback when it is destroyed.
TGameControl::TGameControl(TMasterControlParts parts, TGloamcrestGame* game)
    : TMasterControl(std::move(parts)), m_pGame(game), m_pSceneControl(CreateSceneControl()),
      m_pActionText(std::make_unique<TGActionText>(*this)), m_pDialogArea(std::make_unique<TDialogArea>()),
      m_pConsole(std::make_unique<TConsole>(*this))
{
}

TGameControl::~TGameControl()
{
    DeleteLoadingControl();
    // IsRestoring answers true from here on, for everything the teardown below calls.
    m_bRestoring = true;
    if (m_bProcessWide) {
        DeleteAllAnimations();
        if (TModelCache* cache = TModelCache::GetInstance())
            cache->Clear();
        DeleteAllActions();
    }
    // Texts first: stopping one ends its speaker's talk animation.
    StopAllTexts();
    // Both calls are needed: the first parks objects instead of deleting them while
    // m_bRetireOldObjects is set, and an earlier replacement by a script may have left others in
    // the retired lists.
    DeleteCharactersAndInterfaces();
    DeleteRetiredObjects();
    if (m_bProcessWide)
        ClearActionAreas();
    m_keyActions.clear();
    m_objectTweens.clear();
    if (m_bProcessWide) {
        // The game's container tables stay: the picture preloader threads, which may be reading
        // from them, outlive this object (the renderer goes after it). A container they miss
        // later posts nothing.
        SetComposedFileFailureCallback(nullptr);
        // Another control may have been installed since; its pointer must stay.
        if (GetGameControl() == this)
            SetGameControl(nullptr);
    }
    m_gamePath.clear();
}

void TGameControl::OnContainerMissing(const wxString& containerPath, const char* reason)
{
    // The argument is the path, a semicolon and the reason; with a null reason it ends at the
    // semicolon.
    PostEngineEvent("ComposedFileMissing", containerPath.ToUTF8() + ";" + (reason ? reason : ""));
}

void TGameControl::DeleteCharactersAndInterfaces()
{
    // The shown scenes list and draw the characters: they let go first.
    if (auto* scenes = dynamic_cast<TGSceneControl*>(m_pSceneControl.get())) {
        if (THScene* current = scenes->GetCurrentSceneObject())
            current->ForgetCharacters();
        if (THScene* previous = scenes->GetPreviousSceneObject())
            previous->ForgetCharacters();
    }
    // These pointers borrow from m_characters and would dangle once the loop below deletes the
    // characters.
    m_pCurrentCharacter = nullptr;
    m_pScrollCharacter = nullptr;
    m_pItemsCharacter = nullptr;
    for (TGCharacter* character : m_characters) {
        if (m_bRetireOldObjects)
            m_retiredCharacters.push_back(character);
        else
            delete character;
    }
    m_characters.clear();
    // The index holds positions in m_characters, so it has to be emptied together with that
    // vector.
    m_characterIndex = IdHashMap(128);
    // The shown entries point at the interfaces deleted next, so the list is emptied first.
    GetShownInterfaces().clear();
    for (TGInterface* interface : m_interfaces) {
        if (m_bRetireOldObjects)
            m_retiredInterfaces.push_back(interface);
        else
            delete interface;
    }
    m_interfaces.clear();
}

void TGameControl::DeleteRetiredObjects()
{
    // Swapped out first: a destructor may reach the game control.
    std::vector<TGCharacter*> characters;
    characters.swap(m_retiredCharacters);
    for (TGCharacter* character : characters)
        delete character;
    std::vector<TGInterface*> interfaces;
    interfaces.swap(m_retiredInterfaces);
    for (TGInterface* interface : interfaces)
        delete interface;
    // A game set up without a scene to show enters none: the objects of the scene shown before
    // (the old game's) would stay in the scene object. They go here, where none of them runs.
    if (auto* scenes = dynamic_cast<TGSceneControl*>(m_pSceneControl.get()))
        if (THScene* current = scenes->GetCurrentSceneObject(); current && current->IsEmpty())
            current->ClearObjects();
}

// Matches by pointer value without following the entry's pointer, so an entry whose control is not
// among this object's interfaces is skipped. The outer loop runs over the shown list, which gives
// the result its display order.
std::vector<TGInterface*> TGameControl::GetActiveInterfaces() const
{
    std::vector<TGInterface*> shown;
    const std::vector<TGInterface*> all = GetInterfaces();
    for (const TShownInterface& entry : GetShownInterfaces())
        for (TGInterface* interface : all)
            if (entry.m_pControl == interface) {
                shown.push_back(interface);
                break;
            }
    return shown;
}

TGInterface* TGameControl::FindShownInterface(const TZorObjRef& row) const
{
    if (row.IsEmpty())
        return nullptr;
    for (TGInterface* interface : GetActiveInterfaces())
        if (interface->GetDataObject() == row)
            return interface;
    return nullptr;
}

// With A and B shown and a new character that has B and C, A is hidden, the list becomes B, C, and
// both re-evaluate their buttons. Without a current character the wanted list is empty and
// everything shown is hidden.
void TGameControl::RefreshShownInterfaces()
{
    const std::vector<TGInterface*> wanted =
        m_pCurrentCharacter ? m_pCurrentCharacter->GetInterfaces() : std::vector<TGInterface*>();
    // This must come before the list is cleared, because GetActiveInterfaces reads that list to
    // find what is shown now.
    for (TGInterface* interface : GetActiveInterfaces())
        if (std::find(wanted.begin(), wanted.end(), interface) == wanted.end())
            interface->HideAll();
    std::vector<TShownInterface>& shown = GetShownInterfaces();
    shown.clear();
    for (TGInterface* interface : wanted) {
        shown.push_back(TShownInterface{interface, interface->GetDataObject()});
        interface->UpdateButtons(false);
    }
}

void TGameControl::SetActionText(std::unique_ptr<TActionText> actionText)
{
    // A null argument keeps the old tracker, since GetActionText dereferences the pointer without
    // a check.
    if (actionText)
        m_pActionText = std::move(actionText);
}

void TGameControl::SetSceneControlObject(std::unique_ptr<TSceneControl> sceneControl)
{
    // GetSceneControl dereferences the pointer without a check, so it must not become null.
    if (!sceneControl)
        return;
    m_pSceneControl = std::move(sceneControl);
    // The assignment above destroyed the old scene control; the master control has to be pointed
    // at the new one before it uses its pointer again.
    SetSceneControl(m_pSceneControl.get());
}

bool TGameControl::PaintDialog()
{
    TDialogArea* area = GetDialogArea();
    if (!area || area->IsEmpty())
        return false;
    // The choices are picked with the mouse: the cursor shows over them.
    if (TCursorControl* cursor = GetCursorControl())
        cursor->SetVisible(true);
    area->Paint();
    return true;
}

void TGameControl::PaintConsole()
{
    m_pConsole->Paint();
}

void TGameControl::PaintSceneDebug()
{
    m_pConsole->PaintSceneDebug();
}

TZorObjRef TGameControl::GetCurrentCharacterRow() const
{
    return m_pCurrentCharacter ? TZorObjRef(*m_pCurrentCharacter) : TZorObjRef();
}

// The const_cast is there because FindCharacter is not const, though the lookup changes nothing.
TZorObjRef TGameControl::GetCharacterRow(const TZorObjRef& character) const
{
    TGCharacter* found = const_cast<TGameControl*>(this)->FindCharacter(character);
    return found ? TZorObjRef(*found) : GetCurrentCharacterRow();
}

TZorObjRef TGameControl::GetCurrentSceneRow() const
{
    return m_pSceneControl->GetCurrentSceneRow();
}

// Works in two steps: change the character if it differs, then bring up the scene in either case.
// If the character's own scene is 7 while 5 is shown, an empty scene argument leads to ChangeScene
// with 7; if 7 is already shown, the view is only laid out and scrolled.
void TGameControl::SetCurrentCharacter(const TZorObjRef& character, bool withTransition, const TZorObjRef& scene)
{
    if (!m_pCurrentCharacter || !(character == *m_pCurrentCharacter)) {
        // An empty or unknown row gives the current character: its timers and interfaces refresh.
        TGCharacter* wanted = GetCharacter(character);
        auto first = std::find_if(m_characters.begin(), m_characters.end(),
                                  [&](TGCharacter* candidate) { return wanted && *candidate == *wanted; });
        if (first != m_characters.end()) {
            // The character that stops being current gets a new idle time as well, not just the
            // one taking over.
            if (m_pCurrentCharacter)
                m_pCurrentCharacter->ScheduleRandomAnimation();
            TakeCurrentCharacter(*first);
            m_pCurrentCharacter->ScheduleRandomAnimation();
            ResetCurrentObjects();
            ShowCharacterInterfaces();
            // Comes after the interfaces are shown, because the active command is taken from them.
            SelectActiveCommand();
        }
    }

    TZorObjRef target = scene;
    if (target.IsEmpty() && m_pCurrentCharacter)
        target = m_pCurrentCharacter->GetLink(XmlId::CharacterScene);
    if (target == GetCurrentSceneRow()) {
        UpdateInterfacePositions(false, nullptr);
        ScrollToCharacter(m_pScrollCharacter ? TZorObjRef(*m_pScrollCharacter) : TZorObjRef());
    } else {
        m_pSceneControl->ChangeScene(target, withTransition, false);
    }
    // The layout, scroll or scene may have changed under a mouse that stands still, so its last
    // position is evaluated again.
    RepeatMouseMove();
}

void TGameControl::StopAllWalking()
{
    // A walk's end shows the standing animation, whose start handler may load a savegame or
    // replace the game: the list then holds the new world's characters, which walked nowhere here.
    const uint64_t world = ActionWorldChanges();
    // The size and the world count are read again before each step, so the loop ends as soon as a
    // handler has replaced the characters it was walking through.
    for (size_t i = 0; i < m_characters.size() && ActionWorldChanges() == world; ++i)
        m_characters[i]->FinishWalkAtOnce();
}

// Appends to out without clearing it. The check for an empty scene keeps characters that stand in
// no scene from matching when no scene is shown.
void TGameControl::GetSceneWalkingSounds(std::vector<wxString>& out) const
{
    const TZorObjRef scene = GetCurrentSceneRow();
    for (const TGCharacter* character : m_characters) {
        const wxString sound = character->GetPath(XmlId::CharacterWalkingSound);
        if (!sound.empty() && !scene.IsEmpty() && character->GetLink(XmlId::CharacterScene) == scene)
            out.push_back(sound);
    }
}

void TGameControl::WalkCharacters()
{
    if (GetCurrentSceneRow().GetBool(XmlId::SceneIsMenu))
        return;
    for (TGCharacter* character : m_characters) {
        character->WalkStep();
        character->UpdateFollow();
    }
}

// The current scene's objects are asked first, so a character that the scene also lists is
// answered by the scene.
TManagedObject* TGameControl::FindManagedObject(const TZorObjRef& row)
{
    if (row.IsEmpty())
        return nullptr;
    if (TGScene* scene = GetCurrentGameScene())
        if (TManagedObject* object = scene->FindObject(row))
            return object;
    // The index key is made from the object number alone, so rows of other tables are turned away
    // before the lookup.
    if (row.GetId().GetTable() != eCharacters)
        return nullptr;
    return FindCharacter(row);
}

void TGameControl::AddObjectTween(const ObjectTween& tween)
{
    // The newest tween wins: if one is moving a field to 100 and another is added that moves it to
    // 50, the first is dropped, so the two do not write the field in turn.
    std::erase_if(m_objectTweens, [&](const ObjectTween& queued) { return queued.IsSameTarget(tween); });
    m_objectTweens.push_back(tween);
}

void TGameControl::UpdateObjectTweens(double elapsedMs)
{
    // A field write can run a script handler that starts tweens (a character's position stops
    // its standing animation).
    const auto sameTarget = [](const ObjectTween& started, const ObjectTween& running) {
        return started.IsSameTarget(running);
    };
    StepRunningItems(m_objectTweens, sameTarget,
                     [elapsedMs](ObjectTween& tween) { return tween.Update(elapsedMs); });
}

void TGameControl::DropTweens()
{
    TUpdateQueues& queues = GetUpdateQueues();
    queues.m_variableTweens.clear();
    m_objectTweens.clear();
    // Emptying the lists does not reach a tween that is being stepped at this moment; the raised
    // count marks for such a pass that its world is gone.
    ++queues.m_iDroppedWorlds;
}

// The index gives a position, which is checked against the vector's size before use. The final
// comparison is needed because the key carries only the object number, so the entry found could
// belong to a different row.
TGCharacter* TGameControl::FindCharacter(const TZorObjRef& character)
{
    if (character.IsEmpty())
        return nullptr;
    const int* index = m_characterIndex.find(CharacterKey(character));
    if (!index || *index < 0 || static_cast<size_t>(*index) >= m_characters.size())
        return nullptr;
    TGCharacter* found = m_characters[static_cast<size_t>(*index)];
    return *found == character ? found : nullptr;
}

TGCharacter* TGameControl::GetCharacter(const TZorObjRef& character)
{
    TGCharacter* found = FindCharacter(character);
    return found ? found : m_pCurrentCharacter;
}

int TGameControl::GetResolutionWidth() const
{
    int width = 0;
    int height = 0;
    GetResolution(width, height);
    return width;
}

bool TGameControl::GetLightmapColour(const wxPoint& point, int32_t& colour, const TZorObjRef& character) const
{
    // Reading the scene changes nothing; the scene control is only handed out mutable.
    const auto* scene =
        dynamic_cast<const TGScene*>(const_cast<TGameControl*>(this)->GetSceneControl().GetCurrentScene());
    // On this path colour keeps the value the caller put in.
    if (!scene || !scene->GetLightMap().GetData())
        return false;
    colour = static_cast<int32_t>(scene->GetLightColor(character, point));
    return true;
}

// The cast gives null both for no scene and for a scene of another class; the scene operations
// below then do nothing.
TGScene* TGameControl::GetCurrentGameScene()
{
    return dynamic_cast<TGScene*>(GetSceneControl().GetCurrentScene());
}

wxPoint TGameControl::GetScrollPosition() const
{
    const TPaintControl* scene = const_cast<TGameControl*>(this)->GetSceneControl().GetCurrentScene();
    return scene ? scene->GetScrollPosition() : wxPoint(0, 0);
}

void TGameControl::SetCharacterToObject(const TZorObjRef& character, const TZorObjRef& object, int direction)
{
    if (TGScene* scene = GetCurrentGameScene())
        scene->SetCharacterToObject(character, object, direction);
}

void TGameControl::MoveCharacterToScene(const TZorObjRef& character, const TZorObjRef& scene, const wxPoint& point,
                                        int direction)
{
    (void)direction;
    if (TGScene* current = GetCurrentGameScene())
        current->MoveCharacterToScene(character, scene, point);
}

void TGameControl::SetSnoop(bool show, int ms)
{
    if (TGScene* scene = GetCurrentGameScene())
        scene->SetSnoop(show, ms);
}

void TGameControl::UpdateSnoop()
{
    if (TGScene* scene = GetCurrentGameScene())
        scene->UpdateSnoop();
}

// Creates the concrete services and moves them into the control. The result is a raw pointer from
// new, so the caller has to delete it.
TGameControl* CreateGameControl()
{
    TMasterControlParts parts;
    parts.m_pSoundInterface = std::make_unique<TSoundFFMPEG>();
    parts.m_pFontManager = std::make_unique<TFontService>();
    parts.m_pLoadingControl = std::make_unique<TLoadingControl>();
    parts.m_pCursorControl = std::make_unique<TGCursorControl>();
    parts.m_pMoviePlayer = std::make_unique<TMoviePlayerFFMPEG>();
    return new THGameControl(std::move(parts));
}

int GetMouseHoldTime()
{
    return s_mouseHoldTime;
}

void SetMouseHoldTime(int milliseconds)
{
    s_mouseHoldTime = milliseconds;
}
