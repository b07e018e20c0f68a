/*
 * Builds the four output cards (PDF, Markdown, printer and Notion) in either a full page style or
 * a compact guide style, and keeps them in step with the state. User edits go through edit into
 * the outputs concern, while folder, Notion and token actions go to their own concerns. Changes
 * come back as an OutputsView given to apply, which writes it into the widgets. Those writes must
 * not be taken for user edits, so checkboxes and pickers are updated with their signals blocked.
 * The builders create every widget that apply uses, so they have to run before its first call.
 */
#include "Views/Outputs/OutputsPage.h"

#include "Shell/FieldText.h"
#include "Shell/FormSectionContainer.h"
#include "Shell/KitWidgets.h"
#include "Shell/LetRun.h"
#include "Shell/OutputSectionCard.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTheme.h"
#include "State/FolderActions.h"
#include "State/NotionTarget.h"
#include "State/OutputsConcern.h"
#include "State/StoredCredentials.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The guide's card: the items 12 px apart inside 16 px (18 on the leading
// side), on the window background with a faint outline, and the output's
// accent as a bar along the leading edge.
class OutputsGuideCard final : public WorkspaceRoundedBox {
public:
    // The leading margin is 18 rather than 16 to clear the accent bar, which covers 8 to 12 px
    // from the left and so ends 6 px before the content.
    OutputsGuideCard(const WorkspaceColor& accent, QWidget* parent)
        : WorkspaceRoundedBox(parent)
        , m_accent(accent) {
        setCornerRadius(16);
        setFill(WorkspaceTheme::background());
        setStroke(WorkspaceTheme::primary().withOpacity(0.08));
        m_content = new QVBoxLayout(this);
        m_content->setContentsMargins(18, 16, 16, 16);
        m_content->setSpacing(12);
    }
    QVBoxLayout* content() const { return m_content; }

protected:
    // The base class paints the fill and outline first, otherwise they would cover the bar.
    void paintEvent(QPaintEvent* event) override {
        WorkspaceRoundedBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bar stays 12 px away from the top and the bottom: a card 100 px high gets a bar of
        // 76. A card lower than 24 px gets height 0 instead of a negative one.
        const QRectF bar(8, 12, 4, std::max(0, height() - 24));
        QPainterPath path;
        path.addRoundedRect(bar, 3, 3);
        // Resolving the accent at paint time makes it follow the palette in force at that moment.
        painter.fillPath(path, m_accent.resolved(palette()));
    }

private:
    WorkspaceColor m_accent;
    QVBoxLayout* m_content;
};

// Joins the card's short name and a part, so "pdf" and "Card" give "pdfCard". Both have to be
// plain Latin-1 text.
QString outputsName(const char* card, const char* part) {
    return QString::fromLatin1(card) + QString::fromLatin1(part);
}

WorkspaceButton* outputsButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new WorkspaceButton(text, WorkspaceButtonKind::standard, parent);
    button->setObjectName(name);
    return button;
}

// Captions wrap, so a long note grows downwards instead of forcing the card wider.
WorkspaceLabel* outputsCaption(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new WorkspaceLabel(text, WorkspaceTextStyle::caption, parent);
    label->setObjectName(name);
    label->setInk(WorkspaceTheme::secondary());
    label->setWordWrap(true);
    return label;
}

// Shows the on or off state of a card. Guide cards have no badge or summary, so both pointers may
// be null; the toggle is required.
void outputsSetHead(const OutputsCardHead& head, QCheckBox* toggle, WorkspaceBadge* badge,
                    WorkspaceLabel* summary) {
    // setChecked would otherwise emit toggled, whose handler would write the value just received
    // back into the state.
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(head.enabled);
    if (badge) {
        badge->setText(head.badgeText);
        badge->setColor(head.badgeOn ? WorkspaceTheme::accent() : WorkspaceTheme::secondary());
    }
    if (summary) {
        summary->setText(head.summary);
    }
}

