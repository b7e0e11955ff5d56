// The scripted runs, followed from the first run through every answer as the server plays
// them: every event kind and interaction kind the client knows is produced by some theme.
#include <gtest/gtest.h>

#include <set>

#include "sim/missions.hpp"

using namespace norvex::dev;

namespace {
// Plays a theme's runs as answers and follow-ups chain them; returns the events of all runs.
std::vector<Json> play(const std::string& theme) {
    const Json script{{"title", "Essai"}, {"theme", theme}, {"work_steps", 3}, {"gap_ms", 100}};
    std::vector<Json> events;
    std::vector<int> phases{kPhaseFirst};
    for (std::size_t i = 0; i < phases.size() && i < 8; ++i) {
        const auto steps = mission_steps(script, phases[i], "réponse");
        for (const auto& s : steps) events.push_back(s.event);
        const Json& last = steps.back().event;
        if (last["type"] == "interaction") phases.push_back(phase_after_answer(phases[i]));
        else if (phases[i] != kPhaseFollowUp && phases[i] != kPhaseFollowUpAnswered) phases.push_back(kPhaseFollowUp);
    }
    return events;
}
}  // namespace

TEST(MissionScript, EveryEventKindAndInteractionKindIsPlayed) {
    std::set<std::string> types, kinds;
    for (const char* theme : {"audit", "veille", "redaction"})
        for (const auto& e : play(theme)) {
            types.insert(e["type"].get<std::string>());
            if (e["type"] == "interaction") kinds.insert(e["interaction"]["kind"].get<std::string>());
        }
    for (const char* type : {"status", "message", "result", "interaction", "email", "pulse_reply", "todos", "thinking", "tool",
                             "tool_result", "subagent", "metrics", "log", "session"})
        EXPECT_TRUE(types.count(type)) << type;
    // "interaction_resolved" is sent by the server when an answer arrives, not by the script.
    EXPECT_EQ(kinds, (std::set<std::string>{"choice", "confirm", "question", "link"}));
}

TEST(MissionScript, EveryRunEndsSettledOrWaitingForAnAnswer) {
    for (const char* theme : {"audit", "veille", "redaction"})
        for (int phase : {kPhaseFirst, kPhaseAfterAnswer, kPhaseFollowUp, kPhaseDeliver, kPhaseFollowUpAnswered}) {
            const auto steps = mission_steps(Json{{"theme", theme}, {"title", "x"}}, phase, "");
            const Json& last = steps.back().event;
            const bool waits = last["type"] == "interaction";
            const bool done = last["type"] == "status" && last["status"] == "done";
            EXPECT_TRUE(waits || done) << theme << " phase " << phase << ": " << last.dump();
        }
}
