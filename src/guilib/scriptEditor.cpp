/*
 * Runs a code editor on top of the text box, together with one process-wide Lua state that
 * analyses the text. Editors queue commands as strings; the analysis thread runs them under the
 * Lua lock, and the script reaches the editor through the global "editor". A script edit updates
 * the unwrapped line tables at once and leaves the wrapping to the main thread. A running command
 * holds the Lua lock and may then take the data lock, so code holding the data lock must not wait
 * for the Lua lock or call listeners that might.
 */
#include "guilib/scriptEditor.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/stdpaths.h"
#include "baselib/wxfile.h"
#include "guilib/baseContainer.h"
#include "guilib/listBox.h"
#include "guilib/scrollPane.h"
#include "guilib/skin.h"
#include "platform/systemFonts.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

constexpr const char* kEditorAnalysisScript = "lua/luainspect.lua";

// Namespace-scope objects are built before any editor registers the exit handler, so the
// handler runs while the locks and the queue still exist.
wxMutex g_editorLuaLock;
// Guards the text, the line tables and the positions stored beside them. A thread that holds it
// takes it again (ScriptInsert calls OnTextChanged), so it has to stay a recursive lock.
wxMutex g_editorDataLock;
wxMutex g_editorQueueLock;
std::vector<std::string> g_editorCommands;
// Null until the first analysing editor creates it and again after ShutdownScriptAnalysis; code
// that uses it must allow for both.
lua_State* g_editorState = nullptr;
SDL_Thread* g_analysisThread = nullptr;
// Atomic because the thread's loop reads it without taking a lock.
std::atomic<bool> g_analysisStop{false};
bool g_analysisPaused = false; ///< guarded by the queue lock
bool g_analysisExitHandler = false;
std::mutex g_editorFontPathMutex;
std::string g_editorFontPath;
// Kept apart from the path itself, so an empty path counts as set and the system font search is
// not repeated.
bool g_editorFontPathSet = false;
std::mutex g_liveEditorMutex;
std::vector<const ScriptEditor*> g_liveEditors;

// The caller must hold the Lua lock and have checked that the state exists. One value is pushed
// and lua_setglobal pops it, so the stack stays level.
void SetEditorGlobal(ScriptEditor* editor)
{
    lua_State* L = g_editorState;
    if (editor)
        PushEditor(L, editor);
    else
        lua_pushnil(L);
    lua_setglobal(L, "editor");
}

// If the state cannot be created, g_editorState stays null, IsAnalysing answers false and the
// editor goes on as a plain text box.
void CreateAnalysisState()
{
    lua_State* L = luaL_newstate();
    if (!L) {
        LogMessage(u"Failed to create the script editor's Lua state");
        return;
    }
    luaL_openlibs(L);
    lua_pushcfunction(L, &LuaGuarded<LuaLogPrint>);
    lua_setglobal(L, "print");
    luaL_newmetatable(L, kScriptEditorMetatable);
    // Makes the metatable its own __index, so a lookup on an editor userdata falls through to what
    // the table holds. With the key and the copy pushed, the table itself sits at -3.
    lua_pushlstring(L, "__index", 7);
    lua_pushvalue(L, -2);
    lua_rawset(L, -3);
    RegisterEditorInterface(L);
    lua_pop(L, 1);
    const std::string resources = ResolveResourcePath("");
    lua_pushlstring(L, resources.data(), resources.size());
    lua_setglobal(L, "resourcesDir");
    // The error reporter goes to base + 1, below the chunk, where lua_pcall expects it. Resetting
    // the top to base later drops the reporter together with any results or error message.
    const int base = lua_gettop(L);
    lua_pushcfunction(L, GetLuaErrorReporter());
    const std::string script = ResolveResourcePath(kEditorAnalysisScript);
    if (luaL_loadfile(L, script.c_str()) == 0)
        lua_pcall(L, 0, LUA_MULTRET, base + 1);
    if (GetLogLevel() >= eLogInfo) {
        // The top is the error message after a failure, or the script's last result. If the script
        // returned nothing it is the reporter function, which has no string form, so an empty line
        // is logged.
        const char* top = lua_tostring(L, -1);
        LogMessageUTF8(u"%s", top ? top : "");
    }
    lua_settop(L, base);
    // Published before the thread starts, so its first command finds the state. If the thread
    // fails to start, RunCommandForResult still works while queued commands wait.
    g_editorState = L;
    g_analysisStop = false;
    g_analysisThread = SDL_CreateThread(&AnalysisThreadMain, "", nullptr);
    if (!g_analysisThread)
        LogMessageUTF8(u"Failed to start the script analysis thread: %s", SDL_GetError());
    // The flag outlives the state, so creating a second state after a shutdown does not register
    // the handler twice.
    if (!g_analysisExitHandler) {
        g_analysisExitHandler = true;
        std::atexit(&ShutdownScriptAnalysis);
    }
}

