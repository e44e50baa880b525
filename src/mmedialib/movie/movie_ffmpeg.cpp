/*
 * Runs a movie from opening to closing, on top of reader, decoder and sound code called from here.
 * Opening fills a fresh or prepared state and the shared settings, then starts the read thread;
 * after that the owner calls UpdateFrame or Draw again and again, and both enter the same pump.
 * The pump takes window input (polling mode only), carries out what the player threads asked for
 * through the event stack, and returns once a frame was shown or the movie has ended. Ending goes
 * through MovieStreamStop, which joins the threads before it frees what they share. A movie
 * without a state counts as closed, and its methods then do nothing or give zero.
 */
#include "mmedialib/movie/movie_ffmpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "baselib/log.h"
#include "baselib/virtualpath.h"
#include "datastruct/events.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsOGL.h"
#include "mmedialib/movie/movieAudio.h"
#include "mmedialib/movie/movieClock.h"
#include "mmedialib/movie/moviePicture.h"
#include "mmedialib/movie/movieRead.h"
#include "mmedialib/movie/movieState.h"
#include "mmedialib/movie/movieSubtitle.h"
#include "mmedialib/soundFFMPEG.h"

namespace
{

std::vector<TMovie*>& MovieRegistry()
{
    // Built at the first use, so a movie constructed during static initialisation finds it ready.
    // The pointers are borrowed.
    static std::vector<TMovie*> s_registry;
    return s_registry;
}

// Both Close and the destructor come here, so a movie that has already left is simply not found.
void LeaveMovieRegistry(TMovie* movie)
{
    std::vector<TMovie*>& registry = MovieRegistry();
    const auto found = std::find(registry.begin(), registry.end(), movie);
    if (found != registry.end())
        registry.erase(found);
}

/// A drawing coordinate from a script, kept where the conversions to int are defined: NaN gives
/// 0 and values beyond the int range its nearest end (as floats that convert exactly); -1 and -2
/// keep their meanings.
float MovieDrawCoordinate(float value)
{
    constexpr float kLowest = -2147483648.0f;
    constexpr float kHighest = 2147483520.0f; // the largest float below 2^31
    return std::isnan(value) ? 0.0f : std::clamp(value, kLowest, kHighest);
}

// The thread works on the state itself, which must outlive it; MovieStreamStop joins it. If
// creation fails the flag stays false, and a later turn of the pump can try again.
bool StartMovieAudioThread(TMovieState& state)
{
    state.m_pAudioThread = SDL_CreateThread(MovieALThread, kMovieAudioThreadName, &state);
    state.m_bAudioThreadStarted = state.m_pAudioThread != nullptr;
    return state.m_bAudioThreadStarted;
}

} // namespace

bool MovieStreamStart(TMovieState& state, const std::string& fileName)
{
    state.SetFileName(fileName);
    state.m_bSurfaceCreated = false;
    // Each frame queue is bound to the packet queue of its stream, whose abort ends the waits on
    // the frame queue.
    if (!state.m_pictureQueue.Init(&state.m_videoPackets, kMoviePictureQueueSize, true) ||
        !state.m_subtitleQueue.Init(&state.m_subtitlePackets, kMovieSubtitleQueueSize, false) ||
        !state.m_sampleQueue.Init(&state.m_audioPackets, kMovieSampleQueueSize, true))
        return false;
    state.m_videoPackets.Init();
    state.m_audioPackets.Init();
    state.m_subtitlePackets.Init();
    // Each of these clocks follows the serial of its packet queue, so a flush makes its time
    // recognisably old; the external clock has no queue and follows its own.
    MovieInitClock(state.m_videoClock, state.m_videoPackets.GetSerialPointer());
    MovieInitClock(state.m_audioClock, state.m_audioPackets.GetSerialPointer());
    MovieInitClock(state.m_externalClock, nullptr);
    state.m_iAudioClockSerial = -1;
    // Started last, because the new thread may use the queues and clocks at once.
    state.m_pReadThread = SDL_CreateThread(MovieReadThread, kMovieReadThreadName, &state);
    if (!state.m_pReadThread) {
        LogAt(eLogError, u"SDL_CreateThread(): %s", SDL_GetError());
        MovieStreamStop(state);
        return false;
    }
    return true;
}

