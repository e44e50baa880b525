// The numbers sweep's reader of particles, animations, followers and the mix bus: a particle
// container of four emitters (each particle type, both emitter shapes, each force and material)
// at the first scene and at an object there, with a lead time; an object's animations with frame
// sounds, in random order and with random waits; a third character that follows the keeper,
// turns by its outfit's turn animations and shows its random animation; a bus of the scene's mix
// built from its type; the sample's mix with a blend track and an automation of each mapping
// over a game value. Beside them: a mirror of one of the object's animations, an object of the
// first scene drawn by a skeleton file, and the keeper's inactive dialog lines in a font that
// stands for another, whose colour a script asks for.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datastruct/typegrp.h"
#include "mmedialib/buses/audioBusPlayer.h"
#include "mmedialib/buses/audiobusses.h"
#include "mmedialib/buses/mixBus.h"
#include "mmedialib/sound.h"
#include "mmedialib/soundBase.h"
#include "qjcommon/canimation.h"
#include "qjcommon/cfont.h"
#include "qjcommon/fontManager.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/objectManaged.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/schema.h"
#include "qjtables/schemaDecl.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/spinefixtures.h"
#include "support/windowplay.h"
#include "sweepreach.h"

#include <lua.hpp>

namespace
{

using sweepreach::kAnimatedObject;
using sweepreach::RowNamed;

constexpr const char* kContainer = "Sweep particles";
/// The object of the first scene whose particles are made anew when a script changed their numbers.
constexpr const char* kParticleObject = "Cellar door";
constexpr const char* kFrameSounds = "Sweep frame sounds";
constexpr const char* kRandomOrder = "Sweep random order";
constexpr const char* kRandomWait = "Sweep random wait";
/// A mirror of the first: its place is measured from the animation's centre the other way.
constexpr const char* kMirrored = "Sweep mirrored";
constexpr const char* kObjectAnimations[] = {kFrameSounds, kRandomOrder, kRandomWait, kMirrored};
constexpr const char* kFollower = "Sweep follower";
/// The follower's second outfit, a copy of its first: a change of outfit reads the turn
/// animations' directions.
constexpr const char* kSecondOutfit = "Sweep follower cloak";
constexpr const char* kRandomAnimation = "Sweep follower fidgets";
constexpr const char* kBus = "Sweep mix";
constexpr const char16_t* kFrameSound = u"sounds\\hum.ogg";
/// Two points of the first scene's floor, away from where the keeper walks to (the follower
/// stops near it).
const wxPoint kFollowerWalk[2] = {wxPoint(400, 280), wxPoint(480, 255)};

/// An object of the first scene whose model is a skeleton file; its own animation plays the
/// skeleton's animation.
constexpr const char* kSkeletonObject = "Sweep skeleton";
constexpr const char* kSkeletonFile = "sweep-skeleton.json";
constexpr const char* kSkeletonAnimation = "Sweep skeleton moves";
/// A font that stands for the sample's letters in a colour of its own: the keeper's inactive
/// dialog lines are drawn in it.
constexpr const char* kAliasFont = "Sweep letters alias";
constexpr int kAliasColour = 0x4080C0;
/// The game value the sample's mix follows, and that mix.
constexpr const char* kMixValue = "Sweep mix value";
constexpr float kMixValueFloat = 0.5f;
constexpr const char* kSampleMix = "Lighthouse hum";

/// The clock's step of the reader's frame.
constexpr int kStepMs = 500;
/// Set by the play when a walk of the follower began with a turn animation, and when the
/// follower walked with its walking sound into the frame that moves the walking sounds.
bool g_turned = false;
bool g_walkingSound = false;

struct TEmitterSetting {
    int particleType;
    int emitterType;
    int forceType;
    int materialMode;
};
constexpr TEmitterSetting kEmitters[] = {{0, 1, 0, 0}, {1, 2, 1, 1}, {2, 1, 2, 2}, {3, 2, 0, 0}};

TZorObjRef MainRow()
{
    return GetGameControl()->GetGame()->GetMainObject();
}

void LinkOnly(const TZorObjRef& row, int field, const TZorObjRef& target)
{
    row.ClearLink(field, false);
    row.AddLink(field, target, false);
}

bool SetUpParticles()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef container =
        game->CreateObject(eParticleContainers, MainRow(), XmlId::GameParticleContainerLinks);
    if (container.IsEmpty() || !container.SetName(TUTF8String(kContainer)))
        return false;
    // A lead time of one second: forty updates before the first frame.
    container.SetInt(XmlId::ParticleContainerLeadTime, 1, eWriteSilent);
    for (const TEmitterSetting& setting : kEmitters) {
        const TZorObjRef row = game->CreateObject(eParticles, container, XmlId::ParticleContainerParticles);
        if (row.IsEmpty())
            return false;
        row.SetInt(XmlId::ParticleType, setting.particleType, eWriteSilent);
        row.SetInt(XmlId::ParticleEmitterType, setting.emitterType, eWriteSilent);
        row.SetInt(XmlId::ParticleForceType, setting.forceType, eWriteSilent);
        row.SetFloat(XmlId::ParticleForceStrength, 0.5f, eWriteSilent);
        row.SetInt(XmlId::ParticleMaterialMode, setting.materialMode, eWriteSilent);
        row.SetInt(XmlId::ParticleTilesX, 2, eWriteSilent);
        row.SetInt(XmlId::ParticleTilesY, 2, eWriteSilent);
        row.SetInt(XmlId::ParticleActiveStages, 2, eWriteSilent);
        row.SetInt(XmlId::ParticleMaxParticles, 30, eWriteSilent);
        row.SetFloat(XmlId::ParticlePerTime, 2.0f, eWriteSilent);
        // Tiles are cut from a picture; points and lines are drawn without one (a picture is
        // loaded again whenever the particles are made).
        if (setting.particleType == eParticleTiles || setting.particleType == eParticleBlendedTiles)
            row.SetPath(XmlId::ParticleTexture, u"objects\\key.png", eWriteSilent);
    }
    const TZorObjRef scene = RowNamed(eScenes, "Lighthouse");
    const TZorObjRef object = RowNamed(eObjects, kParticleObject);
    if (scene.IsEmpty() || object.IsEmpty())
        return false;
    LinkOnly(scene, XmlId::SceneParticleSystem, container);
    LinkOnly(object, XmlId::ObjectParticleSystem, container);
    return true;
}

