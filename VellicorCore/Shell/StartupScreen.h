#pragma once

#include <utility>

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace vellicor {

// The screens before the pages, on a gradient from the under-page shade at
// the top left to the window colour at the bottom right: the loading card
// (a large spinner and "正在加载本地工作流..." on a rounded card with a soft
// shadow), or a host for the first-run guide, padded 24 px and never wider
// than 1080 px, centred. GUI thread only.
class StartupScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int guideMaximumWidth = 1080;

    // The loading screen.
    explicit StartupScreen(QWidget* parent = nullptr);
    // The guide's host; `guide` is placed once and kept.
    void setGuide(QWidget* guide);
    QWidget* guide() const { return m_guide; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_guide = nullptr;
    // The gradient as last drawn, with its two colours.
    QPixmap m_backdrop;
    std::pair<QColor, QColor> m_backdropColors;
};

} // namespace vellicor
