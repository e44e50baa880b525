// The player program's entry point. The crash report is armed before main runs.

#include "platform/crashdump.h"
#include "qjplayer/main/mainSDL.h"

namespace
{

const bool g_crashHandlerInstalled = [] {
    InstallCrashHandler("qjplayer", "Gloamcrest 5.0.1 (Build date: Jun 23 2017, Build 1189)");
    return true;
}();

} // namespace

int main(int count, char** arguments)
{
    return RunPlayer(count, arguments);
}
