#pragma once

#include "Platform/HttpLineReader.h"
#include "Platform/HttpRequest.h"
#include "Platform/HttpResponse.h"
#include "Platform/HttpStreamAction.h"

#include <cstddef>
#include <stop_token>

namespace vellicor {

// The HTTP transport every outside service stands on. Services hold it as
// std::shared_ptr<HttpClient>; the application passes CurlHttpClient, tests
// a client pointed at a loopback server (or their own implementation).
//
// Every call blocks until the exchange ends and may come from any thread at
// the same time. Any HTTP status is a response, not an error. Failures:
// HttpError for transport failures (the request's address is never part of
// a message), CancellationError when `stop` is triggered (before or during
// the transfer); an exception thrown by a stream handler ends the transfer
// and reaches the caller unchanged.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // The whole body is read into `HttpResponse::body`.
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {});

    // The body of a 2xx final response goes to `onChunk` as it arrives and
    // `HttpResponse::body` stays empty; the body of any other status is read
    // into `HttpResponse::body` instead, for the caller's error message.
    // `onChunk` returning stop ends the transfer early; the response (status,
    // headers) is still returned.
    HttpResponse stream(const HttpRequest& request, const HttpChunkHandler& onChunk,
                        std::stop_token stop = {});

    // Like stream, but hands a 2xx body over line by line (HttpLineReader):
    // for server-sent events. A last line without "\n" is handed over at the
    // end unless the handler stopped. A line longer than `maximumLineLength`
    // ends the call with HttpError(tooLarge).
    HttpResponse streamLines(const HttpRequest& request, const HttpLineHandler& onLine,
                             std::stop_token stop = {},
                             std::size_t maximumLineLength = HttpLineReader::defaultMaximumLineLength);

protected:
    // The one exchange an implementation provides, with the contract of
    // stream(); an empty `onChunk` means the body goes into the response.
    virtual HttpResponse perform(const HttpRequest& request, const HttpChunkHandler& onChunk,
                                 std::stop_token stop) = 0;
};

} // namespace vellicor
