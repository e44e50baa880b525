/*
 * Lays out the choices of a dialog as wrapped text lines and turns a click on one into a game
 * action. Start fills m_lines, m_rects and m_choices in parallel, one entry per line, and
 * m_choices holds indexes into m_parts. MouseMove sets the hot arrow and the highlighted choice,
 * which Paint draws and Click acts on, so Click depends on the state left by the last move or
 * wheel step. Scrolling shifts the stored rects by one line and keeps the count in m_scrollOffset.
 * ExecutePart rebuilds the game's single dialog action from the chosen part and ends the dialog.
 */
#include "qjplayer/runtime/dialogArea.h"

#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjtables/condition.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

namespace
{

/// Mode of TZorObjRef::MoveObject: first or last among the siblings.
constexpr int kMoveToTop = 2;
constexpr int kMoveToBottom = 3;

/// Values of DialogPartReturn.
constexpr int eDialogReturnToSame = 0;
constexpr int eDialogReturnToUpper = 1;

/// The last row of a rectangle in 64 bits: an area or a spacing from the game file may reach the
/// int range's ends.
int64_t BottomOf(const wxRect& rect)
{
    // Widening the first operand makes the whole sum 64-bit. The row is inclusive: y 100 with
    // height 20 gives 119.
    return int64_t{rect.y} + rect.height - 1;
}

// Looks only at the availability flag; the part's condition, which Start evaluates, plays no role
// here.
bool HasAvailablePart(const TZorObjRef& dialog)
{
    TZorObjList parts;
    dialog.GetLinks(XmlId::DialogDialogParts, 0, parts);
    for (TGloamcrestObject* part : parts)
        if (TZorObjRef(part).GetBool(XmlId::DialogPartAvailable))
            return true;
    return false;
}

} // namespace

TZorObjRef GetDialogCharacter(const TZorObjRef& row)
{
    TZorObjRef current = row;
    // The parent chain of project rows is finite; the bound guards against a damaged one.
    for (int depth = 0; depth < 1000 && !current.IsEmpty(); ++depth) {
        if (current.GetId().GetTable() == eCharacters)
            return current;
        current = current.GetParent();
    }
    return TZorObjRef();
}

TDialogArea::TDialogArea()
{
    // Wheel compares against this watch, so it has to run before the first step arrives.
    m_wheelWatch.Start();
}

// Fonts, pictures, area and character stay as they are; the next Start with a row overwrites them.
void TDialogArea::Reset()
{
    Clear();
    m_highlighted = -1;
    m_scrollOffset = 0;
    m_lines.clear();
    m_rects.clear();
    m_choices.clear();
    m_parts.Clear();
}

