#pragma once

#include "Storage/SQLiteValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct DailyReport;
struct DeliveryRecord;
struct DigestPaperJobRecord;
struct JournalSource;
struct LLMAttemptRecord;
struct LLMProfile;
struct OutputConfig;
struct PaperRecord;
struct ReportEntry;
struct ReportHeading;
struct ReportStructure;
struct RunRecord;
struct SharedCredentialRecord;
struct WorkflowRecord;
struct ZoteroLibrarySyncRecord;
struct ZoteroSaveRecord;
enum class ReportModule;

// Row decoders: one result row to one record. A missing, NULL or unreadable
// required column throws AppError::database with the record's message;
// optional columns fall back to their stated defaults.
namespace RowDecoding {

SharedCredentialRecord decodeSharedCredential(const SQLiteRow& row); // "共享凭证记录不完整。"
WorkflowRecord decodeWorkflow(const SQLiteRow& row);                 // "工作流记录不完整。"
JournalSource decodeJournalSource(const SQLiteRow& row);             // "期刊来源记录不完整。"
LLMProfile decodeLLMProfile(const SQLiteRow& row);                   // "模型配置缺少必要字段。"
OutputConfig decodeOutputConfig(const SQLiteRow& row);               // "输出配置记录不完整。"
PaperRecord decodePaper(const SQLiteRow& row);                       // "论文记录缺少必要字段。"
RunRecord decodeRun(const SQLiteRow& row);                           // "运行日志记录不完整。"
DigestPaperJobRecord decodeDigestPaperJob(const SQLiteRow& row);     // "摘要任务记录不完整。"
LLMAttemptRecord decodeLLMAttempt(const SQLiteRow& row);             // "模型调用记录不完整。"
DeliveryRecord decodeDelivery(const SQLiteRow& row);                 // "投递记录不完整。"
// "报告条目记录不完整。"; `fallback` fills an unreadable module list.
ReportEntry decodeReportEntry(const SQLiteRow& row, const ReportStructure& fallback);
// "报告记录不完整。"; also reads the report's entries and its workflow's name.
DailyReport decodeReport(SQLiteDatabase& database, const SQLiteRow& row);
// "报告记录不完整。"; the row's heading columns alone, no further statement.
ReportHeading decodeReportHeading(const SQLiteRow& row);
// A stored JSON list of modules as stored; else a report-structure object,
// normalised; else the fallback's modules, normalised. Never fails.
std::vector<ReportModule> decodeEntryModules(const std::optional<std::string>& text,
                                             const ReportStructure& fallbackReportStructure);
ZoteroSaveRecord decodeZoteroSave(const SQLiteRow& row); // "Zotero 收藏记录不完整。"
// Columns looked up as `prefix` + column name; "Zotero Web 同步记录不完整。".
ZoteroLibrarySyncRecord decodeZoteroLibrarySync(const SQLiteRow& row, std::string_view prefix = {});
// Nothing when the row has no `prefix`workflow_id value (no joined sync row).
std::optional<ZoteroLibrarySyncRecord> decodeZoteroLibrarySyncIfPresent(const SQLiteRow& row,
                                                                        std::string_view prefix);

} // namespace RowDecoding

} // namespace vellicor
