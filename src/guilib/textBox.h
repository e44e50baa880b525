#pragma once
// The editable text field: UTF-8 text with carets and selections, broken into
// logical lines (at newlines) and visual lines (also where word wrap cuts), with
// per-byte lookups from an offset to its visual line. Every edit notifies the
// change listeners while the affected bytes are in the text; drawing, scrolling,
// hit testing and input handling work on the same tables.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/label.h"
#include "guilib/signal.h"
#include "guilib/textCache.h"
#include "guilib/tooltip.h"

struct TextChange {
    bool removed = false;
    int position = 0;
    int length = 0; ///< negative for a removal
    std::string text;
};

struct Caret {
    int position = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    int preferredColumn = 0; ///< 0: not set
};

struct TextLine {
    int start = 0;
    int length = 0; ///< with the line's own newline
    uint32_t colour = 0;
    bool hasColour = false;
};

struct VisualLine {
    int start = 0;
    int length = 0;
    int line = 0; ///< logical line
};

struct HighlightRun {
    int start = 0;
    int end = 0;
    uint32_t colour = 0;
};

int Utf8CharLength(const char* p);
int Utf8PrevCharLength(const char* text, int position);
int WordStartBefore(const char* text, int position, bool skipSpaces);
int WordEndAfter(const char* text, int position, bool skipSpaces);
int ByteOffsetOfColumn(const char* text, int start, int columns);
int ColumnOfByteOffset(const char* text, int start, int bytes);

class TextBox : public CssSkinnedObject, public Container, public TooltipHolder
{
  public:
    /// Beyond this many visual lines the rest of the text is not laid out.
    static constexpr int kMaxVisualLines = 100000;
    /// Bytes of one visual line sent to the font at most.
    static constexpr int kMaxDrawnBytes = 200;

    TextBox();
    ~TextBox() override;

    virtual void OnTextChanged(int position, int length);
    virtual void Relayout();
    /// Brings the line tables up to the text after an edit at the position without measuring any
    /// text (for a thread that must not use the font): the lines from the edited one on are not
    /// wrapped until the next Relayout.
    void RelayoutUnwrappedFrom(int position);

    bool HandleEvent(Event* event) override;
    void Paint() override;
    void Layout() override;
    void UpdateSize() override;
    Component* FindComponentAt(float, float) override { return this; }

    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    void ClearText() { m_text.clear(); }
    bool IsEmpty() const { return m_text.empty(); }
    void SetSingleLine() { m_singleLine = true; }
    void EnableWordWrap();
    void SetWidthHint(int pixels) { m_widthHint = pixels; }
    void SetPlaceholder(const std::string& text) { m_placeholder = text; }
    void SetGutterWidth(int pixels) { m_gutterWidth = pixels; }
    int GetGutterWidth() const { return m_gutterWidth; }
    void SetNoPadding(bool on) { m_noPadding = on; }
    void SetLineColour(unsigned line, uint32_t colour);
    void ClearLineColours();
    int LineAt(int position) const;
    int VisualLineAt(int position) const;

    void DrawCaretsAndSelection();
    /// The caret's colour; the selection's unless a subclass says otherwise.
    virtual uint32_t CaretColour();
    int PositionFromPoint(int x, int y);
    void EnsureCaretVisible();
    void ScrollToVisualLine(int line);

    /// The visual line holding the byte at offset, or -1 (the end of the text, past the cap).
    int VisualLineOfOffset(int offset) const
    {
        return offset >= 0 && size_t(offset) < m_visualLineAt.size() ? m_visualLineAt[size_t(offset)] : -1;
    }
    /// The last visual line of a logical line, or -1.
    int LastVisualLineOf(int line) const
    {
        return line >= 0 && size_t(line) < m_lastVisualLineOf.size() ? m_lastVisualLineOf[size_t(line)] : -1;
    }
    const std::vector<TextLine>& GetLines() const { return m_lines; }
    const std::vector<VisualLine>& GetVisualLines() const { return m_visualLines; }
    const std::vector<std::unique_ptr<TextCache>>& GetLineCaches() const { return m_lineCaches; }
    ItemStyle& GetSelectionStyle() { return m_selectionStyle; }
    bool IsSingleLine() const { return m_singleLine; }
    bool IsWordWrap() const { return m_wordWrap; }

    Signal<TextChange> m_changed;
    Signal<int> m_edited;
    std::function<bool()> m_enabledWhen;
    bool m_useEnabledWhen = false;
    std::vector<Caret> m_carets;
    std::vector<HighlightRun> m_highlights;

  protected:
    /// Tell the change listeners and the edit handlers; a subclass may hold them back for a while.
    virtual void EmitChange(const TextChange& change) { m_changed.Emit(change); }
    virtual void EmitEdited() { m_edited.Emit(0); }
    /// Everything HandleEvent does after the tooltip and the component's listeners.
    void HandleTextEvent(Event* event);
    void HandleKey(Event* event, bool enabled);
    void HandleTextInput(Event* event, char16_t unit, const std::string& typed, bool enabled);
    /// The UTF-8 of the character a typed UTF-16 unit completes: "" for a high surrogate (kept
    /// for its low half) and for a low one without it.
    std::string TakeTypedCharacter(char16_t unit);
    /// A position inside the text on a character boundary: the start of a character it is inside.
    int ClampToCharacter(int position) const;
    /// Where the caret stands at a line's start: the empty line after a final newline has one
    /// place, the end of the text, though its record starts at that newline.
    int CaretLineStart(int start, int length) const { return length == 0 ? int(m_text.size()) : start; }
    /// The caret's place at a column of a visual line: never beyond the start of the line's last
    /// character (the newline, or the character a wrap carries on from).
    int CaretPlaceOnLine(const VisualLine& line, int column) const;
    void IndentLines(bool unindent);
    void DeleteSelection();
    void FinishEdit();
    void InsertAt(int position, const std::string& bytes);
    void EraseAt(int position, int count);
    /// Appends the lines from a logical line's start to the tables (which end before it).
    void LayOutLinesFrom(int from, bool wrap);
    int PadX() const { return m_noPadding ? 0 : int(m_paddingLeft); }
    int PadY() const { return m_noPadding ? 0 : int(m_paddingTop); }

    int m_widthHint = 10000;
    std::string m_text;
    std::string m_placeholder;
    int m_gutterWidth = 0;
    ItemStyle m_selectionStyle{"selection"};
    std::vector<TextLine> m_lines;
    std::vector<VisualLine> m_visualLines;
    // One entry per byte (an array rather than a chained map: Relayout stays linear).
    std::vector<int> m_visualLineAt;
    std::vector<int> m_lastVisualLineOf;
    std::vector<std::unique_ptr<TextCache>> m_lineCaches;
    bool m_wordWrap = false;
    bool m_noPadding = false;
    bool m_singleLine = false;
    char16_t m_pendingHighSurrogate = 0; ///< waits for its low half in the next text input
    std::string m_typedCharacter;        ///< what the last text input event completed (UTF-8)
};
