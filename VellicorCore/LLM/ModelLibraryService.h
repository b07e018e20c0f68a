#pragma once

#include "Domain/ModelLibraryDocument.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellicor {

class HttpClient;

// Refreshes the model library from the companion cloud service: downloads
// the published document, accepts it only when it validates, is not older
// than the library in use and moves no known provider to another host, then
// caches it for the next start and makes it the process-wide library. Holds
// no mutable state; the caller runs one refresh at a time. Blocks for the
// download and the file write; never on the GUI thread.
class ModelLibraryService {
public:
    static constexpr std::uint64_t maximumDocumentBytes = 2'000'000;
    static constexpr std::chrono::seconds requestTimeout{30};
    static constexpr std::string_view catalogPath = "v1/llm/model-catalog";

    // `cloudServiceBaseURL` is the companion cloud service's address (a
    // setting of the deployment); `cacheFile` the cached library, normally
    // AppPaths::modelCatalogPath().
    ModelLibraryService(std::shared_ptr<HttpClient> session, std::string cloudServiceBaseURL,
                        std::filesystem::path cacheFile);

    // The catalogue address under a cloud service address ("v1/llm/model-catalog"
    // after one "/", a query kept after the path). Throws
    // AppError::configuration "尚未配置模型库服务地址。" for a blank address and
    // "模型库服务地址无效。" for a malformed one. No network.
    static std::string catalogURL(std::string_view cloudServiceBaseURL);

    // Downloads the library (one GET, no credential), checks it against
    // `current` (the library in use), writes the received bytes to the cache
    // file atomically (a reader sees the old file or the new one, never
    // half of one), installs it in ModelLibraryRegistry and returns it.
    // Throws, leaving cache and registry as they were:
    // AppError::configuration "模型库更新失败，继续使用本地模型库。" for a status
    // other than 200 or a body over maximumDocumentBytes; "服务器模型库无法读
    // 取，已保留当前版本。" for a body that is not a library document; the
    // AppError::configuration of ModelLibraryDocument::validated();
    // "服务器模型库版本较旧，已保留当前版本。" for a lower version; the
    // refusal of a provider moved to another host or header; HttpError for
    // a failed transfer; CancellationError when stopped; "无法保存模型库文件，
    // 已保留当前版本。" when the cache cannot be written.
    ModelLibraryDocument refresh(const ModelLibraryDocument& current, std::stop_token stop = {}) const;

private:
    void writeCache(std::string_view bytes) const;

    std::shared_ptr<HttpClient> m_session;
    std::string m_cloudServiceBaseURL;
    std::filesystem::path m_cacheFile;
};

} // namespace vellicor
