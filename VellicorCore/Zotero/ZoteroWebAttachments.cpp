/*
 * Uploads a cached PDF to a Zotero library through an ordered run of requests: create the
 * attachment item, ask for an authorisation, send the bytes to the storage address in the reply,
 * then register the upload. The item key from the first reply addresses the later file requests,
 * the deletion after a failure and the local copy. The service may answer that it already holds
 * the file, which ends the exchange early. The objects keep no state between uploads; the item
 * key, version and file bytes live only in the running call.
 */
#include "Zotero/ZoteroWebAttachments.h"

#include "Domain/PaperRecord.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "Platform/AppError.h"
#include "Platform/Crypto.h"
#include "Platform/HexText.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Zotero/ZoteroAPIItemEnvelope.h"
#include "Zotero/ZoteroFileErrorDescription.h"
#include "Zotero/ZoteroFileUploadAuthorization.h"
#include "Zotero/ZoteroHTTPFailure.h"
#include "Zotero/ZoteroItemPath.h"
#include "Zotero/ZoteroJSON.h"
#include "Zotero/ZoteroURLOrigin.h"
#include "Zotero/ZoteroWebAttachmentPayload.h"
#include "Zotero/ZoteroWriteResponse.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace vellicor {
namespace {

constexpr std::string_view formContentType = "application/x-www-form-urlencoded";

// Takes the number as an argument so that errno is picked up right at the failing call, before
// later calls can change it.
AppError unreadableAttachmentFile(int errorNumber) {
    return AppError::zotero("无法读取缓存的 PDF 文件：" + zoteroFileErrorDescription(errorNumber));
}

// The whole file, read once: its digest, its size and the upload body all
// come from these bytes.
std::string readAttachmentSource(const std::filesystem::path& file) {
    // The "e" in the mode asks for a descriptor that is closed on exec, so a child process does
    // not inherit it. The unique_ptr closes the stream on the throwing paths too, and does not
    // call fclose when fopen returned null.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rbe"),
                                                                 &std::fclose);
    if (!stream) {
        throw unreadableAttachmentFile(errno);
    }
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    while (true) {
        const auto got = std::fread(buffer.data(), 1, buffer.size(), stream.get());
        bytes.append(buffer.data(), got);
        // Checked after each block of 65536 bytes, so an oversized file is given up at most one
        // block past the limit instead of being read to its end. A file of exactly 256 MiB still
        // passes.
        if (bytes.size() > ZoteroWebAttachments::maximumFileSize) {
            throw AppError::zotero("缓存的 PDF 文件过大，无法上传到 Zotero。");
        }
        // A short read means end of file or an error, and ferror below tells the two apart. A file
        // whose size is an exact multiple of the block takes one more read, which returns 0.
        if (got < buffer.size()) {
            break;
        }
    }
    if (std::ferror(stream.get()) != 0) {
        // EIO stands in when errno holds 0, so the message does not describe an error number that
        // means success.
        throw unreadableAttachmentFile(errno != 0 ? errno : EIO);
    }
    return bytes;
}

// "-", ".", "_", "*", letters and digits stay; a space becomes "+".
std::string formEncoded(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        // std::isalnum is undefined for negative values, which a plain char above 0x7F can be. The
        // test against 0x80 also keeps a locale from accepting such bytes as letters, so "é" in
        // UTF-8 (C3 A9) becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '*')) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += percentEscape(byte);
        }
    }
    return encoded;
}

} // namespace

// m_mirror is built from m_client, not from the parameter, which has already been moved from. This
// needs m_client to stay declared before m_mirror in the class, because members are initialised in
// declaration order.
ZoteroWebAttachments::ZoteroWebAttachments(ZoteroWebAPIClient client, PDFCacheFolder pdfCache,
                                           NowFunction now, UUIDFunction makeUUID)
    : m_client(std::move(client))
    , m_pdfCache(std::move(pdfCache))
    , m_mirror(m_client.localStorageDirectory(), std::move(makeUUID))
    , m_now(std::move(now)) {}

std::optional<std::filesystem::path> ZoteroWebAttachments::cachedPDFFilePath(const PaperRecord& paper) const {
    const auto path = trimmedOrNil(paper.cachedPDFPath);
    if (!path) {
        return std::nullopt;
    }
    auto contained = m_pdfCache.containedPath(*path, paper.workflowID);
    std::error_code error;
    // With the error_code overload, a file system error gives false instead of an exception, so a
    // missing or unreachable file is reported as no cached PDF.
    if (!contained || !std::filesystem::is_regular_file(*contained, error)) {
        return std::nullopt;
    }
    return contained;
}

