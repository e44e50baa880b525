// The console's life, keys, paint pass and scene debug view.

#include "qjplayer/console/console.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

#include "baselib/format.h"
#include "baselib/frameTimers.h"
#include "baselib/geometry.h"
#include "baselib/process.h"
#include "baselib/virtualpath.h"
#include "graphicslib/graphicsInterface.h"
#include "qjplayer/console/diagnostics.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace {

constexpr size_t kConsoleHistoryLimit = 25;
constexpr int kConsolePanStep = 30;
constexpr float kConsoleZoomStep = 0.1f;
/// The texture view's zoom never reaches 0, which would make the view meaningless.
constexpr float kConsoleMinZoom = 0.1f;
constexpr int kConsoleBlinkMs = 400;

// These colours hold red in the lowest byte and blue in the third, so yellow, red plus green, is
// 0x00FFFF.
constexpr uint32_t kDebugRed = 0x0000FF;
constexpr uint32_t kDebugGreen = 0x00FF00;
constexpr uint32_t kDebugCyan = 0xFFFF00;
constexpr uint32_t kDebugYellow = 0x00FFFF;
constexpr uint32_t kDebugBlue = 0xFF0000;

wxPoint ToPoint(const TCdtPoint& p)
{
    return wxPoint(static_cast<int>(p.x), static_cast<int>(p.y));
}

void OutlineSquareAt(TGraphicsInterface& renderer, const wxPoint& centre, uint32_t colour)
{
    // A game's or a script's places may stand at the int range's ends.
    const wxPoint corner = OffsetPoint(centre, -5, -5);
    renderer.DrawRect(wxRect(corner.x, corner.y, 10, 10), colour, 1.0f);
}

} // namespace

TConsole::TConsole(TGameControl& owner) : m_owner(owner)
{
    // The end position means that no history entry is being browsed; StepHistory tests for it.
    m_HistoryPos = m_History.end();
    ResetInput();
}

TFontInterface* TConsole::GetFonts() const
{
    return m_owner.GetFontManager();
}

TGloamcrestGame* TConsole::GetGame() const
{
    return m_owner.GetGame();
}

// Picks the margins from the game's configured width: 30 from 1024 on, 20 from 800 on, otherwise
// the values already set. This comes before UpdateLayout, which subtracts the vertical margin when
// it counts rows.
void TConsole::InitLayout()
{
    int width = 0, height = 0;
    if (TGloamcrestGame* game = GetGame()) {
        const wxPoint resolution = game->GetMainObject().GetPoint(XmlId::GameWindowResolution);
        width = resolution.x;
        height = resolution.y;
    }
    (void)height;
    if (width >= 1024)
        m_iMarginX = m_iMarginY = 30;
    else if (width >= 800)
        m_iMarginX = m_iMarginY = 20;
    UpdateLayout();
}

// Works out how many rows fit below the input line. With a height of 600, a line height of 20 and
// a margin of 20 this is (600 - 60 - 20) / 20 = 26. Without a font the line height stays 0, the
// division is skipped and the minimum of one row applies.
void TConsole::UpdateLayout()
{
    int lineHeight = 0;
    if (TFontInterface* fonts = GetFonts()) {
        fonts->SelectFontByIndex(m_iFont);
        lineHeight = fonts->GetLineHeight();
    }
    int width = 0, height = 0;
    m_owner.GetResolution(width, height);
    // The game file's resolution may be any int: the rows are worked out in 64 bits.
    m_iMaxRows = lineHeight > 0
                     ? ClampToInt((int64_t{height} - 3 * int64_t{lineHeight} - m_iMarginY) / lineHeight)
                     : 0;
    // A resolution shorter than three lines would give no row or fewer: one row stays.
    if (m_iMaxRows < 1)
        m_iMaxRows = 1;
}

