// Row decoders of the stored records. Each reads its required columns first
// and fails the whole row with its record's message; optional columns fall
// back to their stated defaults. They read nothing but their row, except the
// report decoder, which also reads the report's entries and workflow name.
#include "Storage/Internal/RowDecoding.h"

#include "Domain/DailyReport.h"
#include "Domain/DailySchedule.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/FetchSchedule.h"
#include "Domain/JournalSource.h"
#include "Domain/KeywordSubscription.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/LLMProfile.h"
#include "Domain/OutputConfig.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportHeading.h"
#include "Domain/ResearchTopicRules.h"
#include "Domain/RunRecord.h"
#include "Domain/SharedCredentialRecord.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/ZoteroLibrarySyncRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Storage/Internal/WorkflowStatements.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

namespace vellicor {

// The reader pairs the row with one fixed message, so whichever required column fails, the caller
// sees this record's text and not the column's name. The same pairing opens the other decoders
// that build a record from a row.
SharedCredentialRecord RowDecoding::decodeSharedCredential(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "共享凭证记录不完整。");
    SharedCredentialRecord record;
    // The result of fromRawValue is dereferenced with no test, so the column is read as non-empty
    // text first: an empty kind ends the decode before the conversion is reached.
    record.kind = *SharedCredentialKind::fromRawValue(reader.requiredNonEmptyText("kind"));
    record.keychainAccount = reader.requiredText("keychain_account");
    record.updatedAt = reader.requiredTimestamp("updated_at");
    return record;
}

// Required columns cover only identity and times. The settings after them have a fallback or are
// flags, so a workflow whose stored JSON cannot be read still loads with default settings.
WorkflowRecord RowDecoding::decodeWorkflow(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "工作流记录不完整。");
    WorkflowRecord workflow;
    workflow.id = reader.requiredText("id");
    workflow.name = reader.requiredText("name");
    workflow.createdAt = reader.requiredTimestamp("created_at");
    workflow.updatedAt = reader.requiredTimestamp("updated_at");

    // Kept for two uses: it is the source of topics when the stored list is empty, and it is
    // handed to summary together with the final topics.
    const auto storedProfile = reader.text("research_profile").value_or("");
    auto topics =
        reader.json<std::vector<std::string>>("research_topics_json").value_or(std::vector<std::string>{});
    // A column that cannot be read and a stored empty list both arrive here as an empty vector, so
    // both derive the topics from the profile text. A list with even one topic skips this and the
    // profile is not split.
    if (topics.empty()) {
        topics = ResearchTopicRules::topics(storedProfile);
    }
    // Normalising comes after the fallback so that topics from either source go through it, and
    // before the summary, which must be built from the same list the record carries.
    workflow.researchTopics = ResearchTopicRules::normalizeTopics(topics);
    workflow.researchProfile = ResearchTopicRules::summary(workflow.researchTopics, storedProfile);

    // This fallback is defaultStructure, while decodeReport falls back to legacyDefault for a
    // column of the same name. Keep the two apart: one describes a workflow's setting, the other a
    // report already written.
    workflow.reportStructure =
        reader.json<ReportStructure>("report_structure_json").value_or(ReportStructure::defaultStructure());
    workflow.fullTextAnalysisEnabled = reader.flag("full_text_analysis_enabled");
    workflow.fullTextReportStructure = reader.json<ReportStructure>("full_text_report_structure_json")
                                           .value_or(ReportStructure::fullTextDefault());
    // Both schedules are JSON text in one column each and fall back as a whole: if the text does
    // not decode, no single field of it is kept.
    workflow.fetchSchedule =
        reader.json<FetchSchedule>("fetch_schedule").value_or(FetchSchedule(true, 6, 0, 7));
    workflow.digestSchedule =
        reader.json<DailySchedule>("digest_schedule").value_or(DailySchedule::digestDefault());
    // The 5 replaces only an absent value. A stored number, 0 included, passes through unchanged,
    // since no range is checked here.
    workflow.batchSize = reader.integer("batch_size").value_or(5);
    return workflow;
}

