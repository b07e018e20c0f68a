// The run engine's delivery seen from outside: what each output received
// and how the engine records the outcomes it is given.
#include "DigestTestSupport.h"

#include "Domain/DeliveryRetrySummary.h"
#include "Domain/DigestSummary.h"
#include "Storage/RunRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using Received = test::FakeReportDelivery::Received;

// Swaps the real delivery for a fake that records what it is handed and returns prepared outcomes.
// What the tests then see in the rows and states is the engine's own bookkeeping.
class DigestDeliveryTest : public test::DigestRunTest {
protected:
    // Built on first use and then kept, so the digest and the retry run on the same engine. The
    // fixture keeps its share of the fake in order to change answers and read the calls between
    // runs.
    AppPipeline& injectedEngine() {
        if (!m_engine) {
            auto services = digestServices();
            services.delivery = m_delivery;
            m_engine = std::make_unique<AppPipeline>(std::move(services));
        }
        return *m_engine;
    }

    std::shared_ptr<test::FakeReportDelivery> m_delivery = std::make_shared<test::FakeReportDelivery>();
    std::unique_ptr<AppPipeline> m_engine;
};

TEST_F(DigestDeliveryTest, EachEnabledOutputReceivesTheReportAndItsOutcomeIsRecorded) {
    const auto pdf = folderOutput(OutputKind::pdf, pdfFolder());
    const auto notion = notionOutput();
    configure({modelProfile("a1")}, {pdf, notion, printerOutput(false)});
    addPapers(2);
    // The outcome names PDF although it answers the Notion call. The engine must file it under the
    // output it called, which the expected row "notion failed" confirms.
    m_delivery->answer(OutputKind::notion,
                       {OutputKind::pdf, DeliveryStatus::failed, "Notion 暂不可用", std::nullopt});

    const DigestSummary summary = injectedEngine().generateDailyReport(workflowID());

    // Guards the dereferences of reportID below.
    ASSERT_TRUE(summary.reportID);
    const std::string title = *text("SELECT title FROM reports;");
    // One output after another in their stored order; the switched-off printer gets nothing.
    EXPECT_EQ(m_delivery->received(),
              (std::vector<Received>{{*summary.reportID, title, OutputKind::notion, notion.configJSON, 2},
                                     {*summary.reportID, title, OutputKind::pdf, pdf.configJSON, 2}}));
    EXPECT_EQ(summary.deliveredOutputs, 1);
    EXPECT_EQ(summary.failedOutputs, 1);
    EXPECT_EQ(deliveryRows(),
              (std::vector<std::string>{"notion failed Notion 暂不可用", "pdf succeeded <null>"}));
    // One failed output is enough to hold the papers back, although the PDF succeeded.
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivery_failed", "W2 delivery_failed"}));
    // The fake writes no files, so the PDF's success rests on the returned outcome alone.
    EXPECT_TRUE(filesIn(pdfFolder()).empty());

    // The retry run hands the report only to the output that failed.
    m_delivery->answer(OutputKind::notion,
                       {OutputKind::notion, DeliveryStatus::succeeded, "页面", std::nullopt});
    const DeliveryRetrySummary retried = injectedEngine().retryFailedDeliveries(workflowID(), std::nullopt);
    EXPECT_EQ(retried, (DeliveryRetrySummary{1, 1, 1, 1, 0}));
    // Two calls from the digest and one from the retry; the PDF was not handed out again.
    ASSERT_EQ(m_delivery->received().size(), 3u);
    EXPECT_EQ(m_delivery->received().back().kind, OutputKind::notion);
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivered"}));
}

} // namespace
} // namespace vellicor
