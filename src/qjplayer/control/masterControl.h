#pragma once
// The master control: the root of the application-control objects and the base
// of the game control. It owns the sound system and the controls the paint
// needs (cursor, loading screen, font manager), answers the application's
// signals, paints one frame in a fixed order, hands every mouse code to the Lua
// mouse handlers and then to the game control, keeps the lists of Lua event
// handlers, scrolls at the window edges and shakes the view in an earthquake.
// What makes a game run (update, texts, dialogs, mouse reactions) is the game
// control's.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"
#include "datastruct/events.h"
#include "datastruct/zorobjref.h"
#include "gameclients/gameClientSDK.h"
#include "graphicslib/paintControl.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/control/moviePlayer.h"
#include "qjplayer/runtime/hitFilter.h"

class TCursorControl;
class TFontInterface;
class TPictureIO;
struct TLoadingScreenDescription;
class TGloamcrestGame;
class TLoadingControl;
class TManagedObject;
class TSceneControl;
class TSoundInterface;

/// The action-text tracker as the actions ask it: the object under the cursor or last chosen.
class TActionText
{
  public:
    virtual ~TActionText() = default;
    /// The data row of the current object, or the project's empty object when none.
    virtual TZorObjRef GetCurrentObjectData() const = 0;
    /// The text shown beside the cursor (command, object, item).
    virtual wxString GetText() { return {}; }
    /// What a click in the scene may hit under the active command; without one, objects only.
    virtual THitFilter GetHitFilter() const { return {}; }
    /// A managed object's row goes: the tracker drops it as current or saved object.
    virtual void ObjectDeleted(const TZorObjRef& object) { (void)object; }
    /// Records the interaction for the walker's arrival: the active command, the used item
    /// and the event kind into the game row.
    virtual void RecordDestinationInteraction(int kind) { (void)kind; }
    /// Executes the recorded interaction on the managed object of the row (a scene object or
    /// a character).
    virtual void ExecuteDestinationInteraction(const TZorObjRef& object) { (void)object; }
    /// Remembers the current object as the saved one and writes GameSavedObject silently.
    virtual void SaveObject() {}
    /// The saved object becomes the current one again (the old one gets its leave event).
    virtual void RestoreSavedObject() {}
    /// The saved object becomes this managed object, or none.
    virtual void SetSavedObject(TManagedObject* object) { (void)object; }
    /// The item in hand is let go: GameUsedItem and GameUsedItemPicked are cleared and the item
    /// leaves the cursor.
    virtual void DropUsedItem() {}
};

/// The owned services the master control is made with; any may be null (none of that kind).
struct TMasterControlParts {
    std::unique_ptr<TCursorControl> m_pCursorControl;
    std::unique_ptr<TLoadingControl> m_pLoadingControl;
    std::unique_ptr<TSoundInterface> m_pSoundInterface;
    std::unique_ptr<TFontInterface> m_pFontManager;
    /// The gamepad manager and the store clients; made by the master control when not given.
    std::unique_ptr<TGameController> m_pGameController;
    std::unique_ptr<TGameClientSDK> m_pGameClientSDK;
    /// The movie player; without one no movie plays.
    std::unique_ptr<TMoviePlayer> m_pMoviePlayer;
};

/// One shown run-time interface: the control that paints it and its Interfaces row.
struct TShownInterface {
    TPaintControl* m_pControl = nullptr;
    TZorObjRef m_row;
};

/// A Lua mouse-event handler: the function's name and the mouse codes it takes.
struct TMouseEventHandler {
    wxString m_name;
    std::vector<int32_t> m_codes;
};

/// One pass over a list of Lua event handlers that the handlers themselves may change: registering
/// (appended), removing, or removing and registering again (moved to the end; the only way to change
/// a mouse handler's codes). After each call the pass goes on with the first entry of the list as it
/// is then whose name this pass has not called yet: every name is called at most once, handlers
/// added during the pass run in it, one removed before its turn does not, and a list that names a
/// handler twice still ends. nameOf(entry) gives an entry's name; call gets a copy of the entry (the
/// list may change under it) and returns true when it used the event up, which ends the pass.
/// Returns whether a call did.
template <class T, class NameOf, class Call>
bool CallEachHandlerOnce(const std::vector<T>& live, const NameOf& nameOf, const Call& call)
{
    using TName = std::decay_t<decltype(nameOf(std::declval<const T&>()))>;
    std::vector<TName> called;
    const auto notCalled = [&](const T& entry) {
        return std::find(called.begin(), called.end(), nameOf(entry)) == called.end();
    };
    for (;;) {
        const auto next = std::find_if(live.begin(), live.end(), notCalled);
        if (next == live.end())
            return false;
        const T entry = *next;
        called.push_back(nameOf(entry));
        if (call(entry))
            return true;
    }
}

