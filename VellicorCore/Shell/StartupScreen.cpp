#include "Shell/StartupScreen.h"

#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTheme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace vellicor {

StartupScreen::StartupScreen(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* card = new WorkspaceRoundedBox(this);
    card->setObjectName(QStringLiteral("loadingCard"));
    card->setCornerRadius(24);
    card->setFill(WorkspaceTheme::background());
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(0, 0, 0, 20));
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 8);
    card->setGraphicsEffect(shadow);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 28, 28, 28);
    cardLayout->setSpacing(14);
    cardLayout->addWidget(new WorkspaceSpinner(WorkspaceControlSize::large, card), 0, Qt::AlignHCenter);
    cardLayout->addWidget(
        new WorkspaceLabel(QStringLiteral("正在加载本地工作流..."), WorkspaceTextStyle::headline, card), 0,
        Qt::AlignHCenter);
    layout->addWidget(card, 0, Qt::AlignCenter);
}

void StartupScreen::setGuide(QWidget* guide) {
    if (m_guide || !guide) {
        return;
    }
    m_guide = guide;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (auto* item = layout->takeAt(0)) {
        if (item->widget()) {
            // Hidden at once: out of the layout, the loading card would
            // otherwise stay drawn at the top left until it is deleted.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    guide->setParent(this);
    guide->setMaximumWidth(guideMaximumWidth);
    guide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(guide, 100);
    row->addStretch(1);
    layout->addLayout(row, 1);
    guide->show();
}

void StartupScreen::paintEvent(QPaintEvent*) {
    const QColor window = palette().color(QPalette::Window);
    const QColor underPage =
        WorkspaceColor::isDarkPalette(palette()) ? window.darker(125) : window.darker(108);
    // The gradient is drawn once per size and colour and then copied: every
    // repaint of the guide in front of it (a key typed, a step shown) would
    // otherwise compute it again for the whole area it covers.
    const qreal scale = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * scale).toSize();
    if (m_backdrop.size() != pixels || m_backdropColors != std::pair{underPage, window}) {
        m_backdrop = QPixmap(pixels);
        m_backdrop.setDevicePixelRatio(scale);
        QPainter backdrop(&m_backdrop);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, underPage);
        gradient.setColorAt(1, window);
        backdrop.fillRect(rect(), gradient);
        m_backdropColors = {underPage, window};
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_backdrop);
}

} // namespace vellicor
