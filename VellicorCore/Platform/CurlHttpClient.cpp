/*
 * Sends HTTP requests through libcurl's blocking easy interface and follows redirects itself, one
 * hop at a time. A call borrows a handle from a pool, sets it up afresh for every hop and returns
 * it at the end, while cookies, DNS answers and TLS sessions live in a share used by all handles.
 * During a hop, libcurl's callbacks fill a Transfer with the response and with the reason for any
 * stop, and that record is turned into a result or an exception once libcurl returns. Between hops
 * the next address is checked, credentials are dropped when the origin changes, and the method is
 * adapted to the status.
 */
#include "Platform/CurlHttpClient.h"

#include "Platform/AppError.h"
#include "Platform/HttpError.h"
#include "Platform/NetworkAddress.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <curl/curl.h>

namespace vellicor {

namespace {

// Cleaning up a handle also closes the connections it kept open for reuse.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libcurl returns the head of the list, which for a non-empty list is the pointer already held. It
// must be released before the reset, or the reset would free the list just extended. On failure
// the old list is untouched and still owned.
void appendToSlist(Slist& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (!extended) {
        throw std::bad_alloc();
    }
    list.release();
    list.reset(extended);
}

// Runs once per process, whichever client comes first. If the initialisation throws, the flag
// stays unset and the next client tries again.
void ensureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw HttpError(HttpErrorKind::other, "libcurl could not be initialised");
        }
    });
}

// Where an address points, compared to decide whether credentials may follow a redirect.
struct Origin {
    std::string scheme;
    std::string host;
    // Filled in with the scheme's default when the address names none, so an https address without
    // a port equals the same one with 443.
    std::string port;

    bool operator==(const Origin&) const = default;
};

// libcurl allocates the text, so it is copied and freed here. A part the address does not have
// gives nothing, like any other failure.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) {
        return std::nullopt;
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

// The origin of an absolute http or https address; nothing for anything else.
std::optional<Origin> originOf(const std::string& address) {
    // Control characters and spaces are never part of a valid address and
    // could smuggle extra lines into the request.
    if (address.empty() || std::any_of(address.begin(), address.end(), [](char c) {
            // Where char is signed, bytes from 0x80 up would be negative and pass for control
            // characters without this cast.
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F;
        })) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    auto host = urlPart(url.get(), CURLUPART_HOST);
    auto port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty() || !port) {
        return std::nullopt;
    }
    auto origin = Origin{asciiLowercased(*scheme), asciiLowercased(*host), *port};
    if (origin.scheme != "http" && origin.scheme != "https") {
        return std::nullopt;
    }
    return origin;
}

// Whether the host of an address names this machine or a private network
// literally (percent-encoding undone as libcurl would undo it).
bool namesLocalNetwork(const std::string& address) {
    // Only the spelling of the host is tested here. An ordinary name that resolves to a private
    // address is caught later, by onConnected.
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return false; // not an address at all: refused as an invalid request elsewhere
    }
    const auto host = urlPart(url.get(), CURLUPART_HOST, CURLU_URLDECODE);
    return host && isLocalNetworkHost(*host);
}

// Accepts the token characters of HTTP, which leaves out spaces, colons and control characters.
// The request method is checked with it too.
bool isHeaderNameValid(std::string_view name) {
    static constexpr std::string_view extraTokenCharacters = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               extraTokenCharacters.find(c) != std::string_view::npos;
    });
}

