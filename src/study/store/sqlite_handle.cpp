#include "study/store/sqlite_handle.hpp"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include <sqlite3.h>

namespace resmac::study {
namespace {

// The path as an SQLite URI, every byte outside the unreserved set escaped, so
// that no '?' or '#' in a file name can add parameters to it.
std::string file_uri(const std::filesystem::path& path, std::string_view parameters) {
    std::string uri = "file://";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "?" + std::string(parameters);
}

bool is_busy(int status) {
    const int primary = status & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// True when reading failed only because SQLite could not create or write the
// shared-memory file that a WAL database needs beside it.
bool needs_shared_memory_file(int status) {
    const int primary = status & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

std::filesystem::path beside(const std::filesystem::path& path, const char* suffix) {
    return std::filesystem::path(path.string() + suffix);
}

}  // namespace

sqlite_connection::sqlite_connection(const std::filesystem::path& path, mode how) : name_(path.string()) {
    if (how == mode::create_if_missing) {
        // One thread uses a connection at a time, so SQLite's own locks are not needed.
        open(file_uri(path, "mode=rwc"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
        return;
    }
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) throw store_error(name_ + ": no such results database");
    open(file_uri(path, "mode=ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    const int probe = sqlite3_exec(db_, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
    if (probe == SQLITE_OK || !needs_shared_memory_file(probe)) return;
    // A WAL database whose directory this user may not write. Without a -wal
    // file no writer is at work and the main file holds every committed run,
    // so it can be read as a file that does not change.
    if (std::filesystem::exists(beside(path, "-wal"), ignored))
        throw store_error(name_ + ": cannot read it without write access to its directory: SQLite needs " +
                          name_ + "-shm beside it; run any resmac-study command on it once as a user who may write there");
    sqlite3_close(db_);
    db_ = nullptr;
    open(file_uri(path, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

void sqlite_connection::open(const std::string& uri, int flags) {
    if (sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // The handle exists even when opening fails; release it before leaving.
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw store_error(name_ + ": cannot open it: " + reason);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another process may be writing the same study; wait for it rather than fail.
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    // Keep the -wal and -shm files when the last connection closes, so that a
    // user who may only read the database can still open it.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

sqlite_connection::~sqlite_connection() { sqlite3_close(db_); }

void sqlite_connection::fail(std::string_view doing) const {
    const char* reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    // Whatever was being done, a file that SQLite cannot read is simply not ours.
    if (db_ != nullptr && (sqlite3_errcode(db_) & 0xff) == SQLITE_NOTADB) doing = "not a results database of resmac-study";
    throw store_error(name_ + ": " + std::string(doing) + ": " + reason);
}

void sqlite_connection::execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot update the database");
}

std::string sqlite_connection::query_when_free(const char* sql) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
    std::string first;
    auto keep_first = [](void* into, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(into);
        if (columns > 0 && values[0] != nullptr && text.empty()) text = values[0];
        return 0;
    };
    for (;;) {
        first.clear();
        const int status = sqlite3_exec(db_, sql, keep_first, &first, nullptr);
        if (status == SQLITE_OK) return first;
        if (!is_busy(status) || std::chrono::steady_clock::now() > deadline) fail("cannot update the database");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string sqlite_connection::single_text(const char* sql) {
    sqlite_statement query(*this, sql);
    return query.step() ? query.text(0) : std::string();
}

sqlite_statement::sqlite_statement(sqlite_connection& connection, const char* sql) : connection_(connection) {
    if (sqlite3_prepare_v2(connection.handle(), sql, -1, &statement_, nullptr) == SQLITE_OK) return;
    // Preparing reads the schema: a file that cannot be read or extended (a
    // full disk, a file size limit) says so rather than pass for a stranger.
    const int code = sqlite3_errcode(connection.handle()) & 0xff;
    connection.fail(code == SQLITE_IOERR || code == SQLITE_FULL ? "cannot read the database"
                                                                : "not a results database of resmac-study");
}

sqlite_statement::~sqlite_statement() { sqlite3_finalize(statement_); }

void sqlite_statement::bind(int index, double value) {
    if (std::isnan(value)) return bind_null(index);
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) connection_.fail("cannot bind a value");
}

void sqlite_statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) connection_.fail("cannot bind a value");
}

void sqlite_statement::bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }

void sqlite_statement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        connection_.fail("cannot bind a value");
}

void sqlite_statement::bind_blob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        connection_.fail("cannot bind a value");
}

void sqlite_statement::bind_null(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) connection_.fail("cannot bind a value");
}

bool sqlite_statement::step() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    connection_.fail("database request failed");
}

void sqlite_statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool sqlite_statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

double sqlite_statement::real(int column) const {
    if (is_null(column)) return std::numeric_limits<double>::quiet_NaN();
    return sqlite3_column_double(statement_, column);
}

std::int64_t sqlite_statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string sqlite_statement::text(int column) const {
    const unsigned char* chars = sqlite3_column_text(statement_, column);
    if (chars == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::string_view sqlite_statement::blob(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    if (bytes == nullptr) return {};
    return {static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

sqlite_transaction::sqlite_transaction(sqlite_connection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock now, so two writers wait instead of deadlocking.
    connection_.query_when_free("BEGIN IMMEDIATE");
}

sqlite_transaction::~sqlite_transaction() {
    if (open_) sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void sqlite_transaction::commit() {
    connection_.execute("COMMIT");
    open_ = false;
}

}  // namespace resmac::study
