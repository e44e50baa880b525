// The editor as the analysis script sees it: a userdata holding one editor pointer,
// whose metatable functions read the text and caret, set indicators, completions and
// call tips, edit the text and drive a styling pass. Every call runs on the thread
// that runs the command, under the Lua lock; whatever touches an editor's data takes
// the data lock. Edits of the text leave the relayout to the main thread.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "baselib/log.h"
#include "guilib/scriptEditor.h"

namespace
{

// What the script has set for its next indicator: IndicatorCurrent fills the colour and underline,
// IndicatorText the text, and IndicatorFillRange turns them into an indicator. There is one
// setting for all editors, so it carries over from one to another.
struct EditorIndicatorSetting {
    uint32_t colour = 0;
    uint32_t underline = 0;
    std::string text;
};

// The state of a styling pass. Forward moves position on, runStart marks where the run in progress
// began, and state is the style last set, -1 for none. While active is true the pass holds the
// data lock across script calls.
struct EditorStylingCursor {
    ScriptEditor* editor = nullptr;
    int position = 0;
    int end = 0;
    int runStart = 0;
    int state = -1;
    bool active = false;
};

// Both are touched only by the thread running a command, which holds the Lua lock.
EditorIndicatorSetting g_editorIndicator;
EditorStylingCursor g_editorStyling;

// The userdata holds just a pointer, which can outlive its editor, so it is checked against the
// live editors on each use. An error raised here does not return to the caller.
ScriptEditor* EdCheck(lua_State* L)
{
    auto** block = static_cast<ScriptEditor**>(luaL_checkudata(L, 1, kScriptEditorMetatable));
    if (!block || !*block || !IsLiveEditor(*block))
        luaL_argerror(L, 1, "invalid object");
    return *block;
}

/// An integer argument that fits an int; Lua numbers beyond that raise instead of wrapping.
int EdInt(lua_State* L, int index)
{
    const lua_Number value = luaL_checknumber(L, index);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // cast below drops the fraction: 2.9 becomes 2.
    if (!(value >= lua_Number(INT_MIN) && value <= lua_Number(INT_MAX)))
        luaL_argerror(L, index, "number out of range");
    return int(value);
}

std::string EdString(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return std::string(text, length);
}

/// Texts go to the script as C strings: they end at the first zero byte.
void EdPushText(lua_State* L, const std::string& text)
{
    lua_pushstring(L, text.c_str());
}

void EdPushByte(lua_State* L, char byte)
{
    const char text[2] = {byte, 0};
    lua_pushstring(L, text);
}

/// The editor of a userdata of the editor metatable, or null (no error raised).
ScriptEditor* EdTryEditor(lua_State* L)
{
    if (!lua_getmetatable(L, 1))
        return nullptr;
    luaL_getmetatable(L, kScriptEditorMetatable);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!ours)
        return nullptr;
    auto** block = static_cast<ScriptEditor**>(lua_touserdata(L, 1));
    return block && *block && IsLiveEditor(*block) ? *block : nullptr;
}

// Keeps the list ordered by start, with equal starts in order of arrival: a new 5 goes into 3, 5,
// 8 just before the 8. Callers hold the data lock.
void EdInsertIndicator(std::vector<Indicator>& indicators, Indicator indicator)
{
    auto place = std::find_if(indicators.begin(), indicators.end(),
                              [&](const Indicator& other) { return other.start > indicator.start; });
    indicators.insert(place, std::move(indicator));
}

// Ends the run in progress if the style changes. With a pass started at 0, SetState(2), three
// calls of Forward and SetState(5) record bytes 0 to 3 (end excluded) in the colour of state 2,
// and the next run starts at 3. The same state again extends the run, and an empty run records
// nothing. Storing the new state is left to the caller.
void CloseStyleRun(ScriptEditor* editor, int newState)
{
    EditorStylingCursor& c = g_editorStyling;
    if (c.position > c.runStart && newState != c.state) {
        const uint32_t colour = editor->ScriptColour(StyleNameOfState(c.state));
        editor->m_styleRuns.push_back({uint32_t(c.runStart), uint32_t(c.position), colour});
        c.runStart = c.position;
    }
}

int EdReadTwoInts(lua_State* L)
{
    luaL_checkinteger(L, 2);
    luaL_checkinteger(L, 3);
    return 0;
}

