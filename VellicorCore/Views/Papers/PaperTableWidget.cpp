/*
 * Draws the paper list as a grid of hand-painted cells and turns left presses into two signals,
 * one for the paper and one for its Zotero icon. The delegate takes text, font and state from the
 * model's roles, while the widget works out the same icon rectangle again for presses and
 * tooltips, so both sides share the padding and icon constants. Row height is fixed once in the
 * constructor, column widths are set again at each model reset, and the header's colours are
 * rebuilt whenever the palette changes.
 */
#include "Views/Papers/PaperTableWidget.h"

#include "Shell/WorkspaceTheme.h"
#include "Views/Outputs/ZoteroIcon.h"
#include "Views/Papers/PaperTableModel.h"
#include "Views/Papers/PapersPresenter.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

namespace vellicor {

namespace {

// These sizes feed the painting, the hit test, the row height and the header's style sheet alike,
// so a change here moves all of them together.
constexpr int paperCellHorizontalPadding = 10;
constexpr int paperCellVerticalPadding = 8;
constexpr int paperZoteroSide = 30;

// Lays `text` out in `width` on at most `maximumLines` lines, the last one
// elided, and draws it from `origin`; answers the height used.
int paperDrawLines(QPainter& painter, const QString& text, const QFont& font, QPointF origin, int width,
                   int maximumLines) {
    // Nothing is drawn for an empty text or a column too narrow to hold any, and the zero height
    // keeps the caller's next offset right.
    if (text.isEmpty() || width <= 0) {
        return 0;
    }
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // The layout object only finds the line breaks; the pieces are drawn further down with the
    // painter. A limit of zero or less would give no lines at all, which is why the metadata
    // columns pass at least 1.
    while (lines.size() < maximumLines) {
        auto line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
        if (lines.size() == maximumLines && line.textStart() + line.textLength() < text.size()) {
            lines.last() = metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        }
    }
    layout.endLayout();
    painter.setFont(font);
    double y = origin.y();
    for (const auto& line : lines) {
        painter.drawText(QRectF(origin.x(), y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         line.trimmed());
        // Steps by the same font height that the constructor uses for the row height, so two title
        // lines and two summary lines fit exactly.
        y += metrics.height();
    }
    return static_cast<int>(y - origin.y());
}

class PaperCellDelegate final : public QStyledItemDelegate {
public:
    explicit PaperCellDelegate(QObject* parent)
        : QStyledItemDelegate(parent) {}

    // Paints the whole cell without calling the base class, so the style draws no selection, focus
    // or text of its own. The save and restore around it keep pen, font and render hints from
    // leaking into the next cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const auto& palette = option.widget ? option.widget->palette() : option.palette;
        // Selection is a model role because the view's own selection is switched off; each cell of
        // the row tints its own rectangle.
        if (index.data(PaperTableModel::selectedRole).toBool()) {
            painter->fillRect(option.rect, WorkspaceTheme::accent().withOpacity(0.12).resolved(palette));
        }
        const auto ink = index.data(PaperTableModel::secondaryRole).toBool() ? WorkspaceTheme::secondary()
                                                                             : WorkspaceTheme::primary();
        painter->setPen(ink.resolved(palette));
        const auto content = option.rect.adjusted(paperCellHorizontalPadding, paperCellVerticalPadding,
                                                  -paperCellHorizontalPadding, -paperCellVerticalPadding);
        const auto font = index.data(Qt::FontRole).value<QFont>();
        const auto lines = index.data(PaperTableModel::maximumLinesRole).toInt();
        const auto text = index.data(Qt::DisplayRole).toString();
        if (index.column() == 0) {
            // The text leaves room for the icon and an 8 pixel gap: a 300 pixel column has 280 of
            // content and 242 for text.
            const int textWidth = content.width() - paperZoteroSide - 8;
            // The height really used places the summary, so under a one-line title the summary
            // moves up instead of leaving a blank line.
            const int used = paperDrawLines(*painter, text, font, content.topLeft(), textWidth, 2);
            const auto summary = index.data(PaperTableModel::summaryRole).toString();
            if (!summary.isEmpty()) {
                painter->setPen(WorkspaceTheme::secondary().resolved(palette));
                paperDrawLines(*painter, summary, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                               QPointF(content.left(), content.top() + used + 6), textWidth, 2);
            }
            // QRect::right() is the last pixel inside the rectangle, hence the + 1: content
            // covering 10 to 289 puts the icon at 260 to 289. zoteroButtonRect repeats this sum
            // and must change with it.
            const QRect icon(content.right() - paperZoteroSide + 1, content.top(), paperZoteroSide,
                             paperZoteroSide);
            if (index.data(PaperTableModel::zoteroSavingRole).toBool()) {
                // A still ring: the save's end redraws the row anyway.
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(QPen(WorkspaceTheme::secondary().resolved(palette), 2));
                // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The
                // ring therefore starts at the top and runs 270 degrees round to the right,
                // leaving the upper right quarter open.
                painter->drawArc(icon.adjusted(8, 8, -8, -8), 90 * 16, 270 * 16);
            } else {
                paintZoteroActionIcon(
                    *painter, QRectF(icon),
                    static_cast<ZoteroActionState>(index.data(PaperTableModel::zoteroStateRole).toInt()));
            }
        } else {
            // Centres a block of the permitted number of lines, not of the lines used. With a 16
            // pixel font and 2 lines the block is 32 high and starts 16 above the middle. The
            // minimum of 1 covers a model that gives no line count.
            const QFontMetrics metrics(font);
            const int height = metrics.height() * std::max(1, lines);
            const QPointF origin(content.left(), content.center().y() - height / 2.0);
            paperDrawLines(*painter, text, font, origin, content.width(), std::max(1, lines));
        }
        painter->restore();
    }
};

} // namespace

PaperTableWidget::PaperTableWidget(QWidget* parent)
    : QTableView(parent)
    , m_model(new PaperTableModel(this)) {
    setObjectName(QStringLiteral("paperTable"));
    setModel(m_model);
    // The view does not take ownership of a delegate, so the parent given here is what deletes it.
    setItemDelegate(new PaperCellDelegate(this));
    repaintOnZoteroIcon(viewport());
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    // Fixed heights: two title lines, the gap and two summary lines.
    const QFontMetrics title(WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::DemiBold));
    const QFontMetrics caption(WorkspaceTheme::font(WorkspaceTextStyle::caption));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The 6 is the gap that paint leaves between title and summary, so the two must agree. With a
    // title font 18 high and a caption font 14 high a row is 16 + 36 + 6 + 28 = 86 pixels.
    verticalHeader()->setDefaultSectionSize(2 * paperCellVerticalPadding + 2 * title.height() + 6 +
                                            2 * caption.height());
    auto* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFont(WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold));
    header->setMinimumHeight(QFontMetrics(header->font()).height() + 2 * paperCellVerticalPadding);
    applyHeaderStyle();
    // A reset may bring other columns, so the widths are set again after it; rows inserted without
    // a reset leave them alone.
    connect(m_model, &QAbstractItemModel::modelReset, this, &PaperTableWidget::applyColumnWidths);
}