// Refills the box only if the labels differ in number, text or order. With A and B shown, the
// choices A and C differ at row 1 and cause a refill, while A and B again keep the items. Changed
// values under equal labels need none, since the handlers look the value up in m_view by index.
void outputsFillPicker(QComboBox* picker, const std::vector<OutputsChoice>& choices, int index) {
    const QSignalBlocker blocker(picker);
    bool same = picker->count() == static_cast<int>(choices.size());
    for (int row = 0; same && row < picker->count(); ++row) {
        same = picker->itemText(row) == choices[static_cast<std::size_t>(row)].label;
    }
    if (!same) {
        picker->clear();
        for (const auto& choice : choices) {
            picker->addItem(choice.label);
        }
    }
    // Done after any refill, because clearing the box loses the current row. An index of -1 leaves
    // nothing selected.
    picker->setCurrentIndex(index);
}

} // namespace

// The style is fixed for the lifetime of the widget: it decides which widgets exist at all, so
// switching it means building a new page.
OutputsPage::OutputsPage(Actions actions, Style style, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_style(style) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The builders write to column and need not know the style's outer frame: it is the
    // container's content layout on the page and the widget's own layout in the guide.
    QVBoxLayout* column = outer;
    if (style == Style::page) {
        setObjectName(QStringLiteral("outputsPage"));
        auto* container = new FormSectionContainer(QStringLiteral("推送与导出"),
                                                   QStringLiteral("选择报告的保存位置与推送目标。"), this);
        outer->addWidget(container);
        column = container->contentLayout();
    } else {
        // The guide draws the step's heading and scrolls the step itself.
        setObjectName(QStringLiteral("outputsStep"));
        outer->setSpacing(16);
    }
    buildPdf(column);
    buildMarkdown(column);
    buildPrinter(column);
    buildNotion(column);
    if (style == Style::page) {
        // Takes up the spare height below the last card, so the cards are not stretched apart.
        column->addStretch(1);
    }
    // Fills the widgets from the default view, so they are consistent before the first real one
    // arrives.
    apply(m_view);
}

// Creates one card with its toggle and returns the layout for the card's settings. The toggle is
// set in both styles, but the guide branch returns before badge and summary are touched. The
// members passed for those two therefore have to be null beforehand, as outputsSetHead tests them
// to see whether they exist.
QVBoxLayout* OutputsPage::addCard(QVBoxLayout* column, const char* name, const WorkspaceColor& accent,
                                  const QString& toggleText, QCheckBox** toggle, WorkspaceBadge** badge,
                                  WorkspaceLabel** summary) {
    if (m_style == Style::guide) {
        auto* card = new OutputsGuideCard(accent, this);
        card->setObjectName(outputsName(name, "Card"));
        *toggle = new QCheckBox(toggleText, card);
        (*toggle)->setObjectName(outputsName(name, "Toggle"));
        card->content()->addWidget(*toggle);
        column->addWidget(card);
        // In the guide the settings follow the toggle directly in the card, with no disclosure
        // between them.
        return card->content();
    }
    auto* card = new OutputSectionCard(accent, this);
    card->setObjectName(outputsName(name, "Card"));
    auto* head = new QHBoxLayout;
    *toggle = new QCheckBox(toggleText, card);
    (*toggle)->setObjectName(outputsName(name, "Toggle"));
    (*toggle)->setFont(WorkspaceTheme::font(WorkspaceTextStyle::headline));
    head->addWidget(*toggle);
    head->addStretch(1);
    *badge = new WorkspaceBadge(QStringLiteral("未开启"), WorkspaceTheme::secondary(), card);
    (*badge)->setObjectName(outputsName(name, "Badge"));
    head->addWidget(*badge, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(head);
    *summary = outputsCaption(QString(), outputsName(name, "Summary"), card);
    (*summary)->setSelectable(true);
    card->contentLayout()->addWidget(*summary);
    auto* details = new WorkspaceDisclosure(QStringLiteral("目标与详细设置"), card);
    details->setObjectName(outputsName(name, "Details"));
    details->contentLayout()->setSpacing(12);
    card->contentLayout()->addWidget(details);
    column->addWidget(card);
    // On the page the settings go inside the disclosure, while the toggle, badge and summary stay
    // above it.
    return details->contentLayout();
}

// The single way from this page's controls into the outputs state. Taking a std::function means
// that whatever a lambda captures has to be copyable.
void OutputsPage::edit(const std::function<void(OutputsState&)>& change) {
    m_actions.outputs.update(change);
}

// Adds a path field with its folder buttons and hands the field back through the last parameter,
// so that the caller can connect it and apply can fill it. The name is the prefix for the object
// names, as in "pdfChooseButton".
void OutputsPage::addFolderRow(QVBoxLayout* column, const char* name, const QString& label,
                               OutputDirectoryTarget target, QLineEdit** field) {
    auto* row = new QHBoxLayout;
    *field = new QLineEdit(this);
    (*field)->setObjectName(outputsName(name, "DirectoryField"));
    (*field)->setPlaceholderText(label);
    (*field)->setAccessibleName(label);
    row->addWidget(*field, 1);
    auto* choose = outputsButton(QStringLiteral("选择目录"), outputsName(name, "ChooseButton"), this);
    // The target is captured by value because the handler outlives this call. The chooser is a
    // task, so it goes through letRun and the click returns without waiting for the folder.
    connect(choose, &QAbstractButton::clicked, this,
            [this, target] { letRun(m_actions.folders.chooseOutputDirectory(target)); });
    row->addWidget(choose);
    // The guide offers choosing a folder but no button for opening it.
    if (m_style == Style::page) {
        auto* reveal = outputsButton(QStringLiteral("打开目录"), outputsName(name, "RevealButton"), this);
        connect(reveal, &QAbstractButton::clicked, this,
                [this, target] { m_actions.folders.revealReportsDirectory(target); });
        row->addWidget(reveal);
    }
    column->addLayout(row);
}

// addCard comes first, since it creates the toggle connected below and the layout that takes the
// folder row. The other three builders follow the same order.
void OutputsPage::buildPdf(QVBoxLayout* column) {
    auto* details = addCard(column, "pdf", WorkspaceTheme::blue(), QStringLiteral("启用 PDF 导出"),
                            &m_pdfToggle, &m_pdfBadge, &m_pdfSummary);
    addFolderRow(details, "pdf", QStringLiteral("PDF 输出目录"), OutputDirectoryTarget::pdf, &m_pdfDirectory);
    // toggled is also sent when code changes the box, so this connection depends on outputsSetHead
    // blocking signals.
    connect(m_pdfToggle, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](OutputsState& state) { state.pdfEnabled = on; }); });
    // textEdited reports typing only, and the text is converted before the lambda is made, so the
    // change carries its own copy of the path.
    connect(m_pdfDirectory, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([path = stateText(text)](OutputsState& state) { state.pdfDirectoryPath = path; });
    });
}