// Of the three identifier-like columns, only issn is required. It is also the one that is unique
// within a workflow in the base layout, whatever identifier_kind says.
JournalSource RowDecoding::decodeJournalSource(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "期刊来源记录不完整。");
    JournalSource source;
    source.id = reader.requiredText("id");
    source.workflowID = reader.requiredText("workflow_id");
    source.issn = reader.requiredText("issn");
    source.createdAt = reader.requiredTimestamp("created_at");
    source.updatedAt = reader.requiredTimestamp("updated_at");

    source.journalTitle = reader.text("journal_title");
    // An unknown kind becomes manual, which is also the column's default in the base layout. The
    // index on the next line has no fallback, so there an unknown value reads as no index.
    source.sourceKind =
        reader.enumeration<JournalSourceKind>("source_kind").value_or(JournalSourceKind::manual);
    source.sourceIndex = reader.enumeration<JournalIndex>("source_index");
    source.selectedCategory = reader.text("selected_category");
    // Comparing an optional with a literal is false when the optional is empty, so NULL needs no
    // test of its own. Only the exact text "eissn" selects eissn; NULL, "issn" and "EISSN" all
    // give issn.
    source.identifierKind = reader.text("identifier_kind") == "eissn" ? JournalIdentifierKind::eissn
                                                                      : JournalIdentifierKind::issn;
    source.eissn = reader.text("eissn");
    source.topicID = reader.text("topic_id");
    source.topicName = reader.text("topic_name");
    source.topicDomainID = reader.text("topic_domain_id");
    source.topicDomainName = reader.text("topic_domain_name");
    source.topicFieldID = reader.text("topic_field_id");
    source.topicFieldName = reader.text("topic_field_name");
    source.topicSubfieldID = reader.text("topic_subfield_id");
    source.topicSubfieldName = reader.text("topic_subfield_name");
    // These two limits stay optional, so a source without a limit can be told from one whose
    // stored limit is 0.
    source.latestWithinDays = reader.integer("latest_within_days");
    source.classicMinCitations = reader.integer("classic_min_citations");
    // A subscription that is absent or does not decode leaves the field empty. The index list
    // below becomes an empty vector instead, so there an absent column and a stored empty list
    // look the same.
    source.keywordSubscription = reader.json<KeywordSubscription>("keyword_subscription_json");
    source.allowedJournalIndices = reader.json<std::vector<JournalIndex>>("allowed_journal_indices_json")
                                       .value_or(std::vector<JournalIndex>{});
    source.enabled = reader.flag("enabled");
    return source;
}

LLMProfile RowDecoding::decodeLLMProfile(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "模型配置缺少必要字段。");
    LLMProfile profile;
    profile.id = reader.requiredText("id");
    profile.workflowID = reader.requiredText("workflow_id");
    // As with the credential kind, the conversion's result is dereferenced untested, so an empty
    // provider has to fail the row first.
    profile.provider = *LLMProvider::fromRawValue(reader.requiredNonEmptyText("provider"));
    profile.model = reader.requiredText("model");
    profile.apiKeyRef = reader.requiredText("api_key_ref");
    profile.createdAt = reader.requiredTimestamp("created_at");
    profile.updatedAt = reader.requiredTimestamp("updated_at");

    // The fallback equals the column's default in the base layout, so a row without a usable
    // priority sorts like one inserted without naming it.
    profile.priority = reader.integer("priority").value_or(0);
    // Anything but the exact text "full_text_analysis" is taken as abstract analysis, so a new
    // purpose needs its own case here or it will silently load as abstractAnalysis.
    profile.purpose = reader.text("purpose") == "full_text_analysis" ? LLMProfilePurpose::fullTextAnalysis
                                                                     : LLMProfilePurpose::abstractAnalysis;
    profile.baseURL = reader.text("base_url");
    // The fallbacks here and on the next line apply only when no value can be read. A stored
    // temperature of 0 stays 0 and does not turn into 0.2.
    profile.temperature = reader.real("temperature").value_or(0.2);
    profile.maxTokens = reader.integer("max_tokens").value_or(1600);
    profile.enabled = reader.flag("enabled");
    return profile;
}

