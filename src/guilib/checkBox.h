#pragma once
// Two-state boxes with a text: CheckBox toggles on a click; RadioButton is one
// option of a group; RadioButtonCollector lays out a title and a column of options
// built from texts, keeps the clicked one checked and reports its index.

#include <string>
#include <vector>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/signal.h"
#include "guilib/textCache.h"
#include "guilib/tooltip.h"

class AlignSizer;
class Label;

class CheckBox : public CssSkinnedObject, public Component, public TooltipHolder
{
  public:
    explicit CheckBox(const std::string& text);
    CheckBox();
    ~CheckBox() override;

    bool HandleEvent(Event* event) override;
    void Paint() override;
    void UpdateSize() override;

    void SetText(const std::string& text) { m_text = text; }
    const std::string& GetText() const { return m_text; }
    void SetChecked(bool checked) { m_checked = checked; }
    bool IsChecked() const { return m_checked; }
    bool IsPressed() const { return m_pressed; }

    Signal<bool> m_toggled;

  private:
    bool m_pressed = false;
    bool m_checked = false;
    std::string m_text;
};

class RadioButton : public Component, public CssSkinnedObject, public TooltipHolder
{
  public:
    explicit RadioButton(const std::string& text);
    ~RadioButton() override;

    bool HandleEvent(Event* event) override;
    void Paint() override;
    void UpdateSize() override;

    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    void SetChecked(bool checked) { m_checked = checked; }
    bool IsChecked() const { return m_checked; }

    Signal<bool> m_selected;

  private:
    bool m_checked = false;
    std::string m_text;
    TextCache m_textCache;
};

class RadioButtonCollector : public Container
{
  public:
    RadioButtonCollector();
    ~RadioButtonCollector() override;

    void SetOptions(const std::string& title, const std::vector<std::string>& options);
    /// SetSelection, then tells the listeners.
    void Select(int index);
    /// Checks the option at index only (none when outside); no notification.
    void SetSelection(int index);
    int GetSelection() const { return m_selection; }
    int GetOptionCount() const { return int(m_options.size()); }
    RadioButton* GetOption(int index) const { return m_options[size_t(index)]; }
    Label* GetTitle() const { return m_title; }

    Signal<int> m_selectionChanged;

  private:
    int m_selection = -1;
    Label* m_title;
    std::vector<RadioButton*> m_options;
    AlignSizer* m_sizer; ///< owned through the container
};
