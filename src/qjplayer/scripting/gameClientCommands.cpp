/*
 * Gives Lua scripts access to the achievements and stats of Steam and GOG Galaxy. Do copies the
 * arguments into members and calls Execute, which sends the request through AskGameClients to each
 * client that is initialized and hands one answer back to the script. Execute itself returns true
 * in each command, so a missing client or a refused request shows only in the value the script
 * receives. Signing in is the exception: it bypasses AskGameClients and concerns Galaxy alone. The
 * Define functions must declare the arguments in the order in which Do reads them.
 */
#include "qjplayer/scripting/gameClientCommands.h"

#include "gameclients/galaxySDK.h"
#include "gameclients/gameClientSDK.h"
#include "gameclients/steamSDK.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/scripting/playerCommands.h"

namespace
{

// The names scripts call the commands by. Their addresses are template arguments of
// RegisterCommandClass, which is why they are named constants and not literals at the point of
// use.
constexpr const char* kInitGameClientName = "initGameClient";
constexpr const char* kGetGameClientStatName = "getGameClientStat";
constexpr const char* kSetGameClientStatName = "setGameClientStat";
constexpr const char* kResetGameClientStatsName = "resetGameClientStats";
constexpr const char* kGetGameClientAchievementName = "getGameClientAchievement";
constexpr const char* kSetGameClientAchievementName = "setGameClientAchievement";

// Shared by the six syntaxes, so the commands report the same version.
constexpr const char16_t* kGameClientVersion = u"4.1";

/// Steam's answer when Steam is there, then Galaxy's in its place when Galaxy is there; neutral
/// when neither is.
template <class R, class S, class G> R AskGameClients(R neutral, S askSteam, G askGalaxy)
{
    // R is deduced from neutral alone, and the answers of both callables are converted to it.
    // Passing false makes the result a bool, passing int32_t(0) makes it an int32_t.
    R result = neutral;
    TGameClientSDK* clients = GameClients();
    if (!clients)
        return result;
    // The pointer is tested before IsInitialized is called on it, so a client that is absent is
    // skipped just like one that is not ready.
    if (TSteamSDK* steam = clients->GetSteam(); steam && steam->IsInitialized())
        result = askSteam(*steam);
    // This is no else branch: with both clients ready, both are asked, so a change is made in
    // both. The later answer replaces the earlier one; if Steam returns true and Galaxy false, the
    // result is false.
    if (TGalaxySDK* galaxy = clients->GetGalaxy(); galaxy && galaxy->IsInitialized())
        result = askGalaxy(*galaxy);
    return result;
}

/// A command whose first argument is the store's API name of an achievement or a stat.
class TGameClientNameCommand : public TCommand
{
  protected:
    // Has to run in Do before Execute, which reads m_apiName. A missing argument leaves the name
    // unchanged.
    void TakeApiName()
    {
        if (const TArgument* name = Argument(0))
            m_apiName = name->GetString();
    }
    // Passed unchanged to both clients, so a game present on both needs the same API name in each
    // for one script call to reach both.
    wxString m_apiName;
};

// Signs in to Galaxy with the id and secret given by the script and reports whether that worked.
// Steam is not involved.
class CmdInitGameClient final : public TCommand
{
  public:
    bool Do() override
    {
        if (const TArgument* id = Argument(0))
            m_clientId = id->GetString();
        if (const TArgument* secret = Argument(1))
            m_clientSecret = secret->GetString();
        return Execute();
    }
    bool Execute() override
    {
        // Only Galaxy signs in through the scripts; the credentials go nowhere else.
        TGameClientSDK* clients = GameClients();
        TGalaxySDK* galaxy = clients ? clients->GetGalaxy() : nullptr;
        // The order of the tests matters: the null check guards the calls, and Init is tried only
        // when the Galaxy object already reports itself initialized. If either test fails, the
        // credentials are not used and the script gets false.
        ReturnBool(galaxy && galaxy->IsInitialized() && galaxy->Init(m_clientId, m_clientSecret));
        return true;
    }