// Ends the threads first and frees their data afterwards. It can run twice for one movie, as when
// Escape stops it in the pump and Close follows: the handles are null by then, so the second run
// waits for nothing.
void MovieStreamStop(TMovieState& state)
{
    // Must be set before the wake-ups below, or a woken thread would see no reason to end and the
    // waits would not return.
    state.m_bAbortRequest = true;
    state.m_audioPackets.Abort();
    state.m_subtitlePackets.Abort();
    state.m_continueRead.notify_all();
    if (state.m_pReadThread)
        SDL_WaitThread(state.m_pReadThread, nullptr);
    state.m_pReadThread = nullptr;
    // The started flag stays true after a stop, so the handle is tested as well.
    if (state.m_bAudioThreadStarted && state.m_pAudioThread)
        SDL_WaitThread(state.m_pAudioThread, nullptr);
    state.m_pAudioThread = nullptr;
    // Only now that the sound thread has ended: what it converts with goes.
    MovieFreeAudioConversion(state);
    state.m_videoPackets.Destroy();
    state.m_audioPackets.Destroy();
    state.m_subtitlePackets.Destroy();
    state.FreePictureBuffers();
    state.m_pictureQueue.Destroy();
    state.m_sampleQueue.Destroy();
    state.m_subtitleQueue.Destroy();
    state.m_events.Clear();
}

// ---------------------------------------------------------------------------
// TMovie

TMovie::TMovie()
{
    MovieRegistry().push_back(this);
}

TMovie::~TMovie()
{
    // The state holds pointers into this object (the movie, its overlay and its presented
    // callback), so it has to go first.
    if (m_pState)
        Close();
    LeaveMovieRegistry(this);
}

const std::vector<TMovie*>& TMovie::GetRegistry()
{
    return MovieRegistry();
}

void TMovie::CloseAll()
{
    // A copy: each close leaves the registry.
    const std::vector<TMovie*> movies = MovieRegistry();
    for (TMovie* movie : movies)
        if (movie->IsOpen())
            movie->Close();
}

bool TMovie::Init()
{
    if (m_pState)
        Close();
    m_pState = std::make_unique<TMovieState>();
    return m_pState != nullptr;
}

