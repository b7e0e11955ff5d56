/*
 * Stores files as rows of the documents table and decides who may read them. It also cleans
 * user-supplied names, media types and image bytes before they are stored. document_visible and
 * any query that embeds kDocumentVisibleSql apply the same access rule.
 */
#include "domain/documents.hpp"

#include <glib.h>

#include "app.hpp"
#include "db/db.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace norvex::dev {

// Four ways in: a workspace document, one's own document, a document attached to a message in a
// channel one belongs to, or a mission document whose mission channel one belongs to. Each "?"
// takes the user id, so callers bind it three times in order.
const char* const kDocumentVisibleSql =
    "(d.kind = 'workspace' OR d.owner_id = ? "
    "OR EXISTS (SELECT 1 FROM message_attachments ma JOIN messages m ON m.id = ma.message_id "
    "  JOIN memberships ms ON ms.channel_id = m.channel_id AND ms.actor_id = ? WHERE ma.document_id = d.id) "
    "OR (d.mission_id IS NOT NULL AND EXISTS (SELECT 1 FROM missions mi JOIN memberships ms ON "
    "  ms.channel_id = mi.channel_id AND ms.actor_id = ? WHERE mi.id = d.mission_id)))";

std::string store_file(App& app, const StoredFile& f) {
    // A missing id gets a fresh random one and a missing creation time gets the current time. The
    // stored size is the data's byte length.
    const std::string id = f.id.value_or(uuid_v4());
    app.db.run("INSERT INTO documents (id, kind, name, content_type, size, data, workspace_id, folder_id, owner_id, "
               "mission_id, path, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               id, f.kind, f.name, f.content_type, static_cast<std::int64_t>(f.data.size()), Blob{f.data},
               f.workspace_id, f.folder_id, f.owner_id, f.mission_id, f.path, f.created_at.value_or(now_iso()));
    return id;
}

bool document_visible(App& app, const std::string& document_id, const std::string& user_id) {
    // Avatars never pass this check, whatever their owner.
    return app.db
        .scalar_int(std::string("SELECT 1 FROM documents d WHERE d.id = ? AND d.kind <> 'avatar' AND ") +
                        kDocumentVisibleSql,
                    document_id, user_id, user_id, user_id)
        .has_value();
}

std::string clean_file_name(const std::string& name) {
    std::string base = name;
    // Only the part after the last forward or back slash is kept, so "C:\docs\a.txt" becomes
    // "a.txt".
    if (const auto slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
    if (!is_valid_utf8(base)) {
        GCharPtr valid(g_utf8_make_valid(base.c_str(), static_cast<gssize>(base.size())));
        base = valid.get();
    }
    std::string out;
    // Bytes at or above 0x80 are kept, so multibyte UTF-8 characters survive while control bytes
    // are dropped.
    for (char c : base)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
    out = trim(out);
    if (out.empty() || out == "." || out == "..") out = "fichier";
    // Counts characters, not bytes, and cuts at a character boundary, so a multibyte character is
    // never split.
    if (utf8_length(out) > 200) {
        const char* end = g_utf8_offset_to_pointer(out.c_str(), 200);
        out.resize(static_cast<std::size_t>(end - out.c_str()));
    }
    return out;
}

std::string clean_content_type(const std::string& type) {
    // Parameters after ";" are dropped and the result is lowercased, so "Text/HTML; charset=utf-8"
    // gives "text/html".
    const std::string t = trim(type.substr(0, type.find(';')));
    const auto slash = t.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == t.size() || t.size() > 100)
        return "application/octet-stream";
    for (char c : t)
        if (!g_ascii_isalnum(c) && c != '/' && c != '-' && c != '+' && c != '.' && c != '_')
            return "application/octet-stream";
    GCharPtr lower(g_ascii_strdown(t.c_str(), -1));
    return lower.get();
}

bool looks_like_image(const std::string& d) {
    const auto starts = [&](std::string_view magic) { return d.size() >= magic.size() && d.compare(0, magic.size(), magic) == 0; };
    // WebP needs "RIFF" at the start and "WEBP" at offset 8, hence at least 12 bytes.
    return starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a") || starts("GIF89a") ||
           (starts("RIFF") && d.size() >= 12 && d.compare(8, 4, "WEBP") == 0);
}

}  // namespace norvex::dev
