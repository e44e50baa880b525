#pragma once
// What the window tests do to a player's window from outside, on the display of DISPLAY, with
// the X library itself (xdisplay.cpp keeps its names out of the tests' batches).

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

/// Destroys every top-level window of the process (by its _NET_WM_PID), as a tool like
/// "xdotool windowclose" does, and waits until the server has done it. The number destroyed.
int DestroyWindowsOfProcess(pid_t process);
/// Asks every top-level window of the process to close as a window manager's close button does
/// (a WM_DELETE_WINDOW message). The number asked.
int CloseWindowsOfProcess(pid_t process);
/// The screen's size; false without a display.
bool ScreenSize(int& width, int& height);
/// The screen rectangle of the first top-level window of the process; false when it has none.
bool WindowOfProcess(pid_t process, int& x, int& y, int& width, int& height);
/// Moves the pointer to (x, y) of the screen and keeps a connection open from then on, so that
/// the server keeps the pointer there; false without a display.
bool WarpScreenPointer(int x, int y);
/// The screen's pixels in the rectangle, RGB rows top first; empty without a display.
std::vector<uint8_t> ReadScreen(int x, int y, int width, int height);
