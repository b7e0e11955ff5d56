// Uploads, snippets, document search and browsing, and the file pages opened in a browser.
#include <glib.h>

#include "api/params.hpp"
#include "api/routes.hpp"
#include "app.hpp"
#include "domain/documents.hpp"
#include "domain/records.hpp"
#include "util/crypto.hpp"
#include "util/glib_ptr.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace norvex::dev {

namespace {
// Serves uploads, snippets, document search, folder browsing, and the raw file and avatar bytes.
// Uploads and snippets go through store_file. Search appends the kDocumentVisibleSql fragment,
// which takes the user id three times. File pages sit on anonymous routes and check access
// themselves: a signed URL, a bearer token or a browser session. Their responses are built by
// file_response, whose headers limit what a browser renders.
Json document_row_json(const Query& q) {
    // Columns: id, name, path, content_type, size
    return document_json(q.text(0), q.text(1), q.opt_text(2), q.text(3), q.integer(4));
}

// Matches folded names as substrings, excludes avatars, and returns the newest first. Parameters
// bind in order: the search text, the user id once for each of the three placeholders in
// kDocumentVisibleSql, then the limit.
Json search_documents(App& app, const std::string& user, const std::string& text, int limit) {
    Json list = Json::array();
    auto q = app.db.query(std::string("SELECT d.id, d.name, d.path, d.content_type, d.size FROM documents d WHERE "
                                      "d.kind <> 'avatar' AND instr(norvex_fold(d.name), norvex_fold(?)) > 0 AND ") +
                              kDocumentVisibleSql + " ORDER BY d.created_at DESC LIMIT ?",
                          text, user, user, user, limit);
    while (q.next()) list.push_back(document_row_json(q));
    return list;
}

// If several parts are named "file", the last one wins. A missing filename gets a default before
// cleaning. The response has no path and includes a signed URL.
Response upload(App& app, Request& req) {
    const auto parts = req.multipart();
    const UploadedPart* file = nullptr;
    for (const auto& p : parts)
        if (p.name == "file") file = &p;
    if (!file) bad_request("the form needs a \"file\" field");
    StoredFile f;
    f.kind = "upload";
    f.name = clean_file_name(file->filename.empty() ? "fichier" : file->filename);
    f.content_type = clean_content_type(file->content_type);
    f.data = file->data;
    f.owner_id = req.user_id;
    const std::string id = store_file(app, f);
    Json j = document_json(id, f.name, std::nullopt, f.content_type, static_cast<std::int64_t>(f.data.size()));
    j["url"] = signed_file_url(app, id);
    return Response::json(j, 201);
}

// Content of up to 100000 characters is rejected only when it is whitespace alone, and it is
// stored untrimmed. The default name uses the first ten characters of now_iso(), the date part of
// an ISO timestamp.
Response snippet(App& app, Request& req) {
    const Json body = req.json_object();
    const std::string content = body_string(body, "content", 100000);
    if (trim(content).empty()) bad_request("'content' must not be empty");
    std::string name = trim(body_opt_string(body, "name", 200).value_or(""));
    if (name.empty()) name = "Extrait du " + now_iso().substr(0, 10) + ".md";
    StoredFile f;
    f.kind = "snippet";
    f.name = clean_file_name(name);
    f.content_type = "text/markdown";
    f.data = content;
    f.owner_id = req.user_id;
    f.path = "Extraits";
    const std::string id = store_file(app, f);
    return Response::json(document_json(id, f.name, f.path, f.content_type, static_cast<std::int64_t>(content.size())), 201);
}

Json entry(const std::string& id, const std::string& name, const char* kind) {
    return Json{{"id", id}, {"name", name}, {"kind", kind}};
}

// Handles three cases. With neither id, it lists the workspaces. With a folder, the folder's own
// workspace replaces any workspace_id that was given. With only a workspace, it lists that
// workspace's root.
Response browse(App& app, Request& req) {
    Json listing{{"breadcrumb", Json::array()}, {"entries", Json::array()}, {"files", Json::array()}};
    auto folder = query_uuid(req, "folder_id");
    auto workspace = query_uuid(req, "workspace_id");
    std::optional<std::string> parent;
    if (folder) {
        auto q = app.db.query("SELECT workspace_id FROM folders WHERE id = ?", *folder);
        if (!q.next()) not_found("folder");
        workspace = q.text(0);
        parent = folder;
    }
    if (!workspace) {
        auto q = app.db.query("SELECT id, name FROM workspaces ORDER BY position, name");
        while (q.next()) listing["entries"].push_back(entry(q.text(0), q.text(1), "workspace"));
        return Response::json(listing);
    }
    const auto ws_name = app.db.scalar_text("SELECT name FROM workspaces WHERE id = ?", *workspace);
    if (!ws_name) not_found("workspace");
    listing["breadcrumb"].push_back(entry(*workspace, *ws_name, "workspace"));
    Json chain = Json::array();
    // Walks up the parent chain and inserts each folder at the front, so the breadcrumb reads from
    // the root down. The walk stops at a missing folder or after 33 entries, which also ends any
    // cycle.
    for (std::optional<std::string> f = parent; f;) {
        auto q = app.db.query("SELECT name, parent_id FROM folders WHERE id = ?", *f);
        if (!q.next() || chain.size() > 32) break;
        chain.insert(chain.begin(), entry(*f, q.text(0), "folder"));
        f = q.opt_text(1);
    }
    for (auto& c : chain) listing["breadcrumb"].push_back(c);
    {
        // `IS ?` lets a null parent match root rows; `= NULL` would match nothing.
        auto q = app.db.query("SELECT id, name FROM folders WHERE workspace_id = ? AND parent_id IS ? ORDER BY name",
                              *workspace, parent);
        while (q.next()) listing["entries"].push_back(entry(q.text(0), q.text(1), "folder"));
    }
    auto q = app.db.query("SELECT id, name, path, content_type, size FROM documents d WHERE kind = 'workspace' AND "
                          "workspace_id = ? AND folder_id IS ? ORDER BY name",
                          *workspace, parent);
    while (q.next()) listing["files"].push_back(document_row_json(q));
    return Response::json(listing);
}

Response mentionable_documents(App& app, Request& req) {
    channel_visible_to(app, req.param(0), req.user_id);
    return Response::json(search_documents(app, req.user_id, query_text(req, "q"), 20));
}

// Lists the types that may be shown inline. rfind at position 0 is a prefix test, so "text/plain;
// charset=..." also qualifies.
bool safe_inline(const std::string& type) {
    return type == "image/png" || type == "image/jpeg" || type == "image/gif" || type == "image/webp" ||
           type == "application/pdf" || type.rfind("text/plain", 0) == 0 || type == "text/markdown" ||
           type == "text/csv" || type == "application/json";
}

// Markdown, CSV and JSON are served as UTF-8 plain text. The name is percent-encoded into the
// filename* form. nosniff and a sandboxed CSP restrict rendering, and the response may be cached
// privately for 300 seconds.
Response file_response(const std::string& name, const std::string& type, std::string data) {
    Response r;
    // Text is shown as plain text and anything that could run script is downloaded, never rendered.
    const bool is_text = type == "text/markdown" || type == "text/csv" || type == "application/json";
    r.content_type = is_text ? "text/plain; charset=utf-8" : type;
    r.body = std::move(data);
    GCharPtr encoded(g_uri_escape_string(name.c_str(), nullptr, FALSE));
    r.headers.emplace_back("Content-Disposition", std::string(safe_inline(type) ? "inline" : "attachment") +
                                                      "; filename*=UTF-8''" + encoded.get());
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; sandbox");
    r.headers.emplace_back("Cache-Control", "private, max-age=300");
    return r;
}

// A valid signature grants access with no identity check. Otherwise a bearer token, then a browser
// session, identifies the user. With neither, the browser is redirected to login with the escaped
// request path. A document the user cannot see answers not_found rather than forbidden.
Response open_file(App& app, Request& req) {
    const std::string id = req.param(0);
    bool allowed = false;
    if (auto sig = req.query_value("sig")) allowed = file_signature_valid(app, id, *sig);
    if (!allowed) {
        std::optional<std::string> user;
        const auto header = req.header("authorization").value_or("");
        if (header.rfind("Bearer ", 0) == 0) user = user_for_access_token(app, header.substr(7));
        if (!user) user = user_for_browser_session(app, req);
        if (!user) {
            GCharPtr back(g_uri_escape_string(req.path.c_str(), nullptr, FALSE));
            return Response::redirect(std::string("/login?return_to=") + back.get());
        }
        allowed = document_visible(app, id, *user);
    }
    if (!allowed) not_found("document");
    auto q = app.db.query("SELECT name, content_type, data FROM documents WHERE id = ? AND kind <> 'avatar'", id);
    if (!q.next()) not_found("document");
    return file_response(q.text(0), q.text(1), q.blob(2));
}

// Serves only avatar rows, with no authentication or visibility check.
Response avatar(App& app, Request& req) {
    auto q = app.db.query("SELECT name, content_type, data FROM documents WHERE id = ? AND kind = 'avatar'", req.param(0));
    if (!q.next()) not_found("avatar");
    return file_response(q.text(0), q.text(1), q.blob(2));
}
}  // namespace

