// Running other programs, and facts about this one.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "util/error.h"

namespace tf::platform {

// Makes the memory of large blocks (a list answer's pieces of a megabyte)
// go back to the system as soon as they are freed, whichever thread
// allocated them, so the process does not keep the peak of every answer.
// Called once at start, before the threads.
void releaseLargeBlocksWhenFreed();

// Gives back to the system the memory that freed blocks leave in the
// allocator's heaps, after a large job done on threads of its own (an
// import): the heaps of those threads keep it, and the next such job,
// whose threads may take other heaps, would add its own peak to it. A few
// milliseconds. Nothing to do where the system heap gives such memory back
// itself (Windows).
void returnFreedMemory();

// Full path of the running program file.
Result<std::string> executablePath();

// Runs a program directly (no shell, no console window) with the arguments
// and waits up to `limit` for it to end. Gives its exit status; a program
// that cannot be started, is killed by a signal or outlives the limit (it is
// then killed) gives an error.
Result<int> runProgram(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit);

// Starts a program without waiting for it; its output is discarded.
Result<void> startProgram(const std::string& program, const std::vector<std::string>& args);

// Opens the address in the default browser where the system has a way to.
Result<void> openBrowser(const std::string& url);

// The hosts file of this system.
std::string hostsFilePath();
// Appends the line "<ip> <hostName>" to the hosts file.
Result<void> appendHostsEntry(const std::string& hostsFile, const std::string& ip,
                              const std::string& hostName);
// Flushes the system's name resolver cache where it keeps one.
Result<void> flushDnsCache();

// The folder of the time-zone database's text files that ship beside the
// program, where the system has no database of its own; empty where the
// system's database serves. Relative to the program's folder, the working
// folder (so no folder name on the way needs to be spelt in the local code
// page).
std::string bundledZoneDatabaseFolder();

// Whether standard output is a terminal (for coloured lines).
bool stdoutIsTerminal();
// Writes a console line in bold red on a terminal, plain otherwise.
void printBoldRedLine(const std::string& text);

}  // namespace tf::platform
