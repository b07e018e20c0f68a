/*
 * Reads, creates and overwrites single notes through the Web API, keeping no note state of its
 * own. The caller holds the key returned by the create and the version found by a fetch, and
 * passes both to the update, which the service accepts only while that version is current. All
 * three operations build their path from the target they are given.
 */
#include "Zotero/ZoteroWebNotes.h"

#include "Domain/ZoteroLibraryTarget.h"
#include "Platform/Json.h"
#include "Zotero/ZoteroAPIItemEnvelope.h"
#include "Zotero/ZoteroHTTPFailure.h"
#include "Zotero/ZoteroItemPath.h"
#include "Zotero/ZoteroJSON.h"
#include "Zotero/ZoteroWebNotePatchPayload.h"
#include "Zotero/ZoteroWebNotePayload.h"
#include "Zotero/ZoteroWriteResponse.h"

namespace vellicor {

ZoteroWebNotes::ZoteroWebNotes(ZoteroWebAPIClient client)
    : m_client(std::move(client)) {}

ZoteroAPIItemEnvelope ZoteroWebNotes::fetchItem(const std::string& key, const ZoteroLibraryTarget& target,
                                                const std::string& apiKey, std::stop_token stop) const {
    const auto url = m_client.makeURL(zoteroItemPath(target, key), {{"v", "3"}, {"format", "json"}});
    const auto response = m_client.perform(url, "GET", apiKey, {}, std::nullopt, stop);
    return decodeZoteroReply<ZoteroAPIItemEnvelope>(response.body, ZoteroWebAPIClient::replyFailurePrefix);
}

std::string ZoteroWebNotes::createChildNote(const std::string& noteHTML, const std::string& parentItemKey,
                                            const ZoteroLibraryTarget& target, const std::string& apiKey,
                                            std::stop_token stop) const {
    ZoteroWebNotePayload note;
    note.parentItem = parentItemKey;
    note.note = noteHTML;
    // The endpoint takes a list, so the one note is wrapped in an array and its outcome comes back
    // inside the body. A successful status alone does not prove that the note exists; its key has
    // to come from the decoded reply.
    const auto response = m_client.perform(
        m_client.makeURL(target.apiPathPrefix() + "/items"), "POST", apiKey,
        {{"Content-Type", "application/json"}, {"Zotero-Write-Token", m_client.makeWriteToken()}},
        encodeZoteroRequestBody(Json::array({toJSON(note)})), stop);
    return ZoteroWebAPIClient::createdObjectKey(
        decodeZoteroReply<ZoteroWriteResponse>(response.body, ZoteroWebAPIClient::replyFailurePrefix),
        "创建 Zotero 分析报告 Note 失败。");
}

void ZoteroWebNotes::updateChildNote(const std::string& noteHTML, const std::string& noteKey,
                                     std::int64_t version, const ZoteroLibraryTarget& target,
                                     const std::string& apiKey, std::stop_token stop) const {
    // PATCH leaves fields that are absent from the body as they are, so sending just the HTML
    // keeps the note's tags and parent. With version 41 sent and the note already at 42, the
    // service refuses the write.
    const auto response =
        m_client.perform(m_client.makeURL(zoteroItemPath(target, noteKey)), "PATCH", apiKey,
                         {{"Content-Type", "application/json"},
                          {"If-Unmodified-Since-Version", std::to_string(version)},
                          {"Zotero-Write-Token", m_client.makeWriteToken()}},
                         encodeZoteroRequestBody(toJSON(ZoteroWebNotePatchPayload{noteHTML})), stop);
    // Another success (such as 200) means the service did not take the
    // update the way a single-object write is answered.
    if (response.statusCode != 204) {
        throw ZoteroHTTPFailure(response.statusCode,
                                ZoteroWebAPIClient::errorMessage(response.body, response.statusCode));
    }
}

} // namespace vellicor
