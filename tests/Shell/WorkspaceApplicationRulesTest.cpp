// The rules the kit gives every window: the wheel and unfocused choosers,
// sheets on a short screen, and the check box drawn by the kit's style.
#include "Shell/WorkspaceApplicationRules.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSheet.h"
#include "Shell/WorkspaceSheetBody.h"
#include "Shell/WorkspaceStyle.h"
#include "Shell/WorkspaceTheme.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// A chooser halfway down a tall form in a scroll area, and how to read it.
struct WheelChooserRow {
    const char* name;
    // Returns a new widget without a parent; the layout in build takes it over.
    std::function<QWidget*()> make;
    // Casts down without a check, so it must be given a widget made by the same row.
    std::function<int(const QWidget*)> value;
};

// Builds a small window around a form much taller than itself, so the scroll bar has room to move.
// The window owns all that build creates: the next call replaces it and destroys the previous
// row's widgets, so a chooser pointer is good only until then.
class WheelOverChooserTest : public ::testing::Test {
protected:
    QWidget* build(const WheelChooserRow& row) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_area = new QScrollArea;
        m_area->setWidgetResizable(true);
        auto* form = new QWidget;
        auto* column = new QVBoxLayout(form);
        column->addSpacing(300);
        QWidget* chooser = row.make();
        column->addWidget(chooser);
        column->addSpacing(900);
        // A second widget that can take focus, so a test can place focus away from the chooser.
        m_focusElsewhere = new QPushButton(QStringLiteral("其他"));
        column->addWidget(m_focusElsewhere);
        m_area->setWidget(form);
        layout->addWidget(m_area);
        m_window->resize(400, 300);
        m_window->show();
        m_window->activateWindow();
        // A widget has focus only while its window is active, so the focus checks depend on this
        // wait. It is an EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        // Set after the window is shown, since the bar's range comes from the layout and setValue
        // clamps to it. With 300 pixels of space above the chooser, 150 leaves it in the upper
        // half of the view and the bar free to move either way.
        m_area->verticalScrollBar()->setValue(150);
        return chooser;
    }
    // Sends one notch, 120 units, turned towards the user, at the middle of the widget. Going
    // through QApplication::sendEvent matters: event filters see the event, and when the widget
    // ignores it, it passes on to the parents and so reaches the scroll area. Delivery is finished
    // when the call returns.
    static void wheelDown(QWidget* widget) {
        const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
        QWheelEvent wheel(inside, widget->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }

    std::unique_ptr<QWidget> m_window;
    QScrollArea* m_area = nullptr;
    QPushButton* m_focusElsewhere = nullptr;
};

// Each chooser starts where a downward notch can change it: the combo box at index 0 with two
// entries after it, the spin box and the slider at 50 between 0 and 100. Started at the end of its
// range, a chooser would keep its value even when it handled the wheel.
const std::array wheelChooserRows{
    WheelChooserRow{
        "combo box",
        [] {
            auto* combo = new QComboBox;
            combo->addItems(
                {QStringLiteral("DeepSeek"), QStringLiteral("小米 MiMo"), QStringLiteral("Groq")});
            return static_cast<QWidget*>(combo);
        },
        [](const QWidget* widget) { return static_cast<const QComboBox*>(widget)->currentIndex(); }},
    WheelChooserRow{"spin box",
                    [] {
                        auto* spin = new QSpinBox;
                        spin->setRange(0, 100);
                        spin->setValue(50);
                        return static_cast<QWidget*>(spin);
                    },
                    [](const QWidget* widget) { return static_cast<const QSpinBox*>(widget)->value(); }},
    WheelChooserRow{"slider",
                    [] {
                        auto* slider = new QSlider(Qt::Horizontal);
                        slider->setRange(0, 100);
                        slider->setValue(50);
                        return static_cast<QWidget*>(slider);
                    },
                    [](const QWidget* widget) { return static_cast<const QSlider*>(widget)->value(); }},
};

TEST_F(WheelOverChooserTest, TheWheelOverAnUnfocusedChooserScrollsTheFormAndChangesNothing) {
    for (const auto& row : wheelChooserRows) {
        SCOPED_TRACE(row.name);
        QWidget* chooser = build(row);
        m_focusElsewhere->setFocus();
        const int before = row.value(chooser);
        // Read after the focus change, so a scroll caused by that would not be taken for the
        // wheel's.
        const int scrolled = m_area->verticalScrollBar()->value();

        wheelDown(chooser);
        EXPECT_EQ(row.value(chooser), before);
        EXPECT_GT(m_area->verticalScrollBar()->value(), scrolled);
        EXPECT_FALSE(chooser->hasFocus());
        // The wheel alone never gives it focus: only a click or Tab does.
        EXPECT_EQ(chooser->focusPolicy(), Qt::StrongFocus);
    }
}

