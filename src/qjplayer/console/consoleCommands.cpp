// The console's command language: a line becomes a command, a sub-command and up to three
// operands, and runs against the running game. Keywords compare without regard to case, object
// names exactly.

#include <lua.hpp>

#include <array>
#include <span>

#include "baselib/format.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/console/console.h"
#include "qjplayer/console/consoleKeywords.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/traceFlags.h"
#include "qjtables/condition.h"
#include "qjtables/consoleListings.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

// One entry of the colour table: the keyword as it is typed, and its value with blue in the high
// byte and red in the low one, the layout that m_iBgColour and m_iCmdBgColour use.
struct TColourName {
    const char16_t* name;
    int32_t colour;
};

// The table serves both ParseColourName and GetColourKeywords, so an entry added here is parsed
// and listed as a keyword alike. Mind the byte order: RED is 0x0000FF and BLUE is 0xFF0000, while
// the number a user types is read the other way round, red first.
constexpr TColourName kConsoleColours[] = {
    {u"BLACK", 0x000000},     {u"BLUE", 0xFF0000},  {u"CYAN", 0xFFFF00},    {u"GRAY", 0xC0C0C0},
    {u"GREEN", 0x00FF00},     {u"DARKBLUE", 0x800000}, {u"DARKGREEN", 0x008000}, {u"DARKRED", 0x000080},
    {u"PURPLE", 0x800080},    {u"RED", 0x0000FF},   {u"WHITE", 0xFFFFFF},   {u"YELLOW", 0x00FFFF},
};

// Plain text that HELP copies to the output line by line, with the empty strings giving the blank
// lines between groups. It is not built from the keyword tables, so a new or renamed keyword has
// to be entered here by hand.
constexpr const char16_t* kHelpLines[] = {
    u"ADD ITEM item",
    u"",
    u"CHANGE CHARACTER character",
    u"CHANGE SCENE scene [object]",
    u"",
    u"CLEAR LOG",
    u"CLEAR TRACE [ANIMATION|ACTION]",
    u"",
    u"EXEC <Scripting-Command>",
    u"",
    u"PRINT ACTIONS",
    u"PRINT ANIMATIONS",
    u"PRINT CACHE",
    u"PRINT CHARACTERS",
    u"PRINT CONDITIONS",
    u"PRINT LOG",
    u"PRINT PRELOADEDANIMATIONS",
    u"PRINT SCENES",
    u"PRINT SOUNDS",
    u"PRINT TEXTURES",
    u"PRINT VALUES",
    u"",
    u"REMOVE ITEM item",
    u"REMOVE ACTION [action|actionId]",
    u"REMOVE ANIMATION [animation|animationId]",
    u"",
    u"SET CONDITION condition [TRUE|FALSE]",
    u"SET VALUE value number",
    u"SET CURRENTCHARACTER character",
    u"SET CHARACTERTOOBJECT character object",
    u"SET CHARACTERTOSCENE character scene",
    u"SET CHARACTERTOSCENEOBJECT character scene object",
    u"SET OUTFIT character outfit",
    u"SET TRACE [ANIMATION|ACTION] [ON|OFF]",
    u"SET CONSOLEALPHA alpha",
    u"SET CONSOLEFONT fontnr",
    u"SET CONSOLEBGCOLOR color",
    u"SET CONSOLEBGALPHA alpha",
    u"SET CONSOLECOMMANDBGCOLOR color",
    u"SET CONSOLECOMMANDBGALPHA alpha",
    u"SET CONSOLETEXTWRAP [ON|OFF]",
    u"",
    u"SHOW ANIMATIONDETAILS [ON|OFF]",
    u"SHOW OBJECTANIMATION object animation",
    u"SHOW CHARACTERANIMATION character animation",
    u"SHOW SCENE scene",
    u"SHOW CHARACTER character",
    u"SHOW TEXTURES [ON|OFF]",
    u"",
};

// Just the space character separates words; a tab counts as part of a word. TakeConsoleWord
// searches for the same character, and the two have to agree, because words and operands are cut
// from one and the same rest.
bool IsConsoleBlank(char16_t c)
{
    return c == u' ';
}

/// The word up to the first blank (the whole rest without one); the rest is trimmed.
wxString TakeConsoleWord(wxString& rest)
{
    // With "SET VALUE coins 5" the word is "SET" and the rest becomes "VALUE coins 5". The trim
    // matters for the next call: a rest that still began with a blank would yield an empty word.
    // An empty rest gives an empty word and stays empty.
    const size_t blank = rest.find(u' ');
    wxString word = rest.substr(0, blank);
    rest = blank == wxString::npos ? wxString() : wxString(rest.substr(blank));
    rest.Trim();
    return word;
}

