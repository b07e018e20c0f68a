/*
 * Drives the running program from inside its own event loop through one of three scripted
 * launches, clicking and typing into widgets found by object name and checking the outcome in the
 * model's state. run() picks the script, and the scripts await until(), which hands control back
 * to the event loop between polls so that the window keeps working. A broken expectation is thrown
 * as RoadFailure and travels up through the awaited tasks to run(), which turns it into an output
 * line and a failing exit code. Progress goes to standard output as lines that begin with ROAD.
 */
#include "RoadDriver.h"

#include "Domain/LLMProfile.h"
#include "Domain/ReportModule.h"
#include "Domain/SidebarSection.h"
#include "Shell/AppShellController.h"
#include "Shell/MainWindow.h"
#include "Shell/RootScreenPresenter.h"
#include "State/AppModel.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <qcoro/qcorotimer.h>

namespace vellicor::road {

namespace {

// toStdString() gives UTF-8, and run() reads a failure's text back with fromUtf8(), so names and
// typed text in any script survive the trip through the exception.
std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

// A widget cannot be copied, so m_window refers to the caller's window, which has to outlive the
// driver and its running task.
RoadDriver::RoadDriver(MainWindow& window, AppModel& model, RoadOptions options)
    : m_window(window)
    , m_model(model)
    , m_options(std::move(options)) {
    // Starting the clock here makes it valid; the first step() restarts it, so the time before
    // that step is counted to none.
    m_stepClock.start();
}

// Runs the script named by the mode and ends the program with exit code 0 when the script returns
// or 3 when a standard exception comes out of it. The stall measure is halted on both ways out.
QCoro::Task<> RoadDriver::run() {
    try {
        if (m_options.mode == QStringLiteral("first")) {
            co_await firstLaunch();
        } else if (m_options.mode == QStringLiteral("kill")) {
            co_await killedLaunch();
        } else if (m_options.mode == QStringLiteral("resume")) {
            co_await resumedLaunch();
        } else {
            throw RoadFailure("unknown road " + text(m_options.mode));
        }
        // No work belongs to this step. Entering it makes step() print the figures of the last
        // real one, which are reported only when a next step begins.
        step(QStringLiteral("end"));
        say(QStringLiteral("ROAD longest-stall %1 ms in %2")
                .arg(m_stalls.longest())
                .arg(m_stalls.longestStep()));
        say(QStringLiteral("ROAD done"));
        m_stalls.halt();
        // exit() asks the event loop to leave and then returns, so the coroutine still runs to its
        // own end.
        QCoreApplication::exit(0);
    } catch (const std::exception& failure) {
        // The step's name tells where the road broke off. For an unknown mode no step has begun,
        // so the line reads "ROAD FAIL : unknown road ...".
        say(QStringLiteral("ROAD FAIL %1: %2").arg(m_step, QString::fromUtf8(failure.what())));
        screenshot(QStringLiteral("failure"));
        m_stalls.halt();
        QCoreApplication::exit(3);
    }
}

// The order is fixed by what each stage leaves for the next: the guide sets up sources, model and
// outputs, the fetch has to queue papers, the report run has to add a report, and the reader opens
// the newest one.
QCoro::Task<> RoadDriver::firstLaunch() {
    step(QStringLiteral("start"));
    auto ready1 = [this] { return visible(QStringLiteral("onboardingPage")); };
    co_await until(std::move(ready1), QStringLiteral("the first-run guide"));
    step(QStringLiteral("guide"));
    co_await finishGuide();
    step(QStringLiteral("fetch"));
    co_await fetchFromDashboard();
    step(QStringLiteral("report"));
    co_await reportFromDashboard(true);
    step(QStringLiteral("reader"));
    co_await readNewestReport();
    say(QStringLiteral("ROAD report-read"));
    step(QStringLiteral("second-launch"));
    co_await awaitSecondLaunch();
}

// Neither way out of this script counts as success: the last wait throws after five minutes, and a
// report that does get finished leads to the throw below it. The expected end is the process being
// killed while it waits.
QCoro::Task<> RoadDriver::killedLaunch() {
    step(QStringLiteral("start"));
    auto ready2 = [this] { return visible(QStringLiteral("dashboardPage")); };
    co_await until(std::move(ready2), QStringLiteral("the dashboard"));
    step(QStringLiteral("fetch"));
    co_await fetchFromDashboard();
    step(QStringLiteral("report"));
    const auto before = m_model.pipelineStore().state().recentReports.size();
    auto* button = visible(QStringLiteral("reportButton"));
    auto ready3 = [button] { return button->isEnabled(); };
    co_await until(std::move(ready3), QStringLiteral("the report button"));
    click(button);
    // say() flushes, so this line has left the program before a kill can discard its buffers.
    say(QStringLiteral("ROAD report-started"));
    // The test ends this program with SIGKILL while the run analyses.
    auto ready4 = [this, before] { return m_model.pipelineStore().state().recentReports.size() > before; };
    co_await until(std::move(ready4), QStringLiteral("the end of the program"), std::chrono::minutes(5));
    throw RoadFailure("the report run ended although the program was to be killed");
}

QCoro::Task<> RoadDriver::resumedLaunch() {
    step(QStringLiteral("start"));
    // The dashboard alone does not end the wait: the content bootstrap must have finished too,
    // because the recovery's message is read straight afterwards.
    auto ready5 = [this] {
        return visible(QStringLiteral("dashboardPage")) &&
               m_model.startup().state().didFinishContentBootstrap;
    };
    co_await until(std::move(ready5), QStringLiteral("the dashboard after recovery"));
    // The recovery's message is the launch's global one (no workflow was
    // selected when it was set).
    const auto status = m_model.messages().state().globalStatusMessage.value_or("");
    say(QStringLiteral("ROAD recovery %1").arg(QString::fromStdString(status)));
    screenshot(QStringLiteral("recovered"));
    step(QStringLiteral("report"));
    co_await reportFromDashboard(false);
    step(QStringLiteral("reader"));
    co_await readNewestReport();
    say(QStringLiteral("ROAD report-read"));
}

// Walks the guide page by page. After each click on the next button it waits for a widget of the
// following page, and at the end it compares the model's state with what was entered. It needs a
// selected workflow from the start.
QCoro::Task<> RoadDriver::finishGuide() {
    if (!m_model.workflowStore().state().selectedWorkflowID) {
        throw RoadFailure("no workflow is selected in the guide");
    }
    auto ready6 = [this] { return visible(QStringLiteral("onboardingSubscriptionsStep")); };
    co_await until(std::move(ready6), QStringLiteral("the sources step"));

    // The sources step: the subscription sheet, each journal by its ISSN.
    click(visible(QStringLiteral("addSubscription")));
    auto sheetShown = [this] { return visible(QStringLiteral("journalDraftISSN")); };
    co_await until(std::move(sheetShown), QStringLiteral("the subscription sheet"));
    for (const auto& issn : m_options.issns) {
        const auto before = m_model.journalSubscriptions().state().journalSources.size();
        // The field is looked up anew for each journal. Should it be missing or hidden, visible()
        // gives null and typeInto() turns that into a failure with a message.
        co_await typeInto(visible(QStringLiteral("journalDraftISSN")), issn);
        click(visible(QStringLiteral("addISSN")));
        // Each journal is saved with the workflow at once; the road goes on
        // when the save is done, as the sheet's list shows it.
        auto added = [this, before] {
            // Either outcome ends the wait, a longer list or an entry error. With two journals
            // listed, the third is accepted at a size of three; a refusal is reported below in the
            // page's own words instead of as a timeout.
            const auto& journals = m_model.journalSubscriptions().state();
            return (journals.journalSources.size() > before || journals.journalEntryError.has_value()) &&
                   !m_model.workflowStore().state().isSaving;
        };
        co_await until(std::move(added), QStringLiteral("journal ") + issn);
        if (const auto error = m_model.journalSubscriptions().state().journalEntryError) {
            throw RoadFailure("journal " + text(issn) + " refused: " + *error);
        }
    }
    screenshot(QStringLiteral("guide-sources-sheet"));
    click(visible(QStringLiteral("editorDone")));
    // visible() gives null for a hidden widget as well as for a deleted one, so this holds
    // whichever way the sheet is closed.
    auto sheetGone = [this] { return !visible(QStringLiteral("journalDraftISSN")); };
    co_await until(std::move(sheetGone), QStringLiteral("the subscription sheet closed"));
    screenshot(QStringLiteral("guide-sources"));
    click(visible(QStringLiteral("nextButton")));
    auto ready7 = [this] { return visible(QStringLiteral("onboardingModelStep")); };
    co_await until(std::move(ready7), QStringLiteral("the model step"));

    // The model step: an OpenAI-compatible provider at the road's address,
    // its model by name, and the key stored in the keyring.
    auto* provider = qobject_cast<QComboBox*>(visible(QStringLiteral("connectionProvider")));
    // The cast gives null when the widget is absent, hidden or of another type, so this one check
    // covers all three.
    if (!provider) {
        throw RoadFailure("no provider picker");
    }
    choose(provider, QStringLiteral("deepseek"));
    auto* custom = qobject_cast<QAbstractButton*>(visible(QStringLiteral("customSettingsToggle")));
    if (!custom) {
        throw RoadFailure("no custom settings switch");
    }
    // A click toggles the switch, so one that is already on must be left alone or its fields would
    // be switched off.
    if (!custom->isChecked()) {
        click(custom);
    }
    auto customShown = [this] { return visible(QStringLiteral("customBaseURL")); };
    co_await until(std::move(customShown), QStringLiteral("the custom model fields"));
    co_await typeInto(visible(QStringLiteral("customModelName")), QStringLiteral("deepseek-chat"));
    co_await typeInto(visible(QStringLiteral("customBaseURL")), m_options.chatModelURL);
    co_await typeInto(visible(QStringLiteral("credentialField")), m_options.modelKey);
    // click() refuses a disabled widget, so the road first waits until the button is both shown
    // and enabled.
    auto storeOffered = [this] {
        auto* store = visible(QStringLiteral("storeCredential"));
        return store && store->isEnabled();
    };
    co_await until(std::move(storeOffered), QStringLiteral("the key's save button"));
    click(visible(QStringLiteral("storeCredential")));
    // The proof is taken from the editor's state: the credential kind of the provider selected now
    // must be among the configured ones. Going on at the click alone would leave the step before
    // the key is stored.
    auto keyStored = [this] {
        const auto& editor = m_model.modelEditor().state();
        return editor.configuredCredentialKinds.contains(editor.selectedProvider.credentialKind());
    };
    co_await until(std::move(keyStored), QStringLiteral("the model key in the keyring"));
    screenshot(QStringLiteral("guide-model"));
    click(visible(QStringLiteral("nextButton")));
    auto ready8 = [this] { return visible(QStringLiteral("researchProfileEditor")); };
    co_await until(std::move(ready8), QStringLiteral("the research step"));

    // The research step: the question typed, and the report's modules that
    // the model writes ticked (a fresh workflow's report holds the original
    // abstract alone).
    co_await typeInto(visible(QStringLiteral("topicDraftField")), m_options.question);
    click(visible(QStringLiteral("addTopicButton")));
    // Existence is enough here, so find() is used and a hidden row would count too. The name
    // carries the question's exact text, which ties the row to what was typed.
    auto ready9 = [this] { return find(QStringLiteral("topic:") + m_options.question) != nullptr; };
    co_await until(std::move(ready9), QStringLiteral("the research question in the list"));
    for (const ReportModule module :
         {ReportModule::shortHook, ReportModule::abstractTranslation, ReportModule::plainExplanation}) {
        // The box's object name ends in the enumerator's integer value, so the page has to number
        // its boxes by the same enum.
        const QString name = QStringLiteral("abstractModule:%1").arg(static_cast<int>(module));
        auto* box = qobject_cast<QAbstractButton*>(visible(name));
        if (!box) {
            throw RoadFailure("no report module box " + text(name));
        }
        if (!box->isChecked()) {
            click(box);
        }
        // The tick is confirmed in the research state, not on the box, which shows that the click
        // reached the model. The module is captured by value for each turn of the loop.
        auto ticked = [this, module] { return m_model.research().state().reportStructure.isEnabled(module); };
        co_await until(std::move(ticked), QStringLiteral("the report module ") + name);
    }
    screenshot(QStringLiteral("guide-research"));
    click(visible(QStringLiteral("nextButton")));
    auto ready10 = [this] { return visible(QStringLiteral("outputsStep")); };
    co_await until(std::move(ready10), QStringLiteral("the outputs step"));

    // The outputs step: PDF and Markdown files, both to the chosen folder.
    for (const char* output : {"pdf", "markdown"}) {
        const QString name = QString::fromLatin1(output);
        auto* toggle = qobject_cast<QAbstractButton*>(visible(name + QStringLiteral("Toggle")));
        if (!toggle) {
            throw RoadFailure("no switch for " + std::string(output));
        }
        if (!toggle->isChecked()) {
            click(toggle);
        }
        // The folder field is awaited after the switch is on, since typeInto() needs it visible.
        // Both outputs get the same folder, and the check at the guide's end compares both paths
        // with it.
        auto folderShown = [this, name] { return visible(name + QStringLiteral("DirectoryField")); };
        co_await until(std::move(folderShown), name + QStringLiteral(" folder field"));
        co_await typeInto(visible(name + QStringLiteral("DirectoryField")), m_options.reportFolder);
    }
    screenshot(QStringLiteral("guide-outputs"));
    click(visible(QStringLiteral("nextButton")));
    auto ready11 = [this] { return visible(QStringLiteral("randomFetchTimeButton")); };
    co_await until(std::move(ready11), QStringLiteral("the schedule step"));

    // The schedule step.
    click(visible(QStringLiteral("randomFetchTimeButton")));
    click(visible(QStringLiteral("randomDigestTimeButton")));
    screenshot(QStringLiteral("guide-schedule"));
    click(visible(QStringLiteral("finishButton")));
    // Both conditions are needed, because a dashboard that is visible while the guide is still
    // showing does not mean the guide has ended.
    auto ready12 = [this] {
        return visible(QStringLiteral("dashboardPage")) && !visible(QStringLiteral("onboardingPage"));
    };
    co_await until(std::move(ready12), QStringLiteral("the dashboard after the guide"));
    if (const auto error = m_model.messages().currentErrorMessage()) {
        throw RoadFailure("the guide ended with: " + *error);
    }
    // The widgets accepted the input earlier; this checks that the values are still in the state
    // after the guide closed. Paths are compared as exact strings, so a rewritten form of the same
    // folder would fail as well.
    const auto& outputs = m_model.outputs().state();
    if (!outputs.pdfEnabled || !outputs.markdownEnabled ||
        outputs.pdfDirectoryPath != text(m_options.reportFolder) ||
        outputs.markdownDirectoryPath != text(m_options.reportFolder)) {
        throw RoadFailure("the outputs were not kept by the guide");
    }
    const auto& chain = m_model.modelEditor().state().llmProfiles;
    // The list may hold further profiles; one for abstract analysis with the road's address is
    // enough.
    const bool modelKept = std::any_of(chain.begin(), chain.end(), [this](const LLMProfile& profile) {
        return profile.purpose == LLMProfilePurpose::abstractAnalysis &&
               profile.baseURL == text(m_options.chatModelURL);
    });
    if (!modelKept) {
        throw RoadFailure("the model profile was not kept by the guide");
    }
}

// Call this with the dashboard showing: the button is looked up once and then polled through that
// pointer. It returns after a new run has ended without an error message and with at least one
// paper queued.
QCoro::Task<> RoadDriver::fetchFromDashboard() {
    auto* button = visible(QStringLiteral("fetchButton"));
    auto ready13 = [button] { return button->isEnabled(); };
    co_await until(std::move(ready13), QStringLiteral("the fetch button"));
    // The count is taken before the click. Right after it isFetching may still be false, so that
    // flag alone could pass for a finished run; with three runs before, the wait ends when a
    // fourth is listed and fetching has stopped.
    const auto before = m_model.pipelineStore().state().recentRuns.size();
    click(button);
    auto ready14 = [this, before] {
        const auto& state = m_model.pipelineStore().state();
        return !state.isFetching && state.recentRuns.size() > before;
    };
    co_await until(std::move(ready14), QStringLiteral("the fetch run's end"));
    if (const auto error = m_model.messages().currentErrorMessage()) {
        throw RoadFailure("the fetch ended with: " + *error);
    }
    // A run can end without an error and still bring nothing. That fails here, at its cause,
    // rather than later in the report step.
    if (m_model.pipelineStore().state().queuedCount == 0) {
        throw RoadFailure("the fetch queued no paper");
    }
    say(QStringLiteral("ROAD fetched %1").arg(m_model.pipelineStore().state().queuedCount));
    screenshot(QStringLiteral("fetched"));
}

// Starts a report run and waits for its report. With watchPanel it also requires the run panel to
// show the run while it is active and to change after its end; without it the panel is left
// unchecked, so a run too short to be seen there still passes.
QCoro::Task<> RoadDriver::reportFromDashboard(bool watchPanel) {
    // What the run panel shows: its badge, its heading and its progress.
    const auto reading = [this] {
        // Each reading looks the widgets up again, so a panel rebuilt between two readings does no
        // harm. A missing label leaves its part empty, and a missing or hidden bar gives a dash: a
        // bar at 1 of 4 ends the text with "1/4".
        QWidget* badge = find(QStringLiteral("runBadge"));
        auto* badgeText = badge ? badge->findChild<QLabel*>() : nullptr;
        auto* title = qobject_cast<QLabel*>(find(QStringLiteral("runTitle")));
        auto* progress = qobject_cast<QProgressBar*>(find(QStringLiteral("runProgress")));
        return (badgeText ? badgeText->text() : QString()) + QStringLiteral(" | ") +
               (title ? title->text() : QString()) + QStringLiteral(" | ") +
               (progress && progress->isVisible()
                    ? QStringLiteral("%1/%2").arg(progress->value()).arg(progress->maximum())
                    : QStringLiteral("-"));
    };
    auto* button = visible(QStringLiteral("reportButton"));
    auto ready15 = [button] { return button->isEnabled(); };
    co_await until(std::move(ready15), QStringLiteral("the report button"));
    const auto before = m_model.pipelineStore().state().recentReports.size();
    click(button);
    QString active;
    if (watchPanel) {
        // The test holds one paper's analysis until the panel has shown the
        // run with its papers' progress (read again every two seconds).
        auto ready16 = [&] {
            auto* progress = qobject_cast<QProgressBar*>(find(QStringLiteral("runProgress")));
            // The flag shows that the model is running and the bar that the panel has caught up
            // with it. The reading kept below is meant to show the active run, so both must hold.
            return m_model.pipelineStore().state().isDigesting && progress && progress->isVisible();
        };
        co_await until(std::move(ready16), QStringLiteral("the run panel showing the report run"));
        active = reading();
        say(QStringLiteral("ROAD run-panel-active %1").arg(active));
        screenshot(QStringLiteral("report-running"));
    }
    // As with the fetch, the flag alone could be false just after the click, so a longer list of
    // reports is asked for too.
    auto ready17 = [this, before] {
        const auto& state = m_model.pipelineStore().state();
        return !state.isDigesting && state.recentReports.size() > before;
    };
    co_await until(std::move(ready17), QStringLiteral("the report run's report"));
    if (const auto error = m_model.messages().currentErrorMessage()) {
        throw RoadFailure("the report run ended with: " + *error);
    }
    if (watchPanel) {
        // The three parts are compared as one text, so a change in any of them ends the wait. The
        // model's run is over by now; what is awaited is the panel following it.
        auto ready18 = [&] { return reading() != active; };
        co_await until(std::move(ready18), QStringLiteral("the run panel after the run"));
        say(QStringLiteral("ROAD run-panel-finished %1").arg(reading()));
    }
    screenshot(QStringLiteral("reported"));
}

// Opens the newest report from the history page and waits for it at three depths: its title in the
// page's text, dark pixels in a grab of the view, and dark pixels on the screen itself. Each can
// come later than the one before.
QCoro::Task<> RoadDriver::readNewestReport() {
    const QString historyTitle = RootScreenPresenter::sectionTitle(SidebarSection::history);
    QAbstractButton* row = nullptr;
    // The sidebar row is recognised by its label, taken from the same function that supplies
    // section titles, so a translated title still matches. If several visible buttons bear it, the
    // last one found is clicked.
    for (auto* button : m_window.findChildren<QAbstractButton*>()) {
        if (button->text() == historyTitle && button->isVisible()) {
            row = button;
        }
    }
    if (!row) {
        throw RoadFailure("no sidebar row for the history page");
    }
    click(row);
    auto ready19 = [this] { return visible(QStringLiteral("historyPage")); };
    co_await until(std::move(ready19), QStringLiteral("the history page"));
    // This is a copy of the list. newestReport refers into it, and the model may change its own
    // list during the waits below without disturbing that reference.
    const auto reports = m_model.pipelineStore().state().recentReports;
    if (reports.empty()) {
        throw RoadFailure("the history has no report");
    }
    // The greatest id counts as the newest, whatever the list's order: from ids 4, 9 and 7 the row
    // "reportRow:9" is opened.
    const auto& newestReport =
        *std::max_element(reports.begin(), reports.end(),
                          [](const auto& left, const auto& right) { return left.id < right.id; });
    const auto newest = newestReport.id;
    const QString expected = QString::fromStdString(newestReport.title);
    const QString rowName = QStringLiteral("reportRow:%1").arg(newest);
    auto ready20 = [&] { return visible(rowName); };
    co_await until(std::move(ready20), QStringLiteral("the newest report in the list"));
    click(visible(rowName));
    auto ready21 = [this] { return visible(QStringLiteral("reportWebView")); };
    co_await until(std::move(ready21), QStringLiteral("the report reader"));

    // The reader has shown the report once its page holds the report's papers.
    auto shown = std::make_shared<QString>();
    auto* view = qobject_cast<QWebEngineView*>(find(QStringLiteral("reportWebView")));
    if (!view) {
        throw RoadFailure("the reader is no web view");
    }
    // toPlainText() answers later through its callback, so a poll usually judges the answer to an
    // earlier request. The callback shares ownership of the string, which keeps it alive for an
    // answer that arrives after this wait is over.
    auto ready22 = [&] {
        view->page()->toPlainText([shown](const QString& page) { *shown = page; });
        return !shown->isEmpty() && shown->contains(expected);
    };
    co_await until(std::move(ready22), QStringLiteral("the report's text in the reader"));
    // simplified() turns line breaks into single spaces, so the page's text stays one output line,
    // cut at 2000 characters.
    say(QStringLiteral("ROAD reader-text %1").arg(QString(shown->simplified()).left(2000)));
    // And drawn: the page's text shows as dark pixels on the view. Looking
    // is the road's own work, left out of the stall measure.
    auto drawn = [this, view] {
        m_stalls.beginExcuse();
        const QImage image = view->grab().toImage();
        bool dark = false;
        // Every second pixel in both directions is read, a quarter of the image, and the search
        // stops at the first dark one. On the grey scale from 0 to 255 black text passes the limit
        // of 96 and a white page does not.
        for (int y = 0; y < image.height() && !dark; y += 2) {
            for (int x = 0; x < image.width() && !dark; x += 2) {
                dark = qGray(image.pixel(x, y)) < 96;
            }
        }
        m_stalls.endExcuse();
        return dark;
    };
    co_await until(std::move(drawn), QStringLiteral("the report drawn in the reader"));
    // And on the screen, for the screenshot: the view draws into its window
    // on a later turn than into a grab.
    auto onScreen = [this, view] { return onScreenDark(view, view->rect()); };
    co_await until(std::move(onScreen), QStringLiteral("the report on the screen"));
    screenshot(QStringLiteral("reader"));
}

QCoro::Task<> RoadDriver::awaitSecondLaunch() {
    // Closing moves the program to the tray; where the desktop has no tray
    // (as on a bare X server) a notice says the program runs on and offers
    // to quit, and its default answer minimises the window.
    m_window.close();
    // Without a shell or a notice this part is skipped, and the close alone has to take the window
    // away.
    if (auto* shell = AppShellController::current(); shell && shell->noTrayNotice()) {
        // The notice is fetched again at each poll, so one that has gone meanwhile reads as not
        // shown.
        auto ready24 = [shell] { return shell->noTrayNotice() && shell->noTrayNotice()->isVisible(); };
        co_await until(std::move(ready24), QStringLiteral("the notice shown without a tray"));
        screenshot(QStringLiteral("no-tray-notice"), shell->noTrayNotice());
        auto* minimise = shell->noTrayNotice()->findChild<QAbstractButton*>(QStringLiteral("noTrayMinimise"));
        if (!minimise) {
            throw RoadFailure("the notice has no minimise button");
        }
        click(minimise);
    }
    const auto away = [this] { return !m_window.isVisible() || m_window.isMinimized(); };
    // until() takes its condition over by move, and away is needed again for the return, so a copy
    // is handed in.
    auto awayNow = away;
    co_await until(std::move(awayNow), QStringLiteral("the window closed to the tray"));
    // Printed once the window is known to be away. The next wait looks for the opposite state,
    // which would hold at once if it began while the window was still up.
    say(QStringLiteral("ROAD awaiting-second"));
    auto ready23 = [&] { return !away(); };
    co_await until(std::move(ready23), QStringLiteral("the window shown by the second launch"),
                   std::chrono::minutes(2));
    say(QStringLiteral("ROAD shown-again"));
    screenshot(QStringLiteral("shown-again"));
}

// Tests the condition at once and then about every 20 ms, sleeping in between so that the event
// loop turns. The condition is tested before the limit, so one that comes true during the last
// sleep still counts. The parameters are taken by value and live in the coroutine's frame across
// its suspensions.
QCoro::Task<> RoadDriver::until(std::function<bool()> ready, QString what, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > limit.count()) {
            throw RoadFailure("waited in vain for " + text(what));
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
}

// Searches all descendants of the main window, hidden ones included, and gives null when none has
// the name. Separate windows that are not its children are not reached.
QWidget* RoadDriver::find(const QString& name) const {
    return m_window.findChild<QWidget*>(name);
}

// Visible here is Qt's sense of it: the widget and its ancestors are shown. One scrolled out of
// sight still counts, which is why click() scrolls first.
QWidget* RoadDriver::visible(const QString& name) const {
    auto* widget = find(name);
    return widget && widget->isVisible() ? widget : nullptr;
}

// Accepts null so that the result of visible() can be passed straight in, and throws for it.
void RoadDriver::click(QWidget* widget) {
    if (!widget) {
        throw RoadFailure("a widget to click is missing");
    }
    // Qt drops mouse clicks on a disabled widget silently. Without this check the failure would
    // surface later, as a wait that runs out.
    if (!widget->isEnabled()) {
        throw RoadFailure("widget " + text(widget->objectName()) + " is disabled");
    }
    // Scrolled into view first, as a person scrolls to what they click.
    for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        // The walk goes on to the top, so with nested scroll areas the inner one is moved first
        // and then those around it.
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            scroll->ensureWidgetVisible(widget);
        }
    }
    QPoint where = widget->rect().center();
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // A switch takes clicks on its box and label only.
        QStyleOptionButton option;
        option.initFrom(box);
        // The clickable rectangle depends on the label's width, so the text must be set before the
        // style is asked. In a box 400 wide whose mark and label fill the left 120, the click
        // lands near 60 instead of at 200, where it would miss.
        option.text = box->text();
        where = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center();
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, where);
}