/// A typed character as it stands inside a single-quoted Lua literal.
std::string LuaCharLiteral(const std::string& bytes)
{
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // An unescaped quote would end the literal early, and a lone backslash would swallow the
        // character after it.
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Other bytes become decimal escapes: é, the bytes 195 and 169, turns into \195\169.
            // Bytes from 0x7F up have three digits, the most Lua reads, so neighbouring escapes
            // cannot run together.
            out += '\\';
            out += std::to_string(unsigned(c));
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

// ---- process-wide host ----

wxMutex& GetEditorLuaLock()
{
    return g_editorLuaLock;
}
wxMutex& GetEditorDataLock()
{
    return g_editorDataLock;
}
wxMutex& GetEditorQueueLock()
{
    return g_editorQueueLock;
}
// The pointer may be null, and shutdown closes the state under the Lua lock, so hold that lock for
// as long as the pointer is used.
lua_State* GetEditorLuaState()
{
    return g_editorState;
}

// One font serves all editors, so a size change made in one of them reloads the font that the
// others draw with.
TFreetypeFont& GetEditorFont()
{
    static TFreetypeFont s_editorFont;
    return s_editorFont;
}

void SetEditorFontPath(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_editorFontPathMutex);
    g_editorFontPath = path;
    g_editorFontPathSet = true;
}

std::string GetEditorFontPath()
{
    // The lock covers the search as well, so two first callers do not both run it, and the path is
    // returned as a copy made while it is held.
    std::lock_guard<std::mutex> hold(g_editorFontPathMutex);
    if (!g_editorFontPathSet) {
        g_editorFontPath = FindSystemFontFile("monospace");
        g_editorFontPathSet = true;
    }
    return g_editorFontPath;
}

// Paths are relative to the executable's folder, not the working directory: with /opt/app,
// "lua/a.lua" becomes /opt/app/lua/a.lua. An empty path gives the folder with its closing slash,
// which is how resourcesDir is made.
std::string ResolveResourcePath(const std::string& path)
{
    std::string folder = ToSystemPath(TStandardPaths().GetExecutableDir());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + path;
}

// This only stores the string, and nothing else is locked while the queue lock is held, so it may
// be called with either of the other locks held.
void QueueCommand(const std::string& command)
{
    wxMutexLocker hold(g_editorQueueLock);
    g_editorCommands.push_back(command);
}

// A pause takes effect at the thread's next look at the queue. A command already taken runs to its
// end, and queued ones are kept.
void PauseScriptAnalysis(bool paused)
{
    wxMutexLocker hold(g_editorQueueLock);
    g_analysisPaused = paused;
}

void DiscardQueuedCommands()
{
    wxMutexLocker hold(g_editorQueueLock);
    g_editorCommands.clear();
}

std::vector<std::string> GetQueuedCommands()
{
    wxMutexLocker hold(g_editorQueueLock);
    return g_editorCommands;
}

