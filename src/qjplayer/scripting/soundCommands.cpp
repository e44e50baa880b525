/*
 * Lets scripts start, find, change and stop single sounds, and read or set the general volumes.
 * Each script function is a TCommand class with a Define function that declares its arguments,
 * flags and help text, and a Register function that binds both to the script name. Do copies the
 * parsed arguments into members and returns false when it finds them unusable; otherwise it calls
 * Execute, which works from those members. Execute fetches the sound interface on each run and
 * allows for null, so without sound a command still succeeds and any result is a fixed fallback.
 */
#include "qjplayer/scripting/soundCommands.h"

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjplayer/scripting/commandArguments.h"
#include "qjplayer/scripting/playerCommands.h"

namespace
{

// These are named objects because RegisterCommandClass takes the address of the name as a template
// argument, which a string literal cannot supply.
constexpr const char* kGetVolumeName = "getVolume";
constexpr const char* kSetVolumeName = "setVolume";
constexpr const char* kStartSoundName = "startSound";
constexpr const char* kStopSoundName = "stopSound";
constexpr const char* kGetSoundIdName = "getSoundId";
constexpr const char* kGetSoundPropertyName = "getSoundProperty";
constexpr const char* kSetSoundPropertyName = "setSoundProperty";
constexpr const char* kToggleSoundPauseName = "toggleSoundPause";

/// Scripts start sounds as sound effects, whose loudness follows the effects volume.
constexpr int kScriptSoundKind = 1;
// Doubles as the id assumed when a script gives none and as the answer of startSound and
// getSoundId without a sound interface.
constexpr int kNoSound = -1;

/// The properties getSoundProperty reads, by index.
constexpr const char16_t* kSoundPropertyNames[] = {u"volume", u"balance", u"offset", u"duration",
                                                   u"loop",   u"playing", u"paused"};

/// A sound path as the sound system keys it: separators normalised.
wxString SoundCommandPath(const TArgument& argument)
{
    // Works on a local copy. Both startSound and getSoundId come through here, so two spellings of
    // one path that differ only in separators lead to the same sound.
    wxString path = argument.GetPath();
    NormalizePath(path);
    return path;
}

/// The four values a sound starts or changes with, presets first, then the flags given.
struct TSoundSettings {
    // Full volume, centred, played once, from the beginning.
    int32_t volume = 100;
    int32_t balance = 0;
    bool loop = false;
    int32_t offset = 0;

    // Each field is its own fallback, so a flag that is absent leaves the value already there.
    // With {flags=1, volume=70, offset=1000} the settings become 70, 0, false, 1000. No range is
    // applied here.
    void TakeFlags(const TArgParser& parser)
    {
        volume = IntFlagOr(parser, u"volume", volume);
        balance = IntFlagOr(parser, u"balance", balance);
        loop = BoolFlagOr(parser, u"loop", loop);
        offset = IntFlagOr(parser, u"offset", offset);
    }
};

// Plays a path and answers the new sound's id. A missing path is an error and ends in Do; a sound
// that does not start is not, so the script has to look at the id.
class CmdStartSound final : public TCommand
{
  public:
    bool Do() override
    {
        const TArgument* item = Argument(0);
        if (!item) {
            LogAt(eLogWarning, u"startSound without sounditem");
            return false;
        }
        m_path = SoundCommandPath(*item);
        m_settings.TakeFlags(m_parser);
        return Execute();
    }
    bool Execute() override
    {
        // No interface gives the same -1 that the help text promises for a sound that could not be
        // started, so scripts need one test for both.
        TSoundInterface* sound = GetSoundInterface();
        const int id = sound ? sound->PlaySound(m_path, m_settings.volume, m_settings.balance, m_settings.loop,
                                                kScriptSoundKind, false, m_settings.offset)
                             : kNoSound;
        ReturnInt(id);
        return true;
    }

  private:
    wxString m_path;
    TSoundSettings m_settings;
};

/// A command on one sound by its id; the id -1 names no sound and answers false untouched.
class TSoundIdCommand : public TCommand
{
  public:
    // Enough for commands whose only input is the id. A subclass that reads more overrides Do and
    // must call TakeId itself, or m_iId stays at -1 and the command does nothing.
    bool Do() override
    {
        TakeId();
        return Execute();
    }

