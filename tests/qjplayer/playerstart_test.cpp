// The player program started on a game in a real window (suite GL*: the launcher gives it the
// X11 driver and, without a display, a private Xvfb server): the sample game loads and opens its
// window, runs its frames until a quit, the log moves to the user's folder, and the start-up
// failures end with their lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include "baselib/composedfile.h"
#include "baselib/membuffer.h"
#include "baselib/memfile.h"
#include "baselib/wxstring.h"
#include "bindings/box2dSupport.h"
#include "platform/process.h"
#include "support/fallingbox.h"
#include "support/composedwriter.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "xdisplay.h"

namespace
{

struct TPlayerRun {
    int m_iExitCode = -2;
    std::string m_output;
    /// The processor time the player's process used in all, its threads' together (RunPlayerAndAct).
    double m_dProcessorSeconds = 0;
};

/// Runs the player with arguments in a private user folder; the window goes to the display the
/// launcher set up, the sounds to no device. The program is started through a link of its own, so
/// that its single-instance lock does not meet other tests' players.
std::vector<std::string> PlayerCommand(const TTempDir& dir, const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& variables = {}, bool windowed = true);

TPlayerRun RunPlayer(const TTempDir& dir, const std::vector<std::string>& arguments)
{
    const std::vector<std::string> argv = PlayerCommand(dir, arguments);
    TPlayerRun run;
    EXPECT_EQ(PlatformRunCapture(argv, run.m_output, 1 << 20, &run.m_iExitCode), ePlatformRunOk);
    return run;
}

/// The environment and argument vector of a player run in a private user folder; variables
/// ("NAME=value") override the environment's. Not windowed, the player starts full screen.
std::vector<std::string> PlayerCommand(const TTempDir& dir, const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& variables, bool windowed)
{
    const std::string program = dir / "qjplayer";
    if (!std::filesystem::exists(program))
        std::filesystem::create_symlink(QJ_PLAYER_PROGRAM, program);
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.push_back(program);
    if (windowed)
        argv.push_back("-w");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

/// Runs the player like RunPlayer, in folder when one is given; once its output holds the line,
/// quit is done to it (given the child's process id). A player still running 60 s after that, or
/// 180 s after its start without the line, is killed (SIGKILL: status 137), so that a quit it
/// loses or a start it never finishes fails the test instead of hanging it.
/// Without intro the run leaves the intro movie out. With intro the player has no sound device
/// at all.
TPlayerRun RunPlayerAndAct(const TTempDir& dir, const std::vector<std::string>& arguments,
                           const std::string& line, const std::function<void(pid_t)>& quit,
                           const std::string& folder = std::string(), bool intro = false,
                           const std::vector<std::string>& variables = {}, bool windowed = true)
{
    std::vector<std::string> withoutIntro = {"-nv"};
    withoutIntro.insert(withoutIntro.end(), arguments.begin(), arguments.end());
    // OpenAL's wave writer without a file cannot open.
    std::vector<std::string> noSoundDevice = {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=/dev/null"};
    noSoundDevice.insert(noSoundDevice.end(), variables.begin(), variables.end());
    const std::vector<std::string> command = intro ? PlayerCommand(dir, arguments, noSoundDevice, windowed)
                                                   : PlayerCommand(dir, withoutIntro, variables, windowed);
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    TPlayerRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    bool quitSent = false;
    bool killed = false;
    // A player that never prints the line is ended too.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    char buffer[4096];
    for (;;) {
        pollfd readable = {pipeEnds[0], POLLIN, 0};
        if (poll(&readable, 1, 500) == 0) {
            if (!killed && std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                killed = true;
            }
            continue;
        }
        const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        run.m_output.append(buffer, static_cast<size_t>(count));
        if (!quitSent && run.m_output.find(line) != std::string::npos) {
            quit(child);
            quitSent = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.m_iExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.m_dProcessorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_TRUE(quitSent) << "the player ended before it printed '" << line << "'";
    EXPECT_FALSE(killed) << "the player was killed: it still ran 60 s after the quit, or never printed the line";
    return run;
}

/// RunPlayerAndAct with a signal (SIGTERM or SIGINT, which SDL turns into a quit event for the
/// frame loop, as closing the window does, or a fatal one). Both quit signals start at their
/// default disposition, whatever this test program inherited (a background job of a
/// non-interactive shell has SIGINT ignored).
TPlayerRun RunPlayerAndQuit(const TTempDir& dir, const std::vector<std::string>& arguments,
                            const std::string& line, int signal = SIGTERM,
                            const std::string& folder = std::string(), bool intro = false,
                            const std::vector<std::string>& variables = {})
{
    return RunPlayerAndAct(
        dir, arguments, line, [signal](pid_t child) { kill(child, signal); }, folder, intro, variables);
}

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

/// The log the player moved into the sample game's user folder.
std::string SampleUserLog(const TTempDir& dir)
{
    return dir / "data/Gloamcrest Samples/The Lighthouse Moth/messages.log";
}

/// A folder "game" in dir with a copy of the sample game and the controller script beside it
/// (run at the game's set-up); the folder.
std::filesystem::path SampleGameWithController(const TTempDir& dir, const std::string& script)
{
    const std::filesystem::path game(QJ_SAMPLE_GAME);
    const std::filesystem::path folder = dir / "game";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(game, folder / game.filename());
    std::ofstream(folder / "controller.lua") << script;
    return folder;
}

} // namespace

TEST(GLPlayerStart, SampleGameLoadsAndOpensItsWindow)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const TPlayerRun run = RunPlayerAndQuit(dir, {QJ_SAMPLE_GAME}, "Time needed for loading game: ");
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    const std::string log = ReadText(SampleUserLog(dir));
    EXPECT_TRUE(Has(log, "Engine Version: 5.0.1 (Build 1189 from Build date: Jun 24 2017)")) << log;
    EXPECT_TRUE(Has(log, "Time needed for preloading game: ")) << log;
    EXPECT_TRUE(Has(log, "Time needed for loading game: ")) << log;
    EXPECT_TRUE(Has(log, "Initializing graphics interface. Surface size: 640x360, render size: 640x360")) << log;
    EXPECT_TRUE(Has(log, "Scripts loaded. Needed time: ")) << log;
    // The set-up script reads objects through the table globals and the object binding.
    EXPECT_TRUE(Has(log, "binding\t470\tKeeper (0,1)\tLighthouse")) << log;
    // The same script calls script commands: an object by its id, the time, a command without result.
    EXPECT_TRUE(Has(log, "commands\tLighthouse\ttrue\t0")) << log;
    // The physics script's box lands where the same calls made here put it.
    const TFallingBox direct;
    const std::string physics = "physics\t" + LuaNumberText(direct.box->GetPosition().x) + "\t" +
                                LuaNumberText(direct.box->GetPosition().y);
    EXPECT_TRUE(Has(log, physics)) << physics << "\n" << log;
    // The box hanging by its rope stays within the rope's length (and the solver's tolerance).
    const size_t rope = log.find("rope\t");
    ASSERT_NE(rope, std::string::npos) << log;
    char* end = nullptr;
    const double distance = std::strtod(log.c_str() + rope + 5, &end);
    EXPECT_GT(distance, 1.9) << log.substr(rope, 60);
    EXPECT_LE(distance, 2.01) << log.substr(rope, 60);
    EXPECT_EQ(std::string(end, 4), "\t10\n") << log.substr(rope, 60);
    EXPECT_FALSE(Has(log, "Init failed")) << log;
    // Members are named by their names in the container, never by the engine's member form.
    EXPECT_TRUE(Has(log, "of font file 'fonts\\speech.ttf' is no width")) << log;
    EXPECT_FALSE(Has(log, "#z#-01#")) << log;
    // Each picture is a member of the packed game, read through its virtual path.
    for (const char* line : {"could not be opened", "Could not open file", "Could not find container"})
        EXPECT_FALSE(Has(log, line)) << line << "\n" << log;
    // The quit ended the frame loop through the shutdown that stores the volumes.
    const std::string config = ReadText(dir / "data/Gloamcrest Samples/The Lighthouse Moth/config.ini");
    EXPECT_TRUE(Has(config, "GlobalVolume = 100")) << config;
}

TEST(GLPlayerStart, TextHandlerOfTheSetUpScriptGetsTheKeepersFirstLine)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    // The handler registered by the set-up script is called with the text object through the
    // engine's object hook. The first line comes after the intro, which ends by its pictures
    // although no sound device plays its sound.
    const TPlayerRun run = RunPlayerAndQuit(dir, {QJ_SAMPLE_GAME}, "text started\tWake up", SIGTERM, std::string(), true);
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    const std::string log = ReadText(SampleUserLog(dir));
    EXPECT_TRUE(Has(run.m_output, "No audio device could be opened: the game plays without sound."))
        << run.m_output;
    EXPECT_TRUE(Has(log, "Movie sound cannot be played: the movie goes on without it")) << log;
    EXPECT_TRUE(Has(log, "text started\tWake up")) << log;
    EXPECT_FALSE(Has(log, "Failed to execute hook function")) << log;
}

TEST(GLPlayerStart, InterruptAndTerminateEndThePlayerAsClosingTheWindowDoes)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        TTempDir dir;
        const std::string config = dir / "data/Gloamcrest Samples/The Lighthouse Moth/config.ini";
        std::filesystem::create_directories(std::filesystem::path(config).parent_path());
        std::ofstream(config) << "MusicVolume = 40\n";
        const TPlayerRun run = RunPlayerAndQuit(dir, {QJ_SAMPLE_GAME}, "Time needed for loading game: ", signal);
        EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
        const std::string written = ReadText(config);
        EXPECT_TRUE(Has(written, "MusicVolume = 40")) << written;
        EXPECT_TRUE(Has(written, "GlobalVolume = 100")) << "the shutdown wrote the volumes\n" << written;
    }
}