TZorObjRef AddAnimation(const TZorObjRef& owner, int field, const char* name,
                        const std::vector<TSprite>& sprites)
{
    const TZorObjRef animation = GetGameControl()->GetGame()->CreateObject(eAnimations, owner, field);
    if (animation.IsEmpty() || !animation.SetName(TUTF8String(name)) ||
        !animation.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent))
        return TZorObjRef();
    return animation;
}

/// The object's animations: endless, a frame every update, each frame of the first with a sound,
/// the last a mirror of the first.
bool SetUpObjectAnimations()
{
    const TZorObjRef owner = RowNamed(eObjects, kAnimatedObject);
    std::vector<TSprite> stands;
    std::vector<TSprite> walks;
    RowNamed(eAnimations, "Keeper stands").GetSprites(XmlId::AnimationSprites, stands);
    RowNamed(eAnimations, "Keeper walks right").GetSprites(XmlId::AnimationSprites, walks);
    if (owner.IsEmpty() || stands.empty() || walks.size() < 2)
        return false;
    std::vector<TSprite> three = walks;
    three.push_back(stands.front());
    for (const char* name : kObjectAnimations) {
        const TZorObjRef animation = AddAnimation(owner, XmlId::ObjectAnimations, name, three);
        if (animation.IsEmpty())
            return false;
        animation.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteSilent);
        animation.SetInt(XmlId::AnimationPause, 0, eWriteSilent);
        animation.SetPoint(XmlId::AnimationPosition, wxPoint(20, 10), eWriteSilent);
    }
    RowNamed(eAnimations, kRandomOrder).SetInt(XmlId::AnimationReplay, eReplayRandom, eWriteSilent);
    RowNamed(eAnimations, kRandomWait).SetBool(XmlId::AnimationLoopRandom, true, eWriteSilent);
    // The load makes it a mirrored copy of the first.
    LinkOnly(RowNamed(eAnimations, kMirrored), XmlId::AnimationMirror, RowNamed(eAnimations, kFrameSounds));
    const TZorObjRef sounding = RowNamed(eAnimations, kFrameSounds);
    for (int index = 0; index < 3; ++index) {
        const TZorObjRef frame = GetGameControl()->GetGame()->CreateObject(eAnimationFrames, sounding,
                                                                           XmlId::AnimationPropertyFrames);
        if (frame.IsEmpty())
            return false;
        frame.SetInt(XmlId::AnimationFrameIndex, index, eWriteSilent);
        frame.SetPath(XmlId::AnimationFrameSound, kFrameSound, eWriteSilent);
        frame.SetInt(XmlId::AnimationFrameSoundVolume, 80, eWriteSilent);
        frame.SetInt(XmlId::AnimationFrameSoundBalance, -20, eWriteSilent);
    }
    return true;
}

