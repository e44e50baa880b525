// The oracles' game's media (see oraclegame.h): a spoken line and a movie the cutscene waits
// for, a random bus in the lighthouse's mix, and a particle container of the game's own on the
// object by the keeper's start. The speech and the movie play in real time (the null sound device, the movie's
// decoder), so each lasts a minute, far longer than any play, and the timeline ends them as a
// player does, at a fixed time on the game's clock: a click skips the line, the key ends the
// movie.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "graphicslib/particles.h"
#include "mmedialib/buses/audioBusPlayer.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/buses/randomBus.h"
#include "mmedialib/sound.h"
#include "mmedialib/soundBase.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/objectManaged.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "oraclegame.h"
#include "sweepreach.h"

namespace oraclegame
{

using sweepreach::RowNamed;
using sweepreach::TFixturePart;

namespace
{

/// The spoken line and its speech file, and the movie: a minute each, beside the game file (the
/// sample's folders there are links into the build's sample).
constexpr const char* kSpokenText = "Wake up";
constexpr const char* kSpeechFile = "oracle-speech.ogg";
constexpr const char16_t* kMovieFile = u"oracle-movie.mkv";
constexpr int kMediaSeconds = 60;
/// The random bus in the lighthouse's mix, and the container of particles on the object by the
/// keeper's start.
constexpr const char* kMix = "Lighthouse hum";
constexpr const char* kRandomBus = "Oracle hum choice";
constexpr const char* kContainer = "Oracle sparks";
constexpr const char* kParticleObject = sweepreach::kAnimatedObject;
/// The clock times at which the timeline's player clicks the line away and ends the movie. The
/// click comes 600 ms after the played-through run begins the line, so that a play whose waits
/// before came later (a stall of 500 ms in a walk) meets it still spoken; the movie begins with
/// the click's frame, and ends a few frames after it.
constexpr int kSkipLineMs = 272 * kFrameMs;
constexpr int kEndMovieMs = 278 * kFrameMs;
/// Where the click falls, in game pixels: the cursor is hidden, so it only skips.
constexpr int kClickX = 320, kClickY = 200;

std::filesystem::path GameFolder()
{
    return std::filesystem::path(GetGameControl()->GetGamePath().ToUTF8()).parent_path();
}

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

/// A minute of silence as Vorbis, and a minute of small pictures at 50 frames a second without
/// sound (the movie's clock is then the decoder's own).
bool WriteMediaFiles()
{
    const std::filesystem::path folder = GameFolder();
    const std::string seconds = std::to_string(kMediaSeconds);
    return Run("ffmpeg -v error -y -f lavfi -i anullsrc=r=22050:cl=mono -t " + seconds + " -c:a libvorbis '" +
               (folder / kSpeechFile).string() + "'") &&
           Run("ffmpeg -v error -y -f lavfi -i color=c=0x2a6f97:s=32x18:r=50:d=" + seconds +
               " -c:v mpeg4 -g 500 '" + (folder / ToUTF8(kMovieFile)).string() + "'");
}

/// The line's speech file, in every language the line has.
bool GiveTheLineItsSpeech()
{
    const TSTextRef line(RowNamed(eTexts, kSpokenText));
    if (line.IsEmpty())
        return false;
    std::vector<TTextEntry> entries;
    line.GetTexts(XmlId::TextTextLanguages, entries);
    for (TTextEntry& entry : entries)
        entry.soundFile = TUTF8String(kSpeechFile);
    return !entries.empty() && line.SetTextList(XmlId::TextTextLanguages, entries, eWriteSilent);
}

/// A random bus choosing the hum anew whenever it ends, added to the lighthouse's mix.
bool AddRandomBus()
{
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    const TZorObjRef mix = RowNamed(eAudioBusses, kMix);
    const TZorObjRef tone = RowNamed(eAudioBusses, "Hum tone");
    const TZorObjRef bus =
        GetGameControl()->GetGame()->CreateObject(eAudioBusses, game, XmlId::GameAudioMixLinks);
    if (mix.IsEmpty() || tone.IsEmpty() || bus.IsEmpty() || !bus.SetName(TUTF8String(kRandomBus)))
        return false;
    bus.SetInt(XmlId::AudioBusType, 1, eWriteSilent);
    bus.SetString(XmlId::AudioBusSettings,
                  u"[{'type':'random','random':1,'continuous':0,'ctype':2,'cdelay':0.5,'delay':0.0,"
                  u"'volume':-6.0,'pitch':0.0,'hpf':0.0,'lpf':0.0}]",
                  eWriteSilent);
    return bus.AddLink(XmlId::AudioBusLinks, tone, false) && mix.AddLink(XmlId::AudioBusLinks, bus, false);
}

/// A container of two emitters, sparks and tiles of the key's picture, on the object by the
/// keeper's start.
bool AddParticles()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef container =
        game->CreateObject(eParticleContainers, game->GetMainObject(), XmlId::GameParticleContainerLinks);
    const TZorObjRef owner = RowNamed(eObjects, kParticleObject);
    if (container.IsEmpty() || owner.IsEmpty() || !container.SetName(TUTF8String(kContainer)))
        return false;
    container.SetInt(XmlId::ParticleContainerLeadTime, 0, eWriteSilent);
    for (const int type : {eParticlePoints, eParticleTiles}) {
        const TZorObjRef row = game->CreateObject(eParticles, container, XmlId::ParticleContainerParticles);
        if (row.IsEmpty())
            return false;
        row.SetInt(XmlId::ParticleType, type, eWriteSilent);
        row.SetInt(XmlId::ParticleEmitterType, 1, eWriteSilent);
        row.SetInt(XmlId::ParticleForceType, 0, eWriteSilent);
        row.SetInt(XmlId::ParticleMaterialMode, 0, eWriteSilent);
        row.SetInt(XmlId::ParticleTilesX, 2, eWriteSilent);
        row.SetInt(XmlId::ParticleTilesY, 2, eWriteSilent);
        row.SetInt(XmlId::ParticleActiveStages, 2, eWriteSilent);
        row.SetInt(XmlId::ParticleMaxParticles, 12, eWriteSilent);
        row.SetFloat(XmlId::ParticlePerTime, 2.0f, eWriteSilent);
        if (type == eParticleTiles)
            row.SetPath(XmlId::ParticleTexture, u"objects\\key.png", eWriteSilent);
    }
    owner.ClearLink(XmlId::ObjectParticleSystem, false);
    return owner.AddLink(XmlId::ObjectParticleSystem, container, false);
}

bool MoviePlays()
{
    return GetGameControl()->IsMoviePlaying();
}

/// Whether the current text's speech plays.
bool SpeechPlays()
{
    const THText* text = GetGameControl()->GetCurrentText();
    TSoundInterface* sound = GetSoundInterface();
    return text && sound && !text->GetSpeechPath().empty() && sound->IsPlaying(text->GetSpeechPath());
}

/// Whether a bus player of the lighthouse's mix plays the random bus.
bool RandomBusPlays()
{
    auto* sound = dynamic_cast<TSoundBase*>(GetSoundInterface());
    bool plays = false;
    if (sound)
        sound->GetBusPlayers().ForEachActive([&plays](soundengine::AudioBusPlayer& player) {
            const auto* mix = dynamic_cast<const soundengine::MixBus*>(player.GetRoot());
            if (mix)
                for (const auto& child : mix->m_children)
                    plays = plays || dynamic_cast<const soundengine::RandomBus*>(child.get()) != nullptr;
        });
    return plays;
}

bool ParticlesShown()
{
    const auto* owner =
        dynamic_cast<const TGObject*>(GetGameControl()->FindManagedObject(RowNamed(eObjects, kParticleObject)));
    return owner && owner->HasParticles();
}

/// What the input at the two times found: the line still spoken, the movie still playing.
bool g_lineSkipped = false;
bool g_movieEnded = false;

} // namespace

