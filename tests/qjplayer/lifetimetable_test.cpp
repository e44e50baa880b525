// What scripts hold, and what else refers to it, on the running player (suite GL*: Xvfb with
// Mesa's software renderer). Each cell is a kind of script object (the row) with one holder that
// refers to it besides the script's variable; each cell goes through every event that applies to
// it: the script drops its variable and the collector runs twice, the script replaces the object
// in the holder, the holder's owner goes first, a scene change (and for a game row, the row
// deleted), a savegame load and a game replacement. A draw function uses every holder in each
// frame, so that a holder left with a freed object touches it at once. After each event the game
// must still draw and update; after a group, a save must be written and load; and the group ends
// with the quit, every cell of it alive at once, which must end with status 0, config.ini written
// and no sanitizer report. The player runs the packed sample game in a child process (this
// program again on the child suite): a sanitizer report or a hang ends the child, and the last
// cell begun names row, holder and event. In the address sanitizer's tree the child looks for
// leaks after the quit, once the scripts' state is closed (the leak checker cannot read the Lua
// heap, so a check while it lives would count what scripts still hold): an object that a holder
// let go of without releasing it is reported, and the parent runs the group again a cell at a
// time to name the cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "graphicslib/graphicsOGL.h"
#include "platform/process.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/main/shutdown.h"
#include "qjplayer/scripting/shaderCommands.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/childsweep.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"

#include <lua.hpp>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QJ_LIFETIME_LEAK_CHECKS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define QJ_LIFETIME_LEAK_CHECKS 1
#endif
#ifdef QJ_LIFETIME_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace
{

/// The child's output folder and group; set only in the child run.
constexpr const char* kOutputVariable = "QJ_LIFETIME_TABLE_OUTPUT";
constexpr const char* kGroupVariable = "QJ_LIFETIME_TABLE_GROUP";
/// Set for a run of one cell of the group (its index in the table).
constexpr const char* kCellVariable = "QJ_LIFETIME_TABLE_CELL";
constexpr int kTableSlot = 9;
/// A cell taking longer than this counts as a hang: the alarm ends the child.
constexpr unsigned kCellSeconds = 120;

/// The harness's own Lua: each cell's objects live in its table C (ltCells[name]); the draw
/// function uses every cell's holder in every frame, each in a protected call (a use that raises
/// is counted, not fatal: "nothing there" may well be an error the script sees).
constexpr const char* kHarness = R"(
ltCells = ltCells or {}
ltDraws = ltDraws or 0
ltUpdates = ltUpdates or 0
ltUseErrors = ltUseErrors or 0
function ltDraw()
  ltDraws = ltDraws + 1
  for name, c in pairs(ltCells) do
    if c.use then
      local ok, err = pcall(c.use, c)
      if not ok then ltUseErrors = ltUseErrors + 1 ltLastUseError = name .. ': ' .. tostring(err) end
    end
  end
end
function ltLoop() ltUpdates = ltUpdates + 1 end
ltVertex = 'attribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n'
ltFragment = 'uniform sampler2D tex;\nvoid main() { gl_FragColor = texture2D(tex, vec2(0.5, 0.5)); }\n'
function ltBuilt(shader) return shader > 0 and graphics.shaderAttrib(shader, 'position') >= 0 end
function ltWorld()
  local world = b2.World(b2.Vec2(0, -10))
  local def = b2.BodyDef()
  def.type = b2.b2_dynamicBody
  local body = world:CreateBody(def)
  local shape = b2.CircleShape()
  shape.m_radius = 0.5
  body:CreateFixture(shape, 1)
  return world, body
end
)";

/// One row and holder of the table: Lua run on the cell's table C. make builds the object and
/// hands it to the holder; check must then be true (the cell is real: the holder holds); use
/// runs in every frame through the holder; drop, replace and owner are the events that apply
/// (null: none for this cell, the reason in the report's list). A game-row cell gets a fresh
/// row of its own as ltRow, which its "row deleted" event deletes.
struct TLifetimeCell {
    const char* row;
    const char* holder;
    const char* make;
    const char* check;
    const char* use;
    const char* drop;
    const char* replace;
    const char* owner;
    bool gameRow = false;
};