/// A third character in the first scene, in a copy of the keeper's coat with a turn animation
/// each way between its walking directions and a random animation.
bool SetUpFollower()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef coat = RowNamed(eOutfits, "Oilskin coat");
    const TZorObjRef follower = game->CreateObject(eCharacters, MainRow(), XmlId::GameCharacterLinks);
    if (coat.IsEmpty() || follower.IsEmpty() || !follower.SetName(TUTF8String(kFollower)))
        return false;
    const TZorObjRef outfit = game->DuplicateObject(coat, follower, XmlId::CharacterOutfits);
    if (outfit.IsEmpty())
        return false;
    LinkOnly(follower, XmlId::CharacterCurrentOutfit, outfit);
    LinkOnly(follower, XmlId::CharacterStartObject, RowNamed(eObjects, kAnimatedObject));
    follower.SetPath(XmlId::CharacterWalkingSound, u"sounds\\door.ogg", eWriteSilent);
    std::vector<TSprite> stands;
    RowNamed(eAnimations, "Keeper stands").GetSprites(XmlId::AnimationSprites, stands);
    for (const auto& [from, to] : {std::pair{0, 180}, std::pair{180, 0}}) {
        const std::string name = "Sweep turn " + std::to_string(from) + " to " + std::to_string(to);
        const TZorObjRef turn = AddAnimation(outfit, XmlId::OutfitTurnAnimations, name.c_str(), stands);
        if (turn.IsEmpty())
            return false;
        turn.SetInt(XmlId::AnimationDirection, from, eWriteSilent);
        turn.SetInt(XmlId::AnimationEndDirection, to, eWriteSilent);
        turn.SetInt(XmlId::AnimationPause, 20, eWriteSilent);
    }
    const TZorObjRef fidget = AddAnimation(outfit, XmlId::OutfitRandomAnimations, kRandomAnimation, stands);
    if (fidget.IsEmpty())
        return false;
    fidget.SetInt(XmlId::AnimationDirection, -1, eWriteSilent);
    fidget.SetInt(XmlId::AnimationPause, 20, eWriteSilent);
    const TZorObjRef second = game->DuplicateObject(outfit, follower, XmlId::CharacterOutfits);
    return !second.IsEmpty() && second.SetName(TUTF8String(kSecondOutfit));
}

