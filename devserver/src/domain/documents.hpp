// Stored files: workspace documents, uploads, snippets, avatars and mission deliverables.
#pragma once

#include <optional>
#include <string>

#include "util/json.hpp"

namespace norvex::dev {

class App;

struct StoredFile {
    std::string kind;  // 'workspace', 'upload', 'snippet', 'avatar', 'deliverable'
    std::string name;
    std::string content_type;
    std::string data;
    std::optional<std::string> owner_id, workspace_id, folder_id, mission_id, path;
    std::optional<std::string> id;          // seeding gives stable ids
    std::optional<std::string> created_at;  // defaults to now
};

std::string store_file(App& app, const StoredFile& f);

// Who may read a document: workspace documents are shared; uploads and snippets belong to their
// owner and to the members of channels where they were posted; deliverables to the mission's channel.
bool document_visible(App& app, const std::string& document_id, const std::string& user_id);
// The same rule as an SQL condition on "d" with three user parameters.
extern const char* const kDocumentVisibleSql;

// A file name safe to store and show: no directories, no control characters, at most 200 characters.
std::string clean_file_name(const std::string& name);
// The media type when it is well formed, else "application/octet-stream".
std::string clean_content_type(const std::string& type);
// True when the bytes really are a PNG, JPEG, GIF or WebP picture.
bool looks_like_image(const std::string& data);

}  // namespace norvex::dev
