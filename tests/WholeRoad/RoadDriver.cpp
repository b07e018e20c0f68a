#include "RoadDriver.h"

#include "Domain/LLMProfile.h"
#include "Domain/SidebarSection.h"
#include "Shell/MainWindow.h"
#include "Shell/RootViewPresenter.h"
#include "State/AppModel.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <qcoro/qcorotimer.h>

namespace vellicor::road {

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

RoadDriver::RoadDriver(MainWindow& window, AppModel& model, RoadOptions options)
    : m_window(window)
    , m_model(model)
    , m_options(std::move(options)) {
    m_stepClock.start();
}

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
        step(QStringLiteral("end"));
        say(QStringLiteral("ROAD longest-stall %1 ms in %2")
                .arg(m_stalls.longest())
                .arg(m_stalls.longestStep()));
        say(QStringLiteral("ROAD done"));
        m_stalls.halt();
        QCoreApplication::exit(0);
    } catch (const std::exception& failure) {
        say(QStringLiteral("ROAD FAIL %1: %2").arg(m_step, QString::fromUtf8(failure.what())));
        screenshot(QStringLiteral("failure"));
        m_stalls.halt();
        QCoreApplication::exit(3);
    }
}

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
    say(QStringLiteral("ROAD report-started"));
    // The test ends this program with SIGKILL while the run analyses.
    auto ready4 = [this, before] { return m_model.pipelineStore().state().recentReports.size() > before; };
    co_await until(std::move(ready4), QStringLiteral("the end of the program"), std::chrono::minutes(5));
    throw RoadFailure("the report run ended although the program was to be killed");
}

QCoro::Task<> RoadDriver::resumedLaunch() {
    step(QStringLiteral("start"));
    auto ready5 = [this] {
        return visible(QStringLiteral("dashboardPage")) &&
               m_model.startup().state().didFinishContentBootstrap;
    };
    co_await until(std::move(ready5), QStringLiteral("the dashboard after recovery"));
    const auto status = m_model.currentStatusMessage().value_or("");
    say(QStringLiteral("ROAD recovery %1").arg(QString::fromStdString(status)));
    screenshot(QStringLiteral("recovered"));
    step(QStringLiteral("report"));
    co_await reportFromDashboard(false);
    step(QStringLiteral("reader"));
    co_await readNewestReport();
    say(QStringLiteral("ROAD report-read"));
}

