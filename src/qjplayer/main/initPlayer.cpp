#include "qjplayer/main/initPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/log.h"
#include "baselib/stdpaths.h"
#include "baselib/stopwatch.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "datastruct/gloamcrest.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/preloadedPicManager.h"
#include "mmedialib/sound.h"
#include "mmedialib/soundFFMPEG.h"
#include "platform/crashdump.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/models/modelCache.h"
#include "qjplayer/console/diagnostics.h"
#include "qjplayer/console/remoteConsole.h"
#include "qjplayer/console/remoteDebugger.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/startupSettings.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

#ifndef QJ_GAME_CONTAINER_PASSWORD
#error "QJ_GAME_CONTAINER_PASSWORD: the build sets the game containers' password"
#endif

namespace
{

/// The engine's version, build number and build date (settings of the build).
constexpr const char16_t* kEngineVersion = u"5.0.1";
constexpr int kEngineBuild = 1189;
constexpr const char16_t* kEngineBuildDate = u"Jun 24 2017";

/// Runs the actions until none is running, at most 200 rounds 10 ms apart, so that the start scene
/// comes after what the game's start does at once.
void WaitForIdleActions(const wxString& sceneName)
{
    for (int round = 0; round < 200 && !GetRunningActionList().empty(); ++round) {
        RunActions(false);
        RemoveFinishedActions();
        if (GetRunningActionList().empty())
            return;
        SDL_Delay(10);
    }
    TZorObjList running;
    GetRunningActions(running);
    // An action that runs longer (its text still shown, a pause) is the game's own doing, not a
    // fault: the start scene comes with it running, and the line says so without alarm.
    if (!running.empty())
        LogAt(eLogInfo,
              u"The action '%s' still runs after the 2 s the start scene waits for it: the scene '%s' "
              u"comes with it running.",
              FromUTF8(TZorObjRef(running[0]).GetName().c_str()), sceneName);
}

} // namespace

void ChangeToStartScene(TGameControl& control, const wxString& name)
{
    if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
        renderer->BeginDraw(true, 0);
        renderer->ComposeFrame(true, true);
    }
    WaitForIdleActions(name);
    TZorObjRef scene;
    if (!control.GetGame()->FindObjectByName(name, eScenes, scene)) {
        LogAt(eLogWarning,
              u"The start scene '%s' is not a scene of the game: the game goes on where it starts.", name);
        return;
    }
    TZorObjList objects;
    scene.GetLinksSorted(XmlId::SceneObjects, objects);
    for (TGloamcrestObject* object : objects) {
        const TZorObjRef row(object);
        const wxPoint position = row.GetPoint(XmlId::ObjectPosition);
        if (position.x > 0 && position.y > 0) {
            // The current character stands at the object, facing away from it.
            control.GetSceneControl().ChangeSceneToObject(control.GetCurrentCharacterRow(), row, true, -1);
            return;
        }
    }
    control.GetSceneControl().ChangeScene(scene, true, false);
}

void SetGameWindowIcon(SDL_Window* window)
{
    // A 32 x 32 lantern light: a warm disc fading out on a transparent ground.
    constexpr int kSize = 32;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return;
    auto* pixels = static_cast<uint8_t*>(icon->pixels);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int dx = 2 * x + 1 - kSize, dy = 2 * y + 1 - kSize;
            const int distance = dx * dx + dy * dy; // four times the squared distance
            uint8_t* pixel = pixels + y * icon->pitch + x * 4;
            const bool inside = distance < kSize * kSize;
            pixel[0] = 255;
            pixel[1] = static_cast<uint8_t>(inside ? 200 - distance * 120 / (kSize * kSize) : 0);
            pixel[2] = static_cast<uint8_t>(inside ? 60 : 0);
            pixel[3] = static_cast<uint8_t>(inside ? 255 - distance * 155 / (kSize * kSize) : 0);
        }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

