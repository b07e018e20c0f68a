#pragma once

#include "Platform/AppError.h"

#include <string>

namespace vellicor {

// The Zotero connector or the Zotero Web API answered with a status the
// operation does not accept. An AppError of kind zotero whose message is the
// user-facing text (with the status between full-width brackets); callers
// that react to a particular status (412: the note changed meanwhile) read
// statusCode(), never the text.
class ZoteroHTTPFailure : public AppError {
public:
    ZoteroHTTPFailure(int statusCode, std::string message)
        : AppError(Kind::zotero, std::move(message))
        , m_statusCode(statusCode) {}

    int statusCode() const noexcept { return m_statusCode; }

private:
    int m_statusCode;
};

} // namespace vellicor
