/*
 * Draws the first-run guide: a fixed frame of header, tabs, banner and navigation bar around a
 * scrolling step area. The frame is built once in the constructor, while render rebuilds the step
 * area when the view names another step or its content has gone stale. Data comes in through
 * apply, which stores the view and renders it. Edits leave through the concerns in m_actions, and
 * a change of step leaves through stepChanged; the next view then shows the outcome. Since the
 * same controls show state and report edits, a value written from a view must not be reported back
 * as an edit.
 */
#include "Views/Onboarding/OnboardingPage.h"

#include "Shell/FlowLayout.h"
#include "Shell/LetRun.h"
#include "Shell/StatusBannerBox.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChip.h"
#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTheme.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/ResearchConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/ScheduleEditorValues.h"
#include "State/WorkflowLifecycle.h"
#include "Views/Onboarding/OnboardingCard.h"

#include <set>
#include <utility>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Wrapping lets a long sentence break over several lines instead of forcing the page wider.
WorkspaceLabel* onboardingSecondaryLabel(const QString& text, WorkspaceTextStyle style, QWidget* parent) {
    auto* label = new WorkspaceLabel(text, style, parent);
    label->setInk(WorkspaceTheme::secondary());
    label->setWordWrap(true);
    return label;
}

QTimeEdit* onboardingTimeEdit(QWidget* parent, const char* name) {
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

// Adding the field to the layout makes the row its parent, whatever parent it was created with.
// The stretch at the end keeps title and field together at the left.
QWidget* onboardingLabelledRow(const QString& title, QWidget* field, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new WorkspaceLabel(title, WorkspaceTextStyle::body, row));
    layout->addWidget(field);
    layout->addStretch(1);
    return row;
}

// A missing edit is skipped. An equal time is left alone, so a render does not disturb a field in
// use. Setting the time in code would also emit userTimeChanged, which the callers connect to the
// schedule, so signals are blocked while the view's value goes in.
void onboardingSetTime(QTimeEdit* edit, QTime time) {
    if (edit && edit->time() != time) {
        const QSignalBlocker blocker(edit);
        edit->setTime(time);
    }
}

} // namespace

// The title is kept as the button's text, from which sizeHint measures and paintEvent draws. The
// object name ends in the step's numeric value, not in the number shown.
OnboardingStepTab::OnboardingStepTab(const OnboardingTab& tab, QWidget* parent)
    : QAbstractButton(parent)
    , m_number(tab.number) {
    setObjectName(QStringLiteral("tab:%1").arg(static_cast<int>(tab.step)));
    setText(tab.title);
    setCursor(Qt::PointingHandCursor);
    // The tabs share the width of the row, while their height stays at what sizeHint gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCurrent(tab.isCurrent);
}

// Called for the tabs on every render, so a repaint is requested only when the state really
// changes.
void OnboardingStepTab::setCurrent(bool current) {
    if (m_current != current) {
        m_current = current;
        update();
    }
}

// These sums must match the insets in paintEvent: 28 is 14 px on each side, 20 is 10 px above and
// below, and 4 is the gap between the lines. With a title 16 px high and a number 13 px high the
// tab is 16 + 4 + 13 + 20 = 53 px high.
QSize OnboardingStepTab::sizeHint() const {
    const QFontMetrics title(onboardingTabTitleFont());
    const QFontMetrics number(WorkspaceTheme::font(WorkspaceTextStyle::caption));
    return {title.horizontalAdvance(text()) + 28, title.height() + 4 + number.height() + 20};
}

// A tab may shrink to 56 px, which leaves 56 - 28 = 28 px for the title; paintEvent then elides
// it. The height never shrinks, because both lines are needed.
QSize OnboardingStepTab::minimumSizeHint() const {
    return {56, sizeHint().height()};
}

// Shared by measuring and painting, so that the size asked for fits the text drawn.
QFont OnboardingStepTab::onboardingTabTitleFont() {
    return WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::DemiBold);
}

