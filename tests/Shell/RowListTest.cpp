// The kit's row list: rows keyed by id keep their widgets while unchanged,
// and the layout and the tab order follow the rows.
#include "Shell/RowList.h"
#include "ShellTestSupport.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Equality covers both fields, so b with B and b with B2 are different rows that share one id.
struct TestRow {
    QString id;
    QString text;
    bool operator==(const TestRow&) const = default;
};

// Steps run in order against one list, so each starts from the rows the step before it left. Every
// id missing from kept has to be built anew: "one added in front" has three rows and keeps two, so
// one widget is made.
struct Step {
    const char* name;
    std::vector<TestRow> rows;
    // Ids whose widget must be the one shown before this step.
    std::vector<QString> kept;
};

// The rows as laid out: each row's id, separators as "-".
QStringList laidOut(QVBoxLayout& layout) {
    QStringList names;
    for (int index = 0; index < layout.count(); ++index) {
        // A layout item without a widget is a spacer, which is how the stretch is told from rows
        // and separators.
        if (auto* widget = layout.itemAt(index)->widget()) {
            names << (widget->objectName().isEmpty() ? QStringLiteral("-") : widget->objectName());
        } else {
            names << QStringLiteral("stretch");
        }
    }
    return names;
}

// The fields in the window's tab order.
QStringList tabOrder(QWidget& host) {
    QStringList names;
    // The focus chain is a ring, so the walk ends when it comes back to the host. Row widgets and
    // separators are in the ring too; only line edits are counted, each named after the row widget
    // that is its parent.
    for (QWidget* widget = host.nextInFocusChain(); widget != &host; widget = widget->nextInFocusChain()) {
        if (qobject_cast<QLineEdit*>(widget)) {
            names << widget->parentWidget()->objectName();
        }
    }
    return names;
}

TEST(RowListTest, AnUpdateKeepsUnchangedRowsAndReplacesOnlyWhatChanged) {
    const std::array steps{
        Step{"first rows", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {}},
        Step{"same rows", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {"a", "b", "c"}},
        Step{"one changed", {{"a", "A"}, {"b", "B2"}, {"c", "C"}}, {"a", "c"}},
        Step{"one removed", {{"a", "A"}, {"c", "C"}}, {"a", "c"}},
        Step{"one added in front", {{"d", "D"}, {"a", "A"}, {"c", "C"}}, {"a", "c"}},
        Step{"reordered", {{"c", "C"}, {"d", "D"}, {"a", "A"}}, {"a", "c", "d"}},
        Step{"emptied", {}, {}},
    };
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // The widgets made here get no object name, which is why laidOut reports them as "-".
    RowList list(layout, {[] { return new QWidget; }, true, {}});
    // A QPointer turns null when its widget is deleted, so widgets from the previous step can
    // still be looked up after the update has dropped them.
    std::map<QString, QPointer<QWidget>> shown;
    int made = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        made = 0;
        list.update(
            step.rows, [](const TestRow& row) { return row.id; },
            [&made](const TestRow& row, std::size_t) {
                ++made;
                auto* widget = new QWidget;
                // The object name carries the row's id. The map below, laidOut and tabOrder all
                // identify a row by it, so a row without a name would pass for a separator.
                widget->setObjectName(row.id);
                new QLineEdit(row.text, widget);
                return widget;
            });
        std::map<QString, QPointer<QWidget>> now;
        QStringList expected;
        for (int index = 0; index < list.count(); ++index) {
            now[list.widget(index)->objectName()] = list.widget(index);
        }
        for (const auto& row : step.rows) {
            if (!expected.isEmpty()) {
                expected << QStringLiteral("-");
            }
            expected << row.id;
        }
        for (const auto& id : step.kept) {
            // Pointers are compared, not contents: a rebuilt widget with the same text would fail
            // here.
            EXPECT_EQ(now[id].data(), shown[id].data()) << id.toStdString();
        }
        // In "one changed" that is 3 - 2 = 1 call, for b alone; in "same rows" it is 0.
        EXPECT_EQ(made, static_cast<int>(step.rows.size() - step.kept.size()));
        // This stops the test on a mismatch because the loop below uses the row indexes on the
        // list.
        ASSERT_EQ(list.count(), static_cast<int>(step.rows.size()));
        for (std::size_t index = 0; index < step.rows.size(); ++index) {
            const auto* field = list.widget(static_cast<int>(index))->findChild<QLineEdit*>();
            EXPECT_EQ(field->text(), step.rows[index].text);
        }
        // The stretch is expected last at every step, and after "emptied" it is the only item
        // left.
        expected << QStringLiteral("stretch");
        EXPECT_EQ(laidOut(*layout), expected);
        QStringList ids;
        for (const auto& row : step.rows) {
            ids << row.id;
        }
        // Tab order must follow the rows, not the order of creation: "reordered" expects c, d, a
        // although d was built last.
        EXPECT_EQ(tabOrder(host), ids);
        // What went is off the host at once.
        for (const auto& [id, widget] : shown) {
            if (widget && !now.contains(id)) {
                EXPECT_EQ(widget->parentWidget(), nullptr) << id.toStdString();
            }
        }
        shown = now;
    }
}

} // namespace
} // namespace vellicor
