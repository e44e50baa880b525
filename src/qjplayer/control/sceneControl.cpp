#include "qjplayer/control/sceneControl.h"

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/sound.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/savegame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// Sound fade kinds of the scene changes.
constexpr int kFadeIn = 1;
constexpr int kFadeOut = 2;
constexpr int kFadeToNew = 4;

void SetCursorShown(bool shown)
{
    if (TGameControl* control = GetGameControl())
        if (TCursorControl* cursor = control->GetCursorControl())
            cursor->SetVisible(shown);
}

} // namespace

TGSceneControl* GetGameSceneControl()
{
    TGameControl* control = GetGameControl();
    return control ? dynamic_cast<TGSceneControl*>(&control->GetSceneControl()) : nullptr;
}

TGSceneControl::TGSceneControl() : m_pCurrent(std::make_unique<THScene>()), m_pPrevious(std::make_unique<THScene>())
{
}

TGSceneControl::~TGSceneControl()
{
    m_pPrevious.reset();
    m_pCurrent.reset();
}

bool TGSceneControl::IsPreviousSceneMenu() const
{
    return !m_pPrevious->IsEmpty() && m_pPrevious->IsMenu();
}

void TGSceneControl::SetCurrentSceneObject(const TZorObjRef& scene)
{
    m_pCurrent->Assign(scene.GetPtr());
}

TZorObjRef TGSceneControl::GetCurrentSceneRow() const
{
    return *m_pCurrent;
}

void TGSceneControl::GetSceneState(TZorObjRef& scene, wxPoint& point)
{
    scene = m_lastGameScene;
    THScene* drawn = GetDrawnScene();
    point = !drawn->IsEmpty() && drawn->IsMenu() ? m_rememberedScroll : drawn->GetScrollPosition();
}

bool TGSceneControl::SetScene(bool withTransition, const TZorObjRef& scene, const TZorObjRef& character,
                              const wxPoint& position, int direction, bool keepOwnMusic)
{
    if (scene.IsEmpty())
        return false;
    if (scene.GetId().GetTable() != eScenes) {
        // A link may name any row (an item's owner is the game row, a script links what it
        // likes): shown as a scene it would read scene fields it does not have, and the game
        // would show nothing from then on.
        LogAt(eLogError, u"'%s' (id: %d) is not a scene: the scene shown stays.", scene.GetName().ToString(),
              scene.GetId().GetNumber());
        return false;
    }
    if (m_bChanging) {
        // The game updates in the frames of a change's transition. A second change inside it
        // would swap the scene objects under the first, and a scene would be entered without
        // the one before it ever being left.
        LogAt(eLogError, u"Scene '%s' was not shown because scene is currently faded.", scene.GetName().ToString());
        return false;
    }
    const TZorObjRef game = GameRow();
    const int effect = game.GetInt(XmlId::GameFadeEffect) < 0 ? 0 : game.GetInt(XmlId::GameFadeEffect);
    const int delay = game.GetInt(XmlId::GameFadeDelay);
    const int half = delay / 2;
    TSoundInterface* sound = GetSoundInterface();

    m_bChanging = true;
    SetCursorShown(false);
    if (!keepOwnMusic && scene.GetBool(XmlId::SceneContinueMusic)) {
        const wxString music = m_pCurrent->GetPath(XmlId::SceneBackgroundMusic);
        if (scene.GetPath(XmlId::SceneBackgroundMusic) != music)
            scene.SetPath(XmlId::SceneBackgroundMusic, music, eWriteSilent);
    }
    if (sound)
        sound->KeepMusic(scene.GetPath(XmlId::SceneBackgroundMusic));
    const bool currentIsMenu = !m_pCurrent->IsEmpty() && m_pCurrent->IsMenu();
    if (!currentIsMenu && scene.GetBool(XmlId::SceneIsMenu))
        if (TGraphicsInterface* renderer = GetGraphicsInterface())
            renderer->CaptureScreen(false);

    // The renderer runs the effects with its own frames, painting the game as it goes.
    auto transition = [&](int kind, int duration) {
        if (TGraphicsInterface* renderer = GetGraphicsInterface())
            renderer->RunTransition(kind, duration, nullptr, nullptr, sound, GetGameControl());
    };
    // Fade out.
    if (withTransition && effect != 0) {
        if (sound)
            sound->CancelFade();
        switch (effect) {
        case 2:
            if (sound)
                sound->StartFade(kFadeOut, delay, true);
            transition(2, delay);
            break;
        case 3:
        case 7:
            if (sound)
                sound->StartFade(kFadeOut, half, true);
            transition(effect == 3 ? 2 : 8, half);
            break;
        case 1:
            break;
        default:
            m_bSplitDrawing = true;
            break;
        }
    }

    std::swap(m_pCurrent, m_pPrevious);
    m_pCurrent->Attach(scene);
    game.AddLink(XmlId::GameCurrentScene, scene, true);
    if (!character.IsEmpty())
        m_pCurrent->PlaceCharacter(character, position, direction, scene);
    if (!m_bSplitDrawing) {
        m_pPrevious->Detach();
        m_pPrevious->Leave();
    } else {
        m_pCurrent->RefreshCharacters();
        m_pCurrent->UpdateDrawOrder();
    }
    m_pCurrent->Enter();
    m_pCurrent->Preload();

    if (sound) {
        sound->CancelFade();
        TZorObjList busses;
        scene.GetLinks(XmlId::SceneAudioBusses, 0, busses);
        std::vector<TZorObjRef> audioObjects;
        for (TGloamcrestObject* entry : busses)
            audioObjects.emplace_back(entry);
        sound->PlayBusSound(audioObjects);
        const wxString music = GetSceneMusic(scene);
        if (!wxFileName(music).GetName().IsEmpty()) {
            sound->PlaySound(music, scene.GetInt(XmlId::SceneMusicVolume), scene.GetInt(XmlId::SceneMusicBalance),
                             true, 0, effect != 2, 0);
        } else if (!sound->GetMusicPath().IsEmpty()) {
            if (effect == 2)
                sound->StopSound(sound->GetMusicPath());
            else
                sound->FadeOutSound(sound->GetMusicPath());
        }
        // Fade in, with or without transition.
        switch (effect) {
        case 2:
            break;
        case 3:
        case 7:
            sound->StartFade(kFadeIn, half, true);
            break;
        case 5:
        case 6:
            sound->StartFade(kFadeToNew, delay, true);
            break;
        default:
            sound->StartFade(effect, delay, true);
            break;
        }
    }
    if (withTransition && effect != 0 && effect != 2) {
        if (effect == 3 || effect == 7)
            transition(effect == 3 ? 1 : 9, half);
        else
            transition(effect, delay);
    }
    if (m_bSplitDrawing) {
        m_pPrevious->Leave();
        m_pPrevious->Detach();
        m_bSplitDrawing = false;
    }
    if (sound)
        sound->CancelFade();
    // A spoken line keeps the cursor hidden as the hide flag does: the game row's handler, which
    // hides it for the line, does nothing while a change runs, and a load during a line enters
    // its scene while the line runs. A menu holds the line and is clicked: its cursor shows.
    if (TGameControl::CursorShownBy(game) ||
        (!game.GetBool(XmlId::GameHideCursor) && GetCurrentSceneRow().GetBool(XmlId::SceneIsMenu)))
        SetCursorShown(true);
    m_bChanging = false;
    if (TGameControl* control = GetGameControl())
        control->DropPendingMouseCode();
    return true;
}

