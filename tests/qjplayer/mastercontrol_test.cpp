// The master control: the order of one painted frame with the shader split, the signals, the
// mouse dispatch to Lua handlers and the game control, the handler lists and the earthquake.

#include <algorithm>
#include <functional>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "baselib/random.h"
#include "baselib/thread.h"
#include "graphicslib/textMatrix.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/recordingrenderer.h"
#include "support/samplegame.h"

namespace
{

using TCalls = std::vector<std::string>;

/// True when another thread can take the paint mutex now.
bool PaintMutexIsFree()
{
    // The calling thread may hold the mutex itself, so its own TryLock would not answer the
    // question; a second thread has to try. It gives the lock back at once, and the join makes its
    // write to free visible before the value is read.
    bool free = false;
    std::thread probe([&free] {
        free = GetPaintMutex().TryLock();
        if (free)
            GetPaintMutex().Unlock();
    });
    probe.join();
    return free;
}

/// Records the frame operations into a shared call list, and whether the paint mutex was held.
class TFrameRenderer : public TRecordingRenderer
{
  public:
    explicit TFrameRenderer(TCalls& calls) : m_calls(calls) {}
    void BeginDraw(bool clear, int target) override
    {
        m_calls.push_back("BeginDraw " + std::to_string(clear) + "," + std::to_string(target));
        // The flag is sticky: one moment at which another thread could take the mutex turns it
        // false for the rest of the test. BeginDraw and EndDraw are the two sampling points, the
        // ends of a full frame.
        lockedDuringFrame = lockedDuringFrame && !PaintMutexIsFree();
    }
    void ComposeFrame(bool present, bool closeShaded) override
    {
        m_calls.push_back("ComposeFrame " + std::to_string(present) + "," + std::to_string(closeShaded));
    }
    void UseWindowProjection() override
    {
        m_calls.push_back("UseWindowProjection");
        if (onWindowProjection)
            onWindowProjection();
    }
    std::function<void()> onWindowProjection;
    void EndDraw() override
    {
        m_calls.push_back("EndDraw");
        lockedDuringFrame = lockedDuringFrame && !PaintMutexIsFree();
    }
    bool lockedDuringFrame = true;

  private:
    TCalls& m_calls;
};

class TNamedControl : public TPaintControl
{
  public:
    TNamedControl(TCalls& calls, std::string name) : m_calls(calls), m_name(std::move(name)) {}
    void Paint() override
    {
        m_calls.push_back(m_name);
        if (onPaint)
            onPaint();
    }
    std::function<void()> onPaint;

  private:
    TCalls& m_calls;
    std::string m_name;
};

class TFakeCursor : public TCursorControl
{
  public:
    explicit TFakeCursor(TCalls& calls) : m_calls(calls) {}
    void Paint() override
    {
        m_calls.push_back("cursor");
        if (onPaint)
            onPaint();
    }
    std::function<void()> onPaint;
    wxPoint GetActionTextAnchor() const override { return anchor; }
    wxPoint anchor{0, 0};

  private:
    TCalls& m_calls;
};

class TFakeLoading : public TLoadingControl
{
  public:
    explicit TFakeLoading(TCalls& calls) : m_calls(calls) {}
    void Paint() override { m_calls.push_back("loading screen"); }
    void SetProgress(int current, int maximum) override
    {
        m_calls.push_back("progress " + std::to_string(current) + "/" + std::to_string(maximum));
    }

  private:
    TCalls& m_calls;
};

/// Texts are 10 pixels per character and 20 high.
class TFakeFonts : public TFontInterface
{
  public:
    explicit TFakeFonts(TCalls& calls) : m_calls(calls) {}
    void SelectFont(const TZorObjRef&) override { m_calls.push_back("SelectFont"); }
    // The fixed size lets the tests work out positions by hand: the eight characters of Use door
    // make 80 by 20 pixels.
    wxSize GetTextSize(const wxString& text) override { return {static_cast<int>(text.size()) * 10, 20}; }
    // The scale is written with std::to_string, which prints six decimals, so 1 appears as
    // 1.000000 in the expected strings. The word clipped shows up only when a rectangle was
    // passed.
    void DrawText(const wxString& text, const wxPoint& position, const wxRect* rect, float scale) override
    {
        m_calls.push_back("DrawText " + text.ToUTF8() + " at " + std::to_string(position.x) + "," +
                          std::to_string(position.y) + (rect ? " clipped" : "") + " " +
                          std::to_string(scale));
    }

