/*
 * Shows the control that asks for a model library refresh and reports how the last one ended. Two
 * static functions turn a refresh state into the button title and an optional status line, and
 * `apply` puts their results on the widgets. The click goes out as `refreshRequested`; the card
 * changes nothing by itself and shows progress at the next `apply`.
 */
#include "Views/Models/ModelLibraryCard.h"

#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellicor {

QString ModelLibraryCard::buttonTitle(const ModelLibraryRefreshState& state) {
    return state.isUpdating ? QStringLiteral("更新中…") : QStringLiteral("更新模型库");
}

std::optional<ModelLibraryStatusLine> ModelLibraryCard::statusLine(const ModelLibraryRefreshState& state) {
    // The error is looked at first, so a state with both an error and a message shows the red
    // failure. With neither, the result is empty and `apply` hides the line.
    if (state.error) {
        return ModelLibraryStatusLine{UserFacingMessage::error(viewText(*state.error)), true};
    }
    if (state.message) {
        // The state's message carries the version; the control says only that it worked.
        return ModelLibraryStatusLine{QStringLiteral("模型库已更新。"), false};
    }
    return std::nullopt;
}

ModelLibraryCard::ModelLibraryCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("modelLibraryControls"));
    // As tall as its lines: a column that offers more room keeps it below.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new WorkspaceGroupBox(std::nullopt, this);
    outer->addWidget(box);
    auto* column = box->contentLayout();
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(new WorkspaceLabel(QStringLiteral("模型库"), WorkspaceTextStyle::headline, box));
    row->addStretch(1);
    m_refresh = new WorkspaceButton(QString(), WorkspaceButtonKind::standard, box);
    m_refresh->setObjectName(QStringLiteral("refreshModelLibrary"));
    row->addWidget(m_refresh);
    column->addLayout(row);
    auto* caption = new WorkspaceLabel(QStringLiteral("刷新可选的供应商和模型。"),
                                       WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                       WorkspaceTheme::secondary(), box);
    caption->setWordWrap(true);
    column->addWidget(caption);
    m_status = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption, box);
    m_status->setObjectName(QStringLiteral("modelLibraryStatus"));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    connect(m_refresh, &QPushButton::clicked, this, &ModelLibraryCard::refreshRequested);
    // Must stay last: `apply` writes to `m_refresh` and `m_status`, which the lines above create.
    // The button gets its first title here, by the same rules as later ones.
    apply({});
}

void ModelLibraryCard::apply(const ModelLibraryRefreshState& state) {
    m_refresh->setText(buttonTitle(state));
    // Disabled while updating, so a second click cannot ask for another refresh before the first
    // ends.
    m_refresh->setEnabled(!state.isUpdating);
    const auto line = statusLine(state);
    m_status->setVisible(line.has_value());
    if (line) {
        m_status->setText(line->text);
        m_status->setInk(line->isError ? WorkspaceTheme::red() : WorkspaceTheme::secondary());
    }
}

} // namespace vellicor
