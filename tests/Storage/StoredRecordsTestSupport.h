#pragma once

#include "DatabaseTestSupport.h"

#include "Domain/BuiltReport.h"
#include "Domain/FetchedPaper.h"
#include "Domain/PaperRecord.h"
#include "Platform/AppError.h"
#include "Support/FakeClock.h"
#include "Support/ThrownError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellicor::test {

// Every row of `sql` decoded as one text column per row (NULL as "<null>").
std::vector<std::string> column(SQLiteDatabase& database, const std::string& sql,
                                const SQLiteBindings& bindings = {});

// A migrated, seeded database on a fake clock, with its default workflow and
// a raw connection for writing rows the service would never write.
class StoredRecordsTest : public DatabaseTest {
protected:
    void SetUp() override;

    AppDatabase& database() { return *m_database; }
    SQLiteDatabase& raw() { return *m_raw; }
    FakeClock& clock() { return m_clock; }
    const FakeClock& clock() const { return m_clock; }
    const std::string& workflowID() const { return m_workflowID; }

    // The clock's time in the stored form.
    std::string nowText() const;

    // A fetched work with every text derived from its OpenAlex id.
    static FetchedPaper work(const std::string& openAlexID, std::optional<std::string> doi = std::nullopt,
                             std::optional<std::string> publicationDate = std::nullopt);
    // Stores one work through the service and returns its row id.
    std::int64_t addPaper(const std::string& openAlexID, std::optional<std::string> doi = std::nullopt,
                          const std::string& workflowID = {});
    // Sets a paper's state (and pushed_at) directly.
    void setPaperState(std::int64_t paperID, PaperState state, bool pushed = false);
    PaperState paperState(std::int64_t paperID);

    // A built report with one analysed entry per paper, in order.
    static BuiltReport builtReport(const std::vector<std::int64_t>& paperIDs);

    // Inserts a complete row into `table` from column/value pairs (raw).
    void insertRow(const std::string& table, const std::vector<std::pair<std::string, SQLiteValue>>& values);

private:
    FakeClock m_clock;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<SQLiteDatabase> m_raw;
    std::string m_workflowID;
};

} // namespace vellicor::test