int EdNothing(lua_State*)
{
    return 0;
}

int EdLineFromPosition(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int position = EdInt(L, 2);
    wxMutexLocker hold(GetEditorDataLock());
    const int visual = editor->VisualLineOfOffset(position);
    lua_pushinteger(L, visual >= 0 ? visual + 1 : 2);
    return 1;
}

int EdPositionFromLine(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int line = EdInt(L, 2);
    if (line < 0)
        luaL_argerror(L, 2, "negative line");
    wxMutexLocker hold(GetEditorDataLock());
    const std::vector<TextLine>& lines = editor->GetLines();
    const int start = lines.empty() ? 0 : lines[std::min(size_t(line), lines.size() - 1)].start;
    lua_pushinteger(L, start);
    return 1;
}

int EdGetText(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    std::string text;
    {
        // The text is copied under the lock and pushed after it is released, because pushing a
        // string allocates and can raise an error.
        wxMutexLocker hold(GetEditorDataLock());
        text = editor->Text();
    }
    EdPushText(L, text);
    return 1;
}

// An end before the start means the rest of the text: in "abcdef", (2, 4) gives "cd", (2, -1)
// gives "cdef" and (2, 2) gives an empty string. A negative start counts as 0.
int EdTextRange(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int start = std::max(EdInt(L, 2), 0);
    const int end = EdInt(L, 3);
    std::string range;
    // Remembers which argument was bad so that the error is raised once the lock's scope has
    // ended.
    int badArgument = 0;
    {
        wxMutexLocker hold(GetEditorDataLock());
        const std::string& text = editor->Text();
        const int size = int(text.size());
        if (start > size)
            badArgument = 2;
        else if (end > size)
            badArgument = 3;
        else
            range =
                end < start ? text.substr(size_t(start)) : text.substr(size_t(start), size_t(end - start));
    }
    if (badArgument != 0)
        luaL_argerror(L, badArgument, "position outside the text");
    EdPushText(L, range);
    return 1;
}

int EdWordStartPosition(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int position = EdInt(L, 2);
    int result = -1;
    {
        wxMutexLocker hold(GetEditorDataLock());
        const std::string& text = editor->Text();
        if (position >= 0 && position <= int(text.size()))
            result = WordStartBefore(text.c_str(), position, false);
    }
    if (result < 0)
        luaL_argerror(L, 2, "position outside the text");
    lua_pushinteger(L, result);
    return 1;
}

int EdIndicatorClearRange(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const auto start = uint32_t(EdInt(L, 2));
    const auto last = start + uint32_t(EdInt(L, 3));
    const uint32_t colour = g_editorIndicator.colour;
    wxMutexLocker hold(GetEditorDataLock());
    std::vector<Indicator>& indicators = editor->m_indicators;
    // Takes out indicators that lie wholly in the range and have the current colour: clearing 5
    // from 10 removes 10 to 15 but leaves 8 to 12. The others keep their order, which
    // EdInsertIndicator relies on.
    indicators.erase(std::remove_if(indicators.begin(), indicators.end(),
                                    [&](const Indicator& i) {
                                        return i.start >= start && i.end <= last && i.colour == colour;
                                    }),
                     indicators.end());
    return 0;
}

int EdIndicatorFillRange(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const auto start = uint32_t(EdInt(L, 2));
    const auto length = uint32_t(EdInt(L, 3));
    Indicator indicator{start, start + length, g_editorIndicator.colour, g_editorIndicator.underline,
                        std::move(g_editorIndicator.text)};
    // The text serves one indicator, while the colours stay for later ones. A moved-from string
    // has no guaranteed content, hence the explicit clear.
    g_editorIndicator.text.clear();
    wxMutexLocker hold(GetEditorDataLock());
    EdInsertIndicator(editor->m_indicators, std::move(indicator));
    return 0;
}

int EdIndicatorValueAt(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const IndicatorLook look = IndicatorStyle(editor, EdInt(L, 2));
    const int64_t position = EdInt(L, 3);
    int found = 0;
    {
        wxMutexLocker hold(GetEditorDataLock());
        // Both ends count, so an indicator from 5 to 8 is found at 8. The 64-bit comparison keeps
        // a negative position negative against the unsigned bounds.
        for (const Indicator& i : editor->m_indicators)
            if (i.colour == look.colour && int64_t(i.start) <= position && position <= int64_t(i.end))
                found = 1;
    }
    lua_pushinteger(L, found);
    return 1;
}