OutputConfig RowDecoding::decodeOutputConfig(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "输出配置记录不完整。");
    OutputConfig output;
    output.id = reader.requiredText("id");
    output.workflowID = reader.requiredText("workflow_id");
    // A kind that the enumeration does not know fails the row, unlike the optional enumerations
    // elsewhere, which drop to a default or to nothing.
    output.kind = reader.requiredEnumeration<OutputKind>("kind");
    // The configuration is carried as raw text and not parsed, so malformed JSON does not fail
    // this row; whoever parses the text has to deal with it.
    output.configJSON = reader.requiredText("config_json");
    output.createdAt = reader.requiredTimestamp("created_at");
    output.updatedAt = reader.requiredTimestamp("updated_at");
    output.enabled = reader.flag("enabled");
    return output;
}

// The bibliographic fields go into the nested citation and the rest onto the record itself, so a
// column's place in the table does not tell which of the two holds it.
PaperRecord RowDecoding::decodePaper(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "论文记录缺少必要字段。");
    PaperRecord paper;
    paper.id = reader.requiredInteger("id");
    paper.workflowID = reader.requiredText("workflow_id");
    paper.openAlexID = reader.requiredText("openalex_id");
    paper.issn = reader.requiredText("issn");
    paper.citation.title = reader.requiredText("title");
    paper.abstract = reader.requiredText("abstract");
    paper.citation.url = reader.requiredText("url");
    paper.firstSeenAt = reader.requiredTimestamp("first_seen_at");
    paper.lastSeenAt = reader.requiredTimestamp("last_seen_at");
    // The state is required while full_text_status below is not: a paper with an unknown state is
    // refused, a paper with an unknown full-text status is loaded as unchecked.
    paper.state = reader.requiredEnumeration<PaperState>("state");
    paper.createdAt = reader.requiredTimestamp("created_at");
    paper.updatedAt = reader.requiredTimestamp("updated_at");

    // From here on a NULL stays an empty optional instead of becoming "", so callers can still
    // tell a value that was never stored from a blank one.
    paper.citation.journal = reader.text("journal");
    paper.citation.authors = reader.text("authors");
    paper.citation.doi = reader.text("doi");
    paper.citation.publicationDate = reader.text("publication_date");
    paper.publicationYear = reader.integer("publication_year");
    paper.volume = reader.text("volume");
    paper.issue = reader.text("issue");
    paper.firstPage = reader.text("first_page");
    paper.lastPage = reader.text("last_page");
    paper.sourcePDFURL = reader.text("source_pdf_url");
    paper.sourceLandingURL = reader.text("source_landing_url");
    // This column is not in the base CREATE TABLE for papers, so running that statement alone does
    // not provide it.
    paper.trackingRecommendation = reader.text("tracking_recommendation");
    paper.cachedPDFPath = reader.text("cached_pdf_path");
    paper.cachedPDFFileName = reader.text("cached_pdf_file_name");
    paper.cachedPDFByteSize = reader.integer("cached_pdf_byte_size");
    paper.cachedPDFDownloadedAt = reader.timestamp("cached_pdf_downloaded_at");
    // Falling back to unchecked matches the column's default in the base layout, so an unreadable
    // status is treated like that of a newly inserted paper.
    paper.fullTextStatus =
        reader.enumeration<FullTextStatus>("full_text_status").value_or(FullTextStatus::unchecked);
    paper.fullTextCheckedAt = reader.timestamp("full_text_checked_at");
    paper.fullTextError = reader.text("full_text_error");
    paper.fullTextPageCount = reader.integer("full_text_page_count");
    paper.pushedAt = reader.timestamp("pushed_at");
    paper.lastError = reader.text("last_error");
    return paper;
}

