// Seeds of the sound, font and savegamelua targets, made with the tools the tests use: WAVE
// files built in memory, other sounds by sox, oggenc, opusenc and ffmpeg, the test fonts and a
// small BDF font, and savegames whose script variables the engine itself saved over the sample
// game. Called from make_corpus.cpp.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/composedfile.h"
#include "baselib/virtualpath.h"
#include "baselib/xmlWriter.h"
#include "datastruct/zorobjref.h"
#include "mmedialib/soundtools.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/luaSavegame.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/luarun.h"

namespace
{

namespace fs = std::filesystem;

bool SaveSeed(const fs::path& root, const std::string& target, const std::string& name, uint8_t options,
              const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    std::vector<uint8_t> seed;
    if (target != "savegamelua")
        seed.push_back(options);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    fs::create_directories(root / target);
    WriteFileBytes((root / target / name).string(), seed);
    return fs::file_size(root / target / name) == seed.size();
}

/// sound options: bits 0-2 the decoder (0 by the first bytes), bits 3-4 the block, bit 5 a seek.
constexpr uint8_t kBlock8196 = 1 << 3, kBlock333 = 3 << 3, kSeek = 1 << 5;

bool MakeSoundSeeds(const fs::path& root, const fs::path& temp)
{
    const auto path = [&](const std::string& name) { return (temp / name).string(); };
    // WAVE, made here: every sample width, mono to six channels, and float.
    struct TWave {
        const char* m_name;
        int m_iChannels;
        int m_iBits;
        uint8_t m_options;
    } waves[] = {{"wav-8bit-mono", 1, 8, 0},       {"wav-16bit-stereo", 2, 16, kSeek},
                 {"wav-24bit-stereo", 2, 24, kBlock333}, {"wav-32bit-mono", 1, 32, 0},
                 {"wav-16bit-6ch", 6, 16, kBlock8196}, {"wav-float-stereo", 2, 32, 0}};
    for (const TWave& w : waves) {
        const uint32_t size = uint32_t(400 * w.m_iChannels * w.m_iBits / 8);
        auto bytes = WaveBytes(w.m_iChannels, 8000, w.m_iBits, size, PatternBytes(size));
        if (std::string(w.m_name) == "wav-float-stereo")
            bytes[20] = 3; // IEEE float
        if (!SaveSeed(root, "sound", std::string("seed-") + w.m_name, w.m_options, bytes))
            return false;
    }
    // The encoders' files, a few tenths of a second each.
    struct TTool {
        const char* m_name;
        std::string m_command; // writes the seed's file, {in} and {out} replaced
        int m_iChannels;
        uint8_t m_options;
    } tools[] = {
        {"vorbis-mono.ogg", "oggenc -Q -q 0 {in} -o {out}", 1, 0},
        {"vorbis-6ch.ogg", "oggenc -Q -q 0 {in} -o {out}", 6, kBlock8196},
        {"opus-stereo.opus", "opusenc --quiet --bitrate 16 --serial 1 {in} {out}", 2, kSeek},
        {"flac-stereo.flac", "ffmpeg -v error -y -i {in} -c:a flac {out}", 2, 0},
        {"mp3-mono.mp3", "ffmpeg -v error -y -i {in} -c:a libmp3lame -b:a 32k {out}", 1, kSeek},
    };
    for (const TTool& t : tools) {
        const std::string in = path(std::string(t.m_name) + ".wav");
        std::string command = t.m_command;
        command.replace(command.find("{in}"), 4, in);
        command.replace(command.find("{out}"), 5, path(t.m_name));
        if (!RunTool("sox -n -r 48000 -c " + std::to_string(t.m_iChannels) + " -b 16 -t wavpcm " + in +
                     " synth 0.3 sine 440 vol 0.5") ||
            !RunTool(command) || !SaveSeed(root, "sound", std::string("seed-") + t.m_name, t.m_options,
                                           ReadFileBytes(path(t.m_name))))
            return false;
    }
    // Chained Opus: two stereo links play on; a stereo link and a mono one are refused.
    if (!RunTool("opusenc --quiet --bitrate 16 --serial 2 " + path("opus-stereo.opus.wav") + " " + path("s2.opus")) ||
        !RunTool("opusenc --quiet --bitrate 16 --serial 3 " + path("vorbis-mono.ogg.wav") + " " + path("m.opus")))
        return false;
    auto chained = ReadFileBytes(path("opus-stereo.opus"));
    const auto second = ReadFileBytes(path("s2.opus"));
    const auto mono = ReadFileBytes(path("m.opus"));
    auto mixed = chained;
    chained.insert(chained.end(), second.begin(), second.end());
    mixed.insert(mixed.end(), mono.begin(), mono.end());
    // Sun AU declaring a rate no sound has.
    std::vector<uint8_t> au = {'.', 's', 'n', 'd'};
    for (uint32_t value : {32u, 400u, 1u, 1953719872u, 9u})
        for (int shift = 24; shift >= 0; shift -= 8)
            au.push_back(uint8_t(value >> shift));
    au.resize(32, 0);
    const auto samples = PatternBytes(400);
    au.insert(au.end(), samples.begin(), samples.end());
    return SaveSeed(root, "sound", "seed-opus-chained.opus", 0, chained) &&
           SaveSeed(root, "sound", "seed-opus-chained-mono-link.opus", 0, mixed) &&
           SaveSeed(root, "sound", "seed-au-absurd-rate.au", 0, au);
}

/// font options: the size byte, the mode byte (sub-pixel, bordered, shadow), three code points.
std::vector<uint8_t> FontOptions(uint8_t size, uint8_t mode, uint32_t c1, uint32_t c2, uint32_t c3)
{
    std::vector<uint8_t> bytes = {size, mode};
    for (uint32_t c : {c1, c2, c3})
        for (int shift = 16; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(c >> shift));
    return bytes;
}

bool MakeFontSeeds(const fs::path& root, const fs::path& data)
{
    const std::string bdf = "STARTFONT 2.1\nFONT -misc-m-medium-r-normal--16-160-72-72-c-80-iso10646-1\n"
                            "SIZE 16 72 72\nFONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 2\n"
                            "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n"
                            "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 4 0 0\nBITMAP\n"
                            "18\n24\n7E\n81\nENDCHAR\nSTARTCHAR g\nENCODING 103\nSWIDTH 500 0\nDWIDTH 8 0\n"
                            "BBX 16 1 0 -1\nBITMAP\nFFFF\nENDCHAR\nENDFONT\n";
    const std::vector<uint8_t> bdfBytes(bdf.begin(), bdf.end());
    const auto latin = ReadFileBytes((data / "fonts" / "latin.ttf").string());
    const auto zero = ReadFileBytes((data / "fonts" / "zerospace.ttf").string());
    struct TSeed {
        const char* m_name;
        std::vector<uint8_t> m_options;
        const std::vector<uint8_t>& m_font;
    } seeds[] = {
        {"seed-latin-grey", FontOptions(24, 0, 'x', 'Q', '7'), latin},
        {"seed-latin-subpixel", FontOptions(10, 1, 'm', 'i', ','), latin},
        {"seed-latin-bordered", FontOptions(40, 2 | 4, 'O', '@', '#'), latin},
        {"seed-zerospace", FontOptions(18, 0, 0x200B, ' ', 'a'), zero},
        {"seed-bdf-strike", FontOptions(10, 0, 'A', 'g', 'B'), bdfBytes},
    };
    for (const TSeed& s : seeds) {
        std::vector<uint8_t> bytes(s.m_options.begin() + 1, s.m_options.end());
        bytes.insert(bytes.end(), s.m_font.begin(), s.m_font.end());
        if (s.m_font.empty() || !SaveSeed(root, "font", s.m_name, s.m_options[0], bytes))
            return false;
    }
    return true;
}

/// A savegame of the game as it stands, written by the engine.
std::vector<uint8_t> SavegameBytes(TGloamcrestGame& game)
{
    TXMLStringWriter writer;
    if (!game.WriteSavegame(writer))
        return {};
    const TMemoryBuffer& image = writer.GetBufferConst();
    return std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetLength());
}

