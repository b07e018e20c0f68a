/*
 * Builds the sheet's two cards once and then only refreshes them. The constructor creates the
 * controls and stores pointers to those that change, so `apply` can run at any time afterwards and
 * finds each of them set. Data comes in through `apply` as finished texts and flags; user input
 * goes out through `m_actions`, and no handler stores a result in the sheet. The switch and the
 * key field need care, because the user changes them directly while the state remains the
 * authority on their value.
 */
#include "Views/Papers/PapersZoteroSheet.h"

#include "Shell/InlineStatusMessageBox.h"
#include "Shell/LetRun.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTheme.h"
#include "State/StoredCredentials.h"
#include "State/ZoteroConcern.h"
#include "State/ZoteroLibraryChoice.h"
#include "Views/Outputs/ZoteroIcon.h"

#include <utility>

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

WorkspaceRoundedBox* zoteroSheetCard(QWidget* parent) {
    auto* card = new WorkspaceRoundedBox(parent);
    card->setCornerRadius(14);
    card->setFill(WorkspaceTheme::surface());
    card->setStroke(WorkspaceTheme::primary().withOpacity(0.08));
    return card;
}

} // namespace

// Widgets made here without a parent get one when their layout is attached to a widget, so the
// sheet ends up owning them all. The texts, colours and enabled flags set while building are
// placeholders until the first `apply`.
PapersZoteroSheet::PapersZoteroSheet(Actions actions, QWidget* parent)
    : WorkspaceSheet(QStringLiteral("Zotero 连接与同步"), parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("zoteroSheet"));
    // Shortened to fit a smaller screen: the cards scroll, "完成" stays.
    setMinimumWidth(sheetWidth);
    resize(sheetWidth, sheetHeight);
    // Auto-fill paints with the palette's Window colour, so the background is set through that
    // role.
    setAutoFillBackground(true);
    auto palette = this->palette();
    palette.setColor(QPalette::Window, WorkspaceTheme::background().resolved(palette));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->addWidget(new WorkspacePageHeader(windowTitle()));
    header->addStretch();
    auto* done = new WorkspaceButton(QStringLiteral("完成"));
    done->setObjectName(QStringLiteral("zoteroSheetDone"));
    // The button takes the same path as Escape, which a dialog also handles by `reject`, so
    // closing has one outcome however it is done.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    layout->addLayout(header);

    auto* scroll = new QScrollArea;
    // The cards' container follows the viewport's size, so wrapped labels reflow to the visible
    // width; the stretch at the end of its layout takes up spare height and keeps the cards at the
    // top.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget;
    cards->setAutoFillBackground(false);
    auto* cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(20);
    cardsLayout->addWidget(buildInfoCard());
    cardsLayout->addWidget(buildSyncCard());
    cardsLayout->addStretch();
    scroll->setWidget(cards);
    scroll->viewport()->setAutoFillBackground(false);
    // Only the scroll area has a stretch factor, so it absorbs changes in the sheet's height and
    // the header row keeps its own.
    layout->addWidget(scroll, 1);
}