  protected:
    // A missing id turns into -1, which SoundForId answers with null, so the command takes its "no
    // sound" path instead of raising an error.
    void TakeId() { m_iId = IntArgumentOr(m_parser, 0, kNoSound); }
    /// The sound interface when the id may name a sound, else null.
    TSoundInterface* SoundForId() const { return m_iId == kNoSound ? nullptr : GetSoundInterface(); }
    int32_t m_iId = kNoSound;
};

class CmdStopSound final : public TSoundIdCommand
{
  public:
    bool Execute() override
    {
        TSoundInterface* sound = SoundForId();
        // The && keeps StopSound from being called through a null pointer; the script sees false
        // both for no sound and for a refused stop.
        ReturnBool(sound && sound->StopSound(m_iId));
        return true;
    }
};

// One call serves both directions. The boolean tells whether the switch worked, not which state
// the sound is in now; a script learns that from getSoundProperty with 'paused'.
class CmdToggleSoundPause final : public TSoundIdCommand
{
  public:
    bool Execute() override
    {
        TSoundInterface* sound = SoundForId();
        ReturnBool(sound && sound->TogglePause(m_iId));
        return true;
    }
};

// Replaces all four settings at once. For {flags=1, balance=40} the call carries volume 100,
// balance 40, loop false and offset 0, so a script that wants to keep the current volume has to
// pass it along.
class CmdSetSoundProperty final : public TSoundIdCommand
{
  public:
    bool Do() override
    {
        TakeId();
        m_settings.TakeFlags(m_parser);
        return Execute();
    }
    bool Execute() override
    {
        // Every value is passed, so a flag not given sets its preset.
        TSoundInterface* sound = SoundForId();
        ReturnBool(sound && sound->SetSoundProperties(m_iId, m_settings.volume, m_settings.balance,
                                                      kScriptSoundKind, m_settings.loop, m_settings.offset));
        return true;
    }

  private:
    TSoundSettings m_settings;
};

// Do turns the property name into its index in kSoundPropertyNames and Execute switches on that
// index. The order of the names and the case numbers must therefore change together.
class CmdGetSoundProperty final : public TSoundIdCommand
{
  public:
    bool Do() override
    {
        TakeId();
        const wxString name = StringArgumentOr(m_parser, 1);
        // Reset before the search, so that a name not found cannot fall back on an earlier index.
        m_iProperty = -1;
        for (int i = 0; i < static_cast<int>(std::size(kSoundPropertyNames)); ++i)
            if (name == kSoundPropertyNames[i]) {
                // For example 'offset' stops the loop at 2, which case 2 answers with GetOffset.
                m_iProperty = i;
                break;
            }
        // An unknown name ends the command without a result, while an unknown sound is a normal
        // answer.
        if (m_iProperty < 0) {
            LogAt(eLogWarning, u"Unsupported property '%s'.", name);
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        TSoundInterface* sound = SoundForId();
        // For loop, playing and paused the script thus gets a number where it otherwise gets a
        // boolean, and Lua counts -1 as true in a condition.
        if (!sound) {
            // Whatever the property: the number -1 stands for no sound.
            ReturnInt(kNoSound);
            return true;
        }
        // Indexes 0 to 3 answer with numbers, 4 to 6 with booleans.
        switch (m_iProperty) {
        case 0:
            ReturnInt(sound->GetVolume(m_iId));
            break;
        case 1:
            // The sound system's own GetBalance truncates the stored fraction to -1, 0 or 1.
            ReturnInt(sound->GetBalancePercent(m_iId));
            break;
        case 2:
            ReturnInt(sound->GetOffset(m_iId));
            break;
        case 3:
            ReturnInt(sound->GetDuration(m_iId));
            break;
        case 4:
            ReturnBool(sound->IsLooped(m_iId));
            break;
        case 5:
            ReturnBool(sound->IsPlaying(m_iId));
            break;
        // Only index 6, paused, arrives here, since Do lets nothing but 0 to 6 through. A property
        // added to the names needs its own case, or it would report the paused state.
        default:
            ReturnBool(sound->IsPaused(m_iId));
            break;
        }
        return true;
    }

  private:
    // An index into kSoundPropertyNames; -1 while none is chosen.
    int m_iProperty = -1;
};

// Finds the id of a sound from its path, for scripts that did not keep the result of startSound.
// The path must go through the same normalising as there.
class CmdGetSoundId final : public TCommand
{
  public:
    bool Do() override
    {
        const TArgument* item = Argument(0);
        if (!item) {
            LogAt(eLogWarning, u"getSoundId without sounditem");
            return false;
        }
        m_path = SoundCommandPath(*item);
        return Execute();
    }
    bool Execute() override
    {
        TSoundInterface* sound = GetSoundInterface();
        // Without a sound interface the answer equals the one for a sound that is not active.
        ReturnInt(sound ? sound->GetSoundId(m_path) : kNoSound);
        return true;
    }

