// Initial content of a new database.
#pragma once

#include "options.hpp"

namespace norvex::dev {

class App;

// Fills an empty database: "minimal" (a handful of records that tests rely on), "demo" (a
// realistic French workspace), or "none". Deterministic apart from instants, which are placed
// relative to the moment of seeding.
void seed_workspace(App& app, SeedKind kind);

}  // namespace norvex::dev