  private:
    wxString m_clientId;
    wxString m_clientSecret;
};

// Asks for the state of one achievement. The script gets false both for an achievement that is not
// set and when no client is there to ask, so the two cannot be told apart by the result.
class CmdGetGameClientAchievement final : public TGameClientNameCommand
{
  public:
    bool Do() override
    {
        TakeApiName();
        return Execute();
    }
    bool Execute() override
    {
        ReturnBool(AskGameClients(
            false, [&](TSteamSDK& steam) { return steam.GetAchievement(m_apiName); },
            [&](TGalaxySDK& galaxy) { return galaxy.GetAchievement(m_apiName); }));
        return true;
    }
};

// Sets an achievement, or takes it back when the clear flag is given. The choice is made in Do and
// kept in a member, so Execute needs no access to the arguments.
class CmdSetGameClientAchievement final : public TGameClientNameCommand
{
  public:
    bool Do() override
    {
        TakeApiName();
        TArgument* clear = nullptr;
        // The flag must be present and also true: giving clear as false still sets the
        // achievement. GetFlag is tested first because the pointer is only filled in when the flag
        // was found.
        m_bClear = m_parser.GetFlag(u"clear", &clear) && clear->GetBool();
        return Execute();
    }
    bool Execute() override
    {
        bool done = false;
        // The branch is outside AskGameClients, so both clients receive the same kind of request,
        // either clearing or setting.
        if (m_bClear)
            done = AskGameClients(
                false, [&](TSteamSDK& steam) { return steam.ClearAchievement(m_apiName); },
                [&](TGalaxySDK& galaxy) { return galaxy.ClearAchievement(m_apiName); });
        else
            done = AskGameClients(
                false, [&](TSteamSDK& steam) { return steam.SetAchievement(m_apiName); },
                [&](TGalaxySDK& galaxy) { return galaxy.SetAchievement(m_apiName); });
        ReturnBool(done);
        return true;
    }

  private:
    // False means the achievement is set, which is also what happens when the script leaves the
    // flag out.
    bool m_bClear = false;
};

// Reads one integer stat by its API name. With both clients ready the script sees Galaxy's number,
// as AskGameClients keeps the later answer.
class CmdGetGameClientStat final : public TGameClientNameCommand
{
  public:
    bool Do() override
    {
        TakeApiName();
        return Execute();
    }
    bool Execute() override
    {
        // The explicit int32_t(0) fixes the result type for both callables. It is also the value
        // the script gets when neither client is initialized.
        ReturnInt(AskGameClients(
            int32_t(0), [&](TSteamSDK& steam) { return steam.GetStat(m_apiName); },
            [&](TGalaxySDK& galaxy) { return galaxy.GetStat(m_apiName); }));
        return true;
    }
};

// Writes one integer stat in each initialized client. The value replaces the stat through SetStat;
// nothing is added up here, so a script that counts has to read the stat first.
class CmdSetGameClientStat final : public TGameClientNameCommand
{
  public:
    bool Do() override
    {
        TakeApiName();
        // The value is argument 1 because the API name takes index 0. If it is missing, m_iValue
        // keeps its initial 0.
        if (const TArgument* value = Argument(1))
            m_iValue = value->GetInt();
        return Execute();
    }
    bool Execute() override
    {
        ReturnBool(AskGameClients(
            false, [&](TSteamSDK& steam) { return steam.SetStat(m_apiName, m_iValue); },
            [&](TGalaxySDK& galaxy) { return galaxy.SetStat(m_apiName, m_iValue); }));
        return true;
    }

  private:
    int32_t m_iValue = 0;
};

// Resets the stats of the whole game and therefore takes no API name, which is why it derives from
// TCommand directly.
class CmdResetGameClientStats final : public TCommand
{
  public:
    bool Do() override
    {
        const TArgument* achievements = Argument(0);
        // A missing argument counts as false, so Steam's achievements are kept unless the script
        // asks for their removal.
        m_bAchievements = achievements && achievements->GetBool();
        return Execute();
    }
    bool Execute() override
    {
        // Galaxy knows no stats-only reset: its achievements always go too.
        ReturnBool(AskGameClients(
            false, [&](TSteamSDK& steam) { return steam.ResetAllStats(m_bAchievements); },
            [&](TGalaxySDK& galaxy) { return galaxy.ResetStats(); }));
        return true;
    }

  private:
    // Reaches Steam only; the request to Galaxy has no parameter for it.
    bool m_bAchievements = false;
};

// --- Syntaxes ----------------------------------------------------------------------------------

/// The description of a stats command with the note they share.
wxString GameClientDescription(const char16_t* text)
{
    // Builds a new string for each call. The callers pass c_str() of this temporary, which stays
    // valid until the end of the statement and so for the whole SetDescription call, but must not
    // be stored in a variable of its own.
    return wxString(text) + u"\nWorks only if the steam or gog galaxy library was loaded and the game has an "
                            u"account there.";
}

// Must be the first argument added to a syntax, because TakeApiName reads the name at index 0.
void AddGameClientApiName(TArgSyntax& syntax, const char16_t* description)
{
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"apiName", description);
}

// The client id is argument 0 and the secret argument 1, as Do reads them. The description is
// written out here without GameClientDescription, because its note covers Steam as well.
void DefineInitGameClient(TArgSyntax& syntax)
{
    syntax.SetVersion(kGameClientVersion);
    syntax.SetDescription(u"Init the gog galaxy client with the given values.\nOnly the gog galaxy client is "
                          u"initialized by this command; steam needs no initialization.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"clientID", u"gog galaxy clientID.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"clientSecret", u"gog galaxy clientSecret.");
    syntax.AddResult(u"success",
                     u"True if the gog galaxy successfully initialized, false if the initialized fails.");
}

