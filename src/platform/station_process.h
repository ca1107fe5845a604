// How the station process lives on its system: the folder it runs from, its
// console, its environment, the listening sockets it owns, and the request
// to stop (Ctrl+C, the console's close button, a service stop).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "util/error.h"

namespace tf::platform {

// Makes the program's own folder the working folder, whatever folder it was
// started from (a shortcut, Task Scheduler), so that dist/, the event files
// and the logs are found and written there.
Result<void> enterProgramFolder();

// Prepares the console: UTF-8 text both ways; on Windows also no QuickEdit,
// so that a click into the window never pauses the station's output (and
// every request that writes a line).
void prepareConsole();

// On a failed start, started by a double click (the console is the
// program's own and closes with it): waits for a key, so the message can be
// read. Elsewhere returns at once.
void waitForKeyIfOwnConsole();

// The value of an environment variable as UTF-8 (on Windows read as UTF-16,
// so that non-ASCII text survives); none when it is not set.
std::optional<std::string> environmentValue(const std::string& name);

// Calls `stop` once, on a thread of its own, when the process is asked to
// end (Ctrl+C, the console closed, SIGTERM); the process ends after it
// returns. Called once at start, before any other thread is started.
void onStopRequest(std::function<void()> stop);

// Socket options of a listening socket that this process alone may own: a
// second station on the same port fails to listen instead of sharing it
// (Windows lets two processes share a port with SO_REUSEADDR).
void ownListeningSocket(std::intptr_t socket);

}  // namespace tf::platform
