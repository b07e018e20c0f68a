/*
 * Saves a paper into a running Zotero through its connector endpoints, with a note built from
 * related reports and the paper's cached PDF. savePaper drives the sequence: resolve the target,
 * post the item, move it when the caller chose a target, then upload the PDF, with one session ID
 * tying these steps together. JSON posts go through send and the file through upload; both end in
 * performConnectorRequest, which turns transport failures and unsuccessful statuses into
 * exceptions. A failure before the PDF step ends the save, while an AppError during that step only
 * marks the PDF as skipped.
 */
#include "Zotero/ZoteroConnectorClient.h"

#include "Domain/DailyReport.h"
#include "Domain/PaperRecord.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/HttpRequest.h"
#include "Platform/Json.h"
#include "Platform/ServerTextExcerpt.h"
#include "Platform/UnicodeText.h"
#include "Zotero/ZoteroAttachmentMetadata.h"
#include "Zotero/ZoteroErrorResponse.h"
#include "Zotero/ZoteroHTTPFailure.h"
#include "Zotero/ZoteroItemPayload.h"
#include "Zotero/ZoteroJSON.h"
#include "Zotero/ZoteroReportNoteBuilder.h"
#include "Zotero/ZoteroSaveItemsRequest.h"
#include "Zotero/ZoteroSelectedCollectionResponse.h"
#include "Zotero/ZoteroUpdateSessionRequest.h"

#include <chrono>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// Ends in a colon because the transport's message is appended to it.
constexpr std::string_view connectorNotRunning = "无法连接到本地 Zotero。请确认 Zotero 已启动：";
constexpr std::string_view connectorInvalidResponse = "Zotero 返回了无效响应。";
constexpr std::string_view connectorReplyFailurePrefix = "解析 Zotero 响应失败：";
// The connector answers with a few small JSON objects.
constexpr std::uint64_t connectorMaximumReplySize = 4 * 1024 * 1024;

// Accepts any JSON value: the answers of saveItems and updateSession carry
// nothing the save needs.
struct EmptyConnectorResponse {};

void from_json(const Json&, EmptyConnectorResponse&) {}

HttpResponse performConnectorRequest(HttpClient& session, const HttpRequest& request, std::stop_token stop) {
    HttpResponse response;
    try {
        response = session.send(request, std::move(stop));
    } catch (const HttpError& error) {
        // The transport's failure is itself an AppError (of kind network);
        // here it means Zotero is not there.
        throw AppError::zotero(std::string(connectorNotRunning) + error.message());
    }
    // Tested before isSuccess, so a status outside three digits gives the invalid-response text
    // instead of an HTTP failure: 99 and 1000 stop here, 100 and 999 go on.
    if (response.statusCode < 100 || response.statusCode > 999) {
        throw AppError::zotero(std::string(connectorInvalidResponse));
    }
    if (!response.isSuccess()) {
        throw ZoteroHTTPFailure(response.statusCode,
                                ZoteroConnectorClient::errorMessage(response.body, response.statusCode));
    }
    return response;
}

} // namespace

// `session` must not be null, since send and upload dereference it without a check.
ZoteroConnectorClient::ZoteroConnectorClient(std::shared_ptr<HttpClient> session, PDFCacheFolder pdfCache,
                                             std::string baseURL, UUIDFunction makeUUID)
    : m_session(std::move(session))
    , m_pdfCache(std::move(pdfCache))
    , m_baseURL(std::move(baseURL))
    , m_makeUUID(std::move(makeUUID)) {}

// Endpoints are given without a leading slash, and the base gets one only if it lacks it: bases
// ending in "/x" and "/x/" both lead to "/x/connector/saveItems". The empty test must come first,
// as back() on an empty string is undefined.
std::string ZoteroConnectorClient::endpointURL(std::string_view endpoint) const {
    std::string url = m_baseURL;
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    return url + std::string(endpoint);
}

std::string ZoteroConnectorClient::send(std::string_view endpoint, const std::string& body,
                                        std::stop_token stop) const {
    HttpRequest request;
    request.method = "POST";
    request.url = endpointURL(endpoint);
    // A Zotero that is not running is reported within this time.
    request.connectTimeout = 6s;
    request.idleTimeout = 6s;
    request.maximumBodySize = connectorMaximumReplySize;
    request.headers.set("Content-Type", "application/json");
    request.body = HttpBytesBody{body, "application/json"};
    return performConnectorRequest(*m_session, request, std::move(stop)).body;
}

