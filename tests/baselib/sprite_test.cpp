/*
 * Pins down the value semantics of TSprite and the forwarding done by the script host hooks. The
 * sprite tests mostly build a filled sprite, change or copy it, and compare with operator==, which
 * looks at fewer fields than a sprite holds, so size and scale get checks of their own. The hook
 * tests call the free functions first without a host and then with a recording fake installed.
 * That installed pointer is shared by the whole process, so the test that sets it must clear it
 * again.
 */
#include "baselib/sprite.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/scripthost.h"
#include "support/logcapture.h"

// The data model defines the object id; the base library only passes references
// through, so this test executable (which links no data model) gives it a body.
class TObjId
{
  public:
    // The fake host writes this number into its call list, which shows that the right object
    // reference arrived.
    int m_iNumber = 0;
};

namespace
{

// Gives every compared field a value other than its default, so a copy, reset or comparison that
// forgets one of them shows up. The scale of 50 is set as well, although equality ignores it.
TSprite MakeSprite()
{
    TSprite s(u"scenes\\a.png");
    s.SetName(TUTF8String("door"));
    s.SetPosition(wxPoint(10, -20), 50.0f);
    s.SetTransparency(eTransparencyColorKey, 0x00FF00FF);
    s.SetPause(7);
    s.SetMirrored(true);
    return s;
}

TEST(TSprite, Defaults)
{
    const TSprite s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetHeight(), 0);
    EXPECT_EQ(s.GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(s.GetTranspColor(), 0);
    EXPECT_EQ(s.GetTransparency(), eTransparencyAlpha);
    EXPECT_EQ(s.GetScale(), 100.0f);
    // An unset pause is -1, not 0, and ToString writes it out as such.
    EXPECT_EQ(s.GetPause(), -1);
    EXPECT_FALSE(s.IsMirrored());
    EXPECT_EQ(s.GetFlags(), 0);
    EXPECT_FALSE(s.GetNameData().IsNotEmpty());
}

TEST(TSprite, PathConstructorKeepsTextUnchanged)
{
    const TSprite s(u"scenes//x/a.png");
    // The stored text keeps the doubled slash. Only GetPath normalises, turning scenes//x/a.png
    // into scenes\x\a.png.
    EXPECT_STREQ(s.GetPathData().c_str(), "scenes//x/a.png");
    EXPECT_EQ(s.GetPath(), wxString(u"scenes\\x\\a.png"));
    EXPECT_FALSE(s.IsEmpty());
}

TEST(TSprite, CopyDropsSizeAssignKeepsTargetSize)
{
    TSprite source = MakeSprite();
    // Neither way of copying takes 640 by 480 along: the copy constructor starts at 0 by 0, while
    // Assign and operator= leave the target's own size alone. Code that needs the size after a
    // copy has to set it itself.
    source.SetSize(640, 480);

    const TSprite copy(source);
    EXPECT_EQ(copy.GetWidth(), 0);
    EXPECT_EQ(copy.GetHeight(), 0);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.GetScale(), 50.0f);
    EXPECT_EQ(copy.GetFlags(), source.GetFlags());
    EXPECT_STREQ(copy.GetNameData().c_str(), "door");

    TSprite target;
    target.SetSize(32, 16);
    target.Assign(source);
    EXPECT_EQ(target.GetWidth(), 32);
    EXPECT_EQ(target.GetHeight(), 16);
    EXPECT_TRUE(target == source);

    TSprite assigned;
    assigned.SetSize(1, 2);
    assigned = source;
    EXPECT_EQ(assigned.GetWidth(), 1);
    EXPECT_TRUE(assigned == source);
    // Deep copy: changing the source leaves the copies alone.
    source.SetPath(TUTF8String("other.png"));
    EXPECT_STREQ(copy.GetPathData().c_str(), "scenes\\a.png");
}

