#include "Views/History/ReportReaderCard.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QQuickWindow>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace vellicor {

namespace {

// Fits the printable report to the narrow reading pane.
constexpr char readerStylesheet[] =
    "<style>\n"
    "  .page { width: 100%; padding: 24px; }\n"
    "  .masthead { grid-template-columns: 56px minmax(0, 1fr); gap: 16px; "
    "margin-bottom: 28px; padding-bottom: 20px; }\n"
    "  .brand-lockup, .brand-mark { width: 56px; max-width: 56px; }\n"
    "  .report-title { font-size: 22px; }\n"
    "  .report-subtitle { font-size: 12px; margin: 6px 0; }\n"
    "  .paper-card, .masthead-copy { min-width: 0; overflow-wrap: anywhere; }\n"
    "  img { max-width: 100%; }\n"
    "</style></head>";

bool readerIsWebAddress(const QUrl& url) {
    const auto scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Only the report itself and the data it embeds are fetched: a report is
// outside text, and a remote image or style would tell a server when it
// was read.
class ReportRequestGuard final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const auto scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(ReportReaderCard::scheme) && scheme != QLatin1String("data")) {
            info.block(true);
        }
    }
};

// Stands in for a window a link asked for: it hands a clicked web address
// out and then goes away without showing anything.
class ReportWindowCatcher final : public QWebEnginePage {
public:
    ReportWindowCatcher(QWebEngineProfile* profile, ReportReaderCard* reader)
        : QWebEnginePage(profile, reader)
        , m_reader(reader) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        static_cast<void>(isMainFrame);
        if (type == NavigationTypeLinkClicked && readerIsWebAddress(url) && m_reader) {
            emit m_reader->webLinkActivated(url);
        }
        deleteLater();
        return false;
    }

private:
    QPointer<ReportReaderCard> m_reader;
};

} // namespace

// Serves the one page the reader shows now; every other address fails.
class ReportSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setPage(QUrl url, QByteArray html) {
        m_url = std::move(url);
        m_html = std::move(html);
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        if (job->requestUrl() != m_url || job->requestMethod() != QByteArrayLiteral("GET")) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(m_html);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }

private:
    QUrl m_url;
    QByteArray m_html;
};

// Lets through only the load the reader asked for.
class ReportReaderPage final : public QWebEnginePage {
public:
    ReportReaderPage(QWebEngineProfile* profile, ReportReaderCard* reader)
        : QWebEnginePage(profile, reader)
        , m_reader(reader) {}

    void expect(const QUrl& url) { m_expected = url; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && m_expected && url == *m_expected && type == NavigationTypeTyped) {
            m_expected.reset();
            return true;
        }
        if (type == NavigationTypeLinkClicked && readerIsWebAddress(url) && m_reader) {
            emit m_reader->webLinkActivated(url);
        }
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType type) override {
        static_cast<void>(type);
        return new ReportWindowCatcher(profile(), m_reader);
    }

private:
    QPointer<ReportReaderCard> m_reader;
    std::optional<QUrl> m_expected;
};

