// The diagnostics overlay's sound rows drawn while the audio thread plays the streams they show
// (the ThreadSanitizer run of test.sh takes this suite): one row per sound, in list order.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "graphicslib/paintControl.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundtools.h"
#include "qjplayer/console/diagnostics.h"
#include "support/fakegamecontrol.h"
#include "support/fixedfonts.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace
{

/// Writes a mono 16-bit WAVE of seconds of a square wave; its path.
std::string WriteSquare(const TTempDir& dir, const std::string& name, double seconds)
{
    std::vector<uint8_t> samples(static_cast<size_t>(22050 * seconds) * 2);
    for (size_t i = 0; i < samples.size(); i += 2)
        samples[i + 1] = (i / 100) % 2 ? 0x40 : 0xC0;
    const std::vector<uint8_t> bytes =
        WaveBytes(1, 22050, 16, static_cast<uint32_t>(samples.size()), samples);
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TMasterControlParts SoundAndFonts()
{
    TMasterControlParts parts;
    parts.m_pSoundInterface = std::make_unique<TSoundFFMPEG>();
    parts.m_pFontManager = std::make_unique<TFixedWidthFonts>();
    return parts;
}

} // namespace

TEST(DiagnosticsSoundRowsThreads, RowsAreReadWhileTheAudioThreadPlays)
{
    TTempDir dir;
    TGloamcrestGame game;
    TFakeGameControl control(&game, SoundAndFonts());
    TRecordingRenderer renderer;
    auto& sound = static_cast<TSoundFFMPEG&>(*control.GetSoundInterface());
    auto& fonts = static_cast<TFixedWidthFonts&>(*control.GetFontManager());
    ASSERT_TRUE(sound.IsDeviceOpen());
    // Short sounds: the audio thread refills, ends and restarts them while the rows are read.
    const wxString loop = FromUTF8(WriteSquare(dir, "loop.wav", 0.05));
    const wxString once = FromUTF8(WriteSquare(dir, "once.wav", 0.1));
    ASSERT_GE(sound.PlayFile(loop, 80, 0, true, false, false, eSoundEffect, 0), 0);
    ASSERT_GE(sound.PlayFile(once, 80, 0, false, false, false, eSoundEffect, 0), 0);
    SetPrivateBytesSource([]() -> int64_t { return 64 * 1048576; });
    // Many audio passes (one each 2 ms) between and during the draws.
    for (int draw = 0; draw < 40; ++draw) {
        fonts.drawn.clear();
        DrawDiagnostics(control);
        std::vector<wxString> rows;
        for (const TFixedWidthFonts::TDrawnText& text : fonts.drawn)
            if (text.position.x == 400)
                rows.push_back(text.text);
        // The one-shot's row goes once it is collected.
        ASSERT_GE(rows.size(), 1u);
        ASSERT_LE(rows.size(), 2u);
        EXPECT_EQ(rows[0].Find(loop), 0) << rows[0].ToUTF8();
        EXPECT_NE(rows[0].Find(u" loop"), -1) << rows[0].ToUTF8();
        if (rows.size() == 2)
            EXPECT_EQ(rows[1].Find(once), 0) << rows[1].ToUTF8();
        sound.Update();
        MilliSleep(5);
    }
    SetPrivateBytesSource(nullptr);
    sound.StopAll();
    TPaintControl::SetCurrent(nullptr); // the overlay made the control current
}

TEST(DiagnosticsMemoryBar, UnknownPrivateBytesLeaveTheBarsOutAndKeepTheLabels)
{
    TGloamcrestGame game;
    TFakeGameControl control(&game, SoundAndFonts());
    TRecordingRenderer renderer;
    auto& fonts = static_cast<TFixedWidthFonts&>(*control.GetFontManager());
    ResetMemoryStats();
    // Without /proc the private bytes read 0: a bar's share of them has no size.
    SetPrivateBytesSource([]() -> int64_t { return 0; });
    AddMemoryStat(int64_t(1) << 30, u"Texture Memory");
    DrawDiagnostics(control);
    int bars = 0;
    for (const TRecordingRenderer::TFill& fill : renderer.fills)
        if (fill.rect.x == 10 && fill.rect.width == 30) {
            ++bars;
            EXPECT_TRUE(fill.rect.height == 500 || fill.rect.height == 0) << fill.rect.height;
        }
    EXPECT_EQ(bars, 4) << "the frame, then one bar each for the stat, LUA and Sounds";
    bool labelled = false;
    for (const TFixedWidthFonts::TDrawnText& text : fonts.drawn)
        labelled = labelled || text.text == u"Texture Memory 1024MB";
    EXPECT_TRUE(labelled);
    SetPrivateBytesSource(nullptr);
    ResetMemoryStats();
    TPaintControl::SetCurrent(nullptr);
}
