#pragma once

#include "Domain/PreparedPaperAnalysisContext.h"
#include "Domain/ReportStructure.h"
#include "Retrieval/PDFIngestionService.h"
#include "Storage/PDFCacheFolder.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class PaperRepository;

// Prepares what the models of a digest run read of each paper: always its
// abstract input, and when full-text analysis applies and the paper has a
// cached PDF, a full-text input of sampled page texts and images. Records on
// the paper's row whether the cached PDF could be used.
//
// A downloaded PDF is outside data: it is only ever read through the page
// sampling, and a paper whose file cannot be read (missing, damaged, or
// bringing the reader down) is recorded "download_failed" with the reason
// and analysed from its abstract; the other papers go on.
//
// Holds no mutable state; blocking (sampling is CPU-bound); any thread.
class AnalysisInputPreparer {
public:
    // What a paper without these values is given instead.
    static constexpr const char* unknownJournal = "未知期刊";
    static constexpr const char* unknownAuthors = "作者未知";
    static constexpr const char* unknownDate = "日期未知";

    // Only files of `pdfCache` are sampled for a model.
    AnalysisInputPreparer(std::shared_ptr<PaperRepository> papers, PDFCacheFolder pdfCache,
                          PDFIngestionService pdfIngestionService);

    // One context per paper, in the papers' order, each carrying the
    // caller's record unchanged. Full text applies when
    // `fullTextAnalysisEnabled` and the paper's cached path is not blank;
    // only then is its row written: "cached" with the page count and the
    // trimmed path after a sampling, "download_failed" with the failure's
    // text (the stored path kept) when sampling or recording it failed.
    // Throws the storage's AppError when even the failure cannot be recorded
    // (rows of earlier papers stay written), and CancellationError between
    // papers once `stop` is triggered.
    std::vector<PreparedPaperAnalysisContext> preparePaperAnalysisContexts(
        const std::vector<PaperRecord>& papers, const ReportStructure& reportStructure,
        const ReportStructure& fullTextReportStructure, const std::string& researchTopicSummary,
        bool fullTextAnalysisEnabled, std::stop_token stop = {}) const;

    // The abstract input of a paper: its id in decimal, the three fallback
    // texts, the page range and the normalised modules.
    static PaperAnalysisInput abstractInput(const PaperRecord& paper, const ReportStructure& reportStructure,
                                            const std::string& researchTopicSummary);

    const PDFIngestionService& pdfIngestionService() const { return m_pdfIngestionService; }

private:
    std::optional<FullTextAnalysisInput> fullTextInput(const PaperRecord& paper, const std::string& path,
                                                       const PaperAnalysisInput& abstract,
                                                       const ReportStructure& fullTextReportStructure,
                                                       std::stop_token stop) const;

    std::shared_ptr<PaperRepository> m_papers;
    PDFCacheFolder m_pdfCache;
    PDFIngestionService m_pdfIngestionService;
};

} // namespace vellicor
