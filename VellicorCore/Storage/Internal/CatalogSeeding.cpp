/*
 * Fills the journal and topic catalogue tables from their sources when the stored copy is out of
 * date. Each import compares the source's fingerprint with the one in its state row and returns
 * early on a match with acceptable row counts. Otherwise it loads the source, drops repeated ids,
 * then replaces the rows and updates the state row in a single transaction. State and rows
 * therefore change together, and a failed import leaves the previous catalogue in place.
 */
#include "Storage/Internal/CatalogSeeding.h"

#include "Platform/UnicodeText.h"
#include "Storage/CatalogSources.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

#include <unordered_set>

namespace vellicor {

namespace {

// The table name is joined into the SQL because SQLite can bind values but not identifiers; pass
// only fixed names from the code. Without a state row the result is empty, which leads the caller
// to import.
std::optional<std::string> storedFingerprint(SQLiteDatabase& database, std::string_view table) {
    const auto rows =
        database.query("SELECT fingerprint FROM " + std::string(table) + " WHERE id = 1 LIMIT 1;");
    return rows.empty() ? std::nullopt : textColumn(rows.front(), "fingerprint");
}

std::int64_t catalogRowCount(SQLiteDatabase& database, std::string_view table) {
    return countRows(database, "SELECT COUNT(*) AS count FROM " + std::string(table) + ";");
}

// A repeated id must not make every opening fail on the primary key: the
// first row of an id wins and later ones are dropped before anything is
// written, so the recorded row count matches the rows in the table.
template <class Entry>
std::vector<Entry> withoutRepeatedIDs(std::vector<Entry> entries) {
    std::unordered_set<std::string> seen;
    std::vector<Entry> unique;
    unique.reserve(entries.size());
    for (auto& entry : entries) {
        // For ids a, b, a the third insert reports false and the result is a, b in their first
        // order. The set holds its own copy of the id, so moving the entry afterwards does not
        // disturb it.
        if (seen.insert(entry.id).second) {
            unique.push_back(std::move(entry));
        }
    }
    return unique;
}

// Call it inside the transaction that replaces the rows: a fingerprint committed without its rows
// would make later openings skip an import that is still needed. The fixed id 1 keeps a single
// state row, updated in place.
void writeImportState(SQLiteDatabase& database, std::string_view table, const std::string& fingerprint,
                      std::int64_t count, const std::string& importedAt) {
    database.execute(
        "INSERT INTO " + std::string(table) +
            " (id, fingerprint, row_count, imported_at)\nVALUES (1, ?, ?, ?)\nON CONFLICT(id) DO UPDATE "
            "SET\n    fingerprint = excluded.fingerprint,\n    row_count = excluded.row_count,\n    "
            "imported_at = excluded.imported_at;",
        {fingerprint, static_cast<long long>(count), importedAt});
}

// The separator goes only between parts: "a" and "b" with ", " give "a, b", and an empty list
// gives an empty text.
std::string joinedCatalogText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

} // namespace

void CatalogSeeding::seedJournalCatalogIfNeeded(SQLiteDatabase& database,
                                                const JournalCatalogSource& source) {
    // An unchanged catalogue is recognised by its fingerprint alone, so a
    // normal opening never parses the files.
    const auto fingerprint = source.fingerprint();
    const auto stored = storedFingerprint(database, "journal_catalog_import_state");
    // Here it is enough that the table has some rows; unlike the topic import, the number is not
    // compared. An emptied table is filled again even though the fingerprint still matches.
    if (stored && *stored == fingerprint && catalogRowCount(database, "journal_catalog_entries") > 0) {
        return;
    }
    // Loading happens before the transaction, so a source that throws leaves the stored rows
    // untouched and the parsing does not hold a write transaction open.
    auto payload = source.load();
    const auto entries = withoutRepeatedIDs(std::move(payload.entries));
    const auto importedAt = currentTimestamp();
    database.transaction([&] {
        // Category rows go before the entries they point to, so none is left referring to a
        // deleted entry.
        database.execute("DELETE FROM journal_catalog_entry_categories;");
        database.execute("DELETE FROM journal_catalog_entries;");
        for (const auto& entry : entries) {
            database.execute(
                "INSERT INTO journal_catalog_entries (id, journal_index, title, search_title, issn, eissn, "
                "publisher_name, languages, primary_identifier, primary_identifier_kind)\nVALUES (?, ?, ?, "
                "?, ?, ?, ?, "
                "?, ?, ?);",
                {entry.id, enumText(entry.index), entry.title, lowercased(entry.title),
                 SQLiteValue::optional(entry.issn), SQLiteValue::optional(entry.eissn),
                 SQLiteValue::optional(entry.publisherName), SQLiteValue::optional(entry.languages),
                 entry.primaryIdentifier, enumText(entry.primaryIdentifierKind)});
            std::unordered_set<std::string> categories;
            // The position is the index in the source list, so dropped repeats leave gaps but keep
            // the order: A, B, A, C is stored with positions 0, 1 and 3.
            for (size_t position = 0; position < entry.categories.size(); ++position) {
                if (!categories.insert(entry.categories[position]).second) {
                    continue; // one row per category of a journal
                }
                database.execute("INSERT INTO journal_catalog_entry_categories (entry_id, category, "
                                 "position) VALUES (?, ?, ?);",
                                 {entry.id, entry.categories[position], static_cast<long long>(position)});
            }
        }
        // Records the fingerprint that came with the loaded payload, so the state describes the
        // rows just written.
        writeImportState(database, "journal_catalog_import_state", payload.fingerprint,
                         static_cast<std::int64_t>(entries.size()), importedAt);
    });
}

void CatalogSeeding::seedTopicCatalogIfNeeded(SQLiteDatabase& database, const TopicCatalogSource& source) {
    const auto fingerprint = source.fingerprint();
    const auto stateRows =
        database.query("SELECT fingerprint, row_count FROM topic_catalog_import_state WHERE id = 1 LIMIT 1;");
    std::optional<std::string> stored;
    std::optional<std::int64_t> storedCount;
    if (!stateRows.empty()) {
        const auto& row = stateRows.front();
        stored = textColumn(row, "fingerprint");
        storedCount = SQLiteRowReader(row, "").integer("row_count");
    }
    // With the fingerprint unchanged the files parse to the rows the last
    // import counted, so comparing against the stored count needs no parse.
    if (stored && *stored == fingerprint && storedCount &&
        catalogRowCount(database, "topic_catalog_entries") == *storedCount) {
        return;
    }
    auto payload = source.load();
    const auto entries = withoutRepeatedIDs(std::move(payload.entries));
    const auto importedAt = currentTimestamp();
    database.transaction([&] {
        database.execute("DELETE FROM topic_catalog_entries;");
        for (const auto& entry : entries) {
            // For the topic "Solar Cells" with keywords "Film" and "Glass", search_text becomes
            // "solar cells film glass", while the keywords column keeps "Film, Glass".
            std::vector<std::string> searchParts{entry.topicName};
            searchParts.insert(searchParts.end(), entry.keywords.begin(), entry.keywords.end());
            database.execute(
                "INSERT INTO topic_catalog_entries (id, domain_id, domain_name, field_id, field_name, "
                "subfield_id, "
                "subfield_name, topic_id, topic_name, topic_description, keywords, search_text, works_count, "
                "cited_by_count)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                {entry.id, entry.domainID, entry.domainName, entry.fieldID, entry.fieldName, entry.subfieldID,
                 entry.subfieldName, entry.topicID, entry.topicName,
                 SQLiteValue::optional(entry.topicDescription), joinedCatalogText(entry.keywords, ", "),
                 lowercased(joinedCatalogText(searchParts, " ")), static_cast<long long>(entry.worksCount),
                 static_cast<long long>(entry.citedByCount)});
        }
        // The count is taken after repeated ids were dropped. Counting the raw entries would never
        // match the table, and every opening would import again.
        writeImportState(database, "topic_catalog_import_state", payload.fingerprint,
                         static_cast<std::int64_t>(entries.size()), importedAt);
    });
}

} // namespace vellicor
