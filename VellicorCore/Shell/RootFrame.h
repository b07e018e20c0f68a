#pragma once

#include "Domain/SidebarSection.h"
#include "Shell/InlineStatusMessage.h"
#include "Shell/RetiredWidget.h"
#include "Shell/RootPhase.h"
#include "Shell/RootSheetKind.h"
#include "Shell/RootSnapshot.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class QDialog;
class QStackedLayout;
class QVBoxLayout;

namespace vellicor {

class RootPageFactory;
class RowList;
class RootSidebar;
class StartupScreen;
class WorkflowDeletionSheet;
class WorkflowEditorSheet;

// What fills the main window, drawn from a snapshot of the state: the
// loading screen, the first-run guide or the sidebar beside the banner area
// and the page of the chosen section; and the window-modal sheets. A page
// is built when it is first shown and dropped when another is chosen (the
// model page also when the workflow changes). It changes no state: the
// user's choices come out as signals. Besides the snapshot it keeps the
// window's own flag for the run-plan sheet. GUI thread only.
class RootFrame final : public QWidget {
    Q_OBJECT
public:
    // `pages` outlives the frame.
    explicit RootFrame(RootPageFactory& pages, QWidget* parent = nullptr);
    ~RootFrame() override;

    void render(const RootSnapshot& snapshot);
    const RootSnapshot& snapshot() const { return m_snapshot; }

    // The run-plan sheet of the selected workflow (the window's own flag).
    void setScheduleEditorPresented(bool presented);
    bool scheduleEditorPresented() const { return m_scheduleEditorPresented; }
    // Opens the run-plan sheet; nothing without a selected workflow.
    void openScheduleEditor();

    bool hasSelectedWorkflow() const;
    std::optional<InlineStatusMessage> inlineZoteroStatus() const;

    // --- What is shown (for the window and for tests) -----------------------------------
    RootPhase phase() const { return m_phase; }
    RootSidebar* sidebar() const { return m_sidebar; }
    QWidget* page() const { return m_page; }
    std::optional<SidebarSection> pageSection() const { return m_pageSection; }
    // The banners of the area, top to bottom; empty while it is closed.
    QStringList bannerTexts() const;
    QWidget* bannerArea() const { return m_bannerArea; }
    WorkflowEditorSheet* createSheet() const { return m_createSheet; }
    WorkflowEditorSheet* renameSheet() const { return m_renameSheet; }
    WorkflowDeletionSheet* deletionSheet() const { return m_deletionSheet; }
    QDialog* pageSheet(RootSheetKind kind) const;
    StartupScreen* loadingScreen() const { return m_loading; }
    StartupScreen* onboardingScreen() const { return m_onboarding; }

signals:
    void sectionChosen(SidebarSection section);
    void workflowChosen(const QString& workflowID);
    void newWorkflowChosen();
    void renameChosen();
    void deleteChosen();
    void createNameEdited(const QString& name);
    void renameNameEdited(const QString& name);
    void createConfirmed();
    void renameConfirmed();
    void deleteConfirmed();
    // The user closed a sheet (Escape, its close button, "取消").
    void createSheetClosed();
    void renameSheetClosed();
    void deleteSheetClosed();
    void pageSheetClosed(RootSheetKind kind);
    // A page was built for the section and is now shown.
    void pageShown(SidebarSection section);
    void inlineZoteroStatusChanged();

private:
    void showPhase(RootPhase phase);
    void showPage();
    void showBanners();
    void showSheets();
    void presentPageSheet(RootSheetKind kind, bool presented);
    static void presentDialog(QDialog* dialog, bool presented);

    RootPageFactory& m_pages;
    RootSnapshot m_snapshot;
    bool m_rendered = false;
    RootPhase m_phase = RootPhase::loading;
    bool m_scheduleEditorPresented = false;
    std::optional<InlineStatusMessage> m_inlineZoteroStatus;

    QStackedLayout* m_phases;
    StartupScreen* m_loading;
    StartupScreen* m_onboarding;
    QWidget* m_main;
    RootSidebar* m_sidebar;
    QWidget* m_bannerArea;
    QVBoxLayout* m_bannerLayout;
    std::unique_ptr<RowList> m_bannerList;
    QStringList m_bannerTexts;
    QVBoxLayout* m_pageLayout;
    QWidget* m_page = nullptr;
    RetiredWidget m_retiredPage{this};
    std::optional<SidebarSection> m_pageSection;
    std::optional<std::string> m_pageWorkflowID;

    WorkflowEditorSheet* m_createSheet;
    WorkflowEditorSheet* m_renameSheet;
    WorkflowDeletionSheet* m_deletionSheet;
    std::map<RootSheetKind, QDialog*> m_pageSheets;
    // Set while the frame itself hides a sheet, so that is not taken for
    // the user closing it.
    bool m_closingSheets = false;
};

} // namespace vellicor
