#pragma once
// The dialog area: the choices of an open dialog, wrapped into lines inside the current
// character's dialog area, drawn with an active and an inactive font over a background, scrolled
// with two arrows or the wheel; a click on a choice turns its dialog part into the game's dialog
// action and starts it. The game control owns one and routes mouse input to it while a dialog
// is open. Main thread.

#include <cstdint>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"
#include "graphicslib/picture.h"
#include "qjtables/rowWrappers.h"

class TDialogArea : public TSDialog
{
  public:
    TDialogArea();

    /// Fills the area for a Dialogs row; an empty row leaves it closed.
    void Start(const TZorObjRef& dialog);
    /// Closes it.
    void Reset();
    void Paint();
    void MouseMove(const wxPoint& point);
    /// Scrolls with a hot arrow, else executes the highlighted choice.
    void Click();
    /// 12 wheel up, 13 wheel down; steps closer than 10 ms apart are ignored.
    void Wheel(int code);
    bool IsChoiceHighlighted() const { return m_highlighted != -1; }
    int GetHighlightedChoice() const { return m_highlighted; }
    void UpdateScrollArrows();

    const std::vector<wxString>& GetLines() const { return m_lines; }
    const std::vector<wxRect>& GetLineRects() const { return m_rects; }
    const std::vector<int>& GetLineChoices() const { return m_choices; }
    const TZorObjList& GetParts() const { return m_parts; }
    const wxRect& GetArea() const { return m_area; }
    int GetScrollOffset() const { return m_scrollOffset; }
    bool IsScrollUpShown() const { return m_bScrollUpShown; }
    bool IsScrollDownShown() const { return m_bScrollDownShown; }
    TPictureIO& GetScrollUpPicture(bool active) { return active ? m_upActive : m_upInactive; }
    TPictureIO& GetScrollDownPicture(bool active) { return active ? m_downActive : m_downInactive; }

  private:
    /// Builds the dialog action of the chosen part, starts it and ends the dialog.
    void ExecutePart(const TZorObjRef& part);
    bool IsInsideArea(const wxRect& rect) const;
    /// Moves every line rect vertically by dy, each held to the int range.
    void ShiftLines(int64_t dy);

    std::vector<wxString> m_lines;
    std::vector<wxRect> m_rects;
    std::vector<int> m_choices;
    TZorObjList m_parts;
    int m_highlighted = -1;
    bool m_bScrollUpShown = false;
    bool m_bScrollDownShown = false;
    bool m_bScrollUpHot = false;
    bool m_bScrollDownHot = false;
    TZorObjRef m_activeFont;
    TZorObjRef m_inactiveFont;
    TZorObjRef m_character;
    TStopWatch m_wheelWatch;
    wxRect m_area;
    TPictureIO m_upActive;
    TPictureIO m_upInactive;
    TPictureIO m_downActive;
    TPictureIO m_downInactive;
    TPictureIO m_background;
    int m_scrollOffset = 0;
    int m_lineSpacing = 0;
};

/// The row itself when it is a Characters row, else the first Characters row among its parents;
/// empty when none.
TZorObjRef GetDialogCharacter(const TZorObjRef& row);
