/*
 * Gives handlers typed access to one request and builds their responses. The query, header and
 * cookie accessors read maps that are already filled in. json_object parses the body after
 * rewriting lone surrogate escapes, and accepts only a JSON object. multipart hands the body and
 * its Content-Type to libsoup and copies out each part that has a content disposition. The body_*
 * helpers read one member of a parsed object, treating an absent member and a null member alike,
 * and report wrong types through bad_request.
 */
#include <libsoup/soup.h>

#include "http/http.hpp"
#include "http/json_text.hpp"
#include "util/crypto.hpp"
#include "util/glib_ptr.hpp"
#include "util/text.hpp"

namespace norvex::dev {

std::optional<std::string> Request::query_value(const std::string& name) const {
    if (auto it = query.find(name); it != query.end()) return it->second;
    return std::nullopt;
}

// Only lower-case names can match, so callers must pass names already lower-cased.
std::optional<std::string> Request::header(const std::string& lower_name) const {
    if (auto it = headers.find(lower_name); it != headers.end()) return it->second;
    return std::nullopt;
}

// The first pair whose name matches exactly wins. The value is everything after the first '=', so
// for "a=1; b=x=y" the name "b" gives "x=y". Pairs without '=' never match.
std::optional<std::string> Request::cookie(const std::string& name) const {
    const auto raw = header("cookie");
    if (!raw) return std::nullopt;
    std::size_t pos = 0;
    while (pos < raw->size()) {
        std::size_t end = raw->find(';', pos);
        if (end == std::string::npos) end = raw->size();
        // pos may pass the end only by one, after the last pair, which ends the loop.
        const std::string pair = trim(std::string_view(*raw).substr(pos, end - pos));
        if (const auto eq = pair.find('='); eq != std::string::npos && pair.substr(0, eq) == name)
            return pair.substr(eq + 1);
        pos = end + 1;
    }
    return std::nullopt;
}

Json Request::json_object() const {
    // An empty or blank body reads as an empty object, so handlers with only optional fields
    // accept a request with no body.
    if (trim(body).empty()) return Json::object();
    // Browsers and other servers take lone surrogates in JSON strings; they are stored as U+FFFD.
    const std::optional<std::string> repaired = replace_lone_surrogate_escapes(body);
    // Exceptions are disabled here, so a parse failure yields a discarded value instead of
    // throwing. The repaired text is used only when a replacement was made.
    Json parsed = Json::parse(repaired ? *repaired : body, nullptr, false);
    if (parsed.is_discarded()) bad_request("malformed JSON body");
    if (!parsed.is_object()) bad_request("the JSON body must be an object");
    return parsed;
}

std::vector<UploadedPart> Request::multipart() const {
    const auto type = header("content-type");
    // The rfind at 0 is a prefix test, so parameters such as the boundary may follow. The test is
    // case-sensitive.
    if (!type || type->rfind("multipart/form-data", 0) != 0) bad_request("expected a multipart/form-data body");
    // libsoup reads the boundary from a header object, so a temporary one carrying only the
    // Content-Type is built.
    SoupMessageHeaders* hdrs = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
    soup_message_headers_replace(hdrs, "Content-Type", type->c_str());
    GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
    SoupMultipart* mp = soup_multipart_new_from_message(hdrs, bytes.get());
    soup_message_headers_unref(hdrs);
    if (mp == nullptr) bad_request("malformed multipart body");
    std::vector<UploadedPart> parts;
    const int n = soup_multipart_get_length(mp);
    for (int i = 0; i < n; ++i) {
        SoupMessageHeaders* ph = nullptr;
        GBytes* pb = nullptr;
        // Parts that libsoup cannot return, or that lack a content disposition, are skipped
        // silently, so the result may hold fewer than n parts.
        if (!soup_multipart_get_part(mp, i, &ph, &pb)) continue;
        char* disposition = nullptr;
        GHashTable* params = nullptr;
        if (!soup_message_headers_get_content_disposition(ph, &disposition, &params)) continue;
        // These owners free the disposition data on every exit from the iteration, including the
        // continue paths above them.
        GHashTablePtr params_owner(params);
        GCharPtr disposition_owner(disposition);
        UploadedPart part;
        if (const char* v = static_cast<const char*>(g_hash_table_lookup(params, "name"))) part.name = v;
        if (const char* v = static_cast<const char*>(g_hash_table_lookup(params, "filename"))) part.filename = v;
        if (const char* ct = soup_message_headers_get_content_type(ph, nullptr)) part.content_type = ct;
        gsize len = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(pb, &len));
        // An empty part may give null data; it becomes an empty string.
        part.data.assign(data != nullptr ? data : "", len);
        parts.push_back(std::move(part));
    }
    soup_multipart_free(mp);
    return parts;
}