// The three llm_ columns are folded into one optional context, so callers test a single field to
// learn whether the run recorded a model at all.
RunRecord RowDecoding::decodeRun(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "运行日志记录不完整。");
    RunRecord run;
    run.id = reader.requiredInteger("id");
    run.workflowID = reader.requiredText("workflow_id");
    run.kind = reader.requiredEnumeration<RunKind>("kind");
    run.startedAt = reader.requiredTimestamp("started_at");
    run.status = reader.requiredEnumeration<RunStatus>("status");

    // Provider and model lose the difference between NULL and blank here: both become "". The base
    // URL keeps that difference two lines below.
    const auto provider = trimmed(reader.text("llm_provider").value_or(""));
    const auto model = trimmed(reader.text("llm_model").value_or(""));
    const auto baseURL = reader.text("llm_base_url");
    // NULL stays absent and "  " becomes present but empty. For example, provider "p" with a blank
    // URL gives {"p", "", ""}, while provider "p" with a NULL URL gives {"p", "", absent}.
    const auto trimmedBaseURL = baseURL ? std::optional<std::string>(trimmed(*baseURL)) : std::nullopt;
    // A blank base URL beside a provider or model stays the empty text: only
    // a context that is blank throughout counts as absent.
    if (!provider.empty() || !model.empty() || !trimmedBaseURL.value_or("").empty()) {
        run.llmContext = RunLLMContext{provider, model, trimmedBaseURL};
    }

    run.finishedAt = reader.timestamp("finished_at");
    // The base runs table declares no foreign key on report_id, so deleting a report does not make
    // SQLite clear this id. It may name a report that no longer exists.
    run.reportID = reader.integer("report_id");
    run.statsJSON = reader.text("stats_json");
    run.errorMessage = reader.text("error_message");
    return run;
}

DigestPaperJobRecord RowDecoding::decodeDigestPaperJob(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "摘要任务记录不完整。");
    DigestPaperJobRecord job;
    job.id = reader.requiredInteger("id");
    job.runID = reader.requiredInteger("run_id");
    job.workflowID = reader.requiredText("workflow_id");
    job.paperID = reader.requiredInteger("paper_id");
    job.position = reader.requiredInteger("position");
    job.status = reader.requiredEnumeration<DigestPaperJobStatus>("status");
    job.createdAt = reader.requiredTimestamp("created_at");
    job.updatedAt = reader.requiredTimestamp("updated_at");

    // The result stays as text, so decoding a job does not prove that its result can be parsed.
    job.resultJSON = reader.text("result_json");
    job.finalProvider = reader.text("final_provider");
    job.finalModel = reader.text("final_model");
    // There is no fallback to abstract here, unlike the source of a report entry: NULL or an
    // unknown text leaves the field empty, so no source is claimed for the job.
    job.finalAnalysisSource = reader.enumeration<AnalysisInputMode>("final_analysis_source");
    job.fallbackUsed = reader.flag("fallback_used");
    job.lastError = reader.text("last_error");
    return job;
}

