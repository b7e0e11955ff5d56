// Request and response values seen by the API handlers, independent of libsoup.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "util/json.hpp"

namespace norvex::dev {

// A failure to report to the client as a JSON error body ({"error", "message"}).
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status_(status), code_(std::move(code)) {}
    int status() const { return status_; }
    const std::string& code() const { return code_; }

private:
    int status_;
    std::string code_;
};

[[noreturn]] inline void bad_request(const std::string& message) { throw HttpError(400, "bad_request", message); }
[[noreturn]] inline void not_found(const std::string& what) { throw HttpError(404, "not_found", what + " not found"); }
[[noreturn]] inline void forbidden(const std::string& message) { throw HttpError(403, "forbidden", message); }
[[noreturn]] inline void conflict(const std::string& message) { throw HttpError(409, "conflict", message); }
[[noreturn]] inline void unprocessable(const std::string& message) {
    throw HttpError(422, "unprocessable_entity", message);
}

struct UploadedPart {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string data;
};

struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    std::vector<std::string> params;  // path parameters, in pattern order
    std::string user_id;              // set for authenticated routes
    std::string remote_host;

    const std::string& param(std::size_t i) const { return params.at(i); }
    std::optional<std::string> query_value(const std::string& name) const;
    std::optional<std::string> header(const std::string& lower_name) const;
    std::optional<std::string> cookie(const std::string& name) const;

    // The body as a JSON object; an absent body reads as an empty object. Throws 400 otherwise.
    Json json_object() const;
    // The multipart form parts (the transport's parser). Throws 400 when it is not a form.
    std::vector<UploadedPart> multipart() const;
};

struct Response {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static Response json(const Json& value, int status = 200);
    static Response no_content();
    static Response html(std::string page, int status = 200);
    static Response redirect(const std::string& location);
    static Response error(int status, const std::string& code, const std::string& message);
};

// Typed readers of request bodies: a wrong type is a 400 naming the key.
std::string body_string(const Json& body, const char* key, std::size_t max_chars);
std::optional<std::string> body_opt_string(const Json& body, const char* key, std::size_t max_chars);
std::optional<bool> body_opt_bool(const Json& body, const char* key);
std::optional<std::int64_t> body_opt_int(const Json& body, const char* key);
std::vector<std::string> body_uuid_list(const Json& body, const char* key, std::size_t max_items);
std::string body_uuid(const Json& body, const char* key);

}  // namespace norvex::dev
