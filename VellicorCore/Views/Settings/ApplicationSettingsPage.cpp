/*
 * Builds the application settings page from three boxes and connects its controls to the action
 * objects handed in. A prepared view comes in through apply, which fills the widgets; a press goes
 * out to an action and leaves the stored view alone until the next apply. The switches are
 * silenced while a view is applied, so drawing a state is not mistaken for a press. Showing the
 * page also makes the shell read the updater again.
 */
#include "Views/Settings/ApplicationSettingsPage.h"

#include "Shell/DetailPair.h"
#include "Shell/FormSectionContainer.h"
#include "Shell/KitWidgets.h"
#include "Shell/ShellOperations.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/ContentBootstrap.h"
#include "State/FeedbackConcern.h"
#include "State/FolderActions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The parent owns the new switch. It comes back unconnected; the constructor wires it once the
// controls exist.
QCheckBox* applicationSettingsToggle(const QString& text, const char* name, QWidget* parent) {
    auto* toggle = new QCheckBox(text, parent);
    toggle->setObjectName(QString::fromLatin1(name));
    return toggle;
}

} // namespace

// Order matters here: widgets are made first, then connected, and apply runs last because it uses
// the member pointers without checking them. Copying Actions copies references, not the objects
// behind them.
ApplicationSettingsPage::ApplicationSettingsPage(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("applicationSettingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* container = new FormSectionContainer(
        QStringLiteral("应用设置"),
        QStringLiteral("管理启动、更新与反馈。各工作流的自动运行计划在仪表盘设置。"), this);
    outer->addWidget(container);
    auto* content = container->contentLayout();

    // Created without a parent; adding it to the content layout puts it under the container, which
    // then owns it.
    auto* general = new WorkspaceGroupBox(QStringLiteral("通用"));
    m_launchAtLogin = applicationSettingsToggle(QStringLiteral("登录时启动"), "launchAtLoginToggle", general);
    general->contentLayout()->addWidget(m_launchAtLogin);
    content->addWidget(general);

    auto* updates = new WorkspaceGroupBox(QStringLiteral("更新"));
    updates->contentLayout()->setSpacing(12);
    // The version and the caption below start empty and get their text from apply.
    m_version = new DetailPair(QStringLiteral("当前版本"), QString(), updates);
    m_version->setObjectName(QStringLiteral("versionPair"));
    updates->contentLayout()->addWidget(m_version);
    m_automaticChecks =
        applicationSettingsToggle(QStringLiteral("自动检查更新"), "automaticChecksToggle", updates);
    updates->contentLayout()->addWidget(m_automaticChecks);
    m_automaticDownloads =
        applicationSettingsToggle(QStringLiteral("后台自动下载更新"), "automaticDownloadsToggle", updates);
    updates->contentLayout()->addWidget(m_automaticDownloads);
    m_updateCaption = makeNamedCaption(QString(), "updateCaption", updates);
    updates->contentLayout()->addWidget(m_updateCaption);
    auto* checkRow = new QHBoxLayout;
    m_checkNow = makeNamedButton(QStringLiteral("立即检查更新…"), WorkspaceButtonKind::standard,
                                 "checkNowButton", updates);
    checkRow->addWidget(m_checkNow);
    // The stretch takes the spare width, so the button keeps its own size at the start of the row.
    checkRow->addStretch(1);
    updates->contentLayout()->addLayout(checkRow);
    content->addWidget(updates);

    auto* feedback = new WorkspaceGroupBox(QStringLiteral("反馈"));
    feedback->contentLayout()->setSpacing(12);
    feedback->contentLayout()->addWidget(
        makeNamedCaption(QStringLiteral("描述遇到的问题，帮助我们改进。"), "feedbackCaption", feedback));
    auto* feedbackRow = new QHBoxLayout;
    // The three feedback buttons stay local because apply does not change them; they remain
    // enabled whatever the updater answers.
    auto* sendFeedback = makeNamedButton(QStringLiteral("发送反馈"), WorkspaceButtonKind::prominent,
                                         "sendFeedbackButton", feedback);
    auto* dataFolder = makeNamedButton(QStringLiteral("打开应用数据目录"), WorkspaceButtonKind::standard,
                                       "dataFolderButton", feedback);
    auto* reportsFolder = makeNamedButton(QStringLiteral("打开报告目录"), WorkspaceButtonKind::standard,
                                          "reportsFolderButton", feedback);
    feedbackRow->addWidget(sendFeedback);
    feedbackRow->addWidget(dataFolder);
    feedbackRow->addWidget(reportsFolder);
    feedbackRow->addStretch(1);
    feedback->contentLayout()->addLayout(feedbackRow);
    content->addWidget(feedback);
    // Takes up the spare height, so the boxes stay together at the top.
    content->addStretch(1);

    // toggled fires on every change of the checked state, including setChecked called from code,
    // which is why apply has to block the switches. The buttons use clicked, which setting text or
    // enabling them does not trigger.
    connect(m_launchAtLogin, &QCheckBox::toggled, this,
            [this](bool on) { m_actions.settings.setLaunchAtLogin(on, m_actions.autosave); });
    connect(m_automaticChecks, &QCheckBox::toggled, this,
            [this](bool on) { m_actions.updates.setAutomaticallyChecksForUpdates(on); });
    connect(m_automaticDownloads, &QCheckBox::toggled, this,
            [this](bool on) { m_actions.updates.setAutomaticallyDownloadsUpdates(on); });
    connect(m_checkNow, &QAbstractButton::clicked, this, [this] { m_actions.shell.checkForUpdates(); });
    connect(sendFeedback, &QAbstractButton::clicked, this,
            [this] { m_actions.feedback.openFeedbackSheet(); });
    connect(dataFolder, &QAbstractButton::clicked, this,
            [this] { m_actions.folders.revealApplicationDataDirectory(); });
    connect(reportsFolder, &QAbstractButton::clicked, this,
            [this] { m_actions.folders.revealReportsDirectory(OutputDirectoryTarget::pdf); });
    // Draws the default view, so both updater switches and the check button start disabled until a
    // real view arrives. The argument is m_view itself, so the assignment in apply must tolerate
    // self-assignment, as it does for these flags and strings.
    apply(m_view);
}

void ApplicationSettingsPage::apply(const ApplicationSettingsView& view) {
    m_view = view;
    // Without the blockers, a view with launchAtLogin true applied to an unchecked box would emit
    // toggled and call setLaunchAtLogin(true) as if the user had pressed it. They last until the
    // function returns and hold back signals only, so the boxes still repaint.
    const QSignalBlocker blockLogin(m_launchAtLogin);
    const QSignalBlocker blockChecks(m_automaticChecks);
    const QSignalBlocker blockDownloads(m_automaticDownloads);
    m_launchAtLogin->setChecked(view.launchAtLogin);
    m_version->setValue(view.versionText);
    m_automaticChecks->setChecked(view.automaticChecks);
    // Checked and enabled are set independently, so a disabled switch still shows its current
    // value.
    m_automaticChecks->setEnabled(view.automaticChecksEnabled);
    m_automaticDownloads->setChecked(view.automaticDownloads);
    m_automaticDownloads->setEnabled(view.automaticDownloadsEnabled);
    m_updateCaption->setText(view.updateCaption);
    m_checkNow->setEnabled(view.checkNowEnabled);
}

void ApplicationSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Picks up updater values that changed while the page was hidden. Qt also sends a show event
    // when a minimized window is restored, so this can run often and must stay repeatable.
    m_actions.shell.syncUpdateSettings();
}

} // namespace vellicor
