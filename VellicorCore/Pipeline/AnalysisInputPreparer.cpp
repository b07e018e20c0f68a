/*
 * Turns stored paper records into the inputs a model reads, one context per paper. The abstract
 * input is built purely from the record. The full-text input then copies its bibliographic fields
 * and adds what sampling the cached PDF yields. A sampling ends in one of three ways: an input
 * with the row set to cached, no input with the row set to downloadFailed, or a CancellationError
 * that leaves the row alone. The paper repository is the only thing written to.
 */
#include "Pipeline/AnalysisInputPreparer.h"

#include "Domain/FetchedPaper.h"
#include "Domain/FullTextResolutionResult.h"
#include "Pipeline/RunFailureText.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Storage/PaperRepository.h"

#include <optional>

namespace vellicor {
namespace {

// The paper's full-text columns as they are, with the outcome of this
// sampling: the fields the row already holds are written back unchanged.
FullTextResolutionResult sampledFullTextColumns(const PaperRecord& paper, std::optional<std::string> path,
                                                FullTextStatus status) {
    // The page count and error message are not set here; the caller fills in whichever belongs to
    // its outcome before storing the columns.
    FullTextResolutionResult result;
    result.sourcePDFURL = paper.sourcePDFURL;
    result.sourceLandingURL = paper.sourceLandingURL;
    result.cachedPDFPath = std::move(path);
    result.cachedPDFFileName = paper.cachedPDFFileName;
    result.cachedPDFByteSize = paper.cachedPDFByteSize;
    result.cachedPDFDownloadedAt = paper.cachedPDFDownloadedAt;
    result.status = status;
    return result;
}

} // namespace

AnalysisInputPreparer::AnalysisInputPreparer(std::shared_ptr<PaperRepository> papers, PDFCacheFolder pdfCache,
                                             PDFIngestionService pdfIngestionService)
    : m_papers(std::move(papers))
    , m_pdfCache(std::move(pdfCache))
    , m_pdfIngestionService(pdfIngestionService) {}

PaperAnalysisInput AnalysisInputPreparer::abstractInput(const PaperRecord& paper,
                                                        const ReportStructure& reportStructure,
                                                        const std::string& researchTopicSummary) {
    PaperAnalysisInput input;
    input.paperId = std::to_string(paper.id);
    input.title = paper.citation.title;
    // The fallback replaces only a missing value; a stored empty string passes through as it is.
    // The same holds for authors and date.
    input.journal = paper.citation.journal.value_or(unknownJournal);
    input.authors = paper.citation.authors.value_or(unknownAuthors);
    input.publicationDate = paper.citation.publicationDate.value_or(unknownDate);
    input.url = paper.citation.url;
    input.doi = paper.citation.doi;
    input.volume = paper.volume;
    input.issue = paper.issue;
    input.pages = FetchedPaper::makePageRange(paper.firstPage, paper.lastPage);
    input.abstract = paper.abstract;
    input.researchTopicSummary = researchTopicSummary;
    input.requestedModules = ReportStructure::normalize(reportStructure.enabledModules);
    return input;
}

std::vector<PreparedPaperAnalysisContext> AnalysisInputPreparer::preparePaperAnalysisContexts(
    const std::vector<PaperRecord>& papers, const ReportStructure& reportStructure,
    const ReportStructure& fullTextReportStructure, const std::string& researchTopicSummary,
    bool fullTextAnalysisEnabled, std::stop_token stop) const {
    std::vector<PreparedPaperAnalysisContext> contexts;
    contexts.reserve(papers.size());
    for (const auto& paper : papers) {
        // Tested before each paper, so a stop discards the contexts built so far instead of
        // returning a shortened list.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        PreparedPaperAnalysisContext context;
        context.paper = paper;
        // Must be filled before the full-text step below, which copies title, authors, dates and
        // the other shared fields from it.
        context.abstractInput = abstractInput(paper, reportStructure, researchTopicSummary);
        // A blank path is no path: nothing to sample and nothing to record.
        if (const auto path = trimmedOrNil(paper.cachedPDFPath); fullTextAnalysisEnabled && path) {
            // Stays empty when sampling fails, so an empty fullTextInput marks a paper to be
            // analysed from its abstract.
            context.fullTextInput =
                fullTextInput(paper, *path, context.abstractInput, fullTextReportStructure, stop);
        }
        contexts.push_back(std::move(context));
    }
    return contexts;
}

std::optional<FullTextAnalysisInput> AnalysisInputPreparer::fullTextInput(
    const PaperRecord& paper, const std::string& path, const PaperAnalysisInput& abstract,
    const ReportStructure& fullTextReportStructure, std::stop_token stop) const {
    // Filled by the catch-all and read after it. Success returns from inside the try block, so the
    // code below that block runs only after a failure.
    std::string failure;
    try {
        // A stored path is outside data: what a model reads comes only from
        // the paper's own folder of the PDF cache.
        const auto contained = m_pdfCache.containedPath(path, paper.workflowID);
        if (!contained) {
            // Caught by the catch-all below, so this text ends up as the error message on the
            // paper's row and does not reach the caller.
            throw AppError::rendering("缓存的 PDF 不在 Mosswick 的 PDF 缓存文件夹中，已改用摘要分析。");
        }
        // Reads the checked location, while the row keeps the path text that was passed in.
        PDFIngestionResult sampled = m_pdfIngestionService.ingest(contained->string(), stop);
        auto columns = sampledFullTextColumns(paper, path, FullTextStatus::cached);
        columns.pageCount = sampled.pageCount;
        // Stored before the input is built. If this write throws, the sampled pages are dropped
        // and the row is written again below as a failure, so a returned input implies a recorded
        // success.
        m_papers->updatePaperFullText(columns, paper);

        // Copied from the abstract input and not from the record, so both inputs carry the same
        // fallback texts and page range. Only modules, page count, page text and page images are
        // the full text's own.
        FullTextAnalysisInput input;
        input.paperId = abstract.paperId;
        input.title = abstract.title;
        input.journal = abstract.journal;
        input.authors = abstract.authors;
        input.publicationDate = abstract.publicationDate;
        input.url = abstract.url;
        input.doi = abstract.doi;
        input.volume = abstract.volume;
        input.issue = abstract.issue;
        input.pages = abstract.pages;
        input.researchTopicSummary = abstract.researchTopicSummary;
        input.requestedModules = ReportStructure::normalize(fullTextReportStructure.enabledModules);
        input.pageCount = sampled.pageCount;
        input.textContext = std::move(sampled.textContext);
        input.pageAssets = std::move(sampled.pageAssets);
        return input;
    } catch (const CancellationError&) {
        // Needs its own handler ahead of the catch-all; otherwise a stopped run would mark a
        // readable PDF as failed and carry on with the abstract.
        throw;
    } catch (...) {
        // An unreadable file, or a success that could not be recorded: the
        // paper is analysed from its abstract like any paper without full text.
        failure = currentRunFailureText();
    }
    // The stored path stays as it was, untrimmed, so the row still names the file it named.
    auto columns = sampledFullTextColumns(paper, paper.cachedPDFPath, FullTextStatus::downloadFailed);
    columns.errorMessage = failure;
    // Outside the try block, so a storage error here leaves the method and ends the preparation of
    // all remaining papers.
    m_papers->updatePaperFullText(columns, paper);
    return std::nullopt;
}

} // namespace vellicor
