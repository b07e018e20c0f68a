/*
 * Tests how stored papers become inputs for a model: each gets an abstract input, and also a
 * full-text input when its cached PDF can be read. A test adds rows with addPaper, points them at
 * a file with setCachedPath, loads them with papers() and passes them to
 * preparePaperAnalysisContexts. It then checks the returned contexts and what was written back to
 * the row. The records are snapshots, so a path has to be set before papers() is called. A PDF
 * that fails costs only its own paper the full text; a failure that can't be recorded ends the
 * whole call.
 */
#include "PipelineTestSupport.h"

#include "Domain/FetchedPaper.h"
#include "Domain/PaperRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Support/Fixtures.h"
#include "Support/PDFReaders.h"
#include "Support/SyntheticPDF.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

namespace vellicor {
namespace {

using test::thrownAppError;

// Registered by a static initializer, so it is in place before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
const auto* const fontLookupWarmUp = ::testing::AddGlobalTestEnvironment(new test::PDFFontLookupWarmUp);

// addPaper leaves the cached-file columns alone, so a test that needs full text calls
// setCachedPath as a second step. Without it the status stays "unchecked".
class AnalysisInputPreparerTest : public test::PipelineTest {
protected:
    // A stored paper with every bibliographic field, or without the three
    // that have fallbacks.
    std::int64_t addPaper(const std::string& id, bool complete = true) {
        FetchedPaper work;
        work.openAlexID = "https://openalex.org/" + id;
        work.issn = test::scieISSN;
        work.citation.title = "Title " + id;
        work.abstract = "Abstract of " + id;
        work.citation.url = "https://example.org/" + id;
        // Besides journal, authors and date, an incomplete paper also lacks DOI, volume, issue and
        // pages. DOI and pages have no fallback text and are expected to stay unset.
        if (complete) {
            work.citation.journal = "Journal of Tests";
            work.citation.authors = "Ada Lovelace";
            work.citation.publicationDate = "2024-04-20";
            work.citation.doi = "10.1000/" + id;
            work.volume = "12";
            work.issue = "3";
            // The blanks around the page numbers are deliberate: the prepared range must read
            // "101-118".
            work.firstPage = " 101";
            work.lastPage = "118 ";
        }
        database().papers().upsertFetchedPapers({work}, workflowID(), false);
        // The database assigns the row id, so it is read back through the OpenAlex id.
        return count("SELECT id FROM papers WHERE openalex_id = ?;", {work.openAlexID});
    }

    void setCachedPath(std::int64_t paperID, const std::string& path) {
        // Written with plain SQL so that the path is stored exactly as given, blanks included. The
        // row starts as "cached", which makes a later change to "download_failed" visible. The
        // size of 42 need not match the file: the tests expect it to be left alone.
        raw().execute("UPDATE papers SET cached_pdf_path = ?, cached_pdf_file_name = 'paper.pdf', "
                      "cached_pdf_byte_size = 42, source_pdf_url = 'https://publisher.example/paper.pdf', "
                      "full_text_status = 'cached' WHERE id = ?;",
                      {path, paperID});
    }

    // The tests index the contexts by the order of ids given here, which need not be the order of
    // the rows.
    std::vector<PaperRecord> papers(const std::vector<std::int64_t>& ids) {
        return database().papers().papers(ids, workflowID());
    }

    // The full-text columns of a row as one text.
    std::string fullTextColumns(std::int64_t paperID) {
        // front() needs the row to exist, so the id must come from addPaper and the row must not
        // have been deleted since.
        const auto row = raw()
                             .query("SELECT cached_pdf_path, cached_pdf_file_name, cached_pdf_byte_size, "
                                    "source_pdf_url, full_text_status, full_text_error, full_text_page_count "
                                    "FROM papers WHERE id = ?;",
                                    {paperID})
                             .front();
        std::string text;
        for (const char* column :
             {"cached_pdf_path", "cached_pdf_file_name", "cached_pdf_byte_size", "source_pdf_url",
              "full_text_status", "full_text_error", "full_text_page_count"}) {
            // NULL is shown as "<null>", so an expectation can tell a cleared column from one
            // holding an empty text.
            text += (text.empty() ? "" : " | ") + row.at(column).stringValue().value_or("<null>");
        }
        return text;
    }

