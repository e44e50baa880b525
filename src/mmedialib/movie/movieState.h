#pragma once
// The state of one playing movie and the pieces its threads share: packet queues from the
// reader to the decoders, frame queues from the decoders to the outputs, the clocks, the
// event stack through which player threads ask the main thread for work, and the settings
// every movie of the process uses. The threads themselves and the movie object live elsewhere.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "baselib/wxstring.h"

struct SwsContext;
struct TMovieSurface;
class TMovie;
class TPictureIO;
class TSignalSlot;

/// Internal events of the player (the SDL user-event range); user.data1 carries the state.
enum eMovieEvent : uint32_t {
    eMovieEventAllocPicture = 0x8000,
    eMovieEventRefresh = 0x8001,
    eMovieEventQuit = 0x8002,
};

constexpr int kMovieFrameSlots = 16;
constexpr int kMoviePictureQueueSize = 3;
constexpr int kMovieSubtitleQueueSize = 16;
constexpr int kMovieSampleQueueSize = 9;
constexpr int kMovieMaxPictureBuffers = 4;
constexpr size_t kMovieFileNameBytes = 1024;

constexpr double kMovieNoSyncThreshold = 10.0;
constexpr double kMovieSyncThresholdMin = 0.04;
constexpr double kMovieSyncThresholdMax = 0.1;
constexpr double kMovieFrameDuplicationThreshold = 0.1;
constexpr double kMovieExternalSpeedMin = 0.900;
constexpr double kMovieExternalSpeedMax = 1.010;
constexpr double kMovieExternalSpeedStep = 0.001;
constexpr int kMovieExternalMinPackets = 2;
constexpr int kMovieExternalMaxPackets = 10;
constexpr double kMovieRefreshPeriod = 0.02;

/// One queued packet; the flush marker carries no packet.
struct TMoviePacketNode {
    AVPacket* m_pPacket = nullptr;
    bool m_bFlush = false;
    int m_iSerial = 0;
    TMoviePacketNode* m_pNext = nullptr;
};

/// Packets of one stream from the read thread to its decoder. A new queue refuses packets
/// until it is started; a flush marker starts a new serial (a new playback position).
class TMoviePacketQueue
{
  public:
    TMoviePacketQueue() = default;
    ~TMoviePacketQueue() { Flush(); }
    TMoviePacketQueue(const TMoviePacketQueue&) = delete;
    TMoviePacketQueue& operator=(const TMoviePacketQueue&) = delete;

    /// Empty and aborted.
    void Init();
    /// Clears the abort flag and adds a flush marker.
    void Start();
    /// Takes the packet's data (the caller's packet is left empty); -1 when refused, the data
    /// then freed.
    int Put(AVPacket* packet);
    /// A flush marker: a new serial; -1 when refused.
    int PutFlush();
    /// An empty packet of the stream: its decoder drains its codec.
    int PutNull(int streamIndex);
    /// 1 with a packet (moved into out; flush tells a flush marker, out then empty), 0 when
    /// empty and not blocking, -1 when aborted.
    int Get(bool block, AVPacket* out, int* serial, bool* flush);
    /// Frees every packet; the serial stays.
    void Flush();
    void Abort();
    void Destroy() { Flush(); }

    int GetPacketCount() const { return m_iNbPackets.load(); }
    int GetSize() const { return m_iSize.load(); }
    int GetSerial() const { return m_iSerial.load(); }
    bool IsAborted() const { return m_bAbortRequest.load(); }
    const std::atomic<int>* GetSerialPointer() const { return &m_iSerial; }

  private:
    int AddLocked(TMoviePacketNode* node);

    TMoviePacketNode* m_pFirst = nullptr;
    TMoviePacketNode* m_pLast = nullptr;
    std::atomic<int> m_iNbPackets{0};
    std::atomic<int> m_iSize{0};
    std::atomic<bool> m_bAbortRequest{true};
    std::atomic<int> m_iSerial{0};
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

/// A picture buffer: packed RGB, or the three planes of a YUV 4:2:0 picture back to back.
struct TMoviePictureBuffer {
    std::vector<uint8_t> m_data;
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iPixelFormat = -1;
};

/// One decoded frame, subtitle or picture with its timing.
struct TMovieFrame {
    AVFrame* m_pFrame = nullptr;
    AVSubtitle m_subtitle{};
    int m_iSerial = 0;
    double m_dPts = 0.0;
    double m_dDuration = 0.0;
    int64_t m_iPos = 0;
    TMoviePictureBuffer* m_pBuffer = nullptr; ///< owned by the state
    int m_iPixelFormat = -1;
    bool m_bAllocated = false;
    bool m_bReallocate = false;
    int m_iWidth = 0;
    int m_iHeight = 0;
    AVRational m_sar{0, 1};
};

/// Frames from one decoder to one consumer. The producer owns the write index, the consumer
/// the read index; waits give up when the bound packet queue is aborted.
class TMovieFrameQueue
{
  public:
    TMovieFrameQueue() = default;
    ~TMovieFrameQueue() { Destroy(); }
    TMovieFrameQueue(const TMovieFrameQueue&) = delete;
    TMovieFrameQueue& operator=(const TMovieFrameQueue&) = delete;

