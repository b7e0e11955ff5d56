// A test fixture: a server with the minimal seed, Camille and Lucas signed in, and the ids of
// Camille's channels and direct conversations by name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "live_server.hpp"

namespace norvex::dev::test {

inline const std::string kApi = "/norvex/api/v1";

class WorkspaceTest : public ::testing::Test {
protected:
    explicit WorkspaceTest(std::vector<std::string> server_args = {}) : server(std::move(server_args)) {}

    void SetUp() override {
        camille = sign_in(http, "camille@norvex.test").access;
        lucas = sign_in(http, "lucas@norvex.test").access;
        for (const char* list : {"/channels", "/directs"})
            for (const auto& c : Json(http.get(kApi + list, camille).json()["channels"])) channels[c["name"]] = c["id"];
        camille_id = http.get(kApi + "/me", camille).json()["id"];
    }
    std::string ch(const std::string& name) const { return channels.at(name); }

    LiveServer server;
    HttpClient http{server.base_url()};
    std::string camille, lucas, camille_id;
    std::map<std::string, std::string> channels;
};

}  // namespace norvex::dev::test
