#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>

template <typename T>
class QFutureWatcher;
class QThreadPool;

namespace vellicor {

// The Zotero desktop application's own icon, for the Zotero actions. Looked
// up once per process and kept: installing or removing Zotero shows only
// after the next launch. The desktop entry and the icon files are read on a
// worker thread; until they are, image() answers nothing (the views draw the
// fallback symbol) and imageChanged tells the views to repaint. GUI thread
// (a theme's icons are read through the GUI).
class ZoteroIconSource final : public QObject {
    Q_OBJECT
public:
    // The application's registered desktop entries.
    static constexpr const char* applicationID = "org.zotero.zotero";
    // Side of the icon kept, in pixels; the views scale it to their frames.
    static constexpr int side = 256;

    // Where the application is looked for: the XDG data folders, whose
    // "applications" hold its desktop entry, then the icon of the usual
    // install folder.
    struct Locations {
        std::vector<std::filesystem::path> dataDirectories;
        std::filesystem::path installedIcon;

        // XDG_DATA_HOME (else ~/.local/share) then XDG_DATA_DIRS (else
        // /usr/local/share and /usr/share), and /opt/zotero.
        static Locations fromProcess();
    };

    // What the disk tells of the icon.
    struct Found {
        // The entry's icon when it names a theme icon: looked up through the
        // GUI's icon theme, before `image`.
        std::optional<std::string> themeIcon;
        // The entry's icon file, else the installed icon, sized to side ×
        // side.
        std::optional<QImage> image;
    };
    // Reads the disk; runs on a worker thread.
    using Reader = std::function<Found()>;

    // What the first of "org.zotero.zotero.desktop" and "zotero.desktop" in
    // the data folders names as its Icon (a file, else a theme icon), else
    // the installed icon file. Reads the disk on every call; any thread.
    static Found read(const Locations& locations);
    // The icon `found` stands for: the theme icon when the theme has it,
    // else the image; nothing when Zotero cannot be found. GUI thread.
    static std::optional<QImage> resolved(const Found& found);
    // read then resolved, on the calling thread.
    static std::optional<QImage> lookUp(const Locations& locations);

    // Starts `reader` on a worker thread.
    explicit ZoteroIconSource(Reader reader, QObject* parent = nullptr);
    ~ZoteroIconSource() override;

    // The process's source, over Locations::fromProcess(): made, and its
    // read started, on the first call; owned by the application.
    static ZoteroIconSource& shared();

    // The icon, or nothing while the read runs and when Zotero cannot be
    // found.
    const std::optional<QImage>& image() const { return m_image; }
    // True once the read has ended.
    bool isRead() const { return m_read; }

signals:
    // The read has ended (once), whatever it found.
    void imageChanged();

private:
    QThreadPool* m_pool;
    QFutureWatcher<Found>* m_watcher;
    std::optional<QImage> m_image;
    bool m_read = false;
};

} // namespace vellicor
