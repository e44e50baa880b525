#pragma once
// The initialisation that the main function runs between SDL's start and the
// first frame: settings, game control, game, renderer, scripts and window.

#include <SDL.h>

#include "baselib/cmdline.h"
#include "baselib/geometry.h"
#include "baselib/wxstring.h"

struct TGraphicsOGLSettings;
struct TStartupSettings;
class TGameControl;

/// True when the game is ready for its first frame; false ends the start-up (the caller shows the
/// message and runs the shutdown without writing volumes).
bool InitPlayer(const wxString& programPath, int count, char** arguments, const wxCmdLineParser& parser);

/// The window size: the custom size of resolution mode 3, else the game resolution; in fullscreen
/// the desktop's size for the Desktop mode, and for the Auto mode when the desktop is wider than
/// 3:2.
wxSize ChooseWindowSize(const TStartupSettings& settings, const wxSize& gameResolution, const wxSize& desktop);
/// A window of the wanted size, at least half the game resolution (the smallest size at which the
/// game's letters stay readable) and at most the display's size (none when display is 0 x 0).
/// Returns the line that says what changed, empty when the size stands.
wxString BoundWindowSize(const wxSize& wanted, const wxSize& gameResolution, const wxSize& display,
                         wxSize& bounded);
/// Empty when path names a readable file; else the line that says what is wrong with it (a
/// folder, or the system's reason it cannot be opened).
wxString CheckGameFile(const wxString& path);
/// The line of a window SDL could not make, with SDL's reason: a size past the largest window SDL
/// makes is named as the cause; any other failure keeps the colour-depth advice.
wxString DescribeWindowFailure(const wxSize& windowSize, const wxString& sdlError);
/// Thread count for Mesa's software rasteriser, -1 for the driver's own choice (a thread per
/// core). A window and game resolution of at most 800 x 600 pixels are rasterised on the drawing
/// thread: waking and joining a thread per core every frame costs an idle game more than the few
/// pixels it spreads. A Linux adaptation; hardware drivers ignore the setting.
int ChooseSoftwareRasterThreads(const wxSize& windowSize, const wxSize& resolution);
/// Sets LP_NUM_THREADS from ChooseSoftwareRasterThreads unless the user has set it; the driver
/// reads it once, when the first window's OpenGL library starts.
void ApplySoftwareRasterThreads(const wxSize& windowSize, const wxSize& resolution);
/// Creates the window (title: the game name), its OpenGL context when the flags ask for one, and
/// initialises the renderer; applies the brightness (percent). False (logged) on failure.
bool CreateGameWindow(const wxSize& windowSize, const wxSize& resolution, int brightness);
/// Gives the window the player's icon, a picture drawn here (the game file carries none).
void SetGameWindowIcon(SDL_Window* window);
/// Chooses and creates the render back end for the device setting, then the renderer over it,
/// installed as the process's renderer, with the shader slots' picture loader; true when the back
/// end is the OpenGL one.
bool CreateRenderer(int device, const TGraphicsOGLSettings& settings);
/// The game's first moments after its set-up: the intro movie (GameIntro, full screen with
/// GameFullScreenIntro, all sounds stopped) when playIntro, then the start-up savegame when
/// savegame is 0 or more (always the file of slot 0, whatever the number), else a new game (the
/// current scene shown again and the start action run once).
void StartPlaying(TGameControl& control, bool playIntro, int savegame);
/// The start scene of the option sc: after one composed frame and the actions' wait for idle
/// (200 rounds 10 ms apart at most), the scene of that name is entered with the current character
/// at its first object lying inside it (both coordinates above 0), else without placing anyone.
/// An unknown name changes nothing but a log line.
void ChangeToStartScene(TGameControl& control, const wxString& name);
/// The full load and set-up of the opened game behind the loading screen. The picture preloader
/// pool (when the renderer has one) is paused meanwhile and resumed when the load succeeded.
/// False when it failed.
bool LoadGameInFull(TGameControl& control, const wxString& path, const wxString& password,
                    const wxString& language);