// Logs the message and then a stack trace while the failing call is still on the stack. It returns
// no value, so Lua hands nil to the code after lua_pcall.
int ScriptErrorHandler(lua_State* L)
{
    if (GetLogLevel() >= eLogInfo) {
        const char* message = lua_tostring(L, 1);
        LogMessageUTF8(u"%s", message ? message : "");
    }
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        // Swaps the debug table for its traceback function, which the protected call below then
        // runs without arguments.
        lua_getfield(L, -1, "traceback");
        lua_remove(L, -2);
    }
    lua_pcall(L, 0, 1, 0);
    const char* trace = lua_tostring(L, -1);
    LogMessageUTF8(u"%s", trace ? trace : "");
    return 0;
}

namespace
{

/// Compiles and runs a command with the handler at handlerIndex; false (logged) on failure.
bool EditorRunChunk(lua_State* L, const wxString& command, int handlerIndex)
{
    const std::string chunk = command.ToUTF8();
    int status = luaL_loadstring(L, chunk.c_str());
    // Every result is kept, so that RunCommandForResult can tell a command that returned something
    // from one that did not.
    if (status == 0)
        status = lua_pcall(L, 0, LUA_MULTRET, handlerIndex);
    if (status == 0)
        return true;
    // A compile error leaves its message here. After a runtime error the handler has already
    // logged the message and this value is nil, hence the empty text.
    const char* error = lua_tostring(L, -1);
    LogMessageUTF8(u"Failed to run string in Lua: %s", error ? error : "");
    LogMessageUTF8(u"String content: %s", chunk.c_str());
    return false;
}

} // namespace

// Holds the Lua lock for the whole command, so the caller must not hold the data lock: a command
// on the analysis thread could own the Lua lock and be waiting for that one.
void RunCommand(const wxString& command)
{
    wxMutexLocker hold(g_editorLuaLock);
    lua_State* L = g_editorState;
    if (!L)
        return;
    const int base = lua_gettop(L);
    lua_pushcfunction(L, &ScriptErrorHandler);
    EditorRunChunk(L, command, base + 1);
    lua_settop(L, base);
    // A pass the command opened and never ended gives its data lock back here.
    CloseOpenStylingPass();
}

std::string RunCommandForResult(const wxString& command)
{
    wxMutexLocker hold(g_editorLuaLock);
    lua_State* L = g_editorState;
    if (!L)
        return std::string();
    const int base = lua_gettop(L);
    lua_pushcfunction(L, &ScriptErrorHandler);
    std::string result;
    // The handler sits at base + 1, so a higher top means that the command returned something, and
    // the last value is used. With a base of 0 and one result, the top is 2.
    if (EditorRunChunk(L, command, base + 1) && lua_gettop(L) > base + 1) {
        size_t length = 0;
        // Numbers are converted to text, while nil, tables and the like give null and leave the
        // result empty. The length is passed on so that embedded zero bytes survive.
        if (const char* text = lua_tolstring(L, -1, &length))
            result.assign(text, length);
    }
    lua_settop(L, base);
    CloseOpenStylingPass();
    return result;
}

// The userdata holds a bare pointer and owns nothing, so a script may keep it longer than the
// editor lives; IsLiveEditor can tell whether it still stands for an editor.
ScriptEditor** PushEditor(lua_State* L, ScriptEditor* editor)
{
    auto** block = static_cast<ScriptEditor**>(lua_newuserdata(L, sizeof(ScriptEditor*)));
    *block = editor;
    luaL_getmetatable(L, kScriptEditorMetatable);
    lua_setmetatable(L, -2);
    return block;
}

int AnalysisThreadMain(void*)
{
    while (!g_analysisStop) {
        std::string command;
        bool taken = false;
        {
            wxMutexLocker hold(g_editorQueueLock);
            if (!g_analysisPaused && !g_editorCommands.empty()) {
                // The newest command is taken first, so commands still waiting together run in the
                // reverse of the order they were queued in.
                command = std::move(g_editorCommands.back());
                g_editorCommands.pop_back();
                taken = true;
            }
        }
        // The command runs after the queue lock is released, so others can queue more in the
        // meantime, and so can the command itself.
        if (taken) {
            wxString wide;
            AssignUTF8(wide, command.c_str());
            RunCommand(wide);
        }
        MilliSleep(5);
    }
    return 0;
}