  private:
    TCalls& m_calls;
};

class TNamedActionText : public TFakeActionText
{
  public:
    wxString GetText() override { return u"Use door"; }
};

/// A game control whose action text has a text.
class TTextGameControl : public TFakeGameControl
{
  public:
    using TFakeGameControl::TFakeGameControl;
    TActionText& GetActionText() override { return namedText; }
    TNamedActionText namedText;
};

/// A master control with recording parts over an empty game, a scene and two shown interfaces.
class MasterControlTest : public ::testing::Test
{
  protected:
    // Members are built in the order of their declaration, not in the order written here.
    // MakeParts runs while m_control is being built; it uses m_calls and stores into m_cursor, so
    // both must be declared before m_control. If m_cursor came later, its own initializer would
    // reset it to null afterwards.
    MasterControlTest() : m_renderer(m_calls), m_control(&m_game, MakeParts())
    {
        m_control.calls.clear();
        m_control.SetResolution(640, 480);
        m_control.SetSceneControl(&m_control.sceneControl);
        m_control.sceneControl.currentScene = &m_scene;
        m_control.sceneControl.onPaint = [this] { m_calls.push_back("scene"); };
        // Painting goes through this list from the back, so the first entry is painted last and
        // lies on top; the tests expect interface 2 before interface 1.
        m_control.GetShownInterfaces().push_back({&m_first, TZorObjRef()});
        m_control.GetShownInterfaces().push_back({&m_second, TZorObjRef()});
        m_cursor->SetVisible(true);
        // The script draw functions are kept outside the control, so they are emptied before and
        // after each test to keep one test's functions out of the next.
        ClearScriptDrawFunctions();
    }
    ~MasterControlTest() override { ClearScriptDrawFunctions(); }

    TMasterControlParts MakeParts()
    {
        TMasterControlParts parts;
        auto cursor = std::make_unique<TFakeCursor>(m_calls);
        // The raw pointer is taken before the cursor moves into the parts. The control then owns
        // the cursor, so the pointer is good only as long as the control lives.
        m_cursor = cursor.get();
        parts.m_pCursorControl = std::move(cursor);
        parts.m_pLoadingControl = std::make_unique<TFakeLoading>(m_calls);
        parts.m_pFontManager = std::make_unique<TFakeFonts>(m_calls);
        return parts;
    }
    TZorObjRef Game() const { return m_game.GetMainObject(); }
    /// The renderer's, the controls' and the game control's calls in one list, in order.
    TCalls TakeCalls()
    {
        TCalls calls;
        // Swapping empties the shared list in place, so the recorders' references stay valid and
        // the next paint starts from nothing.
        calls.swap(m_calls);
        return calls;
    }

    TCalls m_calls;
    TFrameRenderer m_renderer;
    TGloamcrestGame m_game;
    TFakeCursor* m_cursor = nullptr;
    TTextGameControl m_control;
    TNamedControl m_scene{m_calls, "scene control"};
    TNamedControl m_first{m_calls, "interface 1"};
    TNamedControl m_second{m_calls, "interface 2"};
};

/// Forwards the game control's own calls into the shared list as they happen.
class TScriptRecorder : public TRecordingScriptHost
{
  public:
    explicit TScriptRecorder(TCalls& calls) : m_calls(calls)
    {
        // Takes the newest entry of events, so it relies on the event being stored before onRun is
        // called. Without this the script calls would sit in their own list with no order against
        // the paint calls.
        onRun = [this] { m_calls.push_back(events.back()); };
    }