// Returns the whole response, where send returns just the body, because attachCachedPDFIfAvailable
// has to tell status 201 from 200. The file gets 60-second timeouts against the 6 seconds of a
// JSON post.
HttpResponse ZoteroConnectorClient::upload(std::string_view endpoint, const std::filesystem::path& file,
                                           const std::string& contentType,
                                           const ZoteroAttachmentMetadata& metadata,
                                           std::stop_token stop) const {
    HttpRequest request;
    request.method = "POST";
    request.url = endpointURL(endpoint);
    request.connectTimeout = 60s;
    request.idleTimeout = 60s;
    request.maximumBodySize = connectorMaximumReplySize;
    request.headers.set("Content-Type", contentType);
    request.headers.set("X-Metadata", metadata.jsonString());
    request.body = HttpFileBody{file, contentType}; // streamed from disk
    return performConnectorRequest(*m_session, request, std::move(stop));
}

// Tries the reply's error field, then the body's own text, then the status alone. Status 500 with
// no usable text gives "Zotero 请求失败（500）。".
std::string ZoteroConnectorClient::errorMessage(std::string_view body, int statusCode) {
    const std::string prefix = "Zotero 请求失败（" + std::to_string(statusCode) + "）";
    // An empty body is parsed as an empty object. A body that is not JSON skips this block and is
    // quoted as text below.
    if (const auto parsed = parseJSON(body.empty() ? std::string_view("{}") : body)) {
        try {
            const auto reply = jsonValue<ZoteroErrorResponse>(*parsed);
            // A missing or blank error field counts as no message, so the body text is tried next.
            if (const auto error = trimmedOrNil(serverTextExcerpt(reply.error.value_or("")))) {
                return prefix + "：" + *error;
            }
        } catch (const JSONDecodeError&) {
            // Not the error record: the body text below.
        }
    }
    if (const auto text = trimmedOrNil(serverTextExcerpt(body))) {
        return prefix + "：" + *text;
    }
    return prefix + "。";
}

// Builds a target from what is selected in Zotero now; its ID is "L" plus the library number or
// "C" plus the collection number.
ZoteroSaveTarget ZoteroConnectorClient::currentSaveTarget(std::stop_token stop) const {
    const auto body = send("connector/getSelectedCollection",
                           encodeZoteroRequestBody(Json{{"switchToReadableLibrary", true}}), std::move(stop));
    const auto selection =
        decodeZoteroReply<ZoteroSelectedCollectionResponse>(body, connectorReplyFailurePrefix);
    // Without a collection ID the library itself is the target, and its name fills both name
    // fields: library 1 gives "L1".
    if (!selection.id) {
        return {"L" + std::to_string(selection.libraryID), selection.libraryName, selection.libraryName};
    }
    // A missing or blank collection name falls back to the library's name, while the ID still
    // points at the collection: collection 42 gives "C42".
    std::string targetName =
        selection.name && !isBlank(*selection.name) ? *selection.name : selection.libraryName;
    return {"C" + std::to_string(*selection.id), std::move(targetName), selection.libraryName};
}

