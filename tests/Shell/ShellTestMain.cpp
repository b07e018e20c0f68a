// The shell's tests run in one QApplication on the offscreen platform. The
// binary doubles as the "second copy" of the single-instance tests: run
// with --single-instance-probe it claims the guard and reports the result
// (see SingleInstanceProbe.h).
#include "SingleInstanceProbe.h"

#include <string_view>

#include "Shell/WorkspaceApplicationRules.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

namespace {

QtMessageHandler defaultQtMessageHandler = nullptr;

// The offscreen platform warns on every top-level widget shown that it
// cannot pass size hints to a window manager; that says nothing here.
void quietOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support propagateSizeHints"))) {
        return;
    }
    defaultQtMessageHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    // Widget tests never open a window on a display, wherever they run.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc >= 2 && std::string_view(argv[1]) == vellicor::test::singleInstanceProbeArgument) {
        return vellicor::test::runSingleInstanceProbe(argc, argv);
    }
    defaultQtMessageHandler = qInstallMessageHandler(quietOffscreenNotices);
    QApplication application(argc, argv);
    // As in the program: choosers take the wheel only when focused, sheets fit the screen.
    vellicor::WorkspaceApplicationRules::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
