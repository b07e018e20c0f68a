/*
 * Draws the root screen from snapshots and reports what the user does as signals, without changing
 * the state itself. render() stores the snapshot and then brings the phase, sidebar, banners, page
 * and sheets in line with it, replacing just what differs, so rendering the same snapshot again is
 * cheap. Pages, the guide and the contents of page sheets come from the factory. The schedule
 * editor's open flag is the exception to the snapshot: it lives in the frame. m_closingSheets is
 * shared by all the sheets and marks closings that are not the user's.
 */
#include "Shell/RootFrame.h"

#include "Shell/RootPageFactory.h"
#include "Shell/RootScreenPresenter.h"
#include "Shell/RootSidebar.h"
#include "Shell/RowList.h"
#include "Shell/StartupScreen.h"
#include "Shell/StatusBannerBox.h"
#include "Shell/WorkflowDeletionSheet.h"
#include "Shell/WorkflowEditorSheet.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceSheet.h"
#include "Shell/WorkspaceTheme.h"

#include <utility>

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The detail column's ground: the workspace background, following the palette.
class RootFrameDetailColumn final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), WorkspaceTheme::background().resolved(palette()));
    }
};

} // namespace

RootFrame::RootFrame(RootPageFactory& pages, QWidget* parent)
    : QWidget(parent)
    , m_pages(pages)
    , m_phases(new QStackedLayout(this))
    , m_loading(new StartupScreen(this))
    , m_onboarding(new StartupScreen(this))
    , m_main(new QWidget(this))
    , m_sidebar(new RootSidebar(m_main))
    , m_bannerArea(new QWidget)
    , m_bannerLayout(new QVBoxLayout(m_bannerArea))
    , m_pageLayout(new QVBoxLayout)
    , m_createSheet(new WorkflowEditorSheet(this))
    , m_renameSheet(new WorkflowEditorSheet(this))
    , m_deletionSheet(new WorkflowDeletionSheet(this)) {
    m_phases->addWidget(m_loading);
    m_phases->addWidget(m_onboarding);
    m_phases->addWidget(m_main);

    auto* split = new QHBoxLayout(m_main);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(m_sidebar);
    auto* detail = new RootFrameDetailColumn(m_main);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_bannerArea->setParent(detail);
    m_bannerLayout->setContentsMargins(20, 8, 20, 0);
    m_bannerLayout->setSpacing(8);
    m_bannerList = std::make_unique<RowList>(m_bannerLayout, RowList::Options{{}, false, Qt::AlignHCenter});
    // Hidden to match the empty text list, so a first render without banners finds nothing to do.
    m_bannerArea->hide();
    detailLayout->addWidget(m_bannerArea);
    m_pageLayout->setContentsMargins(24, 24, 24, 24);
    // The stretch gives the page all the height the banners leave.
    detailLayout->addLayout(m_pageLayout, 1);
    split->addWidget(detail, 1);

    connect(m_sidebar, &RootSidebar::sectionChosen, this, &RootFrame::sectionChosen);
    connect(m_sidebar, &RootSidebar::workflowChosen, this, &RootFrame::workflowChosen);
    connect(m_sidebar, &RootSidebar::newWorkflowChosen, this, &RootFrame::newWorkflowChosen);
    connect(m_sidebar, &RootSidebar::renameChosen, this, &RootFrame::renameChosen);
    connect(m_sidebar, &RootSidebar::deleteChosen, this, &RootFrame::deleteChosen);

    connect(m_createSheet, &WorkflowEditorSheet::nameEdited, this, &RootFrame::createNameEdited);
    connect(m_createSheet, &WorkflowEditorSheet::confirmed, this, &RootFrame::createConfirmed);
    connect(m_renameSheet, &WorkflowEditorSheet::nameEdited, this, &RootFrame::renameNameEdited);
    connect(m_renameSheet, &WorkflowEditorSheet::confirmed, this, &RootFrame::renameConfirmed);
    connect(m_deletionSheet, &WorkflowDeletionSheet::confirmed, this, &RootFrame::deleteConfirmed);
    connect(m_deletionSheet, &WorkflowDeletionSheet::cancelled, this, &RootFrame::deleteSheetClosed);
    // A sheet the user closes is reported, so that the owner of the state can clear its flag; with
    // the flag still set, the next render would open the sheet again.
    connect(m_createSheet, &QDialog::finished, this, [this] {
        if (!m_closingSheets) {
            emit createSheetClosed();
        }
    });
    connect(m_renameSheet, &QDialog::finished, this, [this] {
        if (!m_closingSheets) {
            emit renameSheetClosed();
        }
    });
    connect(m_deletionSheet, &QDialog::finished, this, [this] {
        if (!m_closingSheets) {
            emit deleteSheetClosed();
        }
    });
    m_phases->setCurrentWidget(m_loading);
}

