/*
 * Shows the Notion targets as clickable rows under a search field, and passes the user's typing,
 * searches and choice to the state. Data comes in through apply, which compares the new view with
 * the last one and refreshes the field, the button, the visible page and, if they changed, the
 * rows. User input leaves through the two references in Actions and is not stored in the sheet.
 * The constructor has to build the header, search row and content before its own first apply,
 * since apply uses those widgets unchecked.
 */
#include "Views/Outputs/NotionTargetPickerSheet.h"

#include "Shell/FieldText.h"
#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"
#include "State/NotionTarget.h"
#include "State/OutputsConcern.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Mouse events pass through the label, so a click on the text reaches the button underneath;
// otherwise the label would be the one to receive it.
WorkspaceLabel* pickerLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                            QWidget* parent) {
    auto* label = new WorkspaceLabel(text, font, ink, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Child widgets draw the symbol and the texts, while the button itself supplies the click and the
// background. The target's id goes into the object name, so a row can be found by it, for example
// notionTarget:abc for the id abc.
NotionTargetEntry::NotionTargetEntry(const NotionTargetRow& row, QWidget* parent)
    : QAbstractButton(parent)
    , m_row(row) {
    setObjectName(QStringLiteral("notionTarget:") + viewText(row.target.id));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(row.title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);
    auto* symbol = new WorkspaceSymbol(QStringLiteral("tablecells"), 16, WorkspaceTheme::purple(), this);
    symbol->setFixedWidth(18);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = pickerLabel(row.title, WorkspaceTheme::font(WorkspaceTextStyle::headline),
                              WorkspaceTheme::primary(), this);
    title->setObjectName(QStringLiteral("entryTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    auto* subtitle = pickerLabel(row.subtitle, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                 WorkspaceTheme::secondary(), this);
    subtitle->setObjectName(QStringLiteral("entrySubtitle"));
    column->addWidget(subtitle);
    // A row without an address gets no third label, so it is shorter and leaves no blank line.
    if (row.url) {
        auto* url = pickerLabel(*row.url, WorkspaceTheme::font(WorkspaceTextStyle::caption2),
                                WorkspaceTheme::tertiary(), this);
        url->setObjectName(QStringLiteral("entryURL"));
        column->addWidget(url);
    }
    layout->addLayout(column, 1);
}

// The height follows the labels in the layout, so a row with an address asks for more room than
// one without.
QSize NotionTargetEntry::sizeHint() const {
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void NotionTargetEntry::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    if (!m_hovered && !isDown()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(WorkspaceTheme::primary().withOpacity(isDown() ? 0.1 : 0.05).resolved(palette()));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

void NotionTargetEntry::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    // The background depends on m_hovered, so a change of the flag needs a repaint to become
    // visible.
    update();
}

void NotionTargetEntry::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

NotionTargetPickerSheet::NotionTargetPickerSheet(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("notionTargetPickerSheet"));
    // Must be set before buildHeader, which reads windowTitle() for the heading.
    setWindowTitle(QStringLiteral("选择 Notion 目标"));
    setMinimumSize(sheetMinimumWidth, sheetMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* close = buildHeader(layout);

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearchField"));
    m_search->setPlaceholderText(QStringLiteral("搜索标题（留空会加载全部已授权目标）"));
    m_search->setAccessibleName(m_search->placeholderText());
    searchRow->addWidget(m_search, 1);
    m_searchButton = new WorkspaceButton(QStringLiteral("搜索"), WorkspaceButtonKind::standard, this);
    m_searchButton->setObjectName(QStringLiteral("pickerSearchButton"));
    // In a dialog an auto-default button would be pressed by Return in the search field; the close
    // button is kept from this in the same way.
    m_searchButton->setAutoDefault(false);
    searchRow->addWidget(m_searchButton);
    layout->addLayout(searchRow);

    buildContent(layout);

    connect(close, &QAbstractButton::clicked, this, &NotionTargetPickerSheet::dismiss);
    // textEdited is sent for the user's typing but not for setText, so text that is put into the
    // field by code does not come back here as an edit.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.outputs.update(
            [query = stateText(text)](OutputsState& state) { state.notionTargetSearchQuery = query; });
    });
    connect(m_searchButton, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.notion.searchNotionTargets()); });
    // With m_applied still false this call gets past the equality check, so the widgets show the
    // default view until a real one arrives.
    apply(m_view);
}

// Defined here because the header only declares RowList, and unique_ptr needs the complete type to
// delete it.
NotionTargetPickerSheet::~NotionTargetPickerSheet() = default;

// Returns the close button so that the constructor can connect it once the rest of the sheet is
// built.
WorkspaceButton* NotionTargetPickerSheet::buildHeader(QVBoxLayout* layout) {
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title =
        new WorkspaceLabel(windowTitle(), WorkspaceTheme::font(WorkspaceTextStyle::title3, QFont::Bold),
                           WorkspaceTheme::primary(), this);
    title->setObjectName(QStringLiteral("pickerTitle"));
    titles->addWidget(title);
    auto* subtitle = new WorkspaceLabel(QStringLiteral("选择已授权的 Notion 数据库作为报告保存位置。"),
                                        WorkspaceTextStyle::caption, this);
    subtitle->setInk(WorkspaceTheme::secondary());
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new WorkspaceButton(QStringLiteral("关闭"), WorkspaceButtonKind::standard, this);
    close->setObjectName(QStringLiteral("pickerCloseButton"));
    close->setAutoDefault(false);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    return close;
}

