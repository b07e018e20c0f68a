#include "LLM/ModelLibraryService.h"

#include "Domain/ModelLibraryRegistry.h"
#include "LLM/ServiceBaseAddress.h"
#include "Platform/AppError.h"
#include "Platform/AtomicFile.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <system_error>

namespace vellicor {

namespace {

constexpr const char* libraryUpdateFailedMessage = "模型库更新失败，继续使用本地模型库。";

std::string libraryProviderHost(const ModelLibraryProvider& provider) {
    const auto address = ServiceBaseAddress::parse(provider.baseURL);
    return address ? address->host() : std::string();
}

// A refresh may add providers and change models, but a provider the user
// already has keys for must not start sending them to another host or
// under another header: that would hand the key to whoever controls the
// published document.
void requireProvidersStayWhereTheyAre(const ModelLibraryDocument& refreshed,
                                      const ModelLibraryDocument& current) {
    for (const auto& provider : refreshed.providers) {
        for (const auto& known : current.providers) {
            if (known.id != provider.id) {
                continue;
            }
            if (libraryProviderHost(known) != libraryProviderHost(provider) ||
                known.authHeader != provider.authHeader) {
                throw AppError::configuration("服务器模型库更改了已有供应商 " + provider.id +
                                              " 的接口主机或认证方式，已保留当前版本。");
            }
            break;
        }
    }
}

// A cache that cannot be written; the library in use stays.
[[noreturn]] void throwCacheWriteError() {
    throw AppError::configuration("无法保存模型库文件，已保留当前版本。");
}

} // namespace

ModelLibraryService::ModelLibraryService(std::shared_ptr<HttpClient> session, std::string cloudServiceBaseURL,
                                         std::filesystem::path cacheFile)
    : m_session(std::move(session))
    , m_cloudServiceBaseURL(std::move(cloudServiceBaseURL))
    , m_cacheFile(std::move(cacheFile)) {}

std::string ModelLibraryService::catalogURL(std::string_view cloudServiceBaseURL) {
    const std::string base = trimmed(cloudServiceBaseURL);
    if (base.empty()) {
        throw AppError::configuration("尚未配置模型库服务地址。");
    }
    const auto address = ServiceBaseAddress::parse(base);
    if (!address) {
        throw AppError::configuration("模型库服务地址无效。");
    }
    return address->appendingPath(catalogPath);
}

ModelLibraryDocument ModelLibraryService::refresh(const ModelLibraryDocument& current,
                                                  std::stop_token stop) const {
    HttpRequest request;
    request.method = "GET";
    request.url = catalogURL(m_cloudServiceBaseURL);
    request.headers.set("Accept", "application/json");
    request.connectTimeout = requestTimeout;
    request.idleTimeout = requestTimeout;
    request.followRedirects = false;
    // The transfer stops one byte past the limit, so an oversized reply is
    // never held whole in memory.
    request.maximumBodySize = maximumDocumentBytes;

    HttpResponse response;
    try {
        response = m_session->send(request, std::move(stop));
    } catch (const HttpError& error) {
        if (error.httpKind() == HttpErrorKind::tooLarge) {
            throw AppError::configuration(libraryUpdateFailedMessage);
        }
        throw;
    }
    if (response.statusCode != 200 || response.body.size() > maximumDocumentBytes) {
        throw AppError::configuration(libraryUpdateFailedMessage);
    }

    ModelLibraryDocument decoded;
    try {
        decoded = decodeJSONStrict<ModelLibraryDocument>(response.body);
    } catch (const JSONDecodeError&) {
        throw AppError::configuration("服务器模型库无法读取，已保留当前版本。");
    }
    const auto document = decoded.validated();
    if (document.version < current.version) {
        throw AppError::configuration("服务器模型库版本较旧，已保留当前版本。");
    }
    requireProvidersStayWhereTheyAre(document, current);

    // The bytes as received: the next start reads and validates them itself.
    writeCache(response.body);
    ModelLibraryRegistry::replace(document);
    return document;
}

void ModelLibraryService::writeCache(std::string_view bytes) const {
    // A reader sees the old file or the new one, and a failed write leaves
    // the old one in place.
    try {
        std::filesystem::create_directories(m_cacheFile.parent_path().empty() ? std::filesystem::path(".")
                                                                              : m_cacheFile.parent_path());
        using std::filesystem::perms;
        writeFileAtomically(m_cacheFile, bytes, perms::owner_read | perms::owner_write);
    } catch (const std::filesystem::filesystem_error&) {
        throwCacheWriteError();
    }
}

} // namespace vellicor