  private:
    TCalls& m_calls;
};

TEST_F(MasterControlTest, FullPaintWithTheShaderSplitAfterTheInterfaces)
{
    Game().SetInt(XmlId::GameShaderExclude, 2, 0);
    Game().SetInt(XmlId::GameDrawActionText, 1, 0);
    // The text is 80 by 20 and the screen 640 by 480, so it is moved back from (600, 470) to (640
    // - 80, 480 - 20) = (560, 460).
    m_cursor->anchor = wxPoint(600, 470);
    TScriptRecorder scripts(m_calls);
    // The number is the layer: -1 runs before the scene, 0 between the scene and the interfaces, 1
    // above the cursor and the action text. The same code added twice to a layer runs once, and
    // layer 2 is not run at all.
    AddScriptDrawFunction(-1, "below()");
    AddScriptDrawFunction(0, "middle()");
    AddScriptDrawFunction(1, "above()");
    AddScriptDrawFunction(1, "above()");
    AddScriptDrawFunction(2, "ignored()");

    // The game control's own operations are recorded in its list; merge them by marking.
    m_control.sceneControl.onPaint = [this] { m_calls.push_back("scene"); };
    m_control.PaintFrame(true);
    // With exclusion 2 the shaded part closes right after the interfaces. The second BeginDraw
    // does not clear, so what follows is drawn over the finished part.
    const TCalls expected = {"BeginDraw 1,0",
                             "run below(): below()",
                             "scene",
                             "run middle(): middle()",
                             "interface 2",
                             "interface 1",
                             "ComposeFrame 0,1",
                             "BeginDraw 0,0",
                             "SelectFont",
                             "cursor",
                             "DrawText Use door at 560,460 1.000000",
                             "run above(): above()",
                             "ComposeFrame 0,0",
                             "UseWindowProjection",
                             "EndDraw"};
    EXPECT_EQ(TakeCalls(), expected);
    // These calls go to the game control's own list, so this checks their order among themselves
    // but not their place between the calls above.
    EXPECT_EQ(m_control.calls, (TCalls{"PaintTexts", "PaintDialog", "PaintSceneDebug", "PaintConsole"}));
    EXPECT_TRUE(m_renderer.lockedDuringFrame);
    EXPECT_TRUE(PaintMutexIsFree()) << "one lock, released after the present";
    EXPECT_FALSE(IsSceneTransformActive());
}

TEST_F(MasterControlTest, TextFlagAndWorldLayerCoverTheScenePartOnly)
{
    // At each part of the frame: the text drawing's flag and the renderer's world layer.
    const auto flags = [] {
        return std::string(IsPaintingScene() ? "text on" : "text off") +
               (GetGraphicsInterface()->IsWorldLayer() ? ", world on" : ", world off");
    };
    TCalls seen;
    m_control.sceneControl.onPaint = [&] { seen.push_back("scene: " + flags()); };
    m_first.onPaint = [&] { seen.push_back("interface: " + flags()); };
    m_cursor->onPaint = [&] { seen.push_back("cursor: " + flags()); };
    m_renderer.onWindowProjection = [&] { seen.push_back("window: " + flags()); };
    // The lambda asks the global graphics interface, so the expected values only make sense when
    // that is the fixture's renderer.
    ASSERT_EQ(GetGraphicsInterface(), &m_renderer);
    struct TCase {
        int exclude;
        TCalls expected;
    };
    // Exclusion 0 keeps the scene part open until the window projection is set, so the cursor
    // still counts as scene. Exclusion 1 ends it right after the scene, before the interfaces.
    const TCase cases[] = {
        {0,
         {"scene: text on, world on", "interface: text on, world on", "cursor: text on, world on",
          "window: text off, world off"}},
        {1,
         {"scene: text on, world on", "interface: text off, world off", "cursor: text off, world off",
          "window: text off, world off"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.exclude);
        Game().SetInt(XmlId::GameShaderExclude, c.exclude, 0);
        seen.clear();
        m_control.PaintFrame(true);
        EXPECT_EQ(seen, c.expected);
        EXPECT_FALSE(IsPaintingScene());
        EXPECT_FALSE(m_renderer.IsWorldLayer());
    }
}

TEST_F(MasterControlTest, ShaderExclusionChoosesWhereTheShadedPartCloses)
{
    struct TCase {
        int exclude;
        std::vector<std::string> composes; // the frame's compose and begin calls, in order
    };
    // A value that splits the frame gives two begin and compose pairs, the first closing the
    // shaded part. Exclusion 0 gives one pair that closes it at the end, and 7 gives one pair
    // without a shaded close.
    const TCase cases[] = {
        {0, {"BeginDraw 1,0", "ComposeFrame 0,1"}},
        {1, {"BeginDraw 1,0", "ComposeFrame 0,1", "BeginDraw 0,0", "ComposeFrame 0,0"}},
        {3, {"BeginDraw 1,0", "ComposeFrame 0,1", "BeginDraw 0,0", "ComposeFrame 0,0"}},
        {7, {"BeginDraw 1,0", "ComposeFrame 0,0"}},
    };
    for (const TCase& test : cases) {
        Game().SetInt(XmlId::GameShaderExclude, test.exclude, 0);
        m_control.PaintFrame(true);
        TCalls frame;
        for (const std::string& call : TakeCalls())
            if (call.rfind("BeginDraw", 0) == 0 || call.rfind("ComposeFrame", 0) == 0)
                frame.push_back(call);
        EXPECT_EQ(frame, test.composes) << "exclusion " << test.exclude;
    }
    // Exclusion 1 closes before the interfaces, 3 after the layer-1 draw functions.
    Game().SetInt(XmlId::GameShaderExclude, 1, 0);
    m_control.PaintFrame(true);
    const TCalls calls = TakeCalls();
    // Positions in the list are compared. If the compose call were absent, its position would be
    // the list's length and the check would fail.
    EXPECT_LT(std::find(calls.begin(), calls.end(), "ComposeFrame 0,1") - calls.begin(),
              std::find(calls.begin(), calls.end(), "interface 2") - calls.begin());
}

TEST_F(MasterControlTest, ActionTextPlacementAndTheCursorWithoutIt)
{
    Game().SetInt(XmlId::GameDrawActionText, 1, 0);
    // The anchor lies right of the 640 pixel screen, so x becomes 640 - 80 = 560, while y = 100
    // leaves room and stays.
    m_cursor->anchor = wxPoint(700, 100);
    m_control.PaintFrame(false);
    TCalls calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawText Use door at 560,100 1.000000"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "BeginDraw 1,0"), calls.end()) << "not a full paint";
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "EndDraw"), calls.end());