QWidget* PapersZoteroSheet::buildInfoCard() {
    auto* card = zoteroSheetCard(this);
    card->setObjectName(QStringLiteral("zoteroInfoCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    m_infoIcon = new ZoteroActionIcon(ZoteroActionState::ready, 34);
    m_infoIcon->setObjectName(QStringLiteral("zoteroInfoIcon"));
    row->addWidget(m_infoIcon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(new WorkspaceLabel(QStringLiteral("Zotero 快速收藏"), WorkspaceTextStyle::headline));
    m_status = new InlineStatusMessageBox;
    m_status->setObjectName(QStringLiteral("zoteroInlineStatus"));
    texts->addWidget(m_status);
    m_hint = new WorkspaceLabel(
        QStringLiteral("点击文献条目右侧的 Zotero 图标，会把元数据保存到 Zotero 当前选中的文件夹或资料库；"
                       "若已缓存 Unpaywall PDF 或已有关联分析报告，也会一并附加进去。若要切换保存位置，"
                       "请先在 Zotero 中点开目标文件夹。"),
        WorkspaceTextStyle::subheadline);
    m_hint->setObjectName(QStringLiteral("zoteroHint"));
    m_hint->setInk(WorkspaceTheme::secondary());
    m_hint->setWordWrap(true);
    texts->addWidget(m_hint);
    // The labels and the status box had no parent while `texts` stood alone; adding it to the
    // card's row gives them the card as parent.
    row->addLayout(texts, 1);
    return card;
}

QWidget* PapersZoteroSheet::buildSyncCard() {
    auto* card = zoteroSheetCard(this);
    card->setObjectName(QStringLiteral("zoteroSyncCard"));
    // The column is installed on the card before the helpers run, so whatever they add belongs to
    // the card at once. The order of the three calls is the order of the rows from top to bottom.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    buildSyncSwitchRow(column);

    buildSyncTargetRows(column);

    buildSyncKeyRows(column);
    return card;
}

void PapersZoteroSheet::buildSyncSwitchRow(QVBoxLayout* column) {
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(10);
    m_syncSwitch = new QCheckBox;
    m_syncSwitch->setObjectName(QStringLiteral("zoteroSyncSwitch"));
    m_syncSwitch->setAccessibleName(QStringLiteral("启用 Zotero 工作流自动同步"));
    // The switch shows the state's value; a press only asks for the change.
    connect(m_syncSwitch, &QCheckBox::clicked, this, [this](bool checked) {
        // Qt has already flipped the box when `clicked` arrives, so it is put back before the
        // request goes out. Pressing a switch that is off gives `checked` true: the box returns to
        // off, the request asks for true, and the box turns on only when `apply` brings
        // `syncEnabled` true. If the change does not happen, the box already shows the right
        // value.
        const QSignalBlocker blocker(m_syncSwitch);
        m_syncSwitch->setChecked(!checked);
        letRun(m_actions.library.setZoteroLibrarySyncEnabled(checked));
    });
    switchRow->addWidget(m_syncSwitch);
    switchRow->addWidget(
        new WorkspaceLabel(QStringLiteral("启用 Zotero 工作流自动同步"), WorkspaceTextStyle::headline));
    // Spinner and text share one container, so `apply` shows or hides both with a single call.
    m_syncingMark = new QWidget;
    m_syncingMark->setObjectName(QStringLiteral("zoteroSyncingMark"));
    auto* syncing = new QHBoxLayout(m_syncingMark);
    syncing->setContentsMargins(0, 0, 0, 0);
    syncing->setSpacing(6);
    m_syncingSpinner = new WorkspaceSpinner(WorkspaceControlSize::small);
    syncing->addWidget(m_syncingSpinner);
    auto* syncingText = new WorkspaceLabel(QStringLiteral("同步中"),
                                           WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                                           WorkspaceTheme::secondary());
    syncing->addWidget(syncingText);
    switchRow->addWidget(m_syncingMark);
    switchRow->addStretch();
    column->addLayout(switchRow);
}

void PapersZoteroSheet::buildSyncTargetRows(QVBoxLayout* column) {
    auto* targetRow = new QHBoxLayout;
    auto* targetTitle = new WorkspaceLabel(QStringLiteral("同步位置"), WorkspaceTextStyle::caption);
    targetTitle->setInk(WorkspaceTheme::secondary());
    // Top alignment keeps the title level with the first line when a long target wraps.
    targetRow->addWidget(targetTitle, 0, Qt::AlignTop);
    targetRow->addStretch();
    m_target = new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                                  WorkspaceTheme::primary());
    m_target->setObjectName(QStringLiteral("zoteroSyncTarget"));
    m_target->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_target->setWordWrap(true);
    targetRow->addWidget(m_target, 0, Qt::AlignTop);
    column->addLayout(targetRow);

    m_metadataOnly = new WorkspaceLabel(QStringLiteral("这个文库当前只支持同步元数据，不支持上传 PDF 附件。"),
                                        WorkspaceTextStyle::caption);
    m_metadataOnly->setObjectName(QStringLiteral("zoteroMetadataOnly"));
    m_metadataOnly->setInk(WorkspaceTheme::orange());
    column->addWidget(m_metadataOnly);

    auto* buttons = new QHBoxLayout;
    m_picker = new WorkspaceButton(QStringLiteral("同步到文献库"));
    m_picker->setObjectName(QStringLiteral("zoteroPicker"));
    // The callback is called without a check for an empty function, so whoever builds `Actions`
    // must set it.
    connect(m_picker, &QPushButton::clicked, this, [this] { m_actions.presentLibraryPicker(); });
    buttons->addWidget(m_picker);
    buttons->addStretch();
    m_syncNow = new WorkspaceButton(QStringLiteral("立即同步现有文献"));
    m_syncNow->setObjectName(QStringLiteral("zoteroSyncNow"));
    connect(m_syncNow, &QPushButton::clicked, this,
            [this] { letRun(m_actions.library.runZoteroLibrarySyncNow()); });
    buttons->addWidget(m_syncNow);
    column->addLayout(buttons);
}

void PapersZoteroSheet::buildSyncKeyRows(QVBoxLayout* column) {
    auto* keyRow = new QWidget;
    keyRow->setAccessibleName(QStringLiteral("Zotero API Key"));
    auto* keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(10);
    m_keyField = new QLineEdit;
    m_keyField->setObjectName(QStringLiteral("zoteroKeyField"));
    m_keyField->setPlaceholderText(QStringLiteral("输入新 API Key"));
    // Only the display is masked; `text()` still returns the typed characters, which the
    // comparison in `apply` relies on.
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setAccessibleName(QStringLiteral("Zotero API Key"));
    // `textEdited` fires for the user's edits but not for `setText`, so a draft written by `apply`
    // is not sent back to the state. The text is converted first and captured by value, so the
    // update does not depend on the signal's argument.
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.zotero.update(
            [draft = stateText(text)](ZoteroState& state) { state.zoteroAPIKeyDraft = draft; });
    });
    keyLayout->addWidget(m_keyField, 1);
    m_keyStatus =
        new WorkspaceBadge(QStringLiteral("未配置"), WorkspaceTheme::gray(), WorkspaceBadgeStyle::status);
    m_keyStatus->setObjectName(QStringLiteral("zoteroKeyStatus"));
    keyLayout->addWidget(m_keyStatus);
    column->addWidget(keyRow);

    auto* keyButtons = new QHBoxLayout;
    m_saveKey = new WorkspaceButton(QStringLiteral("存入 API Key"));
    m_saveKey->setObjectName(QStringLiteral("zoteroSaveKey"));
    // The field's text is not passed along: each edit has already put it in the draft.
    connect(m_saveKey, &QPushButton::clicked, this,
            [this] { letRun(m_actions.credentials.updateZoteroCredential()); });
    keyButtons->addWidget(m_saveKey);
    m_clearKey = new WorkspaceButton(QStringLiteral("清除 API Key"));
    m_clearKey->setObjectName(QStringLiteral("zoteroClearKey"));
    connect(m_clearKey, &QPushButton::clicked, this,
            [this] { letRun(m_actions.credentials.clearZoteroCredential()); });
    keyButtons->addWidget(m_clearKey);
    keyButtons->addStretch();
    column->addLayout(keyButtons);
}

