#include "Views/History/HistoryPage.h"
#include "Views/History/HistoryPresenter.h"
#include "Views/History/ReportReaderCard.h"

#include "State/ReportHistory.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"

#include "HistoryTestState.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace vellicor;
using vellicor::test::HistoryTestState;

namespace {

// The history page over a real state without a workflow (its load on
// showing reads nothing); links reach the fake desktop.
class ReportReaderTest : public test::AppModelTest {
protected:
    ReportReaderTest()
        : m_model(makeModel()) {}

    HistoryPage::Actions actions() { return {m_model->reportHistory(), *m_desktop}; }
    QStringList openedLinks() const {
        QStringList links;
        for (const auto& url : m_desktop->openedURLs) {
            links << url.toString();
        }
        return links;
    }

    std::unique_ptr<AppModel> m_model;
};

// A report that tries everything a reading surface must not do.
constexpr char hostileReport[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<meta http-equiv="refresh" content="0; url=https://refresh.invalid/">
<title>日报</title></head><body>
<script>document.body.setAttribute('data-ran', 'yes'); location.href = 'https://script.invalid/';</script>
<p style="margin:0;height:40px">正文</p>
<a id="paper" target="_blank" href="https://example.org/paper" style="display:block;height:40px">论文</a>
<a id="mail" href="mailto:someone@example.org" style="display:block;height:40px">邮件</a>
<form method="post" action="https://form.invalid/post"><input name="a" value="b">
<button id="send" type="submit" style="height:40px">发送</button></form>
<img src="https://tracker.invalid/pixel.png">
</body></html>)";

// Runs a query in the isolated world (scripts of the page itself are off).
QVariant readerQuery(QWebEnginePage* page, const QString& script) {
    std::optional<QVariant> answer;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [&answer](const QVariant& value) { answer = value; });
    for (int turn = 0; turn < 500 && !answer; ++turn) {
        QTest::qWait(10);
    }
    return answer.value_or(QVariant());
}

QPoint readerCentreOf(QWebEnginePage* page, const char* id) {
    const auto text =
        readerQuery(page, QStringLiteral("(function(){const r=document.getElementById('%1')"
                                         ".getBoundingClientRect();return JSON.stringify({x:r.left+r.width/2,"
                                         "y:r.top+r.height/2});})()")
                              .arg(QLatin1String(id)))
            .toString();
    const auto object = QJsonDocument::fromJson(text.toUtf8()).object();
    return {static_cast<int>(object.value(QStringLiteral("x")).toDouble()),
            static_cast<int>(object.value(QStringLiteral("y")).toDouble())};
}

void readerClick(QWebEngineView* view, QPoint at) {
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(target, at);
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
}

} // namespace

