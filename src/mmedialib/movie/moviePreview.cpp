/*
 * Builds a window, an OpenGL context and a renderer in that order, each needing the one before,
 * and takes them down in reverse. The handles live in file-wide pointers, so one preview can exist
 * at a time, and a null pointer marks a part that was not made. A renderer already installed is
 * reused and initialised again; only one made here is deleted at close.
 */
#include "mmedialib/movie/moviePreview.h"

#include <SDL.h>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsFactory.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsOGL.h"

namespace
{

constexpr int kPreviewWidth = 854;
constexpr int kPreviewHeight = 510;

SDL_Window* g_pPreviewWindow = nullptr;
SDL_GLContext g_previewContext = nullptr;
/// The renderer made for the preview when none was installed; removed at close.
TGraphicsInterface* g_pPreviewRenderer = nullptr;

wxString SdlError()
{
    return FromUTF8(SDL_GetError());
}

} // namespace

bool MoviePreviewWindowOpen()
{
    if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        LogAt(eLogError, u"Unable to open SDL: %s", SdlError());
        return false;
    }
    // Tested before anything is created, so a second call leaves the handles of the open preview
    // as they are.
    if (g_pPreviewWindow || g_previewContext) {
        LogAt(eLogError, u"problem to create SDL window - already exists");
        return false;
    }
    // The OpenGL library stays loaded until the process ends, as the player's own window keeps it.
    static const bool s_bLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)s_bLoaded;
    g_pPreviewWindow = SDL_CreateWindow("Gloamcrest Studio - simple preview player", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kPreviewWidth, kPreviewHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!g_pPreviewWindow) {
        LogAt(eLogError, u"problem with SDL_SetVideoMode: %s", SdlError());
        return false;
    }
    g_previewContext = SDL_GL_CreateContext(g_pPreviewWindow);
    if (!g_previewContext) {
        LogAt(eLogError, u"problem with SDL_Context: %s", SdlError());
        // Clearing the pointer with the window lets a later call get past the already-exists test.
        SDL_DestroyWindow(g_pPreviewWindow);
        g_pPreviewWindow = nullptr;
        return false;
    }
    // Interval 1 makes buffer swaps wait for the display's vertical retrace; it applies to the
    // current context, which SDL_GL_CreateContext has just set.
    SDL_GL_SetSwapInterval(1);
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer) {
        // The OpenGL back end takes its window when it is made.
        g_pPreviewRenderer = new TGraphicsOGL(CreateGraphicsSubSystem(eDeviceOpenGL, g_pPreviewWindow),
                                              TGraphicsOGLSettings(), g_pPreviewWindow);
        SetGraphicsInterface(g_pPreviewRenderer);
        renderer = g_pPreviewRenderer;
    }
    wxSize render(kPreviewWidth, kPreviewHeight);
    wxRect view(0, 0, kPreviewWidth, kPreviewHeight);
    // On failure the window, context and renderer stay in their globals until
    // MoviePreviewWindowClose takes them down.
    if (!renderer->Init(wxSize(kPreviewWidth, kPreviewHeight), render, view)) {
        LogAt(eLogError, u"problem with initialization of graphics interface: %s", SdlError());
        return false;
    }
    return true;
}

void MoviePreviewWindowClose()
{
    if (g_pPreviewRenderer) {
        // Its textures and programs belong to the context: the renderer goes first.
        if (GetGraphicsInterface() == g_pPreviewRenderer)
            SetGraphicsInterface(nullptr);
        delete g_pPreviewRenderer;
        g_pPreviewRenderer = nullptr;
    }
    // The context goes while its window still exists.
    if (g_previewContext) {
        SDL_GL_DeleteContext(g_previewContext);
        g_previewContext = nullptr;
    }
    if (g_pPreviewWindow) {
        SDL_DestroyWindow(g_pPreviewWindow);
        g_pPreviewWindow = nullptr;
    }
    SDL_Quit();
}
