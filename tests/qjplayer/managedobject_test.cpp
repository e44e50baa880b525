// Managed scene objects on a test game: polygon borders and the two hit-test stages, the
// visibility fade on a hand-driven clock, the render hook, attaching animations and the
// running-animation list re-attaching animations to a new object.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/textGame.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/text.h"
#include "support/animationrows.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"

namespace
{

/// Answers the result hooks with a fixed value and records their names.
class TResultHookHost : public TRecordingScriptHost
{
  public:
    // The call is recorded before answers is looked at, so a test also sees calls that then fail.
    bool CallLuaHookForResult(const char* name, const TZorObjRef&, const std::vector<int>& ints,
                              eLuaHookResult, int& result) override
    {
        calls.push_back(name);
        lastInts = ints;
        if (!answers)
            return false;
        result = answer;
        return true;
    }
    std::vector<std::string> calls;
    std::vector<int> lastInts;
    bool answers = true;
    int answer = 0;
};

/// Runs a test's code for the shader callbacks.
class TShaderCallbackHost : public TRecordingScriptHost
{
  public:
    // The name is recorded before onCall runs, so code in onCall can read calls.size() as the
    // number of the call in progress: 1 during the first, 2 during the second.
    bool CallLuaHookWithObject(const char* name, const TZorObjRef&) override
    {
        calls.push_back(name);
        if (onCall)
            onCall();
        return true;
    }
    std::vector<std::string> calls;
    std::function<void()> onCall;
};

// Counts calls of SaveVisibility instead of running the base version, so a test can tell whether a
// visibility change was passed on for saving.
class TCountingObject : public TManagedObject
{
  public:
    using TManagedObject::TManagedObject;
    void SaveVisibility() override { ++saves; }
    int saves = 0;
};

class ManagedObjectTest : public ActionGameTest
{
  protected:
    ManagedObjectTest()
    {
        m_scene = m_game.CreateObject(eScenes, TZorObjRef(), -1);
        GameRow().AddLink(XmlId::GameCurrentScene, m_scene, false);
        m_row = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
        m_row.SetName(TUTF8String("lamp"));
    }
    // This body runs before the base class is torn down, so the animations are deleted while the
    // game whose rows they use still exists. The render hook is set through a free function and
    // outlives the fixture, so it is cleared to keep one test's hook out of the next.
    ~ManagedObjectTest() override
    {
        DeleteAllAnimations();
        SetObjectRenderHook(wxString());
    }
    TZorObjRef MakeAnimation(const char* name, const TZorObjRef& parent, int field)
    {
        TZorObjRef definition = m_game.CreateObject(eAnimations, parent, field);
        definition.SetName(TUTF8String(name));
        SetTestFrames(definition, 2, 100, 0);
        return definition;
    }