void TConsole::ResetInput()
{
    m_sInput.clear();
    for (wxString& argument : m_sArgs)
        argument.clear();
    m_sValue.clear();
    m_eCommand = eConsoleNoCommand;
    m_eObject = eConsoleNoObject;
    m_eValue = 0;
    m_eTraceKind = 0;
    m_bTooManyArgs = false;
    m_iCursor = 0;
    m_iScrollX = 0;
    m_iOutputPage = 0;
    m_BlinkWatch.Start();
    m_bCursorOn = true;
    // The first word of an empty line: the command words, hidden until something is typed.
    m_iSceneArg = -1;
    m_ArgKinds.assign(1, eCompleteCommand);
    m_bPlacePopup = true;
    BuildCompletionList(eCompleteCommand);
    m_iLastWord = 0;
    // Zeroed after the build, so that whatever count the build leaves does not show the popup.
    m_iShown = 0;
}

// Opening starts with an empty line and no output, while the history, the chosen view and its page
// are kept. Closing only clears the flag, so the old text stays in memory until the next opening.
void TConsole::SetOpen(bool open)
{
    m_bOpen = open;
    if (!open)
        return;
    ResetInput();
    m_Output.clear();
    BuildCompletionList(eCompleteCommand);
}

// Returns true when the console takes the event, so that the caller can keep it from the game. The
// kinds match the script constants: 1 is key down, 2 key up, 3 text input and 4 to 6 the
// controller.
bool TConsole::HandleKeyEvent(int kind, const wxString& text, int key, int modifiers)
{
    // Controller events are left to the caller even while the console is open.
    if (kind >= 4 && kind <= 6)
        return false;
    // The remaining kinds, such as key up, do nothing here but are still claimed while the console
    // is open, so the game does not see the release of a key typed into it.
    if (kind != 1 && kind != 3)
        return m_bOpen;
    const bool containers = ContainersActive();
    // There is no return here: with the console open, the same Home press also goes on to
    // HandleConsoleKey and moves the cursor or the page.
    if (kind == 1 && key == SDLK_HOME && !containers)
        m_bDiagnostics = !m_bDiagnostics;
    if (!m_bOpen) {
        if (kind == 1 && key == SDLK_TAB && !containers) {
            SetOpen(true);
            // Returning here keeps the opening Tab away from HandleConsoleKey, where Tab accepts a
            // completion or closes the console.
            return true;
        }
        return false;
    }
    HandleConsoleKey(kind, text, key, modifiers);
    return true;
}