/// A mix bus without settings, so that its type chooses them, over the sample's sound bus; the
/// first scene plays it.
bool SetUpBus()
{
    const TZorObjRef bus =
        GetGameControl()->GetGame()->CreateObject(eAudioBusses, MainRow(), XmlId::GameAudioMixLinks);
    const TZorObjRef tone = RowNamed(eAudioBusses, "Hum tone");
    const TZorObjRef scene = RowNamed(eScenes, "Lighthouse");
    if (bus.IsEmpty() || tone.IsEmpty() || scene.IsEmpty() || !bus.SetName(TUTF8String(kBus)))
        return false;
    bus.SetInt(XmlId::AudioBusType, 0, eWriteSilent);
    bus.SetString(XmlId::AudioBusSettings, wxString(), eWriteSilent);
    return bus.AddLink(XmlId::AudioBusLinks, tone, false) &&
           scene.AddLink(XmlId::SceneAudioBusses, bus, false);
}

/// The skeleton object by the keeper's start, its own animation playing the skeleton's animation.
bool SetUpSkeletonObject()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef scene = RowNamed(eScenes, "Lighthouse");
    if (scene.IsEmpty())
        return false;
    {
        std::ofstream out(sweepreach::GameFolder() / kSkeletonFile, std::ios::binary);
        out << spinefixture::kTwoBones;
        if (!out.flush())
            return false;
    }
    const TZorObjRef object = game->CreateObject(eObjects, scene, XmlId::SceneObjects);
    if (object.IsEmpty() || !object.SetName(TUTF8String(kSkeletonObject)))
        return false;
    object.SetPath(XmlId::ObjectModel, FromUTF8(kSkeletonFile), eWriteSilent);
    object.SetPoint(XmlId::ObjectPosition, wxPoint(300, 200), eWriteSilent);
    const TZorObjRef skeleton = game->CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    if (skeleton.IsEmpty() || !skeleton.SetName(TUTF8String(kSkeletonAnimation)))
        return false;
    skeleton.SetString(XmlId::AnimationModelName, u"move", eWriteSilent);
    skeleton.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteSilent);
    LinkOnly(object, XmlId::ObjectAnimation, skeleton);
    return true;
}

/// The alias font, the keeper's inactive dialog font.
bool SetUpAliasFont()
{
    const TZorObjRef letters = RowNamed(eFonts, "Letters");
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    const TZorObjRef alias =
        GetGameControl()->GetGame()->CreateObject(eFonts, MainRow(), XmlId::GameFontLinks);
    if (letters.IsEmpty() || keeper.IsEmpty() || alias.IsEmpty() || !alias.SetName(TUTF8String(kAliasFont)))
        return false;
    alias.SetInt(XmlId::FontColor, kAliasColour, eWriteSilent);
    LinkOnly(alias, XmlId::FontFont, letters);
    LinkOnly(keeper, XmlId::CharacterInactiveDialogFont, alias);
    return true;
}

/// A game value and the sample's mix over it: a blend track fading its sound in and out along
/// the value, and an automation of each mapping, each on another parameter of the mix or its
/// sound.
bool SetUpMixValue()
{
    const TZorObjRef scene = RowNamed(eScenes, "Lighthouse");
    const TZorObjRef value =
        scene.IsEmpty() ? TZorObjRef()
                        : GetGameControl()->GetGame()->CreateObject(eValues, scene, XmlId::SceneValues);
    const TZorObjRef mix = RowNamed(eAudioBusses, kSampleMix);
    if (value.IsEmpty() || mix.IsEmpty() || !value.SetName(TUTF8String(kMixValue)))
        return false;
    value.SetFloat(XmlId::ValueFloat, kMixValueFloat, eWriteSilent);
    const std::string sid = std::to_string(value.GetId().GetNumber());
    std::string automations;
    // Mapping, target (-1 the mix itself, 0 its sound) and parameter.
    const int kinds[][3] = {{0, -1, 0}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, -1, 2}, {5, 0, 0}};
    for (const auto& kind : kinds)
        automations += std::string(automations.empty() ? "" : ",") + "{'sid':" + sid +
                       ",'tid':" + std::to_string(kind[1]) + ",'t':" + std::to_string(kind[2]) +
                       ",'m':" + std::to_string(kind[0]) + ",'c':[0,0.5,1],'cv':[-3,0,3]}";
    const std::string settings =
        "[{'type':'mix','blendtracks':[{'sid':" + sid +
        ",'c':[{'id':0,'s':0,'l':1,'mi':true,'mo':true,'bi':0.25,'bo':0.75}]}],'auto':[" + automations +
        "],'volume':-3.0,'pitch':0.0,'hpf':0.0,'lpf':0.0}]";
    return mix.SetString(XmlId::AudioBusSettings, FromUTF8(settings), eWriteSilent);
}

