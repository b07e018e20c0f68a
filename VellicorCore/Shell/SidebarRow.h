#pragma once

#include <QAbstractButton>

namespace vellicor {

// One entry of the sidebar: a page row (its symbol at 15 px in a 20 px
// column, its title at 13 px, 37 px high, radius 7) or the cloud-service
// card (a 24 px light symbol, the title, a chevron; radius 8). The selected
// entry is drawn in the accent colour on the accent at 10 % and reports
// itself checked to assistive technology. The whole rectangle takes the
// click. GUI thread only.
class SidebarRow final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { page, card };

    SidebarRow(const QString& title, const QString& symbol, Look look = Look::page,
               QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QString m_symbol;
    Look m_look;
};

} // namespace vellicor