namespace
{

/// Starts the player's command in the background, its output into the file outputPath and both
/// quit signals at their default; the child's id.
pid_t StartPlayerWritingTo(const std::vector<std::string>& command, const std::string& outputPath)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(output, 1);
        dup2(output, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

/// True once the process waits in the open of a FIFO (its log): the kernel says so by the wait's
/// name or, where it names none, by the open call (257, openat) that lasts. False after a minute.
bool WaitsInAFifosOpen(pid_t process)
{
    const std::string proc = "/proc/" + std::to_string(process) + "/";
    for (int tries = 0, lasting = 0; tries < 3000; ++tries) {
        const std::string syscall = ReadText(proc + "syscall");
        lasting = syscall.rfind("257 ", 0) == 0 ? lasting + 1 : 0;
        if (ReadText(proc + "wchan") == "wait_for_partner" || lasting >= 25)
            return true;
        usleep(20000);
    }
    return false;
}

/// Waits up to bound for the child's end; its exit status (128 + the signal for one that
/// killed it), -1 when it still runs (it is then killed).
int WaitForEndWithin(pid_t child, std::chrono::seconds bound)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool ended = false;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           std::chrono::steady_clock::now() < deadline)
        usleep(20000);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// SIGTERM in the start's first moments, before the window system is even asked (here while the
// log, a FIFO given with -lf, waits for its reader, who comes at once), ends the run as a later
// one does: status 0 and the volumes written, not the signal's default end with nothing said.
TEST(GLPlayerStart, TerminateInTheStartsFirstMomentsEndsTheRunAsALaterOneDoes)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::string fifo = dir / "log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string outputPath = dir / "output.txt";
    const pid_t child =
        StartPlayerWritingTo(PlayerCommand(dir, {"-nv", "-lf", fifo, QJ_SAMPLE_GAME}), outputPath);
    ASSERT_GT(child, 0);
    const bool waiting = WaitsInAFifosOpen(child);
    if (!waiting)
        kill(child, SIGKILL);
    ASSERT_TRUE(waiting) << ReadText(outputPath);
    kill(child, SIGTERM);
    // The reader lets the log's open go on; what the log gets is read away until the end.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           std::chrono::steady_clock::now() < deadline) {
        char buffer[4096];
        while (read(reader, buffer, sizeof buffer) > 0) {
        }
        usleep(20000);
    }
    close(reader);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const std::string output = ReadText(outputPath);
    ASSERT_TRUE(ended) << output;
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_EQ(exitCode, 0) << output;
    const std::string config = ReadText(dir / "data/Gloamcrest Samples/The Lighthouse Moth/config.ini");
    EXPECT_TRUE(Has(config, "GlobalVolume = 100")) << "the shutdown wrote the volumes\n" << output;
}

// SIGTERM or Ctrl+C while the start waits on something outside that never comes (its log, a FIFO
// nobody opens for reading; a display that takes the connection and never answers) ends it within
// a short bound, with status 0 and a line that names what it waited on.
TEST(GLPlayerStart, AQuitSignalEndsAStartWaitingOnItsLogOrItsDisplaySoon)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TSilentDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no free display number";
    for (const bool onDisplay : {false, true}) {
        for (const int signal : {SIGTERM, SIGINT}) {
            const std::string awaited = onDisplay ? "the display" : "its log file";
            SCOPED_TRACE(awaited + ", signal " + std::to_string(signal));
            TTempDir dir;
            const std::string fifo = dir / "log.fifo";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            const std::vector<std::string> command =
                onDisplay ? PlayerCommand(dir, {"-nv", QJ_SAMPLE_GAME}, {"DISPLAY=" + silent.Name()})
                          : PlayerCommand(dir, {"-nv", "-lf", fifo, QJ_SAMPLE_GAME});
            const std::string outputPath = dir / "output.txt";
            const int askedBefore = silent.Asked();
            const pid_t child = StartPlayerWritingTo(command, outputPath);
            ASSERT_GT(child, 0);
            bool waiting = false;
            if (onDisplay) {
                for (int tries = 0; tries < 3000 && !waiting; ++tries)
                    if (!(waiting = silent.Asked() > askedBefore))
                        usleep(20000);
            } else {
                waiting = WaitsInAFifosOpen(child);
            }
            if (!waiting)
                kill(child, SIGKILL);
            ASSERT_TRUE(waiting) << ReadText(outputPath);
            kill(child, signal);
            const auto signalled = std::chrono::steady_clock::now();
            const int exitCode = WaitForEndWithin(child, std::chrono::seconds(10));
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
            const std::string output = ReadText(outputPath);
            EXPECT_EQ(exitCode, 0) << "-1: still running 10 s after the signal\n" << output;
            EXPECT_LT(seconds, 3.0) << output;
            EXPECT_TRUE(Has(output, "Signal " + std::to_string(signal) + " came while the start waited on " +
                                        awaited + ": the player ends.\n"))
                << output;
        }
    }
}

TEST(GLPlayerStart, RelativeGameFileInTheGamesFolderLoadsAndTheLogShowsNativePaths)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::filesystem::path game(QJ_SAMPLE_GAME);
    const TPlayerRun run = RunPlayerAndQuit(dir, {game.filename().string()}, "Time needed for loading game: ",
                                            SIGTERM, game.parent_path().string());
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    const std::string log = ReadText(SampleUserLog(dir));
    EXPECT_TRUE(Has(log, "Time needed for loading game: ")) << log;
    EXPECT_FALSE(Has(log, "Init failed")) << log;
    // Every folder of this machine the log names is written natively: no backslashes between its
    // names, no doubled separators.
    for (const std::filesystem::path& folder : {dir.Path(), game.parent_path()}) {
        std::string engineForm = folder.relative_path().string();
        std::replace(engineForm.begin(), engineForm.end(), '/', '\\');
        EXPECT_FALSE(Has(log, engineForm)) << engineForm << "\n" << log;
    }
    EXPECT_TRUE(Has(log, "No config.ini in " + (dir / "data/Gloamcrest Samples/The Lighthouse Moth/config.ini")))
        << log;
    EXPECT_FALSE(Has(log, "//")) << log;
    EXPECT_FALSE(Has(log, "\\\\")) << log;
    EXPECT_FALSE(Has(log, "/\\")) << log;
    EXPECT_FALSE(Has(log, "\\/")) << log;
}

TEST(GLPlayerStart, ControllerScriptBesideTheGameReadsThePhysicsVersionAndRunsHelloWorld)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::filesystem::path game(QJ_SAMPLE_GAME);
    // The script also runs the hello-world scene through the module and prints where its box ends.
    const std::filesystem::path folder = SampleGameWithController(
        dir,
        "local w = b2.World(b2.Vec2(0, -10))\n"
        "local g = b2.BodyDef() g.position:Set(0, -10)\n"
        "local ground = b2.PolygonShape() ground:SetAsBox(50, 10) w:CreateBody(g):CreateFixture(ground, 0)\n"
        "local d = b2.BodyDef() d.type = b2.b2_dynamicBody d.position:Set(0, 4)\n"
        "local body = w:CreateBody(d)\n"
        "local box = b2.PolygonShape() box:SetAsBox(1, 1) body:CreateFixture(box, 1):SetFriction(0.3)\n"
        "for i = 1, 60 do w:Step(1 / 60, 6, 2) end\n"
        "local p = body:GetPosition() print('helloworld', p.x, p.y)\n"
        "local v = b2.b2_version\nprint('b2_version', v.major, v.minor, v.revision)\n");
    const TPlayerRun run =
        RunPlayerAndQuit(dir, {game.filename().string()}, "b2_version\t", SIGTERM, folder.string());
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    const std::string log = ReadText(SampleUserLog(dir));
    // The version as the module presents the installed library.
    qjb2::PrepareLibrary();
    const std::string line = "b2_version\t" + std::to_string(b2_version.major) + "\t" +
                             std::to_string(b2_version.minor) + "\t" + std::to_string(b2_version.revision);
    EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
    TFallingBox scene(0);
    b2World& world = scene.world;
    b2Body* body = scene.box;
    for (int i = 0; i < 60; ++i)
        world.Step(1.0f / 60.0f, 6, 2);
    const std::string hello =
        "helloworld\t" + LuaNumberText(body->GetPosition().x) + "\t" + LuaNumberText(body->GetPosition().y) + "\n";
    EXPECT_TRUE(Has(log, hello)) << hello << log;
}

namespace
{

/// The mask of a "Sig...:" line of a process's status (as /proc/<pid>/status gives it).
uint64_t SignalMask(const std::string& status, const std::string& field)
{
    const size_t at = status.find(field + ":");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

bool HasSignal(uint64_t mask, int signal)
{
    return (mask >> (signal - 1)) & 1u;
}

} // namespace

// The player hears of a closed connection as a write's error (it catches SIGPIPE), but the
// programs its scripts start, through io.popen and os.execute, begin with SIGPIPE at its
// default, as a pipeline such as "yes | head -n 1" needs to end.
TEST(GLPlayerStart, ProgramsAScriptStartsBeginWithTheBrokenPipeSignalAtItsDefault)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::filesystem::path game(QJ_SAMPLE_GAME);
    const std::filesystem::path folder = SampleGameWithController(
        dir, "local p = io.popen('cat /proc/self/status') local s = p:read('*a') p:close()\n"
             "print('popen child ' .. s:match('SigIgn:%s*(%x+)'))\n"
             "os.execute('cat /proc/self/status > executed.txt')\n"
             "print('children asked')\n");
    std::string playerStatus;
    const TPlayerRun run = RunPlayerAndAct(
        dir, {game.filename().string()}, "children asked",
        [&](pid_t child) {
            playerStatus = ReadText("/proc/" + std::to_string(child) + "/status");
            kill(child, SIGTERM);
        },
        folder.string());
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    EXPECT_TRUE(HasSignal(SignalMask(playerStatus, "SigCgt"), SIGPIPE)) << playerStatus;
    EXPECT_FALSE(HasSignal(SignalMask(playerStatus, "SigIgn"), SIGPIPE)) << playerStatus;
    const size_t popen = run.m_output.find("popen child ");
    ASSERT_NE(popen, std::string::npos) << run.m_output;
    EXPECT_FALSE(HasSignal(std::stoull(run.m_output.substr(popen + 12), nullptr, 16), SIGPIPE))
        << run.m_output;
    const std::string executed = ReadText(folder / "executed.txt");
    ASSERT_TRUE(Has(executed, "SigIgn:")) << run.m_output;
    EXPECT_FALSE(HasSignal(SignalMask(executed, "SigIgn"), SIGPIPE)) << executed;
}

TEST(GLPlayerStart, LogFileOptionKeepsTheLogWhereItWasOpened)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::string logPath = dir / "kept.log";
    const TPlayerRun run = RunPlayerAndQuit(dir, {"-lf", logPath, QJ_SAMPLE_GAME}, "Time needed for loading game: ");
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    const std::string log = ReadText(logPath);
    EXPECT_TRUE(Has(log, "Engine Version: ")) << log;
    EXPECT_TRUE(Has(log, "Time needed for loading game: ")) << log;
    EXPECT_FALSE(std::filesystem::exists(SampleUserLog(dir))) << "the log was not moved";
}

namespace
{

/// The text of the start failure's box as a headless run logs it, up to its log file's line.
std::string StartFailureBox(const std::vector<std::string>& reasons, const std::string& logPath)
{
    std::string box = "Message box 'Init failed': Init failed, could not load game.\n";
    for (const std::string& reason : reasons)
        box += reason + "\n";
    return box + "For more info view " + logPath + ".";
}

} // namespace

