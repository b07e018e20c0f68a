// The pages' tests run in one QApplication on the offscreen platform.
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

int main(int argc, char** argv) {
    // Widget tests never open a window on a display, wherever they run.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    defaultViewsMessageHandler = qInstallMessageHandler(quietViewsOffscreenNotices);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
