/*
 * Holds the fixed content of the demo seed: people, agents, workspace layouts, channel topics and
 * message templates, each table a function-local static built on first use. The text generators
 * draw from a SeedRandom supplied by the caller, so their output depends on that generator's
 * state. demo_message picks a template and a subject, then fill replaces {who}, {channel}, {doc},
 * {subject}, {n} and {hour}. Replies and direct messages are single picks, and agent messages are
 * single picks with only {who} replaced.
 */
#include "seed/demo_text.hpp"

namespace norvex::dev {

const std::vector<PersonSpec>& demo_people() {
    // Order matters: seed_demo treats people[0] as the persona and reaches people[1] to people[5]
    // by fixed index for direct conversations, projects and missions. The persona entry must
    // therefore stay first and carry kDemoPersonaEmail, which seed_workspace looks up later.
    static const std::vector<PersonSpec> people = {
        {"Camille", "Martin", kDemoPersonaEmail, "Directrice des opérations", {}, {}, {}},
        {"Lucas", "Bernard", "lucas.bernard@norvex.demo", "Développeur principal", "online", "💻", "En pleine mise en production"},
        {"Inès", "Petit", "ines.petit@norvex.demo", "Designer produit", "online", {}, {}},
        {"Hugo", "Dubois", "hugo.dubois@norvex.demo", "Responsable commercial", "away", "🚗", "En rendez-vous client"},
        {"Léa", "Moreau", "lea.moreau@norvex.demo", "Juriste", "online", {}, {}},
        {"Nathan", "Laurent", "nathan.laurent@norvex.demo", "Chef de produit", "online", "📅", "En réunion jusqu'à 15 h"},
        {"Chloé", "Simon", "chloe.simon@norvex.demo", "Chargée de marketing", {}, {}, {}},
        {"Thomas", "Michel", "thomas.michel@norvex.demo", "Administrateur systèmes", "away", "🤒", "Malade aujourd'hui"},
        {"Manon", "Lefebvre", "manon.lefebvre@norvex.demo", "Responsable RH", {}, "🏠", "Télétravail"},
        {"Julien", "Leroy", "julien.leroy@norvex.demo", "Support client", "online", {}, {}},
        {"Sarah", "Roux", "sarah.roux@norvex.demo", "Directrice financière", {}, {}, {}},
        {"Antoine", "Garnier", "antoine.garnier@norvex.demo", "Responsable agence Lyon", "online", "🎉", "Nouvelle agence ouverte !"},
    };
    // The same static vector is returned on every call, so references held by seed_demo stay
    // valid.
    return people;
}

const std::vector<AgentSpec>& demo_agents() {
    // seed_demo reaches agents by index. agents[0] serves the lease project and mission, agents[1]
    // and agents[3] the other missions, agents[2] the finished project, and index % size picks the
    // agent for a channel.
    static const std::vector<AgentSpec> agents = {
        {"Aria", "Assistante juridique", "Rédige et relit vos contrats en quelques minutes",
         "Aria connaît le droit des affaires français : baux, CGV, contrats de prestation, RGPD.", "norvex-large-2", "#7C3AED",
         {"Baux commerciaux", "Contrats", "RGPD", "Contentieux"}, {"legal_search", "read_file", "write_file", "proofread"}},
        {"Max", "Analyste de marché", "Surveille vos concurrents et synthétise le marché",
         "Max parcourt le web, lit les rapports et compare les offres pour vous.", "norvex-large-2", "#0891B2",
         {"Veille", "Études de marché", "Tarification"}, {"web_search", "fetch_url", "reviews_digest", "scrape_table"}},
        {"Nova", "Rédactrice marketing", "Écrit vos contenus, du billet de blog à la newsletter",
         "Nova adapte le ton de votre marque et propose des titres qui accrochent.", "norvex-medium-2", "#DB2777",
         {"Rédaction", "SEO", "Réseaux sociaux"}, {"write_file", "seo_audit"}},
        {"Orion", "Ingénieur web", "Audite et améliore vos sites",
         "Orion mesure les performances, corrige le référencement technique et automatise les déploiements.", "norvex-large-2", "#059669",
         {"Performance", "Accessibilité", "Référencement technique", "CI/CD"}, {"crawl_site", "lighthouse", "link_checker", "read_file"}},
    };
    return agents;
}

const std::vector<DemoWorkspace>& demo_workspaces() {
    // Workspace names must match those passed to seed_demo's context lambda, which repeats each
    // colour by name. File extensions decide the stored type there: ".pdf" gets a tiny_pdf body,
    // ".csv" a fixed CSV body, and anything else a markdown body. Each subfolder also gets a
    // generated note.
    static const std::vector<DemoWorkspace> workspaces = {
        {"Siège", "#4F46E5",
         {{"Contrats", {"Fournisseurs", "Clients"}, {"Modèle de bail commercial.md", "Conditions générales de vente.pdf", "Contrat de prestation type.md"}},
          {"Finance", {}, {"Budget 2025.csv", "Prévisionnel trésorerie.csv", "Rapport annuel 2024.pdf"}},
          {"Ressources humaines", {"Onboarding"}, {"Livret d'accueil.pdf", "Politique de télétravail.md"}}}},
        {"Agence Lyon", "#059669",
         {{"Commercial", {}, {"Plan de prospection.md", "Tarifs agence.pdf"}},
          {"Locaux", {}, {"Bail Lyon Part-Dieu.pdf", "Plan des bureaux.pdf"}}}},
        {"Projets clients", "#D97706",
         {{"Refonte site vitrine", {"Maquettes"}, {"Cahier des charges.md", "Planning.csv"}},
          {"Application mobile", {}, {"Spécifications.md", "Retours bêta.csv"}}}},
    };
    return workspaces;
}

std::string demo_topic(const std::string& key) {
    // Keys are the short channel keys, not display names. Any other key yields an empty string,
    // which seed_demo still writes as the topic.
    if (key == "general") return "Bienvenue ! Lisez les messages épinglés 📌";
    if (key == "tech") return "Mise en production le jeudi, jamais le vendredi";
    if (key == "support") return "Délai de réponse cible : 4 h ouvrées";
    if (key == "produit") return "Roadmap T3 en cours de validation";
    return "";
}

namespace {
const std::vector<std::string>& subjects() {
    // One subject is drawn per demo_message call.
    static const std::vector<std::string> s = {
        "la mise en production", "le devis du client Durand", "la nouvelle maquette", "le planning du trimestre",
        "la réunion de demain", "le budget marketing", "le contrat fournisseur", "la démo client", "le recrutement du stage",
        "l'incident de ce matin", "la newsletter de mars", "le salon de Lyon", "les retours de la bêta", "le rapport mensuel",
        "la migration de la base", "l'onboarding des nouveaux", "la campagne d'emailing", "la refonte du site",
    };
    return s;
}

std::string fill(std::string text, const DemoTextContext& ctx, const std::string& subject, SeedRandom& rnd) {
    const auto replace = [&](const std::string& key, const std::string& value) {
        // The search restarts from the beginning after every replacement, so every occurrence of a
        // key is replaced, not only the first.
        for (std::size_t pos; (pos = text.find(key)) != std::string::npos;) text.replace(pos, key.size(), value);
    };
    replace("{who}", ctx.mention_token);
    replace("{channel}", ctx.channel_token);
    // Without a document token, {doc} reads as a generic phrase instead of a link.
    replace("{doc}", ctx.document_token.empty() ? "le document partagé" : ctx.document_token);
    replace("{subject}", subject);
    // Both numbers are drawn on every call, even when the template has no {n} or {hour}. Each call
    // therefore consumes exactly two draws here, whichever template was chosen. {n} ranges from 2
    // to 41 and {hour} from 9 h to 17 h; in the table template, "{n}0" turns a draw of 31 into
    // 310.
    replace("{n}", std::to_string(2 + rnd.below(40)));
    replace("{hour}", std::to_string(9 + rnd.below(9)) + " h");
    return text;
}
}  // namespace

std::string demo_message(SeedRandom& rnd, const DemoTextContext& ctx) {
    // Picked uniformly by index, so adding or removing a template changes which text every later
    // seeded message receives.
    static const std::vector<std::string> templates = {
        "Bonjour à tous ! Petit point sur {subject} : tout avance comme prévu.",
        "{who} tu peux jeter un œil à {subject} quand tu as un moment ?",
        "J'ai mis à jour {doc}, vos retours sont les bienvenus 🙏",
        "Rappel : réunion sur {subject} à **{hour}** en salle Mistral.",
        "Quelqu'un sait où on en est sur {subject} ?",
        "Merci {who} pour ton aide sur {subject} !",
        "Récapitulatif de la semaine :\n\n- {subject} : terminé ✅\n- relecture du contrat : en cours\n- **{n}** tickets fermés",
        "Pour info, {subject} est décalé d'une semaine.",
        "Je propose qu'on en parle dans {channel} plutôt, pour garder le fil.",
        "Voici la commande à lancer :\n\n```bash\nnpm run build && npm run deploy -- --env=recette\n```",
        "> {subject} doit être prêt avant la fin du mois\n\nC'est toujours d'actualité ?",
        "Nouveau record : **{n} %** de croissance sur le mois 🎉",
        "J'ai trouvé cet article intéressant sur {subject} : https://exemple.fr/blog/bonnes-pratiques",
        "Étapes pour {subject} :\n\n1. Valider le périmètre\n2. Estimer la charge\n3. Planifier avec {who}",
        "Attention, le serveur de recette redémarre à {hour} ⚠️",
        "Le client a validé {subject} 👏",
        "Est-ce que {who} peut confirmer les chiffres de {doc} ?",
        "Bon week-end à tous ! ☀️",
        "Je serai en congé la semaine prochaine, {who} prend le relais sur {subject}.",
        "Petit sondage : on garde le point hebdo le lundi à {hour} ? 👍 pour oui, 👎 pour non",
        "| Indicateur | Mois dernier | Ce mois-ci |\n|---|---:|---:|\n| Visites | 12 400 | 13 950 |\n| Conversions | 310 | {n}0 |",
        "Bien vu ! On peut utiliser `git rebase -i` pour nettoyer l'historique avant la revue.",
        "Compte rendu de {subject} disponible dans {doc}.",
        "*Rappel amical* : pensez à remplir vos notes de frais avant vendredi.",
    };
    // Consumes four draws per call: the template, the subject and the two inside fill.
    return fill(rnd.pick(templates), ctx, rnd.pick(subjects()), rnd);
}

// Used for thread replies: one draw and no placeholders.
std::string demo_reply(SeedRandom& rnd) {
    static const std::vector<std::string> replies = {
        "D'accord, merci !", "Je regarde ça cet après-midi.", "👍", "Bonne idée.", "Je m'en occupe.",
        "Ça me va.", "On en reparle demain ?", "C'est corrigé.", "Merci pour le rappel !", "Parfait, merci 🙏",
    };
    return rnd.pick(replies);
}

// Used for the human side of direct conversations: one draw and no placeholders.
std::string demo_direct(SeedRandom& rnd) {
    static const std::vector<std::string> texts = {
        "Salut, tu as deux minutes ?", "Je t'ai envoyé le fichier par mail.", "On déjeune ensemble demain ?",
        "Tu peux relire ma présentation avant la réunion ?", "Merci pour ton aide ce matin !",
        "Je suis en retard de 10 minutes, désolé.", "C'est validé de mon côté ✅", "Tu as vu le message du client ?",
        "Je te laisse gérer la suite, dis-moi si besoin.", "Top, merci !",
    };
    return rnd.pick(texts);
}

std::string demo_agent_message(SeedRandom& rnd, const std::string& mention_token) {
    static const std::vector<std::string> texts = {
        "Bonjour {who} ! Voici le résumé demandé :\n\n- **3 points** à valider\n- 1 risque identifié\n\nVoulez-vous le détail ?",
        "C'est fait {who}. J'ai relu le document et proposé **12 corrections**.",
        "{who}, voici la comparaison :\n\n| Option | Coût |\n|---|---:|\n| A | 1 200 € |\n| B | 950 € |",
        "J'ai préparé un brouillon, {who} :\n\n```\nObjet : Proposition commerciale\nMadame, Monsieur,\n```",
    };
    std::string t = rnd.pick(texts);
    // Only {who} is replaced here, at every occurrence, and exactly one draw is consumed per call.
    for (std::size_t pos; (pos = t.find("{who}")) != std::string::npos;) t.replace(pos, 5, mention_token);
    return t;
}

}  // namespace norvex::dev
