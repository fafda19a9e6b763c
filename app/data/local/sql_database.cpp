/*
 * Runs SQLite statements on one worker thread per open database and hands their results back to
 * the coroutines that asked. A Database method wraps its SQL in a Hop, which queues a job; the
 * worker takes jobs in queue order and runs each with its SqlExec, which prepares, binds and steps
 * the statements. The value or exception then returns to the calling thread through a queued Qt
 * call. Opening comes first: the worker opens the file, a schema job creates or upgrades the
 * tables, and then the database enters a registry by absolute path so that later opens share it.
 * Closing refuses new jobs, lets the queued ones finish, folds the write-ahead log into the file
 * and joins the thread.
 */
#include "data/local/sql_database.h"

#include "core/utils/crash_log.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <optional>
#include <sqlite3.h>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace sqldb {

namespace {

// One value into one parameter: null, a yes-flag as 1 or 0, integers (unsigned ones by
// their bits), reals, texts, and any other JSON as its text. `text` says whether SQLite
// copies a text or may read it where it stands.
int bindValue(sqlite3_stmt *stmt, int idx, const Json &v, sqlite3_destructor_type text) {
    // A discarded value, the mark of a failed parse, has nothing to store and becomes NULL as
    // well.
    if (v.is_null() || v.is_discarded()) return sqlite3_bind_null(stmt, idx);
    if (v.is_boolean()) return sqlite3_bind_int64(stmt, idx, v.get<bool>() ? 1 : 0);
    // The integer test also holds for unsigned values. One above the signed 64-bit range wraps:
    // 18446744073709551615 is stored as -1.
    if (v.is_number_integer())
        return sqlite3_bind_int64(stmt, idx, v.is_number_unsigned() ? static_cast<sqlite3_int64>(v.get<uint64_t>())
                                                                    : v.get<int64_t>());
    if (v.is_number_float()) return sqlite3_bind_double(stmt, idx, v.get<double>());
    if (v.is_string()) {
        const auto &s = v.get_ref<const std::string &>();
        return sqlite3_bind_text(stmt, idx, s.data(), static_cast<int>(s.size()), text);
    }
    // The dumped text dies with this call, so SQLite has to copy it whatever `text` says.
    const std::string dumped = v.dump();
    return sqlite3_bind_text(stmt, idx, dumped.data(), static_cast<int>(dumped.size()), SQLITE_TRANSIENT);
}


// Never destroyed: a connection closed during the process's exit still finds them.
std::mutex &registryMutex() {
    static auto *m = new std::mutex;
    return *m;
}
// Open databases by absolute path. The pointers are weak, so an entry does not keep its connection
// open; read and change the map only under registryMutex.
std::map<QString, std::weak_ptr<Database>> &registry() {
    static auto *r = new std::map<QString, std::weak_ptr<Database>>;
    return *r;
}

// The first column of a statement's first row as text; empty when there is none. A
// statement that fails leaves its extended result code in `failure`.
std::string pragmaAnswer(sqlite3 *db, const char *sql, int *failure = nullptr) {
    sqlite3_stmt *stmt = nullptr;
    std::string out;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // One code carries both outcomes: a failed prepare skips the step and falls into the same
    // error branch below.
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        if (text) out = text;
    } else if (rc != SQLITE_DONE && failure) {
        *failure = sqlite3_extended_errcode(db);
    }
    sqlite3_finalize(stmt);
    return out;
}

} // namespace

