/*
 * Lists the transport failures worth repeating; a kind left out makes its failure final under this
 * policy.
 */
#include "LLM/LLMRequestRetryPolicy.h"

namespace vellicor {

LLMRequestRetryPolicy LLMRequestRetryPolicy::defaultPolicy() {
    return {{HttpErrorKind::timedOut, HttpErrorKind::tlsFailure, HttpErrorKind::connectionLost,
             HttpErrorKind::cannotConnect, HttpErrorKind::hostNotFound}};
}

} // namespace vellicor
