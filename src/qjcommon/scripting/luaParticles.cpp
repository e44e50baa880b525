#include "qjcommon/scripting/luaParticles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/picture.h"
#include "graphicslib/texture.h"
#include "qjcommon/particleHaduken.h"
#include "qjcommon/particleLead.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

constexpr std::string_view kZorPathPrefix = "zorpath:";
/// The atlas starts this wide and doubles while the pictures do not fit.
constexpr int kFirstAtlasSide = 128;
/// How far the atlas may grow when no back end can say its limit (the frames are still laid out).
constexpr int kAtlasSideWithoutBackEnd = 16384;

/// Every table value of a property is read into this one buffer first.
std::vector<float>& PropertyFloats()
{
    static std::vector<float> s_floats;
    return s_floats;
}

/// A stack position that stays valid while values are pushed.
int AbsoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

/// The bytes of the string at index (which must be a string).
std::string StringAt(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text ? text : "", text ? length : 0);
}

std::string WithoutZorPath(std::string path)
{
    if (path.starts_with(kZorPathPrefix))
        path.erase(0, kZorPathPrefix.size());
    return path;
}

/// A Lua number as a float; beyond the float range the infinity of its sign.
float ParticleFloat(double value)
{
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

void LogNoField(const std::string& key)
{
    LogAt(eLogError, u"no field %s in particle system", FromUTF8(key));
}

// --- The property table -----------------------------------------------------------------------

struct TEmitterFloatKey {
    const char* name;
    float Emitter::*member;
};
constexpr TEmitterFloatKey kEmitterFloats[] = {
    {"length", &Emitter::length},     {"angle", &Emitter::angle},
    {"radius", &Emitter::radius},     {"innerRadius", &Emitter::innerRadius},
    {"sizeX", &Emitter::sizeX},       {"sizeY", &Emitter::sizeY},
    {"duration", &Emitter::duration}, {"directionToRotationOffset", &Emitter::directionToRotationOffset},
};

struct TRangeKey {
    const char* name;
    ValueRange Emitter::*member;
};
constexpr TRangeKey kRanges[] = {
    {"emissionDirection", &Emitter::emissionDirection},
    {"visibility", &Emitter::visibility},
    {"velocity", &Emitter::velocity},
    {"life", &Emitter::life},
    {"size", &Emitter::size},
    {"spin", &Emitter::spin},
    {"rotation", &Emitter::rotation},
    {"angularVelocity", &Emitter::angularVelocity},
    {"motionRandomness", &Emitter::motionRandomness},
    {"weight", &Emitter::weight},
};

struct TCurveKey {
    const char* name;
    Curve Emitter::*member;
};
constexpr TCurveKey kCurves[] = {
    {"velocityOverLife", &Emitter::velocityOverLife},
    {"angularVelocityOverLife", &Emitter::angularVelocityOverLife},
    {"motionRandomnessOverLife", &Emitter::motionRandomnessOverLife},
    {"sizeOverLife", &Emitter::sizeOverLife},
    {"spinOverLife", &Emitter::spinOverLife},
    {"weightOverLife", &Emitter::weightOverLife},
    {"visibilityOverLife", &Emitter::visibilityOverLife},
    {"numberOfEmitted", &Emitter::numberOfEmitted},
};

template <class Key, size_t N> const Key* FindKey(const Key (&keys)[N], const std::string& name)
{
    for (const Key& key : keys)
        if (name == key.name)
            return &key;
    return nullptr;
}

/// A number value; false when the key takes no number (or needs the missing emitter).
bool SetNumberProperty(TParticles& system, const std::string& key, double value)
{
    if (key == "imageChoice") {
        system.imageInterval = value;
        system.randomImage = false;
    } else if (key == "creationRate") {
        system.creationRate = LuaNumberToInt(value);
    } else if (key == "maximum") {
        system.maximum = LuaNumberToInt(value);
    } else if (key == "warmup") {
        system.warmup = LuaNumberToInt(value);
    } else if (!system.emitter) {
        return false;
    } else if (const TEmitterFloatKey* found = FindKey(kEmitterFloats, key)) {
        (*system.emitter).*(found->member) = ParticleFloat(value);
    } else if (key == "loops") {
        system.emitter->loops = LuaNumberToInt(value);
    } else {
        return false;
    }
    return true;
}

/// A table value read as floats into the shared buffer; false when the key takes no table.
bool SetListProperty(lua_State* L, Emitter& emitter, const std::string& key, int index)
{
    std::vector<float>& floats = PropertyFloats();
    floats.clear();
    LuaReadFloatArray(L, floats, index);
    if (const TRangeKey* range = FindKey(kRanges, key)) {
        (emitter.*(range->member)).Parse(floats);
    } else if (const TCurveKey* curve = FindKey(kCurves, key)) {
        (emitter.*(curve->member)).Parse(floats);
    } else if (key == "colorOverLife") {
        emitter.colorOverLife.Parse(floats);
    } else if (key == "center" && floats.size() == 2) {
        emitter.centerX = floats[0];
        emitter.centerY = floats[1];
    } else {
        return false;
    }
    return true;
}

// --- Images -----------------------------------------------------------------------------------

/// A decoded picture waiting for its place in the atlas, as R, G, B, A bytes.
struct TAtlasPicture {
    std::string path;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

/// Decodes path into RGBA bytes; false when it does not load.
bool DecodeAtlasPicture(const std::string& path, TAtlasPicture& out)
{
    TPictureIO picture;
    if (!picture.Load(NormalizedPath(FromUTF8(path)), 2) || !picture.GetData())
        return false;
    const int width = picture.GetBufferWidth();
    const int height = picture.GetBufferHeight();
    const int bytes = picture.GetBytesPerPixel();
    if (width <= 0 || height <= 0 || (bytes != 3 && bytes != 4))
        return false;
    out.path = path;
    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * size_t(height) * 4);
    uint8_t* target = out.rgba.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = picture.GetRow(y);
        if (!source)
            return false;
        for (int x = 0; x < width; ++x, target += 4) {
            target[3] = 255;
            source = picture.ReadPixel(source, target[0], target[1], target[2], target[3]);
        }
    }
    return true;
}

