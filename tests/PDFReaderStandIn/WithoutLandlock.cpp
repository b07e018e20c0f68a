// vellicor-pdf-reader-without-landlock, vellicor-pdf-reader-stand-in-without-landlock:
// run the PDF reader or its stand-in (the program is fixed when this is
// built) as on a kernel without Landlock, so tests show the sandbox it falls
// back on: Landlock's calls answer ENOSYS, as they do on a kernel before
// 5.13 or one booted without it. The rule is put in place before the
// program starts, so it holds before the program's own sandbox, and the
// program is then run in this process: its parent, its descriptors and its
// (empty) environment stay those the caller gave.
#include <cerrno>
#include <cstdio>

#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

int main(int, char** argv) {
    // The same numbers on every architecture.
    constexpr int landlockCalls[] = {444, 445, 446};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        std::perror("no new privileges");
        return 126;
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    bool added = filter != nullptr;
    for (const int call : landlockCalls) {
        added = added && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0) == 0;
    }
    if (!added || seccomp_load(filter) != 0) {
        std::fputs("the rule against Landlock could not be installed\n", stderr);
        return 126;
    }
    seccomp_release(filter);
    char program[] = VELLICOR_WRAPPED_PROGRAM;
    argv[0] = program;
    ::execve(program, argv, environ);
    std::perror(program);
    return 127;
}
