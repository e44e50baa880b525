/*
 * Turns the text subtitles waiting in a movie's subtitle queue into draw messages for the font
 * manager. Expiry moves the queue on by the clock, and drawing then looks at the front entry
 * without removing it, so an entry can be drawn for many pictures until expiry lets it go. A
 * rectangle's own text is preferred to its ASS markup, which is first reduced to plain lines.
 * Font, place and font manager come from the settings the movies share.
 */
#include "mmedialib/movie/movieSubtitle.h"

#include "datastruct/events.h"
#include "graphicslib/graphicsInterface.h"

namespace
{

constexpr int kMovieSignalDrawLines = 0x2004;
constexpr int kMovieSubtitleBottomDistance = 100;

// Display times are milliseconds counted from the frame's pts: a pts of 10.0 with a display time
// of 2500 gives 12.5 seconds.
double SubtitleTime(const TMovieFrame& frame, uint32_t displayTime)
{
    return frame.m_dPts + double(float(displayTime) / 1000.0f);
}

/// The rest of the line from start with override blocks and escapes removed; end is where
/// the line ended (its line feed or the end of the input).
std::string CleanAssLine(std::string_view input, size_t start, size_t& end)
{
    // For example "{\i1}Hi\Nyou" gives "Hi", a line feed and "you"; an escape other than N, n or h
    // vanishes with its letter.
    std::string line;
    int depth = 0;
    bool escape = false;
    size_t i = start;
    for (; i < input.size() && input[i] != '\n'; ++i) {
        const char c = input[i];
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;
        if (escape) {
            escape = false;
            if (c == 'N' || c == 'n')
                line += '\n';
            else if (c == 'h')
                line += ' ';
            continue;
        }
        if (c == '\\') {
            escape = true;
            continue;
        }
        line += c;
    }
    // Removes the carriage return of a CR LF line end, and also line feeds that came from trailing
    // \N escapes.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    end = i;
    return line;
}

} // namespace

std::string ExtractAssDialogueText(std::string_view ass)
{
    static constexpr std::string_view kDialogue = "Dialogue:";
    // The first line's start tells the format, and a Dialogue line is one that starts so: a text
    // that merely says "Dialogue:" is text.
    const bool dialogueLines = ass.starts_with(kDialogue);
    // The text is the last field and may hold commas itself, so a fixed number is skipped:
    // "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you" after eight.
    const int fieldCommas = dialogueLines ? 9 : 8;
    std::string result;
    int lines = 0;
    size_t position = 0;
    while (position < ass.size()) {
        size_t start = position;
        if (dialogueLines) {
            if (!ass.substr(position).starts_with(kDialogue)) {
                const size_t next = ass.find('\n', position);
                if (next == std::string_view::npos)
                    return result;
                position = next + 1;
                continue;
            }
            start += kDialogue.size();
        }
        for (int comma = 0; comma < fieldCommas; ++comma) {
            const size_t found = ass.find(',', start);
            if (found == std::string_view::npos)
                return {};
            start = found + 1;
        }
        size_t end = 0;
        const std::string line = CleanAssLine(ass, start, end);
        // Counts lines instead of testing the result for emptiness, so an empty first line still
        // gets its line feed.
        if (lines++ > 0)
            result += '\n';
        result += line;
        // Steps over the line feed; at the end of the input this is one past the size, which ends
        // the loop before position is used again.
        position = end + 1;
    }
    return result;
}

void MovieExpireSubtitles(TMovieState& state, double clockPts)
{
    TMovieFrameQueue& subtitles = state.m_subtitleQueue;
    while (subtitles.Remaining() > 0) {
        const TMovieFrame* current = subtitles.Peek();
        // The next slot is looked at only when a second entry waits; otherwise it holds no current
        // subtitle.
        const TMovieFrame* following = subtitles.Remaining() > 1 ? subtitles.PeekNext() : nullptr;
        if (current->m_iSerial != state.m_subtitlePackets.GetSerial() ||
            clockPts > SubtitleTime(*current, current->m_subtitle.end_display_time) ||
            (following && clockPts > SubtitleTime(*following, following->m_subtitle.start_display_time)))
            subtitles.Next();
        else
            break;
    }
}

void MovieDrawSubtitles(TMovieState& state, double picturePts)
{
    if (!state.m_pSubtitleStream || state.m_subtitleQueue.Remaining() <= 0)
        return;
    const TMovieFrame* subtitle = state.m_subtitleQueue.Peek();
    // Only the start is tested here; an ended subtitle keeps being drawn until
    // MovieExpireSubtitles has run.
    if (SubtitleTime(*subtitle, subtitle->m_subtitle.start_display_time) > picturePts)
        return;
    for (unsigned i = 0; i < subtitle->m_subtitle.num_rects; ++i)
        if (const AVSubtitleRect* rectangle = subtitle->m_subtitle.rects[i])
            MovieDrawSubtitleRect(state, *rectangle);
}

void MovieDrawSubtitleRect(TMovieState& /*state*/, const AVSubtitleRect& rectangle)
{
    wxString text;
    if (rectangle.text && *rectangle.text)
        text = FromUTF8(rectangle.text);
    else if (rectangle.ass)
        text = FromUTF8(ExtractAssDialogueText(rectangle.ass));
    const TMovieSettings& settings = GetMovieSettings();
    if (text.empty() || !settings.m_pFontManager)
        return;
    int x = settings.m_iSubtitleX, y = settings.m_iSubtitleY;
    // Both must be -1 to ask for the default place; a single -1 is an ordinary coordinate. A 1280
    // by 720 render size gives (640, 620).
    if (x == -1 && y == -1) {
        const TGraphicsInterface* renderer = GetGraphicsInterface();
        x = renderer ? renderer->GetRenderWidth() / 2 : 0;
        y = (renderer ? renderer->GetRenderHeight() : 0) - kMovieSubtitleBottomDistance;
    }
    TSignal message(kMovieSignalDrawLines);
    message.m_strText = text;
    message.m_iValues[0] = x;
    message.m_iValues[1] = y;
    message.m_iValues[2] = settings.m_iSubtitleFont;
    message.m_iValues[3] = -1;
    TSignal reply;
    settings.m_pFontManager->HandleSignal(message, reply);
}
