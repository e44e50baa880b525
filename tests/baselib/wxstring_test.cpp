#include <gtest/gtest.h>

#include "baselib/wxstring.h"

TEST(WxString, DecodesMixedUtf8)
{
    const wxString s("A\xC3\xA9");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], u'A');
    EXPECT_EQ(s[1], 0x00E9);
}