// A line break would start another header line, and a zero byte would cut the value short when it
// is passed on as a C string. An empty value is valid.
bool isHeaderValueValid(std::string_view value) {
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Other 3xx statuses, such as 304, are ordinary answers and go back to the caller.
bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Gives the error kind for failures libcurl found by itself. Stops asked for by the callbacks are
// recorded in Transfer, and performHop looks at those first, because their codes say only that a
// callback gave up.
HttpErrorKind kindOf(CURLcode code) {
    switch (code) {
    // Covers both the connect timeout and the idle timeout, which libcurl reports with the same
    // code.
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorKind::timedOut;
    case CURLE_COULDNT_CONNECT:
        return HttpErrorKind::cannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpErrorKind::hostNotFound;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return HttpErrorKind::tlsFailure;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpErrorKind::connectionLost;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpErrorKind::tooLarge;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpErrorKind::invalidRequest;
    case CURLE_READ_ERROR:
        return HttpErrorKind::fileUnreadable;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpErrorKind::tooManyRedirects;
    default:
        return HttpErrorKind::other;
    }
}

// What becomes of the body of the response being received.
enum class BodyRoute { undecided, discard, collect, deliver };

// The state of one transfer, shared with libcurl's callbacks. Callbacks
// never throw into C: they record what happened and make libcurl stop.
struct Transfer {
    const HttpChunkHandler* onChunk = nullptr; // null: collect the body
    // Polled by the callbacks, since curl_easy_perform blocks the calling thread.
    std::stop_token stop;
    bool discardRedirectBodies = false;
    // No value means no limit. The count is of bytes as they reach onWrite, after decompression.
    std::optional<std::uint64_t> maximumBodySize;
    // Borrowed from HopBody, which closes it.
    std::FILE* upload = nullptr;
    // Refuse a connection that landed on this machine or a private network.
    bool checkConnectedAddress = false;

    long status = 0;
    HttpHeaders headers;
    std::string body;
    std::uint64_t received = 0;
    // Set back to undecided by each status line and settled by the first block of the body, when
    // the status and headers are known.
    BodyRoute route = BodyRoute::undecided;

    // Each of these flags says why a callback stopped the transfer, and performHop turns it into
    // the matching outcome.
    bool cancelled = false;
    bool tooLarge = false;
    bool stoppedByHandler = false;
    bool uploadFailed = false;
    bool addressRefused = false;
    std::exception_ptr failure; // thrown by the handler, or by our own bookkeeping
};

// The fallback works because libcurl takes any count other than the block's length as a write
// error, and 0 differs from the length of every non-empty block.
constexpr std::size_t abortWrite() {
#ifdef CURL_WRITEFUNC_ERROR
    return CURL_WRITEFUNC_ERROR;
#else
    return 0;
#endif
}

// libcurl hands over header lines with their line end. The blank line that closes the headers
// becomes empty here, and onHeader then finds no colon in it.
std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view trimmedHeaderSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// libcurl calls this once per complete header line, which is not zero-terminated. Returning
// anything but the full length aborts the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        const auto line = withoutLineEnd(std::string_view(data, length));
        if (line.starts_with("HTTP/")) {
            // A new response begins (an interim 100 or the final one): only the last one's fields count.
            transfer.headers = HttpHeaders();
            transfer.route = BodyRoute::undecided;
            // The three characters after the first space are the status: "HTTP/1.1 404 Not Found"
            // has the space at index 8 and gives 404, and "HTTP/2 200" works the same way. A line
            // without a space gives 0.
            const auto space = line.find(' ');
            transfer.status = space == std::string_view::npos
                                  ? 0
                                  : std::atol(std::string(line.substr(space + 1, 3)).c_str());
            return length;
        }
        const auto colon = line.find(':');
        // A line without a colon, or with nothing before it, is skipped without failing the
        // transfer.
        if (colon != std::string_view::npos && colon > 0) {
            transfer.headers.add(std::string(trimmedHeaderSpaces(line.substr(0, colon))),
                                 std::string(trimmedHeaderSpaces(line.substr(colon + 1))));
        }
        return length;
    } catch (...) {
        // An exception must not pass through libcurl's C code, so it is parked here and thrown
        // again by performHop.
        transfer.failure = std::current_exception();
        return 0;
    }
}

// Picks the route from status and headers. With redirects followed, a 302 with a Location is
// discarded; a 200 goes to the handler if there is one; a 404 is collected even then, so the
// caller finds the error text in the response and the handler never sees it.
BodyRoute routeFor(const Transfer& transfer) {
    if (transfer.discardRedirectBodies && isRedirectStatus(transfer.status) &&
        transfer.headers.contains("Location")) {
        return BodyRoute::discard;
    }
    if (!transfer.onChunk || transfer.status < 200 || transfer.status > 299) {
        return BodyRoute::collect;
    }
    return BodyRoute::deliver;
}

