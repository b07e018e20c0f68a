/*
 * Supplies the browser's column titles and two column lists, and cleans up a requested column
 * selection. paperBrowserColumnAllCases sets both which columns may be chosen and their order;
 * normalizedVisibleColumns filters through it and falls back to the default list.
 */
#include "Domain/PaperBrowserColumn.h"

#include <algorithm>

namespace vellicor {

std::string_view paperBrowserColumnTitle(PaperBrowserColumn column) {
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a column added without a title.
    switch (column) {
    case PaperBrowserColumn::title:
        return "标题";
    case PaperBrowserColumn::authors:
        return "作者";
    case PaperBrowserColumn::journal:
        return "期刊";
    case PaperBrowserColumn::issn:
        return "ISSN";
    case PaperBrowserColumn::publicationDate:
        return "发表日期";
    case PaperBrowserColumn::publicationYear:
        return "年份";
    case PaperBrowserColumn::state:
        return "状态";
    case PaperBrowserColumn::fullTextStatus:
        return "全文/PDF";
    case PaperBrowserColumn::trackingRecommendation:
        return "模型推荐语";
    case PaperBrowserColumn::firstSeenAt:
        return "入池时间";
    case PaperBrowserColumn::pushedAt:
        return "推送时间";
    case PaperBrowserColumn::doi:
        return "DOI";
    case PaperBrowserColumn::openAlexID:
        return "OpenAlex ID";
    case PaperBrowserColumn::lastError:
        return "最近错误";
    }
    // Reached only when column holds a value outside the enumerators.
    return "";
}

const std::vector<PaperBrowserColumn>& paperBrowserColumnAllCases() {
    using enum PaperBrowserColumn;
    // Built once on the first call and shared, so the returned reference stays valid between
    // calls. The order here is also the order normalizedVisibleColumns returns.
    static const std::vector<PaperBrowserColumn> columns = {authors,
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
                                                            lastError};
    return columns;
}

const std::vector<PaperBrowserColumn>& paperBrowserColumnDefaultVisible() {
    using enum PaperBrowserColumn;
    static const std::vector<PaperBrowserColumn> columns = {
        title, authors,        journal,     issn,     publicationDate,
        state, fullTextStatus, firstSeenAt, pushedAt, lastError};
    return columns;
}

std::vector<PaperBrowserColumn> normalizedVisibleColumns(const std::vector<PaperBrowserColumn>& columns) {
    std::vector<PaperBrowserColumn> result;
    // Walking the allowed list instead of the input fixes the order and drops duplicates: {doi,
    // authors, doi} becomes {authors, doi}, and {title, doi} becomes {doi}.
    for (const auto column : paperBrowserColumnAllCases()) {
        if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
            result.push_back(column);
        }
    }
    // An empty input lands here, and so does one holding only title or openAlexID; the ten default
    // columns are then returned, title among them.
    if (result.empty()) {
        return paperBrowserColumnDefaultVisible();
    }
    return result;
}

} // namespace vellicor