ZoteroSaveResult ZoteroConnectorClient::savePaper(const PaperRecord& paper,
                                                  const std::optional<ZoteroSaveTarget>& target,
                                                  const std::vector<DailyReport>& relatedReports,
                                                  std::stop_token stop) const {
    // Without a given target the selection is read before the item is posted, so an unreachable
    // Zotero fails the save here. `stop` is passed as a copy because later requests need it too.
    const ZoteroSaveTarget resolvedTarget = target ? *target : currentSaveTarget(stop);
    // Made once per save. The update and the attachment must repeat this ID to refer to the item
    // posted under it.
    const std::string sessionID = m_makeUUID();
    const auto note = ZoteroReportNoteBuilder::noteHTML(relatedReports);
    const auto item = ZoteroItemPayload::from(paper, note);

    const ZoteroSaveItemsRequest saveItems{sessionID, paper.citation.url, {item}};
    const auto saveItemsReply = send("connector/saveItems", encodeZoteroRequestBody(toJSON(saveItems)), stop);
    (void)decodeZoteroReply<EmptyConnectorResponse>(saveItemsReply, connectorReplyFailurePrefix);

    // Tests the caller's `target`, not resolvedTarget: with none given, the item stays where
    // Zotero put it and no update is sent.
    if (target) {
        const ZoteroUpdateSessionRequest update{sessionID, target->treeViewID, ""};
        const auto updateReply =
            send("connector/updateSession", encodeZoteroRequestBody(toJSON(update)), stop);
        (void)decodeZoteroReply<EmptyConnectorResponse>(updateReply, connectorReplyFailurePrefix);
    }

    ZoteroAttachmentSaveOutcome outcome;
    try {
        // item.id must be the ID posted above, since it names the parent item of the PDF.
        outcome = attachCachedPDFIfAvailable(paper, sessionID, item.id, stop);
    } catch (const AppError& error) {
        // The item is in Zotero already: report the save, with the PDF skipped.
        outcome = ZoteroAttachmentSaveOutcome::skipped(error.message());
    }
    // The last value tells whether a report note went along with the item.
    return {sessionID, resolvedTarget, std::move(outcome), note.has_value()};
}

// Runs its local checks before sending anything, so a paper without a usable file costs no
// request. A missing file is an outcome, not an error; request failures are thrown, and savePaper
// turns those that are AppErrors into a skipped outcome.
ZoteroAttachmentSaveOutcome ZoteroConnectorClient::attachCachedPDFIfAvailable(const PaperRecord& paper,
                                                                              const std::string& sessionID,
                                                                              const std::string& parentItemID,
                                                                              std::stop_token stop) const {
    // A blank path counts as no cached PDF.
    const auto path = trimmedOrNil(paper.cachedPDFPath);
    if (!path) {
        return ZoteroAttachmentSaveOutcome::unavailable();
    }
    // A stored path is outside data: only a file of the paper's own cache
    // folder is handed to Zotero.
    const auto contained = m_pdfCache.containedPath(*path, paper.workflowID);
    if (!contained) {
        return ZoteroAttachmentSaveOutcome::skipped(
            "本地缓存 PDF 不在 Mosswick 的 PDF 缓存文件夹中，未上传。");
    }
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined counts as no regular
    // file, just like a folder, and the PDF is skipped.
    if (!std::filesystem::is_regular_file(*contained, error)) {
        return ZoteroAttachmentSaveOutcome::skipped("未找到当前文献关联的本地缓存 PDF。");
    }
    // Blank stored values count as missing, so the title becomes "Full Text PDF" and the address
    // falls back to the citation's.
    const bool hasFileName = paper.cachedPDFFileName && !isBlank(*paper.cachedPDFFileName);
    const bool hasSourceURL = paper.sourcePDFURL && !isBlank(*paper.sourcePDFURL);
    const ZoteroAttachmentMetadata metadata{sessionID, parentItemID,
                                            hasFileName ? *paper.cachedPDFFileName : "Full Text PDF",
                                            hasSourceURL ? *paper.sourcePDFURL : paper.citation.url};

    const auto response =
        upload("connector/saveAttachment", *contained, "application/pdf", metadata, std::move(stop));
    if (response.statusCode == 201) {
        return ZoteroAttachmentSaveOutcome::attached();
    }
    if (response.statusCode == 200) {
        // Zotero accepts the request but keeps no file (a target without file editing).
        if (isValidUTF8(response.body)) {
            // Zotero's own text becomes the reason shown to the user; a blank or badly encoded
            // body leads to the fixed text below.
            if (auto reason = trimmedOrNil(response.body)) {
                return ZoteroAttachmentSaveOutcome::skipped(std::move(*reason));
            }
        }
        return ZoteroAttachmentSaveOutcome::skipped("当前 Zotero 目标不允许写入附件文件。");
    }
    // Reached by statuses that isSuccess accepts other than 200 and 201, as
    // performConnectorRequest has already thrown for the unsuccessful ones.
    throw ZoteroHTTPFailure(response.statusCode, errorMessage(response.body, response.statusCode));
}

} // namespace vellicor