std::vector<std::string> SetUpAnimationReach()
{
    std::vector<std::string> missing;
    if (!SetUpSkeletonObject())
        missing.push_back("skeleton object");
    if (!SetUpAliasFont())
        missing.push_back("alias font");
    if (!SetUpMixValue())
        missing.push_back("mix value");
    if (!SetUpParticles())
        missing.push_back("particle container");
    if (!SetUpObjectAnimations())
        missing.push_back("object animations");
    if (!SetUpFollower())
        missing.push_back("follower");
    if (!SetUpBus())
        missing.push_back("mix bus");
    return missing;
}

/// The numbers of the rows' numeric fields, as text: what a row's readers made of them at their
/// last read is out of date when it changed.
std::string Numbers(const std::vector<TZorObjRef>& rows)
{
    std::string text;
    for (const TZorObjRef& row : rows) {
        const int table = row.GetId().GetTable();
        const TTypeGroup* group = GetTableTypeGroup(table);
        for (const TFieldDecl& decl : GetTableFieldDecls(table)) {
            if (!group || !group->FindType(decl.fieldId))
                continue;
            switch (decl.valueType) {
            case eValueInt:
                text += std::to_string(row.GetInt(decl.fieldId)) + ",";
                break;
            case eValueFloat: {
                const float f = row.GetFloat(decl.fieldId);
                uint32_t bits = 0;
                std::memcpy(&bits, &f, sizeof bits);
                text += std::to_string(bits) + ",";
                break;
            }
            case eValueIntList: {
                std::vector<int32_t> ints;
                row.GetInts(decl.fieldId, ints);
                for (int32_t i : ints)
                    text += std::to_string(i) + " ";
                break;
            }
            case eValueFloatList: {
                std::vector<float> floats;
                row.GetFloats(decl.fieldId, floats);
                for (float f : floats)
                    text += std::to_string(f) + " ";
                break;
            }
            default:
                break;
            }
        }
        text += ";";
    }
    return text;
}

/// Whether the rows' numbers changed within the same game since the last call with that key: a
/// load reads them itself (the particles of an object activated, the outfit applied), a
/// script's write is read only when the reader runs again.
bool ChangedByScript(std::string& last, uint64_t& world, const std::vector<TZorObjRef>& rows)
{
    std::string now = Numbers(rows);
    const bool changed = world == ActionWorldChanges() && now != last;
    last = std::move(now);
    world = ActionWorldChanges();
    return changed;
}

std::vector<TZorObjRef> ParticleRows()
{
    const TZorObjRef container = RowNamed(eParticleContainers, kContainer);
    std::vector<TZorObjRef> rows{container};
    TZorObjList particles;
    container.GetLinks(XmlId::ParticleContainerParticles, 0, particles);
    for (TGloamcrestObject* particle : particles)
        rows.emplace_back(particle);
    return rows;
}

std::vector<TZorObjRef> TurnRows()
{
    std::vector<TZorObjRef> rows;
    for (TGloamcrestObject* animation : sweepreach::Rows(eAnimations))
        if (std::string(TZorObjRef(animation).GetName().c_str()).rfind("Sweep turn", 0) == 0)
            rows.emplace_back(animation);
    return rows;
}

TGCharacter* Follower()
{
    return GetGameControl()->FindCharacter(RowNamed(eCharacters, kFollower));
}