// clang-format off
const TLifetimeCell kCells[] = {
    // Shaders, framebuffers, buffers, render passes.
    {"framebuffer", "shader sampler",
     "C.sh = shaderCompile(ltVertex, ltFragment) C.obj = graphics.createFramebuffer(32, 32) "
     "graphics.shaderUniform(C.sh, '_t_tex', C.obj)",
     "ltBuilt(C.sh)",
     "graphics.shaderUse(C.sh) graphics.bindFramebuffer()",
     "C.obj = nil",
     "C.other = graphics.createFramebuffer(16, 16) graphics.shaderUniform(C.sh, '_t_tex', C.other) C.obj = nil",
     nullptr},
    {"picture by path", "shader sampler",
     "C.sh = shaderCompile(ltVertex, ltFragment) graphics.shaderUniform(C.sh, '_t_tex', ltPicture)",
     "ltBuilt(C.sh) and graphics.loadFromFile(ltPicture) ~= nil",
     "graphics.shaderUse(C.sh) graphics.bindFramebuffer()",
     nullptr,
     "shaderUniform(C.sh, '_t_tex', ltPicture)",
     nullptr},
    {"framebuffer", "render target",
     "C.obj = graphics.createFramebuffer(32, 32) C.obj:bind()",
     "C.obj ~= nil",
     nullptr,
     "C.obj = nil",
     "C.other = graphics.createFramebuffer(16, 16) C.other:bind() C.obj = nil",
     nullptr},
    {"buffer", "bound geometry",
     "C.sh = shaderCompile(ltVertex, ltFragment) C.obj = graphics.createBuffer(true, 24) "
     "C.obj:update({-1, -1, 0, -1, 0, 0}) C.idx = graphics.createIndexBuffer(true, 12) C.idx:update({0, 1, 2}) "
     "C.obj:bind() C.idx:bind() graphics.setupOffsets(graphics.shaderAttrib(C.sh, 'position'), 2, 8, 0)",
     "ltBuilt(C.sh)",
     "graphics.shaderUse(C.sh) graphics.drawIndexed(0, 3)",
     "C.obj = nil C.idx = nil",
     "C.other = graphics.createBuffer(true, 24) C.other:update({0, 0, 1, 0, 1, 1}) C.other:bind() C.obj = nil",
     nullptr},
    {"shader", "render pass",
     "C.sh = shaderCompile(ltVertex, ltFragment) "
     "shaderSetOptions({renderbuffers = 1, {shader = C.sh, source = 0, target = 1}, {source = 1, target = 0}}, 0)",
     "ltBuilt(C.sh)",
     nullptr,
     nullptr,
     "shaderSetOptions({renderbuffers = 1, {shader = shaderCompile(ltVertex, ltFragment), source = 0, target = 1}, "
     "{source = 1, target = 0}}, 0)",
     nullptr},
    // Pictures, sprites, movies, particle systems.
    {"sprite", "draw call",
     "C.obj = graphics.loadFromFile(ltPicture)",
     "C.obj ~= nil",
     "if C.obj then graphics.drawSprite(C.obj) end",
     "C.obj = nil",
     "C.obj = graphics.loadFromFile(ltPicture)",
     "C.obj:__gc()"},
    {"sprite", "picture preloader",
     "for i = 1, 8 do graphics.loadFromFile(ltPicture) end collectgarbage() collectgarbage() "
     "C.obj = graphics.loadFromFile(ltPicture)",
     "C.obj ~= nil",
     "if C.obj then graphics.drawSprite(C.obj) end",
     "C.obj = nil",
     "C.obj = graphics.loadFromFile(ltPicture) collectgarbage()",
     "C.obj:clear()"},
    {"picture movie", "movie's sound",
     "C.obj = graphics.movieOpen('zorpath:movies/intro.webm')",
     "C.obj ~= nil",
     "if C.obj then C.obj:draw() end",
     "C.obj = nil",
     "C.obj = graphics.movieOpen('zorpath:movies/intro.webm')",
     "C.obj:finish()"},
    {"particle system", "its images",
     "C.obj = particleSystem:new({images = {ltPicture}, emitter = {emitterType = 'circle', radius = 10, "
     "duration = 1, loops = 1000}})",
     "C.obj ~= nil",
     "if C.obj then C.obj:updateDraw() end",
     "C.obj = nil",
     "C.obj = particleSystem:new({images = {ltPicture}, emitter = {emitterType = 'point'}})",
     "C.obj:__gc()"},
    {"sprite value", "sprite cache",
     "C.obj = createSprite(ltPictureFile) C.size = C.obj:getSize()",
     "C.size ~= nil",
     "if C.obj then C.obj:getSize() end",
     "C.obj = nil",
     "C.obj:setPath(ltPictureFile)",
     "C.obj:__gc()"},
    {"animation instance", "running animations",
     "C.obj = graphics.instantiateAnimation(Animations[1])",
     "C.obj ~= nil",
     "if C.obj then graphics.getCurrentSpritePath(C.obj) graphics.getAnimationSize(C.obj) end",
     "C.obj = nil",
     "C.obj = graphics.instantiateAnimation(Animations[1])",
     nullptr},
    // Sounds.
    {"sound", "sound interface",
     "C.obj = startSound(ltSound)",
     "C.obj >= 0",
     "getSoundProperty(C.obj, 'playing')",
     nullptr,
     "stopSound(C.obj) C.obj = startSound(ltSound)",
     "stopSound(C.obj)"},
    // Curl.
    {"curl easy", "curl multi",
     "C.multi = curl.new_multi() C.obj = curl.new() C.obj:setopt(curl.OPT_URL, 'file://' .. ltPictureFile) "
     "C.obj:setopt(curl.OPT_WRITEFUNCTION, function(_, s) C.bytes = (C.bytes or 0) + #s return #s end) "
     "C.multi:add(C.obj)",
     "C.obj ~= nil",
     "if C.multi then C.multi:perform() end",
     "C.obj = nil",
     "C.obj:close()",
     "C.multi:close() C.multi = nil"},
    {"curl multi", "its transfer's callback",
     "C.multi = curl.new_multi() C.obj = curl.new() C.obj:setopt(curl.OPT_URL, 'file://' .. ltPictureFile) "
     "C.obj:setopt(curl.OPT_WRITEFUNCTION, function(_, s) if C.multi then C.multi:close() end C.multi = nil "
     "C.obj = nil collectgarbage() collectgarbage() return #s end) C.multi:add(C.obj)",
     "C.obj ~= nil",
     "if C.multi then C.multi:perform() end",
     "C.obj = nil",
     nullptr,
     nullptr},
    // Physics.
    {"body, fixture, shape", "body's world",
     "C.world, C.obj = ltWorld() C.fixture = C.obj:GetFixtureList() C.shape = C.fixture:GetShape()",
     "C.shape ~= nil",
     "if C.world then C.world:Step(1 / 60, 8, 3) end if C.obj then C.obj:GetPosition() end "
     "if C.fixture then C.fixture:GetBody() end if C.shape then C.shape:GetChildCount() end",
     "C.obj = nil C.fixture = nil C.shape = nil",
     "C.world:DestroyBody(C.obj)",
     "C.world = nil"},
    {"joint", "joint's bodies",
     "C.world, C.a = ltWorld() C.b = C.world:CreateBody(b2.BodyDef()) local def = b2.DistanceJointDef() "
     "def:Initialize(C.a, C.b, b2.Vec2(0, 0), b2.Vec2(1, 0)) C.obj = C.world:CreateJoint(def)",
     "C.obj ~= nil",
     "if C.world then C.world:Step(1 / 60, 8, 3) end if C.obj then C.obj:GetBodyA() C.obj:GetBodyB() end",
     "C.a = nil C.b = nil",
     "C.world:DestroyJoint(C.obj)",
     "C.world:DestroyBody(C.a)"},
    {"debug draw", "world's debug draw",
     "C.world = ltWorld() C.obj = graphics.createBox2DDebugRender() C.obj:SetFlags(1) C.world:SetDebugDraw(C.obj)",
     "C.obj ~= nil",
     "if C.world then C.world:DrawDebugData() end",
     "C.obj = nil",
     "C.world:SetDebugDraw(graphics.createBox2DDebugRender()) C.obj = nil",
     "C.world = nil"},
    {"contact", "world's contact list",
     "C.world, C.box = ltWorld() local other = C.world:CreateBody(b2.BodyDef()) local shape = b2.CircleShape() "
     "shape.m_radius = 1 other:CreateFixture(shape, 0) C.world:Step(1 / 60, 8, 3) C.obj = C.world:GetContactList()",
     "C.obj ~= nil",
     "if C.world then C.world:Step(1 / 60, 8, 3) end if C.obj then C.obj:GetFixtureA() C.obj:IsTouching() end",
     "C.world = nil C.box = nil",
     "C.world:DestroyBody(C.box) C.box = nil",
     "C.world = nil"},
    // Game rows: a row of the objects table made for the cell.
    {"game row", "script variable",
     "C.obj = ltRow",
     "C.obj ~= nil",
     "C.obj:getName()",
     "C.obj = nil",
     nullptr,
     nullptr, true},
    {"game row", "object tween",
     "C.row = ltRow startObjectTween(C.row, QObjectPosition, {x = 0, y = 0}, {x = 100, y = 100}, 100000, "
     "easeLinearIn)",
     "true",
     nullptr,
     "C.row = nil",
     "startObjectTween(C.row, QObjectPosition, {x = 5, y = 5}, {x = 50, y = 50}, 100000, easeLinearIn)",
     nullptr, true},
    {"character row", "runtime character",
     "C.obj = Characters.Keeper",
     "C.obj ~= nil",
     "C.obj:getName() C.obj:getPoint(QCharacterPosition)",
     "C.obj = nil",
     nullptr,
     nullptr},
    {"character row", "object tween",
     "C.obj = Characters.Keeper startObjectTween(C.obj, QCharacterPosition, {x = 100, y = 300}, {x = 400, y = 300}, "
     "100000, easeLinearIn)",
     "true",
     nullptr,
     "C.obj = nil",
     "startObjectTween(C.obj, QCharacterPosition, {x = 200, y = 300}, {x = 300, y = 300}, 100000, easeLinearIn)",
     nullptr},
    {"game row", "delayed call",
     "local row = ltRow setDelay(200, function() ltDelayedName = row:getName() end)",
     "true",
     nullptr,
     nullptr,
     nullptr,
     nullptr, true},
};
// clang-format on