// The title over the number, 14 px across and 10 px down, on a rounded
// rectangle tinted with the accent while current.
void OnboardingStepTab::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the middle of the 1 px outline on pixel centres and keeps the
    // whole stroke inside the widget, where it would otherwise be blurred and cut off at the
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    const WorkspaceColor fill =
        m_current ? WorkspaceTheme::accent().withOpacity(0.14) : WorkspaceTheme::background();
    const WorkspaceColor stroke =
        m_current ? WorkspaceTheme::accent().withOpacity(0.32) : WorkspaceTheme::primary().withOpacity(0.08);
    painter.fillPath(path, fill.resolved(palette()));
    painter.setPen(QPen(stroke.resolved(palette()), 1));
    painter.drawPath(path);
    // The ring follows the same path and comes after the outline, so it covers the outline while
    // the tab has keyboard focus.
    if (hasFocus()) {
        painter.setPen(WorkspaceTheme::focusRingPen(palette()));
        painter.drawPath(path);
    }

    const QFont titleFont = onboardingTabTitleFont();
    const QFont numberFont = WorkspaceTheme::font(WorkspaceTextStyle::caption);
    const QFontMetrics titleMetrics(titleFont);
    const QRect content = rect().adjusted(14, 10, -14, -10);
    painter.setFont(titleFont);
    painter.setPen(WorkspaceTheme::primary().resolved(palette()));
    // A title too long for the content width ends in an ellipsis: a tab 100 px wide leaves 100 -
    // 28 = 72 px for it.
    painter.drawText(QRect(content.left(), content.top(), content.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, content.width()));
    painter.setFont(numberFont);
    painter.setPen(WorkspaceTheme::secondary().resolved(palette()));
    // The number's line starts 4 px below the title's, the same gap that sizeHint counts.
    painter.drawText(QRect(content.left(), content.top() + titleMetrics.height() + 4, content.width(),
                           QFontMetrics(numberFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_number);
}

// Builds the frame from top to bottom, in the order of the calls. The step area stays empty until
// the first apply, because only a view says which step to build.
OnboardingPage::OnboardingPage(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("onboardingPage"));
    setMinimumSize(860, 680);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(0);

    buildHeader(layout);
    buildTabs(layout);
    // Message banner, with its 16 px below it only while shown.
    m_bannerHolder = new QWidget(this);
    m_bannerLayout = new QVBoxLayout(m_bannerHolder);
    m_bannerLayout->setContentsMargins(0, 0, 0, 16);
    m_bannerHolder->hide();
    layout->addWidget(m_bannerHolder);

    // Step area.
    m_scroll = new WorkspaceScrollArea(Qt::ScrollBarAsNeeded, this);
    m_scroll->setObjectName(QStringLiteral("onboardingStepScroll"));
    // The stretch gives spare height to the step area, which holds the navigation bar at the
    // bottom of the page.
    layout->addWidget(m_scroll, 1);

    layout->addSpacing(16);
    // A faint hairline, as the sidebar draws its own.
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
    layout->addWidget(divider);
    layout->addSpacing(16);

    buildNavigation(layout);
}

