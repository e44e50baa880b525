#pragma once
// The push button: one line of text centred in a styled rectangle that shows its
// normal, hover and disabled faces (never the down face) and reports releases.

#include <functional>
#include <string>

#include "guilib/component.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/signal.h"
#include "guilib/textCache.h"
#include "guilib/tooltip.h"

class Button : public CssSkinnedObject, public Component, public TooltipHolder
{
  public:
    explicit Button(const std::string& text);
    ~Button() override;

    /// Stores the text (a leading '&' of a text longer than 2 bytes dropped); sizes stay.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    TextCache& GetTextCache() { return m_textCache; }

    /// A release while enabled (ancestors included) is a click; anything else goes to the listeners.
    bool HandleEvent(Event* event) override;
    void Paint() override;
    void UpdateSize() override;

    Signal<Button*> m_clicked;
    std::function<bool()> m_enabledWhen;
    bool m_useEnabledWhen = false;

  private:
    void StoreText(const std::string& text);

    std::string m_text;
    TextCache m_textCache;
};
