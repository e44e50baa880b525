// The registration of b2 against the description the generator reads: every function entry in
// the description's order, the counts the module promises less the entries the installed Box2D
// keeps private, the variant of a name that scripts reach, and the classes without members.

#include <gtest/gtest.h>

#include <tolua++.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bindings/Box2D.h"
#include "bindings/box2dSupport.h"
#include "box2dlua.h"

namespace
{

/// The module's promise: function entries in the class tables and in b2, and the names they
/// leave reachable (variants of one name replace each other).
constexpr int kClassEntries = 703;
constexpr int kFreeEntries = 16;
constexpr int kClassNames = 667;
constexpr int kFreeNames = 15;
constexpr int kClassTables = 104;

/// Entries the installed Box2D keeps private, left out of the module: the seven contact classes'
/// constructors, delete, Create, Destroy and Evaluate, the island and the contact solver.
struct TLeftOut {
    std::string table;
    std::string name;
    int entries;
};
std::vector<TLeftOut> LeftOutEntries()
{
    std::vector<TLeftOut> entries;
    for (const char* table :
         {"ChainAndCircleContact", "ChainAndPolygonContact", "CircleContact", "EdgeAndCircleContact",
          "EdgeAndPolygonContact", "PolygonAndCircleContact", "PolygonContact"})
        for (const char* name : {"new", "new_local", ".call", "delete", "Create", "Destroy", "Evaluate"})
            entries.push_back({table, name, 1});
    for (const char* name : {"new", "new_local", ".call", "delete", "InitializeVelocityConstraints",
                             "WarmStart", "SolveVelocityConstraints", "StoreImpulses",
                             "SolvePositionConstraints", "SolveTOIPositionConstraints"})
        entries.push_back({"ContactSolver", name, 1});
    for (const char* name : {"new", "new_local", ".call", "delete", "Clear", "Solve", "SolveTOI", "Report"})
        entries.push_back({"Island", name, 1});
    entries.push_back({"Island", "Add", 3});
    return entries;
}

using TRegistrationEntry = std::pair<std::string, std::string>; // table ("b2" for the module), name

std::string TrimDescriptionText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// What the description asks the registration to place, read the way the generator reads it.
struct TDescription {
    std::vector<std::string> classes;
    std::vector<TRegistrationEntry> entries; // in registration order
    std::set<std::string> memberless;        // classes with no function, field, array or constant

