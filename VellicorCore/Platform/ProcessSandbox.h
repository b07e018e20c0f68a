#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace vellicor {

// The confinement a program that reads outside files puts on itself, after
// its resource limits and before it reads anything: it may keep computing,
// read what it already holds open, write to its standard output and error,
// and read files below a few folders; it can open no socket, start no
// program, open no file for writing, signal no other process and gain no
// privileges.
//
//   - no new privileges (PR_SET_NO_NEW_PRIVS), so no set-user-id program or
//     file capability can lift what follows;
//   - Landlock, where the kernel has it: files may only be opened for
//     reading below `readableFolders` (with execution below
//     `loadableFolders`), nothing may be created, removed or renamed, no TCP
//     port bound or connected, no abstract socket or other process reached,
//     as far as the kernel's Landlock version can say so;
//   - where the kernel has no Landlock (before 5.13, or left out at boot):
//     a user and mount namespace of its own whose new, read-only root holds
//     only those folders, bound from the real one; no other file, no /proc,
//     no socket file is there. Without user namespaces (switched off, or
//     refused in a container) the sandbox is refused as a whole;
//   - no capabilities, those of a program started as root included;
//   - a seccomp filter (libseccomp) that allows only the calls reading and
//     drawing need: memory, reading and seeking, files opened read-only,
//     writing to descriptors 1 and 2, threads, time, and signals to this
//     process only. Everything else fails with EPERM (ENOSYS where a C
//     library falls back on that), so a library that asks for more sees a
//     failure, not a kill.
//
// The caller starts the program with an empty environment, so nothing
// inherited (a session bus address, a keyring, a proxy) is there to read.
// A plain value. This file uses nothing but the C and C++ libraries and
// libseccomp: the test stand-ins of such programs compile it on their own.
struct ProcessSandbox {
    // Readable with everything below them (fonts, the font configuration and
    // its caches, the PDF library's data); a file names only itself.
    std::vector<std::filesystem::path> readableFolders;
    // Readable and executable below them (libraries a library loads late).
    std::vector<std::filesystem::path> loadableFolders;

    // The folders the PDF reader needs: fonts for text a document does not
    // embed, their configuration and caches, poppler's encoding data, and
    // the system's library folders.
    static ProcessSandbox pdfReader();

    enum class Confinement {
        landlock,    // no new privileges, Landlock, no capabilities and seccomp
        privateRoot, // the same with a private root in place of Landlock
    };

    // Confines the calling process for good. Call while it has a single
    // thread (the filter and the Landlock domain bind the calling thread and
    // the threads it starts later; a user namespace takes only a process of
    // one thread). Nothing when a step fails, or when the kernel has neither
    // Landlock nor user namespaces for this user: the caller must then read
    // nothing.
    std::optional<Confinement> enterThisProcess() const;

    bool operator==(const ProcessSandbox&) const = default;
};

} // namespace vellicor
