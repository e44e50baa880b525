#pragma once
// The running operating system's own name for itself: kernel name, release and machine, as
// the kernel reports them (uname).

#include <string>

struct TPlatformOSName {
    std::string m_system;  ///< "Linux"
    std::string m_release; ///< "6.1.0-18-amd64"
    std::string m_machine; ///< "x86_64"
};

/// Fills name from the kernel; false (name untouched) when the kernel does not answer.
bool PlatformGetOSName(TPlatformOSName& name);
