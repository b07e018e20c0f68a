/*
 * Answers the catalogue browser's reads: searches and listings over the journal and topic
 * catalogue tables, and a lookup from journal identifiers to indexes. A method assembles its SQL
 * from fixed fragments and puts the caller's values in a bindings list, so the order of the
 * question marks and the order of the bindings must stay the same. The statement then runs through
 * withConnection, and helpers turn the rows into entries or plain name lists. Journal entries need
 * a second statement for their categories, which runs inside the same callback. The object holds
 * no state beyond the reference to the connection.
 */
#include "Storage/CatalogRepository.h"

#include "Domain/JournalCatalogEntry.h"
#include "Domain/TopicCatalogEntry.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLPlaceholders.h"
#include "Storage/SQLiteRowReader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellicor {

namespace {

// The text stops after the table name, without a semicolon, so that callers can append joins and
// conditions; these rely on the alias e. DISTINCT keeps an entry from appearing twice when a join
// on the category table matches it more than once.
constexpr const char* journalEntryColumns =
    "SELECT DISTINCT e.id, e.journal_index, e.title, e.issn, e.eissn, e.publisher_name,\n"
    "                e.languages, e.primary_identifier, e.primary_identifier_kind\n"
    "FROM journal_catalog_entries e";

// Also left open at the end for a WHERE clause. There is no alias and no join here, so the
// conditions added to it name the columns directly.
constexpr const char* topicEntryColumns =
    "SELECT id, domain_id, domain_name, field_id, field_name, subfield_id, subfield_name,\n"
    "       topic_id, topic_name, topic_description, keywords, works_count, cited_by_count\n"
    "FROM topic_catalog_entries";

// Collects one text column in the order the statement gives. A row without a value in that column
// is skipped, so the result can be shorter than the row set.
std::vector<std::string> textColumnValues(SQLiteDatabase& database, std::string_view sql,
                                          const SQLiteBindings& bindings, const char* name) {
    std::vector<std::string> values;
    for (const auto& row : database.query(sql, bindings)) {
        if (auto value = textColumn(row, name)) {
            values.push_back(std::move(*value));
        }
    }
    return values;
}

// Terms of a topic query: lower-cased and split at every white space or
// punctuation character, so "machine-learning, vision" needs three words.
std::vector<std::string> topicSearchTerms(std::string_view query) {
    const auto text = lowercased(trimmed(query));
    std::vector<std::string> terms;
    // U8_NEXT works on bytes with int32_t offsets, hence the cast and the narrowed length. Offsets
    // count bytes, but they fall only on character boundaries, so a cut does not split a
    // multi-byte character.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t termStart = 0;
    int32_t pos = 0;
    // Adds the bytes from termStart up to end as a term; an empty stretch adds nothing, so
    // neighbouring separators leave no blank terms. In "machine-learning, vision" the comma at 16
    // closes "learning" and sets termStart to 17; the space at 17 then flushes nothing and moves
    // it to 18, where "vision" begins.
    const auto flush = [&](int32_t end) {
        if (end > termStart) {
            terms.push_back(
                text.substr(static_cast<size_t>(termStart), static_cast<size_t>(end - termStart)));
        }
    };
    while (pos < length) {
        const int32_t start = pos;
        UChar32 c = 0;
        // Moves pos past the character, which is why start was saved first: a term ends before its
        // separator and the next one starts after it. Malformed bytes give a negative c and stay
        // in the term. Symbols that Unicode does not class as punctuation, such as "+", do not
        // split either, so "c++" is one term.
        U8_NEXT(bytes, pos, length, c);
        if (c >= 0 && (u_isUWhiteSpace(c) || u_ispunct(c))) {
            flush(start);
            termStart = pos;
        }
    }
    // The last term has no separator after it to close it.
    flush(length);
    return terms;
}

// A name filter applies only when it is given and not blank; the name itself
// is compared unchanged.
bool appliesFilter(const std::optional<std::string>& value) {
    return value && !isBlank(*value);
}

// Categories of each entry in catalogue order; no statement for no ids.
std::map<std::string, std::vector<std::string>>
journalCatalogCategoriesByEntryID(SQLiteDatabase& database, const std::vector<std::string>& entryIDs) {
    std::map<std::string, std::vector<std::string>> categories;
    if (entryIDs.empty()) {
        return categories;
    }
    SQLiteBindings bindings(entryIDs.begin(), entryIDs.end());
    // Sorting by position within an entry lets the loop simply append and still keep catalogue
    // order. An id without categories gets no key in the map.
    const auto sql = "SELECT entry_id, category\nFROM journal_catalog_entry_categories\nWHERE entry_id IN (" +
                     sqlPlaceholders(entryIDs.size(), ", ") + ")\nORDER BY entry_id ASC, position ASC;";
    for (const auto& row : database.query(sql, bindings)) {
        auto entryID = textColumn(row, "entry_id");
        auto category = textColumn(row, "category");
        if (entryID && category) {
            categories[*entryID].push_back(std::move(*category));
        }
    }
    return categories;
}

// Runs the statement and reads its rows with their categories (one more
// statement); a bad row fails the whole call.
std::vector<JournalCatalogEntry> decodeJournalCatalogEntries(SQLiteDatabase& database, std::string_view sql,
                                                             const SQLiteBindings& bindings) {
    // The ids are gathered from all rows first so that one statement can fetch the categories of
    // the whole result, instead of one statement per journal. A row without an id is passed over
    // here and rejected in the loop below.
    const auto rows = database.query(sql, bindings);
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        if (auto id = textColumn(row, "id")) {
            ids.push_back(std::move(*id));
        }
    }
    auto categories = journalCatalogCategoriesByEntryID(database, ids);

