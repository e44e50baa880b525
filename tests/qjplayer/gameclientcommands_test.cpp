// The scripts' store-client commands: the answers of the stand-in wrappers, which client is asked
// in which order and whose answer wins (through recording wrappers), the clear flag, the reset
// of stats with and without achievements, and the client secret kept out of the log; the
// browser command's overlays and the client properties through the same wrappers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gameclients/galaxySDK.h"
#include "gameclients/gameClientSDK.h"
#include "gameclients/steamSDK.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/scripting/gameClientCommands.h"
#include "qjplayer/scripting/propertyCommands.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/tempdir.h"

namespace
{

using TClientCalls = std::vector<std::string>;

/// What a recording wrapper answers.
struct TClientAnswers {
    // A client that is not initialized is passed over by the commands, so its other answers must
    // not show up in a result.
    bool initialized = true;
    // The answer of each call that returns a bool, apart from IsInitialized.
    bool flag = true;
    int32_t stat = 7;
};

std::string Utf8(const wxString& text)
{
    return text.ToUTF8();
}

// Stands in for the Steam wrapper: each recorded call is written to a list as "steam", the
// operation and its arguments, then answered from the given values. The Galaxy wrapper writes to
// the same list, so the list also shows which client was asked first. The list belongs to the
// fixture and must outlive the wrapper.
class TRecordingSteam : public TSteamSDK
{
  public:
    TRecordingSteam(TClientAnswers answers, TClientCalls& calls) : m_answers(answers), m_calls(calls) {}
    // Not recorded, so the expected call lists hold only what was asked of a client after the
    // check whether it is there.
    bool IsInitialized() const override { return m_answers.initialized; }
    bool GetAchievement(const wxString& name) override { return Flag("GetAchievement " + Utf8(name)); }
    bool SetAchievement(const wxString& name) override { return Flag("SetAchievement " + Utf8(name)); }
    bool ClearAchievement(const wxString& name) override { return Flag("ClearAchievement " + Utf8(name)); }
    int32_t GetStat(const wxString& name) override
    {
        m_calls.push_back("steam GetStat " + Utf8(name));
        return m_answers.stat;
    }
    bool SetStat(const wxString& name, int32_t value) override
    {
        return Flag("SetStat " + Utf8(name) + " " + std::to_string(value));
    }
    bool ResetAllStats(bool achievementsToo) override
    {
        return Flag(std::string("ResetAllStats ") + (achievementsToo ? "with achievements" : "stats only"));
    }
    bool ActivateOverlayWebPage(const wxString& url) override { return Flag("overlay " + Utf8(url)); }

  private:
    bool Flag(const std::string& call)
    {
        m_calls.push_back("steam " + call);
        return m_answers.flag;
    }
    TClientAnswers m_answers;
    TClientCalls& m_calls;
};

// The Galaxy counterpart of the recording Steam wrapper, with the prefix "galaxy". Its reset has
// no choice about achievements, and it can be asked whether it is ready.
class TRecordingGalaxy : public TGalaxySDK
{
  public:
    TRecordingGalaxy(TClientAnswers answers, TClientCalls& calls) : m_answers(answers), m_calls(calls) {}
    bool IsInitialized() const override { return m_answers.initialized; }
    bool Init(const wxString& clientId, const wxString& clientSecret) override
    {
        // The secret is kept apart from the call list, so a test can check that it arrived while
        // the recorded call names the client id alone.
        secret = clientSecret;
        return Flag("Init " + Utf8(clientId));
    }
    bool GetAchievement(const wxString& name) override { return Flag("GetAchievement " + Utf8(name)); }
    bool SetAchievement(const wxString& name) override { return Flag("SetAchievement " + Utf8(name)); }
    bool ClearAchievement(const wxString& name) override { return Flag("ClearAchievement " + Utf8(name)); }
    int32_t GetStat(const wxString& name) override
    {
        m_calls.push_back("galaxy GetStat " + Utf8(name));
        return m_answers.stat;
    }
    bool SetStat(const wxString& name, int32_t value) override
    {
        return Flag("SetStat " + Utf8(name) + " " + std::to_string(value));
    }
    bool ResetStats() override { return Flag("ResetStats"); }
    bool ShowOverlayWebPage(const wxString& url) override { return Flag("overlay " + Utf8(url)); }
    bool IsReady(bool needStats) const override
    {
        // The method is const, yet it can record, because the list is held by reference and is not
        // part of the object.
        m_calls.push_back(std::string("galaxy IsReady ") + (needStats ? "with stats" : "without stats"));
        return m_answers.flag;
    }

    /// The secret the last Init was given.
    wxString secret;

