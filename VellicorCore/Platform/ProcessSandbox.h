#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace vellicor {

// The confinement a program that reads outside files puts on itself, after
// its resource limits and before it reads anything: it may keep computing,
// read what it already holds open, write to its standard output and error,
// and read files below a few folders; it can open no socket, start no
// program, open no file for writing and gain no privileges.
//
//   - no new privileges (PR_SET_NO_NEW_PRIVS), so no set-user-id program or
//     file capability can lift what follows;
//   - Landlock, where the kernel has it: files may only be opened for
//     reading below `readableFolders` (with execution below
//     `loadableFolders`), nothing may be created, removed or renamed, no TCP
//     port bound or connected, no abstract socket or other process reached,
//     as far as the kernel's Landlock version can say so;
//   - a seccomp filter (libseccomp) that allows only the calls reading and
//     drawing need: memory, reading and seeking, files opened read-only,
//     writing to descriptors 1 and 2, threads, time and signals to itself.
//     Everything else fails with EPERM (ENOSYS where a C library falls back
//     on that), so a library that asks for more sees a failure, not a kill.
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
        full,            // no new privileges, Landlock and seccomp
        withoutLandlock, // this kernel has no Landlock: seccomp only
    };

    // Confines the calling process for good. Call while it has a single
    // thread (the filter and the Landlock domain bind the calling thread and
    // the threads it starts later). Nothing when any step the kernel offers
    // fails: the caller must then read nothing.
    std::optional<Confinement> enterThisProcess() const;

    bool operator==(const ProcessSandbox&) const = default;
};

} // namespace vellicor