wxSize ChooseWindowSize(const TStartupSettings& settings, const wxSize& gameResolution, const wxSize& desktop)
{
    wxSize size = settings.m_iResolutionMode == eResolutionCustom ? settings.m_windowSize : gameResolution;
    if (!settings.m_bFullscreen)
        return size;
    const bool wide = desktop.y > 0 && static_cast<double>(desktop.x) / desktop.y > 1.5;
    if (settings.m_iResolutionMode == eResolutionDesktop || (settings.m_iResolutionMode == eResolutionAuto && wide))
        size = desktop;
    return size;
}

wxString BoundWindowSize(const wxSize& wanted, const wxSize& gameResolution, const wxSize& display,
                         wxSize& bounded)
{
    const wxSize smallest(std::max(1, gameResolution.x / 2), std::max(1, gameResolution.y / 2));
    bounded = wxSize(std::max(wanted.x, smallest.x), std::max(wanted.y, smallest.y));
    // A window past the display is never seen whole, and its frame's memory grows with it (a
    // typo's zero asks for gigabytes): the display bounds it as it bounds a script's size.
    const bool pastDisplay = display.x > 0 && display.y > 0 && (wanted.x > display.x || wanted.y > display.y);
    if (display.x > 0 && display.y > 0)
        bounded = wxSize(std::min(bounded.x, display.x), std::min(bounded.y, display.y));
    if (bounded == wanted)
        return wxString();
    if (pastDisplay)
        return wxString::Format(
            u"The window size %dx%d does not fit the display (%dx%d): the window is %dx%d.", wanted.x,
            wanted.y, display.x, display.y, bounded.x, bounded.y);
    return wxString::Format(
        u"The window size %dx%d is below the game's smallest sensible size %dx%d: the window "
        u"is %dx%d.",
        wanted.x, wanted.y, smallest.x, smallest.y, bounded.x, bounded.y);
}

wxString CheckGameFile(const wxString& path)
{
    if (path.empty())
        return u"No game file given: name one on the command line (qjplayer [options] <game file>).";
    const std::string native = ResolveSystemPath(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return wxString::Format(u"The game file '%s' cannot be opened: %s.", DisplayPath(path),
                                FromUTF8(std::strerror(error)));
    }
    struct stat info = {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    if (folder)
        return wxString::Format(u"The game file '%s' is a folder, not a game file.", DisplayPath(path));
    return wxString();
}

wxString DescribeWindowFailure(const wxSize& windowSize, const wxString& sdlError)
{
    // SDL makes no window larger than this a side, whatever the screen; the colour depth has
    // nothing to do with it then.
    constexpr int kLargestWindowSide = 16384;
    if (windowSize.x > kLargestWindowSide || windowSize.y > kLargestWindowSide)
        return wxString::Format(u"The window size %dx%d is too large: a window has at most %d pixels a side "
                                u"(SDL: %s).",
                                windowSize.x, windowSize.y, kLargestWindowSide, sdlError);
    return wxString::Format(
        u"problem with SDL_SetVideoMode (%d, %d): %s. Make sure your screen color depth is set to 32 bit.",
        windowSize.x, windowSize.y, sdlError);
}

int ChooseSoftwareRasterThreads(const wxSize& windowSize, const wxSize& resolution)
{
    constexpr int64_t kSmall = 800 * 600;
    const auto pixels = [](const wxSize& size) { return int64_t(std::max(size.x, 0)) * std::max(size.y, 0); };
    return pixels(windowSize) <= kSmall && pixels(resolution) <= kSmall ? 0 : -1;
}

void ApplySoftwareRasterThreads(const wxSize& windowSize, const wxSize& resolution)
{
    const int threads = ChooseSoftwareRasterThreads(windowSize, resolution);
    if (threads >= 0)
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

bool CreateGameWindow(const wxSize& windowSize, const wxSize& resolution, int brightness)
{
    TMainState& state = GetMainState();
    const float brightnessFactor = static_cast<float>(brightness) / 100.0f;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);

    if (state.m_windowFlags & SDL_WINDOW_OPENGL) {
        ApplySoftwareRasterThreads(windowSize, resolution);
        // The OpenGL library stays loaded until the process ends (a load nobody drops), so that
        // what the driver keeps until exit still has its library's name.
        static const bool s_bLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)s_bLoaded;
    }
    state.m_pWindow = SDL_CreateWindow(state.m_gameName.ToUTF8().c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, windowSize.x, windowSize.y, state.m_windowFlags);
    if (!state.m_pWindow) {
        LogAt(eLogError, u"%s", DescribeWindowFailure(windowSize, wxString(SDL_GetError())));
        return false;
    }
    SetGameWindowIcon(state.m_pWindow);
    WatchGameWindow(state.m_pWindow);
    if (state.m_windowFlags & SDL_WINDOW_OPENGL) {
        state.m_glContext = SDL_GL_CreateContext(state.m_pWindow);
        SDL_GL_SetSwapInterval(1);
    }

    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (auto* ogl = dynamic_cast<TGraphicsOGL*>(renderer))
        ogl->SetWindow(state.m_pWindow);
    if (renderer)
        renderer->SetWindowCheck(GameWindowIsThere);
    wxSize render = resolution;
    wxRect view(state.m_viewport);
    // SDL's error text is named only when SDL failed here: an older one says nothing about this.
    SDL_ClearError();
    if (!renderer || !renderer->Init(windowSize, render, view)) {
        const wxString sdlError(SDL_GetError());
        if (sdlError.empty())
            LogAt(eLogError, u"problem with initialization of graphics interface (the lines above say why).");
        else
            LogAt(eLogError, u"problem with initialization of graphics interface: %s", sdlError);
        if (windowSize != resolution)
            LogAt(eLogError, u"Make sure graphics driver is up-to-date. If this does not work disabling wide-screen "
                             u"support could help.");
        return false;
    }
    state.m_viewport = view;

    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, doubleBuffer = 0, accelerated = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    SDL_GL_GetAttribute(SDL_GL_ACCELERATED_VISUAL, &accelerated);
    LogAt(eLogInfo,
          u"red, green, blue, alpha, depth size: <%d, %d, %d, %d, %d>, doublebuffer <%d>, accelerated <%d>", red,
          green, blue, alpha, depth, doubleBuffer, accelerated);

    if (brightnessFactor != 1.0f && SDL_SetWindowBrightness(state.m_pWindow, brightnessFactor) != 0)
        LogAt(eLogError, u"Unable to set brightness: %s", wxString(SDL_GetError()));
    return true;
}

