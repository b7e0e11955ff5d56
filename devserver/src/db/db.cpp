/*
 * Wraps one SQLite connection. Db caches one prepared statement per SQL text and hands it out
 * inside a Query, which binds parameters and steps rows; when the Query is destroyed, the
 * statement goes back to the cache reset and unbound. A per-entry busy flag means that reusing the
 * same SQL while it is still being stepped yields a one-off statement, which that Query finalises
 * instead. Failures surface as DbError with SQLite's extended code, and Transaction wraps a named
 * savepoint that rolls back unless commit() is reached.
 */
#include "db/db.hpp"

namespace norvex::dev {

Db::Db(const std::string& path) {
    // On failure SQLite usually still hands back a handle holding the error text; db_ is left null
    // only when memory runs out, hence the fallback message and the close before throwing.
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open database " + path + ": " + msg, rc);
    }
    // Waits up to five seconds for a lock held elsewhere before a statement fails as busy;
    // extended codes are why DbError::is_constraint masks with 0xff to catch every constraint
    // variant.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
}

Db::~Db() {
    // Cached statements are finalised first, since sqlite3_close_v2 otherwise defers the real
    // close until they are.
    for (auto& [sql, c] : cache_) sqlite3_finalize(c.stmt);
    sqlite3_close_v2(db_);
}

void Db::fail(const std::string& context) const {
    throw DbError(context + ": " + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

void Db::exec(std::string_view script) {
    char* err = nullptr;
    // Copied because a string_view need not be NUL-terminated; the error text is allocated by
    // SQLite and must be freed through sqlite3_free.
    const std::string sql(script);
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err != nullptr ? err : "unknown error";
        sqlite3_free(err);
        throw DbError("SQL script failed: " + msg, sqlite3_extended_errcode(db_));
    }
}

std::int64_t Db::changes() const { return sqlite3_changes64(db_); }

Query Db::prepare(std::string_view sql) {
    // Keyed by the exact SQL text, so two spellings of one statement get separate entries; a new
    // entry starts with a null stmt.
    auto [it, inserted] = cache_.try_emplace(std::string(sql));
    Cached& c = it->second;
    if (c.stmt == nullptr) {
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &c.stmt,
                               nullptr) != SQLITE_OK) {
            // The empty entry is dropped so a later call tries to prepare again; fail() then
            // throws.
            cache_.erase(it);
            fail("prepare failed for [" + std::string(sql) + "]");
        }
        // Map nodes keep their address across rehashing, so this pointer stays valid until the
        // entry is erased.
        by_stmt_[c.stmt] = &c;
    }
    if (c.busy) {
        // The same statement is already being stepped further up the stack: use a one-off copy.
        sqlite3_stmt* own = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &own, nullptr) != SQLITE_OK)
            fail("prepare failed");
        // owned=true makes the Query finalise this copy instead of handing it back to the cache.
        return Query(*this, own, true);
    }
    c.busy = true;
    return Query(*this, c.stmt, false);
}

void Db::release(sqlite3_stmt* stmt) {
    // Rewinds the statement and sets every parameter back to NULL, then marks the cache entry free
    // for the next caller.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (auto it = by_stmt_.find(stmt); it != by_stmt_.end()) it->second->busy = false;
}

namespace {
void call_text_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* fn = static_cast<std::function<std::string(std::string_view)>*>(sqlite3_user_data(ctx));
    // A NULL argument yields NULL without calling the function.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Text is fetched before its byte count so the count matches the UTF-8 form; passing the
    // length keeps embedded NUL bytes.
    const auto* txt = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    const std::string out = (*fn)(std::string_view(txt, static_cast<std::size_t>(len)));
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}
}  // namespace

void Db::register_text_function(const char* name, std::function<std::string(std::string_view)> fn) {
    // Heap-allocated so the pointer given to SQLite as user data never moves; it is stored in
    // functions_ only after registration succeeds, otherwise it is freed on the throw.
    auto holder = std::make_unique<std::function<std::string(std::string_view)>>(std::move(fn));
    if (sqlite3_create_function_v2(db_, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, holder.get(),
                                   call_text_function, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot register function");
    functions_[name] = std::move(holder);
}

Query::Query(Db& db, sqlite3_stmt* stmt, bool owned) : db_(&db), stmt_(stmt), owned_(owned) {}

// Nulling the source's statement makes its destructor a no-op, which is what lets query() return a
// Query by value.
Query::Query(Query&& o) noexcept : db_(o.db_), stmt_(o.stmt_), owned_(o.owned_), done_(o.done_) {
    o.stmt_ = nullptr;
}

Query::~Query() {
    if (stmt_ == nullptr) return;
    if (owned_)
        sqlite3_finalize(stmt_);
    else
        db_->release(stmt_);
}

bool Query::next() {
    // Once the statement has finished or failed, further calls return false without stepping it
    // again.
    if (done_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc == SQLITE_DONE) return false;
    db_->fail("step failed for [" + std::string(sqlite3_sql(stmt_)) + "]");
}

void Query::run() {
    while (next()) {
    }
}

void Query::bind_at(int i, std::nullptr_t) { sqlite3_bind_null(stmt_, i); }
void Query::bind_at(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
void Query::bind_at(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
void Query::bind_at(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may go away as soon as binding
    // returns.
    sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
void Query::bind_at(int i, Blob v) {
    sqlite3_bind_blob64(stmt_, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
}

bool Query::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string Query::text(int col) const {
    const auto* p = sqlite3_column_text(stmt_, col);
    // A NULL column yields a null pointer and so empty text; the byte count keeps embedded NUL
    // bytes.
    if (p == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Query::opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}

std::int64_t Query::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

std::optional<std::int64_t> Query::opt_integer(int col) const {
    if (is_null(col)) return std::nullopt;
    return integer(col);
}

std::string Query::blob(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    // Both NULL and a zero-length blob come back as an empty string.
    if (p == nullptr) return {};
    return std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

// Savepoints nest, so an operation that is itself a transaction can call another one.
Transaction::Transaction(Db& db) : db_(db) { db_.exec("SAVEPOINT norvex_tx"); }

Transaction::~Transaction() {
    if (open_) {
        try {
            // ROLLBACK TO undoes the work but leaves the savepoint on the stack, so RELEASE is
            // needed to pop it; with nested savepoints of the same name, the innermost one is
            // targeted.
            db_.exec("ROLLBACK TO norvex_tx; RELEASE norvex_tx");
        } catch (...) {
            // Nothing more can be done from a destructor; the connection stays usable.
        }
    }
}

void Transaction::commit() {
    // Releasing the outermost savepoint commits, while releasing a nested one folds its changes
    // into the enclosing one; if this throws, open_ stays true and the destructor rolls back.
    db_.exec("RELEASE norvex_tx");
    open_ = false;
}

}  // namespace norvex::dev