// Cancellation is checked first, then the size limit, and only then is the block used, so neither
// the handler nor the collected body gets bytes beyond the limit.
std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.stop.stop_requested()) {
        transfer.cancelled = true;
        return abortWrite();
    }
    if (transfer.route == BodyRoute::undecided) {
        transfer.route = routeFor(transfer);
    }
    // A discarded redirect body counts too: a server could otherwise stream
    // an endless one at us.
    if (transfer.maximumBodySize && transfer.received + length > *transfer.maximumBodySize) {
        // With a limit of 1000 and 900 bytes received, a block of 200 makes 1100 and is refused
        // whole, while a block of 100 reaches the limit exactly and passes.
        transfer.tooLarge = true;
        return abortWrite();
    }
    transfer.received += length;
    if (transfer.route == BodyRoute::discard) {
        return length;
    }
    try {
        if (transfer.route == BodyRoute::collect) {
            transfer.body.append(data, length);
        } else if ((*transfer.onChunk)(std::string_view(data, length)) == HttpStreamAction::stop) {
            // The handler has already taken this block. The write error that follows is what
            // performHop accepts as a normal end.
            transfer.stoppedByHandler = true;
            return abortWrite();
        }
    } catch (...) {
        transfer.failure = std::current_exception();
        return abortWrite();
    }
    return length;
}

// Runs once the connection stands (new or reused), before the request is
// sent: the address the name led to is only known here.
int onConnected(void* user, char* primaryIP, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(user);
    // An address that cannot be judged, including a missing one, counts as not public and is
    // refused.
    if (transfer.checkConnectedAddress && isNonPublicIPAddress(primaryIP ? primaryIP : "").value_or(true)) {
        transfer.addressRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this regularly even when no data moves, so a stop is also noticed while connecting
// or waiting for an answer. A non-zero result aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.stop.stop_requested()) {
        transfer.cancelled = true;
        return 1;
    }
    return 0;
}

// Returning 0 tells libcurl that the upload has ended, so a read error, which also yields 0 bytes,
// has to be told apart with ferror.
std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.stop.stop_requested()) {
        transfer.cancelled = true;
        return CURL_READFUNC_ABORT;
    }
    const std::size_t read = std::fread(buffer, 1, size * count, transfer.upload);
    if (read == 0 && std::ferror(transfer.upload)) {
        transfer.uploadFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return read;
}

// One request as sent on one hop of a redirect chain.
struct Hop {
    std::string method;
    std::string url;
    HttpHeaders headers;
    // Becomes false when a redirect turns the request into a GET; the body itself stays in the
    // request.
    bool sendBody = true;
};

// What one hop received.
struct HopResult {
    long status = 0;
    HttpHeaders headers;
    std::string body;
    std::string effectiveURL;
    // The absolute address libcurl worked out from the Location header; empty when the response
    // redirects nowhere.
    std::optional<std::string> redirectURL;
};

// curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
// expects. That is why callers write 0L or cast to curl_off_t.
template <class T>
void setOption(CURL* easy, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(easy, option, value);
    if (code != CURLE_OK) {
        throw HttpError(code == CURLE_OUT_OF_MEMORY ? HttpErrorKind::other : HttpErrorKind::invalidRequest,
                        curl_easy_strerror(code));
    }
}

} // namespace

// What all calls of one client have in common. Apart from the idle handles, which poolMutex
// guards, and the share, which libcurl locks through the callbacks below, it is not changed after
// construction, so calls on several threads can use it together.
struct CurlHttpClient::Shared {
    CurlHttpClientOptions options;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks; // one per kind of shared data, taken by libcurl
    Slist connectTo;                                   // read-only after construction
    // Either "*" for no proxy at all or a comma-separated list of hosts. performHop overrides it
    // for loopback hosts.
    std::string noProxy;
    // Whether the environment names a proxy for http / https (read-only after construction).
    bool httpProxy = false;
    bool httpsProxy = false;

    std::mutex poolMutex;
    std::vector<EasyHandle> idleHandles; // guarded by poolMutex

    ~Shared() {
        idleHandles.clear(); // handles detach from the share before it goes
        // libcurl may call the lock callbacks during this cleanup. The mutexes are still there,
        // because members are destroyed only after this body.
        if (share) {
            curl_share_cleanup(share);
        }
    }

    // Takes the handle returned last, whose connections are the most likely to be still open. The
    // handle belongs to the caller alone until giveBack; a new one is created outside the lock.
    EasyHandle acquire() {
        {
            std::lock_guard lock(poolMutex);
            if (!idleHandles.empty()) {
                EasyHandle handle = std::move(idleHandles.back());
                idleHandles.pop_back();
                return handle;
            }
        }
        EasyHandle handle(curl_easy_init());
        if (!handle) {
            throw HttpError(HttpErrorKind::other, "no transfer handle");
        }
        return handle;
    }

