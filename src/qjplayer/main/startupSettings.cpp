/*
 * Turns the command line and up to two config.ini files into one TStartupSettings, and writes the
 * five volumes back to config.ini. The command line goes first and marks what it decided with the
 * m_bFixed flags; MakeConfigTargets then turns such a flag into a null pointer, and the config
 * reader leaves a setting with a null target alone. The program folder's file is read next and the
 * user's file last, so where both may set a value the user's wins. Word tables translate between
 * text and numbers in both directions, for parsing and for the warnings. The rest words the usage
 * text and the messages about arguments that could not be used.
 */
#include "qjplayer/main/startupSettings.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/stdpaths.h"
#include "baselib/wxfile.h"
#include "platform/fs.h"

namespace
{

// The parser's view of the options; the text of --help comes from kUsageLines, so an option added
// here needs a line there too. The array size counts the closing eCmdLineNone entry and must grow
// with the table.
constexpr std::array<wxCmdLineEntryDesc, 22> kOptionTable{{
    {eCmdLineSwitch, "w", "window", "no full screen", 0, 0},
    {eCmdLineSwitch, "re", "resizeable", "window is resizeable", 0, 0},
    {eCmdLineSwitch, "tc", "compression", "texture compression", 0, 0},
    {eCmdLineSwitch, "ns", "nosounds", "disable sounds", 0, 0},
    {eCmdLineSwitch, "nv", "novideos", "disable videos", 0, 0},
    {eCmdLineOption, "prof", "profile", "profiling mode", 0, 0},
    {eCmdLineOption, "r", "resolution",
     "resolution of full screen mode (game|auto|desktop) or window size in windowed mode (e.g. 640x480 for a "
     "game with resolution 320x240)",
     0, 0},
    {eCmdLineOption, "utw", "usetexforwidescreen",
     "Defines if internally a texture is used for widescreen support (r=auto|desktop). Currently in "
     "development "
     "because both techniques make problem on some hardware. Possible settings: true|false",
     0, 0},
    {eCmdLineOption, "ll", "loglevel", "log level for log messages (error|warning|info)", 0, 0},
    {eCmdLineOption, "lf", "logfile",
     "optional path and filename for log file. this can be useful to create a log file before the input file "
     "is "
     "loaded. Otherwise the log file is created after the input file was loaded.",
     0, 0},
    {eCmdLineOption, "s", "savegame", "load savegame", 1, 0},
    {eCmdLineOption, "g", "graphics", "graphics interface", 0, 0},
    {eCmdLineOption, "l", "language", "game language", 0, 0},
    {eCmdLineOption, "uld", "uselocaldir",
     "use local directory (default) for savegames, otherwise a common directory will be used (true|false)", 0,
     0},
    {eCmdLineOption, "dbo", "depthbufferopt", "", 0, 0},
    {eCmdLineOption, "dev", "device", "graphics device: dx11 | dx9 | gl", 0, 0},
    {eCmdLineOption, "p", "password", "", 0, 0},
    {eCmdLineOption, "sc", "scene", "name of start scene", 0, 0},
    {eCmdLineOption, "deb", "debugger", "debugger adress", 0, 0},
    {eCmdLineSwitch, "h", "help", "prints the options and ends", 0, 0},
    {eCmdLineParam, nullptr, nullptr, "input file", 0, 0},
    {eCmdLineNone, nullptr, nullptr, nullptr, 0, 0},
}};

/// One line of the usage text: the option as written, its value and what it does.
struct TUsageLine {
    // The dash and the short name exactly as UsageForm builds them from a parser name; a line
    // written otherwise, such as "-h, --help", is not found by that lookup.
    const char* m_option;
    // Empty for a switch, but not null: both readers look at its first character.
    const char* m_value;
    const char* m_meaning;
};

// Printed in this order by MakeUsageText and searched by UsageForm for the messages about a
// missing value.
constexpr TUsageLine kUsageLines[] = {
    {"-w", "", "a window instead of full screen"},
    {"-re", "", "a window the user can resize"},
    {"-r", "game|auto|desktop|<width>x<height>",
     "full screen: the mode or a size; in a window (-w) the window's size; a size at most the screen's"},
    {"-tc", "", "texture compression"},
    {"-ns", "", "no sounds"},
    {"-nv", "", "no videos (no intro)"},
    {"-l", "<language>", "the game's language (-l Deutsch)"},
    {"-s", "<number>", "loads savegame file 0 at the start, whatever the number"},
    {"-sc", "<scene>", "the scene to start in"},
    {"-ll", "Error|Warning|Info|Max", "the log's level"},
    {"-lf", "<file>", "the log file, from the start on"},
    {"-p", "<password>", "the game containers' password"},
    {"-dev", "gl|dx11|dx9", "the renderer: OpenGL (dx11 too); dx9 stops the start-up"},
    {"-uld", "true|false", "false: the user's files under the XDG configuration folder"},
    {"-utw", "true|false", "read and logged; the frame is always letterboxed"},
    {"-deb", "<host>:<port>", "waits for a Lua debugger on host, port 40001 (the port given is not used)"},
    {"-prof", "lua|frame", "with -deb: the Lua or frame profiler"},
    {"-g", "<any>", "accepted and ignored"},
    {"-dbo", "<any>", "accepted and ignored"},
    {"-h, --help", "", "prints these lines and ends"},
};

/// An option with its value as the usage writes it ("-l <language>"); the option alone when the
/// usage has no line for it.
wxString UsageForm(const wxString& name)
{
    // For the name "l" this makes "-l", finds its line and returns "-l <language>"; for "w" the
    // value is empty and "-w" comes back alone.
    const wxString option = u"-" + name;
    for (const TUsageLine& line : kUsageLines)
        if (option.Cmp(FromUTF8(line.m_option)) == 0)
            return *line.m_value ? wxString(option + u" " + FromUTF8(line.m_value)) : option;
    return option;
}

/// A word of an enumeration and its value; compared without regard to case.
struct TNamedValue {
    // Spelled as the warnings show it, since WordOf and WordList print it; the case does not
    // matter for reading.
    const char16_t* m_name;
    int m_iValue;
};

// Serves both -r and the config key Resolution. A size such as 640x480 is no word of the table:
// ParseResolution handles it and reports eResolutionCustom.
constexpr TNamedValue kResolutionWords[] = {
    {u"Desktop", eResolutionDesktop}, {u"Game", eResolutionGame}, {u"Auto", eResolutionAuto}};
// Shared by -ll and the config key LogLevel, so both accept the same four words.
constexpr TNamedValue kLogLevelWords[] = {{u"Error", 0}, {u"Warning", 1}, {u"Info", 2}, {u"Max", 3}};
constexpr TNamedValue kTrueFalseSettingWords[] = {{u"true", 1}, {u"false", 0}};
// The command line and config.ini name the OpenGL device differently, "gl" here and "OGL" in
// kConfigDevices, so each source must be looked up in its own table.
constexpr TNamedValue kCommandLineDevices[] = {
    {u"dx9", eDeviceDirect3D9}, {u"dx11", eDeviceDirect3D11}, {u"gl", eDeviceOpenGL}};
constexpr TNamedValue kConfigDevices[] = {
    {u"DX9", eDeviceDirect3D9}, {u"DX11", eDeviceDirect3D11}, {u"OGL", eDeviceOpenGL}};
// The config file's switches come in two vocabularies, Yes/No and Enabled/Disabled;
// ApplyConfigValue picks the table by key, and a word of the other one leaves the setting as it
// was.
constexpr TNamedValue kYesNoWords[] = {{u"Yes", 1}, {u"No", 0}};
constexpr TNamedValue kEnabledWords[] = {{u"Enabled", 1}, {u"Disabled", 0}};

// Writes value only on a match. Callers pass the live setting as value and rely on a refused word
// leaving it untouched.
template <size_t N> bool LookUpWord(const wxString& word, const TNamedValue (&table)[N], int& value)
{
    for (const TNamedValue& entry : table) {
        if (word.CmpNoCase(entry.m_name) == 0) {
            value = entry.m_iValue;
            return true;
        }
    }
    return false;
}

/// Decimal digits, a lower-case "x", decimal digits and nothing else.
bool ParseSize(const wxString& text, wxSize& size)
{
    const std::string utf8 = text.ToUTF8();
    // For "640x480" the cross is at 3, which leaves "640" and "480"; a text without an "x", or
    // with nothing on one side of it, ends here.
    const size_t cross = utf8.find('x');
    if (cross == std::string::npos || cross == 0 || cross + 1 >= utf8.size())
        return false;
    int width = 0;
    int height = 0;
    const char* end = utf8.data() + utf8.size();
    // std::from_chars would take a minus sign, so "-5x3" has to be refused before the conversion.
    for (const char c : utf8)
        if (c != 'x' && (c < '0' || c > '9'))
            return false;
    const auto [widthEnd, widthError] = std::from_chars(utf8.data(), utf8.data() + cross, width);
    const auto [heightEnd, heightError] = std::from_chars(utf8.data() + cross + 1, end, height);
    // Both numbers must use up their whole part. "1x2x3" passes the character check, but the
    // height stops at the second "x" and the text is refused; a number too large for an int is
    // refused through its error code. Zero passes.
    if (widthError != std::errc() || heightError != std::errc() || widthEnd != utf8.data() + cross ||
        heightEnd != end)
        return false;
    size.Set(width, height);
    return true;
}

/// A number as strtol reads it in base 10.
int ReadNumber(const wxString& text)
{
    long value = 0;
    text.ToLong(&value, 10);
    return static_cast<int>(value);
}

/// A resolution word or size; false when it is neither.
bool ParseResolution(const wxString& text, int& mode, wxSize& size)
{
    // A word sets only the mode and leaves size alone; a size sets both, so "640x480" gives
    // eResolutionCustom and 640 by 480. When the text is neither, both outputs keep what they
    // held.
    if (LookUpWord(text, kResolutionWords, mode))
        return true;
    wxSize parsed;
    if (!ParseSize(text, parsed))
        return false;
    mode = eResolutionCustom;
    size = parsed;
    return true;
}

/// The word of value in table; fallback when it has none.
template <size_t N> wxString WordOf(int value, const TNamedValue (&table)[N], const char16_t* fallback)
{
    // The reverse of LookUpWord, used to name the value a setting keeps: 2 in kLogLevelWords gives
    // "Info". The fallback covers values that have no word, such as eResolutionCustom in the
    // resolution table.
    for (const TNamedValue& entry : table)
        if (entry.m_iValue == value)
            return entry.m_name;
    return fallback;
}

/// The words of a table for a message: "a, b or c".
template <size_t N> wxString WordList(const TNamedValue (&table)[N], const char16_t* extra = nullptr)
{
    wxString list;
    // The extra entry counts as one more word after the table, for a form no table can hold. The
    // three resolution words with "<width>x<height>" make a count of 4, so " or " falls before
    // index 3: "Desktop, Game, Auto or <width>x<height>".
    const size_t count = N + (extra ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            list += i + 1 == count ? u" or " : u", ";
        list += i < N ? wxString(table[i].m_name) : wxString(extra);
    }
    return list;
}

/// One line for a refused command-line value: the option, the value, what it may be and what
/// the setting stays.
void WarnInvalidValue(const char16_t* longName, const wxString& value, const wxString& accepted,
                      const wxString& kept)
{
    // With a log level of 2 and "-ll foo" the line reads: Invalid value for command line parameter
    // 'loglevel'. 'foo' is not Error, Warning, Info or Max: it stays Info.
    LogAt(eLogWarning, u"Invalid value for command line parameter '%s'. '%s' is not %s: it stays %s.",
          longName, value, accepted, kept);
}

/// A command-line value of an enumeration, under its long name in the warning.
template <size_t N>
void ApplyWordOption(const wxCmdLineParser& parser, const char16_t* name, const char16_t* longName,
                     const TNamedValue (&table)[N], int& target, const char16_t* unnamed)
{
    wxString value;
    // The lookup runs first and leaves target alone when it fails, so WordOf then names the value
    // that really stays. An option that was not given is passed over without a warning.
    if (parser.Found(name, &value) && !LookUpWord(value, table, target))
        WarnInvalidValue(longName, value, WordList(table), WordOf(target, table, unnamed));
}

/// A true/false command-line value.
void ApplyTrueFalseOption(const wxString& value, const char16_t* longName, bool& target)
{
    // The lookup goes through an int because the tables hold ints; target changes only after a
    // known word.
    int flag = 0;
    if (LookUpWord(value, kTrueFalseSettingWords, flag))
        target = flag != 0;
    else
        WarnInvalidValue(longName, value, WordList(kTrueFalseSettingWords), target ? u"true" : u"false");
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

/// Splits a config.ini line into key and value; false without "=".
bool SplitConfigLine(const wxString& line, wxString& key, wxString& value)
{
    // The first "=" divides the line; a later one belongs to the value.
    const size_t equals = line.find(u'=');
    if (equals == wxString::npos)
        return false;
    // The key runs from the first character to the first blank or the "=", so "Intro = No" and
    // "Intro=No" both give "Intro". A line that starts with a blank has an empty key, which no
    // setting matches.
    size_t keyEnd = 0;
    while (keyEnd < equals && !IsBlank(line[keyEnd]))
        ++keyEnd;
    key = line.substr(0, keyEnd);
    // The value is the first run of characters without blanks after the "=", so "Intro = No later"
    // gives "No". With nothing after the "=" it is empty, and the line still counts as split.
    size_t first = equals + 1;
    while (first < line.size() && IsBlank(line[first]))
        ++first;
    size_t last = first;
    while (last < line.size() && !IsBlank(line[last]))
        ++last;
    value = line.substr(first, last - first);
    // A path may hold blanks, so File alone may be quoted: File = "My Games/a.dat" gives My
    // Games/a.dat, where the rule above would have stopped after "My. Without a closing quote the
    // rest of the line is taken; without any quote the blank-delimited value stays.
    if (key.CmpNoCase(u"File") == 0) {
        const size_t quote = line.find(u'"');
        if (quote != wxString::npos) {
            const size_t close = line.find(u'"', quote + 1);
            value = line.substr(quote + 1, close == wxString::npos ? wxString::npos : close - quote - 1);
        }
    }
    return true;
}

// A null target means that this source may not set the value, either because the command line
// fixed it or because the file is not the one it may come from.
template <class T> void SetIfTarget(T* target, const T& value)
{
    if (target)
        *target = value;
}

/// A yes/no style word into a bool target; other words change nothing.
template <size_t N> void ReadSwitch(bool* target, const wxString& value, const TNamedValue (&table)[N])
{
    // Parsed into a local first, so that a bool is written only after its word was found.
    int parsed = 0;
    if (target && LookUpWord(value, table, parsed))
        *target = parsed != 0;
}

// The order is a contract: the index here is the index in TConfigTargets::m_pVolumes, which
// MakeConfigTargets fills, and in the volumes array of WriteConfigVolumesTo. Reordering one alone
// would swap the user's volumes.
constexpr const char16_t* kVolumeKeys[5] = {u"MusicVolume", u"SoundVolume", u"SpeechVolume", u"MovieVolume",
                                            u"GlobalVolume"};

/// One recognised line; false for an unknown key.
bool ApplyConfigValue(const wxString& key, const wxString& value, const TConfigTargets& targets)
{
    // Keys are compared without regard to case. The result speaks of the key only: a known key
    // whose value is refused, or whose target is null, still returns true.
    auto is = [&key](const char16_t* name) { return key.CmpNoCase(name) == 0; };
    for (int i = 0; i < 5; ++i) {
        if (is(kVolumeKeys[i])) {
            const int volume = ReadNumber(value);
            // A volume outside 0 to 100 is dropped without a message and the earlier value stays.
            if (targets.m_pVolumes[i] && volume >= 0 && volume <= 100)
                *targets.m_pVolumes[i] = volume;
            return true;
        }
    }
    if (is(u"Language"))
        SetIfTarget(targets.m_pLanguage, value);
    else if (is(u"File"))
        SetIfTarget(targets.m_pGameFile, value);
    else if (is(u"Password"))
        SetIfTarget(targets.m_pPassword, value);
    else if (is(u"Fullscreen"))
        ReadSwitch(targets.m_pFullscreen, value, kYesNoWords);
    else if (is(u"Resizeable"))
        ReadSwitch(targets.m_pResizeable, value, kYesNoWords);
    else if (is(u"Intro"))
        ReadSwitch(targets.m_pPlayIntro, value, kYesNoWords);
    else if (is(u"UseTextureForWidescreen"))
        ReadSwitch(targets.m_pTextureForWidescreen, value, kYesNoWords);
    else if (is(u"UseTextureCompression"))
        ReadSwitch(targets.m_pTextureCompression, value, kEnabledWords);
    else if (is(u"LockCursor"))
        ReadSwitch(targets.m_pLockCursor, value, kEnabledWords);
    else if (is(u"Device")) {
        int device = 0;
        // The null check must come first, and an unknown device word changes nothing and logs
        // nothing.
        if (targets.m_pDevice && LookUpWord(value, kConfigDevices, device))
            *targets.m_pDevice = device;
    } else if (is(u"Resolution")) {
        // With -r on the command line this target is null, and the whole line is skipped, its
        // warning included.
        if (targets.m_pResolutionMode) {
            int mode = *targets.m_pResolutionMode;
            wxSize size;
            if (!ParseResolution(value, mode, size))
                LogAt(eLogWarning, u"Invalid value for parameter Resolution in config file.");
            else {
                *targets.m_pResolutionMode = mode;
                // Only a written size replaces the window size; after a word such as "Auto" the
                // size set earlier stays.
                if (mode == eResolutionCustom)
                    SetIfTarget(targets.m_pWindowSize, size);
            }
        }
    } else if (is(u"Brightness")) {
        if (targets.m_pBrightness) {
            const int brightness = ReadNumber(value);
            if (brightness < 0 || brightness > 100)
                LogAt(eLogWarning, u"Invalid value for parameter Brightness in config file.");
            else
                *targets.m_pBrightness = brightness;
        }
    } else if (is(u"LogLevel")) {
        // The lookup writes straight through the pointer, so the null check has to stand before
        // it; on an unknown word the level is unchanged.
        if (targets.m_pLogLevel && !LookUpWord(value, kLogLevelWords, *targets.m_pLogLevel))
            LogAt(eLogWarning, u"Invalid value for parameter LogLevel in config file.");
    } else
        return false;
    return true;
}

/// True when the line is one of the five volume lines the writer replaces.
bool IsVolumeLine(wxString line)
{
    // line is a copy, so lowering it does not touch the caller's text. The match is on the start
    // of the line, so the blanks around "=" and the spelling's case do not matter, and
    // "musicvolume=30" is replaced as well.
    line.MakeLower();
    for (const char16_t* key : kVolumeKeys) {
        wxString lower(key);
        if (line.StartsWith(lower.MakeLower()))
            return true;
    }
    return false;
}

} // namespace

std::span<const wxCmdLineEntryDesc> GetPlayerOptionTable()
{
    // The span points into a constant with static storage, so it stays valid for the whole run.
    return kOptionTable;
}

bool ParseCommandLine(int count, const char* const* arguments, wxCmdLineParser& parser)
{
    // A count of 1 is the program name alone. The parser is then left without arguments and table,
    // and the call counts as a success.
    if (count < 2)
        return true;
    parser.SetCmdLine(count, arguments);
    parser.SetDesc(kOptionTable);
    return parser.Parse() == 0;
}

void ApplyCommandLine(const wxCmdLineParser& parser, TStartupSettings& settings)
{
    // Only the first plain argument is used; DescribeCommandLineProblems reports the others.
    if (parser.GetParamCount() > 0) {
        // A shell hands relative paths over against its working folder; the game's own rule
        // (relative to the program's folder) stays for names that come from files.
        settings.m_gameFile = parser.GetParam();
        // NormalizedPath writes separators as "\", so a leading one marks an absolute path that
        // needs no folder. Started in /home/u, "demo/a.dat" is joined to that folder before it is
        // normalised. If the working folder cannot be found, the path stays as it was given.
        const wxString folder = GetCwd();
        if (!settings.m_gameFile.empty() && NormalizedPath(settings.m_gameFile)[0] != u'\\' && !folder.empty())
            settings.m_gameFile = NormalizedPath(folder + u"\\" + settings.m_gameFile);
        // Besides keeping config.ini from replacing the file, this makes GatherProgramSettings
        // skip the program folder's config.ini altogether.
        settings.m_bFixedGameFile = true;
    }
    if (parser.Found(u"w")) {
        settings.m_bFullscreen = false;
        // Each m_bFixed flag makes MakeConfigTargets hand out a null pointer, so that the config
        // files, read later, cannot undo the option.
        settings.m_bFixedFullscreen = true;
    }
    if (parser.Found(u"re")) {
        settings.m_bResizeable = true;
        settings.m_bFixedResizeable = true;
    }
    if (parser.Found(u"tc"))
        settings.m_bTextureCompression = true;
    if (parser.Found(u"ns"))
        settings.m_bNoSounds = true;
    if (parser.Found(u"nv"))
        settings.m_bNoVideos = true;
    parser.Found(u"p", &settings.m_password);

    wxString value;
    if (parser.Found(u"r", &value)) {
        // Set before the value is checked: after a refused value the warning says the setting
        // stays, and a config file must not change it afterwards. The options utw and ll do the
        // same.
        settings.m_bFixedResolution = true;
        const int before = settings.m_iResolutionMode;
        if (ParseResolution(value, settings.m_iResolutionMode, settings.m_windowSize))
            settings.m_bResolutionModeGiven = settings.m_iResolutionMode != eResolutionCustom;
        else
            WarnInvalidValue(u"resolution", value, WordList(kResolutionWords, u"<width>x<height>"),
                             WordOf(before, kResolutionWords, u"as it was"));
    }
    if (parser.Found(u"utw", &value)) {
        settings.m_bFixedTextureForWidescreen = true;
        ApplyTrueFalseOption(value, u"usetexforwidescreen", settings.m_bTextureForWidescreen);
    }
    if (parser.Found(u"ll")) {
        settings.m_bFixedLogLevel = true;
        ApplyWordOption(parser, u"ll", u"loglevel", kLogLevelWords, settings.m_iLogLevel, u"as it was");
    }
    parser.Found(u"lf", &settings.m_logFile);
    // The parser delivers numbers as long, while the setting is an int.
    long savegame = 0;
    if (parser.Found(u"s", &savegame)) {
        settings.m_iSavegame = static_cast<int>(savegame);
        settings.m_bFixedSavegame = true;
    }
    if (parser.Found(u"l", &settings.m_language))
        settings.m_bFixedLanguage = true;
    if (parser.Found(u"uld", &value))
        ApplyTrueFalseOption(value, u"uselocaldir", settings.m_bUseLocalFolder);
    ApplyWordOption(parser, u"dev", u"device", kCommandLineDevices, settings.m_iDevice, u"automatic");
    // Without a colon the option has no effect. "localhost:5000" gives the host "localhost" and
    // the number 5000, split at the first colon.
    if (parser.Found(u"deb", &value) && value.Find(u':') >= 0) {
        settings.m_debuggerHost = value.BeforeFirst(u':').ToUTF8();
        settings.m_iDebuggerPort = ReadNumber(value.AfterFirst(u':'));
    }
    // Profiling depends on a debugger host, so this must follow the handling of -deb. A word other
    // than the two sets neither flag.
    if (!settings.m_debuggerHost.empty() && parser.Found(u"prof", &value)) {
        if (value == u"lua")
            settings.m_bProfileLua = true;
        else if (value == u"frame")
            settings.m_bProfileFrame = true;
    }
    parser.Found(u"sc", &settings.m_startScene);
}

bool ReadConfigFile(const wxString& path, const TConfigTargets& targets)
{
    // The lines after a zero byte are the user's settings too.
    std::vector<std::string> lines;
    // A missing file is no error: it is logged as information, the settings stay, and the result
    // is false, as it is for a file with an unknown line.
    if (!ReadTextLineBytes(path, lines)) {
        LogAt(eLogInfo, u"No config.ini in %s", DisplayPath(path));
        return false;
    }
    LogAt(eLogInfo, u"Loading from %s", DisplayPath(path));
    bool allKnown = true;
    for (const std::string& bytes : lines) {
        const wxString line = FromUTF8(bytes);
        // Empty lines and those whose first character is an apostrophe or "#" are comments and do
        // not affect the result.
        if (line.empty() || line[0] == u'\'' || line[0] == u'#')
            continue;
        wxString key;
        wxString value;
        // An unknown line does not stop the reading; it only turns the result false. Lines apply
        // in file order, so of two lines with the same key the later valid one wins.
        if (!SplitConfigLine(line, key, value) || !ApplyConfigValue(key, value, targets))
            allKnown = false;
    }
    return allKnown;
}

TConfigTargets MakeConfigTargets(TStartupSettings& settings, bool programFolderFile)
{
    // The pointers lead into settings, which must outlive the returned targets. The flags are read
    // now, so the command line has to be applied before this call.
    TConfigTargets targets;
    // The game file and the password come only from the program folder's file; in the user's file
    // both keys are recognised but have no target.
    if (programFolderFile) {
        targets.m_pGameFile = settings.m_bFixedGameFile ? nullptr : &settings.m_gameFile;
        targets.m_pPassword = &settings.m_password;
    }
    targets.m_pFullscreen = settings.m_bFixedFullscreen ? nullptr : &settings.m_bFullscreen;
    targets.m_pResizeable = settings.m_bFixedResizeable ? nullptr : &settings.m_bResizeable;
    targets.m_pPlayIntro = &settings.m_bPlayIntro;
    targets.m_pResolutionMode = settings.m_bFixedResolution ? nullptr : &settings.m_iResolutionMode;
    targets.m_pWindowSize = settings.m_bFixedResolution ? nullptr : &settings.m_windowSize;
    targets.m_pLogLevel = settings.m_bFixedLogLevel ? nullptr : &settings.m_iLogLevel;
    targets.m_pSavegame = settings.m_bFixedSavegame ? nullptr : &settings.m_iSavegame;
    targets.m_pLanguage = settings.m_bFixedLanguage ? nullptr : &settings.m_language;
    // Same order as kVolumeKeys.
    targets.m_pVolumes[0] = &settings.m_iMusicVolume;
    targets.m_pVolumes[1] = &settings.m_iSoundVolume;
    targets.m_pVolumes[2] = &settings.m_iSpeechVolume;
    targets.m_pVolumes[3] = &settings.m_iMovieVolume;
    targets.m_pVolumes[4] = &settings.m_iGlobalVolume;
    targets.m_pBrightness = &settings.m_iBrightness;
    targets.m_pTextureCompression = &settings.m_bTextureCompression;
    targets.m_pDevice = &settings.m_iDevice;
    targets.m_pLockCursor = &settings.m_bLockCursor;
    targets.m_pTextureForWidescreen =
        settings.m_bFixedTextureForWidescreen ? nullptr : &settings.m_bTextureForWidescreen;
    return targets;
}

void GatherProgramSettings(const wxCmdLineParser& parser, bool hasArguments, const wxString& programFolder,
                           TStartupSettings& settings)
{
    if (hasArguments)
        ApplyCommandLine(parser, settings);
    // The command line must be applied first, because this test and the targets depend on its
    // flags.
    if (!settings.m_bFixedGameFile)
        ReadConfigFile(programFolder + u"/config.ini", MakeConfigTargets(settings, true));
}

void GatherStartupSettings(const wxCmdLineParser& parser, bool hasArguments, const wxString& programFolder,
                           const wxString& userConfigFolder, TStartupSettings& settings)
{
    // The user's file comes second on purpose: Brightness = 40 in the program folder and
    // Brightness = 60 in the user's folder end as 60. It is read even when the program folder's
    // file was skipped.
    GatherProgramSettings(parser, hasArguments, programFolder, settings);
    ReadConfigFile(userConfigFolder + u"/config.ini", MakeConfigTargets(settings, false));
}

// Replaces the volume lines and keeps the others. The new content goes to config.tmp beside the
// target and is renamed over it only once it is complete, so a failure on the way leaves the old
// file as it was. folder must end with a separator, since the file names are appended directly.
// Each failure logs one error and returns false.
bool WriteConfigVolumesTo(const wxString& folder, int music, int sound, int speech, int movie, int global)
{
    const wxString path = folder + u"config.ini";
    const wxString temporary = folder + u"config.tmp";
    const auto refuse = [&path](const wxString& reason) {
        LogAt(eLogError, u"%s cannot be written (%s): the volumes of this run are not kept.",
              DisplayPath(path), reason);
        return false;
    };
    const auto systemReason = [](int error) { return FromUTF8(std::strerror(error)); };
    // The lines the player does not own keep the user's bytes: a zero byte or a comment in another
    // encoding than UTF-8 must not cost the user the line or the lines after it.
    std::vector<std::string> lines;
    // With no old file there is nothing to keep, only a folder that may have to be made first, as
    // on a user's first run.
    if (!FileExists(path)) {
        wxString failure;
        if (!DirExists(folder) && !MakeDirectoryPathQuietly(folder, failure))
            return refuse(u"its folder cannot be made: " + failure);
    } else {
        std::vector<std::string> old;
        if (!ReadTextLineBytes(path, old)) {
            // The failed read alone does not tell an empty file from an unreadable one. Opening it
            // again does: a length of 0 lets the writing go on with no old lines, and anything
            // else stops here.
            wxFile probe;
            const bool opens = probe.Open(path, "rb");
            // Taken at once, because later calls may overwrite errno before the message is made.
            const int openError = errno;
            // An empty file holds nothing to keep; one that cannot be read is not written over.
            if (!opens)
                return refuse(systemReason(openError));
            if (probe.Length() != 0)
                return refuse(u"it cannot be read whole");
        }
        // Every volume line is dropped, duplicates too, and the other lines keep their order.
        // "Language = Deutsch", "MusicVolume = 30", "Intro = No" leave the first and the third,
        // and the five new lines follow at the end.
        for (std::string& line : old)
            if (!IsVolumeLine(FromUTF8(line)))
                lines.push_back(std::move(line));
    }
    // Must match the order of kVolumeKeys.
    const int volumes[5] = {music, sound, speech, movie, global};
    for (int i = 0; i < 5; ++i)
        lines.push_back(ToUTF8(wxString::Format(u"%s = %d", wxString(kVolumeKeys[i]), volumes[i])));

    wxFile file;
    if (!file.Open(temporary, "wb"))
        return refuse(systemReason(errno));
    bool written = true;
    // Writes by size and not up to a terminator, so zero bytes inside a line survive. After the
    // first failure nothing more is written, and the loop merely runs out. Each line ends in CR
    // LF, whatever ending it had before.
    for (const std::string& line : lines)
        written = written && file.Write(line.data(), line.size()) == line.size() && file.Write("\r\n", 2) == 2;
    // Buffered data may fail only here, for instance on a full disk, so the flush belongs to the
    // success test.
    written = written && file.Flush();
    // Saved before Close and RemoveFile, which may change errno.
    const int writeError = errno;
    // Closed before the removal or the rename, so that neither acts on a file still open here.
    file.Close();
    if (!written) {
        RemoveFile(temporary);
        return refuse(systemReason(writeError));
    }
    // A failed rename leaves config.ini untouched; its one line gives the system's reason.
    if (!PlatformRenameFile(ToUTF8(temporary), ToUTF8(path))) {
        // Saved before RemoveFile for the same reason as the write error.
        const int renameError = errno;
        RemoveFile(temporary);
        return refuse(u"the new file could not replace the old one: " + systemReason(renameError));
    }
    return true;
}

bool WriteConfigVolumes(int music, int sound, int speech, int movie, int global)
{
    return WriteConfigVolumesTo(TStandardPaths().GetUserConfigDir(), music, sound, speech, movie, global);
}

bool WantsHelp(const wxCmdLineParser& parser)
{
    // The short form is found through the option table, the two-dash form by looking for the
    // argument as written.
    return parser.Found(u"h") || parser.HasArgument(u"--help");
}

wxString MakeUsageText(const wxString& program)
{
    wxString text = wxString::Format(u"Usage: %s [options] [game file]\n", program);
    text += u"Options are one dash and the short name; an option's value is the next argument or follows "
            u"\"=\" (-l Deutsch, -l=Deutsch).\n";
    for (const TUsageLine& line : kUsageLines) {
        wxString left = FromUTF8(line.m_option);
        if (*line.m_value) {
            left += u' ';
            left += FromUTF8(line.m_value);
        }
        text += wxString::Format(u"  %s", left);
        // Pads the left part to 42 characters so that the meanings line up: "-w" gets 40 blanks.
        // One more blank always follows, so a longer left part would still be separated from its
        // meaning.
        for (size_t column = left.size(); column < 42; ++column)
            text += u" ";
        text += u' ';
        text += FromUTF8(line.m_meaning);
        text += u'\n';
    }
    return text;
}

// Catches a forgotten value as in "-l game.dat", where the language option swallows the game file.
// It speaks up only if there is no plain argument, the last argument was taken as a value and a
// file of that name exists; otherwise the result is empty.
wxString DescribeGameFileTakenAsValue(const wxCmdLineParser& parser)
{
    wxString option;
    wxString value;
    // The log file is a file by right; a file as any other option's value is the game file.
    if (parser.GetParamCount() > 0 || !parser.LastArgumentIsAValue(option, value) || option == u"lf" ||
        value.empty() || !FileExists(NormalizedPath(value)))
        return wxString();
    return wxString::Format(u"No game file given: the option -%s is missing its value (%s) and took the game "
                            u"file '%s' for it.",
                            option, UsageForm(option), value);
}

// One message for each problem, in the parser's order, then one for each surplus plain argument.
// The result is empty when there is nothing to report.
std::vector<wxString> DescribeCommandLineProblems(const wxCmdLineParser& parser)
{
    std::vector<wxString> lines;
    for (const wxCmdLineProblem& problem : parser.GetProblems()) {
        switch (problem.kind) {
        case wxCmdLineProblem::eUnknownOption:
            lines.push_back(wxString::Format(
                u"Unknown command line option '%s': it is ignored (qjplayer --help lists the options).",
                problem.argument));
            break;
        case wxCmdLineProblem::eMissingValue:
            lines.push_back(wxString::Format(u"The command line option '-%s' is missing its value (%s): "
                                             u"it is ignored.",
                                             problem.name, UsageForm(problem.name)));
            break;
        case wxCmdLineProblem::eNotANumber:
            // When the argument is just the option, as in "-s abc", the value stood apart and the
            // parser goes on to read it as an argument; in the "=" form it belongs to the option,
            // and both are dropped together.
            if (problem.argument.Cmp(wxString(u"-") + problem.name) == 0)
                lines.push_back(wxString::Format(u"The command line option '-%s' needs a number, and '%s' is "
                                                 u"not one: the option is ignored and '%s' is read as an "
                                                 u"argument of its own.",
                                                 problem.name, problem.value, problem.value));
            else
                lines.push_back(wxString::Format(u"The command line option '-%s' needs a number, and '%s' is "
                                                 u"not one: the option is ignored.",
                                                 problem.name, problem.value));
            break;
        case wxCmdLineProblem::eValueOfSwitch:
            lines.push_back(wxString::Format(u"The command line option '-%s' takes no value: '%s' is ignored "
                                             u"and the option counts.",
                                             problem.name, problem.value));
            break;
        }
    }
    // Only the first plain argument is the game file; the others would vanish unseen.
    const std::vector<wxString>& params = parser.GetParams();
    // Starts at 1 because entry 0 is the game file itself; with no or one argument the loop does
    // not run.
    for (size_t i = 1; i < params.size(); ++i)
        lines.push_back(wxString::Format(u"The argument '%s' is a second game file: it is ignored ('%s' is "
                                         u"the game file).",
                                         params[i], params[0]));
    return lines;
}
