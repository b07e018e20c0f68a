/*
 * Passes a failed attempt's text from the reportFailure templates to MessagesConcern, defined here
 * because the header only forward-declares that class.
 */
#include "State/StateContext.h"

#include "State/MessagesConcern.h"

namespace vellicor {

void StateContext::showFailure(const std::string& failure,
                               const std::optional<std::string>& workflowID) const {
    m_messages.setErrorBannerMessage(failure, workflowID);
}

void StateContext::showFailure(const std::string& failure, const BannerOwner& owner) const {
    m_messages.setErrorBannerMessage(failure, owner);
}

} // namespace vellicor
