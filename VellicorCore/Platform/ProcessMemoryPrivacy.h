#pragma once

namespace vellicor {

// Keeps this process's memory, environment and open files from the other
// processes of the same user (PR_SET_DUMPABLE off): /proc/<pid>/mem,
// environ, maps and fd are theirs no longer to read, none of them can attach
// with ptrace, and a crash leaves no core file. The program holds the user's
// keys in memory and starts helper programs that read outside data, which a
// flaw could turn against it. The process still reads its own path, status
// and memory map under /proc/self; its files there of mode 0400 (environ,
// mem, auxv) belong to root from now on. A debugger must start the program,
// it cannot join it later (as root it can). Helper programs it starts are
// not affected: exec makes a process readable again. Call first in main.
// False when the kernel refuses.
bool keepProcessMemoryPrivate();

} // namespace vellicor
