/*
 * Writes seed rows for actors, channels, memberships, workspaces, folders and stored documents,
 * and also builds two small binary payloads. Each writer takes its id from uuid_from_name over a
 * prefixed key, runs its SQL through app.db and returns that id. seed.cpp rebuilds channel and
 * mission ids from the same keys, so the code relies on a key always giving the same id.
 * SeedRandom::next supplies the pseudo-random stream. tiny_png assembles a single-colour PNG from
 * chunk, put32 and crc32, and tiny_pdf writes a one-page PDF.
 */
#include "seed/builder.hpp"

#include "app.hpp"
#include "domain/documents.hpp"
#include "util/crypto.hpp"

namespace norvex::dev {

// Each call first advances state_ by a fixed increment, then scrambles a copy with two
// xor-shift-multiply rounds and a final xor-shift. The output therefore depends only on the seed
// and on how many calls came before.
std::uint64_t SeedRandom::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::string seed_person(App& app, const PersonSpec& p, const std::string& created_at) {
    // The id is keyed on the email, so two specs with the same email get the same id. display_name
    // is built as first + " " + last, for example "Lucas Bernard".
    const std::string id = uuid_from_name("person:" + p.email);
    app.db.run("INSERT INTO actors (id, kind, email, first_name, last_name, display_name, job_title, simulated_presence, "
               "custom_emoji, custom_text, created_at) VALUES (?, 'User', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               id, p.email, p.first, p.last, p.first + " " + p.last, p.job, p.presence, p.emoji, p.status_text, created_at);
    app.db.run("INSERT OR IGNORE INTO user_settings (user_id) VALUES (?)", id);
    return id;
}

std::string seed_agent(App& app, const AgentSpec& a, const std::string& created_at) {
    const std::string id = uuid_from_name("agent:" + a.name);
    Json expertise = Json::array(), tools = Json::array();
    for (const auto& e : a.expertise) expertise.push_back(e);
    // Each tool name becomes an object, so {"read_file"} is stored as [{"name":"read_file"}].
    // Expertise stays an array of plain strings.
    for (const auto& t : a.tools) tools.push_back(Json{{"name", t}});
    app.db.run("INSERT INTO actors (id, kind, display_name, avatar_color, job_title, headline, bio, expertise, model, tools, "
               "created_at) VALUES (?, 'Agents::Agent', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               id, a.name, a.color, a.job, a.headline, a.bio, dump(expertise), a.model, dump(tools), created_at);
    return id;
}

void seed_system_actor(App& app, const std::string& created_at) {
    app.db.run("INSERT OR IGNORE INTO actors (id, kind, display_name, avatar_color, created_at) VALUES (?, 'System', "
               "'norvexBot', '#4F46E5', ?)",
               system_actor_id(), created_at);
}

std::string seed_channel(App& app, const std::string& key, const std::string& name, const std::string& type,
                         const std::optional<std::string>& description, const std::string& creator,
                         const std::string& created_at) {
    // The key feeds the id, not the display name. Keys such as "minimal:general" and
    // "demo:general" therefore give separate channels even when their names match.
    const std::string id = uuid_from_name("channel:" + key);
    app.db.run("INSERT INTO channels (id, name, channel_type, description, creator_id, created_at) VALUES (?, ?, ?, ?, ?, ?)",
               id, name, type, description, creator, created_at);
    return id;
}

void seed_member(App& app, const std::string& channel, const std::string& actor, const std::string& role,
                 const std::string& joined_at) {
    app.db.run("INSERT OR IGNORE INTO memberships (channel_id, actor_id, role, joined_at) VALUES (?, ?, ?, ?)", channel,
               actor, role, joined_at);
}

std::string seed_workspace_tree(App& app, const std::string& name, const std::string& color, int position) {
    const std::string id = uuid_from_name("workspace:" + name);
    app.db.run("INSERT INTO workspaces (id, name, color, position) VALUES (?, ?, ?, ?)", id, name, color, position);
    return id;
}

std::string seed_folder(App& app, const std::string& workspace, const std::optional<std::string>& parent,
                        const std::string& name) {
    // The name includes the parent id, or an empty string for a root folder, so the same folder
    // name under two parents gets two ids. For example, a root "Contrats" in workspace W is named
    // "folder:W::Contrats".
    const std::string id = uuid_from_name("folder:" + workspace + ":" + parent.value_or("") + ":" + name);
    app.db.run("INSERT INTO folders (id, workspace_id, parent_id, name) VALUES (?, ?, ?, ?)", id, workspace, parent, name);
    return id;
}

std::string seed_document(App& app, const std::string& workspace, const std::optional<std::string>& folder,
                          const std::string& path, const std::string& name, const std::string& type,
                          const std::string& data, const std::string& created_at) {
    StoredFile f;
    // The id comes only from path and name. path is whatever the caller passes and is not derived
    // from folder.
    f.id = uuid_from_name("document:" + path + "/" + name);
    f.kind = "workspace";
    f.name = name;
    f.content_type = type;
    f.data = data;
    f.workspace_id = workspace;
    f.folder_id = folder;
    f.path = path;
    f.created_at = created_at;
    return store_file(app, f);
}

namespace {
std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char byte : data) {
        c ^= byte;
        // Works one bit at a time, testing the low bit and shifting right, with no lookup table.
        // chunk runs it over the type and data of each PNG chunk.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

void put32(std::string& out, std::uint32_t v) {
    // Writes big-endian: 784 becomes the bytes 00 00 03 10.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void chunk(std::string& out, const char* type, const std::string& data) {
    // The length field counts only data, while the checksum covers the four type bytes plus the
    // data.
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, crc32(body));
}
}  // namespace

std::string tiny_png(unsigned char r, unsigned char g, unsigned char b) {
    // A 16x16 square of one colour, with an uncompressed ("stored") deflate stream.
    constexpr std::uint32_t side = 16;
    std::string raw;
    for (std::uint32_t y = 0; y < side; ++y) {
        // Each scanline opens with a zero byte followed by 16 RGB triples, so raw ends up as 16 ×
        // (1 + 48) = 784 bytes.
        raw.push_back('\0');
        for (std::uint32_t x = 0; x < side; ++x) raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    }
    std::string z{'\x78', '\x01', '\x01'};
    // 784 fits in 16 bits, so the cast loses nothing. The length is written low byte first, then
    // its bitwise complement in the same order.
    const auto len = static_cast<std::uint16_t>(raw.size());
    z += {static_cast<char>(len & 0xff), static_cast<char>(len >> 8), static_cast<char>(~len & 0xff),
          static_cast<char>((~len >> 8) & 0xff)};
    z += raw;
    // This is the Adler-32 sum of the uncompressed bytes, written big-endian after them as the
    // zlib trailer.
    std::uint32_t a = 1, bsum = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        bsum = (bsum + a) % 65521;
    }
    put32(z, (bsum << 16) | a);
    std::string header;
    put32(header, side);
    put32(header, side);
    header += {'\x08', '\x02', '\0', '\0', '\0'};
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    // IEND carries no data, so its length field is zero and its checksum covers only the type
    // bytes.
    chunk(png, "IEND", "");
    return png;
}

std::string tiny_pdf(const std::string& title) {
    const std::string text = "BT /F1 18 Tf 40 760 Td (" + title + ") Tj ET";
    // Length is taken from text.size() so that the stream length matches the content line. The
    // page uses a 595 by 842 MediaBox and the built-in Helvetica font, with title drawn as given
    // at 18 points.
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
           "4 0 obj<</Length " + std::to_string(text.size()) + ">>stream\n" + text +
           "\nendstream endobj\n5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

}  // namespace norvex::dev
