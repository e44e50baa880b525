#pragma once
// What a hit test in a scene may find: the active command decides whether scene objects,
// characters or both answer a click, and a command not meant for the current character skips it.

#include "datastruct/zorobjref.h"
#include "qjtables/xmlNames.h"

struct THitFilter {
    /// Scene objects may be hit.
    bool m_bObjects = true;
    /// Characters may be hit.
    bool m_bCharacters = false;
    /// A character that may not be hit; may be empty.
    TZorObjRef m_excludedCharacter;
};

/// The filter of a command row (empty: no active command, which hits objects only): by its
/// ButtonUse 0 objects and characters, 1 characters only, 2 objects only; for 0 and 1 the
/// current character is excluded unless the command may be used on it.
inline THitFilter MakeHitFilter(const TZorObjRef& command, const TZorObjRef& currentCharacter)
{
    THitFilter filter;
    if (command.IsEmpty())
        return filter;
    const int use = command.GetInt(XmlId::ButtonUse);
    // Only a command for characters alone keeps objects out (values beyond 2 hit objects).
    filter.m_bObjects = use != 1;
    filter.m_bCharacters = use == 0 || use == 1;
    if (filter.m_bCharacters && !command.GetBool(XmlId::ButtonUseOnCurrentCharacter))
        filter.m_excludedCharacter = currentCharacter;
    return filter;
}
