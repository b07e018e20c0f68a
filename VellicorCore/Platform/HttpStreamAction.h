#pragma once

#include <functional>
#include <string_view>

namespace vellicor {

// What a stream handler wants after it has taken a piece of the body.
enum class HttpStreamAction {
    proceed, // keep reading
    stop,    // end the transfer now; the exchange still returns its response
};

// Receives the body bytes of a streamed response as they arrive.
using HttpChunkHandler = std::function<HttpStreamAction(std::string_view bytes)>;
// Receives one complete line of a streamed response, without its line end.
using HttpLineHandler = std::function<HttpStreamAction(std::string_view line)>;

} // namespace vellicor