// The counterpart of the test above: with focus, the same notch must change the value and leave
// the form where it is, so one event never does both.
TEST_F(WheelOverChooserTest, TheWheelOverAFocusedChooserChangesIt) {
    for (const auto& row : wheelChooserRows) {
        SCOPED_TRACE(row.name);
        QWidget* chooser = build(row);
        chooser->setFocus();
        // Without real focus the rest would exercise the unfocused case, so the test stops here.
        ASSERT_TRUE(chooser->hasFocus());
        const int before = row.value(chooser);
        const int scrolled = m_area->verticalScrollBar()->value();

        wheelDown(chooser);
        EXPECT_NE(row.value(chooser), before);
        EXPECT_EQ(m_area->verticalScrollBar()->value(), scrolled);
    }
}

// Calls the size calculation directly, with no window involved. Height is bounded by the screen
// less the frame allowance, so 1101 on a screen 1000 high becomes 960; width is bounded by the
// full screen, so 2000 becomes 1600. The minimum raises a smaller wish, 600 by 300 to 680 by 400,
// and a minimum of zero sets no lower bound.
TEST(SheetFitTest, ASheetOpensAtItsSizeBoundedByTheScreenLessTheTitleBar) {
    struct Row {
        const char* name;
        QSize wanted;
        QSize minimum;
        QSize expected;
    };
    const QRect screen(0, 0, 1600, 1000);
    const std::array rows{
        Row{"fits", QSize(760, 700), QSize(680, 200), QSize(760, 700)},
        Row{"taller than the screen", QSize(760, 1101), QSize(680, 200), QSize(760, 960)},
        Row{"never below its minimum", QSize(600, 300), QSize(680, 400), QSize(680, 400)},
        Row{"wider than the screen", QSize(2000, 500), QSize(0, 0), QSize(1600, 500)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WorkspaceApplicationRules::fittedSheetSize(row.wanted, row.minimum, screen), row.expected);
    }
}

