#include "Storage/AppDatabase.h"

#include "Domain/SharedCredentialRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

std::vector<SharedCredentialRecord> AppDatabase::listSharedCredentials() {
    return withDatabase([](SQLiteDatabase& database) {
        std::vector<SharedCredentialRecord> records;
        for (const auto& row : database.query(
                 "SELECT kind, keychain_account, updated_at\nFROM shared_credentials\nORDER BY kind ASC;")) {
            records.push_back(decodeSharedCredential(row));
        }
        return records;
    });
}

std::optional<SharedCredentialRecord> AppDatabase::sharedCredential(const SharedCredentialKind& kind) {
    return withDatabase([&](SQLiteDatabase& database) -> std::optional<SharedCredentialRecord> {
        const auto rows = database.query(
            "SELECT kind, keychain_account, updated_at\nFROM shared_credentials\nWHERE kind = ?\nLIMIT 1;",
            {kind.id()});
        if (rows.empty()) {
            return std::nullopt;
        }
        return decodeSharedCredential(rows.front());
    });
}

void AppDatabase::saveSharedCredential(const SharedCredentialRecord& record) {
    withDatabase([&](SQLiteDatabase& database) {
        database.execute(
            "INSERT INTO shared_credentials (kind, keychain_account, updated_at)\nVALUES (?, ?, ?)\nON "
            "CONFLICT(kind) DO UPDATE SET\n    keychain_account = excluded.keychain_account,\n    "
            "updated_at = excluded.updated_at;",
            {record.kind.id(), record.keychainAccount, formatTimestamp(record.updatedAt)});
    });
}

void AppDatabase::deleteSharedCredential(const SharedCredentialKind& kind) {
    withDatabase([&](SQLiteDatabase& database) {
        database.execute("DELETE FROM shared_credentials WHERE kind = ?;", {kind.id()});
    });
}

} // namespace vellicor
