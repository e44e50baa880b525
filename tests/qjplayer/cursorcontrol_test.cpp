// The game's cursor on a test game: one entry per cursor row, selection by cursor or command
// number with the active state carried over, the item drawn instead of the animation, where the
// action text starts, what the paint places at the cursor position, and the update's switch
// between the active and the inactive animation.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/sprite.h"
#include "graphicslib/picture.h"
#include "mmedialib/soundfakes.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/control/cursorControl.h"
#include "qjplayer/runtime/itemGame.h"
#include "support/pngimage.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace
{

/// Runs a test's code for the render hook, which lets everything draw.
class TCallbackHost : public TRecordingScriptHost
{
  public:
    // Each call is counted before the callback runs, so a callback can tell from the count which
    // call it is in; the item test changes the cursor on call 1 and leaves later calls alone.
    bool CallLuaHookForResult(const char*, const TZorObjRef&, const std::vector<int>&, eLuaHookResult,
                              int& result) override
    {
        ++calls;
        // An empty std::function throws when called, so a host without a callback goes straight to
        // the result.
        if (onCall)
            onCall();
        result = 0;
        return true;
    }
    int calls = 0;
    std::function<void()> onCall;
};

// The fixture for a cursor control on a test game. The tests build cursor rows with MakeCursor,
// drive the control in m_cursor, and compare the row returned by Shown with Active or Inactive of
// the expected cursor.
class CursorControlTest : public ActionGameTest
{
  protected:
    // The members, m_cursor among them, are built before this body runs, so the control exists
    // before the fake sound is installed and the scene becomes the game's current one.
    CursorControlTest()
    {
        SetSoundInterface(&m_sound);
        m_scene = m_game.CreateObject(eScenes, TZorObjRef(), -1);
        GameRow().AddLink(XmlId::GameCurrentScene, m_scene, false);
    }
    // The order matters: the control goes while the animations it may be showing still exist, then
    // the animations go while the sound interface is still set. After the update test m_cursor is
    // already null and the reset does nothing.
    ~CursorControlTest() override
    {
        m_cursor.reset();
        DeleteAllAnimations();
        // m_sound is destroyed right after this body, so the pointer to it must be withdrawn here
        // or it would dangle.
        SetSoundInterface(nullptr);
    }

    /// An animation of two frames of width x 10 under parent in field, looping loops times.
    TZorObjRef MakeAnimation(const TZorObjRef& parent, int field, int width, int loops)
    {
        TZorObjRef definition = m_game.CreateObject(eAnimations, parent, field);
        std::vector<TSprite> sprites;
        for (int i = 0; i < 2; ++i) {
            // The file name depends on width and frame alone. A second cursor writes the same
            // files again with the same bytes, so the cursors of a test can share them.
            sprites.emplace_back(
                FromUTF8(WritePicture("f" + std::to_string(width) + "_" + std::to_string(i), width)));
            sprites.back().SetSize(width, 10);
        }
        definition.SetSprites(XmlId::AnimationSprites, sprites, 0);
        // The tests advance the clock by the same 100 to get from frame 0 to frame 1.
        definition.SetInt(XmlId::AnimationPause, 100, 0);
        definition.SetInt(XmlId::AnimationNumberOfLoops, loops, 0);
        return definition;
    }
    /// A grey PNG of width x 10 in the temporary folder; its path.
    std::string WritePicture(const std::string& name, int width)
    {
        // Three bytes per pixel: a width of 30 gives 30 * 10 * 3 = 900 bytes, each 200.
        const TRGBImage image{width, 10, std::vector<uint8_t>(static_cast<size_t>(width) * 10 * 3, 200)};
        const std::string path = m_dir / (name + ".png");
        // EXPECT instead of ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_TRUE(WritePngRGB(path, image));
        return path;
    }
    static std::vector<float> Rect(const TSpriteDraw& draw)
    {
        return {draw.destination.x, draw.destination.y, draw.destination.width, draw.destination.height};
    }
    /// A Cursors row with an active animation of width 30 and an inactive one of width 20.
    TZorObjRef MakeCursor(const char* name)
    {
        TZorObjRef cursor = m_game.CreateObject(eCursors, TZorObjRef(), -1);
        cursor.SetName(TUTF8String(name));
        // The loop counts 1 and 3 are both different from 0, so the test of AddCursor can see that
        // each was overwritten. The widths 30 and 20 tell the two animations apart in the recorded
        // draws.
        MakeAnimation(cursor, XmlId::CursorActiveAnimation, 30, 1);
        MakeAnimation(cursor, XmlId::CursorInactiveAnimation, 20, 3);
        return cursor;
    }
    static int Number(const TZorObjRef& row) { return row.GetId().GetNumber(); }
    TZorObjRef Active(const TZorObjRef& cursor) const { return cursor.GetLink(XmlId::CursorActiveAnimation); }
    TZorObjRef Inactive(const TZorObjRef& cursor) const
    {
        return cursor.GetLink(XmlId::CursorInactiveAnimation);
    }
    /// The definition row of the animation shown as cursor, or the empty row.
    TZorObjRef Shown() const
    {
        // Reads through m_cursor, so a test that has moved the control away must ask the control
        // itself.
        TGAnimation* animation = m_cursor->GetCurrentAnimation();
        return animation ? animation->GetDataObject() : TZorObjRef();
    }

    TTempDir m_dir;
    TFakeSound m_sound;
    TZorObjRef m_scene;
    // Held by pointer so that a test can destroy the control early or hand it over to a game
    // control.
    std::unique_ptr<TGCursorControl> m_cursor = std::make_unique<TGCursorControl>();
};

TEST_F(CursorControlTest, TheSameCursorAddedTwiceGivesTheFirstEntry)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    TCursorEntry& first = m_cursor->AddCursor(arrow);
    EXPECT_EQ(first.m_cursorId, Number(arrow));
    EXPECT_FALSE(first.m_bShowingActive);
    EXPECT_TRUE(first.m_commands.empty());
    EXPECT_EQ(m_cursor->GetCurrentEntry(), nullptr) << "a new entry leaves no cursor current";

    // The second argument says what the key is: 1 for the number of a cursor row, 0 for a command
    // number.
    m_cursor->SelectCursor(Number(arrow), 1);
    ASSERT_EQ(m_cursor->GetCurrentEntry(), &first);
    EXPECT_EQ(&m_cursor->AddCursor(arrow), &first);
    EXPECT_EQ(m_cursor->GetEntries().size(), 1u);
    EXPECT_EQ(m_cursor->GetCurrentEntry(), &first) << "adding a known cursor changes nothing";

    // Registering a new cursor drops the selection of arrow, whereas adding the known one again
    // just above kept it. The reference first is not used after this point, where the list of
    // entries grows.
    m_cursor->RegisterCursor(MakeCursor("hand"));
    EXPECT_EQ(m_cursor->GetEntries().size(), 2u);
    EXPECT_EQ(m_cursor->GetCurrentEntry(), nullptr);
}

