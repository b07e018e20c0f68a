/*
 * Drives the Zotero save of a paper from the paper browser, with the loopback server playing the
 * desktop connector. A test lists a paper, awaits the save on the main thread and then compares
 * the places that must agree: the stored save record, the browser state and the status or error
 * banner. The flag m_refuse switches the connector between success and a 500 answer. The banner
 * test sends no request and checks only the text built from a save result.
 */
#include "State/ZoteroPaperSave.h"

#include "BrowseStateTestSupport.h"

#include "Domain/ZoteroSaveRecord.h"
#include "State/AppModel.h"
#include "State/PaperBrowser.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/ZoteroRepository.h"
#include "Zotero/ZoteroSaveResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

namespace vellicor {
namespace {

using test::awaitTask;

// The selected collection has the id 7 and appears among the targets as "C7", the id a saved
// record is expected to hold. Its library and collection names give the "我的文库 / Reading" of the
// banner.
const std::string selectedCollection =
    R"({"libraryID":1,"libraryName":"我的文库","libraryEditable":true,"editable":true,"id":7,"name":"Reading",)"
    R"("targets":[{"id":"L1","name":"我的文库","filesEditable":true,"level":0},)"
    R"({"id":"C7","name":"Reading","filesEditable":true,"level":1}]})";

// The desktop connector below the loopback server's "/zotero-connector/".
class ZoteroPaperSaveTest : public test::BrowseStateTest {
protected:
    void SetUp() override {
        BrowseStateTest::SetUp();
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            // Checked before the path, so a refusing connector fails the lookup of the selected
            // collection too. No target is known then, and the failed record keeps an empty target
            // id.
            if (m_refuse) {
                response.status = 500;
                response.set_content("broken", "text/plain");
            } else if (request.path.ends_with("getSelectedCollection")) {
                response.set_content(selectedCollection, "application/json");
            } else {
                // Every other connector endpoint, saveItems among them, succeeds with an empty
                // body.
                response.status = 201;
            }
        };
        m_server.server().Post(R"(/zotero-connector/connector/.*)", answer);
    }

    // The paper, listed in the paper browser.
    std::int64_t listedPaper(const std::string& title) {
        // The reload matters: a paper that is only in the database is not found by the save, as
        // the test with the unlisted paper shows.
        const auto paper = addPaper(title);
        awaitTask(m_model->paperBrowser().reloadPaperBrowser());
        return paper;
    }

    // Counts by a part of the path. "saveItems" counts that endpoint alone, while "connector/" is
    // already in the prefix and so counts every request to the connector.
    long connectorRequests(const std::string& endpoint) const {
        const auto requests = m_server.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const test::RecordedRequest& request) {
            return request.path.starts_with("/zotero-connector/") &&
                   request.path.find(endpoint) != std::string::npos;
        });
    }

    const PipelineStoreState& browser() { return m_model->pipelineStore().state(); }
    std::optional<std::string> status() const { return m_model->messages().currentStatusMessage(); }
    std::optional<std::string> error() const { return m_model->messages().currentErrorMessage(); }

    // Atomic because the test sets it on the main thread while the server's handler reads it on
    // another.
    std::atomic<bool> m_refuse = false;
};

TEST_F(ZoteroPaperSaveTest, ASavedPaperIsRecordedShownAndNotSavedTwice) {
    const auto paper = listedPaper("Urban heat");
    // With the paper selected, the record of the detail panel must follow the save as well as the
    // one in the list.
    m_model->pipelineStore().update([&](PipelineStoreState& fields) { fields.selectedPaperID = paper; });
    // The save is held until the second request has come; left free it may
    // end before.
    WorkerGate gate(*m_model);
    // A QCoro task starts running at the call, so the paper is marked as saving before the call
    // returns and before any event loop runs.
    auto saving = m_model->zoteroPaperSave().savePaperToZotero(paper);
    EXPECT_TRUE(browser().zoteroSavingPaperIDs.contains(paper));
    // A second request during the save is ignored.
    auto second = m_model->zoteroPaperSave().savePaperToZotero(paper);
    // Ready while the gate is still closed: the second call returned without queuing work to wait
    // for.
    EXPECT_TRUE(second.isReady());
    // Must come before the awaits, since the first save cannot finish while the only worker is
    // held.
    gate.open();
    awaitTask(std::move(second));
    awaitTask(std::move(saving));
    EXPECT_FALSE(browser().zoteroSavingPaperIDs.contains(paper));
    EXPECT_EQ(status(), "已收藏到 Zotero：Urban heat · 我的文库 / Reading");
    const auto stored = database().zotero().zoteroSaveRecord(workflowID(), paper);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, ZoteroSaveStatus::success);
    EXPECT_EQ(stored->targetTreeViewID, "C7");
    EXPECT_TRUE(stored->savedAt);
    EXPECT_TRUE(stored->lastSessionID);
    EXPECT_EQ(browser().zoteroSaveRecordsByPaperID.at(paper), *stored);
    EXPECT_EQ(browser().selectedPaperZoteroSaveRecord, stored);
    // Two calls were made but one request was sent.
    EXPECT_EQ(connectorRequests("saveItems"), 1);

    // A call after a successful save ends with a notice in place of the saved banner.
    awaitTask(m_model->zoteroPaperSave().savePaperToZotero(paper));
    EXPECT_EQ(status(), "这篇文献已经收藏到 Zotero。");
}