// Searches in table order, so the first match wins. The caller chooses the result for a word that
// isn't listed; an absent word arrives here as an empty string and gets that same result, provided
// the table has no empty name.
int LookUpKeyword(const wxString& word, std::span<const TConsoleKeyword> table, int missing)
{
    for (const TConsoleKeyword& entry : table)
        if (word.CmpNoCase(entry.name) == 0)
            return entry.value;
    return missing;
}

// A condition takes TRUE or FALSE and a switch takes ON or OFF, but both are parsed with this one
// table. Which pair fits is decided when the command runs, so "SET CONDITION x ON" parses and is
// then refused.
constexpr TConsoleKeyword kValueWords[] = {
    {u"TRUE", eConsoleTrue}, {u"FALSE", eConsoleFalse}, {u"ON", eConsoleOn}, {u"OFF", eConsoleOff}};
constexpr TConsoleKeyword kTraceWords[] = {
    {u"ALL", eTraceAll}, {u"PICTURE", eTracePicture}, {u"ANIMATION", eTraceAnimation}, {u"ACTION", eTraceAction}};

// Translates the parsed kind into the flag bits of traceFlags.h. Zero stands for both an unknown
// word and a kind that was not parsed, and ExecuteTrace relies on it to refuse the command.
int TraceBits(int kind)
{
    switch (kind) {
    case eTraceAll: return kTraceAnimation | kTraceAction | kTracePicture;
    case eTracePicture: return kTracePicture;
    case eTraceAnimation: return kTraceAnimation;
    case eTraceAction: return kTraceAction;
    default: return 0;
    }
}

// The success flag of ToLong is not looked at. The value starts at 0 so that the result is defined
// even if the conversion writes nothing; a caller that must tell 0 from a bad text has to check
// the text itself.
int ReadDecimal(const wxString& text)
{
    long value = 0;
    text.ToLong(&value, 10);
    return static_cast<int>(value);
}

/// The first row of the list whose name is exactly name; empty when none.
TZorObjRef FindInList(const TZorObjList& list, const wxString& name)
{
    // The name is converted once before the loop, as the rows hold their names as bytes. The
    // comparison is byte for byte, so unlike for keywords the case has to match, and of several
    // rows with the same name the earliest in the list is taken.
    const std::string utf8 = name.ToUTF8();
    for (TGloamcrestObject* object : list) {
        const TZorObjRef row(object);
        if (utf8 == row.GetName().c_str())
            return row;
    }
    return {};
}

} // namespace

// On a miss colour is left as it was, so the caller can go on to another reading of the word, as
// ExecuteSet does with its hexadecimal form.
bool ParseColourName(const wxString& name, int32_t& colour)
{
    for (const TColourName& entry : kConsoleColours)
        if (name.CmpNoCase(entry.name) == 0) {
            colour = entry.colour;
            return true;
        }
    return false;
}

// The colour names in the form of the other keyword tables, with the colour as the keyword's
// value. The returned span points into a function static that is filled on the first call, so it
// stays valid after the return; a local array would leave it dangling.
std::span<const TConsoleKeyword> GetColourKeywords()
{
    static const std::array<TConsoleKeyword, std::size(kConsoleColours)> names = [] {
        std::array<TConsoleKeyword, std::size(kConsoleColours)> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {kConsoleColours[i].name, kConsoleColours[i].colour};
        return out;
    }();
    return names;
}

wxString FormatAnimationMemory()
{
    // The limits are decimal but the divisors binary, and the division drops the fraction. So 9999
    // reads "9999 Bytes", 10000 reads "9 KB", 9999999 reads "9765 KB" and 10000000 reads "9 MB".
    // The number is kept in 64 bits until it has been scaled down.
    const int64_t bytes = GetRunningAnimationsTextureBytes();
    wxString text = u"Total size of all active animations in graphics memory: ";
    if (bytes <= 9999)
        text += wxString::Format(u"%d Bytes", static_cast<int>(bytes));
    else if (bytes > 9999999)
        text += wxString::Format(u"%d MB", static_cast<int>(bytes / 1048576));
    else
        text += wxString::Format(u"%d KB", static_cast<int>(bytes / 1024));
    return text;
}

// --- parsing ---