    /// Capacity at most 16; false when a frame cannot be allocated.
    bool Init(TMoviePacketQueue* packets, int maxSize, bool keepLast);
    /// A free slot, waiting in steps of up to 1000 ms; null once the packet queue is aborted.
    TMovieFrame* PeekWritable();
    /// The next unshown frame, waiting in steps of up to 10 ms; null once aborted.
    TMovieFrame* PeekReadable();
    TMovieFrame* Peek() { return &m_queue[(m_iReadIndex + m_iReadIndexShown) % m_iMaxSize]; }
    TMovieFrame* PeekNext() { return &m_queue[(m_iReadIndex + m_iReadIndexShown + 1) % m_iMaxSize]; }
    /// The frame on screen.
    TMovieFrame* PeekLast() { return &m_queue[m_iReadIndex]; }
    TMovieFrame* Slot(int index) { return &m_queue[index]; }
    void Push();
    /// The first shown frame of a keep-last queue only becomes shown; else the frame at the
    /// read index is released.
    void Next();
    int Remaining() const { return m_iSize.load() - m_iReadIndexShown.load(); }
    void Signal();
    /// Frees every slot's frame and subtitle.
    void Destroy();

    int GetSize() const { return m_iSize.load(); }
    int GetMaxSize() const { return m_iMaxSize; }
    int GetWriteIndex() const { return m_iWriteIndex; }
    int GetReadIndex() const { return m_iReadIndex; }
    int GetReadIndexShown() const { return m_iReadIndexShown.load(); }
    void SetReadIndexShown(int shown) { m_iReadIndexShown = shown; }
    std::mutex& Mutex() { return m_mutex; }
    std::condition_variable& Condition() { return m_cond; }

  private:
    static void Release(TMovieFrame& frame);

    TMovieFrame m_queue[kMovieFrameSlots];
    int m_iReadIndex = 0;
    int m_iWriteIndex = 0;
    std::atomic<int> m_iSize{0};
    int m_iMaxSize = 0;
    bool m_bKeepLast = false;
    std::atomic<int> m_iReadIndexShown{0};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    TMoviePacketQueue* m_pPacketQueue = nullptr;
};

/// A clock of the player. Its fields are written by one thread and read by others, so every
/// access goes through the clock functions (movieClock.h), which hold its lock.
struct TMovieClock {
    double m_dPts = 0.0;
    double m_dPtsDrift = 0.0;
    double m_dLastUpdated = 0.0;
    double m_dSpeed = 1.0;
    int m_iSerial = -1;
    bool m_bPaused = false;
    /// The serial the clock follows: a packet queue's; null follows its own.
    const std::atomic<int>* m_pQueueSerial = nullptr;
    mutable std::mutex m_mutex;
};

/// The decoder of one stream kind; the decoder threads fill it in.
struct TMovieDecoder {
    AVPacket* m_pPacket = nullptr;
    AVCodecContext* m_pContext = nullptr;
    TMoviePacketQueue* m_pQueue = nullptr;
    int m_iPktSerial = -1;
    std::atomic<int> m_iFinished{0};
    bool m_bPacketPending = false;
    std::condition_variable* m_pEmptyQueueCond = nullptr;
    int64_t m_iStartPts = AV_NOPTS_VALUE;
    AVRational m_startPtsTb{0, 1};
    int64_t m_iNextPts = AV_NOPTS_VALUE;
    AVRational m_nextPtsTb{0, 1};
    SDL_Thread* m_pThread = nullptr;
};

/// Sample parameters of the movie's sound on either side of the resampler.
struct TMovieAudioParams {
    TMovieAudioParams() = default;
    ~TMovieAudioParams() { av_channel_layout_uninit(&m_layout); }
    TMovieAudioParams(const TMovieAudioParams&) = delete;
    TMovieAudioParams& operator=(const TMovieAudioParams& other)
    {
        if (this != &other) {
            m_iFreq = other.m_iFreq;
            av_channel_layout_uninit(&m_layout);
            av_channel_layout_copy(&m_layout, &other.m_layout);
            m_format = other.m_format;
            m_iFrameSize = other.m_iFrameSize;
            m_iBytesPerSec = other.m_iBytesPerSec;
        }
        return *this;
    }