    // When the pool is full, the handle is destroyed here and its connections close. With a limit
    // of 4, a fifth idle handle is not kept.
    void giveBack(EasyHandle handle) {
        std::lock_guard lock(poolMutex);
        if (idleHandles.size() < options.idleHandleLimit) {
            idleHandles.push_back(std::move(handle));
        }
    }

    HopResult performHop(CURL* easy, const Hop& hop, const HttpRequest& request,
                         const HttpChunkHandler& onChunk, const std::stop_token& stop);
    // Whether the connection of a hop to `origin` must land on a public address.
    bool checksConnectedAddress(const HttpRequest& request, const Origin& origin) const;
};

namespace {

// libcurl rewinds an upload when it must resend it on a fresh connection.
int onSeek(void* user, curl_off_t offset, int origin) {
    auto& transfer = *static_cast<Transfer*>(user);
    // On failure libcurl is told that seeking is impossible, which leaves it free to find another
    // way.
    return fseeko(transfer.upload, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK
                                                                            : CURL_SEEKFUNC_CANTSEEK;
}

// Locking and unlocking arrive as separate calls, so no scoped guard can be used. The requested
// access mode is ignored: a reader takes the mutex exclusively too.
void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)
        ->at(static_cast<std::size_t>(data))
        .lock();
}

void unlockShared(CURL*, curl_lock_data data, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)
        ->at(static_cast<std::size_t>(data))
        .unlock();
}

// Whether the environment names a proxy libcurl would use for the scheme
// ("http_proxy" is only read in lower case, like libcurl does).
bool environmentNamesProxy(const std::string& scheme) {
    // For "https" this looks at https_proxy, HTTPS_PROXY, all_proxy and ALL_PROXY; for "http" the
    // second name is left out. A variable that is set but empty does not count.
    std::vector<std::string> names = {scheme + "_proxy"};
    if (scheme != "http") {
        std::string upper = scheme + "_PROXY";
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
        names.push_back(upper);
    }
    names.emplace_back("all_proxy");
    names.emplace_back("ALL_PROXY");
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return value && *value;
    });
}

std::string defaultNoProxy() {
    // The user's own exceptions are kept; loopback hosts in every spelling
    // are exempted per request (see prepareBody), these names here as well.
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            return std::string(value) + "," + list;
        }
    }
    return list;
}

// The body setup of one hop; owns what libcurl reads while the transfer runs.
struct HopBody {
    Mime mime;
    File file;
    // libcurl keeps only a pointer to posted fields, so the encoded text must stay here unchanged
    // until the transfer ends.
    std::string form;
};