  private:
    wxString m_path;
};

// The kinds are 0 music, 1 sound, 2 speech, 3 movie and 4 global. The arrays in CmdGetVolume and
// CmdSetVolume and the help texts all follow this order, so a new kind has to be added to each of
// them.
constexpr int kVolumeKindCount = 5;

/// The volume kind of the first argument; false (logged) outside the five kinds.
bool TakeVolumeKind(const TArgParser& parser, int32_t& kind)
{
    // A missing argument becomes -1 and fails the same range check as a wrong number. The value is
    // written to kind even on failure, so callers must stop when this returns false.
    kind = IntArgumentOr(parser, 0, -1);
    if (kind < 0 || kind >= kVolumeKindCount) {
        LogAt(eLogWarning, u"Invalid sound type %d.", kind);
        return false;
    }
    return true;
}

// The && in Do keeps Execute from running with a kind outside the array.
class CmdGetVolume final : public TCommand
{
  public:
    bool Do() override { return TakeVolumeKind(m_parser, m_iKind) && Execute(); }
    bool Execute() override
    {
        const TSoundInterface* sound = GetSoundInterface();
        // Reported when there is no sound interface: full volume for every kind.
        int volume = 100;
        if (sound) {
            // All five volumes are read and one is picked. m_iKind is a valid index because
            // TakeVolumeKind has limited it to 0 to 4.
            const int volumes[kVolumeKindCount] = {sound->GetMusicVolume(), sound->GetSoundVolume(),
                                                   sound->GetSpeechVolume(), sound->GetMovieVolume(),
                                                   sound->GetGlobalVolume()};
            volume = volumes[m_iKind];
        }
        ReturnInt(volume);
        return true;
    }

