#pragma once
// Reading a parsed call's values inside the player's commands: the argument at a position or
// the flag of a name when the call gave it, with the command's own preset otherwise.

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/argumentParser.h"

/// The given argument at index, or null.
inline TArgument* GivenArgument(const TArgParser& parser, unsigned index)
{
    TArgument* argument = nullptr;
    return parser.GetArgument(index, &argument) ? argument : nullptr;
}

/// The given flag (short or long name), or null.
inline TArgument* GivenFlag(const TArgParser& parser, const char16_t* name)
{
    TArgument* flag = nullptr;
    return parser.GetFlag(name, &flag) ? flag : nullptr;
}

inline int32_t IntArgumentOr(const TArgParser& parser, unsigned index, int32_t preset)
{
    const TArgument* argument = GivenArgument(parser, index);
    return argument ? argument->GetInt() : preset;
}

inline bool BoolArgumentOr(const TArgParser& parser, unsigned index, bool preset)
{
    const TArgument* argument = GivenArgument(parser, index);
    return argument ? argument->GetBool() : preset;
}

inline wxString StringArgumentOr(const TArgParser& parser, unsigned index, const wxString& preset = wxString())
{
    const TArgument* argument = GivenArgument(parser, index);
    return argument ? argument->GetString() : preset;
}

inline int32_t IntFlagOr(const TArgParser& parser, const char16_t* name, int32_t preset)
{
    const TArgument* flag = GivenFlag(parser, name);
    return flag ? flag->GetInt() : preset;
}

inline bool BoolFlagOr(const TArgParser& parser, const char16_t* name, bool preset)
{
    const TArgument* flag = GivenFlag(parser, name);
    return flag ? flag->GetBool() : preset;
}