// Gives true even when the stream could not be started; the state is then gone, and the next
// UpdateFrame or Draw returns false. Colour, blend mode, loop and drawing place are reset here, so
// their setters take effect only when called after this.
bool TMovie::Open(const TMovieOpenRecord& record)
{
    if (!m_pState)
        m_pState = std::make_unique<TMovieState>();
    TMovieState& state = *m_pState;
    state.m_pMovie = this;
    state.m_pPausePicture = record.m_pPausePicture;
    // The state gets the address of the member and not a copy, so an overlay set after opening is
    // used too; the callback below is likewise looked up at each call.
    state.m_pPaintOverlay = &m_fnPaintOverlay;
    state.m_fnPresented = [this](uint32_t ticks) {
        if (m_fnPresented)
            m_fnPresented(ticks);
    };
    state.m_events.Clear();
    state.m_uColour = 0xFFFFFFFFu;
    // Zero differs from a real render size, so the first pump takes over the renderer's size and
    // forces a refresh.
    state.m_iRenderWidth = state.m_iRenderHeight = 0;
    state.m_bLoop = false;
    state.m_bDrawingMode = false;
    state.m_bFrameShown = false;
    state.m_bQuit = false;
    m_bBlackScreenAfterVideo = record.m_bBlackScreenAfterVideo;
    m_bHeaderUnscrambled = false;

    TMovieSettings& settings = GetMovieSettings();
    if (record.m_pSound) {
        settings.m_pSound = record.m_pSound;
        auto ask = [&](int code) {
            TSignal question(code);
            TSignal reply;
            record.m_pSound->HandleSignal(question, reply);
            // A reply that does not carry the question's code counts as unanswered and gives full
            // volume.
            return reply.m_iCode == code ? reply.m_iValues[0] : 100;
        };
        // The smaller volume wins: 80 for movies and 50 overall gives 50. Without a sound
        // interface the previous gain stays.
        settings.m_iGain = std::min(ask(eSoundSignalGetMovieVolume), ask(eSoundSignalGetGlobalVolume));
    }
    settings.m_pFontManager = record.m_pFontManager;
    settings.m_iSubtitleFont = record.m_iSubtitleFont;
    settings.m_sSubtitleLanguage = record.m_sSubtitleLanguage;
    settings.m_sAudioLanguage = record.m_sAudioLanguage;
    settings.m_iSubtitleX = record.m_iSubtitleX;
    settings.m_iSubtitleY = record.m_iSubtitleY;
    settings.m_iWidth = record.m_iWidth;
    settings.m_iHeight = record.m_iHeight;
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    state.m_fX = state.m_fY = -1.0f;
    state.m_fWidth = state.m_fHeight = -2.0f;
    state.m_iBlendMode = 0;

    wxString path = record.m_sPath;
    // The lookup gets backslashes in a copy; a path that names no container is opened as the
    // record spelled it.
    std::replace(path.begin(), path.end(), u'/', u'\\');
    wxString container;
    bool archive = false;
    if (GetMovieContainerPath(path, container, &archive)) {
        m_sFile = container;
        // A protected archive's head is read unscrambled from a copy; the file stays as it is.
        // The flag is the game's, for all its movies: a listed container is never protected.
        state.m_bUnscrambleHead = record.m_bEncrypted && archive;
        state.m_sHeadPassword = record.m_sPassword;
    } else {
        m_sFile = record.m_sPath;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    // The player's own requests travel through the state's event stack, not SDL's queue, so
    // ignoring this type loses none of them.
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    if (!MovieStreamStart(state, m_sFile.ToUTF8()))
        m_pState.reset();
    EnsureAudioDevice();
    m_sVideo = record.m_sPath;
    if (m_pState) {
        m_pState->m_iWidth = record.m_iWidth;
        m_pState->m_iHeight = record.m_iHeight;
    }
    return true;
}

// May be called on a movie that is already closed; the final blank frame is then still drawn if
// the record asked for it.
void TMovie::Close()
{
    LeaveMovieRegistry(this);
    if (m_pState) {
        MovieStreamStop(*m_pState);
        // Destroyed only after the stop, when no player thread is left. Without a renderer the
        // pointer is just dropped.
        if (m_pState->m_pSurface)
            if (TGraphicsInterface* renderer = GetGraphicsInterface())
                renderer->DestroyMovieSurface(m_pState->m_pSurface);
        m_pState->m_pSurface = nullptr;
        m_pState.reset();
    }
    if (m_bBlackScreenAfterVideo)
        if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
            // Held over both calls, so that a painter taking the same mutex cannot come between
            // them.
            wxMutexLocker lock(GetPaintMutex());
            renderer->BeginDraw(true, 0);
            renderer->ComposeFrame(true, true);
        }
}

// The polling way to play: the pump also reads SDL's events. After false the movie is closed and
// its state freed.
bool TMovie::UpdateFrame()
{
    if (!m_pState)
        return false;
    if (!MoviePump(*m_pState, false)) {
        Close();
        return false;
    }
    return true;
}

// The embedded way to play: the caller keeps SDL's events for itself and gets the movie drawn at
// this place during its own frame. The coordinates are limited first because the pump converts
// them to int.
bool TMovie::Draw(float x, float y, float width, float height)
{
    if (!m_pState)
        return false;
    m_pState->m_fX = MovieDrawCoordinate(x);
    m_pState->m_fY = MovieDrawCoordinate(y);
    m_pState->m_fWidth = MovieDrawCoordinate(width);
    m_pState->m_fHeight = MovieDrawCoordinate(height);
    m_pState->m_bDrawingMode = true;
    if (!MoviePump(*m_pState, true)) {
        Close();
        return false;
    }
    return true;
}

