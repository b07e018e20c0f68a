/*
 * Builds the standard retry policy; the values are given by position and must follow the order of
 * the struct's members.
 */
#include "Retrieval/FullTextFetchRetryPolicy.h"

namespace vellicor {

FullTextFetchRetryPolicy FullTextFetchRetryPolicy::standard() {
    using namespace std::chrono_literals;
    return {
        2s,
        {2s, 5s, 10s, 20s},
        {403, 408, 425, 429, 500, 502, 503, 504},
        {HttpErrorKind::timedOut, HttpErrorKind::tlsFailure, HttpErrorKind::connectionLost,
         HttpErrorKind::cannotConnect, HttpErrorKind::hostNotFound},
    };
}

} // namespace vellicor
