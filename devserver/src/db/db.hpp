// A small SQLite layer: cached prepared statements, bound parameters only, RAII resets.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace norvex::dev {

class DbError : public std::runtime_error {
public:
    DbError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    bool is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

private:
    int code_;
};

// Binary value for a BLOB parameter.
struct Blob {
    std::string_view bytes;
};

class Db;

// One execution of a statement. Parameters are bound at construction; the statement is reset
// and its bindings cleared when the query goes away, so cached statements never leak state.
class Query {
public:
    Query(Query&& o) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;
    ~Query();

    // Advances to the next row; false when done.
    bool next();
    // Runs to completion (for statements that return no rows).
    void run();

    bool is_null(int col) const;
    std::string text(int col) const;  // empty text for NULL
    std::optional<std::string> opt_text(int col) const;
    std::int64_t integer(int col) const;  // 0 for NULL
    std::optional<std::int64_t> opt_integer(int col) const;
    bool boolean(int col) const { return integer(col) != 0; }
    std::string blob(int col) const;

private:
    friend class Db;
    Query(Db& db, sqlite3_stmt* stmt, bool owned);
    void bind_at(int i, std::nullptr_t);
    void bind_at(int i, std::int64_t v);
    void bind_at(int i, int v) { bind_at(i, static_cast<std::int64_t>(v)); }
    void bind_at(int i, long long v) { bind_at(i, static_cast<std::int64_t>(v)); }
    void bind_at(int i, unsigned v) { bind_at(i, static_cast<std::int64_t>(v)); }
    void bind_at(int i, std::size_t v) { bind_at(i, static_cast<std::int64_t>(v)); }
    void bind_at(int i, bool v) { bind_at(i, static_cast<std::int64_t>(v ? 1 : 0)); }
    void bind_at(int i, double v);
    void bind_at(int i, std::string_view v);
    void bind_at(int i, const std::string& v) { bind_at(i, std::string_view(v)); }
    void bind_at(int i, const char* v) { bind_at(i, std::string_view(v)); }
    void bind_at(int i, Blob v);
    template <typename T>
    void bind_at(int i, const std::optional<T>& v) {
        if (v)
            bind_at(i, *v);
        else
            bind_at(i, nullptr);
    }

    Db* db_;
    sqlite3_stmt* stmt_;
    bool owned_;  // a one-off statement (the cached one was busy): finalised, not reset
    bool done_ = false;
};

class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    template <typename... Args>
    Query query(std::string_view sql, const Args&... args) {
        Query q = prepare(sql);
        int i = 1;
        (q.bind_at(i++, args), ...);
        return q;
    }
    template <typename... Args>
    void run(std::string_view sql, const Args&... args) {
        query(sql, args...).run();
    }
    template <typename... Args>
    std::optional<std::int64_t> scalar_int(std::string_view sql, const Args&... args) {
        Query q = query(sql, args...);
        if (!q.next() || q.is_null(0)) return std::nullopt;
        return q.integer(0);
    }
    template <typename... Args>
    std::optional<std::string> scalar_text(std::string_view sql, const Args&... args) {
        Query q = query(sql, args...);
        if (!q.next() || q.is_null(0)) return std::nullopt;
        return q.text(0);
    }

    // Runs a script of statements without parameters (schema, pragmas).
    void exec(std::string_view script);
    std::int64_t changes() const;

    // Registers a deterministic one-argument SQL function over text.
    void register_text_function(const char* name, std::function<std::string(std::string_view)> fn);

    sqlite3* handle() const { return db_; }
    [[noreturn]] void fail(const std::string& context) const;

private:
    friend class Query;
    Query prepare(std::string_view sql);
    void release(sqlite3_stmt* stmt);

    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Cached> cache_;
    std::unordered_map<sqlite3_stmt*, Cached*> by_stmt_;
    std::unordered_map<std::string, std::unique_ptr<std::function<std::string(std::string_view)>>> functions_;
};

// All-or-nothing group of writes; rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Db& db_;
    bool open_ = true;
};

}  // namespace norvex::dev