// Creates the counter without text; render fills it in. The skip button made here is connected in
// buildNavigation, so the header must be built before the navigation bar.
void OnboardingPage::buildHeader(QVBoxLayout* layout) {
    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(
        new WorkspaceLabel(QStringLiteral("欢迎使用 Mosswick"),
                           WorkspaceTheme::systemFont(26, QFont::Bold, WorkspaceFontDesign::serif),
                           WorkspaceTheme::primary(), this));
    titles->addWidget(
        onboardingSecondaryLabel(QStringLiteral("先完成一轮基础设置，之后就可以直接进入主界面继续细调。"),
                                 WorkspaceTextStyle::body, this));
    header->addLayout(titles, 1);
    auto* counterColumn = new QVBoxLayout;
    counterColumn->setSpacing(8);
    m_counter = onboardingSecondaryLabel({}, WorkspaceTextStyle::body, this);
    m_counter->setObjectName(QStringLiteral("stepCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    counterColumn->addWidget(m_counter, 0, Qt::AlignRight);
    m_headerSkip = new WorkspaceButton(QStringLiteral("跳过引导"), WorkspaceButtonKind::standard, this);
    m_headerSkip->setObjectName(QStringLiteral("headerSkipButton"));
    counterColumn->addWidget(m_headerSkip, 0, Qt::AlignRight);
    counterColumn->addStretch(1);
    header->addLayout(counterColumn);
    layout->addLayout(header);
    layout->addSpacing(20);
}

void OnboardingPage::buildTabs(QVBoxLayout* layout) {
    // Tabs.
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(10);
    // m_tabs keeps the order of OnboardingSteps::all, and render pairs it by index with the view's
    // tabs, so both must list the steps in the same order. A step with value 0 shows the number 1.
    // No tab starts as current; the first render marks it.
    for (const OnboardingStep step : OnboardingSteps::all) {
        auto* tab = new OnboardingStepTab(
            {step, OnboardingSteps::tabTitle(step), QString::number(static_cast<int>(step) + 1), false},
            this);
        connect(tab, &QAbstractButton::clicked, this, [this, step] { showStep(step); });
        tabs->addWidget(tab, 1);
        m_tabs.push_back(tab);
    }
    layout->addLayout(tabs);
    layout->addSpacing(18);
}

void OnboardingPage::buildNavigation(QVBoxLayout* layout) {
    // Navigation bar.
    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(10);
    m_footerSkip = new WorkspaceButton(QStringLiteral("跳过引导"), WorkspaceButtonKind::standard, this);
    m_footerSkip->setObjectName(QStringLiteral("footerSkipButton"));
    navigation->addWidget(m_footerSkip);
    navigation->addStretch(1);
    m_back = new WorkspaceButton(QStringLiteral("上一步"), WorkspaceButtonKind::standard, this);
    m_back->setObjectName(QStringLiteral("backButton"));
    navigation->addWidget(m_back);
    m_next = new WorkspaceButton(QStringLiteral("下一步"), WorkspaceButtonKind::prominent, this);
    m_next->setObjectName(QStringLiteral("nextButton"));
    navigation->addWidget(m_next);
    m_finish = new WorkspaceButton(QStringLiteral("完成并开始使用"), WorkspaceButtonKind::prominent, this);
    m_finish->setObjectName(QStringLiteral("finishButton"));
    navigation->addWidget(m_finish);
    layout->addLayout(navigation);
    // The header's and the footer's skip button do the same thing, and render enables or disables
    // them together.
    connect(m_headerSkip, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.lifecycle.skipGuide()); });
    connect(m_footerSkip, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.lifecycle.skipGuide()); });
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // Moves from m_step, which showStep updates at once, and not from the view, which may
        // still be on its way. At the first step there is no previous one and the click does
        // nothing.
        if (auto previous = OnboardingSteps::previous(m_step)) {
            showStep(*previous);
        }
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        // The last step has no successor, so a click there is ignored.
        if (auto next = OnboardingSteps::next(m_step)) {
            showStep(*next);
        }
    });
    connect(m_finish, &QAbstractButton::clicked, this, [this] { letRun(m_actions.lifecycle.finishGuide()); });
}

// The new view is stored before rendering, because the builders read m_view; the old one is handed
// on so that render can compare banners. m_applied tells setStepContent that there is now a view
// to draw.
void OnboardingPage::apply(const OnboardingView& view) {
    m_applied = true;
    const OnboardingView previous = std::exchange(m_view, view);
    render(previous);
}

// Records the choice and announces it, without drawing anything. Tabs and content change when a
// view for the new step arrives through apply.
void OnboardingPage::showStep(OnboardingStep step) {
    m_step = step;
    emit stepChanged(step);
}

// Replaces any earlier factory for the step. Before the first apply, or for a step not on screen,
// it is only stored. If the step is showing, the stale mark forces a rebuild that the unchanged
// step number would not cause. An empty factory brings back the page's own content.
void OnboardingPage::setStepContent(OnboardingStep step, StepContentFactory factory) {
    m_stepContent[step] = std::move(factory);
    if (m_applied && step == m_builtStep) {
        m_stepStale = true;
        render(m_view);
    }
}