    // A file of the workflow's folder of the PDF cache.
    std::filesystem::path cachedFile(const std::string& name) {
        return database().paths().paperPDFCacheDirectory / workflowID() / name;
    }

    // Without `to` the copy lands in the workflow's own cache folder; with it, anywhere a test
    // wants. copy_file throws if the target exists, so a loop must remove the file before copying
    // it again.
    std::string copyFixturePDF(const std::string& name, std::optional<std::filesystem::path> to = {}) {
        const auto target = to.value_or(cachedFile(name));
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(test::fixturePath("pdfs/" + name), target);
        return target.string();
    }

    const AnalysisInputPreparer& preparer() { return pipeline().inputPreparer(); }

    // shortHook is listed twice and relevance comes first on purpose: the input must name each
    // module once, in the order originalAbstract, shortHook, relevance.
    const ReportStructure m_abstractStructure{{ReportModule::relevance, ReportModule::shortHook,
                                               ReportModule::originalAbstract, ReportModule::shortHook}};
    // Also out of order: keyFindings is expected before detailedArgument.
    const ReportStructure m_fullTextStructure{{ReportModule::detailedArgument, ReportModule::keyFindings}};
};

TEST_F(AnalysisInputPreparerTest, AbstractInputsWithFallbacks) {
    const auto complete = addPaper("W1");
    const auto bare = addPaper("W2", false);

    // The later row is passed first, which shows that the contexts follow the caller's order and
    // not the row ids.
    const auto contexts = preparer().preparePaperAnalysisContexts(
        papers({bare, complete}), m_abstractStructure, m_fullTextStructure, "睡眠、记忆", true);

    ASSERT_EQ(contexts.size(), 2u);
    const auto& fallback = contexts[0].abstractInput;
    EXPECT_EQ(fallback.paperId, std::to_string(bare));
    EXPECT_EQ(fallback.journal, "未知期刊");
    EXPECT_EQ(fallback.authors, "作者未知");
    EXPECT_EQ(fallback.publicationDate, "日期未知");
    EXPECT_EQ(fallback.pages, std::nullopt);
    EXPECT_EQ(fallback.doi, std::nullopt);

    const auto& full = contexts[1].abstractInput;
    EXPECT_EQ(full.paperId, std::to_string(complete));
    EXPECT_EQ(full.title, "Title W1");
    EXPECT_EQ(full.journal, "Journal of Tests");
    EXPECT_EQ(full.authors, "Ada Lovelace");
    EXPECT_EQ(full.publicationDate, "2024-04-20");
    EXPECT_EQ(full.url, "https://example.org/W1");
    EXPECT_EQ(full.doi, "10.1000/W1");
    EXPECT_EQ(full.volume, "12");
    EXPECT_EQ(full.issue, "3");
    EXPECT_EQ(full.pages, "101-118");
    EXPECT_EQ(full.abstract, "Abstract of W1");
    EXPECT_EQ(full.researchTopicSummary, "睡眠、记忆");
    EXPECT_EQ(full.requestedModules,
              (std::vector<ReportModule>{ReportModule::originalAbstract, ReportModule::shortHook,
                                         ReportModule::relevance}));
    // Without a cached file no full text and no write.
    EXPECT_FALSE(contexts[1].fullTextInput);
    EXPECT_EQ(contexts[1].paper, papers({complete}).front());
    // An empty list gives an empty result, not an error.
    EXPECT_TRUE(preparer()
                    .preparePaperAnalysisContexts({}, m_abstractStructure, m_fullTextStructure, "", true)
                    .empty());
}

TEST_F(AnalysisInputPreparerTest, FullTextOffOrABlankPathWritesNothing) {
    const auto withFile = addPaper("W1");
    const auto blank = addPaper("W2");
    setCachedPath(withFile, copyFixturePDF("jo_japanese.pdf"));
    // Only white space, so nothing is left after trimming and the paper counts as having no file.
    setCachedPath(blank, " \n\t ");
    const std::string before = fullTextColumns(withFile) + fullTextColumns(blank);
    const auto updated = text("SELECT group_concat(updated_at) FROM papers;");

    // withFile points at a real PDF in the cache folder, so only the last argument, false, keeps
    // its full text out.
    const auto off = preparer().preparePaperAnalysisContexts(papers({withFile, blank}), m_abstractStructure,
                                                             m_fullTextStructure, "", false);
    const auto on = preparer().preparePaperAnalysisContexts(papers({blank}), m_abstractStructure,
                                                            m_fullTextStructure, "", true);

    EXPECT_FALSE(off[0].fullTextInput);
    EXPECT_FALSE(off[1].fullTextInput);
    EXPECT_FALSE(on[0].fullTextInput);
    EXPECT_EQ(fullTextColumns(withFile) + fullTextColumns(blank), before);
    EXPECT_EQ(text("SELECT group_concat(updated_at) FROM papers;"), updated);
}

TEST_F(AnalysisInputPreparerTest, RealPDFIsSampledAndRecorded) {
    const auto paperID = addPaper("W1");
    const std::string path = copyFixturePDF("naacl06-shinyama.pdf");
    // Blanks in front and a line break behind: the file must still be found, and the path is
    // stored without them.
    setCachedPath(paperID, "  " + path + "\n");
    const PaperRecord stored = papers({paperID}).front();
    // Moves the time on after the row was made, so full_text_checked_at below can match only if it
    // was taken during the preparation.
    clock().advance(std::chrono::minutes(5));

    const auto contexts = preparer().preparePaperAnalysisContexts({stored}, m_abstractStructure,
                                                                  m_fullTextStructure, "信息抽取", true);

    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0].paper, stored); // the caller's record, not refreshed
    ASSERT_TRUE(contexts[0].fullTextInput);
    const auto& input = *contexts[0].fullTextInput;
    EXPECT_EQ(input.pageCount, 8);
    EXPECT_EQ(input.pageAssets.size(), 8u);
    EXPECT_TRUE(input.pageAssets.front().dataURL.starts_with("data:image/png;base64,"));
    EXPECT_NE(input.textContext.find("[Page 1]"), std::string::npos);
    EXPECT_NE(input.textContext.find("Preemptive Information Extraction"), std::string::npos);
    // size() counts bytes and a UTF-8 character takes at most four, so 12000 characters may fill
    // up to 48000 bytes.
    EXPECT_LE(input.textContext.size(), 12000u * 4);
    EXPECT_EQ(input.requestedModules,
              (std::vector<ReportModule>{ReportModule::keyFindings, ReportModule::detailedArgument}));
    EXPECT_EQ(input.pages, "101-118");
    EXPECT_EQ(input.researchTopicSummary, "信息抽取");
    EXPECT_EQ(input.paperId, contexts[0].abstractInput.paperId);
    // Both inputs describe the same paper, but each takes its modules from its own structure.
    EXPECT_NE(input.requestedModules, contexts[0].abstractInput.requestedModules);

