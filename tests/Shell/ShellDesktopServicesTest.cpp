/*
 * Exercises the desktop services without opening a browser or file manager: the fixture passes in
 * a callback that records each URL, and the tests compare that record with what should have been
 * handed on. The dialogs are real Qt widgets, found among the application's top-level widgets by
 * object name and driven from code. The folder chooser is answered from a timer while the caller
 * waits, whereas the alert is inspected straight after the call that shows it.
 */
#include "Shell/ShellDesktopServices.h"

#include "StateSupport/AwaitTask.h"
#include "Support/TemporaryDirectory.h"

#include <optional>
#include <vector>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class ShellDesktopServicesTest : public test::SandboxTest {
protected:
    // The callback touches m_opened only when it is called. m_opened is declared later and so
    // constructed later, which means no URL may be opened while m_desktop is being constructed.
    ShellDesktopServices m_desktop{[this](const QUrl& url) { m_opened.push_back(url); }};
    std::vector<QUrl> m_opened;
};

// Gives null when nothing visible has the name, or when the first match is of another class.
// Hidden dialogs are passed over, so one left from an earlier row is not mistaken for the current
// one.
template <class Widget>
Widget* visibleTopLevel(const char* objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(objectName) && widget->isVisible()) {
            return qobject_cast<Widget*>(widget);
        }
    }
    return nullptr;
}

// QUrl lowercases the scheme while parsing, so the upper-case HTTPS address counts as https. A web
// scheme alone is not enough: the address without a host is refused.
TEST_F(ShellDesktopServicesTest, OnlyWebAddressesAndLocalFilesAreHandedOn) {
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://doi.org/10.1000/182", true}, {"http://example.org/report?id=3", true},
        {"HTTPS://EXAMPLE.ORG/", true},        {"file:///home/user/Vellicor%20Reports/2026-12-16.pdf", true},
        {"https:///no-host", false},           {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false}, {"ftp://example.org/file", false},
        {"smb://server/share", false},         {"data:text/html,<b>x</b>", false},
        {"relative/path.pdf", false},          {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        m_opened.clear();
        m_desktop.openURL(QUrl(QString::fromUtf8(c.address)));
        EXPECT_EQ(m_opened.size(), c.opened ? 1u : 0u);
    }
}

TEST_F(ShellDesktopServicesTest, RevealingOpensTheFolderThatHoldsTheItem) {
    const auto file = writeFile("Reports/日报.pdf", "%PDF");
    const QString reports = QString::fromStdString((sandbox() / "Reports").string());

    // A file opens its parent folder, while a folder opens itself, so the first two calls both
    // record Reports. The relative and the blank path record nothing.
    m_desktop.revealInFileManager(QString::fromStdString(file.string()));
    m_desktop.revealInFileManager(reports);
    m_desktop.revealInFileManager(QStringLiteral("relative/日报.pdf"));
    m_desktop.revealInFileManager(QStringLiteral("   "));

    EXPECT_EQ(m_opened, (std::vector<QUrl>{QUrl::fromLocalFile(reports), QUrl::fromLocalFile(reports)}));
}

TEST_F(ShellDesktopServicesTest, TheFolderChooserIsAwaitedAndACancelChoosesNothing) {
    const QString folder = QString::fromStdString(sandbox().string());
    struct Row {
        const char* name;
        bool accept;
        std::optional<QString> expected;
    };
    for (const auto& row : {Row{"chosen", true, folder}, Row{"cancelled", false, std::nullopt}}) {
        SCOPED_TRACE(row.name);
        // The timer is queued before the chooser exists and fires once awaitTask runs the event
        // loop. Set up after the wait, it would never get to answer the dialog.
        QTimer::singleShot(0, [&] {
            auto* chooser = visibleTopLevel<QFileDialog>("folderChooser");
            ASSERT_NE(chooser, nullptr) << "shown while the caller waits";
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("选择报告文件夹"));
            if (row.accept) {
                chooser->setDirectory(folder);
                chooser->selectFile(folder);
                // QFileDialog makes accept protected, but it is public in QDialog. The call is
                // virtual, so the file dialog's own version still runs.
                static_cast<QDialog*>(chooser)->accept();
            } else {
                chooser->reject();
            }
        });
        const auto chosen = test::awaitTask(m_desktop.chooseFolder(QStringLiteral("选择报告文件夹")));
        EXPECT_EQ(chosen, row.expected);
    }
}

TEST_F(ShellDesktopServicesTest, AnAlertIsShownAndTheCallerGoesOnAtOnce) {
    m_desktop.showAlert(QStringLiteral("无法打开报告"), QStringLiteral("文件已被移动或删除。"));

    auto* alert = visibleTopLevel<QMessageBox>("desktopAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("无法打开报告"));
    EXPECT_EQ(alert->text(), QStringLiteral("文件已被移动或删除。"));
    // The raw pointer would dangle once the alert is deleted; the QPointer turns null instead, and
    // the last check relies on that.
    const QPointer<QMessageBox> closed(alert);
    alert->close();
    // Closed, the alert deletes itself; nothing is left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
}

} // namespace
} // namespace vellicor
