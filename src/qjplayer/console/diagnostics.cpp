/*
 * Draws a diagnostics overlay of sounds, memory, video memory and frame times, and keeps the
 * memory records it shows. Checkpoints opened and closed through the installed hooks measure the
 * growth of the process's private bytes and add it to a shared list, which AddMemoryStat also
 * fills. DrawDiagnostics reads that list on each draw; it lists the sounds first, because that
 * pass also sums the file bytes the memory bar needs.
 */
#include "qjplayer/console/diagnostics.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "baselib/format.h"
#include "baselib/frameTimers.h"
#include "baselib/profiler.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/sprite_cache.h"
#include "mmedialib/soundFFMPEG.h"
#include "platform/privateMemory.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"

namespace {

constexpr int64_t kMiB = 1048576;

// Entries stay in the order they were added, which is also the order of the bar's segments and
// colours.
std::vector<TMemoryStat> s_memoryStats;
// An empty name means that no checkpoint is open.
wxString s_openCheckpoint;
// Private bytes at the moment the open checkpoint began; growth is measured against this.
int64_t s_checkpointBytes = 0;
// The size the open checkpoint's allocation was announced with; -1 when none was given.
int64_t s_checkpointExpected = -1;
// Takes the place of GetPrivateBytes when set; null selects the platform's reading.
int64_t (*s_privateBytesSource)() = nullptr;

constexpr uint32_t kMemoryPalette[] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFFFF00};

int ToMiB(int64_t bytes)
{
    return static_cast<int>(static_cast<uint64_t>(bytes) >> 20);
}

wxString WithMegabytes(const wxString& text, int megabytes)
{
    return text + FormatInt(u" %dMB", megabytes);
}

/// One row per loaded sound; the in-memory sizes of their files are summed into fileBytes.
void DrawSoundRows(TGameControl& owner, TFontInterface& fonts, int64_t& fileBytes)
{
    // Cleared before the early return, so the caller gets 0 when the sound interface is of another
    // type.
    fileBytes = 0;
    auto* sounds = dynamic_cast<TSoundBase*>(owner.GetSoundInterface());
    if (!sounds)
        return;
    // Read under the sound list's lock (the audio thread writes the streams' states and
    // positions), drawn after it.
    std::vector<std::pair<wxString, int>> rows;
    sounds->VisitSoundList([&](const TSoundList& list) {
        int row = 0;
        for (const auto& entry : list) {
            auto* item = dynamic_cast<TFFMPEGSoundItem*>(entry.get());
            if (!item)
                continue;
            // Counted before the stream check, so files without a stream are part of the sum too.
            fileBytes += item->m_File.GetSize();
            // An item without a stream has nothing to show.
            if (item->m_pStream) {
                TSoundStream& stream = *item->m_pStream;
                wxString line = item->m_sPath + u" ";
                line += wxString::Format(u"%f %f %d %d", 0.0, double(item->m_fEffectiveVolume),
                                         stream.GetOffset(), stream.GetLength());
                line += u" ";
                if (item->IsPlaying())
                    line += u" true";
                if (item->IsLooped())
                    line += u" loop";
                if (stream.m_eState == 0)
                    line += u"Stopped";
                else if (stream.m_eState == 1)
                    line += u"Pause";
                else if (stream.m_eState == 2)
                    line += u"Plays";
                if (stream.m_bEndReached)
                    line += u"trough";
                rows.emplace_back(std::move(line), row);
            }
            // An item without a stream still uses up a row and leaves a gap on screen; entries of
            // another type take none.
            ++row;
        }
    });
    for (const auto& [line, row] : rows)
        fonts.DrawText(line, wxPoint(400, 30 * row), nullptr, 1.0f);
}