void TDialogArea::Start(const TZorObjRef& dialog)
{
    Reset();
    if (dialog.IsEmpty())
        return;
    // Sets only the row reference this object inherits. It must follow Reset, which clears it, and
    // ExecutePart reads the open dialog back from it.
    TZorObjRef::operator=(dialog);
    TGameControl* control = GetGameControl();
    m_character = control ? control->GetCurrentCharacterRow() : TZorObjRef();
    m_activeFont = m_character.GetLink(XmlId::CharacterActiveDialogFont);
    m_inactiveFont = m_character.GetLink(XmlId::CharacterInactiveDialogFont);
    m_area = m_character.GetRect(XmlId::CharacterDialogArea);
    m_upActive.Assign(m_character.GetSprite(XmlId::CharacterDialogActiveScrollUp));
    m_upInactive.Assign(m_character.GetSprite(XmlId::CharacterDialogInactiveScrollUp));
    m_downActive.Assign(m_character.GetSprite(XmlId::CharacterDialogActiveScrollDown));
    m_downInactive.Assign(m_character.GetSprite(XmlId::CharacterDialogInactiveScrollDown));
    m_background.Assign(m_character.GetSprite(XmlId::CharacterDialogSprite));
    m_lineSpacing = m_character.GetInt(XmlId::CharacterDialogVerticalSpace);
    for (TPictureIO* arrow : {&m_upActive, &m_upInactive, &m_downActive, &m_downInactive})
        arrow->WaitForPreload(false);
    // A top of -1 or a height of at most one row counts as no usable area, and the whole screen is
    // taken. With y 50, height 1 ends at row 50 and falls back, while height 2 ends at 51 and is
    // kept.
    if (m_area.y == -1 || m_area.y >= BottomOf(m_area)) {
        int width = 0;
        int height = 0;
        if (control)
            control->GetResolution(width, height);
        m_area = wxRect(0, 0, width, height);
    }

    // Lines are wrapped and measured with the inactive font selected. Paint may draw a line with
    // the active font, but its rect stays the one computed here.
    TFontInterface* fonts = control ? control->GetFontManager() : nullptr;
    if (fonts)
        fonts->SelectFont(m_inactiveFont);
    TZorObjList parts;
    dialog.GetLinksSorted(XmlId::DialogDialogParts, parts);
    int choice = 0;
    for (TGloamcrestObject* object : parts) {
        const TZorObjRef part(object);
        if (!part.GetBool(XmlId::DialogPartAvailable))
            continue;
        const TZorObjRef condition = part.GetLink(XmlId::DialogPartCondition);
        // The part is skipped when the result equals the negate flag: false without negation, or
        // true with it. A part without a condition passes.
        if (!condition.IsEmpty() &&
            TSCondition(condition).Evaluate() == part.GetBool(XmlId::DialogPartConditionNegate))
            continue;
        const TZorObjRef textRow = part.GetLink(XmlId::DialogPartText);
        wxString expanded = textRow.IsEmpty() ? wxString() : TSTextRef(textRow).GetText();
        expanded.Replace(u"<br/>", u"\n");
        // Values are expanded before the cut below, so a match inside an expanded value also ends
        // the text.
        if (control && control->GetGame())
            ExpandValueTags(expanded, *control->GetGame());
        const size_t pause = expanded.find(u"<p");
        if (pause != std::u16string::npos)
            expanded.erase(pause);
        std::vector<wxString> lines{expanded};
        if (fonts)
            fonts->WrapLines(lines, m_area.width);
        for (const wxString& line : lines) {
            m_lines.push_back(line);
            m_rects.emplace_back();
            m_choices.push_back(choice);
        }
        // Added in step with choice, so a choice number is always an index into m_parts, and
        // skipped parts use up no number. If A wraps into two lines, B is unavailable and C takes
        // one line, m_choices is 0, 0, 1 and m_parts is A, C.
        m_parts.AddRef(part);
        ++choice;
    }
    // Each top is the previous top plus that line's height plus the spacing: from 100, with
    // heights of 20 and spacing 5, the tops are 100, 125, 150. Clamping y at each step keeps the
    // next sum within 64 bits.
    int64_t y = m_area.y;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const wxSize size = fonts ? fonts->GetTextSize(m_lines[i]) : wxSize(0, 0);
        m_rects[i] = wxRect(m_area.x, ClampToInt(y), size.x, size.y);
        y = ClampToInt(y + m_lineSpacing + size.y);
    }
    UpdateScrollArrows();
}

void TDialogArea::UpdateScrollArrows()
{
    m_bScrollUpShown = m_scrollOffset > 0;
    // Compares the last line at its current, shifted position. With an area ending at row 99, a
    // last line ending at 124 shows the arrow; after a shift of 25 it ends at 99 and the arrow
    // goes.
    m_bScrollDownShown = !m_rects.empty() && BottomOf(m_area) < BottomOf(m_rects.back());
}

// A line counts only when its full height fits; the horizontal extent is not checked. Paint and
// MouseMove both ask this, so a line that is cut off is neither drawn nor selectable.
bool TDialogArea::IsInsideArea(const wxRect& rect) const
{
    return rect.y >= m_area.y && BottomOf(rect) <= BottomOf(m_area);
}