    std::vector<JournalCatalogEntry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        const auto id = textColumn(row, "id");
        const auto index = textColumn(row, "journal_index");
        const auto title = textColumn(row, "title");
        const auto primaryIdentifier = textColumn(row, "primary_identifier");
        const auto primaryKind = textColumn(row, "primary_identifier_kind");
        // Text that enumFromText does not recognise counts the same as a missing value, so an
        // unknown index or identifier kind also fails the call.
        const auto parsedIndex = index ? enumFromText<JournalIndex>(*index) : std::nullopt;
        const auto parsedKind =
            primaryKind ? enumFromText<JournalIdentifierKind>(*primaryKind) : std::nullopt;
        if (!id || !parsedIndex || !title || !primaryIdentifier || !parsedKind) {
            throw AppError::database("期刊目录记录不完整。");
        }
        JournalCatalogEntry entry;
        entry.id = *id;
        entry.index = *parsedIndex;
        entry.title = *title;
        // These four columns may be absent without making the entry incomplete.
        entry.issn = textColumn(row, "issn");
        entry.eissn = textColumn(row, "eissn");
        entry.publisherName = textColumn(row, "publisher_name");
        entry.languages = textColumn(row, "languages");
        // An entry without categories is valid and keeps an empty list.
        if (const auto it = categories.find(*id); it != categories.end()) {
            entry.categories = it->second;
        }
        entry.primaryIdentifier = *primaryIdentifier;
        entry.primaryIdentifierKind = *parsedKind;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Reads topic rows in statement order. A missing id or name in one row throws and discards the
// entries read so far, while description, keywords and counts may be absent.
std::vector<TopicCatalogEntry> decodeTopicCatalogEntries(SQLiteDatabase& database, std::string_view sql,
                                                         const SQLiteBindings& bindings) {
    std::vector<TopicCatalogEntry> entries;
    for (const auto& row : database.query(sql, bindings)) {
        const auto required = [&](const char* name) {
            auto value = textColumn(row, name);
            if (!value) {
                throw AppError::database("topic 目录记录不完整。");
            }
            return std::move(*value);
        };
        TopicCatalogEntry entry;
        entry.id = required("id");
        entry.domainID = required("domain_id");
        entry.domainName = required("domain_name");
        entry.fieldID = required("field_id");
        entry.fieldName = required("field_name");
        entry.subfieldID = required("subfield_id");
        entry.subfieldName = required("subfield_name");
        entry.topicID = required("topic_id");
        entry.topicName = required("topic_name");
        entry.topicDescription = textColumn(row, "topic_description");
        const auto keywords = textColumn(row, "keywords").value_or("");
        std::size_t start = 0;
        // Splits the comma-separated keywords. The min turns "no further comma" into the end of
        // the text, and start = end + 1 then passes the size and ends the loop. For "ai,ml" the
        // pieces are 0 to 2 and 3 to 5, after which start is 6 and the size 5. Empty text gives
        // one empty piece.
        while (start <= keywords.size()) {
            const auto end = std::min(keywords.find(',', start), keywords.size());
            if (auto keyword = trimmedOrNil(std::string_view(keywords).substr(start, end - start))) {
                entry.keywords.push_back(std::move(*keyword));
            }
            start = end + 1;
        }
        const SQLiteRowReader reader(row, "");
        // A count that is absent reads as 0, which places no demand on the row, unlike the
        // required names above.
        entry.worksCount = reader.integer("works_count").value_or(0);
        entry.citedByCount = reader.integer("cited_by_count").value_or(0);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

// Keeps a reference, so the connection must outlive this object.
CatalogRepository::CatalogRepository(DatabaseConnection& database)
    : m_database(database) {}

std::vector<JournalCatalogEntry>
CatalogRepository::searchJournalCatalog(const std::string& query, std::optional<JournalIndex> index,
                                        const std::optional<std::string>& category, int limit) {
    return searchJournals(query, index, category, limit, false);
}

std::vector<JournalCatalogEntry>
CatalogRepository::searchJournalCatalogLiterally(const std::string& query, std::optional<JournalIndex> index,
                                                 const std::optional<std::string>& category, int limit) {
    return searchJournals(query, index, category, limit, true);
}

// Shared body of both journal searches; literal only changes how the title pattern is built.
// Conditions are appended in the order category, index, title, limit, and each value is bound
// right after its fragment. A new condition has to keep that pairing.
std::vector<JournalCatalogEntry> CatalogRepository::searchJournals(const std::string& query,
                                                                   std::optional<JournalIndex> index,
                                                                   const std::optional<std::string>& category,
                                                                   int limit, bool literal) {
    std::string sql = journalEntryColumns;
    SQLiteBindings bindings;
    if (appliesFilter(category)) {
        // The join narrows the rows to entries in the category. Its placeholder stands before the
        // WHERE clause, so the category has to be bound first.
        sql += " JOIN journal_catalog_entry_categories c ON c.entry_id = e.id AND c.category = ?";
        bindings.emplace_back(*category);
    }
    // Always true, so that every optional condition can start with AND whether or not another one
    // precedes it.
    sql += " WHERE 1 = 1";
    if (index) {
        sql += " AND e.journal_index = ?";
        bindings.emplace_back(enumText(*index));
    }
    // A blank query adds no title condition, so the search returns the journals the other filters
    // admit.
    if (const auto text = lowercased(trimmed(query)); !text.empty()) {
        if (literal) {
            // A title such as "Top 50% Review" is searched for as typed:
            // the pattern characters match only themselves.
            std::string escaped;
            // Going byte by byte is fine for UTF-8, since these three ASCII characters cannot
            // occur inside a multi-byte character. The backslash is escaped too, being the escape
            // character itself. The query "top 50% review" is bound as "%top 50\% review%".
            for (const char c : text) {
                if (c == '%' || c == '_' || c == '\\') {
                    escaped += '\\';
                }
                escaped += c;
            }
            sql += " AND e.search_title LIKE ? ESCAPE '\\'";
            bindings.emplace_back("%" + escaped + "%");
        } else {
            // Here a "%" or "_" typed by the caller still works as a wildcard: "a%b" finds titles
            // with an "a" somewhere before a "b".
            sql += " AND e.search_title LIKE ?";
            bindings.emplace_back("%" + text + "%");
        }
    }
    sql += " ORDER BY e.title ASC LIMIT ?";
    // SQLite reads a negative LIMIT as no limit, and 0 gives no rows.
    bindings.emplace_back(limit);
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return decodeJournalCatalogEntries(database, sql, bindings); });
}

// The index is stored with the entry, not with the category, hence the join; DISTINCT reduces a
// category shared by many journals to one name.
std::vector<std::string> CatalogRepository::listJournalCatalogCategories(JournalIndex index) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return textColumnValues(database,
                                "SELECT DISTINCT c.category\n"
                                "FROM journal_catalog_entry_categories c\n"
                                "JOIN journal_catalog_entries e ON e.id = c.entry_id\n"
                                "WHERE e.journal_index = ?\n"
                                "ORDER BY c.category ASC;",
                                {enumText(index)}, "category");
    });
}