enum eEvent : int { eDrop, eReplace, eOwner, eScene, eRowDeleted, eLoad, eReplacement, eEventCount };
constexpr const char* kEventNames[] = {"drop",        "replace", "owner first",     "scene change",
                                       "row deleted", "load",    "game replacement"};

bool Applies(const TLifetimeCell& cell, eEvent event)
{
    switch (event) {
    case eDrop:
        return cell.drop;
    case eReplace:
        return cell.replace;
    case eOwner:
        return cell.owner;
    case eRowDeleted:
        return cell.gameRow;
    default:
        return true;
    }
}

std::string CellName(const TLifetimeCell& cell)
{
    return std::string(cell.row) + " / " + cell.holder;
}

/// A group of cells one child runs, ending with the quit; "everything" runs no event, only the
/// quit with every cell of the table alive.
struct TLifetimeGroup {
    const char* name;
    size_t first;
    size_t count;
    bool events;
};

std::vector<TLifetimeGroup> LifetimeGroups()
{
    return {{"graphics", 0, 5, true},        {"pictures", 5, 6, true},
            {"sound_and_curl", 11, 3, true}, {"physics", 14, 4, true},
            {"game_rows", 18, 5, true},      {"everything", 0, std::size(kCells), false}};
}

// --- The child: the player itself --------------------------------------------------------------

