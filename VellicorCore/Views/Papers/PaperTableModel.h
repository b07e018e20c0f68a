#pragma once

#include "Views/Papers/PapersView.h"

#include <cstdint>
#include <optional>

#include <QAbstractTableModel>

namespace vellicor {

// The paper table's rows over the loaded papers: the entry column
// ("文献条目") and then one column per visible metadata column. Cells are
// written when the view asks for them, so a long list costs nothing until it
// scrolls into view. A longer list that begins with the shown one (a further
// page) is appended, keeping the scroll position; any other list replaces
// the rows. GUI thread only.
class PaperTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        summaryRole = Qt::UserRole + 1,
        paperIDRole,
        zoteroStateRole,
        zoteroSavingRole,
        zoteroTooltipRole,
        selectedRole,
        maximumLinesRole,
        // Drawn in the secondary text colour.
        secondaryRole,
    };

    explicit PaperTableModel(QObject* parent = nullptr);

    void setTable(const PapersTableView& table);
    const PapersTableView& table() const { return m_table; }
    // The metadata column shown at `section` (none for the entry column).
    std::optional<PaperBrowserColumn> columnAt(int section) const;
    std::optional<std::int64_t> paperIDAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    PapersTableView m_table;
};

} // namespace vellicor