void TConsole::ParseArgument(wxString& rest, int index)
{
    // An index outside 0 to 2 is refused before the array is touched, and rest is left unconsumed.
    if (index < 0 || index > 2) {
        QJ_ASSERT(index >= 0 && index < 3);
        return;
    }
    wxString& argument = m_sArgs[index];
    // Cleared before the test for an empty rest, so that a missing operand can't keep an older
    // text.
    argument.clear();
    if (rest.empty())
        return;
    if (rest[0] == u'"') {
        rest.erase(0, 1);
        // The closing quote is one followed by a blank. For "Old Mill" door the opening quote goes
        // first, the close is found at 8, the argument is Old Mill and " door" remains for the
        // trim. A quote in the middle of a word, with no blank behind it, stays part of the name.
        const size_t close = rest.find(u"\" ");
        if (close != wxString::npos) {
            argument = rest.substr(0, close);
            rest.erase(0, close + 1);
        } else if (!rest.empty() && rest.back() == u'"') {
            // The quoted operand is the last on the line, so no blank follows its quote. Two
            // quotes with nothing between them end here as well and give an empty argument.
            argument = rest.substr(0, rest.size() - 1);
            rest.clear();
        } else {
            // Without a closing quote the whole remainder is taken as the name, so a line whose
            // last quote was not typed yet still parses.
            argument = rest;
            rest.clear();
        }
    } else {
        size_t blank = 0;
        while (blank < rest.size() && !IsConsoleBlank(rest[blank]))
            ++blank;
        argument = rest.substr(0, blank);
        rest.erase(0, blank);
    }
    rest.Trim();
}

void TConsole::ParseValueText(wxString& rest)
{
    // One bare word without quote handling. Anything after it stays in rest and makes the command
    // fail with too many arguments.
    m_sValue = TakeConsoleWord(rest);
}

int TConsole::ParseValueWord(wxString& rest)
{
    // A missing or unlisted word becomes eConsoleOtherValue, which differs from the 0 that
    // ParseCommand sets for commands that take no such word.
    return LookUpKeyword(TakeConsoleWord(rest), kValueWords, eConsoleOtherValue);
}

// Takes from rest just the operands that the command and sub-command know. Whatever is left over
// is the sign for ParseCommand that there were too many, so a combination that takes nothing needs
// no case here: "PRINT LOG x" leaves "x". An executor that reads a new operand needs its parse
// added here, in the order in which it is typed.
void TConsole::ParseOperands(wxString& rest)
{
    switch (m_eCommand) {
    case eConsoleChange:
        if (m_eObject == eConsoleCharacter) {
            ParseArgument(rest, 0);
        } else if (m_eObject == eConsoleScene) {
            ParseArgument(rest, 0);
            // The object is optional: without it argument 1 is empty, and ExecuteChange picks an
            // object by itself.
            ParseArgument(rest, 1);
        }
        break;
    case eConsoleSet:
        switch (m_eObject) {
        case eConsoleCondition:
            ParseArgument(rest, 0);
            m_eValue = ParseValueWord(rest);
            break;
        case eConsoleValue:
            ParseArgument(rest, 0);
            ParseValueText(rest);
            break;
        case eConsoleCharacterToObject:
        case eConsoleCharacterToScene:
        case eConsoleOutfit:
            ParseArgument(rest, 0);
            ParseArgument(rest, 1);
            break;
        case eConsoleCharacterToSceneObject:
            ParseArgument(rest, 0);
            ParseArgument(rest, 1);
            ParseArgument(rest, 2);
            break;
        case eConsoleTrace:
            // The kind comes before the switch word, so "SET TRACE ON" reads ON as the kind, gets
            // eTraceOther and finds no switch word. ExecuteSet then refuses it for the missing ON
            // or OFF.
            m_eTraceKind = LookUpKeyword(TakeConsoleWord(rest), kTraceWords, eTraceOther);
            m_eValue = ParseValueWord(rest);
            break;
        case eConsoleAlpha:
        case eConsoleFont:
        case eConsoleBgColour:
        case eConsoleBgAlpha:
        case eConsoleCommandBgColour:
        case eConsoleCommandBgAlpha:
            ParseValueText(rest);
            break;
        case eConsoleTextWrap: m_eValue = ParseValueWord(rest); break;
        default: break;
        }
        break;
    case eConsoleShow:
        switch (m_eObject) {
        case eConsoleObjectAnimation:
        case eConsoleCharacterAnimation:
            ParseArgument(rest, 0);
            ParseArgument(rest, 1);
            break;
        case eConsoleScene:
        case eConsoleCharacter: ParseArgument(rest, 0); break;
        case eConsoleTextures:
        case eConsoleAnimationDetails: m_eValue = ParseValueWord(rest); break;
        default: break;
        }
        break;
    case eConsoleClear:
        if (m_eObject == eConsoleTrace)
            m_eTraceKind = LookUpKeyword(TakeConsoleWord(rest), kTraceWords, eTraceOther);
        break;
    case eConsoleAdd:
    case eConsoleRemove:
        // For an unknown sub-command the operand stays in rest, so "ADD FOO x" is answered with
        // too many arguments.
        if (m_eObject != eConsoleUnknownObject)
            ParseArgument(rest, 0);
        break;
    default: break;
    }
}