  private:
    bool Flag(const std::string& call)
    {
        m_calls.push_back("galaxy " + call);
        return m_answers.flag;
    }
    TClientAnswers m_answers;
    TClientCalls& m_calls;
};

// Runs the store-client commands in a real Lua state. A test calls UseClients to put recording
// wrappers behind the commands, runs a script through Value, and compares the result and m_calls.
// Without UseClients the commands meet no recording wrapper.
class GameClientCommandsTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        RegisterInitGameClient(L);
        RegisterGetGameClientStat(L);
        RegisterSetGameClientStat(L);
        RegisterResetGameClientStats(L);
        RegisterGetGameClientAchievement(L);
        RegisterSetGameClientAchievement(L);
    }
    void TearDown() override
    {
        // The game control goes while scripting is still up; the Lua state is shut down last.
        m_pClients.reset();
        ShutdownScripting();
    }

    /// A game control (installed until the next call or the test's end) whose store clients are
    /// recording wrappers with these answers.
    void UseClients(const TClientAnswers& steam, const TClientAnswers& galaxy)
    {
        // The old control goes first, since its wrappers write to the list that is cleared next
        // and a new control is about to take its place.
        m_pClients.reset();
        m_calls.clear();
        auto recordingGalaxy = std::make_unique<TRecordingGalaxy>(galaxy, m_calls);
        // The plain pointer is taken before the wrapper is moved into the control's parts. It
        // stays good until the next UseClients or the end of the test.
        m_pGalaxy = recordingGalaxy.get();
        TMasterControlParts parts;
        parts.m_pGameClientSDK = std::make_unique<TGameClientSDK>(
            std::make_unique<TRecordingSteam>(steam, m_calls), std::move(recordingGalaxy));
        m_pClients = std::make_unique<TFakeGameControl>(&m_game, std::move(parts));
    }
    // Runs a script that must return exactly one value and gives that value as text. With no
    // result at all it gives an empty string, so the check fails with the script's text instead of
    // reading past the end.
    std::string Value(const std::string& code)
    {
        const std::vector<std::string> results = RunLua(L, code);
        EXPECT_EQ(results.size(), 1u) << code;
        return results.empty() ? "" : results[0];
    }

    lua_State* L = nullptr;
    TClientCalls m_calls;
    TRecordingGalaxy* m_pGalaxy = nullptr;
    std::unique_ptr<TFakeGameControl> m_pClients;
};

