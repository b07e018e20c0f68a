#pragma once

#include "Views/Feedback/FeedbackSheetPresenter.h"

#include <functional>
#include <memory>

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace vellicor {

class FeedbackConcern;
class FolderActions;
class NavigationConcern;
class RowList;
class WorkspaceButton;
class WorkspaceLabel;
class WorkspaceRoundedBox;
class WorkspaceSegmentedControl;

// The feedback sheet's content: category, title, description, reproduction
// steps, contact, the diagnostics switch with a preview of exactly what goes
// along, the two folder shortcuts, the refusal line and the buttons. It
// keeps nothing of its own: the form is the state's draft, so it survives
// closing. "取消" (and Escape) closes without touching the form; "提交反馈"
// is the window's default button. GUI thread only.
class FeedbackSheet final : public QWidget {
    Q_OBJECT
public:
    // What the sheet changes; each outlives the sheet.
    struct Actions {
        // The form as typed (nothing trimmed or checked), its submission and
        // the sheet's dismissal.
        FeedbackConcern& feedback;
        // The page shown, which a submission names in its diagnostics.
        const NavigationConcern& navigation;
        // The two folder shortcuts.
        FolderActions& folders;
    };

    explicit FeedbackSheet(Actions actions, QWidget* parent = nullptr);
    ~FeedbackSheet() override;

    void apply(const FeedbackSheetPresentation& view);
    const FeedbackSheetPresentation& presentation() const { return m_view; }

    QSize sizeHint() const override;

private:
    struct TextEditor {
        QWidget* box = nullptr;
        QPlainTextEdit* editor = nullptr;
        WorkspaceLabel* prompt = nullptr;
    };
    void buildFields(QVBoxLayout* layout, QWidget* form);
    void buildPreview(QVBoxLayout* layout, QWidget* form);
    void buildFolders(QVBoxLayout* layout, QWidget* form);
    void buildFooter(QVBoxLayout* footer);
    TextEditor feedbackTextEditor(const QString& prompt, int minimumHeight, const char* name);
    void showDiagnostics(const std::optional<std::vector<FeedbackDiagnosticRow>>& rows);

    // Changes the form in place, as typed.
    void editDraft(const std::function<void(FeedbackDraft&)>& edit);

    Actions m_actions;
    FeedbackSheetPresentation m_view;
    bool m_applied = false;

    WorkspaceSegmentedControl* m_category = nullptr;
    QLineEdit* m_title = nullptr;
    TextEditor m_message;
    TextEditor m_steps;
    QLineEdit* m_contact = nullptr;
    QCheckBox* m_includeDiagnostics = nullptr;
    WorkspaceRoundedBox* m_preview = nullptr;
    QVBoxLayout* m_previewRows = nullptr;
    std::unique_ptr<RowList> m_previewList;
    WorkspaceLabel* m_validation = nullptr;
    WorkspaceButton* m_submit = nullptr;
};

} // namespace vellicor
