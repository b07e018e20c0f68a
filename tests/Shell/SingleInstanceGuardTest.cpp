#include "Shell/SingleInstanceGuard.h"

#include "Platform/AppError.h"
#include "SingleInstanceProbe.h"
#include "Support/TemporaryDirectory.h"

#include <cstring>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Starting a process on a loaded machine can take seconds; a hang still
// ends well inside the test's two minutes.
constexpr int guardWaitMilliseconds = 45000;

// A second copy of the program: this test binary in its probe mode.
std::unique_ptr<QProcess> startProbe(const std::filesystem::path& folder, const char* mode) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments({QString::fromUtf8(test::singleInstanceProbeArgument.data()),
                           QString::fromStdString(folder.string()), QString::fromUtf8(mode)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    return process;
}

// Runs this thread's event loop (the first copy serves requests on it)
// until the probe has ended; answers its exit code, -1 when it never ended.
int exitCodeOf(QProcess& process) {
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, guardWaitMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

SingleInstanceGuard::Options singleAttempt() {
    SingleInstanceGuard::Options options;
    options.connectAttempts = 1;
    options.answerTimeout = std::chrono::milliseconds(2000);
    options.pause = [](std::chrono::milliseconds) { FAIL() << "a single attempt never pauses"; };
    return options;
}

class SingleInstanceGuardTest : public test::SandboxTest {
protected:
    std::filesystem::path folder() const { return sandbox() / "Vellicor"; }
};

TEST_F(SingleInstanceGuardTest, SecondCopyAsksTheFirstToShowItsWindowAndExits) {
    SingleInstanceGuard first(folder());
    ASSERT_EQ(first.claim(), SingleInstanceRole::primary);
    EXPECT_TRUE(first.isListening());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    auto second = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*second), test::probeExitNotified);
    EXPECT_EQ(shown.count(), 1);
    // The socket lives in the user's private runtime folder.
    EXPECT_TRUE(first.serverName().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    // A third launch is answered the same way.
    auto third = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*third), test::probeExitNotified);
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(SingleInstanceGuardTest, LaterCopyReachesAFirstCopyInAnotherProcess) {
    auto first = startProbe(folder(), "serve");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->canReadLine(); }, guardWaitMilliseconds));
    ASSERT_EQ(first->readLine().trimmed(), "listening");

    SingleInstanceGuard::Options patient;
    patient.answerTimeout = std::chrono::seconds(30);
    SingleInstanceGuard second(folder(), patient);
    EXPECT_EQ(second.claim(), SingleInstanceRole::secondaryNotified);
    EXPECT_FALSE(second.isListening());
    // The first copy heard the request and ended its wait because of it.
    EXPECT_EQ(exitCodeOf(*first), 0);
}

TEST_F(SingleInstanceGuardTest, LockIsReleasedWhenTheFirstCopyEnds) {
    {
        SingleInstanceGuard first(folder());
        ASSERT_EQ(first.claim(), SingleInstanceRole::primary);
    }
    SingleInstanceGuard next(folder(), singleAttempt());
    EXPECT_EQ(next.claim(), SingleInstanceRole::primary);
    EXPECT_TRUE(next.isListening());
    EXPECT_TRUE(std::filesystem::exists(folder() / "instance.lock"));
}

TEST_F(SingleInstanceGuardTest, SocketLeftByACrashedCopyIsReplaced) {
    SingleInstanceGuard guard(folder(), singleAttempt());
    // A crashed copy leaves its socket file behind; nobody listens on it.
    const QByteArray path = guard.serverName().toUtf8();
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(QFileInfo::exists(guard.serverName()));

    EXPECT_EQ(guard.claim(), SingleInstanceRole::primary);
    EXPECT_TRUE(guard.isListening());
    auto second = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*second), test::probeExitNotified);
}

TEST_F(SingleInstanceGuardTest, FirstCopyThatDoesNotListenLeavesTheSecondUnanswered) {
    // The lock is held by something that never answers (a hung first copy).
    std::filesystem::create_directories(folder());
    const int holder = ::open((folder() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    SingleInstanceGuard second(folder(), singleAttempt());
    EXPECT_EQ(second.claim(), SingleInstanceRole::secondaryUnanswered);
    EXPECT_FALSE(second.isListening());

    // Once the holder is gone, the next try takes the lock.
    ::close(holder);
    EXPECT_EQ(second.claim(), SingleInstanceRole::primary);
}

TEST_F(SingleInstanceGuardTest, RequestsOtherThanShowAreDroppedUnheard) {
    SingleInstanceGuard first(folder());
    ASSERT_EQ(first.claim(), SingleInstanceRole::primary);
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    const QByteArray hostile[] = {
        "open /etc/passwd\n",
        "SHOW\n",
        "show",                // no end of line, then the peer leaves
        QByteArray(4096, 'x'), // far longer than any request
        QByteArray("\xff\xfe\n", 3),
    };
    for (const auto& request : hostile) {
        SCOPED_TRACE(request.left(20).toStdString());
        QLocalSocket client;
        client.connectToServer(first.serverName());
        ASSERT_TRUE(client.waitForConnected(guardWaitMilliseconds));
        client.write(request);
        client.flush();
        if (!request.endsWith('\n') && request.size() < 64) {
            client.disconnectFromServer();
        }
        // The first copy hangs up on every one of them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; },
                                    guardWaitMilliseconds));
        EXPECT_FALSE(client.readAll().contains("ok"));
    }
    EXPECT_EQ(shown.count(), 0);

    // It still serves a real request afterwards.
    auto second = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*second), test::probeExitNotified);
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(SingleInstanceGuardTest, FolderThatCannotBeCreatedIsAConfigurationError) {
    // A file stands where the application folder should be.
    std::ofstream(sandbox() / "occupied") << "not a folder";
    SingleInstanceGuard guard(sandbox() / "occupied" / "Vellicor", singleAttempt());
    try {
        guard.claim();
        FAIL() << "claim succeeded without a folder";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        EXPECT_NE(error.message().find("无法创建应用数据目录"), std::string::npos) << error.message();
    }
}

} // namespace
} // namespace vellicor