// Replaces the field's content: a click for the focus, Ctrl+A to select the old text, then input
// that overwrites the selection. An empty text types nothing, so it passes only if the field was
// empty already.
QCoro::Task<> RoadDriver::typeInto(QWidget* widget, QString typed) {
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (!field) {
        throw RoadFailure("no text field to type into");
    }
    // The pointer turns null when the field is deleted. It is checked after each sleep below, as
    // the event loop may have removed the page meanwhile.
    const QPointer<QLineEdit> guard(field);
    click(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    bool latin = true;
    for (const QChar c : typed) {
        // One character outside ASCII sends the whole text through the input method: "cafe" is
        // typed key by key, "café" is committed in one piece.
        latin = latin && c.unicode() < 0x80;
    }
    if (latin) {
        // Key by key, the program's event loop turning between two keys as
        // it does between a person's keystrokes.
        for (const QChar c : typed) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (!guard) {
                throw RoadFailure("the text field went away while typing");
            }
            QTest::keyClicks(field, QString(c));
        }
    } else {
        // Chinese comes through the input method, which commits the text.
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QCoreApplication::sendEvent(field, &commit);
    }
    // Catches a validator, a length limit or a read-only field that altered or refused the input,
    // before the road builds on a wrong value.
    if (field->text() != typed) {
        throw RoadFailure("typed " + text(typed) + " but the field holds " + text(field->text()));
    }
}

