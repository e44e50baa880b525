/*
 * Builds two modal question dialogs from the same layout, a wrapped text above a row of buttons,
 * and reports the answer through Close. MessageDialog answers true for OK or Yes and false for No;
 * OptionDialog closes with true and leaves the chosen option's index in m_choice. The constructors
 * add the buttons, and ShowModal places the dialog before the base class takes over.
 */
#include "guilib/messageDialog.h"

#include "guilib/baseContainer.h"
#include "guilib/button.h"
#include "guilib/label.h"
#include "guilib/sizer.h"

namespace
{

/// The column of the text and the button row below it; returns the row.
AlignSizer* BuildAnswerLayout(Dialog& dialog, const std::string& text, const std::string& title)
{
    dialog.SetBounds({0.0f, 0.0f, 600.0f, 600.0f});
    dialog.EnableFitHeight();
    dialog.SetTitle(title);
    auto* column = new AlignSizer(1);
    dialog.SetSizer(column);
    auto* label = new Label(text);
    column->Add(label);
    label->EnableWordWrap();
    auto* row = new AlignSizer(0);
    column->Add(row);
    return row;
}

void PlaceAnswerDialog(Dialog& dialog, BaseContainer* root, float width, float height)
{
    // Without a root the bounds from BuildAnswerLayout stay. For a root of 1000 by 800 the corner
    // is at 300, 300, which centres a dialog of 400 by 200.
    if (root)
        dialog.SetBounds({root->m_width * 0.5f - 200.0f, root->m_height * 0.5f - 100.0f, width, height});
}

} // namespace

MessageDialog::MessageDialog(const std::string& text, const std::string& title, bool yesNo)
{
    AlignSizer* row = BuildAnswerLayout(*this, text, title);
    GetContent()->SetName("message");
    if (!yesNo) {
        auto* ok = new Button("OK");
        row->Add(ok);
        ok->m_clicked.Connect([this](Button*) { Close(true); });
        return;
    }
    auto* yes = new Button("Yes");
    row->Add(yes);
    yes->m_clicked.Connect([this](Button*) { Close(true); });
    auto* no = new Button("No");
    row->Add(no);
    no->m_clicked.Connect([this](Button*) { Close(false); });
}

bool MessageDialog::ShowModal(BaseContainer* root, std::function<void(bool)> onClose)
{
    PlaceAnswerDialog(*this, root, 400.0f, 200.0f);
    return Dialog::ShowModal(root, std::move(onClose));
}

OptionDialog::OptionDialog(const std::string& text, const std::string& title, const std::string& option1,
                           const std::string& option2, const std::string& option3, const std::string& option4)
{
    AlignSizer* row = BuildAnswerLayout(*this, text, title);
    const std::string* options[4] = {&option1, &option2, &option3, &option4};
    for (int32_t i = 0; i < 4; ++i) {
        // An empty option gets no button but keeps its number: with "A", "", "C" and "", the
        // button C gives 2.
        if (options[i]->empty())
            continue;
        auto* button = new Button(*options[i]);
        row->Add(button);
        button->m_clicked.Connect([this, i](Button*) {
            // Stored before Close, so the choice is already there for code that runs on closing.
            m_choice = i;
            Close(true);
        });
    }
}

bool OptionDialog::ShowModal(BaseContainer* root, std::function<void(bool)> onClose)
{
    PlaceAnswerDialog(*this, root, 600.0f, 600.0f);
    return Dialog::ShowModal(root, std::move(onClose));
}