    explicit TDescription(const char* path)
    {
        std::ifstream in(path);
        std::string line, table;
        std::map<std::string, bool> hasMember;
        while (std::getline(in, line)) {
            const size_t comment = line.find("--");
            const std::string text =
                TrimDescriptionText(comment == std::string::npos ? line : line.substr(0, comment));
            if (text.empty())
                continue;
            const std::string word = text.substr(0, text.find(' '));
            const std::string rest = TrimDescriptionText(text.substr(word.size()));
            if (word == "class") {
                table = TrimDescriptionText(rest.substr(0, rest.find(';')));
                classes.push_back(table);
                hasMember[table] = false;
            } else if (word == "module") {
                table = "b2";
            } else if (word == "end") {
                table.clear();
            } else if (word == "new") {
                entries.emplace_back(table, "new");
                entries.emplace_back(table, "new_local");
                entries.emplace_back(table, ".call");
                hasMember[table] = true;
            } else if (word == "delete") {
                entries.emplace_back(table, "delete");
                hasMember[table] = true;
            } else if (word == "fn") {
                entries.emplace_back(table, TrimDescriptionText(rest.substr(0, rest.find(';'))));
                hasMember[table] = true;
            } else if (word == "field" || word == "array" || word == "const") {
                hasMember[table] = true;
            }
        }
        for (const auto& [name, any] : hasMember)
            if (!any)
                memberless.insert(name);
    }
};

/// The function entries the registration placed, with the table each went into.
struct TPlacedEntry {
    const void* table;
    std::string name;
    lua_CFunction function;
};
std::vector<TPlacedEntry> g_placedEntries;

void RecordFunctionEntry(lua_State* L, const char* name, lua_CFunction function)
{
    g_placedEntries.push_back({lua_topointer(L, -1), name, function});
}

/// A state opened with the hook on; the placed entries are in g_placedEntries.
class Box2DRegistration : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_placedEntries.clear();
        L = luaL_newstate();
        luaL_openlibs(L);
        qjb2::SetFunctionEntryHook(&RecordFunctionEntry);
        tolua_Box2D_open(L);
        qjb2::SetFunctionEntryHook(nullptr);
        lua_getglobal(L, "b2");
        m_moduleTable = lua_topointer(L, -1);
        for (const std::string& lname : m_description.classes) {
            lua_getfield(L, -1, lname.c_str());
            m_tableNames[lua_topointer(L, -1)] = lname;
            lua_pop(L, 1);
        }
        m_tableNames[m_moduleTable] = "b2";
        lua_pop(L, 1);
        m_runtimeKeys = RuntimeOwnKeys();
    }
    void TearDown() override { lua_close(L); }

    /// The keys tolua's own set-up gives a class table: those of a class registered with no entry.
    static std::set<std::string> RuntimeOwnKeys()
    {
        lua_State* probe = luaL_newstate();
        tolua_open(probe);
        tolua_usertype(probe, "TProbeWithCollector");
        tolua_usertype(probe, "TProbe");
        tolua_module(probe, nullptr, 0);
        tolua_beginmodule(probe, nullptr);
        tolua_cclass(probe, "ProbeWithCollector", "TProbeWithCollector", "", [](lua_State*) { return 0; });
        tolua_cclass(probe, "Probe", "TProbe", "TProbeWithCollector", nullptr);
        tolua_endmodule(probe);
        std::set<std::string> keys;
        for (const char* name : {"ProbeWithCollector", "Probe"}) {
            lua_getglobal(probe, name);
            for (lua_pushnil(probe); lua_next(probe, -2) != 0; lua_pop(probe, 1))
                if (lua_type(probe, -2) == LUA_TSTRING)
                    keys.insert(lua_tostring(probe, -2));
            lua_pop(probe, 1);
        }
        lua_close(probe);
        return keys;
    }

    /// The function-valued keys of a table of b2 that are not the runtime's own, and whether the
    /// table holds anything else of its own (fields, arrays, constants).
    std::set<std::string> FunctionNames(const std::string& lname, bool* otherMembers = nullptr)
    {
        std::set<std::string> names;
        bool others = false;
        lua_getglobal(L, "b2");
        if (lname != "b2")
            lua_getfield(L, -1, lname.c_str());
        for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1)) {
            if (lua_type(L, -2) != LUA_TSTRING)
                continue;
            const std::string key = lua_tostring(L, -2);
            if (m_runtimeKeys.count(key) && key != ".get" && key != ".set")
                continue;
            if (lua_isfunction(L, -1))
                names.insert(key);
            else if (lname != "b2" || !lua_istable(L, -1))
                others = true;
        }
        lua_settop(L, 0);
        if (otherMembers)
            *otherMembers = others;
        return names;
    }

    std::string TableName(const void* table) const
    {
        const auto found = m_tableNames.find(table);
        return found == m_tableNames.end() ? "?" : found->second;
    }

    TDescription m_description{QJ_BOX2D_DESCRIPTION};
    lua_State* L = nullptr;
    const void* m_moduleTable = nullptr;
    std::map<const void*, std::string> m_tableNames;
    std::set<std::string> m_runtimeKeys;
};

} // namespace

TEST_F(Box2DRegistration, EveryFunctionEntryGoesInInTheDescriptionsOrder)
{
    ASSERT_EQ(m_description.classes.size(), size_t(kClassTables));
    std::vector<TRegistrationEntry> placed;
    for (const TPlacedEntry& entry : g_placedEntries)
        placed.emplace_back(TableName(entry.table), entry.name);
    ASSERT_EQ(placed.size(), m_description.entries.size());
    for (size_t i = 0; i < placed.size(); ++i)
        ASSERT_EQ(placed[i], m_description.entries[i]) << "entry " << i;
}