/// The frame of a picture that did not load or found no room: no area, so it draws nothing.
ParticleImage EmptyParticleImage()
{
    ParticleImage frame;
    frame.width = 0.0f;
    frame.height = 0.0f;
    return frame;
}

/// Places every picture as (width + 1) x (height + 1) from the bottom left on side x side; the
/// count of those that fit.
size_t CountFitting(const std::vector<TAtlasPicture>& pictures, int side)
{
    TRectPacker packer(side, side, false);
    size_t fitting = 0;
    for (const TAtlasPicture& picture : pictures)
        if (packer.Insert(picture.width + 1, picture.height + 1, ePlaceBottomLeft).height > 0)
            ++fitting;
    return fitting;
}

void LoadSingleImage(TParticles& system, const std::string& path)
{
    TPictureIO& picture = *system.picture;
    picture.LoadWithoutTrim(FromUTF8(path));
    ParticleImage frame;
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    // A picture that failed has no size: its frame keeps the aspect of a square.
    frame.aspect = width > 0 && height > 0 ? float(height) / float(width) : 1.0f;
    system.images.push_back(frame);
}

void LoadAtlasImages(TParticles& system, const std::vector<std::string>& paths)
{
    std::vector<TAtlasPicture> pictures;
    // Image i stays the picture of path i (imageCenter and the image cycle count by it), so a
    // picture that does not load keeps its place as a frame that draws nothing.
    std::vector<size_t> frameOf(paths.size(), SIZE_MAX);
    for (size_t i = 0; i < paths.size(); ++i) {
        TAtlasPicture picture;
        if (DecodeAtlasPicture(paths[i], picture)) {
            frameOf[i] = pictures.size();
            pictures.push_back(std::move(picture));
        }
    }
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    const int limit = std::max(backEnd ? backEnd->GetMaxTextureSize() : kAtlasSideWithoutBackEnd, kFirstAtlasSide);
    int side = kFirstAtlasSide;
    while (CountFitting(pictures, side) < pictures.size() && side <= limit / 2)
        side *= 2;

    if (backEnd) {
        system.atlas.reset(backEnd->CreateTexture());
        if (system.atlas)
            system.atlas->Create(false, false, false, false, 4, side, side);
    }
    TRectPacker packer(side, side, false);
    std::vector<uint8_t> cell;
    std::vector<ParticleImage> frames(pictures.size(), EmptyParticleImage());
    for (size_t k = 0; k < pictures.size(); ++k) {
        TAtlasPicture& picture = pictures[k];
        const int cellWidth = picture.width + 1;
        const int cellHeight = picture.height + 1;
        const wxRect place = packer.Insert(cellWidth, cellHeight, ePlaceBottomLeft);
        if (place.height <= 0) {
            LogAt(eLogError, u"Particle image %s does not fit into a texture of %d x %d", FromUTF8(picture.path),
                  side, side);
            continue;
        }
        if (system.atlas) {
            // The spare row and column go up transparent: filtering at a frame's edge reads them.
            cell.assign(size_t(cellWidth) * size_t(cellHeight) * 4, 0);
            for (int y = 0; y < picture.height; ++y)
                std::memcpy(&cell[size_t(y) * size_t(cellWidth) * 4], &picture.rgba[size_t(y) * size_t(picture.width) * 4],
                            size_t(picture.width) * 4);
            system.atlas->UpdateRect(place.x, place.y, cellWidth, cellHeight, cell.data());
        }
        ParticleImage& frame = frames[k];
        frame.left = float(place.x) / float(side);
        frame.top = float(place.y) / float(side);
        frame.width = float(picture.width) / float(side);
        frame.height = float(picture.height) / float(side);
        frame.aspect = float(picture.height) / float(picture.width);
        picture.rgba = {};
    }
    for (size_t index : frameOf)
        system.images.push_back(index < frames.size() ? frames[index] : EmptyParticleImage());
}

