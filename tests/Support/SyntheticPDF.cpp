/*
 * Writes a PDF as text, object by object, followed by the cross-reference table that tells a
 * reader at which byte each object begins. Objects 1 to 3 are the catalog, the page tree and the
 * font all pages share; two more follow for each page. The warm-up draws one such document so that
 * the font lookup is over before the tests run.
 */
#include "Support/SyntheticPDF.h"

#include "Platform/PDFDocument.h"

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vellicor::test {

std::string makeSyntheticPDF(const std::vector<SyntheticPDFPage>& pages) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Page i is object 4 + 2i and its content 5 + 2i: two pages are objects 4 and 6, with
        // contents 5 and 7. The loop below must push them in just this order, as an object's
        // number is its place in the vector plus one.
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    }
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& page = pages[i];
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", page.width, page.height);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        std::string content = "0.5 g 10 10 40 40 re f";
        if (!page.text.empty()) {
            content += " 0 g BT /F1 10 Tf 10 60 Td (" + page.text + ") Tj ET";
        }
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the first offset is 9, the length of the header
        // line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes, hence the zero padding and the space before the
        // newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void PDFFontLookupWarmUp::SetUp() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    // The page needs text: without it no text is drawn and no font is looked up.
    if (const auto document = PDFDocument::openData(makeSyntheticPDF({{100, 100, "warm up"}}))) {
        (void)document->renderPage(0, 10, 10);
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

} // namespace vellicor::test
