// The operating-system text that scripts read: the kernel's name and release, the bit width.

#include <string>

#include <gtest/gtest.h>

#include "platform/osname.h"
#include "qjplayer/main/osDescription.h"

namespace
{

TEST(OSDescription, KernelNameReleaseAndWidthInAscii)
{
    const std::string text = GetOSDescription();
    EXPECT_EQ(GetOSDescription(), text);
    TPlatformOSName name;
    ASSERT_TRUE(PlatformGetOSName(name));
    EXPECT_TRUE(text.starts_with(name.m_system + " " + name.m_release)) << text;
    if (name.m_machine == "x86_64") {
        EXPECT_TRUE(text.ends_with(" 64bit")) << text;
    }
    for (const char c : text)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << text;
}

} // namespace
