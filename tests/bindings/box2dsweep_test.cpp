// The ends of the number ranges through module b2, cell by cell from the module's description
// (box2dsweep.lua makes the cells): every field and array element a script may write, on each
// kind of record scripts reach, and every number argument of every function, each followed by
// world steps, a ray cast, a query and the checks of trees with no, one and many proxies, whose
// classes' functions are each also called on each of them. A written record then goes to every
// function that takes it and has its own functions called on it; a base class's functions are
// called on an object of each derived class, and its arguments given one. Each cell either takes
// the value or refuses it with the module's error; none ends the process (Debian's Box2D keeps its
// assertions), wakes a sanitizer or outlasts its alarm.

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bindings/box2dSupport.h"
#include "box2dlua.h"

namespace
{

/// A world with a body of each shape, a joint of each type from definitions the script keeps, a
/// contact, and the records scripts fill themselves. sceneRoots names what the sweep explores,
/// sceneRecords the records it also hands to the functions that take them.
const char kScene[] = R"(
world = b2.World(b2.Vec2(0, -10))
local gd = b2.BodyDef() gd.position:Set(0, -10)
ground = world:CreateBody(gd)
local groundBox = b2.PolygonShape() groundBox:SetAsBox(50, 10)
groundFixture = ground:CreateFixture(groundBox, 0)
edge = b2.EdgeShape() edge:Set(b2.Vec2(-40, 0.5), b2.Vec2(40, 0.5))
edgeFixture = ground:CreateFixture(edge, 0)
polygon = b2.PolygonShape() polygon:SetAsBox(1, 1)
chain = b2.ChainShape() local square = b2.PolygonShape() square:SetAsBox(30, 30)
chain:CreateLoop(square.m_vertices[0], 4)
chainFixture = ground:CreateFixture(chain, 0)
bodyDef = b2.BodyDef() bodyDef.type = b2.b2_dynamicBody bodyDef.position:Set(0, 1)
box = world:CreateBody(bodyDef)
fixtureDef = b2.FixtureDef() fixtureDef.density = 1
boxFixture = box:CreateFixture(polygon, 1)
bodyDef.position:Set(0.5, 2.5)
ball = world:CreateBody(bodyDef)
circle = b2.CircleShape() circle.m_radius = 1
ballFixture = ball:CreateFixture(circle, 1)
bodyDef.position:Set(3, 1)
third = world:CreateBody(bodyDef)
third:CreateFixture(polygon, 1)
bodyDef.position:Set(-3, 1)
loose = world:CreateBody(bodyDef)
loose:CreateFixture(polygon, 1)
revoluteDef = b2.RevoluteJointDef() revoluteDef:Initialize(ground, box, b2.Vec2(0, 1))
revolute = world:CreateJoint(revoluteDef)
prismaticDef = b2.PrismaticJointDef() prismaticDef:Initialize(ground, third, b2.Vec2(3, 1), b2.Vec2(1, 0))
prismatic = world:CreateJoint(prismaticDef)
gearDef = b2.GearJointDef() gearDef.bodyA = box gearDef.bodyB = third gearDef.joint1 = revolute
gearDef.joint2 = prismatic gearDef.ratio = 1
gear = world:CreateJoint(gearDef)
distanceDef = b2.DistanceJointDef() distanceDef:Initialize(box, ball, b2.Vec2(0, 1), b2.Vec2(0.5, 2.5))
distance = world:CreateJoint(distanceDef)
pulleyDef = b2.PulleyJointDef()
pulleyDef:Initialize(box, third, b2.Vec2(0, 5), b2.Vec2(3, 5), b2.Vec2(0, 1), b2.Vec2(3, 1), 1)
pulley = world:CreateJoint(pulleyDef)
mouseDef = b2.MouseJointDef() mouseDef.bodyA = ground mouseDef.bodyB = ball mouseDef.target:Set(0.5, 2.5)
mouseDef.maxForce = 100
mouse = world:CreateJoint(mouseDef)
wheelDef = b2.WheelJointDef() wheelDef:Initialize(ground, ball, b2.Vec2(0.5, 2.5), b2.Vec2(0, 1))
wheel = world:CreateJoint(wheelDef)
weldDef = b2.WeldJointDef() weldDef:Initialize(box, third, b2.Vec2(1.5, 1))
weld = world:CreateJoint(weldDef)
frictionDef = b2.FrictionJointDef() frictionDef:Initialize(ground, box, b2.Vec2(0, 1))
friction = world:CreateJoint(frictionDef)
ropeJointDef = b2.RopeJointDef() ropeJointDef.bodyA = ground ropeJointDef.bodyB = ball ropeJointDef.maxLength = 5
ropeJoint = world:CreateJoint(ropeJointDef)
motorDef = b2.MotorJointDef() motorDef:Initialize(ground, third)
motor = world:CreateJoint(motorDef)
world:Step(1 / 60, 8, 3)
contact = world:GetContactList()
manager = tolua.cast(world:GetContactManager(), 'b2ContactManager')
ropeDef = b2.RopeDef() ropeDef.vertices = square.m_vertices[0] ropeDef.count = 4
rope = b2.Rope() rope:Initialize(ropeDef)
tree = b2.DynamicTree() tree:CreateProxy(boxFixture:GetAABB(0), nil)
broadPhase = b2.BroadPhase() broadPhase:CreateProxy(boxFixture:GetAABB(0), nil)
-- Trees and broad phases with no, one (the two above) and many proxies.
emptyTree = b2.DynamicTree() fullTree = b2.DynamicTree()
emptyBroadPhase = b2.BroadPhase() fullBroadPhase = b2.BroadPhase()
for _, f in ipairs({boxFixture, ballFixture, groundFixture, edgeFixture, chainFixture}) do
    fullTree:CreateProxy(f:GetAABB(0), nil) fullBroadPhase:CreateProxy(f:GetAABB(0), nil)
end
sceneTrees = {'emptyTree', 'tree', 'fullTree'}
sceneProxyOwners = {'emptyTree', 'tree', 'fullTree', 'emptyBroadPhase', 'broadPhase', 'fullBroadPhase'}
distanceProxy = b2.DistanceProxy() distanceProxy:Set(polygon, 0)
-- The query's box is the box of a fixture of a world that never steps; the world is kept, as a
-- collected one would take the box's storage with it.
queryWorld = b2.World(b2.Vec2(0, 0)) local area = b2.PolygonShape() area:SetAsBox(50, 50)
queryArea = queryWorld:CreateBody(b2.BodyDef()):CreateFixture(area, 1):GetAABB(0)
sceneRoots = {'world', 'ground', 'box', 'ball', 'third', 'loose', 'groundFixture', 'edgeFixture', 'chainFixture',
    'boxFixture', 'ballFixture', 'revolute', 'prismatic', 'gear', 'distance', 'pulley', 'mouse', 'wheel', 'weld',
    'friction', 'ropeJoint', 'motor', 'contact', 'manager', 'rope', 'tree', 'broadPhase', 'distanceProxy'}
sceneRecords = {'bodyDef', 'fixtureDef', 'polygon', 'circle', 'edge', 'chain', 'revoluteDef', 'prismaticDef',
    'gearDef', 'distanceDef', 'pulleyDef', 'mouseDef', 'wheelDef', 'weldDef', 'frictionDef', 'ropeJointDef',
    'motorDef', 'ropeDef'}
)";