// Chooses libcurl's options by the kind of body. The options for a body make libcurl send a POST,
// so any other method is put in place at the very end. suppressDefaultContentType is set where
// libcurl's own form label would be wrong, and performHop then removes that label.
void prepareBody(CURL* easy, const Hop& hop, const HttpRequest& request, HopBody& owned, Transfer& transfer,
                 bool& suppressDefaultContentType) {
    const bool isPost = hop.method == "POST";
    // A HEAD request is sent without a body, whatever the request holds.
    if (hop.method == "HEAD") {
        setOption(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    const HttpRequestBody none;
    const HttpRequestBody& body = hop.sendBody ? request.body : none;
    if (std::holds_alternative<std::monostate>(body)) {
        // Only GET goes out with no body framing at all. A DELETE without a body, for example,
        // continues below as an empty post under its own method name.
        if (hop.method == "GET") {
            setOption(easy, CURLOPT_HTTPGET, 1L);
            return;
        }
        // An empty body still carries "Content-Length: 0", which some servers require for POST and PUT.
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        setOption(easy, CURLOPT_POSTFIELDS, "");
        suppressDefaultContentType = true;
    } else if (const auto* bytes = std::get_if<HttpBytesBody>(&body)) {
        // The explicit size lets the bytes contain zeros; without it libcurl would measure them as
        // a C string. They are not copied, so the request must outlive the transfer.
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->bytes.size()));
        setOption(easy, CURLOPT_POSTFIELDS, bytes->bytes.data());
        suppressDefaultContentType = true;
    } else if (const auto* form = std::get_if<HttpFormBody>(&body)) {
        // The default label is left on here, because libcurl's type for posted fields is the right
        // one for a form.
        owned.form = formURLEncoded(form->fields);
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(owned.form.size()));
        setOption(easy, CURLOPT_POSTFIELDS, owned.form.data());
    } else if (const auto* file = std::get_if<HttpFileBody>(&body)) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file->path, error);
        // A missing file or a directory fails in file_size, so it is reported as unreadable before
        // any connection is made.
        owned.file.reset(error ? nullptr : std::fopen(file->path.c_str(), "rb"));
        if (!owned.file) {
            throw HttpError(HttpErrorKind::fileUnreadable);
        }
        transfer.upload = owned.file.get();
        // A POST without posted fields makes libcurl fetch the body through onRead, so a large
        // file is never held in memory as a whole. The size set next becomes the Content-Length.
        setOption(easy, CURLOPT_POST, 1L);
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        setOption(easy, CURLOPT_READFUNCTION, &onRead);
        setOption(easy, CURLOPT_READDATA, static_cast<void*>(&transfer));
        setOption(easy, CURLOPT_SEEKFUNCTION, &onSeek);
        setOption(easy, CURLOPT_SEEKDATA, static_cast<void*>(&transfer));
        suppressDefaultContentType = true;
    } else if (const auto* multipart = std::get_if<HttpMultipartBody>(&body)) {
        owned.mime.reset(curl_mime_init(easy));
        if (!owned.mime) {
            throw std::bad_alloc();
        }
        for (const auto& part : multipart->parts) {
            curl_mimepart* mimePart = curl_mime_addpart(owned.mime.get());
            if (!mimePart || curl_mime_name(mimePart, part.name.c_str()) != CURLE_OK) {
                throw std::bad_alloc();
            }
            CURLcode code = CURLE_OK;
            if (part.filePath) {
                // libcurl opens the file by itself only while sending. Opening it once here, and
                // closing it at once, reports an unreadable file before anything is sent.
                std::error_code error;
                if (!std::filesystem::is_regular_file(*part.filePath, error) ||
                    !File(std::fopen(part.filePath->c_str(), "rb"))) {
                    throw HttpError(HttpErrorKind::fileUnreadable);
                }
                code = curl_mime_filedata(mimePart, part.filePath->c_str());
            } else {
                code = curl_mime_data(mimePart, part.bytes.data(), part.bytes.size());
            }
            // The order matters: curl_mime_filedata has already set the file's base name as the
            // name to send, and an explicit name must replace it afterwards.
            if (code == CURLE_OK && part.fileName) {
                code = curl_mime_filename(mimePart, part.fileName->c_str());
            }
            if (code == CURLE_OK && part.contentType) {
                code = curl_mime_type(mimePart, part.contentType->c_str());
            }
            if (code != CURLE_OK) {
                throw HttpError(kindOf(code), curl_easy_strerror(code));
            }
        }
        setOption(easy, CURLOPT_MIMEPOST, owned.mime.get());
    }
    // This replaces only the method word in the request; the body set up above is sent as it is. A
    // PUT is therefore prepared like a POST and renamed here.
    if (!isPost) {
        setOption(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
}

// Empty when there is no body and also for a multipart one, whose type libcurl writes itself
// because it has to contain the boundary.
std::string contentTypeOf(const HttpRequestBody& body) {
    if (const auto* bytes = std::get_if<HttpBytesBody>(&body)) {
        return bytes->contentType;
    }
    if (const auto* file = std::get_if<HttpFileBody>(&body)) {
        return file->contentType;
    }
    if (std::holds_alternative<HttpFormBody>(body)) {
        return "application/x-www-form-urlencoded";
    }
    return {};
}

} // namespace

