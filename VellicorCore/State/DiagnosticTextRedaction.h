#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// What a status or error message may carry into feedback diagnostics: the
// text with every credential it shows replaced by "[已隐去]". A credential
// is the value after a name such as "token", "key", "secret", "password",
// "Authorization" or "密钥" followed by ":" or "=" (a scheme such as "Bearer"
// kept), the word after "Bearer" or "Basic", and any word shaped like an
// access key ("sk-…", "ntn_…", "eyJ…" tokens, runs of 32 or more key
// characters with letters and digits that are no UUID). The rules see through
// percent-encoding, JSON and HTML escapes, full-width and look-alike
// punctuation, spaces of every width and invisible characters; whatever is
// kept is copied unchanged. Works on bytes: text that is not UTF-8 passes
// through unchanged apart from what is removed. Pure, thread-safe.
std::string diagnosticTextWithoutSecrets(std::string_view text);

} // namespace vellicor
