/*
 * Keeps the application reachable from the system tray: it builds the icon and its menu, finds and
 * watches the main window, and turns closing that window into hiding it. install() supplies the
 * model, the operations and the test flag, which applicationDidFinishLaunching() reads before it
 * builds the tray and starts the window search. A close event runs from eventFilter() through
 * windowShouldClose() to moveToMenuBarMode(), unless quitApplication() has marked the program as
 * terminating. validateMenuItems() recomputes the menu's enabled states whenever the model, the
 * window or the menu changes.
 */
#include "Shell/AppShellController.h"

#include "Platform/BrandAssetBundle.h"
#include "Shell/NoTrayNotice.h"
#include "Shell/RunAvailability.h"
#include "Shell/ShellOperations.h"
#include "Shell/SingleInstanceGuard.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceIcons.h"
#include "State/AppModel.h"

#include <array>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace vellicor {
namespace {

// The most recently constructed controller, not owned; null once that one is destroyed. It has no
// lock, so it belongs to the GUI thread.
AppShellController* currentShellController = nullptr;

// The launch search for the main window tries at once, then after 0.35 s,
// then after a further 1 s: the window may be shown a little later than the
// application starts.
constexpr std::array<int, 2> mainWindowSearchPausesMs{350, 1000};

// Gives a null icon when the image is missing or unreadable; callers test for that and do without
// the icon or use a substitute.
QIcon brandIcon(const char* name) {
    const auto path = BrandAssetBundle().resourcePath(name, "png");
    if (!path) {
        return {};
    }
    const QImage image(viewText(path->string()));
    if (image.isNull()) {
        return {};
    }
    return QIcon(QPixmap::fromImage(image));
}

// The windows' icon at the sizes desktops show it. Every new window (a sheet,
// a dialog) hands all of its icon's pixels to the X server: the 512-pixel
// drawing alone is a megabyte per window.
QIcon windowIcon(const QIcon& drawing) {
    if (drawing.isNull()) {
        return {};
    }
    const QPixmap largest = drawing.pixmap(drawing.availableSizes().value(0, QSize(512, 512)));
    QIcon icon;
    // Together these sizes hold 90,176 pixels, about 361 kB at four bytes each, against the
    // megabyte of the full drawing.
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(largest.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return icon;
}

} // namespace

AppShellController::AppShellController(QObject* parent)
    : AppShellController(Options{}, parent) {}

AppShellController::AppShellController(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {
    // An empty function is replaced by the Qt default, so isTrayAvailable() and quitApplication()
    // can call theirs unchecked.
    if (!m_options.trayAvailable) {
        m_options.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    }
    if (!m_options.quit) {
        m_options.quit = [] { QApplication::quit(); };
    }
    currentShellController = this;
}

AppShellController::~AppShellController() {
    // A controller constructed later may have taken over the pointer; it must not be cleared then.
    if (currentShellController == this) {
        currentShellController = nullptr;
    }
    if (m_mainWindow) {
        m_mainWindow->removeEventFilter(this);
    }
    // The menu has no parent and the tray icon does not own its context menu, so it is deleted by
    // hand. The icon is a child of this object and goes with it.
    delete m_statusMenu;
}

AppShellController* AppShellController::current() {
    return currentShellController;
}

void AppShellController::install(AppModel* model, ShellOperations* operations, bool isRunningTests) {
    m_model = model;
    m_operations = operations;
    m_isRunningTests = isRunningTests;
    followModel();
}

void AppShellController::followModel() {
    // Without this, a second install() would leave the earlier model still triggering validation.
    // With a null model nothing is connected and the run and update items end up disabled.
    disconnect(m_modelConnection);
    if (m_model) {
        m_modelConnection =
            connect(m_model, &StateObject::changed, this, &AppShellController::validateMenuItems);
    }
    validateMenuItems();
}

QMenu* AppShellController::statusMenu() const {
    return m_statusMenu;
}

bool AppShellController::isTrayAvailable() const {
    return m_options.trayAvailable();
}

void AppShellController::followShowRequests(SingleInstanceGuard& guard) {
    connect(&guard, &SingleInstanceGuard::showRequested, this, &AppShellController::openMainWindow);
}

void AppShellController::applicationDidFinishLaunching() {
    if (m_isRunningTests) {
        return;
    }
    if (const QIcon icon = windowIcon(brandIcon("app-icon-reference")); !icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
    configureStatusItem();
    scheduleMainWindowRegistration(0);
}

void AppShellController::configureStatusItem() {
    // Both are removed first so that a repeated call does not leave a second icon in the tray.
    delete m_statusMenu;
    delete m_statusItem;
    // validateMenuItems() takes a non-null menu as proof that all the actions exist, so it must
    // not be called before the last add() below.
    m_statusMenu = new QMenu(m_options.displayName);
    m_statusMenu->setObjectName(QStringLiteral("statusMenu"));
    const auto add = [this](const char* name, const QString& title, void (AppShellController::*slot)()) {
        QAction* action = m_statusMenu->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_openAction = add("openMainWindow", QStringLiteral("打开主窗口"), &AppShellController::openMainWindow);
    m_statusMenu->addSeparator();
    m_fetchAction = add("runFetchNow", QStringLiteral("立即抓取"), &AppShellController::runFetchNow);
    m_digestAction = add("runDigestNow", QStringLiteral("立即生成日报"), &AppShellController::runDigestNow);
    m_statusMenu->addSeparator();
    m_updateAction =
        add("checkForUpdates", QStringLiteral("检查更新…"), &AppShellController::checkForUpdates);
    m_feedbackAction = add("sendFeedback", QStringLiteral("发送反馈"), &AppShellController::sendFeedback);
    m_statusMenu->addSeparator();
    m_quitAction = add("quitApplication", QStringLiteral("退出 ") + m_options.displayName,
                       &AppShellController::quitApplication);
    // The updater's readings change outside the state; read them again
    // each time the menu opens.
    connect(m_statusMenu, &QMenu::aboutToShow, this, [this] {
        if (m_model && m_operations) {
            m_operations->syncUpdateSettings();
        }
        validateMenuItems();
    });

    QIcon icon = brandIcon("status-bar-icon-template");
    if (icon.isNull()) {
        icon = WorkspaceIcons::icon(QStringLiteral("newspaper"));
    }
    m_statusItem = new QSystemTrayIcon(icon, this);
    m_statusItem->setObjectName(QStringLiteral("statusItem"));
    m_statusItem->setToolTip(m_options.displayName);
    m_statusItem->setContextMenu(m_statusMenu);
    // A click on the icon itself brings the window, as a tray user expects.
    connect(m_statusItem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as the request for the context menu, must not bring up the
                // window as well.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    openMainWindow();
                }
            });
    // Without a tray the icon stays hidden but ready; moveToMenuBarMode() shows it if a tray has
    // appeared by then.
    if (isTrayAvailable()) {
        m_statusItem->show();
    }
    validateMenuItems();
}

void AppShellController::validateMenuItems() {
    // install() gets here before the menu is built.
    if (!m_statusMenu) {
        return;
    }
    // A window that is found but not yet registered counts too, because openMainWindow() can
    // register it on the click.
    m_openAction->setEnabled(m_mainWindow || resolveWindowFromApplication());
    bool canCheck = false;
    bool canRun = false;
    if (m_model) {
        canCheck = m_model->applicationSettings().state().canCheckForUpdates;
        canRun = canStartRuns(*m_model);
    }
    m_updateAction->setEnabled(canCheck);
    m_fetchAction->setEnabled(canRun);
    m_digestAction->setEnabled(canRun);
}

// Prefers the main window with the expected object name and falls back to the first QMainWindow
// met. Qt promises no order for top-level widgets, so with several unnamed ones the fallback may
// be any of them. Null when there is none.
QWidget* AppShellController::resolveWindowFromApplication() const {
    QWidget* first = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(widget)) {
            continue;
        }
        if (widget->objectName() == QLatin1String(mainWindowAutosaveName)) {
            return widget;
        }
        if (!first) {
            first = widget;
        }
    }
    return first;
}

