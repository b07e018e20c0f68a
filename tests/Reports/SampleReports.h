#pragma once

#include "Domain/DailyReport.h"

#include <cstddef>

namespace vellicor::test {

// A stored report as a digest run makes it: `entries` papers with Chinese
// analyses of everyday length, titles with inline italic, full-text and
// abstract entries alternating with their own module lists.
DailyReport sampleReport(std::size_t entries);

// One entry of that report (position counted from 0).
ReportEntry sampleEntry(std::size_t position);

// A report to read as a researcher would: 12 papers with English titles
// (OpenAlex markup and entities among them) and abstracts, Chinese
// analyses, an untitled paper, a paper without abstract and a long address.
DailyReport readingSampleReport();

} // namespace vellicor::test
