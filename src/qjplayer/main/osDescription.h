#pragma once
// The short text naming the operating system the player runs on, for the system information
// that scripts read.

#include <string>

/// The kernel's system name and release ("Linux 6.1.0-18-amd64"), then " 64bit" on an x86_64
/// machine; ASCII (other bytes become '?'); empty when the kernel does not answer.
std::string GetOSDescription();
