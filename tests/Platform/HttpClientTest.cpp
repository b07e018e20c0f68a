/*
 * Exercises the curl-backed HTTP client against real loopback servers, over plain HTTP and over
 * TLS. A typical test registers handlers, sends a request built by a shared helper, then compares
 * what the caller received with what the server recorded. Streaming, timeout and cancellation
 * tests coordinate the client and handler threads through atomics and promises on the test's
 * stack, so several of them stop the server before those objects go out of scope. The TLS fixture
 * runs two servers under one test authority and maps host names onto them, which lets redirect,
 * credential and address rules be checked across hosts.
 */
#include "Platform/CurlHttpClient.h"

#include "Platform/AppError.h"
#include "Platform/HttpError.h"
#include "Support/FakeClock.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"
#include "Support/TemporaryDirectory.h"
#include "Support/TestCertificateAuthority.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::closedLoopbackPort;
using test::LoopbackServer;
using test::RecordedRequest;

// Both timeouts are finite, so an exchange that hangs ends as a failure instead of blocking the
// run. The method and body keep their defaults, and tests that need others set them on the
// returned request.
HttpRequest requestFor(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.connectTimeout = 5s;
    request.idleTimeout = 5s;
    return request;
}

// Matches the path exactly and keeps the recorded order, so rows that share one server can each
// pick out their own request. Callers use `.at(0)`, which throws if no such request arrived.
std::vector<RecordedRequest> requestsTo(const LoopbackServer& server, const std::string& path) {
    std::vector<RecordedRequest> matching;
    for (auto& request : server.requests()) {
        if (request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

// An empty result means the field was absent, which is different from a field sent with an empty
// value. Tests that care how often a field occurs count it in the map directly.
std::optional<std::string> headerOf(const RecordedRequest& request, const std::string& name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Waits (bounded) until the test lets a deliberately slow handler finish,
// so the server never keeps a handler running past the test.
void waitUntilReleased(const std::atomic<bool>& released) {
    // A thousand rounds of 10 ms make the bound about ten seconds.
    for (int i = 0; i < 1000 && !released; ++i) {
        std::this_thread::sleep_for(10ms);
    }
}

// Each test starts the server itself, after registering its handlers. Members are destroyed in
// reverse order, so the fixture lets go of its client before the server is destroyed.
class HttpClientTest : public test::SandboxTest {
protected:
    LoopbackServer m_server;
    std::shared_ptr<CurlHttpClient> m_client = test::makeTestHttpClient();
};

TEST_F(HttpClientTest, SendsTheRequestAndReturnsStatusHeadersAndBytes) {
    m_server.server().Put("/items/7", [](const httplib::Request&, httplib::Response& response) {
        response.status = 201;
        response.set_header("X-Request-Id", "abc");
        // The final byte 0xFF cannot occur in valid UTF-8, so any conversion of the body to text
        // would show up in the comparison below.
        response.set_content("caf\xC3\xA9\xFF"s, "application/octet-stream");
    });
    m_server.start();

    // The handler is registered for the path alone. The query has to survive in `finalURL` all the
    // same.
    auto request = requestFor(m_server.baseURL() + "/items/7?x=1");
    request.method = "PUT";
    request.headers.set("Accept", "application/json");
    request.body = httpJSONBody(R"({"a":1})");
    const auto response = m_client->send(request);

    EXPECT_EQ(response.statusCode, 201);
    EXPECT_TRUE(response.isSuccess());
    // The server wrote the name as X-Request-Id, so finding it in lower case shows that the lookup
    // ignores case.
    EXPECT_EQ(response.header("x-request-id"), "abc");
    EXPECT_EQ(response.body, "caf\xC3\xA9\xFF"s); // bytes left as received
    EXPECT_EQ(response.finalURL, m_server.baseURL() + "/items/7?x=1");

    const auto recorded = m_server.requests().at(0);
    EXPECT_EQ(recorded.method, "PUT");
    EXPECT_EQ(recorded.body, R"({"a":1})");
    // The request never set this field itself; it comes from the JSON body.
    EXPECT_EQ(headerOf(recorded, "Content-Type"), "application/json");
    EXPECT_EQ(headerOf(recorded, "Accept"), "application/json");
}

TEST_F(HttpClientTest, SendsEveryKindOfBody) {
    // The `s` suffix matters: it keeps the null byte that a plain C string would end at. The bytes
    // also include line breaks and dashes, so any text handling on the way would alter them.
    const std::string fileBytes = "%PDF-1.7\0\r\n--x\r\n"s + std::string(2 * 1024 * 1024, 'p');
    const auto filePath = writeFile("paper.pdf", fileBytes);
    // The pattern matches any path, so one handler answers all the POST rows.
    m_server.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    m_server.server().Delete(
        ".*", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    m_server.start();

    struct Case {
        const char* path;
        const char* method;
        HttpRequestBody body;
        std::string expectedBody;
        const char* expectedContentType; // null: no Content-Type field
    };
    // The space in "x y" must become %20 and not '+'. libcurl labels a plain POST as form data by
    // default, so the rows that expect no Content-Type also check that this default is suppressed,
    // for a missing body and for raw bytes with an empty type.
    const std::array cases = {
        Case{"/json", "POST", httpJSONBody("{}"), "{}", "application/json"},
        Case{"/form", "POST", HttpFormBody{{{"a", "1"}, {"b", "x y"}}}, "a=1&b=x%20y",
             "application/x-www-form-urlencoded"},
        Case{"/file", "POST", HttpFileBody{filePath, "application/pdf"}, fileBytes, "application/pdf"},
        Case{"/empty", "POST", std::monostate{}, "", nullptr},
        Case{"/raw", "POST", HttpBytesBody{"raw", ""}, "raw", nullptr},
        Case{"/gone", "DELETE", std::monostate{}, "", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        auto request = requestFor(m_server.baseURL() + row.path);
        request.method = row.method;
        request.body = row.body;
        EXPECT_TRUE(m_client->send(request).isSuccess());

        // Each row has a path of its own, so the first match belongs to this row.
        const auto recorded = requestsTo(m_server, row.path).at(0);
        EXPECT_EQ(recorded.method, row.method);
        EXPECT_EQ(recorded.body, row.expectedBody);
        const auto contentType = headerOf(recorded, "Content-Type");
        // The null case has to become an empty optional before any string is built, because
        // constructing a std::string from a null pointer is undefined.
        EXPECT_EQ(contentType, row.expectedContentType ? std::optional<std::string>(row.expectedContentType)
                                                       : std::nullopt);
        // libcurl can add "Expect: 100-continue" to large uploads by itself and then wait for the
        // server's go-ahead. The 2 MiB file row is big enough to bring that out.
        EXPECT_EQ(recorded.headers.count("Expect"), 0u);
    }
}

TEST_F(HttpClientTest, MultipartUploadArrivesIntact) {
    // The content holds a null byte, a byte that is not UTF-8 and a line that looks like a
    // multipart delimiter. The part must still be split at the real boundary and arrive whole.
    const std::string pdfBytes = "%PDF-1.4\0\xFF\r\n--boundary\r\n"s + std::string(100'000, 'z');
    const auto pdfPath = writeFile("paper-7.pdf", pdfBytes);
    m_server.server().Post("/upload", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("stored", "text/plain");
    });
    m_server.start();

    auto request = requestFor(m_server.baseURL() + "/upload");
    request.method = "POST";
    request.headers.set("Content-Type", "text/plain"); // the transport writes its own, with the boundary
    // The three parts cover the three sources: a plain text field, a file read from disk, and
    // bytes in memory that are given a file name.
    request.body = HttpMultipartBody{{
        multipartField("title", "论文 PDF"),
        multipartFile("file", pdfPath, "application/pdf"),
        multipartFileBytes("note", "x\r\ny", "note.txt", "text/plain"),
    }};
    EXPECT_EQ(m_client->send(request).body, "stored");

    const auto recorded = m_server.requests().at(0);
    // `value_or` turns a missing field into a failed check instead of a read from an empty
    // optional.
    EXPECT_TRUE(
        headerOf(recorded, "Content-Type").value_or("").starts_with("multipart/form-data; boundary="));
    // This has to hold before the `find` results below are dereferenced, so it ends the test on
    // failure.
    ASSERT_EQ(recorded.files.size(), 3u);
    EXPECT_EQ(recorded.files.find("title")->second.content, "论文 PDF");
    const auto& file = recorded.files.find("file")->second;
    // No name was passed for this part; it is the last component of the path on disk.
    EXPECT_EQ(file.fileName, "paper-7.pdf");
    EXPECT_EQ(file.contentType, "application/pdf");
    EXPECT_EQ(file.content, pdfBytes);
    const auto& note = recorded.files.find("note")->second;
    EXPECT_EQ(note.fileName, "note.txt");
    EXPECT_EQ(note.contentType, "text/plain");
    EXPECT_EQ(note.content, "x\r\ny");
}

TEST_F(HttpClientTest, SlowButSteadyBodyFinishesWhileStalledBodyTimesOut) {
    std::atomic<bool> released = false;
    m_server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        // Twelve pieces 200 ms apart: 2.4 s in all, never 1 s without a byte.
        // (Not a text type: the server would compress text and hold it back.)
        response.set_chunked_content_provider("application/octet-stream",
                                              [](std::size_t offset, httplib::DataSink& sink) {
                                                  // `offset` counts the bytes written so far. At 10
                                                  // bytes a piece, 120 is reached after the twelfth.
                                                  if (offset >= 120) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  // The first piece goes out at once, so eleven pauses
                                                  // of 200 ms lie between the twelve pieces. That is
                                                  // at least 2.2 s in all, more than twice the idle
                                                  // timeout used below.
                                                  if (offset > 0) {
                                                      std::this_thread::sleep_for(200ms);
                                                  }
                                                  return sink.write("0123456789", 10);
                                              });
    });
    m_server.server().Get("/stalled", [&released](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [&released](std::size_t offset, httplib::DataSink& sink) {
                                                  // One byte gets the answer under way, so the timeout
                                                  // strikes in the middle of a body and not while
                                                  // waiting for the status line.
                                                  if (offset == 0) {
                                                      return sink.write("x", 1);
                                                  }
                                                  waitUntilReleased(released);
                                                  sink.done();
                                                  return true;
                                              });
    });
    m_server.start();

    auto slow = requestFor(m_server.baseURL() + "/slow");
    // The limit lies above the 200 ms gap and below the total duration. The transfer can only
    // finish if the timeout measures silence and not the whole exchange.
    slow.idleTimeout = 1s;
    const auto response = m_client->send(slow);
    EXPECT_EQ(response.body.size(), 120u);

    auto stalled = requestFor(m_server.baseURL() + "/stalled");
    stalled.idleTimeout = 1s;
    const auto error = test::thrownError<HttpError>([&] { m_client->send(stalled); });
    // Released before the assertion, because a failing ASSERT_TRUE leaves the function at once and
    // the handler would still be waiting.
    released = true;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpKind(), HttpErrorKind::timedOut);
    EXPECT_EQ(error->message(), "网络请求超时。");
    m_server.stop(); // the handler refers to `released`
}

TEST_F(HttpClientTest, CancellationStopsATransferMidway) {
    m_server.server().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset > 0) {
                    std::this_thread::sleep_for(20ms);
                }
                // Ends once the client has gone (the write fails) or after ten seconds.
                return offset < 500 * 1024 && sink.write(std::string(1024, 'e').data(), 1024);
            });
    });
    m_server.start();

    std::stop_source source;
    int chunks = 0;
    // The handler requests the stop but still answers `proceed`, so it is the token and not the
    // handler's return value that must end the transfer.
    EXPECT_THROW(m_client->stream(
                     requestFor(m_server.baseURL() + "/endless"),
                     [&](std::string_view) {
                         ++chunks;
                         source.request_stop();
                         return HttpStreamAction::proceed;
                     },
                     source.get_token()),
                 CancellationError);
    // Exactly one call: after the stop request no further piece may be handed over.
    EXPECT_EQ(chunks, 1);
}