namespace
{

// Blocks until the threads have ended. The quit flag is what the pump's loops test afterwards.
void MovieStop(TMovieState& state)
{
    MovieStreamStop(state);
    state.m_bQuit = true;
}

} // namespace

void MovieHandleWindowEvent(TMovieState& state, const SDL_Event& event)
{
    TMovie* movie = state.m_pMovie;
    auto flag = [&](eMovieWindowFlag which, bool on) {
        if (movie && movie->m_fnWindowFlag)
            movie->m_fnWindowFlag(which, on);
    };
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
        flag(eMovieWindowVisible, true);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        flag(eMovieWindowVisible, false);
        break;
    case SDL_WINDOWEVENT_RESIZED:
        if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
            // The render size is passed on unchanged; only the surface size follows the window.
            wxSize render(renderer->GetRenderWidth(), renderer->GetRenderHeight());
            wxRect view;
            renderer->SetSurfaceSize(wxSize(event.window.data1, event.window.data2), render, view);
        }
        break;
    case SDL_WINDOWEVENT_ENTER:
        flag(eMovieWindowMouseInside, true);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        flag(eMovieWindowMouseInside, false);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        flag(eMovieWindowFocused, true);
        // The pause is a toggle, so the state is tested first. Any pause ends here, including one
        // made with the space bar.
        if (state.m_bPaused) {
            MovieTogglePause(state);
            state.m_bStep = false;
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        flag(eMovieWindowFocused, false);
        // Without the test, losing the focus while paused would set the movie going again.
        if (!state.m_bPaused) {
            MovieTogglePause(state);
            state.m_bStep = false;
        }
        break;
    default:
        break;
    }
}

