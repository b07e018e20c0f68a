/*
 * Prepares a loaded model for run tests, with helpers that change stored workflows and read back
 * messages. SetUp loads the model first, then swaps in the fake engine, a timer wait that ends
 * only by cancellation, and follow-up hooks that append to one shared list in call order. The
 * helpers that write to the database finish with a reload and an event drain, so the model's state
 * has caught up with the stored rows before the test goes on.
 */
#include "RunStateTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/LLMProfile.h"
#include "Domain/WorkflowConfiguration.h"
#include "Platform/AppError.h"
#include "Storage/AppDatabase.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace vellicor::test {

void RunStateTest::SetUp() {
    m_model = loadedModel();
    m_firstID = selectedID(*m_model);
    m_model->replaceRunEngine(m_engine);
    // The minute timer waits until it is replaced: no tick comes by itself.
    m_model->schedulerStart().timerSleep = [](std::chrono::nanoseconds, std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        // The predicate is constantly false and nobody else can reach this local condition, so
        // only a stop request ends the wait. Throwing afterwards reports a cancellation, not an
        // elapsed minute.
        stopped.wait(lock, stop, [] { return false; });
        throw CancellationError();
    };
    auto& hooks = m_model->runFollowUps();
    hooks.scheduleZoteroLibrarySync = [this](const std::string& workflowID, bool userInitiated) {
        m_followUps.push_back("zotero " + workflowID + (userInitiated ? " user" : " auto"));
    };
    hooks.refreshTopicTracking = [this]() -> QCoro::Task<> {
        m_followUps.push_back("tracking");
        co_return;
    };
    hooks.reloadPaperBrowser = [this]() -> QCoro::Task<> {
        m_followUps.push_back("papers");
        co_return;
    };
}

std::string RunStateTest::addWorkflow(const std::string& name) {
    const auto created = m_model->services().database->workflows().createWorkflow(name);
    awaitTask(m_model->reload().reloadState());
    drainEvents();
    return created.id;
}

void RunStateTest::enableFullTextAnalysis(const std::string& workflowID) {
    auto& database = *m_model->services().database;
    auto configuration = database.workflows().loadConfiguration(workflowID);
    auto profiles = configuration.llmProfiles;
    LLMProfile fullText;
    fullText.id = workflowID + "-full-text";
    fullText.workflowID = workflowID;
    // The current count becomes the new priority: with two profiles already there it gets 2, one
    // past them if they are numbered from 0.
    fullText.priority = static_cast<std::int64_t>(profiles.size());
    fullText.purpose = LLMProfilePurpose::fullTextAnalysis;
    fullText.provider = LLMProvider{"deepseek"};
    fullText.model = "deepseek-chat";
    fullText.apiKeyRef = "shared.deepseek";
    fullText.createdAt = m_clock.now();
    fullText.updatedAt = m_clock.now();
    profiles.push_back(fullText);
    // The whole list is handed over, with the existing profiles in it, not just the added one.
    database.workflows().saveModelProfiles(profiles, workflowID);
    database.withConnection([&](SQLiteDatabase& connection) {
        // The flag is set directly in the row with the id bound as a parameter. The model does not
        // see it until the reload below.
        connection.execute("UPDATE workflows SET full_text_analysis_enabled = 1 WHERE id = ?;", {workflowID});
    });
    auto settings = database.settings().loadAppSettings();
    settings.unpaywallEmail = "reader@example.org";
    database.settings().saveAppSettings(settings);
    // The editors hold what a user run saves before it starts.
    awaitTask(m_model->reload().reloadState());
    drainEvents();
}

std::string RunStateTest::statusOf(const std::string& workflowID) const {
    // A missing entry and a stored empty text both come back as "", so callers cannot tell them
    // apart.
    const auto& messages = m_model->messages().state().workflowStatusMessagesByID;
    const auto found = messages.find(workflowID);
    return found == messages.end() ? "" : found->second;
}

std::string RunStateTest::errorOf(const std::string& workflowID) const {
    const auto& messages = m_model->messages().state().workflowErrorMessagesByID;
    const auto found = messages.find(workflowID);
    return found == messages.end() ? "" : found->second;
}

} // namespace vellicor::test
