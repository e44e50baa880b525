// The JSON description of audio buses: the writer's exact text, read-write
// stability, the reader's defaults and its answers to texts of the wrong shape,
// and the tree builder over audio objects with their links, loops included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <functional>
#include <utility>

#include "mmedialib/buses/audioSourceBus.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/buses/randomBus.h"
#include "mmedialib/bustools.h"
#include "support/logcapture.h"

namespace {

using namespace soundengine;

// Takes audio buses from their JSON description to objects and back, and builds whole trees from
// linked game objects. Parse turns a text into a bus, Text writes a bus out again, and KindOf
// reduces the result to an enum that the case tables can hold, with eNone where no bus came back.
// The tree tests instead set up a TBusGame with audio objects and links and call
// BuildAudioBusTree. Bad input has to end in a null bus, a default or a skipped member, and the
// log is captured where the number of messages matters.
std::string Text(const AudioBus& bus)
{
    std::string text;
    bus.ToJsonText(text);
    return text;
}

// Counts the lines that contain the text, not its occurrences, so that a test can demand that
// something was logged exactly once.
int CountLines(const TLogCapture& log, const std::string& text)
{
    int n = 0;
    for (const std::string& line : log.Lines())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// No game is passed, so the ids of Values cannot be looked up: the numbers are kept, but the
// handles stay empty.
std::unique_ptr<AudioBus> Parse(const std::string& text)
{
    return CreateAudioBusFromText(FromUTF8(text), nullptr);
}

TEST(BusDescriptionTest, NewMixBusIsWrittenExactly)
{
    MixBus mix;
    EXPECT_EQ(Text(mix), R"([{"type":"mix","blendtracks":[],"auto":[],"volume":0.0,"pitch":0.0,"hpf":0.0,"lpf":0.0}])");
    mix.m_fVolume = 0.1f;
    // The float is widened to double before it is printed. The nearest float to 0.1 is not the
    // nearest double, hence the long tail of digits.
    EXPECT_NE(Text(mix).find(R"("volume":0.10000000149011612,)"), std::string::npos);
    SyncBus sync;
    sync.m_fVolume = -3.0f;
    EXPECT_EQ(Text(sync), R"([{"type":"sync"}])") << "only the type: the reader takes nothing else";
}

enum eKind { eNone, eMix, eSound, eSync, eRandom };

// SyncBus is asked for before MixBus, so an object that passed both casts would count as sync. A
// bus of an unknown class gives eNone, the same as null.
eKind KindOf(const AudioBus* bus)
{
    if (!bus)
        return eNone;
    if (dynamic_cast<const SyncBus*>(bus))
        return eSync;
    if (dynamic_cast<const MixBus*>(bus))
        return eMix;
    if (dynamic_cast<const AudioSourceBus*>(bus))
        return eSound;
    return dynamic_cast<const RandomBus*>(bus) ? eRandom : eNone;
}

TEST(BusDescriptionTest, EveryKindReadThenWrittenIsStable)
{
    // Every text lists its members in the writer's own order, with decimals on the fractional
    // members, since the output is compared as a string. The fractions, such as 0.25 and -3.5, are
    // exact in binary and come back unchanged, which 0.1 would not.
    const std::pair<const char*, eKind> texts[] = {
        {"[{'type':'sound','src':'sounds/none.wav','volume':-3.5,'pitch':2.0,'hpf':10.0,'lpf':0.25}]",
         eSound},
        {"[{'type':'random','volume':1.0,'pitch':0.0,'hpf':0.0,'lpf':0.0,'random':1,'continuous':1,'ctype':3,"
         "'cdelay':0.75,'delay':2.5}]",
         eRandom},
        {"[{'type':'mix','blendtracks':[{'sid':4,'c':[{'id':0,'s':0.0,'l':10.0,'mi':true,'mo':false,"
         "'bi':0.25,'bo':0.75},{'id':1,'s':8.0,'l':12.0,'mi':false,'mo':true,'bi':0.0,'bo':0.5}]}],"
         "'auto':[{'sid':5,'tid':-1,'t':2,'m':0,'c':[0.0,1.0],'cv':[-12.0,12.0]}],'volume':-6.0,'pitch':0.0,"
         "'hpf':0.0,'lpf':0.0}]",
         eMix},
        {"[{'type':'sync'}]", eSync},
    };
    TLogCapture log(0); // the sound file and the Values are missing on purpose
    for (const auto& [text, kind] : texts) {
        SCOPED_TRACE(text);
        std::unique_ptr<AudioBus> bus = Parse(text);
        ASSERT_EQ(KindOf(bus.get()), kind);
        const std::string first = Text(*bus);
        std::string expected = text;
        std::replace(expected.begin(), expected.end(), '\'', '"');
        EXPECT_EQ(first, expected);
        // The second pass reads the writer's double quotes, where the first one read single
        // quotes.
        std::unique_ptr<AudioBus> again = Parse(first);
        ASSERT_EQ(KindOf(again.get()), kind);
        EXPECT_EQ(Text(*again), first);
    }
}

// In the mix rows the pitch is only taken when the volume is a number: 'pitch':3 alone, or beside
// 'volume':'loud', leaves both at 0. A pitch of the wrong kind does not harm the volume read
// before it. Numbers too large for a float are limited to FLT_MAX.
TEST(BusDescriptionTest, ReaderTable)
{
    struct TCase
    {
        const char* text;
        // eNone means that no bus is made: for broken JSON, an outer value that is not an array, a
        // first element that is not an object, or a type that is unknown or not a string. Type
        // names are case-sensitive, and elements after the first are ignored.
        eKind kind;
        float volume;
        float pitch;
    } cases[] = {
        {"[{'type':'mix','volume':-6}]", eMix, -6.0f, 0.0f},
        {"[{'type':'mix','pitch':3}]", eMix, 0.0f, 0.0f},
        {"[{'type':'mix','volume':'loud','pitch':3}]", eMix, 0.0f, 0.0f},
        {"[{'type':'mix','volume':-3,'pitch':'up','hpf':[1]}]", eMix, -3.0f, 0.0f},
        {"[{'type':'mix','volume':1e300,'pitch':-1e300}]", eMix, FLT_MAX, -FLT_MAX},
        {"[{'type':'sync','volume':-6}]", eSync, 0.0f, 0.0f},
        {"[{'type':'sound'},{'type':'mix'}]", eSound, 0.0f, 0.0f},
        {"[{'type':'sound','src':7,'volume':2}]", eSound, 2.0f, 0.0f},
        {"[{'type':'random','volume':1,'pitch':-2}]", eRandom, 1.0f, -2.0f},
        {"[]", eNone, 0, 0},
        {"", eNone, 0, 0},
        {"[{'type':'Mix'}]", eNone, 0, 0},
        {"[{'type':'sound','src':'it's.wav'}]", eNone, 0, 0},
        {"[{'type':'sequence'}]", eNone, 0, 0},
        {"{'type':'mix'}", eNone, 0, 0},
        {"[1,{'type':'mix'}]", eNone, 0, 0},
        {"[{'type':5}]", eNone, 0, 0},
        {"[{'kind':'mix'}]", eNone, 0, 0},
        {"[{'type':'mix'", eNone, 0, 0},
        {"'mix'", eNone, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<AudioBus> bus = Parse(c.text);
        EXPECT_EQ(KindOf(bus.get()), c.kind);
        if (!bus)
            continue;
        EXPECT_EQ(bus->m_fVolume, c.volume);
        EXPECT_EQ(bus->m_fPitch, c.pitch);
        EXPECT_TRUE(bus->m_children.empty());
    }
}

// The integer 'random' opens the way to the other members. If it is missing, a string or 1.0, they
// are all ignored and the defaults stay, with a 'cdelay' of 1.0. Once it is an integer, a missing
// or unfit member is read as 0, so 'cdelay' falls to 0.0. Of the values tried only 1 switches
// m_bRandom on, and 4294967298 = 2^32 + 2 keeps its low 32 bits, giving 2.
TEST(BusDescriptionTest, RandomMembersNeedAnIntegerRandom)
{
    struct TCase
    {
        const char* text;
        bool random;
        int ctype;
        double cdelay;
        double delay;
    } cases[] = {
        {"[{'type':'random','ctype':2}]", false, 0, 1.0, 0.0},
        {"[{'type':'random','random':'1','ctype':2,'cdelay':3}]", false, 0, 1.0, 0.0},
        {"[{'type':'random','random':1.0,'ctype':2}]", false, 0, 1.0, 0.0},
        {"[{'type':'random','random':1,'ctype':2,'cdelay':3,'delay':0.5}]", true, 2, 3.0, 0.5},
        {"[{'type':'random','random':2,'ctype':2.5,'cdelay':'x'}]", false, 0, 0.0, 0.0},
        {"[{'type':'random','random':0,'ctype':4294967298}]", false, 2, 0.0, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<AudioBus> bus = Parse(c.text);
        auto* random = dynamic_cast<RandomBus*>(bus.get());
        ASSERT_TRUE(random);
        EXPECT_EQ(random->m_bRandom, c.random);
        EXPECT_EQ(random->m_iChoiceType, c.ctype);
        EXPECT_EQ(random->m_dRepeatDelay, c.cdelay);
        EXPECT_EQ(random->m_dStartDelay, c.delay);
        EXPECT_EQ(random->m_dElapsed, 0.0);
    }
}

TEST(BusDescriptionTest, MixMembersOfTheWrongKindAreSkippedOrReadAsZero)
{
    // The automations depend on the blend tracks: unless 'blendtracks' is present and an array,
    // 'auto' is not read at all.
    std::unique_ptr<AudioBus> noTracks = Parse("[{'type':'mix','auto':[{'sid':1,'t':2}]}]");
    ASSERT_TRUE(noTracks);
    EXPECT_TRUE(static_cast<MixBus&>(*noTracks).m_automations.empty());
    std::unique_ptr<AudioBus> trackKind = Parse("[{'type':'mix','blendtracks':5,'auto':[{'sid':1}]}]");
    ASSERT_TRUE(trackKind);
    EXPECT_TRUE(static_cast<MixBus&>(*trackKind).m_automations.empty());

    TLogCapture log(0);
    std::unique_ptr<AudioBus> bus = Parse(
        "[{'type':'mix','blendtracks':[5,{'sid':'a','c':[1,{'id':1.5,'s':'x','l':4,'mi':1,'mo':true}]},{'c':3}],"
        "'auto':['x',{'tid':'y','t':3,'m':[],'c':[1,'k',3],'cv':{'a':1}}]}]");
    auto* mix = dynamic_cast<MixBus*>(bus.get());
    ASSERT_TRUE(mix);
    // Of the three elements the number 5 is skipped. The object whose 'c' is 3 still counts as a
    // track, only one without items.
    ASSERT_EQ(mix->m_blendTracks.size(), 2u);
    EXPECT_EQ(mix->m_blendTracks[0].m_iValueId, 0);
    EXPECT_TRUE(mix->m_blendTracks[0].m_value.IsEmpty());
    ASSERT_EQ(mix->m_blendTracks[0].m_items.size(), 1u);
    const BlendTrackItem& item = mix->m_blendTracks[0].m_items[0];
    EXPECT_EQ(item.m_iChild, 0);
    EXPECT_EQ(item.m_fStart, 0.0f);
    EXPECT_EQ(item.m_fLength, 4.0f);
    // 'mi' is the number 1 and not a boolean, so it reads as false.
    EXPECT_FALSE(item.m_bFadeIn);
    EXPECT_TRUE(item.m_bFadeOut);
    EXPECT_TRUE(mix->m_blendTracks[1].m_items.empty());
    ASSERT_EQ(mix->m_automations.size(), 1u);
    const Automation& automation = mix->m_automations[0];
    EXPECT_EQ(automation.m_iTarget, 0);
    EXPECT_EQ(automation.m_eParameter, 3);
    EXPECT_EQ(automation.m_eMapping, 0);
    // The string in the middle becomes 0 and is not dropped, so the later keys keep their index
    // and still match their values.
    EXPECT_EQ(automation.m_curve.keys, (std::vector<float>{1.0f, 0.0f, 3.0f}));
    EXPECT_TRUE(automation.m_curve.values.empty());
}

// A reader that called itself for each bracket without a limit could run out of stack here. The
// first text must give no bus; in the second the nesting is inside a member, so the mix bus
// survives with no blend tracks.
TEST(BusDescriptionTest, DeepNestingEndsWithoutABus)
{
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_FALSE(Parse(deep));
    const std::string deepObject = "[{'type':'mix','blendtracks':" + std::string(100000, '[') +
                                   std::string(100000, ']') + "}]";
    std::unique_ptr<AudioBus> bus = Parse(deepObject);
    ASSERT_TRUE(bus);
    EXPECT_TRUE(static_cast<MixBus&>(*bus).m_blendTracks.empty());
}

TEST(BusDescriptionTest, DefaultTextsByType)
{
    // Types 4 and 5 have a default text, but the reader knows neither 'sequence' nor 'switch', so
    // no bus comes of it.
    const struct
    {
        int type;
        const char16_t* text;
        eKind kind;
    } cases[] = {
        {0, u"[{'type':'mix'}]", eMix},       {1, u"", eNone},
        {2, u"[{'type':'random'}]", eRandom}, {3, u"[{'type':'sound'}]", eSound},
        {4, u"[{'type':'sequence'}]", eNone}, {5, u"[{'type':'switch'}]", eNone},
        {6, u"", eNone},                      {-1, u"", eNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(wxString(GetDefaultBusText(c.type)), wxString(c.text));
        TBusGame game;
        const TZorObjRef object = game.AudioObject("audio", c.type, "");
        std::unique_ptr<AudioBus> bus = BuildAudioBusTree(object);
        EXPECT_EQ(KindOf(bus.get()), c.kind);
        // Building has a side effect: an object with empty settings gets the default text of its
        // type written into it, even where that text yields no bus.
        EXPECT_EQ(object.GetString(XmlId::AudioBusSettings), wxString(c.text));
    }
}

TEST(BusDescriptionTest, TreeFollowsTheLinksInOrderAndLeavesOutWhatGivesNoBus)
{
    TBusGame game;
    const TZorObjRef root = game.AudioObject("root", 0, "");
    const TZorObjRef first = game.AudioObject("first", 2, "[{'type':'random'}]");
    const TZorObjRef broken = game.AudioObject("broken", 0, "[{'type':'Mix'}]");
    const TZorObjRef second = game.AudioObject("second", 0, "[{'type':'sync'}]");
    const TZorObjRef leaf = game.AudioObject("leaf", 3, "");
    TBusGame::Link(root, first);
    TBusGame::Link(root, broken);
    TBusGame::Link(root, second);
    // The leaf hangs below two objects. Under the broken one it disappears together with its
    // parent; under the second it is built as usual.
    TBusGame::Link(broken, leaf);
    TBusGame::Link(second, leaf);
    std::unique_ptr<AudioBus> tree = BuildAudioBusTree(root);
    ASSERT_TRUE(tree);
    EXPECT_EQ(KindOf(tree.get()), eMix);
    EXPECT_EQ(tree->m_sName, "root");
    // Two of the three links remain, in the order in which they were made, and the broken one
    // leaves no empty place between them.
    ASSERT_EQ(tree->m_children.size(), 2u);
    EXPECT_EQ(KindOf(tree->m_children[0].get()), eRandom);
    EXPECT_EQ(tree->m_children[0]->m_sName, "first");
    EXPECT_EQ(KindOf(tree->m_children[1].get()), eSync);
    ASSERT_EQ(tree->m_children[1]->m_children.size(), 1u);
    EXPECT_EQ(tree->m_children[1]->m_children[0]->m_sName, "leaf");
    EXPECT_EQ(root.GetString(XmlId::AudioBusSettings), wxString(u"[{'type':'mix'}]"));
    EXPECT_FALSE(BuildAudioBusTree(TZorObjRef()));
}

TEST(BusDescriptionTest, LinkLoopsAreCutAndLoggedOnce)
{
    TBusGame game;
    const TZorObjRef a = game.AudioObject("a", 0, "");
    const TZorObjRef b = game.AudioObject("b", 0, "");
    TBusGame::Link(a, b);
    TBusGame::Link(b, a);
    TBusGame::Link(b, b);
    TLogCapture log(1);
    std::unique_ptr<AudioBus> tree = BuildAudioBusTree(a);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->m_children.size(), 1u);
    EXPECT_EQ(tree->m_children[0]->m_sName, "b");
    // Both the link back to a and the link of b to itself are cut, yet they share a single log
    // line.
    EXPECT_TRUE(tree->m_children[0]->m_children.empty());
    EXPECT_EQ(CountLines(log, "links back"), 1);
}

TEST(BusDescriptionTest, SharedLinksAlongALongChainStayBounded)
{
    // Both objects of a level link to both of the next: without a bound the tree would double
    // per level.
    TBusGame game;
    std::vector<TZorObjRef> chain;
    for (int i = 0; i < 80; ++i)
        chain.push_back(game.AudioObject("n" + std::to_string(i), 0, ""));
    for (size_t i = 0; i + 2 < chain.size(); ++i) {
        // Rounds i down to the first object of its pair and moves on by one pair: 4 and 5 both
        // give 6, and so link to 6 and 7. The 80 objects form 40 levels, which unbounded would be
        // 2^40 - 1 buses.
        const size_t next = i - i % 2 + 2;
        TBusGame::Link(chain[i], chain[next]);
        TBusGame::Link(chain[i], chain[next + 1]);
    }
    TLogCapture log(1);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<AudioBus> tree = BuildAudioBusTree(chain[0]);
    ASSERT_TRUE(tree);
    // A std::function and not a plain lambda, because it has to call itself by name.
    std::function<int(const AudioBus&)> count = [&](const AudioBus& bus) {
        int n = 1;
        for (const auto& child : bus.m_children)
            n += count(*child);
        return n;
    };
    EXPECT_LE(count(*tree), 4096);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Nothing links back here, but reaching the bound is reported in the same words as a loop, and
    // once for the whole tree.
    EXPECT_EQ(CountLines(log, "links back"), 1);
}

TEST(BusDescriptionTest, MissingValuesLeaveEmptyHandlesAndAreLogged)
{
    TBusGame game;
    // The first track and the automation name this Value by its number; the id 99999 of the second
    // track belongs to nothing in the game.
    const TZorObjRef value = game.Value(2.5f);
    const int number = value.GetId().GetNumber();
    const std::string text = "[{'type':'mix','blendtracks':[{'sid':" + std::to_string(number) +
                             ",'c':[]},{'sid':99999,'c':[]}],'auto':[{'sid':" + std::to_string(number) + "}]}]";
    TLogCapture log(1);
    std::unique_ptr<AudioBus> bus = CreateAudioBusFromText(FromUTF8(text), &game.Game());
    auto* mix = dynamic_cast<MixBus*>(bus.get());
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->m_blendTracks.size(), 2u);
    EXPECT_FALSE(mix->m_blendTracks[0].m_value.IsEmpty());
    EXPECT_TRUE(mix->m_blendTracks[1].m_value.IsEmpty());
    EXPECT_EQ(CountLines(log, "Can't find object"), 1);
    // Copies the current numbers out of the Values. A track with an empty handle keeps 0, and the
    // missing Value does not disturb its neighbours.
    mix->UpdateParameters();
    EXPECT_EQ(mix->m_blendTracks[0].m_fValue, 2.5f);
    EXPECT_EQ(mix->m_blendTracks[1].m_fValue, 0.0f);
    EXPECT_EQ(mix->m_automations[0].m_fValue, 2.5f);
}

} // namespace
