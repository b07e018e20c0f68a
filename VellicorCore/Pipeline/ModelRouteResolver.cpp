#include "Pipeline/ModelRouteResolver.h"

#include "Cloud/AccountService.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Storage/SharedCredentialService.h"

namespace vellicor {

ModelRouteResolver::ModelRouteResolver(std::shared_ptr<SharedCredentialService> credentials,
                                       std::shared_ptr<AccountService> accountService)
    : m_credentials(std::move(credentials))
    , m_accountService(std::move(accountService)) {}

bool ModelRouteResolver::isCloudProvider(const LLMProvider& provider) {
    // Exactly the id: a look-alike ("Mosswick_Cloud", " mosswick_cloud") is
    // an ordinary provider and never receives the account's grant.
    return provider.id() == LLMProvider::mosswickCloud().id();
}

std::vector<LLMResolvedRoute> ModelRouteResolver::resolvedRoutes(const std::vector<LLMProfile>& profiles,
                                                                 std::stop_token stop) const {
    std::vector<LLMResolvedRoute> routes;
    for (const auto& profile : profiles) {
        if (!profile.enabled) {
            continue;
        }
        if (isCloudProvider(profile.provider)) {
            if (!m_accountService) {
                throw AppError::configuration("尚未配置官方云端服务，请选择自备模型。");
            }
            routes.push_back({profile, encodedCloudAuthorizationContext(*m_accountService, stop)});
            continue;
        }
        // Read for every provider, also one that needs no key: a keyring that
        // cannot be read stops the run rather than silently shortening the chain.
        const auto secret = m_credentials->secret(profile.provider.credentialKind());
        if (profile.provider.requiresCredential()) {
            if (secret && !isBlank(*secret)) {
                routes.push_back({profile, *secret});
            }
        } else {
            routes.push_back({profile, secret ? trimmed(*secret) : std::string()});
        }
    }
    return routes;
}

std::string ModelRouteResolver::encodedCloudAuthorizationContext(AccountService& accountService,
                                                                 std::stop_token stop) {
    const CloudLLMAuthorizationContext context = accountService.cloudAuthorization(stop);
    // The text form of a context that is not UTF-8 would be "{}", which reads
    // as no sign-in at all; say what is wrong instead.
    if (!isValidUTF8(context.accessGrant) || !isValidUTF8(context.deviceID) ||
        !isValidUTF8(context.appVersion)) {
        throw AppError::configuration("无法生成云端模型授权上下文。");
    }
    return context.textForm();
}

RunLLMContext ModelRouteResolver::runLLMContext(const LLMResolvedRoute& route) {
    RunLLMContext context;
    context.provider = route.profile.provider.id();
    context.model = route.profile.model;
    if (route.profile.baseURL) {
        context.baseURL = withoutUserInformation(trimmed(*route.profile.baseURL));
    }
    return context;
}

std::string ModelRouteResolver::withoutUserInformation(std::string address) {
    const auto schemeEnd = address.find("://");
    const std::size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t authorityEnd = std::min(address.find_first_of("/?#", authorityStart), address.size());
    // The last "@" ends the user information: a password may hold one of its own.
    const auto at = address.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at >= authorityStart && at < authorityEnd) {
        address.erase(authorityStart, at + 1 - authorityStart);
    }
    return address;
}

} // namespace vellicor
