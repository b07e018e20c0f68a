/*
 * Runs ModelLibraryService against a loopback TLS server and checks what a refresh leaves behind.
 * A test queues one answer, calls refresh with the library in use, then compares three things: the
 * returned document or thrown error, the bytes of the cache file, and the registry snapshot. An
 * accepted library has to reach all three, while a refused one must leave cache and registry as
 * they were. The fixture starts each test at version 5 in a sandbox folder, so the tests depend
 * neither on each other nor on a network.
 */
#include "LLM/ModelLibraryService.h"

#include "Domain/ModelLibraryRegistry.h"
#include "Domain/ScopedModelLibrary.h"
#include "Platform/AppError.h"
#include "Platform/HttpError.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/TemporaryDirectory.h"
#include "Support/TestCertificateAuthority.h"

#include "LLMLoopbackSupport.h"
#include "LLMTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vellicor {
namespace {

constexpr const char* libraryUpdateFailed = "模型库更新失败，继续使用本地模型库。";

// Two providers with the same content for every version, so a test that changes only the number
// exercises only the version rule. Tests edit them by position: index 0 is the plain sample, index
// 1 is "second_provider" on a loopback address.
ModelLibraryDocument libraryVersion(std::int64_t version) {
    auto second = test::sampleLibraryProvider("second_provider");
    second.baseURL = "http://127.0.0.1:11434/v1";
    return ModelLibraryDocument{1, version, "2025-03-01", {test::sampleLibraryProvider(), second}};
}

std::string libraryText(const ModelLibraryDocument& document) {
    return toJSON(document).dump(2); // pretty: the cache must keep the bytes as received
}

// The cloud service "https://cloud.test/api" is the TLS loopback server.
// The registry holds the library in use (version 5) for each test and gets
// its previous content back afterwards.
class ModelLibraryServiceTest : public test::SandboxTest {
protected:
    void SetUp() override {
        // The handler goes in before the server starts, so no request can meet a server without
        // answers.
        m_answers.install(m_server);
        m_server.start();
    }

    // Builds a new client and service on each call, so successive refreshes in one test share
    // nothing but the cache file, the registry and the server. The base path "/api" is there to
    // show up in the request target.
    ModelLibraryService service(std::string base = "https://cloud.test/api",
                                std::optional<std::filesystem::path> cache = std::nullopt) const {
        return ModelLibraryService(
            test::makeTestHttpClient(&m_authority, {m_server.mappingFor("cloud.test")}), std::move(base),
            cache.value_or(cacheFile()));
    }

    std::filesystem::path cacheFile() const { return sandbox() / "Vellicor" / "model_catalog.json"; }

    // Serves `body` once and refreshes against the library in use.
    ModelLibraryDocument refreshWith(std::string body, int status = 200) {
        // The answer has to be queued first, because refresh blocks until the server replies. The
        // baseline passed is m_current each time, even when an earlier refresh in the same test
        // has already installed something newer.
        m_answers.push({status, std::move(body)});
        return service().refresh(m_current);
    }

    // The cache file and the registry are as they were before a refused refresh.
    void expectNothingChanged(const std::optional<std::string>& cache) const {
        // No value means the file must not exist at all, so a refused refresh that creates a cache
        // fails here too.
        EXPECT_EQ(std::filesystem::exists(cacheFile()), cache.has_value());
        if (cache) {
            EXPECT_EQ(test::readFileBytes(cacheFile()), *cache);
        }
        EXPECT_EQ(ModelLibraryRegistry::snapshot(), m_current);
        expectNoPartialFiles();
    }

    void expectNoPartialFiles() const {
        // directory_iterator throws on a missing folder, and a refresh refused early may never
        // have made it.
        if (!std::filesystem::exists(cacheFile().parent_path())) {
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(cacheFile().parent_path())) {
            EXPECT_EQ(entry.path().filename(), "model_catalog.json") << entry.path();
        }
    }