/// Reports every fixture and goes on.
class TQueryAll : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture*) override { return true; }
};

/// Reports every fixture and keeps the whole ray.
class TRayAll : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override { return 1.0f; }
};

std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The scene in lua's state, with the host's query and ray callbacks: "" or the scene's error.
std::string RunScene(TBox2DLua& lua)
{
    lua_State* L = lua.State();
    qjb2::PushOwned(L, new TQueryAll, "b2QueryCallback", sizeof(TQueryAll), true);
    lua_setglobal(L, "query");
    qjb2::PushOwned(L, new TRayAll, "b2RayCastCallback", sizeof(TRayAll), true);
    lua_setglobal(L, "rays");
    return lua.Run(kScene);
}

struct TCell {
    std::string label;
    std::string code;
};

struct TSweep {
    std::map<std::string, std::vector<TCell>> groups;
    std::string failure;
};

/// Runs the scene and the sweep's function name with the description and then the given
/// arguments (pushed by push) in a fresh state; results stay on the stack. "" or the error.
template <typename TPush>
std::string CallSweep(TBox2DLua& lua, const char* name, const std::string& description, int results, TPush push)
{
    std::string failure = RunScene(lua);
    if (!failure.empty())
        return failure;
    lua_State* L = lua.State();
    if (luaL_dofile(L, QJ_BOX2D_SWEEP) != 0)
        return lua_tostring(L, -1);
    lua_getfield(L, -1, name);
    lua_pushlstring(L, description.data(), description.size());
    const int arguments = 1 + push(L);
    if (lua_pcall(L, arguments, results, 0) != 0)
        return lua_tostring(L, -1);
    return "";
}

