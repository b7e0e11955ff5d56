// What simulated agents write. The choice depends on words of the message and, for variety, on
// its id, so the same message always gets the same answer.
#include <cstdint>

#include "sim/agents.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace norvex::dev {

namespace {
bool has_any(const std::string& folded, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (folded.find(w) != std::string::npos) return true;
    return false;
}

std::uint32_t pick(const std::string& seed) {
    const std::string h = sha256(seed);
    return static_cast<std::uint32_t>(static_cast<unsigned char>(h[0])) << 8 | static_cast<unsigned char>(h[1]);
}

std::string mention(const std::string& id, const std::string& name) { return "@[" + name + "](" + id + ")"; }

Json actions_block(const std::string& block_id, const std::string& title) {
    return Json::array({
        Json{{"type", "header"}, {"text", title}},
        Json{{"type", "actions"},
             {"block_id", block_id},
             {"elements", Json::array({Json{{"type", "button"}, {"text", "Valider"}, {"action_id", "approve"}, {"style", "primary"}},
                                       Json{{"type", "button"}, {"text", "Modifier"}, {"action_id", "revise"}},
                                       Json{{"type", "button"}, {"text", "Abandonner"}, {"action_id", "drop"}, {"style", "danger"}}})}},
    });
}

Json form_block(const std::string& block_id, const std::string& user_id) {
    return Json::array({
        Json{{"type", "header"}, {"text", "Quelques précisions"}},
        Json{{"type", "form"},
             {"block_id", block_id},
             {"visibleTo", user_id},
             {"submit_label", "Envoyer"},
             {"fields",
              Json::array({Json{{"key", "objectif"}, {"label", "Objectif"}, {"type", "text"}, {"placeholder", "Ex : réduire les délais"}, {"required", true}},
                           Json{{"key", "echeance"}, {"label", "Échéance"}, {"type", "date"}},
                           Json{{"key", "priorite"},
                                {"label", "Priorité"},
                                {"type", "select"},
                                {"options", Json::array({Json{{"value", "haute"}, {"label", "Haute"}},
                                                         Json{{"value", "normale"}, {"label", "Normale"}},
                                                         Json{{"value", "basse"}, {"label", "Basse"}}})}},
                           Json{{"key", "details"}, {"label", "Détails"}, {"type", "textarea"}},
                           Json{{"key", "notifier"}, {"label", "Prévenir l'équipe"}, {"type", "checkbox"}}})}},
    });
}
}  // namespace