// Loops until a frame was shown (true) or the movie has ended (false), so a call can last as long
// as the next picture takes to come due. Each turn handles the step request, the input, the
// stacked requests, the drawing and the end of the movie, in that order.
bool MoviePump(TMovieState& state, bool drawingMode)
{
    TMovie* movie = state.m_pMovie;
    if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
        const int width = renderer->GetRenderWidth(), height = renderer->GetRenderHeight();
        if (width != state.m_iRenderWidth || height != state.m_iRenderHeight) {
            state.m_iWidth = state.m_iRenderWidth = width;
            state.m_iHeight = state.m_iRenderHeight = height;
            state.m_bForceRefresh = true;
        }
    }
    state.m_bFrameShown = false;
    for (;;) {
        if (state.m_bFrameShown || state.m_bQuit)
            return !state.m_bQuit;
        // Reads and clears in one operation, so a request made by another thread meanwhile is kept
        // for the next turn.
        if (state.m_bStepRequest.exchange(false))
            MovieStepToNextFrame(state);
        // The refresh below is skipped for a paused movie unless forced; without this the paused
        // picture would not be redrawn and the loop would find no frame to return with.
        if (state.m_bPaused)
            state.m_bForceRefresh = true;
        // A movie without pictures has no allocation to start its sound with.
        if (state.m_bSoundOnly && !state.m_bAudioThreadStarted && state.m_pAudioStream)
            StartMovieAudioThread(state);
        // The stack gives out the latest first: with a picture allocation already waiting, the
        // refresh runs before it, and both run in this turn.
        state.m_events.Push(eMovieEventRefresh, &state);
        if (!drawingMode) {
            SDL_Event event;
            while (!state.m_bQuit && SDL_PollEvent(&event)) {
                switch (event.type) {
                case SDL_QUIT: {
                    // The quit is the program's: the movie ends and the event stays queued for the
                    // frame loop, which the stop ends the polling before.
                    MovieStop(state);
                    SDL_Event quit = {};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                    break;
                }
                case SDL_WINDOWEVENT:
                    MovieHandleWindowEvent(state, event);
                    break;
                case SDL_KEYDOWN:
                    if (event.key.keysym.sym == SDLK_ESCAPE) {
                        MovieStop(state);
                    } else if (event.key.keysym.sym == SDLK_SPACE &&
                               (!movie || !movie->m_fnPauseAllowed || movie->m_fnPauseAllowed())) {
                        MovieTogglePause(state);
                        state.m_bStep = false;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP:
                case SDL_CONTROLLERDEVICEADDED:
                case SDL_CONTROLLERDEVICEREMOVED:
                case SDL_CONTROLLERDEVICEREMAPPED:
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                    if (movie && movie->m_fnOnEvent)
                        movie->m_fnOnEvent(&event);
                    break;
                default:
                    break;
                }
            }
            if (state.m_bQuit)
                return false;
        }
        SDL_Event event;
        while (state.m_events.Pop(event)) {
            switch (event.type) {
            case eMovieEventAllocPicture:
                // Sound starts with the first picture allocation, so that it does not run ahead of
                // a movie whose pictures are not ready.
                if (!state.m_bAudioThreadStarted && state.m_pAudioStream)
                    StartMovieAudioThread(state);
                if (event.user.data1 == &state)
                    MovieAllocPicture(state);
                break;
            case eMovieEventRefresh:
                if (state.m_bQuit) {
                    state.m_events.Clear();
                    return false;
                }
                if (!state.m_bPaused || state.m_bForceRefresh) {
                    // The wait this call reports is not used here; the short delay at the end of
                    // the turn sets the pace.
                    double remaining = 0.0;
                    MovieRefresh(state, remaining);
                }
                break;
            case eMovieEventQuit:
                // The stop also clears the stack and sets the quit flag, so the turn finishes
                // without further requests.
                MovieStop(state);
                break;
            default:
                break;
            }
        }
        // When the refresh presented nothing, the surface is drawn again, because the caller's
        // frame needs the movie each time. Marking it as shown ends the loop at the next turn, so
        // Draw does not wait for a new picture.
        if (drawingMode && !state.m_bFrameShown && !state.m_bQuit) {
            if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
                if (state.m_iBlendMode >= 0 && state.m_iBlendMode <= 2)
                    MovieSetBlendForMode(state.m_iBlendMode);
                renderer->DrawMovieFrame(state.m_pSurface, nullptr, int(state.m_fX), int(state.m_fY),
                                         int(state.m_fWidth), int(state.m_fHeight), state.m_uColour);
                MovieRestoreBlend();
                // The slot at the read index is meaningful only while the queue holds something;
                // its pts decides which subtitle is due.
                if (state.m_pictureQueue.GetSize() > 0)
                    MovieDrawSubtitles(state, state.m_pictureQueue.PeekLast()->m_dPts);
            }
            state.m_bFrameShown = true;
        }
        // Keeps the loop from using a whole core while no picture is due.
        if (!state.m_bFrameShown && !state.m_bQuit)
            SDL_Delay(2);
        if (state.m_bEof && !state.m_bLoop) {
            // The sound plays out first: the two blocks queued at the source and the converted
            // bytes the sound thread still holds for the blocks after them. The largest count seen
            // since the end counts, as the end may be seen just before the last samples are held.
            const double now = MovieNow();
            // Zero means that the end has not been seen yet; the first sight starts the timing.
            if (state.m_dEofSince == 0.0) {
                state.m_dEofSince = now;
                state.m_dEofTail = 0.0;
            }
            const int rate = state.m_audioTarget.m_iBytesPerSec;
            // At 176400 bytes per second with 8192 bytes held, the tail is (2 * 4096 + 8192) /
            // 176400, about 0.09 seconds. Without a sound thread or device it stays 0 and the
            // movie ends at once.
            if (state.m_bAudioThreadStarted && !state.m_bSoundOutputLost && rate > 0)
                state.m_dEofTail = std::max(
                    state.m_dEofTail, double(2 * kMovieAudioBlockBytes + state.m_iAudioWriteBufSize) / rate);
            if (now - state.m_dEofSince >= state.m_dEofTail) {
                state.m_bQuit = true;
                return false;
            }
        } else {
            // When the movie is no longer at its end, or loops, the next end is timed afresh.
            state.m_dEofSince = 0.0;
        }
    }
}