int EdGotoPos(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int position = EdInt(L, 2);
    bool inside = false;
    {
        // A caret outside the text would be measured and drawn from bytes that are not there.
        wxMutexLocker hold(GetEditorDataLock());
        inside = position >= 0 && size_t(position) <= editor->Text().size();
        if (inside)
            editor->m_carets.assign(1, Caret{position, position, position, 0});
    }
    if (!inside)
        luaL_argerror(L, 2, "position outside the text");
    return 0;
}

int EdGotoLine(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int line = EdInt(L, 2);
    wxMutexLocker hold(GetEditorDataLock());
    const std::vector<TextLine>& lines = editor->GetLines();
    if (line >= 0 && size_t(line) < lines.size()) {
        const int start = lines[size_t(line)].start;
        editor->m_carets.assign(1, Caret{start, start, start, 0});
    }
    return 0;
}

int EdAnnotationSetText(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int line = EdInt(L, 2);
    std::string text = EdString(L, 3);
    // An annotation is an indicator over the whole line in the look of style 0. That look also
    // becomes the current one, so a later IndicatorFillRange uses it until IndicatorCurrent is set
    // again.
    const IndicatorLook look = IndicatorStyle(editor, 0);
    g_editorIndicator.colour = look.colour;
    g_editorIndicator.underline = look.underline;
    wxMutexLocker hold(GetEditorDataLock());
    const std::vector<TextLine>& lines = editor->GetLines();
    if (line >= 0 && size_t(line) < lines.size()) {
        const TextLine& row = lines[size_t(line)];
        EdInsertIndicator(editor->m_indicators,
                          Indicator{uint32_t(row.start), uint32_t(row.start + row.length), look.colour,
                                    look.underline, std::move(text)});
    }
    return 0;
}

int EdCharAt(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    // A negative position turns into a huge unsigned one (-1 into 4294967295), so the single test
    // below covers both ends; outside the text the script gets a blank.
    const auto position = uint32_t(EdInt(L, 2));
    char byte = ' ';
    {
        wxMutexLocker hold(GetEditorDataLock());
        const std::string& text = editor->Text();
        if (position < text.size())
            byte = text[position];
    }
    EdPushByte(L, byte);
    return 1;
}

int EdAutoCActive(lua_State* L)
{
    lua_pushboolean(L, 1);
    return 1;
}

int EdAutoCShow(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    EdInt(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    const int count = int(lua_objlen(L, 3));
    std::vector<std::string> list;
    list.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, 3, i);
        // Tests the type first because lua_tolstring would also accept numbers and convert them.
        if (lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 1);
            luaL_argerror(L, 3, "completion entries must be strings");
        }
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        list.emplace_back(text, length);
        lua_pop(L, 1);
    }
    wxMutexLocker hold(GetEditorDataLock());
    // Reached once all entries have passed, so a bad entry leaves the previous list in place.
    editor->m_autoCompleteList = std::move(list);
    return 0;
}

int EdCallTipShow(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    EdInt(L, 2);
    std::string tip = EdString(L, 3);
    tip.erase(std::remove(tip.begin(), tip.end(), '\n'), tip.end());
    wxMutexLocker hold(GetEditorDataLock());
    editor->m_callTip = std::move(tip);
    return 0;
}

int EdInsertText(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int position = EdInt(L, 2);
    const std::string text = EdString(L, 3);
    if (!editor->ScriptInsert(position, text))
        luaL_argerror(L, 2, "position outside the text");
    return 0;
}

// The second number counts the bytes replaced from the position on (clamped to the text).
int EdReplace(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int position = EdInt(L, 2);
    const int length = EdInt(L, 3);
    const std::string text = EdString(L, 4);
    if (length < 0)
        luaL_argerror(L, 3, "negative length");
    if (!editor->ScriptReplace(position, length, text))
        luaL_argerror(L, 2, "position outside the text");
    return 0;
}

int EdOpen(lua_State* L)
{
    EdCheck(L);
    luaL_checkstring(L, 2);
    return 0;
}

