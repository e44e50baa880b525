/*
 * Runs a scene while it is shown: builds runtime objects from the scene's rows, keeps them in
 * drawing order, paints them and answers hit tests. Enter calls Setup for background, scroll and
 * menu transitions, then CreateObjects, then starts particles and entry actions; Leave releases
 * the pictures and runs the leaving actions. UpdateDrawOrder merges objects and characters into
 * the one list that Prepare, Paint, HitTest and FindObject share. Scripts may change the scene
 * during a paint, so two generation counters cut that paint short and retired objects wait for its
 * end. THScene applies changes of the row's fields while it is attached.
 */
#include "qjplayer/runtime/sceneGame.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/sound.h"
#include "qjcommon/particleHaduken.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/objectManaged.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/scriptParticles.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

constexpr int kExecutionTypeSceneEntered = 31;
constexpr int kExecutionTypeSceneLeft = 32;
constexpr int kParticleStepMs = 25;

// FindObject looks items up by the same raw id, so the key and that lookup must change together.
uint32_t DrawKey(const TManagedObject* item)
{
    return item->GetId().GetRaw();
}

TGloamcrestGame* CurrentGame()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetGame() : nullptr;
}

/// The scene's actions of one execution type, added and run at once up to their first wait.
void RunSceneActions(const TZorObjRef& scene, int executionType)
{
    TZorObjList actions;
    // The list is taken before the first action runs, so an action that changes the scene's links
    // does not alter this walk.
    scene.GetLinksSorted(XmlId::SceneActions, actions);
    for (TGloamcrestObject* entry : actions) {
        const TZorObjRef action(entry);
        if (action.GetInt(XmlId::ActionExecutionType) != executionType)
            continue;
        if (THAction* running = AddAction(action))
            running->Execute(false, nullptr);
    }
}

/// Makes the current pictures ready: the picture's texture, or the current frame's.
void MakePicturesReady(TManagedObject* item)
{
    if (!item->IsActive())
        return;
    // An animation takes precedence over the item's own picture, and only its current frame is
    // loaded.
    if (TGAnimation* animation = item->GetCurrentAnimation())
        animation->LoadCurrentFrame();
    else if (TPictureIO* picture = item->GetPicture())
        picture->WaitForPreload(false);
}

