/*
 * Looks up actors by id through ActorDirectory and supplies the system actor's id. The directory
 * reads a row from the actors table once and keeps it in an in-memory map until it is forgotten or
 * cleared.
 */
#include "domain/actors.hpp"

namespace norvex::dev {

// A hit returns the cached entry. A miss reads the row and caches it. An unknown id returns
// nullptr and is not cached, so it is queried again next time. The pointer stays valid until
// forget or clear drops that entry.
const Actor* ActorDirectory::find(const std::string& id) {
    if (auto it = cache_.find(id); it != cache_.end()) return &it->second;
    auto q = db_.query(
        "SELECT id, kind, display_name, email, first_name, last_name, avatar_url, avatar_color, job_title, headline, "
        "bio, expertise, model, tools, simulated_presence, custom_emoji, custom_text FROM actors WHERE id = ?",
        id);
    if (!q.next()) return nullptr;
    Actor a;
    a.id = q.text(0);
    a.kind = q.text(1);
    a.display_name = q.text(2);
    a.email = q.opt_text(3);
    a.first_name = q.opt_text(4);
    a.last_name = q.opt_text(5);
    a.avatar_url = q.opt_text(6);
    a.avatar_color = q.opt_text(7);
    a.job_title = q.opt_text(8);
    a.headline = q.opt_text(9);
    a.bio = q.opt_text(10);
    a.expertise = q.opt_text(11);
    a.model = q.opt_text(12);
    a.tools = q.opt_text(13);
    a.simulated_presence = q.opt_text(14);
    a.custom_emoji = q.opt_text(15);
    a.custom_text = q.opt_text(16);
    return &cache_.emplace(id, std::move(a)).first->second;
}

}  // namespace norvex::dev

#include "util/crypto.hpp"

namespace norvex::dev {
std::string system_actor_id() {
    // Computed on the first call and reused afterwards.
    static const std::string id = uuid_from_name("norvex:actor:system");
    return id;
}
}  // namespace norvex::dev