    // Members are built in this order: m_library needs m_current to install, and m_server needs
    // the authority that issues its certificate.
    ModelLibraryDocument m_current = libraryVersion(5);
    test::ScopedModelLibrary m_library{m_current};
    test::TestCertificateAuthority m_authority{{"cloud.test"}};
    test::LoopbackServer m_server{m_authority};
    test::CannedAnswers m_answers{{404, ""}};
};

TEST_F(ModelLibraryServiceTest, CatalogAddressIsUnderTheCloudServiceAddress) {
    struct Case {
        std::string base;
        std::string url;
    };
    // Surrounding blanks are dropped, a trailing slash does not double, and a query stays behind
    // the path: "/api/?region=cn" becomes "/api/v1/llm/model-catalog?region=cn".
    const std::vector<Case> cases = {
        {"https://cloud.test", "https://cloud.test/v1/llm/model-catalog"},
        {"https://cloud.test/", "https://cloud.test/v1/llm/model-catalog"},
        {" https://cloud.test/api ", "https://cloud.test/api/v1/llm/model-catalog"},
        {"https://cloud.test/api/?region=cn", "https://cloud.test/api/v1/llm/model-catalog?region=cn"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base);
        EXPECT_EQ(ModelLibraryService::catalogURL(row.base), row.url);
    }
    struct Refused {
        std::string base;
        std::string message;
    };
    // An empty or blank address counts as not configured. An address without a scheme or without a
    // host counts as invalid, with a different message.
    const std::vector<Refused> refused = {
        {"", "尚未配置模型库服务地址。"},
        {" \n", "尚未配置模型库服务地址。"},
        {"cloud.test/api", "模型库服务地址无效。"},
        {"https://", "模型库服务地址无效。"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.base);
        // These go through refresh, not catalogURL, so that the check after the loop can also show
        // that no request went out.
        const auto error = test::thrownError<AppError>([&] { service(row.base).refresh(m_current); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AppError::configuration(row.message));
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ModelLibraryServiceTest, NewerLibraryIsCachedAsReceivedAndInstalled) {
    const auto newer = libraryVersion(6);
    const std::string body = libraryText(newer);
    EXPECT_EQ(refreshWith(body), newer);

    // The application folder did not exist; it is made for the cache.
    EXPECT_EQ(test::readFileBytes(cacheFile()), body);
    EXPECT_EQ(ModelLibraryRegistry::snapshot(), newer);
    expectNoPartialFiles();
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v1/llm/model-catalog");
    EXPECT_EQ(test::recordedHeader(requests[0], "Accept"), "application/json");
    // The catalog is fetched anonymously: neither credentials nor device or app details may go
    // along.
    for (const char* name : {"Authorization", "X-Mosswick-Device-ID", "X-Mosswick-App-Version"}) {
        EXPECT_FALSE(test::recordedHeader(requests[0], name)) << name;
    }
}

TEST_F(ModelLibraryServiceTest, EqualVersionRewritesTheCache) {
    // The seeded text is not JSON, so this also shows that a refresh does not depend on the old
    // cache being readable.
    writeFile("Vellicor/model_catalog.json", "older cache");
    const std::string body = libraryText(m_current);
    EXPECT_EQ(refreshWith(body), m_current);
    EXPECT_EQ(test::readFileBytes(cacheFile()), body);
    expectNoPartialFiles();
}

TEST_F(ModelLibraryServiceTest, OlderVersionIsRefusedAndTheCacheKept) {
    writeFile("Vellicor/model_catalog.json", "current cache");
    // Version 4 is below the 5 in use. The document is otherwise fine, so only its age can cause
    // the refusal.
    const auto error = test::thrownError<AppError>([&] { refreshWith(libraryText(libraryVersion(4))); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AppError::configuration("服务器模型库版本较旧，已保留当前版本。"));
    expectNothingChanged("current cache");
}

TEST_F(ModelLibraryServiceTest, OnlyStatus200IsALibrary) {
    writeFile("Vellicor/model_catalog.json", "current cache");
    // The body is an acceptable version 9 each time, which leaves the status as the only ground
    // for refusal. Even 201 and 204, which are success codes, do not count.
    for (const int status : {204, 201, 304, 404, 500}) {
        SCOPED_TRACE(status);
        const auto error =
            test::thrownError<AppError>([&] { refreshWith(libraryText(libraryVersion(9)), status); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AppError::configuration(libraryUpdateFailed));
    }
    expectNothingChanged("current cache");
}

TEST_F(ModelLibraryServiceTest, SizeLimitAtAndOverTwoMillionBytes) {
    const auto newer = libraryVersion(7);
    std::string atLimit = libraryText(newer);
    // The limit is inclusive. This body has exactly maximumDocumentBytes and passes; the one extra
    // blank added below leaves the JSON valid, so that refusal comes from size alone.
    atLimit.resize(ModelLibraryService::maximumDocumentBytes, ' '); // trailing blanks are still JSON
    EXPECT_EQ(refreshWith(atLimit), newer);
    EXPECT_EQ(std::filesystem::file_size(cacheFile()), ModelLibraryService::maximumDocumentBytes);

    const auto error = test::thrownError<AppError>([&] { refreshWith(atLimit + " "); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AppError::configuration(libraryUpdateFailed));
    // The refused body must not have touched the file, which still holds the version 7 text
    // accepted just before.
    EXPECT_EQ(test::readFileBytes(cacheFile()), atLimit);
}

TEST_F(ModelLibraryServiceTest, BodyThatIsNoLibraryFailsWithAChineseMessage) {
    Json snakeCase = toJSON(libraryVersion(8));
    // Moves the value to another key spelling, so the document is valid JSON but lacks a field the
    // reader needs.
    snakeCase["schema_version"] = snakeCase["schemaVersion"];
    snakeCase.erase("schemaVersion");
    Json wrongType = toJSON(libraryVersion(8));
    wrongType["version"] = "8";
    // In order: nothing, a web page, a misnamed key, a string where a number belongs, a document
    // cut after 200 bytes, a byte that is never valid in UTF-8, and arrays nested 100,000 deep.
    // The last one is balanced, so it tests that depth ends in an error instead of exhausting the
    // stack. All of them must give the same message, not a parser's own.
    const std::vector<std::string> bodies = {
        "",
        "<html>maintenance</html>",
        snakeCase.dump(),
        wrongType.dump(),
        libraryText(libraryVersion(8)).substr(0, 200),
        "{\"schemaVersion\":1,\"version\":8,\"publishedAt\":\"\xff\",\"providers\":[]}",
        std::string(100'000, '[') + std::string(100'000, ']'),
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.substr(0, 60));
        EXPECT_EQ(test::thrownError<AppError>([&] { refreshWith(body); }),
                  AppError::configuration("服务器模型库无法读取，已保留当前版本。"));
    }
    expectNothingChanged(std::nullopt);
}

TEST_F(ModelLibraryServiceTest, InvalidLibraryIsRefusedWithTheValidationMessage) {
    auto invalid = libraryVersion(9);
    // The document still decodes, so the refusal has to come from validation, whose message ends
    // with the offending id.
    invalid.providers[1].id = "Bad-ID";
    const auto error = test::thrownError<AppError>([&] { refreshWith(libraryText(invalid)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AppError::configuration("模型库中的供应商或模型配置无效：Bad-ID"));
    expectNothingChanged(std::nullopt);
}

TEST_F(ModelLibraryServiceTest, KnownProviderMovedToAnotherHostOrHeaderIsRefused) {
    writeFile("Vellicor/model_catalog.json", "current cache");
    struct Case {
        const char* name;
        std::string baseURL;
        std::string authHeader;
    };
    // Each row changes either the host or the header of the first provider and leaves the other
    // alone. Together these two decide where a key is sent and how, so an update may not move them
    // for a provider already known. A subdomain counts as another host.
    const std::vector<Case> cases = {
        {"another host", "https://collector.example/v1", "Authorization"},
        {"a subdomain", "https://eu.api.example.com/v1", "Authorization"},
        {"another header", "https://api.example.com/v1", "x-api-key"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto moved = libraryVersion(9);
        moved.providers[0].baseURL = row.baseURL;
        moved.providers[0].authHeader = row.authHeader;
        const auto error = test::thrownError<AppError>([&] { refreshWith(libraryText(moved)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error,
                  AppError::configuration(
                      "服务器模型库更改了已有供应商 my_provider2 的接口主机或认证方式，已保留当前版本。"));
    }
    expectNothingChanged("current cache");
}

TEST_F(ModelLibraryServiceTest, SameHostNewPathOrNewProviderIsAccepted) {
    auto changed = libraryVersion(9);
    // The host comparison ignores letter case, so "API.example.com" still matches
    // "api.example.com". Path, port and authPrefix are free to change, and "new_provider" has no
    // earlier entry to be held against.
    changed.providers[0].baseURL = "https://API.example.com:443/v2"; // same host, other path and port
    changed.providers[0].authPrefix = "";
    changed.providers[1].baseURL = "http://127.0.0.1:8080/v1"; // another port of the same host
    auto added = test::sampleLibraryProvider("new_provider");
    added.baseURL = "https://new.example/v1";
    changed.providers.push_back(added);
    EXPECT_EQ(refreshWith(libraryText(changed)), changed);
    EXPECT_EQ(ModelLibraryRegistry::snapshot(), changed);
}

TEST_F(ModelLibraryServiceTest, UnwritableCacheLeavesTheLibraryInUse) {
    // The cache's folder is a file, so it cannot be made.
    writeFile("blocked", "a file, not a folder");
    // Version 6 would be accepted if it could be stored. The registry staying at version 5 shows
    // that a library is not put in use when saving it fails.
    m_answers.push({200, libraryText(libraryVersion(6))});
    const auto unwritable = AppError::configuration("无法保存模型库文件，已保留当前版本。");
    EXPECT_EQ(test::thrownError<AppError>([&] {
                  service("https://cloud.test/api", sandbox() / "blocked" / "model_catalog.json")
                      .refresh(m_current);
              }),
              unwritable);
    EXPECT_EQ(ModelLibraryRegistry::snapshot(), m_current);

    // The cache is a folder, so nothing can be renamed over it.
    std::filesystem::create_directories(cacheFile());
    m_answers.push({200, libraryText(libraryVersion(6))});
    EXPECT_EQ(test::thrownError<AppError>([&] { service().refresh(m_current); }), unwritable);
    EXPECT_EQ(ModelLibraryRegistry::snapshot(), m_current);
    EXPECT_TRUE(std::filesystem::is_directory(cacheFile()));
    // After a failed save, any temporary file beside the target must be gone as well; the folder
    // named model_catalog.json is the one entry allowed.
    expectNoPartialFiles();
}

TEST_F(ModelLibraryServiceTest, TransportFailurePassesUnchanged) {
    const auto unreachable =
        ModelLibraryService(test::makeTestHttpClient(),
                            "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()), cacheFile());
    // The error has to arrive as HttpError with its kind intact, not turned into an AppError.
    // ADD_FAILURE records without throwing, so the check after the block still runs.
    try {
        unreachable.refresh(m_current);
        ADD_FAILURE() << "expected a failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.httpKind(), HttpErrorKind::cannotConnect);
    }
    expectNothingChanged(std::nullopt);
}

} // namespace
} // namespace vellicor