/// The cells, made once from the description: each root of the scene explored in a state of its
/// own, the cells made from all they reach.
const TSweep& Sweep()
{
    static const TSweep s_sweep = [] {
        TSweep sweep;
        const std::string description = ReadFile(QJ_BOX2D_DESCRIPTION);
        const auto none = [](lua_State*) { return 0; };
        int roots = 0;
        int sceneRoots = 0;
        {
            TBox2DLua lua;
            sweep.failure = CallSweep(lua, "Roots", description, 2, none);
            if (!sweep.failure.empty())
                return sweep;
            roots = static_cast<int>(lua_tointeger(lua.State(), -2));
            sceneRoots = static_cast<int>(lua_tointeger(lua.State(), -1));
        }
        // The scene's roots one by one, the script's records together.
        std::vector<std::string> explored;
        for (int first = 1; first <= roots; ++first) {
            const int last = first <= sceneRoots ? first : roots;
            TBox2DLua lua;
            sweep.failure = CallSweep(lua, "ExploreRoots", description, 1, [first, last](lua_State* L) {
                lua_pushinteger(L, first);
                lua_pushinteger(L, last);
                return 2;
            });
            if (!sweep.failure.empty())
                return sweep;
            explored.push_back(lua_tostring(lua.State(), -1));
            first = last;
        }
        TBox2DLua lua;
        lua_State* L = lua.State();
        sweep.failure = CallSweep(lua, "Cells", description, 1, [&explored](lua_State* L) {
            lua_createtable(L, static_cast<int>(explored.size()), 0);
            for (size_t i = 0; i < explored.size(); ++i) {
                lua_pushlstring(L, explored[i].data(), explored[i].size());
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            return 1;
        });
        if (!sweep.failure.empty())
            return sweep;
        const int count = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            lua_getfield(L, -1, "group");
            lua_getfield(L, -2, "label");
            lua_getfield(L, -3, "code");
            sweep.groups[lua_tostring(L, -3)].push_back({lua_tostring(L, -2), lua_tostring(L, -1)});
            lua_pop(L, 4);
        }
        return sweep;
    }();
    return s_sweep;
}

/// The cell being run, told by the signal handler when Box2D's assertion or a sanitizer ends it or
/// its alarm goes off.
char g_cellLabel[1024];

/// The time a cell may take before it counts as hung: the slowest take well under a second under
/// the sanitizers, on a loaded machine a few.
constexpr unsigned kCellSeconds = 20;

void TellCell(int signal)
{
    const char ended[] = "\nended in cell: ";
    const char hung[] = "\nno answer within the cell's alarm (20 s), ended in cell: ";
    static_assert(kCellSeconds == 20, "the message gives the alarm's seconds");
    if (signal == SIGALRM)
        (void)!write(STDERR_FILENO, hung, sizeof hung - 1);
    else
        (void)!write(STDERR_FILENO, ended, sizeof ended - 1);
    (void)!write(STDERR_FILENO, g_cellLabel, strnlen(g_cellLabel, sizeof g_cellLabel));
    (void)!write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// Cells that share a state: opening the module costs more than most cells, and each cell makes a
/// scene of its own and collects the one before.
constexpr size_t kCellsPerState = 25;

/// Runs the cells of a group, each after a fresh scene: "" when each was taken or refused and the
/// world went on, a line per cell that did otherwise.
std::string RunGroup(const std::vector<TCell>& cells)
{
    std::signal(SIGABRT, TellCell);
    std::signal(SIGSEGV, TellCell);
    // A hang ends the child with the cell's name, which the parent shows: nothing runs on.
    std::signal(SIGALRM, TellCell);
    std::string mismatches;
    std::unique_ptr<TBox2DLua> lua;
    for (size_t i = 0; i < cells.size(); ++i) {
        const TCell& c = cells[i];
        std::snprintf(g_cellLabel, sizeof g_cellLabel, "%s", c.label.c_str());
        if (i % kCellsPerState == 0) {
            lua.reset();
            lua = std::make_unique<TBox2DLua>();
        }
        alarm(kCellSeconds);
        if (!RunScene(*lua).empty())
            return "the scene failed";
        const std::string result = lua->Run(c.code);
        if (result != "taken" && result != "refused")
            mismatches += c.label + ": " + result + "\n";
        // The cell's world goes within the cell: whatever its values, it is destroyed.
        lua->Run("world = nil made = nil collectgarbage() collectgarbage()");
    }
    alarm(0);
    return mismatches;
}

std::vector<std::string> GroupNames()
{
    // The classes of the description and the module: groups without cells pass at once.
    std::vector<std::string> names{"b2"};
    std::ifstream in(QJ_BOX2D_DESCRIPTION);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("class ", 0) != 0)
            continue;
        const size_t first = line.find(';');
        const size_t end = line.find(';', first + 1);
        const size_t begin = line.find_first_not_of(' ', first + 1);
        names.push_back(line.substr(begin, line.find_last_not_of(' ', end - 1) - begin + 1));
    }
    return names;
}

class Box2DSweep : public testing::TestWithParam<std::string>
{
};

} // namespace

TEST_P(Box2DSweep, NumbersAreTakenOrRefusedAndTheWorldGoesOn)
{
    const TSweep& sweep = Sweep();
    ASSERT_EQ(sweep.failure, "");
    const auto found = sweep.groups.find(GetParam());
    if (found == sweep.groups.end())
        return;
    // Box2D's assertions end the process: the group runs in a child.
    EXPECT_EXIT(
        {
            const std::string mismatches = RunGroup(found->second);
            std::fputs(mismatches.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(mismatches.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Classes, Box2DSweep, testing::ValuesIn(GroupNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
