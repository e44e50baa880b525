#pragma once
// The run-time scene: one Scenes row while it is shown. It makes one scene object per
// SceneObjects row (in reverse order, so the first row is painted above the other static
// objects), gathers the characters standing on it, keeps the draw list in paint order (rebuilt
// every update: only the moving items are sorted, the static objects merged in one pass), paints
// background, draw list, particles and snoop overlays, and finds the object under the mouse from
// the front. The scene control keeps two of them and alternates. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/stopwatch.h"
#include "datastruct/eventhandler.h"
#include "datastruct/idhashmap.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "qjcommon/sceneParticles.h"
#include "qjtables/rowWrappers.h"

class TGCharacter;
class TManagedObject;
class THObject;
class TMSavegame;
class TMSavegameArea;
class TParticles;

/// Steps a built-in particle system by the 25 ms rule: after at least 25 ms one step, then one
/// more per further full 25 ms beyond it; the rest counts towards the next call.
void StepParticleSystem(TParticleSystem& system, TStopWatch& clock);

/// The scene's SceneBackgroundMusic, or empty (logged) when the path leaves the game's folder (a
/// savegame may have set it).
wxString GetSceneMusic(const TZorObjRef& scene);

class TGScene : public TPaintControl, public TTScene
{
  public:
    TGScene();
    ~TGScene() override;

    // Life, in the order the scene control calls it.
    /// Places the character (Characters row) on targetScene at point, or at the first object's
    /// position when point is (0, 0) or (-1, -1) and that position is strictly positive.
    void PlaceCharacter(const TZorObjRef& character, const wxPoint& point, int direction,
                        const TZorObjRef& targetScene);
    void Enter();
    void Leave();
    /// Prepare after entering.
    void Preload() { Prepare(); }

    /// Background, brightness, view and scroll area, menu pause and resume, pending scroll.
    void Setup();
    /// One object per SceneObjects row in reverse order, then the characters and the draw order.
    void CreateObjects();
    /// Deletes the objects (those a menu keeps only leave the list) and clears the draw list.
    void ClearObjects();
    /// m_characters from the game's characters whose CharacterScene is this scene.
    void RefreshCharacters();
    /// Before the game's characters are deleted: the scene lists and draws only its objects.
    void ForgetCharacters();
    void UpdateDrawOrder();
    /// Takes the objects whose rows a script deleted out of the lists; they are deleted after the
    /// paint pass that may walk them. Called by the frame's update, where no object's own code runs.
    void DropDeletedObjects();

    void Prepare() override;
    void Paint() override;
    /// The frontmost draw-list item hit at a screen point, or null.
    TManagedObject* HitTest(const wxPoint& screenPoint);
    /// The draw-list item of the row, or null.
    TManagedObject* FindObject(const TZorObjRef& data) const;

    bool IsMenu() const;
    const std::vector<TGCharacter*>& GetCharacters() const { return m_characters; }
    const std::vector<THObject*>& GetObjects() const { return m_objects; }
    const std::vector<TManagedObject*>& GetDrawList() const { return m_drawList; }
    float GetBrightness() const { return m_fBrightness; }
    float GetSnoopValue() const { return m_fSnoop; }
    TPictureIO& GetBackground() { return m_background; }
    TGParticleSystem& GetParticleSystem() { return m_particleSystem; }
    TStopWatch& GetParticleClock() { return m_particleClock; }
    /// The particle system a script description made for the scene, or null.
    TParticles* GetScriptParticles() const { return m_pScriptParticles.get(); }

    /// Puts the character at the object: on the object's own scene only its position (and the
    /// direction unless -1) changes; otherwise it moves there at ObjectPosition + ObjectOffset.
    /// Nothing for an empty object.
    void SetCharacterToObject(const TZorObjRef& character, const TZorObjRef& object, int direction);
    /// Puts the character on the scene at the point; an empty scene or its own only moves it.
    void MoveCharacterToScene(const TZorObjRef& character, const TZorObjRef& scene, const wxPoint& point);

    /// The snoop fade (SHOW_SNOOP_ANIMATIONS): show or hide over ms.
    void SetSnoop(bool show, int milliseconds);
    void UpdateSnoop();
    int GetSnoopState() const { return m_snoopState; }

    /// SceneBrightness clamped to 0..100 (stored back silently) becomes the factor.
    void ApplyBrightness();

