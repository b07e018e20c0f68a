#pragma once

#include "Views/Models/ModelConnectionState.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace vellicor {

class WorkspaceButton;
class WorkspaceLabel;

// The status line under the library control: the refresh's failure (red),
// else the fixed success line, else nothing.
struct ModelLibraryStatusLine {
    QString text;
    bool isError = false;

    bool operator==(const ModelLibraryStatusLine&) const = default;
};

// The model library control: "更新模型库" asks for a refresh of the
// providers and models the editors offer and the line under it tells how
// the last one ended. It keeps no state: `apply` hands it the refresh's
// fields, the button asks with `refreshRequested`. GUI thread only.
class ModelLibraryCard final : public QWidget {
    Q_OBJECT

public:
    explicit ModelLibraryCard(QWidget* parent = nullptr);

    void apply(const ModelLibraryRefreshState& state);

    // Pure: the button's title and the status line for the state.
    static QString buttonTitle(const ModelLibraryRefreshState& state);
    static std::optional<ModelLibraryStatusLine> statusLine(const ModelLibraryRefreshState& state);

signals:
    void refreshRequested();

private:
    WorkspaceButton* m_refresh;
    WorkspaceLabel* m_status;
};

} // namespace vellicor