void AppShellController::registerMainWindow(QWidget* window) {
    // Null is accepted because openMainWindow() passes on the result of its search unchecked.
    // Child widgets are refused: only a window of its own gets the close event that is filtered
    // here.
    if (m_isRunningTests || !window || !window->isWindow() || m_mainWindow == window) {
        return;
    }
    if (m_mainWindow) {
        m_mainWindow->removeEventFilter(this);
    }
    m_mainWindow = window;
    // The window must survive being closed, since openMainWindow() shows the same object again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->installEventFilter(this);
    validateMenuItems();
}

// `attempt` picks the pause after a failed search: 0 waits 350 ms, 1 waits 1000 ms, and 2 gives
// up, so the searches fall at about 0, 0.35 and 1.35 s. openMainWindow() can still find a window
// that appears later.
void AppShellController::scheduleMainWindowRegistration(int attempt) {
    if (m_mainWindow) {
        return;
    }
    if (QWidget* window = resolveWindowFromApplication()) {
        registerMainWindow(window);
        return;
    }
    if (attempt < static_cast<int>(mainWindowSearchPausesMs.size())) {
        // With `this` as context, a pending search is dropped when the controller is destroyed.
        QTimer::singleShot(mainWindowSearchPausesMs[attempt], this,
                           [this, attempt] { scheduleMainWindowRegistration(attempt + 1); });
    }
}

