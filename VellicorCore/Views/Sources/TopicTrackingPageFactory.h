#pragma once

class QWidget;

namespace vellicor {

class AppModel;

// The question tracking tab over the application state: the page and the
// topic editor sheet over the state's tracking actions, and their refresh from every change
// of the state (the tracking store's included).
QWidget* makeTopicTrackingPage(AppModel& model, QWidget* parent = nullptr);

} // namespace vellicor
