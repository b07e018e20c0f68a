#pragma once

#include "Platform/JsonFwd.h"
#include "Reports/NotionPresentationEntry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct DailyReport;

// The body of a report's Notion page: the ordered block objects (JSON, as
// the block children API takes them) for a stored report, whether it has
// structured entries or only the Markdown of older reports. Sets no limit on
// the number of blocks; the client sends them 100 at a time. A namespace of
// pure functions: any thread.
class NotionReportBlockBuilder {
public:
    // A text object's content holds at most this many user-perceived
    // characters...
    static constexpr std::size_t maximumChunkLength = 1800;
    // ...and at most this many UTF-16 code units, Notion's own limit (an
    // emoji can count for two or more).
    static constexpr std::size_t maximumChunkUTF16Length = 2000;

    NotionReportBlockBuilder() = delete;

    // The page body: the logo image (when `logoFileUploadID` is not blank),
    // the title, the introduction, the date and count, a callout, a divider
    // and then each paper's blocks, papers separated by dividers.
    static std::vector<Json> makeBlocks(const DailyReport& report,
                                        const std::optional<std::string>& logoFileUploadID);

    // The papers to show: the stored entries as they are, or, for an older
    // report without stored entries, the papers its Markdown holds, with the
    // modules of the report's structure.
    static std::vector<NotionPresentationEntry> resolveEntries(const DailyReport& report);

    // The text cut into the pieces rich text carries: line ends made LF,
    // trimmed, paragraphs (split at blank lines) packed together while both
    // limits hold, a longer paragraph cut into consecutive parts; pieces that
    // are blank are dropped, the others kept untrimmed. Ill-formed UTF-8
    // becomes U+FFFD first.
    static std::vector<std::string> splitIntoChunks(std::string_view text);
};

} // namespace vellicor
