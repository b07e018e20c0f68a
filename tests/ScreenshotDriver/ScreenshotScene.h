#pragma once

#include <functional>
#include <vector>

#include <QSize>
#include <QString>

class QWidget;

namespace vellicor {
class AppModel;
}

namespace vellicor::screenshots {

// The state the journals, tracking and research editor scenes' controls are
// wired to: one of its own in a scratch folder, without a cloud service (a
// call to the agent fails at once), released with the application. A
// picture presses nothing; the scenes draw the views they apply.
AppModel& idleSceneModel();

// One picture the driver takes, in the light and in the dark appearance:
// `build` makes the widget (parentless; the driver owns it and gives it
// `size`). A sheet's scene has no size: the sheet is drawn at the size it
// opens at on the driver's screen, as the kit fits it.
struct ScreenshotScene {
    QString name;
    QSize size;
    std::function<QWidget*()> build;
};

// Content made for a sheet (the run plan, feedback, a picker), in the sheet
// the program opens it in.
QWidget* sheetScene(QWidget* content);

// A page as the window's detail column holds it: 24 px in from every side,
// on the page background. Takes ownership of `page`.
QWidget* detailColumnScene(QWidget* page);

// The kit's own gallery of components.
std::vector<ScreenshotScene> kitGalleryScenes();
// The main window as the program opens it, the tray's panel and the
// notice shown on closing the window without a tray.
std::vector<ScreenshotScene> mainWindowScenes();

// The main window's frame, every page in it, and its workflow sheets.
std::vector<ScreenshotScene> rootScreenScenes();

// The dashboard page in its states.
std::vector<ScreenshotScene> dashboardScenes();
// The paper database page in its states, and its Zotero sheet.
std::vector<ScreenshotScene> papersScenes();

// The report history page: the list with the reader, the runs, empty.
std::vector<ScreenshotScene> historyScenes();
// The first-run guide on each of its steps.
std::vector<ScreenshotScene> onboardingScenes();

// The model page with its chains, and the profile sheet.
std::vector<ScreenshotScene> modelScenes();
// The guide's model step content over a three-profile workflow (for the
// guide's scenes).
QWidget* onboardingModelStepContent();

// The run plan sheet, the application settings and the report content example.
std::vector<ScreenshotScene> settingsScenes();
// The journals page with its journal editor, a mixed workflow and the theme card.
std::vector<ScreenshotScene> sourcesScenes();
// The guide's subscriptions step content, without or with a theme
// subscription, and its composer's sheet (for the guide's scenes).
QWidget* onboardingSubscriptionsStepContent(bool withThemeSubscription);
QWidget* onboardingSubscriptionsSheet();

// The cloud account page signed out and signed in, and the feedback sheet.
std::vector<ScreenshotScene> accountScenes();
// The outputs page, the Notion target picker and the Zotero icons.
std::vector<ScreenshotScene> outputsScenes();
// The guide's screen with the outputs step filled in as the window fills it.
QWidget* withOutputsStep(QWidget* guideScreen);
// The state whose operations the guide, outputs and account pictures are
// built over: a scratch folder, an empty secret store and no cloud service.
// The pictures apply their own views; nothing presses a control. Lives as
// long as the driver.
AppModel& stillSceneModel();
// The question tracking tab in its states, and its topic editor sheet.
std::vector<ScreenshotScene> trackingScenes();

} // namespace vellicor::screenshots
