/*
 * Runs LiveShellOperations on a model from the fixture: what an update sync and a refused update
 * check leave in the state, and that calls made after the model is destroyed simply return.
 */
#include "Shell/LiveShellOperations.h"

#include "Platform/UpdateService.h"

#include "StateSupport/AppModelTestSupport.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class LiveShellOperationsTest : public test::AppModelTest {};

TEST_F(LiveShellOperationsTest, TheUpdaterOfThisPlatformCannotCheckAndSaysWhy) {
    auto model = makeModel();
    LiveShellOperations operations(*model);
    // Both flags start opposite to the expected result, so a sync that wrote nothing would fail
    // the checks.
    model->applicationSettings().update([](auto& state) {
        state.canCheckForUpdates = true;
        state.automaticallyChecksForUpdates = false;
    });
    model->messages().setStatusBannerMessage(std::string("抓取完成"));

    operations.syncUpdateSettings();
    EXPECT_FALSE(model->applicationSettings().state().canCheckForUpdates);
    EXPECT_TRUE(model->applicationSettings().state().automaticallyChecksForUpdates);
    EXPECT_TRUE(model->applicationSettings().state().automaticallyDownloadsUpdates);

    operations.checkForUpdates();
    EXPECT_EQ(model->messages().currentErrorMessage(), std::string(UpdateService::notConfiguredMessage));
    EXPECT_EQ(model->messages().currentStatusMessage(), "抓取完成") << "a failed check changes nothing else";
    EXPECT_NE(model->messages().currentStatusMessage(), "正在检查更新…");
}

TEST_F(LiveShellOperationsTest, OnceTheStateIsGoneNothingHappens) {
    auto model = makeModel();
    LiveShellOperations operations(*model);
    // The operations object outlives the model it was built from, so each call below has to notice
    // that before reading any state.
    model.reset();

    operations.syncUpdateSettings();
    operations.checkForUpdates();
    operations.runFetchNow();
    operations.runDigestNow();
}

} // namespace
} // namespace vellicor