RootFrame::~RootFrame() {
    // The child sheets are destroyed after this body, and a finished signal from one of them must
    // not pass for the user's answer.
    m_closingSheets = true;
}

// The order matters: the steps below read m_snapshot, showPage() depends on the phase just set,
// and a page built there can already ask for the new inline status. The change signal goes out
// last, when the page that listens to it exists.
void RootFrame::render(const RootSnapshot& snapshot) {
    const bool first = !m_rendered;
    m_rendered = true;
    m_snapshot = snapshot;
    showPhase(RootScreenPresenter::phase(snapshot));
    m_sidebar->render(snapshot);
    showBanners();
    auto inlineStatus = RootScreenPresenter::inlineZoteroStatus(snapshot);
    // The first render counts as a change even when the status is empty, so listeners get a
    // starting value.
    const bool inlineChanged = first || inlineStatus != m_inlineZoteroStatus;
    m_inlineZoteroStatus = std::move(inlineStatus);
    showPage();
    showSheets();
    const auto title = RootScreenPresenter::windowTitle(snapshot);
    setWindowTitle(title);
    // Inside another window the title belongs to that window; without a parent, window() is the
    // frame itself and the line above was enough.
    if (window() != this) {
        window()->setWindowTitle(title);
    }
    if (inlineChanged) {
        emit inlineZoteroStatusChanged();
    }
}

void RootFrame::setScheduleEditorPresented(bool presented) {
    // Stored first, because each later render presents the editor by this flag.
    m_scheduleEditorPresented = presented;
    presentPageSheet(RootSheetKind::scheduleEditor, presented);
}

void RootFrame::openScheduleEditor() {
    if (hasSelectedWorkflow()) {
        setScheduleEditorPresented(true);
    }
}

bool RootFrame::hasSelectedWorkflow() const {
    return RootScreenPresenter::selectedWorkflow(m_snapshot) != nullptr;
}

std::optional<InlineStatusMessage> RootFrame::inlineZoteroStatus() const {
    return m_inlineZoteroStatus;
}

QStringList RootFrame::bannerTexts() const {
    // isHidden() tells the area's own state, so the answer holds even while the window around it
    // is not on screen.
    return m_bannerArea->isHidden() ? QStringList() : m_bannerTexts;
}

// Null until a sheet of this kind has been opened. A closed one stays here, hidden, until the next
// opening replaces it, so a result does not mean the sheet is showing.
QDialog* RootFrame::pageSheet(RootSheetKind kind) const {
    const auto found = m_pageSheets.find(kind);
    return found == m_pageSheets.end() ? nullptr : found->second;
}

void RootFrame::showPhase(RootPhase phase) {
    m_phase = phase;
    switch (phase) {
    case RootPhase::loading:
        m_phases->setCurrentWidget(m_loading);
        break;
    case RootPhase::onboarding:
        // The guide is built the first time it is shown and then kept.
        if (!m_onboarding->guide()) {
            m_onboarding->setGuide(m_pages.makeOnboarding(*this, m_onboarding));
        }
        m_phases->setCurrentWidget(m_onboarding);
        break;
    case RootPhase::mainNavigation:
        m_phases->setCurrentWidget(m_main);
        break;
    }
}

void RootFrame::showPage() {
    // During loading and the guide no page is built; one built before is kept for the return.
    if (m_phase != RootPhase::mainNavigation) {
        return;
    }
    const auto section = m_snapshot.selectedSection;
    const auto& workflowID = m_snapshot.workflows.selectedWorkflowID;
    // The model page starts fresh for another workflow; the others follow
    // the state's reload and keep what they hold.
    const bool rebuild =
        m_pageSection != section || (section == SidebarSection::model && m_pageWorkflowID != workflowID);
    if (!rebuild) {
        return;
    }
    if (m_page) {
        m_pageLayout->removeWidget(m_page);
        // m_page is null from here until the new page is made, so nothing reaches the old one
        // through it. The old page lives on for up to 300 ms.
        m_retiredPage.retire(std::exchange(m_page, nullptr));
    }
    // Recorded before makePage() runs, so a render nested in it for the same selection does not
    // build a second page.
    m_pageSection = section;
    m_pageWorkflowID = workflowID;
    QWidget* content = m_pages.makePage(section, *this, nullptr);
    if (section == SidebarSection::dashboard) {
        // The dashboard alone is taller than a window may be; the frame
        // scrolls it, and no page scrolls it again.
        auto* scroll = new WorkspaceScrollArea;
        scroll->setObjectName(QStringLiteral("dashboardScroll"));
        scroll->setWidget(content);
        // Done after setWidget(), because a QScrollArea turns the background fill on there; off,
        // the detail column's ground shows through.
        content->setAutoFillBackground(false);
        m_page = scroll;
    } else {
        m_page = content;
    }
    m_page->setParent(this);
    m_pageLayout->addWidget(m_page, 1);
    // Changing the parent hides a widget, so it is shown explicitly, before pageShown goes out.
    m_page->show();
    emit pageShown(section);
}