// Turns the line into m_eCommand, m_eObject, m_sArgs, m_sValue, m_eValue and m_eTraceKind without
// running anything. ExecuteCommand reads just these fields, so it has to be called after this. The
// line is consumed from the left in a local copy: command word, sub-command word, operands.
void TConsole::ParseCommand()
{
    // The fields outlive a command, so they are reset first; otherwise an operand of the previous
    // line could be taken for one of this line.
    for (wxString& argument : m_sArgs)
        argument.clear();
    m_sValue.clear();
    m_eObject = eConsoleNoObject;
    m_eValue = 0;
    m_eTraceKind = 0;
    m_bTooManyArgs = false;

    wxString rest = m_sInput;
    rest.Trim();
    const wxString word = TakeConsoleWord(rest);
    // An empty line is no command and runs without an answer, while a word that isn't in the table
    // is an unknown command and is answered as invalid.
    m_eCommand = word.empty() ? eConsoleNoCommand : LookUpKeyword(word, GetCommandKeywords(), eConsoleUnknownCommand);
    switch (m_eCommand) {
    case eConsoleChange:
    case eConsoleSet:
    case eConsolePrint:
    case eConsoleShow:
    case eConsoleClear:
    case eConsoleAdd:
    case eConsoleRemove:
        // A missing sub-command looks up an empty word, so "PRINT" alone ends as an unknown object
        // rather than as no object.
        m_eObject = LookUpKeyword(TakeConsoleWord(rest), GetSubCommandKeywords(m_eCommand, false),
                                  eConsoleUnknownObject);
        if (m_eObject == eConsoleUnknownObject && m_eCommand != eConsoleAdd && m_eCommand != eConsoleRemove) {
            // An unknown sub-command takes arguments like any, so that it is answered as such.
            for (int i = 0; i < 3; ++i)
                ParseArgument(rest, i);
        }
        ParseOperands(rest);
        break;
    case eConsoleExec:
    case eConsoleLoad:
    case eConsoleSave:
        // These commands take the remainder as one text, quotes and inner blanks included, as a
        // script line needs them. Clearing rest afterwards keeps the text from being counted as
        // surplus arguments.
        m_sValue = rest;
        rest.clear();
        break;
    default: break;
    }
    m_bTooManyArgs = !rest.empty();
}

// --- executing ---

void TConsole::NotFound(const wxString& name)
{
    m_Output.push_back(wxString::Format(u"Object %s Not Found", name));
}

// Looks a name up in one table and answers a failure itself, so the callers just return on false.
// Chained with ||, the second lookup is skipped when the first fails, and the user gets a single
// line for the first wrong name. Without a running game a name is reported as not found.
bool TConsole::FindNamed(int table, const wxString& name, TZorObjRef& out)
{
    // Emptied first, so that out doesn't keep a row from before when there is no game to search.
    out = TZorObjRef();
    TGloamcrestGame* game = GetGame();
    if (!game || !game->FindObjectByName(name, table, out) || out.IsEmpty()) {
        NotFound(name);
        return false;
    }
    return true;
}

// Refusals are tested before the command is dispatched, the argument count first: "FOO bar" is
// answered with too many arguments, "FOO" with an invalid command. The refusals return before the
// wrapping, while everything the executors append goes through WrapOutput at the end. Several
// commands add no line when they succeed, and the output is then empty.
void TConsole::ExecuteCommand()
{
    m_Output.clear();
    if (m_bTooManyArgs) {
        m_Output.push_back(u"Too Many Arguments");
        return;
    }
    if (m_eCommand == eConsoleUnknownCommand) {
        m_Output.push_back(u"Invalid Command");
        return;
    }
    if (m_eObject == eConsoleUnknownObject) {
        // ADD and REMOVE with an unknown sub-command end without a message.
        if (m_eCommand != eConsoleAdd && m_eCommand != eConsoleRemove)
            m_Output.push_back(u"Invalid Command Argument");
        return;
    }
    switch (m_eCommand) {
    case eConsoleChange: ExecuteChange(); break;
    case eConsoleSet: ExecuteSet(); break;
    case eConsolePrint: ExecutePrint(); break;
    case eConsoleShow: ExecuteShow(); break;
    case eConsoleClear: ExecuteClear(); break;
    case eConsoleAdd: ExecuteAddRemove(true); break;
    case eConsoleRemove: ExecuteAddRemove(false); break;
    case eConsoleExec: ExecuteLua(); break;
    case eConsoleLoad: ExecuteLoadSave(true); break;
    case eConsoleSave: ExecuteLoadSave(false); break;
    case eConsoleHelp:
        for (const char16_t* line : kHelpLines)
            m_Output.emplace_back(line);
        break;
    default: break;
    }
    WrapOutput();
}

// Breaks the finished output to the width of the window. The font has to be selected before its
// line height is asked for, since both the height and the wrapping depend on it. With a window
// 1024 wide and a margin of 30 the lines get 994 pixels. Without fonts, or with a font that has no
// height, the lines stay as they are.
void TConsole::WrapOutput()
{
    TFontInterface* fonts = GetFonts();
    if (!m_bTextWrap || !fonts || m_Output.empty())
        return;
    fonts->SelectFontByIndex(m_iFont);
    if (fonts->GetLineHeight() <= 0)
        return;
    int width = 0, height = 0;
    m_owner.GetResolution(width, height);
    fonts->WrapLines(m_Output, width - m_iMarginX);
}