TEST_F(CursorControlTest, AddingRenamesTheAnimationsAndMakesThemLoopForEver)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    // The new names and loop counts are written to the game's own rows, which is why they can be
    // read back through the links of arrow.
    m_cursor->AddCursor(arrow);
    EXPECT_EQ(Active(arrow).GetName().ToString().ToUTF8(), "arrow (active)");
    EXPECT_EQ(Inactive(arrow).GetName().ToString().ToUTF8(), "arrow (inactive)");
    EXPECT_EQ(Active(arrow).GetInt(XmlId::AnimationNumberOfLoops), 0);
    EXPECT_EQ(Inactive(arrow).GetInt(XmlId::AnimationNumberOfLoops), 0);
}

TEST_F(CursorControlTest, SelectionByCursorOrCommandTakesTheFirstMatch)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    const TZorObjRef hand = MakeCursor("hand");
    m_cursor->AddCursor(arrow);
    m_cursor->AddCursor(hand);
    const TZorObjRef look = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    const TZorObjRef take = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    m_cursor->AddButtonCursor(hand, look);
    m_cursor->AddButtonCursor(hand, take);
    m_cursor->AddButtonCursor(arrow, take);    // listed under both: the cursor added first wins
    // If this pair ended up under arrow, the case for look below would select arrow instead of
    // hand.
    m_cursor->AddCommand(12345, Number(look)); // no such cursor: nothing

    struct TCase {
        int key;
        int kind;
        TZorObjRef expectedCursor;
    };
    const TCase cases[] = {
        {Number(hand), 1, hand},
        {Number(look), 0, hand},
        {Number(take), 0, arrow},
        {Number(arrow), 1, arrow},
    };
    // Each case starts from the selection the previous one left. Nothing calls ShowActive in
    // between, so there is no active state to carry over and the inactive animation is expected
    // throughout.
    for (const TCase& c : cases) {
        m_cursor->SelectCursor(c.key, c.kind);
        const TCursorEntry* current = m_cursor->GetCurrentEntry();
        ASSERT_NE(current, nullptr) << c.key;
        EXPECT_EQ(current->m_cursorId, Number(c.expectedCursor)) << c.key;
        EXPECT_EQ(Shown(), Inactive(c.expectedCursor)) << "a fresh selection shows the inactive animation";
    }
}

