#pragma once
// Ready-made answer dialogs: a wrapped text above a row of buttons. MessageDialog
// answers "OK", or "Yes" / "No"; OptionDialog shows up to four buttons labelled by
// its owner and remembers which one was pressed. The result reaches the owner as the
// argument of the close callback.

#include <functional>
#include <string>

#include "guilib/dialog.h"

class AlignSizer;

class MessageDialog : public Dialog
{
  public:
    MessageDialog(const std::string& text, const std::string& title, bool yesNo);

    /// 400 x 200 around the root's centre, then shown modal (the height then fits the content).
    bool ShowModal(BaseContainer* root, std::function<void(bool)> onClose);
};

class OptionDialog : public Dialog
{
  public:
    OptionDialog(const std::string& text, const std::string& title, const std::string& option1,
                 const std::string& option2, const std::string& option3, const std::string& option4);

    /// 600 x 600 placed as MessageDialog does, then shown modal (the height then fits the content).
    bool ShowModal(BaseContainer* root, std::function<void(bool)> onClose);

    /// The index (0 to 3) of the option pressed; -1 until one is.
    int32_t m_choice = -1;
};