std::vector<std::string> GrowOracleMedia(std::vector<TFixturePart>& cutscene)
{
    using namespace ActionCommand;
    std::vector<std::string> missing;
    // The player runs without videos, so that no intro plays at its start; the cutscenes'
    // movies play, and the intro where a cell starts the game as the player's start-up does.
    GetGameControl()->SetVideosEnabled(true);
    if (!WriteMediaFiles())
        missing.push_back("the speech and movie files");
    if (!GiveTheLineItsSpeech())
        missing.push_back("the spoken line");
    if (!AddRandomBus())
        missing.push_back("the random bus");
    if (!AddParticles())
        missing.push_back("the particle container");
    // A click skips a spoken line only while the cursor is hidden, and then only where the game
    // allows skipping it.
    GetGameControl()->GetGame()->GetMainObject().SetBool(XmlId::GameAlwaysAllowSkipText, true, eWriteSilent);
    // The intro: the minute-long movie, which a start that plays it shows until its key.
    GetGameControl()->GetGame()->GetMainObject().SetPath(XmlId::GameIntro, kMovieFile, eWriteSilent);
    // The keeper speaks the line, then the movie plays, both waited for; the action rests on the
    // part after the movie while it plays.
    const std::vector<TFixturePart> media = {
        {HIDE_CURSOR, 1, {}, {}},
        {DISPLAY_TEXT, 0, RowNamed(eTexts, kSpokenText), RowNamed(eCharacters, "Keeper")},
        {PLAY_VIDEO, 0, {}, {}, 1, 0},
        {HIDE_CURSOR, 0, {}, {}},
    };
    if (cutscene.size() < size_t(Part::kMedia) || Part::kSpokenLine != Part::kMedia + 1 ||
        Part::kMovie != Part::kMedia + 2)
        missing.push_back("the media's parts at their indices");
    else
        cutscene.insert(cutscene.begin() + Part::kMedia, media.begin(), media.end());
    return missing;
}

