#include "State/ModelLibraryConcern.h"

#include "Pipeline/CoreServices.h"
#include "State/StateContext.h"

namespace vellicor {

const ModelLibraryService& ModelLibraryConcern::modelLibraryService() const {
    return *m_context.services().modelLibraryService;
}

const ChatGPTSubscriptionService& ModelLibraryConcern::subscriptionService() const {
    return *m_context.services().chatGPTSubscriptionService;
}

} // namespace vellicor