// Unlike the searches, this compares the category even when it is blank, and it sets no limit on
// the number of rows.
std::vector<JournalCatalogEntry> CatalogRepository::listJournalCatalogEntries(JournalIndex index,
                                                                              const std::string& category) {
    const auto sql = std::string(journalEntryColumns) +
                     "\nJOIN journal_catalog_entry_categories c ON c.entry_id = e.id\n"
                     "WHERE e.journal_index = ?\n"
                     "  AND c.category = ?\n"
                     "ORDER BY e.title ASC;";
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return decodeJournalCatalogEntries(database, sql, {enumText(index), category});
    });
}

std::map<std::string, std::set<JournalIndex>>
CatalogRepository::journalIndices(const std::vector<std::string>& identifiers) {
    // The vector supplies the values to bind, without duplicates. The set detects repeats here and
    // later tells which identifiers of a found row were asked for.
    std::vector<std::string> requested;
    std::set<std::string> seen;
    for (const auto& identifier : identifiers) {
        // Exact text: no case folding, no hyphen rules.
        auto text = trimmed(identifier);
        if (!text.empty() && seen.insert(text).second) {
            requested.push_back(std::move(text));
        }
    }
    std::map<std::string, std::set<JournalIndex>> indices;
    if (requested.empty()) {
        return indices;
    }
    const auto list = sqlPlaceholders(requested.size(), ",");
    const auto sql = "SELECT journal_index, issn, eissn, primary_identifier\n"
                     "FROM journal_catalog_entries\n"
                     "WHERE primary_identifier IN (" +
                     list + ")\n   OR issn IN (" + list + ")\n   OR eissn IN (" + list + ");";
    SQLiteBindings bindings;
    // The same placeholder list appears three times in the statement, so the values are repeated
    // as whole blocks: for A and B the bindings are A, B, A, B, A, B.
    for (int pass = 0; pass < 3; ++pass) {
        bindings.insert(bindings.end(), requested.begin(), requested.end());
    }
    const auto rows =
        m_database.withConnection([&](SQLiteDatabase& database) { return database.query(sql, bindings); });
    for (const auto& row : rows) {
        const auto indexText = textColumn(row, "journal_index");
        const auto index = indexText ? enumFromText<JournalIndex>(*indexText) : std::nullopt;
        // A row with an unknown index is skipped, where the entry decoding above would throw.
        if (!index) {
            continue;
        }
        // The statement does not say which column matched, so all three are checked against the
        // request. A row found by its ISSN adds nothing for an eISSN nobody asked for. If two
        // columns hold the same identifier, the set absorbs the repeat, and an identifier found
        // under several indexes collects them all.
        for (const char* name : {"primary_identifier", "issn", "eissn"}) {
            const auto value = textColumn(row, name);
            if (!value) {
                continue;
            }
            if (auto identifier = trimmed(*value); !identifier.empty() && seen.contains(identifier)) {
                indices[identifier].insert(*index);
            }
        }
    }
    return indices;
}

