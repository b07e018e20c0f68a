#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// A column of the paper browser, stored by its case name except
// `fullTextStatus` ("full_text_status"). The text table lists every column,
// so `enumAllCases` includes the fixed columns `title` and `openAlexID`;
// the columns the user may show or hide are `paperBrowserColumnAllCases()`.
enum class PaperBrowserColumn {
    title,
    authors,
    journal,
    issn,
    publicationDate,
    publicationYear,
    state,
    fullTextStatus,
    trackingRecommendation,
    firstSeenAt,
    pushedAt,
    doi,
    openAlexID,
    lastError
};

template <>
struct EnumTextTable<PaperBrowserColumn> {
    static constexpr std::pair<PaperBrowserColumn, std::string_view> entries[] = {
        {PaperBrowserColumn::title, "title"},
        {PaperBrowserColumn::authors, "authors"},
        {PaperBrowserColumn::journal, "journal"},
        {PaperBrowserColumn::issn, "issn"},
        {PaperBrowserColumn::publicationDate, "publicationDate"},
        {PaperBrowserColumn::publicationYear, "publicationYear"},
        {PaperBrowserColumn::state, "state"},
        {PaperBrowserColumn::fullTextStatus, "full_text_status"},
        {PaperBrowserColumn::trackingRecommendation, "trackingRecommendation"},
        {PaperBrowserColumn::firstSeenAt, "firstSeenAt"},
        {PaperBrowserColumn::pushedAt, "pushedAt"},
        {PaperBrowserColumn::doi, "doi"},
        {PaperBrowserColumn::openAlexID, "openAlexID"},
        {PaperBrowserColumn::lastError, "lastError"},
    };
};

// The column's Chinese title.
std::string_view paperBrowserColumnTitle(PaperBrowserColumn column);

// The twelve columns the user may show or hide, in display order (without
// `title` and `openAlexID`).
const std::vector<PaperBrowserColumn>& paperBrowserColumnAllCases();

// The columns shown when nothing else is known.
const std::vector<PaperBrowserColumn>& paperBrowserColumnDefaultVisible();

// The members of `paperBrowserColumnAllCases()` found in `columns`, in that
// order, each once; `paperBrowserColumnDefaultVisible()` when none remain.
std::vector<PaperBrowserColumn> normalizedVisibleColumns(const std::vector<PaperBrowserColumn>& columns);

} // namespace vellicor