// Looks for the item's data, not its label, so the choice does not depend on the display language.
// The picker must not be null; the caller checks that.
void RoadDriver::choose(QComboBox* picker, const QString& data) {
    const int index = picker->findData(data);
    if (index < 0) {
        throw RoadFailure("no choice " + text(data) + " in " + text(picker->objectName()));
    }
    // As the pop-up does when a row is picked.
    picker->setCurrentIndex(index);
    // setCurrentIndex() does not send activated, which Qt keeps for a choice by the user, so it is
    // emitted by hand for slots connected to it.
    emit picker->activated(index);
}

// Closes the step that was running, with one line of its figures, and opens the next. Time and
// stalls are therefore printed under the name of the step being left.
void RoadDriver::step(const QString& name) {
    if (!m_step.isEmpty()) {
        const auto longest = m_stalls.takeStepLongest();
        // restart() returns the milliseconds so far and begins counting anew in one call, so no
        // time is lost between two steps.
        say(QStringLiteral("ROAD step %1 %2 ms, longest stall %3 ms, longest on the processor %4 ms")
                .arg(m_step)
                .arg(m_stepClock.restart())
                .arg(longest.wall)
                .arg(longest.processor));
    } else {
        // The first step has no predecessor to report. The clock is restarted and the stall
        // figures are taken and dropped, so that what came before is not charged to it.
        m_stepClock.restart();
        m_stalls.takeStepLongest();
    }
    m_step = name;
    m_stalls.setStep(name);
}

