#pragma once
// A font manager with fixed-width metrics for tests: every character is 10 pixels wide and a
// line 20 pixels high; it records the fonts selected and the texts drawn.

#include <vector>

#include "qjplayer/control/masterServices.h"

class TFixedWidthFonts : public TFontInterface
{
  public:
    static constexpr int kCharWidth = 10;
    static constexpr int kLineHeight = 20;

    struct TDrawnText {
        wxString text;
        wxPoint position;
        float alpha = 0.0f;
        TZorObjRef font;
    };

    void SelectFont(const TZorObjRef& font) override
    {
        current = font;
        selected.push_back(font);
    }
    wxSize GetTextSize(const wxString& text) override
    {
        return wxSize(static_cast<int>(text.size()) * kCharWidth, kLineHeight);
    }
    void DrawText(const wxString& text, const wxPoint& position, const wxRect*, float alpha) override
    {
        drawn.push_back({text, position, alpha, current});
    }

    TZorObjRef current;
    std::vector<TZorObjRef> selected;
    std::vector<TDrawnText> drawn;
};