LLMAttemptRecord RowDecoding::decodeLLMAttempt(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "模型调用记录不完整。");
    LLMAttemptRecord attempt;
    attempt.id = reader.requiredInteger("id");
    attempt.jobID = reader.requiredInteger("job_id");
    attempt.runID = reader.requiredInteger("run_id");
    attempt.workflowID = reader.requiredText("workflow_id");
    attempt.paperID = reader.requiredInteger("paper_id");
    attempt.phase = reader.requiredEnumeration<LLMAttemptPhase>("phase");
    attempt.provider = reader.requiredText("provider");
    attempt.model = reader.requiredText("model");
    attempt.attemptIndex = reader.requiredInteger("attempt_index");
    attempt.status = reader.requiredEnumeration<LLMAttemptStatus>("status");
    attempt.createdAt = reader.requiredTimestamp("created_at");
    attempt.updatedAt = reader.requiredTimestamp("updated_at");

    // NULL or any text other than "full_text_pdf" counts as the abstract, in line with the
    // column's default of 'abstract' in the base layout.
    attempt.inputMode = reader.text("input_mode") == "full_text_pdf" ? AnalysisInputMode::fullTextPDF
                                                                     : AnalysisInputMode::abstract;
    attempt.profileID = reader.text("profile_id");
    attempt.usageJSON = reader.text("usage_json");
    attempt.sanitizedExcerpt = reader.text("sanitized_excerpt");
    attempt.scheduledAt = reader.timestamp("scheduled_at");
    attempt.startedAt = reader.timestamp("started_at");
    attempt.finishedAt = reader.timestamp("finished_at");
    // The wait falls back to 0, the column's default, while the HTTP status and latency below stay
    // optional, so an attempt with no response recorded is not shown as status 0.
    attempt.dispatchWaitMS = reader.integer("dispatch_wait_ms").value_or(0);
    attempt.httpStatus = reader.integer("http_status");
    attempt.latencyMS = reader.integer("latency_ms");
    // An unknown error kind reads as absent, so an empty errorKind does not prove that the attempt
    // had no error; the required status is the field to go by.
    attempt.errorKind = reader.enumeration<LLMErrorKind>("error_kind");
    attempt.retryable = reader.flag("retryable");
    return attempt;
}

DeliveryRecord RowDecoding::decodeDelivery(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "投递记录不完整。");
    DeliveryRecord delivery;
    delivery.id = reader.requiredInteger("id");
    delivery.reportId = reader.requiredInteger("report_id");
    delivery.outputKind = reader.requiredEnumeration<OutputKind>("output_kind");
    delivery.startedAt = reader.requiredTimestamp("started_at");
    delivery.status = reader.requiredEnumeration<DeliveryStatus>("status");
    delivery.finishedAt = reader.timestamp("finished_at");
    delivery.detailJSON = reader.text("detail_json");
    delivery.errorMessage = reader.text("error_message");
    return delivery;
}

// The fallback is used only for the module list. It has to be the structure of the report that
// owns the entry, and decodeReport passes exactly that.
ReportEntry RowDecoding::decodeReportEntry(const SQLiteRow& row, const ReportStructure& fallback) {
    const SQLiteRowReader reader(row, "报告条目记录不完整。");
    ReportEntry entry;
    entry.id = reader.requiredInteger("id");
    entry.reportId = reader.requiredInteger("report_id");
    entry.paperId = reader.requiredInteger("paper_id");
    entry.position = reader.requiredInteger("position");
    entry.analysis.shortHook = reader.requiredText("short_hook");
    entry.analysis.apaCitation = reader.requiredText("apa_citation");
    entry.analysis.abstractTranslation = reader.requiredText("abstract_translation");
    entry.analysis.plainExplanation = reader.requiredText("plain_explanation");
    entry.analysis.relevanceText = reader.requiredText("relevance_text");
    entry.relevanceStatus = reader.requiredEnumeration<RelevanceStatus>("relevance_status");

    entry.paperTitle = reader.text("paper_title");
    entry.journal = reader.text("journal");
    entry.authors = reader.text("authors");
    entry.publicationDate = reader.text("publication_date");
    entry.url = reader.text("url");
    entry.doi = reader.text("doi");
    entry.trackingRecommendation = reader.text("tracking_recommendation");
    // This column and the six analysis texts below become "" when they cannot be read, whereas the
    // five analysis texts above are required and fail the entry. A section added later belongs in
    // this group if stored rows may lack it.
    entry.originalAbstract = reader.text("original_abstract").value_or("");
    entry.analysis.researchQuestion = reader.text("research_question").value_or("");
    entry.analysis.methodAndEvidence = reader.text("method_and_evidence").value_or("");
    entry.analysis.keyFindings = reader.text("key_findings").value_or("");
    entry.analysis.contribution = reader.text("contribution").value_or("");
    entry.analysis.detailedArgument = reader.text("detailed_argument").value_or("");
    entry.analysis.limitations = reader.text("limitations").value_or("");
    entry.analysisSource = reader.text("analysis_source") == "full_text_pdf" ? AnalysisInputMode::fullTextPDF
                                                                             : AnalysisInputMode::abstract;
    // The raw text is passed on without a check, because decodeEntryModules accepts an absent or
    // unreadable value and then uses the fallback.
    entry.entryModules = decodeEntryModules(reader.text("entry_modules_json"), fallback);
    return entry;
}