TEST_F(HttpClientTest, CancellationEndsTheWaitForAnAnswer) {
    std::promise<void> arrived;
    std::atomic<bool> released = false;
    m_server.server().Get("/wait", [&](const httplib::Request&, httplib::Response& response) {
        // A promise can be fulfilled only once, so this handler relies on the client sending the
        // request a single time.
        arrived.set_value();
        waitUntilReleased(released);
        response.set_content("late", "text/plain");
    });
    m_server.start();

    std::stop_source source;
    std::atomic<bool> cancelled = false;
    // `send` blocks until there is an answer, so it runs on its own thread while the test thread
    // does the cancelling.
    std::jthread caller([&] {
        try {
            m_client->send(requestFor(m_server.baseURL() + "/wait"), source.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    // Waiting for the handler makes sure the request is already in flight. A stop requested
    // earlier would only repeat the case of a token stopped beforehand.
    arrived.get_future().wait();
    source.request_stop();
    // The join comes before the release, so `send` has to return while the handler is still
    // holding its answer. If the token were ignored, the handler's wait would run out, "late"
    // would arrive, and `cancelled` would stay false.
    caller.join();
    released = true;
    m_server.stop(); // the handler refers to `arrived` and `released`
    EXPECT_TRUE(cancelled);
}

TEST_F(HttpClientTest, StopRequestedBeforehandSendsNothing) {
    // The server is running, so the empty record below cannot be put down to a closed port.
    m_server.start();
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(m_client->send(requestFor(m_server.baseURL() + "/never"), source.get_token()),
                 CancellationError);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(HttpClientTest, RetryAfterIsReadInBothForms) {
    m_server.server().Get("/busy-seconds", [](const httplib::Request&, httplib::Response& response) {
        response.status = 503;
        response.set_header("Retry-After", "120");
    });
    m_server.server().Get("/busy-date", [](const httplib::Request&, httplib::Response& response) {
        response.status = 429;
        // The field name is in lower case here and capitalised in the other handler; both
        // spellings must be recognised.
        response.set_header("retry-after", "Wed, 01 May 2024 08:32:15 GMT");
    });
    m_server.start();
    const test::FakeClock clock; // 2024-05-01T08:30:15.123Z

    const auto seconds = m_client->send(requestFor(m_server.baseURL() + "/busy-seconds"));
    EXPECT_EQ(seconds.statusCode, 503);
    ASSERT_TRUE(seconds.retryAfter());
    // A delay given in seconds does not depend on the clock, so it comes back as exactly 120.
    EXPECT_DOUBLE_EQ(seconds.retryAfter()->delay(clock.now()).count(), 120.0);

    const auto date = m_client->send(requestFor(m_server.baseURL() + "/busy-date"));
    EXPECT_EQ(date.statusCode, 429);
    ASSERT_TRUE(date.retryAfter());
    // The date form is measured from the given time: 08:32:15.000 minus 08:30:15.123 leaves
    // 119.877 s. The tolerance absorbs floating-point rounding.
    EXPECT_NEAR(date.retryAfter()->delay(clock.now()).count(), 119.877, 1e-6);
}

TEST_F(HttpClientTest, BodyOverItsLimitStopsTheTransfer) {
    // `set_content` sends a Content-Length, so the client can learn the size before the body
    // arrives.
    m_server.server().Get("/announced", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(10'000, 'a'), "text/plain");
    });
    // A chunked answer states no length, so the limit can only be applied by counting the bytes as
    // they come in.
    m_server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 10'000) {
                sink.done();
                return true;
            }
            return sink.write(std::string(1000, 'c').data(), 1000);
        });
    });
    m_server.start();

    struct Case {
        const char* path;
        std::uint64_t limit;
        bool tooLarge;
    };
    // The limit is inclusive: a body of exactly 10,000 bytes passes under a limit of 10,000. Under
    // 4096 the chunked body goes over during its fifth piece, at 5000 bytes.
    const std::array cases = {
        Case{"/announced", 4096, true},
        Case{"/chunked", 4096, true},
        Case{"/announced", 10'000, false},
        Case{"/chunked", 10'000, false},
    };
    for (const auto& row : cases) {
        // Each path appears twice, so the limit is needed to tell the rows apart in a failure
        // message.
        SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.limit));
        auto request = requestFor(m_server.baseURL() + row.path);
        request.maximumBodySize = row.limit;
        if (row.tooLarge) {
            const auto error = test::thrownError<HttpError>([&] { m_client->send(request); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->httpKind(), HttpErrorKind::tooLarge);
        } else {
            EXPECT_EQ(m_client->send(request).body.size(), 10'000u);
        }
    }
}

TEST_F(HttpClientTest, ServerSentEventsArriveLineByLine) {
    std::promise<void> firstLineSeen;
    // A shared future can be copied, which the content provider needs: it is stored in a
    // std::function, and that accepts only copyable callables.
    auto seen = firstLineSeen.get_future().share();
    std::atomic<bool> restWaitedForTheClient = false;
    m_server.server().Get("/events", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/event-stream", [&, seen](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    // The 13 bytes end two letters into the next line. The client has to keep "da"
                    // and join it to the "ta: two" that follows.
                    return sink.write("data: one\n\nda", 13);
                }
                // The rest exists only once the client has handed over the first line.
                restWaitedForTheClient = seen.wait_for(10s) == std::future_status::ready;
                // The rest mixes CRLF with bare LF endings and closes with a line that has no
                // terminator at all.
                const std::string rest = "ta: two\r\n\n: comment\ndata: last";
                sink.write(rest.data(), rest.size());
                sink.done();
                return true;
            });
    });
    m_server.start();

    std::vector<std::string> lines;
    const auto response =
        m_client->streamLines(requestFor(m_server.baseURL() + "/events"), [&](std::string_view line) {
            lines.emplace_back(line);
            if (line == "data: one") {
                // This may run only once, and "data: one" occurs once in the stream.
                firstLineSeen.set_value();
            }
            return HttpStreamAction::proceed;
        });

    m_server.stop(); // the handler refers to `restWaitedForTheClient`
    EXPECT_EQ(response.statusCode, 200);
    // Bytes given to the line handler are not collected in the response as well.
    EXPECT_TRUE(response.body.empty());
    EXPECT_TRUE(restWaitedForTheClient);
    // Empty lines are delivered too, since they separate events in this format. The '\r' of a CRLF
    // is dropped, and the unterminated last line is still handed over at the end.
    EXPECT_EQ(lines, (std::vector<std::string>{"data: one", "", "data: two", "", ": comment", "data: last"}));
}