TEST_F(Box2DRegistration, CountsFallShortOfTheModulesByExactlyTheEntriesLeftOut)
{
    int leftOutEntries = 0;
    std::set<TRegistrationEntry> leftOutNames;
    for (const TLeftOut& entry : LeftOutEntries()) {
        leftOutEntries += entry.entries;
        leftOutNames.emplace(entry.table, entry.name);
    }
    ASSERT_EQ(leftOutEntries, 70);
    ASSERT_EQ(leftOutNames.size(), 68u);

    int classEntries = 0, freeEntries = 0;
    for (const TPlacedEntry& entry : g_placedEntries)
        ++(entry.table == m_moduleTable ? freeEntries : classEntries);
    EXPECT_EQ(classEntries, kClassEntries - leftOutEntries);
    EXPECT_EQ(freeEntries, kFreeEntries);
    int describedClassEntries = 0;
    for (const TRegistrationEntry& entry : m_description.entries)
        describedClassEntries += entry.first != "b2" ? 1 : 0;
    EXPECT_EQ(describedClassEntries, classEntries);

    // Walking the module and its class tables finds each name once, whatever its variants.
    size_t classNames = 0;
    for (const std::string& lname : m_description.classes) {
        const std::set<std::string> names = FunctionNames(lname);
        classNames += names.size();
        std::set<std::string> described;
        for (const TRegistrationEntry& entry : m_description.entries)
            if (entry.first == lname)
                described.insert(entry.second);
        EXPECT_EQ(names, described) << lname;
        for (const TRegistrationEntry& entry : leftOutNames)
            if (entry.first == lname)
                EXPECT_EQ(names.count(entry.second), 0u) << lname << "." << entry.second;
    }
    EXPECT_EQ(classNames, size_t(kClassNames) - leftOutNames.size());
    EXPECT_EQ(FunctionNames("b2").size(), size_t(kFreeNames));
}

TEST_F(Box2DRegistration, TheLastPlacedVariantIsTheOneScriptsReach)
{
    std::map<TRegistrationEntry, std::vector<lua_CFunction>> variants;
    for (const TPlacedEntry& entry : g_placedEntries)
        variants[{TableName(entry.table), entry.name}].push_back(entry.function);
    int names = 0;
    for (const auto& [entry, functions] : variants) {
        if (functions.size() < 2 || entry.second == "new_local" || entry.second == ".call")
            continue;
        ++names;
        lua_getglobal(L, "b2");
        if (entry.first != "b2")
            lua_getfield(L, -1, entry.first.c_str());
        lua_getfield(L, -1, entry.second.c_str());
        EXPECT_EQ(lua_tocfunction(L, -1), functions.back()) << entry.first << "." << entry.second;
        lua_settop(L, 0);
        // new_local and .call follow new's variants one for one.
        if (entry.second == "new") {
            EXPECT_EQ(variants[TRegistrationEntry(entry.first, "new_local")].size(), functions.size());
            EXPECT_EQ(variants[TRegistrationEntry(entry.first, ".call")].size(), functions.size());
        }
    }
    // Ten member names with variants (SetAsBox, GetShape, CreateFixture ...; the island's Add is
    // left out), b2TestOverlap, and the seven classes with more than one constructor.
    EXPECT_EQ(names, 10 + 1 + 7);
}

TEST_F(Box2DRegistration, ClassesWithoutMembersHoldOnlyTheRuntimesKeys)
{
    for (const char* lname : {"Controller", "ContactPositionConstraint", "ContactResult"}) {
        bool others = true;
        EXPECT_TRUE(FunctionNames(lname, &others).empty()) << lname;
        EXPECT_FALSE(others) << lname;
        EXPECT_EQ(m_description.memberless.count(lname), 1u) << lname;
    }
    // Every other class without members is one whose members the installed Box2D keeps private:
    // those with functions left out, and the solver's records, whose fields are left out.
    std::set<std::string> privateClasses = {"VelocityConstraintPoint", "ContactVelocityConstraint",
                                            "ContactSolverDef"};
    for (const TLeftOut& entry : LeftOutEntries())
        privateClasses.insert(entry.table);
    for (const std::string& lname : m_description.memberless)
        if (lname != "Controller" && lname != "ContactPositionConstraint" && lname != "ContactResult")
            EXPECT_EQ(privateClasses.count(lname), 1u) << lname;
    // A class with fields has them besides the runtime's keys.
    bool others = false;
    FunctionNames("Vec2", &others);
    EXPECT_TRUE(others);
}

