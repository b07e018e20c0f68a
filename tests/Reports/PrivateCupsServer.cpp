/*
 * Runs a throwaway print scheduler for tests and watches for the files it prints. The constructor
 * lays out folders below the temporary root, writes the configuration and a printer description
 * there, starts cupsd and reads back its process id; a start that fails is kept as text for the
 * caller. Queues are then added through lpadmin, which reaches the scheduler by the port chosen
 * during construction. A FileWatch stands apart from the server and has to exist before the job is
 * sent, because inotify reports only what happens after the watch is in place. Destruction ends
 * the process by its stored id.
 */
#include "PrivateCupsServer.h"

#include "Platform/ChildProcess.h"

#include <fstream>
#include <sstream>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vellicor::test {
namespace private_cups_detail {

// A port nobody listens on right now.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // sin_port is still zero from the value initialisation, so the kernel picks a free port and
    // getsockname reads back which one it chose.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    // The socket is closed by now, so cupsd can bind the same port. The result stays 0 when bind
    // or getsockname failed.
    return port;
}

// The temporary stream is flushed and closed at the end of the statement, so a process started
// afterwards reads the whole text.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty text, which is how the constructor notices a missing
// process id.
std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A PostScript printer description whose filter chain turns a PDF into a PDF
// (cups-filters' pdftopdf applies copies, sides and media), so the job's
// file holds what a printer would print.
constexpr const char* filePrinterDescription = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "VELLTEST.PPD"
*Manufacturer: "Test"
*Product: "(Print To File)"
*ModelName: "Print To File"
*ShortNickName: "Print To File"
*NickName: "Print To File"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/US Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: ""
*Duplex DuplexNoTumble/Long Edge: ""
*Duplex DuplexTumble/Short Edge: ""
*CloseUI: *Duplex
)ppd";

} // namespace private_cups_detail

PrivateCupsServer::PrivateCupsServer() {
    using namespace private_cups_detail;
    const auto& root = m_root.path();
    for (const char* folder : {"spool", "state", "cache", "log", "out"}) {
        std::filesystem::create_directories(root / folder);
    }
    // The scheduler drops to "lp" for filters when it runs as root; they
    // must reach the spool and the output folder.
    std::filesystem::permissions(root, std::filesystem::perms::all);
    // Opening up the root does not extend to its subfolders, and create_directories is subject to
    // the umask, so the output folder gets its own call.
    std::filesystem::permissions(root / "out", std::filesystem::perms::all);
    m_port = freeLoopbackPort();
    const std::string r = root.string();
    writeText(root / "cupsd.conf",
              "Listen 127.0.0.1:" + std::to_string(m_port) +
                  "\n"
                  "LogLevel warn\n"
                  "WebInterface No\n"
                  "Browsing No\n"
                  "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                  "<Location /admin>\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                  "</Policy>\n");
    // Spool, state, cache and logs are all pointed below the temporary root. FileDevice Yes allows
    // queues with a file: address, which addFileQueue depends on.
    std::string files = "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nStateDir " + r +
                        "/state\nCacheDir " + r + "/cache\nTempDir " + r + "/spool\nErrorLog " + r +
                        "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                        "/log/page_log\nFileDevice Yes\n";
    // Only a scheduler running as root can switch accounts, so an ordinary user's run leaves these
    // directives out.
    if (::geteuid() == 0) {
        files += "User lp\nGroup lp\nSystemGroup root\n";
    }
    writeText(root / "cups-files.conf", files);
    writeText(root / "file-printer.ppd", filePrinterDescription);

    // Started without -f, cupsd returns once the scheduler is ready and
    // leaves its process id in the state folder.
    ChildProcess::Options start;
    start.executable = "/usr/sbin/cupsd";
    start.arguments = {"-c", r + "/cupsd.conf", "-s", r + "/cups-files.conf"};
    start.timeout = std::chrono::seconds(30);
    try {
        const auto result = ChildProcess::run(start);
        if (!result.succeeded()) {
            // The log is added because a scheduler that gives up may have written its reason there
            // and not to standard error.
            m_failure = "cupsd did not start: " + result.standardError + readText(root / "log/error_log");
            return;
        }
    } catch (const std::exception& error) {
        m_failure = std::string("cupsd cannot run here: ") + error.what();
        return;
    }
    const std::string pid = readText(root / "state/cupsd.pid");
    if (pid.empty()) {
        m_failure = "cupsd wrote no process id";
        return;
    }
    // stoi stops after the digits, so a trailing newline does no harm. This is the only place that
    // sets m_pid; after each earlier return stop() has nothing to do.
    m_pid = std::stoi(pid);
}

// The body runs before the members are destroyed, so the scheduler is told to end while its folder
// still exists.
PrivateCupsServer::~PrivateCupsServer() {
    stop();
}

// The process descriptor is opened before SIGTERM goes out, so it refers to the scheduler even if
// that exits at once.
void PrivateCupsServer::stop() {
    if (!m_pid) {
        return;
    }
    // Not our child (cupsd detached itself): wait for its end through a
    // process descriptor, then make sure.
    const int processFD = static_cast<int>(::syscall(SYS_pidfd_open, *m_pid, 0));
    ::kill(*m_pid, SIGTERM);
    // Without a descriptor there is nothing to wait on, and SIGTERM stays the only signal sent.
    if (processFD >= 0) {
        pollfd entry{processFD, POLLIN, 0};
        // The descriptor becomes readable when the process ends. A result of 0 means ten seconds
        // passed and -1 that poll failed; both lead to SIGKILL.
        if (::poll(&entry, 1, 10'000) <= 0) {
            ::kill(*m_pid, SIGKILL);
        }
        ::close(processFD);
    }
    m_pid.reset();
}

std::string PrivateCupsServer::serverAddress() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string PrivateCupsServer::addFileQueue(const std::string& name,
                                            const std::filesystem::path& outputFile) const {
    ChildProcess::Options add;
    add.executable = "/usr/sbin/lpadmin";
    add.arguments = {"-h",
                     serverAddress(),
                     "-p",
                     name,
                     "-E",
                     "-v",
                     "file://" + outputFile.string(),
                     "-P",
                     (root() / "file-printer.ppd").string()};
    add.timeout = std::chrono::seconds(30);
    try {
        const auto result = ChildProcess::run(add);
        return result.succeeded() ? "" : "lpadmin failed: " + result.standardError;
    } catch (const std::exception& error) {
        return std::string("lpadmin cannot run: ") + error.what();
    }
}

PrivateCupsServer::FileWatch::FileWatch(const std::filesystem::path& folder)
    : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (m_fd >= 0) {
        ::inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_WRITE);
    }
}

PrivateCupsServer::FileWatch::~FileWatch() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Returns false when the watch could not be set up or the limit runs out.
bool PrivateCupsServer::FileWatch::waitForClose(const std::string& fileName,
                                                std::chrono::milliseconds limit) {
    if (m_fd < 0) {
        return false;
    }
    // One fixed deadline covers the whole wait, so events for other files cannot prolong it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    alignas(inotify_event) char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{m_fd, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the deadline check, which decides
        // whether to go on.
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        // One read can deliver several events. A failed read gives -1, so this loop is skipped and
        // the wait continues.
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && fileName == event->name) {
                return true;
            }
            // len counts the name with its padding, so events differ in size: with a 16-byte
            // header and a len of 16 the next one starts 32 bytes on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace vellicor::test
