#include "Views/Settings/ReportCustomizationPage.h"
#include "Views/Settings/ReportContentExampleView.h"
#include "Views/Settings/ReportCustomizationOperations.h"

#include "Platform/AppError.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTabs.h"
#include "StateSupport/AwaitTask.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

// Records what the page asks; the e-mail save ends at once or when the
// test triggers `emailGate`, and fails with `emailFailure` when set.
class RecordingReportOperations final : public ReportCustomizationOperations {
public:
    std::vector<std::int64_t> batchSizes;
    std::vector<bool> fullTextSwitches;
    std::vector<std::pair<ReportModule, bool>> abstractSwitches;
    std::vector<std::pair<ReportModule, bool>> fullTextModuleSwitches;
    std::vector<std::string> drafts;
    int adds = 0;
    std::vector<std::string> removals;
    std::vector<std::string> savedEmails;
    std::optional<std::string> emailFailure;
    std::unique_ptr<QAction> emailGate;
    int backfills = 0;
    int prefetches = 0;
    int saveRetries = 0;
    int modelPages = 0;
    int scheduleEdits = 0;

    void setBatchSize(std::int64_t batchSize) override { batchSizes.push_back(batchSize); }
    void setFullTextAnalysisEnabled(bool enabled) override { fullTextSwitches.push_back(enabled); }
    void setReportModule(ReportModule module, bool enabled) override {
        abstractSwitches.emplace_back(module, enabled);
    }
    void setFullTextReportModule(ReportModule module, bool enabled) override {
        fullTextModuleSwitches.emplace_back(module, enabled);
    }
    void setResearchTopicDraft(const std::string& draft) override { drafts.push_back(draft); }
    void addResearchTopic() override { ++adds; }
    void removeResearchTopic(const std::string& topic) override { removals.push_back(topic); }
    QCoro::Task<> savePDFContactEmail(std::string email) override {
        savedEmails.push_back(email);
        if (emailGate) {
            co_await qCoro(emailGate.get(), &QAction::triggered);
        }
        if (emailFailure) {
            throw AppError::configuration(*emailFailure);
        }
    }
    void retryMissingFullText() override { ++backfills; }
    void prefetchSelectedWorkflowBacklog() override { ++prefetches; }
    void retryWorkflowSave() override { ++saveRetries; }
    void openModelSettings() override { ++modelPages; }
    void editSchedule() override { ++scheduleEdits; }
};

// Typing as the keyboard does (the test key helper knows only ASCII keys).
void reportPageType(QWidget* field, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

ReportCustomizationSnapshot reportPageSnapshot() {
    ReportCustomizationSnapshot snapshot;
    snapshot.editor.researchTopics = {"科学实在论"};
    snapshot.editor.reportStructure = ReportStructure::defaultStructure();
    snapshot.editor.fullTextReportStructure = ReportStructure::fullTextDefault();
    snapshot.editor.batchSize = 5;
    snapshot.loaded = snapshot.editor;
    snapshot.hasAbstractProfiles = true;
    snapshot.hasFullTextProfiles = true;
    snapshot.hasRunnableAbstractModel = true;
    snapshot.abstractSelectable = reportContentTabModules(ReportContentTab::abstract);
    snapshot.fullTextSelectable = reportContentTabModules(ReportContentTab::fullText);
    snapshot.selectedWorkflowID = "wf-1";
    snapshot.workflowSelected = true;
    snapshot.scheduleLabel = "每天 14:47";
    return snapshot;
}

class ReportCustomizationPageTest : public ::testing::Test {
protected:
    ReportCustomizationPageTest() {
        m_page = std::make_unique<ReportCustomizationPage>(m_operations);
        m_page->apply(m_snapshot);
        m_page->resize(1000, 760);
        m_page->show();
        QApplication::processEvents();
    }

    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_page->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    template <class Widget = QAbstractButton>
    Widget* child(const char* name) const {
        return child<Widget>(QString::fromLatin1(name));
    }
    QCheckBox* option(const char* module) const {
        return child<QCheckBox>(QStringLiteral("module:") + module);
    }
    void edit(const std::function<void(ReportCustomizationSnapshot&)>& change) {
        change(m_snapshot);
        m_page->apply(m_snapshot);
        test::drainEvents();
    }

    RecordingReportOperations m_operations;
    ReportCustomizationSnapshot m_snapshot = reportPageSnapshot();
    std::unique_ptr<ReportCustomizationPage> m_page;
};

TEST_F(ReportCustomizationPageTest, AddsAndRemovesTopics) {
    auto* field = child<QLineEdit>("topicField");
    EXPECT_FALSE(child("addTopicButton")->isEnabled());
    reportPageType(field, QStringLiteral("伦理"));
    ASSERT_FALSE(m_operations.drafts.empty());
    EXPECT_EQ(m_operations.drafts.back(), "伦理");
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.researchTopicDraft = "伦理"; });
    EXPECT_EQ(field->text(), QStringLiteral("伦理"));
    EXPECT_TRUE(child("addTopicButton")->isEnabled());
    EXPECT_EQ(child<WorkspaceLabel>("saveStatus")->text(), QStringLiteral("研究方向尚未添加"));
    child("addTopicButton")->click();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m_operations.adds, 2);

    // The state took the topic and cleared the draft.
    edit([](ReportCustomizationSnapshot& snapshot) {
        snapshot.researchTopicDraft.clear();
        snapshot.editor.researchTopics.push_back("伦理");
    });
    EXPECT_TRUE(field->text().isEmpty());
    auto texts = m_page->findChildren<WorkspaceLabel*>(QStringLiteral("topicText"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1]->text(), QStringLiteral("伦理"));
    auto removes = m_page->findChildren<QAbstractButton*>(QStringLiteral("removeTopicButton"));
    ASSERT_EQ(removes.size(), 2);
    EXPECT_EQ(removes[1]->accessibleName(), QStringLiteral("删除研究方向：伦理"));
    removes[1]->click();
    EXPECT_EQ(m_operations.removals, std::vector<std::string>{"伦理"});

    // A removal the state answers while the button's click is still running.
    edit([](ReportCustomizationSnapshot& snapshot) {
        snapshot.editor.researchTopics = {"科学实在论"};
        snapshot.researchTopicError = "这个研究方向已经添加过了。";
    });
    EXPECT_EQ(m_page->findChildren<WorkspaceLabel*>(QStringLiteral("topicText")).size(), 1);
    EXPECT_TRUE(child<WorkspaceLabel>("topicError")->isVisible());
    EXPECT_EQ(child<WorkspaceLabel>("topicError")->text(), QStringLiteral("这个研究方向已经添加过了。"));
}

