// The pages' tests run in one QApplication on the offscreen platform.
#include "Views/History/ReportReaderCard.h"

#include "Shell/WorkspaceApplicationRules.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

namespace {

QtMessageHandler defaultViewsMessageHandler = nullptr;

// The offscreen platform warns on every top-level widget shown that it
// cannot pass size hints to a window manager; that says nothing here.
void quietViewsOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support propagateSizeHints"))) {
        return;
    }
    defaultViewsMessageHandler(type, context, message);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own library frees some objects through a base of another
// size and keeps caches (its own and fontconfig's) until exit; neither is
// ours to find here.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
    // Widget tests never open a window on a display, wherever they run.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    defaultViewsMessageHandler = qInstallMessageHandler(quietViewsOffscreenNotices);
    vellicor::ReportReaderCard::prepareApplication();
    QApplication application(argc, argv);
    // As in the program: choosers take the wheel only when focused, sheets fit the screen.
    vellicor::WorkspaceApplicationRules::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