// No clients are installed here, so these are the answers a script gets in a player without any
// store. None of the eight calls may leave a log line, as scripts make them in such a player too.
TEST_F(GameClientCommandsTest, StandInClientsAnswerNeutrallyAndSilently)
{
    TLogCapture log(eLogInfo);
    EXPECT_EQ(Value("return getGameClientStat('x')"), "0") << "no client at all gives 0, not -1";
    EXPECT_EQ(Value("return getGameClientAchievement('x')"), "false");
    EXPECT_EQ(Value("return setGameClientAchievement('x')"), "false");
    EXPECT_EQ(Value("return setGameClientAchievement('x', {flags=1, clear=true})"), "false");
    EXPECT_EQ(Value("return setGameClientStat('x', 3)"), "false");
    EXPECT_EQ(Value("return resetGameClientStats()"), "false");
    EXPECT_EQ(Value("return resetGameClientStats(true)"), "false");
    EXPECT_EQ(Value("return initGameClient('id', 'secret')"), "false");
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(GameClientCommandsTest, SteamFirstThenGalaxyWhoseAnswerWins)
{
    // The two clients answer differently on purpose, 7 and true against -1 and false, so each
    // result tells whose answer was returned. The absent client carries 5 and true, which would
    // give it away if it were asked.
    TClientAnswers steam{true, true, 7};
    TClientAnswers galaxy{true, false, -1};
    TClientAnswers absent{false, true, 5};
    // With both clients there, both are asked, Steam first, and Galaxy's answer replaces Steam's:
    // 7 and then -1 gives -1. With one of them absent the other's answer stands, and with neither
    // a stat is 0 and a yes-or-no answer is false. The case "galaxy says yes" swaps the two sets
    // of answers, so the order of the calls and not a fixed value decides.
    const struct {
        const char* what;
        TClientAnswers steam, galaxy;
        const char* call;
        const char* result;
        TClientCalls calls;
    } cases[] = {
        {"both",
         steam,
         galaxy,
         "return getGameClientStat('wins')",
         "-1",
         {"steam GetStat wins", "galaxy GetStat wins"}},
        {"steam only", steam, absent, "return getGameClientStat('wins')", "7", {"steam GetStat wins"}},
        {"galaxy only", absent, galaxy, "return getGameClientStat('wins')", "-1", {"galaxy GetStat wins"}},
        {"neither", absent, absent, "return getGameClientStat('wins')", "0", {}},
        {"both",
         steam,
         galaxy,
         "return getGameClientAchievement('ACH_DOOR')",
         "false",
         {"steam GetAchievement ACH_DOOR", "galaxy GetAchievement ACH_DOOR"}},
        {"galaxy says yes",
         galaxy,
         steam,
         "return getGameClientAchievement('ACH_DOOR')",
         "true",
         {"steam GetAchievement ACH_DOOR", "galaxy GetAchievement ACH_DOOR"}},
        {"steam only",
         steam,
         absent,
         "return setGameClientAchievement('ACH_DOOR')",
         "true",
         {"steam SetAchievement ACH_DOOR"}},
        {"both",
         steam,
         galaxy,
         "return setGameClientStat('wins', 12)",
         "false",
         {"steam SetStat wins 12", "galaxy SetStat wins 12"}},
        {"neither", absent, absent, "return setGameClientStat('wins', 12)", "false", {}},
    };
    // UseClients empties the call list, so each case sees only its own calls.
    for (const auto& test : cases) {
        UseClients(test.steam, test.galaxy);
        EXPECT_EQ(Value(test.call), test.result) << test.what << ": " << test.call;
        EXPECT_EQ(m_calls, test.calls) << test.what << ": " << test.call;
    }
}

TEST_F(GameClientCommandsTest, BrowserOpensInAnOverlayWhoseAnswerWinsElseOnTheDesktop)
{
    RegisterStartDefaultBrowser(L);
    // With no desktop handler on the path the answer tells whether one was tried: an overlay
    // that opened the page answers true, a tried handler that cannot start answers false.
    TTempDir empty;
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // setenv.
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    setenv("PATH", empty.Path().c_str(), 1);
    TClientAnswers opens{true, true, 0};
    TClientAnswers refuses{true, false, 0};
    TClientAnswers absent{false, true, 0};
    // An overlay that opened the page answers true, and as with the other commands Galaxy's answer
    // replaces Steam's, whether that turns true into false or false into true. With no client the
    // desktop handler is tried, which cannot start with this path, hence false.
    const struct {
        const char* what;
        TClientAnswers steam, galaxy;
        const char* result;
        TClientCalls calls;
    } cases[] = {
        {"steam only", opens, absent, "true", {"steam overlay https://example.org/x"}},
        {"galaxy only", absent, opens, "true", {"galaxy overlay https://example.org/x"}},
        {"galaxy refuses after steam",
         opens,
         refuses,
         "false",
         {"steam overlay https://example.org/x", "galaxy overlay https://example.org/x"}},
        {"galaxy opens after steam refused",
         refuses,
         opens,
         "true",
         {"steam overlay https://example.org/x", "galaxy overlay https://example.org/x"}},
        {"neither", absent, absent, "false", {}},
    };
    for (const auto& test : cases) {
        UseClients(test.steam, test.galaxy);
        EXPECT_EQ(Value("return startDefaultBrowser('https://example.org/x')"), test.result) << test.what;
        EXPECT_EQ(m_calls, test.calls) << test.what;
    }
    // The path belongs to the whole process, so later tests need the old one back.
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(GameClientCommandsTest, PropertiesAskTheClientsAndGalaxyReadinessWithStats)
{
    RegisterGetProperty(L);
    TClientAnswers ready{true, true, 0};
    TClientAnswers notReady{true, false, 0};
    TClientAnswers absent{false, true, 0};
    // The two "initialized" properties leave the call list empty, because that question is not
    // recorded. "galaxy_ready" goes on to ask Galaxy, stats included, but only when the client is
    // initialized: with Galaxy absent the answer is false and nothing is asked.
    const struct {
        TClientAnswers steam, galaxy;
        const char* property;
        const char* result;
        TClientCalls calls;
    } cases[] = {
        {ready, absent, "steam_initialized", "true", {}},
        {absent, ready, "steam_initialized", "false", {}},
        {absent, ready, "galaxy_initialized", "true", {}},
        {ready, absent, "galaxy_initialized", "false", {}},
        {absent, ready, "galaxy_ready", "true", {"galaxy IsReady with stats"}},
        {absent, notReady, "galaxy_ready", "false", {"galaxy IsReady with stats"}},
        {ready, absent, "galaxy_ready", "false", {}},
    };
    for (const auto& test : cases) {
        UseClients(test.steam, test.galaxy);
        const std::string call = std::string("return getProperty('") + test.property + "')";
        EXPECT_EQ(Value(call), test.result) << test.property;
        EXPECT_EQ(m_calls, test.calls) << test.property;
    }
}

// The flag's value counts, not its presence: clear=false still sets the achievement. The long name
// and the short name clr do the same.
TEST_F(GameClientCommandsTest, TheClearFlagClearsInsteadOfSetting)
{
    const struct {
        const char* call;
        const char* operation;
    } cases[] = {
        {"return setGameClientAchievement('ACH', {flags=1, clear=true})", "ClearAchievement ACH"},
        {"return setGameClientAchievement('ACH', {flags=1, clr=true})", "ClearAchievement ACH"},
        {"return setGameClientAchievement('ACH', {flags=1, clear=false})", "SetAchievement ACH"},
        {"return setGameClientAchievement('ACH')", "SetAchievement ACH"},
    };
    for (const auto& test : cases) {
        // With the default answers both clients are there and say yes, so each command must reach
        // both and return true.
        UseClients(TClientAnswers(), TClientAnswers());
        EXPECT_EQ(Value(test.call), "true") << test.call;
        EXPECT_EQ(m_calls, (TClientCalls{std::string("steam ") + test.operation,
                                         std::string("galaxy ") + test.operation}))
            << test.call;
    }
}

// Galaxy's reset is the same call in each case; the argument only changes what Steam is told.
// Leaving it out means the same as false.
TEST_F(GameClientCommandsTest, ResetAsksSteamForStatsOnlyUnlessTold)
{
    const struct {
        const char* call;
        TClientCalls calls;
    } cases[] = {
        {"return resetGameClientStats()", {"steam ResetAllStats stats only", "galaxy ResetStats"}},
        {"return resetGameClientStats(false)", {"steam ResetAllStats stats only", "galaxy ResetStats"}},
        {"return resetGameClientStats(true)", {"steam ResetAllStats with achievements", "galaxy ResetStats"}},
    };
    for (const auto& test : cases) {
        UseClients(TClientAnswers(), TClientAnswers());
        EXPECT_EQ(Value(test.call), "true") << test.call;
        EXPECT_EQ(m_calls, test.calls) << test.call;
    }
}

TEST_F(GameClientCommandsTest, InitSignsInOnGalaxyOnlyAndNeverLogsTheSecret)
{
    // The capture spans the whole test, so the check at the end covers the accepted, the refused
    // and the wrong call alike.
    TLogCapture log(eLogInfo);
    UseClients(TClientAnswers(), TClientAnswers());
    EXPECT_EQ(Value("return initGameClient('id', 'secret')"), "true");
    // Steam is initialized too, but gets no call: only Galaxy signs in with an id and a secret.
    EXPECT_EQ(m_calls, TClientCalls{"galaxy Init id"});
    EXPECT_EQ(m_pGalaxy->secret, u"secret");

    TClientAnswers refusing;
    refusing.flag = false;
    UseClients(TClientAnswers(), refusing);
    EXPECT_EQ(Value("return initGameClient('id', 'secret')"), "false");

    TClientAnswers absent;
    absent.initialized = false;
    UseClients(TClientAnswers(), absent);
    EXPECT_EQ(Value("return initGameClient('id', 'secret')"), "false");
    EXPECT_TRUE(m_calls.empty()) << "no Galaxy client, no sign-in: " << m_calls.front();

    // A wrong call is logged by the parser, without its values.
    EXPECT_NE(LuaErrorOf(L, "initGameClient('id', {'secret'})"), "");
    // There must be a line to look at, or the search for the secret below would prove nothing.
    EXPECT_FALSE(log.Lines().empty());
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(GameClientCommandsTest, SyntaxesOfTheSixCommands)
{
    // The counts cover plain arguments, with the optional ones included in the first number. So
    // the reset takes one argument and needs none, and the achievement command counts one although
    // it also takes the clear flag.
    const struct {
        const char* name;
        size_t arguments;
        int mandatory;
    } cases[] = {
        {"initGameClient", 2, 2},           {"getGameClientStat", 1, 1},
        {"setGameClientStat", 2, 2},        {"resetGameClientStats", 1, 0},
        {"getGameClientAchievement", 1, 1}, {"setGameClientAchievement", 1, 1},
    };
    for (const auto& test : cases) {
        const TArgSyntax* syntax = LookupCommandSyntax(test.name);
        ASSERT_NE(syntax, nullptr) << test.name;
        EXPECT_EQ(syntax->GetVersion(), u"4.1") << test.name;
        EXPECT_EQ(syntax->GetArgumentTypes().size(), test.arguments) << test.name;
        EXPECT_EQ(syntax->GetMandatoryCount(), test.mandatory) << test.name;
        EXPECT_EQ(syntax->GetResultDocs().size(), 1u) << test.name;
    }
    // The loop above has already made sure that this syntax exists, so the result can be used
    // directly.
    const TArgFlag* clear = LookupCommandSyntax("setGameClientAchievement")->FindLongFlag(u"clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->m_shortName, u"clr");
    EXPECT_EQ(clear->m_iType, A_BOOL);
    EXPECT_FALSE(clear->m_bMandatory);
}

} // namespace
