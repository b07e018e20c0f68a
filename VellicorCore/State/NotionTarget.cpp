#include "State/NotionTarget.h"

#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Reports/NotionClient.h"
#include "State/AppModel.h"
#include "State/OutputsConcern.h"
#include "State/StateContext.h"
#include "Storage/SharedCredentialService.h"

#include <exception>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vellicor {

QCoro::Task<std::string> NotionTarget::resolvedNotionToken() {
    auto draft = trimmed(m_model.outputs().state().notionTokenDraft);
    if (!draft.empty()) {
        co_return draft;
    }
    auto read = [credentials = m_model.services().credentialService](std::stop_token) {
        return credentials->secret(SharedCredentialKind::notionToken());
    };
    const std::optional<std::string> stored = co_await m_model.context().run(std::move(read));
    if (stored && !trimmed(*stored).empty()) {
        co_return *stored;
    }
    throw AppError::configuration(missingTokenMessage);
}

QCoro::Task<> NotionTarget::testNotionConnection() {
    auto& outputs = m_model.outputs();
    outputs.update([](OutputsState& state) { state.isTestingNotion = true; });
    const auto failure = co_await checkEnteredTarget();
    if (failure) {
        m_model.setErrorBannerMessage(failure);
    } else {
        m_model.setStatusBannerMessage(std::string(connectedMessage));
        m_model.setErrorBannerMessage(std::nullopt);
    }
    outputs.update([](OutputsState& state) { state.isTestingNotion = false; });
}

QCoro::Task<std::optional<std::string>> NotionTarget::checkEnteredTarget() {
    // Only the id decides; the name and address are what the user saw.
    const auto databaseID = trimmed(m_model.outputs().state().notionDatabaseID);
    if (databaseID.empty()) {
        co_return std::string(missingTargetMessage);
    }
    try {
        auto token = co_await resolvedNotionToken();
        auto check = [client = m_model.services().notionClient, databaseID,
                      token = std::move(token)](std::stop_token stop) {
            client->resolveDataSource(NotionClient::normalizeNotionID(databaseID), token, stop);
        };
        co_await m_model.context().run(std::move(check));
    } catch (const std::exception& failure) {
        co_return std::string(failure.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> NotionTarget::presentNotionTargetPicker() {
    std::string token;
    try {
        token = co_await resolvedNotionToken();
    } catch (const std::exception& failure) {
        m_model.setErrorBannerMessage(std::string(failure.what()));
        co_return;
    }
    m_model.outputs().update([](OutputsState& state) { state.notionTargetPickerPresented = true; });
    if (m_model.outputs().state().notionAvailableTargets.empty()) {
        co_await searchNotionTargets(std::move(token));
    }
}

QCoro::Task<> NotionTarget::searchNotionTargets() {
    return searchNotionTargets(std::nullopt);
}

QCoro::Task<> NotionTarget::searchNotionTargets(std::optional<std::string> resolvedToken) {
    auto& outputs = m_model.outputs();
    // One search at a time: opening the picker searches and so does the
    // sheet's first showing. The running search serves a request for the
    // same text; another text is searched once it ends, so the busy flag
    // falls only when the last search is done.
    if (m_searchInFlightQuery) {
        if (trimmed(outputs.state().notionTargetSearchQuery) != *m_searchInFlightQuery) {
            m_searchRerunRequested = true;
        }
        co_return;
    }
    outputs.update([](OutputsState& state) { state.isLoadingNotionTargets = true; });
    do {
        m_searchRerunRequested = false;
        // The text as typed: the client trims it and sends no query when blank.
        auto query = outputs.state().notionTargetSearchQuery;
        m_searchInFlightQuery = trimmed(query);
        std::optional<std::string> failure;
        std::vector<NotionTargetSummary> targets;
        try {
            std::string token;
            if (resolvedToken) {
                token = std::move(*resolvedToken);
                resolvedToken.reset();
            } else {
                token = co_await resolvedNotionToken();
            }
            auto search = [client = m_model.services().notionClient, query = std::move(query),
                           token = std::move(token)](std::stop_token stop) {
                return client->searchTargets(query, token, stop);
            };
            targets = co_await m_model.context().run(std::move(search));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure) {
            m_model.setErrorBannerMessage(failure);
        } else {
            outputs.update(
                [&targets](OutputsState& state) { state.notionAvailableTargets = std::move(targets); });
            m_model.setErrorBannerMessage(std::nullopt);
        }
    } while (m_searchRerunRequested);
    m_searchInFlightQuery.reset();
    outputs.update([](OutputsState& state) { state.isLoadingNotionTargets = false; });
}

void NotionTarget::selectNotionTarget(const NotionTargetSummary& target) {
    m_model.outputs().update([&target](OutputsState& state) {
        state.notionDatabaseID = target.id;
        state.notionTargetType = NotionTargetKind::dataSource;
        state.notionTargetName = target.title;
        state.notionTargetURL = target.url;
        state.selectedNotionTargetID = target.id;
        state.notionTargetPickerPresented = false;
    });
    m_model.setStatusBannerMessage("已选择 Notion Data Source：" + target.title);
    m_model.setErrorBannerMessage(std::nullopt);
}

void NotionTarget::clearNotionTargetSelection() {
    m_model.outputs().update([](OutputsState& state) {
        state.notionDatabaseID.clear();
        state.notionTargetName.clear();
        state.notionTargetType = NotionTargetKind::dataSource;
        state.notionTargetURL.reset();
        state.selectedNotionTargetID.clear();
    });
}

} // namespace vellicor