/// Entry i of imageCenter (a list of {x, y} tables) sets the centre of frame i - 1. An entry that is
/// no table leaves its frame as it is and does not move the later entries onto other frames.
void ReadImageCenters(lua_State* L, TParticles& system, int description)
{
    lua_getfield(L, description, "imageCenter");
    const int centers = lua_gettop(L);
    if (lua_istable(L, centers)) {
        std::vector<float> center;
        lua_pushnil(L);
        while (lua_next(L, centers) != 0) {
            const double key = lua_type(L, -2) == LUA_TNUMBER ? lua_tonumber(L, -2) : 0.0;
            const bool listed = key >= 1.0 && key <= static_cast<double>(system.images.size()) &&
                                key == std::floor(key);
            if (listed && lua_istable(L, -1)) {
                center.clear();
                LuaReadFloatArray(L, center, lua_gettop(L));
                if (center.size() == 2) {
                    ParticleImage& frame = system.images[static_cast<size_t>(key) - 1];
                    frame.centerX = center[0];
                    frame.centerY = center[1];
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

void ReadImages(lua_State* L, TParticles& system, int list, int description)
{
    std::vector<TUTF8String> texts;
    LuaReadStringArray(L, texts, list);
    std::vector<std::string> paths;
    for (const TUTF8String& text : texts) {
        paths.push_back(WithoutZorPath(std::string(text.c_str())));
        system.imagePaths.push_back(paths.back());
    }
    LoadParticleImages(system, paths);
    ReadImageCenters(L, system, description);
}

// --- The emitter ------------------------------------------------------------------------------

struct TEmitterKind {
    const char* name;
    std::unique_ptr<Emitter> (*make)();
};
template <class T> std::unique_ptr<Emitter> MakeEmitter()
{
    return std::make_unique<T>();
}
constexpr TEmitterKind kEmitterKinds[] = {
    {"line", &MakeEmitter<LineEmitter>},     {"basic", &MakeEmitter<Emitter>}, {"circle", &MakeEmitter<CircleEmitter>},
    {"square", &MakeEmitter<SquareEmitter>}, {"box", &MakeEmitter<BoxEmitter>}, {"point", &MakeEmitter<PointEmitter>},
    {"image", &MakeEmitter<ImageEmitter>},
};

/// The field key of the table at index as a string, or nothing.
bool StringField(lua_State* L, int index, const char* key, std::string& out)
{
    lua_getfield(L, index, key);
    const bool found = lua_type(L, -1) == LUA_TSTRING;
    if (found)
        out = StringAt(L, -1);
    lua_pop(L, 1);
    return found;
}

std::unique_ptr<Emitter> CreateEmitter(lua_State* L, int table)
{
    std::string type;
    if (!StringField(L, table, "emitterType", type)) {
        lua_getfield(L, table, "emitterType");
        type = luaL_typename(L, -1);
        lua_pop(L, 1);
    } else {
        for (const TEmitterKind& kind : kEmitterKinds) {
            if (type != kind.name)
                continue;
            std::unique_ptr<Emitter> emitter = kind.make();
            if (auto* image = dynamic_cast<ImageEmitter*>(emitter.get())) {
                std::string imageType;
                const bool alpha = StringField(L, table, "imageType", imageType) && imageType == "alpha";
                const int mode = alpha ? ImageEmitter::eAlpha : ImageEmitter::eColor;
                std::string path;
                image->imageType = mode;
                if (StringField(L, table, "image", path))
                    image->LoadImage(WithoutZorPath(path), mode);
            }
            return emitter;
        }
    }
    LogAt(eLogError, u"no emittertype %s", FromUTF8(type));
    return nullptr;
}

void ReadEmitter(lua_State* L, TParticles& system, int table)
{
    if (std::unique_ptr<Emitter> emitter = CreateEmitter(L, table)) {
        emitter->time = 0.0f;
        emitter->normalizedTime = 0.0f;
        emitter->emissionAccumulator = 0.0f;
        system.emitter = std::move(emitter);
    }
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        const int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            // A copy: converting the key itself would confuse the traversal.
            lua_pushvalue(L, -2);
            const std::string key = StringAt(L, -1);
            lua_pop(L, 1);
            if (key != "emitterType" && key != "image" && key != "imageType")
                SetParticleProperty(L, system, key, lua_gettop(L));
        }
        lua_pop(L, 1);
    }
}

void ReadDescription(lua_State* L, TParticles& system, int description)
{
    lua_pushnil(L);
    while (lua_next(L, description) != 0) {
        const int value = lua_gettop(L);
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string key = StringAt(L, -2);
            switch (lua_type(L, value)) {
            case LUA_TNUMBER:
            case LUA_TSTRING:
                SetParticleProperty(L, system, key, value);
                break;
            case LUA_TTABLE:
                if (key == "images")
                    ReadImages(L, system, value, description);
                else if (key == "emitter")
                    ReadEmitter(L, system, value);
                break;
            default:
                break;
            }
        }
        lua_settop(L, value - 1);
    }
}

// --- The Lua functions ------------------------------------------------------------------------

TParticles** CheckParticles(lua_State* L)
{
    return static_cast<TParticles**>(luaL_checkudata(L, 1, kParticlesMetatable));
}

/// Where the running particleSystem:new was called from, for log lines: the chunk's own name when
/// it was given one (a scene's or object's container names its chunk after the container), else
/// Lua's short form of the source and the line.
wxString CallerName(lua_State* L)
{
    lua_Debug caller{};
    if (lua_getstack(L, 1, &caller) == 0 || lua_getinfo(L, "Sl", &caller) == 0)
        return u"a script";
    if (caller.source && caller.source[0] == '=')
        return FromUTF8(caller.source + 1);
    return wxString::Format(u"%s:%d", caller.short_src, caller.currentline);
}

void StepParticles(TParticles& system)
{
    // The step drives the emitter first: a system without one stays as it is.
    if (system.emitter)
        system.Update(false, 0.0f, 0.0f, true);
}

int NewParticles(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TTABLE);
    // The userdata owns the system from the start, so an error while reading frees it.
    auto** box = static_cast<TParticles**>(lua_newuserdata(L, sizeof(TParticles*)));
    *box = nullptr;
    luaL_getmetatable(L, kParticlesMetatable);
    lua_setmetatable(L, -2);
    const int result = lua_gettop(L);
    *box = new TParticles();
    TParticles& system = **box;
    ReadDescription(L, system, 2);
    if (system.warmup > 0 && system.emitter) {
        const wxString what = wxString::Format(u"Particle system made in %s: the warm-up", CallerName(L));
        RunParticleLead(system.warmup, kMaxWarmUpUpdates, what, [&system] {
            system.Update(false, 0.0f, 0.0f, true);
            return int64_t(system.particles.size());
        });
    }
    lua_settop(L, result);
    return 1;
}

int UpdateParticles(lua_State* L)
{
    if (TParticles* system = *CheckParticles(L))
        StepParticles(*system);
    return 0;
}

int DrawParticles(lua_State* L)
{
    if (TParticles* system = *CheckParticles(L))
        system->Draw();
    return 0;
}

int UpdateDrawParticles(lua_State* L)
{
    if (TParticles* system = *CheckParticles(L)) {
        StepParticles(*system);
        system->Draw();
    }
    return 0;
}

int SetParticlesField(lua_State* L)
{
    TParticles** box = CheckParticles(L);
    size_t length = 0;
    const char* key = luaL_checklstring(L, 2, &length);
    if (*box)
        SetParticleProperty(L, **box, std::string(key, length), 3);
    return 0;
}

int CollectParticles(lua_State* L)
{
    TParticles** box = CheckParticles(L);
    delete *box;
    *box = nullptr;
    return 0;
}

int IndexParticles(lua_State* L);

constexpr luaL_Reg kParticleFunctions[] = {
    {"new", &LuaGuarded<NewParticles>},
    {"draw", &LuaGuarded<DrawParticles>},
    {"update", &LuaGuarded<UpdateParticles>},
    {"updateDraw", &LuaGuarded<UpdateDrawParticles>},
    {"__index", &LuaGuarded<IndexParticles>},
    {"__newindex", &LuaGuarded<SetParticlesField>},
    {"__gc", &LuaGuarded<CollectParticles>},
};

/// Only the registered functions answer: properties cannot be read back.
int IndexParticles(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    const std::string key = StringAt(L, 2);
    for (const luaL_Reg& function : kParticleFunctions) {
        if (key == function.name) {
            // The registered function itself, so that every read gives the same value.
            luaL_getmetatable(L, kParticlesMetatable);
            lua_pushstring(L, function.name);
            lua_rawget(L, -2);
            return 1;
        }
    }
    return 0;
}

} // namespace

