#pragma once

#include "Reports/ReportCanvas.h"

#include <memory>
#include <string>

namespace vellicor {

// Draws the report into a PDF held in memory: cairo's PDF surface, text laid
// out by pango at 72 dots per inch (one pango unit per point), fonts found
// through fontconfig. Embedded fonts are subset and carry their Unicode
// mapping, so the text can be searched and copied. One thread at a time.
class CairoReportCanvas final : public ReportCanvas {
public:
    CairoReportCanvas();
    ~CairoReportCanvas() override;
    CairoReportCanvas(const CairoReportCanvas&) = delete;
    CairoReportCanvas& operator=(const CairoReportCanvas&) = delete;

    // The first page creates the document; throws AppError::rendering
    // "无法创建 PDF 绘图上下文。" when cairo cannot create it.
    void beginPage(const PDFPageSize& size) override;
    double textHeight(const Text& text, double width) override;
    std::vector<Line> lines(const Text& text, double width) override;
    void drawText(const Text& text, const Rect& frame) override;
    void strokeLine(double x1, double y1, double x2, double y2, double width, const Color& color) override;
    void fillRect(const Rect& rect, const Color& color) override;
    void fillRoundedRect(const Rect& rect, double radius, const Color& color) override;
    void drawImage(const ReportImage& image, const Rect& frame) override;

    // Ends the last page, closes the document and returns its bytes; the
    // canvas draws nothing afterwards. Throws AppError::rendering "无法创建
    // PDF 绘图上下文。" when no page was begun or cairo failed on the way.
    std::string finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vellicor
