#pragma once

#include <QObject>

namespace vellicor {

// A published object of the application state: it announces that it changed
// with one `changed()` signal, emitted on the next turn of the event loop
// however many changes that turn made, and never after the object is gone.
// Lives on the main thread; every member is called there.
class StateObject : public QObject {
    Q_OBJECT

public:
    explicit StateObject(QObject* parent = nullptr);

signals:
    // Something published changed; read the object again.
    void changed();

protected:
    // Schedules one `changed()` for the next turn of the event loop; further
    // calls before it is emitted add nothing.
    void announceChange();

private:
    bool m_announcementPending = false;
};

} // namespace vellicor