void SetParticleProperty(lua_State* L, TParticles& system, const std::string& key, int index)
{
    index = AbsoluteIndex(L, index);
    bool known = true;
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        known = SetNumberProperty(system, key, lua_tonumber(L, index));
        break;
    case LUA_TBOOLEAN:
        known = key == "directionToRotation" && system.emitter;
        if (known)
            system.emitter->directionToRotation = lua_toboolean(L, index) != 0;
        break;
    case LUA_TSTRING:
        if (key == "imageChoice")
            system.randomImage = true;
        else if (key == "transferMode")
            system.additive = StringAt(L, index) == "add";
        else
            known = false;
        break;
    case LUA_TTABLE:
        if (system.emitter)
            known = SetListProperty(L, *system.emitter, key, index);
        break;
    default:
        break;
    }
    if (!known)
        LogNoField(key);
}

void LoadParticleImages(TParticles& system, const std::vector<std::string>& paths)
{
    if (paths.size() == 1)
        LoadSingleImage(system, paths[0]);
    else
        LoadAtlasImages(system, paths);
}

void OpenParticleBinding(lua_State* L)
{
    luaL_newmetatable(L, kParticlesMetatable);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    for (const luaL_Reg& function : kParticleFunctions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
    lua_newtable(L);
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "particleSystem");
    lua_pop(L, 1);
}
