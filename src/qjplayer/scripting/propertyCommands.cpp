/*
 * Carries out five script commands: taking or clearing a screenshot, opening a web address,
 * answering a named property, swapping the running game and testing a point against a polygon. Do
 * reads the arguments, keeps what is needed in members and calls Execute, which acts on them and
 * hands back any result. The argument positions that Do reads follow the order in which the
 * matching Define function adds them, so the two must change together. The Register functions at
 * the end join a class, its script name and its Define function in the player's command group.
 */
#include "qjplayer/scripting/propertyCommands.h"

#include <iterator>
#include <vector>

#include "baselib/language.h"
#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "gameclients/galaxySDK.h"
#include "gameclients/gameClientSDK.h"
#include "gameclients/steamSDK.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "platform/process.h"
#include "qjcommon/geometry.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/scripting/commandArguments.h"
#include "qjplayer/scripting/playerCommands.h"
#include "qjplayer/scripting/windowCommands.h"

namespace
{

// RegisterCommandClass takes the addresses of these pointers as template arguments, so they have
// to be named objects with static storage; a string literal could not stand there.
constexpr const char* kCreateScreenshotName = "createScreenshot";
constexpr const char* kStartDefaultBrowserName = "startDefaultBrowser";
constexpr const char* kGetPropertyName = "getProperty";
constexpr const char* kReplaceGameName = "replaceGame";
constexpr const char* kIsPointInsidePolygonName = "isPointInsidePolygon";

// Two optional inputs give three modes: a path saves a file, no path makes a new capture, and no
// path with clear set to true releases the capture. The path's presence has its own member because
// an empty path is an error here, not the same as no path.
class CmdCreateScreenshot final : public TCommand
{
  public:
    bool Do() override
    {
        if (const TArgument* target = Argument(0)) {
            // NormalizePath changes m_path in place, so the text as the script wrote it is kept
            // apart for the error message.
            const wxString given = target->GetString();
            m_path = given;
            NormalizePath(m_path);
            m_bHasPath = true;
            // Tested after normalising, so a text that normalises to nothing is refused as well as
            // an empty one.
            if (m_path.IsEmpty()) {
                LogAt(eLogError, u"'%s' is not a valid path.", given);
                return false;
            }
            // Case is ignored: "shots/a.PNG" gives "PNG" and passes, "shots/a.jpg" gives "jpg" and
            // is refused. A name without any dot is compared whole, so "shots/a" is refused too.
            if (ScreenshotExtension(m_path).CmpNoCase(u"png") != 0) {
                LogAt(eLogError, u"Screenshot can only be saved to a file with .png file extension.");
                return false;
            }
        }
        // The presence of the flag is what conflicts with a path, so even clear = false together
        // with saveTo is refused. Without a path, clear = false acts like no flag and makes a new
        // capture.
        if (const TArgument* clear = GivenFlag(m_parser, u"clear")) {
            if (m_bHasPath) {
                LogAt(eLogError, u"When the flag '%s' is specified the 'saveTo' Parameter is not allowed.",
                      wxString(u"clear"));
                return false;
            }
            m_bClear = clear->GetBool();
        }
        return Execute();
    }
    bool Execute() override
    {
        TGraphicsInterface* renderer = GetGraphicsInterface();
        // In this mode a missing renderer is passed over silently and the command still succeeds.
        if (!m_bHasPath) {
            if (renderer && m_bClear)
                renderer->ReleaseScreenCapture(true);
            else if (renderer)
                renderer->CaptureScreen(true);
            return true;
        }
        // Both failures are logged but not returned: the command reports success even when no file
        // was written, so a script cannot tell from it. A missing renderer counts as a failed
        // creation, and SaveToFile is reached only with a captured picture.
        TPictureIO picture;
        if (!renderer || !renderer->CaptureScreenToPicture(picture))
            LogAt(eLogError, u"Creating screenshot failed.");
        else if (!picture.SaveToFile(m_path, false))
            LogAt(eLogError, u"Saving screenshot failed.");
        return true;
    }

