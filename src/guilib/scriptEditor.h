#pragma once
// The Lua source editor: a word-wrapped text box whose text an analysis script
// (run in one Lua state of its own, on one background thread) colours, marks and
// completes through the editor's script interface. The main thread only queues
// short Lua commands; the results come back under the data lock. The editor also
// keeps an outline of the function definitions, a numbered gutter with marker
// images and line colours, and a font size the Ctrl+wheel changes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <lua.hpp>

#include "baselib/thread.h"
#include "baselib/wxstring.h"
#include "guilib/dataProvider.h"
#include "guilib/textBox.h"

class Skin;

/// Positions are byte offsets into the text.
struct StyleRun {
    uint32_t start = 0;
    uint32_t end = 0; ///< exclusive
    uint32_t colour = 0;
};

struct Indicator {
    uint32_t start = 0;
    uint32_t end = 0; ///< inclusive
    uint32_t colour = 0;
    uint32_t underline = 0; ///< 1: a bar under the text, 0: a box behind it
    std::string text;       ///< shown on hover
};

struct HighlightRule {
    std::string pattern; ///< a PCRE2 pattern
    std::string styleName;
};

struct LineMarker {
    int line = 0;
    std::string first;
    std::string second;
};

class ScriptEditor : public TextBox
{
  public:
    /// With analyse the first such editor creates the analysis state and starts its thread.
    explicit ScriptEditor(bool analyse);
    ~ScriptEditor() override;

    /// Replaces the text, clears the analysis results and binds the script's editor to this one.
    void SetText(const std::string& text);
    void Relayout() override;
    void OnTextChanged(int position, int signedLength) override;
    bool HandleEvent(Event* event) override;
    void Paint() override;
    void UpdateSize() override;
    uint32_t CaretColour() override;

    /// Asks the script about the variable under a point; waits for a running command.
    std::string GetVariableAtPoint(float x, float y);
    std::string GetIndicatorTextAt(float x, float y);
    void AddLineMarker(int line, const std::string& image);
    /// "" removes every marker.
    void RemoveLineMarker(const std::string& image);
    void HighlightOccurrences(const std::string& word);
    void ScrollToLineCentred(int visualLine);
    void UpdateGutterWidth();
    FunctionDataProvider* GetOutline() { return m_outline; }
    bool IsAnalysing() const;
    int GetFontSize() const { return m_fontSize; }
    /// Up to five candidates that match the typed prefix, in the popup's order (data lock held).
    std::vector<const std::string*> ChooseCompletions() const;
    /// Runs, on the main thread, the relayout that script edits of the text asked for.
    void ApplyScriptEdits();
    /// The colour a name has in the script-colour table of the root's skin; 0 when unknown.
    uint32_t ScriptColour(const std::string& name);
    /// Moves the caret to a definition, as picking an outline entry does.
    void JumpToDefinition(int position);

    /// The analysis thread asks for a relayout after it edited the text (data lock held).
    void RequestRelayout() { m_relayoutRequested = true; }
    /// Text edits by the script: under the data lock, no font work; false when the position lies
    /// outside the text. Replace clamps the length to the text.
    bool ScriptInsert(int position, const std::string& text);
    bool ScriptReplace(int position, int length, const std::string& text);
    std::string& Text() { return m_text; }
    const std::vector<int>& VisualLineMap() const { return m_visualLineAt; }

    std::function<void(int)> m_onFontSizeChanged;
    std::vector<HighlightRule> m_highlightRules;
    std::vector<LineMarker> m_lineMarkers;
    std::vector<StyleRun> m_styleRuns;
    std::vector<Indicator> m_indicators;
    std::vector<std::string> m_autoCompleteList;
    std::string m_autoCompleteTyped;
    std::string m_callTip;

  protected:
    void EmitChange(const TextChange& change) override;
    void EmitEdited() override;

  private:
    void ChangeFontSize(int size);
    /// Moves the style runs, indicators and occurrence highlights behind an edit (data lock held).
    void MoveStoredPositions(int position, int signedLength);
    /// The same for every caret and selection, after an edit the text box did not make itself.
    void MoveCarets(int position, int signedLength);
    void RebuildOutline();
    void ApplyHighlightRules();
    int CaretVisualLine() const;
    void PaintLines(TFreetypeFont& font, uint32_t textColour);