// The macro makes one case per constant and returns the constant's own spelling. Extended codes
// are numbers of their own, so an unlisted one is not named by its primary code: 261 gives "SQLite
// code 261", not SQLITE_BUSY.
std::string codeName(int code) {
    switch (code) {
#define ZENTORA_SQLITE_CODE(c) \
    case c: return #c;
        ZENTORA_SQLITE_CODE(SQLITE_ERROR)
        ZENTORA_SQLITE_CODE(SQLITE_PERM)
        ZENTORA_SQLITE_CODE(SQLITE_BUSY)
        ZENTORA_SQLITE_CODE(SQLITE_LOCKED)
        ZENTORA_SQLITE_CODE(SQLITE_NOMEM)
        ZENTORA_SQLITE_CODE(SQLITE_READONLY)
        ZENTORA_SQLITE_CODE(SQLITE_READONLY_DBMOVED)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_READ)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_SHORT_READ)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_WRITE)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_FSYNC)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_TRUNCATE)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_FSTAT)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_ACCESS)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_LOCK)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_SHMOPEN)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_SHMSIZE)
        ZENTORA_SQLITE_CODE(SQLITE_IOERR_SHMMAP)
        ZENTORA_SQLITE_CODE(SQLITE_CORRUPT)
        ZENTORA_SQLITE_CODE(SQLITE_FULL)
        ZENTORA_SQLITE_CODE(SQLITE_CANTOPEN)
        ZENTORA_SQLITE_CODE(SQLITE_NOTADB)
#undef ZENTORA_SQLITE_CODE
    default: return "SQLite code " + std::to_string(code);
    }
}

// Takes its text from the code alone, so it works without a connection.
std::string describeCode(int code) { return std::string(sqlite3_errstr(code)) + " (" + codeName(code) + ")"; }

// Quotes a table or column name for SQL text, where a bound parameter cannot stand. An inner quote
// is doubled: a"b becomes "a""b".
std::string quoteIdent(const std::string &name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

SqlExec::SqlExec(sqlite3 *db) : db_(db) {}

// Has to run before the connection is closed, since the cached statements belong to it; workerMain
// resets its SqlExec first for that reason.
SqlExec::~SqlExec() {
    for (auto &[sql, stmt] : cache_) sqlite3_finalize(stmt);
}

// Throws without exception. The connection remembers only its latest error, so call this before
// any other statement runs on it.
void SqlExec::fail(const std::string &context) {
    const int code = sqlite3_extended_errcode(db_);
    throw SqlError(std::string(sqlite3_errmsg(db_)) + " (code " + std::to_string(code) + ", " + codeName(code) +
                       ") while " + context,
                   code);
}

// Statements are cached by their exact SQL text and stay owned by the cache; callers borrow the
// pointer and must not finalize it.
sqlite3_stmt *SqlExec::prepare(const std::string &sql) {
    // A closed or broken database runs its jobs with a null handle; this throw is what turns them
    // into errors for their callers.
    if (!db_) throw SqlError("database is not open", SQLITE_MISUSE);
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        sqlite3_reset(it->second);
        // A reset keeps the old bindings, so the last run's values are dropped separately.
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
        fail("preparing: " + sql);
    }
    // The cache is emptied whole once it holds 257 statements. The new one is added only
    // afterwards, so the pointer returned here survives the sweep.
    if (cache_.size() > 256) {
        for (auto &[k, v] : cache_) sqlite3_finalize(v);
        cache_.clear();
    }
    cache_.emplace(sql, stmt);
    return stmt;
}

void SqlExec::bindAll(sqlite3_stmt *stmt, const Params &params) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    // SQLite reads an unbound parameter as NULL, so without this check a list that is too short
    // would quietly store or compare NULL.
    if (expected != static_cast<int>(params.size())) {
        throw SqlError("expected " + std::to_string(expected) + " parameters, got " +
                           std::to_string(params.size()) + " for: " + sqlite3_sql(stmt),
                       SQLITE_RANGE);
    }
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, the vector from 0.
        const int idx = static_cast<int>(i) + 1;
        // Texts are copied because the cached statement outlives the caller's parameters.
        if (bindValue(stmt, idx, params[i], SQLITE_TRANSIENT) != SQLITE_OK)
            fail("binding parameter " + std::to_string(idx));
    }
}