  private:
    // Holds the normalised target and has a meaning only while m_bHasPath is true.
    wxString m_path;
    bool m_bHasPath = false;
    bool m_bClear = false;
};

// The command itself always succeeds; whether the address could be opened reaches the script as
// the returned boolean.
class CmdStartDefaultBrowser final : public TCommand
{
  public:
    bool Do() override
    {
        m_address = StringArgumentOr(m_parser, 0);
        return Execute();
    }
    bool Execute() override
    {
        // Stays false when there are no store clients or neither is initialised, and then the
        // desktop gets the address. There a return of 0 counts as opened.
        bool opened = false;
        if (TGameClientSDK* clients = GameClients()) {
            if (clients->GetSteam()->IsInitialized())
                opened = clients->GetSteam()->ActivateOverlayWebPage(m_address);
            if (clients->GetGalaxy()->IsInitialized())
                opened = clients->GetGalaxy()->ShowOverlayWebPage(m_address);
        }
        // Once the desktop's handler starts, whether a program takes the address is its affair.
        if (!opened)
            opened = PlatformOpenWithDesktop(m_address.ToUTF8()) == 0;
        ReturnBool(opened);
        return true;
    }

  private:
    wxString m_address;
};

// The values are indexes into kScriptPropertyNames: "galaxy_ready" stands at index 3 and
// ePropertyGalaxyReady is 3. A new property needs its name and its enumerator at the same position
// and its own case in Execute, or the default case answers it with the view rectangle.
enum eScriptProperty : int {
    ePropertyPlatform,
    ePropertySteamInitialized,
    ePropertyGalaxyInitialized,
    ePropertyGalaxyReady,
    ePropertySystemLanguage,
    ePropertySystemLanguageCode,
    ePropertyDisplayResolution,
};
// Scripts must spell these exactly, since Do compares them with case: "Platform" is not found.
constexpr const char16_t* kScriptPropertyNames[] = {
    u"platform",        u"steam_initialized",    u"galaxy_initialized", u"galaxy_ready",
    u"system_language", u"system_language_code", u"display_resolution",
};

/// The name or code of the user's interface language, "unknown" without an entry.
wxString SystemLanguageText(bool code)
{
    // The text is looked up before the language is tested, so both lookup functions are also
    // called with kLanguageUnknown and have to accept it.
    const int language = GetSystemLanguage();
    const wxString text = code ? GetLanguageCode(language) : GetLanguageDescription(language);
    return language == kLanguageUnknown || text.IsEmpty() ? wxString(u"unknown") : text;
}

// The type of the answer depends on the property: text for the platform and the languages, a
// boolean for the store clients, a rectangle for the display resolution.
class CmdGetProperty final : public TCommand
{
  public:
    bool Do() override
    {
        const wxString name = StringArgumentOr(m_parser, 0);
        for (int i = 0; i < static_cast<int>(std::size(kScriptPropertyNames)); ++i)
            if (name == kScriptPropertyNames[i]) {
                m_iProperty = i;
                break;
            }
        // Stopping here keeps an unmatched index of -1 away from the switch in Execute, whose
        // default case would answer it as the display resolution.
        if (m_iProperty < 0) {
            LogAt(eLogWarning, u"Unsupported property '%s'.", name);
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        TArgument& result = CommandResult();
        TGameClientSDK* clients = GameClients();
        // Testing clients first makes both answers false when there are no store clients. A true
        // galaxy also proves that clients is not null, which the galaxy_ready case below relies
        // on.
        const bool steam = clients && clients->GetSteam()->IsInitialized();
        const bool galaxy = clients && clients->GetGalaxy()->IsInitialized();
        switch (m_iProperty) {
        case ePropertyPlatform:
            // Games test for this value; the player answers as on its first platform.
            result.SetString(u"win");
            break;
        case ePropertySteamInitialized:
            result.SetBool(steam);
            break;
        case ePropertyGalaxyInitialized:
            result.SetBool(galaxy);
            break;
        case ePropertyGalaxyReady:
            // The client is asked whether it is ready only once it is initialised; before that the
            // answer is false without a call.
            result.SetBool(galaxy && clients->GetGalaxy()->IsReady(true));
            break;
        case ePropertySystemLanguage:
        case ePropertySystemLanguageCode:
            result.SetString(SystemLanguageText(m_iProperty == ePropertySystemLanguageCode));
            break;
        // Serves ePropertyDisplayResolution, the one enumerator without a case label.
        // GetGameViewMapping fills two outputs, but the script gets just the rectangle; resolution
        // is there to receive the other.
        default: {
            wxRect view;
            wxSize resolution;
            GetGameViewMapping(view, resolution);
            result.SetRect(view);
            break;
        }
        }
        // The cases above only fill the result, and this one call puts it on the caller's Lua
        // stack. A case that returned early would leave the script without its value.
        result.PushLua(GetCallState());
        return true;
    }

  private:
    // An index into kScriptPropertyNames, or -1 until Do has found a match.
    int m_iProperty = -1;
};

// The command succeeds only if there is a game control and it accepts the path. No value is set
// for the script here; the outcome is just the command's own success or failure.
class CmdReplaceGame final : public TCommand
{
  public:
    bool Do() override
    {
        if (const TArgument* path = Argument(0))
            m_path = path->GetPath();
        NormalizePath(m_path);
        return Execute();
    }
    bool Execute() override
    {
        TGameControl* control = GetGameControl();
        return control && control->ReplaceGameFromScript(NormalizedPath(m_path), true);
    }