// Each call runs at least one more query, for the entries, and looks up the workflow, so decoding
// 30 rows means at least 30 entry queries. For lists that need only titles and dates,
// decodeReportHeading does without them.
DailyReport RowDecoding::decodeReport(SQLiteDatabase& database, const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "报告记录不完整。");
    DailyReport report;
    report.id = reader.requiredInteger("id");
    report.workflowID = reader.requiredText("workflow_id");
    report.reportDate = reader.requiredText("report_date");
    report.title = reader.requiredText("title");
    report.markdown = reader.requiredText("markdown");
    report.html = reader.requiredText("html");
    report.createdAt = reader.requiredTimestamp("created_at");

    // The structure must be set before the loop below, which hands it to every entry as the
    // fallback for its modules.
    report.reportStructure =
        reader.json<ReportStructure>("report_structure_json").value_or(ReportStructure::legacyDefault());
    // The order comes from position and not from the row id, so entries appear as the report
    // placed them. The index on (report_id, position) from migrateQueryIndexes serves both the
    // filter and the sort.
    for (const auto& entryRow : database.query(
             "SELECT * FROM report_entries WHERE report_id = ? ORDER BY position ASC;", {report.id})) {
        // An entry that fails to decode throws out of this loop, so the caller gets no report
        // rather than one with a gap, and the message is the entry's, not the report's.
        report.entries.push_back(decodeReportEntry(entryRow, report.reportStructure));
    }
    // If no workflow is found, the report is still returned and its name keeps its initial value.
    if (const auto workflow = WorkflowStatements::workflow(database, report.workflowID)) {
        report.workflowName = workflow->name;
    }
    report.pdfPath = reader.text("pdf_path");
    return report;
}

// Neither the markdown nor the HTML is read, so the statement behind the row can leave out these
// large columns.
ReportHeading RowDecoding::decodeReportHeading(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "报告记录不完整。");
    ReportHeading heading;
    heading.id = reader.requiredInteger("id");
    heading.workflowID = reader.requiredText("workflow_id");
    heading.reportDate = reader.requiredText("report_date");
    heading.title = reader.requiredText("title");
    heading.createdAt = reader.requiredTimestamp("created_at");
    heading.pdfPath = reader.text("pdf_path");
    return heading;
}

// The three sources are tried in a fixed order, and the first that yields a result wins. Only the
// first is returned untouched; the other two pass through normalize.
std::vector<ReportModule> RowDecoding::decodeEntryModules(const std::optional<std::string>& text,
                                                          const ReportStructure& fallbackReportStructure) {
    const auto stored = text.value_or("");
    // An empty list does not count as a choice. "[]" is the column's default in the base layout,
    // so an entry inserted without modules moves on to the sources below.
    if (auto modules = decodeJSON<std::vector<ReportModule>>(stored); modules && !modules->empty()) {
        // The move is written out because *modules is not a plain local name: without it, the
        // return would copy the vector.
        return std::move(*modules);
    }
    if (const auto structure = decodeJSON<ReportStructure>(stored)) {
        // Only the enabled modules of the stored structure are taken; its other contents play no
        // part in the entry.
        return ReportStructure::normalize(structure->enabledModules);
    }
    return ReportStructure::normalize(fallbackReportStructure.enabledModules);
}