void TGSceneControl::ChangeScene(const TZorObjRef& scene, bool withTransition, bool keepOwnMusic)
{
    if (scene.IsEmpty())
        return;
    if (!SetScene(withTransition, scene, TZorObjRef(), wxPoint(0, 0), -1, keepOwnMusic))
        return;
    if (TGameControl* control = GetGameControl())
        control->ScrollToCharacter(GameRow().GetLink(XmlId::GameScrollCharacter));
}

void TGSceneControl::ChangeSceneToObject(const TZorObjRef& character, const TZorObjRef& object, bool withTransition,
                                         int direction)
{
    const TZorObjRef scene = object.GetParent();
    if (scene.IsEmpty())
        return;
    if (direction == -1) {
        // Turned in a wide type: a direction near the int range's end comes from scripts too.
        const int64_t facing = object.GetInt(XmlId::ObjectDirection);
        direction = static_cast<int>(facing + 180 < 360 ? facing + 180 : facing - 180);
    }
    const TZorObjRef who = character.IsEmpty() ? GameRow().GetLink(XmlId::GameCurrentCharacter) : character;
    if (!SetScene(withTransition, scene, who, object.GetPoint(XmlId::ObjectPosition), direction, false))
        return;
    if (TGameControl* control = GetGameControl())
        control->ScrollToCharacter(GameRow().GetLink(XmlId::GameScrollCharacter));
}

void TGSceneControl::ChangeSceneWithCharacter(const TZorObjRef& character, const TZorObjRef& scene,
                                              bool withTransition, const wxPoint& position, int direction)
{
    if (scene.IsEmpty())
        return;
    const TZorObjRef who = character.IsEmpty() ? GameRow().GetLink(XmlId::GameCurrentCharacter) : character;
    if (!SetScene(withTransition, scene, who, position, direction, false))
        return;
    if (TGameControl* control = GetGameControl())
        control->ScrollToCharacter(GameRow().GetLink(XmlId::GameScrollCharacter));
}

void TGSceneControl::PaintScenes()
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (m_bSplitDrawing && renderer) {
        renderer->BeginDraw(false, 1);
        m_bDrawingPrevious = true;
        m_pPrevious->Paint();
        m_bDrawingPrevious = false;
        renderer->BeginDraw(false, 2);
    }
    m_pCurrent->Paint();
    if (m_bSplitDrawing && renderer)
        renderer->BeginDraw(false, 0);
}
