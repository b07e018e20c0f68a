#pragma once

#include <QMainWindow>
#include <QSize>

class QSettings;

namespace vellicor {

// The program's one window: its content (the root screen), the size limits
// and the frame kept between runs under "VellicorMainWindow" in the given
// settings. Closing is decided by the shell (AppShellController), which
// hides it instead. GUI thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1320, 860};
    static constexpr QSize minimumWindowSize{1120, 760};

    // Takes ownership of `content`. Restores the kept frame from `settings`
    // (which must outlive the window) or opens at the default size.
    MainWindow(QWidget* content, QSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Writes the current frame to the settings.
    void saveFrame();

signals:
    // The window was hidden by the program (closed to the tray, or the
    // program quits); not sent when the desktop minimises it.
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QSettings& m_settings;
};

} // namespace vellicor