void ShutdownScriptAnalysis()
{
    // The thread is joined before the Lua lock is taken. It needs that lock to finish the command
    // in hand, so the reverse order could wait for ever. A second call finds both pointers null
    // and does nothing.
    if (g_analysisThread) {
        g_analysisStop = true;
        SDL_WaitThread(g_analysisThread, nullptr);
        g_analysisThread = nullptr;
    }
    wxMutexLocker hold(g_editorLuaLock);
    if (g_editorState) {
        lua_close(g_editorState);
        g_editorState = nullptr;
    }
}

// Compares addresses without following the pointer, so a deleted editor may be asked about. The
// answer holds while the caller has the Lua lock, because the destructor takes it before removing
// the entry.
bool IsLiveEditor(const ScriptEditor* editor)
{
    std::lock_guard<std::mutex> hold(g_liveEditorMutex);
    return std::find(g_liveEditors.begin(), g_liveEditors.end(), editor) != g_liveEditors.end();
}

int FieldByName(lua_State*)
{
    return 0;
}
int FieldForId(lua_State*)
{
    return 0;
}
int FieldsForId(lua_State*)
{
    return 0;
}
int FieldsOfZorObj(lua_State*)
{
    return 0;
}

// ---- the editor ----

ScriptEditor::ScriptEditor(bool analyse) : m_analyse(analyse)
{
    {
        // Listed before the script can be given this editor, so a liveness check made by an early
        // command succeeds.
        std::lock_guard<std::mutex> hold(g_liveEditorMutex);
        g_liveEditors.push_back(this);
    }
    if (analyse) {
        if (!g_editorState)
            CreateAnalysisState();
        if (g_editorState) {
            {
                wxMutexLocker hold(g_editorLuaLock);
                SetEditorGlobal(this);
            }
            QueueCommand("cleanUp()");
        }
    }
    TFreetypeFont& font = GetEditorFont();
    if (!font.IsLoaded())
        font.LoadFont(FromUTF8(GetEditorFontPath()), 16.0f, 0xFFFFFF, false, 0.0f, 0, false, wxPoint());
    m_fontSize = 16;
    m_noPadding = true;
    m_font = &font;
    m_outline = new FunctionDataProvider;
    m_outline->m_editor = this;
    // The provider gets the address of this editor's m_outline, and a callback that captures the
    // editor. Both reach back into this object, so the destructor clears them before it deletes
    // the provider.
    m_outline->m_editorLink = &m_outline;
    m_outline->m_jump = [this](int position) { JumpToDefinition(position); };
    m_wordWrap = true;
    // Comes last because it measures the gutter with m_font and fills m_outline.
    Relayout();
}

ScriptEditor::~ScriptEditor()
{
    {
        // The Lua lock also waits for a command that may be using this editor.
        wxMutexLocker hold(g_editorLuaLock);
        // A command that runs after this finds nil in the global instead of a pointer to a
        // destroyed editor.
        if (m_analyse && g_editorState)
            SetEditorGlobal(nullptr);
        std::lock_guard<std::mutex> live(g_liveEditorMutex);
        g_liveEditors.erase(std::remove(g_liveEditors.begin(), g_liveEditors.end(), this),
                            g_liveEditors.end());
    }
    if (m_outline) {
        m_outline->m_editorLink = nullptr;
        m_outline->m_jump = nullptr;
        delete m_outline;
    }
}

bool ScriptEditor::IsAnalysing() const
{
    return m_analyse && g_editorState != nullptr;
}

void ScriptEditor::SetText(const std::string& text)
{
    if (m_scrollPane)
        m_scrollPane->ScrollTo(-1, 0);
    if (IsAnalysing()) {
        {
            // The Lua lock is released before the data lock is taken below; holding both is
            // avoided here.
            wxMutexLocker hold(g_editorLuaLock);
            SetEditorGlobal(this);
        }
        QueueCommand("cleanUp()");
    }
    {
        wxMutexLocker hold(g_editorDataLock);
        // These hold offsets and lines of the old text, so they go under the same lock that
        // replaces it.
        m_indicators.clear();
        m_lineMarkers.clear();
        m_autoCompleteList.clear();
        m_styleRuns.clear();
        // ChangeFontSize passes m_text itself, in which case there is nothing to copy.
        if (&text != &m_text)
            m_text = text;
    }
    Relayout();
}

