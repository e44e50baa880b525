/*
 * Paints the frame, routes mouse and movie input, and runs movies, edge scrolling and the quake
 * for the game control built on top of it. Signals enter through HandleSignal, which leads to
 * Update, PaintInterfaces or PaintFrame; the painting code reads its options from the game row at
 * each call, so a script's change shows in the next paint. PaintFrame is the centre: it shifts the
 * scene for a quake, draws the layers in a fixed order and then puts the scroll position back.
 * PlayMovie raises the movie flag that PaintInterfaces obeys, and UpdateMovie has to be called
 * until it returns false, because that call drops the flag and releases the pause picture.
 */
#include "qjplayer/control/masterControl.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/profiler.h"
#include "baselib/random.h"
#include "baselib/scripthost.h"
#include "baselib/thread.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "graphicslib/textMatrix.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/loadingControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace
{

// Written at the end of a full PaintFrame and by SetLastFrameTime; a paint into the caller's frame
// leaves it alone.
uint64_t g_lastFrameTime = 0;

/// The profiler category of the paint section the frame loop opens.
constexpr int kPaintProfilerCategory = 3;

/// Runs the layer's draw functions in list order, each with itself as chunk name; the list may
/// change while they run.
void RunDrawFunctions(int layer)
{
    RunScriptDrawFunctions(layer);
}

template <class T, class Name> bool RemoveFirst(std::vector<T>& list, const Name& matches)
{
    // Returning straight after the erase matters: erase invalidates the iterator, so the loop must
    // not step on from it. Later entries that also match stay in the list.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (matches(*it)) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

/// One quake offset: rand() modulo twice the force, minus the force; a force of 0 gives 0.
int DrawQuakeComponent(int force)
{
    // Zero has to leave here, since the modulo below would otherwise divide by zero.
    if (force == 0)
        return 0;
    // In 64 bits: the force is an author's number (an action part, a savegame) and may lie
    // anywhere in the int range; the offset stops at the range's ends.
    const int64_t offset = GameRand() % (2 * int64_t{force}) - force;
    // With a force of 5 the modulus is 10, so a remainder of 7 gives an offset of 2 and a
    // remainder of 0 gives -5. The clamp comes before the cast so that a huge force cannot wrap
    // round.
    return static_cast<int>(std::clamp<int64_t>(offset, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

} // namespace

bool IsSceneTransformActive()
{
    return IsPaintingScene();
}

void SetSceneTransformActive(bool active)
{
    // One flag for the text drawing and the renderer's world layer: both follow the paint.
    SetPaintingScene(active);
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->SetWorldLayer(active);
}

uint64_t GetLastFrameTime()
{
    return g_lastFrameTime;
}

void SetLastFrameTime(uint64_t ticks)
{
    g_lastFrameTime = ticks;
}

TMasterControl::TMasterControl(TMasterControlParts parts)
    : m_pCursorControl(std::move(parts.m_pCursorControl)),
      m_pLoadingControl(std::move(parts.m_pLoadingControl)),
      m_pSoundInterface(std::move(parts.m_pSoundInterface)), m_pFontManager(std::move(parts.m_pFontManager)),
      m_pGameController(std::move(parts.m_pGameController)),
      m_pGameClientSDK(std::move(parts.m_pGameClientSDK)), m_pMoviePlayer(std::move(parts.m_pMoviePlayer)),
      m_pLoadingScreen(std::make_unique<TLoadingScreenDescription>())
{
    // Parts left null are replaced by default objects for these two only; the other services stay
    // null, which is why they are tested before use throughout.
    if (!m_pGameController)
        m_pGameController = std::make_unique<TGameController>();
    if (!m_pGameClientSDK)
        m_pGameClientSDK = std::make_unique<TGameClientSDK>();
    // The scene control and the characters reach the sound system through the sound library's
    // accessor: the one this control owns is the process's.
    if (m_pSoundInterface)
        SetSoundInterface(m_pSoundInterface.get());
}

TMasterControl::~TMasterControl()
{
    // The resets are written out because the order counts: left to the members' own destruction,
    // it would follow the reverse of their declaration in the class.
    m_pCursorControl.reset();
    m_pGameController.reset();
    m_pLoadingControl.reset();
    // The font manager goes before the sound system although it was made after it.
    m_pFontManager.reset();
    // The accessor is cleared only while it still points at this control's sound system, so one
    // registered by somebody else since then is kept. It happens before the reset, so nobody can
    // fetch a pointer to a deleted object.
    if (m_pSoundInterface && ::GetSoundInterface() == m_pSoundInterface.get())
        SetSoundInterface(nullptr);
    m_pSoundInterface.reset();
    m_pGameClientSDK.reset();
    // The game control deleted the interfaces themselves.
    m_shownInterfaces.clear();
}

void TMasterControl::DeleteLoadingControl()
{
    m_pLoadingControl.reset();
}

void TMasterControl::HandleSignal(const TSignal& message, TSignal& reply)
{
    // Set before the switch, so the reply holds 0 for every code, the asserting default included.
    reply.m_iCode = 0;
    switch (message.m_iCode) {
    case kSignalLoadingProgress:
        if (m_pLoadingControl) {
            // The progress is stored even without a renderer; only the drawing is skipped then.
            m_pLoadingControl->SetProgress(message.m_iValues[0], message.m_iValues[1]);
            if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
                // Loading progress paints and composes a frame of its own here instead of going
                // through PaintFrame, so neither a scene nor a game is needed.
                renderer->BeginDraw(true, 0);
                m_pLoadingControl->Paint();
                renderer->ComposeFrame(true, true);
            }
        }
        break;
    case eSignalUpdateFrame:
        Update();
        break;
    case eSignalPaintInterfaces:
        PaintInterfaces();
        break;
    case eSignalPaintFrame:
        // False because the sender has already begun the frame and will present it; locking and
        // beginning are left to that caller.
        PaintFrame(false);
        break;
    default:
        Assert(false, "false", "qjplayer/control/masterControl", __LINE__);
        break;
    }
}

TZorObjRef TMasterControl::GetGameObject() const
{
    // Callers in this code read properties from the returned handle without testing it, so it has
    // to be a valid, empty handle rather than a null pointer.
    TGloamcrestGame* game = GetGame();
    return game ? game->GetMainObject() : TZorObjRef();
}

TPaintControl* TMasterControl::GetCurrentScene() const
{
    return m_pSceneControl ? m_pSceneControl->GetCurrentScene() : nullptr;
}

void TMasterControl::CloseShadedPart()
{
    if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
        // Composing sends what is drawn so far through the shader passes; the new BeginDraw then
        // opens the part that later draws go to. The order cannot be swapped, or the shaded part
        // would not yet be composed when the next one begins.
        renderer->ComposeFrame(false, true);
        renderer->BeginDraw(false, 0);
    }
    SetSceneTransformActive(false);
}

bool TMasterControl::PaintTextsAndCursor()
{
    // An active text takes the place of dialog and action text. False tells PaintFrame that the
    // cursor is still to be drawn, which it does after layer 1.
    if (PaintTexts())
        return false;
    SetCurrent(this);
    const TZorObjRef game = GetGameObject();
    const int mode = game.GetInt(XmlId::GameDrawActionText);
    // PaintDialog stands first on purpose: the short circuit would skip painting the dialog if the
    // mode or cursor were tested before it. With a dialog open, the cursor is left to PaintFrame.
    if (PaintDialog() || mode == 0 || !m_pCursorControl || !m_pCursorControl->IsVisible())
        return false;
    // The font must be selected before GetTextSize and DrawText below, so that the measured size
    // belongs to the font drawn with.
    if (m_pFontManager)
        m_pFontManager->SelectFont(game.GetLink(XmlId::GameActionTextFont));
    m_pCursorControl->Paint();
    // The cursor is already on screen at this point, so the answer is true even without a text;
    // false would have PaintFrame draw it a second time.
    if (!m_pFontManager)
        return true;
    const wxString text = GetActionText().GetText();
    const wxSize size = m_pFontManager->GetTextSize(text);
    wxPoint position(0, 0);
    // Mode 1 hangs the text on the cursor and pushes it back from the right and bottom edges. At a
    // width of 1024, a text 200 wide anchored at x 900 would end at 1100, so it moves to 824.
    if (mode == 1) {
        position = m_pCursorControl->GetActionTextAnchor();
        // A font's spacing from the game file or a script may make the text as wide as the int range.
        if (int64_t{position.x} + size.x > m_iWidth)
            position.x = ClampToInt(int64_t{m_iWidth} - size.x);
        if (int64_t{position.y} + size.y > m_iHeight)
            position.y = ClampToInt(int64_t{m_iHeight} - size.y);
    } else if (mode == 2) {
        // Mode 2 centres the text horizontally and starts it at the rectangle's top. With x 100,
        // width 400 and a text 120 wide, x becomes 100 + 200 - 60 = 240. Any other nonzero mode
        // keeps position (0, 0).
        const wxRect rect = game.GetRect(XmlId::GameActionTextRect);
        // The rectangle is the game file's or a script's, any int each: the centre is summed in 64 bits.
        position.x = ClampToInt(int64_t{rect.x} + (rect.width >> 1) - (size.x >> 1));
        position.y = rect.y;
    }
    m_pFontManager->DrawText(text, position, nullptr, 1.0f);
    return true;
}

void TMasterControl::PaintFrame(bool full)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    std::unique_ptr<wxMutexLocker> lock;
    // Held through a pointer because only a full paint locks; the lock then lasts until the
    // function returns, past the presenting and the restored scroll position.
    if (full)
        lock = std::make_unique<wxMutexLocker>(GetPaintMutex());

    TPaintControl* scene = GetCurrentScene();
    const bool shaking = m_bQuakeActive && scene;
    wxPoint unshaken;
    if (shaking) {
        unshaken = scene->GetScrollPosition();
        // The offset is drawn anew only once the interval has passed, so frames in between reuse
        // the same one and the shaking speed does not depend on the frame rate.
        if (m_quakeWatch.Time() > m_iQuakeInterval) {
            DrawQuakeOffset();
            m_quakeWatch.Start();
        }
        // The scene itself is scrolled for the length of this paint. From scroll (300, 200), an
        // offset of (4, -3) gives (296, 203); the saved position is put back at the end, so the
        // offsets do not add up over frames.
        scene->SetScrollPosition(unshaken - m_quakeOffset);
    }
    SetSceneTransformActive(true);
    if (full && renderer)
        renderer->BeginDraw(true, 0);
    // Script layers enclose the game's own painting: -1 lies under the scene, 0 between scene and
    // interfaces, 1 over interfaces and texts.
    RunDrawFunctions(-1);
    if (m_pSceneControl)
        m_pSceneControl->Paint();
    RunDrawFunctions(0);

    // Read once and kept, because scripts run during the paint: with one value at most one of the
    // three checks below can match, and the final ComposeFrame agrees with it. 1 leaves out the
    // interfaces and all after them, 2 starts after the interfaces, 3 after layer 1.
    const int shaderExclude = GetGameObject().GetInt(XmlId::GameShaderExclude);
    if (shaderExclude == 1)
        CloseShadedPart();
    PaintInterfaces();
    if (shaderExclude == 2)
        CloseShadedPart();
    bool cursorDrawn = false;
    if (scene && scene->IsVisible())
        cursorDrawn = PaintTextsAndCursor();
    RunDrawFunctions(1);
    if (shaderExclude == 3)
        CloseShadedPart();
    // Reached when no visible scene was there or PaintTextsAndCursor returned false; the cursor
    // then lies above layer 1 instead of below it.
    if (!cursorDrawn) {
        SetCurrent(this);
        if (m_pCursorControl && m_pCursorControl->IsVisible())
            m_pCursorControl->Paint();
    }
    // Must come before the debug output and the console, which are not part of the transformed
    // scene. After CloseShadedPart the flag is already down, and clearing it again changes
    // nothing.
    SetSceneTransformActive(false);
    PaintSceneDebug();
    // The second argument is true only for 0: with 1, 2 or 3 the shaded part was composed earlier,
    // and what came after is to stay free of the shaders.
    if (full && renderer)
        renderer->ComposeFrame(false, shaderExclude == 0);
    if (renderer)
        renderer->UseWindowProjection();
    PaintConsole();
    if (full) {
        // The section ends before EndDraw, so the time spent presenting is not counted as
        // painting.
        ProfilerEndSection(kPaintProfilerCategory, -1);
        if (renderer)
            renderer->EndDraw();
    }
    // Uses the scene pointer taken at the start, so the position goes back to the scene it was
    // read from even if the current scene has changed meanwhile.
    if (shaking)
        scene->SetScrollPosition(unshaken);
    if (full)
        g_lastFrameTime = GetTicks();
}

void TMasterControl::PaintInterfaces()
{
    const TZorObjRef game = GetGameObject();
    const TZorObjRef scene = game.GetLink(XmlId::GameCurrentScene);
    // Menu scenes hide all interfaces, the show-always ones too. While a movie plays this rule is
    // passed over, and the show-always interfaces are still painted.
    if (!scene.IsEmpty() && game.GetBool(XmlId::GameAutoHideInterfacesInMenu) && !IsMoviePlaying() &&
        scene.GetBool(XmlId::SceneIsMenu))
        return;
    const bool hideOthers = game.GetBool(XmlId::GameHideInterfaces) || IsMoviePlaying();
    // By index: a script run by a paint (a shader callback) may change the current character
    // and with it this list; the walk goes on over what the list holds then.
    for (size_t i = m_shownInterfaces.size(); i > 0; --i) {
        // If a paint has shortened the list, the index counts down until it fits again. When five
        // entries shrink to two during the first paint, 4 and 3 are skipped and the walk resumes
        // at 2.
        if (i > m_shownInterfaces.size())
            continue;
        // A reference into the list, which a paint may reallocate; it must not be read after the
        // Paint call below.
        const TShownInterface& shown = m_shownInterfaces[i - 1];
        if (!shown.m_pControl)
            continue;
        if (shown.m_row.GetBool(XmlId::InterfaceShowAlways) || !hideOthers)
            shown.m_pControl->Paint();
    }
}

void TMasterControl::DispatchMouseEvent(int code, const wxPoint& position)
{
    const auto name = [](const TMouseEventHandler& handler) -> const wxString& { return handler.m_name; };
    CallEachHandlerOnce(m_mouseHandlers, name, [code, &position](const TMouseEventHandler& handler) {
        // A handler that does not take this code still counts as called in this pass, so it is not
        // looked at twice.
        if (std::find(handler.m_codes.begin(), handler.m_codes.end(), code) == handler.m_codes.end())
            return false;
        TArgument codeArgument, positionArgument;
        codeArgument.SetInt(code);
        positionArgument.SetPoint(position);
        const TArgument* arguments[] = {&codeArgument, &positionArgument};
        SetCurrentHookName("MouseMoveHandler");
        CallLuaHook(handler.m_name.ToUTF8().c_str(), arguments, {});
        // False means the event is not used up: the remaining handlers run, and the game control
        // gets the code as well.
        return false;
    });
    // Stored after the handlers, so until they have finished GetMousePosition gives the position
    // of the event before.
    m_mousePosition = position;
    switch (code) {
    case 1:
        MouseMove(position, 0);
        break;
    case 2:
    case 4:
    case 5:
    case 9:
    case 11:
    case 12:
    case 13:
        MouseClick(position, code);
        break;
    case 6:
        MouseHold(position);
        break;
    default:
        // Button-down codes and the right double click reach only the Lua handlers.
        break;
    }
}

void TMasterControl::AddMouseEventHandler(const wxString& name, const std::vector<int32_t>& codes)
{
    for (const TMouseEventHandler& handler : m_mouseHandlers)
        if (handler.m_name == name)
            return;
    m_mouseHandlers.push_back({name, codes});
}

void TMasterControl::AddKeyEventHandler(const wxString& name)
{
    if (std::find(m_keyHandlers.begin(), m_keyHandlers.end(), name) == m_keyHandlers.end())
        m_keyHandlers.push_back(name);
}

void TMasterControl::AddEngineEventHandler(const wxString& name)
{
    // Engine handler names are kept as UTF-8, so each is converted back before it is compared with
    // the wxString.
    for (const std::string& handler : m_engineHandlers)
        if (FromUTF8(handler) == name)
            return;
    m_engineHandlers.push_back(name.ToUTF8());
}

bool TMasterControl::RemoveMouseEventHandler(const wxString& name)
{
    return RemoveFirst(m_mouseHandlers,
                       [&name](const TMouseEventHandler& entry) { return entry.m_name == name; });
}

bool TMasterControl::RemoveKeyEventHandler(const wxString& name)
{
    return RemoveFirst(m_keyHandlers, [&name](const wxString& entry) { return entry == name; });
}

bool TMasterControl::RemoveEngineEventHandler(const wxString& name)
{
    return RemoveFirst(m_engineHandlers,
                       [&name](const std::string& entry) { return FromUTF8(entry) == name; });
}

void TMasterControl::DrawQuakeOffset()
{
    // Two separate draws, so the view can also shake diagonally and not just along one line.
    m_quakeOffset.x = DrawQuakeComponent(m_iQuakeForce);
    m_quakeOffset.y = DrawQuakeComponent(m_iQuakeForce);
}

void TMasterControl::StartQuake(int force, int interval)
{
    m_iQuakeForce = force;
    m_bQuakeActive = true;
    // At least 1 ms, so GetQuakeInterval gives a positive number whatever the caller passed.
    m_iQuakeInterval = interval <= 0 ? 1 : interval;
    // Drawing an offset at once lets the first frame shake already; otherwise it would show the
    // offset left by the previous quake until the interval ran out.
    DrawQuakeOffset();
    m_quakeWatch.Start();
}

bool TMasterControl::TakeDropPendingMouseCode()
{
    // Reading uses the flag up: a second call returns false until DropPendingMouseCode is called
    // again.
    const bool drop = m_bDropPendingMouseCode;
    m_bDropPendingMouseCode = false;
    return drop;
}

void TMasterControl::SetResolution(int width, int height)
{
    m_iWidth = width;
    m_iHeight = height;
}

void TMasterControl::GetResolution(int& width, int& height) const
{
    width = m_iWidth;
    height = m_iHeight;
}

void TMasterControl::UpdateEdgeScrolling()
{
    // The velocities glide on between calls; the stopwatch measures the time between steps.
    static float s_fVelocityX = 0.0f;
    static float s_fVelocityY = 0.0f;
    static TStopWatch s_watch;
    constexpr double kBlend = 0.1;
    if (m_bQuitRequested)
        return;
    const TZorObjRef game = GetGameObject();
    m_bSmoothScrolling = game.GetBool(XmlId::GameSmoothScrolling);
    // Stays false when there is no scene or the scene does not scroll at its edges, wherever the
    // mouse is.
    m_bMouseInScrollMargin = false;
    TPaintControl* scene = GetCurrentScene();
    if (scene && scene->GetScrollOnEdges()) {
        const float sceneWidth = static_cast<float>(scene->GetWidth());
        const float sceneHeight = static_cast<float>(scene->GetHeight());
        const float sx = scene->GetScrollX();
        const float sy = scene->GetScrollY();
        const int dx = game.GetInt(XmlId::GameCursorHorizontalScrollDistance);
        const int dy = game.GetInt(XmlId::GameCursorVerticalScrollDistance);
        const int mx = m_mousePosition.x;
        const int my = m_mousePosition.y;
        // The distances are the game's and scripts' numbers: the far margins are summed in 64 bits.
        m_bMouseInScrollMargin = mx <= dx || mx >= ClampToInt(int64_t{m_iWidth} - dx) || my <= dy ||
                                 my >= ClampToInt(int64_t{m_iHeight} - dy);
        const int64_t elapsed = s_watch.Time();
        // Normally pixels per step: 16 ms at a speed of 0.5 gives 8. After a gap of more than 500
        // ms the factor falls to 1, so a stall moves the view by at most one pixel instead of
        // making it leap.
        const float factor = elapsed > 500 ? 1.0f : static_cast<float>(elapsed) * m_fScrollSpeed;

        // One axis: toward the far edge, toward the near edge, or gliding (only forwards).
        auto step = [&](float& velocity, int mouse, int distance, int view, float size, float scroll,
                        auto setScroll) {
            // Scrolls on only while part of the scene lies beyond the view: with a view of 800 and
            // a scene of 1200, that is as long as the scroll is below 400.
            if (mouse >= ClampToInt(int64_t{view} - distance) && size > static_cast<float>(view) + scroll) {
                // Each step keeps nine tenths of the velocity and adds one tenth, so from rest it
                // runs 0.1, 0.19, 0.271 and nears 1 without passing it. Without smooth scrolling
                // it is set to 1 directly.
                velocity = static_cast<float>((1.0 - kBlend) * velocity + kBlend);
                if (!m_bSmoothScrolling)
                    velocity = 1.0f;
                setScroll(velocity * factor + scroll);
            } else if (mouse <= distance && scroll > 0.0f) {
                // The mirror image toward the near edge: the velocity nears -1, and the negative
                // product lowers the scroll.
                velocity = static_cast<float>((1.0 - kBlend) * velocity - kBlend);
                if (!m_bSmoothScrolling)
                    velocity = -1.0f;
                setScroll(velocity * factor + scroll);
            } else {
                // Away from the edges, or at the scene's end, a tenth of the velocity is lost per
                // step, so 0.5 becomes 0.45. The loss goes by calls, not by elapsed time.
                velocity = static_cast<float>((1.0 - kBlend) * velocity);
                if (!m_bSmoothScrolling)
                    velocity = 0.0f;
                else if (velocity > 0.0f)
                    setScroll(velocity * factor + scroll);
            }
        };
        step(s_fVelocityX, mx, dx, m_iWidth, sceneWidth, sx, [scene](float x) { scene->SetScrollX(x); });
        step(s_fVelocityY, my, dy, m_iHeight, sceneHeight, sy, [scene](float y) { scene->SetScrollY(y); });
    }
    // Restarted even when nothing scrolled, so the next step measures from the last call and not
    // from the last actual scrolling.
    s_watch.Start();
}

void TMasterControl::SetLoadingScreen(const TLoadingScreenDescription& description)
{
    *m_pLoadingScreen = description;
}

void TMasterControl::StartLoadingScreen()
{
    if (!m_pLoadingControl)
        return;
    // The resolution is replaced by the loading screen's size, and mouse margins, text limits and
    // touch points are reckoned from it until SetResolution is called again.
    SetResolution(m_pLoadingScreen->m_iScreenWidth, m_pLoadingScreen->m_iScreenHeight);
    m_pLoadingControl->Setup(*m_pLoadingScreen, m_pSoundInterface.get());
}

bool TMasterControl::PlayMovie(const wxString& path, bool fullscreen, int kind)
{
    // Tested before anything is touched: sounds, pause picture and movie state stay as they were.
    if (!m_bVideosEnabled || path.empty() || !m_pMoviePlayer)
        return false;
    if (m_bSteppingMovie) {
        // A script run by the player's input (a scene change whose scene plays a movie on entry)
        // would re-initialise the player while its step still runs on the movie's state.
        LogAt(eLogError, u"Movie '%s' was not played: a movie is playing.", path);
        return false;
    }
    m_pMoviePlayer->Init(false);
    // The movie starts over the scene as it was, with its interfaces.
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->BeginDraw(true, 0);
    if (m_pSceneControl)
        m_pSceneControl->Paint();
    PaintInterfaces();
    SetCurrent(this);

    const TZorObjRef game = GetGameObject();
    TZorObjRef font = game.GetLink(XmlId::GameVideoSubtitleFont);
    if (font.IsEmpty())
        font = game.GetLink(XmlId::GameActionTextFont);
    if (m_pSoundInterface) {
        // Kinds 0 and 1 pause alike here; they differ in UpdateMovie, where only 1 resumes the
        // sounds. Kind 2 falls through both branches.
        if (kind == 0 || kind == 1)
            m_pSoundInterface->PauseAll();
        else if (kind == 3)
            m_pSoundInterface->StopAll();
    }

    TMovieOpenArguments arguments;
    arguments.m_sPath = path;
    arguments.m_pSound = m_pSoundInterface.get();
    arguments.m_pFontManager = m_pFontManager.get();
    arguments.m_subtitlePosition = game.GetPoint(XmlId::GameVideoSubtitlePosition);
    arguments.m_sSubtitleLanguage = game.GetString(XmlId::GameVideoSubtitleLanguage);
    arguments.m_sAudioLanguage = game.GetString(XmlId::GameVideoAudioLanguage);
    arguments.m_bEncrypted = game.GetBool(XmlId::GameVideosEncrypted);
    arguments.m_windowResolution = game.GetPoint(XmlId::GameWindowResolution);
    arguments.m_bFullscreen = fullscreen;
    const wxString pauseScreen = game.GetPath(XmlId::GameVideoPauseScreen);
    // The file-name part is tested, not the whole path, so a path that names only a directory
    // loads no picture.
    if (!wxFileName(pauseScreen).GetName().empty()) {
        // A picture that fails to load is handed over all the same.
        m_pPausePicture = std::make_unique<TPictureIO>();
        m_pPausePicture->Load(pauseScreen, 0);
    }
    arguments.m_bBlackScreenAfterVideo = game.GetBool(XmlId::GameShowBlackScreenAfterVideo);
    // The player only borrows the picture; it stays owned here until UpdateMovie sees the movie
    // end.
    arguments.m_pPausePicture = m_pPausePicture.get();
    arguments.m_iSubtitleFont = font.GetId().GetNumber();
    const bool opened = m_pMoviePlayer->Open(arguments);

    // A movie that did not open is ended by the first UpdateMovie.
    m_pMoviePlayer->SetPaintCallback([this] { PaintInterfaces(); });
    m_pMoviePlayer->SetInputCallback([this](const SDL_Event& event) { HandleMovieInput(event); });
    // Raised after the PaintInterfaces call above, so that the movie about to start does not yet
    // hide interfaces in the picture under it. It is raised even if Open failed, because the
    // caller's UpdateMovie then does the clean-up.
    m_bMoviePlaying = true;
    m_iMovieKind = kind;
    return opened;
}

bool TMasterControl::UpdateMovie()
{
    if (m_pMoviePlayer) {
        // Set only around the step, in which the input callback can run scripts; PlayMovie refuses
        // a new movie while it is up. Between steps a script may start one.
        m_bSteppingMovie = true;
        const bool playing = m_pMoviePlayer->Update();
        m_bSteppingMovie = false;
        if (playing)
            return true;
    }
    // Reached when the player reports the end, and also without a player, so a caller looping on
    // the result still stops.
    m_bMoviePlaying = false;
    m_pPausePicture.reset();
    // Only kind 1 gets its sounds back; after kind 0 they stay paused until something else resumes
    // them.
    if (m_iMovieKind == 1 && m_pSoundInterface)
        m_pSoundInterface->ResumeAll();
    return false;
}

void TMasterControl::HandleMovieInput(const SDL_Event& event)
{
    TGameControl* gameControl = GetGameControl();
    TArgument arguments[3];
    int argumentCount = 2;
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // In SDL's "added" event, which is a device index, not an instance id. The manager
        // therefore has to open the controller first, and the id it returns is what the game
        // control gets; -1 stands for no manager.
        const int instanceId = m_pGameController ? m_pGameController->AddController(event.cdevice.which) : -1;
        if (gameControl)
            gameControl->KeyEventHandler(7, wxString(), 0, instanceId);
        return;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        // For removal and remapping SDL already gives the instance id in which, so it is passed on
        // directly, cut to its low 16 bits. The game control hears of the removal before the
        // manager drops the controller.
        if (gameControl)
            gameControl->KeyEventHandler(8, wxString(), 0, event.cdevice.which & 0xFFFF);
        if (m_pGameController)
            m_pGameController->RemoveController(event.cdevice.which);
        return;
    case SDL_CONTROLLERDEVICEREMAPPED:
        if (gameControl)
            gameControl->KeyEventHandler(9, wxString(), 0, event.cdevice.which & 0xFFFF);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Mouse points are passed on as SDL reports them, whereas the touch points below are
        // scaled: a touch at 0.5 with a width of 1024 becomes x 512.
        arguments[0].SetString(event.type == SDL_MOUSEBUTTONDOWN ? u"mouseDown" : u"mouseUp");
        arguments[1].SetPoint(wxPoint(event.button.x, event.button.y));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
        // SDL gives the touch point relative to the window (0 to 1); scripts get a game point.
        arguments[0].SetString(event.type == SDL_FINGERDOWN ? u"touchDown" : u"touchUp");
        // The resolution is the game file's, any int, and the driver's touch may stray past the
        // window: the product stops at the int range's end.
        arguments[1].SetPoint(wxPoint(TruncateToInt(static_cast<double>(event.tfinger.x) * m_iWidth),
                                      TruncateToInt(static_cast<double>(event.tfinger.y) * m_iHeight)));
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        arguments[0].SetString(event.type == SDL_CONTROLLERBUTTONDOWN ? u"controllerDown" : u"controllerUp");
        // Scripts get the engine's own button code, followed by the controller's instance id so
        // that they can tell several gamepads apart.
        arguments[1].SetInt(GetControllerButtonCode(event.cbutton.button));
        arguments[2].SetInt(event.cbutton.which);
        argumentCount = 3;
        break;
    default:
        // Keys and everything else belong to the movie player, not to the scripts.
        return;
    }
    // All three addresses are listed, but the span below covers only argumentCount of them, so
    // mouse and touch events do not pass the unset third argument.
    const TArgument* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
    CallLuaHook("movieEvent", std::span<const TArgument* const>(pointers, static_cast<size_t>(argumentCount)), {});
}