// Stacks the recorded entries from the top of a 500 pixel column, each as high as its share of the
// private bytes, with name and size to the right.
void DrawMemoryBar(TGraphicsInterface& renderer, TFontInterface& fonts, int h, int64_t soundBytes)
{
    renderer.FillRect(wxRect(10, 40, 30, 500), 0xCCCCCC, 0.5f);
    const int64_t privateBytes = ReadPrivateBytes();
    // Unknown private bytes (no /proc) give the bars no scale: only their labels are drawn.
    const auto share = [privateBytes](int64_t bytes) {
        return privateBytes > 0 ? double(bytes) / double(privateBytes) : 0.0;
    };
    int64_t luaBytes = 0;
    // Lua reports its heap in KiB, hence the factor 1024.
    if (lua_State* L = GetLuaState())
        luaBytes = int64_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024;
    // These two live figures are added only for this draw and removed again after the loop; no
    // other entry may be appended in between, or the wrong ones would be dropped.
    s_memoryStats.push_back({luaBytes, u"LUA"});
    s_memoryStats.push_back({soundBytes, u"Sounds"});
    int top = 0;
    int labelY = 0;
    for (size_t i = 0; i < s_memoryStats.size(); ++i) {
        TMemoryStat& stat = s_memoryStats[i];
        // A checkpoint during which memory shrank has negative growth. It is overwritten in the
        // stored list, so it has practically no height and its label reads 0MB.
        if (stat.bytes < 0)
            stat.bytes = 1;
        const uint32_t colour = MemoryBarColour(i);
        // A label sits level with its segment but at least one line below the previous label, so
        // thin segments stay readable. With h = 20 and segments starting at 0 and 5, the labels
        // are at 40 and 60, not 40 and 45.
        labelY = std::max(40 + top, labelY + h);
        renderer.FillRect(wxRect(45, labelY + 15, 15, 20), colour, 1.0f);
        fonts.DrawText(WithMegabytes(stat.name, static_cast<int>(stat.bytes / 1024 / 1024)), wxPoint(60, labelY),
                       nullptr, 1.0f);
        renderer.FillRect(wxRect(10, 40 + top, 30, static_cast<int>(share(stat.bytes) * 500.0)), colour,
                          0.8f);
        // The next segment starts after 490 pixels per full share while heights use 500, so it
        // covers the end of this one: a share of 0.5 is 250 high, but the next begins at 245.
        top = static_cast<int>(share(stat.bytes) * 490.0 + double(top));
    }
    // Without this, every draw would leave another pair in the list.
    s_memoryStats.resize(s_memoryStats.size() - 2);
    fonts.DrawText(WithMegabytes(u"Private Bytes ", static_cast<int>(privateBytes / kMiB)), wxPoint(40, 540 - 2 * h),
                   nullptr, 1.0f);
}

// Stacks unused cache, used cache, draw buffers and framebuffer in a second column, each part
// starting where the one before ends.
void DrawVideoMemoryBar(TGraphicsInterface& renderer, TFontInterface& fonts, int h)
{
    const int64_t video = EstimateVideoMemory();
    const TSpriteCache& cache = renderer.GetSpriteCache();
    const double cached = double(cache.GetUnusedBytes());
    const double used = double(cache.GetUsedBytes());
    // Pixels per byte, chosen so that the whole estimate fills 500 pixels. At 100000000 bytes the
    // draw buffers take 50 pixels and the framebuffer 41.
    const double scale = 500.0 / double(video > 0 ? video : 1);
    constexpr double kDrawBuffers = 10000000.0;
    constexpr double kFrameBuffer = 1920.0 * 1080.0 * 4.0;
    renderer.FillRect(wxRect(460, 40, 30, 500), 0xCCCCCC, 0.5f);
    renderer.FillRect(wxRect(460, 40, 30, int(cached * scale)), 0x0000FF, 0.5f);
    renderer.FillRect(wxRect(460, int(cached * scale + 40), 30, int(used * scale)), 0x00FFFF, 0.5f);
    renderer.FillRect(wxRect(460, int((cached + used) * scale + 40), 30, int(scale * kDrawBuffers)), 0xFF0000, 0.5f);
    renderer.FillRect(wxRect(460, int((cached + used + kDrawBuffers) * scale + 40), 30, int(scale * kFrameBuffer)),
                      0x00FF00, 0.5f);
    fonts.DrawText(WithMegabytes(u"VRAM Bytes ", ToMiB(video)), wxPoint(490, 40), nullptr, 1.0f);
    struct TLegend {
        uint32_t colour;
        const char16_t* text;
        int megabytes;
    };
    // The 9 and 7 are the two constants above in whole MiB (9.5 and 7.9, cut off); change them
    // together.
    const TLegend legend[] = {
        {0x662DB0, u"Cached ", static_cast<int>(cache.GetUnusedBytes() / 1024 / 1024)},
        {0x65ACB1, u"Used  ", static_cast<int>(cache.GetUsedBytes() / 1024 / 1024)},
        {0xFF0000, u"Draw Buffers ", 9},
        {0x00FF00, u"Framebuffer ", 7},
    };
    // Starting at 2 leaves room for the heading at y 40; the range must match the four legend
    // entries.
    for (int k = 2; k <= 5; ++k) {
        const TLegend& row = legend[k - 2];
        const int y = 40 + k * h;
        renderer.FillRect(wxRect(495, y + 15, 10, 20), row.colour, 0.8f);
        fonts.DrawText(WithMegabytes(row.text, row.megabytes), wxPoint(510, y), nullptr, 1.0f);
    }
}

void DrawFrameGraph(TGraphicsInterface& renderer)
{
    renderer.BeginBatch();
    // Stops two short of the current record index; with an index below 2 the loop draws nothing.
    const int last = GetFrameRecordIndex() - 2;
    for (int i = 0; i <= last; ++i) {
        const int x = 10 + i;
        const auto t = static_cast<uint32_t>(GetFrameTimerValue(i, kFrameTimeSlot));
        // The limits are exclusive: 20 still gets the last colour, 21 the one before it.
        const uint32_t colour = t > 400 ? 0x7F00FF : t > 50 ? 0x0000FF : t > 20 ? 0x00FFFF : 0x00FF00;
        // The unsigned difference wraps for times above 960 and the cast turns it into a negative
        // y: 1000 gives -40, a line running off the top.
        renderer.DrawLine(wxPoint(x, static_cast<int>(960u - t)), wxPoint(x, 960), colour, 1.0f);
        const auto slot2 = static_cast<uint32_t>(GetFrameTimerValue(i, 2));
        const auto slot0 = static_cast<uint32_t>(GetFrameTimerValue(i, 0));
        // Drawn after the frame time so that it lies over its lower part; slot 0 extends downwards
        // from the same baseline.
        renderer.DrawLine(wxPoint(x, static_cast<int>(960u - slot2)), wxPoint(x, 960), 0xFF0000, 1.0f);
        renderer.DrawLine(wxPoint(x, static_cast<int>(960u + slot0)), wxPoint(x, 960), 0xFF0000, 1.0f);
    }
    renderer.EndBatch();
}

} // namespace