    Game().SetInt(XmlId::GameDrawActionText, 2, 0);
    Game().SetRect(XmlId::GameActionTextRect, wxRect(100, 50, 201, 30), 0);
    m_control.PaintFrame(false);
    calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawText Use door at 160,50 1.000000"), calls.end());

    // An open dialog: the cursor is drawn after layer 1, no action text.
    m_control.dialogOpen = true;
    AddScriptDrawFunction(1, "above()");
    TScriptRecorder scripts(m_calls);
    m_control.PaintFrame(false);
    calls = TakeCalls();
    // Only the end of the frame matters here. The last three entries show the layer-1 function
    // ahead of the cursor, the reverse of the order without a dialog.
    const TCalls tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (TCalls{"run above(): above()", "cursor", "UseWindowProjection"}));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("DrawText", 0) == 0; }),
              0);

    // An invisible scene: no texts, no dialog, but the cursor.
    m_control.dialogOpen = false;
    m_scene.SetVisible(false);
    m_control.calls.clear();
    m_control.PaintFrame(false);
    calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "cursor"), calls.end());
    EXPECT_EQ(m_control.calls, (TCalls{"PaintSceneDebug", "PaintConsole"}));
}

TEST_F(MasterControlTest, ActionTextRectangleAtTheEndsOfTheIntRange)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    Game().SetInt(XmlId::GameDrawActionText, 2, 0);
    // "Use door" is 80 pixels wide: the text starts 40 left of the rectangle's middle, at the
    // int range's end when that lies beyond it.
    const struct {
        wxRect rect;
        std::string drawn;
    } cases[] = {
        {{kMin, 7, kMin, 1}, "DrawText Use door at -2147483648,7 1.000000"},
        {{kMin, 7, 0, 1}, "DrawText Use door at -2147483648,7 1.000000"},
        {{kMax, 7, kMax, 1}, "DrawText Use door at 2147483647,7 1.000000"},
        {{kMax, kMax, -1, kMin}, "DrawText Use door at 2147483606,2147483647 1.000000"},
        {{-1, -1, -1, -1}, "DrawText Use door at -42,-1 1.000000"},
    };
    for (const auto& c : cases) {
        // The expected numbers follow from a middle taken as half the sum of the left edge and the
        // last column, x + width - 1. For x = width = -1 that is (-1 - 3) / 2 = -2, and -2 - 40 =
        // -42. In the other cases the sum does not fit in an int, so it needs a wider type before
        // the result is limited.
        Game().SetRect(XmlId::GameActionTextRect, c.rect, 0);
        m_control.PaintFrame(false);
        const TCalls calls = TakeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.drawn), calls.end()) << c.drawn;
    }
}

