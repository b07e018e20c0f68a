/*
 * Coroutines that find a Notion token, test the entered target and fill the picker, with storage
 * and network calls handed to `m_context.run` as closures that own copies of their inputs. Inner
 * steps such as `resolveDataSource` and `searchOnce` throw; the outer ones wrap them in
 * `StateContext::attempt` and turn a failure into a banner. Editor fields are read and written
 * only through `m_outputs`. `m_searchInFlightQuery` and `m_searchRerunRequested` are shared by
 * overlapping searches, and work without a lock because they are touched only between suspensions
 * on the main thread.
 */
#include "State/NotionTarget.h"

#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Reports/NotionClient.h"
#include "State/MessagesConcern.h"
#include "State/OutputsConcern.h"
#include "State/StateContext.h"
#include "Storage/SharedCredentialService.h"

#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vellicor {

QCoro::Task<std::string> NotionTarget::resolvedNotionToken() {
    auto draft = trimmed(m_outputs.state().notionTokenDraft);
    if (!draft.empty()) {
        co_return draft;
    }
    auto read = [credentials = m_context.services().credentialService](std::stop_token) {
        return credentials->secret(SharedCredentialKind::notionToken());
    };
    const std::optional<std::string> stored = co_await m_context.run(std::move(read));
    // A stored secret made of blanks counts as none, so it ends in the missing-token error instead
    // of being sent to Notion.
    if (stored && !trimmed(*stored).empty()) {
        co_return *stored;
    }
    throw AppError::configuration(missingTokenMessage);
}

QCoro::Task<> NotionTarget::testNotionConnection() {
    // Not a guard: a second check while one runs is made too, as before.
    const auto testing = m_context.mark(m_outputs, &OutputsState::isTestingNotion);
    const auto failure = co_await checkEnteredTarget();
    if (failure) {
        m_context.messages().setErrorBannerMessage(failure);
    } else {
        m_context.messages().setStatusBannerMessage(std::string(connectedMessage));
        m_context.messages().setErrorBannerMessage(std::nullopt);
    }
}

QCoro::Task<std::optional<std::string>> NotionTarget::checkEnteredTarget() {
    // Only the id decides; the name and address are what the user saw.
    const auto databaseID = trimmed(m_outputs.state().notionDatabaseID);
    // Tested before the token is looked up, so with both missing the user is told about the target
    // first.
    if (databaseID.empty()) {
        co_return std::string(missingTargetMessage);
    }
    // `attempt` holds what was thrown as a value, so `failureText` is empty exactly when the id
    // resolved.
    const auto checked = co_await StateContext::attempt(resolveDataSource(databaseID));
    co_return checked.failureText();
}

// The id is taken by value because the coroutine suspends while it looks up the token, and a
// reference could outlive the caller's string.
QCoro::Task<> NotionTarget::resolveDataSource(std::string databaseID) {
    auto token = co_await resolvedNotionToken();
    auto check = [client = m_context.services().notionClient, databaseID,
                  token = std::move(token)](std::stop_token stop) {
        // The answer is dropped: the check passes when the call returns without throwing.
        client->resolveDataSource(NotionClient::normalizeNotionID(databaseID), token, stop);
    };
    co_await m_context.run(std::move(check));
}

QCoro::Task<> NotionTarget::presentNotionTargetPicker() {
    auto token = co_await StateContext::attempt(resolvedNotionToken());
    // A missing token leaves the picker closed, with only the banner to show for it.
    if (m_context.reportFailure(token)) {
        co_return;
    }
    m_outputs.update([](OutputsState& state) { state.notionTargetPickerPresented = true; });
    if (m_outputs.state().notionAvailableTargets.empty()) {
        // The token found above is passed on so that the first search does not read the credential
        // store again.
        co_await searchNotionTargets(std::move(*token.value));
    }
}

QCoro::Task<> NotionTarget::searchNotionTargets() {
    return searchNotionTargets(std::nullopt);
}

QCoro::Task<> NotionTarget::searchNotionTargets(std::optional<std::string> resolvedToken) {
    // One search at a time: opening the picker searches and so does the
    // sheet's first showing. The running search serves a request for the
    // same text; another text is searched once it ends, so the busy flag
    // falls only when the last search is done.
    if (m_searchInFlightQuery) {
        // Suppose "a" is being searched and the text becomes "ab", then "abc", with a call after
        // each: the flag is set twice but leads to one more search, which reads "abc" when it
        // starts.
        if (trimmed(m_outputs.state().notionTargetSearchQuery) != *m_searchInFlightQuery) {
            m_searchRerunRequested = true;
        }
        co_return;
    }
    // Raised after the early return, so a call served by the running search never touches the busy
    // flag. No `co_await` stands between the test above and the setting of the in-flight text.
    const auto loading = m_context.mark(m_outputs, &OutputsState::isLoadingNotionTargets);
    do {
        // Lowered before the search is awaited; lowering it afterwards would lose a request that
        // arrived meanwhile.
        m_searchRerunRequested = false;
        // The text as typed: the client trims it and sends no query when blank.
        auto query = m_outputs.state().notionTargetSearchQuery;
        m_searchInFlightQuery = trimmed(query);
        auto searched =
            co_await StateContext::attempt(searchOnce(std::move(query), std::move(resolvedToken)));
        // A moved-from optional still holds a value, so without the reset a second round would
        // take the emptied string for a token. Reset, it makes `searchOnce` look the token up
        // anew.
        resolvedToken.reset();
        if (!m_context.reportFailure(searched)) {
            m_outputs.update([&searched](OutputsState& state) {
                state.notionAvailableTargets = std::move(*searched.value);
            });
            m_context.messages().setErrorBannerMessage(std::nullopt);
        }
    } while (m_searchRerunRequested);
    // Reached after a failed search too, since `attempt` lets no exception out of the loop;
    // otherwise later calls would wait on a search that is no longer running.
    m_searchInFlightQuery.reset();
}

QCoro::Task<std::vector<NotionTargetSummary>>
NotionTarget::searchOnce(std::string query, std::optional<std::string> resolvedToken) {
    std::string token;
    if (resolvedToken) {
        token = std::move(*resolvedToken);
    } else {
        token = co_await resolvedNotionToken();
    }
    auto search = [client = m_context.services().notionClient, query = std::move(query),
                   token = std::move(token)](std::stop_token stop) {
        return client->searchTargets(query, token, stop);
    };
    co_return co_await m_context.run(std::move(search));
}

void NotionTarget::selectNotionTarget(const NotionTargetSummary& target) {
    m_outputs.update([&target](OutputsState& state) {
        state.notionDatabaseID = target.id;
        state.notionTargetType = NotionTargetKind::dataSource;
        state.notionTargetName = target.title;
        state.notionTargetURL = target.url;
        // Equal to `notionDatabaseID` here; `notionTargetDisplayText` shows the title only while
        // the two still match.
        state.selectedNotionTargetID = target.id;
        state.notionTargetPickerPresented = false;
    });
    m_context.messages().setStatusBannerMessage("已选择 Notion Data Source：" + target.title);
    m_context.messages().setErrorBannerMessage(std::nullopt);
}

// The name and `selectedNotionTargetID` go together with the id, so no earlier title can be shown
// beside an id typed later. The search text and the token draft are kept.
void NotionTarget::clearNotionTargetSelection() {
    m_outputs.update([](OutputsState& state) {
        state.notionDatabaseID.clear();
        state.notionTargetName.clear();
        state.notionTargetType = NotionTargetKind::dataSource;
        state.notionTargetURL.reset();
        state.selectedNotionTargetID.clear();
    });
}

} // namespace vellicor