// The header's labels sit where the cells' texts begin, on the surface
// tinted with the text colour at 4 %; the tint follows the appearance.
void PaperTableWidget::applyHeaderStyle() {
    const auto& palette = this->palette();
    const auto surface = WorkspaceTheme::surface().resolved(palette);
    const auto tint = WorkspaceTheme::primary().withOpacity(0.04).resolved(palette);
    const auto alpha = tint.alphaF();
    // Mixes the tint into the surface by hand to get one opaque colour. A white surface (255)
    // under black at 4 % gives 255 * 0.96 = 244.8, rounded to 245.
    const QColor fill(qRound(surface.red() * (1 - alpha) + tint.red() * alpha),
                      qRound(surface.green() * (1 - alpha) + tint.green() * alpha),
                      qRound(surface.blue() * (1 - alpha) + tint.blue() * alpha));
    const auto ink = WorkspaceTheme::secondary().resolved(palette);
    // The fill is written without alpha because it is already opaque, while the ink keeps its
    // alpha through the ARGB form.
    horizontalHeader()->setStyleSheet(
        QStringLiteral(
            "QHeaderView::section { padding: %1px %2px; border: none; background-color: %3; color: %4; }")
            .arg(paperCellVerticalPadding)
            .arg(paperCellHorizontalPadding)
            .arg(fill.name(), ink.name(QColor::HexArgb)));
}

void PaperTableWidget::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // The style sheet holds the colours as fixed text, so it would keep the old appearance if it
    // were not written again here.
    if (event->type() == QEvent::PaletteChange) {
        applyHeaderStyle();
    }
}

void PaperTableWidget::setTable(const PapersTableView& table) {
    m_model->setTable(table);
}

void PaperTableWidget::applyColumnWidths() {
    auto* header = horizontalHeader();
    header->resizeSection(0, PapersPresenter::entryColumnWidth);
    // Starts at 1 because the entry column has no metadata column behind it. The dereference
    // relies on columnAt answering for every later section.
    for (int section = 1; section < m_model->columnCount(); ++section) {
        header->resizeSection(section, PapersPresenter::columnWidth(*m_model->columnAt(section)));
    }
}

QRect PaperTableWidget::zoteroButtonRect(int row) const {
    // visualRect already accounts for scrolling, so the result is valid only until the view next
    // scrolls or its columns change.
    const auto cell = visualRect(m_model->index(row, 0));
    const auto content = cell.adjusted(paperCellHorizontalPadding, paperCellVerticalPadding,
                                       -paperCellHorizontalPadding, -paperCellVerticalPadding);
    return {content.right() - paperZoteroSide + 1, content.top(), paperZoteroSide, paperZoteroSide};
}

void PaperTableWidget::mousePressEvent(QMouseEvent* event) {
    const auto index = indexAt(event->position().toPoint());
    // Other buttons and presses outside the rows keep the base behaviour. A left press on a cell
    // is handled here alone and acts on the press, not on the release.
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    const auto paperID = m_model->paperIDAt(index.row());
    if (!paperID) {
        return;
    }
    if (index.column() == 0 && zoteroButtonRect(index.row()).contains(event->position().toPoint())) {
        // A save under way takes no second press.
        if (!index.data(PaperTableModel::zoteroSavingRole).toBool()) {
            emit zoteroClicked(*paperID);
        }
        // Returns even when a save is running, so a press on the icon never counts as a click on
        // the paper.
        return;
    }
    emit paperClicked(*paperID);
}

bool PaperTableWidget::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto index = indexAt(help->pos());
        if (index.isValid() && index.column() == 0) {
            // The entry column answers the event itself: off the icon, or during a save, a tip
            // still on screen is taken down. Other columns go to the base class.
            if (zoteroButtonRect(index.row()).contains(help->pos()) &&
                !index.data(PaperTableModel::zoteroSavingRole).toBool()) {
                QToolTip::showText(help->globalPos(),
                                   index.data(PaperTableModel::zoteroTooltipRole).toString(), viewport());
            } else {
                QToolTip::hideText();
            }
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

} // namespace vellicor
