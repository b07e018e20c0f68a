/*
 * Turns the topic editor's state into the texts and flags the sheet puts on screen. present builds
 * a whole new view on each call and takes the button's flag from saveEnabled, the same check the
 * sheet makes again before it sends anything. The form's lock and the button are decided apart: a
 * set savedTopicID locks the form, yet saving stays possible, so the check can be started again.
 */
#include "Views/Sources/TrackingTopicEditorPresenter.h"

#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"

namespace vellicor::TrackingTopicEditorPresenter {

namespace {

// Trimmed of white space and line breaks, counted in characters (not UTF-16 units).
qsizetype characterCount(const QString& text) {
    // UCS-4 holds one entry per code point, so a character outside the basic plane counts as 1
    // although QString stores it as two units.
    return static_cast<qsizetype>(text.trimmed().toUcs4().size());
}

} // namespace

bool saveEnabled(const TrackingTopicEditorState& state) {
    return !state.loading && !state.editorError && !state.isPerformingAction &&
           characterCount(state.name) > 0 && characterCount(state.question) >= 8;
}

TrackingTopicEditorView present(const TrackingTopicEditorState& state) {
    TrackingTopicEditorView view;
    view.title = state.editing ? QStringLiteral("编辑研究问题") : QStringLiteral("设置研究问题");
    view.subtitle = QStringLiteral("文献将自动加入“") +
                    state.workflowName.value_or(QStringLiteral("当前工作流")) +
                    QStringLiteral("”，沿用其报告与推送设置。");
    view.formEnabled = !state.loading && !state.isPerformingAction && !state.savedTopicID;
    view.intervalOptions = {{QStringLiteral("720"), QStringLiteral("每月（30 天）"), true},
                            {QStringLiteral("0"), QStringLiteral("手动"), true}};
    // A stored interval outside the two fixed choices gets an option of its own, or the selection
    // below would match none: 168 hours adds "每 7 天". The division drops any remainder, so 36
    // reads as 1 day.
    if (state.interval != 0 && state.interval != 720) {
        view.intervalOptions.append(
            {QString::number(state.interval), QStringLiteral("每 %1 天").arg(state.interval / 24), true});
    }
    view.intervalSelection = QString::number(state.interval);
    // The editor's own load failure hides the store's error.
    if (state.editorError) {
        view.errorText = UserFacingMessage::error(*state.editorError);
    } else if (state.storeError) {
        view.errorText = UserFacingMessage::error(viewText(*state.storeError));
    }
    view.showsLoading = state.loading;
    view.hint = state.editing ? QStringLiteral("下次检查使用新设置，已有文献与报告保留。")
                              : QStringLiteral("保存后开始首次检查，使用订阅云端额度。");
    if (state.isPerformingAction) {
        view.saveTitle = QStringLiteral("正在保存…");
    } else if (state.editing) {
        view.saveTitle = QStringLiteral("保存修改");
    } else if (state.savedTopicID) {
        view.saveTitle = QStringLiteral("重新启动检查");
    } else {
        view.saveTitle = QStringLiteral("保存并开始");
    }
    view.saveEnabled = saveEnabled(state);
    return view;
}

} // namespace vellicor::TrackingTopicEditorPresenter
