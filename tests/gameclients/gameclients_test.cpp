// The store clients without vendor libraries: both wrappers report themselves uninitialised,
// every feature answers false or -1, and none of them writes a log line.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gameclients/galaxySDK.h"
#include "gameclients/gameClientSDK.h"
#include "gameclients/steamSDK.h"
#include "support/logcapture.h"

namespace
{

TEST(GameClients, OwnerMakesBothWrappersUninitialised)
{
    // Declared before the owner so that it is already in place while the wrappers are being
    // constructed.
    TLogCapture log;
    TGameClientSDK clients;
    // A null wrapper ends the test here, before the calls below dereference it.
    ASSERT_NE(clients.GetSteam(), nullptr);
    ASSERT_NE(clients.GetGalaxy(), nullptr);
    EXPECT_FALSE(clients.GetSteam()->IsInitialized());
    EXPECT_FALSE(clients.GetGalaxy()->IsInitialized());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(GameClients, OwnerTakesGivenWrappersAndMakesTheMissingOne)
{
    auto steam = std::make_unique<TSteamSDK>();
    // The address is taken before the move, which leaves the local pointer null; comparing it
    // later shows that the owner kept this very object and did not make another.
    const TSteamSDK* given = steam.get();
    // The null second argument stands for a wrapper the caller does not supply, which the owner
    // has to fill in itself.
    TGameClientSDK clients(std::move(steam), nullptr);
    EXPECT_EQ(clients.GetSteam(), given);
    ASSERT_NE(clients.GetGalaxy(), nullptr);
    EXPECT_FALSE(clients.GetGalaxy()->IsInitialized());
}

TEST(GameClients, EveryFeatureAnswersNothingDoneWithoutALogLine)
{
    TLogCapture log;
    TGameClientSDK clients;
    TSteamSDK& steam = *clients.GetSteam();
    TGalaxySDK& galaxy = *clients.GetGalaxy();

    // Casting to int lets one table hold both kinds of answer: false becomes 0, while a stat query
    // gives -1. The calls run only in the loop below, in table order, so the galaxy rows after
    // "galaxy init" are checked following a sign-in attempt.
    const struct {
        const char* name;
        std::function<int()> call;
        int expected;
    } cases[] = {
        {"steam overlay", [&] { return int(steam.ActivateOverlayWebPage(u"https://example.org")); }, 0},
        {"steam get achievement", [&] { return int(steam.GetAchievement(u"ACH_WIN")); }, 0},
        {"steam set achievement", [&] { return int(steam.SetAchievement(u"ACH_WIN")); }, 0},
        {"steam clear achievement", [&] { return int(steam.ClearAchievement(u"ACH_WIN")); }, 0},
        {"steam get stat", [&] { return steam.GetStat(u"kills"); }, -1},
        {"steam set stat", [&] { return int(steam.SetStat(u"kills", 3)); }, 0},
        {"steam reset", [&] { return int(steam.ResetAllStats(true)); }, 0},
        {"galaxy init", [&] { return int(galaxy.Init(u"client-id-123", u"very-secret")); }, 0},
        {"galaxy ready", [&] { return int(galaxy.IsReady(false)); }, 0},
        {"galaxy ready with stats", [&] { return int(galaxy.IsReady(true)); }, 0},
        {"galaxy overlay", [&] { return int(galaxy.ShowOverlayWebPage(u"https://example.org")); }, 0},
        {"galaxy set achievement", [&] { return int(galaxy.SetAchievement(u"ACH_WIN")); }, 0},
        {"galaxy clear achievement", [&] { return int(galaxy.ClearAchievement(u"ACH_WIN")); }, 0},
        {"galaxy get achievement", [&] { return int(galaxy.GetAchievement(u"ACH_WIN")); }, 0},
        {"galaxy set stat", [&] { return int(galaxy.SetStat(u"kills", 3)); }, 0},
        {"galaxy get stat", [&] { return galaxy.GetStat(u"kills"); }, -1},
        {"galaxy reset", [&] { return int(galaxy.ResetStats()); }, 0},
        {"galaxy error", [&] { return int(galaxy.CheckError()); }, 0},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which row
    // failed.
    for (const auto& test : cases)
        EXPECT_EQ(test.call(), test.expected) << test.name;

    // No result is checked for these three; they have to return normally and leave the log empty
    // for the last check.
    steam.DeleteCloudSavegame(u"Savegames/savegame01.dat");
    steam.RunFrame();
    galaxy.ProcessData();
    // A second sign-in is no different from the first: nothing was kept.
    EXPECT_FALSE(galaxy.Init(u"client-id-123", u"very-secret"));
    EXPECT_FALSE(steam.IsInitialized());
    EXPECT_FALSE(galaxy.IsInitialized());
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

} // namespace