// Copies the presenter's values into the controls and decides almost nothing itself. The click
// handlers do not check whether an action is allowed, so the enabled flags set here are what holds
// a press back.
void PapersZoteroSheet::apply(const PapersZoteroInfoView& info, const PapersZoteroSyncView& sync,
                              const QString& keyDraft) {
    m_infoIcon->setState(info.icon);
    m_status->setMessage(info.status);
    // The hint and a status message take turns: the hint returns once there is no status.
    m_hint->setVisible(!info.status.has_value());

    {
        // The blocker keeps this refresh from sending out the box's change signals, and its scope
        // ends before the other controls are updated.
        const QSignalBlocker blocker(m_syncSwitch);
        m_syncSwitch->setChecked(sync.syncEnabled);
    }
    m_syncingMark->setVisible(sync.isSyncing);
    m_target->setText(sync.targetText);
    m_metadataOnly->setVisible(sync.showsMetadataOnlyNote);
    m_picker->setText(sync.pickerButtonTitle);
    m_picker->setEnabled(sync.pickerEnabled);
    m_syncNow->setText(sync.syncButtonTitle);
    m_syncNow->setEnabled(sync.syncNowEnabled);
    // `setText` moves the cursor to the end, so it runs only on a real difference. Inserting a
    // letter mid-key updates the draft first; when that same text comes back here, the field is
    // left alone and the cursor stays put. A draft changed elsewhere, for instance emptied, does
    // differ and replaces the text.
    if (m_keyField->text() != keyDraft) {
        m_keyField->setText(keyDraft);
    }
    m_keyField->setEnabled(!sync.keyFieldLocked);
    // The first call finds no effect and creates one, which the field then owns; later calls find
    // it again and change only its opacity, 0.48 when locked and 1.0 otherwise.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(m_keyField->graphicsEffect());
    if (!dim) {
        dim = new QGraphicsOpacityEffect(m_keyField);
        m_keyField->setGraphicsEffect(dim);
    }
    dim->setOpacity(sync.keyFieldLocked ? 0.48 : 1.0);
    m_keyStatus->setText(sync.credentialStatusText);
    m_keyStatus->setColor(sync.isCredentialConfigured ? WorkspaceTheme::green() : WorkspaceTheme::gray());
    m_saveKey->setEnabled(sync.saveKeyEnabled);
    m_clearKey->setEnabled(sync.clearKeyEnabled);
}

} // namespace vellicor