class TLifetimeChild
{
  public:
    explicit TLifetimeChild(const std::string& output) : m_play(640, 360)
    {
        m_log.open(output + "/cells.txt");
    }

    int Start()
    {
        if (const int failed = StartPlayerInChild({"qjplayer", "-w", "-nv", QJ_SAMPLE_GAME}))
            return failed;
        m_play.Run(50);
        Install();
        return 0;
    }

    /// Every event that applies to the cell, each on a fresh cell.
    void RunEvents(const TLifetimeCell& cell)
    {
        for (int event = 0; event < eEventCount; ++event) {
            if (!Applies(cell, eEvent(event)))
                continue;
            Begin(CellName(cell) + " / " + kEventNames[event]);
            if (!Make(cell, "lt"))
                continue;
            Frames(3);
            Event(cell, eEvent(event));
            Collect();
            Frames(6);
            CheckGoesOn();
            Lua("ltCells = {}");
            Collect();
            Frames(2);
        }
    }

    /// A save written and loaded with the harness's state as it is.
    void CheckSaveAndLoad(const std::string& group)
    {
        Begin(group + " / save and load");
        TGameControl* control = GetGameControl();
        control->SaveGame(kTableSlot + 1);
        if (!control->SavegameExists(kTableSlot + 1))
            Note("FAIL save not written");
        else if (!control->LoadSavegame(kTableSlot + 1))
            Note("FAIL save not loaded");
        Install();
        Frames(4);
        CheckGoesOn();
    }

