// The state runs on Qt's event loop, so the test program holds one
// QCoreApplication for all its tests.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace vellicor::test {
namespace {

class QtCoreTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { m_application = std::make_unique<QCoreApplication>(m_argc, m_argv); }
    void TearDown() override { m_application.reset(); }

private:
    int m_argc = 1;
    char m_name[11] = "StateTests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
};

[[maybe_unused]] ::testing::Environment* const qtCoreTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtCoreTestEnvironment);

} // namespace
} // namespace vellicor::test