/// The follower follows the keeper (the link and the reach are savegame state: set when the
/// game came without them), shows its random animation and walks the other way than before.
void PlayFollower()
{
    TGCharacter* follower = Follower();
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    if (!follower || keeper.IsEmpty())
        return;
    static std::string turns;
    static uint64_t world = 0;
    if (ChangedByScript(turns, world, TurnRows())) {
        TZorObjList outfits;
        follower->GetLinks(XmlId::CharacterOutfits, 0, outfits);
        for (TGloamcrestObject* outfit : outfits)
            if (!(follower->GetLink(XmlId::CharacterCurrentOutfit) == TZorObjRef(outfit))) {
                WriteLink(*follower, XmlId::CharacterCurrentOutfit, TZorObjRef(outfit), true);
                break;
            }
    }
    if (follower->GetLink(XmlId::CharacterFollowCharacter).IsEmpty()) {
        follower->SetInt(XmlId::CharacterFollowReachDistance, 20, eWriteAlways);
        WriteLink(*follower, XmlId::CharacterFollowCharacter, keeper, true);
    }
    follower->StopWalking(false);
    follower->ScheduleRandomAnimation();
    follower->ShowRandomAnimation();
    static int turn = 0;
    turn = 1 - turn;
    follower->WalkTo(kFollowerWalk[turn], false, false, false);
    if (follower->GetInt(XmlId::CharacterAnimState) == eTurnAnim)
        g_turned = true;
}

/// The object's animations, their frames included.
std::vector<TZorObjRef> AnimationRows()
{
    std::vector<TZorObjRef> rows;
    for (const char* name : kObjectAnimations) {
        const TZorObjRef animation = RowNamed(eAnimations, name);
        rows.push_back(animation);
        TZorObjList frames;
        animation.GetLinks(XmlId::AnimationPropertyFrames, 0, frames);
        for (TGloamcrestObject* frame : frames)
            rows.emplace_back(frame);
    }
    return rows;
}

/// A script asks for the colour of the alias font; whether the script ran.
bool AskFontColour()
{
    lua_State* L = GetLuaState();
    const TZorObjRef alias = RowNamed(eFonts, kAliasFont);
    if (!L || alias.IsEmpty())
        return false;
    LuaPushObjectRef(L, alias);
    lua_setglobal(L, "sweepFont");
    const bool ran =
        luaL_dostring(L, "graphics.font = sweepFont sweepFontColour = {graphics.fontColor()}") == 0;
    if (!ran)
        lua_pop(L, 1);
    lua_pushnil(L);
    lua_setglobal(L, "sweepFont");
    return ran;
}

/// The red part the script got for the alias font's colour; -1 when none.
double AskedRed()
{
    lua_State* L = GetLuaState();
    lua_getglobal(L, "sweepFontColour");
    double red = -1.0;
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, 1);
        red = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return red;
}