  private:
    int32_t m_iKind = 0;
};

// Changes one of the five general volumes and leaves the script without a result.
class CmdSetVolume final : public TCommand
{
  public:
    bool Do() override
    {
        if (!TakeVolumeKind(m_parser, m_iKind))
            return false;
        m_iVolume = IntArgumentOr(m_parser, 1, 0);
        // Values outside the range are refused, not clamped: 101 is logged and changes nothing,
        // while 0 and 100 both pass.
        if (m_iVolume < 0 || m_iVolume > 100) {
            LogAt(eLogWarning, u"Invalid volume %d. Volume must be between 0 and 100.", m_iVolume);
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        // Only the chosen slot gets a volume. The others hold -1, which the check in Do never lets
        // through as a volume, so the two cannot be confused: setVolume(2, 50) sends -1, -1, 50,
        // -1, -1.
        int volumes[kVolumeKindCount] = {-1, -1, -1, -1, -1};
        volumes[m_iKind] = m_iVolume;
        if (TSoundInterface* sound = GetSoundInterface())
            sound->SetVolumes(volumes[0], volumes[1], volumes[2], volumes[3], volumes[4]);
        return true;
    }

  private:
    int32_t m_iKind = 0;
    int32_t m_iVolume = 0;
};

// Declares the flags that startSound and setSoundProperty share. The long names must equal those
// TSoundSettings::TakeFlags reads, and the types must fit its Int and Bool readers. The parameter
// starting changes only the help text: defaults are mentioned for startSound alone.
void DefineSoundFlags(TArgSyntax& syntax, bool starting)
{
    syntax.AddFlag(u"vol", u"volume", A_INT, false);
    syntax.AddFlag(u"bal", u"balance", A_INT, false);
    syntax.AddFlag(u"lop", u"loop", A_BOOL, false);
    syntax.AddFlag(u"ofs", u"offset", A_INT, false);
    if (starting) {
        syntax.AddFlagDoc(u"vol", u"Sound volume (0 ... mute, 100 ... full volume), default value is 100.");
        syntax.AddFlagDoc(u"bal", u"Sound balance (-100 ... left, 0 ... center, +100 right), default value is 0.");
        syntax.AddFlagDoc(u"lop", u"If true then loop sound, otherwise play it only once (default).");
        syntax.AddFlagDoc(u"ofs", u"Set the sound to a specific offset (seek) in milliseconds. Default value is 0.");
    } else {
        syntax.AddFlagDoc(u"vol", u"Set sound volume (0 ... mute, 100 ... full volume).");
        syntax.AddFlagDoc(u"bal", u"Set sound balance (-100 ... left, 0 ... center, +100 right).");
        syntax.AddFlagDoc(u"lop", u"If true then loop sound, otherwise play it only once.");
        syntax.AddFlagDoc(u"ofs", u"Set the sound to a specific offset (seek) in milliseconds.");
    }
}

// The path is argument 0, the position CmdStartSound reads; the flags are taken by name, so their
// order is free.
void DefineStartSound(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Plays a sound file.");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_PATH, true);
    syntax.AddArgumentDoc(u"sounditem", u"Relative filename of sound which should be started.");
    DefineSoundFlags(syntax, true);
    syntax.AddResult(u"soundID",
                     u"Unique id referencing the started sound or -1 if the sound could not be started.");
    syntax.AddExample(u"play audio file, store sound id (for later use) and update sound balance of currently "
                      u"started sound",
                      u"local soundId = startSound('zorpath:sounds/example.ogg')\n"
                      u"setSoundProperty(soundId, {flags=1, balance=40})");
    syntax.AddExample(u"play audio file and set volume, balance and offset",
                      u"startSound('zorpath:sounds/example.ogg', {flags=1, volume=70, balance=-10, offset=1000})");
}

// The id is declared as an integer at position 0, where TSoundIdCommand::TakeId expects it for
// every command on a sound id.
void DefineStopSound(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Stops the specified sound.");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"soundID", u"ID of the sound which should be stopped");
    syntax.AddResult(u"status", u"True if sound was stopped successfully, false otherwise.");
    syntax.AddExample(u"", u"local soundID = getSoundId('zorpath:sounds/example.ogg')\nstopSound(soundID)");
}

void DefineGetSoundId(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Gets the sound ID of the specified sound if it is currently active.");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_PATH, true);
    syntax.AddArgumentDoc(u"sounditem", u"Relative filename of sound.");
    syntax.AddResult(u"soundID", u"Unique id referencing the requested sound or -1 if the sound is not active.");
    syntax.AddExample(u"", u"-- store sound id of a currently active sound in a local variable\n"
                           u"local soundID = getSoundId('zorpath:sounds/example.ogg')");
}

// The id comes first and the property name second, matching indexes 0 and 1 in the command. The
// names listed in the help text are a second copy of kSoundPropertyNames and have to be kept in
// step by hand.
void DefineGetSoundProperty(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Return the requested sound property");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"soundID", u"ID of sound to get property from.");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"property",
                          u"Property to retrieve.\n"
                          u"volume: the sound volume (0 ... mute, 100 ... full volume)\n"
                          u"balance: the sound balance (-100 ... left, 0 ... center, +100 right)\n"
                          u"offset: the current play position in milliseconds\n"
                          u"duration: the length of the sound in milliseconds\n"
                          u"loop: true if the sound loops\n"
                          u"playing: true if the sound plays (false while it is paused)\n"
                          u"paused: true if the sound is paused");
    syntax.AddResult(u"property", u"requested property value.");
    syntax.AddExample(u"store the current playtime of a sound",
                      u"local soundID = getSoundId('zorpath:sounds/example.ogg')\n"
                      u"local playtime = getSoundProperty(soundID, 'offset')");
}

// Passing false picks the flag texts without defaults; the presets of TSoundSettings still fill in
// for flags left out.
void DefineSetSoundProperty(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Sets properties of the specified sound.");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"soundID", u"ID specifying sound where properties will be set.");
    DefineSoundFlags(syntax, false);
    syntax.AddResult(u"status",
                     u"True if properties were set successfully, false if setting properties failed.");
    syntax.AddExample(u"", u"local soundID = getSoundId('zorpath:sounds/example.ogg')\n\n"
                           u"setSoundProperty(soundID, {flags=1, volume=80, balance=20}");
}

void DefineToggleSoundPause(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Pause/resume the specified sound.");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"soundID", u"ID of sound which should be paused/resumed.");
    syntax.AddResult(u"status", u"True if sound was successfully paused/resumed, false otherwise.");
    syntax.AddExample(u"", u"local soundID = getSoundId('zorpath:sounds/example.ogg')\ntoggleSoundPause(soundID)");
}

// The numbers in the help text are the indexes into the volumes array of CmdGetVolume.
void DefineGetVolume(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Returns the general volume for background music, sound or speech output.");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"type", u"The type of volume to return: eMusicVolume (0), eSoundVolume (1), "
                                   u"eSpeechVolume (2), eMovieVolume (3) or eGlobalVolume (4).");
    syntax.AddResult(u"volume", u"The queried volume.");
    syntax.AddExample(u"", u"-- is music volume over 50%?\nif getVolume(eMusicVolume) > 50 then\n-- do some "
                           u"action\nend");
    syntax.AddExample(u"", u"-- is speech volume more than or equal to 80%?\nif getVolume(eSpeechVolume) >= 80 "
                           u"then\n-- do some action\nend");
    syntax.AddExample(u"", u"-- is global (master) volume not equal to 50%?\nif getVolume(eGlobalVolume) ~= 50 "
                           u"then\n-- do some action\nend");
}

// Declares no result, in line with Execute, which returns none. The limits named for volume are
// enforced in CmdSetVolume::Do.
void DefineSetVolume(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Sets the general volume for background music, sound or speech output.");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"type", u"The type of volume to set: eMusicVolume (0), eSoundVolume (1), "
                                   u"eSpeechVolume (2), eMovieVolume (3) or eGlobalVolume (4).");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"volume", u"New value for volume. Must be between 0 and 100.");
    syntax.AddExample(u"set speech volume to 50%", u"setVolume(eSpeechVolume, 50)");
}

} // namespace

