#pragma once

#include "Views/Sources/SourcesPresenter.h"

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

class QLineEdit;

namespace vellicor {

class JournalSubscriptionComposer;
class SourcesOperations;

// The guide's subscriptions step below its introduction: the workflow name
// card and the card around the subscription composer, which has no fixed
// route here. Typing the name only writes the workflow editor; the name is
// stored with the workflow's next save (a composer action or the end of the
// guide). GUI thread only.
class OnboardingSubscriptionsStep final : public QWidget {
    Q_OBJECT
public:
    using NameSetter = std::function<void(const std::string&)>;

    // `sources` outlives the step.
    OnboardingSubscriptionsStep(SourcesOperations& sources, NameSetter setWorkflowName,
                                QWidget* parent = nullptr);

    void apply(const std::string& workflowName, const SourcesPageSnapshot& snapshot);
    JournalSubscriptionComposer* composer() const { return m_composer; }

private:
    NameSetter m_setWorkflowName;
    QLineEdit* m_name = nullptr;
    JournalSubscriptionComposer* m_composer = nullptr;
};

} // namespace vellicor
