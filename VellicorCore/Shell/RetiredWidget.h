#pragma once

#include <chrono>
#include <memory>

class QObject;
class QWidget;

namespace vellicor {

// Holds a page or step the user has just left: it goes out of the widget
// tree at once and is destroyed a moment later, once the one replacing it
// has been drawn. Tearing one down, building the other and drawing it in
// one turn of the event loop would hold the window longer than each.
// GUI thread only.
class RetiredWidget {
public:
    static constexpr std::chrono::milliseconds lifetime{300};

    // `owner` bounds the wait: the widget goes with this holder at the latest.
    explicit RetiredWidget(QObject* owner)
        : m_owner(owner) {}
    ~RetiredWidget();
    RetiredWidget(const RetiredWidget&) = delete;
    RetiredWidget& operator=(const RetiredWidget&) = delete;

    // Hides `widget` and takes it out of the tree (a widget retired before
    // is destroyed now); nothing for null.
    void retire(QWidget* widget);

private:
    QObject* m_owner;
    std::unique_ptr<QWidget> m_widget;
};

} // namespace vellicor
