/*
 * Checks the Zotero icon from the file on disk to the painted widget. The source tests build
 * desktop entries and icon files in a sandbox and tell by colour which file was chosen. A further
 * test checks that the read runs on a worker and is announced by one signal, and the widget tests
 * check that the views repaint on that signal. The badge tests need no icon file: they check a
 * size rule and sample pixels of a painted image.
 */
#include "Views/Outputs/ZoteroIcon.h"
#include "Views/Outputs/ZoteroIconSource.h"

#include "Support/TemporaryDirectory.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

class ZoteroIconSourceTest : public SandboxTest {
protected:
    // A 64 × 32 PNG of one colour.
    std::filesystem::path writeIcon(const std::filesystem::path& relative, const QColor& color) const {
        // Twice as wide as high, so that scaling which ignored the aspect would show. At 256 wide
        // the factor is 4, and the height must become 128.
        QImage image(64, 32, QImage::Format_ARGB32);
        image.fill(color);
        const auto path = sandbox() / relative;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
    // Two share folders for desktop entries and one fixed icon path for the install folder, all
    // inside the sandbox, so a Zotero installed on the machine can't be picked up through them.
    ZoteroIconSource::Locations locations() const {
        return {{sandbox() / "home-share", sandbox() / "usr-share"}, sandbox() / "opt" / "icon128.png"};
    }
};

TEST_F(ZoteroIconSourceTest, TheRegisteredApplicationComesFirstThenTheInstallFolder) {
    struct Row {
        const char* name;
        const char* entryFolder; // nullptr: no desktop entry
        const char* entryName;
        std::string entryText; // "@icon" stands for the entry's icon file
        bool installed;
        const char* expected; // "entry", "installed" or nullptr
    };
    // The rows cover carriage returns at line ends, an Icon line outside the main group, and icon
    // names that lead nowhere. An entry without a usable icon falls through to the installed one,
    // or to nothing. The broken entry is built with an explicit length, because a plain C string
    // would end at its NUL byte.
    const std::array rows{
        Row{"registered", "usr-share", "org.zotero.zotero.desktop",
            "[Desktop Entry]\nName=Zotero\nIcon=@icon\n", true, "entry"},
        Row{"older entry name", "home-share", "zotero.desktop", "[Desktop Entry]\r\nIcon=@icon\r\n", false,
            "entry"},
        Row{"only installed", nullptr, "", "", true, "installed"},
        Row{"icon in another group", "usr-share", "org.zotero.zotero.desktop",
            "[Desktop Action New]\nIcon=@icon\n[Desktop Entry]\nName=Zotero\n", true, "installed"},
        Row{"broken entry", "usr-share", "org.zotero.zotero.desktop", std::string("\xff\xfe\0Icon=\x80", 8),
            false, nullptr},
        Row{"missing icon file", "usr-share", "org.zotero.zotero.desktop",
            "[Desktop Entry]\nIcon=/nowhere.png\n", false, nullptr},
        Row{"theme without the icon", "usr-share", "org.zotero.zotero.desktop",
            "[Desktop Entry]\nIcon=vellicor-test-no-such-icon\n", true, "installed"},
        Row{"nothing", nullptr, "", "", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The sandbox is emptied for each row, or an entry or icon left by an earlier row could
        // answer for this one.
        std::filesystem::remove_all(sandbox());
        std::filesystem::create_directories(sandbox());
        // Written even in rows without a desktop entry. There it must not be found, since only an
        // entry leads to it.
        const auto entryIcon = writeIcon("entry/zotero.png", QColor(200, 30, 40));
        if (row.installed) {
            writeIcon("opt/icon128.png", QColor(20, 30, 200));
        }
        if (row.entryFolder) {
            auto text = row.entryText;
            // The sandbox path is known only at run time, so it is put in here; 5 is the length of
            // the placeholder. Rows without the placeholder keep their text unchanged.
            if (const auto at = text.find("@icon"); at != std::string::npos) {
                text.replace(at, 5, entryIcon.string());
            }
            writeFile(std::filesystem::path(row.entryFolder) / "applications" / row.entryName, text);
        }
        const auto image = ZoteroIconSource::lookUp(locations());
        if (!row.expected) {
            EXPECT_FALSE(image.has_value());
            continue;
        }
        ASSERT_TRUE(image.has_value());
        // Sized to 256 points wide, its aspect kept.
        EXPECT_EQ(image->size(), QSize(256, 128));
        const QColor expected =
            std::string(row.expected) == "entry" ? QColor(200, 30, 40) : QColor(20, 30, 200);
        // The middle of the 256 × 128 image, far from the edges, where scaling could blend the
        // colour.
        EXPECT_EQ(image->pixelColor(128, 64).rgb(), expected.rgb());
    }
}

TEST_F(ZoteroIconSourceTest, AnswersNothingAtOnceThenTheIconReadOnAWorker) {
    writeIcon("entry/zotero.png", QColor(200, 30, 40));
    writeFile("usr-share/applications/org.zotero.zotero.desktop",
              "[Desktop Entry]\nIcon=" + (sandbox() / "entry" / "zotero.png").string() + "\n");
    // Atomic because the worker writes it and the test's thread reads it. It is declared before
    // the source, so it is destroyed after it.
    std::atomic<std::thread::id> readOn;
    // The locations are worked out on the test's thread and captured by value, so the worker
    // doesn't reach into the fixture.
    ZoteroIconSource source([&readOn, locations = locations()] {
        readOn = std::this_thread::get_id();
        return ZoteroIconSource::read(locations);
    });
    QSignalSpy changed(&source, &ZoteroIconSource::imageChanged);
    // The views draw the fallback until the read has ended.
    EXPECT_FALSE(source.isRead());
    EXPECT_FALSE(source.image().has_value());

    // Waits with the event loop running, up to the default time limit, so the end of the read can
    // be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&source] { return source.isRead(); }));
    EXPECT_EQ(changed.count(), 1);
    // A read on the test's own thread would give the right image too, so the thread has to be
    // compared as well.
    EXPECT_NE(readOn.load(), std::this_thread::get_id());
    ASSERT_TRUE(source.image().has_value());
    EXPECT_EQ(source.image()->size(), QSize(256, 128));
    EXPECT_EQ(source.image()->pixelColor(128, 64).rgb(), QColor(200, 30, 40).rgb());
}

// Counts the paint events of the widget it is installed on and passes each on to the base class,
// so the widget still paints.
class ZoteroPaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(ZoteroIconTest, EachViewRepaintsWhenTheIconHasBeenRead) {
    auto& source = ZoteroIconSource::shared();
    // The shared read has to be over first; otherwise its own signal could cause the repaint that
    // is meant to come from the one sent below.
    ASSERT_TRUE(QTest::qWaitFor([&source] { return source.isRead(); }));
    ZoteroIcon icon(40, 1.0);
    ZoteroActionIcon action(ZoteroActionState::ready, 34);
    for (QWidget* view : {static_cast<QWidget*>(&icon), static_cast<QWidget*>(&action)}) {
        SCOPED_TRACE(view->metaObject()->className());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        // Lets the paints caused by showing the view finish before the counter is installed, so
        // that they aren't counted.
        QCoreApplication::processEvents();
        ZoteroPaintCounter counter;
        view->installEventFilter(&counter);
        emit source.imageChanged();
        EXPECT_TRUE(QTest::qWaitFor([&counter] { return counter.paints > 0; }));
        view->removeEventFilter(&counter);
        view->hide();
    }
}

TEST(ZoteroActionIconTest, TheBadgeGrowsOnlyBeyondThirtyFourPoints) {
    struct Row {
        double side;
        double font;
    };
    // Sides 30 and 34 both give 11, the smallest size here. At 40 the font is 12.8, which is 0.32
    // of the side.
    for (const auto& row : std::array{Row{30, 11}, Row{34, 11}, Row{40, 12.8}}) {
        SCOPED_TRACE(row.side);
        EXPECT_DOUBLE_EQ(zoteroBadgeFontSize(row.side), row.font);
    }
}

TEST(ZoteroActionIconTest, EachStateDrawsItsBadgeColourBelowRightOfTheCentre) {
    struct Row {
        ZoteroActionState state;
        bool green;
        bool red;
    };
    const std::array rows{
        Row{ZoteroActionState::saved, true, false},
        Row{ZoteroActionState::failed, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.state));
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in a block of its own, so that it has ended before the image is
            // read.
            QPainter painter(&image);
            paintZoteroActionIcon(painter, QRectF(0, 0, 120, 120), row.state);
        }
        // The badge's centre lies 0.26 of the side right of and below the centre;
        // its rim (a little off the centre, away from the white symbol) shows the colour.
        const QColor rim = image.pixelColor(60 + 31 - 14, 60 + 31);
        // For a side of 120 the offset is 0.26 × 120 = 31.2, so the badge's centre is near (91,
        // 91) and the sample, 14 to the left, lies at (77, 91). Only the stronger of red and green
        // is compared, which leaves the exact shade free.
        EXPECT_EQ(rim.green() > rim.red(), row.green) << rim.name().toStdString();
        EXPECT_EQ(rim.red() > rim.green(), row.red) << rim.name().toStdString();
    }
    ZoteroActionIcon icon(ZoteroActionState::ready, 30);
    EXPECT_EQ(icon.size(), QSize(30, 30));
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Zotero"));
}

} // namespace
} // namespace vellicor::test