TEST_F(HttpClientTest, ReplayedRecordingsArriveByteForByte) {
    m_server.serveFixture("/v1/messages", "anthropic/message_stream_text.sse", "text/event-stream");
    m_server.serveFixture("/paper.pdf", "pdfs/TAMReview.pdf", "application/pdf");
    m_server.serveBytes("/missing", "<html>gone</html>", "text/html", 404);
    m_server.start();

    auto request = requestFor(m_server.baseURL() + "/v1/messages");
    request.method = "POST";
    request.body = httpJSONBody("{}");
    std::vector<std::string> lines;
    m_client->streamLines(request, [&](std::string_view line) {
        lines.emplace_back(line);
        return HttpStreamAction::proceed;
    });
    std::vector<std::string> expected;
    // The expected lines come from feeding the whole recording to a line reader in one piece. The
    // comparison then shows that the way the network cuts up the bytes does not change the lines.
    HttpLineReader reader;
    const HttpLineHandler collect = [&](std::string_view line) {
        expected.emplace_back(line);
        return HttpStreamAction::proceed;
    };
    reader.consume(test::readFixture("anthropic/message_stream_text.sse"), collect);
    // `finish` gets the same handler, so whatever it still hands out also lands in `expected`.
    reader.finish(collect);
    // Guards against two empty lists comparing as equal.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(lines, expected);

    EXPECT_EQ(m_client->send(requestFor(m_server.baseURL() + "/paper.pdf")).body,
              test::readFixture("pdfs/TAMReview.pdf"));
    const auto missing = m_client->send(requestFor(m_server.baseURL() + "/missing"));
    // An error status is an ordinary response for `send`; it does not throw, and the body stays
    // readable.
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_EQ(missing.body, "<html>gone</html>");
}

