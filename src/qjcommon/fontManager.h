#pragma once
// The one font manager: a font for every Fonts row, one of them current, and the single
// entry through which texts are measured, broken and drawn. Callers select a font (by
// row or by index) and then measure or draw with it. It answers the messages that draw
// a text (0x2003) and a subtitle's lines in a given font (0x2004). The master control
// creates and deletes it; the game control adds the fonts. Main thread.

#include <memory>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "datastruct/events.h"
#include "datastruct/idhashmap.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/cfont.h"

/// Messages the font manager answers.
enum eFontSignal : int {
    /// text at (value 0, value 1), centred, in the current font.
    eFontSignalDrawText = 0x2003,
    /// the lines of text centred at (value 0, value 1) in the font whose key is value 2.
    eFontSignalDrawLines = 0x2004,
};

class TFontManager : public TSignalSlot
{
  public:
    static constexpr uint32_t kFontBuckets = 128;

    TFontManager();
    ~TFontManager() override;
    TFontManager(const TFontManager&) = delete;
    TFontManager& operator=(const TFontManager&) = delete;

    /// A font for each row, in list order, appended; a row's key then names its newest font.
    void AddFonts(const TZorObjList& fonts);
    /// Deletes every font; no font is current afterwards.
    void Clear();
    /// Makes the row's font current (none for an unknown or empty row); returns it.
    TCFont* SelectFont(const TZorObjRef& font);
    /// Selects by index; a negative index becomes the last, one past the end wraps around;
    /// the rewritten index goes back to the caller. Nothing with no fonts.
    void SelectFontByIndex(int& index);
    TCFont* GetCurrentFont() const;
    /// The row's font without selecting it; null when it has none.
    TCFont* FindFont(const TZorObjRef& font) const;
    int GetFontCount() const { return static_cast<int>(m_fonts.size()); }
    /// The fonts in order (the frame loop updates each once a frame).
    const std::vector<std::unique_ptr<TCFont>>& GetFonts() const { return m_fonts; }

    // Everything below works on the current font and does nothing (or answers 0) without one.
    int GetLineHeight();
    void GetTextSize(const wxString& text, int& width, int& height);
    void MeasureLines(const std::vector<wxString>& lines, int& width, int& height);
    /// Breaks at the font's FontLineWidth when its FontAutoLineBreak is set, else at line breaks.
    void SplitText(const wxString& text, std::vector<wxString>& lines);
    /// Replaces each line that breaks at maxWidth by its parts (not broken again).
    void WrapLines(std::vector<wxString>& lines, int maxWidth);
    /// A non-empty text in the font's own colour.
    void DrawText(const wxString& text, int alignment, const wxPoint& position, float alpha);
    void DrawLines(const std::vector<wxString>& lines, const std::vector<int>& widths, int alignment,
                   const wxPoint& position, float alpha, bool keepOnScreen);

    void HandleSignal(const TSignal& message, TSignal& reply) override;

  private:
    /// The map key of a row: its object number.
    static uint32_t KeyOf(const TZorObjRef& font) { return static_cast<uint32_t>(font.GetId().GetNumber()); }
    TCFont* FindByKey(uint32_t key) const;

    IdHashMap m_fontIndexById{kFontBuckets};
    std::vector<std::unique_ptr<TCFont>> m_fonts;
    /// Index of the current font; -1 none.
    int m_iCurrent = -1;
};