void OnboardingPage::render(const OnboardingView& previous) {
    m_counter->setText(m_view.counter);
    // The double bound keeps the index inside both lists if their lengths differ; surplus tabs
    // keep their state.
    for (std::size_t index = 0; index < m_tabs.size() && index < m_view.tabs.size(); ++index) {
        m_tabs[index]->setCurrent(m_view.tabs[index].isCurrent);
    }
    // Without a banner widget the block runs on each render, which is cheap and also covers the
    // first one. An existing widget is replaced only when the banner differs, so an unchanged
    // message does not flicker.
    if (!m_bannerView || previous.banner != m_view.banner) {
        delete m_bannerView;
        m_bannerView = nullptr;
        if (m_view.banner) {
            auto* banner = new StatusBannerBox(*m_view.banner, m_bannerHolder);
            banner->setObjectName(QStringLiteral("onboardingBanner"));
            m_bannerLayout->addWidget(banner);
            m_bannerView = banner;
        }
        m_bannerHolder->setVisible(m_view.banner.has_value());
    }
    m_headerSkip->setEnabled(m_view.skipEnabled);
    m_footerSkip->setEnabled(m_view.skipEnabled);
    m_back->setVisible(m_view.showsBack);
    m_next->setVisible(m_view.showsNext);
    // Finish takes the place of Next, so exactly one of them is visible.
    m_finish->setVisible(!m_view.showsNext);
    m_finish->setText(m_view.finishTitle);
    m_finish->setEnabled(m_view.finishEnabled);

    if (m_builtStep != m_view.step || m_stepStale) {
        m_stepStale = false;
        // A new step starts scrolled to the top with fresh controls.
        m_topicDraft = nullptr;
        // These pointers refer to controls inside the old step. They are cleared before buildStep
        // sets those of the new one, because renderResearch and renderSchedule test them to learn
        // whether their step is on screen. Clearing the shown topics makes the new list fill from
        // scratch.
        m_addTopic = nullptr;
        m_topicError = nullptr;
        m_topicList = nullptr;
        m_shownTopics.clear();
        m_interval = nullptr;
        m_fetchTime = nullptr;
        m_digestTime = nullptr;
        m_weekdayChips.clear();
        m_launchAtLogin = nullptr;
        // takeWidget passes ownership of the old step to m_retiredStep. Otherwise setWidget would
        // delete it on the spot, even if one of its controls were still inside its own signal
        // handler.
        m_retiredStep.retire(m_scroll->takeWidget());
        m_stepWidget = buildStep();
        m_scroll->setWidget(m_stepWidget);
        // setWidget turns the background fill on, so it can be switched off only afterwards.
        m_stepWidget->setAutoFillBackground(false);
        m_scroll->verticalScrollBar()->setValue(0);
    }
    // Both run on each render, and each returns at once unless its own controls exist. After a
    // rebuild they also put the first values into the fresh controls.
    renderResearch();
    renderSchedule();
}

// Returns a widget without a parent; the scroll area takes ownership of it in render. Content
// given through setStepContent goes before the page's own, and a step with neither shows only its
// introduction.
QWidget* OnboardingPage::buildStep() {
    const OnboardingView& view = m_view;
    const OnboardingStep step = view.step;
    m_builtStep = step;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("onboardingStep%1").arg(static_cast<int>(step)));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(16);

    const auto given = m_stepContent.find(step);
    // An entry holding an empty factory counts as no entry, since calling it would throw.
    const StepContentFactory* contentFactory =
        given != m_stepContent.end() && given->second ? &given->second : nullptr;
    // The model step's content carries its own introduction.
    if (step == OnboardingStep::model && contentFactory) {
        layout->addWidget((*contentFactory)());
        layout->addStretch(1);
        return content;
    }

    // The page introduction.
    auto* intro = new QVBoxLayout;
    intro->setSpacing(6);
    auto* title =
        new WorkspaceLabel(view.introTitle, WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                           WorkspaceTheme::primary(), content);
    title->setObjectName(QStringLiteral("introTitle"));
    intro->addWidget(title);
    auto* subtitle = onboardingSecondaryLabel(view.introSubtitle, WorkspaceTextStyle::body, content);
    subtitle->setObjectName(QStringLiteral("introSubtitle"));
    intro->addWidget(subtitle);
    layout->addLayout(intro);

    if (contentFactory) {
        layout->addWidget((*contentFactory)());
    } else if (step == OnboardingStep::research) {
        layout->addWidget(buildResearchStep());
    } else if (step == OnboardingStep::schedule) {
        layout->addWidget(buildScheduleStep());
    }
    // The stretch keeps short content at the top instead of spreading it over the height.
    layout->addStretch(1);
    return content;
}