void OutputsPage::buildMarkdown(QVBoxLayout* column) {
    auto* details = addCard(column, "markdown", WorkspaceTheme::mint(), QStringLiteral("启用 Markdown 导出"),
                            &m_markdownToggle, &m_markdownBadge, &m_markdownSummary);
    addFolderRow(details, "markdown", QStringLiteral("Markdown 输出目录"), OutputDirectoryTarget::markdown,
                 &m_markdownDirectory);
    // A fixed note that apply does not touch, so no member is kept for it.
    details->addWidget(outputsCaption(QStringLiteral("适合 Obsidian 等本地笔记工具直接索引。"),
                                      QStringLiteral("markdownNote"), this));
    connect(m_markdownToggle, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](OutputsState& state) { state.markdownEnabled = on; }); });
    connect(m_markdownDirectory, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([path = stateText(text)](OutputsState& state) { state.markdownDirectoryPath = path; });
    });
}

void OutputsPage::buildPrinter(QVBoxLayout* column) {
    auto* details = addCard(column, "printer", WorkspaceTheme::orange(), QStringLiteral("启用打印"),
                            &m_printerToggle, &m_printerBadge, &m_printerSummary);
    // One label column, so the two pickers start at one edge.
    const int labelWidth = labelColumnWidth({QStringLiteral("打印机"), QStringLiteral("纸张规格")});
    // Puts a title of fixed width in front of a field. The closing stretch takes the remaining
    // width, so the field is not pulled across the card.
    auto labelled = [this, details, labelWidth](const QString& title, QWidget* field) {
        auto* row = new QHBoxLayout;
        auto* label = new WorkspaceLabel(title, WorkspaceTextStyle::body, this);
        label->setFixedWidth(labelWidth);
        row->addWidget(label);
        row->addWidget(field);
        row->addStretch(1);
        details->addLayout(row);
    };
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("printerPicker"));
    m_printer->setAccessibleName(QStringLiteral("打印机"));
    labelled(QStringLiteral("打印机"), m_printer);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paperPicker"));
    m_paper->setAccessibleName(QStringLiteral("纸张规格"));
    labelled(QStringLiteral("纸张规格"), m_paper);
    m_duplex = new QCheckBox(QStringLiteral("双面打印"), this);
    m_duplex->setObjectName(QStringLiteral("duplexToggle"));
    details->addWidget(m_duplex);
    m_copies = new WorkspaceStepper(this);
    m_copies->setObjectName(QStringLiteral("copiesStepper"));
    // The limits belong to the presenter, so they are changed there rather than in this widget.
    m_copies->setRange(OutputsPresenter::minimumCopies, OutputsPresenter::maximumCopies);
    m_copies->setStep(1);
    m_copies->setLabelFormatter([](int copies) { return OutputsPresenter::copiesLabel(copies); });
    details->addWidget(m_copies, 0, Qt::AlignLeft);

    connect(m_printerToggle, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](OutputsState& state) { state.printerEnabled = on; }); });
    // activated is sent for a user's pick and not for setCurrentIndex. The index counts rows of
    // m_view.printers, the list the box was filled from, so the two have to be kept in the same
    // order. The check rejects -1 and anything past the end.
    connect(m_printer, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_view.printers.size())) {
            // The capture refers to a string inside m_view, so the change has to run before apply
            // replaces that view.
            edit([&name = m_view.printers[static_cast<std::size_t>(index)].value](OutputsState& state) {
                state.selectedPrinterName = name;
            });
        }
    });
    // Works as for the printer, but the index counts rows of m_view.papers.
    connect(m_paper, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_view.papers.size())) {
            edit([&paper = m_view.papers[static_cast<std::size_t>(index)].value](OutputsState& state) {
                state.selectedPaperName = paper;
            });
        }
    });
    // Relies on the signal blocker around setChecked in apply, for the same reason as the card
    // toggles.
    connect(m_duplex, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](OutputsState& state) { state.duplexEnabled = on; }); });
    connect(m_copies, &WorkspaceStepper::valueEdited, this,
            [this](int copies) { edit([copies](OutputsState& state) { state.copies = copies; }); });
}