    /// Every cell of the list alive at once, then the quit as the frame loop ends the player.
    void Quit(const std::vector<const TLifetimeCell*>& cells)
    {
        Begin("quit with every row alive");
        int index = 0;
        for (const TLifetimeCell* cell : cells)
            Make(*cell, "q" + std::to_string(index++));
        Frames(4);
        CheckGoesOn();
        Begin("quit");
        // What the holders' uses raised in the whole run, for the reader of a failure.
        lua_State* L = GetLuaState();
        lua_getglobal(L, "ltLastUseError");
        Note("uses raised " + std::to_string(int(Number("ltUseErrors"))) +
             " times, last: " + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "none"));
        lua_pop(L, 1);
        m_log.flush();
        ShutdownPlayer(true);
#ifdef QJ_LIFETIME_LEAK_CHECKS
        // Memory nothing refers to any more (the sanitizer's report stands in the output).
        std::fflush(nullptr);
        if (__lsan_do_recoverable_leak_check() != 0)
            Note("leaked memory");
#endif
        Note(GetGameControl() == nullptr ? "quit done" : "FAIL quit left the game control");
    }

    void Note(const std::string& line) { m_log << line << std::endl; }

  private:
    void Begin(const std::string& name)
    {
        alarm(kCellSeconds);
        m_cell = name;
        Note("cell " + name);
    }
    void Frames(int count) { m_play.Run(count); }
    void Collect() { Lua("collectgarbage() collectgarbage()"); }

    /// Runs code; a Lua error is a failure of the cell.
    bool Lua(const std::string& code)
    {
        lua_State* L = GetLuaState();
        if (luaL_loadbuffer(L, code.data(), code.size(), "cell") == 0 && lua_pcall(L, 0, 0, 0) == 0)
            return true;
        Note("FAIL " + m_cell + ": " + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "error"));
        lua_pop(L, 1);
        return false;
    }
    double Number(const char* global)
    {
        lua_State* L = GetLuaState();
        lua_getglobal(L, global);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    /// The harness's functions, draw function and main-loop handler (again after a load or a
    /// replacement, which drop the game's handlers).
    void Install()
    {
        Lua(kHarness);
        // A picture of the sample game's, by its file.
        const std::filesystem::path picture = std::filesystem::path(QJ_SAMPLE_GAME).parent_path() /
                                              "pictures" / "characters" / "moth" / "flutter-1.png";
        Lua("ltPictureFile = '" + picture.string() + "' ltPicture = 'zorpath:' .. ltPictureFile");
        const std::filesystem::path sound =
            std::filesystem::path(QJ_SAMPLE_GAME).parent_path() / "pictures" / "sounds" / "hum.ogg";
        Lua("ltSound = '" + sound.string() + "'");
        Lua("graphics.removeDrawFunc('ltDraw()') graphics.addDrawFunc('ltDraw()')");
        GetGameControl()->UnregisterMainLoopHandler(u"ltLoop");
        GetGameControl()->RegisterMainLoopHandler(u"ltLoop");
    }

    /// Builds the cell's object in ltCells[key] and checks that the holder holds it.
    bool Make(const TLifetimeCell& cell, const std::string& key)
    {
        lua_State* L = GetLuaState();
        if (cell.gameRow) {
            m_row = GetGameControl()->GetGame()->CreateObject(eObjects, TZorObjRef(), -1);
            LuaPushObjectRef(L, m_row);
            lua_setglobal(L, "ltRow");
        }
        std::string code = "local C = {} ltCells['" + key + "'] = C\n" + cell.make + "\n";
        if (cell.use)
            code += "C.use = function(C) " + std::string(cell.use) + " end\n";
        code += "assert(" + std::string(cell.check) + ", 'the holder does not hold the object')\n";
        const bool made = Lua(code);
        Lua("ltRow = nil");
        return made;
    }

    void Event(const TLifetimeCell& cell, eEvent event)
    {
        const std::string cellTable = "local C = ltCells['lt'] ";
        TGameControl* control = GetGameControl();
        switch (event) {
        case eDrop:
            Lua(cellTable + cell.drop);
            break;
        case eReplace:
            Lua(cellTable + cell.replace);
            break;
        case eOwner:
            Lua(cellTable + cell.owner);
            break;
        case eScene: {
            TZorObjList scenes;
            control->GetGame()->GetMainObject().GetLinksSorted(XmlId::GameSceneLinks, scenes);
            if (scenes.size() < 2) {
                Note("FAIL the sample game has no second scene");
                break;
            }
            auto& sceneControl = dynamic_cast<TGSceneControl&>(control->GetSceneControl());
            sceneControl.ChangeScene(TZorObjRef(scenes[1]), false, false);
            Frames(3);
            sceneControl.ChangeScene(TZorObjRef(scenes[0]), false, false);
            break;
        }
        case eRowDeleted:
            m_row.DeleteObject();
            break;
        case eLoad:
            control->SaveGame(kTableSlot);
            if (!control->LoadSavegame(kTableSlot))
                Note("FAIL " + m_cell + ": load refused");
            Install();
            break;
        case eReplacement:
            if (!control->ReplaceGame(FromUTF8(std::filesystem::path(QJ_SAMPLE_GAME).filename().string()),
                                      true))
                Note("FAIL " + m_cell + ": replacement refused");
            Install();
            break;
        default:
            break;
        }
    }

    /// The game goes on: frames are drawn and updates run.
    void CheckGoesOn()
    {
        const double draws = Number("ltDraws");
        const double updates = Number("ltUpdates");
        Frames(3);
        if (!(Number("ltDraws") > draws))
            Note("FAIL " + m_cell + ": no frame drawn");
        if (!(Number("ltUpdates") > updates))
            Note("FAIL " + m_cell + ": updates stopped");
    }

    TWindowPlay m_play;
    std::ofstream m_log;
    std::string m_cell;
    TZorObjRef m_row;
};

