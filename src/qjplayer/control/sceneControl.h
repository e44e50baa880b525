#pragma once
// The scene switcher of the running game: two scene objects, the current and the previous one,
// swapped at every change so that a transition can paint both. A change hides the cursor,
// carries or changes the background music, captures the screen when a menu is entered, fades
// sound (and, once the renderer has them, transitions) by the game's effect, enters the new
// scene, places a character and shows the cursor again. It also keeps the positions a savegame
// and the menus need: the pending scroll position of the next scene, the one remembered when a
// menu is entered, and the last game scene. Main thread.

#include <memory>

#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/sceneGame.h"

class TGSceneControl : public TSceneControl
{
  public:
    TGSceneControl();
    ~TGSceneControl() override;

    /// The change itself: music, capture, fades, swap, placing, entering. False, changing
    /// nothing, for a row that is not a scene and while another change runs.
    bool SetScene(bool withTransition, const TZorObjRef& scene, const TZorObjRef& character,
                  const wxPoint& position, int direction, bool keepOwnMusic);
    /// SetScene without a character, then the view scrolls to the game's scroll character.
    void ChangeScene(const TZorObjRef& scene, bool withTransition, bool keepOwnMusic) override;
    /// To the object's scene at ObjectPosition; direction -1 faces away from ObjectDirection.
    void ChangeSceneToObject(const TZorObjRef& character, const TZorObjRef& object, bool withTransition,
                             int direction) override;
    void ChangeSceneWithCharacter(const TZorObjRef& character, const TZorObjRef& scene, bool withTransition,
                                  const wxPoint& position, int direction);
    void ChangeSceneToPosition(const TZorObjRef& character, const TZorObjRef& scene, bool withTransition,
                               const wxPoint& point, int direction) override
    {
        ChangeSceneWithCharacter(character, scene, withTransition, point, direction);
    }

    bool IsChangingScene() const override { return m_bChanging; }
    TPaintControl* GetCurrentScene() override { return m_pCurrent.get(); }
    THScene* GetCurrentSceneObject() { return m_pCurrent.get(); }
    THScene* GetPreviousSceneObject() { return m_pPrevious.get(); }
    /// The previous scene while it is being painted, else the current one.
    THScene* GetDrawnScene() { return m_bDrawingPrevious ? m_pPrevious.get() : m_pCurrent.get(); }
    bool IsPreviousSceneMenu() const;
    void SetCurrentSceneObject(const TZorObjRef& scene) override;
    TZorObjRef GetCurrentSceneRow() const override;
    void SetStoredScrollPosition(const wxPoint& point) override { m_pendingScroll = point; }
    /// The last game scene and, for a menu, the scroll position remembered on entering it (else
    /// the drawn scene's).
    void GetSceneState(TZorObjRef& scene, wxPoint& point);
    void Paint() override { PaintScenes(); }
    void PaintScenes();

    // What the scenes' set-up reads and writes.
    const wxPoint& GetPendingScroll() const { return m_pendingScroll; }
    void SetPendingScroll(const wxPoint& point) { m_pendingScroll = point; }
    const wxPoint& GetRememberedScroll() const { return m_rememberedScroll; }
    void SetRememberedScroll(const wxPoint& point) { m_rememberedScroll = point; }
    const TZorObjRef& GetLastGameScene() const { return m_lastGameScene; }
    void SetLastGameScene(const TZorObjRef& scene) { m_lastGameScene = scene; }

  private:
    wxPoint m_pendingScroll{-1, -1};
    TZorObjRef m_lastGameScene;
    wxPoint m_rememberedScroll{0, 0};
    bool m_bChanging = false;
    bool m_bSplitDrawing = false;
    bool m_bDrawingPrevious = false;
    std::unique_ptr<THScene> m_pCurrent;
    std::unique_ptr<THScene> m_pPrevious;
};

/// The game control's scene control when it is the game's own kind, else null.
TGSceneControl* GetGameSceneControl();