void InstallMemoryStatistics()
{
    SetMemoryCheckpointHooks({[](const char* name, int64_t expected) {
                                  OpenMemoryCheckpoint(FromUTF8(name ? name : ""), expected);
                              },
                              [] { CloseOpenMemoryCheckpoint(); }});
}

void AddMemoryStat(int64_t bytes, const wxString& name)
{
    s_memoryStats.push_back({bytes, name});
}

void OpenMemoryCheckpoint(const wxString& name, int64_t expectedBytes)
{
    // Checkpoints do not nest. The running one must be closed first, while its name, start value
    // and expected size are still in place.
    if (!s_openCheckpoint.empty())
        CloseOpenMemoryCheckpoint();
    s_checkpointBytes = ReadPrivateBytes();
    s_openCheckpoint = name;
    s_checkpointExpected = expectedBytes;
}

void CloseOpenMemoryCheckpoint()
{
    // Without an open checkpoint the growth would be the whole process under no name.
    if (s_openCheckpoint.empty())
        return;
    int64_t growth = ReadPrivateBytes() - s_checkpointBytes;
    // A block that is reserved but not yet written takes no private pages here; the size it was
    // announced with still says where the memory will go.
    if (s_checkpointExpected >= 0)
        growth = std::max(growth, s_checkpointExpected);
    // Growth below 1 MiB in either direction is dropped, since the division gives 0: 1048575 is
    // not recorded, 1048576 is.
    if (growth / kMiB != 0)
        s_memoryStats.push_back({growth, s_openCheckpoint});
    // Measuring goes on from here under the "After" name, so the next open or close records what
    // was allocated between two checkpoints.
    s_checkpointBytes = ReadPrivateBytes();
    s_openCheckpoint = u"After " + s_openCheckpoint;
    s_checkpointExpected = -1;
}

// This is the live list, not a copy: changes by the caller show up in the next draw.
std::vector<TMemoryStat>& GetMemoryStats()
{
    return s_memoryStats;
}

const wxString& GetOpenMemoryCheckpoint()
{
    return s_openCheckpoint;
}

// Forgets the entries and the open checkpoint without recording its growth; a source set by
// SetPrivateBytesSource stays in use.
void ResetMemoryStats()
{
    s_memoryStats.clear();
    s_openCheckpoint.clear();
    s_checkpointBytes = 0;
    s_checkpointExpected = -1;
}

void SetPrivateBytesSource(int64_t (*source)())
{
    s_privateBytesSource = source;
}

int64_t ReadPrivateBytes()
{
    return s_privateBytesSource ? s_privateBytesSource() : GetPrivateBytes();
}

wxString FormatDiagnosticsSummary()
{
    // One decimal, truncated as the formatter truncates, but written also for 0: the
    // formatter's own "%.1f" prints 0 without its decimal.
    const int tenths = static_cast<int>(GetAverageFrameTime() * 10.0f);
    // An average of 16.68 gives 166 tenths and is shown as "16.6 ms"; video memory and private
    // bytes follow in whole MiB.
    return wxString::Format(u"%d.%d ms %dM %dM", tenths / 10, tenths % 10, ToMiB(EstimateVideoMemory()),
                            ToMiB(ReadPrivateBytes()));
}

uint32_t MemoryBarColour(size_t index)
{
    // The colours repeat after six entries, so entry 6 looks like entry 0.
    return kMemoryPalette[index % std::size(kMemoryPalette)];
}

void DrawDiagnostics(TGameControl& owner)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    TFontInterface* fonts = owner.GetFontManager();
    if (!renderer || !fonts)
        return;
    TPaintControl::SetCurrent(&owner);
    fonts->SelectFontByIndex(0);
    // Read after the font is selected, because both memory bars space their labels by this font's
    // height.
    const int h = fonts->GetLineHeight();

    renderer->FillRect(wxRect(0, 0, 300, 30), 0x343434, 1.0f);
    fonts->DrawText(FormatDiagnosticsSummary(), wxPoint(5, 0), nullptr, 1.0f);
    int64_t soundBytes = 0;
    DrawSoundRows(owner, *fonts, soundBytes);
    DrawMemoryBar(*renderer, *fonts, h, soundBytes);
    DrawVideoMemoryBar(*renderer, *fonts, h);
    DrawFrameGraph(*renderer);
}
