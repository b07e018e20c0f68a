/*
 * Hands out the context's cloud pool client as a read-only reference, without passing ownership.
 */
#include "State/CloudPoolConcern.h"

#include "Pipeline/CoreServices.h"
#include "State/StateContext.h"

namespace vellicor {

const CloudPoolService& CloudPoolConcern::cloudPoolService() const {
    return *context().services().cloudPoolService;
}

} // namespace vellicor
