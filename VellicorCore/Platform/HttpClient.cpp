/*
 * Funnels three ways of reading a response, whole, in chunks or by line, into the one virtual
 * perform; the line form runs on top of the chunk form.
 */
#include "Platform/HttpClient.h"

#include "Platform/HttpError.h"

namespace vellicor {

HttpResponse HttpClient::send(const HttpRequest& request, std::stop_token stop) {
    return perform(request, HttpChunkHandler(), std::move(stop));
}

HttpResponse HttpClient::stream(const HttpRequest& request, const HttpChunkHandler& onChunk,
                                std::stop_token stop) {
    if (!onChunk) {
        // An empty handler would silently turn the stream into a buffered read.
        throw HttpError(HttpErrorKind::invalidRequest, "stream without a chunk handler");
    }
    return perform(request, onChunk, std::move(stop));
}

HttpResponse HttpClient::streamLines(const HttpRequest& request, const HttpLineHandler& onLine,
                                     std::stop_token stop, std::size_t maximumLineLength) {
    HttpLineReader reader(maximumLineLength);
    bool stopped = false;
    auto response = stream(
        request,
        [&](std::string_view bytes) {
            const auto action = reader.consume(bytes, onLine);
            // Kept because a transfer the handler ended still returns its response; without the
            // flag, finish could hand over another line after the stop.
            stopped = action == HttpStreamAction::stop;
            return action;
        },
        std::move(stop));
    // An error status leaves its body in the response, so the reader holds no last line.
    if (response.isSuccess() && !stopped) {
        reader.finish(onLine);
    }
    return response;
}

} // namespace vellicor
