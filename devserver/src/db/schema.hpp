#pragma once

#include "db/db.hpp"

namespace norvex::dev {

// Creates every table when missing and registers the SQL functions the queries use.
void prepare_schema(Db& db, bool file_backed);
// Empties every table (used before seeding again).
void clear_all_tables(Db& db);

}  // namespace norvex::dev
