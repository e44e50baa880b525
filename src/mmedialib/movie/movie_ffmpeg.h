#pragma once
// The movie player object: plays one movie file at a time, its pictures, sound and text
// subtitles. The master control drives it in polling mode (UpdateFrame once a frame: it reads
// the window's events itself and presents its frames); script movies are drawn inside the
// game's paint in drawing mode (Draw). Everything runs on the main thread; the player's own
// threads live in the state.

#include <functional>
#include <memory>
#include <vector>

#include <SDL.h>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"

struct TMovieState;
class TPictureIO;
class TSignalSlot;

/// What a movie is opened with.
struct TMovieOpenRecord {
    wxString m_sPath;
    /// Asked for the movie and global volume at the open and for the mute while it plays; may be null.
    TSignalSlot* m_pSound = nullptr;
    /// Draws the subtitles (message 0x2004); borrowed.
    TSignalSlot* m_pFontManager = nullptr;
    int m_iSubtitleX = -1;
    int m_iSubtitleY = -1;
    wxString m_sSubtitleLanguage;
    wxString m_sAudioLanguage;
    /// The path names a movie of a protected movie container, read with m_sPassword.
    bool m_bEncrypted = false;
    wxString m_sPassword;
    int m_iWidth = 0;
    int m_iHeight = 0;
    bool m_bBlackScreenAfterVideo = false;
    TPictureIO* m_pPausePicture = nullptr;
    /// 24-bit object id of the subtitle font; -1 unset.
    int m_iSubtitleFont = -1;
};

/// Window changes the pump sees in polling mode, for the owner's window flags.
enum eMovieWindowFlag : int {
    eMovieWindowVisible = 0,
    eMovieWindowMouseInside = 1,
    eMovieWindowFocused = 2,
};

class TMovie
{
  public:
    TMovie();
    /// Also leaves the registry, so that it never lists a destroyed movie.
    ~TMovie();
    TMovie(const TMovie&) = delete;
    TMovie& operator=(const TMovie&) = delete;

    /// A fresh player state; false when it cannot be made.
    bool Init();
    void BeforeOpen() {}
    /// Starts the movie; true (failures to read it end the movie at the next step).
    bool Open(const TMovieOpenRecord& record);
    /// One step of polling mode: returns once a new frame was presented or the movie ended;
    /// false (closed) when it has ended.
    bool UpdateFrame();
    /// One pass of drawing mode at the rectangle (-1 and -2 as the renderer reads them, NaN as 0,
    /// values beyond the int range as its ends); false (closed) when the movie has ended.
    bool Draw(float x, float y, float width, float height);
    void Close();
    void Pause();
    void Resume();
    void Seek(float seconds);
    float GetTime() const;
    float GetDuration() const;
    float GetProgress() const;
    int GetWidth() const;
    int GetHeight() const;
    void SetBlendMode(int mode);
    void SetColour(const wxColour& colour);
    void SetLoop(bool loop);
    bool IsOpen() const { return m_pState != nullptr; }
    TMovieState* GetState() const { return m_pState.get(); }

    /// The movies in creation order (the script report of opened videos walks it).
    static const std::vector<TMovie*>& GetRegistry();
    /// Closes every movie that is open (their threads stop), wherever it was opened: the
    /// shutdown does so before it deletes what their threads may still call.
    static void CloseAll();

    /// Painted over each shown frame.
    std::function<void()> m_fnPaintOverlay;
    /// Polling mode: mouse buttons, controller buttons and changes, fingers.
    std::function<bool(SDL_Event*)> m_fnOnEvent;
    /// Polling mode: the window became visible, the mouse entered, the window got the focus (or not).
    std::function<void(eMovieWindowFlag, bool)> m_fnWindowFlag;
    /// Polling mode: the SDL ticks of each presented frame.
    std::function<void(uint32_t)> m_fnPresented;
    /// Whether Space may pause the movie; true when unset.
    std::function<bool()> m_fnPauseAllowed;
    wxString m_sCallStack;
    wxString m_sFile;
    wxString m_sVideo;
    bool m_bBlackScreenAfterVideo = false;
    bool m_bHeaderUnscrambled = false;

  private:
    std::unique_ptr<TMovieState> m_pState;
};

/// Prepares the queues and clocks and starts the read thread; false (everything undone) on failure.
bool MovieStreamStart(TMovieState& state, const std::string& fileName);
/// Stops every thread of the player and frees its queues and buffers; the state stays.
void MovieStreamStop(TMovieState& state);
/// The main thread's side of the player: polling mode reads the window's events and returns once
/// a frame was presented; drawing mode runs one pass and draws the current picture. False once
/// the movie has ended.
bool MoviePump(TMovieState& state, bool drawingMode);
/// A window event that polling mode read: the movie's window flags, the pause on focus changes
/// and, for a size change, the renderer's surface at the event's size.
void MovieHandleWindowEvent(TMovieState& state, const SDL_Event& event);
