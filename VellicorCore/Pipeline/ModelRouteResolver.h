#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/LLMResolvedRoute.h"
#include "Domain/RunLLMContext.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class AccountService;
class SharedCredentialService;

// Turns a workflow's chain of model profiles into routes: each enabled
// profile with the credential its provider needs, read afresh for every
// call (never cached, never stored). The credential of the cloud provider
// ("mosswick_cloud", exactly) is the signed-in account's authorisation
// context as text; every other provider's is its stored secret.
//
// Credentials are secrets: no error this class throws contains one.
// Holds no mutable state; blocking (keyring, cloud account); any thread.
class ModelRouteResolver {
public:
    // `accountService` may be null: an engine without the cloud service.
    ModelRouteResolver(std::shared_ptr<SharedCredentialService> credentials,
                       std::shared_ptr<AccountService> accountService);

    // The routes in the profiles' order, one profile after another.
    // Disabled profiles, and profiles whose provider needs a credential
    // that is missing or blank, are passed over; a provider that needs none
    // gets its trimmed secret or the empty text. Throws AppError::configuration
    // "尚未配置官方云端服务，请选择自备模型。" for an enabled cloud profile
    // without a cloud service, the account's failure (no sign-in), and the
    // keyring's or storage's AppError of any read; no route comes back then.
    std::vector<LLMResolvedRoute> resolvedRoutes(const std::vector<LLMProfile>& profiles,
                                                 std::stop_token stop = {}) const;

    const std::shared_ptr<AccountService>& accountService() const { return m_accountService; }

    // The text form of the account's cloud authorisation (access grant,
    // device identifier, application version): the credential of a cloud
    // route and of a cloud connection test. Throws the account's failure
    // unchanged, and AppError::configuration "无法生成云端模型授权上下文。" when
    // a value is not UTF-8 text.
    static std::string encodedCloudAuthorizationContext(AccountService& accountService,
                                                        std::stop_token stop = {});

    static bool isCloudProvider(const LLMProvider& provider);

    // The model context a run row records for its first route: the provider
    // id, the model and the base address trimmed (absent stays absent, blank
    // becomes empty) and without "user:password@", which is a credential
    // and never stored.
    static RunLLMContext runLLMContext(const LLMResolvedRoute& route);
    // The address without the user information of its authority; any other
    // text unchanged.
    static std::string withoutUserInformation(std::string address);

private:
    std::shared_ptr<SharedCredentialService> m_credentials;
    std::shared_ptr<AccountService> m_accountService;
};

} // namespace vellicor