// Sends one request and receives one response; following a redirect is left to perform. It sets
// the options, prepares body and headers, blocks in curl_easy_perform, and then reads the Transfer
// to decide between a result and an exception.
HopResult CurlHttpClient::Shared::performHop(CURL* easy, const Hop& hop, const HttpRequest& request,
                                             const HttpChunkHandler& onChunk, const std::stop_token& stop) {
    // Clears the options and callback pointers of the previous hop but keeps the handle's open
    // connections, which is what makes pooling worthwhile.
    curl_easy_reset(easy);

    Transfer transfer;
    transfer.onChunk = onChunk ? &onChunk : nullptr;
    transfer.stop = stop;
    transfer.discardRedirectBodies = request.followRedirects;
    transfer.maximumBodySize = request.maximumBodySize;
    const auto origin = originOf(hop.url);
    if (origin) {
        transfer.checkConnectedAddress = checksConnectedAddress(request, *origin);
    }

    setOption(easy, CURLOPT_URL, hop.url.c_str());
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl must not follow redirects alone, because perform checks each target and strips
    // credentials before going on.
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    setOption(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // An empty string offers every compression this libcurl supports and has it decode the body,
    // so the callbacks see plain content.
    setOption(easy, CURLOPT_ACCEPT_ENCODING, "");
    setOption(easy, CURLOPT_SHARE, share);
    // The first option checks the certificate chain, the second that the certificate belongs to
    // the host; both are needed.
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // This is the lowest version accepted; newer ones are still negotiated.
    setOption(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (options.caFile) {
        setOption(easy, CURLOPT_CAINFO, options.caFile->c_str());
    }
    if (connectTo) {
        setOption(easy, CURLOPT_CONNECT_TO, connectTo.get());
    }
    // Plain http is allowed to carry a key only to this machine, so a request
    // to any loopback spelling ("127.0.0.2", "[0::1]") goes direct: a proxy
    // of the environment may be another machine and would read it in clear.
    setOption(easy, CURLOPT_NOPROXY, origin && isLoopbackHost(origin->host) ? "*" : noProxy.c_str());

    // Idle timeout, never a total time: libcurl gives up only when fewer than
    // one byte a second moved for the whole idle period.
    const auto connectMilliseconds = std::max<long>(1, static_cast<long>(request.connectTimeout.count()));
    // Rounded up to whole seconds, so 1500 ms becomes 2499 / 1000 = 2. The minimum of 1 matters
    // for both timeouts: to libcurl, 0 means its long default for connecting and no idle limit at
    // all.
    const auto idleSeconds = std::max<long>(1, static_cast<long>((request.idleTimeout.count() + 999) / 1000));
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMilliseconds);
    setOption(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    if (request.maximumBodySize) {
        // Refuses at once when the announced length is too large; the write callback counts the rest.
        setOption(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.maximumBodySize));
    }

    setOption(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    setOption(easy, CURLOPT_WRITEFUNCTION, &onWrite);
    setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    setOption(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    setOption(easy, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    // Despite its name, this option has to be 0 for onProgress to be called; without it a silent
    // connection could not be cancelled.
    setOption(easy, CURLOPT_NOPROGRESS, 0L);
    if (transfer.checkConnectedAddress) {
        setOption(easy, CURLOPT_PREREQFUNCTION, &onConnected);
        setOption(easy, CURLOPT_PREREQDATA, static_cast<void*>(&transfer));
    }

    // libcurl reads the body and the header list during the transfer without copying them, so both
    // must stay in this scope until curl_easy_perform has returned.
    HopBody ownedBody;
    Slist headerLines;
    bool suppressDefaultContentType = false;
    prepareBody(easy, hop, request, ownedBody, transfer, suppressDefaultContentType);

    const bool multipart = hop.sendBody && std::holds_alternative<HttpMultipartBody>(request.body);
    const std::string bodyContentType = hop.sendBody ? contentTypeOf(request.body) : std::string();
    for (const auto& header : hop.headers) {
        if (!isHeaderNameValid(header.name) || !isHeaderValueValid(header.value)) {
            throw HttpError(HttpErrorKind::invalidRequest, "header field with invalid characters");
        }
        // The transport frames the body itself; a multipart body needs its own boundary in the type.
        if (httpHeaderNameEquals(header.name, "Content-Length") ||
            httpHeaderNameEquals(header.name, "Transfer-Encoding") ||
            (multipart && httpHeaderNameEquals(header.name, "Content-Type"))) {
            continue;
        }
        // "Name;" is libcurl's way to send a field with an empty value ("Name:" would remove it).
        appendToSlist(headerLines,
                      header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // A type given by the caller wins, then the body's own, and a body without a type goes out
    // with no such header.
    if (!hop.headers.contains("Content-Type") && !multipart) {
        if (!bodyContentType.empty()) {
            appendToSlist(headerLines, "Content-Type: " + bodyContentType);
        } else if (suppressDefaultContentType) {
            // libcurl would otherwise label every posted body as a form.
            appendToSlist(headerLines, "Content-Type:");
        }
    }
    // No "Expect: 100-continue" round trip before large bodies.
    appendToSlist(headerLines, "Expect:");
    setOption(easy, CURLOPT_HTTPHEADER, headerLines.get());

    // Switches the cookie engine on; the cookies live in the share, never on
    // disk. Set last and cleared after the transfer: libcurl 7.88 keeps the
    // (empty) file name list of a handle that never performed until exit.
    setOption(easy, CURLOPT_COOKIEFILE, "");
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));

    // The order counts: a callback that stopped the transfer also leaves an error code behind, so
    // the recorded reasons are checked before the general code.
    if (transfer.failure) {
        std::rethrow_exception(transfer.failure);
    }
    // A stop that arrives after the transfer has succeeded is ignored and the complete response is
    // returned. If the transfer failed while a stop was pending, it counts as cancelled.
    if (transfer.cancelled || (code != CURLE_OK && stop.stop_requested())) {
        throw CancellationError();
    }
    if (transfer.addressRefused) {
        throw HttpError(HttpErrorKind::addressRefused, "connected address is not public");
    }
    if (transfer.tooLarge) {
        throw HttpError(HttpErrorKind::tooLarge);
    }
    if (transfer.uploadFailed) {
        throw HttpError(HttpErrorKind::fileUnreadable);
    }
    // A handler that asked to stop has what it wanted, so the write error this caused is no
    // failure, and status and headers are returned as usual.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stoppedByHandler)) {
        throw HttpError(kindOf(code), curl_easy_strerror(code));
    }

    HopResult result;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    result.headers = std::move(transfer.headers);
    result.body = std::move(transfer.body);
    char* effective = nullptr;
    // The strings libcurl returns here belong to the handle and are lost when it is used again, so
    // they are copied into the result.
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        result.effectiveURL = effective;
    } else {
        result.effectiveURL = hop.url;
    }
    char* redirect = nullptr;
    // With automatic following switched off, libcurl reports where it would have gone, with a
    // relative Location already resolved against this hop's address.
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
        result.redirectURL = std::string(redirect);
    }
    return result;
}

bool CurlHttpClient::Shared::checksConnectedAddress(const HttpRequest& request, const Origin& origin) const {
    if (!request.publicAddressesOnly) {
        return false;
    }
    // Through a proxy the connected address is the proxy's, which the user chose.
    if ((origin.scheme == "https" && httpsProxy) || (origin.scheme == "http" && httpProxy)) {
        return false;
    }
    // Both sides are compared with a definite port: a mapping for port 443 also matches an address
    // that names none, because originOf has filled in the default.
    for (const auto& mapping : options.hostMappings) {
        if (mapping.countsAsPublic && asciiLowercased(mapping.host) == origin.host &&
            std::to_string(mapping.port) == origin.port) {
            return false;
        }
    }
    return true;
}

// libcurl must be initialised before the share is made. If a later step throws, m_shared already
// owns what exists and releases it.
CurlHttpClient::CurlHttpClient(CurlHttpClientOptions options)
    : m_shared(std::make_unique<Shared>()) {
    ensureGlobalInit();
    m_shared->options = std::move(options);
    m_shared->share = curl_share_init();
    if (!m_shared->share) {
        throw HttpError(HttpErrorKind::other, "no share handle");
    }
    // Connections are not shared across threads (libcurl does not support
    // that); each pooled handle keeps its own. Cookies, DNS answers and TLS
    // sessions are shared by every transfer of this client.
    curl_share_setopt(m_shared->share, CURLSHOPT_LOCKFUNC, &lockShared);
    curl_share_setopt(m_shared->share, CURLSHOPT_UNLOCKFUNC, &unlockShared);
    // The address of the mutexes stays valid because Shared lives on the heap and never moves,
    // even if the client does.
    curl_share_setopt(m_shared->share, CURLSHOPT_USERDATA, static_cast<void*>(&m_shared->locks));
    curl_share_setopt(m_shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(m_shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);

    // An entry such as "a:443:b:8443" changes only where the connection goes. Address, Host header
    // and the name expected in the certificate still say a.
    for (const auto& mapping : m_shared->options.hostMappings) {
        appendToSlist(m_shared->connectTo, mapping.host + ":" + std::to_string(mapping.port) + ":" +
                                               mapping.targetHost + ":" + std::to_string(mapping.targetPort));
    }
    m_shared->noProxy = m_shared->options.bypassProxies ? "*" : defaultNoProxy();
    m_shared->httpProxy = !m_shared->options.bypassProxies && environmentNamesProxy("http");
    m_shared->httpsProxy = !m_shared->options.bypassProxies && environmentNamesProxy("https");
}

// Defined here because destroying m_shared needs the complete Shared type, which the header only
// declares.
CurlHttpClient::~CurlHttpClient() = default;

// Checks the request before touching the network, then runs hops on one handle until a response is
// not a redirect to follow. Each call has a handle of its own, so calls on different threads wait
// for each other only briefly, at the pool and the share.
HttpResponse CurlHttpClient::perform(const HttpRequest& request, const HttpChunkHandler& onChunk,
                                     std::stop_token stop) {
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    auto origin = originOf(request.url);
    if (!isHeaderNameValid(request.method)) {
        throw HttpError(HttpErrorKind::invalidRequest, "invalid method");
    }
    if (!origin) {
        throw HttpError(HttpErrorKind::invalidRequest, "not an absolute http or https address");
    }
    // Refuses a literal local address before any connection is opened; what a name resolves to is
    // checked once connected.
    if (request.publicAddressesOnly && namesLocalNetwork(request.url)) {
        throw HttpError(HttpErrorKind::addressRefused, "address names a local network");
    }

    EasyHandle easy = m_shared->acquire();
    // Returns the handle on every way out, exceptions included. It is declared after easy and so
    // destroyed before it, while the handle is still there to be moved.
    struct GiveBack {
        Shared& shared;
        EasyHandle& handle;
        ~GiveBack() { shared.giveBack(std::move(handle)); }
    } giveBack{*m_shared, easy};

    Hop hop{request.method, request.url, request.headers, true};
    for (int redirects = 0;; ++redirects) {
        HopResult result = m_shared->performHop(easy.get(), hop, request, onChunk, stop);
        // A redirect status without a usable target is returned like any other response.
        if (!request.followRedirects || !isRedirectStatus(result.status) || !result.redirectURL) {
            return HttpResponse{.statusCode = static_cast<int>(result.status),
                                .headers = std::move(result.headers),
                                .body = std::move(result.body),
                                .finalURL = std::move(result.effectiveURL)};
        }
        // With a maximum of 3, three redirects are followed and the fourth throws. With 0 or less,
        // the first one throws.
        if (redirects >= std::max(0, request.maximumRedirects)) {
            throw HttpError(HttpErrorKind::tooManyRedirects);
        }
        const auto next = originOf(*result.redirectURL);
        // Applies to every hop, even when the first address was plain http.
        if (!next || next->scheme != "https") {
            throw HttpError(HttpErrorKind::redirectRefused, "redirect to a non-https address");
        }
        if (request.publicAddressesOnly && namesLocalNetwork(*result.redirectURL)) {
            throw HttpError(HttpErrorKind::addressRefused, "redirect names a local network");
        }
        // The comparison is with the hop just made, not with the first address. Going from http on
        // port 80 to https on 443 of the same host changes the port, so that drops credentials as
        // well.
        if (next->host != origin->host || next->port != origin->port) {
            // Once dropped, credentials stay dropped, even if a later hop comes back.
            std::vector<std::string> credentialNames;
            // The names are collected first because removing a header during the loop would change
            // the list being walked.
            for (const auto& header : hop.headers) {
                if (isCredentialHeader(header.name)) {
                    credentialNames.push_back(header.name);
                }
            }
            for (const auto& name : credentialNames) {
                hop.headers.remove(name);
            }
        }
        // After a 303 everything but HEAD becomes a GET; after a 301 or 302 only POST does. A 307
        // or 308 repeats method and body, which prepareBody sets up again from the request,
        // reopening a file if there is one.
        const bool becomesGet = (result.status == 303 && hop.method != "HEAD") ||
                                ((result.status == 301 || result.status == 302) && hop.method == "POST");
        if (becomesGet) {
            hop.method = "GET";
            hop.sendBody = false;
            // The type described the body that is no longer sent.
            hop.headers.remove("Content-Type");
        }
        hop.url = *result.redirectURL;
        // Moves the reference point along, so the next redirect is compared with the host that
        // issues it.
        origin = next;
    }
}

} // namespace vellicor