TEST_F(HttpClientTest, StreamKeepsErrorBodiesAndObeysItsHandler) {
    m_server.server().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("oops", "text/plain");
    });
    m_server.server().Get("/long", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(1'000'000, 'l'), "text/plain");
    });
    m_server.start();

    int calls = 0;
    // The body of an error answer goes into `response.body` and bypasses the handler, so a stream
    // parser never sees an error page as data.
    const auto failed = m_client->stream(requestFor(m_server.baseURL() + "/broken"), [&](std::string_view) {
        ++calls;
        return HttpStreamAction::proceed;
    });
    EXPECT_EQ(failed.statusCode, 500);
    EXPECT_EQ(failed.body, "oops");
    EXPECT_EQ(calls, 0);

    // Stopping from the handler is a normal end: `stream` returns the response, where a stop
    // through the token throws. The million bytes exceed what libcurl passes to one write
    // callback, so a single call shows that delivery really ended.
    const auto stopped = m_client->stream(requestFor(m_server.baseURL() + "/long"), [&](std::string_view) {
        ++calls;
        return HttpStreamAction::stop;
    });
    EXPECT_EQ(stopped.statusCode, 200);
    // The counter is shared with the request above, which left it at zero, so the one call belongs
    // to this request.
    EXPECT_EQ(calls, 1);

    // An exception from the handler must come out of `stream`, although the handler runs in the
    // middle of a transfer. The lambda spells out its return type because a body that only throws
    // would be deduced as void.
    EXPECT_THROW(
        m_client->stream(requestFor(m_server.baseURL() + "/long"),
                         [](std::string_view) -> HttpStreamAction { throw std::runtime_error("parser"); }),
        std::runtime_error);
}