TEST(TSprite, ResetKeepsSize)
{
    TSprite s = MakeSprite();
    s.SetSize(5, 6);
    s.Reset();
    EXPECT_EQ(s.GetWidth(), 5);
    EXPECT_EQ(s.GetHeight(), 6);
    // Equality covers only the compared fields, so scale, stored colour and flags are checked one
    // by one below.
    EXPECT_TRUE(s == TSprite());
    EXPECT_EQ(s.GetScale(), 100.0f);
    EXPECT_EQ(s.GetTranspColor(), 0);
    EXPECT_EQ(s.GetFlags(), 0);
}

TEST(TSprite, EqualityIgnoresScaleSizeAndOtherFlagBits)
{
    const TSprite base = MakeSprite();
    struct TCase {
        const char* what;
        void (*change)(TSprite&);
        bool equal;
    };
    // Each row changes one thing on a fresh copy of base and says whether the two still compare
    // equal. The position row passes a scale of -1, which falls back to 100; that difference does
    // not decide the row, because scale is not compared.
    const TCase cases[] = {
        {"scale", [](TSprite& s) { s.SetPosition(s.GetPosition(), 25.0f); }, true},
        {"size", [](TSprite& s) { s.SetSize(10, 10); }, true},
        {"position", [](TSprite& s) { s.SetPosition(wxPoint(0, 0), -1.0f); }, false},
        {"pause", [](TSprite& s) { s.SetPause(8); }, false},
        {"path", [](TSprite& s) { s.SetPath(TUTF8String("b.png")); }, false},
        {"name", [](TSprite& s) { s.SetName(TUTF8String()); }, false},
        {"mirror", [](TSprite& s) { s.SetMirrored(false); }, false},
        {"colour key in key mode", [](TSprite& s) { s.SetTransparency(eTransparencyColorKey, 1); }, false},
        {"mode", [](TSprite& s) { s.SetTransparency(eTransparencyAlpha, 0); }, false},
    };
    for (const auto& c : cases) {
        TSprite other(base);
        c.change(other);
        EXPECT_EQ(other == base, c.equal) << c.what;
    }

    // Colour keys count only when both use the colour key.
    TSprite a, b;
    // SetColorKey also switches to colour key mode. Leaving that mode keeps the keys 5 and 6
    // stored, so the sprites hold different colours and are still equal.
    a.SetColorKey(5);
    b.SetColorKey(6);
    a.SetTransparency(eTransparencyNone, 0);
    b.SetTransparency(eTransparencyNone, 0);
    EXPECT_EQ(a.GetTranspColor(), 5);
    EXPECT_TRUE(a == b);
}

TEST(TSprite, OtherPictureAndTransparencyMatch)
{
    // IsOtherPicture weighs the normalised path and the transparency together; TransparencyMatches
    // looks at the transparency alone.
    TSprite a(u"x/a.png"), b(u"x\\a.png");
    EXPECT_FALSE(a.IsOtherPicture(b)); // same full path once normalised
    b.SetPath(TUTF8String("x\\A.png"));
    EXPECT_TRUE(a.IsOtherPicture(b)); // case-sensitive
    b.SetPath(TUTF8String("x\\a.png"));
    b.SetTransparency(eTransparencyNone, 0);
    EXPECT_TRUE(a.IsOtherPicture(b));
    // The same file with keys 1 and 2 counts as two pictures, and with equal keys as one.
    a.SetColorKey(1);
    b.SetColorKey(2);
    EXPECT_TRUE(a.IsOtherPicture(b));
    b.SetColorKey(1);
    EXPECT_FALSE(a.IsOtherPicture(b));

    TSprite undefined;
    // An undefined mode on the argument acts as a wildcard: it matches here although a uses a
    // colour key.
    undefined.SetTransparency(eTransparencyUndefined, 0);
    EXPECT_TRUE(a.TransparencyMatches(undefined));
    TSprite key;
    key.SetColorKey(1);
    EXPECT_TRUE(a.TransparencyMatches(key));
    key.SetColorKey(9);
    EXPECT_FALSE(a.TransparencyMatches(key));
    EXPECT_TRUE(TSprite().TransparencyMatches(TSprite()));
    // b still carries colour key 1 from above, so a default sprite in alpha mode does not match
    // it.
    EXPECT_FALSE(TSprite().TransparencyMatches(b));
}