/// Runs the group's cells, or only the one of the table's index cell when it is not negative.
int RunGroupInChild(const std::string& output, const TLifetimeGroup& group, long cell)
{
    TLifetimeChild child(output);
    if (const int failed = child.Start())
        return failed;
    std::vector<const TLifetimeCell*> cells;
    for (size_t i = group.first; i < group.first + group.count; ++i) {
        if (cell >= 0 && i != size_t(cell))
            continue;
        cells.push_back(&kCells[i]);
        if (group.events)
            child.RunEvents(kCells[i]);
    }
    child.CheckSaveAndLoad(group.name);
    child.Quit(cells);
    alarm(0);
    child.Note("done");
    return 0;
}

// --- The parent: the checks --------------------------------------------------------------------

TChildSweepRun RunLifetimeChild(const TTempDir& dir, const std::string& group, long cell = -1)
{
    return RunChildSweep(
        dir,
        {std::string(kOutputVariable) + "=" + dir.Path().string(), std::string(kGroupVariable) + "=" + group,
         std::string(kCellVariable) + "=" + std::to_string(cell),
         // Leaks count here, but not what the window libraries keep until exit.
         "ASAN_OPTIONS=detect_leaks=1", "LSAN_OPTIONS=suppressions=" QJ_WINDOW_LEAK_SUPPRESSIONS},
        "GLLifetimeTableChild.*");
}