TEST_F(ReportCustomizationPageTest, ModuleSwitchesGoToTheTabsOwnReport) {
    auto* hook = option("short_hook");
    ASSERT_TRUE(hook->isChecked());
    hook->click();
    EXPECT_EQ(m_operations.abstractSwitches,
              (std::vector<std::pair<ReportModule, bool>>{{ReportModule::shortHook, false}}));
    // The fake state refused: the box shows what the structure holds.
    EXPECT_TRUE(hook->isChecked());
    EXPECT_EQ(child<WorkspaceTabs>("contentTabs")->options().size(), 1);

    // Full text on: the page moves to the full-text tab with its nine options.
    m_snapshot.unpaywallEmail = "reader@example.org";
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.editor.fullTextAnalysisEnabled = true; });
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::fullText);
    EXPECT_EQ(m_page->findChildren<QCheckBox*>().size(), 9);
    EXPECT_EQ(m_operations.prefetches, 1);
    option("key_findings")->click();
    EXPECT_EQ(m_operations.fullTextModuleSwitches.size(), 1);
    EXPECT_EQ(m_operations.abstractSwitches.size(), 1);

    // Unticking everything: count 0 and the red warning.
    edit([](ReportCustomizationSnapshot& snapshot) {
        snapshot.editor.fullTextReportStructure = ReportStructure();
    });
    EXPECT_EQ(child<WorkspaceLabel>("selectedCount")->text(), QStringLiteral("已选 0 项"));
    EXPECT_TRUE(child<WorkspaceLabel>("emptySelectionWarning")->isVisible());

    // Back to abstract reading.
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.editor.fullTextAnalysisEnabled = false; });
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::abstract);
    EXPECT_EQ(m_page->findChildren<QCheckBox*>().size(), 6);
}

TEST_F(ReportCustomizationPageTest, TheAnalysisPickerAndTheModelLinks) {
    child("segment:fullText")->click();
    EXPECT_EQ(m_operations.fullTextSwitches, std::vector<bool>{true});
    // Without a full-text model the option is off and the link replaces the caption.
    edit([](ReportCustomizationSnapshot& snapshot) {
        snapshot.hasFullTextProfiles = false;
        snapshot.hasRunnableAbstractModel = false;
        snapshot.abstractSelectable.clear();
    });
    EXPECT_FALSE(child("segment:fullText")->isEnabled());
    EXPECT_TRUE(child("fullTextModelLink")->isVisible());
    EXPECT_FALSE(child<WorkspaceLabel>("analysisCaption")->isVisible());
    child("fullTextModelLink")->click();
    EXPECT_TRUE(child<QWidget>("modelHintRow")->isVisible());
    EXPECT_EQ(child<WorkspaceLabel>("modelHint")->text(), QStringLiteral("请先配置可用的摘要分析模型。"));
    child("configureModelLink")->click();
    EXPECT_EQ(m_operations.modelPages, 2);
    for (auto* box : m_page->findChildren<QCheckBox*>()) {
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    }
    child("editScheduleButton")->click();
    EXPECT_EQ(m_operations.scheduleEdits, 1);
    EXPECT_EQ(child<WorkspaceLabel>("scheduleText")->text(), QStringLiteral("每天 14:47"));
}