TEST_F(HttpClientTest, FailuresToReachAServerHaveTheirKinds) {
    // A label longer than 63 characters is refused by the local resolver
    // itself, so this lookup never leaves the machine.
    const std::string unknownHost = std::string(70, 'a') + ".invalid";
    struct Case {
        std::string url;
        HttpErrorKind kind;
        const char* message;
    };
    // Both addresses carry a key in the query, so the loop can check that neither `what()` nor
    // `detail()` repeats it.
    const std::array cases = {
        Case{"http://" + unknownHost + "/works?api_key=secret", HttpErrorKind::hostNotFound,
             "无法解析服务器地址。"},
        Case{"http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/works?api_key=secret",
             HttpErrorKind::cannotConnect, "无法连接到服务器。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message);
        try {
            m_client->send(requestFor(row.url));
            // FAIL leaves the test function, so a row that unexpectedly succeeds also ends the
            // rows after it.
            FAIL() << "expected a failure";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.httpKind(), row.kind);
            // The two HTTP kinds differ, but both belong to the same broader network kind.
            EXPECT_EQ(error.kind(), AppError::Kind::network);
            EXPECT_EQ(error.message(), row.message);
            EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
            EXPECT_EQ(error.detail().find("secret"), std::string::npos);
        }
    }
}

TEST_F(HttpClientTest, MalformedRequestsAndMissingFilesSendNothing) {
    m_server.start();
    const auto base = m_server.baseURL();
    struct Case {
        const char* label;
        HttpRequest request;
        HttpErrorKind kind;
    };
    auto withHeader = requestFor(base + "/h");
    // Sent as it stands, this value would end its own line and add a second header field. `set`
    // accepts it here, so the refusal has to come from `send`.
    withHeader.headers.set("X-Key", "a\r\nInjected: yes");
    auto withMethod = requestFor(base + "/m");
    // A method with spaces and a line break would supply a request line of its own ahead of the
    // real one.
    withMethod.method = "GET /other HTTP/1.1\r\n";
    auto withFile = requestFor(base + "/f");
    withFile.method = "POST";
    // The file does not exist. That has to be noticed before anything reaches the server, as the
    // empty record at the end confirms.
    withFile.body = HttpFileBody{sandbox() / "missing.pdf", "application/pdf"};
    auto withPart = requestFor(base + "/p");
    withPart.method = "POST";
    withPart.body = HttpMultipartBody{{multipartFile("file", sandbox() / "missing.pdf", "application/pdf")}};
    // Schemes other than HTTP are refused even where libcurl itself could handle them. A space in
    // the address is refused too and not quietly encoded. The two missing files have a kind of
    // their own, since the request itself is well formed.
    const std::array cases = {
        Case{"file scheme", requestFor("file:///etc/passwd"), HttpErrorKind::invalidRequest},
        Case{"ftp scheme", requestFor("ftp://127.0.0.1/x"), HttpErrorKind::invalidRequest},
        Case{"not an address", requestFor("not an address"), HttpErrorKind::invalidRequest},
        Case{"space in address", requestFor(base + "/a b"), HttpErrorKind::invalidRequest},
        Case{"line break in a field", withHeader, HttpErrorKind::invalidRequest},
        Case{"line break in the method", withMethod, HttpErrorKind::invalidRequest},
        Case{"missing file body", withFile, HttpErrorKind::fileUnreadable},
        Case{"missing file part", withPart, HttpErrorKind::fileUnreadable},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        const auto error = test::thrownError<HttpError>([&] { m_client->send(row.request); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->httpKind(), row.kind);
    }
    // Checked once after the loop, this covers all the rows whose address points at this server.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(HttpClientTest, CookiesSetByOneResponseAreSentWithTheNext) {
    m_server.server().Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=abc123; Path=/");
        response.set_content("hi", "text/plain");
    });
    m_server.server().Get("/whoami", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("you", "text/plain");
    });
    m_server.start();

    m_client->send(requestFor(m_server.baseURL() + "/login"));
    m_client->send(requestFor(m_server.baseURL() + "/whoami"));
    // A fresh client makes the second recorded request for this path, so index 1 below belongs to
    // it.
    test::makeTestHttpClient()->send(requestFor(m_server.baseURL() + "/whoami"));

    const auto whoami = requestsTo(m_server, "/whoami");
    ASSERT_EQ(whoami.size(), 2u);
    // Must hold before the cookie is dereferenced on the next line.
    ASSERT_EQ(whoami[0].headers.count("Cookie"), 1u);
    // Only the name and value go back to the server; the Path attribute stays with the client.
    EXPECT_EQ(whoami[0].headers.find("Cookie")->second, "session=abc123");
    // Another client has its own cookie store.
    EXPECT_EQ(whoami[1].headers.count("Cookie"), 0u);
}

