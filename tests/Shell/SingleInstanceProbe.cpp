/*
 * Claims the single-instance guard from a process of its own and reports the role it got as the
 * exit code. The folder is the third argument and the mode the fourth; an exception is printed to
 * stderr and ends in the failure code. A primary in serve mode stays in its event loop until a
 * show request or the time limit ends it.
 */
#include "SingleInstanceProbe.h"

#include "Shell/SingleInstanceGuard.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include <QCoreApplication>
#include <QTimer>

namespace vellicor::test {

int runSingleInstanceProbe(int argc, char** argv) {
    if (argc < 4) {
        return probeExitFailed;
    }
    QCoreApplication application(argc, argv);
    const std::string mode = argv[3];
    try {
        // Generous waits: a loaded test machine may be slow to answer.
        SingleInstanceGuard::Options options;
        options.answerTimeout = std::chrono::seconds(30);
        SingleInstanceGuard guard(argv[2], options);
        const auto role = guard.claim();
        // A copy that asks to serve but is not primary does not wait; it leaves through the role
        // codes below.
        if (mode == "serve" && role == SingleInstanceRole::primary) {
            int status = 1;
            QObject::connect(&guard, &SingleInstanceGuard::showRequested, &application, [&] {
                status = 0;
                application.quit();
            });
            // A bound on the wait, so a failing test never leaves this behind.
            QTimer::singleShot(60000, &application, &QCoreApplication::quit);
            std::printf("listening\n");
            // Piped output is buffered, so without the flush a parent waiting for this line would
            // not see it until the process exits.
            std::fflush(stdout);
            application.exec();
            return status;
        }
        switch (role) {
        case SingleInstanceRole::primary:
            return probeExitPrimary;
        case SingleInstanceRole::secondaryNotified:
            return probeExitNotified;
        case SingleInstanceRole::secondaryUnanswered:
            return probeExitUnanswered;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return probeExitFailed;
}

} // namespace vellicor::test