void RootFrame::showBanners() {
    const auto banners = RootScreenPresenter::statusBanners(m_snapshot);
    QStringList texts;
    for (const auto& banner : banners) {
        texts << banner.text;
    }
    const bool open = RootScreenPresenter::shouldShowGlobalStatusBanner(m_snapshot);
    // Texts and openness are compared apart, since there can be texts while the area is closed. A
    // banner is identified by its text, here and as the row key below.
    if (texts == m_bannerTexts && open == !m_bannerArea->isHidden()) {
        return;
    }
    m_bannerList->update(
        banners, [](const StatusBanner& banner) { return banner.text; },
        [this](const StatusBanner& banner, std::size_t) {
            return new StatusBannerBox(banner, m_bannerArea);
        });
    m_bannerTexts = texts;
    m_bannerArea->setVisible(open);
}

void RootFrame::showSheets() {
    const auto& workflows = m_snapshot.workflows;
    // The contents are set before the sheets are presented, so one that opens now already shows
    // the current names.
    m_createSheet->setForm(RootScreenPresenter::createForm(m_snapshot));
    m_renameSheet->setForm(RootScreenPresenter::renameForm(m_snapshot));
    m_deletionSheet->setContent(RootScreenPresenter::deletionSheet(m_snapshot));
    presentDialog(m_createSheet, workflows.createWorkflowPresented);
    presentDialog(m_renameSheet, workflows.renameWorkflowPresented);
    presentDialog(m_deletionSheet, workflows.deleteWorkflowPresented);
    presentPageSheet(RootSheetKind::notionTargetPicker, m_snapshot.notionTargetPickerPresented);
    presentPageSheet(RootSheetKind::feedback, m_snapshot.feedbackSheetPresented);
    presentPageSheet(RootSheetKind::scheduleEditor, m_scheduleEditorPresented);
}

void RootFrame::presentPageSheet(RootSheetKind kind, bool presented) {
    auto* dialog = pageSheet(kind);
    // A sheet already showing is left alone, which keeps what the user has entered through
    // repeated renders.
    if (presented && (!dialog || dialog->isHidden())) {
        // Built anew each time it opens, for what is selected now.
        if (dialog) {
            m_pageSheets.erase(kind);
            // Deferred to the event loop, in case this call came from one of the old dialog's own
            // signals; it has already left the map, so lookups no longer find it.
            dialog->deleteLater();
        }
        dialog = WorkspaceSheet::holding(m_pages.makeSheetContent(kind, *this, nullptr), this);
        connect(dialog, &QDialog::finished, this, [this, kind] {
            if (!m_closingSheets) {
                if (kind == RootSheetKind::scheduleEditor) {
                    // Cleared before the signal goes out, or a render set off by it would open the
                    // editor again. The other kinds follow flags of the snapshot, which the
                    // receiver has to clear.
                    m_scheduleEditorPresented = false;
                }
                emit pageSheetClosed(kind);
            }
        });
        m_pageSheets[kind] = dialog;
    }
    if (dialog) {
        // Whatever presentDialog() sets off is the program's doing, so the finished handlers stay
        // quiet for the length of this call.
        m_closingSheets = true;
        presentDialog(dialog, presented);
        m_closingSheets = false;
    }
}

// Acts just on a difference, so repeated calls change nothing. open() returns at once instead of
// waiting for the answer, and hide() does not emit finished as reject() would.
void RootFrame::presentDialog(QDialog* dialog, bool presented) {
    if (presented && dialog->isHidden()) {
        dialog->open();
    } else if (!presented && !dialog->isHidden()) {
        dialog->hide();
    }
}

} // namespace vellicor
