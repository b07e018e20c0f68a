#pragma once

#include "Views/Papers/PapersView.h"

#include <cstdint>

#include <QTableView>

namespace vellicor {

class PaperTableModel;

// The paper table: a model/view grid with the header pinned at the top,
// fixed column widths and fixed row heights, so that thousands of rows
// scroll without measuring any of them. A click anywhere in a row selects
// its paper; the Zotero icon at the right of the entry cell saves it
// instead (a small spinner stands in while its save runs). GUI thread only.
class PaperTableWidget final : public QTableView {
    Q_OBJECT
public:
    explicit PaperTableWidget(QWidget* parent = nullptr);

    void setTable(const PapersTableView& table);
    PaperTableModel& paperModel() const { return *m_model; }
    // Where the Zotero icon of the row's entry cell lies, in viewport coordinates.
    QRect zoteroButtonRect(int row) const;

signals:
    void paperClicked(std::int64_t paperID);
    void zoteroClicked(std::int64_t paperID);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColumnWidths();
    void applyHeaderStyle();

    PaperTableModel* m_model;
};

} // namespace vellicor
