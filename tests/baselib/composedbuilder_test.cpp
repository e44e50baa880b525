/*
 * Builds composed container files in a temporary folder and checks the virtual paths of their
 * members, the written content, and what is left behind when a source or the disk fails. The usual
 * path is PrepareBuild, then AddFile or AddBuffer for each member, which hands back its virtual
 * path, then Write; a second TComposedFile opens the result through Init with the same password
 * and part number. AddFile does not fix the content: Write takes a source file as it is at that
 * moment, so sources must stay in place until then.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ignoringhandler.h"
#include "baselib/composedbuilder.h"
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/memfile.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "support/composedwriter.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace {

// Repeats a 35-character sentence, leaving out its terminating zero, so byte 35 is the first 't'
// again. The repetition gives the compressed members something to shrink.
std::vector<uint8_t> TextBytes(size_t count)
{
    static const char kText[] = "the lamp is lit; the door is shut; ";
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(kText[i % (sizeof(kText) - 1)]);
    return bytes;
}

// Lists one level only, in the unspecified order of the directory iterator. The callers compare
// with a list of one name, which needs no sorting and also shows that nothing else lies in the
// folder.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Clears first, so a buffer that is filled again holds just the new bytes.
void Fill(TMemoryBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    buffer.Clear();
    buffer.Append(bytes.data(), uint32_t(bytes.size()));
}

// Copies the content out, so that whole buffers can be compared with the expected vector.
std::vector<uint8_t> Bytes(const TMemoryBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

/// Everything the test registry changes is undone afterwards.
class ComposedBuilder : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the registry is reset while
    // m_dir still exists.
    ~ComposedBuilder() override { ResetContainerRegistry(); }
    TTempDir m_dir;
};

} // namespace

// The map remembers sources by normalized path. A second AddFile of the same file hands back the
// first member's virtual path, even when it asks for other content flags.
TEST_F(ComposedBuilder, SameFileTwiceIsOneMember)
{
    const std::string source = m_dir / "pic.png";
    WriteFileBytes(source, RandomBytes(100, 1));
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    TComposedPathMap map(16);
    wxString first;
    wxString second;
    ASSERT_TRUE(builder.AddFile(FromUTF8(source), first, map, 0));
    ASSERT_TRUE(builder.AddFile(FromUTF8(source), second, map, CONTENTFLAG_COMPRESSED));
    EXPECT_EQ(first, second);
    // The suffix holds the kind letter g, the number -1 written as "-01" and the member index 0 in
    // five digits.
    EXPECT_EQ(first, NormalizedPath(FromUTF8(source)) + u"#g#-01#00000#");
    EXPECT_EQ(map.GetCount(), 1u);
    TComposedEntry entry;
    ASSERT_TRUE(builder.GetEntry(0, entry));
    EXPECT_FALSE(builder.GetEntry(1, entry)) << "nothing is added the second time";
    EXPECT_EQ(map.BucketOf(NormalizedPath(FromUTF8(source))), HashWideString(NormalizedPath(FromUTF8(source)), 16));
}

TEST_F(ComposedBuilder, VirtualPathsOfEveryKind)
{
    const std::string a = m_dir / "a.png";
    const std::string b = m_dir / "b.ogv";
    WriteFileBytes(a, {1, 2, 3});
    WriteFileBytes(b, {4, 5});

    TMemoryBuffer data;
    Fill(data, TextBytes(10));
    TComposedFile savegame;
    savegame.PrepareBuild(-1, eComposedSavegame, true);
    wxString path;
    // A buffer has no source file and AddBuffer takes no path map; the name given here becomes the
    // front of the virtual path as it stands.
    ASSERT_TRUE(savegame.AddBuffer(data, u"dwk_savedata1.xml", path, 0));
    EXPECT_EQ(path, u"dwk_savedata1.xml#g#-01#00000#");

    // kind and number go to PrepareBuild; second is the suffix expected for the second member,
    // where a counting index already differs from its start value.
    struct TCase {
        int32_t kind;
        int32_t number;
        const char16_t* second;
    };
    // Scene part 12 gives "#s#012#00001#": letter, number in three digits, index in five. The
    // listed kind has no letter and a six-digit index, and its movie variant puts an m before five
    // digits.
    const TCase cases[] = {
        {eComposedListed, 3, u"#003#000001#"},     {eComposedListedMovie, 3, u"#003#m00000#"},
        {eComposedScene, 12, u"#s#012#00001#"},    {eComposedCharacter, 0, u"#c#000#00001#"},
        {eComposedMovie, 1, u"#m#001#00001#"},     {eComposedInterface, 2, u"#i#002#00001#"},
        {eComposedGame, -1, u"#o#-01#00001#"},     {eComposedMain, -1, u"#z#-01#00001#"},
    };
    for (const TCase& c : cases) {
        TComposedFile builder;
        builder.PrepareBuild(c.number, c.kind, true);
        TComposedPathMap map(16);
        wxString first;
        wxString second;
        ASSERT_TRUE(builder.AddFile(FromUTF8(a), first, map, 0));
        ASSERT_TRUE(builder.AddFile(FromUTF8(b), second, map, 0));
        EXPECT_EQ(second, NormalizedPath(FromUTF8(b)) + c.second) << c.kind;
        TVirtualPath parsed;
        // Parsing the path back has to return the kind and number given to PrepareBuild, so a
        // change of the format must be made on both sides.
        ASSERT_TRUE(ParseVirtualPath(second, parsed)) << c.kind;
        EXPECT_EQ(parsed.m_iKind, c.kind);
        EXPECT_EQ(parsed.m_iNumber, c.number);
        // The listed movie kind expects index 0 even for the second member added, in line with the
        // m00000 of its path; the other kinds have counted on to 1.
        EXPECT_EQ(parsed.m_iIndex, c.kind == eComposedListedMovie ? 0 : 1);
    }
}

TEST_F(ComposedBuilder, FilesThatCannotBeAddedAreReported)
{
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    TComposedPathMap map(16);
    // A folder with a picture's extension: the path exists, but there is no file to add.
    std::filesystem::create_directories(m_dir / "folder.png");
    for (const std::string& path : {m_dir / "missing.png", m_dir / "folder.png", m_dir / ".png"}) {
        TLogCapture log(eLogWarning);
        // A refused file must leave the output path as it was, as well as being logged.
        wxString out = u"unchanged";
        EXPECT_FALSE(builder.AddFile(FromUTF8(path), out, map, 0)) << path;
        EXPECT_EQ(out, u"unchanged");
        EXPECT_TRUE(log.Contains("Failed to load file '" + path + "'. File was not added.")) << path;
    }
    // The captures of the loop are gone by now, so this one sees only what the empty path causes.
    TLogCapture log(eLogWarning);
    wxString out;
    EXPECT_FALSE(builder.AddFile(u"", out, map, 0));
    EXPECT_TRUE(log.Lines().empty()) << "an empty path is refused without a message";
    EXPECT_EQ(builder.GetCount(), 0);
}

TEST_F(ComposedBuilder, MembersOfEveryContentFlagReadBackThroughTheManager)
{
    // buffer chooses AddBuffer instead of AddFile, so both ways in are tried with the same kinds
    // of flags.
    struct TSource {
        std::vector<uint8_t> bytes;
        uint32_t flags;
        bool buffer;
    };
    std::vector<uint8_t> picture = RandomBytes(5000, 7);
    // The chunked member of kChunkPieceSize + 5000 bytes spills into a second piece, and the empty
    // one shows that a member without data can still be read. The picture must stay at index 6,
    // which the check of its stored bytes uses; add new rows at the end.
    const TSource sources[] = {
        {RandomBytes(1000, 1), 0, false},
        {TextBytes(70000), CONTENTFLAG_COMPRESSED, false},
        {RandomBytes(1000, 2), CONTENTFLAG_ENCRYPTED, false},
        {TextBytes(50000), CONTENTFLAG_COMPRESSED | CONTENTFLAG_ENCRYPTED, false},
        {RandomBytes(200, 3), CONTENTFLAG_ENCRYPTED_HEADER, false},
        {RandomBytes(3000, 4), CONTENTFLAG_ENCRYPTED_HEADER, false},
        {picture, CONTENTFLAG_ENCRYPTED_PICTURE_HEADER, false},
        {RandomBytes(kChunkPieceSize + 5000, 5), CONTENTFLAG_CHUNKED, false},
        {TextBytes(300000), CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED, false},
        {{}, CONTENTFLAG_CHUNKED, false},
        {RandomBytes(900, 6), 0, true},
        {TextBytes(40000), CONTENTFLAG_COMPRESSED, true},
        {RandomBytes(800, 8), CONTENTFLAG_ENCRYPTED, true},
        {TextBytes(40000), CONTENTFLAG_COMPRESSED | CONTENTFLAG_ENCRYPTED, true},
    };
    const wxString password = u"container pass";
    // Sized in advance, so the buffers keep their addresses while members are added, and kept
    // beyond Write for the comparison with their sources.
    std::vector<TMemoryBuffer> buffers(std::size(sources));
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    TComposedPathMap map(16);
    std::vector<wxString> virtualPaths;
    for (size_t i = 0; i < std::size(sources); ++i) {
        wxString path;
        // The index makes each name different; with a shared name the path map would fold several
        // source files into one member.
        const std::string name = "member" + std::to_string(i) + ".png";
        if (sources[i].buffer) {
            Fill(buffers[i], sources[i].bytes);
            ASSERT_TRUE(builder.AddBuffer(buffers[i], FromUTF8(name), path, sources[i].flags));
        } else {
            WriteFileBytes(m_dir / name, sources[i].bytes);
            ASSERT_TRUE(builder.AddFile(FromUTF8(m_dir / name), path, map, sources[i].flags));
        }
        virtualPaths.push_back(path);
    }
    const std::string container = m_dir / "all.dat";
    ASSERT_TRUE(builder.Write(FromUTF8(container), password, nullptr, nullptr));
    for (size_t i = 0; i < std::size(sources); ++i) {
        if (sources[i].buffer) {
            // Write may compress or encrypt only a copy: a buffer of 40000 text bytes still has to
            // hold the same 40000 bytes afterwards.
            EXPECT_EQ(Bytes(buffers[i]), sources[i].bytes) << "the caller's buffer is not packed in place";
        }
    }

    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(container), password, -1));
    ASSERT_EQ(manager.GetCount(), int32_t(std::size(sources)));
    for (size_t i = 0; i < std::size(sources); ++i) {
        TComposedEntry entry;
        ASSERT_TRUE(manager.GetEntry(int32_t(i), entry));
        // Entries keep the order in which they were added, so index i means the same member in the
        // container, the sources and the virtual paths.
        EXPECT_EQ(entry.m_iFlags, sources[i].flags) << i;
        TFile file;
        ASSERT_TRUE(manager.LoadFile(file, virtualPaths[i], int32_t(i))) << i;
        EXPECT_EQ(file.GetContentFlags(), sources[i].flags);
        std::vector<uint8_t> decoded;
        // The flags and a successful open don't prove the content, so the member is also decoded
        // and compared with its source.
        ASSERT_TRUE(DecodeTestMember(FromUTF8(container), password, entry, virtualPaths[i], decoded)) << i;
        EXPECT_EQ(decoded, sources[i].bytes) << i;
    }
    TComposedEntry pictureEntry;
    ASSERT_TRUE(manager.GetEntry(6, pictureEntry));
    // The picture member is stored plain except for its scrambled bytes 16 to 23.
    const std::vector<uint8_t> stored = ReadFileBytes(container);
    // Gathers the positions, counted from the member's start, at which the container differs from
    // the source. Comparing the whole list shows both that bytes 16 to 23 changed and that no
    // others did.
    std::vector<size_t> changed;
    for (size_t k = 0; k < picture.size(); ++k) {
        if (stored[size_t(pictureEntry.m_iOffset) + k] != picture[k])
            changed.push_back(k);
    }
    EXPECT_EQ(changed, (std::vector<size_t>{16, 17, 18, 19, 20, 21, 22, 23}));
}

TEST_F(ComposedBuilder, SavegameRoundTripThroughTheRegistry)
{
    const wxString savegamePassword = u"13characters!";
    ASSERT_EQ(savegamePassword.size(), 13u);
    const std::vector<uint8_t> state = TextBytes(20000);
    const std::vector<uint8_t> screenshot = RandomBytes(3000, 9);
    const std::string picture = m_dir / "dwk_savepic1.webp";
    WriteFileBytes(picture, screenshot);

    TMemoryBuffer data;
    Fill(data, state);
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    wxString dataPath;
    wxString picturePath;
    TComposedPathMap map(16);
    ASSERT_TRUE(builder.AddBuffer(data, u"dwk_savedata1.xml", dataPath, 0));
    ASSERT_TRUE(builder.AddFile(FromUTF8(picture), picturePath, map, 0));
    const std::string target = m_dir / "Savegames/savegame01.dat";
    ASSERT_TRUE(builder.Write(FromUTF8(target), savegamePassword, nullptr, nullptr)) << "the folder is made on the way";

    // From here the members are opened by virtual path alone, without a manager object. That works
    // through the registry, so the container has to be entered there first.
    ASSERT_TRUE(InitSavegameComposedFile(FromUTF8(target), savegamePassword));
    TMemoryFile memory;
    ASSERT_TRUE(OpenMemoryFile(memory, dataPath));
    EXPECT_EQ(std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize()), state);
    TFile file;
    ASSERT_TRUE(OpenFile(file, picturePath));
    TMemoryBuffer read;
    file.ReadAll(read);
    EXPECT_EQ(Bytes(read), screenshot);

    // The wrong password cannot read the directory.
    TLogCapture log;
    // A separate object, so the failed Init has nothing to do with the container already in the
    // registry.
    TComposedFile wrong;
    EXPECT_FALSE(wrong.Init(FromUTF8(target), u"other password", -1));
    EXPECT_TRUE(log.Contains("Invalid header."));
}

TEST_F(ComposedBuilder, FailedMemberLeavesThePreviousContainerUntouched)
{
    const std::string folder = m_dir / "Savegames";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/savegame01.dat";
    const std::string picture = m_dir / "shot.webp";
    TMemoryBuffer data;
    Fill(data, TextBytes(5000));
    {
        // Writes a good container first, so that the failing attempts have something to preserve.
        WriteFileBytes(picture, RandomBytes(2000, 1));
        TComposedFile builder;
        builder.PrepareBuild(-1, eComposedSavegame, true);
        TComposedPathMap map(16);
        wxString path;
        ASSERT_TRUE(builder.AddBuffer(data, u"dwk_savedata1.xml", path, 0));
        ASSERT_TRUE(builder.AddFile(FromUTF8(picture), path, map, 0));
        ASSERT_TRUE(builder.Write(FromUTF8(target), u"pw", nullptr, nullptr));
    }
    const std::vector<uint8_t> previous = ReadFileBytes(target);
    // Without this check, two empty reads would compare equal later and the test would prove
    // nothing.
    ASSERT_FALSE(previous.empty());

    // spoil runs between AddFile and Write, so the source is fine when added and gone or replaced
    // when it is read. Lambdas without captures convert to this plain function pointer.
    struct TCase {
        const char* what;
        uint32_t flags;
        void (*spoil)(const std::string& path);
    };
    const TCase cases[] = {
        {"source vanished", 0, [](const std::string& path) { std::filesystem::remove(path); }},
        {"source vanished, compressed", CONTENTFLAG_COMPRESSED,
         [](const std::string& path) { std::filesystem::remove(path); }},
        {"source became a folder", CONTENTFLAG_CHUNKED,
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directories(path);
         }},
    };
    for (const TCase& c : cases) {
        // remove_all copes with a file, a folder or nothing at this path, whatever the case before
        // left there, so the cases can stand in any order.
        std::filesystem::remove_all(picture);
        WriteFileBytes(picture, RandomBytes(2500, 2));
        TComposedFile builder;
        builder.PrepareBuild(-1, eComposedSavegame, true);
        TComposedPathMap map(16);
        wxString path;
        // The good buffer is added first, which makes the failing source the second member and not
        // the first thing Write meets.
        ASSERT_TRUE(builder.AddBuffer(data, u"dwk_savedata1.xml", path, 0));
        ASSERT_TRUE(builder.AddFile(FromUTF8(picture), path, map, c.flags));
        c.spoil(picture);

        TLogCapture log(eLogError);
        EXPECT_FALSE(builder.Write(FromUTF8(target), u"pw", nullptr, nullptr)) << c.what;
        EXPECT_TRUE(log.Contains("Failed to paste file '" + ToUTF8(NormalizedPath(FromUTF8(picture))) +
                                 "' into composed file '" + ToUTF8(NormalizedPath(FromUTF8(target))) + "'."))
            << c.what;
        // The target must stay byte for byte the earlier container, so new output can't replace it
        // before all members have been pasted.
        EXPECT_EQ(ReadFileBytes(target), previous) << c.what;
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"savegame01.dat"}) << "no temporary file is left";
    }
}

// A disk that fills up at any point of the write (a file size limit in a child process stands in
// for it) fails the write with the system's reason and leaves the previous container.
TEST_F(ComposedBuilder, AWriteThatRunsOutOfSpaceGivesTheSystemsReason)
{
    const std::string folder = m_dir / "Savegames";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/savegame00.dat";
    // Any bytes will do as the previous container, because they are only compared and never
    // opened.
    WriteFileBytes(target, TextBytes(300));
    TMemoryBuffer first;
    Fill(first, RandomBytes(3000, 3));
    TMemoryBuffer second;
    Fill(second, RandomBytes(3000, 4));
    // The parent and each child build from the same two buffers, so the size measured in the
    // parent also serves to choose the children's limits.
    const auto build = [&first, &second](TComposedFile& builder) {
        builder.PrepareBuild(-1, eComposedSavegame, true);
        wxString path;
        builder.AddBuffer(first, u"dwk_savedata0.xml", path, 0);
        builder.AddBuffer(second, u"dwk_savepic0.webp", path, 0);
    };
    size_t whole = 0;
    {
        TComposedFile builder;
        build(builder);
        ASSERT_TRUE(builder.Write(FromUTF8(m_dir / "whole.dat"), u"pw", nullptr, nullptr));
        whole = ReadFileBytes(m_dir / "whole.dat").size();
        // Above 6000 bytes both members are stored at full size, so a limit of 3100 is certain to
        // cut the file short.
        ASSERT_GT(whole, 6000u);
    }
    // No byte, the header only, the first member, all but the directory's last byte.
    for (const rlim_t limit : {rlim_t(0), rlim_t(20), rlim_t(3100), rlim_t(whole - 1)}) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        // The limit goes into a child because it applies to the whole process, and an unprivileged
        // process can't raise its hard limit again; set here, it would hit the tests that follow.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            // By default SIGXFSZ ends the process at the limit. Once ignored, the write call fails
            // with EFBIG instead, and the builder gets an error to report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit bound{limit, limit};
            setrlimit(RLIMIT_FSIZE, &bound);
            TComposedFile builder;
            build(builder);
            const bool written = builder.Write(FromUTF8(target), u"pw", nullptr, nullptr);
            const std::string answer = (written ? "written|" : "failed|") + ToUTF8(builder.GetWriteFailure());
            // The file size limit doesn't apply to pipes, so the answer gets through even with a
            // limit of 0.
            [[maybe_unused]] const ssize_t sent = write(channel[1], answer.data(), answer.size());
            // Leaves without running the destructors and exit handlers copied from the parent, so
            // the child neither cleans up the shared temporary folder nor goes on with the test
            // run.
            _exit(0);
        }
        // The parent has to close its own write end, or the loop below would never see the end of
        // the pipe and would wait forever.
        close(channel[1]);
        std::string answer;
        char chunk[256];
        // Collects the answer in pieces until the child's end closes. Reading before waitpid means
        // that a long answer can't block the child on a full pipe.
        for (ssize_t got; (got = read(channel[0], chunk, sizeof(chunk))) > 0;)
            answer.append(chunk, static_cast<size_t>(got));
        close(channel[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "limit " << limit;
        const std::string reason = ": " + std::string(std::strerror(EFBIG));
        // The answer starts with "failed|" and a path inside the target's folder and ends with the
        // system's text for EFBIG. The file name in between is left open.
        EXPECT_EQ(answer.rfind("failed|" + folder + "/", 0), 0u) << "limit " << limit << ": " << answer;
        EXPECT_TRUE(answer.size() > reason.size() && answer.ends_with(reason)) << "limit " << limit << ": " << answer;
        EXPECT_EQ(ReadFileBytes(target), TextBytes(300)) << "limit " << limit;
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"savegame00.dat"}) << "limit " << limit;
    }
}

TEST_F(ComposedBuilder, ReportProgressAndNothingElse)
{
    const std::string a = m_dir / "a.bin";
    const std::string b = m_dir / "b.bin";
    WriteFileBytes(a, RandomBytes(100, 1));
    WriteFileBytes(b, RandomBytes(200, 2));
    std::filesystem::create_directories(m_dir / "out");

    // ASSERT_TRUE needs a function returning void, which the lambda is. A failure leaves only the
    // lambda, and the test goes on to its Write.
    auto build = [&](TComposedFile& builder) {
        builder.PrepareBuild(-1, eComposedSavegame, true);
        TComposedPathMap map(16);
        wxString path;
        ASSERT_TRUE(builder.AddFile(FromUTF8(a), path, map, 0));
        ASSERT_TRUE(builder.AddFile(FromUTF8(b), path, map, CONTENTFLAG_COMPRESSED));
    };

    // Discards whatever is already queued, so the events found below come from this test.
    TakeQueuedEvents();
    // First without report and handler: one container file appears and no event is queued.
    TComposedFile quiet;
    build(quiet);
    ASSERT_TRUE(quiet.Write(FromUTF8(m_dir / "out/plain.dat"), u"", nullptr, nullptr));
    EXPECT_EQ(FilesIn(m_dir / "out"), std::vector<std::string>{"plain.dat"});
    EXPECT_TRUE(TakeQueuedEvents().empty());

    const std::string reportPath = m_dir / "report.txt";
    wxFile report;
    ASSERT_TRUE(report.Open(FromUTF8(reportPath), wxFile::eOpenWrite));
    TIgnoringEventHandler receiver;
    EventHandler* handler = &receiver;
    TComposedFile loud;
    build(loud);
    const std::string output = m_dir / "out/loud.dat";
    ASSERT_TRUE(loud.Write(FromUTF8(output), u"", &report, handler));
    // Closed before the file is read back, so that the comparison sees the complete text.
    report.Close();

    const std::vector<uint8_t> bytes = ReadFileBytes(reportPath);
    const std::string text(bytes.begin(), bytes.end());
    // The container path comes first, then the sources in the order added, between a rule of 79
    // dashes above and one of 80 below. Lines end in CR LF, the last one too.
    const std::string expected = "Container '" + ToUTF8(NormalizedPath(FromUTF8(output))) + "'\r\n" + std::string(79, '-') +
                                 "\r\n" + ToUTF8(NormalizedPath(FromUTF8(a))) + "\r\n" + ToUTF8(NormalizedPath(FromUTF8(b))) +
                                 "\r\n" + std::string(80, '-') + "\r\n";
    EXPECT_EQ(text, expected);

    std::vector<TQueuedEvent> events = TakeQueuedEvents();
    // One event for each member, the compressed one included; word 2 carries the member's index, 0
    // and then 1.
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].m_pHandler, handler);
        // Asserted and not just expected, because the cast on the next line relies on this type.
        ASSERT_EQ(events[i].m_pEvent->GetType(), kBuildProgressEventType);
        const auto& event = static_cast<const BuildProgressEvent&>(*events[i].m_pEvent);
        EXPECT_EQ(event.m_iPhase, kBuildPhaseMember);
        EXPECT_EQ(event.m_text, u"");
        EXPECT_EQ(event.m_words[0], 0);
        EXPECT_EQ(event.m_words[1], 0);
        EXPECT_EQ(event.m_words[2], int32_t(i));
        EXPECT_EQ(event.m_words[3], 0);
    }

    // Clone returns the base type, so the derived fields must be copied along. Word 8 lies beyond
    // those checked above and shows that the whole array is taken over.
    BuildProgressEvent original(5, u"phase text");
    original.m_words[8] = 42;
    const std::unique_ptr<Event> clone = original.Clone();
    const auto& copy = static_cast<const BuildProgressEvent&>(*clone);
    EXPECT_EQ(copy.m_iPhase, 5);
    EXPECT_EQ(copy.m_text, u"phase text");
    EXPECT_EQ(copy.m_words, original.m_words);
}

TEST_F(ComposedBuilder, PartKindsGetTheirExtension)
{
    const std::string source = m_dir / "scene.png";
    WriteFileBytes(source, RandomBytes(64, 3));
    TComposedFile builder;
    builder.PrepareBuild(2, eComposedScene, true);
    TComposedPathMap map(16);
    wxString path;
    ASSERT_TRUE(builder.AddFile(FromUTF8(source), path, map, 0));
    ASSERT_TRUE(builder.Write(FromUTF8(m_dir / "new/parts/scenes.dat"), u"pw", nullptr, nullptr));
    // A scene part gets its extension from its number: part 2 turns the requested scenes.dat into
    // scenes.qj002, and no scenes.dat is written. Callers must not look for the name they passed
    // in.
    const std::string written = m_dir / "new/parts/scenes.qj002";
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "new/parts/scenes.dat"));

    TComposedFile manager;
    // Init receives the path with the bare extension qj and the part number 2, which together lead
    // to scenes.qj002.
    ASSERT_TRUE(manager.Init(FromUTF8(m_dir / "new/parts/scenes.qj"), u"pw", 2));
    TMemoryFile memory;
    EXPECT_TRUE(manager.LoadIntoMemory(memory, path, 0));
    EXPECT_EQ(memory.GetSize(), 64);

    std::vector<wxString> parts;
    // AddPartPath forms the same name without writing anything, whether or not an extension is
    // given, and returns it with backslashes. It does not drop duplicates: two equal paths make
    // two entries.
    EXPECT_TRUE(builder.AddPartPath(u"data/scenes.dat", parts));
    EXPECT_TRUE(builder.AddPartPath(u"data/scenes", parts));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], u"data\\scenes.qj002");
    EXPECT_EQ(parts[1], u"data\\scenes.qj002");
    TLogCapture log(eLogWarning);
    // An empty path and one with nothing before its extension are refused, and the list keeps its
    // two entries.
    EXPECT_FALSE(builder.AddPartPath(u"", parts));
    EXPECT_FALSE(builder.AddPartPath(u"data/.dat", parts));
    EXPECT_TRUE(log.Contains("Invalid file path 'data/.dat'. Composed file was not added."));
    EXPECT_EQ(parts.size(), 2u);
}

TEST_F(ComposedBuilder, SourceThatChangedSinceAddingIsWrittenAsItIsNow)
{
    const std::string source = m_dir / "grows.bin";
    WriteFileBytes(source, RandomBytes(100, 1));
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    TComposedPathMap map(16);
    wxString first;
    wxString second;
    const std::string other = m_dir / "other.bin";
    WriteFileBytes(other, RandomBytes(50, 2));
    ASSERT_TRUE(builder.AddFile(FromUTF8(source), first, map, 0));
    ASSERT_TRUE(builder.AddFile(FromUTF8(other), second, map, CONTENTFLAG_COMPRESSED));
    // The source grows from 100 to 700 bytes after AddFile. Write has to use the present size, or
    // the second member would be looked for 600 bytes too early.
    const std::vector<uint8_t> now = RandomBytes(700, 3);
    WriteFileBytes(source, now);
    const std::string container = m_dir / "c.dat";
    ASSERT_TRUE(builder.Write(FromUTF8(container), u"", nullptr, nullptr));

    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(container), u"", -1));
    TComposedEntry entry;
    ASSERT_TRUE(manager.GetEntry(0, entry));
    // The member has no content flags, so its stored and original sizes are both the new 700
    // bytes.
    EXPECT_EQ(entry.m_iStoredSize, 700u);
    EXPECT_EQ(entry.m_iOriginalSize, 700u);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(DecodeTestMember(FromUTF8(container), u"", entry, first, decoded));
    EXPECT_EQ(decoded, now);
    ASSERT_TRUE(manager.GetEntry(1, entry));
    ASSERT_TRUE(DecodeTestMember(FromUTF8(container), u"", entry, second, decoded));
    EXPECT_EQ(decoded, RandomBytes(50, 2)) << "the later member's offset matches its data";
}