// Lays out the target, the manual ID, the token and the test, then connects them. The connections
// stand at the end because they need all the widgets, among them m_token, which addTokenRow
// creates.
void OutputsPage::buildNotion(QVBoxLayout* column) {
    auto* details = addCard(column, "notion", WorkspaceTheme::purple(), QStringLiteral("启用 Notion 推送"),
                            &m_notionToggle, &m_notionBadge, &m_notionSummary);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(
        outputsCaption(QStringLiteral("当前目标"), QStringLiteral("notionTargetTitle"), this), 0,
        Qt::AlignBaseline);
    targetRow->addStretch(1);
    m_notionTarget =
        new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                           WorkspaceTheme::primary(), this);
    m_notionTarget->setObjectName(QStringLiteral("notionTargetText"));
    targetRow->addWidget(m_notionTarget, 0, Qt::AlignBaseline);
    details->addLayout(targetRow);

    auto* targetButtons = new QHBoxLayout;
    m_browse = outputsButton(QStringLiteral("浏览可用目标"), QStringLiteral("notionBrowseButton"), this);
    targetButtons->addWidget(m_browse);
    m_clearTarget =
        outputsButton(QStringLiteral("清除目标"), QStringLiteral("notionClearTargetButton"), this);
    targetButtons->addWidget(m_clearTarget);
    targetButtons->addStretch(1);
    details->addLayout(targetButtons);

    m_databaseID = new QLineEdit(this);
    m_databaseID->setObjectName(QStringLiteral("notionDatabaseIDField"));
    m_databaseID->setPlaceholderText(QStringLiteral("高级：手动输入 Data Source / Database ID"));
    m_databaseID->setAccessibleName(m_databaseID->placeholderText());
    details->addWidget(m_databaseID);

    addTokenRow(details);
    // The two styles give different advice: the page tells the user to connect the target in
    // Notion first, the guide explains which IDs are accepted. Both use the same object name.
    details->addWidget(outputsCaption(
        m_style == Style::page ? QStringLiteral("请先在 Notion 中将目标页面连接到你的集成，再选择保存位置。")
                               : QStringLiteral("现在只读取当前 token 已授权的 Data Source；如果填的是旧版 "
                                                "Database ID，程序也会先解析它对应的 "
                                                "Data Source。"),
        QStringLiteral("notionNote"), this));

    auto* tokenButtons = new QHBoxLayout;
    m_storeToken =
        outputsButton(QStringLiteral("存入 Token"), QStringLiteral("notionStoreTokenButton"), this);
    tokenButtons->addWidget(m_storeToken);
    m_clearToken =
        outputsButton(QStringLiteral("清除 Token"), QStringLiteral("notionClearTokenButton"), this);
    tokenButtons->addWidget(m_clearToken);
    // Keeps the two token buttons on the left and pushes the connection test to the right edge.
    tokenButtons->addStretch(1);
    m_test = outputsButton(QStringLiteral("测试 Notion 连接"), QStringLiteral("notionTestButton"), this);
    tokenButtons->addWidget(m_test);
    details->addLayout(tokenButtons);

    connect(m_notionToggle, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](OutputsState& state) { state.notionEnabled = on; }); });
    // The page opens no sheet itself; it only asks the Notion concern to present the picker.
    connect(m_browse, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.notion.presentNotionTargetPicker()); });
    // Clearing the target is a plain call rather than a task, so it needs no letRun.
    connect(m_clearTarget, &QAbstractButton::clicked, this,
            [this] { m_actions.notion.clearNotionTargetSelection(); });
    connect(m_databaseID, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([id = stateText(text)](OutputsState& state) { state.notionDatabaseID = id; });
    });
    // Each keystroke updates the draft in the state. Storing is a separate step, started by the
    // button below, and that call is given no token.
    connect(m_token, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([draft = stateText(text)](OutputsState& state) { state.notionTokenDraft = draft; });
    });
    connect(m_storeToken, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.credentials.updateNotionCredential()); });
    connect(m_clearToken, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.credentials.clearNotionCredential()); });
    connect(m_test, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.notion.testNotionConnection()); });
}

