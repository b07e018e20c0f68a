#pragma once

#include "State/CloudPoolState.h"
#include "Views/Models/CloudModelQuotaPresenter.h"

#include <QWidget>

class QProgressBar;
class QVBoxLayout;

namespace vellicor {

class ModelInlineNotice;
class WorkspaceButton;
class WorkspaceEmptyState;
class WorkspaceLabel;
class WorkspaceSpinner;

// The cloud quota card: how much of the account's shared monthly token
// quota is used, whether it is exhausted and when it resets. It keeps no
// state: `apply` hands it the pool fields, and each showing of the card
// and each "刷新" ask for a reload with `refreshRequested` (the state's own
// busy flag refuses a second one). GUI thread only.
class CloudModelQuotaCard final : public QWidget {
    Q_OBJECT

public:
    explicit CloudModelQuotaCard(QWidget* parent = nullptr);

    void apply(const CloudPoolState& state);
    const CloudQuotaCardView& view() const { return m_view; }

signals:
    void refreshRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildQuotaBlock(QVBoxLayout* column);

    CloudQuotaCardView m_view;
    WorkspaceButton* m_refresh;
    ModelInlineNotice* m_error;
    WorkspaceLabel* m_stale;
    QWidget* m_quota;
    QProgressBar* m_bar;
    WorkspaceLabel* m_exhausted;
    WorkspaceLabel* m_reset;
    WorkspaceLabel* m_shared;
    QWidget* m_loading;
    WorkspaceEmptyState* m_empty;
};

} // namespace vellicor