ZoteroUploadedAttachmentResult
ZoteroWebAttachments::uploadPDF(const std::filesystem::path& file, const PaperRecord& paper,
                                const std::string& parentItemKey, const ZoteroLibraryTarget& target,
                                const std::string& apiKey, std::stop_token stop) const {
    // Whatever the caller names, only a file of the PDF cache leaves this computer.
    if (!m_pdfCache.containedPath(file.string(), paper.workflowID)) {
        throw AppError::zotero("本地 PDF 不在 Mosswick 的 PDF 缓存文件夹中，未上传。");
    }
    // Reading comes before the first request: an unreadable or oversized file then fails while
    // there is still no item on the server to remove.
    const auto bytes = readAttachmentSource(file);
    // One name serves as title, file name, authorisation field and name of the local copy, so the
    // four agree.
    const auto fileName = resolvedPDFFileName(paper, file);

    ZoteroWebAttachmentPayload attachment;
    attachment.parentItem = parentItemKey;
    attachment.title = fileName;
    attachment.filename = fileName;
    // The blank test matters as well as the presence test: a stored address of only spaces would
    // otherwise hide the citation's address.
    attachment.url =
        paper.sourcePDFURL && !isBlank(*paper.sourcePDFURL) ? *paper.sourcePDFURL : paper.citation.url;
    const auto created = m_client.perform(
        m_client.makeURL(target.apiPathPrefix() + "/items"), "POST", apiKey,
        {{"Content-Type", "application/json"}, {"Zotero-Write-Token", m_client.makeWriteToken()}},
        encodeZoteroRequestBody(Json::array({toJSON(attachment)})), stop);
    // Still outside the try block below, since a deletion needs this key. If the reply yields no
    // key, the exception goes straight to the caller.
    const auto attachmentKey = ZoteroWebAPIClient::createdObjectKey(
        decodeZoteroReply<ZoteroWriteResponse>(created.body, ZoteroWebAPIClient::replyFailurePrefix),
        "创建 Zotero PDF 附件失败。");
    // The library's version after the write is the new item's version.
    std::optional<std::int64_t> attachmentVersion;
    if (const auto version = created.header("Last-Modified-Version")) {
        std::int64_t value = 0;
        const auto* const end = version->data() + version->size();
        // The whole header must be a number: "57" gives 57, while "57a", an empty text or an
        // overflowing number leaves the version unset, and the clean-up then asks the service for
        // it.
        if (const auto read = std::from_chars(version->data(), end, value);
            read.ec == std::errc() && read.ptr == end) {
            attachmentVersion = value;
        }
    }

    // The item exists from here on, so any exception, cancellation included, passes through the
    // deletion before it is rethrown.
    try {
        const auto fileURL = m_client.makeURL(zoteroItemPath(target, attachmentKey, "file"));
        const auto authorizationBody = formData({{"md5", md5Hex(bytes)},
                                                 {"filename", fileName},
                                                 {"filesize", std::to_string(bytes.size())},
                                                 {"mtime", std::to_string(fileModificationTimeMillis(file))},
                                                 {"contentType", "application/pdf"}});
        // "If-None-Match: *" declares that the item has no file yet, which holds because it was
        // created a moment ago. The registration repeats the same condition.
        const auto authorizationResponse = m_client.perform(
            fileURL, "POST", apiKey, {{"Content-Type", std::string(formContentType)}, {"If-None-Match", "*"}},
            authorizationBody, stop);
        const auto authorization = decodeZoteroReply<ZoteroFileUploadAuthorization>(
            authorizationResponse.body, ZoteroWebAPIClient::replyFailurePrefix);

        // A value of 1 skips both the transfer and the registration, and control goes on to the
        // local copy. The upload fields are therefore required only inside this branch.
        if (authorization.exists != 1) {
            if (!authorization.url || !authorization.contentType || !authorization.prefix ||
                !authorization.suffix || !authorization.uploadKey) {
                throw AppError::zotero("Zotero 文件上传授权信息不完整。");
            }
            // The file goes to storage the service names: only over TLS, and
            // never with the API key (perform is not even given it).
            const auto uploadOrigin = ZoteroURLOrigin::of(*authorization.url);
            // An address without a recognisable origin is refused just like one with another
            // scheme, before a byte of the file is sent.
            if (!uploadOrigin || uploadOrigin->scheme != "https") {
                throw AppError::zotero("Zotero 返回的文件上传地址不是有效的 HTTPS 地址。");
            }
            std::string body;
            // The body is prefix, file and suffix joined without change, sent under the content
            // type from the same authorisation. Reserving the exact sum avoids copying a large
            // file again as the string grows.
            body.reserve(authorization.prefix->size() + bytes.size() + authorization.suffix->size());
            body += *authorization.prefix;
            body += bytes;
            body += *authorization.suffix;
            const auto uploaded =
                m_client.perform(*authorization.url, "POST", std::nullopt,
                                 {{"Content-Type", *authorization.contentType}}, body, stop);
            // Only 201 counts as stored, and below only 204 as registered. Any other status that
            // perform returns would otherwise pass for success and leave an item without its file.
            if (uploaded.statusCode != 201) {
                throw ZoteroHTTPFailure(uploaded.statusCode,
                                        ZoteroWebAPIClient::errorMessage(uploaded.body, uploaded.statusCode));
            }

            // Must follow the storage reply: the upload key tells the service which finished
            // transfer belongs to the item.
            const auto registered =
                m_client.perform(fileURL, "POST", apiKey,
                                 {{"Content-Type", std::string(formContentType)}, {"If-None-Match", "*"}},
                                 formData({{"upload", *authorization.uploadKey}}), stop);
            if (registered.statusCode != 204) {
                throw ZoteroHTTPFailure(registered.statusCode, ZoteroWebAPIClient::errorMessage(
                                                                   registered.body, registered.statusCode));
            }
        }
    } catch (...) {
        deleteUnfinishedAttachment(attachmentKey, attachmentVersion, target, apiKey, stop);
        throw;
    }

    // Outside the try block, because the upload is complete by now and trouble with the local copy
    // must not delete the item on the server.
    auto mirrored = m_mirror.ensureLocalAttachmentMirror(file, attachmentKey, fileName);
    return {attachmentKey, std::move(mirrored.warning)};
}