TEST_F(ZoteroPaperSaveTest, AConnectorFailureIsRecordedAsFailedAndShown) {
    const auto paper = listedPaper("Urban heat");
    const auto other = listedPaper("Cold roofs");
    // Selects the other paper, so that the failure must reach the list without touching the detail
    // panel.
    m_model->pipelineStore().update([&](PipelineStoreState& fields) { fields.selectedPaperID = other; });
    m_refuse = true;
    awaitTask(m_model->zoteroPaperSave().savePaperToZotero(paper));
    const auto stored = database().zotero().zoteroSaveRecord(workflowID(), paper);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, ZoteroSaveStatus::failed);
    EXPECT_TRUE(stored->targetTreeViewID.empty());
    EXPECT_FALSE(stored->savedAt);
    EXPECT_FALSE(stored->lastSessionID);
    // The record keeps the same text as the error banner, and that text names the HTTP status.
    EXPECT_EQ(stored->lastError, error());
    EXPECT_NE(error().value_or("").find("500"), std::string::npos);
    EXPECT_EQ(browser().zoteroSaveRecordsByPaperID.at(paper), *stored);
    // Another paper is in the detail panel: only the list's record changed.
    EXPECT_NE(browser().selectedPaperZoteroSaveRecord, stored);
    EXPECT_TRUE(browser().zoteroSavingPaperIDs.empty());

    // A failed save does not stop the next attempt.
    m_refuse = false;
    awaitTask(m_model->zoteroPaperSave().savePaperToZotero(paper));
    // The record of the same paper, failed a moment ago, now reads success.
    EXPECT_EQ(database().zotero().zoteroSaveRecord(workflowID(), paper)->status, ZoteroSaveStatus::success);
}

TEST_F(ZoteroPaperSaveTest, APaperThatIsNotListedOrNoSelectedWorkflowSavesNothing) {
    const auto unlisted = addPaper("Not listed");
    awaitTask(m_model->zoteroPaperSave().savePaperToZotero(unlisted));
    EXPECT_EQ(error(), "找不到要收藏的文献。");

    const auto paper = listedPaper("Urban heat");
    // Clears the error of the first half, so that the check for no error below speaks of the
    // second attempt alone.
    m_model->messages().setErrorBannerMessage(std::nullopt);
    m_model->workflowStore().update([](WorkflowStoreState& fields) { fields.selectedWorkflowID.reset(); });
    awaitTask(m_model->zoteroPaperSave().savePaperToZotero(paper));
    EXPECT_FALSE(status());
    EXPECT_FALSE(error());
    EXPECT_FALSE(database().zotero().zoteroSaveRecord(workflowID(), paper));
    // Covers both attempts: not even the selected collection was asked for.
    EXPECT_EQ(connectorRequests("connector/"), 0);
}

TEST_F(ZoteroPaperSaveTest, TheBannerNamesWhatWasAttached) {
    struct Row {
        ZoteroAttachmentSaveOutcome outcome;
        bool note;
        const char* banner;
    };
    // What was attached is named first. An unavailable PDF is passed over in silence, while a
    // skipped one adds its reason in brackets, after "；" when a note was attached.
    const std::array rows{
        Row{ZoteroAttachmentSaveOutcome::attached(), true,
            "已收藏到 Zotero：T · 库 · 已附带 PDF 和分析 Note"},
        Row{ZoteroAttachmentSaveOutcome::attached(), false, "已收藏到 Zotero：T · 库 · 已附带 PDF"},
        Row{ZoteroAttachmentSaveOutcome::unavailable(), true, "已收藏到 Zotero：T · 库 · 已附带分析 Note"},
        Row{ZoteroAttachmentSaveOutcome::unavailable(), false, "已收藏到 Zotero：T · 库"},
        Row{ZoteroAttachmentSaveOutcome::skipped("未找到当前文献关联的本地缓存 PDF。"), true,
            "已收藏到 Zotero：T · 库 · 已附带分析 Note；PDF 未附加（未找到当前文献关联的本地缓存 PDF。）"},
        Row{ZoteroAttachmentSaveOutcome::skipped("x"), false, "已收藏到 Zotero：T · 库 · PDF 未附加（x）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.banner);
        ZoteroSaveResult result;
        // The target's last two names are equal, and the expected banners show the name once, not
        // as a pair like "我的文库 / Reading".
        result.target = {"L1", "库", "库"};
        result.attachmentOutcome = row.outcome;
        result.includedReportNote = row.note;
        EXPECT_EQ(ZoteroPaperSave::savedMessage("T", result), row.banner);
    }
}

} // namespace
} // namespace vellicor
