/*
 * Plays one text as a sequence of parts, cut at its "<p...>" pause tags, together with its speech
 * file. StartOutput resets the row, loads text and speech path and shows the first part; Update,
 * called repeatedly, moves on through NextTextPart when the part's time is over or its speech has
 * ended. The remaining text, current part, wait time and wait flag are stored as values of the
 * active-text row, while the speech path and stopwatch are members. A wait time of -1 means no
 * time limit. The sound system is reached only by signals and may be null.
 */
#include "qjtables/textController.h"

#include <climits>
#include <cstdint>

#include "baselib/log.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrest.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

namespace {

// Converting a double outside the range of int is undefined behaviour, so both ends are caught
// before the cast.
int ClampToInt(double value)
{
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The game object of the project that holds row, or an empty handle.
TZorObjRef MainObjectOf(const TZorObjRef& row)
{
    if (row.IsEmpty())
        return {};
    const TGloamcrest* project = row.GetGloamcrest();
    return project ? project->GetMainObject() : TZorObjRef();
}

} // namespace

// Counts UTF-16 units, so a character stored as a surrogate pair adds twice the time.
int TextTimeByLength(const wxString& part)
{
    const float time = kTextTimePerCharacter * static_cast<float>(part.size());
    return ClampToInt(static_cast<double>(time));
}

TSText::TSText(const TZorObjRef& activeText, const TZorObjRef& text, TSignalSlot* soundSystem,
               bool timedWhenUntagged)
    : TZorObjRef(activeText), m_bTimedWhenUntagged(timedWhenUntagged), m_text(text), m_pSoundSystem(soundSystem)
{
}

// The reply must carry the request's code to count as an answer. On false, answer keeps the
// caller's value, so callers test the result as well as the number.
bool TSText::Ask(int code, const wxString& text, int& answer) const
{
    if (!m_pSoundSystem)
        return false;
    TSignal message(code);
    message.m_strText = text;
    TSignal reply;
    m_pSoundSystem->HandleSignal(message, reply);
    if (reply.m_iCode != code) {
        QJ_ASSERT(false);
        return false;
    }
    answer = reply.m_iValues[0];
    return true;
}

void TSText::Send(int code, const wxString& text, int value0, int value1, int value2, int value3) const
{
    if (!m_pSoundSystem)
        return;
    TSignal message(code);
    message.m_strText = text;
    message.m_iValues[0] = value0;
    message.m_iValues[1] = value1;
    message.m_iValues[2] = value2;
    message.m_iValues[3] = value3;
    TSignal reply;
    m_pSoundSystem->HandleSignal(message, reply);
}

bool TSText::SpeechFileExists() const
{
    return !m_strSpeechPath.empty() && VirtualFileExists(m_strSpeechPath);
}

// Treats the game's text speed as a percentage: at 200 a wait of 1000 ms becomes 500, at 50 it
// becomes 2000. Zero and negative speeds leave the time alone, which also avoids a division by
// zero. The game is found through the active row, or through the text when that row is empty.
int TSText::ScaleBySpeed(int milliseconds) const
{
    const TZorObjRef game = MainObjectOf(IsEmpty() ? m_text : static_cast<const TZorObjRef&>(*this));
    const int speed = game.GetInt(XmlId::GameTextSpeed);
    if (speed == 100 || speed <= 0)
        return milliseconds;
    return ClampToInt(100.0 / speed * milliseconds);
}

// Reads seconds unless the number ends in "ms": "2" and "2s" give 2000, "500ms" gives 500. A sign,
// a decimal point or any other non-digit makes it fail and leaves milliseconds untouched.
bool TSText::ParseNumberBody(const wxString& body, int& milliseconds) const
{
    wxString number = body;
    bool inMilliseconds = false;
    if (!number.empty() && number.back() == u's') {
        number.pop_back();
        if (!number.empty() && number.back() == u'm') {
            number.pop_back();
            inMilliseconds = true;
        }
    }
    // "s" or "ms" alone has no number to read.
    if (number.empty())
        return false;
    int64_t value = 0;
    for (const char16_t c : number) {
        if (!IsDigit(c))
            return false;
        // Stops growing once past INT_MAX, so neither a long run of digits nor the multiplication
        // by 1000 can overflow 64 bits. The remaining characters are still checked for being
        // digits.
        if (value <= INT_MAX)
            value = value * 10 + (c - u'0');
    }
    if (!inMilliseconds)
        value *= 1000;
    milliseconds = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    return true;
}

void TSText::WarnMissingSpeech() const
{
    // Leaves early so that the owner's name path is not built for a message the log level would
    // drop.
    if (GetLogLevel() < eLogWarning)
        return;
    const wxString owner = m_text.GetParent().GetNamePath(3);
    const int id = m_text.GetId().GetNumber();
    const wxFileName speech(m_strSpeechPath);
    if (speech.GetFullName().empty())
        LogMessage(u"text of '%s' (id: %d) has a <pa> pause tag but no speech file.", owner, id);
    else
        LogMessage(u"Speech file '%s' for text of '%s' (id: %d) does not exist.", speech.GetFullPath(), owner, id);
}

void TSText::ReportInvalidTag() const
{
    LogAt(eLogWarning, u"Invalid tag in text: '%s'", GetString(XmlId::TextRemainingText));
}

void TSText::SetText(const TZorObjRef& text)
{
    m_text = text;
    const TZorObjRef game = MainObjectOf(IsEmpty() ? m_text : static_cast<const TZorObjRef&>(*this));
    StartOutput(game.GetInt(XmlId::GameTextOutput), 0);
}

void TSText::StartOutput(int outputMode, int balance)
{
    // Must come before the new path is loaded: Stop needs the old path to silence the speech still
    // playing, and it also clears m_bSpeechSuppressed.
    Stop();
    if (IsEmpty())
        return;
    SetBool(XmlId::TextActive, true, 1);
    wxString text;
    TSTextRef(m_text).GetTextAndSpeech(text, m_strSpeechPath);
    int disabledAnswer = 0;
    // Without a sound system, or without a valid reply, sound counts as not disabled.
    const bool disabled = Ask(eSoundSignalIsDisabled, wxString(), disabledAnswer) && disabledAnswer != 0;

    // Speech alone shows no text: both text values are empty and the wait has no time limit, so
    // Update moves on when the speech ends. With sound disabled, this mode falls back to showing
    // the text.
    if (outputMode == eOnlySpeechOutput && !disabled) {
        SetString(XmlId::TextRemainingText, wxString(), 1);
        SetString(XmlId::TextCurrentText, wxString(), 1);
        SetBool(XmlId::TextWaitForAudio, true, 1);
        SetInt(XmlId::TextTimeToWait, -1, 1);
    } else {
        // Clearing the path keeps speech from playing and makes "<pa>" use a timed wait; the flag
        // marks the missing speech as intended, so no warning is logged for it.
        if (outputMode == eOnlySpeechOutput || outputMode == eOnlyTextOutput || disabled) {
            m_strSpeechPath.clear();
            m_bSpeechSuppressed = true;
        }
        const TGloamcrest* project = GetGloamcrest();
        // Expansion has to come before the text is cut into parts, since a value may itself
        // contain pause tags. After a failure, the text is still shown as far as it was expanded.
        if (project && !ExpandValueTags(text, *project))
            LogAt(eLogWarning, u"Invalid tag in text: '%s'", text);
        SetString(XmlId::TextRemainingText, text, 1);
        NextTextPart();
    }

    if (SpeechFileExists() && m_pSoundSystem) {
        int volume = 0;
        if (Ask(eSoundSignalGetSpeechVolume, wxString(), volume))
            Send(eSoundSignalPlay, m_strSpeechPath, volume, balance, 0, kSoundKindSpeech);
    }
}

// Ends the output and resets the row. The stop signal goes out before the path is cleared, because
// the path tells the sound system which file to stop.
void TSText::Stop()
{
    if (SpeechFileExists()) {
        Send(eSoundSignalStop, m_strSpeechPath, -1, -1, -1, -1);
        m_strSpeechPath.clear();
    }
    m_bSpeechSuppressed = false;
    SetString(XmlId::TextRemainingText, wxString(), 1);
    SetString(XmlId::TextCurrentText, wxString(), 1);
    SetInt(XmlId::TextTimeToWait, 0, 1);
    SetBool(XmlId::TextWaitForAudio, false, 1);
    SetBool(XmlId::TextActive, false, 1);
}

// Takes the text up to the next pause tag as the current part and works out how long it stays.
// "Hello<p2>World" first gives "Hello" for 2000 ms before speed scaling and keeps "World" as the
// rest, which has no tag and becomes the last part.
void TSText::NextTextPart()
{
    wxString remaining = GetString(XmlId::TextRemainingText);
    int time = GetInt(XmlId::TextTimeToWait);
    bool scale = false;
    SetBool(XmlId::TextWaitForAudio, false, 1);

    wxString part;
    const size_t tag = remaining.find(u"<p");
    const size_t close = tag == wxString::npos ? wxString::npos : remaining.find(u'>', tag + 2);
    if (tag != wxString::npos && close == wxString::npos) {
        // An unclosed tag would be met again at every step; the rest becomes the last part.
        ReportInvalidTag();
    }
    if (close == wxString::npos) {
        part = remaining;
        remaining.clear();
        time = -1;
        // If set, the last part waits for the speech when the file exists and the device is open,
        // else for a time by its length. If not set, it has no time limit and Update does not move
        // past it.
        if (m_bTimedWhenUntagged) {
            int open = 0;
            const bool deviceOpen = Ask(eSoundSignalIsDeviceOpen, wxString(), open) && open != 0;
            if (SpeechFileExists() && deviceOpen) {
                // An empty part is not waited for, so the test at the end of the method can stop
                // the output.
                if (!part.empty())
                    SetBool(XmlId::TextWaitForAudio, true, 1);
            } else {
                time = TextTimeByLength(part);
                scale = true;
            }
        }
    } else {
        part = remaining.substr(0, tag);
        const wxString body = remaining.substr(tag + 2, close - tag - 2);
        if (body == u"t") {
            time = TextTimeByLength(part);
            scale = true;
        } else if (body.empty()) {
            // A bare "<p>" sets no time limit and no audio wait, so Update leaves this part
            // standing.
            time = -1;
        } else {
            bool readNumber = true;
            wxString number = body;
            // "<pa>" waits for the speech to end. Without a speech file, the rest of the tag is
            // the fallback: "<pa3>" waits 3 seconds, plain "<pa>" a time by the part's length.
            if (body[0] == u'a') {
                time = -1;
                readNumber = false;
                if (SpeechFileExists()) {
                    SetBool(XmlId::TextWaitForAudio, true, 1);
                } else {
                    if (!m_bSpeechSuppressed)
                        WarnMissingSpeech();
                    if (body.size() == 1) {
                        time = TextTimeByLength(part);
                    } else {
                        number = body.substr(1);
                        readNumber = true;
                    }
                }
            }
            if (readNumber) {
                int milliseconds = 0;
                if (ParseNumberBody(number, milliseconds)) {
                    time = milliseconds;
                    scale = true;
                } else {
                    ReportInvalidTag();
                }
            }
        }
        remaining = remaining.substr(close + 1);
    }

    // Restarted for each part, because Update compares the time since this point with the part's
    // own wait.
    m_stopWatch.Start();
    if (scale)
        time = ScaleBySpeed(time);
    SetString(XmlId::TextRemainingText, remaining, 1);
    SetString(XmlId::TextCurrentText, part, 1);
    SetInt(XmlId::TextTimeToWait, time, 1);
    // Nothing shown, nothing left and no speech to wait for ends the output. An empty part with
    // text still to come, as in "<p2>Hi", is kept as a pause.
    if (part.empty() && remaining.empty() && !GetBool(XmlId::TextWaitForAudio))
        Stop();
}

void TSText::Update()
{
    // A negative wait is no time limit, so only the audio check below can then move the text on.
    const int wait = GetInt(XmlId::TextTimeToWait);
    if (wait >= 0 && m_stopWatch.Time() >= wait) {
        NextTextPart();
        return;
    }
    if (!GetBool(XmlId::TextWaitForAudio))
        return;
    // Without a sound system no speech plays, so there is nothing to wait for.
    if (!m_pSoundSystem) {
        NextTextPart();
        return;
    }
    int playing = 0;
    // A failed request is not taken as the end of the speech; the part stays until a valid reply
    // says that nothing is playing.
    if (Ask(eSoundSignalIsPlaying, m_strSpeechPath, playing) && playing == 0)
        NextTextPart();
}
