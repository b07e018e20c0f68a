/*
 * Serves the paper table to Qt's views from one held PapersTableView. setTable() compares a new
 * value with the held one and announces a reset, inserted rows or a redraw; data() and
 * headerData() answer from what is held. Column 0 is the fixed entry column, so the chosen columns
 * start at section 1, and columnAt() makes that shift for the other methods. The paper list is
 * read without a null test: an empty table still needs a list.
 */
#include "Views/Papers/PaperTableModel.h"

#include "Shell/ViewText.h"
#include "Shell/WorkspaceTheme.h"
#include "Views/Papers/PapersPresenter.h"

#include <algorithm>

#include <QString>

namespace vellicor {

PaperTableModel::PaperTableModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// A reset makes views drop their selection and current cell, so it is kept for changed columns, a
// changed time zone, or rows that were not merely extended. With ids 1, 2, 3 held, 1, 2, 3, 4, 5
// inserts two rows, while 1, 3 resets.
void PaperTableModel::setTable(const PapersTableView& table) {
    // A reference into the held list: do not use it after m_table.papers is replaced below.
    const auto& oldRows = *m_table.papers;
    const auto& newRows = *table.papers;
    // The pointers are compared first, so passing the same list again costs no walk through its
    // papers.
    const bool sameRows = m_table.papers == table.papers || oldRows == newRows;
    const bool columnsChanged = m_table.columns != table.columns || m_table.timeZone != table.timeZone;
    // A further page keeps the shown papers in front; only their ids are
    // compared, and the kept rows are redrawn below in case one changed.
    const bool appended =
        !sameRows && newRows.size() > oldRows.size() &&
        std::equal(oldRows.begin(), oldRows.end(), newRows.begin(),
                   [](const PaperRecord& old, const PaperRecord& fresh) { return old.id == fresh.id; });
    if (columnsChanged || (!sameRows && !appended)) {
        beginResetModel();
        m_table = table;
        endResetModel();
        return;
    }
    if (appended) {
        // Qt expects the first and last new row, both included: growing from 300 to 600 papers
        // gives 300 and 599. The list is replaced between the two calls so that rowCount() changes
        // exactly when views expect it.
        beginInsertRows({}, static_cast<int>(oldRows.size()), static_cast<int>(newRows.size()) - 1);
        m_table.papers = table.papers;
        endInsertRows();
    } else {
        // The rows are equal, but taking the new list lets the next call with it end at the
        // pointer comparison.
        m_table.papers = table.papers;
    }
    // Worked out before the assignments below, which would make the values equal and hide the
    // change.
    const bool marksChanged = appended || m_table.selectedPaperID != table.selectedPaperID ||
                              m_table.zoteroSaves != table.zoteroSaves ||
                              m_table.zoteroSaving != table.zoteroSaving;
    m_table.selectedPaperID = table.selectedPaperID;
    m_table.zoteroSaves = table.zoteroSaves;
    m_table.zoteroSaving = table.zoteroSaving;
    // Without rows index(0, 0) is invalid, so an empty table announces nothing.
    if (marksChanged && rowCount() > 0) {
        // Only the rows on screen are drawn again.
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

// With three chosen columns, sections 1 to 3 give elements 0 to 2, while 0 and 4 give nothing.
// Callers that must tell the entry column from a bad section check the range themselves.
std::optional<PaperBrowserColumn> PaperTableModel::columnAt(int section) const {
    if (section <= 0 || section > static_cast<int>(m_table.columns.size())) {
        return std::nullopt;
    }
    return m_table.columns[static_cast<std::size_t>(section - 1)];
}

// A row outside the table gives nothing, including the -1 of an invalid index.
std::optional<std::int64_t> PaperTableModel::paperIDAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return (*m_table.papers)[static_cast<std::size_t>(row)].id;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int PaperTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_table.papers->size());
}

int PaperTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_table.columns.size()) + 1;
}

QVariant PaperTableModel::data(const QModelIndex& index, int role) const {
    // After this check an empty `column` can only mean the entry column, which the roles below
    // rely on.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const auto& paper = (*m_table.papers)[static_cast<std::size_t>(index.row())];
    const auto column = columnAt(index.column());
    // A function rather than a value, because data() runs for every cell and role and only two
    // roles need the lookup.
    const auto save = [&]() -> std::optional<ZoteroSaveRecord> {
        const auto found = m_table.zoteroSaves.find(paper.id);
        return found == m_table.zoteroSaves.end() ? std::nullopt : std::optional(found->second);
    };
    switch (role) {
    case Qt::DisplayRole:
        return column ? PapersPresenter::cellText(*column, paper, m_table.timeZone)
                      : viewText(paper.citation.title);
    case Qt::ToolTipRole:
        // An empty optional equals no column, so the entry column fails this test without a check
        // of its own.
        if (column == PaperBrowserColumn::trackingRecommendation && paper.trackingRecommendation) {
            return viewText(*paper.trackingRecommendation);
        }
        return {};
    case Qt::FontRole:
        if (!column) {
            return WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::DemiBold);
        }
        if (*column == PaperBrowserColumn::issn) {
            return WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Normal,
                                        WorkspaceFontDesign::monospaced);
        }
        if (*column == PaperBrowserColumn::firstSeenAt || *column == PaperBrowserColumn::pushedAt) {
            return WorkspaceTheme::font(WorkspaceTextStyle::caption);
        }
        return WorkspaceTheme::font(WorkspaceTextStyle::body);
    case secondaryRole: {
        const bool secondary = column == PaperBrowserColumn::authors ||
                               column == PaperBrowserColumn::journal ||
                               column == PaperBrowserColumn::lastError;
        return secondary;
    }
    case summaryRole:
        return column ? QVariant() : QVariant(PapersPresenter::entrySummary(paper));
    case paperIDRole:
        // Stored as qlonglong, a type QVariant knows on every platform; std::int64_t may be a
        // different type of the same size.
        return QVariant::fromValue(static_cast<qlonglong>(paper.id));
    case zoteroStateRole:
        // Sent as a plain int, so the reader has to cast it back to the enum.
        return static_cast<int>(PapersPresenter::zoteroIconState(save()));
    case zoteroSavingRole:
        return m_table.zoteroSaving.contains(paper.id);
    case zoteroTooltipRole:
        return PapersPresenter::zoteroTooltip(save());
    case selectedRole:
        return m_table.selectedPaperID == paper.id;
    case maximumLinesRole:
        // The empty case must be tested first, since the comparisons after it dereference
        // `column`.
        if (!column || *column == PaperBrowserColumn::authors || *column == PaperBrowserColumn::journal ||
            *column == PaperBrowserColumn::trackingRecommendation ||
            *column == PaperBrowserColumn::lastError) {
            return 2;
        }
        return 1;
    default:
        return {};
    }
}

// Replaces the base class's answer, which would number the rows in a vertical header. A section
// past the last column gives an empty value.
QVariant PaperTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    const auto column = columnAt(section);
    if (section == 0) {
        return QStringLiteral("文献条目");
    }
    return column ? PapersPresenter::columnTitle(*column) : QVariant();
}

} // namespace vellicor