  private:
    wxString m_path;
};

// Members start as the point (0, 0) and an empty polygon, which are what gets tested if an
// argument is absent.
class CmdIsPointInsidePolygon final : public TCommand
{
  public:
    bool Do() override
    {
        if (const TArgument* point = Argument(0))
            m_point = point->GetPoint();
        if (const TArgument* polygon = Argument(1))
            m_polygon = polygon->GetPointList();
        return Execute();
    }
    bool Execute() override
    {
        ReturnBool(IsPointInPolygon(m_point, m_polygon));
        return true;
    }

  private:
    wxPoint m_point{0, 0};
    std::vector<wxPoint> m_polygon;
};

// Both inputs are declared optional, which is what makes the three modes of the command possible.
// That they exclude each other is not declared here; Do enforces it.
void DefineCreateScreenshot(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Creates a new screenshot which is either used for a savegame or stored to a file.");
    syntax.SetVersion(u"3.7");
    syntax.AddArgument(A_STRING, false);
    syntax.AddArgumentDoc(u"saveTo",
                          u"If specified the screenshot will be saved to the given path. Otherwise the screenshot "
                          u"will be used for the next savegame(s), as long as a new screenshot is created or the "
                          u"current screenshot is cleared. If a screenshot for a savegame was created before it will "
                          u"be overwritten by the new screenshot.");
    // The flag has a short and a long name. Its documentation below is attached by the short one,
    // while Do looks it up by the long one, so renaming either means changing that place too.
    syntax.AddFlag(u"clr", u"clear", A_BOOL, false);
    syntax.AddFlagDoc(u"clr", u"If true the screenshot will be cleared. Default value is false. If the screenshot is "
                              u"cleared it will be generated automatically by the engine again, everytime the scene "
                              u"is changed from a playable scene to a menu.");
    syntax.AddExample(u"basic save screenshot (if a file with the same name exists it will be automatically "
                      u"overwritten)",
                      u"createScreenshot('screenshots/filename.png')");
    syntax.AddExample(u"save screenshot with both file name + time stamp",
                      u"createScreenshot('screenshots/filename_' .. os.date('%Y-%m-%d_%Hh-%Mm-%Ss') .. '.png')");
}

void DefineStartDefaultBrowser(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Open an url in user's default browser or in the steam overlay (if active).");
    syntax.SetVersion(u"4.3");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"Url", u"The url which should be opened");
    // This only documents the result; the value comes from ReturnBool in Execute.
    syntax.AddResult(u"status", u"True if browser was successfully launched, false otherwise.");
    syntax.AddExample(u"launch default browser & open included link, if browser is already running then open link "
                      u"in a new tab",
                      u"startDefaultBrowser('https://www.example.com')\n"
                      u"startDefaultBrowser('steam://store/000000', true)");
}

void DefineGetProperty(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Return the requested property.");
    syntax.SetVersion(u"4.2");
    syntax.AddArgument(A_STRING, true);
    // The property names in this text are a copy kept by hand: matching uses kScriptPropertyNames,
    // so a renamed property has to be changed in both places.
    syntax.AddArgumentDoc(u"property",
                          u"The requested property to retrieve.\n"
                          u"\"platform\": the platform the game runs on\n"
                          u"\"steam_initialized\": true if the Steam client is initialized\n"
                          u"\"galaxy_initialized\": true if the GOG Galaxy client is initialized\n"
                          u"\"galaxy_ready\": true if the GOG Galaxy client is ready\n"
                          u"\"system_language\": the language of the user's system\n"
                          u"\"display_resolution\": the rectangle the game is shown in");
    syntax.AddResult(u"property", u"requested property value.");
    syntax.AddExample(u"\"platform\"", u"local platform = getProperty('platform')");
    syntax.AddExample(u"\"steam_initialized\"", u"local steam = getProperty('steam_initialized')");
    syntax.AddExample(u"\"galaxy_initialized\"", u"local galaxy = getProperty('galaxy_initialized')");
    syntax.AddExample(u"\"galaxy_ready\"", u"local ready = getProperty('galaxy_ready')");
    syntax.AddExample(u"\"system_language\"", u"local language = getProperty('system_language')");
    syntax.AddExample(u"\"display_resolution\"", u"local view = getProperty('display_resolution')\n"
                                                 u"local width, height = view.width, view.height");
}

void DefineReplaceGame(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Replaces the game with a file relative from the current file.");
    syntax.SetVersion(u"4.0");
    // The argument is declared as a path, and Do accordingly reads it with GetPath instead of
    // GetString.
    syntax.AddArgument(A_PATH, true);
    syntax.AddArgumentDoc(u"path", u"Relative filename of game file.");
    syntax.AddExample(u"", u"replaceGame('load.zor')");
}

void DefineIsPointInsidePolygon(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Tests if a point is inside polygon.");
    syntax.SetVersion(u"4.2");
    // The point has to be added before the polygon, as Do reads them as arguments 0 and 1.
    syntax.AddArgument(A_POINT, true);
    syntax.AddArgumentDoc(u"point", u"");
    // The value arrives as one flat list of points with no mark between polygons, which is why
    // several polygons must be split by the script.
    syntax.AddArgument(A_POINTLIST, true);
    syntax.AddArgumentDoc(u"polygon", u"A single polygon. Bear in mind that a field containing multiple polygons "
                                      u"(e.g. a way border or object polygon) must first be split into single "
                                      u"polygons and tested separately.");
    syntax.AddExample(u"Test if the current position of an active 'cloud' animation is inside the polygon of a "
                      u"'window' object on the current scene and store the result in a global variable",
                      u"local anim = ActiveAnimations['Cloud']\n"
                      u"local polygon = game.GameCurrentScene.SceneObjects['Window'].ObjectPolygon\n"
                      u"cloudVisible = isPointInsidePolygon(anim.AnimationCurrentPosition, polygon)");
}

} // namespace