TEST(GLPlayerStart, FailedStartsEndWithTheirLinesAndTheBoxNamesTheCause)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::string emptyGame = dir / "empty.kro";
    std::ofstream(emptyGame) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<GloamcrestAdventure projectType=\"0\" revision=\"1\" version=\"184\">\n"
                                "<Game GameGameName=\"Empty\" GameCompanyName=\"Tests\">\n"
                                "<GameWindowResolution x=\"320\" y=\"200\"/>\n</Game>\n</GloamcrestAdventure>\n";
    const std::string cutGame = dir / "cut.zor";
    std::filesystem::copy_file(QJ_SAMPLE_GAME, cutGame);
    std::filesystem::resize_file(cutGame, 100);
    const std::string cutFault =
        "Failed to initialize the composed file '" + cutGame +
        "'. The file is shorter than its header says: 100 bytes, but the directory of its ";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
        std::vector<std::string> box; ///< the reasons the box names
    };
    const Case cases[] = {
        {"Direct3D 9 fails like Windows without its library",
         {"-dev", "dx9", QJ_SAMPLE_GAME},
         {"Using DX9 Subsystem", "No D3D9 module found - aborting!",
          "problem with initialization of graphics interface (the lines above say why).",
          "Unable to open screen surface."},
         {"No D3D9 module found - aborting!", "Unable to open screen surface."}},
        {"a game without characters fails its set-up",
         {emptyGame},
         {"There must be at least one character for a valid game.", "Failed to initialize game."},
         {"There must be at least one character for a valid game.", "Failed to initialize game."}},
        {"a game file cut to 100 bytes names the real fault", {cutGame}, {cutFault}, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string logPath = dir / ("start" + std::to_string(index++) + ".log");
        std::vector<std::string> arguments = {"-lf", logPath};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const TPlayerRun run = RunPlayer(dir, arguments);
        EXPECT_EQ(run.m_iExitCode, 255) << c.what;
        const std::string log = ReadText(logPath);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(log, line)) << c.what << ": " << line << "\n" << log;
        EXPECT_TRUE(Has(log, "Init failed, could not load game")) << c.what;
        EXPECT_FALSE(Has(log, "Should be ZOR3")) << c.what;
        // SDL's error text only where SDL failed just then.
        EXPECT_FALSE(Has(log, "udev")) << c.what << "\n" << log;
        if (!c.box.empty())
            EXPECT_TRUE(Has(run.m_output, StartFailureBox(c.box, logPath))) << c.what << "\n" << run.m_output;
    }
    const std::string cutLog = ReadText(dir / "start2.log");
    EXPECT_TRUE(Has(cutLog, "Message box 'Init failed': Init failed, could not load game.\n" + cutFault))
        << cutLog;
    EXPECT_TRUE(Has(cutLog, "Loading game from file '" + cutGame + "' failed!\nFor more info view " +
                                (dir / "start2.log") + "."))
        << cutLog;
}

TEST(GLPlayerStart, OddCommandLinesGetOneClearLineEach)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    const std::string sample = QJ_SAMPLE_GAME;
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {{"-l=Deutsch", "-r=400x250", "-x", "-sc", "Nowhere", "-s", sample},
         {"Language: Deutsch", "Surface size: 400x250",
          "Unknown command line option '-x': it is ignored (qjplayer --help lists the options).",
          "The start scene 'Nowhere' is not a scene of the game: the game goes on where it starts.",
          "The command line option '-s' needs a number, and '" + sample +
              "' is not one: the option is ignored and '" + sample + "' is read as an argument of its own."},
         {"Invalid value for command line parameter", "Surface size: 640x360"}},
        {{"-l", "Klingon", "-r", "abc", sample},
         {"The language 'Klingon' is not one of the game's (English, Deutsch): the game plays in English.",
          "Invalid value for command line parameter 'resolution'. 'abc' is not Desktop, Game, Auto or "
          "<width>x<height>: it stays Auto.",
          "Language: English"},
         {"can only be used in fullscreen mode"}},
        {{"-r", "0x0", sample},
         {"The window size 0x0 is below the game's smallest sensible size 320x180: the window is 320x180.",
          "Surface size: 320x180"},
         {}},
    };
    // A screen larger than the window sizes asked for, which it would bound otherwise.
    TPrivateDisplay display(1280, 800);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        TTempDir dir;
        const TPlayerRun run = RunPlayerAndQuit(dir, c.arguments, "Time needed for loading game: ", SIGTERM,
                                                std::string(), false, {"DISPLAY=" + display.Name()});
        EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(run.m_output, line)) << line << "\n" << run.m_output;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(Has(run.m_output, line)) << line << "\n" << run.m_output;
    }
}

TEST(PlayerStartRefusals, HelpPrintsTheOptionsAndEndsWithZeroTouchingNoFile)
{
    for (const char* help : {"--help", "-h"}) {
        TTempDir dir;
        const TPlayerRun run = RunPlayer(dir, {help, QJ_SAMPLE_GAME});
        EXPECT_EQ(run.m_iExitCode, 0) << help << "\n" << run.m_output;
        EXPECT_TRUE(Has(run.m_output, "Usage: qjplayer [options] [game file]\n")) << run.m_output;
        EXPECT_TRUE(Has(run.m_output, "\n  -deb <host>:<port> ")) << run.m_output;
        EXPECT_TRUE(Has(run.m_output, "\n  -h, --help ")) << run.m_output;
        EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "no log was opened";
    }
}

TEST(PlayerStartRefusals, AFolderOrAMissingFileAsTheGameIsNamedWithTheReason)
{
    TTempDir dir;
    const std::string folder = dir / "games";
    std::filesystem::create_directories(folder);
    struct Case {
        std::string game;
        std::string reason;
    };
    const Case cases[] = {
        {folder, "The game file '" + folder + "' is a folder, not a game file."},
        {dir / "missing.zor",
         "The game file '" + (dir / "missing.zor") + "' cannot be opened: No such file or directory."},
    };
    for (const Case& c : cases) {
        const TPlayerRun run = RunPlayer(dir, {c.game});
        EXPECT_EQ(run.m_iExitCode, 255) << run.m_output;
        const std::string log = dir / "data/GloamcrestStudio/messages.log";
        EXPECT_TRUE(Has(run.m_output,
                        StartFailureBox({c.reason, "Loading game from file '" + c.game + "' failed!"}, log)))
            << run.m_output;
        EXPECT_FALSE(Has(run.m_output, "There is no game file or the game file is corrupted"))
            << run.m_output;
    }
}

TEST(PlayerStartRefusals, AnUnwritableDataFolderIsSaidOnceNativelyAndAnUnopenableLogFileOnStandardError)
{
    TTempDir dir;
    // Nothing can be made below a file, whoever runs the test.
    const std::string blocker = dir / "blocker";
    std::ofstream(blocker) << "x";
    const std::string missing = dir / "missing.zor";
    {
        std::vector<std::string> argv = PlayerCommand(dir, {missing}, {"XDG_DATA_HOME=" + blocker});
        TPlayerRun run;
        ASSERT_EQ(PlatformRunCapture(argv, run.m_output, 1 << 20, &run.m_iExitCode), ePlatformRunOk);
        EXPECT_EQ(run.m_iExitCode, 255) << run.m_output;
        const std::string line =
            "The user folder " + blocker + "/GloamcrestStudio/ cannot be made (" + blocker +
            ": a file, not a folder, is there): the log file, settings and savegames are not written there.";
        EXPECT_TRUE(Has(run.m_output, line)) << run.m_output;
        EXPECT_EQ(run.m_output.find("The user folder "), run.m_output.rfind("The user folder "))
            << run.m_output;
        EXPECT_FALSE(Has(run.m_output, "Error creating directory")) << run.m_output;
        EXPECT_FALSE(Has(run.m_output, "\\")) << "native paths\n" << run.m_output;
    }
    {
        const TPlayerRun run = RunPlayer(dir, {"-lf", "/nonexistent/dir/x.log", missing});
        EXPECT_EQ(run.m_iExitCode, 255) << run.m_output;
        const std::string usual = dir / "data/GloamcrestStudio/messages.log";
        EXPECT_TRUE(Has(run.m_output,
                        "The log file '/nonexistent/dir/x.log' given with -lf cannot be opened: No such "
                        "file or directory. The log goes where it goes without -lf (now '" +
                            usual + "').\n"))
            << run.m_output;
        const std::string log = ReadText(usual);
        EXPECT_TRUE(Has(log, "The game file '" + missing + "' cannot be opened")) << log;
    }
}

