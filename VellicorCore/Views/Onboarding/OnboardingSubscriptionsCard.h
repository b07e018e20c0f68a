#pragma once

#include "Views/Sources/SourcesPresenter.h"
#include "Views/Sources/SubscriptionComposerCard.h"

#include <optional>
#include <string>

#include <QWidget>

class QLineEdit;

namespace vellicor {

class WorkflowStore;

// The guide's subscriptions step below its introduction: the workflow name
// card and the card around the subscription composer, which has no fixed
// route here. Typing the name only writes the workflow editor; the name is
// stored with the workflow's next save (a composer action or the end of the
// guide). GUI thread only.
class OnboardingSubscriptionsCard final : public QWidget {
    Q_OBJECT
public:
    // What the step calls: the composer's actions, and the workflow's
    // fields for the typed name.
    struct Actions {
        SubscriptionComposerCard::Actions sources;
        WorkflowStore& workflows;
    };

    explicit OnboardingSubscriptionsCard(Actions actions, QWidget* parent = nullptr);

    void apply(const std::string& workflowName, const SourcesInputs& in);
    SubscriptionComposerCard* composer() const { return m_composer; }

private:
    Actions m_actions;
    QLineEdit* m_name = nullptr;
    SubscriptionComposerCard* m_composer = nullptr;
};

} // namespace vellicor