bool MakeSavegameLuaSeeds(const fs::path& root, TGloamcrestGame& game)
{
    InitPlayerScripting(&game, u"", u"");
    RunLua(GetLuaState(), "score = 5; name = 'Keeper'; lit = true; ratio = 0.25\n"
                          "inventory = {'rope', 'lamp', [10] = 'key', nested = {deeper = {level = 3}}}\n"
                          "tools = {_savefunctions_ = true, twice = function(a) return a * 2 end}\n"
                          "scratch = {_temporary_ = true, v = 1}\n"
                          "deep = {}; local t = deep; for i = 1, 12 do t.next = {n = i}; t = t.next end\n"
                          "loop = {n = 1}; loop.self = loop");
    SaveLuaVariables(&game);
    const std::vector<uint8_t> values = SavegameBytes(game);

    // The row of loop lists itself once more, as a savegame edited by hand can.
    TZorObjList rows;
    game.GetObjects(eScriptVariables, rows, false);
    for (TGloamcrestObject* object : rows) {
        TZorObjRef row(object);
        if (std::string(row.GetName().c_str()) == "loop" && row.GetBool(XmlId::ScriptVariableIsGlobalVar))
            row.AddLink(XmlId::ScriptVariableItems, row, false);
    }
    const std::vector<uint8_t> selfLink = SavegameBytes(game);
    game.ClearSavegameTable(eScriptVariables);
    ShutdownScripting();
    return SaveSeed(root, "savegamelua", "seed-script-values", 0, values) &&
           SaveSeed(root, "savegamelua", "seed-script-self-link", 0, selfLink);
}

} // namespace

/// Writes the seeds of sound, font and savegamelua below root; game is the sample game, loaded
/// (or null when the tree has none). False when a seed cannot be made.
bool MakeMediaSeeds(const fs::path& root, const fs::path& temp, TGloamcrestGame* game)
{
    const fs::path data = root.parent_path().parent_path() / "data";
    return MakeSoundSeeds(root, temp) && MakeFontSeeds(root, data) && (!game || MakeSavegameLuaSeeds(root, *game));
}
