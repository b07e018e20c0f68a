#pragma once

#include "Views/Sources/JournalSubscriptionComposer.h"
#include "Views/Sources/SourcesPresenter.h"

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
class OnboardingSubscriptionsStep final : public QWidget {
    Q_OBJECT
public:
    // What the step calls: the composer's actions, and the workflow's
    // fields for the typed name.
    struct Actions {
        JournalSubscriptionComposer::Actions sources;
        WorkflowStore& workflows;
    };

    explicit OnboardingSubscriptionsStep(Actions actions, QWidget* parent = nullptr);

    void apply(const std::string& workflowName, const SourcesInputs& in);
    JournalSubscriptionComposer* composer() const { return m_composer; }

private:
    Actions m_actions;
    QLineEdit* m_name = nullptr;
    JournalSubscriptionComposer* m_composer = nullptr;
};

} // namespace vellicor