/// The name of a handler kept as its name alone.
template <class T> const T& HandlerName(const T& name)
{
    return name;
}

/// The messages the master control answers besides loading progress.
enum eMasterSignal : int {
    eSignalUpdateFrame = 0x1011,
    eSignalPaintInterfaces = 0x2001,
    eSignalPaintFrame = 0x2002,
};

class TMasterControl : public TSignalSlot, public TPaintControl
{
  public:
    explicit TMasterControl(TMasterControlParts parts = {});
    /// Deletes cursor, loading screen, font manager, then the sound system (joining its thread).
    ~TMasterControl() override;
    TMasterControl(const TMasterControl&) = delete;
    TMasterControl& operator=(const TMasterControl&) = delete;

    /// Reply code 0; 256 loading progress, 0x1011 update, 0x2001 paint interfaces, 0x2002 paint the
    /// frame into the caller's frame; any other code asserts.
    void HandleSignal(const TSignal& message, TSignal& reply) override;

    /// The game control's per-frame update.
    virtual void Update() = 0;
    /// Paints the dialog area; true when a dialog is open.
    virtual bool PaintDialog() = 0;
    /// Paints the shown texts; true when the current text is active and was drawn.
    virtual bool PaintTexts() = 0;
    virtual void PaintConsole() = 0;
    virtual void PaintSceneDebug() = 0;
    virtual void MouseMove(const wxPoint& position, int mode) = 0;
    virtual void MouseClick(const wxPoint& position, int code) = 0;
    virtual void MouseHold(const wxPoint& position) = 0;
    /// The loaded game (borrowed), or null before one is loaded.
    virtual TGloamcrestGame* GetGame() const = 0;
    /// The action-text tracker.
    virtual TActionText& GetActionText() = 0;

    /// Paints one frame; full takes the paint mutex and begins, composes and presents the frame,
    /// otherwise it paints into a frame the caller began (and holds the mutex for).
    void PaintFrame(bool full);
    /// Paints the shown interfaces from the last to the first.
    void PaintInterfaces();
    /// The Lua mouse handlers for code, then the stored position, then the game control.
    void DispatchMouseEvent(int code, const wxPoint& position);

    /// Appends unless the name is listed (then the listed codes stay).
    void AddMouseEventHandler(const wxString& name, const std::vector<int32_t>& codes);
    void AddKeyEventHandler(const wxString& name);
    void AddEngineEventHandler(const wxString& name);
    /// Remove the first entry of that name; true when one was removed.
    bool RemoveMouseEventHandler(const wxString& name);
    bool RemoveKeyEventHandler(const wxString& name);
    bool RemoveEngineEventHandler(const wxString& name);
    const std::vector<TMouseEventHandler>& GetMouseEventHandlers() const { return m_mouseHandlers; }
    const std::vector<wxString>& GetKeyEventHandlers() const { return m_keyHandlers; }
    const std::vector<std::string>& GetEngineEventHandlers() const { return m_engineHandlers; }

    /// One edge-scrolling step of the current scene (from the game control's update).
    void UpdateEdgeScrolling();
    /// Starts (or restarts) the earthquake: force in pixels, interval in ms (<= 0 gives 1).
    void StartQuake(int force, int interval);
    void StopQuake() { m_bQuakeActive = false; }
    bool IsQuakeActive() const { return m_bQuakeActive; }
    int GetQuakeForce() const { return m_iQuakeForce; }
    int GetQuakeInterval() const { return m_iQuakeInterval; }
    const wxPoint& GetQuakeOffset() const { return m_quakeOffset; }

    /// True from the start of a movie until the movie player reports its end.
    virtual bool IsMoviePlaying() const { return m_bMoviePlaying; }
    /// Sets the quit request; the main loop ends after the frame.
    virtual void RequestQuit() { m_bQuitRequested = true; }
    bool IsQuitRequested() const { return m_bQuitRequested; }
    void DropPendingMouseCode() { m_bDropPendingMouseCode = true; }
    /// The flag, cleared.
    bool TakeDropPendingMouseCode();
    void SetVideosEnabled(bool enabled) { m_bVideosEnabled = enabled; }
    bool AreVideosEnabled() const { return m_bVideosEnabled; }
    const wxPoint& GetMousePosition() const { return m_mousePosition; }
    bool IsMouseInScrollMargin() const { return m_bMouseInScrollMargin; }
    void SetResolution(int width, int height);
    void GetResolution(int& width, int& height) const;
    void SetScrollSpeed(float pixelsPerMs) { m_fScrollSpeed = pixelsPerMs; }
    float GetScrollSpeed() const { return m_fScrollSpeed; }
    /// The game control's scene control (borrowed), set by the game set-up.
    void SetSceneControl(TSceneControl* sceneControl) { m_pSceneControl = sceneControl; }
    /// The current scene of the scene control, or null.
    TPaintControl* GetCurrentScene() const;
    /// The shown interfaces in display order; the game control fills the list.
    std::vector<TShownInterface>& GetShownInterfaces() { return m_shownInterfaces; }
    const std::vector<TShownInterface>& GetShownInterfaces() const { return m_shownInterfaces; }