/// After the walks and talks' frames, which run the object's animations and particles as the
/// value left them: the animations start anew when they ended or a script changed what their
/// starts read, the object's particles are made again and the follower changes its outfit when
/// a script changed what those read; the follower walks and the scene's busses are listed again.
void PlayAnimationReach(TWindowPlay& play)
{
    // The fonts' values are read by every frame's texts; a script's question is all that is left.
    if (sweepreach::PlayingTable() == eFonts) {
        AskFontColour();
        return;
    }
    static std::string animations;
    static uint64_t animationWorld = 0;
    const bool restart = ChangedByScript(animations, animationWorld, AnimationRows());
    for (const char* name : kObjectAnimations) {
        const TZorObjRef animation = RowNamed(eAnimations, name);
        if (!restart && IsActionAnimationActive(animation))
            continue;
        HideActionAnimation(animation);
        StartAnimation(animation, false);
    }
    TGameControl* control = GetGameControl();
    static std::string particles;
    static uint64_t world = 0;
    auto* object = dynamic_cast<TGObject*>(control->FindManagedObject(RowNamed(eObjects, kParticleObject)));
    if (ChangedByScript(particles, world, ParticleRows()) && object) {
        object->SetActive(false);
        object->SetActive(true);
    }
    PlayFollower();
    // The scene's players keep the trees they built: a type a script wrote is read by a tree
    // built anew, from no settings, as the bus had them in the game file.
    static std::string busNumbers;
    static uint64_t busWorld = 0;
    const TZorObjRef mix = RowNamed(eAudioBusses, kBus);
    if (ChangedByScript(busNumbers, busWorld, {mix})) {
        mix.SetString(XmlId::AudioBusSettings, wxString(), eWriteSilent);
        soundengine::BuildAudioBusTree(mix);
    }
    if (TSoundInterface* sound = GetSoundInterface()) {
        TZorObjList busses;
        control->GetCurrentSceneRow().GetLinks(XmlId::SceneAudioBusses, 0, busses);
        std::vector<TZorObjRef> objects;
        for (TGloamcrestObject* bus : busses)
            objects.emplace_back(bus);
        sound->PlayBusSound(objects);
    }
    // The follower's walk begins once its turn animation has ended.
    TGCharacter* follower = Follower();
    if (follower && follower->GetInt(XmlId::CharacterAnimState) == eTurnAnim)
        play.Run(1);
    if (follower && follower->IsWalkSoundPlaying())
        g_walkingSound = true;
    // Half a second: the walking sounds follow their characters (the follower's with the size as
    // the value left it), a follower heads for the one it follows every second and random waits
    // end within a few values.
    play.Run(1, kStepMs);
}

bool Draws(TGParticleSystem& system)
{
    int drawn = 0;
    for (const auto& emitter : system.m_emitters)
        drawn += emitter->m_iCount > 0 ? 1 : 0;
    return drawn == int(std::size(kEmitters));
}

TZorObjRef RunningRow(const char* name)
{
    return GetGameControl()->GetGame()->GetActiveObject(eActiveAnimations,
                                                        RowNamed(eAnimations, name).GetId());
}

/// The running animation of the definition of that name; null when none runs.
TGAnimation* Running(const char* name)
{
    const TZorObjRef definition = RowNamed(eAnimations, name);
    return definition.IsEmpty() ? nullptr : GetRunningAnimation(definition);
}

/// The sample's mix follows the game value in its blend track and each automation.
bool MixFollowsValue()
{
    bool follows = false;
    auto* sound = dynamic_cast<TSoundBase*>(GetSoundInterface());
    if (!sound)
        return false;
    const TZorObjRef mix = RowNamed(eAudioBusses, kSampleMix);
    sound->GetBusPlayers().ForEachActive([&follows, &mix](soundengine::AudioBusPlayer& player) {
        const auto* root = dynamic_cast<const soundengine::MixBus*>(player.GetRoot());
        if (!(player.m_object == mix) || !root || root->m_blendTracks.size() != 1 ||
            root->m_automations.size() != 6)
            return;
        bool all = root->m_blendTracks.front().m_fValue == kMixValueFloat;
        for (const soundengine::Automation& automation : root->m_automations)
            all = all && automation.m_fValue == kMixValueFloat;
        follows = follows || all;
    });
    return follows;
}

/// The mirrored animation, the skeleton, the alias font and its colour asked for, the mix over
/// the game value.
std::vector<std::string> CheckDrawingReach(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    const TGAnimation* mirrored = Running(kMirrored);
    if (!mirrored || !mirrored->GetCurrentPicture() || !mirrored->GetCurrentPicture()->IsMirrored())
        unreached.push_back("no mirrored animation drawn");
    const TGAnimation* skeleton = Running(kSkeletonAnimation);
    if (!skeleton || !skeleton->HasSpineAnimation())
        unreached.push_back("no skeleton drawn");
    // The dialog's lines drawn anew: the other readers' checks may have closed it.
    GetGameControl()->StartDialog(RowNamed(eDialogs, "Moth talk"));
    play.Run(2);
    auto* service = dynamic_cast<TFontService*>(GetGameControl()->GetFontManager());
    const TCFont* alias = service ? service->GetManager().FindFont(RowNamed(eFonts, kAliasFont)) : nullptr;
    if (!alias || !alias->IsAlias() || !GetGameControl()->IsDialogOpen())
        unreached.push_back("no dialog with an alias font");
    if (!AskFontColour() || AskedRed() != double(float(kAliasColour & 0xFF) / 255.0f))
        unreached.push_back("the alias font's colour not asked for");
    if (!MixFollowsValue())
        unreached.push_back("the sample's mix does not follow the game value");
    return unreached;
}