    // The trimmed path is stored; everything else of the group is kept.
    EXPECT_EQ(fullTextColumns(paperID),
              path + " | paper.pdf | 42 | https://publisher.example/paper.pdf | cached | <null> | 8");
    EXPECT_EQ(text("SELECT full_text_checked_at FROM papers;"), formatTimestamp(clock().now()));
}

TEST_F(AnalysisInputPreparerTest, UnreadableFileFallsBackToTheAbstract) {
    const char* const outsideCache = "缓存的 PDF 不在 Mosswick 的 PDF 缓存文件夹中，已改用摘要分析。";
    struct Row {
        const char* name;
        std::string path;
        const char* error;
    };
    // The files are made while this array is built. The first four rows lie in the workflow's
    // folder and fail when read; the last three lie outside it and are refused with a message of
    // their own, which shows which of the two checks stopped them.
    const std::array rows = {
        Row{"missing file", cachedFile("gone.pdf").string(), "无法读取论文 PDF。"},
        Row{"damaged file", copyFixturePDF("invalid_header_then_eof.pdf"), "无法读取论文 PDF。"},
        Row{"encrypted file", copyFixturePDF("encrypted_aes256_user_baz_owner_foo.pdf"),
            "无法读取论文 PDF。"},
        Row{"a folder",
            [&] {
                // Named like a PDF, so the name alone doesn't give the folder away.
                std::filesystem::create_directories(cachedFile("folder.pdf"));
                return cachedFile("folder.pdf").string();
            }(),
            "无法读取论文 PDF。"},
        // A stored path is outside data: a readable PDF elsewhere is never
        // sampled for a model.
        Row{"a readable file outside the PDF cache",
            copyFixturePDF("jo_japanese.pdf", sandbox() / "Documents" / "private.pdf"), outsideCache},
        Row{"a readable file of another workflow",
            copyFixturePDF("jo_japanese.pdf",
                           database().paths().paperPDFCacheDirectory / "another" / "jo_japanese.pdf"),
            outsideCache},
        Row{"a path climbing out of the cache",
            (database().paths().paperPDFCacheDirectory / workflowID() / ".." / ".." / ".." / "Documents" /
             "private.pdf")
                .string(),
            outsideCache},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same OpenAlex ids return in each round. Without the delete, the upsert would meet
        // the last round's rows with their failure still recorded.
        raw().execute("DELETE FROM papers;");
        const auto broken = addPaper("W1");
        const auto fine = addPaper("W2");
        // The added blank shows that a failure leaves the path untouched, whereas a success stores
        // it trimmed.
        setCachedPath(broken, row.path + " ");
        setCachedPath(fine, copyFixturePDF("jo_japanese.pdf"));

        const auto contexts = preparer().preparePaperAnalysisContexts(
            papers({broken, fine}), m_abstractStructure, m_fullTextStructure, "", true);

        EXPECT_FALSE(contexts[0].fullTextInput);
        EXPECT_EQ(contexts[0].abstractInput.abstract, "Abstract of W1");
        // The stored path stays as it was, untrimmed; no page count.
        EXPECT_EQ(fullTextColumns(broken), row.path + " " +
                                               " | paper.pdf | 42 | https://publisher.example/paper.pdf | "
                                               "download_failed | " +
                                               row.error + " | <null>");
        // The next paper goes on.
        ASSERT_TRUE(contexts[1].fullTextInput);
        EXPECT_EQ(contexts[1].fullTextInput->pageCount, 1);
        // The next round copies the same file again, and copy_file would throw if it were still
        // there.
        std::filesystem::remove(cachedFile("jo_japanese.pdf"));
    }
}

