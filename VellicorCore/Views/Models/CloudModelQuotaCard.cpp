/*
 * Builds the quota card's widgets once and afterwards only shows, hides and refills them. The
 * constructor lays out header, error block, quota block, loading and empty blocks and footer from
 * top to bottom, then draws a default state. From there `apply` is the way in: it has
 * CloudModelQuotaPresenter turn the pool state into a view, keeps that in `m_view` and copies it
 * onto the widgets. The way out is `refreshRequested`, sent by the button and by showing the card;
 * the display stays as it was until `apply` is called again.
 */
#include "Views/Models/CloudModelQuotaCard.h"

#include "Shell/KitWidgets.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTheme.h"
#include "Views/Models/ModelInlineNotice.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace vellicor {

namespace {

// The bar counts in thousandths so that a fraction is drawn as it is.
constexpr int quotaBarSteps = 1000;

} // namespace

// Members are initialised in the order the header declares them. `m_quota` must stay declared
// ahead of `m_bar`, `m_exhausted` and `m_reset`, which take it as their parent; declared later, it
// would be passed on uninitialised.
CloudModelQuotaCard::CloudModelQuotaCard(QWidget* parent)
    : QWidget(parent)
    , m_refresh(new WorkspaceButton(QStringLiteral("刷新"), WorkspaceButtonKind::standard, this))
    , m_error(new ModelInlineNotice(this))
    , m_stale(makeCaption(QStringLiteral("以下为上次成功获取的数据，当前额度尚未确认。"), this))
    , m_quota(new QWidget(this))
    , m_bar(new QProgressBar(m_quota))
    , m_exhausted(makeCaption(QStringLiteral("本月额度已用完"), m_quota))
    , m_reset(makeCaption(QString(), m_quota))
    , m_shared(makeCaption(QStringLiteral("所有工作流的云端报告与问题主动追踪共用此额度。"), this))
    , m_loading(new QWidget(this))
    , m_empty(new WorkspaceEmptyState(QStringLiteral("暂未获取额度"), QStringLiteral("cloud"),
                                      QStringLiteral("检查账户状态与网络连接后，点击刷新重试。"), this)) {
    setObjectName(QStringLiteral("cloudModelQuotaView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    buildHeader(column);

    // The error and the stale caption share an inner layout, so they sit 8 pixels apart while the
    // column's spacing of 24 separates them from the other blocks.
    auto* errorBlock = new QVBoxLayout;
    errorBlock->setSpacing(8);
    m_error->setObjectName(QStringLiteral("cloudQuotaError"));
    m_stale->setObjectName(QStringLiteral("cloudQuotaStale"));
    errorBlock->addWidget(m_error);
    errorBlock->addWidget(m_stale);
    column->addLayout(errorBlock);

    buildQuotaBlock(column);
    m_shared->setObjectName(QStringLiteral("cloudQuotaShared"));
    column->addWidget(m_shared);

    m_loading->setObjectName(QStringLiteral("cloudQuotaLoading"));
    // Spinner and caption are children of `m_loading`, so `apply` shows or hides both through that
    // one widget.
    auto* loading = new QVBoxLayout(m_loading);
    loading->setContentsMargins(40, 40, 40, 40);
    loading->setSpacing(8);
    loading->addWidget(new WorkspaceSpinner(WorkspaceControlSize::regular, m_loading), 0, Qt::AlignHCenter);
    loading->addWidget(makeCaption(QStringLiteral("正在获取云端额度…"), m_loading), 0, Qt::AlignHCenter);
    column->addWidget(m_loading);
    m_empty->setObjectName(QStringLiteral("cloudQuotaEmpty"));
    column->addWidget(m_empty);

    auto* footer = makeCaption(QStringLiteral("个人 API、ChatGPT 订阅和本地模型使用各自的额度。"), this);
    footer->setObjectName(QStringLiteral("cloudQuotaFooter"));
    column->addWidget(footer);
    // Sets the first visibility of the blocks. Without it the quota, loading and empty blocks
    // would all appear together until the owner's first `apply`.
    apply(CloudPoolState{});
}

void CloudModelQuotaCard::buildHeader(QVBoxLayout* column) {
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(new WorkspaceLabel(QStringLiteral("云端模型额度"),
                                         WorkspaceTheme::font(WorkspaceTextStyle::title3, QFont::DemiBold),
                                         WorkspaceTheme::primary(), this));
    titles->addWidget(new WorkspaceLabel(QStringLiteral("本账户共用 · 适用于所有工作流"),
                                         WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                         WorkspaceTheme::secondary(), this));
    header->addLayout(titles);
    header->addStretch(1);
    m_refresh->setObjectName(QStringLiteral("refreshCloudQuota"));
    m_refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    column->addLayout(header);
    // Signal to signal: the button's `checked` argument is dropped because `refreshRequested`
    // takes none.
    connect(m_refresh, &QPushButton::clicked, this, &CloudModelQuotaCard::refreshRequested);
}

void CloudModelQuotaCard::buildQuotaBlock(QVBoxLayout* column) {
    m_quota->setObjectName(QStringLiteral("cloudQuotaBlock"));
    auto* quota = new QVBoxLayout(m_quota);
    quota->setContentsMargins(0, 12, 0, 12);
    quota->setSpacing(12);
    quota->addWidget(new WorkspaceLabel(QStringLiteral("本月云端额度"),
                                        WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                        WorkspaceTheme::secondary(), m_quota));
    m_bar->setObjectName(QStringLiteral("cloudQuotaBar"));
    m_bar->setAccessibleName(QStringLiteral("本月云端额度使用进度"));
    // QProgressBar holds whole numbers, so the range must be the same step count that `apply`
    // multiplies the fraction by.
    m_bar->setRange(0, quotaBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    // A style sheet takes colours as text, so the accent is resolved against the palette here,
    // when the block is built, and written in by name.
    const auto accent = WorkspaceTheme::accent().resolved(palette()).name();
    m_bar->setStyleSheet(
        QStringLiteral(
            "QProgressBar { border: none; border-radius: 3px; background: rgba(128, 128, 128, 50); }"
            "QProgressBar::chunk { border-radius: 3px; background: %1; }")
            .arg(accent));
    quota->addWidget(m_bar);
    m_exhausted->setObjectName(QStringLiteral("cloudQuotaExhausted"));
    m_reset->setObjectName(QStringLiteral("cloudQuotaReset"));
    quota->addWidget(m_exhausted);
    quota->addWidget(m_reset);
    column->addWidget(m_quota);
}

// Sets every changeable part from the new view, so nothing from an earlier state stays on show.
// The date in the reset line follows the application's default locale.
void CloudModelQuotaCard::apply(const CloudPoolState& state) {
    m_view = CloudModelQuotaPresenter::present(state, QLocale());
    m_refresh->setEnabled(m_view.refreshEnabled);
    m_error->setVisible(m_view.errorNotice.has_value());
    // The notice is filled only when there is one; otherwise it keeps its old content, which the
    // line above has hidden.
    if (m_view.errorNotice) {
        m_error->apply(*m_view.errorNotice);
    }
    m_stale->setVisible(m_view.showsStaleCaption);
    const bool quota = m_view.content == CloudQuotaContent::quota;
    // Hiding `m_quota` takes the bar, the exhausted caption and the reset line with it. `m_shared`
    // is a child of the card itself and has to be switched separately.
    m_quota->setVisible(quota);
    m_shared->setVisible(quota);
    // Rounds to the nearest step: 0.4567 gives 456.7 and so 457. The presenter holds the fraction
    // to 0…1, which keeps the value in the bar's range; QProgressBar ignores values outside it. A
    // fraction of 0.9996 already fills the bar, so a full bar alone does not mean exhausted.
    m_bar->setValue(static_cast<int>(std::lround(m_view.usageFraction * quotaBarSteps)));
    m_exhausted->setVisible(m_view.exhausted);
    m_reset->setText(m_view.resetLine);
    m_reset->setVisible(!m_view.resetLine.isEmpty());
    // `content` has one value at a time, so exactly one of the quota, loading and empty blocks is
    // shown.
    m_loading->setVisible(m_view.content == CloudQuotaContent::loading);
    m_empty->setVisible(m_view.content == CloudQuotaContent::empty);
}

// Qt also sends show events when a minimised window is restored, so a reload can be asked for then
// too, not just when the card is first opened.
void CloudModelQuotaCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing of the card reads the pool afresh.
    emit refreshRequested();
}

} // namespace vellicor