// Uses a plain QDialog instead of a WorkspaceSheet, so the fitting must come from the
// application's rules and not from the sheet class.
TEST(SheetFitTest, ATallSheetFitsTheScreenItOpensOnAndKeepsItsButtonsInView) {
    QWidget window;
    window.resize(700, 500);
    window.show();
    // Declared after its parent window and so destroyed before it. In the opposite order the
    // window would try to delete a child that lives on the stack.
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(&sheet);
    auto* form = new QWidget;
    form->setFixedHeight(1400);
    layout->addWidget(new WorkspaceSheetBody(form));
    auto* done = new QPushButton(QStringLiteral("完成"));
    layout->addWidget(done);
    sheet.open();
    QApplication::processEvents();

    const QRect available = window.screen()->availableGeometry();
    EXPECT_LE(sheet.height(), available.height() - WorkspaceApplicationRules::windowFrameAllowance);
    // The lower bound rules out a sheet that fits only because it collapsed instead of using the
    // height there is.
    EXPECT_GT(sheet.height(), available.height() * 2 / 3);
    // The button's rectangle is mapped into the sheet's coordinates and must lie wholly inside, so
    // a button cut off at the lower edge fails as well. It sits below the scrolling body, not in
    // it.
    EXPECT_TRUE(sheet.rect().contains(QRect(done->mapTo(&sheet, QPoint(0, 0)), done->size())));

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

// A sheet whose content changes while it is open takes the content's new
// height (a form replacing a choice, a notice appearing), never more than
// the screen allows; a sheet that set its own size keeps it.
TEST(SheetFitTest, AnOpenSheetTakesItsContentsNewHeightWithinTheScreen) {
    enum class Change { grows, shrinks, growsPastTheScreen };
    struct Row {
        const char* name;
        Change change;
        bool ownSize;
    };
    const std::array rows{
        Row{"a form replaces a short choice", Change::grows, false},
        Row{"back to the short choice", Change::shrinks, false},
        Row{"content taller than the screen", Change::growsPastTheScreen, false},
        Row{"a sheet of its own size", Change::grows, true},
    };
    QWidget window;
    window.resize(700, 500);
    window.show();
    const QRect available = window.screen()->availableGeometry();
    // The greatest height a sheet may take on this screen.
    const int room = available.height() - WorkspaceApplicationRules::windowFrameAllowance;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WorkspaceSheet sheet(QStringLiteral("示例"), &window);
        sheet.setIdealWidth(480);
        auto* layout = new QVBoxLayout(&sheet);
        auto* form = new QWidget;
        auto* formLayout = new QVBoxLayout(form);
        auto* text = new WorkspaceLabel(QStringLiteral("选择一个来源。"), WorkspaceTextStyle::body);
        text->setWordWrap(true);
        formLayout->addWidget(text);
        auto* tall = new QWidget;
        // Starts at the opposite extreme of the later change: a shrinking row goes from 300 to 10,
        // a growing one from 10 to 300, and the last kind from 10 to 3000.
        tall->setFixedHeight(row.change == Change::shrinks ? 300 : 10);
        formLayout->addWidget(tall);
        layout->addWidget(new WorkspaceSheetBody(form));
        layout->addWidget(new QPushButton(QStringLiteral("取消")));
        // Sized before it opens, and with a width other than the ideal 480, so the checks can tell
        // this size from a fitted one.
        if (row.ownSize) {
            sheet.resize(500, 260);
        }
        sheet.open();
        QApplication::processEvents();
        const QSize opened = sheet.size();
        EXPECT_EQ(opened.width(), row.ownSize ? 500 : 480);

        const int newHeight = row.change == Change::shrinks ? 10 : row.change == Change::grows ? 300 : 3000;
        tall->setFixedHeight(newHeight);
        // The longer text wraps, so the needed height now depends on the width as well as on the
        // fixed block below it.
        text->setText(QStringLiteral("选择一个来源之后，这里显示它的设置：供应商、模型、密钥与高级设置，"
                                     "一行写不下，换到第二行。"));
        // The change reaches the sheet through posted layout events, and handling one can post
        // another, so the loop gives them several turns to settle.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
        }

        if (row.ownSize) {
            EXPECT_EQ(sheet.size(), QSize(500, 260));
        } else if (row.change == Change::growsPastTheScreen) {
            EXPECT_EQ(sheet.height(), room);
            // A sheet that grew downwards from where it opened could run off the screen, so its
            // position is checked along with its height. The top is measured with the frame, the
            // bottom without it.
            EXPECT_GE(sheet.frameGeometry().top(), available.top()) << "it stays on the screen";
            EXPECT_LE(sheet.geometry().bottom(), available.bottom());
        } else {
            EXPECT_EQ(sheet.height(), sheet.sizeHint().height()) << "exactly the content's height";
            // For the shrinking row this only says that the sheet did not grow; the comparison
            // with the size hint above pins the new height.
            EXPECT_EQ(row.change == Change::grows, sheet.height() > opened.height());
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the wrapped line is whole";
        }
        EXPECT_EQ(sheet.width(), opened.width()) << "the width stays";
        sheet.reject();
    }
}

// The outline of an unchecked box stands out from the window in both
// appearances; Fusion's, a shade darker than the window, vanished on dark.
TEST(WorkspaceStyleTest, AnUncheckedBoxIsOutlinedVisiblyInBothAppearances) {
    WorkspaceStyle style;
    for (const auto appearance : {WorkspaceAppearance::light, WorkspaceAppearance::dark}) {
        SCOPED_TRACE(appearance == WorkspaceAppearance::light ? "light" : "dark");
        const QPalette palette = WorkspaceTheme::palette(appearance);
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(palette.color(QPalette::Window));
        QStyleOptionButton option;
        // The box covers pixels 3 to 16 both ways, leaving a margin of plain window colour around
        // it.
        option.rect = QRect(3, 3, 14, 14);
        option.palette = palette;
        option.state = QStyle::State_Enabled | QStyle::State_Off;
        {
            // The painter ends with this block, before the image is read.
            QPainter painter(&image);
            style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
        }
        const QColor window = palette.color(QPalette::Window);
        // The left edge at mid-height, away from the corners, where the outline could be rounded
        // or blended.
        const QColor edge = image.pixelColor(3, 10);
        // The difference in grey counts in either direction, since the outline may be darker on
        // light and lighter on dark. On a window of grey 50, for example, an edge of 80 would fail
        // and one of 95 would pass.
        EXPECT_GT(std::abs(qGray(edge.rgb()) - qGray(window.rgb())), 40)
            << qPrintable(edge.name()) << " on " << qPrintable(window.name());
    }
}

} // namespace
} // namespace vellicor