TEST_F(ReportCustomizationPageTest, TheBatchStepperClampsOnlyOnAClick) {
    auto* stepper = child<WorkspaceStepper>("batchStepper");
    EXPECT_EQ(stepper->label()->text(), QStringLiteral("最多 5 篇"));
    stepper->incrementButton()->click();
    EXPECT_EQ(m_operations.batchSizes, std::vector<std::int64_t>{6});
    // A stored value out of range is shown as stored and not written back.
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.editor.batchSize = 25; });
    EXPECT_EQ(stepper->label()->text(), QStringLiteral("最多 25 篇"));
    EXPECT_EQ(m_operations.batchSizes.size(), 1);
    EXPECT_FALSE(stepper->incrementButton()->isEnabled());
    stepper->decrementButton()->click();
    EXPECT_EQ(m_operations.batchSizes.back(), 10);
    EXPECT_EQ(child<WorkspaceLabel>("saveStatus")->text(), QStringLiteral("等待保存…"));
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.currentErrorBanner = "数据库忙"; });
    EXPECT_TRUE(child("retrySaveButton")->isVisible());
    child("retrySaveButton")->click();
    EXPECT_EQ(m_operations.saveRetries, 1);
}

TEST_F(ReportCustomizationPageTest, SavesTheEmailOnlyWhenAsked) {
    auto* access = child<WorkspaceDisclosure>("fullTextAccess");
    EXPECT_FALSE(access->isExpanded());
    access->header()->click();
    auto* field = child<QLineEdit>("emailField");
    auto* save = child<WorkspaceButton>("saveEmailButton");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(child("retryFullTextButton")->isEnabled());
    QTest::keyClicks(field, QStringLiteral("not-an-address"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(m_operations.savedEmails.empty());

    m_operations.emailGate = std::make_unique<QAction>();
    m_operations.emailFailure = "请输入有效的邮箱地址，或清空后保存。";
    save->click();
    EXPECT_TRUE(m_page->savingEmail());
    EXPECT_EQ(save->text(), QStringLiteral("正在保存…"));
    EXPECT_FALSE(save->isEnabled());
    m_operations.emailGate->trigger();
    test::drainEvents();
    EXPECT_FALSE(m_page->savingEmail());
    EXPECT_EQ(child<WorkspaceLabel>("emailError")->text(),
              QStringLiteral("请输入有效的邮箱地址，或清空后保存。"));
    EXPECT_EQ(field->text(), QStringLiteral("not-an-address"));

    // Success: the error goes, the saved address drives the label and the backfill.
    m_operations.emailGate.reset();
    m_operations.emailFailure.reset();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("reader@example.org"));
    QTest::keyClick(field, Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(m_operations.savedEmails.back(), "reader@example.org");
    EXPECT_FALSE(child<WorkspaceLabel>("emailError")->isVisible());
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.unpaywallEmail = "reader@example.org"; });
    EXPECT_EQ(child<WorkspaceLabel>("accessSubtitle")->text(), QStringLiteral("已设置联系邮箱"));
    child("retryFullTextButton")->click();
    EXPECT_EQ(m_operations.backfills, 1);

    // Return in an empty field saves the empty address (the button could not).
    field->clear();
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(m_operations.savedEmails.back(), "");
}

TEST_F(ReportCustomizationPageTest, TurningFullTextOnWithoutAnEmailOpensTheAccessGroup) {
    QTest::keyClicks(child<QLineEdit>("emailField"), QStringLiteral("typed"));
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.editor.fullTextAnalysisEnabled = true; });
    EXPECT_TRUE(m_page->fullTextAccessExpanded());
    // Unsaved typing gives way to the saved (empty) address.
    EXPECT_TRUE(child<QLineEdit>("emailField")->text().isEmpty());
    EXPECT_EQ(m_operations.prefetches, 0);
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::fullText);
    // Another workflow keeps the full-text tab while full text is on.
    child("tab:abstract")->click();
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::abstract);
    edit([](ReportCustomizationSnapshot& snapshot) { snapshot.selectedWorkflowID = "wf-2"; });
    EXPECT_EQ(m_page->contentTab(), ReportContentTab::fullText);
}

TEST_F(ReportCustomizationPageTest, OpensTheSampleSheetWithTheCurrentTabsSelection) {
    edit([](ReportCustomizationSnapshot& snapshot) {
        snapshot.editor.fullTextAnalysisEnabled = true;
        snapshot.editor.fullTextReportStructure =
            ReportStructure({ReportModule::keyFindings, ReportModule::shortHook});
    });
    child("exampleButton")->click();
    test::drainEvents();
    QPointer<QDialog> sheet = m_page->exampleSheet();
    ASSERT_NE(sheet, nullptr);
    auto* example = sheet->findChild<ReportContentExampleView*>();
    ASSERT_NE(example, nullptr);
    EXPECT_EQ(example->moduleBlockCount(), 2);
    const auto labels = example->findChildren<WorkspaceLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const WorkspaceLabel* label) {
        return label->text() == QStringLiteral("全文报告 · 按当前勾选内容展示");
    }));
    example->findChild<QAbstractButton*>(QStringLiteral("doneButton"))->click();
    test::drainEvents();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(m_page->exampleSheet(), nullptr);
}

} // namespace