TEST(TSprite, SettersKeepWhatTheyMustKeep)
{
    TSprite s;
    s.SetTransparency(eTransparencyColorKey, 42);
    // The colour passed along with alpha mode is dropped: 7 is ignored and the key 42 stays
    // stored.
    s.SetTransparency(eTransparencyAlpha, 7);
    EXPECT_EQ(s.GetTranspColor(), 42);
    EXPECT_EQ(s.GetTransparency(), eTransparencyAlpha);

    // A scale of zero or below falls back to 100. Small positive values are kept, so 0.5 really
    // means half a percent.
    s.SetPosition(wxPoint(1, 2), 0.0f);
    EXPECT_EQ(s.GetScale(), 100.0f);
    s.SetPosition(wxPoint(1, 2), -3.0f);
    EXPECT_EQ(s.GetScale(), 100.0f);
    s.SetPosition(wxPoint(1, 2), 0.5f);
    EXPECT_EQ(s.GetScale(), 0.5f);
    EXPECT_EQ(s.GetPosition(), wxPoint(1, 2));

    s.SetMirrored(true);
    EXPECT_TRUE(s.IsMirrored());
    EXPECT_EQ(s.GetFlags(), TSprite::kFlagMirrored);
    s.SetMirrored(false);
    EXPECT_FALSE(s.IsMirrored());

    // The alpha bit lives beside the mirror bit without disturbing it.
    s.SetMirrored(true);
    s.SetAlphaChannel(true);
    EXPECT_TRUE(s.HasAlphaChannel());
    EXPECT_EQ(s.GetFlags(), TSprite::kFlagMirrored | TSprite::kFlagAlphaChannel);
    s.SetAlphaChannel(false);
    EXPECT_FALSE(s.HasAlphaChannel());
    EXPECT_TRUE(s.IsMirrored());
}

TEST(TSprite, ScaledSize)
{
    TSprite s;
    s.SetSize(200, 30);
    s.SetPosition(wxPoint(0, 0), 50.0f);
    // The scale is a percentage: 200 * 50 / 100 = 100 and 30 * 50 / 100 = 15.
    EXPECT_EQ(s.GetScaledWidth(), 100.0f);
    EXPECT_EQ(s.GetScaledHeight(), 15.0f);
}

TEST(TSprite, EmptyMeansNoPath)
{
    TSprite s;
    s.SetName(TUTF8String("named"));
    // The path alone decides emptiness; a name does not make a sprite count as filled.
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetName(), wxString(u"named"));
}

TEST(TSprite, ToStringIsALuaTable)
{
    struct TCase {
        int mode;
        const char16_t* word;
    };
    // A mode without a word of its own, such as 5, is written as eTransparencyUndefined. The path
    // is written with forward slashes, since a backslash would start an escape inside a Lua
    // string.
    const TCase cases[] = {
        {eTransparencyAlpha, u"eTransparencyAlpha"},
        {eTransparencyNone, u"eTransparencyNone"},
        {eTransparencyColorKey, u"eTransparencyColorKey"},
        {eTransparencyUndefined, u"eTransparencyUndefined"},
        {5, u"eTransparencyUndefined"},
    };
    for (const auto& c : cases) {
        TSprite s(u"scenes\\a.png");
        s.SetTransparency(c.mode, 0);
        EXPECT_EQ(s.ToString(), wxString(u"{path='scenes/a.png',position={x=0,y=0},transparency=") + c.word +
                                    u",transpcolor=0,pause=-1}");
    }

    // The text leaves out the name, scale and mirroring set by MakeSprite, so it does not describe
    // the sprite completely. The colour 0x00FF00FF appears in decimal as 16711935.
    TSprite s = MakeSprite();
    EXPECT_EQ(s.ToString(),
              wxString(u"{path='scenes/a.png',position={x=10,y=-20},transparency=eTransparencyColorKey,"
                       u"transpcolor=16711935,pause=7}"));
    TSprite negative;
    // Colours are signed and printed that way: -16777216 is the bit pattern 0xFF000000.
    negative.SetColorKey(-16777216);
    negative.SetPause(-300);
    EXPECT_EQ(negative.ToString(), wxString(u"{path='',position={x=0,y=0},transparency=eTransparencyColorKey,"
                                            u"transpcolor=-16777216,pause=-300}"));
}