// Creates the controls empty; renderResearch puts in the draft, the error and the topic chips
// right afterwards. The box gets its parent when buildStep adds it to the layout.
QWidget* OnboardingPage::buildResearchStep() {
    auto* box = new WorkspaceGroupBox(QStringLiteral("研究方向"));
    box->contentLayout()->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_topicDraft = new QLineEdit(box);
    m_topicDraft->setObjectName(QStringLiteral("topicDraftField"));
    m_topicDraft->setPlaceholderText(QStringLiteral("输入研究方向"));
    row->addWidget(m_topicDraft, 1);
    m_addTopic = new WorkspaceButton(QStringLiteral("添加"), WorkspaceButtonKind::standard, box);
    m_addTopic->setObjectName(QStringLiteral("addTopicButton"));
    row->addWidget(m_addTopic);
    box->contentLayout()->addLayout(row);
    m_topicError = new WorkspaceLabel({}, WorkspaceTextStyle::caption, box);
    m_topicError->setObjectName(QStringLiteral("topicError"));
    m_topicError->setInk(WorkspaceTheme::red());
    m_topicError->setWordWrap(true);
    box->contentLayout()->addWidget(m_topicError);
    m_topicList = new QWidget(box);
    m_topicList->setObjectName(QStringLiteral("topicList"));
    // The layout installs itself on the list widget, which owns it; renderResearch reaches it
    // through layout().
    new FlowLayout(10, 10, m_topicList);
    box->contentLayout()->addWidget(m_topicList);

    // textEdited fires for the user's typing but not for setText, so a draft written by
    // renderResearch is not sent back.
    connect(m_topicDraft, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.research.update(
            [draft = stateText(text)](ResearchState& state) { state.researchTopicDraft = draft; });
    });
    // Return and the button share one path. The call carries no text: the topic comes from the
    // draft that textEdited has already put into the state.
    connect(m_topicDraft, &QLineEdit::returnPressed, this,
            [this] { m_actions.researchEditing.addResearchTopic(); });
    connect(m_addTopic, &QAbstractButton::clicked, this,
            [this] { m_actions.researchEditing.addResearchTopic(); });
    return box;
}

// Brings the research controls in line with the view, and does nothing while another step is
// shown.
void OnboardingPage::renderResearch() {
    if (!m_topicDraft) {
        return;
    }
    // Writing the same text again would throw the cursor to the end and clear the undo history
    // while the user is typing.
    if (m_topicDraft->text() != m_view.researchTopicDraft) {
        m_topicDraft->setText(m_view.researchTopicDraft);
    }
    m_topicError->setText(m_view.researchTopicError);
    // An empty error is hidden so that it takes no room in the box.
    m_topicError->setVisible(!m_view.researchTopicError.isEmpty());
    // Each keystroke can bring a new view, so chips are left alone while the topics are the same.
    // An empty list has no chips and falls through, but then both loops below have nothing to do.
    if (m_shownTopics == m_view.researchTopics && !m_topicList->findChildren<WorkspaceChip*>().isEmpty()) {
        return;
    }
    m_shownTopics = m_view.researchTopics;
    for (auto* chip : m_topicList->findChildren<WorkspaceChip*>(Qt::FindDirectChildrenOnly)) {
        delete chip;
    }
    for (const QString& topic : m_view.researchTopics) {
        auto* chip = new WorkspaceChip(topic, {}, m_topicList);
        chip->setObjectName(QStringLiteral("topic:") + topic);
        chip->setRemovable(QStringLiteral("xmark"), WorkspaceTheme::secondary(),
                           QStringLiteral("移除 ") + topic);
        // The handler keeps its own copy of the topic, because the text in m_view is replaced by
        // the next apply.
        const std::string value = stateText(topic);
        connect(chip, &WorkspaceChip::removeRequested, this,
                [this, value] { m_actions.researchEditing.removeResearchTopic(value); });
        m_topicList->layout()->addWidget(chip);
    }
}

