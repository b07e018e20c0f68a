#pragma once

#include "Domain/NotionTargetSummary.h"

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class OutputsConcern;
class StateContext;

// The Notion target of the selected workflow as the outputs page edits it:
// finding the token to use (a typed, unsaved draft before the stored
// secret), listing the data sources that token reaches for the picker,
// taking or clearing a choice in the editor fields, and checking that the
// entered id resolves to a data source. Nothing here writes the workflow:
// the page's autosave does. Outcomes go to the banners of the workflow
// selected when the operation ends; nothing is thrown to the views, and the
// busy flags always return to false. Owned by AppModel; main thread only.
class NotionTarget {
public:
    NotionTarget(StateContext& context, OutputsConcern& outputs)
        : m_context(context)
        , m_outputs(outputs) {}
    NotionTarget(const NotionTarget&) = delete;
    NotionTarget& operator=(const NotionTarget&) = delete;

    // The trimmed draft when it is not blank, else the stored token. Throws
    // AppError::configuration when neither holds one, and what the keyring
    // or database reported when reading failed.
    QCoro::Task<std::string> resolvedNotionToken();
    // Checks the entered id against Notion with the token; changes nothing.
    QCoro::Task<> testNotionConnection();
    // Opens the picker once a token is at hand, searching only when no
    // targets are listed yet.
    QCoro::Task<> presentNotionTargetPicker();
    // Lists the data sources matching the search text; a failure keeps the
    // earlier list. While a search runs, a call for the same (trimmed) text
    // returns at once and one for another text is searched after it; the
    // busy flag stays up until the last search ends.
    QCoro::Task<> searchNotionTargets();
    // Takes the target into the editor fields (always as a data source) and
    // closes the picker.
    void selectNotionTarget(const NotionTargetSummary& target);
    // Empties the editor's target; the picker's list stays.
    void clearNotionTargetSelection();

    static constexpr const char* missingTokenMessage = "请先输入或保存全局 Notion Token。";
    static constexpr const char* missingTargetMessage = "请先选择或填写 Notion 目标。";
    static constexpr const char* connectedMessage = "Notion 连接成功。";

private:
    // What stops the entered target from resolving, or nothing.
    QCoro::Task<std::optional<std::string>> checkEnteredTarget();
    // Resolves `databaseID` as a data source with the token; throws what failed.
    QCoro::Task<> resolveDataSource(std::string databaseID);
    // One search of `query`; throws what failed.
    QCoro::Task<std::vector<NotionTargetSummary>> searchOnce(std::string query,
                                                             std::optional<std::string> resolvedToken);
    // The search with the token already resolved, or resolving it.
    QCoro::Task<> searchNotionTargets(std::optional<std::string> resolvedToken);

    StateContext& m_context;
    OutputsConcern& m_outputs;
    // The trimmed text of the search in flight; none while no search runs.
    std::optional<std::string> m_searchInFlightQuery;
    // Another text was asked for while a search ran: search once more.
    bool m_searchRerunRequested = false;
};

} // namespace vellicor