namespace
{

/// The sample game's user folder in a run's private folders.
std::string SampleUserFolder(const TTempDir& dir)
{
    return dir / "data/Gloamcrest Samples/The Lighthouse Moth";
}

/// Writes a savegame container of a few members at the start-up savegame's place and cuts it to
/// 3,000 bytes, as a copy broken off would leave it.
void WriteCutStartupSavegame(const TTempDir& dir)
{
    const std::string folder = SampleUserFolder(dir) + "/Savegames";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/savegame00.dat";
    std::vector<TMemoryBuffer> buffers(3);
    std::vector<TTestMember> members;
    for (size_t i = 0; i < buffers.size(); ++i) {
        std::vector<uint8_t> bytes(4000);
        for (size_t j = 0; j < bytes.size(); ++j)
            bytes[j] = uint8_t(j * 7 + i);
        buffers[i].Reset(uint32_t(bytes.size()));
        buffers[i].Append(bytes.data(), uint32_t(bytes.size()));
        members.push_back({FromUTF8("member" + std::to_string(i)), &buffers[i], 0});
    }
    std::vector<TComposedEntry> entries;
    ASSERT_TRUE(WriteTestContainer(FromUTF8(path), FromUTF8(QJ_SAMPLE_SAVEGAME_PASSWORD), members, entries));
    std::filesystem::resize_file(path, 3000);
}

/// The folders of this machine that a log may name, in the engine's form (backslashes).
std::vector<std::string> EngineForms(const std::vector<std::filesystem::path>& folders)
{
    std::vector<std::string> forms;
    for (const std::filesystem::path& folder : folders) {
        std::string engineForm = folder.relative_path().string();
        std::replace(engineForm.begin(), engineForm.end(), '/', '\\');
        forms.push_back(engineForm);
    }
    return forms;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

TEST(PlayerStartRefusals, TheLogOptionDestroysNoFileThatIsNotALogAndLeavesTheUsualLogAlone)
{
    TTempDir dir;
    const std::string usual = dir / "data/GloamcrestStudio/messages.log";
    const std::string game = dir / "lfgame.zor";
    std::filesystem::copy_file(QJ_SAMPLE_GAME, game);
    const std::string notes = dir / "notes.zor";
    std::ofstream(notes) << "my notes\n";
    const std::string oldLog = dir / "old.log";
    const std::string missing = dir / "missing.zor";
    const std::string notUsed = "' given with -lf is not used: ";
    const std::string fallback = ". The log goes where it goes without -lf (now '" + usual + "').\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string kept;   ///< a file that must keep its bytes; empty: none
        std::string line;   ///< on standard error
        std::string logged; ///< the path whose log holds the run's lines
    };
    const Case cases[] = {
        {"the game file typed after -lf",
         {"-lf", game},
         game,
         "The log file '" + game + notUsed +
             "the file is there and is not a log the player wrote (its first line has no time stamp)" +
             fallback,
         usual},
        {"the game file given twice",
         {"-lf", notes, notes},
         notes,
         "The log file '" + notes + notUsed + "it is the game file" + fallback,
         usual},
        {"a previous log is written anew", {"-lf", oldLog, missing}, std::string(), std::string(), oldLog},
        {"a log that cannot be written",
         {"-lf", "/dev/full", missing},
         std::string(),
         "The log file '/dev/full' cannot be written: No space left on device. Its lines go to standard "
         "output "
         "only.\n",
         std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(dir / "data/GloamcrestStudio");
        std::ofstream(usual) << "9:00:00.000: the previous run's line\n";
        std::ofstream(oldLog) << "9:05:07.123: an old line\n";
        const std::vector<uint8_t> before = c.kept.empty() ? std::vector<uint8_t>() : ReadFileBytes(c.kept);
        const TPlayerRun run = RunPlayer(dir, c.arguments);
        EXPECT_EQ(run.m_iExitCode, 255) << run.m_output;
        if (!c.kept.empty())
            EXPECT_TRUE(ReadFileBytes(c.kept) == before) << c.kept << " changed";
        if (!c.line.empty()) {
            EXPECT_TRUE(Has(run.m_output, c.line)) << run.m_output;
            EXPECT_EQ(CountOf(run.m_output, c.line), 1u) << run.m_output;
        }
        const std::string usualLog = ReadText(usual);
        if (c.logged == usual) {
            EXPECT_TRUE(Has(usualLog, "Init failed, could not load game")) << usualLog;
        } else {
            EXPECT_EQ(usualLog, "9:00:00.000: the previous run's line\n") << "the usual log was touched";
        }
        if (c.logged == oldLog) {
            const std::string log = ReadText(oldLog);
            EXPECT_TRUE(Has(log, "Init failed, could not load game")) << log;
            EXPECT_FALSE(Has(log, "an old line")) << log;
        }
    }
}

// An option whose value was forgotten: given last it is named with its value as the usage writes
// it; one that took the game file for its value is named so in the box, not "no game file" alone.
TEST(PlayerStartRefusals, AnOptionWithoutItsValueIsNamedInTheUsagesWords)
{
    const std::string sample = QJ_SAMPLE_GAME;
    struct Case {
        std::vector<std::string> arguments; ///< after -w
        std::string line;
        std::vector<std::string> box;
    };
    const std::string noGame =
        "No game file given: name one on the command line (qjplayer [options] <game file>).";
    const Case cases[] = {
        {{"-l"},
         "The command line option '-l' is missing its value (-l <language>): it is ignored.",
         {noGame, "Loading game from file '' failed!"}},
        {{"-r"},
         "The command line option '-r' is missing its value (-r game|auto|desktop|<width>x<height>): it is "
         "ignored.",
         {noGame, "Loading game from file '' failed!"}},
        {{"-l", sample},
         "",
         {"No game file given: the option -l is missing its value (-l <language>) and took the game file '" +
              sample + "' for it.",
          "Loading game from file '' failed!"}},
        {{"-r", sample},
         "Invalid value for command line parameter 'resolution'. '" + sample +
             "' is not Desktop, Game, Auto or <width>x<height>: it stays Auto.",
         {"No game file given: the option -r is missing its value (-r game|auto|desktop|<width>x<height>) "
          "and took the game file '" +
              sample + "' for it.",
          "Loading game from file '' failed!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        TTempDir dir;
        const TPlayerRun run = RunPlayer(dir, c.arguments);
        EXPECT_EQ(run.m_iExitCode, 255) << run.m_output;
        if (!c.line.empty())
            EXPECT_EQ(CountOf(run.m_output, c.line + "\n"), 1u) << run.m_output;
        const std::string log = dir / "data/GloamcrestStudio/messages.log";
        EXPECT_TRUE(Has(run.m_output, StartFailureBox(c.box, log))) << run.m_output;
    }
}

TEST(GLPlayerStart, QuitDuringTheIntroEndsThePlayer)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    // The quit comes while the intro starts (it is opened right after this line) and plays; a
    // player that only ended the movie plays on until the watchdog ends it.
    TTempDir dir;
    const TPlayerRun run = RunPlayerAndQuit(dir, {QJ_SAMPLE_GAME}, "Time needed for loading game: ", SIGTERM,
                                            std::string(), true);
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    const std::string config = ReadText(SampleUserFolder(dir) + "/config.ini");
    EXPECT_TRUE(Has(config, "GlobalVolume = 100")) << "the shutdown wrote the volumes\n" << config;
    // The game did not go on after the movie.
}

TEST(GLPlayerStart, FatalSignalWritesTheDumpInTheNativeLogFolderOrSaysWhyNot)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    struct Case {
        const char* what;
        bool dumpIsAFolder;
    };
    for (const Case& c : {Case{"the dump is written", false}, Case{"a folder stands in its place", true}}) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        const std::string dump = SampleUserFolder(dir) + "/qjplayer.dmp";
        if (c.dumpIsAFolder)
            std::filesystem::create_directories(dump);
        const TPlayerRun run = RunPlayerAndQuit(dir, {QJ_SAMPLE_GAME}, "Time needed for loading game: ", SIGSEGV);
        EXPECT_EQ(run.m_iExitCode, 128 + SIGSEGV) << run.m_output;
        EXPECT_TRUE(Has(run.m_output, "Fatal signal 11 (SEGV)")) << run.m_output;
        const std::string saved = "Abnormal program termination. Saved dump file to '" + dump + "'\n";
        if (!c.dumpIsAFolder) {
            EXPECT_TRUE(Has(run.m_output, saved)) << run.m_output;
            const std::string written = ReadText(dump);
            EXPECT_TRUE(Has(written, "Fatal signal 11 (SEGV)\nBacktrace:\n")) << written;
            EXPECT_TRUE(Has(written, saved)) << written;
        } else {
            EXPECT_FALSE(Has(run.m_output, "Saved dump file")) << run.m_output;
            EXPECT_TRUE(Has(run.m_output, "Abnormal program termination. Failed to create dump file '" + dump +
                                              "' (error " + std::to_string(EISDIR) + ": Is a directory)\n"))
                << run.m_output;
        }
        EXPECT_TRUE(Has(run.m_output, "Executable: Gloamcrest 5.0.1")) << run.m_output;
        // The open log got the same report.
        EXPECT_TRUE(Has(ReadText(SampleUserLog(dir)), "Fatal signal 11 (SEGV)"));
    }
}

// The GL driver can crash on a display connection that died under it (as the window is made):
// the crash is the display's loss. Stopped, the player gets the fatal signal only once its
// display server has gone.
// A fatal signal in the display's libraries once the display went away, or just before it ends (a
// server that ends closes its clients one by one, the player's own watch of it among the last):
// the display's loss, not a fault.
TEST(GLPlayerStart, AFatalSignalAfterTheDisplayWentAwayEndsAsTheLostDisplayDoes)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    for (const bool displayFirst : {true, false}) {
        SCOPED_TRACE(displayFirst ? "the display gone first" : "the display ending just after");
        TTempDir dir;
        TPrivateDisplay display(640, 480);
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        const TPlayerRun run = RunPlayerAndAct(dir, {QJ_SAMPLE_GAME}, "Time needed for loading game: ",
                                               [&display, displayFirst](pid_t child) {
                                                   if (displayFirst) {
                                                       kill(child, SIGSTOP);
                                                       display.TerminateAndWait();
                                                       kill(child, SIGSEGV);
                                                       kill(child, SIGCONT);
                                                   } else {
                                                       kill(child, SIGSEGV);
                                                       usleep(100000);
                                                       display.TerminateAndWait();
                                                   }
                                               },
                                               std::string(), false, {"DISPLAY=" + display.Name()});
        EXPECT_EQ(run.m_iExitCode, 1) << run.m_output;
        EXPECT_EQ(CountOf(run.m_output, "The connection to the display is lost: the player ends.\n"), 1u)
            << run.m_output;
        EXPECT_FALSE(Has(run.m_output, "Fatal signal")) << run.m_output;
        EXPECT_FALSE(std::filesystem::exists(SampleUserFolder(dir) + "/qjplayer.dmp"));
        const std::string log = ReadText(SampleUserLog(dir));
        EXPECT_EQ(CountOf(log, "The connection to the display is lost: the player ends.\n"), 1u) << log;
    }
}

// The display lost while SDL starts on it (the connection cut at the first request after its
// set-up): the player's own line says so, once, and the status is 1, as for a display lost later.
TEST(GLPlayerStart, ADisplayLostWhileSdlStartsOnItEndsWithThePlayersLine)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    TPrivateDisplay display(640, 480);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    TDisplayCutAfterSetUp cut(display.Name());
    ASSERT_FALSE(cut.Name().empty()) << "no free display number";
    TPlayerRun run;
    EXPECT_EQ(PlatformRunCapture(PlayerCommand(dir, {QJ_SAMPLE_GAME}, {"DISPLAY=" + cut.Name()}),
                                 run.m_output, 1 << 20, &run.m_iExitCode),
              ePlatformRunOk);
    EXPECT_GE(cut.Cut(), 1) << run.m_output;
    EXPECT_EQ(run.m_iExitCode, 1) << run.m_output;
    EXPECT_EQ(CountOf(run.m_output, "The connection to the display is lost: the player ends.\n"), 1u)
        << run.m_output;
    EXPECT_FALSE(Has(run.m_output, "XIO:")) << run.m_output;
}

