/*
 * Exercises wxFileConfig against real files in a temporary folder. A test writes raw bytes,
 * constructs a store, which parses the file at once, and then compares the entries, the typed
 * reads and the bytes written back. A key is the section and the name joined by a slash, and the
 * type of an entry is inferred from its text. Write updates the entry in memory and saves the
 * whole file before it returns, so the tests look at the file without calling Flush. Persistence
 * is checked by opening a second store on the same path.
 */
#include "baselib/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "baselib/wxfile.h"
#include "support/tempdir.h"

namespace {

// googletest builds a new fixture object for each test, so no settings file exists until the test
// calls WriteFile.
class ConfigStore : public testing::Test {
protected:
    // Writes raw bytes as the settings file and returns its path for the store.
    wxString WriteFile(const std::string& bytes)
    {
        // Binary mode keeps the line endings exactly as given. The stream is local, so it is
        // flushed and closed before the caller can open the returned path.
        std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
        out << bytes;
        return Path();
    }
    std::string FileBytes() const
    {
        // Opened in binary so that the expected strings can tell \r\n from \n. A file that cannot
        // be opened reads as an empty string.
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    wxString Path() const { return FromSystemPath(m_file); }

    TTempDir m_dir;
    // Initialised from m_dir, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::string m_file = m_dir / "config.ini";
};

// Mixes \n and \r\n line ends; both must parse, while saving turns them all into \r\n.
constexpr char kVideo[] = "[Video]\r\nWidth=640\nFull=1\r\nGamma=1.5\nTitle=My Game\n";

TEST_F(ConfigStore, ReadsTypedEntriesAndWritesThemBackSorted)
{
    wxFileConfig config(WriteFile(kVideo));
    ASSERT_EQ(config.GetEntries().size(), 4u);

    int width = 0;
    EXPECT_TRUE(config.Read(u"Video/Width", &width));
    EXPECT_EQ(width, 640);
    bool full = false;
    EXPECT_TRUE(config.Read(u"Video/Full", &full));
    EXPECT_TRUE(full);
    double gamma = 0.0;
    EXPECT_TRUE(config.Read(u"Video/Gamma", &gamma));
    EXPECT_EQ(gamma, 1.5);
    wxString title;
    EXPECT_TRUE(config.Read(u"Video/Title", &title));
    EXPECT_EQ(title, u"My Game");
    EXPECT_EQ(config.GetEntryType(u"Video/Title"), eConfigString);
    EXPECT_EQ(config.GetEntryType(u"Video/Missing"), eConfigNone);

    // File order until the first write sorts the entries.
    EXPECT_EQ(config.GetEntries().front().key, u"Video/Width");
    // Flush sorts the entries in memory as well as in the file, so references and indexes taken
    // from GetEntries before a write no longer denote the same entry.
    ASSERT_TRUE(config.Flush());
    EXPECT_EQ(config.GetEntries().front().key, u"Video/Full");
    EXPECT_EQ(FileBytes(), "[Video]\r\nFull=1\r\nGamma=1.5\r\nTitle=My Game\r\nWidth=640\r\n");
}

TEST_F(ConfigStore, TypedReadsAnswerOnlyTheirType)
{
    // The added line falls into [Video], the last open section. Its text "1" is inferred as a
    // boolean, not as an integer.
    wxFileConfig config(WriteFile(std::string(kVideo) + "Volume=1\n"));
    int volume = 77;
    // A read of the wrong type converts nothing: it returns false and leaves the caller's variable
    // as it was, here 77.
    EXPECT_FALSE(config.Read(u"Video/Volume", &volume));
    EXPECT_EQ(volume, 77);
    double asDouble = 0.25;
    EXPECT_FALSE(config.Read(u"Video/Width", &asDouble));
    EXPECT_EQ(asDouble, 0.25);
    bool asBool = false;
    EXPECT_FALSE(config.Read(u"Video/Gamma", &asBool));
    EXPECT_FALSE(config.Read(u"video/full", &asBool));  // keys are case-sensitive

    struct TStringCase {
        const char16_t* key;
        const char16_t* text;
    };
    // Reading as a string is the exception and answers for every stored type. A floating-point
    // value gets six decimals here, so 1.5 becomes "1.500000", although the file form stays "1.5".
    const TStringCase cases[] = {
        {u"Video/Volume", u"1"},
        {u"Video/Width", u"640"},
        {u"Video/Gamma", u"1.500000"},
        {u"Video/Title", u"My Game"},
    };
    for (const TStringCase& c : cases) {
        wxString text = u"old";
        EXPECT_TRUE(config.Read(c.key, &text, u"default"));
        EXPECT_EQ(text, c.text);
    }

    wxString text = u"old";
    // A missing key returns false even when a default is given; the default only decides what ends
    // up in the output.
    EXPECT_FALSE(config.Read(u"Video/Missing", &text, u"default"));
    EXPECT_EQ(text, u"default");
    text = u"old";
    EXPECT_FALSE(config.Read(u"Video/Missing", &text));
    EXPECT_EQ(text, u"old");
}

// The type selects which of the other two fields is compared, so str may be null in rows that are
// not strings.
struct TValueCase {
    const char* text;
    int type;
    // A double holds any 32-bit integer exactly, so casting 2147483647 back to int loses nothing.
    double number;        // integer, boolean or floating-point value
    const char16_t* str;  // string value
};

// A lone 0 or 1 is a boolean. Other plain digits without a leading zero are an integer up to
// 2147483647; one more, 2147483648, stays text. Digits with a dot are floating-point, but a dot
// without digits is text, as is anything with a sign, exponent or space. A pair of backslashes
// reads as one and a single one is kept, so three before "b" become two. Bytes that are not valid
// UTF-8 are dropped. The last literal is split because "ab" would otherwise extend the hex escape.
const TValueCase kValues[] = {
    {"0", eConfigBool, 0, nullptr},
    {"1", eConfigBool, 1, nullptr},
    {"12", eConfigInt, 12, nullptr},
    {"2147483647", eConfigInt, 2147483647, nullptr},
    {"0.5", eConfigDouble, 0.5, nullptr},
    {".5", eConfigDouble, 0.5, nullptr},
    {"0.", eConfigDouble, 0, nullptr},
    {"1.2.3", eConfigDouble, 1.2, nullptr},
    {"-5", eConfigString, 0, u"-5"},
    {"007", eConfigString, 0, u"007"},
    {"00", eConfigString, 0, u"00"},
    {".", eConfigString, 0, u"."},
    {"..", eConfigString, 0, u".."},
    {"2147483648", eConfigString, 0, u"2147483648"},
    {"1e5", eConfigString, 0, u"1e5"},
    {" 12", eConfigString, 0, u" 12"},
    {"a=b", eConfigString, 0, u"a=b"},
    {"C:\\\\Games", eConfigString, 0, u"C:\\Games"},
    {"a\\\\\\b", eConfigString, 0, u"a\\\\b"},
    {"\xc3\xa4pfel", eConfigString, 0, u"\u00e4pfel"},
    {"\xff\xfe" "ab", eConfigString, 0, u"ab"},
};

TEST_F(ConfigStore, ValueTypesInferredFromText)
{
    for (const TValueCase& c : kValues) {
        SCOPED_TRACE(c.text);
        wxFileConfig config(WriteFile(std::string("[S]\nk=") + c.text + "\n"));
        // Must pass before the switch, which trusts the type to pick the field. A failure ends the
        // whole test, so later rows are not tried.
        ASSERT_EQ(config.GetEntryType(u"S/k"), c.type);
        const wxConfigEntry& entry = config.GetEntries().front();
        switch (c.type) {
        case eConfigBool:
            EXPECT_EQ(entry.bValue, c.number != 0);
            break;
        case eConfigInt:
            EXPECT_EQ(entry.iValue, static_cast<int>(c.number));
            break;
        case eConfigDouble:
            // For "1.2.3" the number ends at the second dot, which gives 1.2.
            EXPECT_DOUBLE_EQ(entry.dValue, c.number);
            break;
        default:
            EXPECT_EQ(entry.text, c.str);
        }
    }
}

TEST_F(ConfigStore, LinesThatDoNotFitAreSkipped)
{
    // Too short, no '=', comment-looking lines (read like any other), a
    // header too short to count, an empty name, a line before any header.
    wxFileConfig config(WriteFile("top=1\n[A]\nx=\nnoequals\n;c=ab\n#d=ab\n=ab\n[]\nb=22\n[Bad\n\n\r\nc=33\n"));
    const auto& entries = config.GetEntries();
    // The short "x=" is dropped, whereas "=ab" is just long enough and gets an empty name. Neither
    // "[]" nor the unclosed "[Bad" changes the section, so b and c still belong to A.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].key, u"/top");
    EXPECT_EQ(entries[1].key, u"A/;c");
    EXPECT_EQ(entries[2].key, u"A/#d");
    EXPECT_EQ(entries[3].key, u"A/");
    EXPECT_EQ(entries[3].text, u"ab");
    EXPECT_EQ(entries[4].key, u"A/b");
    EXPECT_EQ(entries[5].key, u"A/c");
    EXPECT_EQ(entries[5].iValue, 33);
}

TEST_F(ConfigStore, MissingOrEmptyFileGivesEmptyStore)
{
    // Has to run before the next line, whose WriteFile creates the file.
    EXPECT_TRUE(wxFileConfig(Path()).GetEntries().empty());
    EXPECT_TRUE(wxFileConfig(WriteFile("")).GetEntries().empty());
}

// The type on reading back can differ from the one written: 2.0 is saved as "2" and returns as an
// integer, 1.0 as a boolean. Signs and exponents are not recognised as numbers, so -2.5 and 1e-05
// return as text.
struct TFloatCase {
    double value;
    const char* written;
    int typeOnReading;
};

// Six significant digits and no trailing zeros, whatever the process locale.
const TFloatCase kFloats[] = {
    {2.0, "2", eConfigInt},
    {1.0, "1", eConfigBool},
    {1.5, "1.5", eConfigDouble},
    {0.1, "0.1", eConfigDouble},
    {3.14159265, "3.14159", eConfigDouble},
    {1234567.0, "1.23457e+06", eConfigString},
    {0.00001, "1e-05", eConfigString},
    {-2.5, "-2.5", eConfigString},
};

TEST_F(ConfigStore, FloatsAreWrittenShort)
{
    for (const TFloatCase& c : kFloats) {
        SCOPED_TRACE(c.written);
        wxFileConfig config(WriteFile(""));
        ASSERT_TRUE(config.Write(u"N/v", c.value));
        EXPECT_EQ(FileBytes(), std::string("[N]\r\nv=") + c.written + "\r\n");
        EXPECT_EQ(wxFileConfig(Path()).GetEntryType(u"N/v"), c.typeOnReading);
    }
}

TEST_F(ConfigStore, WriteFormsSetTypeAndAppend)
{
    wxFileConfig config(WriteFile(kVideo));
    EXPECT_TRUE(config.Write(u"Video/Width", 1024));
    EXPECT_TRUE(config.Write(u"Audio/Music", 80));
    EXPECT_TRUE(config.Write(u"Audio/Muted", false));
    EXPECT_TRUE(config.Write(u"Video/Title", u"Other"));
    EXPECT_TRUE(config.Write(u"Video/Gamma", wxString(u"bright")));
    // The cast gives nullptr the type of the text overload. A null text is stored as an empty
    // string.
    EXPECT_TRUE(config.Write(u"Video/Full", static_cast<const char16_t*>(nullptr)));
    // Four entries come from the file and two are new. Writing an existing key replaces its value
    // and type in place, as when Gamma turns from a number into text.
    EXPECT_EQ(config.GetEntries().size(), 6u);
    EXPECT_EQ(FileBytes(), "[Audio]\r\nMusic=80\r\nMuted=0\r\n[Video]\r\nFull=\r\nGamma=bright\r\nTitle=Other\r\n"
                           "Width=1024\r\n");

    wxFileConfig again(Path());
    int width = 0;
    EXPECT_TRUE(again.Read(u"Video/Width", &width));
    EXPECT_EQ(width, 1024);
    wxString full = u"old";
    // "Full=" has an empty value too, but is long enough to be kept, unlike "x=" in the
    // skipped-lines test.
    EXPECT_TRUE(again.Read(u"Video/Full", &full));
    EXPECT_EQ(full, u"");
    EXPECT_EQ(again.GetEntryType(u"Audio/Muted"), eConfigBool);
}

TEST_F(ConfigStore, BackslashesRoundTrip)
{
    struct TCase {
        const char16_t* text;
        const char* line;
    };
    // Saving doubles each backslash and loading halves them, so even a value ending in a backslash
    // survives.
    const TCase cases[] = {
        {u"C:\\Games", "p=C:\\\\Games"},
        {u"\\\\server\\share", "p=\\\\\\\\server\\\\share"},
        {u"end\\", "p=end\\\\"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        wxFileConfig config(WriteFile(""));
        ASSERT_TRUE(config.Write(u"Paths/p", c.text));
        EXPECT_EQ(FileBytes(), std::string("[Paths]\r\n") + c.line + "\r\n");
        wxString back;
        EXPECT_TRUE(wxFileConfig(Path()).Read(u"Paths/p", &back));
        EXPECT_EQ(back, c.text);
    }
}

TEST_F(ConfigStore, DuplicateKeysFirstWins)
{
    wxFileConfig config(WriteFile("[S]\na=12\na=34\n"));
    // Both lines are stored; only the lookup prefers the first.
    ASSERT_EQ(config.GetEntries().size(), 2u);
    int value = 0;
    EXPECT_TRUE(config.Read(u"S/a", &value));
    EXPECT_EQ(value, 12);
    ASSERT_TRUE(config.Write(u"S/b", 5));
    const std::string bytes = FileBytes();
    // Sorting may swap entries with equal keys, so either order is accepted. After a save, a new
    // store may therefore find 34 first.
    EXPECT_TRUE(bytes == "[S]\r\na=12\r\na=34\r\nb=5\r\n" || bytes == "[S]\r\na=34\r\na=12\r\nb=5\r\n") << bytes;
}

TEST_F(ConfigStore, KeysWithSeveralSlashesReadBackWhole)
{
    wxFileConfig config(WriteFile(""));
    ASSERT_TRUE(config.Write(u"Net/Proxy/Port", 8080));
    // The key is split at its first slash only; the rest, "Proxy/Port", is the name, and loading
    // joins both again.
    EXPECT_EQ(FileBytes(), "[Net]\r\nProxy/Port=8080\r\n");
    int port = 0;
    EXPECT_TRUE(wxFileConfig(Path()).Read(u"Net/Proxy/Port", &port));
    EXPECT_EQ(port, 8080);
}

TEST_F(ConfigStore, EmptySectionIsWrittenBeforeAnyHeader)
{
    // "-Opt" sorts before "/", but lines after a header cannot return to the empty section.
    wxFileConfig config(WriteFile("Top=22\n[-Opt]\nx=33\n"));
    ASSERT_TRUE(config.Flush());
    EXPECT_EQ(FileBytes(), "Top=22\r\n[-Opt]\r\nx=33\r\n");
    // The order in memory is purely by key and so differs from the order in the file.
    EXPECT_EQ(config.GetEntries().front().key, u"-Opt/x");

    wxFileConfig again(Path());
    int top = 0;
    EXPECT_TRUE(again.Read(u"/Top", &top));
    EXPECT_EQ(top, 22);

    // A key without '/' is a name of the empty section.
    ASSERT_TRUE(again.Write(u"Loose", u"yes"));
    EXPECT_EQ(FileBytes(), "Top=22\r\nLoose=yes\r\n[-Opt]\r\nx=33\r\n");
}

TEST_F(ConfigStore, FailedWriteIsReportedAndKeptInMemory)
{
    const std::string missingFolder = m_dir / "missing";
    wxFileConfig config(FromSystemPath(missingFolder + "/config.ini"));
    EXPECT_FALSE(config.Write(u"Video/Width", 800));
    // The value is still pending in memory, and saving it again fails for the same reason.
    EXPECT_FALSE(config.Flush());
    int width = 0;
    EXPECT_TRUE(config.Read(u"Video/Width", &width));
    EXPECT_EQ(width, 800);
}

TEST_F(ConfigStore, FailedWriteLeavesOldFile)
{
    // The temporary file cannot be created: the old settings stay as they were.
    wxFileConfig config(WriteFile(kVideo));
    // Saving goes through a neighbouring file with ".tmp" added, and a folder of that name blocks
    // its creation.
    std::filesystem::create_directory(m_file + ".tmp");
    EXPECT_FALSE(config.Write(u"Video/Width", 800));
    EXPECT_EQ(FileBytes(), kVideo);
    std::filesystem::remove(m_file + ".tmp");

    // The file cannot be replaced (a folder stands in its place): no temporary is left behind.
    std::filesystem::remove(m_file);
    // The inner folder makes the obstacle non-empty, so it cannot simply be replaced by a file.
    std::filesystem::create_directories(m_file + "/inner");
    wxFileConfig blocked(Path());
    EXPECT_TRUE(blocked.GetEntries().empty());
    EXPECT_FALSE(blocked.Write(u"Video/Width", 800));
    EXPECT_TRUE(std::filesystem::is_directory(m_file));
    EXPECT_FALSE(std::filesystem::exists(m_file + ".tmp"));
}

}  // namespace