TEST_F(CursorControlTest, ActiveStateCarriesOverAndAnUnknownKeyLeavesTheOldAnimation)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    const TZorObjRef hand = MakeCursor("hand");
    m_cursor->AddCursor(arrow);
    m_cursor->AddCursor(hand);
    m_cursor->SelectCursor(Number(arrow), 1);
    m_cursor->ShowActive();
    EXPECT_EQ(Shown(), Active(arrow));
    m_cursor->SelectCursor(Number(hand), 1);
    EXPECT_EQ(Shown(), Active(hand)) << "the active state of the old cursor stays";
    EXPECT_TRUE(m_cursor->GetCurrentEntry()->m_bShowingActive);

    // Kept for the frame check before the next selection; afterwards the animation is fetched
    // again, as selecting may have replaced it.
    TGAnimation* before = m_cursor->GetCurrentAnimation();
    // One pause of 100 moves the animation from frame 0 to frame 1, so the restart at frame 0
    // after the repeated selection can be noticed.
    m_clock.Advance(100);
    UpdateRunningAnimations();
    EXPECT_EQ(before->GetCurrentFrameIndex(), 1);
    m_cursor->SelectCursor(Number(hand), 1);
    ASSERT_NE(m_cursor->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(m_cursor->GetCurrentAnimation()->GetCurrentFrameIndex(), 0) << "selecting again restarts";

    TGAnimation* shown = m_cursor->GetCurrentAnimation();
    m_cursor->SelectCursor(999999, 0);
    EXPECT_EQ(m_cursor->GetCurrentEntry(), nullptr);
    EXPECT_EQ(m_cursor->GetCurrentAnimation(), shown) << "the old animation stays on screen";
    m_cursor->ShowInactive();
    EXPECT_EQ(Shown(), Active(hand)) << "without a current cursor switching does nothing";
}