QCoro::Task<> RoadDriver::finishGuide() {
    const auto workflowID = m_model.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        throw RoadFailure("no workflow is selected in the guide");
    }
    auto ready6 = [this] { return visible(QStringLiteral("onboardingStep0")); };
    co_await until(std::move(ready6), QStringLiteral("the sources step"));

    // The sources step: its journal widgets are not built yet, so the two
    // journals are added through the state's own journal editing; the
    // step's widgets will drive this once they exist.
    for (const auto& issn : m_options.issns) {
        m_model.journalSubscriptions().update(
            [&](JournalSubscriptionsState& state) { state.journalDraftISSN = text(issn); });
        co_await m_model.journalSubscriptionEditing().addJournal();
        if (const auto error = m_model.journalSubscriptions().state().journalEntryError) {
            throw RoadFailure("journal " + text(issn) + " refused: " + *error);
        }
    }
    if (m_model.journalSubscriptions().state().journalSources.size() !=
        static_cast<std::size_t>(m_options.issns.size())) {
        throw RoadFailure("the journals did not reach the workflow");
    }
    screenshot(QStringLiteral("guide-sources"));
    click(visible(QStringLiteral("nextButton")));
    auto ready7 = [this] { return visible(QStringLiteral("onboardingStep1")); };
    co_await until(std::move(ready7), QStringLiteral("the model step"));

    // The model step: likewise through the state (the profile sheet's
    // draft saved with its key) until the step's widgets exist.
    LLMProfile draft;
    const auto& chain = m_model.modelEditor().state().llmProfiles;
    const auto existing = std::find_if(chain.begin(), chain.end(), [](const LLMProfile& profile) {
        return profile.purpose == LLMProfilePurpose::abstractAnalysis;
    });
    if (existing != chain.end()) {
        draft = *existing;
    } else {
        draft.id = text(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        draft.maxTokens = 4096;
    }
    draft.workflowID = *workflowID;
    draft.purpose = LLMProfilePurpose::abstractAnalysis;
    draft.provider = LLMProvider{"deepseek"};
    draft.model = "deepseek-chat";
    draft.baseURL = text(m_options.chatModelURL);
    draft.enabled = true;
    co_await m_model.modelProfileDrafts().saveModelDraft(draft, text(m_options.modelKey));
    screenshot(QStringLiteral("guide-model"));
    click(visible(QStringLiteral("nextButton")));
    auto ready8 = [this] { return visible(QStringLiteral("onboardingStep2")); };
    co_await until(std::move(ready8), QStringLiteral("the research step"));

    // The research step, typed as a person types it.
    auto* topic = qobject_cast<QLineEdit*>(visible(QStringLiteral("topicDraftField")));
    if (!topic) {
        throw RoadFailure("no research question field");
    }
    click(topic);
    // Chinese is typed through the input method: it commits the text.
    QInputMethodEvent typed;
    typed.setCommitString(m_options.question);
    QCoreApplication::sendEvent(topic, &typed);
    click(visible(QStringLiteral("addTopicButton")));
    auto ready9 = [this] { return find(QStringLiteral("topic:") + m_options.question) != nullptr; };
    co_await until(std::move(ready9), QStringLiteral("the research question in the list"));
    // The report's modules: the step does not offer them yet, so the
    // usual model-written ones are chosen through the state (a fresh
    // workflow's report holds the original abstract alone, which needs no
    // model).
    m_model.research().update(
        [](ResearchState& state) { state.reportStructure = ReportStructure::defaultStructure(); });
    screenshot(QStringLiteral("guide-research"));
    click(visible(QStringLiteral("nextButton")));
    auto ready10 = [this] { return visible(QStringLiteral("onboardingStep3")); };
    co_await until(std::move(ready10), QStringLiteral("the outputs step"));

    // The outputs step: through the state until its widgets exist. PDF and
    // Markdown files go to the chosen folder.
    m_model.outputs().update([this](OutputsState& state) {
        state.pdfEnabled = true;
        state.pdfDirectoryPath = text(m_options.reportFolder);
        state.markdownEnabled = true;
        state.markdownDirectoryPath = text(m_options.reportFolder);
    });
    screenshot(QStringLiteral("guide-outputs"));
    click(visible(QStringLiteral("nextButton")));
    auto ready11 = [this] { return visible(QStringLiteral("onboardingStep4")); };
    co_await until(std::move(ready11), QStringLiteral("the schedule step"));

    // The schedule step, on its own widgets.
    click(visible(QStringLiteral("randomFetchTimeButton")));
    click(visible(QStringLiteral("randomDigestTimeButton")));
    screenshot(QStringLiteral("guide-schedule"));
    click(visible(QStringLiteral("finishButton")));
    auto ready12 = [this] {
        return visible(QStringLiteral("dashboardPage")) && !visible(QStringLiteral("onboardingPage"));
    };
    co_await until(std::move(ready12), QStringLiteral("the dashboard after the guide"));
    if (const auto error = m_model.currentErrorMessage()) {
        throw RoadFailure("the guide ended with: " + *error);
    }
    const auto& outputs = m_model.outputs().state();
    if (!outputs.pdfEnabled || !outputs.markdownEnabled ||
        outputs.pdfDirectoryPath != text(m_options.reportFolder)) {
        throw RoadFailure("the outputs were not kept by the guide");
    }
}

QCoro::Task<> RoadDriver::fetchFromDashboard() {
    auto* button = visible(QStringLiteral("fetchButton"));
    auto ready13 = [button] { return button->isEnabled(); };
    co_await until(std::move(ready13), QStringLiteral("the fetch button"));
    const auto before = m_model.pipelineStore().state().recentRuns.size();
    click(button);
    auto ready14 = [this, before] {
        const auto& state = m_model.pipelineStore().state();
        return !state.isFetching && state.recentRuns.size() > before;
    };
    co_await until(std::move(ready14), QStringLiteral("the fetch run's end"));
    if (const auto error = m_model.currentErrorMessage()) {
        throw RoadFailure("the fetch ended with: " + *error);
    }
    if (m_model.pipelineStore().state().queuedCount == 0) {
        throw RoadFailure("the fetch queued no paper");
    }
    say(QStringLiteral("ROAD fetched %1").arg(m_model.pipelineStore().state().queuedCount));
    screenshot(QStringLiteral("fetched"));
}

