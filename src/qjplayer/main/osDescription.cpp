/*
 * Joins the platform layer's system name and release into one printable ASCII line; when that
 * query fails, its fields are not read.
 */
#include "qjplayer/main/osDescription.h"

#include "platform/osname.h"

std::string GetOSDescription()
{
    TPlatformOSName name;
    if (!PlatformGetOSName(name))
        return {};
    std::string text = name.m_system + " " + name.m_release;
    if (name.m_machine == "x86_64")
        text += " 64bit";
    // Scripts take the text as plain ASCII.
    for (char& c : text)
        if (static_cast<unsigned char>(c) > 0x7F || static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return text;
}