void TConsole::HandleConsoleKey(int kind, const wxString& text, int key, int modifiers)
{
    if (kind == 1) {
        // The texture view's pan and zoom, independent of the key table.
        const float zoom = m_fTextureZoom;
        switch (key) {
        case SDLK_KP_8: m_iTexturePanY += kConsolePanStep; break;
        case SDLK_KP_2: m_iTexturePanY -= kConsolePanStep; break;
        case SDLK_KP_4: m_iTexturePanX += kConsolePanStep; break;
        case SDLK_KP_6: m_iTexturePanX -= kConsolePanStep; break;
        case SDLK_KP_7: m_fTextureZoom += kConsoleZoomStep; break;
        case SDLK_KP_9: m_fTextureZoom = std::max(kConsoleMinZoom, m_fTextureZoom - kConsoleZoomStep); break;
        default: break;
        }
        // The pan is multiplied by old zoom over new: from 1.0 to 1.1 a pan of 100 becomes 90. At
        // the minimum zoom a further step changes nothing, so the pan stays as it is.
        if (m_fTextureZoom != zoom) {
            const float scale = zoom / m_fTextureZoom;
            m_iTexturePanX = static_cast<int>(static_cast<float>(m_iTexturePanX) * scale);
            m_iTexturePanY = static_cast<int>(static_cast<float>(m_iTexturePanY) * scale);
        }
    }

    TCompletionRequest request;
    // Read before the key is handled. It decides whether Enter and Tab accept the completion or
    // run the line and close the console, and whether Escape hides the popup or clears the line.
    const bool popup = m_iShown > 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const int length = static_cast<int>(m_sInput.size());
    // Text events get key 0, so they always reach the default branch and their key code cannot
    // trigger an editing command.
    const int key1 = kind == 1 ? key : 0;
    switch (key1) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (popup)
            request.accept = true;
        else
            ExecuteInputLine();
        break;
    case SDLK_TAB:
        if (popup)
            request.accept = true;
        else
            m_bOpen = false;
        break;
    case SDLK_ESCAPE:
        if (popup)
            HideCompletion();
        else
            ResetInput();
        break;
    case SDLK_BACKSPACE:
        if (m_iCursor >= 1) {
            m_sInput.erase(size_t(m_iCursor - 1), 1);
            --m_iCursor;
            request.edited = true;
            // An emptied line has no word left to complete, so the list is asked for anew.
            request.rebuild = m_sInput.empty();
        }
        break;
    case SDLK_DELETE:
        if (m_iCursor < length) {
            m_sInput.erase(size_t(m_iCursor), 1);
            request.edited = true;
            request.rebuild = m_sInput.empty();
        }
        break;
    case SDLK_LEFT:
        if (m_iCursor > 0) {
            --m_iCursor;
            HideCompletion();
        }
        break;
    case SDLK_RIGHT:
        if (m_iCursor < length) {
            ++m_iCursor;
            HideCompletion();
        }
        break;
    case SDLK_HOME:
        if (!ctrl)
            m_iCursor = 0;
        else if (m_eView != eConsoleViewNone)
            m_iViewPage = 0;
        else
            m_iOutputPage = 0;
        break;
    case SDLK_END:
        if (!ctrl) {
            m_iCursor = length;
        } else if (m_eView == eConsoleViewTextures) {
            const TGraphicsInterface* renderer = GetGraphicsInterface();
            // The last page is the count minus one, held at 0 when there is no renderer or no
            // page.
            m_iViewPage = std::max(0, (renderer ? renderer->GetTexturePageCount() : 0) - 1);
        } else if (m_eView == eConsoleViewAnimations) {
            m_iViewPage = std::max(0, GetRunningAnimationCount() - 1);
        } else {
            // Reduced to the last page when painted.
            m_iOutputPage = 65535;
        }
        break;
    case SDLK_PAGEUP:
        if (m_eView != eConsoleViewNone)
            m_iViewPage = std::max(0, m_iViewPage - 1);
        else
            m_iOutputPage = std::max(0, m_iOutputPage - 1);
        break;
    case SDLK_PAGEDOWN:
        if (m_eView == eConsoleViewTextures) {
            const TGraphicsInterface* renderer = GetGraphicsInterface();
            m_iViewPage = std::min(m_iViewPage + 1, std::max(0, (renderer ? renderer->GetTexturePageCount() : 0) - 1));
        } else if (m_eView == eConsoleViewAnimations) {
            m_iViewPage = std::min(m_iViewPage + 1, std::max(0, GetRunningAnimationCount() - 1));
        } else {
            // This may run past the end, since the page size is only known when painting;
            // DrawOutput brings it back to the last page.
            ++m_iOutputPage;
        }
        break;
    case SDLK_UP:
    case SDLK_DOWN:
        // Left Alt with the arrows walks the history; without it they move the selection in the
        // popup. Down stops at the last entry shown or the last row that fits, whichever comes
        // first: with 10 entries and 5 rows, at index 4.
        if ((modifiers & KMOD_LALT) != 0) {
            StepHistory(key1 == SDLK_UP);
        } else if (key1 == SDLK_UP) {
            if (m_iSelected > 0)
                --m_iSelected;
        } else if (m_iSelected < m_iShown - 1 && m_iSelected < m_iMaxRows - 1) {
            ++m_iSelected;
        }
        break;
    default:
        if (!text.empty()) {
            m_sInput.insert(size_t(m_iCursor), text);
            // The cursor moves by the length of the whole text, as one event may carry several
            // characters: "abc" inserted at 2 leaves it at 5.
            m_iCursor += static_cast<int>(text.size());
            request.edited = true;
            request.blank = text == u" ";
        }
        break;
    }
    // Runs after every key, also when the request is empty or the line has just been executed or
    // cleared.
    CompletionStep(request);
}

