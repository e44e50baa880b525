#pragma once
// Tooltips: the popup box of wrapped text, and the holder that a widget carries
// beside its Component part. The holder counts painted frames while the pointer
// rests on its owner and shows the tooltip among the root's popups on the 31st;
// leaving the owner hides it. The holder keeps the tooltip; the root never deletes it.

#include <memory>
#include <string>
#include <vector>

#include "guilib/component.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/textCache.h"

class BaseContainer;

/// One line of a label's text: byte offset and count, the ending newline, space or tab included.
struct LabelLine {
    int start = 0;
    int length = 0;
};

/// One line of a tooltip's text, counted as a label's.
struct TooltipLine {
    int offset = 0;
    int length = 0;
};

/// Breaks UTF-8 text into at most 101 lines: at newlines, and with wrap on also where a line gets wider
/// than availableWidth (at its last space or tab, else after the character that overflowed).
std::vector<LabelLine> BreakTextLines(const std::string& text, TFreetypeFont& font, int availableWidth, bool wrap);

/// Gives the font the text background of the nearest styled component from start up, within 6 levels.
void InheritTextBackground(Component* start, TFreetypeFont& font, int depth);

class Tooltip : public Component, public CssSkinnedObject
{
  public:
    Tooltip();
    ~Tooltip() override;

    void SetText(const std::string& text);
    void WrapText();
    /// Sizes the box to the lines and keeps it inside the root (right and bottom edges).
    void Fit();
    /// Swallows every event.
    bool HandleEvent(Event*) override { return true; }
    void Paint() override;

    const std::string& GetText() const { return m_text; }
    const std::vector<TooltipLine>& GetLines() const { return m_lines; }
    int GetBoxWidth() const { return m_boxWidth; }
    int GetBoxHeight() const { return m_boxHeight; }

  private:
    std::string m_text;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    std::vector<TooltipLine> m_lines;
    std::vector<std::unique_ptr<TextCache>> m_lineCaches;
};

class TooltipHolder
{
  public:
    TooltipHolder() = default;
    virtual ~TooltipHolder();
    TooltipHolder(const TooltipHolder&) = delete;
    TooltipHolder& operator=(const TooltipHolder&) = delete;

    void SetTooltip(const std::string& text);
    /// Pointer tracking; the owner calls it first in its HandleEvent.
    void HandleTooltipEvent(Event* event);
    /// Counts a painted frame; the owner calls it first in its Paint.
    void UpdateTooltip();
    /// Shows the tooltip at once.
    void ShowTooltip();

    bool IsTooltipShown() const { return m_shown; }
    Tooltip& GetTooltip() { return m_tooltip; }
    int GetHoverFrames() const { return m_hoverFrames; }

  private:
    void Show();
    /// Takes the tooltip off the root that lists it, whichever root the owner is in now.
    void Withdraw();

    std::string m_text;
    Tooltip m_tooltip;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    int m_hoverFrames = 0;
    bool m_shown = false;
    bool m_hovering = false;
    BaseContainer* m_popupRoot = nullptr;
};