ZoteroSaveRecord RowDecoding::decodeZoteroSave(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "Zotero 收藏记录不完整。");
    ZoteroSaveRecord record;
    record.workflowID = reader.requiredText("workflow_id");
    record.targetTreeViewID = reader.requiredText("target_tree_view_id");
    record.paperID = reader.requiredInteger("paper_id");
    record.status = reader.requiredEnumeration<ZoteroSaveStatus>("status");
    record.updatedAt = reader.requiredTimestamp("updated_at");
    // This time is optional while updated_at is required, so a save that has not succeeded can
    // still be stored and decoded with its status and last error.
    record.savedAt = reader.timestamp("saved_at");
    record.lastError = reader.text("last_error");
    record.lastSessionID = reader.text("last_session_id");
    return record;
}

// The prefix lets this record share a row with a joined one. A paper has workflow_id, updated_at
// and last_error too, and a row is looked up by column name, so the query must give every sync
// column the same prefix.
ZoteroLibrarySyncRecord RowDecoding::decodeZoteroLibrarySync(const SQLiteRow& row, std::string_view prefix) {
    const SQLiteRowReader reader(row, "Zotero Web 同步记录不完整。");
    // With the prefix "sync_", "status" is looked up as "sync_status"; with the default empty
    // prefix the plain column name is used. Each column below must go through this helper, or it
    // would read the other record's value in a joined row.
    const auto name = [&](std::string_view column) { return std::string(prefix) + std::string(column); };
    ZoteroLibrarySyncRecord record;
    record.workflowID = reader.requiredText(name("workflow_id"));
    record.paperID = reader.requiredInteger(name("paper_id"));
    record.libraryType = reader.requiredEnumeration<ZoteroLibraryType>(name("library_type"));
    record.libraryID = reader.requiredInteger(name("library_id"));
    record.status = reader.requiredEnumeration<ZoteroLibrarySyncStatus>(name("status"));
    record.updatedAt = reader.requiredTimestamp(name("updated_at"));
    // Read as optional even though the base layout declares it NOT NULL;
    // ensureZoteroLibrarySyncIndexes likewise allows for a table without this column.
    record.collectionKey = reader.text(name("collection_key"));
    record.remoteItemKey = reader.text(name("remote_item_key"));
    record.remoteAttachmentKey = reader.text(name("remote_attachment_key"));
    record.remoteNoteKey = reader.text(name("remote_note_key"));
    record.reportNoteHash = reader.text(name("report_note_hash"));
    record.lastError = reader.text(name("last_error"));
    record.reportNoteSyncedAt = reader.timestamp(name("report_note_synced_at"));
    record.attachmentSyncedAt = reader.timestamp(name("attachment_synced_at"));
    record.syncedAt = reader.timestamp(name("synced_at"));
    return record;
}

// Meant for rows of an outer join, where a paper without a sync record still yields a row whose
// sync columns are NULL.
std::optional<ZoteroLibrarySyncRecord>
RowDecoding::decodeZoteroLibrarySyncIfPresent(const SQLiteRow& row, std::string_view prefix) {
    // workflow_id can stand for the whole record because the base table declares it NOT NULL: a
    // NULL here can only come from a join that found no match.
    const auto it = row.find(std::string(prefix) + "workflow_id");
    // The end test has to come first, since the iterator may not be dereferenced when the column
    // is not in the row.
    if (it == row.end() || it->second.isNull()) {
        return std::nullopt;
    }
    // From here the record counts as present, so another required column that is missing or NULL
    // throws instead of giving an empty result.
    return decodeZoteroLibrarySync(row, prefix);
}

} // namespace vellicor