std::vector<std::string> CheckAnimationReach(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    g_turned = false;
    g_walkingSound = false;
    TGameControl* control = GetGameControl();
    // Four passes: the follower walks each way twice, so that it turns from wherever the other
    // readers' fixtures left it standing.
    for (int pass = 0; pass < 4; ++pass)
        PlayAnimationReach(play);
    auto* object = dynamic_cast<TGObject*>(control->FindManagedObject(RowNamed(eObjects, kParticleObject)));
    if (!object || !Draws(object->GetParticleSystem()))
        unreached.push_back("not every emitter drawing at the object");
    TGSceneControl* scenes = GetGameSceneControl();
    THScene* scene = scenes ? scenes->GetCurrentSceneObject() : nullptr;
    if (!scene || !Draws(scene->GetParticleSystem()))
        unreached.push_back("not every emitter drawing in the scene");
    for (const char* name : kObjectAnimations)
        if (!IsActionAnimationActive(RowNamed(eAnimations, name)))
            unreached.push_back(std::string("animation not running: ") + name);
    if (!GetSoundInterface() || !GetSoundInterface()->IsPlaying(wxString(kFrameSound)))
        unreached.push_back("no frame sound");
    if (!RunningRow(kRandomWait).GetBool(XmlId::AnimationWaiting))
        unreached.push_back("no random wait");
    // A run of three frames in random order: its count of frames stepped goes 0, 1, 2, 0...
    bool stepped = false;
    for (int frame = 0; frame < 3 && !stepped; ++frame) {
        play.Run(1);
        stepped = RunningRow(kRandomOrder).GetInt(XmlId::FrameCount) > 0;
    }
    if (!stepped)
        unreached.push_back("no frame of a random order");
    TGCharacter* follower = Follower();
    if (!follower)
        unreached.push_back("no follower");
    else if (!(follower->GetLink(XmlId::CharacterFollowCharacter) == RowNamed(eCharacters, "Keeper")))
        unreached.push_back("the follower follows nobody");
    if (!g_turned)
        unreached.push_back("no turn animation");
    if (!g_walkingSound)
        unreached.push_back("the follower not walking into the walking sounds' update");
    if (follower) {
        follower->ShowRandomAnimation();
        if (follower->GetInt(XmlId::CharacterAnimState) != eRandomAnim)
            unreached.push_back("no random animation of the follower");
    }
    bool busPlays = false;
    if (auto* sound = dynamic_cast<TSoundBase*>(GetSoundInterface()))
        sound->GetBusPlayers().ForEachActive([&busPlays](soundengine::AudioBusPlayer& player) {
            busPlays = busPlays || player.m_object == RowNamed(eAudioBusses, kBus);
        });
    if (!busPlays)
        unreached.push_back("the mix bus does not play");
    const std::vector<std::string> drawing = CheckDrawingReach(play);
    unreached.insert(unreached.end(), drawing.begin(), drawing.end());
    return unreached;
}

} // namespace

TSweepReader AnimationReader()
{
    return {"particles animations followers and the mix bus",
            {eParticles, eParticleContainers, eAnimations, eAnimationFrames, eActiveAnimations, eCharacters,
             eOutfits, eAudioBusses, eFonts},
            SetUpAnimationReach,
            PlayAnimationReach,
            CheckAnimationReach};
}