void TDialogArea::Paint()
{
    m_background.Draw(1.0f, static_cast<uint32_t>(-1));
    TGameControl* control = GetGameControl();
    TFontInterface* fonts = control ? control->GetFontManager() : nullptr;
    if (fonts) {
        const bool arrowHot = m_bScrollUpHot || m_bScrollDownHot;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!IsInsideArea(m_rects[i]))
                continue;
            // A hot arrow suppresses the highlight because Click would then scroll instead of
            // executing the choice.
            const bool active = m_choices[i] == m_highlighted && !arrowHot;
            fonts->SelectFont(active ? m_activeFont : m_inactiveFont);
            fonts->DrawText(m_lines[i], wxPoint(m_rects[i].x, m_rects[i].y), nullptr, 1.0f);
        }
    }
    if (m_bScrollUpShown)
        (m_bScrollUpHot ? m_upActive : m_upInactive).Draw(1.0f, static_cast<uint32_t>(-1));
    if (m_bScrollDownShown)
        (m_bScrollDownHot ? m_downActive : m_downInactive).Draw(1.0f, static_cast<uint32_t>(-1));
}

void TDialogArea::MouseMove(const wxPoint& point)
{
    m_highlighted = -1;
    auto over = [&](const TPictureIO& picture) {
        // The active picture's position and size decide the hit, even while the inactive one is
        // drawn.
        const wxRect r(picture.GetPosition().x, picture.GetPosition().y, picture.GetWidth(),
                       picture.GetHeight());
        return r.Contains(point);
    };
    // Tested before the area check, since the arrows may lie outside the text area.
    m_bScrollUpHot = m_bScrollUpShown && over(m_upActive);
    m_bScrollDownHot = m_bScrollDownShown && over(m_downActive);
    if (!m_area.Contains(point))
        return;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        if (m_rects[i].Contains(point) && IsInsideArea(m_rects[i])) {
            // Stores the choice, not the line, so pointing at one line of a wrapped choice
            // highlights all its lines.
            m_highlighted = m_choices[i];
            return;
        }
    }
}

void TDialogArea::Wheel(int code)
{
    if (m_wheelWatch.Time() < 10)
        return;
    if (code == 12 && m_bScrollUpShown)
        m_bScrollUpHot = true;
    if (code == 13 && m_bScrollDownShown)
        m_bScrollDownHot = true;
    // Click is reached only with a hot arrow, so the wheel can scroll but never executes a choice.
    if (m_bScrollUpHot || m_bScrollDownHot)
        Click();
    // Ignored steps do not restart the watch: with steps at 0, 6 and 12 ms after an accepted first
    // one, the second is dropped and the third counts.
    m_wheelWatch.Start();
}

void TDialogArea::ShiftLines(int64_t dy)
{
    for (wxRect& rect : m_rects)
        rect.y = ClampToInt(rect.y + dy);
}

void TDialogArea::Click()
{
    const int count = static_cast<int>(m_lines.size());
    if (m_bScrollUpHot) {
        if (count > 0 && m_scrollOffset >= 1 && m_scrollOffset <= count) {
            // The line before the offset was the last to scroll out, so its height plus spacing
            // exactly undoes that step. With heights 20 and 40 and spacing 5, scrolling down
            // shifts by -25, then -45, and the first step back up by +45.
            ShiftLines(int64_t{m_rects[static_cast<size_t>(m_scrollOffset - 1)].height} + m_lineSpacing);
            --m_scrollOffset;
            UpdateScrollArrows();
        }
        return;
    }
    if (m_bScrollDownHot) {
        if (count > 0 && m_scrollOffset < count) {
            ShiftLines(-(int64_t{m_rects[static_cast<size_t>(m_scrollOffset)].height} + m_lineSpacing));
            ++m_scrollOffset;
            UpdateScrollArrows();
        }
        // A hot arrow uses up the click even when there is nothing left to scroll.
        return;
    }
    if (m_highlighted >= 0 && m_highlighted < static_cast<int>(m_parts.size()))
        ExecutePart(TZorObjRef(m_parts[static_cast<size_t>(m_highlighted)]));
}

