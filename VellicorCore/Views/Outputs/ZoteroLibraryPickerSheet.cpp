/*
 * Builds the Zotero library picker and keeps it in step with the Zotero state. The constructor
 * makes the header, the reload button and the three content pages; from then on a change of the
 * state runs through the presenter into apply(), which sets the button, the page and the rows.
 * Clicks go the other way, to the library choice, and the sheet learns of their effect through the
 * state. Closing may start with the user or with the state, and passes through done(), where the
 * choice is told.
 */
#include "Views/Outputs/ZoteroLibraryPickerSheet.h"

#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTheme.h"
#include "State/ZoteroConcern.h"
#include "State/ZoteroLibraryChoice.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Set by the constructor and searched for by presentZoteroLibraryPicker(): an open sheet is found
// again only while both use this name.
constexpr auto pickerObjectName = "zoteroLibraryPicker";

// One choice: its full path in the headline font, wrapping onto several
// lines; the whole row, the empty space included, takes the click.
class ZoteroLibraryRowButton final : public QPushButton {
public:
    // The text sits in a child label because a push button does not wrap its own. The button's
    // text therefore stays empty, and the accessible name has to be set by hand.
    explicit ZoteroLibraryRowButton(const QString& label, QWidget* parent = nullptr)
        : QPushButton(parent) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        auto* text = new WorkspaceLabel(label, WorkspaceTextStyle::headline);
        text->setObjectName(QStringLiteral("zoteroLibraryRowLabel"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Mouse events pass through to the button, so the text is as much a click target as the
        // space around it.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1);
    }

    // The size answers come from the layout: QPushButton would measure its own empty text and give
    // a wrapped label too little height.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // Replaces the button's whole painting: nothing at rest, a 6% tint under the pointer, 12%
    // while pressed. The label is a child widget and draws itself on top.
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !isDown()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in on each side: a row 600 wide is filled from 0.5 to 599.5, which keeps
        // the smoothed edge inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape,
                         WorkspaceTheme::primary().withOpacity(isDown() ? 0.12 : 0.06).resolved(palette()));
    }
};

} // namespace

ZoteroLibraryPickerSheet::ZoteroLibraryPickerSheet(Actions actions, QWidget* parent)
    : WorkspaceSheet(QStringLiteral("选择 Zotero 文库"), parent)
    , m_actions(actions) {
    setObjectName(QString::fromLatin1(pickerObjectName));
    setMinimumSize(minimumWidth, minimumHeight);
    // Makes Qt fill the sheet with the palette's Window colour, which the next lines set to the
    // theme's background.
    setAutoFillBackground(true);
    auto palette = this->palette();
    palette.setColor(QPalette::Window, WorkspaceTheme::background().resolved(palette));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    buildHeader(layout);

    auto* reloadRow = new QHBoxLayout;
    m_reload = new WorkspaceButton(QStringLiteral("重新读取文库"));
    m_reload->setObjectName(QStringLiteral("zoteroLibraryPickerReload"));
    // The click does not touch the button itself; its title and enabled state follow from the
    // loading flag, through applyState().
    connect(m_reload, &QPushButton::clicked, this,
            [this] { letRun(m_actions.choice.loadZoteroLibraries()); });
    reloadRow->addWidget(m_reload);
    reloadRow->addStretch();
    layout->addLayout(reloadRow);

    buildContent(layout);

    connect(&m_actions.zotero, &StateObject::changed, this, &ZoteroLibraryPickerSheet::applyState);
    // The signal tells only of later changes, so the present state is applied by hand. This must
    // stay last: apply() uses the button, the pages and the row list made above.
    applyState();
}

// Defined here because the header only declares RowList, and destroying the unique_ptr needs the
// complete type.
ZoteroLibraryPickerSheet::~ZoteroLibraryPickerSheet() = default;

void ZoteroLibraryPickerSheet::buildHeader(QVBoxLayout* layout) {
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new WorkspaceLabel(windowTitle(), WorkspaceTextStyle::title3);
    auto titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    auto* caption = new WorkspaceLabel(
        QStringLiteral("只列出当前 API Key 有写入权限的文库与全部层级子文献库。选中后会保存到当前工作流。"),
        WorkspaceTextStyle::caption);
    caption->setInk(WorkspaceTheme::secondary());
    caption->setWordWrap(true);
    titles->addWidget(caption);
    header->addLayout(titles, 1);
    auto* close = new WorkspaceButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("zoteroLibraryPickerClose"));
    // Takes the same way out as the Escape key, through reject() and so done().
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
}