TEST_F(MasterControlTest, QuakeShiftsTheSceneForOnePaint)
{
    // Held still: on a busy machine more than the 1 ms interval could pass before the paint,
    // which then draws the next offset.
    TManualClock clock;
    m_scene.SetScrollPosition(wxPoint(50, 60));
    wxPoint during;
    m_control.sceneControl.onPaint = [this, &during] { during = m_scene.GetScrollPosition(); };
    GameSrand(7);
    // An interval of 0 is raised to 1 ms. StartQuake draws the first offset itself, so it can be
    // read before the paint, which then uses the same one.
    m_control.StartQuake(5, 0);
    EXPECT_EQ(m_control.GetQuakeInterval(), 1);
    const wxPoint offset = m_control.GetQuakeOffset();
    m_control.PaintFrame(true);
    EXPECT_EQ(during, wxPoint(50, 60) - offset);
    EXPECT_EQ(m_scene.GetScrollPosition(), wxPoint(50, 60));

    for (int i = 0; i < 200; ++i) {
        m_control.StartQuake(5, 0);
        // Each start draws a new offset. Force 5 gives whole numbers from -5 to 4: the lower end
        // is included, the upper end 5 is not.
        const wxPoint drawn = m_control.GetQuakeOffset();
        EXPECT_GE(drawn.x, -5);
        EXPECT_LE(drawn.x, 4);
        EXPECT_GE(drawn.y, -5);
        EXPECT_LE(drawn.y, 4);
    }
    m_control.StartQuake(0, 30);
    EXPECT_EQ(m_control.GetQuakeOffset(), wxPoint(0, 0)) << "force 0 does not shake";
    EXPECT_EQ(m_control.GetQuakeInterval(), 30);
    m_control.StopQuake();
    EXPECT_FALSE(m_control.IsQuakeActive());
}

TEST_F(MasterControlTest, EdgeScrollingWithoutSmoothing)
{
    TManualClock clock;
    Game().SetBool(XmlId::GameSmoothScrolling, false, 0);
    // Margins of 20 on a 640 by 480 view: x 630 is in the right one, x 5 in the left one and y 470
    // in the lower one, while (320, 240) is in none.
    Game().SetInt(XmlId::GameCursorHorizontalScrollDistance, 20, 0);
    Game().SetInt(XmlId::GameCursorVerticalScrollDistance, 20, 0);
    // The scene is 1000 - 640 = 360 pixels wider than the view and exactly as high, so it can
    // scroll sideways only.
    m_scene.Init(1000, 480);
    m_scene.SetViewSize(640, 480);
    m_scene.SetScrollOnEdges(true);
    m_control.SetScrollSpeed(0.5f);
    m_control.DispatchMouseEvent(1, wxPoint(320, 240));
    m_control.UpdateEdgeScrolling();
    EXPECT_FALSE(m_control.IsMouseInScrollMargin());

    struct TStep {
        wxPoint mouse;
        int64_t elapsed;
        float scrollX;
        bool inMargin;
    };
    const TStep steps[] = {
        {{630, 240}, 600, 1.0f, true},  // after a long pause the velocity alone: one pixel
        {{630, 240}, 100, 51.0f, true}, // 100 ms at 0.5 pixels per ms
        {{5, 240}, 20, 41.0f, true},    // back to the left
        {{320, 240}, 20, 41.0f, false}, // without smoothing no glide
        {{320, 470}, 20, 41.0f, true},  // the lower margin, nothing to scroll there
    };
    for (const TStep& step : steps) {
        // The move event brings the position; the scrolling happens in UpdateEdgeScrolling from
        // the time passed since the last call. From 1, 100 ms at 0.5 add 50 to reach 51, then 20
        // ms to the left take off 10 and leave 41.
        m_control.DispatchMouseEvent(1, step.mouse);
        clock.Advance(step.elapsed);
        m_control.UpdateEdgeScrolling();
        EXPECT_FLOAT_EQ(m_scene.GetScrollX(), step.scrollX) << step.mouse.x << "," << step.mouse.y;
        EXPECT_FLOAT_EQ(m_scene.GetScrollY(), 0.0f);
        EXPECT_EQ(m_control.IsMouseInScrollMargin(), step.inMargin);
    }

    // The mouse sits in the right margin again and 100 ms pass, which would otherwise bring 41 to
    // 91.
    m_control.RequestQuit();
    m_control.DispatchMouseEvent(1, wxPoint(630, 240));
    clock.Advance(100);
    m_control.UpdateEdgeScrolling();
    EXPECT_FLOAT_EQ(m_scene.GetScrollX(), 41.0f) << "no scrolling after a quit request";
}

