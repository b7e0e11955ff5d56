// The scripted life of a mission run, by phase: the first run works and ends with a question,
// the second (after the answer) delivers, later ones follow up on what the person wrote.
#include "sim/missions.hpp"

#include <array>

#include "util/text.hpp"

namespace norvex::dev {

namespace {
// One canned tool call: the title shown to the person, the tool name, its input as a raw JSON
// string and the summary reported as its result. All four point at string literals, which live for
// the whole program, so copies of a Tool never dangle.
struct Tool {
    const char* title;
    const char* name;
    const char* input;
    const char* summary;
};

// Picks one of three fixed five-tool lists by theme. "audit" and "veille" select their own list,
// and any other theme, including an empty or unknown one, gets the contract-drafting list. The
// arrays are function-local statics, so they are built once and the returned reference stays valid
// after the call.
const std::array<Tool, 5>& tools_for(const std::string& theme) {
    // In each list the entry at index 3 has a summary that describes a failure. mission_steps
    // marks exactly that index as is_error, so the two must stay aligned if entries are reordered.
    static const std::array<Tool, 5> audit{{
        {"Exploration du site", "crawl_site", R"({"url":"https://exemple.fr","profondeur":3})", "128 pages explorées, 14 redirections"},
        {"Mesure des performances", "lighthouse", R"({"pages":["/","/offres","/contact"]})", "Score moyen 71/100, LCP 3,4 s"},
        {"Analyse des balises", "seo_audit", R"({"checks":["title","meta","h1","alt"]})", "23 titres dupliqués, 41 images sans texte alternatif"},
        {"Lecture du plan du site", "read_file", R"({"path":"sitemap.xml"})", "Fichier introuvable à l'emplacement attendu"},
        {"Recherche des liens cassés", "link_checker", R"({"max":500})", "9 liens cassés trouvés"},
    }};
    static const std::array<Tool, 5> veille{{
        {"Recherche web", "web_search", R"({"q":"concurrents logiciel de facturation PME 2025"})", "12 résultats pertinents"},
        {"Lecture d'une page", "fetch_url", R"({"url":"https://exemple.fr/concurrent-a/tarifs"})", "Grille tarifaire extraite (3 offres)"},
        {"Synthèse des avis clients", "reviews_digest", R"({"sources":["g2","capterra"]})", "Note moyenne 4,2/5 sur 380 avis"},
        {"Extraction de données", "scrape_table", R"({"url":"https://exemple.fr/comparatif"})", "La page a refusé la requête (403)"},
        {"Recherche web", "web_search", R"({"q":"levées de fonds facturation électronique"})", "4 annonces récentes"},
    }};
    static const std::array<Tool, 5> redaction{{
        {"Lecture du modèle", "read_file", R"({"path":"Modèles/bail-commercial.docx"})", "Modèle chargé (18 articles)"},
        {"Recherche juridique", "legal_search", R"({"q":"bail commercial révision triennale"})", "3 références du Code de commerce"},
        {"Extraction des clauses", "extract_clauses", R"({"document":"bail-actuel.pdf"})", "27 clauses extraites"},
        {"Vérification des montants", "calculator", R"({"expr":"2450*12*1.2"})", "La formule de révision est incomplète"},
        {"Relecture", "proofread", R"({"langue":"fr"})", "12 corrections proposées"},
    }};
    if (theme == "audit") return audit;
    if (theme == "veille") return veille;
    return redaction;
}

Json todos(const std::vector<std::string>& items, std::size_t done) {
    Json list = Json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string status = i < done ? "completed" : i == done ? "in_progress" : "pending";
        list.push_back(Json{{"content", items[i]}, {"activeForm", items[i] + " en cours"}, {"status", status}});
    }
    return Json{{"type", "todos"}, {"todos", list}};
}

// Small builders for the step events. The "type" field they set is what advance dispatches on:
// status goes to set_status, while message and thinking feed the channel and the activity
// indicator.
Json status(const char* s) { return Json{{"type", "status"}, {"status", s}}; }
Json message(const std::string& text) { return Json{{"type", "message"}, {"role", "assistant"}, {"message", text}}; }
Json thinking(const std::string& text) { return Json{{"type", "thinking"}, {"message", text}}; }
Json log(const std::string& text) { return Json{{"type", "log"}, {"level", "info"}, {"message", text}}; }
// The session id depends only on the phase, so every mission's first run reports "sess_0".
Json session(int phase) {
    return Json{{"type", "session"},
                {"session_id", "sess_" + std::to_string(phase)},
                {"model", "norvex-agent-1"},
                {"message", "Session ouverte dans le bac à sable (2 vCPU, 4 Go)"}};
}
// Asks for a link. respond treats any kind other than confirm and choice as free text, and input()
// sends plain text straight to an open "link" or "question".
Json link_interaction() {
    return Json{{"kind", "link"},
                {"prompt", "Où dois-je déposer la synthèse ? Collez le lien du dossier partagé."}};
}
// The follow-up question of a finished contract-drafting mission, answered with free text.
Json follow_up_question() {
    return Json{{"kind", "question"},
                {"prompt", "Avant de finaliser : quelle clause dois-je ajouter ou modifier dans le bail ?"}};
}

// The question that ends a first run. "audit" offers a multi-select choice whose option values
// respond checks the answer against. "veille" asks a yes/no confirmation. Any other theme asks an
// open question answered with free text.
Json interaction_for(const std::string& theme) {
    if (theme == "audit")
        return Json{{"kind", "choice"},
                    {"prompt", "Par quelles corrections dois-je commencer ? Vous pouvez en choisir plusieurs."},
                    {"multi", true},
                    {"options", Json::array({Json{{"value", "performances"}, {"label", "Performances"}, {"description", "Images et scripts trop lourds"}},
                                             Json{{"value", "balises"}, {"label", "Balises"}, {"description", "Titres dupliqués et textes alternatifs"}},
                                             Json{{"value", "liens"}, {"label", "Liens cassés"}, {"description", "9 liens à corriger"}}})}};
    if (theme == "veille")
        return Json{{"kind", "confirm"},
                    {"prompt", "J'ai trouvé deux concurrents hors de France. Dois-je les inclure dans la synthèse ?"}};
    return Json{{"kind", "question"},
                {"prompt", "Quel est le montant du loyer annuel hors taxes à indiquer dans le bail ?"}};
}

std::vector<std::string> plan_for(const std::string& theme) {
    if (theme == "audit") return {"Explorer le site", "Mesurer les performances", "Analyser le référencement", "Rédiger le rapport"};
    if (theme == "veille") return {"Identifier les concurrents", "Comparer les offres", "Analyser les avis", "Rédiger la synthèse"};
    return {"Lire le modèle", "Extraire les clauses", "Vérifier les montants", "Rédiger le bail"};
}
}  // namespace

// Rebuilds a phase's entire step list from the script, the phase and the prompt. It does not keep
// where a run is: advance calls it on every tick and plays entry number `step`. The output must
// therefore be identical for identical inputs, or a run would skip or repeat events. Each step's
// delay is the wait before it plays, counted from the previous step.
std::vector<MissionStep> mission_steps(const Json& script, int phase, const std::string& prompt) {
    const std::string theme = script.value("theme", "redaction");
    const std::string title = script.value("title", "la mission");
    // Stored values are clamped so a run has at least one tool step and no negative delay. The
    // delays use integer division: with the default gap of 2500 ms, gap / 3 is 833 ms and gap / 2
    // is 1250 ms.
    const int work = std::max(1, script.value("work_steps", 3));
    const int gap = std::max(0, script.value("gap_ms", 2500));
    const auto& tools = tools_for(theme);
    const auto plan = plan_for(theme);
    std::vector<MissionStep> steps;
    const auto add = [&](int delay, Json event) { steps.push_back(MissionStep{delay, std::move(event)}); };

    // Every phase opens with the same six steps: the status walk queued, claimed, provisioned,
    // running, then a session event and a context log.
    add(0, status("queued"));
    add(gap / 3, status("claimed"));
    add(gap / 3, status("provisioned"));
    add(gap / 3, status("running"));
    add(gap / 3, session(phase));
    add(gap / 3, log("Contexte de la mission chargé (" + std::to_string(plan.size()) + " étapes prévues)"));

    // The first run: planning, a series of tool calls, metrics, then a question that pauses the
    // run.
    if (phase == 0) {
        add(gap, thinking("Je relis la demande « " + title + " » et je découpe le travail en étapes."));
        add(gap / 2, todos(plan, 0));
        add(gap, message("Bonjour ! Je prends en charge **" + title + "**. Je commence par " + plan[0] +
                         " et je vous tiens au courant ici."));
        // Each iteration emits a tool call and its result, sharing the id "toolu_<phase>_<i>".
        // Tools cycle through the five-entry list, so work = 7 uses indexes 0 to 4, then 0 and 1.
        for (int i = 0; i < work; ++i) {
            const Tool& t = tools[static_cast<std::size_t>(i) % tools.size()];
            const std::string use = "toolu_" + std::to_string(phase) + "_" + std::to_string(i);
            add(gap, Json{{"type", "tool"}, {"title", t.title}, {"name", t.name}, {"input", t.input}, {"tool_use_id", use}});
            // Only index 3 of the cycle reports an error. With the default of three work steps
            // (indexes 0 to 2) no error appears; four or more steps reach it.
            const bool failed = static_cast<std::size_t>(i) % tools.size() == 3;
            add(gap, Json{{"type", "tool_result"}, {"tool_use_id", use}, {"is_error", failed}, {"summary", t.summary}});
            // A subagent block is inserted once, at the middle iteration: with work = 3 at i = 1,
            // with work = 1 at i = 0. Its nested tool carries parent_tool_use_id set to the
            // subagent's id, and the following result reports under the subagent's own id.
            if (i == work / 2) {
                const std::string sub = "toolu_sub_" + std::to_string(i);
                add(gap / 2, Json{{"type", "subagent"}, {"subagent_type", "recherche"}, {"description", "Vérification croisée des sources"},
                                  {"prompt", "Vérifie les informations collectées pour « " + title + " » et signale les incohérences."},
                                  {"tool_use_id", sub}});
                add(gap, Json{{"type", "tool"}, {"title", "Recherche web"}, {"name", "web_search"},
                              {"input", R"({"q":"vérification des sources"})"}, {"tool_use_id", sub + "_a"}, {"parent_tool_use_id", sub}});
                add(gap, Json{{"type", "tool_result"}, {"tool_use_id", sub}, {"is_error", false}, {"summary", "Aucune incohérence majeure"}});
                // After the subagent the first plan item is completed and the second is in
                // progress.
                add(gap / 2, todos(plan, 1));
            }
            // A thinking note appears after iterations 2, 5, 8 and so on.
            if (i % 3 == 2) add(gap / 2, thinking("Les résultats sont cohérents ; je passe à l'étape suivante."));
        }
        add(gap / 2, todos(plan, 2));
        // The metrics grow linearly with the work count. With work = 3 this gives a duration of
        // 155000 ms, active time of 106000 ms, 12 turns, 27700 input tokens and 4100 output
        // tokens.
        add(gap / 2, Json{{"type", "metrics"}, {"duration_ms", 95000 + 20000 * work}, {"active_ms", 61000 + 15000 * work},
                          {"num_turns", 6 + 2 * work}, {"input_tokens", 18400 + 3100 * work}, {"output_tokens", 2900 + 400 * work},
                          {"cache_read_tokens", 9100}, {"cache_creation_tokens", 2300}});
        // The last step of the first run. advance stores the interaction, sets the run to
        // needs_input and schedules nothing more, so the script continues only when an answer
        // starts the next run.
        add(gap, Json{{"type", "interaction"}, {"interaction", interaction_for(theme)}});
        return steps;
    }

    // For "veille", the run after the first answer asks a second question (a link) instead of
    // delivering. Answering it moves to kPhaseDeliver, which the branch below plays.
    if (phase == kPhaseAfterAnswer && theme == "veille") {
        // Before delivering, the agent asks where to put the synthesis (a link answer).
        add(gap, message("Merci pour votre réponse" + (prompt.empty() ? std::string() : " (« " + message_preview(prompt) + " »)") +
                         ". La synthèse est presque prête."));
        add(gap / 2, todos(plan, 3));
        add(gap, Json{{"type", "interaction"}, {"interaction", link_interaction()}});
        return steps;
    }

    // The delivery branch: the after-answer phase of "audit" and "redaction", and the deliver
    // phase of "veille".
    if (phase == kPhaseAfterAnswer || phase == kPhaseDeliver) {
        add(gap, message("Merci pour votre réponse" + (prompt.empty() ? std::string() : " (« " + message_preview(prompt) + " »)") +
                         ". Je reprends là où je m'étais arrêté."));
        add(gap / 2, todos(plan, 3));
        // The write_file result carries "deliverable": true. advance strips this flag and stores a
        // markdown report file before emitting the event.
        add(gap, Json{{"type", "tool"}, {"title", "Écriture du livrable"}, {"name", "write_file"},
                      {"input", R"({"path":"Livrables/rapport.md"})"}, {"tool_use_id", "toolu_write"}});
        add(gap, Json{{"type", "tool_result"}, {"tool_use_id", "toolu_write"}, {"is_error", false}, {"summary", "Fichier rapport.md écrit (4 sections)"},
                      {"deliverable", true}});
        // Passing plan.size() marks every plan item completed.
        add(gap / 2, todos(plan, plan.size()));
        // The result text is emitted on the run stream and also posted in the channel by advance,
        // markup included.
        add(gap, Json{{"type", "result"},
                      {"message", "## Synthèse\n\nLa mission **" + title + "** est terminée.\n\n"
                                  "- " + plan[0] + " : fait\n- " + plan[1] + " : fait\n- " + plan[2] + " : fait\n\n"
                                  "Le rapport complet est dans les livrables. <reponse>Bonjour,\n\nVous trouverez ci-joint le "
                                  "rapport de la mission « " + title + " ».\n\nBien cordialement</reponse><copie>direction@exemple.fr</copie>"}});
        // Only "audit" and "veille" add the email and pulse_reply events; "redaction" goes
        // straight to archiving.
        if (theme != "redaction") {
            // The prepared reply goes out by email; the bail stays a prepared reply for the person to send.
            add(gap / 2, Json{{"type", "email"},
                              {"to", "client@exemple.fr"},
                              {"cc", Json::array({"direction@exemple.fr"})},
                              {"message", "Bonjour,\n\nVous trouverez ci-joint le rapport de la mission « " + title +
                                              " ».\n\nBien cordialement"}});
            add(gap / 2, Json{{"type", "pulse_reply"},
                              {"ticket", "SUP-4821"},
                              {"message", "<reponse>Rapport de la mission « " + title + " » livré au client.</reponse>"}});
        }
        add(gap / 2, log("Livrables archivés, bac à sable libéré"));
        add(gap / 2, Json{{"type", "metrics"}, {"duration_ms", 64000}, {"active_ms", 41000}, {"num_turns", 5},
                          {"input_tokens", 12100}, {"output_tokens", 3400}, {"cache_read_tokens", 8800}, {"cache_creation_tokens", 900}});
        // Both final statuses are settled. "harvested" still counts as live for advance, so "done"
        // is played. Once "done" is set, no later tick plays anything.
        add(gap / 2, status("harvested"));
        add(gap / 2, status("done"));
        return steps;
    }

    // A follow-up on a finished "redaction" mission asks a question. Its answer maps to
    // kPhaseFollowUpAnswered, which falls through to the generic branch below.
    if (phase == kPhaseFollowUp && theme == "redaction") {
        add(gap, message(prompt.empty() ? std::string("Je suis de retour pour finaliser le bail.")
                                        : "Bien reçu : « " + message_preview(prompt) + " ». Je regarde le bail."));
        add(gap, Json{{"type", "interaction"}, {"interaction", follow_up_question()}});
        return steps;
    }

    // The generic follow-up, played for kPhaseFollowUpAnswered and for the follow-up phase of
    // "audit" and "veille". An empty prompt selects the "back again" wording.
    add(gap, message(prompt.empty() ? std::string("Je suis de retour. Je vérifie si quelque chose a changé depuis la fin de la mission.")
                                    : "Bien reçu : « " + message_preview(prompt) + " ». Je m'en occupe."));
    add(gap, thinking("Je reprends le contexte de la mission et la demande."));
    // The tool is chosen from the phase number modulo the list size, and its result is reported as
    // successful.
    const Tool& t = tools[static_cast<std::size_t>(phase) % tools.size()];
    add(gap, Json{{"type", "tool"}, {"title", t.title}, {"name", t.name}, {"input", t.input}, {"tool_use_id", "toolu_followup"}});
    add(gap, Json{{"type", "tool_result"}, {"tool_use_id", "toolu_followup"}, {"is_error", false}, {"summary", t.summary}});
    add(gap, Json{{"type", "result"}, {"message", "C'est fait. J'ai mis à jour le travail de la mission « " + title + " » en tenant compte de votre demande."}});
    add(gap / 2, Json{{"type", "metrics"}, {"duration_ms", 31000}, {"active_ms", 22000}, {"num_turns", 3},
                      {"input_tokens", 6400}, {"output_tokens", 1200}, {"cache_read_tokens", 5100}, {"cache_creation_tokens", 300}});
    add(gap / 2, status("harvested"));
    add(gap / 2, status("done"));
    return steps;
}

}  // namespace norvex::dev