// Pages are added in the order loading, list, empty, which gives them the indexes 0, 1 and 2.
// apply casts the view's content value straight to such an index, so this order and the enum's
// values have to change together.
void NotionTargetPickerSheet::buildContent(QVBoxLayout* layout) {
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("pickerContent"));
    // Loading.
    auto* loading = new QWidget(m_content);
    loading->setObjectName(QStringLiteral("pickerLoading"));
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    auto* loadingRow = new QHBoxLayout;
    loadingRow->setSpacing(10);
    loadingRow->addWidget(new WorkspaceSpinner(WorkspaceControlSize::regular, loading));
    auto* loadingText = new WorkspaceLabel(QStringLiteral("正在从 Notion 读取已授权目标…"),
                                           WorkspaceTextStyle::body, loading);
    loadingText->setInk(WorkspaceTheme::secondary());
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
    loadingLayout->addLayout(loadingRow);
    loadingLayout->addStretch(1);
    m_content->addWidget(loading);
    // The list.
    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("pickerList"));
    // The list takes the width of the viewport, which suits the hidden horizontal bar: titles wrap
    // instead of widening the rows.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);
    m_rows = std::make_unique<RowList>(rows, RowList::Options{{}, true, {}});
    // The scroll area takes ownership of m_list, which was made without a parent. Its layout has
    // to be in place before this call for Qt to show the rows.
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);
    // Empty.
    auto* empty = new QWidget(m_content);
    empty->setObjectName(QStringLiteral("pickerEmpty"));
    auto* emptyOuter = new QHBoxLayout(empty);
    // The two lines stay 8 px apart; the room around them goes to the stretches.
    auto* emptyColumn = new QVBoxLayout;
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto* emptyTitle =
        new WorkspaceLabel(QStringLiteral("还没有可选目标。"), WorkspaceTextStyle::headline, empty);
    emptyTitle->setObjectName(QStringLiteral("pickerEmptyTitle"));
    emptyColumn->addWidget(emptyTitle);
    auto* hint = new QLabel(empty);
    hint->setObjectName(QStringLiteral("pickerEmptyHint"));
    // Markdown makes the backquoted words in the hint appear as code rather than with their quote
    // marks.
    hint->setTextFormat(Qt::MarkdownText);
    hint->setText(QStringLiteral("请确认这个集成已经被添加到对应数据库的 `Add connections`，然后重新搜索。"));
    hint->setFont(WorkspaceTheme::font(WorkspaceTextStyle::caption));
    hint->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    emptyOuter->addStretch(1);
    emptyOuter->addLayout(emptyColumn);
    emptyOuter->addStretch(1);
    m_content->addWidget(empty);
    layout->addWidget(m_content, 1);
}

// Static and based on the state alone, so it can be asked before a sheet exists.
bool NotionTargetPickerSheet::startsSearch(const OutputsState& outputs) {
    return outputs.notionTargetPickerPresented && outputs.notionAvailableTargets.empty();
}

// Repeating an equal view costs only the comparison. The first call always goes through, because
// the widgets have not yet been filled even if the view equals the default.
void NotionTargetPickerSheet::apply(const NotionTargetPickerView& view) {
    if (m_applied && view == m_view) {
        return;
    }
    // Has to be worked out before m_view is overwritten below. A new search text with the same
    // rows leaves this false, so typing does not touch the list.
    const bool rowsChanged = !m_applied || view.rows != m_view.rows;
    m_applied = true;
    m_view = view;
    showFieldText(m_search, view.searchQuery);
    m_searchButton->setText(view.searchTitle);
    m_searchButton->setEnabled(view.searchEnabled);
    m_content->setCurrentIndex(static_cast<int>(view.content));
    if (rowsChanged) {
        // An entry that stays keeps its widget; the others are made afresh.
        m_rows->update(
            view.rows, [](const NotionTargetRow& row) { return QString::fromStdString(row.target.id); },
            [this](const NotionTargetRow& row, std::size_t) {
                auto* entry = new NotionTargetEntry(row, m_list);
                // The lambda holds its own copy of the target, so it does not depend on m_view,
                // which later views replace. The choice is handed over before the sheet closes.
                connect(entry, &QAbstractButton::clicked, this, [this, target = row.target] {
                    m_actions.notion.selectNotionTarget(target);
                    dismiss();
                });
                return entry;
            });
    }
}

// Climbs the parents to the nearest QDialog and rejects it; without one nothing happens. A choice
// also ends in reject, so the dialog's result cannot tell a choice from a plain close.
void NotionTargetPickerSheet::dismiss() {
    for (auto* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            dialog->reject();
            return;
        }
    }
}

} // namespace vellicor
