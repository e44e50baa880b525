// The profiler hook: silent until installed, then every section reaches it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/profiler.h"

TEST(Profiler, SectionsReachTheInstalledHooksOnly)
{
    // With no hooks installed these calls must simply return. They leave no trace in the list
    // compared at the end.
    ProfilerBeginSection(1, "before", -1);
    ProfilerEndSection(1, -1);
    ProfilerReportFrame();
    EXPECT_FALSE(IsProfilerInstalled());
    std::vector<std::string> calls;
    // The hooks hold calls by reference, so they must be taken out again before the test ends and
    // the vector is destroyed.
    SetProfilerHooks({[&](int category, const char* name, int key) {
                          calls.push_back("begin " + std::to_string(category) + " " + name + " " + std::to_string(key));
                      },
                      [&](int category, int key) {
                          calls.push_back("end " + std::to_string(category) + " " + std::to_string(key));
                      },
                      [&] { calls.push_back("report"); }});
    EXPECT_TRUE(IsProfilerInstalled());
    ProfilerBeginSection(1, "create pics/a.png", -1);
    ProfilerEndSection(1, -1);
    ProfilerReportFrame();
    // An empty set of hooks uninstalls the profiler, so the two calls after the check add nothing
    // and exactly three entries remain.
    SetProfilerHooks({});
    EXPECT_FALSE(IsProfilerInstalled());
    ProfilerBeginSection(2, "after", 4);
    ProfilerReportFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 1 create pics/a.png -1", "end 1 -1", "report"}));
}

TEST(Profiler, MemoryCheckpointsReachTheInstalledReportOnly)
{
    SetMemoryCheckpoint("before");
    std::vector<std::string> calls;
    // These hooks also refer to the local vector and must be removed before it goes away.
    SetMemoryCheckpointHooks({[&](const char* name, int64_t expected) {
                                  calls.push_back(std::string("set ") + name + " " + std::to_string(expected));
                              },
                              [&] { calls.push_back("close"); }});
    SetMemoryCheckpoint("Texture Memory", 64);
    // With no size given, the hook receives -1 as the expected value.
    SetMemoryCheckpoint("Graphics Init");
    CloseMemoryCheckpoint();
    SetMemoryCheckpointHooks({});
    // No second "close" may appear in the list, since the hooks are already gone.
    CloseMemoryCheckpoint();
    EXPECT_EQ(calls, (std::vector<std::string>{"set Texture Memory 64", "set Graphics Init -1", "close"}));
}
