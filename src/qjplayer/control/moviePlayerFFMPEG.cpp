/*
 * Adapts the library's movie object to the interface the master control drives. The constructor
 * ties the movie to the main loop's window flags and frame time; Open translates the arguments
 * into the library's own record and adds the password. Init and Update forward to the movie, which
 * also holds the paint and input callbacks.
 */
#include "qjplayer/control/moviePlayerFFMPEG.h"

#include "mmedialib/sound.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/masterControl.h"
#include "qjplayer/main/mainSDL.h"

const wxString& GetMoviePassword()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const wxString s_password(QJ_MOVIE_PASSWORD);
    return s_password;
}

TMoviePlayerFFMPEG::TMoviePlayerFFMPEG()
{
    m_movie.m_fnWindowFlag = [](eMovieWindowFlag flag, bool on) {
        TMainState& main = GetMainState();
        switch (flag) {
        case eMovieWindowVisible:
            main.m_bWindowVisible = on;
            break;
        case eMovieWindowMouseInside:
            main.m_bMouseInside = on;
            break;
        case eMovieWindowFocused:
            main.m_bWindowFocused = on;
            break;
        }
    };
    m_movie.m_fnPresented = [](uint32_t ticks) { SetLastFrameTime(ticks); };
}

void TMoviePlayerFFMPEG::Init(bool /*flag*/)
{
    m_movie.Init();
}

bool TMoviePlayerFFMPEG::Open(const TMovieOpenArguments& arguments)
{
    TMovieOpenRecord record;
    record.m_sPath = arguments.m_sPath;
    record.m_pSound = arguments.m_pSound;
    // Only a TFontService can supply the library's font manager; for null or another
    // implementation the record keeps its default.
    if (auto* fonts = dynamic_cast<TFontService*>(arguments.m_pFontManager))
        record.m_pFontManager = &fonts->GetManager();
    record.m_iSubtitleX = arguments.m_subtitlePosition.x;
    record.m_iSubtitleY = arguments.m_subtitlePosition.y;
    record.m_sSubtitleLanguage = arguments.m_sSubtitleLanguage;
    record.m_sAudioLanguage = arguments.m_sAudioLanguage;
    record.m_bEncrypted = arguments.m_bEncrypted;
    record.m_sPassword = GetMoviePassword();
    record.m_iWidth = arguments.m_windowResolution.x;
    record.m_iHeight = arguments.m_windowResolution.y;
    record.m_bBlackScreenAfterVideo = arguments.m_bBlackScreenAfterVideo;
    record.m_pPausePicture = arguments.m_pPausePicture;
    // Keeps the low 24 bits of the object number: 0x05000012 becomes 0x12.
    record.m_iSubtitleFont = arguments.m_iSubtitleFont & 0xFFFFFF;
    return m_movie.Open(record);
}

bool TMoviePlayerFFMPEG::Update()
{
    return m_movie.UpdateFrame();
}

void TMoviePlayerFFMPEG::SetPaintCallback(std::function<void()> paint)
{
    m_movie.m_fnPaintOverlay = std::move(paint);
}

void TMoviePlayerFFMPEG::SetInputCallback(std::function<void(const SDL_Event&)> input)
{
    // The lambda owns the callback; an empty one is skipped, and the movie gets true for every
    // event either way.
    m_movie.m_fnOnEvent = [input = std::move(input)](SDL_Event* event) {
        if (input)
            input(*event);
        return true;
    };
}
