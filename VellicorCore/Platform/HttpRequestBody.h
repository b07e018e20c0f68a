#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vellicor {

// Bytes held in memory, sent as they are. An empty content type adds no
// "Content-Type" field (a caller's own field always wins).
struct HttpBytesBody {
    std::string bytes;
    std::string contentType;

    bool operator==(const HttpBytesBody&) const = default;
};

// A file streamed from disk while it is sent (never read whole into memory).
struct HttpFileBody {
    std::filesystem::path path;
    std::string contentType;

    bool operator==(const HttpFileBody&) const = default;
};

struct HttpFormField {
    std::string name;
    std::string value;

    bool operator==(const HttpFormField&) const = default;
};

// "application/x-www-form-urlencoded" fields in the given order, encoded by formURLEncoded.
struct HttpFormBody {
    std::vector<HttpFormField> fields;

    bool operator==(const HttpFormBody&) const = default;
};

// One part of a "multipart/form-data" body: in-memory bytes, or a file
// streamed from disk when `filePath` is set. A part with a file name (given,
// or the file's own name) is sent as a file upload.
struct HttpMultipartPart {
    std::string name;
    std::string bytes;
    std::optional<std::filesystem::path> filePath;
    std::optional<std::string> fileName;
    std::optional<std::string> contentType;

    bool operator==(const HttpMultipartPart&) const = default;
};

// The boundary and the part headers are written by the transport.
struct HttpMultipartBody {
    std::vector<HttpMultipartPart> parts;

    bool operator==(const HttpMultipartBody&) const = default;
};

using HttpRequestBody =
    std::variant<std::monostate, HttpBytesBody, HttpFileBody, HttpFormBody, HttpMultipartBody>;

// A plain text field.
HttpMultipartPart multipartField(std::string name, std::string value);
// A file streamed from disk, named after the file unless `fileName` is given.
HttpMultipartPart multipartFile(std::string name, std::filesystem::path path, std::string contentType,
                                std::optional<std::string> fileName = std::nullopt);
// In-memory bytes sent as a file upload.
HttpMultipartPart multipartFileBytes(std::string name, std::string bytes, std::string fileName,
                                     std::string contentType);

// A JSON text sent with "Content-Type: application/json". The caller encodes
// (services differ in key order and escaping).
HttpBytesBody httpJSONBody(std::string encodedJSON);

// "name=value&..." where only the RFC 3986 unreserved characters
// (A-Z a-z 0-9 - . _ ~) stay as they are and every other byte becomes %XX
// with upper-case digits (a space is "%20"). Services whose peers expect
// another flavour ("+" for spaces) build HttpBytesBody themselves.
std::string formURLEncoded(const std::vector<HttpFormField>& fields);

} // namespace vellicor