// The pages must be added in the order of ZoteroLibraryPickerContent, because apply() uses the
// enum's number as the page index: loading is 0, empty 1 and list 2.
void ZoteroLibraryPickerSheet::buildContent(QVBoxLayout* layout) {
    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("zoteroLibraryPickerContent"));

    auto* loadingPage = new QWidget;
    loadingPage->setObjectName(QStringLiteral("zoteroLibraryPickerLoading"));
    auto* loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    auto* loadingRow = new QHBoxLayout;
    loadingRow->setSpacing(10);
    loadingRow->addWidget(new WorkspaceSpinner);
    auto* loadingText =
        new WorkspaceLabel(QStringLiteral("正在从本地 Zotero 读取可写入文库…"), WorkspaceTextStyle::body);
    loadingText->setInk(WorkspaceTheme::secondary());
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch();
    loadingColumn->addLayout(loadingRow);
    loadingColumn->addStretch();
    m_content->addWidget(loadingPage);

    auto* emptyPage = new QWidget;
    emptyPage->setObjectName(QStringLiteral("zoteroLibraryPickerEmpty"));
    auto* emptyOuter = new QVBoxLayout(emptyPage);
    emptyOuter->addStretch();
    auto* emptyColumn = new QVBoxLayout;
    emptyColumn->setSpacing(8);
    emptyColumn->addWidget(
        new WorkspaceLabel(QStringLiteral("还没有可选文库。"), WorkspaceTextStyle::headline));
    auto* emptyHint =
        new WorkspaceLabel(QStringLiteral("请确认 Zotero 已启动，并且目标文库或子文献库允许写入。"),
                           WorkspaceTextStyle::caption);
    emptyHint->setInk(WorkspaceTheme::secondary());
    emptyColumn->addWidget(emptyHint);
    auto* emptyCentre = new QHBoxLayout;
    emptyCentre->addStretch();
    emptyCentre->addLayout(emptyColumn);
    emptyCentre->addStretch();
    emptyOuter->addLayout(emptyCentre);
    emptyOuter->addStretch();
    m_content->addWidget(emptyPage);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("zoteroLibraryPickerList"));
    // The host follows the width of the viewport; with no sideways scrolling, a long path wraps
    // and makes its row taller.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget;
    auto* rows = new QVBoxLayout(m_rowsHost);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(2);
    // The scroll area takes over the host and its layout, while the row list belongs to the sheet.
    // As a member it is destroyed before Qt deletes the child widgets, so it does not outlive the
    // layout it was given.
    m_rows = std::make_unique<RowList>(rows, RowList::Options{{}, true, {}});
    scroll->setWidget(m_rowsHost);
    m_content->addWidget(scroll);
    layout->addWidget(m_content, 1);
}

// Also runs from the constructor, when the presented flag may still be unset; the sheet is not
// visible then, so the test below does not close it.
void ZoteroLibraryPickerSheet::applyState() {
    const auto& state = m_actions.zotero.state();
    apply(ZoteroLibraryPickerPresenter::present(state));
    // The state closed the picker (a choice was stored, the key was deleted).
    if (!state.zoteroLibraryPickerPresented && isVisible()) {
        close();
    }
}

void ZoteroLibraryPickerSheet::apply(const ZoteroLibraryPickerSheetView& view) {
    m_reload->setText(view.reloadTitle);
    m_reload->setEnabled(view.reloadEnabled);
    m_content->setCurrentIndex(static_cast<int>(view.content));
    // A row that stays keeps its button; the others are made afresh.
    m_rows->update(
        view.rows, [](const ZoteroLibraryPickerRow& row) { return row.id; },
        [this](const ZoteroLibraryPickerRow& row, std::size_t) {
            auto* button = new ZoteroLibraryRowButton(row.label);
            button->setObjectName(QStringLiteral("zoteroLibraryRow:") + row.id);
            // The target is captured by value: `row` is a reference meant for this call, and the
            // click comes later, perhaps after the listing was replaced.
            connect(button, &QPushButton::clicked, this, [this, target = row.target] { choose(target); });
            return button;
        });
    m_view = view;
}

// The user may close the sheet while the choice is being stored, and a sheet set to delete itself
// is then gone. The guarded pointer turns null in that case and the continuation does nothing.
void ZoteroLibraryPickerSheet::choose(const ZoteroLibraryTarget& target) {
    QPointer<ZoteroLibraryPickerSheet> self(this);
    // The sheet closes once the choice was stored or refused.
    letRun(m_actions.choice.selectZoteroLibrary(target).then([self] {
        if (self) {
            self->close();
        }
    }));
}

// Qt also sends this event when a minimised window is restored, so it can come more than once for
// one sheet.
void ZoteroLibraryPickerSheet::showEvent(QShowEvent* event) {
    WorkspaceSheet::showEvent(event);
    // Opened with nothing listed (and no listing under way): list now.
    letRun(m_actions.choice.listZoteroLibrariesForOpenPicker());
}

// accept(), reject() and closing the visible window all lead here, so the dismissal is written
// once. It comes before QDialog::done(), which hides the sheet and may schedule its deletion.
void ZoteroLibraryPickerSheet::done(int result) {
    m_actions.choice.dismissZoteroLibraryPicker();
    QDialog::done(result);
}

// Only direct children of `parent` are searched, which gives each parent at most one open picker.
// Without a parent there is nothing to search, and every call makes a new sheet.
ZoteroLibraryPickerSheet* presentZoteroLibraryPicker(ZoteroLibraryPickerSheet::Actions actions,
                                                     QWidget* parent) {
    auto* sheet = parent ? parent->findChild<ZoteroLibraryPickerSheet*>(QString::fromLatin1(pickerObjectName),
                                                                        Qt::FindDirectChildrenOnly)
                         : nullptr;
    if (!sheet) {
        sheet = new ZoteroLibraryPickerSheet(actions, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Asked for before the sheet is shown, because a visible sheet closes itself on a state change
    // that finds the flag unset.
    letRun(actions.choice.presentZoteroLibraryPicker());
    // open() returns at once, unlike exec(); raise() matters for a sheet that was already open
    // behind another window.
    sheet->open();
    sheet->raise();
    return sheet;
}

} // namespace vellicor