// Puts both plans and the login switch on one card. Its controls are created together, which lets
// renderSchedule test a single one of them for the whole step.
QWidget* OnboardingPage::buildScheduleStep() {
    QVBoxLayout* content = nullptr;
    auto* card = onboardingCard(nullptr, &content, 18);
    content->addWidget(buildFetchPlan(card));
    content->addWidget(buildDigestPlan(card));

    m_launchAtLogin = new QCheckBox(QStringLiteral("登录时启动"), card);
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLoginToggle"));
    content->addWidget(m_launchAtLogin);
    // toggled also fires when code changes the box, so renderSchedule blocks signals when it
    // writes the view's value.
    connect(m_launchAtLogin, &QCheckBox::toggled, this, [this](bool on) {
        m_actions.applicationSettings.update(
            [on](ApplicationSettingsState& state) { state.launchAtLoginEnabled = on; });
    });
    return card;
}

// The range comes from the presenter, so its limits for the interval also hold for the stepper.
// The controls start without the view's values, which renderSchedule sets after the step is built.
WorkspaceGroupBox* OnboardingPage::buildFetchPlan(QWidget* card) {
    auto* fetch = new WorkspaceGroupBox(QStringLiteral("抓取计划"), card);
    fetch->contentLayout()->setSpacing(12);
    m_interval = new WorkspaceStepper(fetch);
    m_interval->setObjectName(QStringLiteral("fetchIntervalStepper"));
    m_interval->setRange(OnboardingPresenter::minimumFetchIntervalDays,
                         OnboardingPresenter::maximumFetchIntervalDays);
    m_interval->setStep(1);
    m_interval->setLabelFormatter([](int days) {
        return QStringLiteral("抓取间隔：") + OnboardingPresenter::fetchIntervalSummary(days);
    });
    fetch->contentLayout()->addWidget(m_interval, 0, Qt::AlignLeft);
    m_fetchTime = onboardingTimeEdit(fetch, "fetchTimeEdit");
    fetch->contentLayout()->addWidget(onboardingLabelledRow(QStringLiteral("分配时间"), m_fetchTime, fetch));
    auto* randomFetch =
        new WorkspaceButton(QStringLiteral("随机分配时间"), WorkspaceButtonKind::standard, fetch);
    randomFetch->setObjectName(QStringLiteral("randomFetchTimeButton"));
    fetch->contentLayout()->addWidget(randomFetch, 0, Qt::AlignLeft);

    connect(m_interval, &WorkspaceStepper::valueEdited, this,
            [this](int value) { m_actions.schedule.setFetchIntervalDays(value); });
    connect(m_fetchTime, &QTimeEdit::userTimeChanged, this,
            [this](QTime time) { m_actions.schedule.setFetchTime(time); });
    // The page does not learn the chosen time here; the time edit changes when the next view
    // brings it.
    connect(randomFetch, &QAbstractButton::clicked, this,
            [this] { m_actions.schedule.randomizeFetchScheduleTime(); });
    return fetch;
}

// Built like the fetch plan, with a row of weekday chips in place of the interval stepper.
WorkspaceGroupBox* OnboardingPage::buildDigestPlan(QWidget* card) {
    auto* digest = new WorkspaceGroupBox(QStringLiteral("日报计划"), card);
    digest->contentLayout()->setSpacing(12);
    m_digestTime = onboardingTimeEdit(digest, "digestTimeEdit");
    digest->contentLayout()->addWidget(onboardingLabelledRow(QStringLiteral("时间"), m_digestTime, digest));
    auto* randomDigest =
        new WorkspaceButton(QStringLiteral("随机分配时间"), WorkspaceButtonKind::standard, digest);
    randomDigest->setObjectName(QStringLiteral("randomDigestTimeButton"));
    digest->contentLayout()->addWidget(randomDigest, 0, Qt::AlignLeft);
    digest->contentLayout()->addLayout(buildWeekdays(digest));

    connect(m_digestTime, &QTimeEdit::userTimeChanged, this,
            [this](QTime time) { m_actions.schedule.setDigestTime(time); });
    connect(randomDigest, &QAbstractButton::clicked, this,
            [this] { m_actions.schedule.randomizeDigestScheduleTime(); });
    return digest;
}