/// Paths that saved games or project data may name are kept inside the game's folders.
bool IsRefusedPicturePath(const wxString& path)
{
    if (path.empty())
        return false;
    if (path[0] == u'\\' || path[0] == u'/' || (path.size() > 1 && path[1] == u':'))
        return true;
    size_t start = 0;
    // Checks the path part by part, so only a part that is exactly ".." refuses it: "a/../b"
    // splits into "a", ".." and "b" and is refused, while "a..b/c" passes. A trailing separator
    // leaves an empty last part, which is harmless.
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == wxString::npos)
            end = path.size();
        if (path.compare(start, end - start, u"..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

wxString GetSceneMusic(const TZorObjRef& scene)
{
    // HandleEvent takes the name from here both to start the music and to set its volume and
    // balance, so the two address the same sound. A refused path becomes the empty string in both
    // places.
    const wxString music = scene.GetPath(XmlId::SceneBackgroundMusic);
    if (IsSavedPathAllowed(music))
        return music;
    LogAt(eLogWarning, u"Scene music '%s' refused: outside the game's folder", music);
    return wxString();
}

void StepParticleSystem(TParticleSystem& system, TStopWatch& clock)
{
    // With 60 ms on the clock this makes two updates and carries 10 ms over. The loop compares
    // with ">", so exactly 50 ms makes one update and carries 25 ms, which is enough for a step at
    // the next call.
    int64_t elapsed = clock.Time();
    if (elapsed < kParticleStepMs)
        return;
    system.Update();
    elapsed -= kParticleStepMs;
    while (elapsed > kParticleStepMs) {
        system.Update();
        elapsed -= kParticleStepMs;
    }
    // The rest counts towards the next step.
    clock.Start();
    clock.Shift(static_cast<int32_t>(-elapsed));
}

TGScene::TGScene() = default;

bool TGScene::IsMenu() const
{
    return GetBool(XmlId::SceneIsMenu);
}

TGScene::~TGScene()
{
    // Frees the objects and the savegame slots. The characters are left alone: they come from the
    // game control, and the scene only lists them.
    ClearObjects();
}

void TGScene::PlaceCharacter(const TZorObjRef& character, const wxPoint& point, int direction,
                             const TZorObjRef& targetScene)
{
    wxPoint place = point;
    // Both (-1, -1) and (0, 0) stand for "no place given". The target scene's first object then
    // lends its position, provided both coordinates are above zero; otherwise the point goes on as
    // it came.
    if (point == wxPoint(-1, -1) || point == wxPoint(0, 0)) {
        TZorObjList rows;
        targetScene.GetLinksSorted(XmlId::SceneObjects, rows);
        if (!m_objects.empty() && !rows.empty()) {
            const wxPoint& first = TZorObjRef(rows[0]).GetPoint(XmlId::ObjectPosition);
            if (first.x > 0 && first.y > 0)
                place = first;
        }
    }
    TGameControl* control = GetGameControl();
    if (TGCharacter* runtime = control ? control->FindCharacter(character) : nullptr)
        runtime->SetToScene(targetScene, place, direction);
}

void TGScene::SetCharacterToObject(const TZorObjRef& character, const TZorObjRef& object, int direction)
{
    if (object.IsEmpty())
        return;
    const TZorObjRef objectScene = object.GetParent();
    // Within the same scene two or three fields are enough: no scene change, no refresh of the
    // character list, and a direction of -1 keeps the present one. Another scene needs the full
    // move below.
    if (objectScene == character.GetLink(XmlId::CharacterScene)) {
        character.SetPoint(XmlId::CharacterPosition, object.GetPoint(XmlId::ObjectPosition), 1);
        if (direction != -1)
            character.SetInt(XmlId::CharacterDirection, direction, 1);
        return;
    }
    const wxPoint& position = object.GetPoint(XmlId::ObjectPosition);
    const wxPoint& offset = object.GetPoint(XmlId::ObjectOffset);
    // Authors' numbers: a sum beyond the int range stops at its end.
    MoveToOtherScene(character, objectScene, OffsetPoint(position, offset.x, offset.y), direction);
}

void TGScene::MoveCharacterToScene(const TZorObjRef& character, const TZorObjRef& scene, const wxPoint& point)
{
    // An empty scene means "stay where you are", so only the position is written.
    if (scene.IsEmpty() || scene == character.GetLink(XmlId::CharacterScene)) {
        character.SetPoint(XmlId::CharacterPosition, point, 1);
        return;
    }
    MoveToOtherScene(character, scene, point, -1);
}

void TGScene::MoveToOtherScene(const TZorObjRef& character, const TZorObjRef& targetScene, const wxPoint& point,
                               int direction)
{
    // Read before PlaceCharacter, which moves the character to the target scene; afterwards the
    // scene it left could no longer be told. The list is refreshed only when this scene gains or
    // loses the character.
    const TZorObjRef oldScene = character.GetLink(XmlId::CharacterScene);
    PlaceCharacter(character, point, direction, targetScene);
    const TZorObjRef& self = *this;
    if (targetScene == self || oldScene == self)
        RefreshCharacters();
    if (TGameControl* control = GetGameControl())
        control->GetActionText().DropUsedItem();
}

void TGScene::Setup()
{
    TGSceneControl* control = GetGameSceneControl();
    THScene* previous = control ? control->GetPreviousSceneObject() : nullptr;
    const bool previousIsMenu = previous && !previous->IsEmpty() && previous->IsMenu();
    // A menu's own scroll is never remembered, so going through several menus keeps the scroll of
    // the last game scene.
    if (control && previous && !previousIsMenu)
        control->SetRememberedScroll(previous->GetScrollPosition());

    // The background has to be loaded first: the light map's scale and the scroll rectangle below
    // are both worked out from its size.
    m_background.Assign(GetSprite(XmlId::SceneSprite));
    m_background.WaitForPreload(false);
    LoadLightMap();
    m_fBrightness = static_cast<float>(GetInt(XmlId::SceneBrightness)) / 100.0f;
    wxPoint resolution(0, 0);
    if (TGloamcrestGame* game = CurrentGame())
        resolution = game->GetMainObject().GetPoint(XmlId::GameWindowResolution);
    SetViewSize(resolution.x, resolution.y);
    SetSize(resolution.x, resolution.y);
    SetScrollRect(GetRect(XmlId::SceneScrollableArea), m_background.GetWidth(), m_background.GetHeight());
    SetScrollOnEdges(GetBool(XmlId::SceneScrollOnEdges));
    if (!control)
        return;

    const bool menu = IsMenu();
    // Only the step from a game scene into a menu suspends the game. From one menu to the next
    // nothing here runs again, so the stopwatch keeps counting from the first menu and covers the
    // whole stay.
    if (menu && !previousIsMenu) {
        // The time spent in the menu is later taken off the actions', animations' and
        // characters' own clocks.
        MenuStopWatch().Start();
        SuspendActions();
        StopAnimationsForMenu();
        PauseAllTexts();
        TGameControl* game = GetGameControl();
        if (game && game->GetGame() &&
            game->GetGame()->GetMainObject().GetBool(XmlId::GameKeepCharacterSpritesDuringMenus))
            for (TGCharacter* character : game->GetCharacters())
                if (character->GetLink(XmlId::CharacterScene) == static_cast<const TZorObjRef&>(*this) &&
                    character->GetSceneCounter() <= 0)
                    character->SetSceneCounter(3);
        control->SetPendingScroll(control->GetRememberedScroll());
        // An open dialog is put aside while the menu is shown and comes back after it.
        if (game && game->GetGame()) {
            const TZorObjRef dialog = game->GetDialogReference();
            TZorObjRef gameRow = game->GetGame()->GetMainObject();
            // The link is written in either case, so a dialog left from an earlier menu cannot
            // come back when none is open now. The reference is stored before EndDialog closes the
            // dialog.
            if (dialog.IsEmpty())
                gameRow.ClearLink(XmlId::GameHiddenDialog, false);
            else
                gameRow.AddLink(XmlId::GameHiddenDialog, dialog, false);
            if (!dialog.IsEmpty())
                game->EndDialog();
        }
    }
    if (!menu) {
        // Mirrors the suspension above, and likewise only for the step from a menu into a game
        // scene; moving between two game scenes leaves clocks, texts and the hidden dialog alone.
        if (previousIsMenu) {
            ContinueActions();
            ContinueAnimationsAfterMenu();
            ResumeAllTexts();
            if (TGameControl* game = GetGameControl()) {
                // The characters' own clocks skip the time spent in the menu.
                for (TGCharacter* character : game->GetCharacters())
                    character->ShiftTimers();
                // The menu's screen picture has served its savegames.
                if (TGraphicsInterface* renderer = GetGraphicsInterface())
                    renderer->ReleaseScreenCapture(false);
                if (TGloamcrestGame* data = game->GetGame()) {
                    const TZorObjRef hidden = data->GetMainObject().GetLink(XmlId::GameHiddenDialog);
                    if (!hidden.IsEmpty()) {
                        game->StartDialog(hidden);
                        // Cleared once used, so the dialog is not started a second time from the
                        // same link.
                        data->GetMainObject().ClearLink(XmlId::GameHiddenDialog, false);
                    }
                }
            }
        }
        control->SetLastGameScene(*this);
    }
    // (-1, -1) means that no scroll was stored. A stored one is used up below by writing (-1, -1)
    // back, while the local copy still tells the later steps that there was one.
    const wxPoint pending = control->GetPendingScroll();
    if (pending == wxPoint(-1, -1)) {
        // The scene object is one of two the control takes in turns: its scroll is where it left
        // the view of whichever scene it showed last, so the view starts at the current
        // character instead.
        if (TGameControl* game = GetGameControl())
            game->CentreOnCurrentCharacter();
    } else {
        SetScrollX(static_cast<float>(pending.x));
        SetScrollY(static_cast<float>(pending.y));
        control->SetPendingScroll(wxPoint(-1, -1));
    }
    TGameControl* game = GetGameControl();
    if (!game)
        return;
    game->RestartTalkAnimations(*this);
    game->UpdateInterfacePositions(false, nullptr);
    if (pending != wxPoint(-1, -1) && game->GetGame()) {
        // The interfaces take their room from the view only now: the stored point was clamped
        // for the whole window and goes in again for the view they leave.
        SetScrollX(static_cast<float>(pending.x));
        SetScrollY(static_cast<float>(pending.y));
        // The scroll is read back from the view instead of writing the pending point, so the
        // game's table holds the position really in effect.
        game->GetGame()->GetMainObject().SetPoint(XmlId::GameScrollPosition, GetScrollPosition(), 2);
    }
    if (TCursorControl* cursor = game->GetCursorControl()) {
        // A menu shows its own cursor; a game scene shows that of the active command and leaves
        // the cursor as it is when no command is active.
        if (menu) {
            cursor->SelectCursor(GetLink(XmlId::SceneCursor).GetId().GetNumber(), 1);
        } else if (TGloamcrestGame* data = game->GetGame()) {
            const TZorObjRef command = data->GetMainObject().GetLink(XmlId::GameActiveCommand);
            if (!command.IsEmpty())
                cursor->SelectCursor(command.GetId().GetNumber(), 0);
        }
    }
}

void TGScene::RetireObjects(const std::vector<THObject*>& objects)
{
    // Raised before anything is deleted: the loops in Paint compare this number and stop walking
    // the draw list. During a paint the objects are only queued, because the item being rendered
    // may be one of them. An object with a positive scene counter is neither deleted nor queued.
    ++m_objectsGeneration;
    for (THObject* object : objects) {
        if (object->GetSceneCounter() > 0)
            continue;
        if (m_iPaintDepth > 0)
            m_retiredObjects.push_back(object);
        else
            delete object;
    }
}

void TGScene::ClearObjects()
{
    std::vector<THObject*> objects;
    // The swap empties m_objects first, so the member no longer names objects that are being
    // deleted.
    objects.swap(m_objects);
    RetireObjects(objects);
    m_drawList.clear();
    m_drawIndex.clear();
    ClearSavegames();
}

void TGScene::CreateObjects()
{
    TZorObjList rows;
    GetLinksSorted(XmlId::SceneObjects, rows);
    ClearObjects();
    // Walks the sorted rows from the back: rows A, B, C give the objects C, B, A. The static ones
    // keep that order when drawn, so A is painted last, above the others, and HitTest, which
    // starts at the end, meets it first.
    for (size_t i = rows.size(); i-- > 0;) {
        auto* object = new THObject(TZorObjRef(rows[i]));
        m_objects.push_back(object);
        AttachRunningAnimations(object);
    }
    m_selectedSavegame = -1;
    m_firstSavegame = 0;
    if (IsMenu()) {
        std::vector<wxRect> rects;
        GetRects(XmlId::SceneSavegameAreas, rects);
        for (const wxRect& rect : rects)
            m_savegameAreas.push_back(new TMSavegameArea(rect));
        // The first area sets the picture size for all slots. It has to be known before
        // CreateSavegameSlots, and a menu without areas gets no slots.
        if (!m_savegameAreas.empty()) {
            m_savegamePictureWidth = m_savegameAreas.front()->GetRect().width;
            m_savegamePictureHeight = m_savegameAreas.front()->GetRect().height;
            CreateSavegameSlots();
        }
    }
    // The characters come first because UpdateDrawOrder takes them from m_characters.
    RefreshCharacters();
    UpdateDrawOrder();
    if (TGameControl* control = GetGameControl())
        control->ResetCurrentObjects();
}

void TGScene::RefreshCharacters()
{
    // The former list tells newcomers from characters that were here already: newcomers may need
    // their animations preloaded, and those that left have pictures to release.
    const std::vector<TGCharacter*> old = m_characters;
    m_characters.clear();
    TGameControl* control = GetGameControl();
    if (!control)
        return;
    const bool menu = IsMenu();
    bool keepForMenus = false;
    if (TGloamcrestGame* game = control->GetGame())
        keepForMenus = game->GetMainObject().GetBool(XmlId::GameKeepCharacterSpritesDuringMenus);
    for (TGCharacter* character : control->GetCharacters()) {
        const bool wasHere = std::find(old.begin(), old.end(), character) != old.end();
        if (character->GetLink(XmlId::CharacterScene) == static_cast<const TZorObjRef&>(*this)) {
            character->EnterScene(m_background.GetHeight());
            // A positive scene counter means the pictures were kept from before, so no preload is
            // needed. The test has to come before the counter is reset to 0.
            if (!wasHere && character->GetSceneCounter() <= 0)
                character->PreloadAnimations();
            character->SetSceneCounter(0);
            m_characters.push_back(character);
            continue;
        }
        if (character->IsWalkSoundPlaying())
            character->StopWalkingSound();
        bool dropped = wasHere;
        // The counter puts off the release of the pictures and loses one at each refresh in which
        // the character is elsewhere. In a menu a counter of 2 falls to 1 and the pictures stay;
        // at the next refresh it falls to 0 and they go.
        if (character->GetSceneCounter() > 0) {
            character->DecrementSceneCounter();
            if (character->GetSceneCounter() <= 0)
                dropped = true;
            else
                dropped = !menu && keepForMenus;
        }
        if (dropped)
            character->ReleasePictures();
    }
    for (TGCharacter* character : m_characters)
        character->ShowCurrentAnimation();
}

void TGScene::ForgetCharacters()
{
    // Rebuilding the order right away takes the characters out of the draw list too, so painting
    // and hit tests no longer reach them.
    m_characters.clear();
    UpdateDrawOrder();
}

void TGScene::DropDeletedObjects()
{
    // A script may delete an object of the shown scene (taking it out of the scene's list), also
    // from a handler that the scene's own update or paint runs: its object goes too, never drawn
    // or hit again, and is deleted once no paint pass walks it. A deleted row leaves its table
    // while the object's reference keeps it alive. A scene of a game replaced meanwhile is left to
    // the replacement, which makes its objects anew.
    TGameControl* control = GetGameControl();
    const TGloamcrestGame* game = control ? control->GetGame() : nullptr;
    if (!game || game->FindObject(GetId()) != GetPtr())
        return;
    // Pointers are compared, not just ids: a new row that took over the id of a deleted one still
    // counts the old object as gone.
    const auto gone = [game](const THObject* object) {
        const TZorObjRef& row = *object;
        return row.IsEmpty() || game->FindObject(row.GetId()) != row.GetPtr();
    };
    // Every frame asks: the usual answer (nothing deleted) costs one look per object and no copy.
    if (std::none_of(m_objects.begin(), m_objects.end(), gone))
        return;
    // The stable partition keeps the remaining objects in their painting order, which
    // CreateObjects has set. The draw list is not touched here, so UpdateDrawOrder has to run
    // before it is walked again.
    const auto kept = std::stable_partition(m_objects.begin(), m_objects.end(),
                                            [&gone](const THObject* object) { return !gone(object); });
    const std::vector<THObject*> dropped(kept, m_objects.end());
    m_objects.erase(kept, m_objects.end());
    RetireObjects(dropped);
    control->ResetCurrentObjects();
}

void TGScene::UpdateDrawOrder()
{
    // Characters and objects with a moving animation change places among the scenery and are
    // sorted at each call. Static objects keep the order of m_objects, whatever their sort values.
    m_movers.assign(m_characters.begin(), m_characters.end());
    m_statics.clear();
    for (THObject* object : m_objects) {
        if (object->HasMovingAnimation())
            m_movers.push_back(object);
        else
            m_statics.push_back(object);
    }
    // Only the movers are sorted; equal values may come in either order.
    std::sort(m_movers.begin(), m_movers.end(), TManagedObject::CompareSortY);
    m_drawList.clear();
    m_drawIndex.clear();
    size_t s = 0, m = 0;
    const auto append = [this](TManagedObject* item) {
        m_drawIndex[DrawKey(item)] = static_cast<int>(m_drawList.size());
        m_drawList.push_back(item);
    };
    // Merges the two lists by their front items. Static values 10, 50 and mover values 10, 30 give
    // mover 10, static 10, mover 30, static 50. Statics 50, 10 with a mover 30 give 30, 50, 10: a
    // static object never overtakes the one before it.
    while (s < m_statics.size() && m < m_movers.size()) {
        // On equal values the mover comes first, so the static object is painted over it.
        if (m_statics[s]->GetSortY() < m_movers[m]->GetSortY())
            append(m_statics[s++]);
        else
            append(m_movers[m++]);
    }
    while (s < m_statics.size())
        append(m_statics[s++]);
    while (m < m_movers.size())
        append(m_movers[m++]);
}

void TGScene::Enter()
{
    // A new number tells a Paint still running further up the call stack that this is no longer
    // the showing it began with.
    ++m_shownGeneration;
    Setup();
    CreateObjects();
    if (TGameControl* game = GetGameControl())
        game->AttachObjectTexts();
    const TZorObjRef particles = GetLink(XmlId::SceneParticleSystem);
    m_bHasParticles = !particles.IsEmpty();
    if (m_bHasParticles) {
        // A container with a description text gets its system from the scripts.
        const wxString settings = particles.GetString(XmlId::ParticleContainerSettings);
        m_bScriptParticles = !settings.empty();
        if (m_bScriptParticles) {
            m_pScriptParticles.reset();
            m_pScriptParticles = TakeScriptParticles(settings.ToUTF8(), particles.GetName().c_str());
        } else {
            m_particleSystem.Clear();
            m_particleSystem.Load(particles, GetViewSize().x, GetViewSize().y);
            m_particleClock.Start();
        }
    }
    m_snoopState = 0;
    UpdateRunningAnimations();
    // Comes last because actions start at once: by now objects, texts and particles exist, and the
    // action may itself change the scene.
    RunSceneActions(*this, kExecutionTypeSceneEntered);
}

void TGScene::Leave()
{
    // Counts as a change for a running Paint as well. The objects and characters are not cleared
    // here; they stay until the next CreateObjects or ClearObjects.
    ++m_shownGeneration;
    m_background.ReleaseTexture();
    m_lightMap.Unload();
    RunSceneActions(*this, kExecutionTypeSceneLeft);
    m_particleSystem.Clear();
    m_pScriptParticles.reset();
}

void TGScene::Prepare()
{
    if (!IsVisible())
        return;
    // The loading text names this step only while it runs; whatever was shown before returns.
    const wxString shownBefore = GetLoadingText();
    SetLoadingText(u"Preparing Scene");
    m_background.WaitForPreload(false);
    PrepareSavegames();
    // Uses the draw list as it stands, so UpdateDrawOrder must have run since the objects last
    // changed.
    for (TManagedObject* item : m_drawList)
        MakePicturesReady(item);
    SetLoadingText(shownBefore);
}

void TGScene::Paint()
{
    if (!IsVisible())
        return;
    TPaintControl::SetCurrent(this);
    const auto colour = static_cast<uint32_t>(BrightnessTint(m_fBrightness));
    // -1 means that the scene names no shader set of its own. A script's default takes its place
    // unless that is 0; without either, -1 goes on to the callback and the background.
    int shader = GetInt(XmlId::SceneShaderSet);
    if (shader == -1 && ScriptGraphicsValues().defaultShader != 0)
        shader = ScriptGraphicsValues().defaultShader;
    // The callback may change scenes, which leaves this one or enters it anew: a scene no longer
    // the one it was draws nothing more in this frame.
    const uint64_t shown = m_shownGeneration;
    RunShaderCallback(shader, *this);
    if (shown != m_shownGeneration || !IsVisible())
        return;
    m_background.m_nShader = shader;
    m_background.Draw(1.0f, colour);
    // Keeps retired objects alive until the painting is over. The depth is counted because a paint
    // may run inside another, and only the outermost one deletes. As a destructor it covers every
    // way out of Paint, and swapping the list out first leaves the member empty while objects are
    // being destroyed.
    struct TPaintPass {
        explicit TPaintPass(TGScene& scene) : self(scene) { ++self.m_iPaintDepth; }
        ~TPaintPass()
        {
            if (--self.m_iPaintDepth > 0)
                return;
            std::vector<THObject*> retired;
            retired.swap(self.m_retiredObjects);
            for (THObject* object : retired)
                delete object;
        }
        TPaintPass(const TPaintPass&) = delete;
        TPaintPass& operator=(const TPaintPass&) = delete;
        TGScene& self;
    };
    const TPaintPass pass(*this);
    // Noted once for both loops below. When an item's rendering retires objects, the number
    // differs, and neither loop touches the list again in this frame; the items not yet drawn wait
    // for the next one.
    const uint64_t generation = m_objectsGeneration;
    PaintSavegames(false);
    // By index: a shader callback may change the scene and with it this list.
    for (size_t i = 0; i < m_drawList.size() && generation == m_objectsGeneration; ++i)
        m_drawList[i]->Render();
    PaintSavegames(true);
    if (m_bHasParticles && m_bScriptParticles && m_pScriptParticles) {
        // Drawn in the game's current scene, moved by its scroll position.
        TGSceneControl* scenes = GetGameSceneControl();
        const TPaintControl* current = scenes ? scenes->GetCurrentSceneObject() : nullptr;
        if (!current)
            current = this;
        StepAndDrawScriptParticles(*m_pScriptParticles, -current->GetScrollX(), -current->GetScrollY());
    } else if (m_bHasParticles) {
        StepParticleSystem(m_particleSystem, m_particleClock);
        if (TGraphicsInterface* renderer = GetGraphicsInterface())
            renderer->DrawParticleSystems(m_particleSystem, 0);
    }
    // A second pass over the same list, so overlays lie above all items, the savegames and the
    // particles.
    for (size_t i = 0; i < m_drawList.size() && generation == m_objectsGeneration; ++i)
        m_drawList[i]->RenderOverlay();
}

TManagedObject* TGScene::HitTest(const wxPoint& screenPoint)
{
    if (!IsVisible())
        return nullptr;
    TGameControl* control = GetGameControl();
    const THitFilter filter = control ? control->GetActionText().GetHitFilter() : THitFilter();
    // From screen to scene coordinates: the screen point (100, 50) with scroll (300, 0) and origin
    // (10, 20) becomes (390, 30).
    const wxPoint p = screenPoint + GetScrollPosition() - GetOrigin();
    // From the end of the list, because what was painted last lies on top and has to win.
    for (size_t i = m_drawList.size(); i-- > 0;)
        if (m_drawList[i]->HitTest(p, filter))
            return m_drawList[i];
    return nullptr;
}

TManagedObject* TGScene::FindObject(const TZorObjRef& data) const
{
    if (data.IsEmpty())
        return nullptr;
    const int* index = m_drawIndex.find(data.GetId().GetRaw());
    // The index and the list are separate containers, so the position is checked against the
    // list's present size. Items that are not drawn are not found.
    if (!index || *index < 0 || static_cast<size_t>(*index) >= m_drawList.size())
        return nullptr;
    return m_drawList[static_cast<size_t>(*index)];
}

void TGScene::SetSnoop(bool show, int milliseconds)
{
    // Turning round inside a running fade starts from where it stands and takes the time done.
    const int reversible = show ? 3 : 1;
    // The states are 0 off, 1 fading in, 2 fully on, 3 fading out. Showing is accepted from 0 and
    // 3, hiding from 1 and 2; a request for the direction already taken is ignored and does not
    // restart the fade.
    if (show ? (m_snoopState != 0 && m_snoopState != 3) : (m_snoopState != 1 && m_snoopState != 2))
        return;
    m_fSnoopFrom = show ? 0.0f : 1.0f;
    m_fSnoopTo = show ? 1.0f : 0.0f;
    const int64_t elapsed = m_snoopClock.Time();
    // A fade-in of 1000 ms is turned round after 400 ms by a request to hide in 500 ms: done is
    // 0.4, so the new fade starts at 0.4 and takes 200 ms.
    if (m_snoopState == reversible && elapsed < m_snoopDuration) {
        const float done = static_cast<float>(elapsed) / static_cast<float>(m_snoopDuration);
        m_fSnoopFrom = show ? 1.0f - done : done;
        milliseconds = static_cast<int>(static_cast<float>(milliseconds) * done);
    }
    m_snoopState = show ? 1 : 3;
    m_snoopDuration = milliseconds;
    m_snoopClock.Start();
    // The animations go on when the fade-in starts, but UpdateSnoop takes them off only after the
    // fade-out has ended, so they remain visible while fading.
    if (show)
        for (TManagedObject* item : m_drawList)
            item->ShowSnoopAnimation(true);
}

void TGScene::UpdateSnoop()
{
    // The state moves on one call after the value has reached its target, so the final value is
    // there for one round before the animations are switched off.
    if (m_fSnoop == m_fSnoopTo) {
        if (m_snoopState == 3) {
            for (TManagedObject* item : m_drawList)
                item->ShowSnoopAnimation(false);
            m_snoopState = 0;
        } else if (m_snoopState == 1) {
            m_snoopState = 2;
        }
        return;
    }
    const int64_t elapsed = m_snoopClock.Time();
    // Linear from start to target: from 0.4 to 0 in 200 ms gives 0.3 after 50 ms. A duration of 0
    // goes straight to the target, which also avoids a division by zero.
    if (m_snoopDuration != 0 && elapsed < m_snoopDuration)
        m_fSnoop = static_cast<float>(elapsed) / static_cast<float>(m_snoopDuration) * (m_fSnoopTo - m_fSnoopFrom) +
                   m_fSnoopFrom;
    else
        m_fSnoop = m_fSnoopTo;
}

void TGScene::ApplyBrightness()
{
    const int value = GetInt(XmlId::SceneBrightness);
    const int clamped = std::clamp(value, 0, 100);
    // An out-of-range value is corrected in the row as well: 130 becomes 100 and gives 1.0. A
    // further call then finds it in range and writes nothing.
    if (clamped != value)
        SetInt(XmlId::SceneBrightness, clamped, eWriteSilent);
    m_fBrightness = static_cast<float>(clamped) / 100.0f;
}

void TGScene::LoadLightMap()
{
    // Starting from an empty map makes every early return below end in the same state: no pixels,
    // and GetLightColor falling back to the brightness alone.
    m_lightMap.Unload();
    m_fLightMapScaleX = m_fLightMapScaleY = 0.0f;
    const wxString path = GetPath(XmlId::SceneLightMap);
    if (path.empty())
        return;
    if (IsRefusedPicturePath(path)) {
        LogAt(eLogError, u"Light map '%s' refused: absolute or leaving the game's folders", path);
        return;
    }
    // The pixels are read for every character's colour while the scene is shown, so they live on
    // the heap rather than in the renderer's decoding block, which later pictures reuse.
    m_lightMap.SetPath(TUTF8String(path));
    // The background's size is a divisor below, so a scene without a loaded background gets no
    // light map.
    if (!m_lightMap.LoadFromFile() || !m_lightMap.GetData() || m_background.GetWidth() <= 0 ||
        m_background.GetHeight() <= 0) {
        m_lightMap.Unload();
        return;
    }
    // Turns scene coordinates into map coordinates: a map 200 pixels wide on a background 800 wide
    // gives 0.25, so a small map can cover a large scene.
    m_fLightMapScaleX = static_cast<float>(m_lightMap.GetBufferWidth()) / static_cast<float>(m_background.GetWidth());
    m_fLightMapScaleY = static_cast<float>(m_lightMap.GetBufferHeight()) / static_cast<float>(m_background.GetHeight());
}

uint32_t TGScene::GetLightColor(const TZorObjRef& character, const wxPoint& scenePoint) const
{
    // Without a map every character gets the same grey: the lowest byte of the brightness tint,
    // repeated for all three channels with full alpha.
    if (!m_lightMap.GetData()) {
        const uint32_t v = static_cast<uint32_t>(BrightnessTint(m_fBrightness)) & 0xFFu;
        return v | v << 8 | v << 16 | 0xFF000000u;
    }
    // A place at the int range's end, scaled up, lies past it: saturated before the edge is taken.
    const int x = std::clamp(TruncateToInt(static_cast<double>(scenePoint.x) * m_fLightMapScaleX), 0,
                             m_lightMap.GetBufferWidth() - 1);
    // With a scale of 0.25 and a map 200 high, y 500 reads row 125, y -20 reads row 0 and y 900
    // reads row 199: places off the map take the colour of its nearest edge.
    const int y = std::clamp(TruncateToInt(static_cast<double>(scenePoint.y) * m_fLightMapScaleY), 0,
                             m_lightMap.GetBufferHeight() - 1);
    const uint32_t colour = m_lightMap.GetColourAt(wxPoint(x, y), m_fBrightness);
    const std::string& hook = ScriptGraphicsValues().lightmapCallback;
    if (hook.empty())
        return colour;
    std::vector<double> adjusted;
    // The script sees each channel as 0..1, lowest byte first, and the results are packed in that
    // same order below.
    const std::vector<double> channels = {static_cast<double>(colour & 0xFF) / 255.0,
                                          static_cast<double>((colour >> 8) & 0xFF) / 255.0,
                                          static_cast<double>((colour >> 16) & 0xFF) / 255.0};
    // When the hook yields no numbers, the map's colour stands unchanged.
    if (!CallLuaHookForNumbers(hook.c_str(), character, channels, 3, adjusted))
        return colour;
    // A channel a script pushes past 0..1 stays at its end: a light a little too bright must not
    // wrap round to a dark one.
    const auto byte = [](double value) {
        // NaN is sorted out first because clamp would let it through, and converting it to an
        // integer is undefined. 1.2 gives 306 and stays at 255; 0.5 gives 127.5 and is cut to 127.
        const double scaled = std::isnan(value) ? 0.0 : std::clamp(value * 255.0, 0.0, 255.0);
        return static_cast<uint32_t>(scaled);
    };
    return byte(adjusted[0]) | byte(adjusted[1]) << 8 | byte(adjusted[2]) << 16;
}

// ---------------------------------------------------------------------------
// THScene

THScene::~THScene()
{
    // The handler is registered with this object's address, so it has to be removed before the
    // object goes.
    Detach();
}

void THScene::Attach(const TZorObjRef& data)
{
    // Detaching comes first, while the reference still names the old row; after Assign the handler
    // could no longer be removed from it. Empty data leaves the scene without a handler.
    Detach();
    Assign(data.GetPtr());
    if (!IsEmpty())
        AddEventHandler(this, 1);
}

void THScene::Detach()
{
    // Only the handler goes; the reference to the row stays, so the scene can still be read after
    // this.
    if (!IsEmpty())
        RemoveEventHandler(this);
}

void THScene::HandleEvent(int kind, int fieldId, TGloamcrestObject* linked)
{
    (void)kind, (void)linked;
    // Setup reads these fields once on entry; the cases here bring later changes into effect while
    // the scene is attached. What kind of change it was makes no difference, since each case reads
    // the field anew.
    switch (fieldId) {
    case XmlId::SceneScrollOnEdges:
        SetScrollOnEdges(GetBool(XmlId::SceneScrollOnEdges));
        break;
    case XmlId::SceneScrollableArea:
        SetScrollRect(GetRect(XmlId::SceneScrollableArea), GetWidth(), GetHeight());
        break;
    case XmlId::SceneBrightness:
        ApplyBrightness();
        break;
    case XmlId::SceneLightMap:
        LoadLightMap();
        break;
    case XmlId::SceneBackgroundMusic:
        // Without sound the change has no effect here. A fade still running is cancelled before
        // the new music starts, and the new fade begins only once that music is playing.
        if (TSoundInterface* sound = GetSoundInterface()) {
            // The new music comes in over three seconds; the other sounds play on.
            sound->CancelFade();
            sound->PlaySound(GetSceneMusic(*this), GetInt(XmlId::SceneMusicVolume),
                             GetInt(XmlId::SceneMusicBalance), true, 0, true, 0);
            sound->StartFade(eFadeToNew, 3000, false);
        }
        break;
    case XmlId::SceneMusicVolume:
    case XmlId::SceneMusicBalance:
        // Adjusts the sound under the name it was started with, so the music is not restarted for
        // a new volume or balance.
        if (TSoundInterface* sound = GetSoundInterface())
            sound->SetSoundProperties(GetSceneMusic(*this), GetInt(XmlId::SceneMusicVolume),
                                      GetInt(XmlId::SceneMusicBalance), 0, false, 0);
        break;
    case XmlId::SceneCurrentWaySystem: {
        // The characters standing on the way system's own scene walk on it from now on.
        const TZorObjRef waySystem = GetLink(XmlId::SceneCurrentWaySystem);
        // The owner is the way system's parent scene, which need not be this one; characters
        // standing elsewhere keep their way system. An empty link has no owner and changes nobody.
        const TZorObjRef owner = waySystem.GetParent();
        TGameControl* control = GetGameControl();
        if (control && !owner.IsEmpty())
            for (TGCharacter* character : control->GetCharacters())
                if (character->GetLink(XmlId::CharacterScene) == owner)
                    character->SetWaySystem(waySystem, true);
        break;
    }
    default:
        break;
    }
}
