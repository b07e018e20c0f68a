/*
 * Finds the icon of the installed Zotero application without blocking the GUI thread. The search
 * folders are taken from the environment first, then a worker thread looks through desktop entries
 * and loads image files, giving either a theme icon name, an image or both. The watcher's finished
 * handler turns that into the final image on the object's own thread, because theme icons and
 * pixmaps belong to the GUI thread, and then announces it. Files that are missing or unreadable
 * lead to the next fallback, not to an error.
 */
#include "Views/Outputs/ZoteroIconSource.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vellicor {

namespace {

// The Icon value of a desktop entry's main group, or nothing.
std::optional<std::string> desktopEntryIcon(const std::filesystem::path& file) {
    // A file that can't be opened makes the first getline fail, which ends as no icon.
    std::ifstream stream(file);
    std::string line;
    bool inMainGroup = false;
    // A desktop entry is a few lines; a huge or binary file ends the read early.
    for (int count = 0; count < 2000 && std::getline(stream, line); ++count) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            // Other groups, such as those for desktop actions, can have an Icon key of their own,
            // so the flag is set anew at each group header.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // Matches the plain key only; a localized `Icon[de]=` doesn't start with this text.
        if (inMainGroup && line.starts_with("Icon=")) {
            auto value = line.substr(5);
            if (value.empty()) {
                return std::nullopt;
            }
            return value;
        }
    }
    return std::nullopt;
}

// Fits the image into a square of `side`, enlarging small ones, with its proportions kept. A null
// image, as QImage gives for a file it can't decode, becomes nothing.
std::optional<QImage> zoteroSized(QImage image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    return image.scaled(ZoteroIconSource::side, ZoteroIconSource::side, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

std::optional<QImage> zoteroIconFile(const std::filesystem::path& file) {
    std::error_code error;
    // The overload with an error code reports a failed check as false instead of throwing.
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return zoteroSized(QImage(QString::fromStdString(file.string())));
}

// What an entry's Icon value names: a file (read here) or a theme icon.
ZoteroIconSource::Found zoteroIconNamed(const std::string& icon) {
    const std::filesystem::path path(icon);
    if (path.is_absolute()) {
        return {std::nullopt, zoteroIconFile(path)};
    }
    return {icon, std::nullopt};
}

// Accepts absolute paths only; an unset, empty or relative value gives an empty path, which
// callers treat as not set.
std::filesystem::path zoteroEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::filesystem::path(value) : std::filesystem::path();
}

} // namespace

ZoteroIconSource::Locations ZoteroIconSource::Locations::fromProcess() {
    Locations locations;
    auto home = zoteroEnvironmentPath("XDG_DATA_HOME");
    if (home.empty()) {
        if (const auto user = zoteroEnvironmentPath("HOME"); !user.empty()) {
            home = user / ".local" / "share";
        }
    }
    // The user's own folder goes first, so its entry wins over a shared one of the same name.
    if (!home.empty()) {
        locations.dataDirectories.push_back(home);
    }
    const char* shared = std::getenv("XDG_DATA_DIRS");
    std::string list = shared && *shared ? shared : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // Splits at colons and drops pieces that aren't absolute. "/a::/b" gives "/a", an empty piece
    // that is skipped, and "/b"; there `find` returns npos, `end` becomes the length 6, and
    // `start` = 7 ends the loop.
    while (start <= list.size()) {
        const auto end = std::min(list.find(':', start), list.size());
        const std::filesystem::path folder(list.substr(start, end - start));
        if (folder.is_absolute()) {
            locations.dataDirectories.push_back(folder);
        }
        start = end + 1;
    }
    locations.installedIcon = "/opt/zotero/icons/icon128.png";
    return locations;
}

ZoteroIconSource::Found ZoteroIconSource::read(const Locations& locations) {
    const std::string entries[] = {std::string(applicationID) + ".desktop", "zotero.desktop"};
    // Names are the outer loop: an entry under the application ID in the last folder is preferred
    // to a `zotero.desktop` in the first.
    for (const auto& entry : entries) {
        for (const auto& folder : locations.dataDirectories) {
            const auto file = folder / "applications" / entry;
            std::error_code error;
            if (!std::filesystem::is_regular_file(file, error)) {
                continue;
            }
            // The registered application: its own icon, or none at all.
            const auto icon = desktopEntryIcon(file);
            auto found = icon ? zoteroIconNamed(*icon) : Found{};
            // Filled in even when a theme icon was named, as the theme may turn out not to have
            // it.
            if (!found.image) {
                found.image = zoteroIconFile(locations.installedIcon);
            }
            return found;
        }
    }
    return {std::nullopt, zoteroIconFile(locations.installedIcon)};
}

// Call on the GUI thread, since it uses QIcon and QPixmap. The theme icon is preferred, and the
// image already read is used when the theme has none.
std::optional<QImage> ZoteroIconSource::resolved(const Found& found) {
    if (found.themeIcon) {
        const QIcon themed = QIcon::fromTheme(QString::fromStdString(*found.themeIcon));
        if (!themed.isNull()) {
            // A theme may return a pixmap smaller than asked for, so it is scaled to the common
            // size as well.
            if (auto image = zoteroSized(themed.pixmap(side, side).toImage())) {
                return image;
            }
        }
    }
    return found.image;
}

// Does both steps at once on the calling thread, file reads included.
std::optional<QImage> ZoteroIconSource::lookUp(const Locations& locations) {
    return resolved(read(locations));
}

ZoteroIconSource::ZoteroIconSource(Reader reader, QObject* parent)
    : QObject(parent)
    , m_pool(new QThreadPool(this))
    , m_watcher(new QFutureWatcher<Found>(this)) {
    m_pool->setMaxThreadCount(1);
    // Connected before `setFuture` below, so that even a read that ends at once is reported.
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this] {
        m_image = resolved(m_watcher->result());
        m_read = true;
        emit imageChanged();
    });
    // A read that fails finds nothing: the views keep the fallback.
    auto guarded = [reader = std::move(reader)]() -> Found {
        try {
            return reader();
        } catch (const std::exception&) {
            return {};
        }
    };
    m_watcher->setFuture(QtConcurrent::run(m_pool, std::move(guarded)));
}

// The watcher goes first, so a read ending now reports to no one; the pool
// then waits for it.
ZoteroIconSource::~ZoteroIconSource() {
    // Left to QObject, the children would be deleted in the order they were created: the pool
    // first, waiting while the watcher still existed.
    delete m_watcher;
}

ZoteroIconSource& ZoteroIconSource::shared() {
    // Owned by the application object; the QPointer becomes null when that deletes the source, so
    // a later call builds a new one instead of using a dangling pointer.
    static QPointer<ZoteroIconSource> source;
    if (!source) {
        // The environment is read in the capture, on the calling thread; the worker gets its own
        // copy of the locations.
        source = new ZoteroIconSource([locations = Locations::fromProcess()] { return read(locations); },
                                      QCoreApplication::instance());
    }
    return *source;
}

} // namespace vellicor
