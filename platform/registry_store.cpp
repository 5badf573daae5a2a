#include "platform/registry_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/file_modes.h"

namespace platform {

namespace {

// Must equal the user_version that kCreateSchema sets; otherwise a freshly created database would
// be refused the next time it is opened.
constexpr int kSchemaVersion = 1;
// A lock held by another connection is waited for up to ten seconds before a call ends with kBusy.
constexpr int kBusyTimeoutMs = 10000;

// Both tables identify a name by its folded form: two children of one parent, or two values of one
// key, cannot differ in ASCII case alone. AUTOINCREMENT keeps the id of a deleted key from being
// given out again, so an old KeyId is found to be deleted instead of pointing at an unrelated new
// key. The root row is the one with a NULL parent.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE reg_keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER,
    name TEXT NOT NULL,
    folded TEXT NOT NULL);
CREATE UNIQUE INDEX reg_keys_child ON reg_keys(parent, folded);
CREATE TABLE reg_values(
    key INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, folded)) WITHOUT ROWID;
CREATE INDEX reg_values_order ON reg_values(key, seq);
INSERT INTO reg_keys(id, parent, name, folded) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
PRAGMA user_version = 1;
)sql";

// The keys of a subtree: the key bound as ?1 and everything below it.
#define SUBTREE_CTE                                       \
    "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL " \
    "SELECT reg_keys.id FROM reg_keys JOIN subtree ON reg_keys.parent = subtree.id) "

}  // namespace

struct RegistryStore::Connection {
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool in_use = false;
    };

    sqlite3* db = nullptr;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    pid_t owner = 0;
    std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> statements;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        for (auto& [sql, cached] : statements) {
            sqlite3_finalize(cached.stmt);
        }
        sqlite3_close_v2(db);
    }
};

namespace {

// The connections whose store objects have gone, waiting for the next Open of their file.
class IdleConnections {
public:
    using Connection = RegistryStore::Connection;

    static IdleConnections& Get() {
        static IdleConnections* pool = [] {
            auto* made = new IdleConnections();
            // A connection may not be used on both sides of a fork: the waiting ones are closed first.
            pthread_atfork([] { Get().LockAndCloseAll(); }, [] { Get().mutex_.unlock(); },
                           [] { Get().mutex_.unlock(); });
            return made;
        }();
        return *pool;
    }

    // A waiting connection to the file `path` names when that is still the file it was opened on.
    std::unique_ptr<Connection> Take(const std::string& path, const struct stat& file) {
        std::lock_guard lock(mutex_);
        std::unique_ptr<Connection> found;
        for (auto it = idle_.begin(); it != idle_.end();) {
            if ((*it)->path != path) {
                ++it;
                continue;
            }
            if (found == nullptr && (*it)->device == file.st_dev && (*it)->inode == file.st_ino &&
                (*it)->owner == ::getpid()) {
                found = std::move(*it);
            }
            it = idle_.erase(it);  // a connection to a file no longer at its path is closed
        }
        return found;
    }

    void Give(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        if (idle_.size() >= kMaxIdle) {
            idle_.erase(idle_.begin());
        }
        idle_.push_back(std::move(connection));
    }

    void CloseAll() {
        std::lock_guard lock(mutex_);
        idle_.clear();
    }

private:
    static constexpr size_t kMaxIdle = 4;

