#include "study/store/sqlite_handle.hpp"

#include <cmath>
#include <limits>

#include <sqlite3.h>

namespace resmac::study {

sqlite_connection::sqlite_connection(const std::filesystem::path& path, mode how) : name_(path.string()) {
    std::error_code ignored;
    if (how == mode::existing_only && !std::filesystem::exists(path, ignored))
        throw store_error(name_ + ": no such results database");
    const int flags = SQLITE_OPEN_READWRITE | (how == mode::create_if_missing ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(name_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // The handle exists even when opening fails; release it before leaving.
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw store_error(name_ + ": cannot open it: " + reason);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another process may be writing the same study; wait for it rather than fail.
    sqlite3_busy_timeout(db_, 10000);
}

sqlite_connection::~sqlite_connection() { sqlite3_close(db_); }

void sqlite_connection::fail(std::string_view doing) const {
    const char* reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    throw store_error(name_ + ": " + std::string(doing) + ": " + reason);
}

void sqlite_connection::execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot update the database");
}

sqlite_statement::sqlite_statement(sqlite_connection& connection, const char* sql) : connection_(connection) {
    if (sqlite3_prepare_v2(connection.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK)
        connection.fail("not a results database of resmac-study");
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

sqlite_transaction::sqlite_transaction(sqlite_connection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock now, so two writers wait instead of deadlocking.
    connection_.execute("BEGIN IMMEDIATE");
}

sqlite_transaction::~sqlite_transaction() {
    if (open_) sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void sqlite_transaction::commit() {
    connection_.execute("COMMIT");
    open_ = false;
}

}  // namespace resmac::study
