/*
 * Lends out two service clients held by the context's services; both pointers must be set before
 * these calls.
 */
#include "State/ModelLibraryConcern.h"

#include "Pipeline/CoreServices.h"
#include "State/StateContext.h"

namespace vellicor {

const ModelLibraryService& ModelLibraryConcern::modelLibraryService() const {
    return *context().services().modelLibraryService;
}

const ChatGPTSubscriptionService& ModelLibraryConcern::subscriptionService() const {
    return *context().services().chatGPTSubscriptionService;
}

} // namespace vellicor