TEST_F(CursorControlTest, PaintAndTextAnchorFollowTheCursorPictureOrTheItem)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    // With the cursor at (100, 50), a centre of (4, 0) puts the left edge at 100 - 4 = 96 and the
    // top at 50. The right edge, where the action text starts, is 96 + 20 = 116.
    Inactive(arrow).SetPoint(XmlId::AnimationCenter, wxPoint(4, 0), 0);
    m_cursor->AddCursor(arrow);
    m_cursor->SelectCursor(Number(arrow), 1);
    m_cursor->SetPosition(wxPoint(100, 50));
    TRecordingRenderer renderer;
    m_cursor->Paint();
    ASSERT_EQ(renderer.draws.size(), 1u) << "the inactive animation's frame";
    EXPECT_EQ(Rect(renderer.draws[0]), (std::vector<float>{96, 50, 20, 10})) << "placed by its centre (4, 0)";
    EXPECT_EQ(Shown().IsEmpty(), false);
    EXPECT_EQ(m_cursor->GetCurrentAnimation()->GetPoint(XmlId::AnimationCurrentPosition), wxPoint(100, 50));
    EXPECT_EQ(m_cursor->GetActionTextAnchor(), wxPoint(20 - 4 + 100, 50)) << "right edge of the picture";

    const TZorObjRef key = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    TSprite picture(FromUTF8(WritePicture("key", 40)));
    picture.SetSize(40, 10);
    m_game.CreateObject(eSprites, key, XmlId::ObjectSprite).SetSprite(XmlId::SpriteSprite, picture, 0);
    m_cursor->SetItemCursor(key);
    ASSERT_TRUE(m_cursor->HasItemCursor());
    // The renderer keeps the draws of both paints, so the item is draws[1]. At 40 x 10 centred on
    // (100, 50) it starts at 100 - 20 = 80 and 50 - 5 = 45.
    m_cursor->Paint();
    EXPECT_EQ(m_cursor->GetItemCursor()->GetCentre(), wxPoint(100, 50));
    ASSERT_EQ(renderer.draws.size(), 2u) << "the item instead of the animation";
    EXPECT_EQ(Rect(renderer.draws[1]), (std::vector<float>{80, 45, 40, 10})) << "centred on the cursor";
    EXPECT_EQ(m_cursor->GetActionTextAnchor(), m_cursor->GetItemCursor()->GetCursorAnchor())
        << "the text follows the item";

    // Set before the item is removed, because the removal picks the animation to show by the
    // object under the cursor. Until here the inactive one was selected.
    m_control.actionText.currentObject = key;
    m_cursor->RemoveItemCursor();
    EXPECT_FALSE(m_cursor->HasItemCursor());
    EXPECT_EQ(Shown(), Active(arrow)) << "over an object the active animation shows";
    // Hanging an empty row on the cursor leaves it without an item.
    m_cursor->SetItemCursor(TZorObjRef());
    EXPECT_FALSE(m_cursor->HasItemCursor());
}

TEST_F(CursorControlTest, RemovingAnotherAnimationChangesNothingAndClearForgetsEverything)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    m_cursor->AddCursor(arrow);
    m_cursor->SelectCursor(Number(arrow), 1);
    TGAnimation* shown = m_cursor->GetCurrentAnimation();
    m_cursor->RemoveAnimation(nullptr);
    EXPECT_EQ(m_cursor->GetCurrentAnimation(), shown);
    m_cursor->RemoveAnimation(shown);
    EXPECT_EQ(m_cursor->GetCurrentAnimation(), nullptr);

    // A position other than (0, 0), so that the reset by ClearCursors shows.
    m_cursor->SetPosition(wxPoint(7, 8));
    m_cursor->ClearCursors();
    EXPECT_TRUE(m_cursor->GetEntries().empty());
    EXPECT_EQ(m_cursor->GetPosition(), wxPoint(0, 0));
    // The row of arrow still exists in the game, but its entry is gone, so its number no longer
    // finds a cursor.
    m_cursor->SelectCursor(Number(arrow), 1);
    EXPECT_EQ(m_cursor->GetCurrentEntry(), nullptr);
}

TEST_F(CursorControlTest, AnAnimationLeftRunningLosesTheDestroyedControlAsOwner)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    m_cursor->AddCursor(arrow);
    m_cursor->SelectCursor(Number(arrow), 1);
    TGAnimation* shown = m_cursor->GetCurrentAnimation();
    ASSERT_NE(shown, nullptr);
    // Not preloaded: unloading leaves it running.
    shown->SetBool(XmlId::AnimationPreloaded, false, 0);
    // The animation outlives the control here, so shown can still be read. An owner left in its
    // list would point to the destroyed control.
    m_cursor.reset();
    EXPECT_TRUE(shown->GetOwners().empty());
}

