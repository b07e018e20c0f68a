#pragma once

#include "Pipeline/CoreEnvironment.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vellicor::test {

// An environment of the application's services for tests: every plain-HTTP
// service below one loopback address ("<base>/openalex/", "<base>/notion/v1",
// ...; the cloud service at "<base>/cloud"), the ChatGPT addresses at https
// hosts that no test session resolves, this build's PDF reader, CUPS tools
// that do not exist (nothing reaches the print spooler), no pacing and no
// pauses, and the given clock. Files live below `sandbox`.
CoreEnvironment loopbackCoreEnvironment(const std::filesystem::path& sandbox, CatalogSources catalogs,
                                        const std::string& baseURL, std::shared_ptr<HttpClient> session,
                                        std::shared_ptr<SecretStore> secretStore, NowFunction now);

} // namespace vellicor::test