TEST_F(AnalysisInputPreparerTest, PDFThatBringsTheReaderDownFailsOnlyItsPaper) {
    using namespace std::chrono_literals;
    // Each row brings its own reader, because the limits that end a hang or a memory blow-up
    // differ.
    struct Row {
        const char* name;
        const char* content;
        PDFReaderProcess reader;
    };
    const std::array rows = {
        Row{"crash", "%PDF-1.7 stand-in:abort", test::pdfReaderStandIn()},
        Row{"hang", "%PDF-1.7 stand-in:hang", test::pdfReaderStandIn(200ms)},
        Row{"memory blow-up", "%PDF-1.7 stand-in:allocate",
            test::pdfReaderStandIn(60s, {std::nullopt, 256ull << 20})},
        Row{"garbage answer", "%PDF-1.7 stand-in:answer:garbage", test::pdfReaderStandIn()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        raw().execute("DELETE FROM papers;");
        const auto hostile = addPaper("W1");
        const auto plain = addPaper("W2");
        const auto later = addPaper("W3");
        const auto file = cachedFile("hostile.pdf");
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a reader opens the file.
        std::ofstream(file, std::ios::binary) << row.content;
        setCachedPath(hostile, file.string());
        // The same bad file again, after a paper without one: the first failure must not keep the
        // third paper from being tried and recorded.
        setCachedPath(later, file.string());
        const AnalysisInputPreparer reading(sharedPart(sharedDatabase(), &AppDatabase::papers),
                                            PDFCacheFolder(database().paths().paperPDFCacheDirectory),
                                            PDFIngestionService{1400, 2000, 12000, row.reader});

        const auto contexts = reading.preparePaperAnalysisContexts(
            papers({hostile, plain, later}), m_abstractStructure, m_fullTextStructure, "", true);

        // Every paper is prepared; each unreadable one falls back to its abstract.
        ASSERT_EQ(contexts.size(), 3u);
        for (const auto& context : contexts) {
            EXPECT_FALSE(context.fullTextInput);
        }
        EXPECT_EQ(contexts[1].abstractInput.abstract, "Abstract of W2");
        for (const auto id : {hostile, later}) {
            EXPECT_EQ(fullTextColumns(id), file.string() +
                                               " | paper.pdf | 42 | https://publisher.example/paper.pdf | "
                                               "download_failed | 无法读取论文 PDF。 | <null>");
        }
        // A paper without a cached file is left as it was.
        EXPECT_EQ(text("SELECT full_text_status FROM papers WHERE id = ?;", {plain}), "unchecked");
    }
}

TEST_F(AnalysisInputPreparerTest, SuccessThatCannotBeRecordedIsRecordedAsAFailure) {
    const auto paperID = addPaper("W1");
    setCachedPath(paperID, copyFixturePDF("jo_japanese.pdf"));
    // Refuses only an update that sets "cached", so recording the success fails while recording
    // the failure still works. SQLite fires this trigger whenever the column is named in SET, even
    // if its value stays the same. It must be created after setCachedPath, which sets "cached"
    // itself.
    raw().execute("CREATE TRIGGER refuse_cached BEFORE UPDATE OF full_text_status ON papers "
                  "WHEN NEW.full_text_status = 'cached' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");

    const auto contexts = preparer().preparePaperAnalysisContexts(papers({paperID}), m_abstractStructure,
                                                                  m_fullTextStructure, "", true);

    // The PDF could be read, yet its text is withheld: a full text is handed out only if the row
    // says so too.
    EXPECT_FALSE(contexts[0].fullTextInput);
    EXPECT_EQ(text("SELECT full_text_status FROM papers;"), "download_failed");
    // A NULL error becomes an empty text, which fails the check below with a readable message.
    const auto error = text("SELECT full_text_error FROM papers;").value_or("");
    EXPECT_TRUE(error.starts_with("SQLite 执行失败: disk full")) << error;
}

TEST_F(AnalysisInputPreparerTest, FailureThatCannotBeRecordedFailsTheWholePreparation) {
    const auto first = addPaper("W1");
    const auto second = addPaper("W2");
    // Neither file exists, so both papers need a failure recorded.
    setCachedPath(first, cachedFile("gone-1.pdf").string());
    setCachedPath(second, cachedFile("gone-2.pdf").string());
    // Refuses every status change of the second row only. The id is put into the text because
    // SQLite allows no bound parameters inside a trigger. The trigger comes after setCachedPath,
    // whose update it would refuse as well.
    raw().execute("CREATE TRIGGER refuse_second BEFORE UPDATE OF full_text_status ON papers WHEN OLD.id = " +
                  std::to_string(second) + " BEGIN SELECT RAISE(ABORT, 'locked'); END;");

    const AppError failed = thrownAppError([&] {
        preparer().preparePaperAnalysisContexts(papers({first, second}), m_abstractStructure,
                                                m_fullTextStructure, "", true);
    });

    // The error that comes out is the database's, not the one about the unreadable PDF.
    EXPECT_EQ(failed.kind(), AppError::Kind::database);
    // The earlier paper's row stays written.
    EXPECT_EQ(text("SELECT full_text_status FROM papers WHERE id = ?;", {first}), "download_failed");
    // ABORT undoes the refused update, so the second row keeps the status setCachedPath gave it.
    EXPECT_EQ(text("SELECT full_text_status FROM papers WHERE id = ?;", {second}), "cached");
}

} // namespace
} // namespace vellicor