void RoadDriver::screenshot(const QString& name, QWidget* other) {
    // Returning before the counter is raised keeps the numbering without gaps when the window is
    // hidden, as it may be during a failure.
    if (m_options.screenshotFolder.isEmpty() || !m_window.isVisible()) {
        return;
    }
    m_stalls.beginExcuse();
    QDir().mkpath(m_options.screenshotFolder);
    // Another window as it draws itself (a bare X server stacks windows
    // without a window manager's rules); the main window as on the screen.
    const QPixmap pixmap = other ? other->window()->grab() : m_window.screen()->grabWindow(m_window.winId());
    // The number has at least two digits, so the files sort in the order they were taken: the
    // third picture of the first launch becomes "first-03-guide-model.png".
    pixmap.save(QDir(m_options.screenshotFolder)
                    .filePath(QStringLiteral("%1-%2-%3.png")
                                  .arg(m_options.mode)
                                  .arg(++m_shot, 2, 10, QLatin1Char('0'))
                                  .arg(name)));
    m_stalls.endExcuse();
}

// Tells whether part of a widget shows dark pixels on the screen itself, where a grab of the
// widget would have it draw itself afresh.
bool RoadDriver::onScreenDark(QWidget* widget, const QRect& area) {
    // Looking is the road's own work, left out of the stall measure.
    m_stalls.beginExcuse();
    QWidget* top = widget->window();
    // The grab covers the whole top-level window, so the area is moved into that window's
    // coordinates: a view placed at (200, 80) is cut out from there.
    const QRect inTop(widget->mapTo(top, area.topLeft()), area.size());
    const QImage image = top->screen()->grabWindow(top->winId()).toImage().copy(inTop);
    bool dark = false;
    for (int y = 0; y < image.height() && !dark; y += 2) {
        for (int x = 0; x < image.width() && !dark; x += 2) {
            dark = qGray(image.pixel(x, y)) < 96;
        }
    }
    m_stalls.endExcuse();
    return dark;
}

// Standard output is usually buffered in blocks when it goes to a pipe. Flushing after each line
// lets a process reading along act on it at once.
void RoadDriver::say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace vellicor::road
