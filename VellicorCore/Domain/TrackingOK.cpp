/*
 * Decodes a one-flag reply; a missing flag throws, never defaults.
 */
#include "Domain/TrackingOK.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingOK& reply) {
    reply = TrackingOK{jsonRequired<bool>(json, "ok")};
}

} // namespace vellicor