    TZorObjRef m_scene;
    TZorObjRef m_row;
};

TEST_F(ManagedObjectTest, NewObjectIsActiveVisibleUntintedAndNeverHit)
{
    TCountingObject object(m_row);
    EXPECT_TRUE(object.IsActive());
    EXPECT_EQ(object.GetVisibility(), 1.0f);
    EXPECT_EQ(object.GetTint(), -1);
    EXPECT_EQ(object.GetSortY(), -1);
    EXPECT_FALSE(object.ContainsPoint(wxPoint(0, 0)));
    EXPECT_FALSE(object.HitTest(wxPoint(0, 0), THitFilter()));
}

TEST_F(ManagedObjectTest, IllegalBorderIsLoggedAndKeptAsSplit)
{
    TLogCapture log;
    TCountingObject object(m_row);
    // The point (-10000, -10000) is a separator, not a corner: it cuts the list into a border of
    // two points and one of three. The first part has two points and so encloses no area, yet both
    // parts stay stored.
    object.SetPolygon({{0, 0}, {10, 0}, {-10000, -10000}, {5, 5}, {6, 6}, {7, 7}});
    EXPECT_TRUE(log.Contains("Illegal polygon border for object '" + m_row.GetNamePath(3).ToUTF8() +
                             "' (id: " + std::to_string(m_row.GetId().GetNumber()) + ")"));
    ASSERT_EQ(object.GetPolygons().size(), 2u);
    EXPECT_EQ(object.GetPolygons()[0].size(), 2u);
    EXPECT_EQ(object.GetPolygons()[1].size(), 3u);
    // The separator takes no part in the bounds. The corners span x 0 to 10 and y 0 to 7, and the
    // rectangle includes the last pixel, so it is 10 + 1 = 11 wide and 7 + 1 = 8 high.
    EXPECT_EQ(object.GetRect(), wxRect(0, 0, 11, 8));
}

TEST_F(ManagedObjectTest, HitTestTakesRectangleEdgesThenThePolygon)
{
    TCountingObject object(m_row);
    object.SetPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(object.GetRect(), wxRect(0, 0, 11, 11));
    EXPECT_TRUE(object.GetRect().Contains(wxPoint(10, 5))) << "the right edge passes the rectangle stage";
    EXPECT_TRUE(object.GetRect().Contains(wxPoint(5, 10))) << "so does the bottom edge";
    EXPECT_TRUE(object.ContainsPoint(wxPoint(5, 5)));
    EXPECT_FALSE(object.ContainsPoint(wxPoint(11, 5)));
    // A triangle: the rectangle holds (9, 9) but the polygon does not.
    object.SetPolygon({{0, 0}, {10, 0}, {0, 10}});
    EXPECT_FALSE(object.ContainsPoint(wxPoint(9, 9)));
    EXPECT_TRUE(object.ContainsPoint(wxPoint(2, 2)));
    object.SetActive(false);
    EXPECT_FALSE(object.ContainsPoint(wxPoint(2, 2))) << "an inactive object is never hit";
}

TEST_F(ManagedObjectTest, ImmediateVisibilityChanges)
{
    struct Case {
        int percent;
        float start;
        float expected;
        int saves;
    };
    // Percentages are limited to 0 to 100: 150 ends at 1.0 and -5 at 0.0, each with one save.
    // Asking for 50 when the object is already at 0.5 changes nothing and saves nothing.
    for (const Case& c : {Case{150, 0.5f, 1.0f, 1}, Case{-5, 1.0f, 0.0f, 1}, Case{50, 0.5f, 0.5f, 0}}) {
        TCountingObject object(m_row);
        if (c.start != 1.0f)
            object.SetVisibility(TruncateToInt(c.start * 100), 0);
        // Setting the start value may itself have saved, so the count restarts here.
        object.saves = 0;
        object.SetVisibility(c.percent, 0);
        EXPECT_EQ(object.GetVisibility(), c.expected) << c.percent;
        EXPECT_EQ(object.saves, c.saves) << c.percent;
    }
}

TEST_F(ManagedObjectTest, FadeAdvancesOnlyWhileRenderedAndActive)
{
    TCountingObject object(m_row);
    object.SetVisibility(0, 1000);
    // Half of the 1000 ms fade has passed at the first Render, which brings visibility from 1.0 to
    // about 0.5. The second Render comes at 1000 ms and lands on the target exactly.
    m_clock.Advance(500);
    object.Render();
    EXPECT_NEAR(object.GetVisibility(), 0.5f, 0.01f);
    m_clock.Advance(500);
    object.Render();
    EXPECT_EQ(object.GetVisibility(), 0.0f);
    m_clock.Advance(500);
    object.Render();
    EXPECT_EQ(object.GetVisibility(), 0.0f);

    TCountingObject hidden(m_row);
    hidden.SetVisibility(0, 1000);
    hidden.SetActive(false);
    m_clock.Advance(800);
    hidden.Render();
    EXPECT_EQ(hidden.GetVisibility(), 1.0f) << "an inactive object keeps its visibility";
}

TEST_F(ManagedObjectTest, RenderHookTrueHidesObjectTextAndAttachedAnimations)
{
    // The objects go out of scope in reverse order, so the picture and the text, declared after
    // the object, die before it. That is why the test takes both off the object at its end.
    TRecordingRenderer renderer;
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    TResultHookHost host;
    TCountingObject object(m_row);
    TPictureIO picture;
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    ASSERT_TRUE(picture.CreateTextureFromPixels(pixels.data(), 4, 4, 4));
    object.SetPicture(&picture);
    // A text of two parts: the first stays 100 ms.
    TZorObjRef textRow = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    TSTextRef(textRow).GetOrAddEntry(GetCurrentTextLanguage()).entryText = TUTF8String("first<p100ms>second");
    THText text(m_game.CreateActiveObject(eActiveTexts, textRow), textRow, nullptr, m_row, 0, TZorObjRef(),
                wxPoint(0, 0), true, false);
    object.SetText(&text);
    EXPECT_EQ(text.GetStopListener(), &object);
    TGAnimation* layer =
        ShowAnimation(MakeAnimation("glow", m_row, XmlId::ObjectAnimations), &object, false, 100.0f);
    ASSERT_NE(layer, nullptr);
    object.AttachAnimation(layer);
    ASSERT_TRUE(layer->GetFrames()[0]->CreateTextureFromPixels(pixels.data(), 4, 4, 4));
    // The fade starts and 500 ms pass before the first Render. That is half the fade and well past
    // the 100 ms of the text's first part, so a Render that did its normal work would visibly
    // change both.
    object.SetVisibility(0, 1000);
    m_clock.Advance(500);

    SetObjectRenderHook(u"hideLamp");
    host.answer = 1;
    object.Render();
    EXPECT_EQ(host.calls, std::vector<std::string>{"hideLamp"});
    EXPECT_TRUE(renderer.draws.empty());
    EXPECT_EQ(text.GetString(XmlId::TextCurrentText), u"first") << "the text is not stepped";
    EXPECT_EQ(object.GetVisibility(), 1.0f) << "the fade does not advance";

    // With the hook answering 0 the object draws again. The text takes its overdue step to the
    // second part in this same call.
    host.answer = 0;
    object.Render();
    EXPECT_EQ(renderer.draws.size(), 2u) << "the picture and the attached animation";
    EXPECT_EQ(text.GetString(XmlId::TextCurrentText), u"second");

    host.answers = false; // a failing hook draws normally
    object.Render();
    EXPECT_EQ(renderer.draws.size(), 4u);
    TPaintControl::SetCurrent(nullptr);
    object.SetPicture(nullptr);
    // Stopping clears the link on both sides, so neither the object nor the text is left with a
    // pointer to the other.
    text.Stop(); // a stopping text tells its object
    EXPECT_EQ(object.GetText(), nullptr);
    EXPECT_EQ(text.GetStopListener(), nullptr);
}

TEST_F(ManagedObjectTest, AttachingKeepsOneEntryAndOwnAnimationReplacesCurrent)
{
    const TZorObjRef first = MakeAnimation("first", m_row, XmlId::ObjectAnimations);
    const TZorObjRef second = MakeAnimation("second", m_row, XmlId::ObjectAnimations);
    const TZorObjRef layer = MakeAnimation("layer", m_row, XmlId::ObjectAnimations);
    TCountingObject object(m_row);
    // The link is set before the animation is attached because it decides the role: the animation
    // it names becomes the current one, while others go into the attached list.
    m_row.AddLink(XmlId::ObjectAnimation, first, false);
    TGAnimation* a = ShowAnimation(first, &object, false, 100.0f);
    object.AttachAnimation(a);
    EXPECT_EQ(object.GetCurrentAnimation(), a);
    TGAnimation* l = ShowAnimation(layer, &object, false, 100.0f);
    object.AttachAnimation(l);
    object.AttachAnimation(l);
    EXPECT_EQ(object.GetAttachedAnimations().size(), 1u);

    // The old link is removed before the new one is added, so that second alone is the object's
    // own animation when b is attached.
    m_row.ClearLink(XmlId::ObjectAnimation, false);
    m_row.AddLink(XmlId::ObjectAnimation, second, false);
    TGAnimation* b = ShowAnimation(second, &object, false, 100.0f);
    object.AttachAnimation(b);
    EXPECT_EQ(object.GetCurrentAnimation(), b);
    EXPECT_FALSE(IsAnimationActive(first)) << "the replaced animation is hidden";

    // Deactivating drops the current animation and stops it. Activating again does not bring it
    // back, although the row still links to second.
    object.SetActive(false);
    EXPECT_EQ(object.GetCurrentAnimation(), nullptr);
    EXPECT_FALSE(IsAnimationActive(second));
    object.SetActive(true);
    EXPECT_EQ(object.GetCurrentAnimation(), nullptr);
}

TEST_F(ManagedObjectTest, RunningAnimationsAttachToANewObjectAndLeaveWithIt)
{
    const TZorObjRef own = MakeAnimation("own", m_row, XmlId::ObjectAnimations);
    const TZorObjRef extra = MakeAnimation("extra", m_row, XmlId::ObjectAnimations);
    m_row.AddLink(XmlId::ObjectAnimation, own, false);
    ShowAnimation(own, nullptr, false, 100.0f);
    ShowAnimation(extra, nullptr, false, 100.0f);
    {
        // The object lives only in this block, so its destructor has run by the time the list is
        // checked below.
        TCountingObject object(m_row);
        AttachRunningAnimations(&object);
        AttachRunningAnimations(&object);
        ASSERT_NE(object.GetCurrentAnimation(), nullptr);
        EXPECT_EQ(object.GetCurrentAnimation()->GetDataObject(), own);
        ASSERT_EQ(object.GetAttachedAnimations().size(), 1u);
        EXPECT_EQ(object.GetAttachedAnimations()[0]->GetOwners().size(), 1u) << "owner added once";
    }
    for (TGAnimation* animation : GetRunningAnimationList())
        EXPECT_TRUE(animation->GetOwners().empty()) << "no animation keeps the deleted object";
}

TEST_F(ManagedObjectTest, AnAnimationHiddenWhileAttachingIsNotTouchedAgain)
{
    // The object shows the later of two running animations; attaching the earlier one as its
    // own hides the later, which has no other owner and goes.
    const TZorObjRef first = MakeAnimation("first", m_row, XmlId::ObjectAnimations);
    const TZorObjRef second = MakeAnimation("second", m_row, XmlId::ObjectAnimations);
    TCountingObject object(m_row);
    m_row.AddLink(XmlId::ObjectAnimation, second, false);
    ASSERT_NE(ShowAnimation(first, nullptr, false, 100.0f), nullptr);
    TGAnimation* later = ShowAnimation(second, &object, false, 100.0f);
    ASSERT_NE(later, nullptr);
    object.AttachAnimation(later);
    m_row.ClearLink(XmlId::ObjectAnimation, false);
    m_row.AddLink(XmlId::ObjectAnimation, first, false);

    // The walk over the running animations reaches first, which the row now links to, and makes it
    // current. This removes second from the running list while the walk is still under way, so the
    // walk must not use a pointer to it afterwards.
    AttachRunningAnimations(&object);
    ASSERT_NE(object.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(object.GetCurrentAnimation()->GetDataObject(), first);
    // The checks go by definition rows rather than through later, since that animation has gone.
    EXPECT_EQ(GetRunningAnimation(second), nullptr);
    EXPECT_EQ(GetRunningAnimationList().size(), 1u);
    EXPECT_TRUE(object.GetAttachedAnimations().empty());
}

TEST_F(ManagedObjectTest, SceneCounterNeverGoesBelowZero)
{
    TCountingObject object(m_row);
    object.SetSceneCounter(2);
    object.DecrementSceneCounter();
    EXPECT_EQ(object.GetSceneCounter(), 1);
    object.SetSceneCounter(-3);
    object.DecrementSceneCounter();
    EXPECT_EQ(object.GetSceneCounter(), 0);
}

// The owner's shader callback runs while each attached animation draws; one that hides an
// attached animation takes it out of the list being drawn, and it goes once its draw is over.
TEST_F(ManagedObjectTest, AShaderCallbackHidingAnAttachedAnimationWhileTheyDraw)
{
    TRecordingRenderer renderer;
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    TShaderCallbackHost host;
    m_row.SetInt(XmlId::ObjectShaderSet, 1, 0);
    // This list is shared by the whole program, so the test empties it again before it ends.
    ScriptGraphicsValues().shaderCallbacks = {"lampShader"};
    TCountingObject object(m_row);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    const char* const names[] = {"first", "second", "third"};
    std::vector<TZorObjRef> definitions;
    for (const char* name : names) {
        definitions.push_back(MakeAnimation(name, m_row, XmlId::ObjectAnimations));
        TGAnimation* layer = ShowAnimation(definitions.back(), &object, false, 100.0f);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->GetFrames()[0]->CreateTextureFromPixels(pixels.data(), 4, 4, 4));
        object.AttachAnimation(layer);
    }
    ASSERT_EQ(object.GetAttachedAnimations().size(), 3u);
    // The first draw hides the last layer, the second the middle one.
    host.onCall = [&] {
        // Draw one hides the third layer before its turn, so it is never drawn. Draw two hides the
        // very layer being drawn, which still finishes. That makes two callbacks and two draws,
        // and only the first layer remains attached.
        if (host.calls.size() == 1)
            HideAnimation(definitions[2]);
        else if (host.calls.size() == 2)
            HideAnimation(definitions[1]);
    };
    object.Render();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"lampShader", "lampShader"}));
    EXPECT_EQ(renderer.draws.size(), 2u) << "the first layer and the middle one, whose callback hid it";
    ASSERT_EQ(object.GetAttachedAnimations().size(), 1u);
    EXPECT_EQ(object.GetAttachedAnimations()[0]->GetDataObject(), definitions[0]);
    // The third callback hides nothing, so the one remaining layer adds a single draw: 2 + 1 = 3.
    object.Render();
    EXPECT_EQ(renderer.draws.size(), 3u);
    ScriptGraphicsValues().shaderCallbacks.clear();
    TPaintControl::SetCurrent(nullptr);
}

} // namespace