void TConsole::ExecuteChange()
{
    if (m_eObject == eConsoleCharacter) {
        TZorObjRef character;
        if (!FindNamed(eCharacters, m_sArgs[0], character))
            return;
        m_owner.SetCurrentCharacter(character, false, TZorObjRef());
        m_Output.push_back(u"Current Character Changed");
        return;
    }
    // Whatever is not CHARACTER is treated as SCENE here, so a further sub-command of CHANGE needs
    // its own branch above.
    TZorObjRef scene;
    if (!FindNamed(eScenes, m_sArgs[0], scene))
        return;
    TZorObjList objects;
    scene.GetLinks(XmlId::SceneObjects, 0, objects);
    TZorObjRef object;
    if (!m_sArgs[1].empty()) {
        object = FindInList(objects, m_sArgs[1]);
        if (object.IsEmpty()) {
            NotFound(m_sArgs[1]);
            return;
        }
    } else {
        // Without a named object the first one with both coordinates above zero is used: one at
        // (0, 240) is passed over, one at (320, 240) is taken. A scene whose objects all fail this
        // test is therefore reported as having no objects, even though its list isn't empty.
        for (TGloamcrestObject* candidate : objects) {
            const TZorObjRef row(candidate);
            const wxPoint position = row.GetPoint(XmlId::ObjectPosition);
            if (position.x > 0 && position.y > 0) {
                object = row;
                break;
            }
        }
        if (object.IsEmpty()) {
            m_Output.push_back(wxString::Format(u"The Scene %s Has No Objects", m_sArgs[0]));
            return;
        }
    }
    // The current character is moved along with the scene change. No line is added for success.
    m_owner.GetSceneControl().ChangeSceneToObject(m_owner.GetCurrentCharacterRow(), object, false, -1);
}

void TConsole::PutCharacterAtObject(const TZorObjRef& character, const TZorObjRef& object)
{
    m_owner.SetCharacterToObject(character, object, -1);
    m_Output.push_back(u"Character Set To Object");
}

// Reads a whole percentage into a fraction, 45 becoming 0.45. The target is untouched when the
// value is refused. The minimum differs by caller: the console's own alpha can't go below 10, so
// it can't be made invisible by this command, while both background alphas may be 0.
void TConsole::SetPercent(float& target, int minimum)
{
    const int value = ReadDecimal(m_sValue);
    if (value < minimum || value > 100) {
        m_Output.push_back(u"Invalid Command Value");
        return;
    }
    target = static_cast<float>(value) / 100.0f;
}

void TConsole::ExecuteTrace(bool on)
{
    // Shared by SET TRACE and CLEAR TRACE. The new bits are merged into or masked out of the
    // current flags, so kinds that were not named keep their state.
    const int bits = TraceBits(m_eTraceKind);
    if (bits == 0) {
        m_Output.push_back(u"Invalid Command Argument");
        return;
    }
    if (on) {
        SetTraceFlags(GetTraceFlags() | bits);
        m_Output.push_back(u"Trace Added");
    } else {
        SetTraceFlags(GetTraceFlags() & ~bits);
        m_Output.push_back(u"Trace Cleared");
    }
}