const char16_t* OracleMovieFile()
{
    return kMovieFile;
}

std::vector<bool> ObserveMedia()
{
    return {g_lineSkipped, g_movieEnded, RandomBusPlays(), ParticlesShown()};
}

bool MediaPlays()
{
    return MoviePlays() || SpeechPlays();
}

void PlayMediaInput(int lastClockMs, int clockMs, const wxPoint& pointer)
{
    if (clockMs == 0)
        g_lineSkipped = g_movieEnded = false;
    const auto due = [lastClockMs, clockMs](int timeMs) { return lastClockMs < timeMs && timeMs <= clockMs; };
    // A player clicks a spoken line away; with no line spoken there is nothing to click away.
    if (due(kSkipLineMs) && GetGameControl()->GetCurrentText()) {
        g_lineSkipped = SpeechPlays();
        TWindowPlay::PushLeftButtonInGame(kClickX, kClickY, true);
        TWindowPlay::PushLeftButtonInGame(kClickX, kClickY, false);
    }
    // The key that ends a movie: only its press, which the movie takes; the release would reach
    // the game after the movie, where it skips the cutscene. The game's cursor then starts where
    // the system's pointer stands, which the timeline's moves (events only) never placed: the
    // pointer's move after the key brings it to where the timeline left it, in every window.
    if (due(kEndMovieMs) && MoviePlays()) {
        g_movieEnded = true;
        EndMovieByKey(pointer);
    }
}

void EndMovieByKey(const wxPoint& pointer)
{
    TWindowPlay::PushKey(SDLK_ESCAPE, true);
    TWindowPlay::PushPointerMoveInGame(pointer.x, pointer.y);
}

} // namespace oraclegame