int EdStartStyling(lua_State* L)
{
    EditorStylingCursor& c = g_editorStyling;
    if (!c.active) {
        // Locked once per pass and kept after this call returns. The flag is set before the
        // arguments are checked, so CloseOpenStylingPass can still release the lock if a check
        // raises. SetState and Current lock again on the same thread within a pass, so the lock
        // must allow that.
        GetEditorDataLock().Lock();
        c.active = true;
    }
    ScriptEditor* editor = EdCheck(L);
    const int start = EdInt(L, 2);
    const int end = EdInt(L, 3);
    editor->m_styleRuns.clear();
    c.editor = editor;
    c.position = c.runStart = start;
    c.end = end;
    c.state = -1;
    return 0;
}

int EdEndStyling(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    EditorStylingCursor& c = g_editorStyling;
    // Records the last run, which no later SetState would close. Without an open pass there is no
    // lock to give back.
    if (c.active)
        CloseStyleRun(editor, -1);
    c.state = -1;
    if (c.active) {
        c.active = false;
        GetEditorDataLock().Unlock();
    }
    return 0;
}

int EdMore(lua_State* L)
{
    const EditorStylingCursor& c = g_editorStyling;
    // False from the last byte on: with an end of 5, positions 0 to 3 give true and 4 gives false.
    // In 64 bits, subtracting from the smallest int cannot overflow.
    lua_pushboolean(L, int64_t(c.position) < int64_t(c.end) - 1);
    return 1;
}

int EdSetState(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int state = EdInt(L, 2);
    wxMutexLocker hold(GetEditorDataLock());
    // The finished run takes its colour from the old state, so it is closed before the new one is
    // stored.
    CloseStyleRun(editor, state);
    g_editorStyling.state = state;
    return 0;
}

int EdCurrent(lua_State* L)
{
    ScriptEditor* editor = EdCheck(L);
    const int position = g_editorStyling.position;
    char byte = 0;
    bool inside = false;
    {
        wxMutexLocker hold(GetEditorDataLock());
        const std::string& text = editor->Text();
        if (position >= 0 && size_t(position) < text.size()) {
            byte = text[size_t(position)];
            inside = true;
        }
    }
    if (!inside)
        return 0;
    EdPushByte(L, byte);
    return 1;
}

int EdForward(lua_State*)
{
    // A pass the script started at the largest int stays there instead of wrapping below zero.
    if (g_editorStyling.position < INT_MAX)
        ++g_editorStyling.position;
    return 0;
}

// Reading one of these gives a new empty table each time, so a script's assignment to an element
// of it is accepted and then lost.
constexpr const char* kEdEmptyTableKeys[] = {"IndicStyle", "IndicFore", "IndicAlpha", "StyleHotSpot",
                                             "AnnotationStyle"};

// Looks for the key among the registered functions, then the table names, then the properties, and
// gives nothing for others. The editor is checked just for the properties; functions that need it
// check it when called.
int EdIndex(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    luaL_getmetatable(L, kScriptEditorMetatable);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_iscfunction(L, -1))
        return 1;
    lua_pop(L, 2);
    const char* key = lua_tostring(L, 2);
    for (const char* name : kEdEmptyTableKeys)
        if (std::strcmp(key, name) == 0) {
            lua_newtable(L);
            return 1;
        }
    const bool length = std::strcmp(key, "Length") == 0, lineCount = std::strcmp(key, "LineCount") == 0;
    const bool caret = std::strcmp(key, "Anchor") == 0 || std::strcmp(key, "CurrentPos") == 0;
    if (!length && !lineCount && !caret)
        return 0;
    ScriptEditor* editor = EdCheck(L);
    wxMutexLocker hold(GetEditorDataLock());
    if (length)
        lua_pushinteger(L, lua_Integer(editor->Text().size()));
    else if (lineCount)
        lua_pushinteger(L, lua_Integer(editor->GetLines().size()));
    else
        lua_pushinteger(L, editor->m_carets.empty() ? 0 : editor->m_carets.front().position);
    return 1;
}

void EdAssertFailure()
{
    Assert(false, "false", "textedit", __LINE__);
}