    /// Loads SceneLightMap with its pixels kept (unloads it when empty, absolute, with a ".."
    /// part or unreadable) and its scale to the background.
    void LoadLightMap();
    /// Colour (0x00BBGGRR with alpha byte) for a character standing at a scene point: the light
    /// map's pixel there scaled by the brightness, else the brightness grey at alpha 255.
    uint32_t GetLightColor(const TZorObjRef& character, const wxPoint& scenePoint) const;
    const TPictureIO& GetLightMap() const { return m_lightMap; }

    // Savegame slots of a menu scene (sceneSavegames.cpp).
    /// One slot per listed savegame number, the first index stepped so the last page is full.
    void CreateSavegameSlots();
    /// The slots from the first index on are active, the others inactive.
    void UpdateSavegameSlots();
    /// SCROLL_SAVEGAMES: the first index moves by the scene's scroll step.
    void ScrollSavegames(bool up);
    /// Selects the slot shown in the area containing the scene point; nothing outside the areas.
    void SelectSavegameAt(const wxPoint& scenePoint);
    /// The slot shown in the area containing the scene point, or null.
    TMSavegame* GetSavegameAt(const wxPoint& scenePoint);
    /// The selected slot; past the last one a new slot (the next number) with create, else null.
    TMSavegame* GetSavegameSlot(bool create);
    /// Deletes the selected slot object (not its file) and clears the selection.
    void DeleteSelectedSavegame();
    const std::vector<TMSavegame*>& GetSavegames() const { return m_savegames; }
    const std::vector<TMSavegameArea*>& GetSavegameAreas() const { return m_savegameAreas; }
    int GetSelectedSavegame() const { return m_selectedSavegame; }
    int GetFirstSavegame() const { return m_firstSavegame; }

  protected:
    /// Every visible slot takes its area's rectangle (Prepare).
    void PrepareSavegames();
    /// Every visible slot takes its area's rectangle, then draws its thumbnail or, with names,
    /// its name.
    void PaintSavegames(bool names);
    /// Deletes the slots and their areas.
    void ClearSavegames();
    /// The slot index shown in the area containing the scene point (maybe past the last slot),
    /// or -1 outside the areas.
    int SavegameIndexAt(const wxPoint& scenePoint) const;

    float m_fBrightness = 1.0f;
    TPictureIO m_background;
    TPictureIO m_lightMap;
    float m_fLightMapScaleX = 0.0f;
    float m_fLightMapScaleY = 0.0f;
    bool m_bHasParticles = false;
    bool m_bScriptParticles = false;
    TGParticleSystem m_particleSystem;
    std::unique_ptr<TParticles> m_pScriptParticles;
    TStopWatch m_particleClock;
    std::vector<THObject*> m_objects;
    std::vector<TGCharacter*> m_characters;
    std::vector<TManagedObject*> m_drawList;
    IdHashMap m_drawIndex{128};
    int m_snoopState = 0;
    int m_snoopDuration = 0;
    TStopWatch m_snoopClock;
    float m_fSnoop = 0.0f;
    float m_fSnoopFrom = 0.0f;
    float m_fSnoopTo = 0.0f;
    std::vector<TMSavegame*> m_savegames;
    std::vector<TMSavegameArea*> m_savegameAreas;
    int m_savegamePictureWidth = 0;
    int m_savegamePictureHeight = 0;
    int m_selectedSavegame = -1;
    int m_firstSavegame = 0;

  private:
    /// The character leaves its scene for targetScene; this scene's characters follow when it
    /// is either one, and the item in hand is dropped.
    void MoveToOtherScene(const TZorObjRef& character, const TZorObjRef& targetScene, const wxPoint& point,
                          int direction);

    std::vector<TManagedObject*> m_movers;
    std::vector<TManagedObject*> m_statics;
    /// Paint passes in progress: a script run by one (a shader callback) may change scenes, and
    /// the objects it clears meanwhile are deleted when the outermost pass ends.
    int m_iPaintDepth = 0;
    /// Objects taken out of m_objects: deleted, or kept until the paint pass ends (those a menu
    /// keeps are not deleted).
    void RetireObjects(const std::vector<THObject*>& objects);
    std::vector<THObject*> m_retiredObjects;
    /// Moves whenever the objects are cleared: a pass stops walking a draw list it outlived.
    uint64_t m_objectsGeneration = 0;
    /// Moves whenever the scene is entered or left: a paint stops when its scene's shader callback
    /// changed scenes.
    uint64_t m_shownGeneration = 0;
};

/// The scene with its field handler on its row.
class THScene final : public TGScene, public TEventHandlerInterface
{
  public:
    THScene() = default;
    ~THScene() override;
    /// Binds the scene to the row and registers the handler (once).
    void Attach(const TZorObjRef& data);
    void Detach();
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
};