// The catch-all is what lets this be noexcept: an exception leaving here, during the handling of
// another one, would terminate the program.
void ZoteroWebAttachments::deleteUnfinishedAttachment(const std::string& attachmentKey,
                                                      std::optional<std::int64_t> version,
                                                      const ZoteroLibraryTarget& target,
                                                      const std::string& apiKey,
                                                      const std::stop_token& stop) const noexcept {
    // Best effort: the caller sees the failure that ended the upload, not
    // this one. A stopped upload stops here too.
    try {
        const auto itemURL = m_client.makeURL(zoteroItemPath(target, attachmentKey));
        // The DELETE names the version it expects, so that an item changed in the meantime is left
        // alone. Without a version from the creation reply, one more GET fetches it; if that
        // fails, no DELETE is sent.
        if (!version) {
            const auto item = m_client.perform(
                m_client.makeURL(zoteroItemPath(target, attachmentKey), {{"v", "3"}, {"format", "json"}}),
                "GET", apiKey, {}, std::nullopt, stop);
            version =
                decodeZoteroReply<ZoteroAPIItemEnvelope>(item.body, ZoteroWebAPIClient::replyFailurePrefix)
                    .version;
        }
        (void)m_client.perform(itemURL, "DELETE", apiKey,
                               {{"If-Unmodified-Since-Version", std::to_string(*version)}}, std::nullopt,
                               stop);
    } catch (...) {
    }
}

std::string ZoteroWebAttachments::resolvedPDFFileName(const PaperRecord& paper,
                                                      const std::filesystem::path& file) {
    if (const auto cached = trimmedOrNil(paper.cachedPDFFileName)) {
        return ZoteroLocalAttachmentMirror::sanitizedAttachmentFileName(*cached);
    }
    if (const auto own = trimmedOrNil(file.filename().string())) {
        return ZoteroLocalAttachmentMirror::sanitizedAttachmentFileName(*own);
    }
    return std::string(ZoteroLocalAttachmentMirror::defaultFileName);
}

std::int64_t ZoteroWebAttachments::fileModificationTimeMillis(const std::filesystem::path& file) const {
    struct stat status {};
    // Falling back to the clock means the authorisation form has an mtime even when stat fails.
    // Otherwise 1700000000 s and 123456789 ns give 1700000000123.
    if (::stat(file.c_str(), &status) != 0) {
        return millisecondsSinceEpoch(m_now());
    }
    // Truncated toward zero, as the service's clients count it.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec))
        .count();
}

// The field "a b" with the value "1&2" becomes "a+b=1%262", so a separator inside a value cannot
// split the pair.
std::string ZoteroWebAttachments::formData(const std::map<std::string, std::string>& fields) {
    std::vector<std::string> pairs;
    for (const auto& [name, value] : fields) {
        pairs.push_back(formEncoded(name) + "=" + formEncoded(value));
    }
    // The map's order of raw names is not enough, because here "=" takes part in the comparison:
    // "a" precedes "a-b" in the map, but "a-b=…" sorts before "a=…".
    std::sort(pairs.begin(), pairs.end());
    std::string text;
    for (const auto& pair : pairs) {
        if (!text.empty()) {
            text += '&';
        }
        text += pair;
    }
    return text;
}

} // namespace vellicor