// Creates the token field once and then places it according to the style. The guide sets
// m_tokenStatus, the page sets m_tokenBox and m_tokenChip, and apply tells the styles apart by
// which of these pointers is null. The status has the same object name in both, though the widget
// type differs.
void OutputsPage::addTokenRow(QVBoxLayout* column) {
    const auto title = QStringLiteral("全局 Notion Token");
    m_token = new QLineEdit(this);
    m_token->setObjectName(QStringLiteral("notionTokenField"));
    m_token->setPlaceholderText(QStringLiteral("输入新 Token"));
    // Typed characters are masked on screen; text() and textEdited still deliver the real text.
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setAccessibleName(title);
    if (m_style == Style::guide) {
        // A title line with the coloured status above a bordered field.
        auto* head = new QHBoxLayout;
        head->addWidget(outputsCaption(title, QStringLiteral("notionTokenTitle"), this));
        head->addStretch(1);
        m_tokenStatus =
            new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                               WorkspaceTheme::secondary(), this);
        m_tokenStatus->setObjectName(QStringLiteral("notionTokenStatus"));
        head->addWidget(m_tokenStatus);
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        block->addLayout(head);
        block->addWidget(m_token);
        column->addLayout(block);
        // Leaving here keeps m_tokenBox and m_tokenChip unset, which apply takes as the sign that
        // there is no plate to colour.
        return;
    }
    // The field on its own rounded plate, dimmed while locked, then the chip.
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("notionTokenRow"));
    row->setAccessibleName(title);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    m_tokenBox = new WorkspaceRoundedBox(row);
    m_tokenBox->setCornerRadius(10);
    auto* boxLayout = new QHBoxLayout(m_tokenBox);
    boxLayout->setContentsMargins(10, 8, 10, 8);
    // The field was created as a child of the page and moves into the plate here, so that the
    // plate's opacity effect covers it too.
    m_token->setParent(m_tokenBox);
    // Frame and background are removed so that the plate's own fill and outline show through as
    // the field's border.
    m_token->setFrame(false);
    m_token->setAttribute(Qt::WA_TranslucentBackground);
    m_token->setStyleSheet(QStringLiteral("background: transparent;"));
    boxLayout->addWidget(m_token);
    // The box takes ownership of the effect. apply fetches it again through graphicsEffect() and
    // casts it without a check, so the box must keep an effect of exactly this type.
    auto* dim = new QGraphicsOpacityEffect(m_tokenBox);
    m_tokenBox->setGraphicsEffect(dim);
    rowLayout->addWidget(m_tokenBox, 1);
    m_tokenChip = new WorkspaceBadge(QStringLiteral("未配置"), WorkspaceTheme::gray(),
                                     WorkspaceBadgeStyle::status, row);
    m_tokenChip->setObjectName(QStringLiteral("notionTokenStatus"));
    rowLayout->addWidget(m_tokenChip);
    column->addWidget(row);
}