TEST_F(ReportReaderTest, AHostileReportRunsNothingNavigatesNowhereAndHandsOutOnlyItsWebLink) {
    HistoryPage page(actions());
    page.resize(1200, 800);
    page.show();
    HistoryTestState drawn;
    DailyReport report;
    report.id = 1;
    report.title = "日报";
    report.html = hostileReport;
    drawn.open(report);
    page.apply(drawn.present());
    auto* reader = page.reader();
    ASSERT_NE(reader, nullptr);
    QSignalSpy loaded(reader, &ReportReaderCard::pageLoaded);
    ASSERT_TRUE(loaded.wait(20'000));
    EXPECT_TRUE(loaded.front().front().toBool());
    auto* webPage = reader->webView()->page();
    const auto reportURL = webPage->url();
    EXPECT_EQ(reportURL.scheme(), QLatin1String(ReportReaderCard::scheme));

    // The page is there, its script never ran, the reading stylesheet was put in.
    EXPECT_EQ(readerQuery(webPage, QStringLiteral("document.getElementById('paper').textContent")).toString(),
              QStringLiteral("论文"));
    EXPECT_TRUE(readerQuery(webPage, QStringLiteral("document.body.getAttribute('data-ran')")).isNull());
    EXPECT_EQ(readerQuery(webPage, QStringLiteral("document.querySelectorAll('style').length")).toInt(), 1);

    // A new-window link goes to the browser; mail and the form go nowhere.
    readerClick(reader->webView(), readerCentreOf(webPage, "paper"));
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->openedURLs.size(), std::size_t{1}, 10'000);
    EXPECT_EQ(openedLinks().front(), QStringLiteral("https://example.org/paper"));
    readerClick(reader->webView(), readerCentreOf(webPage, "mail"));
    readerClick(reader->webView(), readerCentreOf(webPage, "send"));
    // The queries below go through the same page, after the clicks.
    EXPECT_TRUE(readerQuery(webPage, QStringLiteral("document.body.getAttribute('data-ran')")).isNull());
    EXPECT_EQ(webPage->url(), reportURL);
    EXPECT_EQ(openedLinks(), QStringList{QStringLiteral("https://example.org/paper")});
    EXPECT_EQ(reader->loadCount(), 1);
    EXPECT_EQ(loaded.size(), 1);

    // The same page again (a state update, or another report with the same
    // page) does not reload; a different page loads once.
    page.apply(drawn.present());
    report.id = 2;
    report.title = "另一份日报";
    drawn.open(report);
    page.apply(drawn.present());
    EXPECT_EQ(reader->loadCount(), 1);
    report.html = "<html><head></head><body><p id=\"second\">第二份</p></body></html>";
    drawn.open(report);
    page.apply(drawn.present());
    page.apply(drawn.present());
    EXPECT_EQ(reader->loadCount(), 2);
    // A late answer to a cancelled navigation of the first page may also
    // report a load; the second page is there once its text can be read.
    QTRY_COMPARE_WITH_TIMEOUT(
        readerQuery(webPage, QStringLiteral("document.getElementById('second')?.textContent ?? ''"))
            .toString(),
        QStringLiteral("第二份"), 20'000);
    EXPECT_EQ(reader->loadCount(), 2);
    EXPECT_EQ(page.reader(), reader);
}

TEST_F(ReportReaderTest, StartedByRootTheEngineRunsWithoutChromiumsRefusedSandboxInsteadOfEndingTheProgram) {
    struct Row {
        const char* name;
        ReportReaderCard::EngineHost host;
        bool disabledByEnvironment;
        bool sandbox;
        // What the log's line says of why, when there is one.
        std::optional<std::string> notice;
    };
    const std::string lead = "报告阅读器的网页引擎将不使用 Chromium 沙箱运行：";
    const std::array rows{
        Row{"root, where Chromium refuses its sandbox",
            {true, true, ""},
            false,
            false,
            lead + "以 root 身份运行时 Chromium 拒绝使用沙箱。"},
        Row{"root without user namespaces",
            {true, false, ""},
            false,
            false,
            lead + "以 root 身份运行时 Chromium 拒绝使用沙箱。"},
        Row{"a user with user namespaces", {false, true, ""}, false, true, std::nullopt},
        // The engine used to go without its sandbox here and say nothing.
        Row{"a user in a container without them",
            {false, false, "unshare: Operation not permitted"},
            false,
            false,
            lead + "本用户无法创建用户命名空间（unshare: Operation not permitted），系统或容器限制了它。"},
        Row{"a user whose probe could not tell why",
            {false, false, ""},
            false,
            false,
            lead + "本用户无法创建用户命名空间（原因不明），系统或容器限制了它。"},
        Row{"a user who switched the sandbox off",
            {false, true, ""},
            true,
            true,
            lead + "环境变量 QTWEBENGINE_DISABLE_SANDBOX 已设置。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReportReaderCard::sandboxUsable(row.host), row.sandbox);
        EXPECT_EQ(ReportReaderCard::withoutSandboxNotice(row.host, row.disabledByEnvironment), row.notice);
    }

    // This process decided for itself before its application was made
    // (nothing in the test session decides for it): run as root, as CI
    // does, it went without the sandbox, and a report still loads.
    const auto host = ReportReaderCard::probeEngineHost();
    EXPECT_EQ(host.runsAsRoot, geteuid() == 0);
    EXPECT_EQ(host.userNamespaceRefusal.empty(), host.runsAsRoot || host.userNamespaces);
    if (host.runsAsRoot) {
        EXPECT_TRUE(ReportReaderCard::runsWithoutSandbox());
    }
    if (ReportReaderCard::runsWithoutSandbox()) {
        EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-zygote"))
            << "no zygote processes kept for sandboxed renderers that never come";
    }
    HistoryPage page(actions());
    page.resize(900, 600);
    page.show();
    HistoryTestState drawn;
    DailyReport report;
    report.id = 1;
    report.title = "日报";
    report.html = "<html><head></head><body><p>正文</p></body></html>";
    drawn.open(report);
    page.apply(drawn.present());
    ASSERT_NE(page.reader(), nullptr);
    QSignalSpy loaded(page.reader(), &ReportReaderCard::pageLoaded);
    ASSERT_TRUE(loaded.wait(20'000));
    EXPECT_TRUE(loaded.front().front().toBool());
}

TEST_F(ReportReaderTest, TheEngineStartsWithTheHistoryPageAndTheReaderIsLetGoWhileTheWindowIsInTheTray) {
    ReportReaderCard::releaseEngine();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new HistoryPage(actions());
    layout->addWidget(page);
    window.resize(900, 600);
    EXPECT_FALSE(ReportReaderCard::engineStarted()) << "nothing of the engine before the page is shown";
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(ReportReaderCard::engineStarted(), 20'000);

    HistoryTestState drawn;
    DailyReport report;
    report.id = 1;
    report.title = "日报";
    report.html = "<html><head></head><body><p>正文</p></body></html>";
    drawn.open(report);
    page->apply(drawn.present());
    const QPointer<ReportReaderCard> first = page->reader();
    ASSERT_FALSE(first.isNull());

    // Closed to the tray: the reader and the engine's kept profile go.
    window.hide();
    EXPECT_EQ(page->reader(), nullptr);
    EXPECT_FALSE(ReportReaderCard::engineStarted());
    QTRY_VERIFY(first.isNull());

    // Back from the tray: the same report is read again.
    window.show();
    QTRY_VERIFY(page->reader() != nullptr);
    auto* again = page->reader();
    EXPECT_EQ(again->loadCount(), 1);
    QSignalSpy loaded(again, &ReportReaderCard::pageLoaded);
    ASSERT_TRUE(loaded.wait(20'000));
    QTRY_VERIFY_WITH_TIMEOUT(ReportReaderCard::engineStarted(), 20'000);

    // A page left for another (taken out of a window that stays) keeps
    // its reader until it is deleted.
    page->hide();
    EXPECT_EQ(page->reader(), again);
}