    void LockAndCloseAll() {
        mutex_.lock();
        idle_.clear();
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

// A statement of the connection's cache, reset on scope exit. SQL text already in use further up the
// stack gets a statement of its own, finalised on scope exit.
class Statement {
public:
    Statement(RegistryStore::Connection& connection, const char* sql) {
        auto found = connection.statements.find(std::string_view(sql));
        if (found != connection.statements.end() && !found->second.in_use) {
            cached_ = &found->second;
        } else {
            prepare_result_ = sqlite3_prepare_v2(connection.db, sql, -1, &stmt_, nullptr);
            if (prepare_result_ == SQLITE_OK && found == connection.statements.end()) {
                cached_ = &connection.statements.emplace(sql, RegistryStore::Connection::Cached{stmt_})
                               .first->second;
            }
        }
        if (cached_ != nullptr) {
            cached_->in_use = true;
            stmt_ = cached_->stmt;
        }
    }
    ~Statement() {
        if (cached_ == nullptr) {
            sqlite3_finalize(stmt_);
            return;
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        cached_->in_use = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int PrepareResult() const { return prepare_result_; }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void Bind(int index, std::string_view text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int index, std::span<const uint8_t> data) {
        // A null pointer would bind NULL instead of an empty blob.
        static const uint8_t kEmpty = 0;
        sqlite3_bind_blob(stmt_, index, data.empty() ? &kEmpty : data.data(), static_cast<int>(data.size()),
                          SQLITE_TRANSIENT);
    }
    int Step() { return sqlite3_step(stmt_); }
    int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) {
        const auto* text = sqlite3_column_text(stmt_, column);
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text),
                                             static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    void AssignBlob(int column, std::vector<uint8_t>& out) {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
        out.assign(bytes, bytes == nullptr ? bytes : bytes + size);
    }
    std::vector<uint8_t> Blob(int column) {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
        return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + size);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    RegistryStore::Connection::Cached* cached_ = nullptr;
    int prepare_result_ = SQLITE_OK;
};

// Maps an errno value to the nearest registry status. Whatever is neither a permission nor a space
// problem, including 0, counts as an I/O failure.
long ErrnoStatus(int error) {
    if (error == EACCES || error == EPERM || error == EROFS) {
        return win32_error::kAccessDenied;
    }
    if (error == ENOSPC || error == EDQUOT) {
        return win32_error::kDiskFull;
    }
    return win32_error::kRegistryIoFailed;
}

// Creates the missing folders of `folder` (mode 0755 whatever the umask).
long CreateDatabaseFolders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return win32_error::kSuccess;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? win32_error::kSuccess : win32_error::kRegistryIoFailed;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const long status = CreateDatabaseFolders(folder.parent_path());
            status != win32_error::kSuccess) {
            return status;
        }
    }
    if (const int error = MakeFolderAt(AT_FDCWD, folder.c_str()); error != 0) {
        return ErrnoStatus(error);
    }
    return win32_error::kSuccess;
}

// The file is made by us so that it gets 0600; SQLite gives the -wal and -shm files the same mode.
long CreateDatabaseFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd >= 0) {
        const int error = ::fchmod(fd, kPrivateFileMode) == 0 ? 0 : errno;
        ::close(fd);
        return error == 0 ? win32_error::kSuccess : ErrnoStatus(error);
    }
    return errno == EEXIST ? win32_error::kSuccess : ErrnoStatus(errno);
}

// The names are views into the path given to SplitPath, so they are usable only while that text
// lives.
struct PathParts {
    std::vector<std::string_view> names;
    bool valid = true;
};