TEST_F(HttpClientTest, CallsFromManyThreadsAtOnce) {
    m_server.server().Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_param_value("n"), "text/plain");
    });
    m_server.start();

    std::atomic<int> correct = 0;
    {
        // Leaving the enclosing block destroys the vector and joins each jthread, so `correct` is
        // read only after all the calls are done.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 8; ++thread) {
            threads.emplace_back([&, thread] {
                for (int call = 0; call < 20; ++call) {
                    // Calls stay below 100, so the numbers never collide: thread 3, call 7 asks
                    // for 307. An answer delivered to the wrong caller would therefore not match.
                    const auto n = std::to_string(thread * 100 + call);
                    if (m_client->send(requestFor(m_server.baseURL() + "/echo?n=" + n)).body == n) {
                        ++correct;
                    }
                }
            });
        }
    }
    // Eight threads with 20 calls each make 160.
    EXPECT_EQ(correct, 160);
}

// Two TLS servers standing for two hosts, reached by name through the client's host mappings.
class HttpClientTLSTest : public ::testing::Test {
protected:
    // Both servers are running before the mappings are taken from them, so the tests of this
    // fixture register their handlers on servers already started. Two of the names lead to the
    // same server.
    void SetUp() override {
        m_publisher.start();
        m_other.start();
        m_client = test::makeTestHttpClient(&m_authority, {m_publisher.mappingFor("publisher.example"),
                                                           m_publisher.mappingFor("api.test"),
                                                           m_other.mappingFor("other.example")});
    }

    // Declared first and so destroyed last: the servers are built from the authority, and the
    // client is given its address.
    test::TestCertificateAuthority m_authority;
    LoopbackServer m_publisher{m_authority};
    LoopbackServer m_other{m_authority};
    std::shared_ptr<CurlHttpClient> m_client;
};

TEST_F(HttpClientTLSTest, TrustsTheTestAuthorityOnly) {
    m_publisher.server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hello", "text/plain");
    });

    // The certificate has to be accepted both for a mapped name and for the server's own base
    // address.
    EXPECT_EQ(m_client->send(requestFor("https://api.test/hello")).body, "hello");
    EXPECT_EQ(m_client->send(requestFor(m_publisher.baseURL() + "/hello")).body, "hello");

    // Without the test authority the system's trust store does not know the certificate.
    const auto untrusting = test::makeTestHttpClient(nullptr, {m_publisher.mappingFor("api.test")});
    const auto error =
        test::thrownError<HttpError>([&] { untrusting->send(requestFor("https://api.test/hello")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpKind(), HttpErrorKind::tlsFailure);
    EXPECT_EQ(error->message(), "TLS 安全连接失败。");
}

TEST_F(HttpClientTLSTest, RedirectIsAnsweredAsItIsUnlessTheRequestOptsIn) {
    m_publisher.server().Get("/start", [](const httplib::Request&, httplib::Response& response) {
        // httplib answers with 302 unless another status is given.
        response.set_redirect("https://other.example/landing");
    });
    m_other.server().Get("/landing", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("arrived", "text/plain");
    });

    const auto response = m_client->send(requestFor("https://publisher.example/start"));

    EXPECT_EQ(response.statusCode, 302);
    EXPECT_EQ(response.header("Location"), "https://other.example/landing");
    // With following left off, the final address stays the one that was asked for.
    EXPECT_EQ(response.finalURL, "https://publisher.example/start");
    EXPECT_TRUE(m_other.requests().empty());
}

TEST_F(HttpClientTLSTest, CrossHostRedirectDropsCredentials) {
    m_publisher.server().Get("/start", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://other.example/landing");
    });
    m_other.server().Get("/landing", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("arrived", "text/plain");
    });

    auto request = requestFor("https://publisher.example/start");
    request.followRedirects = true;
    // Three of these fields carry credentials. Accept is the control: it must still arrive, which
    // shows that the redirect drops selected fields and not all of them.
    request.headers.set("Authorization", "Bearer secret-token");
    request.headers.set("Cookie", "sid=1");
    request.headers.set("X-Api-Key", "key-1");
    request.headers.set("Accept", "application/pdf");
    const auto response = m_client->send(request);

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "arrived");
    EXPECT_EQ(response.finalURL, "https://other.example/landing");

    // The first host did receive the credentials, so their absence at the second is the effect of
    // the redirect.
    const auto first = m_publisher.requests().at(0);
    EXPECT_EQ(headerOf(first, "Authorization"), "Bearer secret-token");
    const auto second = m_other.requests().at(0);
    // The Host field is written anew for the second address and not carried over from the first.
    EXPECT_EQ(headerOf(second, "Host"), "other.example");
    EXPECT_EQ(second.headers.count("Authorization"), 0u);
    EXPECT_EQ(second.headers.count("Cookie"), 0u);
    EXPECT_EQ(second.headers.count("X-Api-Key"), 0u);
    EXPECT_EQ(headerOf(second, "Accept"), "application/pdf");
}