QCoro::Task<> RoadDriver::reportFromDashboard(bool watchPanel) {
    // What the run panel shows: its badge, its heading and its progress.
    const auto reading = [this] {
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
    const QString idle = reading();
    const auto before = m_model.pipelineStore().state().recentReports.size();
    click(button);
    QString active;
    if (watchPanel) {
        // The test holds one paper's analysis until the panel has shown the run.
        auto ready16 = [&] { return m_model.pipelineStore().state().isDigesting && reading() != idle; };
        co_await until(std::move(ready16), QStringLiteral("the run panel showing the report run"));
        active = reading();
        say(QStringLiteral("ROAD run-panel-active %1").arg(active));
        screenshot(QStringLiteral("report-running"));
    }
    auto ready17 = [this, before] {
        const auto& state = m_model.pipelineStore().state();
        return !state.isDigesting && state.recentReports.size() > before;
    };
    co_await until(std::move(ready17), QStringLiteral("the report run's report"));
    if (const auto error = m_model.currentErrorMessage()) {
        throw RoadFailure("the report run ended with: " + *error);
    }
    if (watchPanel) {
        auto ready18 = [&] { return reading() != active; };
        co_await until(std::move(ready18), QStringLiteral("the run panel after the run"));
        say(QStringLiteral("ROAD run-panel-finished %1").arg(reading()));
    }
    screenshot(QStringLiteral("reported"));
}

QCoro::Task<> RoadDriver::readNewestReport() {
    const QString historyTitle = RootViewPresenter::sectionTitle(SidebarSection::history);
    QAbstractButton* row = nullptr;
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
    const auto reports = m_model.pipelineStore().state().recentReports;
    if (reports.empty()) {
        throw RoadFailure("the history has no report");
    }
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
    auto ready22 = [&] {
        view->page()->toPlainText([shown](const QString& page) { *shown = page; });
        return !shown->isEmpty() && shown->contains(expected);
    };
    co_await until(std::move(ready22), QStringLiteral("the report's text in the reader"));
    say(QStringLiteral("ROAD reader-text %1").arg(QString(shown->simplified()).left(2000)));
    screenshot(QStringLiteral("reader"));
}

QCoro::Task<> RoadDriver::awaitSecondLaunch() {
    // Closing moves the program to the tray, or minimises the window where
    // the desktop has no tray (as on a bare X server).
    m_window.close();
    const auto away = [this] { return !m_window.isVisible() || m_window.isMinimized(); };
    auto awayNow = away;
    co_await until(std::move(awayNow), QStringLiteral("the window closed to the tray"));
    say(QStringLiteral("ROAD awaiting-second"));
    auto ready23 = [&] { return !away(); };
    co_await until(std::move(ready23), QStringLiteral("the window shown by the second launch"),
                   std::chrono::minutes(2));
    say(QStringLiteral("ROAD shown-again"));
    screenshot(QStringLiteral("shown-again"));
}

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

QWidget* RoadDriver::find(const QString& name) const {
    return m_window.findChild<QWidget*>(name);
}

QWidget* RoadDriver::visible(const QString& name) const {
    auto* widget = find(name);
    return widget && widget->isVisible() ? widget : nullptr;
}

void RoadDriver::click(QWidget* widget) {
    if (!widget) {
        throw RoadFailure("a widget to click is missing");
    }
    if (!widget->isEnabled()) {
        throw RoadFailure("widget " + text(widget->objectName()) + " is disabled");
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void RoadDriver::step(const QString& name) {
    if (!m_step.isEmpty()) {
        say(QStringLiteral("ROAD step %1 %2 ms, longest stall %3 ms")
                .arg(m_step)
                .arg(m_stepClock.restart())
                .arg(m_stalls.takeStepLongest()));
    } else {
        m_stepClock.restart();
        m_stalls.takeStepLongest();
    }
    m_step = name;
    m_stalls.setStep(name);
}

void RoadDriver::screenshot(const QString& name) {
    if (m_options.screenshotFolder.isEmpty() || !m_window.isVisible()) {
        return;
    }
    QDir().mkpath(m_options.screenshotFolder);
    const QPixmap pixmap = m_window.screen()->grabWindow(m_window.winId());
    pixmap.save(QDir(m_options.screenshotFolder)
                    .filePath(QStringLiteral("%1-%2-%3.png")
                                  .arg(m_options.mode)
                                  .arg(++m_shot, 2, 10, QLatin1Char('0'))
                                  .arg(name)));
}

void RoadDriver::say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace vellicor::road