void TConsole::ExecuteInputLine()
{
    ParseCommand();
    ExecuteCommand();
    // Copied now because ResetInput sets both back to none, and the test at the end still needs
    // them.
    const int command = m_eCommand;
    const int object = m_eObject;
    m_History.push_back(m_sInput);
    // The 26th line pushes out the oldest. The browsing position is then set to the end, as it may
    // have pointed at the removed entry.
    if (m_History.size() > kConsoleHistoryLimit)
        m_History.pop_front();
    m_HistoryPos = m_History.end();
    ResetInput();
    BuildCompletionList(eCompleteCommand);
    // The output of these commands stays uncovered until the next edit.
    if (command == eConsolePrint || command == eConsoleHelp || (command == eConsoleShow && object == eConsoleTextures))
        m_iShown = 0;
}

// Walks the history as a ring and replaces the input line with the entry reached; text typed
// before is not kept. With A, B and C stored in that order, repeated Up gives C, B, A, C, while a
// first Down gives A.
void TConsole::StepHistory(bool up)
{
    if (m_History.empty())
        return;
    const auto newest = std::prev(m_History.end());
    if (up) {
        if (m_HistoryPos == m_History.end() || m_HistoryPos == m_History.begin())
            m_HistoryPos = newest;
        else
            --m_HistoryPos;
    } else {
        if (m_HistoryPos == m_History.end() || m_HistoryPos == newest)
            m_HistoryPos = m_History.begin();
        else
            ++m_HistoryPos;
    }
    m_sInput = *m_HistoryPos;
    m_iCursor = static_cast<int>(m_sInput.size());
    HideCompletion();
}

void TConsole::Paint()
{
    // Measured before the open test, so that frame times are also taken while the console is
    // closed. The diagnostics are likewise drawn without an open console.
    MeasureFrameTime();
    if (m_bDiagnostics)
        DrawDiagnostics(m_owner);
    if (!m_bOpen)
        return;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    TFontInterface* fonts = GetFonts();
    if (!renderer || !fonts)
        return;
    TPaintControl::SetCurrent(&m_owner);
    fonts->SelectFontByIndex(m_iFont);
    const int h = fonts->GetLineHeight();
    // The drawing below divides by the line height, so a font without one ends the paint here.
    if (h <= 0)
        return;
    const int W = renderer->GetSurfaceWidth();
    const int H = renderer->GetSurfaceHeight();

    const int beforeCursor = fonts->GetTextSize(m_sInput.substr(0, size_t(m_iCursor))).x;
    // The cursor's distance from the text start after scrolling. In a window 1000 wide, a distance
    // above 800 scrolls by 500, so 850 becomes 350; below 200 it scrolls back by 500, but never
    // past the start. Each paint makes one such step at most, so a long jump takes several.
    const int d = beforeCursor - m_iScrollX;
    if (d > static_cast<int>(0.8 * W))
        m_iScrollX += W / 2;
    else if (d < static_cast<int>(0.2 * W) && m_iScrollX > 0)
        m_iScrollX = std::max(0, m_iScrollX - W / 2);

    renderer->FillRect(wxRect(0, m_iMarginY, W, h), uint32_t(m_iCmdBgColour), m_fCmdBgAlpha);
    const int promptX = m_iMarginX - m_iScrollX;
    fonts->DrawText(u">", wxPoint(promptX, m_iMarginY), nullptr, m_fAlpha);
    const int inputX = promptX + fonts->GetTextSize(u"> ").x;
    if (!m_sInput.empty())
        fonts->DrawText(m_sInput, wxPoint(inputX, m_iMarginY), nullptr, m_fAlpha);
    const int cursorX = inputX + beforeCursor;
    if (m_BlinkWatch.Time() > kConsoleBlinkMs) {
        m_BlinkWatch.Start();
        m_bCursorOn = !m_bCursorOn;
    }
    if (m_bCursorOn)
        fonts->DrawText(u"_", wxPoint(cursorX, m_iMarginY), nullptr, m_fAlpha);
    // The popup's place is taken here because only painting knows the measured cursor position. It
    // then stays put while the word grows, until the flag is set again.
    if (m_bPlacePopup) {
        m_iPopupX = cursorX;
        m_bPlacePopup = false;
    }

    if (m_eView == eConsoleViewTextures)
        DrawTextureView(*fonts, h);
    else if (m_eView == eConsoleViewAnimations)
        DrawAnimationView(*fonts, h);
    else
        DrawOutput(*fonts, h, W, H);
    // Drawn last so that the popup lies over the view or the output.
    DrawCompletion(*fonts, h);
}

