#pragma once
// The font manager as the master control holds it: owns the one TFontManager and serves
// the master control's font interface through it. Game initialisation, the frame loop and
// the script library reach the manager itself through GetManager.

#include <vector>

#include "qjcommon/fontManager.h"
#include "qjplayer/control/masterServices.h"

class TFontService : public TFontInterface
{
  public:
    TFontManager& GetManager() { return m_manager; }

    void SelectFont(const TZorObjRef& font) override { m_manager.SelectFont(font); }
    wxSize GetTextSize(const wxString& text) override;
    /// rect is the manager's alignment slot: callers pass none, which is left alignment;
    /// the last argument is the opacity.
    void DrawText(const wxString& text, const wxPoint& position, const wxRect* rect, float alpha) override;
    /// Replaces each line that breaks at maxWidth in the current font by its parts.
    void WrapLines(std::vector<wxString>& lines, int maxWidth) override { m_manager.WrapLines(lines, maxWidth); }
    void SelectFontByIndex(int index) override { m_manager.SelectFontByIndex(index); }
    int GetFontCount() const override { return m_manager.GetFontCount(); }
    int GetLineHeight() override { return m_manager.GetLineHeight(); }

  private:
    TFontManager m_manager;
};
