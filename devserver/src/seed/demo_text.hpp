// People, agents, documents and message texts of the demo workspace.
#pragma once

#include <string>
#include <vector>

#include "seed/builder.hpp"

namespace norvex::dev {

inline constexpr const char* kDemoPersonaEmail = "camille.martin@norvex.demo";

struct DemoFolder {
    std::string name;
    std::vector<std::string> subfolders;
    std::vector<std::string> files;
};
struct DemoWorkspace {
    std::string name, color;
    std::vector<DemoFolder> folders;
};

const std::vector<PersonSpec>& demo_people();
const std::vector<AgentSpec>& demo_agents();
const std::vector<DemoWorkspace>& demo_workspaces();
std::string demo_topic(const std::string& channel_key);

struct DemoTextContext {
    std::string mention_token;   // "@[Name](id)" of someone in the channel
    std::string channel_token;   // "#[name](id)" of the channel
    std::string document_token;  // "+[name](id)" or empty
    std::string channel_name;
};
std::string demo_message(SeedRandom& rnd, const DemoTextContext& ctx);
std::string demo_reply(SeedRandom& rnd);
std::string demo_direct(SeedRandom& rnd);
std::string demo_agent_message(SeedRandom& rnd, const std::string& mention_token);

}  // namespace norvex::dev