void ScriptEditor::Relayout()
{
    const bool analysing = IsAnalysing();
    if (analysing) {
        QueueCommand("M.OnStyle(editor)");
        QueueCommand("M.list_warnings()");
    }
    // The whole relayout stays under the data lock: the analysis thread reads the line tables.
    wxMutexLocker hold(g_editorDataLock);
    m_relayoutRequested = false;
    TextBox::Relayout();
    if (analysing)
        RebuildOutline();
    // Follows the text box's layout because the width depends on the new number of lines.
    UpdateGutterWidth();
    if (!m_highlightRules.empty())
        ApplyHighlightRules();
}

void ScriptEditor::ApplyScriptEdits()
{
    if (m_relayoutRequested)
        Relayout();
}

bool ScriptEditor::ScriptInsert(int position, const std::string& text)
{
    wxMutexLocker hold(g_editorDataLock);
    // A position equal to the size is accepted and appends. Outside 0 to the size, nothing changes
    // and the answer is false.
    if (position < 0 || size_t(position) > m_text.size())
        return false;
    m_text.insert(size_t(position), text);
    OnTextChanged(position, int(text.size()));
    // The user's carets keep their place in the text (the text box moves them only for its own edits).
    MoveCarets(position, int(text.size()));
    // The rest of the command reads the line tables (GotoLine, PositionFromLine): they follow the
    // text now; the wrapping, which needs the font, waits for the main thread.
    RelayoutUnwrappedFrom(position);
    m_relayoutRequested = true;
    return true;
}

bool ScriptEditor::ScriptReplace(int position, int length, const std::string& text)
{
    wxMutexLocker hold(g_editorDataLock);
    if (position < 0 || size_t(position) > m_text.size())
        return false;
    // The length is cut to what is left: 5 bytes from position 8 of a 10-byte text replace 2. A
    // negative length becomes huge as size_t, so it reaches to the end.
    const int replaced = int(std::min(size_t(length), m_text.size() - size_t(position)));
    m_text.replace(size_t(position), size_t(replaced), text);
    // No change notification, but no stored position may point past or into the new bytes either.
    MoveStoredPositions(position, -replaced);
    // Removal and insertion are applied as two moves. Replacing 3 bytes at 4 with 2 new ones takes
    // a position of 9 to 6 and then 8; one at 5 goes to 4 and stays there.
    MoveStoredPositions(position, int(text.size()));
    MoveCarets(position, -replaced);
    MoveCarets(position, int(text.size()));
    // The line tables follow the text at once, for the rest of the command; the wrapping, which
    // needs the font, is redone on the main thread before anything draws or hit-tests the text.
    RelayoutUnwrappedFrom(position);
    m_relayoutRequested = true;
    return true;
}

namespace
{

/// A position after an edit at p moves with the text; one inside a removed range goes to the
/// removal's start (adding the negative length would wrap it below zero).
template <class Position> void MovePosition(Position& at, int64_t p, int64_t signedLength)
{
    const auto value = int64_t(at);
    // A position exactly at the edit stays put, so text inserted at a caret ends up after it.
    if (value <= p)
        return;
    at = Position(signedLength >= 0 ? value + signedLength : std::max(p, value + signedLength));
}

} // namespace

// Takes no lock, so the caller must hold the data lock. A range lying wholly inside a removal
// shrinks to an empty one at the removal's start.
void ScriptEditor::MoveStoredPositions(int position, int signedLength)
{
    for (StyleRun& run : m_styleRuns) {
        MovePosition(run.start, position, signedLength);
        MovePosition(run.end, position, signedLength);
    }
    for (Indicator& indicator : m_indicators) {
        MovePosition(indicator.start, position, signedLength);
        MovePosition(indicator.end, position, signedLength);
    }
    for (HighlightRun& highlight : m_highlights) {
        MovePosition(highlight.start, position, signedLength);
        MovePosition(highlight.end, position, signedLength);
    }
}

