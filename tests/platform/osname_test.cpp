// The kernel's name for the system, compared with what the uname program prints.

#include <string>

#include <gtest/gtest.h>

#include "platform/osname.h"
#include "platform/process.h"

namespace
{

// A failed run yields a text no system name equals, so the comparison fails with a readable
// reason.
std::string RunUname(const char* option)
{
    std::string output;
    int exitCode = -1;
    if (PlatformRunCapture({"uname", option}, output, 4096, &exitCode) != ePlatformRunOk || exitCode != 0)
        return "(uname failed)";
    // uname ends its line with a newline, which the name from PlatformGetOSName is expected not to
    // have.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

TEST(PlatformOSName, MatchesTheUnameProgram)
{
    TPlatformOSName name;
    ASSERT_TRUE(PlatformGetOSName(name));
    EXPECT_EQ(name.m_system, RunUname("-s"));
    EXPECT_EQ(name.m_release, RunUname("-r"));
    EXPECT_EQ(name.m_machine, RunUname("-m"));
}

} // namespace
