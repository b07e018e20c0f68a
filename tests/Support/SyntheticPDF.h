#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor::test {

// One page of a synthetic PDF: its media box in points and an optional line
// of text drawn in Helvetica (not embedded, so poppler looks for a system font).
struct SyntheticPDFPage {
    double width = 612;
    double height = 792;
    std::string text; // PDF string syntax: escape "(", ")" and "\" yourself
};

// A small, valid PDF with the given pages, for shapes no recorded file has;
// each page also gets a grey square.
std::string makeSyntheticPDF(const std::vector<SyntheticPDFPage>& pages);

// Fontconfig loses a few bytes once, while it parses its configuration the
// first time poppler looks for a font a PDF does not embed. Does that lookup
// with the leak checker paused, so the checker reports only our own leaks.
// Registered as a global test environment by the test files that draw PDFs.
class PDFFontLookupWarmUp : public ::testing::Environment {
public:
    void SetUp() override;
};

} // namespace vellicor::test
