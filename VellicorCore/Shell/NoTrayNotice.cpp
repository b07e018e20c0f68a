/*
 * Builds a sheet of three wrapped texts above two buttons and records which way the user chose.
 * Both buttons accept the dialog, so its result code cannot tell them apart; the caller reads
 * quitChosen() after the sheet has finished.
 */
#include "Shell/NoTrayNotice.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellicor {

namespace {

WorkspaceLabel* noticeLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                            const char* name, QWidget* parent) {
    auto* label = new WorkspaceLabel(text, font, ink, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Wrapping lets long texts grow downwards: at the minimum width of 420 the two margins of 24
    // leave 372 for a line.
    label->setWordWrap(true);
    return label;
}

} // namespace

NoTrayNotice::NoTrayNotice(const QString& displayName, QWidget* parent)
    : WorkspaceSheet(displayName + QStringLiteral(" 会继续运行"), parent) {
    setObjectName(QStringLiteral("noTrayNotice"));
    setMinimumWidth(420);
    setIdealWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    // The heading takes the window title as it stands now; a title set later would not reach this
    // label.
    layout->addWidget(noticeLabel(windowTitle(),
                                  WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                                  WorkspaceTheme::primary(), "noTrayTitle", this));
    layout->addWidget(noticeLabel(QStringLiteral("关闭窗口后，") + displayName +
                                      QStringLiteral(" 仍在运行，按计划抓取文献、生成日报。"),
                                  WorkspaceTheme::font(WorkspaceTextStyle::body), WorkspaceTheme::primary(),
                                  "noTrayText", this));
    layout->addWidget(
        noticeLabel(QStringLiteral("这个桌面没有系统托盘，所以窗口只会最小化。要结束程序，请点“退出 ") +
                        displayName + QStringLiteral("”。"),
                    WorkspaceTheme::font(WorkspaceTextStyle::callout), WorkspaceTheme::secondary(),
                    "noTrayDetail", this));

    auto* buttons = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes both buttons to the trailing
    // edge.
    buttons->addStretch(1);
    auto* quit =
        new WorkspaceButton(QStringLiteral("退出 ") + displayName, WorkspaceButtonKind::standard, this);
    quit->setObjectName(QStringLiteral("noTrayQuit"));
    auto* minimise = new WorkspaceButton(QStringLiteral("最小化"), WorkspaceButtonKind::prominent, this);
    minimise->setObjectName(QStringLiteral("noTrayMinimise"));
    minimise->setDefault(true);
    buttons->addWidget(quit);
    buttons->addWidget(minimise);
    layout->addLayout(buttons);

    connect(minimise, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, [this] {
        // Set before accept(), which emits the dialog's finished signal before it returns; a
        // receiver that reads quitChosen() there would otherwise still see false.
        m_quitChosen = true;
        accept();
    });
}

} // namespace vellicor