namespace {

Json columnValue(sqlite3_stmt *stmt, int c) {
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, c);
    case SQLITE_NULL: return nullptr;
    // Texts and blobs both end up as strings. The text is fetched before the byte count, since the
    // conversion can change the size, and the explicit length keeps embedded zero bytes.
    default: {
        const auto *txt = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
        return std::string(txt ? txt : "", static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
    }
    }
}

// The statement's column names, in column order.
std::vector<std::string> columnNames(sqlite3_stmt *stmt) {
    const int n = sqlite3_column_count(stmt);
    std::vector<std::string> names;
    names.reserve(size_t(n));
    for (int c = 0; c < n; ++c) names.emplace_back(sqlite3_column_name(stmt, c));
    return names;
}

// Steps a bound statement to its end, `onRow` at each row (`onFail` throws on an engine
// error); the statement is reset however the walk ends.
template <class OnRow, class OnFail> void stepToEnd(sqlite3_stmt *stmt, OnRow &&onRow, OnFail &&onFail) {
    // A statement left in mid-walk would hold its read open, so each way out resets it: the end,
    // an engine error and an exception from `onRow`.
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            sqlite3_reset(stmt);
            // Must throw; if it returned, `onRow` would run with no row to read.
            onFail();
        }
        try {
            onRow();
        } catch (...) {
            sqlite3_reset(stmt);
            throw;
        }
    }
    sqlite3_reset(stmt);
}

} // namespace

// Passes each row as a JSON object that `onRow` may change or move away. The callback must not run
// the same SQL text on this SqlExec, because prepare would reset the statement being walked.
void SqlExec::each(const std::string &sql, const Params &params, const std::function<void(Json &row)> &onRow) {
    sqlite3_stmt *stmt = prepare(sql);
    bindAll(stmt, params);
    const std::vector<std::string> names = columnNames(stmt);
    const int n = int(names.size());
    // A name given twice (a join) keeps one key holding the last column's value, as
    // assigning by name would; otherwise the row is built in column order without a
    // search per column.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Sorting a copy puts equal names side by side, so one pass finds a duplicate while `names`
    // keeps the column order.
    const bool unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    // Kept from row to row unless onRow moved it away: then only its values change.
    Json row;
    stepToEnd(stmt, [&] {
        if (unique) {
            // A row that was moved away is no longer an object, and one that gained or lost
            // members has another size; both are built anew. With query, which moves each row out,
            // that happens at each row.
            if (!row.is_object() || row.size() != static_cast<size_t>(n)) {
                row = Json::object();
                auto &members = row.get_ref<Json::object_t &>();
                members.reserve(static_cast<size_t>(n));
                // Appending directly skips the key lookup, which is allowed only because the names
                // are known to be unique.
                for (int c = 0; c < n; ++c) members.emplace_back(names[c], nullptr);
            }
            auto member = row.get_ref<Json::object_t &>().begin();
            // Member and column advance together, which relies on the object keeping its members
            // in insertion order.
            for (int c = 0; c < n; ++c, ++member) {
                // A text over the last row's text keeps its buffer.
                if (member->second.is_string() && sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
                    const auto *txt = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                    member->second.get_ref<std::string &>().assign(txt ? txt : "",
                                                                  static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
                } else {
                    member->second = columnValue(stmt, c);
                }
            }
        } else {
            // For `SELECT a.id, b.id` with the values 1 and 2 the row is {"id": 2}.
            row = Json::object();
            for (int c = 0; c < n; ++c) row[names[c]] = columnValue(stmt, c);
        }
        onRow(row);
    }, [&] { fail("running: " + sql); });
}

// Unlike SqlExec::prepare, this compiles a statement of its own outside the cache and finalizes it
// on destruction. It keeps a reference to `ex`, which must outlive it.
Statement::Statement(SqlExec &ex, const std::string &sql) : ex_(ex) {
    if (!ex.db_) throw SqlError("database is not open", SQLITE_MISUSE);
    if (sqlite3_prepare_v3(ex.db_, sql.c_str(), static_cast<int>(sql.size()), 0, &stmt_, nullptr) != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so the cleanup stands here. After a
        // failed prepare the handle is null and finalizing it does nothing, which leaves the error
        // for `fail` to read.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        ex.fail("preparing: " + sql);
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::fail(const std::string &context) { ex_.fail(context + ": " + sqlite3_sql(stmt_)); }

// Parameter indexes start at 1. SQLite refuses to bind while a statement is part-way through its
// rows, so call reset first.
void Statement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail("binding parameter " + std::to_string(index));
}

void Statement::bindInt(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail("binding parameter " + std::to_string(index));
}

// The text is not copied: it must stay in place and unchanged until the statement has run or the
// parameter is bound again. A view with a null data pointer binds NULL, not an empty text.
void Statement::bindText(int index, std::string_view text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) != SQLITE_OK)
        fail("binding parameter " + std::to_string(index));
}