// The lambdas capture `app` by reference, so App must outlive the router. Search with empty text
// returns an empty array without querying. The file and avatar routes are anonymous, and open_file
// does its own checks.
void register_document_routes(App& app, Router& r) {
    const std::string p = "/norvex/api/v1";
    r.add("POST", p + "/uploads", Auth::Bearer, [&app](Request& q) { return upload(app, q); });
    r.add("POST", p + "/snippets", Auth::Bearer, [&app](Request& q) { return snippet(app, q); });
    r.add("GET", p + "/documents/search", Auth::Bearer, [&app](Request& q) {
        const std::string text = query_text(q, "q");
        return Response::json(text.empty() ? Json::array() : search_documents(app, q.user_id, text, 20));
    });
    r.add("GET", p + "/documents/browse", Auth::Bearer, [&app](Request& q) { return browse(app, q); });
    r.add("GET", p + "/channels/{id}/mentionable_documents", Auth::Bearer,
          [&app](Request& q) { return mentionable_documents(app, q); });
    r.add("GET", "/documents/files/{id}", Auth::Anonymous, [&app](Request& q) { return open_file(app, q); });
    r.add("GET", "/avatars/{id}", Auth::Anonymous, [&app](Request& q) { return avatar(app, q); });
}

}  // namespace norvex::dev
