#pragma once

#include "Zotero/ZoteroWebAPIClient.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct PaperRecord;
struct ZoteroAPIItemEnvelope;
struct ZoteroLibraryTarget;

// Finds the journal-article item a library already holds for a paper, or
// creates one, so that a sync never duplicates an item. Immutable; calls may
// run on several threads at once. Blocks; failures are AppError of kind
// zotero (see ZoteroWebAPIClient), a stopped call throws CancellationError.
class ZoteroWebItems {
public:
    // Only the first results of the title search are examined.
    static constexpr std::size_t searchLimit = 25;
    static constexpr std::string_view doiReason = "DOI";
    static constexpr std::string_view urlReason = "URL";
    static constexpr std::string_view titleReason = "标题";

    explicit ZoteroWebItems(ZoteroWebAPIClient client);

    // The key of the one journal-article item of the whole library (whatever
    // collection the target names) that matches the paper: by DOI, else by
    // address (the paper's or its OpenAlex id), else by title; the first
    // stage with any match decides. Nothing when no stage matches, and for a
    // blank title without asking the service. Several matches at the
    // deciding stage throw "无法唯一定位已同步的 Zotero 条目：…".
    std::optional<std::string> findExistingJournalArticleKey(const PaperRecord& paper,
                                                             const ZoteroLibraryTarget& target,
                                                             const std::string& apiKey,
                                                             std::stop_token stop = {}) const;

    // Creates the paper's journal-article item in the target's library (and
    // its collection, when it names one); returns the new item's key.
    std::string createJournalArticle(const PaperRecord& paper, const ZoteroLibraryTarget& target,
                                     const std::string& apiKey, std::stop_token stop = {}) const;

    // Comparable forms (all pure). A DOI lower-cased without the resolver
    // prefixes ("https://doi.org/", "http://doi.org/") and "doi:"; an address
    // lower-cased without trailing "/"; both nothing when blank. A title
    // lower-cased with every run of white space made one space.
    static std::optional<std::string> normalizedDOI(const std::optional<std::string>& doi);
    static std::optional<std::string> normalizedURL(const std::optional<std::string>& url);
    static std::string normalizedTitle(const std::optional<std::string>& title);

    // The key of the only match, nothing without a match; several matches
    // throw AppError::zotero naming `reason` and their number.
    static std::optional<std::string> uniqueLookupKey(const std::vector<ZoteroAPIItemEnvelope>& matches,
                                                      std::string_view reason);

private:
    ZoteroWebAPIClient m_client;
};

} // namespace vellicor