void Statement::bind(int index, const Json &v) {
    // The page's texts outlive the step, so they are bound without a copy.
    if (bindValue(stmt_, index, v, SQLITE_STATIC) != SQLITE_OK) fail("binding parameter " + std::to_string(index));
}

// True while there is a row to read, false at the end. An engine error resets the statement and
// throws.
bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    fail("running");
}

// Readies the statement for another run but keeps its bindings: a parameter not bound again holds
// its former value, and an uncopied text must still exist.
void Statement::reset() { sqlite3_reset(stmt_); }

// Columns count from 0, unlike the parameters, which count from 1.
Json Statement::column(int index) const { return columnValue(stmt_, index); }

// None for NULL and also for a real or a text: a stored '5' is not converted to 5.
std::optional<int64_t> Statement::columnInt(int index) const {
    if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return std::nullopt;
    return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
}

RowView::Type RowView::type(int c) const {
    switch (sqlite3_column_type(stmt_, c)) {
    case SQLITE_INTEGER: return Type::integer;
    case SQLITE_FLOAT: return Type::real;
    case SQLITE_NULL: return Type::null;
    case SQLITE_BLOB: return Type::blob;
    default: return Type::text;
    }
}

// Makes no type check: SQLite converts, so a text '12' reads as 12 and NULL as 0. Ask type() first
// where the difference matters.
int64_t RowView::integer(int c) const { return static_cast<int64_t>(sqlite3_column_int64(stmt_, c)); }

double RowView::real(int c) const { return sqlite3_column_double(stmt_, c); }

// The view points into SQLite's own memory and ends with the next step or reset, so copy what has
// to last. NULL and an empty text both give an empty view; type() tells them apart.
std::string_view RowView::text(int c) const {
    const auto *txt = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, c));
    return txt ? std::string_view(txt, static_cast<size_t>(sqlite3_column_bytes(stmt_, c))) : std::string_view();
}

Json RowView::value(int c) const { return columnValue(stmt_, c); }

// Builds no JSON: one view serves all rows and reads the current one straight from the statement.
// It refers to locals of this call, so `onRow` must not keep it.
void SqlExec::eachRow(const std::string &sql, const Params &params,
                      const std::function<void(const RowView &row)> &onRow) {
    sqlite3_stmt *stmt = prepare(sql);
    bindAll(stmt, params);
    const std::vector<std::string> names = columnNames(stmt);
    const RowView view(stmt, names);
    stepToEnd(stmt, [&] { onRow(view); }, [&] { fail("running: " + sql); });
}

Rows SqlExec::query(const std::string &sql, const Params &params) {
    Rows rows;
    each(sql, params, [&rows](Json &row) { rows.push_back(std::move(row)); });
    return rows;
}

// Reads the whole result and keeps the first row, so a LIMIT 1 in the SQL saves work. Without a
// row the answer is a null Json, not an empty object.
Json SqlExec::queryFirst(const std::string &sql, const Params &params) {
    Rows rows = query(sql, params);
    return rows.empty() ? Json() : std::move(rows.front());
}

