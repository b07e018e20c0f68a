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
class ReportReadingView final : public QWidget {
    Q_OBJECT

public:
    // The scheme the reports are served under.
    static constexpr const char* scheme = "vellicor-report";

    // Registers the report scheme and sets what the web engine needs of the
    // application; call once before the QApplication is made.
    static void prepareApplication();
    // Starts the web engine itself (its process-wide context, the costly
    // part of a first reader: a few hundred milliseconds on the GUI thread)
    // so that opening a report later does not freeze the window. Call once
    // the application exists and before its window is shown; keep the
    // result until the application ends (a private profile that stores
    // nothing and serves no page).
    static std::unique_ptr<QObject> startEngine();
    // The report page with the compact reading stylesheet put before every
    // "</head>"; a page without that tag is returned unchanged.
    static std::string styledHTML(const std::string& html);

    explicit ReportReadingView(QWidget* parent = nullptr);
    ~ReportReadingView() override;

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
