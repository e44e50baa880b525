/*
 * Copies the uname fields into the caller's strings once the call has succeeded.
 */
#include "platform/osname.h"

#include <sys/utsname.h>

bool PlatformGetOSName(TPlatformOSName& name)
{
    utsname data{};
    if (::uname(&data) != 0)
        return false;
    name.m_system = data.sysname;
    name.m_release = data.release;
    name.m_machine = data.machine;
    return true;
}
