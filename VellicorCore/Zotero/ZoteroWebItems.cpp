/*
 * Looks up a paper's journal-article item with a single title search and compares the returned
 * items locally, or creates a new item in a separate call. Creating does not search first, so a
 * caller that wants no duplicates must call the lookup before it. Paper and candidates go through
 * the same normalising functions, which makes differences of case, DOI prefix, trailing slash or
 * spacing irrelevant.
 */
#include "Zotero/ZoteroWebItems.h"

#include "Domain/CollapsedWhitespace.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Zotero/ZoteroAPIItemEnvelope.h"
#include "Zotero/ZoteroJSON.h"
#include "Zotero/ZoteroWebItemPayload.h"
#include "Zotero/ZoteroWriteResponse.h"

#include <set>

namespace vellicor {
namespace {

// The search resumes where the text was removed, and each removal shortens the text, so the loop
// ends. The part must not be empty: an empty one is found again and again without removing
// anything.
void eraseEveryOccurrence(std::string& text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

// Copies the matches, so the candidates remain whole for the next stage when this one finds
// nothing.
std::vector<ZoteroAPIItemEnvelope> matchingItems(const std::vector<ZoteroAPIItemEnvelope>& candidates,
                                                 const auto& matches) {
    std::vector<ZoteroAPIItemEnvelope> result;
    for (const auto& candidate : candidates) {
        if (matches(candidate.data)) {
            result.push_back(candidate);
        }
    }
    return result;
}

} // namespace

ZoteroWebItems::ZoteroWebItems(ZoteroWebAPIClient client)
    : m_client(std::move(client)) {}

std::optional<std::string> ZoteroWebItems::findExistingJournalArticleKey(const PaperRecord& paper,
                                                                         const ZoteroLibraryTarget& target,
                                                                         const std::string& apiKey,
                                                                         std::stop_token stop) const {
    // The title is the search text, so a paper with a blank title is not looked up even when it
    // has a DOI.
    const auto query = trimmedOrNil(paper.citation.title);
    if (!query) {
        return std::nullopt;
    }
    const auto url =
        m_client.makeURL(target.apiPathPrefix() + "/items", {{"v", "3"},
                                                             {"format", "json"},
                                                             {"itemType", "journalArticle"},
                                                             {"q", *query},
                                                             {"limit", std::to_string(searchLimit)}});
    const auto response = m_client.perform(url, "GET", apiKey, {}, std::nullopt, stop);
    auto items = decodeZoteroReply<std::vector<ZoteroAPIItemEnvelope>>(
        response.body, ZoteroWebAPIClient::replyFailurePrefix);
    // A server that sends more than was asked for is not read further either.
    if (items.size() > searchLimit) {
        items.resize(searchLimit);
    }
    std::vector<ZoteroAPIItemEnvelope> candidates;
    for (auto& item : items) {
        // The type is checked again here, so that an item of another type in the reply cannot
        // become a match.
        if (item.data.itemType == "journalArticle") {
            candidates.push_back(std::move(item));
        }
    }

    // The DOI comparison sees only what the title search returned. An item without a DOI
    // normalises to nothing and cannot equal the paper's value, which is known to be present here.
    if (const auto doi = normalizedDOI(paper.citation.doi)) {
        const auto matches =
            matchingItems(candidates, [&](const auto& data) { return normalizedDOI(data.doi) == doi; });
        if (!matches.empty()) {
            return uniqueLookupKey(matches, doiReason);
        }
    }

    // Two forms that normalise to the same text collapse into one entry, and an item matches when
    // its address equals either of them.
    std::set<std::string> addresses;
    for (const auto& address : {normalizedURL(paper.citation.url), normalizedURL(paper.openAlexID)}) {
        if (address) {
            addresses.insert(*address);
        }
    }
    if (!addresses.empty()) {
        const auto matches = matchingItems(candidates, [&](const auto& data) {
            const auto address = normalizedURL(data.url);
            return address && addresses.contains(*address);
        });
        if (!matches.empty()) {
            return uniqueLookupKey(matches, urlReason);
        }
    }

    const auto title = normalizedTitle(paper.citation.title);
    // An empty normalised title would equal that of every candidate whose own title is present but
    // empty.
    if (title.empty()) {
        return std::nullopt;
    }
    return uniqueLookupKey(
        matchingItems(candidates,
                      [&](const auto& data) { return data.title && normalizedTitle(data.title) == title; }),
        titleReason);
}

std::string ZoteroWebItems::createJournalArticle(const PaperRecord& paper, const ZoteroLibraryTarget& target,
                                                 const std::string& apiKey, std::stop_token stop) const {
    // The request body is an array even for one item, and createdObjectKey takes the new key from
    // the reply to it.
    const auto body = encodeZoteroRequestBody(
        Json::array({toJSON(ZoteroWebItemPayload::from(paper, target.collectionKey))}));
    const auto response = m_client.perform(
        m_client.makeURL(target.apiPathPrefix() + "/items"), "POST", apiKey,
        {{"Content-Type", "application/json"}, {"Zotero-Write-Token", m_client.makeWriteToken()}}, body,
        stop);
    return ZoteroWebAPIClient::createdObjectKey(
        decodeZoteroReply<ZoteroWriteResponse>(response.body, ZoteroWebAPIClient::replyFailurePrefix),
        "创建 Zotero 条目失败。");
}

std::optional<std::string> ZoteroWebItems::normalizedDOI(const std::optional<std::string>& doi) {
    const auto trimmedDOI = trimmedOrNil(doi);
    if (!trimmedDOI) {
        return std::nullopt;
    }
    auto text = lowercased(*trimmedDOI);
    eraseEveryOccurrence(text, "https://doi.org/");
    eraseEveryOccurrence(text, "http://doi.org/");
    eraseEveryOccurrence(text, "doi:");
    return trimmedOrNil(text);
}

// An ending of "/Paper//" becomes "/paper", so addresses that differ only in letter case compare
// as equal. A text of slashes alone gives nothing.
std::optional<std::string> ZoteroWebItems::normalizedURL(const std::optional<std::string>& url) {
    const auto trimmedURL = trimmedOrNil(url);
    if (!trimmedURL) {
        return std::nullopt;
    }
    auto text = lowercased(*trimmedURL);
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return trimmedOrNil(text);
}

// An absent title gives the same empty text as a blank one, so callers must rule out empty before
// they compare.
std::string ZoteroWebItems::normalizedTitle(const std::optional<std::string>& title) {
    return title ? lowercased(collapsedWhitespace(*title)) : std::string();
}

std::optional<std::string> ZoteroWebItems::uniqueLookupKey(const std::vector<ZoteroAPIItemEnvelope>& matches,
                                                           std::string_view reason) {
    if (matches.empty()) {
        return std::nullopt;
    }
    if (matches.size() == 1) {
        return matches.front().key;
    }
    // Refuses to choose, since taking the first of several matches could tie the paper to the
    // wrong item.
    throw AppError::zotero("无法唯一定位已同步的 Zotero 条目：" + std::string(reason) + " 匹配到 " +
                           std::to_string(matches.size()) + " 个候选。");
}

} // namespace vellicor