void TConsole::ExecuteSet()
{
    switch (m_eObject) {
    case eConsoleCondition: {
        // Tested before the lookup, so a wrong word is reported even if the condition doesn't
        // exist either.
        if (m_eValue != eConsoleTrue && m_eValue != eConsoleFalse) {
            m_Output.push_back(u"Invalid Command Argument");
            return;
        }
        TZorObjRef condition;
        if (!FindNamed(eConditions, m_sArgs[0], condition))
            return;
        const bool changed = TSCondition(condition).SetValue(m_eValue == eConsoleTrue);
        m_Output.push_back(changed ? u"Condition Changed" : u"Condition Not Changed");
        return;
    }
    case eConsoleValue: {
        TZorObjRef value;
        if (!FindNamed(eValues, m_sArgs[0], value))
            return;
        const int number = ReadDecimal(m_sValue);
        // Compared before writing, so an equal number leaves the row alone and is answered
        // differently.
        if (value.GetInt(XmlId::ValueInt) == number) {
            m_Output.push_back(u"Value Not Changed");
            return;
        }
        value.SetInt(XmlId::ValueInt, number, 1);
        m_Output.push_back(u"Value Changed");
        return;
    }
    case eConsoleCharacterToObject: {
        TZorObjRef character;
        if (!FindNamed(eCharacters, m_sArgs[0], character))
            return;
        TZorObjList sceneObjects;
        m_owner.GetCurrentSceneRow().GetLinks(XmlId::SceneObjects, 0, sceneObjects);
        // Objects of the current scene come first, so a name that also occurs elsewhere means the
        // one on screen. The full table is searched when the scene has none of that name, and
        // FindNamed then reports the failure.
        TZorObjRef object = FindInList(sceneObjects, m_sArgs[1]);
        if (object.IsEmpty() && !FindNamed(eObjects, m_sArgs[1], object))
            return;
        PutCharacterAtObject(character, object);
        return;
    }
    case eConsoleCharacterToScene: {
        TZorObjRef character, scene;
        if (!FindNamed(eCharacters, m_sArgs[0], character) || !FindNamed(eScenes, m_sArgs[1], scene))
            return;
        if (scene.GetBool(XmlId::SceneIsMenu)) {
            m_Output.push_back(u"Scene Is Not A Playable Scene");
            return;
        }
        // The emptiness test has to precede objects[0]. Unlike CHANGE SCENE this takes the first
        // object whatever its position is.
        TZorObjList objects;
        if (!scene.GetLinks(XmlId::SceneObjects, 0, objects) || objects.empty()) {
            m_Output.push_back(u"Scene Has No Objects");
            return;
        }
        const TZorObjRef first(objects[0]);
        if (first.IsEmpty()) {
            NotFound(u"\"Scene Object\"");
            return;
        }
        PutCharacterAtObject(character, first);
        return;
    }
    case eConsoleCharacterToSceneObject: {
        TZorObjRef character, scene;
        if (!FindNamed(eCharacters, m_sArgs[0], character) || !FindNamed(eScenes, m_sArgs[1], scene))
            return;
        TZorObjList objects;
        scene.GetLinks(XmlId::SceneObjects, 0, objects);
        const TZorObjRef object = FindInList(objects, m_sArgs[2]);
        if (object.IsEmpty()) {
            NotFound(m_sArgs[2]);
            return;
        }
        PutCharacterAtObject(character, object);
        return;
    }
    case eConsoleOutfit: {
        TZorObjRef character, outfit;
        if (!FindNamed(eCharacters, m_sArgs[0], character) || !FindNamed(eOutfits, m_sArgs[1], outfit))
            return;
        // An outfit is accepted when its parent row is the named character; linking one of
        // somebody else is refused before anything is changed.
        if (!(outfit.GetParent() == character)) {
            m_Output.push_back(u"Outfit Does Not Belong To Character");
            return;
        }
        character.AddLink(XmlId::CharacterCurrentOutfit, outfit, true);
        m_Output.push_back(u"Outfit Changed");
        return;
    }
    case eConsoleTrace:
        if (m_eValue != eConsoleOn && m_eValue != eConsoleOff) {
            m_Output.push_back(u"Invalid Command Argument");
            return;
        }
        ExecuteTrace(m_eValue == eConsoleOn);
        return;
    case eConsoleAlpha: SetPercent(m_fAlpha, 10); return;
    case eConsoleBgAlpha: SetPercent(m_fBgAlpha, 0); return;
    case eConsoleCommandBgAlpha: SetPercent(m_fCmdBgAlpha, 0); return;
    case eConsoleFont: {
        // Fonts are numbered from 1 for the user and from 0 inside, so "SET CONSOLEFONT 1" stores
        // index 0. Without a font interface the count is 0 and every number is refused.
        // UpdateLayout has to follow, because the row limit of the completion comes from the line
        // height of the font.
        const int number = ReadDecimal(m_sValue);
        TFontInterface* fonts = GetFonts();
        const int count = fonts ? fonts->GetFontCount() : 0;
        if (number < 1 || number > count) {
            m_Output.push_back(u"Invalid Command Value");
            return;
        }
        m_iFont = number - 1;
        UpdateLayout();
        return;
    }
    case eConsoleBgColour:
    case eConsoleCommandBgColour: {
        int32_t colour = 0;
        if (!ParseColourName(m_sValue, colour)) {
            // A word that is no colour name is read as hexadecimal RRGGBB, and its outer bytes are
            // swapped: FF8000 becomes 0x0080FF. Bits above the lower 24 are dropped.
            long rgb = 0;
            m_sValue.ToLong(&rgb, 16);
            const auto value = static_cast<uint32_t>(rgb);
            colour = static_cast<int32_t>(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
        }
        (m_eObject == eConsoleBgColour ? m_iBgColour : m_iCmdBgColour) = colour;
        return;
    }
    case eConsoleTextWrap:
        if (m_eValue != eConsoleOn && m_eValue != eConsoleOff) {
            m_Output.push_back(u"Invalid Command Argument");
            return;
        }
        // WrapOutput runs right after this command and already sees the new setting.
        m_bTextWrap = m_eValue == eConsoleOn;
        return;
    default: return;
    }
}

void TConsole::ExecutePrint()
{
    // Both pointers can be null, and the listings that need them then leave the output empty.
    TGloamcrestGame* game = GetGame();
    TGraphicsInterface* renderer = GetGraphicsInterface();
    switch (m_eObject) {
    case eConsoleAnimations:
    case eConsolePreloadedAnimations:
        // Both words share one listing, told apart by the flag. The memory line below is computed
        // the same way for both, so its total doesn't follow the choice of listing.
        ListRunningAnimations(m_Output, m_eObject == eConsolePreloadedAnimations);
        m_Output.emplace_back();
        m_Output.push_back(FormatAnimationMemory());
        return;
    case eConsoleActions: PrintRunningActions(m_Output); return;
    case eConsoleCache:
        if (renderer)
            renderer->ReportSpriteCache(m_Output);
        return;
    case eConsoleTextures:
        if (renderer)
            renderer->ReportTextures(m_Output);
        return;
    case eConsoleSounds:
        if (TSoundInterface* sound = m_owner.GetSoundInterface())
            sound->ReportSounds(m_Output);
        return;
    case eConsoleConditions:
        if (game)
            ListConditions(m_Output, *game);
        return;
    case eConsoleValues:
        if (game)
            ListValues(m_Output, *game);
        return;
    case eConsoleScenes:
        if (game)
            ListScenes(m_Output, *game);
        return;
    case eConsoleCharacters:
        if (game)
            ListCharacters(m_Output, *game);
        return;
    case eConsoleLog: {
        const wxString& path = GetMainState().m_logFilePath;
        wxTextFile log;
        const bool opened = log.Open(path);
        // The text file refuses an empty file, which is still a log of no lines.
        bool empty = false;
        // Opened a second time as a plain file to tell an empty log from one that can't be read.
        // The empty one still gets its heading and end line, with nothing between them.
        if (!opened) {
            wxFile plain;
            empty = plain.Open(path, wxFile::eOpenRead) && plain.Length() == 0;
        }
        if (!opened && !empty) {
            m_Output.push_back(u"Failed To Open Log");
            return;
        }
        m_Output.push_back(u"Log Output:");
        if (opened)
            for (size_t i = 0; i < log.GetLineCount(); ++i)
                m_Output.push_back(log.GetLine(i));
        m_Output.push_back(u"End Of Log");
        return;
    }
    default: return;
    }
}

void TConsole::ExecuteShow()
{
    switch (m_eObject) {
    case eConsoleObjectAnimation: {
        // Searched from the current scene, so an animation of an object elsewhere isn't found. The
        // message names the animation even when it was the object's name that didn't match.
        const TZorObjRef animation =
            FindObjectAnimationByName(m_owner.GetCurrentSceneRow(), m_sArgs[0], m_sArgs[1]);
        if (animation.IsEmpty()) {
            NotFound(m_sArgs[1]);
            return;
        }
        StartAnimation(animation, false);
        return;
    }
    case eConsoleCharacterAnimation: {
        TZorObjRef character;
        if (!FindNamed(eCharacters, m_sArgs[0], character))
            return;
        const TZorObjRef animation = FindOutfitAnimationByName(character, m_sArgs[1]);
        if (animation.IsEmpty()) {
            NotFound(m_sArgs[1]);
            return;
        }
        StartAnimation(animation, false);
        return;
    }
    case eConsoleScene: {
        TZorObjRef scene;
        if (FindNamed(eScenes, m_sArgs[0], scene))
            m_owner.GetSceneControl().ChangeScene(scene, false, false);
        return;
    }
    case eConsoleCharacter: {
        TZorObjRef character;
        if (FindNamed(eCharacters, m_sArgs[0], character))
            m_owner.GetSceneControl().ChangeScene(character.GetLink(XmlId::CharacterScene), false, false);
        return;
    }
    case eConsoleTextures:
    case eConsoleAnimationDetails:
        if (m_eValue != eConsoleOn && m_eValue != eConsoleOff) {
            m_Output.push_back(u"Invalid Command Value");
            return;
        }
        // One field holds the view, so switching one on replaces the other. OFF closes whichever
        // is shown: "SHOW TEXTURES OFF" also ends the animation view.
        m_eView = m_eValue == eConsoleOff ? eConsoleViewNone
                  : m_eObject == eConsoleTextures ? eConsoleViewTextures
                                                  : eConsoleViewAnimations;
        return;
    default: return;
    }
}

void TConsole::ExecuteClear()
{
    // Everything but TRACE goes on to clear the log, so a further sub-command of CLEAR must be
    // caught before that.
    if (m_eObject == eConsoleTrace) {
        ExecuteTrace(false);
        return;
    }
    wxFile log;
    // Opening for writing is what empties the file; nothing is written before it is closed.
    if (!log.Open(GetMainState().m_logFilePath, wxFile::eOpenWrite)) {
        m_Output.push_back(u"Failed To Clear Log");
        return;
    }
    log.Close();
    m_Output.push_back(u"Log Cleared");
}

void TConsole::ExecuteAddRemove(bool add)
{
    TGloamcrestGame* game = GetGame();
    if (m_eObject == eConsoleItem) {
        TZorObjList objects;
        if (game)
            game->GetObjects(eObjects, objects, false);
        TZorObjRef item;
        // The rows are scanned here rather than through FindNamed, because an object counts only
        // if it is flagged as an item. A plain object of the same name is passed over and the
        // search goes on. Without a game the list is empty and the item is not found.
        for (TGloamcrestObject* object : objects) {
            const TZorObjRef row(object);
            if (row.GetBool(XmlId::ObjectIsItem) && m_sArgs[0].ToUTF8() == row.GetName().c_str()) {
                item = row;
                break;
            }
        }
        if (item.IsEmpty()) {
            NotFound(m_sArgs[0]);
            return;
        }
        const TSCharacter character(m_owner.GetCurrentCharacterRow());
        if (add)
            m_Output.push_back(character.AddItem(item, true) ? u"Item Added" : u"Item Already Exists");
        else
            m_Output.push_back(character.RemoveItem(item) ? u"Item Removed" : u"Item Does Not Exist");
        return;
    }
    if (m_eObject == eConsoleAction) {
        // The name is tried first and the text is read as an id after that, so an action whose
        // name is "12" wins over the action with id 12.
        TZorObjRef active = FindRunningActionByName(m_sArgs[0]);
        if (active.IsEmpty())
            active = FindRunningActionByActiveId(ReadDecimal(m_sArgs[0]));
        if (active.IsEmpty()) {
            NotFound(m_sArgs[0]);
            return;
        }
        StopAction(active, false);
        m_Output.push_back(u"Action Removed");
        return;
    }
    if (m_eObject == eConsoleAnimation) {
        TZorObjRef active = GetActiveAnimationObjectByName(m_sArgs[0]);
        if (active.IsEmpty())
            active = GetActiveAnimationObjectById(ReadDecimal(m_sArgs[0]));
        // Two steps: the active row found by name or id, then the running animation behind it.
        // Either can be missing, and both cases get the same answer.
        TGAnimation* animation = active.IsEmpty() ? nullptr : GetRunningAnimationByActiveObject(active);
        if (!animation) {
            NotFound(m_sArgs[0]);
            return;
        }
        // The definition row is fetched before the animation is ended, and the pointer isn't used
        // afterwards. A preloaded animation is unloaded, another one is just hidden.
        const TZorObjRef definition = animation->GetDataObject();
        if (definition.GetBool(XmlId::AnimationPreloaded)) {
            UnloadAnimation(definition);
            m_Output.push_back(u"Animation Unloaded");
        } else {
            HideAnimation(definition);
            m_Output.push_back(u"Animation Stopped");
        }
    }
}

void TConsole::ExecuteLua()
{
    lua_State* L = GetLuaState();
    if (!L) {
        m_Output.push_back(u"Script Execution Failed:");
        return;
    }
    // The stack height is noted before anything is pushed and restored at the end, so neither an
    // error message nor any other leftover stays on the shared Lua stack.
    const int top = lua_gettop(L);
    // The whole line, a zero byte and all (converted by its length, loaded with it): a chunk cut
    // at that byte would run the part before it. Named by its text up to that byte, as
    // luaL_loadstring would name it.
    const std::string chunk = ToUTF8(std::u16string_view(m_sValue));
    // The call is made only if loading succeeded. Both failures leave the error value on top of
    // the stack, so one branch handles them.
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        size_t length = 0;
        // The text belongs to Lua, so it is copied into the output before lua_settop removes it.
        // An error value that is neither string nor number gives a null pointer, and then the
        // prefix stands alone.
        const char* message = lua_tolstring(L, -1, &length);
        m_Output.push_back(u"Script Execution Failed:" +
                           (message ? FromUTF8(std::string_view(message, length)) : wxString()));
    } else {
        m_Output.push_back(u"Success Executing Script");
    }
    lua_settop(L, top);
}

void TConsole::ExecuteLoadSave(bool load)
{
    // The operand is a letter and two more characters: "B07" gives kind B and number 7. Any other
    // length ends the command without a message.
    if (m_sValue.size() != 3)
        return;
    const int number = ReadDecimal(m_sValue.Mid(1));
    const char16_t kind = m_sValue[0];
    if (kind == u'B' || kind == u'b') {
        if (load)
            m_owner.LoadSavegame(number);
        else
            m_owner.SaveGame(number);
    } else if ((kind == u'S' || kind == u's') && load) {
        TMSavegame slot(false, number, 0, 0, GetGame());
        m_owner.LoadGameFromSlot(slot);
    }
}
