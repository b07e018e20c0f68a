#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QWidget;

namespace vellicor {

// A list of row widgets in a box layout, keyed by row id. `update` takes
// the rows wanted now: a row whose key and value are unchanged keeps its
// widget (and what is typed, selected or focused in it); a new or changed
// row gets a fresh widget from `make`; a row that went is taken off at once
// and deleted once control is back in the event loop, as it may hold the
// sender of the click being handled. Rows keep the given order (on screen
// and in the tab order), with an optional separator between neighbours and
// an optional stretch after the last. The list owns every item of its
// layout. GUI thread only.
class RowList {
public:
    struct Options {
        // Makes the line drawn between two rows; none when empty.
        std::function<QWidget*()> separator;
        bool trailingStretch = false;
        Qt::Alignment alignment;
    };

    explicit RowList(QBoxLayout* layout);
    RowList(QBoxLayout* layout, Options options);
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;
    ~RowList();

    // `Row` needs `==`; `keyOf(row)` names a row; `make(row, index)` builds
    // the widget of the row at `index`.
    template <typename Row, typename KeyOf, typename Make>
    void update(const std::vector<Row>& rows, KeyOf keyOf, Make make) {
        std::vector<Wanted> wanted;
        wanted.reserve(rows.size());
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const Row& row = rows[index];
            wanted.push_back(
                {keyOf(row), [&row](const void* shown) { return *static_cast<const Row*>(shown) == row; },
                 [&row] { return std::shared_ptr<const void>(std::make_shared<const Row>(row)); },
                 [&make, &row, index] { return static_cast<QWidget*>(make(row, index)); }});
        }
        place(wanted);
    }

    int count() const { return static_cast<int>(m_rows.size()); }
    QWidget* widget(int index) const;

private:
    struct Wanted {
        QString key;
        std::function<bool(const void*)> sameAs;
        std::function<std::shared_ptr<const void>()> copy;
        std::function<QWidget*()> make;
    };
    struct Shown {
        QString key;
        std::shared_ptr<const void> value;
        QWidget* widget = nullptr;
        std::uint64_t serial = 0;
    };

    void place(const std::vector<Wanted>& wanted);
    void relayout();
    void keepTabOrder();

    QBoxLayout* m_layout;
    Options m_options;
    std::vector<Shown> m_rows;
    std::vector<QWidget*> m_separators;
    std::uint64_t m_nextSerial = 0;
};

} // namespace vellicor
