#pragma once

#include "StallWatch.h"

#include <chrono>
#include <functional>
#include <stdexcept>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QComboBox;
class QRect;
class QWidget;

namespace vellicor {
class AppModel;
class MainWindow;
} // namespace vellicor

namespace vellicor::road {

// What the test asks of one launch of the program.
struct RoadOptions {
    // "first": the guide, a fetch, a report run, the reader, then a wait
    // for the second launch to bring the window back. "kill": a fetch and a
    // report run that the test ends with SIGKILL. "resume": the report run
    // again after the kill. "second": just the program (it should hand over
    // to the running copy and end).
    QString mode;
    QString chatModelURL;
    QString modelKey;
    QString reportFolder;
    QString screenshotFolder;
    QStringList issns;
    QString question;
};

// Raised when the window does not do what a step expects in time.
struct RoadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Drives the real window as a person would, by the widgets' object names,
// and says what happens on standard output, one "ROAD …" line per event,
// for the test that started this program: each step's time and longest
// main-thread stall, the run panel's readings, and "ROAD done" or
// "ROAD FAIL …" at the end. Main thread.
class RoadDriver final {
public:
    RoadDriver(MainWindow& window, AppModel& model, RoadOptions options);

    // Runs the launch's road, then ends the program (status 0, or 3 on a failure).
    QCoro::Task<> run();

private:
    QCoro::Task<> firstLaunch();
    QCoro::Task<> killedLaunch();
    QCoro::Task<> resumedLaunch();

    QCoro::Task<> finishGuide();
    QCoro::Task<> fetchFromDashboard();
    QCoro::Task<> reportFromDashboard(bool watchPanel);
    QCoro::Task<> readNewestReport();
    QCoro::Task<> awaitSecondLaunch();

    // Waits (without blocking the event loop) until `ready` holds; fails
    // with `what` after `limit`.
    QCoro::Task<> until(std::function<bool()> ready, QString what,
                        std::chrono::milliseconds limit = std::chrono::seconds(90));
    QWidget* find(const QString& name) const;
    QWidget* visible(const QString& name) const;
    void click(QWidget* widget);
    // Types into a text field as a person does: the field clicked, its text
    // selected and replaced by the keys typed (Chinese through the input
    // method).
    QCoro::Task<> typeInto(QWidget* widget, QString typed);
    // Picks the row of `picker` whose data is `data`.
    void choose(QComboBox* picker, const QString& data);
    // Ends the previous step (its time and longest stall), names the next
    // and takes a screenshot of the window as it stands.
    void step(const QString& name);
    // The main window as it stands on the screen, or another window (a
    // notice) as it draws itself.
    void screenshot(const QString& name, QWidget* other = nullptr);
    // Whether `area` of `widget` shows dark pixels (text) on the screen.
    bool onScreenDark(QWidget* widget, const QRect& area);
    static void say(const QString& line);

    MainWindow& m_window;
    AppModel& m_model;
    RoadOptions m_options;
    StallWatch m_stalls;
    QElapsedTimer m_stepClock;
    QString m_step;
    int m_shot = 0;
};

} // namespace vellicor::road