wxString ScreenshotExtension(const wxString& path)
{
    // The search covers the folders too: "shots.v2/a" gives "v2/a", which the screenshot command
    // then refuses as not being png.
    const size_t dot = path.rfind(u'.');
    return dot == wxString::npos ? path : wxString(path.substr(dot + 1));
}

// These wrappers have the plain signature that the registration field of TPlayerCommandEntry
// takes, so the command classes can stay private to this unit.
void RegisterCreateScreenshot(lua_State* L)
{
    RegisterCommandClass<CmdCreateScreenshot, &kCreateScreenshotName>(L, &DefineCreateScreenshot,
                                                                      kPlayerCommandGroup);
}

void RegisterStartDefaultBrowser(lua_State* L)
{
    RegisterCommandClass<CmdStartDefaultBrowser, &kStartDefaultBrowserName>(L, &DefineStartDefaultBrowser,
                                                                            kPlayerCommandGroup);
}

void RegisterGetProperty(lua_State* L)
{
    RegisterCommandClass<CmdGetProperty, &kGetPropertyName>(L, &DefineGetProperty, kPlayerCommandGroup);
}

void RegisterReplaceGame(lua_State* L)
{
    RegisterCommandClass<CmdReplaceGame, &kReplaceGameName>(L, &DefineReplaceGame, kPlayerCommandGroup);
}

void RegisterIsPointInsidePolygon(lua_State* L)
{
    RegisterCommandClass<CmdIsPointInsidePolygon, &kIsPointInsidePolygonName>(L, &DefineIsPointInsidePolygon,
                                                                              kPlayerCommandGroup);
}