// The display ends while the renderer starts, the start held where it never asks the display again
// (here its log, a FIFO, full from the GL subsystem's choice on, as a driver's wait or a lock would
// hold it): the player's line once and status 1 all the same, not a start that stays without a word.
TEST(GLPlayerStart, ADisplayLostWhileTheRendererStartsEndsWithThePlayersLineWhereverTheStartIsHeld)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    TPrivateDisplay display(640, 480);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string fifo = dir / "log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Both ends: the player's open does not wait, and the test can fill the pipe itself.
    const int log = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(log, 0);
    fcntl(log, F_SETPIPE_SZ, 4096);
    const std::string outputPath = dir / "output.txt";
    const pid_t child = StartPlayerWritingTo(
        PlayerCommand(dir, {"-nv", "-lf", fifo, QJ_SAMPLE_GAME}, {"DISPLAY=" + display.Name()}), outputPath);
    ASSERT_GT(child, 0);
    const std::string choice = "Using GL Subsystem as fallback\n";
    std::string logText;
    bool held = false;
    for (int tries = 0; tries < 6000 && !held; ++tries) {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(log, buffer, sizeof buffer)) > 0)
            logText.append(buffer, size_t(count));
        if (Has(logText, choice)) {
            const std::string filler(4096, '.');
            while (write(log, filler.data(), filler.size()) > 0) {
            }
            // Its next line is on standard output, and its write to the log waits.
            for (int waits = 0; waits < 6000 && !held; ++waits) {
                const std::string output = ReadText(outputPath);
                const size_t at = output.find(choice);
                held = at != std::string::npos && output.find('\n', at + choice.size()) != std::string::npos;
                if (!held)
                    usleep(20000);
            }
            break;
        }
        usleep(20000);
    }
    if (!held)
        kill(child, SIGKILL);
    ASSERT_TRUE(held) << ReadText(outputPath);
    display.TerminateAndWait();
    const auto ended = std::chrono::steady_clock::now();
    const int exitCode = WaitForEndWithin(child, std::chrono::seconds(20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
    close(log);
    const std::string output = ReadText(outputPath);
    EXPECT_EQ(exitCode, 1) << "-1: still running 20 s after the display ended\n" << output;
    EXPECT_LT(seconds, 10.0) << output;
    EXPECT_EQ(CountOf(output, "The connection to the display is lost: the player ends.\n"), 1u) << output;
}

// The start failure's box on a small screen, its cause a long line: the box fits the screen.
// The display then ends while the box shows: one line, status 1 at once, and no wait for audio
// threads that the box's own process never had.
TEST(GLPlayerStart, TheFailureBoxFitsTheScreenAndALostDisplayWhileItShowsEndsAtOnce)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::string cutGame = dir / "a-game-file-with-a-long-name-as-downloads-have.zor";
    std::filesystem::copy_file(QJ_SAMPLE_GAME, cutGame);
    std::filesystem::resize_file(cutGame, 100);
    constexpr int kScreenWidth = 800;
    TPrivateDisplay display(kScreenWidth, 600);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    int boxWidth = 0, boxHeight = 0;
    bool boxShown = false;
    std::chrono::steady_clock::time_point endedAt;
    const TPlayerRun run =
        RunPlayerAndAct(dir, {cutGame}, "Init failed, could not load game",
                        [&](pid_t) {
                            for (int tries = 0; tries < 400 && !boxShown; ++tries)
                                if (!(boxShown = WidestMappedWindow(boxWidth, boxHeight, display.Name())))
                                    usleep(50000);
                            display.TerminateAndWait();
                            endedAt = std::chrono::steady_clock::now();
                        },
                        std::string(), false, {"DISPLAY=" + display.Name(), "QJ_HEADLESS="});
    const double secondsToEnd =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - endedAt).count();
    ASSERT_TRUE(boxShown) << run.m_output;
    EXPECT_LE(boxWidth, kScreenWidth);
    EXPECT_EQ(run.m_iExitCode, 1) << run.m_output;
    EXPECT_LT(secondsToEnd, 1.0) << run.m_output;
    EXPECT_EQ(CountOf(run.m_output, "The connection to the display is lost: the player ends.\n"), 1u)
        << run.m_output;
    EXPECT_FALSE(Has(run.m_output, "still use the audio device")) << run.m_output;
}

TEST(GLPlayerStart, WindowDestroyedFromOutsideEndsThePlayerAsAQuit)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    int destroyed = 0;
    // The sound system's audio thread runs; the window goes as "xdotool windowclose" makes it go.
    const TPlayerRun run = RunPlayerAndAct(dir, {QJ_SAMPLE_GAME}, "Time needed for loading game: ",
                                           [&destroyed](pid_t child) {
                                               for (int tries = 0; tries < 50 && destroyed == 0; ++tries) {
                                                   destroyed = DestroyWindowsOfProcess(child);
                                                   if (destroyed == 0)
                                                       usleep(100000);
                                               }
                                           });
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    EXPECT_TRUE(Has(run.m_output, "The game window is gone (X error ")) << run.m_output;
    EXPECT_FALSE(Has(run.m_output, "Assertion")) << run.m_output;
    const std::string config = ReadText(SampleUserFolder(dir) + "/config.ini");
    EXPECT_TRUE(Has(config, "GlobalVolume = 100")) << "the shutdown wrote the volumes\n" << config;
}

TEST(GLPlayerStart, DamagedStartupSavegameStartsTheGameAndTheDetailedLogShowsNativePaths)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    WriteCutStartupSavegame(dir);
    const std::string refused = "The savegame given at the start cannot be loaded";
    const TPlayerRun run = RunPlayerAndQuit(dir, {"-ll", "Max", "-s", "3", QJ_SAMPLE_GAME}, "text started\tWake up");
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    const std::string log = ReadText(SampleUserLog(dir));
    EXPECT_EQ(CountOf(log, refused), 1u) << log;
    // The game started from its beginning: the keeper's first line.
    EXPECT_TRUE(Has(log, "text started\tWake up")) << log;
    // The output holds every line, also those written before the log moved to the user's folder.
    // The detailed lines name the project member by the container's native path, members of the
    // container by their own names.
    const std::string& lines = run.m_output;
    const std::string game = std::filesystem::path(QJ_SAMPLE_GAME).string();
    EXPECT_TRUE(Has(lines, "Loading file '" + game + "' from composed file")) << lines;
    EXPECT_TRUE(Has(lines, "Loading file 'gui\\cursor.png' from composed file")) << lines;
    EXPECT_FALSE(Has(lines, "#z#-01#")) << lines;
    EXPECT_TRUE(Has(lines, "Failed to initialize the composed file '" + SampleUserFolder(dir) +
                               "/Savegames/savegame00.dat'"))
        << lines;
    for (const std::string& engineForm :
         EngineForms({dir.Path(), std::filesystem::path(QJ_SAMPLE_GAME).parent_path()}))
        EXPECT_FALSE(Has(lines, engineForm)) << engineForm << "\n" << lines;
}

namespace
{

/// The white pixels (the cursor's arrow) in a square of the screen.
int WhitePixels(int x, int y, int size)
{
    const std::vector<uint8_t> pixels = ReadScreen(x, y, size, size);
    int count = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        count += pixels[i] > 240 && pixels[i + 1] > 240 && pixels[i + 2] > 240;
    return count;
}

} // namespace

TEST(GLPlayerStart, TheCursorStartsWhereThePointerIs)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(ScreenSize(screenWidth, screenHeight));
    ASSERT_GE(screenWidth, 320);
    ASSERT_GE(screenHeight, 180);
    // A window of half the game's size, centred on the screen (no window manager moves it); the
    // pointer rests inside it, right of and below its middle, before the player starts and
    // never moves. The intro takes the window's first events (the pointer's entry among them).
    const int pointerX = screenWidth / 2 + 70, pointerY = screenHeight / 2 + 30;
    ASSERT_TRUE(WarpScreenPointer(pointerX, pointerY));
    TTempDir dir;
    int atPointer = -1, atCorner = -1, windowX = 0, windowY = 0;
    const TPlayerRun run = RunPlayerAndAct(
        dir, {"-r", "320x180", QJ_SAMPLE_GAME}, "Time needed for loading game: ",
        [&](pid_t child) {
            // The cursor (a white arrow, its tip at the pointer, 10 pixels at this scale) shows
            // once the intro has ended; until then, or wherever it shows first, the squares are read.
            int width = 0, height = 0;
            for (int tries = 0; tries < 300; ++tries) {
                usleep(100000);
                if (!WindowOfProcess(child, windowX, windowY, width, height))
                    continue;
                atPointer = WhitePixels(pointerX, pointerY, 10);
                atCorner = WhitePixels(windowX, windowY, 10);
                if (atPointer >= 5 || atCorner >= 5)
                    break;
            }
            kill(child, SIGTERM);
        },
        std::string(), true);
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    EXPECT_GE(atPointer, 5) << "white pixels at the pointer; at the window's corner " << atCorner;
    EXPECT_LT(atCorner, 5) << "window at " << windowX << "," << windowY;
}

TEST(PlayerStartWithoutDisplay, SaysSoAndEndsWith255)
{
    struct Case {
        const char* display;
        std::string line;
    };
    const Case cases[] = {
        {"DISPLAY=", "No display to open the game window on"},
        // A display named where no server listens (":99" is not one the tests' Xvfb takes).
        {"DISPLAY=:99", "The display \":99\" (DISPLAY) could not be opened: "},
    };
    for (const Case& c : cases) {
        TTempDir dir;
        const std::string program = dir / "qjplayer";
        std::filesystem::create_symlink(QJ_PLAYER_PROGRAM, program);
        // Neither a display nor a driver the user chose. A player that plays unseen is ended after a
        // minute (status 124).
        std::vector<std::string> argv = PlayerEnvironment(dir);
        argv.insert(argv.begin() + 1, {"-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY"});
        argv.insert(argv.begin(), {"timeout", "60"});
        argv.insert(argv.end(), {c.display, program, "-w", "-nv", QJ_SAMPLE_GAME});
        TPlayerRun run;
        ASSERT_EQ(PlatformRunCapture(argv, run.m_output, 1 << 20, &run.m_iExitCode), ePlatformRunOk);
        EXPECT_EQ(run.m_iExitCode, 255) << run.m_output;
        EXPECT_TRUE(Has(run.m_output, c.line)) << run.m_output;
        EXPECT_FALSE(Has(run.m_output, "Initializing graphics interface")) << run.m_output;
    }
}