bool LoadGameInFull(TGameControl& control, const wxString& path, const wxString& password,
                    const wxString& language)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    TPreloadedPicManager* pool = renderer ? renderer->GetPreloader() : nullptr;
    if (pool)
        pool->Pause();
    const bool loaded = control.InitGame(path, password, language, true);
    // After a failed load nothing is played: the pool stays paused.
    if (pool && loaded)
        pool->Resume();
    return loaded;
}

void StartPlaying(TGameControl& control, bool playIntro, int savegame)
{
    const TZorObjRef game = control.GetGame()->GetMainObject();
    if (playIntro)
        control.PlayMovie(game.GetPath(XmlId::GameIntro), game.GetBool(XmlId::GameFullScreenIntro), 3);
    // A savegame that cannot be loaded leaves the game untouched (its load reads it into a game of
    // its own first): the game starts as without one.
    if (savegame >= 0) {
        if (control.LoadStartupSavegame())
            return;
        LogAt(eLogError, u"The savegame given at the start cannot be loaded: the game starts from its beginning.");
    }
    control.ShowCurrentScene();
    control.StartNewGame();
}

bool InitPlayer(const wxString& programPath, int count, char** arguments, const wxCmdLineParser& parser)
{
    (void)programPath, (void)arguments;
    TMainState& state = GetMainState();
    TStartupSettings settings;
    settings.m_password = wxString(QJ_GAME_CONTAINER_PASSWORD);
    SetLogLevel(eLogInfo);
    // The memory report records from the first checkpoint of the start-up on.
    InstallMemoryStatistics();
    state.m_windowFlags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);

    GatherProgramSettings(parser, count > 1, TStandardPaths().GetDataDir(false), settings);
    SetUseLocalAppData(settings.m_bUseLocalFolder);
    SetLogLevel(settings.m_iLogLevel);
    TContainerPasswords passwords = GetContainerPasswords();
    passwords.m_game = settings.m_password;
    passwords.m_savegame = wxString(QJ_SAVEGAME_PASSWORD);
    SetContainerPasswords(passwords);

    InitFreetype();
    // The sound system opens the device as it is made.
    if (settings.m_bNoSounds)
        DisableAudioDevice();
    TGameControl* control = CreateGameControl();
    SetPlayerMode(true);
    TStopWatch watch;
    watch.Start();

    wxString path = settings.m_gameFile;
    wxString password;
    // A game file taken for an option's forgotten value is named as that, not as no file at all.
    const wxString takenAsValue = path.empty() ? DescribeGameFileTakenAsValue(parser) : wxString();
    const wxString fileProblem = takenAsValue.empty() ? CheckGameFile(path) : takenAsValue;
    if (!fileProblem.empty())
        LogAt(eLogError, u"%s", fileProblem);
    if (!fileProblem.empty() || !control->OpenGame(path, password, true)) {
        LogAt(eLogError, u"Loading game from file '%s' failed!", DisplayPath(settings.m_gameFile));
        return false;
    }
    const int64_t preloadTime = watch.Time64();
    watch.Start();

    const TZorObjRef game = control->GetGame()->GetMainObject();
    const wxString company = game.GetString(XmlId::GameCompanyName);
    const wxFileName gameFile(control->GetGamePath());
    state.m_gameName = game.GetString(XmlId::GameGameName);
    if (state.m_gameName.empty())
        state.m_gameName = gameFile.GetName();
    SetAppIdentity(company, game.GetString(XmlId::GameGameName), gameFile.GetName());
    // Savegames live in the game's own user folder, never where the process happens to run.
    InitSavegameFolder();
    const TStandardPaths paths;
    // The handler opens the dump with the system call: the folder goes to it in the native form.
    SetCrashDumpFolder(DisplayPath(paths.GetUserLogDir()).ToUTF8());
    if (!state.m_bLogFileGiven)
        OpenLogFile(paths.GetUserLogDir() + u"messages.log");

    LogAt(eLogInfo, u"Engine Version: %s (Build %d from Build date: %s)", kEngineVersion, kEngineBuild,
          kEngineBuildDate);
    LogAt(eLogInfo, u"Time needed for preloading game: %ld msec", preloadTime);

    ReadConfigFile(paths.GetUserConfigDir() + u"config.ini", MakeConfigTargets(settings, false));
    SetLogLevel(settings.m_iLogLevel);

    if (!settings.m_bFullscreen && settings.m_bResolutionModeGiven)
        LogAt(eLogWarning,
              u"The command line parameter 'resolution' can only be used in fullscreen mode. Parameter is ignored.");

    const wxPoint gameResolution = game.GetPoint(XmlId::GameWindowResolution);
    SDL_Rect displayBounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &displayBounds) != 0)
        displayBounds = SDL_Rect{0, 0, 0, 0};
    const wxSize display(displayBounds.w, displayBounds.h);
    if (settings.m_iResolutionMode == eResolutionCustom) {
        // A size the user gave, for a window or full screen: of a few pixels it shows nothing,
        // past the display it is never seen whole (and its frame's memory grows with it).
        wxSize bounded;
        const wxString line = BoundWindowSize(settings.m_windowSize,
                                              wxSize(gameResolution.x, gameResolution.y), display, bounded);
        if (!line.empty()) {
            LogAt(eLogWarning, u"%s", line);
            settings.m_windowSize = bounded;
        }
    }
    TGraphicsOGLSettings rendererSettings;
    // The game lays itself out in its own resolution: a render target stretched to the window's
    // shape would show the frame in its top-left corner with one wide bar, while the mouse is
    // mapped through the whole window. The frame is letterboxed instead, whatever the setting.
    rendererSettings.textureForWidescreen = false;
    rendererSettings.nearestTargets = game.GetBool(XmlId::GameNearestNeighborInterpolation);
    rendererSettings.textureMemoryKB = game.GetInt(XmlId::GamePicBufferSize);
    rendererSettings.preloadThreads = game.GetInt(XmlId::GamePreloadPicThreads);
    rendererSettings.preloadBufferKB = game.GetInt(XmlId::GamePreloadedPicBufferSize);
    rendererSettings.fullscreen = settings.m_bFullscreen;
    rendererSettings.resizable = settings.m_bResizeable;
    rendererSettings.textureCompression = settings.m_bTextureCompression;
    rendererSettings.texturePerPiece = true;
    rendererSettings.startResolution = wxSize(gameResolution.x, gameResolution.y);
    // The window a switch out of fullscreen gives: the one -w opens, not the screen-sized one a
    // fullscreen start was made with.
    TStartupSettings windowed = settings;
    windowed.m_bFullscreen = false;
    const wxSize windowedSize =
        ChooseWindowSize(windowed, wxSize(gameResolution.x, gameResolution.y), wxSize());
    rendererSettings.windowedSize = windowedSize;
    if (settings.m_bFullscreen)
        BoundWindowSize(windowedSize, wxSize(gameResolution.x, gameResolution.y), display,
                        rendererSettings.windowedSize);
    const bool openGL = CreateRenderer(settings.m_iDevice, rendererSettings);
    // The outfits' 3D models; the game control's end empties the cache while the device lives.
    static TModelFileCache s_modelCache;
    TModelCache::SetInstance(&s_modelCache);

    if (TSoundInterface* sound = control->GetSoundInterface()) {
        sound->SetVolumes(settings.m_iMusicVolume, settings.m_iSoundVolume, settings.m_iSpeechVolume,
                          settings.m_iMovieVolume, settings.m_iGlobalVolume);
        state.m_bVolumesSet = true;
        if (settings.m_bNoSounds)
            sound->SetSoundDisabled(true);
    }
    if (settings.m_bNoVideos)
        control->SetVideosEnabled(false);
    InitPlayerScripting(control->GetGame(), paths.GetUserConfigDir(), paths.GetDataDir(true));
    SetRemoteConsole(&control->GetConsole());
    StartRemoteDebugger(settings.m_debuggerHost, settings.m_iDebuggerPort, settings.m_bProfileLua,
                        settings.m_bProfileFrame);

    const wxSize resolution(gameResolution.x, gameResolution.y);
    state.m_iGameWidth = resolution.x;
    state.m_iGameHeight = resolution.y;
    state.m_viewport = wxRect(0, 0, resolution.x, resolution.y);
    SetMouseHoldTime(game.GetInt(XmlId::GameHoldTime));
    SDL_DisplayMode desktop = {};
    if (settings.m_bFullscreen) {
        state.m_windowFlags |= SDL_WINDOW_FULLSCREEN;
        SDL_GetDesktopDisplayMode(0, &desktop);
    }
    const wxSize windowSize = ChooseWindowSize(settings, resolution, wxSize(desktop.w, desktop.h));
    state.m_iWindowWidth = windowSize.x;
    state.m_iWindowHeight = windowSize.y;
    if (settings.m_bResizeable)
        state.m_windowFlags |= SDL_WINDOW_RESIZABLE;
    if (openGL)
        state.m_windowFlags |= SDL_WINDOW_OPENGL;

    if (!CreateGameWindow(windowSize, resolution, settings.m_iBrightness)) {
        LogAt(eLogError, u"Unable to open screen surface.");
        return false;
    }
    if (settings.m_bLockCursor)
        SDL_SetRelativeMouseMode(SDL_TRUE);
    SDL_DisableScreenSaver();
    SDL_ShowCursor(SDL_DISABLE);

    if (!LoadGameInFull(*control, path, password, settings.m_language))
        return false;
    LogAt(eLogInfo, u"Time needed for loading game: %ld msec", watch.Time64());
    control->RegisterAsListener();

    StartPlaying(*control, settings.m_bPlayIntro, settings.m_iSavegame);
    if (!settings.m_startScene.empty())
        ChangeToStartScene(*control, settings.m_startScene);
    return true;
}
