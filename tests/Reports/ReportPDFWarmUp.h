#pragma once

#include <gtest/gtest.h>

namespace vellicor::test {

// Fontconfig loses a few bytes while it first reads its configuration, and
// pango and cairo set up their caches on the first text. Draws and finishes
// one small report with the leak checker paused, so the checker reports only
// our own leaks. Registered as a global test environment by the test files
// that draw report PDFs.
class ReportPDFWarmUp : public ::testing::Environment {
public:
    void SetUp() override;
};

} // namespace vellicor::test