TEST(Box2DRegistrationScripts, VariantsTryTheLastPlacedFirstAndTheFirstPlacedNamesTheError)
{
    TBox2DLua lua;
    ASSERT_EQ(lua.Run("poly = b2.PolygonShape() world = b2.World(b2.Vec2(0, -10)) body = "
                      "world:CreateBody(b2.BodyDef())"),
              "");
    EXPECT_EQ(
        lua.Run("poly:SetAsBox(1, 2) local a = poly:GetVertex(2) local ax, ay = a.x, a.y "
                "poly:SetAsBox(1, 2, b2.Vec2(3, 0), 0) local b = poly:GetVertex(2) return ax, ay, b.x, b.y"),
        "1 2 4 2");
    EXPECT_EQ(lua.Error("poly:SetAsBox('x')"),
              "error in function 'SetAsBox'.\n     argument #2 is 'string'; 'number' expected.\n");
    // The definition form of CreateFixture is placed first: a call matching neither names it.
    EXPECT_EQ(
        lua.Error("body:CreateFixture(1)"),
        "error in function 'CreateFixture'.\n     argument #2 is 'number'; 'const b2FixtureDef' expected.\n");
    // The shape form of b2TestOverlap comes first, the boxes' form last.
    EXPECT_EQ(
        lua.Error("b2.b2TestOverlap(1)"),
        "error in function 'b2TestOverlap'.\n     argument #1 is 'number'; 'const b2Shape' expected.\n");
    EXPECT_EQ(lua.Run("local c = b2.CircleShape() c.m_radius = 1 local f = body:CreateFixture(c, 1) "
                      "return b2.b2TestOverlap(f:GetAABB(0), f:GetAABB(0))"),
              "true");
    // Constructors: the one without arguments is placed first.
    EXPECT_EQ(lua.Run("local c = b2.Color(1, 0, 0) local d = b2.Color(1, 0, 0, 0.5) local e = b2.Color() "
                      "return c.a, d.a, e.r"),
              "1 0.5 0");
    EXPECT_EQ(lua.Error("b2.Color(1)"),
              "error in function 'new'.\n     argument #2 is 'number'; '[no object]' expected.\n");
    EXPECT_EQ(lua.Run("local a = b2.Mat22(1, 2, 3, 4) local b = b2.Mat22(b2.Vec2(1, 2), b2.Vec2(3, 4)) "
                      "local z = b2.Mat22() return a.ey.x, b.ey.x, z.ex.x"),
              "2 3 0");
    EXPECT_EQ(lua.Error("b2.Mat22:new(1)"),
              "error in function 'new'.\n     argument #2 is 'number'; '[no object]' expected.\n");
    EXPECT_EQ(lua.Run("local n = b2.Vec2['.sub'](b2.Vec2(1, 2)) return n.x, n.y"), "-1 -2");
    EXPECT_NE(lua.Error("return b2.Vec2(1, 2) - b2.Vec2(1, 1)").find("error in function '.sub'."),
              std::string::npos);
}

TEST(Box2DRegistrationScripts, OpenerKeepsTheStackAndGivesOneResult)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushinteger(L, 7);
    EXPECT_EQ(luaopen_Box2D(L), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    // A second registration on the same state places everything again and keeps the stack too.
    EXPECT_EQ(tolua_Box2D_open(L), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_close(L);
}

TEST(Box2DRegistrationScripts, ClassesAreReachedWithoutThePrefixAndDerivedOnesSeeTheirBase)
{
    TBox2DLua lua;
    // The module's variables live in the runtime's own ".get" and ".set" tables of b2.
    EXPECT_EQ(
        lua.Run("local n = 0 for k, v in pairs(b2) do if type(v) == 'table' and k:sub(1, 1) ~= '.' then "
                "n = n + 1 end end "
                "return n, b2.b2World, type(b2.b2CollideCircles), type(b2.b2_version)"),
        std::to_string(kClassTables) + " nil function userdata");
    EXPECT_EQ(lua.Run("local d = b2.RevoluteJointDef() return d.bodyA, d.collideConnected, "
                      "b2.CircleShape():GetType()"),
              "nil false 0");
    EXPECT_EQ(lua.Run("return b2.Draw.e_centerOfMassBit, b2.BroadPhase.e_nullProxy, b2.e_motorJoint"),
              "16 -1 11");
}
