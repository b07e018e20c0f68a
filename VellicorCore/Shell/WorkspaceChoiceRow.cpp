/*
 * Keeps a list of options, a selected value and one button per option in step. A change of options
 * rebuilds the buttons, while a click or setSelection only refreshes their checked states. The
 * button list runs parallel to the option list, and lookups by index depend on that.
 */
#include "Shell/WorkspaceChoiceRow.h"

#include <utility>

#include <QAbstractButton>
#include <QHBoxLayout>

namespace vellicor {

WorkspaceChoiceRow::WorkspaceChoiceRow(QString buttonNamePrefix, int buttonStretch, QWidget* parent)
    : QWidget(parent)
    , m_buttonNamePrefix(std::move(buttonNamePrefix))
    , m_buttonStretch(buttonStretch)
    , m_row(new QHBoxLayout(this)) {}

void WorkspaceChoiceRow::setOptions(const QList<WorkspaceChoice>& options) {
    if (options == m_options) {
        return;
    }
    // The selection is left alone, so a value missing from the new options checks no button, yet
    // takes effect again once an option with it returns.
    m_options = options;
    rebuild();
}

void WorkspaceChoiceRow::setSelection(const QString& value) {
    m_selection = value;
    refreshSelection();
}

QAbstractButton* WorkspaceChoiceRow::choiceButton(const QString& value) const {
    for (int index = 0; index < m_options.size(); ++index) {
        if (m_options[index].value == value) {
            return m_buttons[index];
        }
    }
    return nullptr;
}

void WorkspaceChoiceRow::rebuild() {
    for (auto* button : m_buttons) {
        // The old button may be the one whose click led here: hide and
        // detach it now, delete it once its signal has returned.
        m_row->removeWidget(button);
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    m_buttons.clear();
    for (const auto& option : m_options) {
        QAbstractButton* button = createButton(option);
        button->setParent(this);
        button->setObjectName(m_buttonNamePrefix + option.value);
        button->setCheckable(true);
        // Copied into the handler, because a listener may replace the options while the signal is
        // running.
        const QString value = option.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            m_selection = value;
            // Qt has already toggled the clicked button, so clicking the selected one unchecks it;
            // this checks it again.
            refreshSelection();
            emit activated(value);
        });
        // Before anything the subclass put after the buttons (a stretch).
        m_row->insertWidget(static_cast<int>(m_buttons.size()), button, m_buttonStretch);
        m_buttons.append(button);
    }
    refreshSelection();
}

void WorkspaceChoiceRow::refreshSelection() {
    for (int index = 0; index < m_options.size(); ++index) {
        m_buttons[index]->setChecked(m_options[index].value == m_selection);
    }
    update();
}

} // namespace vellicor