// Reads the days from m_view, which apply has already stored. The chips are kept in the order of
// the view's weekdays, since renderSchedule pairs the two by index.
QVBoxLayout* OnboardingPage::buildWeekdays(QWidget* digest) {
    auto* days = new QVBoxLayout;
    days->setSpacing(8);
    days->addWidget(onboardingSecondaryLabel(QStringLiteral("周几"), WorkspaceTextStyle::caption, digest));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const OnboardingWeekdayChip& day : m_view.weekdays) {
        auto* chip = new WorkspaceChip(day.label, {}, digest);
        // The number after the colon is the weekday's value. toggleWeekday reads it back from the
        // name, so the format of this name must not change on its own.
        chip->setObjectName(QStringLiteral("weekday:%1").arg(static_cast<int>(day.day)));
        chip->setCheckable(true);
        const ScheduleWeekday weekday = day.day;
        // clicked comes from the user only, so checking a chip in code does not start another
        // toggle.
        connect(chip, &QAbstractButton::clicked, this, [this, weekday] { toggleWeekday(weekday); });
        chips->addWidget(chip);
        m_weekdayChips.push_back(chip);
    }
    chips->addStretch(1);
    days->addLayout(chips);
    return days;
}

// The selection is rebuilt from the view and not from the chips, because the clicked chip has
// already changed its own state by now. Reading the chips would apply the click twice.
void OnboardingPage::toggleWeekday(ScheduleWeekday weekday) {
    std::set<ScheduleWeekday> selected;
    for (const OnboardingWeekdayChip& shown : m_view.weekdays) {
        if (shown.isSelected) {
            selected.insert(shown.day);
        }
    }
    const auto toggled = OnboardingPresenter::toggleWeekday(weekday, std::move(selected));
    m_actions.schedule.setDigestWeekdays(toggled);
    // The chip flipped itself; the only day left stays selected.
    for (auto* each : m_weekdayChips) {
        // Each chip is set from the result, so the row is right before a new view arrives. A chip
        // named "weekday:3" yields the section "3" and so the weekday with value 3.
        const QSignalBlocker blocker(each);
        each->setChecked(toggled.contains(
            static_cast<ScheduleWeekday>(each->objectName().section(QLatin1Char(':'), 1).toInt())));
    }
}

// Brings the schedule controls in line with the view. The stepper stands for the whole step: it is
// created along with the other controls, so once it exists the login switch can be used without a
// test of its own.
void OnboardingPage::renderSchedule() {
    if (!m_interval) {
        return;
    }
    // Writes only a changed value, and with signals blocked, so that the stepper does not report
    // the view's own interval as an edit.
    if (m_interval->value() != m_view.fetchIntervalDays) {
        const QSignalBlocker blocker(m_interval);
        m_interval->setValue(m_view.fetchIntervalDays);
    }
    onboardingSetTime(m_fetchTime, m_view.fetchTime);
    onboardingSetTime(m_digestTime, m_view.digestTime);
    // The double bound covers lists of different lengths. Chips and weekdays match by position, so
    // the view must keep the days in the order it had when the chips were built.
    for (std::size_t index = 0; index < m_weekdayChips.size() && index < m_view.weekdays.size(); ++index) {
        const QSignalBlocker blocker(m_weekdayChips[index]);
        m_weekdayChips[index]->setChecked(m_view.weekdays[index].isSelected);
    }
    // Without the blocker this write would reach the toggled handler and update the settings with
    // a value that just came from them.
    if (m_launchAtLogin->isChecked() != m_view.launchAtLogin) {
        const QSignalBlocker blocker(m_launchAtLogin);
        m_launchAtLogin->setChecked(m_view.launchAtLogin);
    }
}

} // namespace vellicor
