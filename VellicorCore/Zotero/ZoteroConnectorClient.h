#pragma once

#include "Platform/HttpResponse.h"
#include "Platform/Uuid.h"
#include "Storage/PDFCacheFolder.h"
#include "Zotero/ZoteroAttachmentSaveOutcome.h"
#include "Zotero/ZoteroSaveResult.h"
#include "Zotero/ZoteroSaveTarget.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class HttpClient;
struct DailyReport;
struct PaperRecord;
struct ZoteroAttachmentMetadata;

// Saves one paper into the Zotero desktop application running on this
// computer, through the connector it serves on the loopback interface: a
// journal-article item with a note of the paper's reports, then the cached
// PDF as its attachment. Immutable; saves may run on several threads at once
// (each has its own session id); the requests of one save are sequential.
//
// Failures are AppError of kind zotero (a refused status is its subclass
// ZoteroHTTPFailure, carrying the status); a stopped save throws
// CancellationError. Nothing is retried or rolled back.
class ZoteroConnectorClient {
public:
    static constexpr std::string_view defaultBaseURL = "http://127.0.0.1:23119/";

    // Only files of `pdfCache` are attached; `makeUUID` makes the save session ids.
    ZoteroConnectorClient(std::shared_ptr<HttpClient> session, PDFCacheFolder pdfCache,
                          std::string baseURL = std::string(defaultBaseURL),
                          UUIDFunction makeUUID = makeUUIDString);

    // Saves the paper with a note of `relatedReports` (in their order) into
    // `target`, or where the connector currently points when none is given.
    // Blocks. Once the item is saved, a failed attachment upload no longer
    // fails the save: the result says the PDF was skipped and why, so the
    // caller records the save and a retry does not duplicate the item.
    ZoteroSaveResult savePaper(const PaperRecord& paper, const std::optional<ZoteroSaveTarget>& target,
                               const std::vector<DailyReport>& relatedReports,
                               std::stop_token stop = {}) const;

    // The library or collection selected in Zotero now. Blocks.
    ZoteroSaveTarget currentSaveTarget(std::stop_token stop = {}) const;

    // The text of a refused reply: "Zotero 请求失败（<status>）：" and the
    // body's "error", else the body text (when not blank), each as its
    // serverTextExcerpt, or "Zotero 请求失败（<status>）。".
    static std::string errorMessage(std::string_view body, int statusCode);

private:
    // JSON POST; returns the 2xx reply body.
    std::string send(std::string_view endpoint, const std::string& body, std::stop_token stop) const;
    // POST of a file streamed from disk; returns the 2xx reply.
    HttpResponse upload(std::string_view endpoint, const std::filesystem::path& file,
                        const std::string& contentType, const ZoteroAttachmentMetadata& metadata,
                        std::stop_token stop) const;
    ZoteroAttachmentSaveOutcome attachCachedPDFIfAvailable(const PaperRecord& paper,
                                                           const std::string& sessionID,
                                                           const std::string& parentItemID,
                                                           std::stop_token stop) const;
    std::string endpointURL(std::string_view endpoint) const;

    std::shared_ptr<HttpClient> m_session;
    PDFCacheFolder m_pdfCache;
    std::string m_baseURL;
    UUIDFunction m_makeUUID;
};

} // namespace vellicor