void AppShellController::presentMainWindow(QWidget* window) {
    // Clears only the minimised bit, so a maximised window comes back maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void AppShellController::openMainWindow() {
    QWidget* window = m_mainWindow;
    if (!window) {
        window = resolveWindowFromApplication();
        // Registering a window found late makes its next close go to the tray too. In a test run
        // registration is refused, yet the window is still presented.
        registerMainWindow(window);
    }
    if (window) {
        presentMainWindow(window);
    }
}

void AppShellController::runFetchNow() {
    if (m_model && m_operations) {
        m_operations->runFetchNow();
    }
}

void AppShellController::runDigestNow() {
    if (m_model && m_operations) {
        m_operations->runDigestNow();
    }
}

void AppShellController::checkForUpdates() {
    if (m_model && m_operations) {
        m_operations->checkForUpdates();
    }
}

void AppShellController::sendFeedback() {
    // The window may be hidden or minimised, so it is brought forward before the sheet is
    // requested.
    openMainWindow();
    if (m_model) {
        m_model->feedback().update([](FeedbackState& state) {
            // Cleared in the same update that opens the sheet, so observers do not see it open
            // with an old message.
            state.feedbackValidationMessage = std::nullopt;
            state.feedbackSheetPresented = true;
        });
    }
}

void AppShellController::showAboutPanel() {
    // Stays empty without a model, and the panel then leaves out its version line.
    QString version;
    if (m_model) {
        version = viewText(m_model->shellServices().appInfoProvider.combinedVersionString());
    }
    // Shown beside the window and never waited for: the GUI goes on.
    auto* panel = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("关于 ") + m_options.displayName,
                                  m_options.displayName, QMessageBox::Ok, m_mainWindow);
    panel->setObjectName(QStringLiteral("aboutPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    if (!version.isEmpty()) {
        panel->setInformativeText(QStringLiteral("版本 ") + version);
    }
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
        panel->setIconPixmap(icon.pixmap(64, 64));
    }
    panel->setWindowModality(Qt::NonModal);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void AppShellController::hideApplication() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden windows are skipped because showMinimized() would make them visible again;
        // dialogs and panels are left alone as they are not main windows.
        if (!widget->isVisible() || !qobject_cast<QMainWindow*>(widget)) {
            continue;
        }
        if (isTrayAvailable()) {
            widget->hide();
        } else {
            widget->showMinimized();
        }
    }
}

void AppShellController::quitApplication() {
    // Must be set before quitting: Qt may send the windows close events on the way out, and
    // windowShouldClose() would refuse the main window's and hold up the exit.
    m_isTerminating = true;
    m_options.quit();
}

// True lets the close go through: for any window but the registered one, and for every window once
// termination has begun. Otherwise the window is put away here and the close is refused.
bool AppShellController::windowShouldClose(QWidget* window) {
    if (!m_mainWindow || window != m_mainWindow || m_isTerminating) {
        return true;
    }
    moveToMenuBarMode(window);
    return false;
}

void AppShellController::moveToMenuBarMode(QWidget* window) {
    if (isTrayAvailable()) {
        // The tray may have started after launch, when the icon was left hidden. It is shown
        // before the window goes, so that there is a way back.
        if (m_statusItem && !m_statusItem->isVisible()) {
            m_statusItem->show();
        }
        window->hide();
    } else {
        showNoTrayNotice(window);
    }
}

void AppShellController::showNoTrayNotice(QWidget* window) {
    // Closing again while the notice is open brings it forward instead of stacking a second one.
    if (m_noTrayNotice) {
        m_noTrayNotice->raise();
        m_noTrayNotice->activateWindow();
        return;
    }
    // Without a tray a hidden window could not be found again, and a window
    // that only shrinks away looks as if closing did nothing: the user is
    // told that the schedules go on and is given the way out.
    auto* notice = new NoTrayNotice(m_options.displayName, window);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet over the window, never a nested event loop: the program's
    // work goes on while the notice waits.
    const QPointer<QWidget> target(window);
    // Closed by its title bar or Esc, it minimises as its default answer does.
    connect(notice, &QDialog::finished, this, [this, notice, target] {
        // The notice is still valid here: WA_DeleteOnClose deletes a dialog through the event
        // loop, after this signal has been handled.
        if (notice->quitChosen()) {
            quitApplication();
        } else if (target) {
            target->showMinimized();
        }
    });
    m_noTrayNotice = notice;
    notice->show();
}

bool AppShellController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == m_mainWindow) {
        if (!windowShouldClose(m_mainWindow)) {
            // Ignoring the event tells Qt that the close was refused, and returning true keeps it
            // from the window's own close handler.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellicor
