#pragma once

class QVBoxLayout;
class QWidget;

namespace vellicor {

class WorkspaceRoundedBox;

// A card of the first-run guide: its content column 16 px in, `spacing`
// apart, on the window background with a faint outline (radius 16).
WorkspaceRoundedBox* onboardingCard(QWidget* parent, QVBoxLayout** content, int spacing);

} // namespace vellicor