TEST(SampleGamePictures, PackedUnderTheNamesTheGameGives)
{
    struct Picture {
        const char* name;
        uint32_t width;
        uint32_t height;
    };
    const Picture pictures[] = {{"gui\\inventory.png", 640, 60},
                                {"gui\\cursor.png", 20, 20},
                                {"scenes\\lighthouse.png", 640, 360},
                                {"scenes\\cellar.png", 640, 360},
                                {"scenes\\menu.png", 640, 360},
                                {"objects\\door.png", 24, 34},
                                {"items\\lantern.png", 32, 40},
                                {"characters\\keeper\\stand.png", 24, 48},
                                {"characters\\keeper\\walk-right-1.png", 24, 48},
                                {"characters\\keeper\\walk-right-2.png", 24, 48},
                                {"characters\\keeper\\walk-left-1.png", 24, 48},
                                {"characters\\keeper\\walk-left-2.png", 24, 48},
                                {"characters\\moth\\flutter-1.png", 28, 26},
                                {"characters\\moth\\flutter-2.png", 28, 26},
                                {"objects\\key.png", 28, 12},
                                {"items\\key.png", 32, 40},
                                {"fonts\\letters.png", 176, 100},
                                {"fonts\\letters-lit.png", 176, 100}};
    const char* const sounds[] = {"speech\\en\\wake.ogg", "speech\\de\\wake.ogg", "music\\lighthouse.ogg",
                                  "music\\cellar.ogg",    "music\\menu.ogg",      "sounds\\door.ogg"};
    const char* const fonts[] = {"fonts\\speech.ttf"};
    const char* const models[] = {"characters\\moth\\moth.gltf"};
    const char* const movies[] = {"movies\\intro.webm"};
    // The sound an audio-bus description names, by its virtual path as JSON string contents.
    const char* const busSound = "'src':'sounds\\\\hum.ogg";
    TComposedFile container;
    ASSERT_TRUE(container.Init(FromUTF8(QJ_SAMPLE_GAME), FromUTF8(QJ_SAMPLE_GAME_PASSWORD), -1));
    // Each file once, the project last, which the player opens as the last member.
    const int32_t last = container.GetCount() - 1;
    ASSERT_EQ(last, int32_t(std::size(pictures) + std::size(sounds) + std::size(fonts) + std::size(models) +
                             std::size(movies) + 1));
    TMemoryFile projectMember;
    ASSERT_TRUE(container.LoadIntoMemory(projectMember, u"", last));
    const std::string project(reinterpret_cast<const char*>(projectMember.GetData()), size_t(projectMember.GetSize()));
    // The directory keeps no names: the packed project names each member by its virtual path
    // (in a path attribute or a path field).
    const auto load = [&](const std::string& name, TMemoryFile& memory) {
        const std::string named = (name.starts_with("'src'") ? name : "=\"" + name) + "#z#-01#";
        const size_t at = project.find(named);
        if (at == std::string::npos)
            return false;
        const int32_t index = std::stoi(project.substr(at + named.size(), 5));
        return index < last && container.LoadIntoMemory(memory, u"", index);
    };
    for (const char* movie : movies) {
        SCOPED_TRACE(movie);
        TMemoryFile memory;
        ASSERT_TRUE(load(movie, memory));
        ASSERT_GT(memory.GetSize(), 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetData()), 4), "\x1a\x45\xdf\xa3");
    }
    std::vector<const char*> allSounds(std::begin(sounds), std::end(sounds));
    allSounds.push_back(busSound);
    for (const char* sound : allSounds) {
        SCOPED_TRACE(sound);
        TMemoryFile memory;
        ASSERT_TRUE(load(sound, memory));
        ASSERT_GT(memory.GetSize(), 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetData()), 4), "OggS");
    }
    for (const char* font : fonts) {
        SCOPED_TRACE(font);
        TMemoryFile memory;
        ASSERT_TRUE(load(font, memory));
        ASSERT_GT(memory.GetSize(), 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetData()), 4),
                  std::string("\0\1\0\0", 4));
    }
    for (const char* model : models) {
        SCOPED_TRACE(model);
        TMemoryFile memory;
        ASSERT_TRUE(load(model, memory));
        const std::string text(reinterpret_cast<const char*>(memory.GetData()), size_t(memory.GetSize()));
        EXPECT_NE(text.find("\"asset\""), std::string::npos);
    }
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        TMemoryFile memory;
        ASSERT_TRUE(load(picture.name, memory));
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&png, memory.GetData(), size_t(memory.GetSize())));
        EXPECT_EQ(png.width, picture.width);
        EXPECT_EQ(png.height, picture.height);
        png_image_free(&png);
    }
}

namespace
{

/// How a quit reaches the player; the last two take its display away (a private Xvfb server
/// ended, or the player's connection cut by the server).
enum eQuitKind { eQuitSignal, eQuitClose, eQuitDestroy, eQuitDisplayEnd, eQuitConnectionCut };

/// Where the game is when the quit comes: the script beside the game (run at set-up) brings it
/// there and prints "cell ready", or the line of the start that the quit waits for.
struct TQuitContext {
    const char* what;
    const char* script;    ///< the controller script's main-loop step on its third frame, or null
    bool videos;           ///< the intro and movies play (the run has no sound device then)
    const char* line;      ///< the output line the quit waits for
    bool startupLoad;      ///< the run loads a (cut) savegame at the start
};

constexpr const char* kCellReady = "cell ready";

/// The controller script of a context: its step runs once, on the third frame of the main loop.
std::string QuitContextScript(const char* step)
{
    return std::string("local frames = 0\n"
                       "function quitCellStep()\n"
                       "  frames = frames + 1\n"
                       "  if frames ~= 3 then return end\n") +
           step + "\n  print('" + kCellReady + "')\nend\nregisterEventHandler('mainLoop', 'quitCellStep')\n";
}

struct TQuitCellResult {
    std::string what;
    TPlayerRun run;
    bool asked = false;
    double secondsToEnd = 0;
    /// The processor time the player used from the quit to its end, its threads' together: what
    /// it did for the quit, which a machine busy with other work stretches far less than the time.
    double processorSecondsToEnd = 0;
    std::string config;
    std::vector<std::string> leftInTemporary;
    bool brokenPipesCaught = false; ///< the running player caught SIGPIPE when the quit came
};

/// The processor time a running process has used so far, its threads' together; 0 when it cannot
/// be read.
double ProcessorSecondsOf(pid_t process)
{
    const std::string stat = ReadText("/proc/" + std::to_string(process) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    // After the name: the state is the third field, user and system time the 14th and 15th.
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            user = std::stoull(field);
        else if (number == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

/// True when the running process catches SIGPIPE (its status's caught-signal mask): a write to a
/// closed connection then returns its error instead of ending the process.
bool CatchesBrokenPipes(pid_t process)
{
    return HasSignal(SignalMask(ReadText("/proc/" + std::to_string(process) + "/status"), "SigCgt"), SIGPIPE);
}

/// One cell: the player in its own folders (temporary folder included) brought to the context and
/// quit there after delay milliseconds. Full screen, the player fills a private display of a
/// large screen's size. Held, the player is stopped (SIGSTOP) while the quit is done to it and goes on
/// only then, so that the quit meets it exactly where the line left it.
TQuitCellResult RunQuitCell(const TQuitContext& context, eQuitKind kind, int delayMs, bool fullScreen = false,
                            bool held = false)
{
    static const char* const kKindNames[] = {"SIGTERM", "the window manager's close", "the window destroyed",
                                             "the display ended", "the connection cut"};
    TQuitCellResult result;
    result.what = std::string(context.what) + ", " + kKindNames[kind] +
                  (delayMs > 0 ? " " + std::to_string(delayMs) + " ms after" : std::string());
    TTempDir dir;
    const std::filesystem::path game(QJ_SAMPLE_GAME);
    const std::filesystem::path folder = dir / "game";
    const std::filesystem::path temporary = dir / "tmp";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(temporary);
    // The instance lock's folder goes to the runtime folder, not among the temporary files.
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::copy_file(game, folder / game.filename());
    // A movie beside the game for the movie contexts: the intro's file, 1 s long.
    std::filesystem::copy_file(game.parent_path() / "pictures/movies/intro.webm", folder / "scene.webm");
    if (context.script)
        std::ofstream(folder / "controller.lua") << QuitContextScript(context.script);
    if (context.startupLoad)
        WriteCutStartupSavegame(dir);
    std::vector<std::string> variables = {"TMPDIR=" + temporary.string(),
                                          "XDG_RUNTIME_DIR=" + runtime.string()};
    std::unique_ptr<TPrivateDisplay> display;
    if (kind == eQuitDisplayEnd || kind == eQuitConnectionCut || fullScreen) {
        display = fullScreen ? std::make_unique<TPrivateDisplay>(2560, 1600)
                             : std::make_unique<TPrivateDisplay>(640, 480);
        EXPECT_FALSE(display->Name().empty()) << "Xvfb did not start";
        variables.push_back("DISPLAY=" + display->Name());
    }
    std::vector<std::string> arguments;
    if (context.startupLoad)
        arguments = {"-ll", "Max", "-s", "3"};
    // FFmpeg's description of the movie's file, which shows that it played, comes at the most
    // detailed log level only.
    else if (context.script && Has(context.script, "ActionPartCommand"))
        arguments = {"-ll", "Max"};
    arguments.push_back(game.filename().string());
    std::chrono::steady_clock::time_point askedAt;
    double processorAtAsk = 0;
    const TPlayerRun run = RunPlayerAndAct(
        dir, arguments, context.line,
        [&](pid_t child) {
            if (delayMs > 0)
                usleep(useconds_t(delayMs) * 1000);
            result.brokenPipesCaught = CatchesBrokenPipes(child);
            if (held)
                kill(child, SIGSTOP);
            askedAt = std::chrono::steady_clock::now();
            processorAtAsk = ProcessorSecondsOf(child);
            switch (kind) {
            case eQuitSignal:
                result.asked = kill(child, SIGTERM) == 0;
                break;
            case eQuitClose:
                for (int tries = 0; tries < 50 && !result.asked; ++tries)
                    if (!(result.asked = CloseWindowsOfProcess(child) == 1))
                        usleep(100000);
                break;
            case eQuitDestroy:
                for (int tries = 0; tries < 50 && !result.asked; ++tries)
                    if (!(result.asked = DestroyWindowsOfProcess(child, display ? display->Name() : "") == 1))
                        usleep(100000);
                break;
            case eQuitDisplayEnd:
                display->Terminate();
                result.asked = true;
                break;
            case eQuitConnectionCut:
                for (int tries = 0; tries < 50 && !result.asked; ++tries)
                    if (!(result.asked = KillClientOfProcess(child, display->Name()) == 1))
                        usleep(100000);
                break;
            }
            if (held)
                kill(child, SIGCONT);
        },
        folder.string(), context.videos, variables, !fullScreen);
    result.secondsToEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - askedAt).count();
    result.processorSecondsToEnd = run.m_dProcessorSeconds - processorAtAsk;
    result.run = run;
    result.config = ReadText(SampleUserFolder(dir) + "/config.ini");
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        result.leftInTemporary.push_back(entry.path().filename().string());
    return result;
}

/// RunQuitCell for a cell whose run must end within bound seconds of the quit. A quit handled late
/// (a frame drawn for nobody, a shutdown that waits) misses the bound on every run; a machine busy
/// with other tests may make a run or two slow: such a cell gets up to two more runs, and the
/// fastest counts.
/// The measure judged is the time to the end unless another is given.
TQuitCellResult RunQuitCellWithin(double bound, const TQuitContext& context, eQuitKind kind, int delayMs,
                                  bool fullScreen = false, bool held = false,
                                  double TQuitCellResult::*measure = &TQuitCellResult::secondsToEnd)
{
    TQuitCellResult result = RunQuitCell(context, kind, delayMs, fullScreen, held);
    for (int retry = 0; retry < 2 && result.*measure >= bound; ++retry) {
        TQuitCellResult again = RunQuitCell(context, kind, delayMs, fullScreen, held);
        if (again.*measure < result.*measure)
            result = std::move(again);
    }
    return result;
}

/// Every place the game can be when a quit comes, each with the quit of that kind: each run
/// ends within 5 s of the quit with status 0, has written config.ini and leaves nothing in its
/// temporary folder.
void CheckQuitInEveryContext(eQuitKind kind)
{
    const TQuitContext intro{"the intro", nullptr, true, "Time needed for loading game: ", false};
    const TQuitContext contexts[] = {
        intro,
        {"a full-screen movie",
         "local part = getObject('ActionParts[quit]')\n"
         "  part.ActionPartCommand = 66\n  part.ActionPartPath = 'scene.webm'\n"
         "  startAction(getObject('Actions[Quit]'))",
         true, kCellReady, false},
        {"a script movie playing", "cellMovie = graphics.movieOpen('scene.webm')", true, kCellReady, false},
        {"a script movie paused", "cellMovie = graphics.movieOpen('scene.webm') cellMovie:pause()", true, kCellReady,
         false},
        {"the menu", "startAction(getObject('Actions[Escape]'))", false, kCellReady, false},
        {"a dialog", "startAction(getObject('Actions[Talk to the moth]'))", false, kCellReady, false},
        {"the load of a start-up savegame", nullptr, false, "Failed to initialize the composed file", true},
    };
    std::vector<std::pair<TQuitContext, int>> cells;
    // The full-screen movie opens with the frame after its part: the quit waits a little for it.
    for (const TQuitContext& context : contexts)
        cells.emplace_back(context, context.script && Has(context.script, "ActionPartCommand") ? 300 : 0);
    // The window destroyed during the intro once hung the shutdown on the display server: a
    // second moment of the intro.
    if (kind == eQuitDestroy)
        cells.emplace_back(intro, 400);
    // One at a time: a player without the input focus would wait for it.
    for (const auto& [context, delayMs] : cells) {
        const TQuitCellResult result = RunQuitCellWithin(5.0, context, kind, delayMs);
        SCOPED_TRACE(result.what);
        EXPECT_TRUE(result.asked);
        EXPECT_EQ(result.run.m_iExitCode, 0) << result.run.m_output;
        EXPECT_LT(result.secondsToEnd, 5.0) << result.run.m_output;
        EXPECT_TRUE(Has(result.config, "GlobalVolume = 100")) << "the shutdown wrote the volumes\n" << result.config;
        EXPECT_TRUE(result.leftInTemporary.empty()) << result.leftInTemporary.front();
        if (kind == eQuitDestroy)
            EXPECT_TRUE(Has(result.run.m_output, "The game window is gone (X error ")) << result.run.m_output;
        if (context.script && Has(context.script, "ActionPartCommand"))
            EXPECT_TRUE(Has(result.run.m_output, "from 'scene.webm'")) << "the movie played\n" << result.run.m_output;
        EXPECT_FALSE(Has(result.run.m_output, "runtime error")) << result.run.m_output;
    }
}

} // namespace

// The quit in every place the game can be, by each way a quit comes: during the intro, a
// full-screen movie, a script movie playing or paused, the menu, a dialog and the load of a
// start-up savegame.
TEST(GLPlayerStart, TerminateInEveryContextEndsTheRunSoonAndCleanly)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    CheckQuitInEveryContext(eQuitSignal);
}

TEST(GLPlayerStart, TheWindowManagersCloseInEveryContextEndsTheRunSoonAndCleanly)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    CheckQuitInEveryContext(eQuitClose);
}

