// A scroll bar's thumb and a text box's selection drawn by the OpenGL renderer into a
// real window (Xvfb with Mesa's software renderer), read back; the glyphs text boxes and labels
// lay out for lines kept over a shorter text; and the text box's
// copy and paste through the X11 clipboard, read and set by xclip.
#include "guilib/textBox.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "guilib/baseContainer.h"
#include "guilib/label.h"
#include "guilib/scrollBar.h"
#include "guilib/textCache.h"
#include "qjcommon/freetypeFont.h"
#include "support/glrendering.h"
#include "support/glwindow.h"

namespace
{

constexpr int kBoxWindowWidth = 200;
constexpr int kBoxWindowHeight = 220;
const char* const kGlBoxMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class GLTextBox : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kBoxWindowWidth, kBoxWindowHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_renderer->SetClearColor(0x000000);
        m_renderer->BeginDraw(true, 0);
        ASSERT_TRUE(GetGuiDefaultFont().LoadFont(FromUTF8(kGlBoxMono), 12.0f, 0xFFFFFF, false, 0, 0, false,
                                                 wxPoint()));
        GetStyleSheet().Clear();
        GetStyleSheet().Parse("scrollbar { background: #ff0000; }\n"
                              "scrollbar glyph:checked { background: #00ff00; }\n"
                              "selection { color: #0000ff; opacity: 1; }");
    }
    void TearDown() override
    {
        GetStyleSheet().Clear();
        GetGuiDefaultFont().ReleaseResources();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    ::testing::AssertionResult Near(int x, int y, std::array<int, 3> expected)
    {
        return RenderTargetPixelNear(*m_renderer->GetSubSystem(), x, y, kBoxWindowHeight, expected);
    }

    TTestGLWindow m_window{kBoxWindowWidth, kBoxWindowHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
};

/// Runs a shell command while SDL's events are pumped (the X11 clipboard owner answers from
/// them); returns its standard output.
std::string RunPumping(const std::string& command)
{
    std::atomic<bool> done{false};
    std::string output;
    std::thread reader([&] {
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, n);
            pclose(pipe);
        }
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    return output;
}

void PressControl(TextBox& box, int key)
{
    Event event(eKeyPressed);
    event.m_key = key;
    event.m_ctrl = true;
    box.HandleEvent(&event);
}

} // namespace

TEST_F(GLTextBox, ScrollBarThumbCoversItsRowsOnTheTrack)
{
    BaseContainer root;
    root.SetSize(kBoxWindowWidth, kBoxWindowHeight);
    auto* bar = new ScrollBar(0);
    bar->SetBounds({20, 0, 10, 200});
    root.AdoptChild(bar);
    bar->ApplyStyle();
    bar->SetRange(100);
    bar->SetPageSize(10);
    bar->SetValue(45);
    g_origin = {20, 0};
    bar->Paint();
    for (int y : {90, 100, 109})
        EXPECT_TRUE(Near(25, y, {0, 255, 0})) << y;
    for (int y : {89, 110})
        EXPECT_TRUE(Near(25, y, {255, 0, 0})) << y;
}

TEST_F(GLTextBox, SelectionOverTwoLinesIsFilledFromItsStartToItsEnd)
{
    BaseContainer root;
    root.SetSize(kBoxWindowWidth, kBoxWindowHeight);
    auto* box = new TextBox;
    box->SetBounds({40, 0, 150, 80});
    root.AdoptChild(box);
    box->ApplyStyle();
    box->Layout();
    box->SetText("abcdef\nghijkl");
    box->m_carets[0] = {10, 3, 10, 0};
    box->RequestFocus();
    ASSERT_TRUE(box->HasFocus());
    g_origin = {40, 0};
    box->Paint();
    TFreetypeFont& font = GetGuiDefaultFont();
    const int w = font.GetTextWidthString("a");
    const int lh = font.GetLineHeight();
    const int lineEnd = 40 + font.GetPrefixWidth(box->GetText(), 0, 7, 7);
    const int mid1 = lh / 2, mid2 = lh + lh / 2;
    const std::array<int, 3> blue{0, 0, 255};
    EXPECT_TRUE(Near(40 + 3 * w + 1, mid1, blue));
    EXPECT_TRUE(Near(lineEnd - 1, mid1, blue));
    EXPECT_FALSE(Near(40 + 3 * w - 2, mid1, blue));
    EXPECT_FALSE(Near(lineEnd + 1, mid1, blue));
    EXPECT_TRUE(Near(41, mid2, blue));
    EXPECT_TRUE(Near(40 + 3 * w - 1, mid2, blue));
    EXPECT_FALSE(Near(40 + 3 * w + 2, mid2, blue));
}

TEST_F(GLTextBox, LinesLaidOutForALongerTextDrawNothingPastTheTextNowHeld)
{
    // A text box emptied without a new layout keeps its old visual lines.
    BaseContainer root;
    root.SetSize(kBoxWindowWidth, kBoxWindowHeight);
    auto* box = new TextBox;
    box->SetBounds({0, 0, 150, 80});
    root.AdoptChild(box);
    box->SetText(std::string(40, 'a') + "\n" + std::string(40, 'b'));
    g_origin = {0, 0};
    box->Paint();
    ASSERT_EQ(box->GetLineCaches().size(), 2u);
    EXPECT_EQ(box->GetLineCaches()[0]->GetQuadCount(), 40);
    box->ClearText();
    TextCache::InvalidateAll();
    box->Paint();
    EXPECT_EQ(box->GetLineCaches()[0]->GetQuadCount(), 0);
    EXPECT_EQ(box->GetLineCaches()[1]->GetQuadCount(), 0);

    // A label given a shorter text while it has no width keeps its old lines.
    Label label(std::string(100, 'a') + "\n" + std::string(100, 'b'));
    label.SetBounds({0, 0, 2000, 40});
    label.Layout();
    label.Paint();
    label.m_width = 0;
    label.SetText(std::string(20, 'x'));
    TextCache::InvalidateAll();
    label.Paint();
    ASSERT_EQ(label.GetLineCaches().size(), 2u);
    EXPECT_EQ(label.GetLineCaches()[0]->GetQuadCount(), 20) << "the text held, not the bytes after it";
    EXPECT_EQ(label.GetLineCaches()[1]->GetQuadCount(), 0);
}

TEST_F(GLTextBox, CopyPasteAndCutGoThroughTheClipboard)
{
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed";
    TextBox box;
    box.SetText("hello world");
    box.m_carets[0] = {11, 6, 11, 0};
    PressControl(box, eKeyC);
    EXPECT_EQ(RunPumping("xclip -o -selection clipboard"), "world");

    ASSERT_EQ(std::system("printf 'a\\r\\nb' | xclip -i -selection clipboard"), 0);
    // xclip takes the selection from a child it forks: wait until the clipboard shows its text.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RunPumping("xclip -o -selection clipboard") != "a\r\nb" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    box.m_carets[0] = {5, 5, 5, 0};
    PressControl(box, eKeyV);
    EXPECT_EQ(box.GetText(), "helloa\nb world");
    EXPECT_EQ(box.m_carets[0].position, 8);

    // Cut puts the selection on the clipboard and takes it out of the text.
    box.m_carets[0] = {14, 9, 14, 0};
    PressControl(box, eKeyX);
    EXPECT_EQ(box.GetText(), "helloa\nb ");
    EXPECT_EQ(box.m_carets[0].position, 9);
    EXPECT_EQ(RunPumping("xclip -o -selection clipboard"), "world");
}