// Splits at backslashes and drops a single trailing one: "SOFTWARE\Key\" gives SOFTWARE and Key.
// An empty path, or a lone backslash, is valid and gives no names, which Walk takes as the
// starting key itself. An empty name elsewhere, from a leading or doubled backslash, makes the
// path invalid.
PathParts SplitPath(std::string_view path) {
    PathParts parts;
    if (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    if (path.empty()) {
        return parts;
    }
    size_t start = 0;
    while (true) {
        const size_t end = path.find('\\', start);
        // When no backslash is left, npos is passed as the length and substr takes the rest of the
        // text.
        const std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (name.empty()) {
            parts.valid = false;
            return parts;
        }
        parts.names.push_back(name);
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

std::string RegistryStatusText(long status) {
    switch (status) {
        case win32_error::kSuccess:
            return "success";
        case win32_error::kFileNotFound:
            return "the key or value does not exist";
        case win32_error::kAccessDenied:
            return "access denied";
        case win32_error::kInvalidHandle:
            return "the key is not open";
        case win32_error::kInvalidData:
            return "the data is invalid";
        case win32_error::kDiskFull:
            return "the disk is full";
        case win32_error::kInvalidParameter:
            return "invalid parameter";
        case win32_error::kBadPathname:
            return "invalid key path";
        case win32_error::kBusy:
            return "the registry is busy";
        case win32_error::kMoreData:
            return "the data does not fit";
        case win32_error::kNoMoreItems:
            return "no more items";
        case win32_error::kRegistryCorrupt:
            return "the registry database is corrupt or of an unknown layout";
        case win32_error::kRegistryIoFailed:
            return "the registry database cannot be read or written";
        case win32_error::kKeyDeleted:
            return "the key has been deleted";
        default:
            return "error " + std::to_string(status);
    }
}

// Folds only a to z, so "Run" and "RUN" become the same name while "é" and "É" stay different. The
// bytes of multi-byte UTF-8 characters lie outside that range and pass through unchanged. Stored
// folded columns depend on this mapping: changing it would make existing names unreachable.
std::string FoldRegistryName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

// Writes UTF-16 units low byte first and ends with a two-byte zero: "A" becomes 41 00 00 00, and
// empty text becomes 00 00.
std::vector<uint8_t> EncodeRegistryString(std::u16string_view text) {
    std::vector<uint8_t> data;
    data.reserve((text.size() + 1) * 2);
    for (const char16_t unit : text) {
        data.push_back(static_cast<uint8_t>(unit & 0xFF));
        data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

// Joins byte pairs, low byte first, and ignores an odd last byte: 41 00 42 gives the single unit
// 0x0041. Terminating zeros are kept as units, so this does not exactly undo EncodeRegistryString;
// 41 00 00 00 gives "A" followed by a zero unit.
std::u16string DecodeRegistryUnits(std::span<const uint8_t> data) {
    std::u16string units;
    units.reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return units;
}

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::filesystem::path& path, long& status) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
        if (auto waiting = IdleConnections::Get().Take(path.string(), file)) {
            status = win32_error::kSuccess;
            return std::unique_ptr<RegistryStore>(new RegistryStore(std::move(waiting)));
        }
    }
    status = CreateDatabaseFolders(path.parent_path());
    if (status == win32_error::kSuccess) {
        status = CreateDatabaseFile(path);
    }
    if (status != win32_error::kSuccess) {
        return nullptr;
    }
    struct stat before {};
    const bool known = ::lstat(path.c_str(), &before) == 0;
    auto connection = std::make_unique<Connection>();
    const int result =
        sqlite3_open_v2(path.c_str(), &connection->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // The connection may wait for a next Open only when it surely belongs to the file at the path: the
    // same one before and after it was opened.
    struct stat after {};
    if (known && ::lstat(path.c_str(), &after) == 0 && after.st_dev == before.st_dev &&
        after.st_ino == before.st_ino) {
        connection->path = path.string();
        connection->device = after.st_dev;
        connection->inode = after.st_ino;
        connection->owner = ::getpid();
    }
    std::unique_ptr<RegistryStore> store(new RegistryStore(std::move(connection)));
    if (result != SQLITE_OK) {
        status = store->Status(result);
        store->connection_->owner = 0;
        return nullptr;
    }
    status = store->Initialise();
    if (status != win32_error::kSuccess) {
        store->connection_->owner = 0;
        return nullptr;
    }
    return store;
}

void RegistryStore::CloseIdleConnections() {
    IdleConnections::Get().CloseAll();
}

RegistryStore::RegistryStore(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), db_(connection_->db) {}

RegistryStore::~RegistryStore() {
    if (connection_->owner == ::getpid() && sqlite3_get_autocommit(db_) != 0) {
        IdleConnections::Get().Give(std::move(connection_));
    }
}

// Extended result codes carry the primary code in their low byte, so the mask brings variants such
// as SQLITE_BUSY_SNAPSHOT down to SQLITE_BUSY. ROW and DONE both count as success, so callers that
// need a row must test the step result themselves.
long RegistryStore::Status(int sqlite_result) const {
    switch (sqlite_result & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return win32_error::kSuccess;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return win32_error::kBusy;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return win32_error::kAccessDenied;
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            // For file errors the operating system's errno tells more than the SQLite code: a
            // database that cannot be opened because of EACCES is reported as kAccessDenied. A
            // null handle has no errno to ask for.
            return db_ == nullptr ? win32_error::kRegistryIoFailed : ErrnoStatus(sqlite3_system_errno(db_));
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return win32_error::kRegistryCorrupt;
        case SQLITE_FULL:
            return win32_error::kDiskFull;
        default:
            return win32_error::kRegistryIoFailed;
    }
}

long RegistryStore::Execute(const char* sql) {
    return Status(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

long RegistryStore::StepOnce(const char* sql) {
    Statement statement(*connection_, sql);
    if (statement.PrepareResult() != SQLITE_OK) {
        return Status(statement.PrepareResult());
    }
    return Status(statement.Step());
}

long RegistryStore::Initialise() {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Every call opens and closes a store; the WAL is checkpointed as it grows, not at each close, so a
    // committed change returns at once (the install queue starts a command right after taking it).
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    {
        Statement mode(*connection_, "PRAGMA journal_mode=WAL");
        if (mode.PrepareResult() != SQLITE_OK) {
            return Status(mode.PrepareResult());
        }
        const int step = mode.Step();
        if (step != SQLITE_ROW) {
            return Status(step);
        }
        // A connection that may only read keeps whatever journal the file has.
        if (mode.Text(0) != "wal" && sqlite3_db_readonly(db_, "main") != 1) {
            return win32_error::kRegistryIoFailed;
        }
    }
    if (const long status = Execute("PRAGMA synchronous=FULL"); status != win32_error::kSuccess) {
        return status;
    }
    auto schema_version = [this](long& status) {
        Statement version(*connection_, "PRAGMA user_version");
        const int step = version.Step();
        status = step == SQLITE_ROW ? win32_error::kSuccess : Status(step);
        return step == SQLITE_ROW ? version.Int(0) : 0;
    };
    long status = win32_error::kSuccess;
    const int64_t version = schema_version(status);
    if (status != win32_error::kSuccess || version == kSchemaVersion) {
        return status;
    }
    if (version != 0) {
        return win32_error::kRegistryCorrupt;
    }
    return Transact(TransactionKind::kWrite, [&]() -> long {
        long inner = win32_error::kSuccess;
        const int64_t current = schema_version(inner);
        if (inner != win32_error::kSuccess || current == kSchemaVersion) {
            return inner;
        }
        return current != 0 ? win32_error::kRegistryCorrupt : Execute(kCreateSchema);
    });
}

long RegistryStore::Transact(TransactionKind kind, const std::function<long()>& body) {
    if (in_transaction_) {
        return body();
    }
    if (const long status = StepOnce(kind == TransactionKind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
        status != win32_error::kSuccess) {
        return status;
    }
    // Rolls back when `body` returns an error or throws.
    struct Scope {
        RegistryStore& store;
        bool done = false;
        ~Scope() {
            store.in_transaction_ = false;
            if (!done) {
                store.StepOnce("ROLLBACK");
            }
        }
    } scope{*this};
    in_transaction_ = true;
    const long status = body();
    in_transaction_ = false;
    if (status != win32_error::kSuccess) {
        return status;
    }
    const long commit = StepOnce("COMMIT");
    scope.done = commit == win32_error::kSuccess;
    return commit;
}

long RegistryStore::CheckKey(KeyId key) {
    Statement query(*connection_, "SELECT 1 FROM reg_keys WHERE id = ?1");
    query.Bind(1, key);
    const int step = query.Step();
    if (step == SQLITE_ROW) {
        return win32_error::kSuccess;
    }
    return step == SQLITE_DONE ? win32_error::kKeyDeleted : Status(step);
}

long RegistryStore::FindChild(KeyId parent, const std::string& folded, KeyId& child) {
    Statement query(*connection_, "SELECT id FROM reg_keys WHERE parent = ?1 AND folded = ?2");
    query.Bind(1, parent);
    query.Bind(2, folded);
    const int step = query.Step();
    if (step == SQLITE_ROW) {
        child = query.Int(0);
        return win32_error::kSuccess;
    }
    return step == SQLITE_DONE ? win32_error::kFileNotFound : Status(step);
}

long RegistryStore::Walk(KeyId parent, std::string_view path, bool create, KeyId& key) {
    const PathParts parts = SplitPath(path);
    if (!parts.valid) {
        return win32_error::kBadPathname;
    }
    if (const long status = CheckKey(parent); status != win32_error::kSuccess) {
        return status;
    }
    KeyId current = parent;
    for (const std::string_view name : parts.names) {
        const std::string folded = FoldRegistryName(name);
        KeyId child = 0;
        long status = FindChild(current, folded, child);
        if (status == win32_error::kFileNotFound && create) {
            Statement insert(*connection_, "INSERT INTO reg_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
            insert.Bind(1, current);
            insert.Bind(2, name);
            insert.Bind(3, folded);
            status = Status(insert.Step());
            child = sqlite3_last_insert_rowid(db_);
        }
        if (status != win32_error::kSuccess) {
            return status;
        }
        current = child;
    }
    key = current;
    return win32_error::kSuccess;
}

long RegistryStore::OpenKey(KeyId parent, std::string_view path, KeyId& key) {
    return Transact(TransactionKind::kRead, [&] { return Walk(parent, path, false, key); });
}

long RegistryStore::CreateKey(KeyId parent, std::string_view path, KeyId& key) {
    return Transact(TransactionKind::kWrite, [&] { return Walk(parent, path, true, key); });
}

long RegistryStore::DeleteTree(KeyId parent, std::string_view path) {
    return Transact(TransactionKind::kWrite, [&]() -> long {
        KeyId key = 0;
        if (const long status = Walk(parent, path, false, key); status != win32_error::kSuccess) {
            return status;
        }
        if (key == kLocalMachine) {
            return win32_error::kAccessDenied;
        }
        Statement values(*connection_,
                         SUBTREE_CTE "DELETE FROM reg_values WHERE key IN (SELECT id FROM subtree)");
        values.Bind(1, key);
        if (const long status = Status(values.Step()); status != win32_error::kSuccess) {
            return status;
        }
        Statement keys(*connection_, SUBTREE_CTE "DELETE FROM reg_keys WHERE id IN (SELECT id FROM subtree)");
        keys.Bind(1, key);
        return Status(keys.Step());
    });
}

long RegistryStore::QueryValue(KeyId key, std::string_view name, RegistryValue& value) {
    return Transact(TransactionKind::kRead, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement query(*connection_,
                        "SELECT name, type, data FROM reg_values WHERE key = ?1 AND folded = ?2");
        query.Bind(1, key);
        query.Bind(2, FoldRegistryName(name));
        const int step = query.Step();
        if (step != SQLITE_ROW) {
            return step == SQLITE_DONE ? win32_error::kFileNotFound : Status(step);
        }
        value.name = query.Text(0);
        value.type = static_cast<uint32_t>(query.Int(1));
        value.data = query.Blob(2);
        return win32_error::kSuccess;
    });
}

long RegistryStore::SetValue(KeyId key, std::string_view name, uint32_t type, std::span<const uint8_t> data) {
    return Transact(TransactionKind::kWrite, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        const std::string folded = FoldRegistryName(name);
        Statement update(*connection_,
                         "UPDATE reg_values SET type = ?3, data = ?4 WHERE key = ?1 AND folded = ?2");
        update.Bind(1, key);
        update.Bind(2, folded);
        update.Bind(3, static_cast<int64_t>(type));
        update.BindBlob(4, data);
        if (const long status = Status(update.Step()); status != win32_error::kSuccess) {
            return status;
        }
        if (sqlite3_changes(db_) > 0) {
            return win32_error::kSuccess;
        }
        Statement insert(
            *connection_,
            "INSERT INTO reg_values(key, seq, name, folded, type, data) VALUES(?1, "
            "(SELECT COALESCE(MAX(seq), 0) + 1 FROM reg_values WHERE key = ?1), ?2, ?3, ?4, ?5)");
        insert.Bind(1, key);
        insert.Bind(2, name);
        insert.Bind(3, folded);
        insert.Bind(4, static_cast<int64_t>(type));
        insert.BindBlob(5, data);
        return Status(insert.Step());
    });
}

long RegistryStore::DeleteValue(KeyId key, std::string_view name) {
    return Transact(TransactionKind::kWrite, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement remove(*connection_, "DELETE FROM reg_values WHERE key = ?1 AND folded = ?2");
        remove.Bind(1, key);
        remove.Bind(2, FoldRegistryName(name));
        if (const long status = Status(remove.Step()); status != win32_error::kSuccess) {
            return status;
        }
        return sqlite3_changes(db_) > 0 ? win32_error::kSuccess : win32_error::kFileNotFound;
    });
}

long RegistryStore::EnumValue(KeyId key, uint32_t index, RegistryValue& value) {
    return Transact(TransactionKind::kRead, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement query(
            *connection_,
            "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2");
        query.Bind(1, key);
        query.Bind(2, static_cast<int64_t>(index));
        const int step = query.Step();
        if (step != SQLITE_ROW) {
            return step == SQLITE_DONE ? win32_error::kNoMoreItems : Status(step);
        }
        value.name = query.Text(0);
        value.type = static_cast<uint32_t>(query.Int(1));
        value.data = query.Blob(2);
        return win32_error::kSuccess;
    });
}

long RegistryStore::EnumSubKey(KeyId key, uint32_t index, std::string& name) {
    return Transact(TransactionKind::kRead, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement query(*connection_,
                        "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
        query.Bind(1, key);
        query.Bind(2, static_cast<int64_t>(index));
        const int step = query.Step();
        if (step != SQLITE_ROW) {
            return step == SQLITE_DONE ? win32_error::kNoMoreItems : Status(step);
        }
        name = query.Text(0);
        return win32_error::kSuccess;
    });
}

long RegistryStore::ForEachValue(KeyId key, const ValueVisitor& visit) {
    return Transact(TransactionKind::kRead, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement query(*connection_, "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY seq");
        query.Bind(1, key);
        RegistryValue value;
        int step = SQLITE_ROW;
        while ((step = query.Step()) == SQLITE_ROW) {
            value.name = query.Text(0);
            value.type = static_cast<uint32_t>(query.Int(1));
            query.AssignBlob(2, value.data);
            if (const long status = visit(value); status != win32_error::kSuccess) {
                return status;
            }
        }
        return step == SQLITE_DONE ? win32_error::kSuccess : Status(step);
    });
}

long RegistryStore::ListSubKeys(KeyId key, std::vector<SubKey>& sub_keys) {
    return Transact(TransactionKind::kRead, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement query(*connection_, "SELECT id, name FROM reg_keys WHERE parent = ?1 ORDER BY folded");
        query.Bind(1, key);
        std::vector<SubKey> found;
        int step = SQLITE_ROW;
        while ((step = query.Step()) == SQLITE_ROW) {
            found.push_back({query.Int(0), query.Text(1)});
        }
        if (step != SQLITE_DONE) {
            return Status(step);
        }
        sub_keys = std::move(found);
        return win32_error::kSuccess;
    });
}

long RegistryStore::QueryKeyInfo(KeyId key, RegistryKeyInfo& info) {
    return Transact(TransactionKind::kRead, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement keys(*connection_, "SELECT COUNT(*) FROM reg_keys WHERE parent = ?1");
        keys.Bind(1, key);
        if (const int step = keys.Step(); step != SQLITE_ROW) {
            return Status(step);
        }
        Statement values(*connection_,
                         "SELECT COUNT(*), COALESCE(MAX(LENGTH(data)), 0) FROM reg_values WHERE key = ?1");
        values.Bind(1, key);
        if (const int step = values.Step(); step != SQLITE_ROW) {
            return Status(step);
        }
        info.sub_keys = static_cast<uint32_t>(keys.Int(0));
        info.values = static_cast<uint32_t>(values.Int(0));
        info.max_value_data = static_cast<uint32_t>(values.Int(1));
        return win32_error::kSuccess;
    });
}

long RegistryStore::QueryKeyPath(KeyId key, std::string& path) {
    return Transact(TransactionKind::kRead, [&]() -> long {
        if (const long status = CheckKey(key); status != win32_error::kSuccess) {
            return status;
        }
        Statement query(*connection_,
                        "WITH RECURSIVE chain(id, parent, name, depth) AS ("
                        "SELECT id, parent, name, 0 FROM reg_keys WHERE id = ?1 UNION ALL "
                        "SELECT reg_keys.id, reg_keys.parent, reg_keys.name, chain.depth + 1 FROM reg_keys "
                        "JOIN chain ON reg_keys.id = chain.parent) "
                        "SELECT name FROM chain WHERE id != ?2 ORDER BY depth DESC");
        query.Bind(1, key);
        query.Bind(2, kLocalMachine);
        std::string joined;
        int step = SQLITE_ROW;
        while ((step = query.Step()) == SQLITE_ROW) {
            if (!joined.empty()) {
                joined += '\\';
            }
            joined += query.Text(0);
        }
        if (step != SQLITE_DONE) {
            return Status(step);
        }
        path = std::move(joined);
        return win32_error::kSuccess;
    });
}

}  // namespace platform
