#pragma once

#include <optional>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct SharedCredentialKind;
struct SharedCredentialRecord;

// Which secret-store account holds each kind of shared credential. The
// secrets themselves never reach the database. Operations block on the
// database's lock and throw AppError::database for a rejected statement.
class SharedCredentialRepository {
public:
    explicit SharedCredentialRepository(DatabaseConnection& database);

    std::vector<SharedCredentialRecord> listSharedCredentials(); // by kind text ascending
    std::optional<SharedCredentialRecord> sharedCredential(const SharedCredentialKind& kind);
    void saveSharedCredential(const SharedCredentialRecord& record); // insert or replace by kind
    void deleteSharedCredential(const SharedCredentialKind& kind);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