TEST(TSprite, FromStringNeedsTheScriptHost)
{
    TSprite s = MakeSprite();
    const TSprite before(s);
    TLogCapture log(eLogWarning);
    // Parsing goes through the script host, and none is installed here. The failed call must leave
    // the sprite as it was and log a single line.
    EXPECT_FALSE(s.FromString(u"{path='x.png'}"));
    EXPECT_TRUE(s == before);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(TSprite, ListsCompareBySpriteEquality)
{
    std::vector<TSprite> a{MakeSprite(), TSprite(u"b.png")};
    std::vector<TSprite> b = a;
    EXPECT_TRUE(AreListsEqual(a, b));
    b[1].SetPause(3);
    EXPECT_FALSE(AreListsEqual(a, b));
}

// ------------------------------------------------------------------ script host hooks

class TFakeScriptHost : public TScriptHostHooks
{
  public:
    // Each override appends one line of text to calls, so a single comparison later checks
    // arguments and order together.
    void ReleaseScriptObjectRef(const TObjId& id, int registryHandle) override
    {
        calls.push_back("release " + std::to_string(id.m_iNumber) + " " + std::to_string(registryHandle));
    }
    void ClearLuaLinkCache(const TObjId& id, int field) override
    {
        calls.push_back("clear " + std::to_string(id.m_iNumber) + " " + std::to_string(field));
    }
    bool RunLuaScript(const char* code, const char* chunkName) override
    {
        calls.push_back(std::string("run ") + code + "|" + chunkName);
        // True differs from the false that RunLuaScript gives without a host, so the caller's
        // result shows whose answer it was.
        return true;
    }
    bool LuaReadSprite(TSprite& sprite, int stackIndex) override
    {
        calls.push_back("read " + std::to_string(stackIndex));
        // Changing the sprite here shows that the caller's own object reaches the host, not a
        // copy.
        sprite.SetPath(TUTF8String("from/lua.png"));
        return true;
    }
    std::vector<std::string> calls;
};

TEST(ScriptHostHooks, WithoutHostNothingHappens)
{
    // The checks below hold only while no other test has left a host installed.
    ASSERT_EQ(GetScriptHostHooks(), nullptr);
    TObjId id;
    ReleaseScriptObjectRef(id, 3);
    ClearLuaLinkCache(id, -1);
    // Without a host, the functions that return a result report false and the others simply
    // return.
    EXPECT_FALSE(RunLuaScript("return 1", ""));
    TSprite s;
    EXPECT_FALSE(LuaReadSprite(s, -1));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(ScriptHostHooks, InstalledHostReceivesEveryCall)
{
    TFakeScriptHost host;
    SetScriptHostHooks(&host);
    TObjId id;
    id.m_iNumber = 12;
    ReleaseScriptObjectRef(id, 3);
    ClearLuaLinkCache(id, 761);
    EXPECT_TRUE(RunLuaScript("return {}", "chunk"));
    TSprite s;
    EXPECT_TRUE(LuaReadSprite(s, -1));
    // The host lives on this test's stack and was installed by address, so it must be removed
    // before the test ends.
    SetScriptHostHooks(nullptr);

    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"release 12 3", "clear 12 761", "run return {}|chunk", "read -1"}));
    EXPECT_STREQ(s.GetPathData().c_str(), "from/lua.png");
    EXPECT_EQ(GetScriptHostHooks(), nullptr);
}

} // namespace