TEST_F(MasterControlTest, EdgeScrollingDistancesAtTheEndsOfTheIntRange)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    TManualClock clock;
    Game().SetBool(XmlId::GameSmoothScrolling, false, 0);
    m_scene.Init(1000, 480);
    m_scene.SetViewSize(640, 480);
    m_scene.SetScrollOnEdges(true);
    m_control.SetScrollSpeed(0.5f);
    // After a long pause a step is the velocity alone: one pixel.
    const struct {
        int dx, dy;
        wxPoint mouse;
        bool inMargin;
        float scrollX;
    } cases[] = {
        {kMin, kMin, {630, 240}, false, 100.0f}, // no margin at all
        {kMin, kMin, {0, 0}, false, 100.0f},
        {kMax, kMax, {320, 240}, true, 101.0f}, // everything is margin: toward the far edge first
        {kMin, 5, {320, 478}, true, 100.0f},    // the lower margin, nothing to scroll there
        {kMax, kMin, {-5, 240}, true, 101.0f},
    };
    for (const auto& c : cases) {
        Game().SetInt(XmlId::GameCursorHorizontalScrollDistance, c.dx, 0);
        Game().SetInt(XmlId::GameCursorVerticalScrollDistance, c.dy, 0);
        m_scene.SetScrollX(100.0f);
        m_scene.SetScrollY(0.0f);
        m_control.DispatchMouseEvent(1, c.mouse);
        clock.Advance(600);
        // With the largest distance the left and right margins both hold the mouse; the right one
        // wins, even at x = -5.
        m_control.UpdateEdgeScrolling();
        EXPECT_EQ(m_control.IsMouseInScrollMargin(), c.inMargin) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(m_scene.GetScrollX(), c.scrollX) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(m_scene.GetScrollY(), 0.0f) << c.dx << "," << c.dy;
    }
}

TEST_F(MasterControlTest, SignalsAndTheUnknownCode)
{
    TSignal reply(99);
    TSignal progress(kSignalLoadingProgress);
    progress.m_iValues[0] = 3;
    progress.m_iValues[1] = 9;
    m_control.HandleSignal(progress, reply);
    EXPECT_EQ(reply.m_iCode, 0);
    // Loading progress is painted at once as a frame of its own: the new value goes to the loading
    // control first, then the loading screen is drawn and presented with the shaded part closed.
    EXPECT_EQ(TakeCalls(), (TCalls{"progress 3/9", "BeginDraw 1,0", "loading screen", "ComposeFrame 1,1"}));
    m_control.Signal(kSignalLoadingProgress, 4, 9);
    EXPECT_EQ(TakeCalls(), (TCalls{"progress 4/9", "BeginDraw 1,0", "loading screen", "ComposeFrame 1,1"}));

    m_control.HandleSignal(TSignal(eSignalUpdateFrame), reply);
    m_control.HandleSignal(TSignal(eSignalPaintInterfaces), reply);
    EXPECT_EQ(m_control.calls, TCalls{"Update"});
    EXPECT_EQ(TakeCalls(), (TCalls{"interface 2", "interface 1"}));

    // An unknown code is answered with 0 at either log level; the assertion text is captured at
    // level 3 and not at level 2.
    for (const int level : {2, 3}) {
        TLogCapture log(level);
        reply.m_iCode = 99;
        m_control.HandleSignal(TSignal(0x1234), reply);
        EXPECT_EQ(reply.m_iCode, 0);
        const bool logged = log.Contains("assert failed: false in qjplayer/control/masterControl:");
        EXPECT_EQ(logged, level == 3) << "level " << level;
    }
}

