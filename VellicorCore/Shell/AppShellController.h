#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QEvent;
class QMenu;
class QSystemTrayIcon;

namespace vellicor {

class AppModel;
class ShellOperations;
class SingleInstanceGuard;

// The application's shell: the tray icon and its menu, the main window it
// keeps (found, presented, hidden instead of closed), About, hide and quit.
// Closing the main window keeps the program running in the tray; without a
// tray host nothing would be left to find it by, so closing asks instead
// (`noTrayNotice`): the program goes on with its schedules and the window
// is minimised, or the program quits. The menu's items follow the state:
// the run items are disabled while the state launches or any run is busy,
// "检查更新…" while the updater cannot check. Exactly one lives at a time (`current()`). GUI thread only.
class AppShellController final : public QObject {
    Q_OBJECT

public:
    // The object name the main window carries; it is also the key its frame
    // is kept under.
    static constexpr const char* mainWindowAutosaveName = "VellicorMainWindow";
    static constexpr const char* productName = "Mosswick";

    struct Options {
        // The name in the tray's tooltip and the quit item.
        QString displayName = QString::fromUtf8(productName);
        // Whether the desktop shows tray icons (a status area is running).
        std::function<bool()> trayAvailable;
        // Ends the event loop (QApplication::quit); tests record instead.
        std::function<void()> quit;
    };

    explicit AppShellController(QObject* parent = nullptr);
    AppShellController(Options options, QObject* parent = nullptr);
    ~AppShellController() override;

    // The living controller; none before the first and after the last.
    static AppShellController* current();

    // The state the menu follows and the operations it starts; the state is
    // held weakly (every action does nothing once it is gone), `operations`
    // must outlive this object. `isRunningTests` turns the launch work
    // (icons, tray, window search) and window registration off. Repeated
    // calls overwrite both.
    void install(AppModel* model, ShellOperations* operations, bool isRunningTests);

    // A later launch of the program asks this one to show its window.
    void followShowRequests(SingleInstanceGuard& guard);

    // Once the application runs: the application icon, the tray icon with
    // its menu, the search for the main window. Nothing under tests.
    void applicationDidFinishLaunching();

    // Adopts a top-level window as the main window: closing it then hides
    // it (or minimises it without a tray), and it is never deleted on close.
    void registerMainWindow(QWidget* window);
    QWidget* mainWindow() const { return m_mainWindow; }
    // The tray icon and its menu, once the launch work made them.
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QMenu* statusMenu() const;

    bool isTerminating() const { return m_isTerminating; }
    // From now on windows close for real; set once the program quits.
    void markTerminating() { m_isTerminating = true; }

    // The menu's actions.
    void openMainWindow();
    void runFetchNow();
    void runDigestNow();
    void showAboutPanel();
    void checkForUpdates();
    void sendFeedback();
    void hideApplication();
    void quitApplication();

    // The menu's enabled states, worked out again from the state.
    void validateMenuItems();

    // Whether `window` may close now; false when it is the main window and
    // the program goes on in the tray (the window has been hidden) or, with
    // no tray, the notice asks what to do.
    bool windowShouldClose(QWidget* window);
    // The notice shown when the main window is closed with no tray; none
    // while it is not shown.
    QWidget* noTrayNotice() const { return m_noTrayNotice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isTrayAvailable() const;
    QWidget* resolveWindowFromApplication() const;
    void scheduleMainWindowRegistration(int attempt);
    void presentMainWindow(QWidget* window);
    void moveToMenuBarMode(QWidget* window);
    void showNoTrayNotice(QWidget* window);
    void configureStatusItem();
    void followModel();

    Options m_options;
    QPointer<AppModel> m_model;
    ShellOperations* m_operations = nullptr;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_noTrayNotice;
    QSystemTrayIcon* m_statusItem = nullptr;
    QMenu* m_statusMenu = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_fetchAction = nullptr;
    QAction* m_digestAction = nullptr;
    QAction* m_updateAction = nullptr;
    QAction* m_feedbackAction = nullptr;
    QAction* m_quitAction = nullptr;
    QMetaObject::Connection m_modelConnection;
    bool m_isRunningTests = false;
    bool m_isTerminating = false;
};

} // namespace vellicor
