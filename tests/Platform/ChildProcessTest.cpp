/*
 * Runs real programs through ChildProcess::run and checks what comes back: both output streams,
 * the exit status or ending signal, and the timeout flag. Most programs are shell scripts that a
 * test writes into its sandbox and hands over in an Options value, adjusted for input,
 * environment, descriptors or time limits. A program that fails, is killed or runs out of time
 * still yields a result. A program that cannot start and a requested stop are reported by
 * exceptions instead.
 */
#include "Platform/ChildProcess.h"

#include "Platform/AppError.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vellicor {
namespace child_process_test {

// Each test writes the small programs it runs into its own folder.
class ChildProcessTest : public test::SandboxTest {
protected:
    // An executable shell script with that body.
    std::filesystem::path script(const std::string& name, const std::string& body) const {
        // The first line makes the kernel run the file with /bin/sh, which also needs the execute
        // permission set next.
        const auto path = writeFile(name, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Fields not set here keep their defaults; the tests change them on the returned value before
    // the run.
    static ChildProcess::Options options(std::filesystem::path executable,
                                         std::vector<std::string> arguments = {}) {
        ChildProcess::Options result;
        result.executable = std::move(executable);
        result.arguments = std::move(arguments);
        return result;
    }
};

TEST_F(ChildProcessTest, CollectsBothStreamsAndTheExitStatus) {
    const struct {
        const char* name;
        std::string body;
        // Empty when a signal ended the program, so a signal cannot be mistaken for an exit with
        // some number.
        std::optional<int> exitStatus;
        // Compared byte for byte: the octal escapes in the last row print FF 00 FE, and the
        // explicit length of 3 keeps the zero byte from ending the expected string.
        std::string standardOutput;
        std::string standardError;
    } cases[] = {
        {"success with output", "echo out; echo err >&2", 0, "out\n", "err\n"},
        {"failure without output", "exit 1", 1, "", ""},
        {"failure with output", "echo 'lp: No such file' >&2; exit 3", 3, "", "lp: No such file\n"},
        {"bytes that are not text", "printf '\\377\\000\\376'", 0, std::string("\xFF\0\xFE", 3), ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto result = ChildProcess::run(options(script("tool", row.body)));
        EXPECT_EQ(result.exitStatus, row.exitStatus);
        EXPECT_FALSE(result.terminatingSignal);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.standardOutput, row.standardOutput);
        EXPECT_EQ(result.standardError, row.standardError);
        std::filesystem::remove(sandbox() / "tool");
    }
}

TEST_F(ChildProcessTest, ArgumentsReachTheProgramAsGivenWithoutAShell) {
    // A shell would split, expand, run or drop most of these. The script puts brackets around each
    // argument, so the empty one still shows up as "[]".
    const std::vector<std::string> arguments = {"two words", "$(touch injected)", "; rm -rf /", "'\"", "",
                                                "-n"};
    const auto result = ChildProcess::run(
        options(script("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done"), arguments));
    EXPECT_EQ(result.standardOutput, "[two words][$(touch injected)][; rm -rf /]['\"][][-n]");
    EXPECT_FALSE(std::filesystem::exists(sandbox() / "injected"));
}

TEST_F(ChildProcessTest, EnvironmentOverridesReplaceInheritedValues) {
    ::setenv("VELLICOR_CHILD_INHERITED", "kept", 1);
    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
    // The second line of output counts the LC_ALL entries the script's own child sees; it has to
    // be 1, with the override in place of the inherited value.
    auto run =
        options(script("env", "echo \"$LC_ALL|$LANG|$VELLICOR_CHILD_INHERITED\"; env | grep -c '^LC_ALL='"));
    run.environment = {{"LC_ALL", "C"}, {"LANG", "C"}};
    const auto result = ChildProcess::run(run);
    ::unsetenv("VELLICOR_CHILD_INHERITED");
    ::unsetenv("LC_ALL");
    EXPECT_EQ(result.standardOutput, "C|C|kept\n1\n");
}

TEST_F(ChildProcessTest, AProgramMayGetNoEnvironmentAndOnlyTheDescriptorsPassedToIt) {
    ::setenv("VELLICOR_CHILD_INHERITED", "secret", 1);
    const auto first = writeFile("first.txt", "one");
    const auto second = writeFile("second.txt", "two");
    // O_CLOEXEC closes these in the new program, so a descriptor gets there only if the run passes
    // it on explicitly.
    const int firstFD = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
    const int secondFD = ::open(second.c_str(), O_RDONLY | O_CLOEXEC);
    const int keptFD = ::open(first.c_str(), O_RDONLY | O_CLOEXEC); // not passed
    ASSERT_GE(firstFD, 0);
    ASSERT_GE(secondFD, 0);
    // /usr/bin/env with no environment of its own: only what is given.
    auto run = options("/usr/bin/env");
    // The given list is then the entire environment: one line of output with one entry, none after
    // it is cleared.
    run.inheritEnvironment = false;
    run.environment = {{"ONLY", "this"}};
    EXPECT_EQ(ChildProcess::run(run).standardOutput, "ONLY=this\n");
    run.environment.clear();
    EXPECT_EQ(ChildProcess::run(run).standardOutput, "");

    // Passed in reverse order of their numbers: 3 is the second file, 4 the first.
    auto descriptors = options(script("fds", "cat <&3; cat <&4"));
    // The place in this list decides the number in the program, the first becoming 3 and the next
    // 4. If firstFD is 3 and secondFD is 4 here, that is a swap, and copying them one after the
    // other would overwrite one before it is used.
    descriptors.passedDescriptors = {secondFD, firstFD};
    const auto contents = ChildProcess::run(descriptors);
    // Nothing else of this process: ls sees 0 to 4 and the one it opened itself.
    descriptors.executable = "/bin/ls";
    // /proc/self is ls itself here, so a leaked keptFD would appear as one more number in the
    // listing.
    descriptors.arguments = {"/proc/self/fd"};
    const auto listing = ChildProcess::run(descriptors);
    ::unsetenv("VELLICOR_CHILD_INHERITED");
    for (const int fd : {firstFD, secondFD, keptFD}) {
        ::close(fd);
    }
    EXPECT_EQ(contents.standardOutput, "twoone");
    EXPECT_EQ(listing.standardOutput, "0\n1\n2\n3\n4\n5\n");
}

TEST_F(ChildProcessTest, LargeOutputOnBothStreamsDoesNotBlockAndIsCappedAsAsked) {
    // Far more than a pipe holds, on both streams at once.
    const std::string body = "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; echo done >&2";
    auto run = options(script("flood", body));
    const auto whole = ChildProcess::run(run);
    EXPECT_EQ(whole.exitStatus, 0);
    EXPECT_EQ(whole.standardOutput.size(), 3'000'000u);
    // The 2,000,000 zero bytes and the five of "done" with its newline.
    EXPECT_EQ(whole.standardError.size(), 2'000'005u);

    // The limit holds for each stream separately. The program still exits with 0, so output beyond
    // the limit has to be read and dropped; left in the pipe, it would block the program.
    run.maximumOutputBytes = 1000;
    const auto capped = ChildProcess::run(run);
    EXPECT_EQ(capped.exitStatus, 0);
    EXPECT_EQ(capped.standardOutput.size(), 1000u);
    EXPECT_EQ(capped.standardError.size(), 1000u);
}

TEST_F(ChildProcessTest, StandardInputIsWrittenWhileBothOutputsAreDrained) {
    // Far more than a pipe or socket holds, echoed on both streams as it is
    // read: writing all input before reading output would block forever.
    std::string input(3'000'000, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The pattern repeats every 251 bytes. As 251 is prime, a lost or doubled block of a
        // power-of-two size shifts the pattern and is noticed.
        input[i] = static_cast<char>((i * 7919) % 251);
    }
    auto run = options(script("echo-both", "tee /dev/stderr"));
    run.standardInput = input;
    const auto result = ChildProcess::run(run);
    EXPECT_EQ(result.exitStatus, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(result.standardOutput == input);
    EXPECT_TRUE(result.standardError == input);
}

TEST_F(ChildProcessTest, AProgramMayLeaveItsInputUnread) {
    const struct {
        const char* name;
        std::string body;
        int exitStatus;
        std::string standardOutput;
    } cases[] = {
        {"reads a little, then ends", "head -c 5; echo", 0, "01234\n"},
        {"never reads", "exit 7", 7, ""},
        {"closes its input first", "exec 0<&-; echo closed", 0, "closed\n"},
    };
    // Two million bytes do not fit into a pipe, so much of the input is still unwritten when these
    // programs end or close it.
    std::string input;
    for (int i = 0; i < 2'000'000; ++i) {
        // The digits run 0 to 9 over and over, which makes the first five bytes "01234".
        input += static_cast<char>('0' + i % 10);
    }
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto run = options(script("reader", row.body));
        run.standardInput = input;
        // The caller is not hurt by the unread rest (no SIGPIPE) and gets the result.
        const auto result = ChildProcess::run(run);
        EXPECT_EQ(result.exitStatus, row.exitStatus);
        EXPECT_EQ(result.standardOutput, row.standardOutput);
        std::filesystem::remove(sandbox() / "reader");
    }
}

TEST_F(ChildProcessTest, WithoutInputTheProgramReadsTheEndAtOnce) {
    // No input is set. cat returns only at the end of its input, so an input left open would keep
    // the script from reaching "end".
    const auto result = ChildProcess::run(options(script("cat", "cat; echo end")));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "end\n");
}

TEST_F(ChildProcessTest, InputToAProgramThatHangsUnreadIsAbandonedAtTheTimeout) {
    auto run = options(script("sleeper", "echo started; sleep 1000"));
    // More than the pipe takes while nobody reads, so input is still waiting to be written when
    // the time is up. The timeout must therefore also count during writing, and output received
    // before it is kept.
    run.standardInput = std::string(5'000'000, 'x');
    run.timeout = std::chrono::milliseconds(200);
    const auto result = ChildProcess::run(run);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.standardOutput, "started\n");
}

TEST_F(ChildProcessTest, ASignalThatEndsTheProgramIsReported) {
    // $$ is the shell's own process number, so the started program itself is what SIGKILL ends.
    const auto result = ChildProcess::run(options(script("killed", "echo before; kill -9 $$")));
    EXPECT_FALSE(result.exitStatus);
    EXPECT_EQ(result.terminatingSignal, SIGKILL);
    EXPECT_EQ(result.standardOutput, "before\n");
}

TEST_F(ChildProcessTest, ProgramsThatCannotStartAreLaunchErrors) {
    // Written without the execute permission that script() would add.
    const auto notExecutable = writeFile("plain.txt", "not a program");
    const struct {
        const char* name;
        std::filesystem::path executable;
        // The start of the message shown to the user; the program's path and a Chinese full stop
        // complete it, and the whole text is compared.
        const char* expected;
    } cases[] = {
        {"missing", sandbox() / "missing", "找不到程序 "},
        {"not executable", notExecutable, "没有权限运行 "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            (void)ChildProcess::run(options(row.executable));
            // Reached only if run returns normally. An exception of another type passes the catch
            // below and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const ChildProcess::LaunchError& error) {
            EXPECT_EQ(std::string(error.what()), row.expected + row.executable.string() + "。");
        }
    }
}

TEST_F(ChildProcessTest, TimeoutStopsTheProgramAndWhatItStarted) {
    // The tool starts a child of its own that holds the pipes open too.
    auto run = options(script("hang", "echo started; sleep 1000 & sleep 1000"));
    // If only the shell were stopped, the sleep in the background would still hold the pipes open,
    // and reading to their end could take 1000 seconds.
    run.timeout = std::chrono::milliseconds(200);
    const auto result = ChildProcess::run(run);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    // SIGTERM is enough for this program, so the stronger signal of the next test must not be what
    // ended it.
    EXPECT_EQ(result.terminatingSignal, SIGTERM);
    EXPECT_EQ(result.standardOutput, "started\n");
}

TEST_F(ChildProcessTest, AProgramThatIgnoresSIGTERMIsKilledAfterTheGrace) {
    // The empty trap makes the shell ignore SIGTERM, and the loop uses only built-in commands, so
    // the shell itself stays busy.
    auto run = options(script("stubborn", "trap '' TERM; echo ready; while :; do :; done"));
    run.timeout = std::chrono::milliseconds(200);
    // SIGTERM comes after 200 ms and SIGKILL about 100 ms later. The first interval also has to
    // leave the shell time to set its trap.
    run.terminationGrace = std::chrono::milliseconds(100);
    const auto result = ChildProcess::run(run);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.terminatingSignal, SIGKILL);
}

TEST_F(ChildProcessTest, StopRequestEndsTheRunWithCancellation) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW((void)ChildProcess::run(options(script("never", "touch ran")), stop.get_token()),
                 CancellationError);
    EXPECT_FALSE(std::filesystem::exists(sandbox() / "ran"));

    // A stop while the program runs: it is stopped and reaped, then the run ends.
    std::stop_source running;
    // Lets the stopper leave its loop if the program ends without making the file; otherwise
    // joining the thread at the end of the test would hang. It is declared before the thread, so
    // it outlives it.
    std::atomic<bool> finished = false;
    const auto started = sandbox() / "started";
    std::jthread stopper([&] {
        // Waits for the program through the file it makes, then stops it.
        while (!std::filesystem::exists(started) && !finished) {
            std::this_thread::yield();
        }
        running.request_stop();
    });
    // The full path makes the file appear where the stopper looks, whatever folder the program
    // runs in.
    auto waits = options(script("waits", "touch '" + started.string() + "'; sleep 1000"));
    // Reaching this limit gives a result with timedOut set rather than an exception, so a lost
    // stop fails the expectation below instead of waiting on the sleep.
    waits.timeout = std::chrono::seconds(60); // only if the stop never came
    EXPECT_THROW((void)ChildProcess::run(waits, running.get_token()), CancellationError);
    finished = true;
}

} // namespace child_process_test
} // namespace vellicor
