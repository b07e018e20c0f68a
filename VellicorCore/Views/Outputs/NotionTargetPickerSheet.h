#pragma once

#include "Views/Outputs/OutputsPresenter.h"

#include <memory>

#include <QAbstractButton>
#include <QWidget>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace vellicor {

class NotionTarget;
class OutputsConcern;
class RowList;
class WorkspaceButton;

// One data source of the picker: a table symbol beside its title, its
// subtitle and (when it has one) its address on one line. The whole row
// answers a click. GUI thread only.
class NotionTargetEntry final : public QAbstractButton {
    Q_OBJECT
public:
    NotionTargetEntry(const NotionTargetRow& row, QWidget* parent = nullptr);
    const NotionTargetRow& row() const { return m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    NotionTargetRow m_row;
    bool m_hovered = false;
};

// The sheet that picks the workflow's Notion data source among those the
// token reaches: a title search (Return starts nothing; "搜索" does), then
// a loading line while a search runs, else the list, else a hint to
// connect the integration in Notion. A click takes the entry and closes the
// sheet; "关闭" (or Escape) closes it. The search text and list live in the
// state and come back when the sheet reopens. GUI thread only.
class NotionTargetPickerSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetMinimumWidth = 760;
    static constexpr int sheetMinimumHeight = 520;

    // What the sheet changes; each outlives the sheet.
    struct Actions {
        // The search text as typed.
        OutputsConcern& outputs;
        // The search and the choice.
        NotionTarget& notion;
    };

    explicit NotionTargetPickerSheet(Actions actions, QWidget* parent = nullptr);
    ~NotionTargetPickerSheet() override;

    void apply(const NotionTargetPickerView& view);
    const NotionTargetPickerView& view() const { return m_view; }

    // What opening the sheet does: a search when it is meant to be shown
    // and nothing is listed yet (an earlier list is shown again as it is).
    static bool startsSearch(const OutputsState& outputs);

private:
    void dismiss();
    WorkspaceButton* buildHeader(QVBoxLayout* layout);
    void buildContent(QVBoxLayout* layout);

    Actions m_actions;
    NotionTargetPickerView m_view;
    bool m_applied = false;

    QLineEdit* m_search = nullptr;
    WorkspaceButton* m_searchButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_list = nullptr;
    std::unique_ptr<RowList> m_rows;
};

} // namespace vellicor