TEST(GLPlayerStart, TheWindowDestroyedInEveryContextEndsTheRunSoonAndCleanly)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    CheckQuitInEveryContext(eQuitDestroy);
}

namespace
{

/// The display taken away at moments of the intro, of the game playing and of the menu: each run
/// ends within 2 s with status 1 after the line that says why, and has written config.ini.
void CheckDisplayLossAtEveryMoment(eQuitKind kind)
{
    const TQuitContext intro{"the intro", nullptr, true, "Time needed for loading game: ", false};
    const std::pair<TQuitContext, int> cells[] = {
        {intro, 300},
        {intro, 900},
        {{"the game playing", "local playing = frames", false, kCellReady, false}, 0},
        {{"the game playing", "local playing = frames", false, kCellReady, false}, 700},
        {{"the menu", "startAction(getObject('Actions[Escape]'))", false, kCellReady, false}, 0},
    };
    for (const auto& [context, delayMs] : cells) {
        const TQuitCellResult result = RunQuitCellWithin(2.0, context, kind, delayMs);
        SCOPED_TRACE(result.what);
        EXPECT_TRUE(result.asked);
        EXPECT_EQ(result.run.m_iExitCode, 1) << result.run.m_output;
        EXPECT_LT(result.secondsToEnd, 2.0) << result.run.m_output;
        EXPECT_EQ(CountOf(result.run.m_output, "The connection to the display is lost: the player ends."), 1u)
            << result.run.m_output;
        EXPECT_TRUE(Has(result.config, "GlobalVolume = 100")) << "the volumes were written\n"
                                                              << result.config;
        // The connection's last write may meet the closed socket before any read sees the end:
        // the player then hears of it as an error, never as a signal that ends it unannounced.
        EXPECT_TRUE(result.brokenPipesCaught);
        EXPECT_FALSE(Has(result.run.m_output, "runtime error")) << result.run.m_output;
    }
}

} // namespace

namespace
{

/// The walk down into the cellar: the moth's model is loaded as the cellar starts, and its first
/// draw (its programs compiled, its picture copied and its mipmaps made, most of a second for a
/// software renderer) follows at once.
constexpr const char* kWalkIntoTheCellar = "startAction(getObject('Actions[Open door]'))";
constexpr const char* kMothLoaded = "Model \"characters\\moth\\moth.gltf\" loaded successfully.";

/// What a window-loss cell is judged against, measured in the same test: what "at once" costs
/// depends on the machine. The two runs: the player's shutdown alone (the window destroyed while
/// the player is held thirty frames into the cellar, the moth's first draw long done), and its
/// shutdown after the moth's first draw carried out (a quit by signal while it is held at the
/// model's load line, which lets the frame under way finish). A cell must end nearer the first than
/// the second: a draw carried out for nobody ends a cell as far as the second or beyond. The
/// processor time the player uses after the quit is compared, not the time to its end: a machine
/// busy with other tests stretches the time to the end several times over, and the player's own
/// work far less.
struct TWindowLossBound {
    double processorSeconds = 0;
    std::string what;
};

TWindowLossBound MeasureWindowLossBound(bool fullScreen)
{
    const std::string noteInTheCellar = std::string(kWalkIntoTheCellar) +
                                        "\n"
                                        "  cellarFrames = 0\n"
                                        "  function cellarStep()\n"
                                        "    if game.GameCurrentScene:getName() ~= 'Cellar' then return end\n"
                                        "    cellarFrames = cellarFrames + 1\n"
                                        "    if cellarFrames == 30 then print('moth drawn') end\n"
                                        "  end\n"
                                        "  registerEventHandler('mainLoop', 'cellarStep')";
    const TQuitContext drawn{"the moth drawn thirty frames ago", noteInTheCellar.c_str(), false, "moth drawn",
                             false};
    const TQuitContext firstDraw{"the moth's first draw", kWalkIntoTheCellar, false, kMothLoaded, false};
    // Each the fastest of three runs, as the cells are.
    constexpr double TQuitCellResult::*kWork = &TQuitCellResult::processorSecondsToEnd;
    const TQuitCellResult alone = RunQuitCellWithin(0, drawn, eQuitDestroy, 0, fullScreen, true, kWork);
    EXPECT_TRUE(alone.asked) << alone.run.m_output;
    EXPECT_EQ(alone.run.m_iExitCode, 0) << alone.run.m_output;
    const TQuitCellResult afterDraw =
        RunQuitCellWithin(0, firstDraw, eQuitSignal, 0, fullScreen, true, kWork);
    EXPECT_TRUE(afterDraw.asked) << afterDraw.run.m_output;
    EXPECT_EQ(afterDraw.run.m_iExitCode, 0) << afterDraw.run.m_output;
    TWindowLossBound bound;
    bound.processorSeconds = (alone.processorSecondsToEnd + afterDraw.processorSecondsToEnd) / 2;
    bound.what = "processor time: the shutdown alone " + std::to_string(alone.processorSecondsToEnd) +
                 " s, after a first draw " + std::to_string(afterDraw.processorSecondsToEnd) + " s";
    // Without a first draw that costs more than the noise between runs, no cell can be told apart.
    EXPECT_GT(afterDraw.processorSecondsToEnd, alone.processorSecondsToEnd * 1.2) << bound.what;
    return bound;
}

/// The window destroyed in each cell (context, delay, held at the line): the run ends with status
/// 0 after its line, has written config.ini, and within the bound.
void CheckWindowLossCells(const std::vector<std::tuple<TQuitContext, int, bool>>& cells, bool fullScreen)
{
    const TWindowLossBound bound = MeasureWindowLossBound(fullScreen);
    if (::testing::Test::HasFailure())
        return;
    for (const auto& [context, delayMs, held] : cells) {
        const TQuitCellResult result =
            RunQuitCellWithin(bound.processorSeconds, context, eQuitDestroy, delayMs, fullScreen, held,
                              &TQuitCellResult::processorSecondsToEnd);
        SCOPED_TRACE(result.what + "; " + bound.what);
        EXPECT_TRUE(result.asked);
        EXPECT_EQ(result.run.m_iExitCode, 0) << result.run.m_output;
        EXPECT_TRUE(Has(result.run.m_output, "The game window is gone (X error ")) << result.run.m_output;
        EXPECT_TRUE(Has(result.config, "GlobalVolume = 100")) << result.config;
        EXPECT_LT(result.processorSecondsToEnd, bound.processorSeconds) << result.run.m_output;
    }
}

} // namespace

