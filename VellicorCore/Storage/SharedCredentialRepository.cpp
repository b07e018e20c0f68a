/*
 * Keeps one shared_credentials row per credential kind, naming the keychain account recorded for
 * it. The two reads select the same three columns because both hand their rows to the same
 * RowDecoding function. The writes bind kind.id() as the key, the same text the lookup and the
 * delete compare against. Nothing here touches the secret itself, so a caller has to store or
 * remove that separately.
 */
#include "Storage/SharedCredentialRepository.h"

#include "Domain/SharedCredentialRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/RowDecoding.h"

namespace vellicor {

SharedCredentialRepository::SharedCredentialRepository(DatabaseConnection& database)
    : m_database(database) {}

std::vector<SharedCredentialRecord> SharedCredentialRepository::listSharedCredentials() {
    return m_database.withConnection([](SQLiteDatabase& database) {
        std::vector<SharedCredentialRecord> records;
        for (const auto& row : database.query(
                 "SELECT kind, keychain_account, updated_at\nFROM shared_credentials\nORDER BY kind ASC;")) {
            records.push_back(RowDecoding::decodeSharedCredential(row));
        }
        return records;
    });
}

std::optional<SharedCredentialRecord>
SharedCredentialRepository::sharedCredential(const SharedCredentialKind& kind) {
    // The return type is spelled out because one path returns nullopt and the other a record,
    // which the compiler could not deduce as one type.
    return m_database.withConnection([&](SQLiteDatabase& database) -> std::optional<SharedCredentialRecord> {
        const auto rows = database.query(
            "SELECT kind, keychain_account, updated_at\nFROM shared_credentials\nWHERE kind = ?\nLIMIT 1;",
            {kind.id()});
        if (rows.empty()) {
            return std::nullopt;
        }
        return RowDecoding::decodeSharedCredential(rows.front());
    });
}

void SharedCredentialRepository::saveSharedCredential(const SharedCredentialRecord& record) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // Replacing an account updates the existing row in place, so no lookup is needed first. ON
        // CONFLICT(kind) requires a unique constraint on kind; without one SQLite rejects the
        // statement.
        database.execute(
            "INSERT INTO shared_credentials (kind, keychain_account, updated_at)\nVALUES (?, ?, ?)\nON "
            "CONFLICT(kind) DO UPDATE SET\n    keychain_account = excluded.keychain_account,\n    "
            "updated_at = excluded.updated_at;",
            {record.kind.id(), record.keychainAccount, formatTimestamp(record.updatedAt)});
    });
}

void SharedCredentialRepository::deleteSharedCredential(const SharedCredentialKind& kind) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // A kind without a row matches nothing, so deleting it again is not an error.
        database.execute("DELETE FROM shared_credentials WHERE kind = ?;", {kind.id()});
    });
}

} // namespace vellicor