// Sorts an assignment by the type of its value, then by name. AutoCIgnoreCase and AutoCSeparator
// are accepted without effect, so scripts that set them run on.
int EdNewIndex(lua_State* L)
{
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
    const auto is = [key](const char* name) { return std::strcmp(key, name) == 0; };
    switch (lua_type(L, 3)) {
    case LUA_TBOOLEAN:
        if (is("AutoCIgnoreCase"))
            return 0;
        EdAssertFailure();
        break;
    case LUA_TNUMBER:
        if (is("IndicatorCurrent")) {
            ScriptEditor* editor = EdTryEditor(L);
            // NaN names no indicator, like any number outside the table (clamping would pass it through).
            const lua_Number number = lua_tonumber(L, 3);
            // Clamped before the cast, as converting a number beyond the int range is undefined.
            const int indicator =
                std::isnan(number) ? -1 : int(std::clamp<lua_Number>(number, INT_MIN, INT_MAX));
            const IndicatorLook look = IndicatorStyle(editor, indicator);
            g_editorIndicator.colour = look.colour;
            g_editorIndicator.underline = look.underline;
            return 0;
        }
        if (is("AutoCSeparator"))
            return 0;
        EdAssertFailure();
        break;
    case LUA_TSTRING:
        if (is("IndicatorText")) {
            g_editorIndicator.text = EdString(L, 3);
            return 0;
        }
        if (is("AutoCTyped")) {
            ScriptEditor* editor = EdCheck(L);
            std::string typed = EdString(L, 3);
            wxMutexLocker hold(GetEditorDataLock());
            editor->m_autoCompleteTyped = std::move(typed);
            return 0;
        }
        break;
    default:
        break;
    }
    if (!is("AnnotationVisible"))
        EdAssertFailure();
    return 0;
}

// These entries fill the userdata's metatable, so the metamethods stand beside the functions, and
// EdIndex finds the functions by raw lookup there. __gc does nothing because the userdata does not
// own the editor. The pair of nulls ends the list for luaL_register.
const luaL_Reg kEditorFunctions[] = {
    {"MarkerSetFore", &EdReadTwoInts},
    {"MarkerDefine", &EdReadTwoInts},
    {"MarkerSetBack", &EdReadTwoInts},
    {"MarkerSetAlpha", &EdReadTwoInts},
    {"MarkerDeleteAll", &EdNothing},
    {"MarkerAdd", &EdReadTwoInts},
    {"LineFromPosition", &EdLineFromPosition},
    {"PositionFromLine", &EdPositionFromLine},
    {"GetText", &EdGetText},
    {"textrange", &EdTextRange},
    {"WordStartPosition", &EdWordStartPosition},
    {"IndicatorClearRange", &EdIndicatorClearRange},
    {"IndicatorFillRange", &EdIndicatorFillRange},
    {"IndicatorValueAt", &EdIndicatorValueAt},
    {"AnnotationClearAll", &EdNothing},
    {"GotoPos", &EdGotoPos},
    {"GotoLine", &EdGotoLine},
    {"AnnotationSetText", &EdAnnotationSetText},
    {"CharAt", &EdCharAt},
    {"AutoCActive", &EdAutoCActive},
    {"AutoCShow", &EdAutoCShow},
    {"CallTipShow", &EdCallTipShow},
    {"InsertText", &EdInsertText},
    {"Replace", &EdReplace},
    {"Open", &EdOpen},
    {"FieldByName", &FieldByName},
    {"FieldsForId", &FieldsForId},
    {"FieldForId", &FieldForId},
    {"FieldsOfZorObj", &FieldsOfZorObj},
    {"StartStyling", &EdStartStyling},
    {"EndStyling", &EdEndStyling},
    {"More", &EdMore},
    {"SetState", &EdSetState},
    {"Current", &EdCurrent},
    {"SetLevelAt", &EdNothing},
    {"Forward", &EdForward},
    {"__index", &EdIndex},
    {"__newindex", &EdNewIndex},
    {"__gc", &EdNothing},
    {nullptr, nullptr},
};

} // namespace

// With a null name, luaL_register fills the table on top of the stack, so the caller must have
// pushed the metatable; it stays there afterwards.
void RegisterEditorInterface(lua_State* L)
{
    luaL_register(L, nullptr, kEditorFunctions);
}

// Ends a pass that a script left open, by an error or a missing EndStyling. Without it the data
// lock would stay held. The run in progress is dropped, while those already recorded stay. It must
// run on the thread that started the pass, since that one owns the lock.
void CloseOpenStylingPass()
{
    EditorStylingCursor& c = g_editorStyling;
    if (c.active) {
        c.active = false;
        c.state = -1;
        GetEditorDataLock().Unlock();
    }
}
