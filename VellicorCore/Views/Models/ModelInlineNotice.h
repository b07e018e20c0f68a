#pragma once

#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Views/Models/ModelSettingsView.h"

namespace vellicor {

class WorkspaceLabel;
class WorkspaceSymbol;

// The colour of a tone in the workspace palette.
WorkspaceColor modelToneColor(ModelTone tone);

// The one-line success or failure notice of the model screens: an icon and
// the text in the notice's colour, 12 px padding, on that colour at 7 % in a
// rounded rectangle of radius 8, as wide as the container. GUI thread only.
class ModelInlineNotice final : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    explicit ModelInlineNotice(QWidget* parent = nullptr);

    void apply(const ModelInlineNoticeView& view);
    QString text() const;

private:
    WorkspaceSymbol* m_icon;
    WorkspaceLabel* m_text;
};

} // namespace vellicor
