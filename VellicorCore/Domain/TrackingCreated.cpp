/*
 * Decodes a one-field reply; a failed read leaves the target unchanged.
 */
#include "Domain/TrackingCreated.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingCreated& reply) {
    reply = TrackingCreated{jsonRequired<std::string>(json, "id")};
}

} // namespace vellicor
