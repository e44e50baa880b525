#pragma once
// Strip-shaped containers: a Bar is 25 pixels across and lines its children up
// with an aligning sizer; a StatusBar is 20 pixels high and shows one line of
// status text over its skin, optionally on a solid colour.

#include <memory>
#include <string>
#include <vector>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/textCache.h"

class Bar : public Container
{
  public:
    /// orientation 0: children in a row; otherwise a column. 25 wide either way.
    explicit Bar(int orientation);
    ~Bar() override;

    /// The children only; a bar draws no face of its own.
    void Paint() override;
};

class StatusBar : public CssSkinnedObject, public Container
{
  public:
    StatusBar();
    ~StatusBar() override;

    /// The next paint builds the text's glyphs again.
    void SetText(const std::string& text);
    /// -1: no solid background. A colour also makes the text black from the next paint on.
    void SetColour(int colour) { m_colour = colour; }
    /// Field numbers run from 0 to below this; a larger one is refused with a log line.
    static constexpr int kMaxStatusFields = 1024;

    /// Grows the field list as needed; a negative index is ignored. Fields are kept, not painted.
    void SetFieldText(int index, const std::string& text);
    /// Empties the field texts; the caches stay.
    void ClearFields() { m_fieldTexts.clear(); }

    /// Skin, colour and text; children are not painted.
    void Paint() override;

    const std::string& GetText() const { return m_text; }
    const std::vector<std::string>& GetFieldTexts() const { return m_fieldTexts; }
    size_t GetFieldCacheCount() const { return m_fieldCaches.size(); }
    TextCache& GetTextCache() { return m_textCache; }

  private:
    std::vector<std::string> m_fieldTexts;
    std::vector<std::unique_ptr<TextCache>> m_fieldCaches;
    std::string m_text;
    TextCache m_textCache;
    int m_colour = -1;
};