void ScriptEditor::MoveCarets(int position, int signedLength)
{
    for (Caret& caret : m_carets) {
        MovePosition(caret.position, position, signedLength);
        MovePosition(caret.selectionStart, position, signedLength);
        MovePosition(caret.selectionEnd, position, signedLength);
    }
}

void ScriptEditor::OnTextChanged(int position, int signedLength)
{
    {
        wxMutexLocker hold(g_editorDataLock);
        MoveStoredPositions(position, signedLength);
    }
    TextBox::OnTextChanged(position, signedLength);
}

// During a locked pass the change is stored instead of sent, in the same list as edited signals
// and events, so their order is kept.
void ScriptEditor::EmitChange(const TextChange& change)
{
    if (m_holdingSignals > 0)
        m_heldSignals.emplace_back(change);
    else
        TextBox::EmitChange(change);
}

void ScriptEditor::EmitEdited()
{
    // An edited signal carries no data, so std::monostate is enough to mark its place in the list.
    if (m_holdingSignals > 0)
        m_heldSignals.emplace_back(std::monostate());
    else
        TextBox::EmitEdited();
}

// Passes may nest, and the counter is changed while the lock is held. Each call needs its
// EndLockedPass on the same thread.
void ScriptEditor::BeginLockedPass()
{
    g_editorDataLock.Lock();
    ++m_holdingSignals;
}

void ScriptEditor::EndLockedPass()
{
    std::vector<HeldSignal> held;
    // Only the outermost pass empties the list: going from 2 to 1 keeps it, going from 1 to 0
    // takes it. The swap happens under the lock, so a listener that starts another pass below
    // fills a fresh list.
    if (--m_holdingSignals == 0)
        held.swap(m_heldSignals);
    g_editorDataLock.Unlock();
    for (HeldSignal& signal : held) {
        if (const TextChange* change = std::get_if<TextChange>(&signal))
            TextBox::EmitChange(*change);
        else if (std::unique_ptr<Event>* event = std::get_if<std::unique_ptr<Event>>(&signal))
            TellListeners(event->get());
        else
            TextBox::EmitEdited();
    }
}

void ScriptEditor::TellListeners(Event* event)
{
    HandleTooltipEvent(event);
    Component::HandleEvent(event);
}

void ScriptEditor::UpdateGutterWidth()
{
    std::string digits = "00";
    size_t bound = 10;
    // Adds one zero per power of ten: up to 10 lines measure "00", 11 to 100 measure "000", and
    // 250 lines measure "0000".
    while (bound < m_lines.size()) {
        digits += '0';
        bound *= 10;
    }
    m_gutterWidth = m_font->GetTextWidthString(digits) + 30;
}