    FunctionDataProvider* m_outline = nullptr; ///< owned; a list box showing it may delete it first
    int m_fontSize = 16;
    bool m_analyse = false;
    std::atomic<bool> m_relayoutRequested{false};
    /// What a listener is told of: a change, an edit, or an event the editor sent itself (the
    /// layout event of a scroll pane its own scrolling moved).
    using HeldSignal = std::variant<TextChange, std::monostate, std::unique_ptr<Event>>;
    /// Takes the data lock for a pass of the main thread; signals raised meanwhile are held.
    void BeginLockedPass();
    /// Releases the lock of the pass; the outermost pass then tells the listeners what it held,
    /// in order.
    void EndLockedPass();
    /// The tooltip and the component's listeners.
    void TellListeners(Event* event);
    /// While the text box handles an event under the data lock, the signals wait here and go out
    /// once the lock is released: a listener may ask the script, whose thread waits for the lock.
    int m_holdingSignals = 0; ///< depth of the passes under the lock
    std::vector<HeldSignal> m_heldSignals;
};

// ---- process-wide analysis host ----

inline constexpr const char* kScriptEditorMetatable = "Gloamcrest.Editor";

/// Guards every use of the analysis state.
wxMutex& GetEditorLuaLock();
/// Guards the editors' text, lines, runs, indicators, carets and completions across threads.
wxMutex& GetEditorDataLock();
wxMutex& GetEditorQueueLock();
/// The analysis state; null until the first analysing editor.
lua_State* GetEditorLuaState();
/// The font every script editor draws with.
TFreetypeFont& GetEditorFont();
void SetEditorFontPath(const std::string& path);
std::string GetEditorFontPath();

/// Appends a command (a Lua chunk) to the queue; the newest runs first.
void QueueCommand(const std::string& command);
/// While paused the analysis thread takes no command (one already running finishes); commands
/// still queue. Once this returns with true, no further command starts until it is called with false.
void PauseScriptAnalysis(bool paused);
/// Drops every queued command that has not started yet.
void DiscardQueuedCommands();
/// The queued commands, oldest first (a copy).
std::vector<std::string> GetQueuedCommands();
/// Runs a command on the analysis state, logging a failure.
void RunCommand(const wxString& command);
/// Runs a command and returns the text of its result ("" without one), on the calling thread.
std::string RunCommandForResult(const wxString& command);
/// Pushes a new editor userdata with the editor metatable.
ScriptEditor** PushEditor(lua_State* L, ScriptEditor* editor);
int AnalysisThreadMain(void* unused);
int ScriptErrorHandler(lua_State* L);
/// Stops and joins the analysis thread and closes the analysis state; runs at exit as well.
void ShutdownScriptAnalysis();
/// A path under the program's own folder (UTF-8).
std::string ResolveResourcePath(const std::string& path);

/// True while the editor exists (registered by its constructor).
bool IsLiveEditor(const ScriptEditor* editor);

// ---- the script interface and styling (editorLua.cpp, editorStyling.cpp) ----

/// Fills the editor metatable (on the stack top) with the interface functions.
void RegisterEditorInterface(lua_State* L);
/// Closes a styling pass the command left open, releasing its data lock.
void CloseOpenStylingPass();

struct IndicatorLook {
    uint32_t colour = 0;
    uint32_t underline = 0;
};
IndicatorLook IndicatorStyle(ScriptEditor* editor, int number);
const char* StyleNameOfState(int state);
void ApplyHighlightRule(const HighlightRule& rule, const std::string& text, std::vector<StyleRun>& runs,
                        uint32_t colour);
void RemoveOverlappingRuns(std::vector<StyleRun>& runs);
/// One outline pattern; slots index the match's offset pairs (2g start, 2g + 1 end), -1 none.
void CollectDefinitions(const char* pattern, const std::string& text, std::vector<OutlineEntry>& entries,
                        int nameStartSlot, int nameEndSlot, int fallbackStartSlot, int suffixStartSlot,
                        int suffixEndSlot);
/// The whole outline of a text: definitions of the first form, then of the second.
std::vector<OutlineEntry> CollectOutline(const std::string& text);

/// Script stubs the editor metatable carries for the analysis script; they do nothing.
int FieldByName(lua_State* L);
int FieldForId(lua_State* L);
int FieldsForId(lua_State* L);
int FieldsOfZorObj(lua_State* L);
