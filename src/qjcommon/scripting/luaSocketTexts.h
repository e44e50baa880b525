#pragma once
// LuaSocket's Lua modules as constant texts, made from the installed Lua 5.1
// files at build time, so that scripts require them with no file on disk.

#include <string_view>

extern const std::string_view kSocketText;
extern const std::string_view kSocketFtpText;
extern const std::string_view kSocketHttpText;
extern const std::string_view kSocketSmtpText;
extern const std::string_view kSocketTpText;
extern const std::string_view kSocketUrlText;
extern const std::string_view kSocketHeadersText;
extern const std::string_view kLtn12Text;
extern const std::string_view kMimeText;