namespace {

bool readerEngineWithoutSandbox = false;
// The profile `startEngine` keeps; deleted before the engine's context goes
// at the program's end (post routines run last-added first, and the
// context's own was added when the first profile was made).
QPointer<QWebEngineProfile> readerWarmProfile;
bool readerWarmProfileRoutineAdded = false;

void deleteReaderWarmProfile() {
    delete readerWarmProfile.data();
}

// Whether a child process can make the namespaces Chromium's sandbox puts
// its processes in: nothing when it can, else the system's reason. Asked in
// a child of its own: unshare() changes the caller, and refuses a process
// that has started threads.
std::optional<std::string> readerChildUserNamespaceRefusal() {
    const pid_t child = fork();
    if (child < 0) {
        return std::string("fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        // The exit code carries errno (all of them fit a byte).
        _exit(unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0
                  ? 0
                  : (errno > 0 && errno < 256 ? errno : 255));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return std::nullopt;
    }
    if (WIFEXITED(status)) {
        return std::string("unshare: ") + std::strerror(WEXITSTATUS(status));
    }
    return std::string("unshare: the probe ended by signal ") + std::to_string(WTERMSIG(status));
}

} // namespace

ReportReaderCard::EngineHost ReportReaderCard::probeEngineHost() {
    EngineHost host;
    host.runsAsRoot = geteuid() == 0;
    // Root gets no sandbox whatever the kernel allows; no child is needed.
    if (host.runsAsRoot) {
        host.userNamespaces = false;
    } else if (auto refusal = readerChildUserNamespaceRefusal()) {
        host.userNamespaces = false;
        host.userNamespaceRefusal = std::move(*refusal);
    }
    return host;
}

bool ReportReaderCard::sandboxUsable(const EngineHost& host) {
    return !host.runsAsRoot && host.userNamespaces;
}

std::optional<std::string> ReportReaderCard::withoutSandboxNotice(const EngineHost& host,
                                                                  bool disabledByEnvironment) {
    constexpr std::string_view lead = "报告阅读器的网页引擎将不使用 Chromium 沙箱运行：";
    if (host.runsAsRoot) {
        return std::string(lead) + "以 root 身份运行时 Chromium 拒绝使用沙箱。";
    }
    if (!host.userNamespaces) {
        return std::string(lead) + "本用户无法创建用户命名空间（" +
               (host.userNamespaceRefusal.empty() ? std::string("原因不明") : host.userNamespaceRefusal) +
               "），系统或容器限制了它。";
    }
    if (disabledByEnvironment) {
        return std::string(lead) + "环境变量 QTWEBENGINE_DISABLE_SANDBOX 已设置。";
    }
    return std::nullopt;
}

void ReportReaderCard::prepareApplication() {
    if (QCoreApplication::instance() == nullptr) {
        prepareApplication(probeEngineHost());
    }
}

void ReportReaderCard::prepareApplication(const EngineHost& host) {
    if (QCoreApplication::instance() == nullptr) {
        // Chromium ends the whole program when it cannot have its sandbox
        // (as root it refuses to start at all); the program decides here
        // instead, before the engine reads its settings.
        const bool disabledByEnvironment = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
        if (!sandboxUsable(host)) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
        readerEngineWithoutSandbox = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
        // Said once in the log, so whoever wonders why the renderer runs
        // unconfined finds the reason.
        if (const auto notice = withoutSandboxNotice(host, disabledByEnvironment)) {
            qWarning().noquote() << QString::fromStdString(*notice);
        }
        if (readerEngineWithoutSandbox) {
            // Without the sandbox the zygotes (two processes kept from the
            // engine's start to the program's end, whose only use is to
            // hand sandboxed renderers out) serve nothing: the renderer is
            // started directly, and the engine starts in half the time.
            QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
            if (!flags.contains("--no-zygote")) {
                flags.append(flags.isEmpty() ? "--no-zygote" : " --no-zygote");
                qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
            }
        }
        // The web engine's library makes an OpenGL context as the
        // application starts, and on X that loads the system's OpenGL
        // driver (Mesa's software one alone maps 50 MB of LLVM), kept all
        // day in the tray although nothing here draws with OpenGL: the
        // widgets are drawn by the CPU and so is the reader's page (below),
        // and the engine then runs without a GPU. X windows are therefore
        // made without OpenGL, unless the user chose otherwise.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        }
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // The reader composes its page in software: a still report page
        // needs no GPU, and a window holding an OpenGL-composed view
        // flushes every repaint through OpenGL, which on a desktop without
        // a graphics driver (a virtual machine, a remote session) is
        // emulated on the CPU and freezes the window for a tenth of a second
        // and more per repaint.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QWebEngineUrlScheme reportScheme(scheme);
        reportScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        reportScheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::NoAccessAllowed);
        QWebEngineUrlScheme::registerScheme(reportScheme);
    }
}

bool ReportReaderCard::runsWithoutSandbox() {
    return readerEngineWithoutSandbox;
}

void ReportReaderCard::startEngine() {
    if (readerWarmProfile) {
        return;
    }
    auto* profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    readerWarmProfile = profile;
    if (!readerWarmProfileRoutineAdded) {
        readerWarmProfileRoutineAdded = true;
        qAddPostRoutine(deleteReaderWarmProfile);
    }
}

void ReportReaderCard::releaseEngine() {
    delete readerWarmProfile.data();
}

bool ReportReaderCard::engineStarted() {
    return !readerWarmProfile.isNull();
}

std::string ReportReaderCard::styledHTML(const std::string& html) {
    static constexpr std::string_view headEnd = "</head>";
    std::string styled;
    styled.reserve(html.size() + 512);
    std::size_t from = 0;
    for (auto at = html.find(headEnd); at != std::string::npos; at = html.find(headEnd, from)) {
        styled.append(html, from, at - from);
        styled.append(readerStylesheet);
        from = at + headEnd.size();
    }
    styled.append(html, from, std::string::npos);
    return styled;
}

ReportReaderCard::ReportReaderCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reportReadingView"));
    // A private profile: nothing is stored on disk, and no other web view's
    // settings or handlers reach the reports.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setUrlRequestInterceptor(new ReportRequestGuard(m_profile));
    m_handler = new ReportSchemeHandler(m_profile);
    m_profile->installUrlSchemeHandler(scheme, m_handler);
    auto* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);

    m_page = new ReportReaderPage(m_profile, this);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("reportWebView"));
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // A refused navigation also ends in a finished (failed) load; only the
    // end of the reader's own load is announced.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_loading) {
            m_loading = false;
            emit pageLoaded(ok);
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

ReportReaderCard::~ReportReaderCard() {
    // The page must go before its profile.
    delete m_view;
    m_view = nullptr;
    delete m_page;
    m_page = nullptr;
    // So are the stand-ins of windows a link asked for.
    qDeleteAll(findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
}

void ReportReaderCard::setHTML(const std::string& html) {
    if (m_lastHTML && *m_lastHTML == html) {
        return;
    }
    m_lastHTML = html;
    ++m_loadCount;
    // A new address per load, so nothing cached stands in for the new page.
    const QUrl url(QStringLiteral("%1://report/%2").arg(QLatin1String(scheme)).arg(m_loadCount));
    const auto styled = styledHTML(html);
    m_handler->setPage(url, QByteArray(styled.data(), static_cast<qsizetype>(styled.size())));
    m_page->expect(url);
    m_loading = true;
    m_page->load(url);
}

} // namespace vellicor
