/*
 * Seeds the database with either a small fixed scenario or a large generated demo, all inside one
 * transaction opened by seed_workspace. Every row id comes from uuid_from_name over a descriptive
 * key, and every timestamp is an offset from one now value rounded to the minute. The helpers say,
 * react, pin, upload and set_read_cursor wrap the individual inserts. finish_counters recomputes
 * each channel's counters once all messages exist. For the demo, the mission scripts are advanced
 * only after the transaction commits.
 */
#include "seed/seed.hpp"

#include <algorithm>
#include <map>

#include "app.hpp"
#include "domain/documents.hpp"
#include "domain/events.hpp"
#include "domain/messaging.hpp"
#include "seed/builder.hpp"
#include "seed/demo_text.hpp"
#include "sim/missions.hpp"
#include "sim/projects.hpp"
#include "util/crypto.hpp"
#include "util/time.hpp"

namespace norvex::dev {

namespace {
// All times here are Unix milliseconds, and these constants are offsets subtracted from now.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Builds the "@[Name](id)" token that the demo texts embed. An id with no actor still yields a
// token, with "?" as the name.
std::string mention(App& app, const std::string& id) {
    const Actor* a = app.actors.find(id);
    return "@[" + (a ? a->display_name : std::string("?")) + "](" + id + ")";
}

MessageRow say(App& app, const std::string& key, const std::string& channel, const std::string& sender,
               const std::string& content, std::int64_t at_ms, std::vector<std::string> attachments = {},
               std::optional<std::string> parent = std::nullopt) {
    NewMessage m;
    // Callers pass a unique key per message, for example "demo:tech:12", or "demo:tech:12:r0" for
    // a reply to it, and the key becomes the message id.
    m.id = uuid_from_name("message:" + key);
    m.channel_id = channel;
    m.sender_id = sender;
    m.content = content;
    m.created_at = iso_from_ms(at_ms);
    m.attachment_ids = std::move(attachments);
    m.parent_id = std::move(parent);
    const Actor* a = app.actors.find(sender);
    // Agent senders get the agent_response type; any other sender keeps the type NewMessage starts
    // with.
    if (a && a->is_agent()) m.message_type = "agent_response";
    return post_message(app, m, false);
}

void react(App& app, const std::string& message, const std::string& actor, const std::string& emoji, std::int64_t at_ms) {
    // OR IGNORE skips rows the table rejects instead of aborting the seed transaction. This lets
    // seed_demo's random member and emoji picks repeat.
    app.db.run("INSERT OR IGNORE INTO reactions (message_id, actor_id, emoji, created_at) VALUES (?, ?, ?, ?)", message,
               actor, emoji, iso_from_ms(at_ms));
}

void pin(App& app, const MessageRow& m, const std::string& by) {
    // The pin id derives from the message id, so pinning the same message twice maps to the same
    // id and the second insert is skipped. seed_demo's two random picks can do exactly that. The
    // pin takes the message's own time.
    app.db.run("INSERT OR IGNORE INTO pins (id, channel_id, message_id, pinned_by, created_at) VALUES (?, ?, ?, ?, ?)",
               uuid_from_name("pin:" + m.id), m.channel_id, m.id, by, m.created_at);
}

std::string upload(App& app, const std::string& key, const std::string& owner, const std::string& name,
                   const std::string& type, const std::string& data, std::int64_t at_ms) {
    StoredFile f;
    // The upload id derives from the caller's key. The file is tied to an owner rather than to a
    // workspace or folder.
    f.id = uuid_from_name("upload:" + key);
    f.kind = "upload";
    f.name = name;
    f.content_type = type;
    f.data = data;
    f.owner_id = owner;
    f.created_at = iso_from_ms(at_ms);
    return store_file(app, f);
}

// Everyone has read everything except the newest `unread` top-level messages of a channel.
void set_read_cursor(App& app, const std::string& channel, const std::string& user, int unread) {
    // OFFSET unread skips that many of the newest top-level messages visible to everyone, so the
    // cursor lands on the (unread+1)-th newest. With unread = 2 and three messages, it lands on
    // the oldest and two stay unread. seq breaks ties between equal timestamps.
    auto q = app.db.query("SELECT id, created_at FROM messages WHERE channel_id = ? AND parent_id IS NULL AND "
                          "visible_to IS NULL ORDER BY created_at DESC, seq DESC LIMIT 1 OFFSET ?",
                          channel, unread);
    // If the channel has no more than unread such messages, no row comes back and the membership
    // keeps its current cursor.
    if (q.next())
        app.db.run("UPDATE memberships SET last_read_at = ?, last_read_message_id = ? WHERE channel_id = ? AND actor_id = ?",
                   q.text(1), q.text(0), channel, user);
}

void finish_counters(App& app) {
    std::vector<std::string> channels;
    {
        auto q = app.db.query("SELECT id FROM channels");
        while (q.next()) channels.push_back(q.text(0));
    }
    for (const auto& c : channels) recompute_counters(app, c, std::nullopt);
}

// ---- minimal ------------------------------------------------------------------------------

void seed_minimal(App& app, std::int64_t now) {
    // Actors, the workspace and the channels are dated 30 days back. Messages fall within the last
    // few hours, and the agent's message two days back.
    const std::string t0 = iso_from_ms(now - 30 * kDay);
    const std::string camille = seed_person(app, {"Camille", "Martin", "camille@norvex.test", "Cheffe de projet", {}, {}, {}}, t0);
    const std::string lucas = seed_person(app, {"Lucas", "Bernard", "lucas@norvex.test", "Développeur", "online", "☕", "En pause"}, t0);
    const std::string ines = seed_person(app, {"Inès", "Petit", "ines@norvex.test", "Designer", "away", {}, {}}, t0);
    const std::string aria = seed_agent(app, {"Aria", "Assistante juridique", "Rédige et relit vos contrats",
                                              "Aria connaît le droit des affaires français et relit vos documents.",
                                              "norvex-large-2", "#7C3AED", {"Baux commerciaux", "Contrats", "RGPD"},
                                              {"legal_search", "read_file", "write_file"}},
                                        t0);

    const std::string ws = seed_workspace_tree(app, "Siège", "#4F46E5", 0);
    const std::string contracts = seed_folder(app, ws, std::nullopt, "Contrats");
    seed_document(app, ws, contracts, "Siège / Contrats", "Modèle de bail.md", "text/markdown",
                  "# Modèle de bail commercial\n\nArticle 1 — Désignation des locaux.\n", t0);

    const std::string general = seed_channel(app, "minimal:general", "général", "public", "Tout le monde, tous les sujets", camille, t0);
    const std::string produit = seed_channel(app, "minimal:produit", "produit", "private", "Feuille de route du produit", camille, t0);
    const std::string dm_lucas = seed_channel(app, "minimal:dm-camille-lucas", "Camille Martin, Lucas Bernard", "direct", std::nullopt, camille, t0);
    const std::string dm_aria = seed_channel(app, "minimal:dm-camille-aria", "Aria, Camille Martin", "direct", std::nullopt, camille, t0);
    // camille owns général; lucas, ines and the agent join as members.
    for (const auto& id : {camille, lucas, ines, aria}) seed_member(app, general, id, id == camille ? "owner" : "member", t0);
    seed_member(app, produit, camille, "owner", t0);
    seed_member(app, produit, lucas, "member", t0);
    seed_member(app, dm_lucas, camille, "owner", t0);
    seed_member(app, dm_lucas, lucas, "member", t0);
    seed_member(app, dm_aria, camille, "owner", t0);
    seed_member(app, dm_aria, aria, "member", t0);

    const MessageRow m1 = say(app, "minimal:1", general, lucas, "Bonjour à tous ! La réunion produit est déplacée à **jeudi 10 h**.", now - 3 * kHour);
    // A thread reply, tied to m1 through its parent id and posted five minutes after it.
    say(app, "minimal:1r", general, camille, "Noté, merci !", now - 3 * kHour + 5 * kMinute, {}, m1.id);
    say(app, "minimal:2", general, ines, "Merci " + mention(app, camille) + " pour le compte rendu 👍", now - 2 * kHour);
    const std::string plan = upload(app, "minimal:plan", camille, "planning.png", "image/png", tiny_png(79, 70, 229), now - kHour);
    // The file is stored first, so the message can list its id as an attachment.
    say(app, "minimal:3", general, camille, "Je partage le planning du trimestre.", now - kHour, {plan});
    react(app, m1.id, camille, "👍", now - 3 * kHour);
    react(app, m1.id, ines, "👍", now - 3 * kHour);
    pin(app, m1, camille);
    say(app, "minimal:4", produit, lucas, "Voici la feuille de route mise à jour :\n\n1. Recherche\n2. Prototype\n3. Lancement", now - 5 * kHour);
    say(app, "minimal:5", dm_lucas, lucas, "Tu as un moment pour relire le devis ?", now - 30 * kMinute);
    say(app, "minimal:6", dm_aria, aria, "Bonjour Camille ! Je peux relire vos contrats ou préparer un modèle.", now - 2 * kDay);

    // général has three top-level messages, from lucas, ines and camille. Skipping the two newest
    // puts camille's cursor on the lucas message, leaving two unread. dm_lucas gets no cursor at
    // all.
    set_read_cursor(app, general, camille, 2);
    set_read_cursor(app, produit, camille, 0);
    set_read_cursor(app, dm_aria, camille, 0);

    MissionSpec mission;
    mission.id = uuid_from_name("mission:minimal:audit");
    // No channel with this id is seeded here; it only names the mission's channel. The spec asks
    // app.missions->create for a two-step script 2000 ms apart.
    mission.channel_id = uuid_from_name("channel:minimal:mission-audit");
    mission.agent_id = aria;
    mission.owner_id = camille;
    mission.title = "Audit du site vitrine";
    mission.brief = "Analyser le site vitrine et proposer des corrections prioritaires.";
    mission.theme = "audit";
    mission.work_steps = 2;
    mission.gap_ms = 2000;
    mission.mission_context = Json{{"workspaceId", ws}, {"workspaceName", "Siège"}, {"workspaceColor", "#4F46E5"}};
    mission.created_at = iso_from_ms(now - 10 * kMinute);
    app.missions->create(mission);
}

// ---- demo ---------------------------------------------------------------------------------

struct DemoChannel {
    std::string key, name, type, description;
    // Also sets the spacing: the span from the channel's start to 20 minutes before now is divided
    // by this count.
    int messages;  // top-level messages to generate
};

void seed_demo(App& app, std::int64_t now) {
    // A fixed seed, so the demo comes out the same while the sequence of draws below stays
    // unchanged. Adding or reordering any draw shifts every later message, member list and
    // reaction.
    SeedRandom rnd(20240611);
    // People, agents and documents are dated 400 days back, before any channel starts.
    const std::string t0 = iso_from_ms(now - 400 * kDay);

    std::vector<std::string> people;
    for (const PersonSpec& p : demo_people()) people.push_back(seed_person(app, p, t0));
    // Relies on demo_people keeping the persona as its first entry.
    const std::string& me = people[0];  // Camille Martin, the persona of the demo
    std::vector<std::string> agents;
    for (const AgentSpec& a : demo_agents()) agents.push_back(seed_agent(app, a, t0));

    // Documents: three workspaces with folders and files.
    std::vector<std::string> documents;
    std::map<std::string, std::string> workspace_ids;
    int position = 0;
    for (const auto& ws : demo_workspaces()) {
        const std::string wid = seed_workspace_tree(app, ws.name, ws.color, position++);
        // Ids are kept by workspace name so the mission context lambda can look them up.
        workspace_ids[ws.name] = wid;
        for (const auto& folder : ws.folders) {
            const std::string fid = seed_folder(app, wid, std::nullopt, folder.name);
            for (const auto& sub : folder.subfolders) {
                const std::string sid = seed_folder(app, wid, fid, sub);
                // Each subfolder gets one markdown note, whose path appends the subfolder to the
                // workspace and folder names.
                documents.push_back(seed_document(app, wid, sid, ws.name + " / " + folder.name + " / " + sub,
                                                  "Notes " + sub + ".md", "text/markdown",
                                                  "# " + sub + "\n\nNotes de travail.\n", t0));
            }
            for (const auto& file : folder.files) {
                // The size check keeps substr in range, so a name of exactly ".pdf" is treated as
                // markdown. For example, "Budget 2025.csv" becomes text/csv with the fixed CSV
                // body, and "Tarifs agence.pdf" gets a tiny_pdf titled with its file name.
                const bool pdf = file.size() > 4 && file.substr(file.size() - 4) == ".pdf";
                const bool csv = file.size() > 4 && file.substr(file.size() - 4) == ".csv";
                documents.push_back(seed_document(
                    app, wid, fid, ws.name + " / " + folder.name, file,
                    pdf ? "application/pdf" : csv ? "text/csv" : "text/markdown",
                    pdf ? tiny_pdf(file) : csv ? "mois;chiffre\njanvier;12400\nfévrier;13950\n" : "# " + file + "\n\nContenu du document.\n",
                    t0));
            }
        }
    }

    // Public and private channels with their history.
    const std::vector<DemoChannel> channels = {
        {"general", "général", "public", "Annonces et discussions de toute l'équipe", 260},
        {"annonces", "annonces", "public", "Les nouvelles officielles", 60},
        {"random", "random", "public", "Pauses café, liens et bonne humeur", 180},
        {"produit", "produit", "public", "Feuille de route et retours clients", 220},
        {"design", "design", "public", "Maquettes, revues et inspiration", 150},
        {"tech", "tech", "public", "Architecture, déploiements et incidents", 240},
        {"support", "support", "public", "Questions des clients et escalades", 200},
        {"ventes", "ventes", "public", "Opportunités et rendez-vous", 140},
        {"marketing", "marketing", "public", "Campagnes et contenus", 130},
        {"rh", "rh", "public", "Vie de l'entreprise, congés, arrivées", 70},
        {"lyon", "agence-lyon", "public", "L'équipe de Lyon", 110},
        {"evenements", "événements", "public", "Salons, séminaires et afterworks", 60},
        {"direction", "direction", "private", "Comité de direction", 90},
        {"recrutement", "recrutement", "private", "Candidatures et entretiens", 80},
        {"budget", "budget-2025", "private", "Préparation du budget", 70},
        {"partenariats", "partenariats", "private", "Suivi des partenaires", 60},
        {"juridique", "juridique", "private", "Contrats et conformité", 75},
        {"incidents", "incidents", "private", "Cellule de crise technique", 50},
    };
    // index drives each channel's start date, creator, agent and the persona's unread count.
    int index = 0;
    for (const DemoChannel& dc : channels) {
        // Index 0 starts 150 days back and each later channel starts three days later, so index 17
        // starts 99 days back.
        const std::int64_t start = now - (150 - index * 3) * kDay;
        // Creators rotate through the people in order, wrapping after the last.
        const std::string creator = people[static_cast<std::size_t>(index) % people.size()];
        const std::string cid = seed_channel(app, "demo:" + dc.key, dc.name, dc.type, dc.description, creator, iso_from_ms(start));
        app.db.run("UPDATE channels SET topic = ? WHERE id = ?", demo_topic(dc.key), cid);
        // Members: everyone in public channels, a subset in private ones (always including the persona).
        std::vector<std::string> members;
        for (std::size_t i = 0; i < people.size(); ++i)
            if (dc.type == "public" || i == 0 || rnd.chance(45)) members.push_back(people[i]);
        // With fewer than three members, one more person other than the persona is drawn, and that
        // draw can repeat someone already in members.
        if (members.size() < 3) members.push_back(people[1 + rnd.below(people.size() - 1)]);
        // The creator is owner, the persona is admin unless she created the channel, and everyone
        // else is a member.
        for (const auto& m : members) seed_member(app, cid, m, m == creator ? "owner" : (m == me ? "admin" : "member"), iso_from_ms(start));
        seed_member(app, cid, me, "admin", iso_from_ms(start));
        const std::string agent = agents[static_cast<std::size_t>(index) % agents.size()];
        // Every third channel (index 0, 3, 6, ...) gets an agent. Adding it to members lets it
        // post, react and reply there.
        if (index % 3 == 0) {
            seed_member(app, cid, agent, "member", iso_from_ms(start));
            members.push_back(agent);
        }

        std::int64_t at = start;
        // The average spacing runs the channel's messages from start to about 20 minutes before
        // now. max keeps a zero count from dividing by zero.
        const std::int64_t step = (now - 20 * kMinute - start) / std::max(1, dc.messages);
        std::vector<MessageRow> posted;
        for (int n = 0; n < dc.messages; ++n) {
            // Each gap is step/2 plus a draw in [0, step), so gaps average one step.
            at += step / 2 + static_cast<std::int64_t>(rnd.below(static_cast<std::size_t>(step)));
            // A message that would land within two minutes of now is moved to now minus two
            // minutes, minus one second per remaining message. This keeps the remaining messages
            // in increasing order: with 260 messages, n = 250 lands at now - 2 min - 10 s.
            if (at > now - 2 * kMinute) at = now - 2 * kMinute - (dc.messages - n) * 1000;
            std::string sender = rnd.pick(members);
            // other can be the sender itself.
            const std::string other = rnd.pick(members);
            DemoTextContext ctx{mention(app, other), "#[" + dc.name + "](" + cid + ")", std::string(), dc.name};
            // About 15 % of posts mention a workspace document. Its name comes from the documents
            // table, or "document" if the lookup gives nothing.
            if (!documents.empty() && rnd.chance(15)) {
                const std::string doc = rnd.pick(documents);
                const auto name = app.db.scalar_text("SELECT name FROM documents WHERE id = ?", doc);
                ctx.document_token = "+[" + name.value_or("document") + "](" + doc + ")";
            }
            std::string content = demo_message(rnd, ctx);
            std::vector<std::string> files;
            // About 4 % of posts carry an attachment: 60 % of those a PNG with a random red value,
            // the rest a PDF. The upload key reuses the channel key and message number.
            if (rnd.chance(4)) {
                const bool image = rnd.chance(60);
                files.push_back(upload(app, dc.key + ":" + std::to_string(n), sender,
                                       image ? "capture-" + std::to_string(n) + ".png" : "compte-rendu-" + std::to_string(n) + ".pdf",
                                       image ? "image/png" : "application/pdf",
                                       image ? tiny_png(static_cast<unsigned char>(rnd.below(255)), 120, 200)
                                             : tiny_pdf("Compte rendu " + dc.name), at));
            }
            const MessageRow m = say(app, "demo:" + dc.key + ":" + std::to_string(n), cid, sender, content, at, files);
            posted.push_back(m);
            if (rnd.chance(30)) {
                static const std::vector<std::string> emojis = {"👍", "🎉", "❤️", "😄", "👀", "🙏", "✅", "🚀"};
                const int count = 1 + static_cast<int>(rnd.below(4));
                // Adds one to four reactions a minute after the post. react skips any repeated
                // member and emoji pair.
                for (int r = 0; r < count; ++r) react(app, m.id, rnd.pick(members), rnd.pick(emojis), at + kMinute);
            }
            if (rnd.chance(8)) {
                // Adds one to four replies from random members, seven minutes apart, each keyed
                // under the parent's key.
                const int replies = 1 + static_cast<int>(rnd.below(4));
                for (int r = 0; r < replies; ++r)
                    say(app, "demo:" + dc.key + ":" + std::to_string(n) + ":r" + std::to_string(r), cid, rnd.pick(members),
                        demo_reply(rnd), at + (r + 1) * 7 * kMinute, {}, m.id);
            }
        }
        // Adds two pins by the persona on random posts. When both picks hit the same post, only
        // one pin row results.
        for (int p = 0; p < 2 && !posted.empty(); ++p) pin(app, posted[rnd.below(posted.size())], me);
        // The persona has one to six unread posts in channels 1, 5, 9, 13 and 17 and none
        // elsewhere. Every other member, agents included, gets zero to two.
        set_read_cursor(app, cid, me, index % 4 == 1 ? static_cast<int>(rnd.below(6)) + 1 : 0);
        for (const auto& m : members) if (m != me) set_read_cursor(app, cid, m, static_cast<int>(rnd.below(3)));
        ++index;
    }
    // Channel settings of the persona: favourites, a section, a muted and a hidden channel.
    const auto membership = [&](const std::string& key, const char* sql) {
        // Rebuilds the channel id from the same key seed_channel received, so no id has to be kept
        // from the loop. "lyon" here is the channel named agence-lyon.
        app.db.run(sql, uuid_from_name("channel:demo:" + key), me);
    };
    membership("produit", "UPDATE memberships SET is_favorite = 1 WHERE channel_id = ? AND actor_id = ?");
    membership("tech", "UPDATE memberships SET is_favorite = 1 WHERE channel_id = ? AND actor_id = ?");
    membership("random", "UPDATE memberships SET notification_preference = 'muted' WHERE channel_id = ? AND actor_id = ?");
    membership("evenements", "UPDATE memberships SET hidden = 1 WHERE channel_id = ? AND actor_id = ?");
    membership("support", "UPDATE memberships SET section = 'Clients' WHERE channel_id = ? AND actor_id = ?");
    membership("ventes", "UPDATE memberships SET section = 'Clients' WHERE channel_id = ? AND actor_id = ?");
    membership("lyon", "UPDATE memberships SET notification_preference = 'mentions_only' WHERE channel_id = ? AND actor_id = ?");

    // Direct conversations: four people, two agents, one group.
    const std::vector<std::vector<std::string>> directs = {
        {people[1]}, {people[2]}, {people[3]}, {people[5]}, {agents[0]}, {agents[1]}, {people[1], people[4]}};
    int d = 0;
    for (const auto& others : directs) {
        // Each entry lists the other participants, and the persona is put in front.
        std::vector<std::string> ids{me};
        ids.insert(ids.end(), others.begin(), others.end());
        std::string name;
        // Joins display names in id order, for example "Camille Martin, Lucas Bernard". Every id
        // must be a seeded actor, since the find result is dereferenced.
        for (const auto& id : ids) name += (name.empty() ? "" : ", ") + app.actors.find(id)->display_name;
        // d = 0 starts 90 days back and each next conversation a week later, so the group (d = 6)
        // starts 48 days back.
        const std::int64_t start = now - (90 - d * 7) * kDay;
        const std::string cid = seed_channel(app, "demo:dm:" + std::to_string(d), name, "direct", std::nullopt, me, iso_from_ms(start));
        for (const auto& id : ids) seed_member(app, cid, id, id == me ? "owner" : "member", iso_from_ms(start));
        // Each conversation has 25 to 84 messages, spaced evenly by (now - start) / (count + 2),
        // so the last lands two spacings before now.
        const int count = 25 + static_cast<int>(rnd.below(60));
        std::int64_t at = start;
        for (int n = 0; n < count; ++n) {
            at += (now - start) / (count + 2);
            // Even-numbered messages come from the other side (a random participant in the group)
            // and odd-numbered ones from the persona.
            const std::string sender = n % 2 == 0 ? ids[1 + rnd.below(ids.size() - 1)] : me;
            const Actor* a = app.actors.find(sender);
            // Agents write demo_agent_message texts that mention the persona; people use the plain
            // direct texts.
            std::string content = a && a->is_agent() ? demo_agent_message(rnd, mention(app, me)) : demo_direct(rnd);
            say(app, "demo:dm:" + std::to_string(d) + ":" + std::to_string(n), cid, sender, content, at);
        }
        // The first two conversations show one and two unread messages; the rest are fully read.
        set_read_cursor(app, cid, me, d < 2 ? 1 + d : 0);
        ++d;
    }

    // Projects: one plan awaiting approval, one finished project in another channel.
    {
        const std::int64_t start = now - 2 * kDay;
        const std::string cid = seed_channel(app, "demo:project:bail", "Bail commercial - 12 rue de la Paix", "project",
                                             std::string("Rédaction du bail du nouveau local commercial"), me, iso_from_ms(start));
        seed_member(app, cid, me, "owner", iso_from_ms(start));
        seed_member(app, cid, people[4], "member", iso_from_ms(start));
        seed_member(app, cid, agents[0], "member", iso_from_ms(start));
        say(app, "demo:project:bail:0", cid, agents[0], "Bonjour ! Je m'occupe du projet **Bail commercial - 12 rue de la Paix**. Je prépare un plan.", start);
        // The plan is created two minutes after the channel and the agent's greeting, with
        // agents[0] as author.
        app.projects->create_project(cid, agents[0], "Bail commercial - 12 rue de la Paix",
                                     "Je dois rédiger un bail commercial pour un local au 12 rue de la Paix",
                                     plan_tickets("bail commercial", 1), iso_from_ms(start + 2 * kMinute), false);
    }
    {
        const std::int64_t start = now - 40 * kDay;
        const std::string cid = seed_channel(app, "demo:project:site", "Refonte du site carrières", "project",
                                             std::string("Nouvelle page carrières et parcours candidat"), people[2], iso_from_ms(start));
        seed_member(app, cid, me, "member", iso_from_ms(start));
        seed_member(app, cid, people[2], "owner", iso_from_ms(start));
        seed_member(app, cid, agents[2], "member", iso_from_ms(start));
        say(app, "demo:project:site:0", cid, agents[2], "Bonjour ! Je prépare le plan de la refonte.", start);
        auto tickets = plan_tickets("site carrières", 1);
        // The ticket specs are set to done before creation, and the stored tickets are set to done
        // again by project id afterwards. The project row is then marked completed 20 days back,
        // matching the agent's closing message.
        for (auto& t : tickets) t.status = "done";
        const std::string pid = app.projects->create_project(cid, agents[2], "Refonte du site carrières",
                                                             "Nouvelle page carrières", tickets, iso_from_ms(start + kMinute), false);
        app.db.run("UPDATE tickets SET status = 'done' WHERE project_id = ?", pid);
        app.db.run("UPDATE projects SET status = 'completed', completed_at = ? WHERE id = ?", iso_from_ms(now - 20 * kDay), pid);
        say(app, "demo:project:site:1", cid, agents[2], "🎉 Le projet est terminé : la nouvelle page carrières est en ligne.", now - 20 * kDay);
    }

    // Missions: one running (a long first run), one waiting for the user's answer, one finished.
    const auto context = [&](const std::string& ws) {
        // These colours repeat those in demo_workspaces and must be kept in step. operator[] on
        // workspace_ids inserts an empty id for an unknown name.
        return Json{{"workspaceId", workspace_ids[ws]}, {"workspaceName", ws},
                    {"workspaceColor", ws == "Siège" ? "#4F46E5" : ws == "Agence Lyon" ? "#059669" : "#D97706"}};
    };
    MissionSpec running;
    running.id = uuid_from_name("mission:demo:veille");
    running.channel_id = uuid_from_name("channel:demo:mission:veille");
    running.agent_id = agents[1];
    running.owner_id = me;
    running.member_ids = {people[3]};
    running.title = "Veille concurrentielle facturation";
    running.brief = "Comparer les offres des concurrents sur la facturation électronique.";
    running.theme = "veille";
    // The running mission gets the longest script, 30 steps 9000 ms apart, and seed_workspace
    // advances it only partway.
    running.work_steps = 30;
    running.gap_ms = 9000;
    running.mission_context = context("Siège");
    running.created_at = iso_from_ms(now - 15 * kMinute);
    app.missions->create(running);

    MissionSpec waiting;
    waiting.id = uuid_from_name("mission:demo:audit");
    waiting.channel_id = uuid_from_name("channel:demo:mission:audit");
    waiting.agent_id = agents[3];
    waiting.owner_id = me;
    waiting.title = "Audit SEO du site vitrine";
    waiting.brief = "Analyser le site vitrine et proposer des corrections prioritaires.";
    waiting.theme = "audit";
    waiting.work_steps = 4;
    waiting.gap_ms = 2500;
    waiting.site_url = "https://exemple.fr/audit-seo";
    waiting.mission_context = context("Projets clients");
    waiting.created_at = iso_from_ms(now - 3 * kHour);
    app.missions->create(waiting);

    MissionSpec finished;
    finished.id = uuid_from_name("mission:demo:bail");
    finished.channel_id = uuid_from_name("channel:demo:mission:bail");
    finished.agent_id = agents[0];
    finished.owner_id = me;
    finished.title = "Relecture du bail de Lyon";
    finished.brief = "Relire le bail de l'agence de Lyon avant renouvellement.";
    finished.theme = "redaction";
    finished.work_steps = 3;
    finished.gap_ms = 2500;
    finished.mission_context = context("Agence Lyon");
    // Dated six days back. seed_workspace later answers its first question and plays it to the
    // end.
    finished.created_at = iso_from_ms(now - 6 * kDay);
    app.missions->create(finished);

    // Hidden from nobody: the persona's mentions show in the activity feed, reactions to her too.
    finish_counters(app);
}
}  // namespace

void seed_workspace(App& app, SeedKind kind) {
    // Rounds down to a whole minute, so 1,234,567 ms becomes 1,200,000 ms, and every seeded time
    // is an offset from this value.
    const std::int64_t now = now_ms() / kMinute * kMinute;
    {
        // All seed rows are written inside this transaction and become visible together at commit.
        Transaction tx(app.db);
        // SeedKind::None writes no actors or content but still records its seed name in meta.
        if (kind != SeedKind::None) seed_system_actor(app, iso_from_ms(now));
        if (kind == SeedKind::Minimal) seed_minimal(app, now);
        if (kind == SeedKind::Demo) seed_demo(app, now);
        // seed_demo recomputes its own counters at its end, so only the minimal seed needs this
        // call here.
        if (kind == SeedKind::Minimal) finish_counters(app);
        // OR REPLACE keeps a single 'seed' row, overwritten on each run.
        app.db.run("INSERT OR REPLACE INTO meta (key, value) VALUES ('seed', ?)", std::string(seed_name(kind)));
        tx.commit();
    }
    if (kind == SeedKind::Demo) {
        // Play the scripts of the missions so that one is under way, one waits for an answer
        // and one is finished.
        const std::string me = *app.db.scalar_text("SELECT id FROM actors WHERE email = ?", std::string(kDemoPersonaEmail));
        app.missions->fast_forward(uuid_from_name("mission:demo:veille"), "needs_input", 14);
        app.missions->fast_forward(uuid_from_name("mission:demo:audit"), "needs_input");
        // Order matters for the lease mission: it reaches needs_input, the persona answers its
        // first pending question, and only then is it played to done.
        app.missions->fast_forward(uuid_from_name("mission:demo:bail"), "needs_input");
        app.missions->answer_first_pending(uuid_from_name("mission:demo:bail"), me);
        app.missions->fast_forward(uuid_from_name("mission:demo:bail"), "done");
    }
}

}  // namespace norvex::dev