TEST_F(HttpClientTLSTest, SameHostRedirectKeepsCredentialsAndSeeOtherBecomesGet) {
    m_publisher.server().Post("/submit", [](const httplib::Request&, httplib::Response& response) {
        // The target is relative, so the client has to resolve it against the address of the
        // request. Status 303 asks for the result to be fetched with GET.
        response.set_redirect("/result", 303);
    });
    m_publisher.server().Get("/result", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("done", "text/plain");
    });

    auto request = requestFor("https://publisher.example/submit");
    request.method = "POST";
    request.followRedirects = true;
    request.headers.set("Authorization", "Bearer secret-token");
    request.body = httpJSONBody("{}");
    const auto response = m_client->send(request);

    EXPECT_EQ(response.body, "done");
    EXPECT_EQ(response.finalURL, "https://publisher.example/result");
    const auto result = requestsTo(m_publisher, "/result").at(0);
    // Along with the method, the body and its Content-Type have to go, or the GET would describe
    // content it does not send.
    EXPECT_EQ(result.method, "GET");
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.headers.count("Content-Type"), 0u);
    EXPECT_EQ(headerOf(result, "Authorization"), "Bearer secret-token");
}

TEST_F(HttpClientTLSTest, FollowedRedirectsStayOnHttpsAndWithinTheirNumber) {
    m_publisher.server().Get("/insecure", [](const httplib::Request&, httplib::Response& response) {
        // The host is mapped and its server is running, so it is the change from https to http
        // that makes the client refuse.
        response.set_redirect("http://other.example/landing");
    });
    m_publisher.server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        // The answer points back at its own path, so only the redirect limit ends the exchange.
        response.set_redirect("/loop", 307);
    });

    struct Case {
        const char* path;
        HttpErrorKind kind;
        std::size_t requestsToPublisher;
    };
    const std::array cases = {
        Case{"/insecure", HttpErrorKind::redirectRefused, 1},
        Case{"/loop", HttpErrorKind::tooManyRedirects, 4}, // the first request and three redirects
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        auto request = requestFor(std::string("https://publisher.example") + row.path);
        request.followRedirects = true;
        // Three redirects are followed and the fourth is refused: requests 1 to 4 reach the
        // server, and the answer to the fourth raises the error.
        request.maximumRedirects = 3;
        const auto error = test::thrownError<HttpError>([&] { m_client->send(request); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->httpKind(), row.kind);
        // Counted by path, because both rows use the same server and its record keeps growing.
        EXPECT_EQ(requestsTo(m_publisher, row.path).size(), row.requestsToPublisher);
    }
    EXPECT_TRUE(m_other.requests().empty());
}

