#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace vellicor {

class ReportReaderPage;
class ReportSchemeHandler;

// The reading surface of the history page: a stored report's HTML page in
// a web view that only shows it. Scripts and remote loads are off, the page
// is served from memory under its own scheme, and the only navigation let
// through is the reader's own load of the current page; a clicked http or
// https link (also one that asks for a new window) is handed out through
// `webLinkActivated` and everything else is dropped. Made only when a
// report is first opened. GUI thread only.
class ReportReaderCard final : public QWidget {
    Q_OBJECT

public:
    // The scheme the reports are served under.
    static constexpr const char* scheme = "vellicor-report";

    // What decides whether the web engine's processes can run in
    // Chromium's sandbox: Chromium refuses it to root, and without user
    // namespaces (some containers) it has none to use.
    struct EngineHost {
        bool runsAsRoot = false;
        bool userNamespaces = true;
        // Why a child could not make a user namespace (the system's words),
        // when it could not.
        std::string userNamespaceRefusal;
    };
    // This process's host: its effective user, and whether a child can
    // make a user namespace (tried in a short-lived child process).
    static EngineHost probeEngineHost();
    // Whether the engine runs in Chromium's sandbox on `host`. Where it
    // cannot, the engine runs without it (and without the zygote processes
    // that only serve sandboxed renderers) rather than not start (Chromium
    // would end the whole program): the reader's own limits still hold,
    // no script runs, nothing is loaded from outside, and the only page is
    // the report served from memory.
    static bool sandboxUsable(const EngineHost& host);
    // The line the program's log gets when the engine runs without
    // Chromium's sandbox, naming why (root, no user namespaces and the
    // system's reason, or the environment's QTWEBENGINE_DISABLE_SANDBOX);
    // nothing when the sandbox is used.
    static std::optional<std::string> withoutSandboxNotice(const EngineHost& host,
                                                           bool disabledByEnvironment);

    // Registers the report scheme, sets what the web engine needs of the
    // application and decides the sandbox for `host` (this process's when
    // not given). Call once before the QApplication is made.
    static void prepareApplication();
    static void prepareApplication(const EngineHost& host);
    // Whether the engine of this process runs without Chromium's sandbox.
    static bool runsWithoutSandbox();

    // Starts the web engine itself (its process-wide context, the costly
    // part of a first reader) without showing anything, so that the first
    // report opened soon after does not wait for it; the history page asks
    // for it once it is shown. Keeps a private profile that stores nothing
    // and serves no page until `releaseEngine`. Repeated calls do nothing.
    static void startEngine();
    // Lets go of what `startEngine` keeps (the program is closed to the
    // tray). The engine's context itself lives until the program ends.
    static void releaseEngine();
    static bool engineStarted();
    // The report page with the compact reading stylesheet put before every
    // "</head>"; a page without that tag is returned unchanged.
    static std::string styledHTML(const std::string& html);

    explicit ReportReaderCard(QWidget* parent = nullptr);
    ~ReportReaderCard() override;

    // Shows `html`, loading it only when it differs from the page shown
    // (so frequent state updates keep the scroll position and selection).
    void setHTML(const std::string& html);
    // How many times a page was loaded; tests and the benchmark read it.
    std::int64_t loadCount() const { return m_loadCount; }
    QWebEngineView* webView() const { return m_view; }

signals:
    // A web link the user clicked in the report.
    void webLinkActivated(const QUrl& url);
    // The page most recently asked for finished loading.
    void pageLoaded(bool ok);

private:
    QWebEngineProfile* m_profile = nullptr;
    ReportSchemeHandler* m_handler = nullptr;
    ReportReaderPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    std::optional<std::string> m_lastHTML;
    std::int64_t m_loadCount = 0;
    bool m_loading = false;
};

} // namespace vellicor
