// Opening the application database with a full-size built-in catalogue:
// the first opening imports it, an unchanged reopening must not parse it.
// For comparison, the sqlite3 command-line tool imports the same rows in one
// transaction from a script of INSERT statements.
#include "Platform/UnicodeText.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogSources.h"
#include "Storage/Internal/DatabaseSchema.h"
#include "Storage/SQLiteDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vellicor {
namespace {

// With two categories per journal, this count yields 50,000 category rows besides the 25,000
// journal rows.
constexpr int journalCount = 25'000;
constexpr int topicCount = 4'500;

// Splits the number into two zero-padded groups of four, so 12345 becomes "0001-2345". The last
// digit is simply part of the number, not a computed check digit. Distinct numbers give distinct
// texts, which keeps the journal identifiers unique.
std::string issnOf(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%04d", n / 10000, n % 10000);
    return text;
}

JournalCatalogSeedPayload syntheticJournals() {
    JournalCatalogSeedPayload payload;
    const JournalIndex indices[] = {JournalIndex::ssci, JournalIndex::ahci, JournalIndex::scie,
                                    JournalIndex::esci};
    for (int n = 0; n < journalCount; ++n) {
        JournalCatalogEntry entry;
        entry.index = indices[n % 4];
        entry.issn = issnOf(n);
        entry.primaryIdentifier = *entry.issn;
        // The index and the primary identifier must already be set, because the id is joined from
        // both.
        entry.id = std::string(enumText(entry.index)) + ":" + entry.primaryIdentifier;
        entry.title = "Journal of Synthetic Studies " + std::to_string(n);
        entry.publisherName = "Publisher " + std::to_string(n % 300);
        entry.languages = "English";
        // The two names always differ, since the offset of 7 is not a multiple of 250: journal 249
        // gets "Category 249" and "Category 6".
        entry.categories = {"Category " + std::to_string(n % 250),
                            "Category " + std::to_string((n + 7) % 250)};
        payload.entries.push_back(std::move(entry));
    }
    // The text is the same on every call, so a source built from this payload reports an unchanged
    // catalogue at each opening.
    payload.fingerprint = "synthetic-journals";
    payload.rowCount = journalCount;
    return payload;
}

TopicCatalogSeedPayload syntheticTopics() {
    TopicCatalogSeedPayload payload;
    for (int n = 0; n < topicCount; ++n) {
        TopicCatalogEntry entry;
        // The chained assignment fills topicID first and then id, so both hold the same value,
        // from "T10000" to "T14499".
        entry.id = entry.topicID = "T" + std::to_string(10000 + n);
        entry.domainID = std::to_string(n % 4);
        entry.domainName = "Domain " + entry.domainID;
        // Domain, field and subfield cycle independently and form no strict tree: topics 0 and 26
        // share field 0 but lie in domains 0 and 2.
        entry.fieldID = std::to_string(n % 26);
        entry.fieldName = "Field " + entry.fieldID;
        entry.subfieldID = std::to_string(n % 250);
        entry.subfieldName = "Subfield " + entry.subfieldID;
        entry.topicName = "Topic number " + std::to_string(n);
        entry.topicDescription = "A synthetic topic used to measure the catalogue import.";
        // The command-line benchmark writes these four words as literals in its script, so a
        // change here must be made there too.
        entry.keywords = {"alpha", "beta", "gamma", "delta"};
        entry.worksCount = n * 13;
        entry.citedByCount = n * 101;
        payload.entries.push_back(std::move(entry));
    }
    payload.fingerprint = "synthetic-topics";
    payload.rowCount = topicCount;
    return payload;
}

// The payload is generated once, when the source is constructed, which the benchmarks do before
// their timed loops. Each load hands out a copy and is counted, while asking for the fingerprint
// leaves the count alone.
struct Journals : JournalCatalogSource {
    JournalCatalogSeedPayload payload = syntheticJournals();
    // Mutable because load() is const in the interface yet has to count its calls.
    mutable int loads = 0;
    std::string fingerprint() const override { return payload.fingerprint; }
    JournalCatalogSeedPayload load() const override {
        ++loads;
        return payload;
    }
};

struct Topics : TopicCatalogSource {
    TopicCatalogSeedPayload payload = syntheticTopics();
    mutable int loads = 0;
    std::string fingerprint() const override { return payload.fingerprint; }
    TopicCatalogSeedPayload load() const override {
        ++loads;
        return payload;
    }
};

struct Sandbox {
    std::filesystem::path root;
    Sandbox() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer of its
        // own.
        std::string pattern = (std::filesystem::temp_directory_path() / "vellicor-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~Sandbox() { std::filesystem::remove_all(root); }
    AppPaths paths() const { return AppPaths::live({root / "home", root / "data", root / "config"}); }
};

// Makes an SQL string literal by doubling each single quote inside the text: O'Neil becomes
// 'O''Neil'. An empty text gives two quotes, not NULL.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

void firstOpening(benchmark::State& state) {
    const auto journals = std::make_shared<Journals>();
    const auto topics = std::make_shared<Topics>();
    for (auto _ : state) {
        state.PauseTiming();
        // A new directory per iteration means that no database exists yet, so each opening has to
        // import. The database is declared later and is therefore destroyed first, before its
        // directory is removed.
        Sandbox sandbox;
        const auto paths = sandbox.paths();
        state.ResumeTiming();
        AppDatabase database(paths, {journals, topics});
        benchmark::DoNotOptimize(&database);
    }
}
BENCHMARK(firstOpening)->Unit(benchmark::kMillisecond)->Iterations(3);

void unchangedReopening(benchmark::State& state) {
    const auto journals = std::make_shared<Journals>();
    const auto topics = std::make_shared<Topics>();
    Sandbox sandbox;
    const auto paths = sandbox.paths();
    { AppDatabase database(paths, {journals, topics}); }
    // Taken after the importing database has been opened and closed, so the loads of that first
    // import are left out of the counter.
    const int loads = journals->loads + topics->loads;
    for (auto _ : state) {
        AppDatabase database(paths, {journals, topics});
        benchmark::DoNotOptimize(&database);
    }
    // This is a total over all iterations, not an average. Zero means that no reopening loaded a
    // catalogue; one load of both sources at each of the five reopenings would give 10.
    state.counters["catalogue_parses"] = journals->loads + topics->loads - loads;
}
BENCHMARK(unchangedReopening)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows through the sqlite3 tool: schema first, then one timed
// transaction of INSERT statements.
void sqliteCommandLineImport(benchmark::State& state) {
    const auto journals = syntheticJournals();
    const auto topics = syntheticTopics();
    Sandbox sandbox;
    const auto script = sandbox.root / "import.sql";
    {
        std::ofstream sql(script);
        // Without an explicit transaction sqlite3 would commit after every INSERT, and the commits
        // would dominate the time.
        sql << "BEGIN;\n";
        for (const auto& entry : journals.entries) {
            // No columns are named, so the values must match the number and order of the columns
            // that createCurrentSchema creates. The optional fields are dereferenced unchecked
            // because syntheticJournals sets them on every entry.
            sql << "INSERT INTO journal_catalog_entries VALUES (" << quoted(entry.id) << ","
                << quoted(std::string(enumText(entry.index))) << "," << quoted(entry.title) << ","
                << quoted(lowercased(entry.title)) << "," << quoted(*entry.issn) << ",NULL,"
                << quoted(*entry.publisherName) << "," << quoted(*entry.languages) << ","
                << quoted(entry.primaryIdentifier) << ",'issn');\n";
            for (size_t i = 0; i < entry.categories.size(); ++i) {
                // The last value is the category's position within its journal, here 0 or 1.
                sql << "INSERT INTO journal_catalog_entry_categories VALUES (" << quoted(entry.id) << ","
                    << quoted(entry.categories[i]) << "," << i << ");\n";
            }
        }
        for (const auto& entry : topics.entries) {
            sql << "INSERT INTO topic_catalog_entries VALUES (" << quoted(entry.id) << ","
                << quoted(entry.domainID) << "," << quoted(entry.domainName) << "," << quoted(entry.fieldID)
                << "," << quoted(entry.fieldName) << "," << quoted(entry.subfieldID) << ","
                << quoted(entry.subfieldName) << "," << quoted(entry.topicID) << ","
                << quoted(entry.topicName) << "," << quoted(*entry.topicDescription)
                << ",'alpha, beta, gamma, delta',"
                << quoted(lowercased(entry.topicName + " alpha beta gamma delta")) << "," << entry.worksCount
                << "," << entry.citedByCount << ");\n";
        }
        // The stream is closed at the end of this block, which flushes the whole script to disk
        // before sqlite3 reads it.
        sql << "COMMIT;\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto file = sandbox.root / "cli.db";
        // Every iteration must start from empty tables, or the same rows would be inserted again.
        // On the first pass there is no file, and remove then just returns false.
        std::filesystem::remove(file);
        {
            // The tables and indexes of the application's own layout.
            SQLiteDatabase database(file);
            // The enclosing block closes this connection before the tool opens the same file.
            DatabaseSchema::createCurrentSchema(database);
        }
        // The single quotes keep a temporary path with spaces together as one shell word.
        const auto command = "sqlite3 '" + file.string() + "' < '" + script.string() + "'";
        state.ResumeTiming();
        // The measured time includes starting the shell and the sqlite3 process, not just the
        // inserts.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
        }
    }
}
BENCHMARK(sqliteCommandLineImport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace vellicor
