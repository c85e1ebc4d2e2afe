// A desktop of a window station of its own: other programs' DDE servers, Wine's Program
// Manager among them, are not there to answer.
#ifndef MAILVANE_PRIVATE_DESKTOP_H
#define MAILVANE_PRIVATE_DESKTOP_H

#include <functional>
#include <string>
#include <vector>

// Runs the body on a thread of its own on such a desktop and waits for it to end.
void RunOnPrivateDesktop(const std::function<void()> &body);
// "STATION\DESKTOP" of the calling thread, for starting a program on the same desktop.
std::string ThreadDesktopName();
// The classes of the calling thread's top-level windows, sorted: a DDE instance or
// conversation left behind keeps its windows.
std::vector<std::string> ThreadWindows();

#endif
