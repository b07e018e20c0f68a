#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// What a status or error message may carry into feedback diagnostics: the
// text with every credential it shows replaced by "[已隐去]". A credential
// is the value after a name followed by ":", "=" or ":=" (a scheme such as
// "Bearer" kept): a name with "token", "secret", "password", "cookie",
// "Authorization" or "key" as a whole part ("api_key", "x-api-key",
// "apiKey"; not "max_tokens", "keywords", nor a data key such as
// "primary_key"), or "密钥" and its kin. Also the word after "Bearer", the
// word after "Basic" when it is shaped like Base64 of "user:password", the
// user part of a URL ("https://user:password@host"), and any word shaped
// like an access key ("sk-…", "ntn_…", "eyJ…" tokens, runs of 32 or more key
// characters with letters and digits that are no UUID). The rules see
// through percent-encoding, JSON and HTML escapes (a few layers deep; a
// spelling still encoded below them is removed as a credential), full-width
// and look-alike punctuation, spaces of every width and invisible
// characters; whatever is kept is copied unchanged. Works on bytes: text
// that is not UTF-8 passes through unchanged apart from what is removed.
// Time and memory are linear in the text's length. Pure, thread-safe.
std::string diagnosticTextWithoutSecrets(std::string_view text);

} // namespace vellicor
