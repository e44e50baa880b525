#pragma once
// A UTF-8 text of one or more lines in the skin's font and colours, optionally
// wrapped at the label's width, reporting clicks and carrying a tooltip; and the
// never-drawn ItemStyle through which a widget styles one of its sub-items.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guilib/component.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/signal.h"
#include "guilib/textCache.h"
#include "guilib/tooltip.h"

class Label : public CssSkinnedObject, public Component, public TooltipHolder
{
  public:
    explicit Label(const std::string& text);
    ~Label() override;

    /// Stores the text, breaks it again and (unless the size is fixed) takes its size as the maximum.
    void SetText(const std::string& text);
    void SetFixedTextWidth(int width) { m_fixedTextWidth = width; }
    void EnableWordWrap() { m_wordWrap = true; }

    /// Tooltip tracking, then a click on the release of the left button; consumes every event.
    bool HandleEvent(Event* event) override;
    void Paint() override;
    /// Breaks the text into lines at the current width (nothing at width 0).
    void Layout() override;
    void UpdateSize() override;

    const std::string& GetText() const { return m_text; }
    const std::vector<LabelLine>& GetLines() const { return m_lines; }
    const std::vector<std::unique_ptr<TextCache>>& GetLineCaches() const { return m_lineCaches; }

    Signal<int> m_clicked;
    std::function<bool()> m_enabledWhen;
    bool m_useEnabledWhen = false;

  private:
    std::vector<LabelLine> m_lines;
    std::vector<std::unique_ptr<TextCache>> m_lineCaches;
    std::string m_text;
    int m_fixedTextWidth = -1;
    bool m_wordWrap = false;
};

/// A styled sub-item of a widget, placed under its owner and never drawn.
class ItemStyle : public CssSkinnedObject, public Component
{
  public:
    explicit ItemStyle(const char* cssClassName) : Component(cssClassName) {}
    ~ItemStyle() override;
};
