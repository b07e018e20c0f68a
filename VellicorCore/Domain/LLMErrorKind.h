/*
 * Names the ways a model call can fail and gives each one a fixed text for use outside the
 * program, for example in the errorKind of an attempt record.
 */
#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// The classified failure of one model call.
enum class LLMErrorKind {
    network,
    rateLimited,
    server,
    authentication,
    notFound,
    invalidRequest,
    invalidResponse,
    emptyResponse,
    unsupportedFeature,
    skippedConfiguration,
    unknown,
};

// Each enumerator has one entry, and a new one needs its own. Multi-word texts use underscores, as
// in rate_limited for rateLimited, so they cannot be taken from the enumerator names. Changing a
// text affects records already written with it.
template <>
struct EnumTextTable<LLMErrorKind> {
    static constexpr std::pair<LLMErrorKind, std::string_view> entries[] = {
        {LLMErrorKind::network, "network"},
        {LLMErrorKind::rateLimited, "rate_limited"},
        {LLMErrorKind::server, "server"},
        {LLMErrorKind::authentication, "authentication"},
        {LLMErrorKind::notFound, "not_found"},
        {LLMErrorKind::invalidRequest, "invalid_request"},
        {LLMErrorKind::invalidResponse, "invalid_response"},
        {LLMErrorKind::emptyResponse, "empty_response"},
        {LLMErrorKind::unsupportedFeature, "unsupported_feature"},
        {LLMErrorKind::skippedConfiguration, "skipped_configuration"},
        {LLMErrorKind::unknown, "unknown"},
    };
};

} // namespace vellicor
