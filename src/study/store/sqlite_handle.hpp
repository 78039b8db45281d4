#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace resmac::study {

// A database that cannot be opened, read or written; the message is one line.
class store_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection. Every value reaches SQL through bound parameters.
class sqlite_connection {
public:
    enum class mode {
        create_if_missing,  // read and write, creating the file when it is missing
        read_only,          // read an existing file; never writes, not even its journal
    };
    sqlite_connection(const std::filesystem::path& path, mode how);
    ~sqlite_connection();
    sqlite_connection(const sqlite_connection&) = delete;
    sqlite_connection& operator=(const sqlite_connection&) = delete;

    // Runs statements that take no parameters (schema, pragmas, transactions).
    void execute(const char* sql);
    // Runs a statement whose lock SQLite does not always wait for by itself
    // (switching the journal mode, taking the write lock), trying again until
    // the busy timeout has passed; gives the first value it returns, if any.
    std::string query_when_free(const char* sql);
    // A one-row, one-column query such as a pragma; "" when it gives no row.
    std::string single_text(const char* sql);

    sqlite3* handle() const { return db_; }
    const std::string& name() const { return name_; }
    [[noreturn]] void fail(std::string_view doing) const;

private:
    void open(const std::string& uri, int flags);

    sqlite3* db_ = nullptr;
    std::string name_;
};

// How long a connection waits for another process's lock before failing.
inline constexpr int busy_timeout_ms = 10000;

// A prepared statement; parameters are numbered from 1, columns from 0.
class sqlite_statement {
public:
    sqlite_statement(sqlite_connection& connection, const char* sql);
    sqlite_statement(sqlite_connection& connection, const std::string& sql)
        : sqlite_statement(connection, sql.c_str()) {}
    ~sqlite_statement();
    sqlite_statement(const sqlite_statement&) = delete;
    sqlite_statement& operator=(const sqlite_statement&) = delete;

    // A NaN is bound as NULL, which is how the store spells "not a number".
    void bind(int index, double value);
    void bind(int index, std::int64_t value);
    void bind(int index, int value);
    void bind(int index, std::string_view text);
    void bind_blob(int index, std::string_view bytes);
    void bind_null(int index);

    // True while a row is available; false when the statement is done.
    bool step();
    void reset();

    bool is_null(int column) const;
    // NULL reads as NaN.
    double real(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    // The bytes of a BLOB (NULL: none), valid until the next step or reset.
    std::string_view blob(int column) const;

private:
    sqlite_connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// Commits on commit(); rolls back if left without committing.
class sqlite_transaction {
public:
    explicit sqlite_transaction(sqlite_connection& connection);
    ~sqlite_transaction();
    sqlite_transaction(const sqlite_transaction&) = delete;
    sqlite_transaction& operator=(const sqlite_transaction&) = delete;
    void commit();

private:
    sqlite_connection& connection_;
    bool open_ = true;
};

}  // namespace resmac::study
