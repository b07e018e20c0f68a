/*
 * Hands out the account client of the shared services by reference; the services keep ownership,
 * and their pointer must not be null.
 */
#include "State/AccountConcern.h"

#include "Pipeline/CoreServices.h"
#include "State/StateContext.h"

namespace vellicor {

AccountService& AccountConcern::accountService() const {
    return *context().services().accountService;
}

} // namespace vellicor
