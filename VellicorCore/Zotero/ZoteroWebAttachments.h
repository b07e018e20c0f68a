#pragma once

#include "Platform/Clock.h"
#include "Storage/PDFCacheFolder.h"
#include "Zotero/ZoteroLocalAttachmentMirror.h"
#include "Zotero/ZoteroUploadedAttachmentResult.h"
#include "Zotero/ZoteroWebAPIClient.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace vellicor {

struct PaperRecord;
struct ZoteroLibraryTarget;

// Stores a paper's cached PDF in a Zotero library as a child attachment of
// its item, through the Web API's file-upload exchange, then copies it into
// the local Zotero storage folder (ZoteroLocalAttachmentMirror). Immutable;
// calls may run on several threads at once; the requests of one upload are
// sequential. Blocks; failures are AppError of kind zotero, a stopped upload
// throws CancellationError.
class ZoteroWebAttachments {
public:
    // The whole file is held in memory while it is uploaded; cached PDFs are
    // far smaller than this.
    static constexpr std::uintmax_t maximumFileSize = 256ull * 1024 * 1024;

    // The local copies go into `client.localStorageDirectory()`. Only files
    // of `pdfCache` are uploaded. `now` stands in for a file's modification
    // time when it cannot be read.
    ZoteroWebAttachments(ZoteroWebAPIClient client, PDFCacheFolder pdfCache, NowFunction now = systemNow(),
                         UUIDFunction makeUUID = makeUUIDString);

    // The paper's cached PDF when its path is set, lies inside the paper's
    // folder of the PDF cache (a stored row is outside data) and a regular
    // file is there.
    std::optional<std::filesystem::path> cachedPDFFilePath(const PaperRecord& paper) const;

    // Creates the attachment item under `parentItemKey`, asks for an upload
    // authorisation, uploads the file to the https address the service names
    // (without the API key; skipped when the service already has the file),
    // registers the upload, then makes the local copy. A failure after the
    // attachment item was created deletes that item again (best effort), so
    // a retry does not leave orphans; a failed local copy is only the
    // result's warning.
    ZoteroUploadedAttachmentResult uploadPDF(const std::filesystem::path& file, const PaperRecord& paper,
                                             const std::string& parentItemKey,
                                             const ZoteroLibraryTarget& target, const std::string& apiKey,
                                             std::stop_token stop = {}) const;

    // The attachment's file name: the paper's cached file name, else the
    // file's own name, reduced to a plain name; "full-text.pdf" otherwise.
    static std::string resolvedPDFFileName(const PaperRecord& paper, const std::filesystem::path& file);

    // The file's modification time in milliseconds since 1970 (truncated);
    // now when it cannot be read.
    std::int64_t fileModificationTimeMillis(const std::filesystem::path& file) const;

    // "application/x-www-form-urlencoded" text of the fields: letters,
    // digits, "-", ".", "_" and "*" kept, a space as "+", every other byte
    // %XX (upper-case); "name=value" pairs sorted and joined with "&".
    static std::string formData(const std::map<std::string, std::string>& fields);

private:
    void deleteUnfinishedAttachment(const std::string& attachmentKey, std::optional<std::int64_t> version,
                                    const ZoteroLibraryTarget& target, const std::string& apiKey,
                                    const std::stop_token& stop) const noexcept;

    ZoteroWebAPIClient m_client;
    PDFCacheFolder m_pdfCache;
    ZoteroLocalAttachmentMirror m_mirror;
    NowFunction m_now;
};

} // namespace vellicor