// This and the other Register functions share one form. The Define functions all have the same
// type, so the compiler would accept one that belongs to another command; class, name and Define
// must be matched by eye.
void RegisterGetVolume(lua_State* L)
{
    RegisterCommandClass<CmdGetVolume, &kGetVolumeName>(L, &DefineGetVolume, kPlayerCommandGroup);
}

void RegisterSetVolume(lua_State* L)
{
    RegisterCommandClass<CmdSetVolume, &kSetVolumeName>(L, &DefineSetVolume, kPlayerCommandGroup);
}

void RegisterStartSound(lua_State* L)
{
    RegisterCommandClass<CmdStartSound, &kStartSoundName>(L, &DefineStartSound, kPlayerCommandGroup);
}

void RegisterStopSound(lua_State* L)
{
    RegisterCommandClass<CmdStopSound, &kStopSoundName>(L, &DefineStopSound, kPlayerCommandGroup);
}

void RegisterGetSoundId(lua_State* L)
{
    RegisterCommandClass<CmdGetSoundId, &kGetSoundIdName>(L, &DefineGetSoundId, kPlayerCommandGroup);
}

void RegisterGetSoundProperty(lua_State* L)
{
    RegisterCommandClass<CmdGetSoundProperty, &kGetSoundPropertyName>(L, &DefineGetSoundProperty,
                                                                      kPlayerCommandGroup);
}

void RegisterSetSoundProperty(lua_State* L)
{
    RegisterCommandClass<CmdSetSoundProperty, &kSetSoundPropertyName>(L, &DefineSetSoundProperty,
                                                                      kPlayerCommandGroup);
}

void RegisterToggleSoundPause(lua_State* L)
{
    RegisterCommandClass<CmdToggleSoundPause, &kToggleSoundPauseName>(L, &DefineToggleSoundPause,
                                                                      kPlayerCommandGroup);
}