void TConsole::DrawOutput(TFontInterface& fonts, int h, int W, int H)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    const int lines = static_cast<int>(m_Output.size());
    // A window too short for one output line still shows one line per page.
    const int perPage = std::max(1, (H - m_iMarginY - h) / h);
    // With 65 lines and 28 per page, the 65535 set by Ctrl+End becomes (65 - 1) / 28 = 2, the
    // third page. Without lines the page becomes 0.
    if (m_iOutputPage * perPage >= lines)
        m_iOutputPage = std::max(0, (lines - 1) / perPage);
    if (lines == 0)
        return;
    wxString page = u"Page ";
    AppendInt(page, m_iOutputPage + 1);
    page += u"/";
    AppendInt(page, (lines + perPage - 1) / perPage);
    const int pageWidth = fonts.GetTextSize(page).x;
    fonts.DrawText(page, wxPoint(W - m_iMarginX - pageWidth, m_iMarginY), nullptr, m_fAlpha);
    const int first = m_iOutputPage * perPage;
    // The last page may be shorter: of 65 lines, page index 2 starts at 56 and shows 9. The
    // background covers just these rows.
    const int shown = std::min(lines - first, perPage);
    renderer->FillRect(wxRect(0, m_iMarginY + h, W, h * shown), uint32_t(m_iBgColour), m_fBgAlpha);
    for (int i = 0; i < shown; ++i) {
        const wxString& line = m_Output[size_t(first + i)];
        if (!line.empty())
            fonts.DrawText(line, wxPoint(m_iMarginX, m_iMarginY + h * (i + 1)), nullptr, m_fAlpha);
    }
}

// Uses the renderer without a test, since Paint returns early when there is none.
void TConsole::DrawTextureView(TFontInterface& fonts, int h)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    wxPoint position(m_iMarginX + m_iTexturePanX, m_iMarginY + h + m_iTexturePanY);
    wxString title = u"Texture Index: ";
    AppendInt(title, m_iViewPage + 1);
    title += u"/";
    AppendInt(title, renderer->GetTexturePageCount());
    fonts.DrawText(title, position, nullptr, m_fAlpha);
    position.y += h;
    wxString info;
    if (renderer->DrawTexturePageDebug(m_iViewPage, position, uint32_t(m_iBgColour), m_fBgAlpha, info, m_fTextureZoom,
                                  m_owner.GetLastSceneMousePosition())) {
        position.y += h;
        // Selected again in case drawing the page has changed the current font.
        fonts.SelectFontByIndex(m_iFont);
        fonts.DrawText(info, position, nullptr, m_fAlpha);
    } else {
        fonts.DrawText(u"Texture Is Empty", position, nullptr, m_fAlpha);
    }
}

void TConsole::DrawAnimationView(TFontInterface& fonts, int h)
{
    const int count = GetRunningAnimationCount();
    // Animations may end between key presses, so a page that was valid when chosen is reduced to
    // the last one still running.
    if (m_iViewPage >= count)
        m_iViewPage = std::max(0, count - 1);
    wxPoint position(m_iMarginX, m_iMarginY + h);
    wxString title = u"Animation: ";
    AppendInt(title, m_iViewPage + 1);
    title += u"/";
    AppendInt(title, count);
    fonts.DrawText(title, position, nullptr, m_fAlpha);
    position.y += h;
    std::vector<wxString> lines;
    DrawAnimationPreview(m_iViewPage, position, uint32_t(m_iBgColour), m_fBgAlpha, lines, false);
    lines.emplace_back();
    lines.push_back(FormatAnimationMemory());
    fonts.SelectFontByIndex(m_iFont);
    for (const wxString& line : lines) {
        // Empty lines are not drawn but still take up a row, which sets the memory line apart from
        // the preview's text.
        if (!line.empty())
            fonts.DrawText(line, position, nullptr, m_fAlpha);
        position.y += h;
    }
}