TEST_F(MasterControlTest, InterfacesInMenusAndWhileHidden)
{
    TZorObjRef menu = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    menu.SetBool(XmlId::SceneIsMenu, true, 0);
    Game().AddLink(XmlId::GameCurrentScene, menu, false);
    Game().SetBool(XmlId::GameAutoHideInterfacesInMenu, true, 0);
    TZorObjRef always = m_game.CreateObject(eInterfaces, TZorObjRef(), -1);
    always.SetBool(XmlId::InterfaceShowAlways, true, 0);
    m_control.GetShownInterfaces()[0].m_row = always;
    m_control.PaintInterfaces();
    EXPECT_TRUE(TakeCalls().empty()) << "a menu hides every interface";

    // The scene is still a menu here, so a running movie takes the place of the menu rule that hid
    // everything.
    m_control.moviePlaying = true;
    m_control.PaintInterfaces();
    EXPECT_EQ(TakeCalls(), TCalls{"interface 1"}) << "during a movie only those shown always";

    m_control.moviePlaying = false;
    menu.SetBool(XmlId::SceneIsMenu, false, 0);
    // The general hiding switch spares interfaces shown always too, once the scene is no longer a
    // menu.
    Game().SetBool(XmlId::GameHideInterfaces, true, 0);
    m_control.PaintInterfaces();
    EXPECT_EQ(TakeCalls(), TCalls{"interface 1"});
}

TEST_F(MasterControlTest, HandlerListsKeepTheFirstEntry)
{
    m_control.AddMouseEventHandler(u"onMouse", {3, 4});
    m_control.AddMouseEventHandler(u"onMouse", {1});
    m_control.AddMouseEventHandler(u"other", {1});
    ASSERT_EQ(m_control.GetMouseEventHandlers().size(), 2u);
    EXPECT_EQ(m_control.GetMouseEventHandlers()[0].m_codes, (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(m_control.RemoveMouseEventHandler(u"onMouse"));
    EXPECT_FALSE(m_control.RemoveMouseEventHandler(u"onMouse"));
    EXPECT_EQ(m_control.GetMouseEventHandlers()[0].m_name, wxString(u"other"));

    m_control.AddKeyEventHandler(u"keys");
    m_control.AddKeyEventHandler(u"keys");
    m_control.AddKeyEventHandler(u"Keys");
    EXPECT_EQ(m_control.GetKeyEventHandlers().size(), 2u) << "names compare with case";
    m_control.AddEngineEventHandler(u"événement");
    m_control.AddEngineEventHandler(u"événement");
    EXPECT_EQ(m_control.GetEngineEventHandlers(), std::vector<std::string>{"événement"});
    EXPECT_TRUE(m_control.RemoveEngineEventHandler(u"événement"));
    EXPECT_FALSE(m_control.RemoveKeyEventHandler(u"none"));
}

TEST_F(MasterControlTest, MouseDispatchToLuaThenTheGameControl)
{
    TSampleGame sample;
    ASSERT_TRUE(sample.IsLoaded()) << TSampleGame::Source();
    {
        TLogCapture quiet(eLogError);
        InitPlayerScripting(&sample.Game(), u"", u"");
    }
    lua_State* L = GetLuaState();
    ASSERT_NE(L, nullptr);
    RunLua(L, "seen = {} function onMouse(code, point) seen[#seen + 1] = code .. '@' .. point.x .. ',' .. "
              "point.y end");
    // Both entries have one name, so the second is ignored and Lua gets codes 3 and 4 only. That
    // is why the moves and holds in the table below reach the game control but not the seen list.
    m_control.AddMouseEventHandler(u"onMouse", {3, 4});
    m_control.AddMouseEventHandler(u"onMouse", {1, 2, 5, 6});

    const struct {
        int code;
        std::string gameControl; // what the game control is called with, empty for nothing
    } cases[] = {{3, ""},
                 {4, "MouseClick 7,8 4"},
                 {1, "MouseMove 7,8 0"},
                 {6, "MouseHold 7,8"},
                 {7, ""},
                 {8, ""},
                 {10, ""},
                 {12, "MouseClick 7,8 12"},
                 {14, ""}};
    for (const auto& test : cases) {
        m_control.calls.clear();
        m_control.DispatchMouseEvent(test.code, wxPoint(7, 8));
        EXPECT_EQ(m_control.calls, test.gameControl.empty() ? TCalls{} : TCalls{test.gameControl})
            << "code " << test.code;
        // The position is stored for each code in the table, also for those that lead to no call.
        EXPECT_EQ(m_control.GetMousePosition(), wxPoint(7, 8));
    }
    EXPECT_EQ(RunLua(L, "return table.concat(seen, ' ')"), TCalls{"3@7,8 4@7,8"});
    // Scripting is shut down before the sample game it was started on goes out of scope.
    ShutdownScripting();
}

} // namespace