TEST_F(CursorControlTest, TheUpdateSwitchesTheAnimationOnlyWhenTheStateChanges)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    // Taken before the move: from then on m_cursor is null and the game control owns the cursor
    // control. For the same reason this test compares GetDataObject directly and does not use
    // Shown.
    TGCursorControl* cursor = m_cursor.get();
    TMasterControlParts parts;
    parts.m_pCursorControl = std::move(m_cursor);
    TFakeGameControl control(&m_game, std::move(parts));
    cursor->AddCursor(arrow);
    cursor->SelectCursor(Number(arrow), 1);
    ASSERT_NE(cursor->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(cursor->GetCurrentAnimation()->GetDataObject(), Inactive(arrow));

    control.actionText.currentObject = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    // The qualified name runs the update of TGameControl itself, even if the fake control
    // overrides it.
    control.TGameControl::Update();
    TGAnimation* shown = cursor->GetCurrentAnimation();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetDataObject(), Active(arrow)) << "an object is under the cursor";
    // The second update sees the same object under the cursor. A restart would put the animation
    // back to frame 0, while carrying on reaches frame 1.
    m_clock.Advance(100);
    control.TGameControl::Update();
    EXPECT_EQ(cursor->GetCurrentAnimation(), shown);
    EXPECT_EQ(shown->GetCurrentFrameIndex(), 1) << "the same state does not restart the animation";

    control.actionText.currentObject = TZorObjRef();
    control.TGameControl::Update();
    ASSERT_NE(cursor->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(cursor->GetCurrentAnimation()->GetDataObject(), Inactive(arrow));
}

// The item drawn as the cursor runs the scripts' render hook while it draws; a script there may
// drop the item from the cursor or hang another one on it.
TEST_F(CursorControlTest, AnItemCursorReplacedOrRemovedWhileItDraws)
{
    const TZorObjRef arrow = MakeCursor("arrow");
    m_cursor->AddCursor(arrow);
    m_cursor->SelectCursor(Number(arrow), 1);
    TRecordingRenderer renderer;
    TCallbackHost host;
    SetObjectRenderHook(u"itemHook");
    std::vector<TZorObjRef> items;
    for (const int width : {40, 30}) {
        TZorObjRef item = m_game.CreateObject(eObjects, TZorObjRef(), -1);
        TSprite picture(FromUTF8(WritePicture("item" + std::to_string(width), width)));
        picture.SetSize(width, 10);
        m_game.CreateObject(eSprites, item, XmlId::ObjectSprite).SetSprite(XmlId::SpriteSprite, picture, 0);
        items.push_back(item);
    }
    // The first change leaves the cursor without an item, the second hangs the narrower item on
    // it. The order matters for the checks at the end, which expect items[1] to remain.
    const std::function<void()> changes[] = {
        [&] { m_cursor->RemoveItemCursor(); },
        [&] { m_cursor->SetItemCursor(items[1]); },
    };
    for (const std::function<void()>& change : changes) {
        // Hung again in each round, since the change of the first round has removed it.
        m_cursor->SetItemCursor(items[0]);
        host.calls = 0;
        host.onCall = [&] {
            if (host.calls == 1)
                change();
        };
        m_cursor->Paint();
        // One call for the whole paint: an item hung on the cursor during the draw does not run
        // the hook again in the same paint.
        EXPECT_EQ(host.calls, 1);
        // The second paint runs without a change and works on what the first one left: the cursor
        // animation after the removal, items[1] after the replacement.
        host.onCall = nullptr;
        m_cursor->Paint();
    }
    EXPECT_TRUE(m_cursor->HasItemCursor());
    EXPECT_EQ(static_cast<const TZorObjRef&>(*m_cursor->GetItemCursor()), items[1]);
    // The hook is set through a free function and not held by the fixture, so the test clears the
    // name itself.
    SetObjectRenderHook(wxString());
}

} // namespace