    int m_iFreq = 0;
    AVChannelLayout m_layout{};
    AVSampleFormat m_format = AV_SAMPLE_FMT_NONE;
    int m_iFrameSize = 0;
    int m_iBytesPerSec = 0;
};

constexpr int kMovieAudioBlockBytes = 4096;
constexpr int kMovieSilenceBytes = 512;

/// Requests of the player threads to the main thread; the latest comes out first. Full at
/// 10: a further push is refused and logged.
class TMovieEventStack
{
  public:
    static constexpr int kSlots = 10;
    bool Push(const SDL_Event& event);
    /// The kind alone, with the state in user.data1.
    bool Push(uint32_t kind, void* state);
    bool Pop(SDL_Event& event);
    int Count();
    void Clear();

  private:
    std::mutex m_mutex;
    int m_iCount = 0;
    SDL_Event m_events[kSlots]{};
};

/// What every movie of the process uses; each open sets it. Main thread.
struct TMovieSettings {
    /// The sound interface asked for the volume and mute (kept from the last open that had one).
    TSignalSlot* m_pSound = nullptr;
    /// 0 to 100; -1 until an open with a sound interface set it.
    int m_iGain = -1;
    /// The font manager that draws subtitles (message 0x2004); borrowed.
    TSignalSlot* m_pFontManager = nullptr;
    /// 24-bit object id of the subtitle font; -1 unset.
    int m_iSubtitleFont = -1;
    /// (-1, -1): centred 100 pixels above the bottom.
    int m_iSubtitleX = -1;
    int m_iSubtitleY = -1;
    wxString m_sSubtitleLanguage;
    wxString m_sAudioLanguage;
    int m_iWidth = 0;
    int m_iHeight = 0;
};

TMovieSettings& GetMovieSettings();

/// Everything of one playing movie. Flags and seek values that several threads read are
/// atomic; counts and indices of the queues change under their locks.
struct TMovieState {
    TMovieState();
    ~TMovieState();
    TMovieState(const TMovieState&) = delete;
    TMovieState& operator=(const TMovieState&) = delete;

    /// Stores at most 1023 bytes of the name.
    void SetFileName(std::string_view name);
    /// Frees the picture buffers, last first, and the scaler.
    void FreePictureBuffers();

    /// The movie that plays this state (its callbacks serve the pump); borrowed, may be null.
    TMovie* m_pMovie = nullptr;
    /// Drawn over the paused movie: the one its own open was given (borrowed from the owner that
    /// plays it, which keeps it while the movie is open), never another movie's; may be null.
    TPictureIO* m_pPausePicture = nullptr;

    // Control
    bool m_bSurfaceCreated = false;
    bool m_bAudioThreadStarted = false;
    SDL_Thread* m_pAudioThread = nullptr;
    SDL_Thread* m_pReadThread = nullptr;
    std::atomic<bool> m_bAbortRequest{false};
    std::atomic<bool> m_bForceRefresh{false};
    std::atomic<bool> m_bPaused{false};
    bool m_bLastPaused = false;
    std::atomic<bool> m_bAttachmentsRequest{false};
    std::atomic<bool> m_bSeekRequest{false};
    std::atomic<int> m_iSeekFlags{0};
    std::atomic<int64_t> m_iSeekPos{0};
    std::atomic<int64_t> m_iSeekRel{0};
    /// What the read thread's last pause or play of the input gave; the pause toggle reads it.
    std::atomic<int> m_iReadPauseResult{0};
    std::vector<AVFormatContext*> m_inputs;
    /// Set by the read thread, read at every refresh.
    std::atomic<bool> m_bRealtime{false};
    std::atomic<bool> m_bEof{false};
    std::atomic<bool> m_bStep{false};
    /// A seek while paused asks the main thread for one step.
    std::atomic<bool> m_bStepRequest{false};
    std::atomic<bool> m_bQuit{false};
    bool m_bDrawingMode = false;
    bool m_bFrameShown = false;
    /// The owner's paint of what shows over each frame; borrowed, may be null.
    const std::function<void()>* m_pPaintOverlay = nullptr;
    /// Told the SDL ticks of each presented frame (polling mode).
    std::function<void(uint32_t)> m_fnPresented;