void TDialogArea::ExecutePart(const TZorObjRef& part)
{
    TGameControl* control = GetGameControl();
    TGloamcrestGame* project = control ? control->GetGame() : nullptr;
    if (!project)
        return;
    const TZorObjRef dialog = *this;
    // The two speakers differ: the answer text gets the character above the dialog row, the chosen
    // text the current character remembered by Start.
    const TZorObjRef owner = GetDialogCharacter(dialog);
    // Done before the follow-up dialog is chosen, so the HasAvailablePart checks below no longer
    // count this part.
    if (part.GetBool(XmlId::DialogPartRemove))
        part.SetBool(XmlId::DialogPartAvailable, false, 2);

    const TZorObjRef game = project->GetMainObject();
    TZorObjRef action = game.GetLink(XmlId::GameDialogAction);
    if (action.IsEmpty()) {
        action = project->CreateObject(eActions, game, XmlId::GameDialogAction);
    } else {
        // The same action row is reused for every choice, so the parts of the previous one are
        // deleted first.
        TZorObjList old;
        action.GetLinks(XmlId::ActionActionParts, 0, old);
        for (TGloamcrestObject* object : old)
            TZorObjRef(object).DeleteObject();
    }
    for (const int field : {XmlId::DialogPartAction, XmlId::DialogPartLinkedAction}) {
        const TZorObjRef source = part.GetLink(field);
        if (source.IsEmpty())
            continue;
        TZorObjList parts;
        source.GetLinksSorted(XmlId::ActionActionParts, parts);
        // Copies are needed because the next choice deletes all parts of this action; the source
        // actions must keep theirs.
        for (TGloamcrestObject* object : parts)
            project->DuplicateObject(TZorObjRef(object), action, XmlId::ActionActionParts);
    }

    TZorObjList copied;
    action.GetLinksSorted(XmlId::ActionActionParts, copied);
    // When the first copied part links to the chosen part itself, the copied parts are the whole
    // action: no texts and no follow-up dialog are added.
    const bool verbatim = !copied.empty() && TZorObjRef(copied[0]).GetLink(XmlId::ActionPartLink) == part;
    if (!verbatim) {
        auto addPart = [&](int command, const TZorObjRef& link) {
            TZorObjRef added = project->CreateObject(eActionParts, action, XmlId::ActionActionParts);
            added.AddLink(XmlId::ActionPartLink, link, false);
            added.SetInt(XmlId::ActionPartCommand, command, 2);
            return added;
        };
        // The answer is handled before the spoken text because each is moved to the front. With
        // copied parts A and B and both speakers known, the order becomes spoken text, answer, A,
        // B. A text without a speaker is not moved.
        const TZorObjRef answer = part.GetLink(XmlId::DialogPartAnswerText);
        if (!answer.IsEmpty()) {
            const TZorObjRef added = addPart(ActionCommand::DISPLAY_TEXT, answer);
            if (!owner.IsEmpty()) {
                added.AddLink(XmlId::ActionPartAltLink, owner, false);
                added.MoveObject(kMoveToTop);
            }
        }
        const TZorObjRef spoken = part.GetLink(
            part.GetBool(XmlId::DialogPartUseAltText) ? XmlId::DialogPartAltText : XmlId::DialogPartText);
        if (!spoken.IsEmpty()) {
            const TZorObjRef added = addPart(ActionCommand::DISPLAY_TEXT, spoken);
            if (!m_character.IsEmpty()) {
                added.AddLink(XmlId::ActionPartAltLink, m_character, false);
                added.MoveObject(kMoveToTop);
            }
        }
        TZorObjRef next = part.GetLink(XmlId::DialogPartNextDialog);
        // A next dialog without available parts is treated like none, and the return mode decides
        // instead. If that finds nothing either, no dialog follows.
        if (next.IsEmpty() || !HasAvailablePart(next)) {
            next.Clear();
            const int mode = part.GetInt(XmlId::DialogPartReturn);
            if (mode == eDialogReturnToSame && HasAvailablePart(dialog)) {
                next = dialog;
            } else if (mode == eDialogReturnToUpper) {
                // The upper dialog is two levels up; the table check rejects a dialog whose
                // grandparent is some other kind of row.
                const TZorObjRef upper = dialog.GetParent().GetParent();
                if (upper.GetId().GetTable() == eDialogs && HasAvailablePart(upper))
                    next = upper;
            }
        }
        // Placed last so that the follow-up dialog comes after the texts and the copied parts.
        if (!next.IsEmpty())
            addPart(ActionCommand::START_DIALOG, next).MoveObject(kMoveToBottom);
    }
    AddAction(action);
    control->EndDialog();
}
