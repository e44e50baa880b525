#pragma once
// TSText drives one text while it is on screen: it cuts the text into parts at pause tags
// ("<p>", "<pt>", "<pa>", "<pa3>", "<p2>", "<p2s>", "<p500ms>"), decides how long each part stays,
// starts and stops the speech file through messages to the sound system, and keeps its state
// in the text's ActiveTexts row so that a savegame can hold a text between two parts. Drawing,
// placing and the list of texts on screen belong to the running text objects derived from it.

#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"
#include "datastruct/events.h"
#include "datastruct/zorobjref.h"

/// The sound kind of speech in eSoundSignalPlay.
constexpr int kSoundKindSpeech = 2;

/// Output modes of texts (GameTextOutput, GameObjectTextOutput).
enum eTextOutput : int {
    eTextAndSpeechOutput = 0,
    eOnlySpeechOutput = 1,
    eOnlyTextOutput = 2,
};

/// Milliseconds a part is shown per UTF-16 unit when its time comes from its length.
constexpr float kTextTimePerCharacter = 130.0f;

class TSText : public TZorObjRef
{
  public:
    /// A controller of the ActiveTexts row activeText showing the Texts row text; soundSystem
    /// (borrowed, may be null) receives the speech messages; timedWhenUntagged gives a last part
    /// without pause tag a display time. The stopwatch runs from here.
    TSText(const TZorObjRef& activeText, const TZorObjRef& text, TSignalSlot* soundSystem, bool timedWhenUntagged);
    virtual ~TSText() = default;
    TSText(const TSText&) = delete;
    TSText& operator=(const TSText&) = delete;

    /// Shows text instead, from its start, with the game's GameTextOutput and balance 0.
    virtual void SetText(const TZorObjRef& text);
    /// Starts the text from its beginning: value tags expanded, first part shown, speech played
    /// unless the output mode or a disabled sound system rules it out.
    virtual void StartOutput(int outputMode, int balance);
    /// Stops the speech and ends the text (the row's text state emptied, TextActive false).
    virtual void Stop();
    /// Shows the next part and stores how long it stays; stops the text after its last part.
    virtual void NextTextPart();

    /// The per-frame step: the next part when the current one's time is over or its speech ended.
    void Update();
    /// A new handle on the Texts row shown.
    TZorObjRef GetTextRow() const { return m_text; }
    /// Logs "Invalid tag in text: '%s'" with the row's remaining text (at Warning and above).
    void ReportInvalidTag() const;

    /// The speech file of the text; empty when speech is not played.
    const wxString& GetSpeechPath() const { return m_strSpeechPath; }
    /// Speech is ruled out by the output mode or a disabled sound system.
    bool IsSpeechSuppressed() const { return m_bSpeechSuppressed; }

  protected:
    /// The clock of the current part (a menu pause moves it, a restore starts it part-way in).
    TStopWatch& GetPartStopWatch() { return m_stopWatch; }
    const TStopWatch& GetPartStopWatch() const { return m_stopWatch; }
    /// Takes another Texts row without starting it.
    void SetTextRow(const TZorObjRef& text) { m_text = text; }

  private:
    /// Asks the sound system; false (asserted when it answered another message) without answer.
    bool Ask(int code, const wxString& text, int& answer) const;
    void Send(int code, const wxString& text, int value0, int value1, int value2, int value3) const;
    bool SpeechFileExists() const;
    /// The game's GameTextSpeed applied to a time.
    int ScaleBySpeed(int milliseconds) const;
    /// The time of the part's tag body (without "<p" and ">"); false for a malformed body.
    bool ParseNumberBody(const wxString& body, int& milliseconds) const;
    void WarnMissingSpeech() const;

    wxString m_strSpeechPath;
    bool m_bSpeechSuppressed = false;
    bool m_bTimedWhenUntagged;
    TStopWatch m_stopWatch;
    TZorObjRef m_text;
    TSignalSlot* m_pSoundSystem;
};

/// Display time of a part by its length in UTF-16 units, before text-speed scaling.
int TextTimeByLength(const wxString& part);