TEST_F(HttpClientTLSTest, OutsideOnlyRequestsNeverReachThisMachineOrItsNetwork) {
    // The port is known only at run time, so the literal address is put together here. It names
    // the publisher's own server, which would answer if it were asked.
    const auto loopbackURL = [&](const char* path) {
        return "https://127.0.0.1:" + std::to_string(m_publisher.port()) + path;
    };
    m_publisher.server().Get("/paper.pdf", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("%PDF", "application/pdf");
    });
    // This and the next three handlers name an inside address in different ways: a loopback
    // literal, localhost, a private literal, and a host name that resolves inwards.
    m_publisher.server().Get("/to-loopback", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(loopbackURL("/paper.pdf"));
    });
    m_publisher.server().Get("/to-localhost", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://localhost:" + std::to_string(m_publisher.port()) + "/paper.pdf");
    });
    m_publisher.server().Get("/to-private", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://10.0.0.1/paper.pdf");
    });
    m_publisher.server().Get("/to-intranet", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://cdn.publisher.example/paper.pdf");
    });
    m_publisher.server().Get("/to-other", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://other.example/paper.pdf");
    });
    m_other.server().Get("/paper.pdf", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("%PDF other", "application/pdf");
    });
    // publisher.example and other.example stand for outside hosts; cdn.publisher.example
    // for a name that resolves into the local network.
    auto publisher = m_publisher.mappingFor("publisher.example");
    auto other = m_other.mappingFor("other.example");
    // The mapped servers really run on this machine, so without this mark the address check would
    // refuse the two outside hosts as well. The cdn name is mapped without the mark and so counts
    // as internal.
    publisher.countsAsPublic = true;
    other.countsAsPublic = true;
    const auto client = test::makeTestHttpClient(
        &m_authority, {publisher, other, m_publisher.mappingFor("cdn.publisher.example")});

    struct Case {
        const char* name;
        std::string url;
        bool publicOnly;
        std::optional<std::string> body; // nothing: refused
        // Lists only what the publisher's server receives. For the redirect to the other host that
        // is just the first hop.
        std::vector<std::string> pathsSeen;
    };
    // The first row shows that the rule applies only on request: the same loopback address is
    // served when `publicOnly` is false and refused further down when it is true.
    const std::array cases = {
        Case{"a request that does not ask may reach loopback",
             loopbackURL("/paper.pdf"),
             false,
             "%PDF",
             {"/paper.pdf"}},
        Case{"an outside host", "https://publisher.example/paper.pdf", true, "%PDF", {"/paper.pdf"}},
        Case{"redirect to another outside host",
             "https://publisher.example/to-other",
             true,
             "%PDF other",
             {"/to-other"}},
        Case{"a loopback literal", loopbackURL("/paper.pdf"), true, std::nullopt, {}},
        Case{"a name resolving to loopback",
             "https://cdn.publisher.example/paper.pdf",
             true,
             std::nullopt,
             {}},
        Case{"redirect to a loopback literal",
             "https://publisher.example/to-loopback",
             true,
             std::nullopt,
             {"/to-loopback"}},
        Case{"redirect to localhost",
             "https://publisher.example/to-localhost",
             true,
             std::nullopt,
             {"/to-localhost"}},
        Case{"redirect to a private literal",
             "https://publisher.example/to-private",
             true,
             std::nullopt,
             {"/to-private"}},
        Case{"redirect to a name resolving to loopback",
             "https://publisher.example/to-intranet",
             true,
             std::nullopt,
             {"/to-intranet"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The record grows from row to row, so its length is noted here and only the later entries
        // are compared.
        const auto before = m_publisher.requests().size();
        auto request = requestFor(row.url);
        // Set for all the rows, so that a refusal after a redirect comes from the address check
        // and not from redirects being off.
        request.followRedirects = true;
        request.publicAddressesOnly = row.publicOnly;
        if (row.body) {
            EXPECT_EQ(client->send(request).body, *row.body);
        } else {
            const auto error = test::thrownError<HttpError>([&] { client->send(request); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->httpKind(), HttpErrorKind::addressRefused);
            EXPECT_EQ(error->message(), "服务器地址指向本机或内部网络，已拒绝连接。");
        }
        std::vector<std::string> seen;
        // Kept in a variable so that both iterators of the loop belong to the same sequence.
        const auto requests = m_publisher.requests();
        for (auto it = requests.begin() + static_cast<std::ptrdiff_t>(before); it != requests.end(); ++it) {
            seen.push_back(it->path);
        }
        EXPECT_EQ(seen, row.pathsSeen); // a refused address is never sent a request
    }
}

TEST_F(HttpClientTLSTest, RedirectBodiesCountAgainstTheBodyLimit) {
    // An endless body that comes with a redirect must not be read forever.
    m_publisher.server().Get("/endless-redirect", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "https://other.example/landing");
        response.set_chunked_content_provider("text/html", [](std::size_t offset, httplib::DataSink& sink) {
            // The body does end, at 1,000,000 bytes, so that the second request of this test can
            // read it to the end and go on.
            if (offset >= 1'000'000) {
                sink.done();
                return true;
            }
            return sink.write(std::string(1000, 'r').data(), 1000);
        });
    });
    m_other.server().Get("/landing", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("arrived", "text/plain");
    });
    auto request = requestFor("https://publisher.example/endless-redirect");
    request.followRedirects = true;
    // The limit is 65,536 bytes, which the 66th piece of 1000 passes.
    request.maximumBodySize = 64 * 1024;
    const auto error = test::thrownError<HttpError>([&] { m_client->send(request); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpKind(), HttpErrorKind::tooLarge);
    // The excess has to be noticed on the first hop, before the second host is contacted.
    EXPECT_TRUE(m_other.requests().empty());

    // Enough for the 1,000,000 bytes of the redirect answer together with the seven bytes of
    // "arrived".
    request.maximumBodySize = 2'000'000; // within the limit the redirect is followed
    EXPECT_EQ(m_client->send(request).body, "arrived");
}

TEST(HttpErrorTest, ServicesCarryTheStatusAndKindBesideTheirOwnText) {
    // Built without a status, the error reports none, and its message comes from the kind and not
    // from the technical text passed in.
    const HttpError transport(HttpErrorKind::timedOut, "curl: timeout");
    EXPECT_EQ(transport.message(), "网络请求超时。");
    EXPECT_EQ(transport.httpStatus(), std::nullopt);
    EXPECT_EQ(transport.kind(), AppError::Kind::network);

    // The text says 404 while the field says 503. Code that took the status from the message would
    // get the wrong one.
    const HttpError status(HttpErrorKind::errorStatus, 503, "OpenAlex 请求失败（404）：（404）");
    EXPECT_EQ(status.message(), "OpenAlex 请求失败（404）：（404）"); // the text is kept as written
    EXPECT_EQ(status.httpStatus(), 503);                              // the decision reads the field
    EXPECT_EQ(status.httpKind(), HttpErrorKind::errorStatus);
    EXPECT_EQ(status.kind(), AppError::Kind::network);
}

} // namespace
} // namespace vellicor