bool Leaked(const TChildSweepRun& run)
{
    return Has(run.output, "ERROR: LeakSanitizer");
}

/// The cell of the group that leaks when the group runs it alone.
std::string LeakingCell(const TLifetimeGroup& group)
{
    for (size_t i = group.first; i < group.first + group.count; ++i) {
        TTempDir dir;
        if (Leaked(RunLifetimeChild(dir, group.name, long(i))))
            return CellName(kCells[i]);
    }
    return "no cell alone (only the group's cells together)";
}

class GLLifetimeTable : public ::testing::TestWithParam<TLifetimeGroup>
{
};

void PrintTo(const TLifetimeGroup& group, std::ostream* out)
{
    *out << group.name;
}

} // namespace

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLLifetimeTableChild, RunsTheCells)
{
    const char* output = std::getenv(kOutputVariable);
    const char* name = std::getenv(kGroupVariable);
    if (!output || !name)
        GTEST_SKIP() << "run by GLLifetimeTable in a child process";
    const char* cell = std::getenv(kCellVariable);
    int code = 20;
    for (const TLifetimeGroup& group : LifetimeGroups())
        if (group.name == std::string(name))
            code = RunGroupInChild(output, group, cell ? std::strtol(cell, nullptr, 10) : -1);
    std::fflush(nullptr);
    _exit(code);
}

// The groups with events take every cell of the table once, in its order.
TEST(LifetimeTable, TheGroupsTakeEveryCellOnce)
{
    size_t next = 0;
    for (const TLifetimeGroup& group : LifetimeGroups()) {
        if (!group.events) {
            EXPECT_EQ(group.count, std::size(kCells)) << group.name << " quits with every cell alive";
            continue;
        }
        EXPECT_EQ(group.first, next) << group.name;
        next = group.first + group.count;
    }
    EXPECT_EQ(next, std::size(kCells));
}

TEST_P(GLLifetimeTable, EveryHolderKeepsOrForgetsItsObject)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    const TLifetimeGroup& group = GetParam();
    TTempDir dir;
    const TChildSweepRun run = RunLifetimeChild(dir, group.name);
    ASSERT_EQ(run.exitCode, 0) << "in " << run.cell << "\n" << run.tail;
    EXPECT_FALSE(Has(run.output, "ERROR: AddressSanitizer") || Has(run.output, "runtime error:")) << run.tail;
    if (Leaked(run))
        ADD_FAILURE() << "leaked memory; alone, the cell " << LeakingCell(group) << " leaks\n" << run.tail;
    EXPECT_NE(run.cells.find("quit done\ndone\n"), std::string::npos) << run.cells;
    std::istringstream lines(run.cells);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    EXPECT_FALSE(FindConfigFile(dir / "data").empty()) << "the quit wrote no config.ini";
}

INSTANTIATE_TEST_SUITE_P(GL, GLLifetimeTable, ::testing::ValuesIn(LifetimeGroups()),
                         [](const ::testing::TestParamInfo<TLifetimeGroup>& info) {
                             return info.param.name;
                         });