// First of three narrowing lists: a domain name from here selects fields, and domain and field
// together select subfields. The names are compared exactly as passed.
std::vector<std::string> CatalogRepository::listTopicCatalogDomains() {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return textColumnValues(database,
                                "SELECT DISTINCT domain_name\n"
                                "FROM topic_catalog_entries\n"
                                "ORDER BY domain_name ASC;",
                                {}, "domain_name");
    });
}

std::vector<std::string> CatalogRepository::listTopicCatalogFields(const std::string& domainName) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return textColumnValues(database,
                                "SELECT DISTINCT field_name\n"
                                "FROM topic_catalog_entries\n"
                                "WHERE domain_name = ?\n"
                                "ORDER BY field_name ASC;",
                                {domainName}, "field_name");
    });
}

std::vector<std::string> CatalogRepository::listTopicCatalogSubfields(const std::string& domainName,
                                                                      const std::string& fieldName) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return textColumnValues(database,
                                "SELECT DISTINCT subfield_name\n"
                                "FROM topic_catalog_entries\n"
                                "WHERE domain_name = ?\n"
                                "  AND field_name = ?\n"
                                "ORDER BY subfield_name ASC;",
                                {domainName, fieldName}, "subfield_name");
    });
}

std::vector<TopicCatalogEntry>
CatalogRepository::searchTopicCatalog(const std::string& query, const std::optional<std::string>& domainName,
                                      const std::optional<std::string>& fieldName,
                                      const std::optional<std::string>& subfieldName, int limit) {
    std::string sql = std::string(topicEntryColumns) + "\nWHERE 1 = 1";
    SQLiteBindings bindings;
    // Pointers avoid copying the optionals, so a value takes two dereferences below: one for the
    // pointer, one for the optional. The array order fixes the order of conditions and bindings.
    const std::pair<const char*, const std::optional<std::string>*> filters[] = {
        {" AND domain_name = ?", &domainName},
        {" AND field_name = ?", &fieldName},
        {" AND subfield_name = ?", &subfieldName},
    };
    for (const auto& [fragment, value] : filters) {
        if (appliesFilter(*value)) {
            sql += fragment;
            bindings.emplace_back(**value);
        }
    }
    // Each term adds its own condition, so all must occur in the search text, in any order. No
    // escaping is needed: "%" and "_" are punctuation, so topicSearchTerms has already split them
    // away. A query without terms adds no condition.
    for (const auto& term : topicSearchTerms(query)) {
        sql += " AND search_text LIKE ?";
        bindings.emplace_back("%" + term + "%");
    }
    // The name decides between topics with equal work counts, which also settles which of them
    // fall within the limit.
    sql += " ORDER BY works_count DESC, topic_name ASC LIMIT ?";
    bindings.emplace_back(limit);
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return decodeTopicCatalogEntries(database, sql, bindings); });
}

// Matches all three names exactly, blank ones included, and returns every topic found, in the same
// order as the search.
std::vector<TopicCatalogEntry> CatalogRepository::listTopicCatalogEntries(const std::string& domainName,
                                                                          const std::string& fieldName,
                                                                          const std::string& subfieldName) {
    const auto sql = std::string(topicEntryColumns) + "\nWHERE domain_name = ?\n"
                                                      "  AND field_name = ?\n"
                                                      "  AND subfield_name = ?\n"
                                                      "ORDER BY works_count DESC, topic_name ASC;";
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return decodeTopicCatalogEntries(database, sql, {domainName, fieldName, subfieldName});
    });
}

} // namespace vellicor