AgentReply compose_reply(const std::string& agent_name, const std::string& user_id, const std::string& user_name,
                         const std::string& message_id, const std::string& text) {
    const std::string folded = fold_for_search(plain_text(text));
    const std::string who = mention(user_id, user_name);
    AgentReply r;
    r.blocks = nullptr;
    r.follow_up = nullptr;

    if (has_any(folded, {"tableau", "table", "compar", "chiffre"})) {
        r.content = "Bien sûr " + who + " ! Voici la comparaison demandée :\n\n"
                    "| Option | Coût mensuel | Délai de mise en place | Avis |\n"
                    "|---|---:|---|---|\n"
                    "| Offre A | 1 200 € | 2 semaines | ✅ recommandée |\n"
                    "| Offre B | 950 € | 5 semaines | ⚠️ délai long |\n"
                    "| Offre C | 1 480 € | 1 semaine | 💸 chère |\n\n"
                    "**En résumé :** l'offre A reste le meilleur compromis. Les chiffres viennent de "
                    "[la grille tarifaire 2025](https://exemple.fr/tarifs).";
        return r;
    }
    if (has_any(folded, {"code", "script", "sql", "requete", "fonction"})) {
        r.content = "Voici une proposition, " + who + " :\n\n"
                    "```python\n"
                    "def total_ttc(lignes, tva=0.20):\n"
                    "    \"\"\"Somme des lignes hors taxes, TVA comprise.\"\"\"\n"
                    "    ht = sum(l.quantite * l.prix_unitaire for l in lignes)\n"
                    "    return round(ht * (1 + tva), 2)\n"
                    "```\n\n"
                    "Points d'attention :\n"
                    "1. les montants sont arrondis au centime ;\n"
                    "2. la TVA par défaut est de `20 %` ;\n"
                    "3. pensez aux lignes à taux réduit.";
        return r;
    }
    if (has_any(folded, {"formulaire", "precision", "brief", "cahier"})) {
        r.content = "Avec plaisir " + who + ". Pour bien cadrer la demande, pouvez-vous remplir le petit "
                    "formulaire ci-dessous ?";
        r.follow_up = form_block("form-" + message_id.substr(0, 8), user_id);
        return r;
    }
    if (has_any(folded, {"valide", "approuv", "decision", "choix", "ok ?"})) {
        r.content = "J'ai préparé une proposition, " + who + " :\n\n"
                    "- **Périmètre** : les trois sites pilotes\n"
                    "- **Calendrier** : démarrage lundi, livraison sous 15 jours\n"
                    "- **Budget** : 8 400 € HT\n\n"
                    "Dites-moi si je peux lancer.";
        r.follow_up = actions_block("choice-" + message_id.substr(0, 8), "Lancer cette proposition ?");
        return r;
    }
    if (has_any(folded, {"avancement", "progression", "statut", "ou en est", "point"})) {
        r.content = "Point d'avancement pour " + who + " : **3 étapes sur 4** sont terminées.";
        r.blocks = Json::array({
            Json{{"type", "progress"}, {"done", 3}, {"total", 4}},
            Json{{"type", "section"}, {"icon", "check-circle"}, {"text", "Collecte des données **terminée**"}},
            Json{{"type", "section"}, {"icon", "check-circle"}, {"text", "Analyse *préliminaire* validée"}},
            Json{{"type", "section"}, {"icon", "loader"}, {"text", "Rédaction du rapport en cours"},
                 {"fields", Json::array({Json{{"text", "J-2"}}})}},
            Json{{"type", "collapsible"},
                 {"title", "Détail des étapes"},
                 {"content", "1. Collecte : **42** sources\n2. Analyse : 3 axes retenus\n3. Rédaction : 60 %\n4. Relecture : à venir"}},
            Json{{"type", "context"}, {"elements", Json::array({Json{{"icon", "clock"}, {"text", "Mis à jour à l'instant"}}})}},
        });
        return r;
    }
    switch (pick(message_id) % 3) {
        case 0:
            r.content = "Merci " + who + " ! Voici ce que je propose :\n\n"
                        "1. **Relire** le document de référence\n"
                        "2. Lister les points bloquants\n"
                        "3. Revenir vers vous avec une synthèse d'ici demain\n\n"
                        "> " + message_preview(text) + "\n\n"
                        "Je m'en occupe. — *" + agent_name + "*";
            break;
        case 1:
            r.content = "Bonne question, " + who + ". En bref :\n\n"
                        "- la règle générale s'applique dans **la plupart des cas** ;\n"
                        "- les exceptions sont détaillées dans [la documentation interne](https://exemple.fr/wiki/procedures) ;\n"
                        "- en cas de doute, ~~improviser~~ demandez une validation.\n\n"
                        "Souhaitez-vous que je prépare un exemple concret ?";
            break;
        default:
            r.content = "C'est noté " + who + ". J'ai vérifié rapidement :\n\n"
                        "- [x] les informations sont cohérentes\n"
                        "- [x] aucune donnée manquante\n"
                        "- [ ] validation finale à faire de votre côté\n\n"
                        "Je reste disponible si besoin.";
            r.blocks = Json::array({Json{{"type", "divider"}},
                                    Json{{"type", "context"},
                                         {"elements", Json::array({Json{{"icon", "info"}, {"text", "Réponse générée par " + agent_name}}})}}});
            break;
    }
    return r;
}

}  // namespace norvex::dev
