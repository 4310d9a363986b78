#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kodb::platform {

/// The name of the user that the process runs as; empty when the system knows none.
std::u16string userName();

/// The name by which the network knows this computer; empty when the system tells none.
std::u16string computerName();

/// Whether the Ctrl key is held, as the host's window system last told it (false until it tells).
bool controlKeyDown();
void setControlKeyDown(bool down);

/// The number of this process, as the system counts it.
std::uint32_t processId();

/// The processors, of the first 64, that the process may run on and that the system has, as masks with bit n for
/// processor n.
std::uint64_t processAffinityMask();
std::uint64_t systemAffinityMask();

/// The processors that the calling thread may run on, and a change of them; false when the system refuses it.
std::uint64_t threadAffinityMask();
bool setThreadAffinityMask(std::uint64_t mask);

/// Moves the calling thread's priority that many steps up (positive) or down (negative) from where it is. False
/// when the system refuses, as it does to a raise for a process without the right to one.
bool changeThreadPriority(int steps);
/// The same for another thread of the process, named by its system number.
bool changeThreadPriorityOf(std::uint32_t thread, int steps);

/// The system's number of the calling thread.
std::uint32_t threadId();

/// Gives the rest of the thread's turn to another.
void yieldThread();

/// The value of a variable of the process's environment, as its bytes stand; nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

/// Whether a debugger traces the process.
bool debuggerAttached();

/// Writes diagnostics, line ends included, for a debugger that traces the process, on the standard error stream
/// that the debugger shows; nothing when no debugger traces it.
void writeDebuggerOutput(std::string_view text);

} // namespace kodb::platform