// Works in three stages: the listeners, then the edit itself in a locked pass, then the commands
// for the script. The commands come last so that the script sees the text after the key or click.
bool ScriptEditor::HandleEvent(Event* event)
{
    // Every listener runs without the data lock: one that asks the script (GetVariableAtPoint,
    // SetText) takes the Lua lock, which the analysis thread holds while it waits for the data lock.
    // A scroll pane showing the editor sends it a layout event from inside a locked pass (the
    // editor scrolled itself): its listeners wait for the outermost pass to end.
    if (m_holdingSignals > 0)
        m_heldSignals.emplace_back(event->Clone());
    else
        TellListeners(event);
    BeginLockedPass();
    // The script's edits of the text get their line tables before a key reads them.
    ApplyScriptEdits();
    HandleTextEvent(event);
    const std::string typed = m_typedCharacter;
    // Shift on its own leaves the completion list open, as it is pressed on the way to a capital
    // letter.
    if (event->m_type == eKeyPressed && event->m_key != eKeyLShift && event->m_key != eKeyRShift)
        m_autoCompleteList.clear();
    EndLockedPass();
    const bool analysing = IsAnalysing();
    switch (event->m_type) {
    case eKeyReleased:
        if (analysing && event->m_key == eKeyF11)
            QueueCommand("M.goto_definition()");
        break;
    case eMouseReleased:
        if (analysing) {
            {
                wxMutexLocker hold(g_editorDataLock);
                m_autoCompleteList.clear();
            }
            QueueCommand("M.OnUpdateUI()");
        }
        break;
    case eMouseEnter:
        SetCursor(eCursorIBeam);
        break;
    case eMouseLeave:
        SetCursor(eCursorDefault);
        break;
    case eWheelUp:
        if (event->m_ctrl && m_fontSize < 100)
            ChangeFontSize(m_fontSize + 1);
        Invalidate();
        break;
    case eWheelDown:
        if (event->m_ctrl && m_fontSize > 6)
            ChangeFontSize(m_fontSize - 1);
        Invalidate();
        break;
    case eTextInput:
        // The whole character's UTF-8 bytes, once: half of a surrogate pair sends nothing.
        if (analysing && !typed.empty())
            QueueCommand("M.OnChar('" + LuaCharLiteral(typed) + "')");
        break;
    default:
        break;
    }
    // The offset is 0 at the top and negative further down, so a positive value would show space
    // above the first line.
    m_scrollOffsetY = std::min(m_scrollOffsetY, 0);
    return true;
}

// Reloads the shared font and then sets the editor's own text again, which lays it out at the new
// size. It must run outside a locked pass, because SetText takes the Lua lock.
void ScriptEditor::ChangeFontSize(int size)
{
    m_fontSize = size;
    if (m_onFontSizeChanged)
        m_onFontSizeChanged(size);
    GetEditorFont().LoadFont(FromUTF8(GetEditorFontPath()), float(size), 0xFFFFFF, false, 0.0f, 0, false,
                             wxPoint());
    // The editor's own text, read under the data lock there: the script may be editing it.
    SetText(m_text);
}

void ScriptEditor::UpdateSize()
{
    m_font = &GetEditorFont();
    const int lineHeight = m_font->GetLineHeight();
    // One wheel step moves three lines.
    if (m_scrollPane)
        m_scrollPane->m_step = 3 * (lineHeight + int(m_lineHeight));
    Component::Layout();
    m_font = &GetEditorFont();
    m_maxSize.x = 10000.0f;
    size_t visualLines = 0;
    {
        // A script edit rebuilds the line tables on the analysis thread.
        wxMutexLocker hold(g_editorDataLock);
        visualLines = m_visualLines.size();
    }
    // Wrapped lines are counted, not lines of the text: 100 of them at 18 plus 2 pixels give 2000,
    // plus the paddings.
    m_maxSize.y = float(visualLines) * float(lineHeight + int(m_lineHeight)) + m_paddingTop + m_paddingBottom;
}

std::string ScriptEditor::GetVariableAtPoint(float x, float y)
{
    int p;
    {
        wxMutexLocker hold(g_editorDataLock);
        p = PositionFromPoint(int(x), int(y));
    }
    if (!IsAnalysing())
        return std::string();
    char command[64];
    // Lua counts string positions from 1, hence p + 1. The leading return is what makes the value
    // reach RunCommandForResult.
    std::snprintf(command, sizeof command, "return getvariableatpos(%d)", p + 1);
    return RunCommandForResult(FromUTF8(command));
}

std::string ScriptEditor::GetIndicatorTextAt(float x, float y)
{
    wxMutexLocker hold(g_editorDataLock);
    const int p = PositionFromPoint(int(x), int(y));
    for (const Indicator& indicator : m_indicators) {
        // The first indicator ending after p decides, which relies on the list being in text
        // order. The end is exclusive: a range of 5 to 8 covers 7 but not 8.
        if (int64_t(indicator.end) > p)
            return int64_t(indicator.start) <= p ? indicator.text : std::string();
    }
    return std::string();
}