    TCursorControl* GetCursorControl() const { return m_pCursorControl.get(); }
    TLoadingControl* GetLoadingControl() const { return m_pLoadingControl.get(); }
    TSoundInterface* GetSoundInterface() const { return m_pSoundInterface.get(); }
    TFontInterface* GetFontManager() const { return m_pFontManager.get(); }
    TGameController* GetGameController() const { return m_pGameController.get(); }
    TGameClientSDK* GetGameClientSDK() const { return m_pGameClientSDK.get(); }
    TMoviePlayer* GetMoviePlayer() const { return m_pMoviePlayer.get(); }

    /// Keeps the loading screen for the next StartLoadingScreen.
    void SetLoadingScreen(const TLoadingScreenDescription& description);
    const TLoadingScreenDescription& GetLoadingScreen() const { return *m_pLoadingScreen; }
    /// The screen size becomes the resolution and the loading control is set up (with the
    /// loading sound); nothing without a loading control.
    void StartLoadingScreen();

    /// Starts a movie: kind 0 pauses all sounds, 1 pauses them until the movie ends, 2 leaves
    /// them, 3 stops them. False at once (nothing changes) when videos are off, the path is empty
    /// or there is no movie player; otherwise the movie plays until UpdateMovie reports its end,
    /// and the result tells whether the player opened it.
    bool PlayMovie(const wxString& path, bool fullscreen, int kind);
    /// Steps the playing movie; false when it has ended (sounds resumed for kind 1).
    bool UpdateMovie();
    /// Input while a movie plays: controllers plugged in, out or remapped reach the gamepad
    /// manager and the game control; mouse-button, controller-button and finger events go to
    /// the Lua function "movieEvent"; other events are not the scripts'.
    void HandleMovieInput(const SDL_Event& event);
    int GetMovieKind() const { return m_iMovieKind; }
    /// The picture shown while the movie is paused, or null.
    TPictureIO* GetPausePicture() const { return m_pPausePicture.get(); }

  protected:
    /// Deletes the loading screen (the game control's destruction).
    void DeleteLoadingControl();
    bool m_bMoviePlaying = false;

  private:
    /// The game object, or an empty handle without a game.
    TZorObjRef GetGameObject() const;
    /// Compose what was drawn through the shader passes; the rest is drawn without them.
    void CloseShadedPart();
    /// Paints texts, dialog, cursor and action text; true when the cursor was drawn.
    bool PaintTextsAndCursor();
    void DrawQuakeOffset();

    int m_iWidth = 0;
    int m_iHeight = 0;
    std::vector<TMouseEventHandler> m_mouseHandlers;
    std::vector<wxString> m_keyHandlers;
    std::vector<std::string> m_engineHandlers;
    TSceneControl* m_pSceneControl = nullptr;
    std::vector<TShownInterface> m_shownInterfaces;
    std::unique_ptr<TCursorControl> m_pCursorControl;
    std::unique_ptr<TLoadingControl> m_pLoadingControl;
    std::unique_ptr<TSoundInterface> m_pSoundInterface;
    std::unique_ptr<TFontInterface> m_pFontManager;
    float m_fScrollSpeed = 0.0f;
    bool m_bSmoothScrolling = true;
    bool m_bQuitRequested = false;
    bool m_bDropPendingMouseCode = false;
    wxPoint m_mousePosition;
    bool m_bMouseInScrollMargin = true;
    bool m_bQuakeActive = false;
    int m_iQuakeForce = 0;
    int m_iQuakeInterval = 1;
    wxPoint m_quakeOffset;
    TStopWatch m_quakeWatch;
    bool m_bVideosEnabled = true;
    int m_iMovieKind = 0;
    /// True while the movie player steps (UpdateMovie); its input reaches the scripts there.
    bool m_bSteppingMovie = false;
    std::unique_ptr<TPictureIO> m_pPausePicture;
    std::unique_ptr<TGameController> m_pGameController;
    std::unique_ptr<TGameClientSDK> m_pGameClientSDK;
    std::unique_ptr<TMoviePlayer> m_pMoviePlayer;
    std::unique_ptr<TLoadingScreenDescription> m_pLoadingScreen;
};

/// True while the paint draws the part of the frame the scene's transformation applies to.
bool IsSceneTransformActive();
void SetSceneTransformActive(bool active);
/// SDL tick count of the last presented frame.
uint64_t GetLastFrameTime();
/// Stored by whoever presents a frame outside the paint (a playing movie).
void SetLastFrameTime(uint64_t ticks);
