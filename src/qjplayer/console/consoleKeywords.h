#pragma once
// The console's keyword tables, shared by the parser and the completion: command words,
// sub-command words per command (in the order the completion lists them) and colour names.

#include <span>

struct TConsoleKeyword {
    const char16_t* name = nullptr;
    int value = 0;
};

/// The command words in the order the completion lists them.
std::span<const TConsoleKeyword> GetCommandKeywords();
/// The sub-command words of a command; SHOW leaves out the words that need the scene while a
/// special view is shown (viewShown). Empty for a command without sub-commands.
std::span<const TConsoleKeyword> GetSubCommandKeywords(int command, bool viewShown);
/// The colour names, values 0x00BBGGRR.
std::span<const TConsoleKeyword> GetColourKeywords();
