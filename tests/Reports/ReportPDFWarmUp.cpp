/*
 * Runs the font lookup warm-up, then renders a throwaway document; allocations made between the
 * two lsan calls are not reported as leaks.
 */
#include "ReportPDFWarmUp.h"

#include "Reports/ReportPDFRenderer.h"
#include "Support/SyntheticPDF.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vellicor::test {

void ReportPDFWarmUp::SetUp() {
    PDFFontLookupWarmUp().SetUp();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    ReportPDFDocument document;
    // Mixed scripts, so both Chinese and Latin text get laid out.
    document.title = "预热 warm-up";
    (void)ReportPDFRenderer().render(document, {595.28, 841.89});
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

} // namespace vellicor::test