int64_t SqlExec::execute(const std::string &sql, const Params &params) {
    sqlite3_stmt *stmt = prepare(sql);
    bindAll(stmt, params);
    int rc;
    // Rows, such as those of a RETURNING clause, are stepped over and dropped, because the
    // statement is complete only at SQLITE_DONE.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) fail("running: " + sql);
    // The count belongs to the latest INSERT, UPDATE or DELETE; other statements, such as CREATE
    // TABLE, leave the earlier number standing.
    return sqlite3_changes64(db_);
}

// Takes several statements in one text, without parameters and without the cache. Outside a
// transaction, those that ran before a failing one keep their effect.
void SqlExec::executeScript(const std::string &sql) {
    if (!db_) throw SqlError("database is not open", SQLITE_MISUSE);
    char *err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed.
        const std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw SqlError(msg + " while running: " + sql, sqlite3_extended_errcode(db_));
    }
}

// The row's keys become the columns, so a column without a key gets its default. {"a": 1, "b": 2}
// for table t gives INSERT INTO "t" ("a", "b") VALUES (?, ?) with the parameters 1 and 2.
int64_t SqlExec::insert(const std::string &table, const Json &row, Conflict conflict) {
    std::string sql = "INSERT ";
    if (conflict == Conflict::Replace) sql += "OR REPLACE ";
    if (conflict == Conflict::Ignore) sql += "OR IGNORE ";
    sql += "INTO " + quoteIdent(table) + " (";
    std::string marks;
    Params params;
    params.reserve(row.size());
    bool first = true;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!first) {
            sql += ", ";
            marks += ", ";
        }
        first = false;
        sql += quoteIdent(it.key());
        marks += "?";
        params.push_back(it.value());
    }
    // An empty column list is not valid SQL, so an empty row replaces the text begun above with
    // the DEFAULT VALUES form, which carries no conflict clause.
    if (params.empty()) {
        sql = "INSERT INTO " + quoteIdent(table) + " DEFAULT VALUES";
    } else {
        sql += ") VALUES (" + marks + ")";
    }
    execute(sql, params);
    // An insert skipped by OR IGNORE leaves the rowid of an earlier insert here, so the result
    // does not tell whether a row was added.
    return sqlite3_last_insert_rowid(db_);
}

int64_t SqlExec::update(const std::string &table, const Json &values, const std::string &where,
                        const Params &whereArgs) {
    // Without values the SET list would be empty and the SQL invalid; nothing runs and 0 rows
    // count as changed.
    if (!values.is_object() || values.empty()) return 0;
    std::string sql = "UPDATE " + quoteIdent(table) + " SET ";
    Params params;
    bool first = true;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!first) sql += ", ";
        first = false;
        sql += quoteIdent(it.key()) + " = ?";
        params.push_back(it.value());
    }
    // An empty condition changes every row of the table.
    if (!where.empty()) sql += " WHERE " + where;
    // The marks are numbered from left to right, so the SET values come before those of the
    // condition: {"a": 1} with "id = ?" and 7 binds 1, then 7.
    params.insert(params.end(), whereArgs.begin(), whereArgs.end());
    return execute(sql, params);
}

// An empty condition deletes every row of the table.
int64_t SqlExec::remove(const std::string &table, const std::string &where, const Params &whereArgs) {
    std::string sql = "DELETE FROM " + quoteIdent(table);
    if (!where.empty()) sql += " WHERE " + where;
    return execute(sql, whereArgs);
}

int SqlExec::userVersion() {
    Json r = queryFirst("PRAGMA user_version");
    return r.is_object() ? static_cast<int>(json_util::asInt(r.begin().value()).value_or(0)) : 0;
}

void SqlExec::setUserVersion(int version) {
    executeScript("PRAGMA user_version = " + std::to_string(version));
}