// The window destroyed as the first scene starts (its pictures, the composition of its first
// frames) and during the walk down into the cellar (the moth's model and its shaders): once the
// window is known to be gone no more drawing is started, and the run ends at once.
TEST(GLPlayerStart, TheWindowDestroyedAsASceneStartsEndsTheRunAtOnce)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    const TQuitContext firstScene{"the first scene's start", nullptr, false,
                                  "Time needed for loading game: ", false};
    const TQuitContext cellar{"the walk into the cellar", kWalkIntoTheCellar, false, kCellReady, false};
    CheckWindowLossCells(
        {{firstScene, 0, false}, {firstScene, 150, false}, {cellar, 600, false}, {cellar, 900, false}},
        false);
}

// The same in full screen, with the moth's model shown in the cellar: a full-screen frame costs the
// software renderer most, and the moth's model its shaders and mipmaps. Once the window is known to
// be gone, the frame under way draws nothing more and the run ends at once.
TEST(GLPlayerStart, TheWindowDestroyedInFullScreenWithTheModelShownEndsTheRunAtOnce)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    // The window goes while the player is held at the model's load line, when the first draw has
    // not begun, and later while the moth is drawn and shown: a frame in progress may still be
    // presented before the window's loss is known.
    const TQuitContext firstDraw{"the moth's first draw", kWalkIntoTheCellar, false, kMothLoaded, false};
    const TQuitContext shown{"the moth shown in the cellar", kWalkIntoTheCellar, false, kCellReady, false};
    CheckWindowLossCells({{firstDraw, 0, true}, {firstDraw, 100, false}, {shown, 1500, false}}, true);
}

TEST(GLPlayerStart, TheDisplayServerEndingEndsThePlayerWithStatusOneAtOnce)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    CheckDisplayLossAtEveryMoment(eQuitDisplayEnd);
}

TEST(GLPlayerStart, TheConnectionCutByTheServerEndsThePlayerWithStatusOneAtOnce)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    CheckDisplayLossAtEveryMoment(eQuitConnectionCut);
}

TEST(GLPlayerStart, AltReturnFromAFullScreenStartGivesTheWindowedSizeCentred)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    // A screen of the shape of a laptop's, larger than the sample game's 640x360.
    TPrivateDisplay display(1280, 800);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    TTempDir dir;
    struct TPlace {
        int x = -1, y = -1, width = 0, height = 0;
        bool operator==(const TPlace&) const = default;
    };
    TPlace fullScreen, afterSwitch;
    bool sent = false;
    const auto placeOf = [&display](pid_t child, TPlace& place) {
        return WindowOfProcess(child, place.x, place.y, place.width, place.height, display.Name());
    };
    const TPlayerRun run = RunPlayerAndAct(
        dir, {QJ_SAMPLE_GAME}, "Time needed for loading game: ",
        [&](pid_t child) {
            for (int tries = 0; tries < 50 && !placeOf(child, fullScreen); ++tries)
                usleep(100000);
            // A few frames, so that the key comes to the running frame loop.
            usleep(500000);
            sent = SendAltReturn(child, display.Name());
            const TPlace windowed{320, 220, 640, 360};
            for (int tries = 0; tries < 50 && !(afterSwitch == windowed); ++tries) {
                usleep(100000);
                placeOf(child, afterSwitch);
            }
            kill(child, SIGTERM);
        },
        std::string(), false, {"DISPLAY=" + display.Name()}, false);
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    EXPECT_TRUE(sent);
    EXPECT_EQ(fullScreen, (TPlace{0, 0, 1280, 800}))
        << fullScreen.x << "," << fullScreen.y << " " << fullScreen.width << "x" << fullScreen.height;
    // The window -w opens (the game's size), in the middle of the screen.
    EXPECT_EQ(afterSwitch, (TPlace{320, 220, 640, 360}))
        << afterSwitch.x << "," << afterSwitch.y << " " << afterSwitch.width << "x" << afterSwitch.height;
}

// A window size past the screen (a typo's zero) gives a window of the screen's size, with one line
// that says so, as a script's size does: the frame is not made for pixels nobody sees.
TEST(GLPlayerStart, AWindowSizePastTheScreenIsBoundedByIt)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TPrivateDisplay display(1280, 800);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    TTempDir dir;
    int x = 0, y = 0, width = 0, height = 0;
    const TPlayerRun run = RunPlayerAndAct(
        dir, {"-r", "12800x8000", QJ_SAMPLE_GAME}, "Time needed for loading game: ",
        [&](pid_t child) {
            for (int tries = 0; tries < 50 && !WindowOfProcess(child, x, y, width, height, display.Name());
                 ++tries)
                usleep(100000);
            kill(child, SIGTERM);
        },
        std::string(), false, {"DISPLAY=" + display.Name()});
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    EXPECT_EQ(width, 1280) << run.m_output;
    EXPECT_EQ(height, 800) << run.m_output;
    EXPECT_EQ(CountOf(run.m_output,
                      "The window size 12800x8000 does not fit the display (1280x800): the window is "
                      "1280x800.\n"),
              1u)
        << run.m_output;
}

// In full screen a size past the screen is bounded by it as a window's is, with the same line:
// not a frame of gigabytes, nor a window SDL refuses with a box that blames the colour depth.
TEST(GLPlayerStart, AFullScreenSizePastTheScreenIsBoundedByItAsAWindowsIs)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TPrivateDisplay display(1280, 800);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    for (const std::string size : {"12800x8000", "30000x30000"}) {
        SCOPED_TRACE(size);
        TTempDir dir;
        int x = -1, y = -1, width = 0, height = 0;
        const TPlayerRun run = RunPlayerAndAct(
            dir, {"-r", size, QJ_SAMPLE_GAME}, "Time needed for loading game: ",
            [&](pid_t child) {
                for (int tries = 0;
                     tries < 50 && !WindowOfProcess(child, x, y, width, height, display.Name()); ++tries)
                    usleep(100000);
                kill(child, SIGTERM);
            },
            std::string(), false, {"DISPLAY=" + display.Name()}, false);
        EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
        EXPECT_EQ(x, 0) << run.m_output;
        EXPECT_EQ(y, 0) << run.m_output;
        EXPECT_EQ(width, 1280) << run.m_output;
        EXPECT_EQ(height, 800) << run.m_output;
        EXPECT_EQ(
            CountOf(run.m_output, "The window size " + size +
                                      " does not fit the display (1280x800): the window is 1280x800.\n"),
            1u)
            << run.m_output;
        EXPECT_FALSE(Has(run.m_output, "color depth")) << run.m_output;
    }
}

TEST(GLPlayerStart, WithoutAnAudioDeviceTheFailureBoxNamesTheCause)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::string missing = dir / "nothere.zor";
    const std::string folder = dir / "afolder.zor";
    std::filesystem::create_directories(folder);
    const std::string cutGame = dir / "cut.zor";
    std::filesystem::copy_file(QJ_SAMPLE_GAME, cutGame);
    std::filesystem::resize_file(cutGame, 100);
    const auto loadFailed = [](const std::string& path) {
        return "Loading game from file '" + path + "' failed!";
    };
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> box; ///< the reasons the box names
    };
    const Case cases[] = {
        {"a missing file",
         {missing},
         {"The game file '" + missing + "' cannot be opened: No such file or directory.",
          loadFailed(missing)}},
        {"a folder",
         {folder},
         {"The game file '" + folder + "' is a folder, not a game file.", loadFailed(folder)}},
        {"a cut file",
         {cutGame},
         {"Failed to initialize the composed file '" + cutGame +
          "'. The file is shorter than its header says: 100 "
          "bytes, but the directory of its "}},
        {"-s without a number",
         {"-s", "abc"},
         {"The game file '" + (std::filesystem::current_path() / "abc").string() +
          "' cannot be opened: No such file or directory."}},
        {"Direct3D 9",
         {"-dev", "dx9", QJ_SAMPLE_GAME},
         {"No D3D9 module found - aborting!", "Unable to open screen surface."}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string logPath = dir / ("start" + std::to_string(index++) + ".log");
        std::vector<std::string> arguments = {"-lf", logPath};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // OpenAL's wave writer without a file cannot open: no audio device.
        const std::vector<std::string> argv =
            PlayerCommand(dir, arguments, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=/dev/null"});
        TPlayerRun run;
        EXPECT_EQ(PlatformRunCapture(argv, run.m_output, 1 << 20, &run.m_iExitCode), ePlatformRunOk);
        EXPECT_EQ(run.m_iExitCode, 255) << run.m_output;
        std::string box = "Message box 'Init failed': Init failed, could not load game.\n";
        for (const std::string& reason : c.box)
            box += (&reason == &c.box.front() ? "" : "\n") + reason;
        EXPECT_TRUE(Has(run.m_output, box)) << run.m_output;
        EXPECT_TRUE(Has(run.m_output, "For more info view " + logPath + ".")) << run.m_output;
        EXPECT_FALSE(Has(run.m_output, "audio device\n")) << run.m_output;
    }
}

TEST(GLPlayerStart, WithoutASoundCardOneLineSaysSoAndTheLibrariesKeepQuiet)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    // ALSA without a configuration knows no PCM device, as on a machine without a sound card.
    const std::string alsaConfig = dir / "asound.conf";
    std::ofstream(alsaConfig) << "\n";
    const std::vector<std::string> noCard = {"ALSOFT_DRIVERS=alsa", "ALSA_CONFIG_PATH=" + alsaConfig};
    // The intro plays (FFmpeg opens its file) and the first scene paints before the quit.
    const TPlayerRun run = RunPlayerAndQuit(dir, {QJ_SAMPLE_GAME}, "text started\tWake up", SIGTERM,
                                            std::string(), true, noCard);
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    EXPECT_EQ(CountOf(run.m_output, "No audio device could be opened: the game plays without sound."), 1u)
        << run.m_output;
    for (const char* noise : {"ALSA lib", "AL lib:", "Failed to create the audio device", "Input #0, ",
                              "Duration: ", "no uniform "})
        EXPECT_FALSE(Has(run.m_output, noise)) << noise << "\n" << run.m_output;

    // A device there, sounds switched off: none is opened (the device's opening prints its HRTF
    // choice), and no line says that one is missing.
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "-ns" : "sounds on");
        TTempDir run2Dir;
        std::vector<std::string> arguments = {QJ_SAMPLE_GAME};
        if (off)
            arguments.insert(arguments.begin(), "-ns");
        const TPlayerRun withDevice = RunPlayerAndQuit(run2Dir, arguments, "Time needed for loading game: ");
        EXPECT_EQ(withDevice.m_iExitCode, 0) << withDevice.m_output;
        EXPECT_EQ(Has(withDevice.m_output, "HRTF"), !off) << withDevice.m_output;
        EXPECT_FALSE(Has(withDevice.m_output, "No audio device")) << withDevice.m_output;
    }
}