// Pausing twice must not resume, hence the test before the toggle; Resume mirrors it.
void TMovie::Pause()
{
    if (m_pState && !m_pState->m_bPaused) {
        MovieTogglePause(*m_pState);
        m_pState->m_bStep = false;
    }
}

void TMovie::Resume()
{
    if (m_pState && m_pState->m_bPaused) {
        MovieTogglePause(*m_pState);
        m_pState->m_bStep = false;
    }
}

void TMovie::Seek(float seconds)
{
    // Scripts pass any number: a time that is no number is refused; a finite one beyond what the
    // microsecond time holds goes to the nearest end, 2^62, so that the read thread's seek window
    // around it stays in range (the lowest value means "no time" anyway).
    if (!std::isfinite(seconds)) {
        LogAt(eLogWarning, u"Movie seek to %f refused: the time is no finite number.", double(seconds));
        return;
    }
    constexpr double kFarthest = 4611686018427387904.0; // 2^62
    // Widened to double before multiplying, as a float cannot hold large microsecond counts
    // exactly: 1.5 gives 1500000.
    const double microseconds = std::clamp(double(seconds) * 1000.0 * 1000.0, -kFarthest, kFarthest);
    // While an earlier seek is still waiting, a new one is dropped and does not replace it.
    if (m_pState && !m_pState->m_bSeekRequest)
        MovieStreamSeek(*m_pState, int64_t(microseconds), 0, false);
}

float TMovie::GetTime() const
{
    // A movie with sound alone has no picture stream and reports 0 throughout.
    if (!m_pState || !m_pState->m_pVideoStream)
        return 0.0f;
    // Sound that no device plays leaves the time to the external clock.
    const TMovieState& state = *m_pState;
    return float(MovieGetClock(state.m_bSoundOutputLost ? state.m_externalClock : state.m_audioClock));
}

float TMovie::GetDuration() const
{
    if (!m_pState || m_pState->m_bEof)
        return 0.0f;
    const int64_t duration = m_pState->m_iInputDuration;
    // The whole-number division cuts to milliseconds first: 12345678 microseconds give 12345 and
    // then 12.345 seconds. An unknown duration gives 0, as does a movie whose end was reached.
    return duration > 0 ? float(double(duration / 1000) / 1000.0) : 0.0f;
}

float TMovie::GetProgress() const
{
    if (!m_pState || !m_pState->m_pVideoStream)
        return 0.0f;
    const int64_t duration = m_pState->m_iInputDuration;
    // This is the last packet read, not the picture on screen, so the value runs ahead by what is
    // still queued.
    const int64_t pts = m_pState->m_iLastVideoPacketPts;
    if (duration <= 0 || pts == AV_NOPTS_VALUE)
        return 0.0f;
    return float(pts) / float(duration) * 1000.0f;
}

int TMovie::GetWidth() const
{
    return m_pState ? m_pState->m_iWidth : 0;
}

int TMovie::GetHeight() const
{
    return m_pState ? m_pState->m_iHeight : 0;
}

// The value is stored as given; the pump applies only 0 to 2 and leaves the blending alone for
// others.
void TMovie::SetBlendMode(int mode)
{
    if (m_pState)
        m_pState->m_iBlendMode = mode;
}

void TMovie::SetColour(const wxColour& colour)
{
    // Red goes into the lowest byte: red 0x11, green 0x22, blue 0x33 and alpha 0xFF give
    // 0xFF332211. The casts come before the shifts so that alpha does not run into the sign bit of
    // an int.
    if (m_pState)
        m_pState->m_uColour = uint32_t(colour.Red()) | (uint32_t(colour.Green()) << 8) |
                              (uint32_t(colour.Blue()) << 16) | (uint32_t(colour.Alpha()) << 24);
}

// Can be changed during play: the pump tests it each turn at the end of the input, and a looping
// movie is not ended there.
void TMovie::SetLoop(bool loop)
{
    if (m_pState)
        m_pState->m_bLoop = loop;
}
