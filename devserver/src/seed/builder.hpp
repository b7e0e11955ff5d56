// Small writers used by the seeds: people, agents, channels, memberships, documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace norvex::dev {

// Only used through App&, so a forward declaration is enough here.
class App;

// Deterministic pseudo-random numbers (splitmix64), identical on every platform.
class SeedRandom {
public:
    // The same seed always yields the same sequence, and seed_demo relies on this to rebuild
    // identical demo data.
    explicit SeedRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, n).
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    // Consumes one draw either way. With percent 15 it is true for 15 of the 100 possible draws; 0
    // never passes and 100 always does.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        // items must be non-empty, because below(0) returns 0 and index 0 is then read.
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

// seed_person binds the presence, emoji and status optionals directly to their actor columns.
struct PersonSpec {
    std::string first, last, email, job;
    std::optional<std::string> presence, emoji, status_text;
};
struct AgentSpec {
    std::string name, job, headline, bio, model, color;
    // seed_agent stores expertise as a JSON string array and tools as an array of {"name": ...}
    // objects.
    std::vector<std::string> expertise, tools;
};

// Each writer that returns a string returns the id of the row it wrote.
std::string seed_person(App& app, const PersonSpec& p, const std::string& created_at);
std::string seed_agent(App& app, const AgentSpec& a, const std::string& created_at);
void seed_system_actor(App& app, const std::string& created_at);
std::string seed_channel(App& app, const std::string& key, const std::string& name, const std::string& type,
                         const std::optional<std::string>& description, const std::string& creator,
                         const std::string& created_at);
void seed_member(App& app, const std::string& channel, const std::string& actor, const std::string& role,
                 const std::string& joined_at);
std::string seed_workspace_tree(App& app, const std::string& name, const std::string& color, int position);
std::string seed_folder(App& app, const std::string& workspace, const std::optional<std::string>& parent,
                        const std::string& name);
std::string seed_document(App& app, const std::string& workspace, const std::optional<std::string>& folder,
                          const std::string& path, const std::string& name, const std::string& type,
                          const std::string& data, const std::string& created_at);

// A small picture and a small PDF, for attachments.
std::string tiny_png(unsigned char r, unsigned char g, unsigned char b);
std::string tiny_pdf(const std::string& title);

}  // namespace norvex::dev
