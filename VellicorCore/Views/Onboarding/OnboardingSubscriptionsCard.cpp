/*
 * Builds the two cards of the subscriptions step and keeps them in line with the state. The
 * constructor creates the name field and the composer, and `apply` later fills both. A typed name
 * goes the other way, through the workflow store's `update`, so the store must outlive this
 * widget.
 */
#include "Views/Onboarding/OnboardingSubscriptionsCard.h"

#include "Shell/ViewText.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceTheme.h"
#include "State/WorkflowStore.h"
#include "Views/Onboarding/OnboardingCard.h"
#include "Views/Sources/SubscriptionComposerCard.h"

#include <utility>

#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// A card of the guide holding a column of its own spacing.
WorkspaceRoundedBox* subscriptionsStepCard(QVBoxLayout** column) {
    // `column` must not be null: it receives a new inner layout, nested in the card's own so that
    // its spacing can differ.
    QVBoxLayout* layout = nullptr;
    auto* card = onboardingCard(nullptr, &layout, 14);
    *column = new QVBoxLayout;
    (*column)->setSpacing(10);
    layout->addLayout(*column);
    return card;
}

} // namespace

OnboardingSubscriptionsCard::OnboardingSubscriptionsCard(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("onboardingSubscriptionsStep"));
    // This layout is installed on the widget, so adding a card to it makes the card a child that
    // is deleted with the widget.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    QVBoxLayout* nameColumn = nullptr;
    auto* nameCard = subscriptionsStepCard(&nameColumn);
    nameCard->setObjectName(QStringLiteral("workflowNameCard"));
    nameColumn->addWidget(new WorkspaceLabel(QStringLiteral("工作流名称"), WorkspaceTextStyle::headline));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("workflowNameField"));
    m_name->setPlaceholderText(QStringLiteral("工作流名称"));
    nameColumn->addWidget(m_name);
    layout->addWidget(nameCard);

    QVBoxLayout* subscriptionColumn = nullptr;
    auto* subscriptionCard = subscriptionsStepCard(&subscriptionColumn);
    subscriptionCard->setObjectName(QStringLiteral("subscriptionSettingsCard"));
    subscriptionColumn->addWidget(
        new WorkspaceLabel(QStringLiteral("订阅设置"), WorkspaceTextStyle::headline));
    auto* explanation = new WorkspaceLabel(
        QStringLiteral("每个工作流只能选择按期刊订阅、按主题订阅或问题主动追踪中的一种。主题订阅可选择 "
                       "topic、填写英文关键词或组合使用。问题主动追踪可在完成设置后从文献订阅页开启。"),
        WorkspaceTextStyle::body);
    explanation->setInk(WorkspaceTheme::secondary());
    explanation->setWordWrap(true);
    subscriptionColumn->addWidget(explanation);
    m_composer = new SubscriptionComposerCard(m_actions.sources, std::nullopt, 260);
    subscriptionColumn->addWidget(m_composer);
    layout->addWidget(subscriptionCard);

    // `textEdited` fires for the user's typing but not for `setText`, so a name set by `apply`
    // isn't written back to the store.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.workflows.update(
            [name = stateText(text)](WorkflowStoreState& state) { state.workflowName = name; });
    });
}

void OnboardingSubscriptionsCard::apply(const std::string& workflowName, const SourcesInputs& in) {
    const auto name = viewText(workflowName);
    // Setting equal text would still move the cursor to the end and drop the undo history, so an
    // unchanged name is left alone.
    if (m_name->text() != name) {
        const QSignalBlocker blocker(m_name);
        m_name->setText(name);
    }
    // The composer's own edited route is read back first, so the view is presented for the route
    // being edited there.
    m_composer->apply(SourcesPresenter::presentUnrouted(in, m_composer->editedRoute()));
}

} // namespace vellicor