// Writes a view into the widgets, and returns early if it equals the one already shown. The first
// call is let through even for an equal view, as nothing has been written yet.
void OutputsPage::apply(const OutputsView& view) {
    if (m_applied && view == m_view) {
        return;
    }
    m_applied = true;
    // The picker handlers read their values from m_view, so it has to be replaced together with
    // the rows filled in below.
    m_view = view;
    outputsSetHead(view.pdf, m_pdfToggle, m_pdfBadge, m_pdfSummary);
    showFieldText(m_pdfDirectory, view.pdfDirectoryPath);
    outputsSetHead(view.markdown, m_markdownToggle, m_markdownBadge, m_markdownSummary);
    showFieldText(m_markdownDirectory, view.markdownDirectoryPath);
    outputsSetHead(view.printer, m_printerToggle, m_printerBadge, m_printerSummary);
    // The view gives the choices and the selected row together, so the index always refers to the
    // list passed with it.
    outputsFillPicker(m_printer, view.printers, view.printerIndex);
    outputsFillPicker(m_paper, view.papers, view.paperIndex);
    {
        // The inner braces limit the blocker to this one checkbox update; its signals are live
        // again right after.
        const QSignalBlocker blockDuplex(m_duplex);
        m_duplex->setChecked(view.duplexEnabled);
    }
    // Set without a blocker, so a valueEdited sent from setValue would be written back to the
    // state as an edit.
    m_copies->setValue(view.copies);

    outputsSetHead(view.notion, m_notionToggle, m_notionBadge, m_notionSummary);
    m_notionTarget->setText(view.notionTargetText);
    m_browse->setText(view.browseTitle);
    m_browse->setEnabled(view.browseEnabled);
    m_clearTarget->setEnabled(view.clearTargetEnabled);
    showFieldText(m_databaseID, view.notionDatabaseID);
    showFieldText(m_token, view.tokenDraft);
    // A locked token field takes no input in either style; the dimming below is extra and exists
    // on the page only.
    m_token->setEnabled(!view.tokenLocked);
    // True only in the page style. The chip needs no test of its own because addTokenRow creates
    // it along with the box.
    if (m_tokenBox) {
        m_tokenBox->setFill(view.tokenLocked ? WorkspaceTheme::controlBackground().withOpacity(0.82)
                                             : WorkspaceTheme::textBackground());
        m_tokenBox->setStroke(WorkspaceTheme::primary().withOpacity(view.tokenLocked ? 0.05 : 0.12));
        // Locked, the plate and the field inside it drop to 0.48 opacity; unlocked, they return to
        // 1.0. The chip stands beside the plate, so it stays fully visible.
        static_cast<QGraphicsOpacityEffect*>(m_tokenBox->graphicsEffect())
            ->setOpacity(view.tokenLocked ? 0.48 : 1.0);
        m_tokenChip->setText(view.tokenStatus);
        m_tokenChip->setColor(view.tokenStored ? WorkspaceTheme::green() : WorkspaceTheme::gray());
    }
    // The guide's counterpart of the chip: the same text, but grey becomes the secondary ink when
    // no token is stored.
    if (m_tokenStatus) {
        m_tokenStatus->setText(view.tokenStatus);
        m_tokenStatus->setInk(view.tokenStored ? WorkspaceTheme::green() : WorkspaceTheme::secondary());
    }
    // Whether a button can be used is decided in the view; this page applies the flags without
    // combining them with anything of its own.
    m_storeToken->setEnabled(view.storeTokenEnabled);
    m_clearToken->setEnabled(view.clearTokenEnabled);
    m_test->setText(view.testTitle);
    m_test->setEnabled(view.testEnabled);
}

} // namespace vellicor