void DefineGetGameClientAchievement(TArgSyntax& syntax)
{
    syntax.SetVersion(kGameClientVersion);
    syntax.SetDescription(GameClientDescription(u"Gets current state of an achievement.").c_str());
    AddGameClientApiName(syntax,
                         u"The name of the requested achievement. This is the API name specified in the "
                         u"steam / gog galaxy account.");
    syntax.AddResult(
        u"achievement",
        u"True/false depending if the achievement is set or not, false if the operation failed.");
}

void DefineSetGameClientAchievement(TArgSyntax& syntax)
{
    syntax.SetVersion(kGameClientVersion);
    syntax.SetDescription(GameClientDescription(u"Sets an achievement to done.").c_str());
    AddGameClientApiName(syntax, u"The name of the achievement to set. This is the API name specified in the "
                                 u"steam / gog galaxy account.");
    // Do looks the flag up as "clear", and its description is attached under that name too, so
    // renaming it means changing all three places. The shorter "clr" appears only here.
    syntax.AddFlag(u"clr", u"clear", A_BOOL, false);
    syntax.AddFlagDoc(u"clear", u"If true the achievement will be cleared. Default value is false.");
    syntax.AddResult(u"success",
                     u"True if the achievement was set successfully, false if the operation failed.");
}

void DefineGetGameClientStat(TArgSyntax& syntax)
{
    syntax.SetVersion(kGameClientVersion);
    syntax.SetDescription(GameClientDescription(u"Returns the requested game client stat.").c_str());
    AddGameClientApiName(
        syntax, u"The name of the requested stat. This is the API name specified in the steam account.");
    syntax.AddResult(u"stat", u"The integer value of the stat or -1 if the stat could not be retrieved.");
}

void DefineSetGameClientStat(TArgSyntax& syntax)
{
    syntax.SetVersion(kGameClientVersion);
    syntax.SetDescription(
        GameClientDescription(u"Sets the specified steam/gog galaxy stat to the given value.").c_str());
    // The name is added before the value so that the value gets index 1, where Do expects it.
    // Swapping the two calls would mix up the arguments.
    AddGameClientApiName(syntax,
                         u"The name of the stat to set. This is the API name specified in the steam/gog "
                         u"galaxy account.");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"value", u"Stat will be set to this value.");
    syntax.AddResult(u"success", u"True if the value was set successfully, false if the operation failed.");
}

void DefineResetGameClientStats(TArgSyntax& syntax)
{
    syntax.SetVersion(kGameClientVersion);
    syntax.SetDescription(GameClientDescription(u"Resets all game clients stats.").c_str());
    // Declared with false as its second parameter, in line with Do, which accepts the argument's
    // absence and then keeps the achievements on Steam.
    syntax.AddArgument(A_BOOL, false);
    syntax.AddArgumentDoc(
        u"resetAchievements",
        u"If true all achievements will be cleared, otherwise only all stats will be reset. "
        u"Default value is false | on gog galaxy Default value is always true.");
    syntax.AddResult(u"success",
                     u"True if the stats were cleared successfully, false if the operation failed.");
}

} // namespace

// Each registration pairs a command class with its own name and syntax function. The name is a
// template argument and the syntax a runtime pointer, so a wrong pairing would still compile and
// must be checked by eye.
void RegisterInitGameClient(lua_State* L)
{
    RegisterCommandClass<CmdInitGameClient, &kInitGameClientName>(L, &DefineInitGameClient,
                                                                  kPlayerCommandGroup);
}

void RegisterGetGameClientStat(lua_State* L)
{
    RegisterCommandClass<CmdGetGameClientStat, &kGetGameClientStatName>(L, &DefineGetGameClientStat,
                                                                        kPlayerCommandGroup);
}

void RegisterSetGameClientStat(lua_State* L)
{
    RegisterCommandClass<CmdSetGameClientStat, &kSetGameClientStatName>(L, &DefineSetGameClientStat,
                                                                        kPlayerCommandGroup);
}

void RegisterResetGameClientStats(lua_State* L)
{
    RegisterCommandClass<CmdResetGameClientStats, &kResetGameClientStatsName>(L, &DefineResetGameClientStats,
                                                                              kPlayerCommandGroup);
}

void RegisterGetGameClientAchievement(lua_State* L)
{
    RegisterCommandClass<CmdGetGameClientAchievement, &kGetGameClientAchievementName>(
        L, &DefineGetGameClientAchievement, kPlayerCommandGroup);
}

void RegisterSetGameClientAchievement(lua_State* L)
{
    RegisterCommandClass<CmdSetGameClientAchievement, &kSetGameClientAchievementName>(
        L, &DefineSetGameClientAchievement, kPlayerCommandGroup);
}
