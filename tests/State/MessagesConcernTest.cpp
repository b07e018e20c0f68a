/*
 * Pins where banner messages are stored and which ones are shown. The tests set a selection in a
 * WorkflowStore, then write through a MessagesConcern built on that store, which looks at the
 * selection at the time of the call. A message lands in a per-workflow map or in one global slot,
 * with statuses and errors kept apart, and reading follows the same selection. Work that outlives
 * a change of selection takes an owner first and passes it back with its outcome.
 */
#include "State/MessagesConcern.h"

#include "State/WorkflowStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellicor {
namespace {

using Messages = std::map<std::string, std::string>;

class MessagesConcernTest : public ::testing::Test {
protected:
    void select(std::optional<std::string> workflowID) {
        m_workflows.update([&](WorkflowStoreState& state) { state.selectedWorkflowID = workflowID; });
    }

    WorkflowStore m_workflows;
    // Built on m_workflows, so it must be declared after it: members are initialised in
    // declaration order.
    MessagesConcern m_messages{m_workflows};
};

TEST_F(MessagesConcernTest, AMessageGoesToTheGivenWorkflowElseTheSelectedOneElseTheGlobalPair) {
    const struct {
        const char* name;
        std::optional<std::string> selected;
        std::optional<std::string> message;
        std::optional<std::string> workflowID;
        Messages byWorkflow;
        std::optional<std::string> global;
    } cases[] = {
        {"selected workflow, spaces trimmed",
         "A",
         "  Notion 连接成功。 \n",
         std::nullopt,
         {{"A", "Notion 连接成功。"}},
         std::nullopt},
        {"no selection: the global message",
         std::nullopt,
         "Notion 连接成功。",
         std::nullopt,
         {},
         "Notion 连接成功。"},
        {"a given workflow wins over the selection", "A", "完成", " B ", {{"B", "完成"}}, std::nullopt},
        {"a given workflow without a selection", std::nullopt, "完成", "B", {{"B", "完成"}}, std::nullopt},
        {"an id of spaces falls back to the selection", "A", "完成", "   ", {{"A", "完成"}}, std::nullopt},
        {"an id of spaces without a selection", std::nullopt, "完成", "  ", {}, "完成"},
        {"a selection of spaces counts as none", " ", "完成", std::nullopt, {}, "完成"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store and concern per row, so that an empty map in the expectation means this
        // row wrote nothing there.
        WorkflowStore workflows;
        workflows.update([&](WorkflowStoreState& state) { state.selectedWorkflowID = c.selected; });
        MessagesConcern messages(workflows);

        // The id is trimmed before it is used: " B " stores under "B", and "   " counts as not
        // given, so the selected "A" gets the message.
        messages.setStatusBannerMessage(c.message, c.workflowID);

        EXPECT_EQ(messages.state().workflowStatusMessagesByID, c.byWorkflow);
        EXPECT_EQ(messages.state().globalStatusMessage, c.global);
        EXPECT_TRUE(messages.state().workflowErrorMessagesByID.empty())
            << "a status never touches the errors";
        EXPECT_EQ(messages.state().globalErrorMessage, std::nullopt);
    }
}

TEST_F(MessagesConcernTest, ABlankMessageClearsOnlyItsOwnSlot) {
    select("A");
    // Without an id the message goes to the selected workflow, here A; B's message is placed by id
    // while A stays selected.
    m_messages.setStatusBannerMessage("A 的状态");
    m_messages.setErrorBannerMessage("A 的错误");
    m_messages.setStatusBannerMessage("B 的状态", "B");
    select(std::nullopt);
    m_messages.setStatusBannerMessage("全局状态");
    m_messages.setErrorBannerMessage("全局错误");

    m_messages.setStatusBannerMessage(" \n ", "A");
    // Nothing is selected now, so this clears the global error and leaves A's error in place.
    m_messages.setErrorBannerMessage(std::nullopt);

    EXPECT_EQ(m_messages.state().workflowStatusMessagesByID, (Messages{{"B", "B 的状态"}}));
    EXPECT_EQ(m_messages.state().workflowErrorMessagesByID, (Messages{{"A", "A 的错误"}}));
    EXPECT_EQ(m_messages.state().globalStatusMessage, "全局状态");
    EXPECT_EQ(m_messages.state().globalErrorMessage, std::nullopt);
}

TEST_F(MessagesConcernTest, TheSelectedWorkflowsMessagesAreShownAndNeverTheGlobalOnes) {
    select(std::nullopt);
    m_messages.setStatusBannerMessage("全局");
    m_messages.setErrorBannerMessage("全局错误");
    m_messages.setStatusBannerMessage("A 完成", "A");
    m_messages.setStatusBannerMessage("B 完成", "B");
    m_messages.setErrorBannerMessage("B 失败", "B");

    // The steps revisit A after B and end on C, which has no messages: an empty slot shows nothing
    // rather than the global text.
    const struct {
        std::optional<std::string> selected;
        std::optional<std::string> status;
        std::optional<std::string> error;
    } steps[] = {
        {std::nullopt, "全局", "全局错误"}, {"A", "A 完成", std::nullopt},     {"B", "B 完成", "B 失败"},
        {"A", "A 完成", std::nullopt},      {"C", std::nullopt, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.selected.value_or("(none)"));
        select(step.selected);
        EXPECT_EQ(m_messages.currentStatusMessage(), step.status);
        EXPECT_EQ(m_messages.currentErrorMessage(), step.error);
    }
}

TEST_F(MessagesConcernTest, AnOutcomeLandsOnTheWorkflowItWasStartedForAfterTheSelectionMoved) {
    select("A");
    // Taken while A is selected and held by value, so moving the selection to B doesn't change it.
    const auto owner = m_messages.owner();
    select("B");

    m_messages.setStatusBannerMessage("抓取完成", owner);
    m_messages.setErrorBannerMessage(std::nullopt, owner);

    EXPECT_EQ(m_messages.currentStatusMessage(), std::nullopt) << "B shows nothing of A's work";
    select("A");
    EXPECT_EQ(m_messages.currentStatusMessage(), "抓取完成");
    EXPECT_EQ(owner, (BannerOwner{"A"}));
    EXPECT_EQ(m_messages.owner(" C "), (BannerOwner{"C"}));
    select(std::nullopt);
    // With neither a selection nor an id, the owner equals a default-built one.
    EXPECT_EQ(m_messages.owner(), BannerOwner{});
}

TEST_F(MessagesConcernTest, PruningKeepsExactlyTheMessagesOfExistingWorkflows) {
    for (const char* id : {"A", "B", "C"}) {
        m_messages.setStatusBannerMessage(std::string("状态 ") + id, id);
        m_messages.setErrorBannerMessage(std::string("错误 ") + id, id);
    }
    select(std::nullopt);
    m_messages.setStatusBannerMessage("全局");

    // D has no messages and must not gain an entry; A and C lose both status and error, and the
    // global status is outside the pruning.
    m_messages.pruneBannerMessages({"B", "D"});

    EXPECT_EQ(m_messages.state().workflowStatusMessagesByID, (Messages{{"B", "状态 B"}}));
    EXPECT_EQ(m_messages.state().workflowErrorMessagesByID, (Messages{{"B", "错误 B"}}));
    EXPECT_EQ(m_messages.state().globalStatusMessage, "全局");
}

} // namespace
} // namespace vellicor
