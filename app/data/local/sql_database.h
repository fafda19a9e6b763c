#pragma once
// Our access layer over the SQLite C API: one connection per file, every statement run
// on one worker thread in the order issued; callers on the UI thread await the results.
// Values are always bound as parameters; identifiers are quoted.
#include "core/utils/json.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqldb {

using Params = std::vector<Json>;
using Rows = std::vector<Json>;

enum class Conflict { None, Replace, Ignore };

// Parameters without a braced list: GCC 12 rejects braced lists inside co_await
// expressions, so coroutines build their parameters with this.
template <typename... A> Params args(A &&...a) {
    Params p;
    p.reserve(sizeof...(a));
    (p.emplace_back(std::forward<A>(a)), ...);
    return p;
}

class SqlError : public std::runtime_error {
public:
    SqlError(const std::string &what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One stepped row, read in place by a reader that builds its own records without a Json
// row in between. Valid only inside the callback it is given to.
class RowView {
public:
    enum class Type { integer, real, text, blob, null };

    RowView(sqlite3_stmt *stmt, const std::vector<std::string> &names) : stmt_(stmt), names_(names) {}
    int columnCount() const { return int(names_.size()); }
    const std::string &name(int c) const { return names_[size_t(c)]; }
    Type type(int c) const;
    int64_t integer(int c) const;
    double real(int c) const;
    std::string_view text(int c) const;
    // The column as each() gives it.
    Json value(int c) const;

private:
    sqlite3_stmt *stmt_;
    const std::vector<std::string> &names_;
};

// Synchronous statements on the worker thread: what a transaction body, a batch or an
// open callback is given. Never used from the UI thread.
class SqlExec {
public:
    explicit SqlExec(sqlite3 *db);
    ~SqlExec();
    SqlExec(const SqlExec &) = delete;
    SqlExec &operator=(const SqlExec &) = delete;

    Rows query(const std::string &sql, const Params &params = {});
    // The rows one at a time, without holding them all. onRow may move the row away;
    // what it leaves behind is reused for the next row. onRow runs no statement of its
    // own here: the one being stepped stays open meanwhile.
    void each(const std::string &sql, const Params &params, const std::function<void(Json &row)> &onRow);
    // The same, each row handed over in place; onRow likewise runs no statement of its own.
    void eachRow(const std::string &sql, const Params &params, const std::function<void(const RowView &row)> &onRow);
    // The first row, or null when there is none.
    Json queryFirst(const std::string &sql, const Params &params = {});
    // Runs one statement; returns the number of rows changed.
    int64_t execute(const std::string &sql, const Params &params = {});
    // Runs statements without parameters (may hold several, separated by ';').
    void executeScript(const std::string &sql);
    // INSERT of the object's keys as columns; returns the new rowid.
    int64_t insert(const std::string &table, const Json &row, Conflict conflict = Conflict::None);
    int64_t update(const std::string &table, const Json &values, const std::string &where,
                   const Params &whereArgs = {});
    int64_t remove(const std::string &table, const std::string &where, const Params &whereArgs = {});

    int userVersion();
    void setUserVersion(int version);
    // Column names of a table, in order (empty when the table does not exist).
    std::vector<std::string> columns(const std::string &table);

    sqlite3 *handle() const { return db_; }

private:
    friend class Statement;

    sqlite3_stmt *prepare(const std::string &sql);
    void bindAll(sqlite3_stmt *stmt, const Params &params);
    [[noreturn]] void fail(const std::string &context);

    sqlite3 *db_;
    std::unordered_map<std::string, sqlite3_stmt *> cache_;
};

// One statement run many times in a loop (a page of rows): each run binds its values one
// by one, straight from where they lie, instead of building a parameter list. Text is
// bound in place, so what is bound must stay alive until the run's step. Prepared by
// itself and finalised with this object, on the worker thread like its SqlExec.
class Statement {
public:
    Statement(SqlExec &ex, const std::string &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // As a parameter list binds it (true as 1, an object or a list as its JSON text).
    void bind(int index, const Json &value);
    void bind(int index, Json &&value) = delete;  // gone before the step
    void bindNull(int index);
    void bindInt(int index, int64_t value);
    void bindText(int index, std::string_view text);
    void bindText(int index, std::string &&text) = delete;

    // Runs the statement with its bindings: true while it gives rows.
    bool step();
    // Ready to run again; bind every value anew before the next step.
    void reset();
    Json column(int index) const;
    std::optional<int64_t> columnInt(int index) const;

private:
    [[noreturn]] void fail(const std::string &context);

    SqlExec &ex_;
    sqlite3_stmt *stmt_ = nullptr;
};

std::string quoteIdent(const std::string &name);

// Awaits a job's future and moves its result out (co_await on a QFuture copies it): for
// results as large as a whole catalog. A failure of the job is rethrown.
template <typename T> struct Taken {
    QFuture<T> future;

    bool await_ready() const noexcept { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, waiting]() mutable {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(future);
    }
    T await_resume() {
        future.waitForFinished();
        return future.takeResult();
    }
};
template <typename T> Taken<T> taken(QFuture<T> future) { return Taken<T>{std::move(future)}; }

// SQLite's name of a result code ("SQLITE_IOERR_SHMSIZE"), or "SQLite code <n>".
std::string codeName(int code);
// SQLite's text of a result code with its name: "disk I/O error (SQLITE_IOERR_SHMSIZE)".
std::string describeCode(int code);

class Database : public std::enable_shared_from_this<Database> {
public:
    using CreateFn = std::function<void(SqlExec &, int version)>;
    using UpgradeFn = std::function<void(SqlExec &, int oldVersion, int newVersion)>;

    // Opens (creating when missing) the file; when the recorded version differs from
    // `version`, runs onCreate (recorded 0) or onUpgrade (below) and records the version,
    // all in one exclusive transaction. A file recording a higher version is left as it
    // is and records `version`. One shared instance per path. The write-ahead log is
    // folded into the file once the schema is in place (a killed run leaves one behind).
    static QCoro::Task<std::shared_ptr<Database>> open(QString path, int version, CreateFn onCreate,
                                                       UpgradeFn onUpgrade);
    ~Database();

    QCoro::Task<Rows> query(std::string sql, Params params = {});
    QCoro::Task<Json> queryFirst(std::string sql, Params params = {});
    QCoro::Task<int64_t> execute(std::string sql, Params params = {});
    QCoro::Task<int64_t> insert(std::string table, Json row, Conflict conflict = Conflict::None);
    QCoro::Task<int64_t> update(std::string table, Json values, std::string where, Params whereArgs = {});
    QCoro::Task<int64_t> remove(std::string table, std::string where, Params whereArgs = {});

    // Runs fn(SqlExec&) on the worker, outside a transaction.
    template <typename F> auto run(F fn) -> QFuture<std::invoke_result_t<F, SqlExec &>> {
        using R = std::invoke_result_t<F, SqlExec &>;
        return post<R>([fn = std::move(fn)](SqlExec &ex) mutable -> R { return fn(ex); });
    }

    // Runs fn(SqlExec&) on the worker inside BEGIN IMMEDIATE .. COMMIT; any exception
    // rolls the whole body back and reaches the awaiting caller. Nothing else runs on
    // the connection meanwhile.
    template <typename F> auto transaction(F fn) -> QFuture<std::invoke_result_t<F, SqlExec &>> {
        using R = std::invoke_result_t<F, SqlExec &>;
        return post<R>([fn = std::move(fn)](SqlExec &ex) mutable -> R {
            ex.executeScript("BEGIN IMMEDIATE");
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(ex);
                    ex.executeScript("COMMIT");
                } else {
                    R r = fn(ex);
                    ex.executeScript("COMMIT");
                    return r;
                }
            } catch (...) {
                try {
                    ex.executeScript("ROLLBACK");
                } catch (...) {
                }
                throw;
            }
        });
    }

    QString path() const { return path_; }
    // Jobs posted to the worker so far: what a caller's batching saves is counted in these.
    uint64_t jobsPosted() const { return jobsPosted_.load(); }

    // Runs every statement queued so far, folds the write-ahead log into the file and
    // closes the connection, so the file alone holds every committed change. Blocks the
    // caller until then. Later statements fail; a later open makes a new connection.
    void close();

private:
    template <typename R> class Hop;

    explicit Database(QString path);
    void workerMain(std::shared_ptr<QPromise<void>> opened);
    void enqueue(std::function<void(SqlExec &)> job);
    static void foldLog(SqlExec &ex);

    template <typename R, typename F> QFuture<R> post(F fn) {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        enqueue([promise, fn = std::move(fn)](SqlExec &ex) mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(ex);
                } else {
                    promise->addResult(fn(ex));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    QString path_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void(SqlExec &)>> jobs_;
    std::atomic<uint64_t> jobsPosted_{0};
    bool stopping_ = false;
    bool closed_ = false;
    bool broken_ = false;
    int openCode_ = 0;
    std::string openError_;
};

} // namespace sqldb