void TConsole::PaintSceneDebug()
{
    if (!m_bOpen)
        return;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    // The cast gives null when there is no current scene or it is of another type, and nothing is
    // drawn then.
    auto* scene = dynamic_cast<TGScene*>(m_owner.GetSceneControl().GetCurrentScene());
    if (!renderer || !scene)
        return;
    const wxPoint scroll = scene->GetScrollPosition();
    // Shifts drawing by the negated scroll position, so that the scene coordinates below can be
    // passed unchanged. Code added between here and the reset at the end must not return early, or
    // later drawing would stay shifted.
    renderer->SetViewOffset(static_cast<float>(-scroll.x), static_cast<float>(-scroll.y));
    const std::vector<TGCharacter*>& characters = scene->GetCharacters();
    if (!characters.empty()) {
        // The walk area is taken from the first character alone, while the routes further down
        // come from each character's own way system.
        const TWaySystem& way = characters.front()->GetWaySystem();
        for (const TWalkTriangle& triangle : way.GetTriangles()) {
            const wxPoint a = ToPoint(triangle.GetPoint(0)), b = ToPoint(triangle.GetPoint(1)),
                          c = ToPoint(triangle.GetPoint(2));
            renderer->FillTriangle(a, b, c, kDebugRed, 0.4f);
            renderer->DrawLine(a, b, kDebugRed, 1.0f);
            renderer->DrawLine(b, c, kDebugRed, 1.0f);
            renderer->DrawLine(c, a, kDebugRed, 1.0f);
        }
        // The modulo closes the outline: with four points the last line runs from point 3 back to
        // point 0.
        for (const TPolygon& border : way.GetBorders())
            for (size_t i = 0; i < border.size(); ++i)
                renderer->DrawLine(border[i], border[(i + 1) % border.size()], kDebugGreen, 1.0f);

        const wxPoint target = GetLastUnreachableDestination();
        // The point (-1, -1) stands for no destination. The cross blinks, shown for the first 300
        // of every 600 ticks.
        if (target != wxPoint(-1, -1) && GetTicks() % 600 < 300) {
            // The first pass draws the cross in black one pixel lower, and the second draws it in
            // white on top, so it stands out on light and dark scenes.
            for (int pass = 0; pass < 2; ++pass) {
                const int dy = pass == 0 ? 1 : 0;
                const uint32_t colour = pass == 0 ? 0x000000 : 0xFFFFFF;
                renderer->DrawLine(OffsetPoint(target, -6, -6 + dy), OffsetPoint(target, 6, 6 + dy), colour,
                                   1.0f);
                renderer->DrawLine(OffsetPoint(target, 6, -6 + dy), OffsetPoint(target, -6, 6 + dy), colour,
                                   1.0f);
            }
        }

        for (TGCharacter* character : characters) {
            const wxPoint position = character->GetPosition();
            OutlineSquareAt(*renderer, position, kDebugCyan);
            OutlineSquareAt(*renderer, character->GetPoint(XmlId::CharacterDestination), kDebugYellow);
            const TWaySystem& own = character->GetWaySystem();
            const std::vector<wxPoint>& route = own.GetRoute();
            const int from = own.GetRouteIndex();
            // An index outside the route means there is nothing left to walk, so only the two
            // squares are drawn for this character.
            if (from < 0 || from >= static_cast<int>(route.size()))
                continue;
            // The line starts at the character itself and joins only the points from the current
            // index on; those already passed are left out.
            wxPoint previous = position;
            for (size_t i = size_t(from); i < route.size(); ++i) {
                renderer->DrawLine(previous, route[i], kDebugBlue, 1.0f);
                previous = route[i];
            }
        }
    }
    renderer->SetViewOffset(0.0f, 0.0f);
}
