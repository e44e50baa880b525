#pragma once
// The scripts' draw functions: three process-wide lists of Lua code strings
// registered for the layers -1, 0 and 1, which the master control runs during
// each paint in list order.

#include <string>
#include <vector>

/// Appends code to the layer's list unless it is listed there; other layers than -1, 0, 1 are ignored.
void AddScriptDrawFunction(int layer, const std::string& code);
/// Removes every text equal to code from layer 1, then 0, then -1.
void RemoveScriptDrawFunction(const std::string& code);
/// Removes every draw function of every layer.
void ClearScriptDrawFunctions();
/// Runs the layer's texts in list order through the script host, each as a chunk named by
/// itself, kept compiled until the text is removed. The list is walked by index and its length
/// read again after each text, so a text added meanwhile runs too. Main thread.
void RunScriptDrawFunctions(int layer);
/// The layer's list (an empty list for other layers). Main thread.
const std::vector<std::string>& GetScriptDrawFunctions(int layer);