void ScriptEditor::AddLineMarker(int line, const std::string& image)
{
    for (LineMarker& marker : m_lineMarkers)
        if (marker.line == line && marker.first.empty()) {
            marker.first = image;
            return;
        }
    for (LineMarker& marker : m_lineMarkers)
        if (marker.line == line && marker.second.empty()) {
            marker.second = image;
            return;
        }
    // An entry has room for two images, so a third on the same line gets an entry of its own. The
    // stable sort keeps such entries in the order they were added.
    m_lineMarkers.push_back({line, image, std::string()});
    std::stable_sort(m_lineMarkers.begin(), m_lineMarkers.end(),
                     [](const LineMarker& a, const LineMarker& b) { return a.line < b.line; });
}

void ScriptEditor::RemoveLineMarker(const std::string& image)
{
    // An empty name removes all markers. It could not be matched as an image anyway, since an
    // empty string marks a free slot.
    if (image.empty()) {
        m_lineMarkers.clear();
        return;
    }
    for (LineMarker& marker : m_lineMarkers) {
        if (marker.first == image)
            marker.first.clear();
        if (marker.second == image)
            marker.second.clear();
    }
    m_lineMarkers.erase(
        std::remove_if(m_lineMarkers.begin(), m_lineMarkers.end(),
                       [](const LineMarker& m) { return m.first.empty() && m.second.empty(); }),
        m_lineMarkers.end());
}

void ScriptEditor::HighlightOccurrences(const std::string& word)
{
    wxMutexLocker hold(g_editorDataLock);
    m_highlights.clear();
    if (word.empty())
        return;
    // The search resumes one byte after the last hit, so overlapping matches count: "aa" is found
    // twice in "aaa". An empty word, which would match everywhere, has already returned.
    for (size_t i = m_text.find(word); i != std::string::npos; i = m_text.find(word, i + 1))
        m_highlights.push_back({int(i), int(i + word.size()), 0x00FF00});
}

void ScriptEditor::ScrollToLineCentred(int visualLine)
{
    const int h = m_font->GetLineHeight();
    if (h <= 0)
        return;
    const int half = int(m_height * -0.5f);
    int offset = h * (-visualLine - half / h);
    offset = std::min(offset, 0);
    m_scrollOffsetY = offset;
    if (m_scrollPane)
        m_scrollPane->ScrollTo(-1, -offset);
}

void ScriptEditor::JumpToDefinition(int position)
{
    int line = -1;
    {
        wxMutexLocker hold(g_editorDataLock);
        // Leaves a single caret with an empty selection, replacing any others.
        m_carets.assign(1, Caret{position, position, position, 0});
        line = VisualLineOfOffset(position);
    }
    // After the lock: the scroll pane tells the listeners of its layout.
    if (line >= 0)
        ScrollToLineCentred(line);
    RequestFocus();
    QueueCommand("M.OnUpdateUI()");
}

uint32_t ScriptEditor::ScriptColour(const std::string& name)
{
    BaseContainer* root = GetRoot();
    Skin* skin = root ? root->GetSkin() : nullptr;
    return skin ? skin->GetScriptColour(name) : 0;
}

uint32_t ScriptEditor::CaretColour()
{
    Skin* skin = GetActiveSkin();
    return skin ? skin->GetScriptColour("caret") : 0;
}

// Reads m_text without locking, so it belongs inside the data lock, as in Relayout.
void ScriptEditor::RebuildOutline()
{
    std::vector<OutlineEntry> entries = CollectOutline(m_text);
    if (!m_outline)
        return;
    if (m_outline->m_listBox)
        m_outline->m_listBox->InvalidateRowCaches(-1);
    m_outline->m_entries = std::move(entries);
}

void ScriptEditor::ApplyHighlightRules()
{
    // The runs are rebuilt from nothing each time. Every rule appends to the same list, and
    // overlaps are settled once at the end.
    m_styleRuns.clear();
    for (const HighlightRule& rule : m_highlightRules)
        ApplyHighlightRule(rule, m_text, m_styleRuns, ScriptColour(rule.styleName));
    RemoveOverlappingRuns(m_styleRuns);
}