    // Clocks and decoders
    TMovieClock m_audioClock;
    TMovieClock m_videoClock;
    TMovieClock m_externalClock;
    TMovieDecoder m_audioDecoder;
    TMovieDecoder m_videoDecoder;
    TMovieDecoder m_subtitleDecoder;
    TMovieFrameQueue m_pictureQueue;
    TMovieFrameQueue m_subtitleQueue;
    TMovieFrameQueue m_sampleQueue;
    double m_dFrameTimer = 0.0;
    /// Set by the read thread once it knows the input; the refresh reads it.
    std::atomic<double> m_dMaxFrameDuration{3600.0};
    /// Last refresh of a movie without pictures.
    double m_dLastRefresh = 0.0;
    /// When the pump first saw the end of the movie; 0 before.
    double m_dEofSince = 0.0;
    /// How long the sound plays on after the end, in seconds (main thread).
    double m_dEofTail = 0.0;

    // Streams: set and cleared by the read thread, read by every other.
    std::atomic<int> m_iAudioStream{-1};
    std::atomic<int> m_iVideoStream{-1};
    std::atomic<int> m_iSubtitleStream{-1};
    std::atomic<AVStream*> m_pAudioStream{nullptr};
    std::atomic<AVStream*> m_pVideoStream{nullptr};
    std::atomic<AVStream*> m_pSubtitleStream{nullptr};
    TMoviePacketQueue m_audioPackets;
    TMoviePacketQueue m_videoPackets;
    TMoviePacketQueue m_subtitlePackets;
    std::condition_variable m_continueRead;

    // Sound (written by the audio decoder and the sound output thread)
    double m_dAudioClock = 0.0;
    int m_iAudioClockSerial = -1;
    int m_iAudioHwBufSize = 0;
    uint8_t m_silence[kMovieSilenceBytes] = {};
    const uint8_t* m_pAudioBuf = nullptr;
    uint8_t* m_pAudioBuf1 = nullptr;
    unsigned m_uAudioBuf1Size = 0;
    unsigned m_uAudioBufSize = 0;
    unsigned m_uAudioBufIndex = 0;
    /// Converted bytes the sound thread holds after its last block; the end of a movie waits for them.
    std::atomic<int> m_iAudioWriteBufSize{0};
    TMovieAudioParams m_audioSource;
    TMovieAudioParams m_audioTarget;
    struct SwrContext* m_pResampler = nullptr;
    uint8_t m_alBlocks[2][kMovieAudioBlockBytes] = {};
    int m_iNextBlock = 0;

    // Pictures
    SwsContext* m_pScaler = nullptr;
    /// The scaler flags of the last conversion.
    int m_iScaleFlags = 0;
    std::vector<std::unique_ptr<TMoviePictureBuffer>> m_pictureBuffers;
    TMovieSurface* m_pSurface = nullptr;
    std::atomic<bool> m_bPlanar{false};
    float m_fX = -1.0f;
    float m_fY = -1.0f;
    float m_fWidth = -2.0f;
    float m_fHeight = -2.0f;
    int m_iBlendMode = 0;
    /// 0xAABBGGRR.
    uint32_t m_uColour = 0xFFFFFFFFu;

    // Display size
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iRenderWidth = 0;
    int m_iRenderHeight = 0;

    char m_szFileName[kMovieFileNameBytes] = {};
    /// A protected movie container: its head is read unscrambled with this password.
    bool m_bUnscrambleHead = false;
    wxString m_sHeadPassword;
    /// The movie has sound but no pictures: the sound plays alone and ends the movie.
    std::atomic<bool> m_bSoundOnly{false};
    /// The sound cannot be heard (no device, or the device was lost): the external clock keeps
    /// the time and the samples are let go as it passes them.
    std::atomic<bool> m_bSoundOutputLost{false};
    /// Time stamp of the last picture packet read, in the picture stream's time base.
    std::atomic<int64_t> m_iLastVideoPacketPts{AV_NOPTS_VALUE};
    /// The input's duration in microseconds once the read thread knows it; 0 before.
    std::atomic<int64_t> m_iInputDuration{0};

    // Options
    int64_t m_iStartTime = AV_NOPTS_VALUE;
    int64_t m_iDuration = AV_NOPTS_VALUE;
    int m_iDecoderReorderPts = -1;
    std::atomic<bool> m_bLoop{false};
    int m_iFrameDrop = -1;
    int m_iInfiniteBuffer = -1;
    bool m_bShowStatus = true;
    double m_dRefreshPeriod = kMovieRefreshPeriod;

    TMovieEventStack m_events;
};