Response Response::json(const Json& value, int status) {
    Response r;
    r.status = status;
    r.body = dump(value);
    return r;
}

Response Response::no_content() {
    Response r;
    r.status = 204;
    // An empty content_type marks a response with no body type.
    r.content_type.clear();
    return r;
}

Response Response::html(std::string page, int status) {
    Response r;
    r.status = status;
    r.content_type = "text/html; charset=utf-8";
    r.body = std::move(page);
    return r;
}

Response Response::redirect(const std::string& location) {
    Response r;
    r.status = 302;
    r.content_type.clear();
    r.headers.emplace_back("Location", location);
    return r;
}

Response Response::error(int status, const std::string& code, const std::string& message) {
    return json(Json{{"error", code}, {"message", message}}, status);
}

namespace {
// Treating null like an absent key lets a client send null to mean "not given" for every optional
// field.
const Json* member(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return nullptr;
    return &*it;
}
}  // namespace

std::optional<std::string> body_opt_string(const Json& body, const char* key, std::size_t max_chars) {
    const Json* v = member(body, key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) bad_request(std::string("'") + key + "' must be a string");
    const auto& s = v->get_ref<const std::string&>();
    // The length is counted in UTF-8 characters, not bytes. A string that is too long gets 422
    // with code "too_long"; any other fault goes through bad_request.
    if (utf8_length(s) > max_chars)
        throw HttpError(422, "too_long", std::string("'") + key + "' is longer than " + std::to_string(max_chars) +
                                             " characters");
    return s;
}

std::string body_string(const Json& body, const char* key, std::size_t max_chars) {
    auto v = body_opt_string(body, key, max_chars);
    if (!v) bad_request(std::string("'") + key + "' is required");
    return *v;
}

std::optional<bool> body_opt_bool(const Json& body, const char* key) {
    const Json* v = member(body, key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_boolean()) bad_request(std::string("'") + key + "' must be a boolean");
    return v->get<bool>();
}

std::optional<std::int64_t> body_opt_int(const Json& body, const char* key) {
    const Json* v = member(body, key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_number_integer()) bad_request(std::string("'") + key + "' must be an integer");
    return v->get<std::int64_t>();
}

// A missing or null member gives an empty list. The item count is checked before any item is
// inspected. Duplicate identifiers are kept.
std::vector<std::string> body_uuid_list(const Json& body, const char* key, std::size_t max_items) {
    std::vector<std::string> out;
    const Json* v = member(body, key);
    if (v == nullptr) return out;
    if (!v->is_array()) bad_request(std::string("'") + key + "' must be a list of identifiers");
    if (v->size() > max_items) bad_request(std::string("'") + key + "' has too many items");
    for (const auto& item : *v) {
        if (!item.is_string() || !is_uuid(item.get_ref<const std::string&>()))
            bad_request(std::string("'") + key + "' must hold identifiers");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string body_uuid(const Json& body, const char* key) {
    // The 64-character cap stops long text before the UUID test runs.
    const std::string v = body_string(body, key, 64);
    if (!is_uuid(v)) bad_request(std::string("'") + key + "' must be an identifier");
    return v;
}

}  // namespace norvex::dev