std::vector<std::string> SqlExec::columns(const std::string &table) {
    std::vector<std::string> out;
    for (const Json &r : query("SELECT name FROM pragma_table_info(?)", {table}))
        out.push_back(r["name"].get<std::string>());
    return out;
}

// ---------------------------------------------------------------------------

Database::Database(QString path) : path_(std::move(path)) {}

Database::~Database() { close(); }

// May be called repeatedly, and the destructor calls it too. It must not run on the worker thread,
// which cannot join itself.
void Database::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // Set under the mutex that enqueue checks, so no job can be queued behind the final one.
        closed_ = true;
        // The last job: after it, the file alone holds every commit, and closing the
        // connection removes the -wal and -shm files.
        jobs_.push_back([](SqlExec &ex) { foldLog(ex); });
        stopping_ = true;
    }
    cv_.notify_all();
    // Joined with the mutex released: the worker needs it to take the remaining jobs, and holding
    // it here would block both threads for good.
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(registryMutex());
    auto &entries = registry();
    if (auto it = entries.find(path_); it != entries.end()) {
        const auto current = it->second.lock();
        // Another Database may have been registered under this path by now; its entry stays.
        if (!current || current.get() == this) entries.erase(it);
    }
}

void Database::foldLog(SqlExec &ex) {
    // A database that never opened still gets the final job, but with a null handle.
    if (!ex.handle()) return;
    // Best effort: a reader of another process may hold the log for a moment.
    sqlite3_wal_checkpoint_v2(ex.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void Database::enqueue(std::function<void(SqlExec &)> job) {
    jobsPosted_.fetch_add(1, std::memory_order_relaxed);
    {
        // The lock covers only the check and the push; on a closed database the job below runs on
        // the caller's own thread, without the lock.
        std::lock_guard lock(mutex_);
        if (!closed_) {
            jobs_.push_back(std::move(job));
            cv_.notify_one();
            return;
        }
    }
    // A closed connection still completes the job's promise, with an error.
    SqlExec dead(nullptr);
    try {
        job(dead);
    } catch (...) {
    }
}

// Owns the connection from opening to closing. No other thread touches it, which is why it can be
// opened with NOMUTEX.
void Database::workerMain(std::shared_ptr<QPromise<void>> opened) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "sqlite_worker");
#endif
    sqlite3 *db = nullptr;
    const QByteArray file = QDir::toNativeSeparators(path_).toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Records the failure for open to throw. A failed open can still leave a handle, which holds
    // the message and has to be closed, so callers build `what` before this closes it.
    const auto breakOpen = [this, &db](int code, const std::string &what) {
        if (db) sqlite3_close(db);
        db = nullptr;
        std::lock_guard lock(mutex_);
        broken_ = true;
        openCode_ = code;
        openError_ = "Cannot open database " + path_.toStdString() + ": " + what;
    };
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        breakOpen(code, (db ? std::string(sqlite3_errmsg(db)) : std::string("out of memory")) + " (" + codeName(code) + ")");
    }
    if (db) {
        sqlite3_busy_timeout(db, 5000);
        // A commit costs one sync of the write-ahead log instead of several of a rollback
        // journal; FULL keeps every committed sale on disk through a power cut.
        int modeCode = SQLITE_OK;
        const std::string mode = pragmaAnswer(db, "PRAGMA journal_mode=WAL", &modeCode);
        // A busy or locked file is not fatal: the mode stays empty, the branch below logs it, and
        // the connection is used as it is.
        if (modeCode != SQLITE_OK && modeCode != SQLITE_BUSY && modeCode != SQLITE_LOCKED) {
            // The file cannot even be read (no space for the log's index, a damaged file).
            breakOpen(modeCode, std::string(sqlite3_errmsg(db)) + " (" + codeName(modeCode) + ")");
        } else if (mode != "wal") {
            crash_log::append("SQLite did not grant the write-ahead log for " + path_.toStdString() +
                              " (journal mode \"" + mode + "\"); going on with a rollback journal.");
        }
        // The branch above may have closed the connection.
        if (db) sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    // Finished on success and on failure alike, after `broken_` is set, so open wakes in both
    // cases and then checks the flag.
    opened->finish();
    opened.reset();

    std::unique_ptr<SqlExec> exec;
    if (db) exec = std::make_unique<SqlExec>(db);
    for (;;) {
        std::function<void(SqlExec &)> job;
        {
            std::unique_lock lock(mutex_);
            // The condition is tested before sleeping, so a job queued earlier is not missed.
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping, and every queued job has run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (exec) {
            // Runs without the lock, so callers can queue more meanwhile. A job has to catch its
            // own exceptions, as Hop's does: one that left the thread function would end the
            // process.
            job(*exec);
        } else {
            // Jobs on a failed connection still complete their promises (with an error).
            SqlExec dead(nullptr);
            try {
                job(dead);
            } catch (...) {
            }
        }
    }
    // Statements are finalized before their connection closes.
    exec.reset();
    if (db) sqlite3_close_v2(db);
}

QCoro::Task<std::shared_ptr<Database>> Database::open(QString path, int version, CreateFn onCreate,
                                                      UpgradeFn onUpgrade) {
    const QString key = QFileInfo(path).absoluteFilePath();
    {
        std::lock_guard lock(registryMutex());
        // A path already open returns the shared connection; `version` and the callbacks are then
        // ignored. The lock ends before the first co_await, since a mutex must not be held across
        // a suspension.
        if (auto existing = registry()[key].lock()) co_return existing;
    }
    std::shared_ptr<Database> db(new Database(key));
    auto opened = std::make_shared<QPromise<void>>();
    QFuture<void> openedFuture = opened->future();
    opened->start();
    db->worker_ = std::thread(&Database::workerMain, db.get(), opened);
    co_await openedFuture;
    {
        std::lock_guard lock(db->mutex_);
        // The throw drops the last reference to `db`, whose destructor closes it and joins the
        // worker.
        if (db->broken_) throw SqlError(db->openError_, db->openCode_);
    }
    QFuture<void> schemaDone = db->post<void>([version, onCreate = std::move(onCreate),
                                               onUpgrade = std::move(onUpgrade)](SqlExec &ex) {
        // With version 5, a file at 0 is created, one at 3 is upgraded from 3 to 5, one at 5 is
        // left alone, and one at 7 only has its number set to 5.
        const int current = ex.userVersion();
        if (current == version) {
            foldLog(ex);
            return;
        }
        // Tables and version number change in one transaction, so a failed callback leaves both as
        // they were. EXCLUSIVE keeps other writers out meanwhile.
        ex.executeScript("BEGIN EXCLUSIVE");
        try {
            if (current == 0) {
                if (onCreate) onCreate(ex, version);
            } else if (current < version) {
                if (onUpgrade) onUpgrade(ex, current, version);
            }
            // A newer file is left as it is and records this version.
            ex.setUserVersion(version);
            ex.executeScript("COMMIT");
        } catch (...) {
            try {
                // A failing rollback is swallowed so that the first error is the one that reaches
                // the caller.
                ex.executeScript("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
        // Only after the commit, because a checkpoint cannot run inside a transaction.
        foldLog(ex);
    });
    co_await schemaDone;
    {
        std::lock_guard lock(registryMutex());
        // Registered last, so a later open cannot be handed a database whose schema is unfinished.
        registry()[key] = db;
    }
    co_return db;
}

namespace {

// Where a statement's awaiting coroutine resumes: an object of the awaiting thread, made
// once per thread and kept for the run.
QObject *resumeContext() {
    thread_local QObject *context = nullptr;
    if (!context) context = new QObject();
    return context;
}

// Shared by the awaiting side and the job, so it lives until both are done. The worker fills
// either `value` or `error` before it posts the resume, and the caller reads them only after it,
// so no lock is needed.
template <typename R> struct HopState {
    std::optional<R> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiting;
    QObject *context = nullptr;
};

} // namespace

// A statement's trip to the worker and back without a promise, a future and a watcher:
// the job is queued as the statement is issued (the order of issue is the order run),
// and its result resumes the caller through one queued call on the caller's thread.
template <typename R> class Database::Hop {
public:
    Hop(Database *db, std::function<R(SqlExec &)> fn)
        : db_(db), fn_(std::move(fn)), state_(std::make_shared<HopState<R>>()) {}

    // The result is never there at once, so the caller suspends each time.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // Handle and context are set before queueing, because the worker may finish the job before
        // enqueue returns.
        state_->waiting = waiting;
        state_->context = resumeContext();
        db_->enqueue([state = state_, fn = std::move(fn_)](SqlExec &ex) mutable {
            try {
                state->value.emplace(fn(ex));
            } catch (...) {
                state->error = std::current_exception();
            }
            // Queued even when the job ran on this same thread, as on a closed database; a direct
            // call would resume the coroutine inside its own await_suspend.
            QMetaObject::invokeMethod(state->context, [state] { state->waiting.resume(); }, Qt::QueuedConnection);
        });
    }
    // An error from the worker is thrown here, in the caller's coroutine. The value is moved out,
    // so a Hop can be awaited once.
    R await_resume() {
        if (state_->error) std::rethrow_exception(state_->error);
        return std::move(*state_->value);
    }

private:
    Database *db_;
    std::function<R(SqlExec &)> fn_;
    std::shared_ptr<HopState<R>> state_;
};

namespace {
// The lambdas stay out of coroutine bodies: GCC 12 miscompiles a capturing lambda
// inside a co_await expression.
template <typename R, typename H> QCoro::Task<R> hopped(H hop) { co_return co_await std::move(hop); }
} // namespace

// The SQL and parameters are taken by value and moved into the job, which may run after the
// caller's own copies are gone.
QCoro::Task<Rows> Database::query(std::string sql, Params params) {
    return hopped<Rows>(Hop<Rows>(this, [sql = std::move(sql), params = std::move(params)](SqlExec &ex) {
        return ex.query(sql, params);
    }));
}

QCoro::Task<Json> Database::queryFirst(std::string sql, Params params) {
    return hopped<Json>(Hop<Json>(this, [sql = std::move(sql), params = std::move(params)](SqlExec &ex) {
        return ex.queryFirst(sql, params);
    }));
}

// Each call is one job, and jobs of other callers may run between two awaited calls. Steps that
// belong together need a single job.
QCoro::Task<int64_t> Database::execute(std::string sql, Params params) {
    return hopped<int64_t>(Hop<int64_t>(this, [sql = std::move(sql), params = std::move(params)](SqlExec &ex) {
        return ex.execute(sql, params);
    }));
}

QCoro::Task<int64_t> Database::insert(std::string table, Json row, Conflict conflict) {
    return hopped<int64_t>(Hop<int64_t>(this, [table = std::move(table), row = std::move(row), conflict](SqlExec &ex) {
        return ex.insert(table, row, conflict);
    }));
}

QCoro::Task<int64_t> Database::update(std::string table, Json values, std::string where, Params whereArgs) {
    return hopped<int64_t>(Hop<int64_t>(this, [table = std::move(table), values = std::move(values),
                                               where = std::move(where), whereArgs = std::move(whereArgs)](SqlExec &ex) {
        return ex.update(table, values, where, whereArgs);
    }));
}

QCoro::Task<int64_t> Database::remove(std::string table, std::string where, Params whereArgs) {
    return hopped<int64_t>(Hop<int64_t>(this, [table = std::move(table), where = std::move(where),
                                               whereArgs = std::move(whereArgs)](SqlExec &ex) {
        return ex.remove(table, where, whereArgs);
    }));
}

} // namespace sqldb
