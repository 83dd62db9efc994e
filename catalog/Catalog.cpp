/*
 * Keeps a record in one SQLite file at the destination of which version of each path each backup
 * holds, and answers the questions asked of it. Backups of a series are numbered in the order they
 * are recorded, and a row of held covers a run of those numbers, so an unchanged file costs no new
 * row. Record compares a run's files with the open rows of the newest backup, closes those that
 * changed and opens new ones; DropWithin shortens or deletes rows. The queries pick the rows whose
 * range covers a backup. Writers share a cache of paths, which Record discards at its start and on
 * failure.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogRules.h"
#include "files/WidePath.h"
#include "platform/Seams.h"
#include "platform/WideText.h"
#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// Marks the file as this program's catalog, and the layout of its tables.
const long long kApplicationId = 0x4B524243;  // "KRBC"
// Prepare and OpenToRead accept an equal number and nothing else. Raising it makes Open set
// existing catalogs aside and begin an empty one, unless a conversion is added.
const long long kLayoutVersion = 1;

// held: one row per version of a path in a series, held by the backups of the series
// from first to last (NULL: to the newest). content: the hash's row, NULL when none
// is known yet. The partial index finds the newest backup's rows, which each run is
// compared with.
const char kSchema[] = R"(
CREATE TABLE backups(seq INTEGER PRIMARY KEY AUTOINCREMENT, series INTEGER NOT NULL, folder TEXT NOT NULL,
                     time INTEGER NOT NULL, success INTEGER NOT NULL, copies TEXT NOT NULL);
CREATE TABLE paths(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, UNIQUE(parent, name));
CREATE TABLE contents(id INTEGER PRIMARY KEY, sha BLOB NOT NULL, damaged INTEGER NOT NULL DEFAULT 0);
CREATE TABLE held(path INTEGER NOT NULL, series INTEGER NOT NULL, first INTEGER NOT NULL, last INTEGER,
                  content INTEGER, size INTEGER NOT NULL, written INTEGER NOT NULL, attributes INTEGER NOT NULL,
                  PRIMARY KEY(path, series, first)) WITHOUT ROWID;
CREATE INDEX held_open ON held(series) WHERE last IS NULL;
CREATE INDEX held_content ON held(content) WHERE content IS NOT NULL;
)";

// What went wrong, in the words of the report, and SQLite's own.
std::wstring Why(SqliteDb& db)
{
    const wchar_t* what;
    // The low byte is SQLite's primary result code; the bits above it carry the extended one. A
    // failed write, 778 (10 + 3 * 256), thus becomes 10, SQLITE_IOERR.
    switch (db.ErrorCode() & 0xFF) {
    case SQLITE_FULL: what = L"ディスクがいっぱいです"; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: what = L"ほかの処理が使用中です"; break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: what = L"書き込めません"; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: what = L"壊れています"; break;
    case SQLITE_IOERR: what = L"読み書きできませんでした"; break;
    default: what = L"使えません"; break;
    }
    return std::wstring(what) + L"（" + Widen(db.Error()) + L"）";
}

// The copies' names as one column of text, a line for each, as a Windows file name cannot contain
// a line break: "docs" and "photos" become "docs\nphotos". Split undoes it.
std::wstring Joined(const std::vector<std::wstring>& names)
{
    std::wstring text;
    for (const std::wstring& name : names) text += (text.empty() ? L"" : L"\n") + name;
    return text;
}

// An empty text gives an empty list, not one empty name, so a backup without copies reads back as
// it was recorded.
std::vector<std::wstring> Split(const std::wstring& text)
{
    std::vector<std::wstring> names;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos) end = text.size();
        names.push_back(text.substr(at, end - at));
        // After the last name this is one past the size, which ends the loop.
        at = end + 1;
    }
    return names;
}

std::wstring LastName(const std::wstring& below)
{
    size_t slash = below.find_last_of(L'\\');
    return slash == std::wstring::npos ? below : below.substr(slash + 1);
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here,
    // before anything was read that the other writer could still change.
    explicit Transaction(SqliteDb& db) : m_db(db), m_begun(db.Exec("BEGIN IMMEDIATE") == SQLITE_OK) {}
    ~Transaction()
    {
        if (m_begun) m_db.Exec("ROLLBACK");
    }
    bool Begun() const { return m_begun; }
    bool Commit()
    {
        // A failed COMMIT leaves m_begun set, so the destructor still rolls back and frees the
        // lock.
        if (!m_begun || m_db.Exec("COMMIT") != SQLITE_OK) return false;
        m_begun = false;
        return true;
    }

private:
    SqliteDb& m_db;
    bool m_begun;
};

// One read of several statements: a single lock and look at the file's header for
// them all, where each statement alone would take its own (a call to the file
// system, costly on a share), and one state of the catalog for them all. Within
// another transaction it is that one.
class ReadTransaction {
public:
    // SQLite does not nest transactions: within another one this BEGIN fails, m_begun stays false,
    // and the destructor leaves the outer transaction open. Contents relies on this when it calls
    // Held.
    explicit ReadTransaction(SqliteDb& db) : m_db(db), m_begun(db.Exec("BEGIN") == SQLITE_OK) {}
    ~ReadTransaction()
    {
        if (m_begun) m_db.Exec("COMMIT");
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    SqliteDb& m_db;
    bool m_begun;
};

// ReadHeld reads these six columns by position, so the order here and the offsets there must
// change together. The names are unqualified: a table joined to held must not have a column called
// content, size, written or attributes.
const char kHeldColumns[] = "content, size, written, attributes, (SELECT sha FROM contents WHERE id = content), "
                            "(SELECT damaged FROM contents WHERE id = content)";

// Every range of one path. Their hashes are read apart, once for each version, in
// the order of the contents' rows: a catalog far larger than SQLite's cache is then
// read a page at a time, not a page for every range.
const char kVersionRows[] = "SELECT series, first, last, content, size, written, attributes FROM held WHERE path = ?";

// The file of a row whose columns from `at` are kHeldColumns.
void ReadHeld(const SqliteStatement& row, int at, CatalogFile& file)
{
    // The content number at `at` itself is passed over. With one column in front, as in Contents,
    // at is 1, the size is column 2 and the hash column 5.
    file.size = row.Int(at + 1);
    file.written = row.Int(at + 2);
    file.attributes = static_cast<DWORD>(row.Int(at + 3));
    file.folder = (file.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::vector<unsigned char> sha = row.Blob(at + 4);
    // A blob of another length than a hash, such as an empty one, leaves the file unhashed and its
    // hash bytes as they were.
    file.hashed = sha.size() == file.hash.size();
    if (file.hashed) std::copy(sha.begin(), sha.end(), file.hash.begin());
    file.damaged = row.Int(at + 5) != 0;
}

}  // namespace

const wchar_t Catalog::kFileName[] = L"BackupCatalog.db";

namespace {

// SQLite makes its journal beside the file by the name it is given: the plain form.
std::wstring PlainFolder(const std::wstring& destination)
{
    // The UNC form is tested first because it also begins with the shorter prefix:
    // \\?\UNC\server\share becomes \\server\share, where the second test would leave
    // UNC\server\share. \\?\D:\backup becomes D:\backup.
    if (destination.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + destination.substr(8);
    if (destination.compare(0, 4, L"\\\\?\\") == 0) return destination.substr(4);
    return destination;
}

// How long a reader waits for a write under way before it gives up, and the restore
// walks the backups instead.
const int kReaderWaitMs = 500;

}  // namespace

// Local time to the second: noon of 1 January 2021 gives BackupCatalog-20210101120000.unusable.
std::wstring Catalog::SetAsideName(__int64 now)
{
    SYSTEMTIME st = {};
    ClockLocalTime(now, st);
    wchar_t name[64];
    swprintf(name, 64, L"BackupCatalog-%04u%02u%02u%02u%02u%02u.unusable", st.wYear, st.wMonth, st.wDay, st.wHour,
             st.wMinute, st.wSecond);
    return name;
}

// Every path's id by its below path, and each id's parent and name; loaded once.
struct Catalog::Paths {
    // Keyed by the exact spelling, so a path in another case is not found here; FindPath is the
    // lookup that folds case.
    std::unordered_map<std::wstring, long long> ids;
    std::unordered_map<long long, std::pair<long long, std::wstring>> names;
    // Climbs from the id to the top, putting each parent's name in front, and stops at an id
    // without an entry, as 0, the parent of top names, is. With 1 = (0, "docs") and 2 = (1,
    // "a.txt"), id 2 gives "a.txt", then "docs\a.txt". An unknown id gives an empty path.
    std::wstring Below(long long id) const
    {
        std::wstring below;
        for (auto at = names.find(id); at != names.end(); at = names.find(at->second.first))
            below = below.empty() ? at->second.second : at->second.second + L"\\" + below;
        return below;
    }
};

// Defined here, where Paths is a complete type, since destroying m_paths deletes one.
Catalog::~Catalog() = default;

// Opens the catalog for writing, making it when there is none. Go by the returned pointer and not
// by why: when an unusable file was set aside and a new catalog made, why still holds the reason
// the first one was refused.
std::unique_ptr<Catalog> Catalog::Open(const std::wstring& destination, std::wstring& why)
{
    const std::wstring folder = PlainFolder(destination);
    const std::wstring path = folder + L"\\" + kFileName;
    std::unique_ptr<Catalog> catalog(new Catalog());
    // The first pass tries the file that is there, the second the new one SQLite creates after the
    // old was moved away.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int opened = catalog->m_db.Open(Utf8(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
        // SQLite reads little or nothing of the file when opening it, so a damaged or foreign file
        // usually shows itself in Prepare, at the first statement.
        if (opened == SQLITE_OK && catalog->Prepare(why)) return catalog;
        // A place that cannot be opened at all would not be helped by renaming the file, so this
        // ends the attempts.
        if (opened == SQLITE_CANTOPEN) {
            why = Why(catalog->m_db);
            return nullptr;
        }
        // Not usable: set aside, with its journal, so that nothing of it is lost.
        catalog->m_db.Close();
        // The connection has to be closed by now: Windows refuses to rename a file that SQLite
        // holds open.
        std::wstring aside = folder + L"\\" + SetAsideName(ClockNow());
        // MoveFileW does not replace an existing file, so an earlier catalog set aside under the
        // same name is kept and Open gives up instead. The journal gets the new name with the same
        // ending, which is where SQLite looks for it; there is often none, so that result is not
        // checked.
        if (!::MoveFileW(path.c_str(), aside.c_str())) {
            why = L"使えないカタログを別の名前にできませんでした";
            return nullptr;
        }
        ::MoveFileW((path + L"-journal").c_str(), (aside + L"-journal").c_str());
    }
    return nullptr;
}

// Opens an existing catalog without creating, renaming or converting anything. Each failure,
// whether no file, a lock held too long or another layout, gives a null pointer without a reason.
std::unique_ptr<Catalog> Catalog::OpenToRead(const std::wstring& destination)
{
    const std::wstring path = PlainFolder(destination) + L"\\" + kFileName;
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    std::unique_ptr<Catalog> catalog(new Catalog());
    if (catalog->m_db.Open(Utf8(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX) != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(catalog->m_db.Handle(), kReaderWaitMs);
    SqliteStatement id(catalog->m_db.Handle(), "PRAGMA application_id");
    SqliteStatement version(catalog->m_db.Handle(), "PRAGMA user_version");
    if (!id.Step() || !version.Step() || id.Int(0) != kApplicationId || version.Int(0) != kLayoutVersion) return nullptr;
    return catalog;
}

// Settings of the connection, and the tables of a new catalog. False when the file
// is no catalog of this version.
bool Catalog::Prepare(std::wstring& why)
{
    // In milliseconds, and set before the first statement that touches the file, so that these
    // reads wait for a writer too.
    sqlite3_busy_timeout(m_db.Handle(), 30000);
    SqliteStatement id(m_db.Handle(), "PRAGMA application_id");
    SqliteStatement version(m_db.Handle(), "PRAGMA user_version");
    SqliteStatement tables(m_db.Handle(), "SELECT count(*) FROM sqlite_master");
    // Each query is stepped here, as the values are used further down and a failed step is how an
    // unreadable file is noticed.
    if (!id.Ready() || !version.Ready() || !tables.Ready() || !id.Step() || !version.Step() || !tables.Step()) {
        why = Why(m_db);
        return false;
    }
    // A rollback journal also works on a network share, where write-ahead logging does not, as it
    // needs memory shared between the processes. FULL flushes to the disk before a commit counts
    // as done. The tables declare no foreign keys; DropWithin removes unused contents itself.
    if (m_db.Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF") != SQLITE_OK) {
        why = Why(m_db);
        return false;
    }
    // SQLite gives a new file application id 0, so no tables and no id means a file just created.
    // One that has tables but not our id goes on to the check below and is refused.
    if (tables.Int(0) == 0 && id.Int(0) == 0) {
        // Tables and marks are written in one transaction: if the process died between them, the
        // next Open would find tables without our id and set the file aside.
        Transaction made(m_db);
        bool done = made.Begun() && m_db.Exec(kSchema) == SQLITE_OK &&
                    m_db.Exec(("PRAGMA application_id=" + std::to_string(kApplicationId) + "; PRAGMA user_version=" +
                               std::to_string(kLayoutVersion))
                                  .c_str()) == SQLITE_OK &&
                    made.Commit();
        if (!done) why = Why(m_db);
        return done;
    }
    if (id.Int(0) != kApplicationId || version.Int(0) != kLayoutVersion) {
        why = L"このバージョンのカタログではありません";
        return false;
    }
    return true;
}

// In the order they were recorded, which need not be the order of their times. Among keeps this
// order.
std::vector<CatalogBackup> Catalog::Backups()
{
    std::vector<CatalogBackup> backups;
    SqliteStatement rows(m_db.Handle(), "SELECT seq, series, folder, time, success, copies FROM backups ORDER BY seq");
    while (rows.Step()) {
        CatalogBackup b;
        b.seq = rows.Int(0);
        b.series = static_cast<CatalogSeries>(rows.Int(1));
        b.folder = rows.Text(2);
        b.time = rows.Int(3);
        b.success = rows.Int(4) != 0;
        b.copies = Split(rows.Text(5));
        backups.push_back(std::move(b));
    }
    return backups;
}

void Catalog::LoadPaths()
{
    // A cache already loaded is not refreshed, so paths added since by another connection are
    // unknown to it. Methods that must see them reset m_paths first.
    if (m_paths) return;
    m_paths.reset(new Paths());
    // The order matters: PathId inserts a parent before its children, so by id each parent is
    // already in names when Below is asked for it.
    SqliteStatement rows(m_db.Handle(), "SELECT id, parent, name FROM paths ORDER BY id");
    while (rows.Step()) {
        long long id = rows.Int(0), parent = rows.Int(1);
        std::wstring name = rows.Text(2);
        m_paths->names[id] = {parent, name};
        m_paths->ids[parent ? m_paths->Below(parent) + L"\\" + name : name] = id;
    }
}

// The id of a below path, made with its folders when make; 0 when there is none.
long long Catalog::PathId(const std::wstring& below, bool make)
{
    // Works on the cache, which costs one read of all paths and then nothing for each lookup; that
    // suits a run asking about many files.
    LoadPaths();
    auto known = m_paths->ids.find(below);
    if (known != m_paths->ids.end()) return known->second;
    if (!make || below.empty()) return 0;
    size_t slash = below.find_last_of(L'\\');
    // Makes the missing folders from the top down: for "docs\2021\a.txt" it first asks for
    // "docs\2021", which asks for "docs", whose parent is 0.
    long long parent = slash == std::wstring::npos ? 0 : PathId(below.substr(0, slash), true);
    if (slash != std::wstring::npos && !parent) return 0;
    std::wstring name = LastName(below);
    SqliteStatement add(m_db.Handle(), "INSERT INTO paths(parent, name) VALUES(?, ?)");
    add.Bind(1, parent);
    add.Bind(2, name);
    if (!add.Run()) return 0;
    long long id = sqlite3_last_insert_rowid(m_db.Handle());
    // The cache now holds an id that a rollback would take out of the file. Whoever passes make
    // must therefore be in a transaction and drop m_paths when it fails, as Record does.
    m_paths->ids[below] = id;
    m_paths->names[id] = {parent, name};
    return id;
}

// Reads only the rows of the path's own names: a reader never loads every path.
long long Catalog::FindPath(const std::wstring& below)
{
    // Each name is looked up under the id found for the one before, starting from 0, the top. An
    // empty path returns 0 as well, the same as one not found, so callers that mean the top must
    // handle it themselves.
    SqliteStatement exact(m_db.Handle(), "SELECT id FROM paths WHERE parent = ? AND name = ?");
    SqliteStatement children(m_db.Handle(), "SELECT id, name FROM paths WHERE parent = ?");
    long long id = 0;
    for (size_t at = 0; at < below.size();) {
        size_t end = below.find(L'\\', at);
        if (end == std::wstring::npos) end = below.size();
        const std::wstring name = below.substr(at, end - at);
        at = end + 1;
        exact.Reset();
        exact.Bind(1, id);
        exact.Bind(2, name);
        if (exact.Step()) {
            id = exact.Int(0);
            continue;
        }
        // Typed by the user, in another case than the disk's.
        const std::wstring folded = FoldedName(name);
        // Reached only when the exact name is missing, so of "A.txt" and "a.txt" in one folder the
        // one spelled as asked wins. The fallback reads the names in this one folder and takes the
        // first that folds alike.
        children.Reset();
        children.Bind(1, id);
        long long found = 0;
        while (!found && children.Step())
            if (FoldedName(children.Text(1)) == folded) found = children.Int(0);
        if (!found) return 0;
        id = found;
    }
    return id;
}

// The row of a hash: its number is its first eight bytes, the next free one on the
// rare clash. 0 when it cannot be written.
long long Catalog::ContentId(const Sha256& hash)
{
    long long id = 0;
    for (int i = 0; i < 8; ++i) id = (id << 8) | hash[i];
    // Clearing the top bit keeps the number positive in SQLite's signed 64 bits, and 0 is kept
    // free to mean no content. A hash beginning 80 00 00 00 00 00 00 05 gets 5; one beginning with
    // eight zero bytes gets 1.
    id &= 0x7FFFFFFFFFFFFFFFLL;
    if (id == 0) id = 1;
    SqliteStatement find(m_db.Handle(), "SELECT sha FROM contents WHERE id = ?");
    SqliteStatement add(m_db.Handle(), "INSERT INTO contents(id, sha) VALUES(?, ?)");
    // Goes up from the hash's own number until it meets the same hash or a free number. With
    // another hash at 5, this one is looked for, and if need be stored, at 6. A row that is found
    // is used as it is, so a damaged mark on it stays.
    for (;; ++id) {
        find.Reset();
        find.Bind(1, id);
        if (!find.Step()) {
            add.Bind(1, id);
            add.Bind(2, hash.data(), static_cast<int>(hash.size()));
            return add.Run() ? id : 0;
        }
        std::vector<unsigned char> sha = find.Blob(0);
        if (std::equal(sha.begin(), sha.end(), hash.begin(), hash.end())) return id;
    }
}

// Records a finished run as the newest backup of its series, all or nothing. files must be
// everything the backup holds, not just what changed, since a path left out is taken as gone, and
// should name each path once. backup.seq is valid only when this returns true.
bool Catalog::Record(CatalogBackup& backup, const std::vector<CatalogFile>& files, std::wstring& why)
{
    m_paths.reset();  // another connection may have added paths since
    Transaction transaction(m_db);
    // The reason is taken before the transaction's destructor rolls back, as that is another call
    // on the connection and may replace the error. The cache goes because PathId may have added
    // ids that the rollback removes.
    auto failed = [&] {
        why = Why(m_db);
        m_paths.reset();
        return false;
    };
    if (!transaction.Begun()) return failed();
    const long long series = static_cast<long long>(backup.series);
    // The folder's earlier record goes once this one is written: until then its
    // hashes serve the files this run left as they were.
    std::vector<long long> earlier;
    {
        // A folder that is brought up to date in place is recorded again under the same name, and
        // its new record replaces the old.
        SqliteStatement same(m_db.Handle(), "SELECT seq FROM backups WHERE series = ? AND folder = ?");
        same.Bind(1, series);
        same.Bind(2, backup.folder);
        while (same.Step()) earlier.push_back(same.Int(0));
    }
    // Read before the new backup is inserted, or it would find that one. Rows that end with this
    // run get this number as their last; 0 means the series has no backup yet.
    long long previous = 0;
    {
        SqliteStatement newest(m_db.Handle(), "SELECT max(seq) FROM backups WHERE series = ?");
        newest.Bind(1, series);
        if (newest.Step() && !newest.IsNull(0)) previous = newest.Int(0);
    }
    // AUTOINCREMENT gives a number above any used before, even one since dropped, so a later
    // backup always sorts after the ranges already stored.
    SqliteStatement add(m_db.Handle(), "INSERT INTO backups(series, folder, time, success, copies) VALUES(?, ?, ?, ?, ?)");
    add.Bind(1, series);
    add.Bind(2, backup.folder);
    add.Bind(3, backup.time);
    add.Bind(4, backup.success ? 1 : 0);
    add.Bind(5, Joined(backup.copies));
    if (!add.Run()) return failed();
    // Taken at once, since the inserts of paths and contents below change the connection's last
    // row id.
    backup.seq = sqlite3_last_insert_rowid(m_db.Handle());

    // The newest backup's rows, each to be kept open, given its hash, or closed.
    struct Open {
        // content is 0 where the table has NULL. seen is set once the run's files include the
        // path; a row still unseen after the loop belongs to a path that is gone.
        long long first, content;
        ULONGLONG size, written;
        DWORD attributes;
        bool seen;
    };
    std::unordered_map<long long, Open> open;
    {
        SqliteStatement rows(m_db.Handle(), "SELECT path, first, content, size, written, attributes FROM held "
                                            "WHERE series = ? AND last IS NULL");
        rows.Bind(1, series);
        while (rows.Step())
            open[rows.Int(0)] = {rows.Int(1), rows.IsNull(2) ? 0 : rows.Int(2), static_cast<ULONGLONG>(rows.Int(3)),
                                 static_cast<ULONGLONG>(rows.Int(4)), static_cast<DWORD>(rows.Int(5)), false};
    }
    SqliteStatement close(m_db.Handle(), "UPDATE held SET last = ? WHERE path = ? AND series = ? AND first = ?");
    SqliteStatement hashOpen(m_db.Handle(), "UPDATE held SET content = ? WHERE path = ? AND series = ? AND first = ?");
    // Finds a hash already recorded for this path at the same size and write time, the newest such
    // row first.
    SqliteStatement known(m_db.Handle(), "SELECT content FROM held WHERE path = ? AND series = ? AND size = ? AND "
                                         "written = ? AND content IS NOT NULL ORDER BY first DESC LIMIT 1");
    SqliteStatement insert(m_db.Handle(), "INSERT INTO held(path, series, first, last, content, size, written, "
                                          "attributes) VALUES(?, ?, ?, NULL, ?, ?, ?, ?)");
    // Ends a row at the backup before this one. If a.txt has been the same since backup 1 and
    // changes in backup 4, with 3 before it, its row becomes 1 to 3 and a new row starts at 4.
    auto closeRow = [&](long long path, const Open& row) {
        close.Bind(1, previous);
        close.Bind(2, path);
        close.Bind(3, series);
        close.Bind(4, row.first);
        return close.Run();
    };
    for (const CatalogFile& file : files) {
        long long path = PathId(file.below, true);
        if (!path) return failed();
        // The directory bit is forced on for folders, since the readers tell a folder by this bit
        // alone.
        DWORD attributes = file.attributes | (file.folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
        long long content = file.hashed && !file.folder ? ContentId(file.hash) : 0;
        if (file.hashed && !file.folder && !content) return failed();
        auto row = open.find(path);
        // A second entry for the same path skips the comparison and goes to the insert, which
        // breaks the primary key if the first entry inserted a row too.
        if (row != open.end() && !row->second.seen) {
            Open& was = row->second;
            was.seen = true;
            // A row tells the copies as the backups hold them: the same bytes touched
            // since are the same version, in a row of their own time.
            if (SameVersion({was.size, was.written, was.content}, {file.size, file.written, content}) &&
                was.size == file.size && was.written == file.written && was.attributes == attributes) {
                // The file is unchanged but its hash is known only now. It is written into the
                // open row, so the earlier backups in that range gain it as well.
                if (content && !was.content) {
                    hashOpen.Bind(1, content);
                    hashOpen.Bind(2, path);
                    hashOpen.Bind(3, series);
                    hashOpen.Bind(4, was.first);
                    if (!hashOpen.Run()) return failed();
                }
                // Nothing is written for an unchanged file: the open row has no last, so it covers
                // the new backup already.
                continue;
            }
            if (!closeRow(path, was)) return failed();
        }
        // A file the run did not hash may still have a known one. If only the attributes of a file
        // changed, its old row was closed just above, and its content number is found there and
        // carried into the new row.
        if (!content && !file.folder) {
            known.Bind(1, path);
            known.Bind(2, series);
            known.Bind(3, static_cast<long long>(file.size));
            known.Bind(4, static_cast<long long>(file.written));
            if (known.Step()) content = known.Int(0);
            // SQLite refuses to bind values to a statement that has been stepped and not reset,
            // and the next file needs this one again.
            known.Reset();
        }
        insert.Bind(1, path);
        insert.Bind(2, series);
        insert.Bind(3, backup.seq);
        // NULL rather than 0, because both the index on content and the searches for a known hash
        // go by IS NOT NULL.
        if (content) insert.Bind(4, content);
        else insert.BindNull(4);
        insert.Bind(5, static_cast<long long>(file.size));
        insert.Bind(6, static_cast<long long>(file.written));
        insert.Bind(7, static_cast<long long>(attributes));
        if (!insert.Run()) return failed();
    }
    for (const auto& row : open)
        if (!row.second.seen && !closeRow(row.first, row.second)) return failed();
    // Done after the new rows are in place. If a folder recorded as 5 is now 6, its changed rows
    // were closed at 5 and go with backup 5, while its unchanged rows are still open and stay for
    // 6.
    for (long long seq : earlier)
        if (!DropWithin(seq)) return failed();
    if (!transaction.Commit()) return failed();
    return true;
}

// Tells whether a hash is recorded for this path at this size and write time, without reading it.
// The path must be spelled as it was recorded, and the cache is kept between calls, so asking
// about many files loads the paths once.
bool Catalog::Known(CatalogSeries series, const std::wstring& below, ULONGLONG size, ULONGLONG written)
{
    long long path = PathId(below, false);
    if (!path) return false;
    SqliteStatement known(m_db.Handle(), "SELECT 1 FROM held WHERE path = ? AND series = ? AND size = ? AND "
                                         "written = ? AND content IS NOT NULL LIMIT 1");
    known.Bind(1, path);
    known.Bind(2, static_cast<long long>(series));
    known.Bind(3, static_cast<long long>(size));
    known.Bind(4, static_cast<long long>(written));
    return known.Step();
}

// As Known, but gives the hash of the newest matching row. The damaged mark is not consulted, and
// hash is left alone when the answer is false.
bool Catalog::HashOf(CatalogSeries series, const std::wstring& below, ULONGLONG size, ULONGLONG written, Sha256& hash)
{
    long long path = PathId(below, false);
    if (!path) return false;
    SqliteStatement known(m_db.Handle(), "SELECT c.sha FROM held h JOIN contents c ON c.id = h.content WHERE "
                                         "h.path = ? AND h.series = ? AND h.size = ? AND h.written = ? "
                                         "ORDER BY h.first DESC LIMIT 1");
    known.Bind(1, path);
    known.Bind(2, static_cast<long long>(series));
    known.Bind(3, static_cast<long long>(size));
    known.Bind(4, static_cast<long long>(written));
    if (!known.Step()) return false;
    std::vector<unsigned char> sha = known.Blob(0);
    if (sha.size() != hash.size()) return false;
    std::copy(sha.begin(), sha.end(), hash.begin());
    return true;
}

// For a drop on its own. Record calls DropWithin directly, as it already has a transaction and a
// second cannot be begun inside it.
bool Catalog::Drop(long long seq, std::wstring& why)
{
    Transaction transaction(m_db);
    if (!transaction.Begun() || !DropWithin(seq) || !transaction.Commit()) {
        why = Why(m_db);
        return false;
    }
    return true;
}

// Drops a backup inside a transaction: the rows of its series that no other backup
// holds go, and the newest backup's rows end at the one before it.
bool Catalog::DropWithin(long long seq)
{
    long long series = -1;
    {
        SqliteStatement of(m_db.Handle(), "SELECT series FROM backups WHERE seq = ?");
        of.Bind(1, seq);
        // A backup that is not recorded counts as dropped; only a query that failed makes this
        // false.
        if (!of.Step()) return of.Result() == SQLITE_DONE;
        series = of.Int(0);
    }
    // max and min over no rows still return one row, holding NULL. That becomes 0, which is free
    // to mean none because backup numbers start at 1.
    auto neighbour = [&](const char* sql) {
        SqliteStatement row(m_db.Handle(), sql);
        row.Bind(1, series);
        row.Bind(2, seq);
        return row.Step() && !row.IsNull(0) ? row.Int(0) : 0LL;
    };
    long long before = neighbour("SELECT max(seq) FROM backups WHERE series = ? AND seq < ?");
    long long after = neighbour("SELECT min(seq) FROM backups WHERE series = ? AND seq > ?");
    // Completes a condition that ends in "series = ". A row beginning after the backup before this
    // one is not held by any earlier backup.
    const std::string range = std::to_string(series) + " AND first > " + std::to_string(before);
    std::vector<std::string> steps;
    // The newest backup goes. With 1, 2 and 3 recorded, dropping 3 deletes the open rows that
    // began at 3 and ends the other open rows at 2. The delete must come first, or the update
    // would give those rows a last below their first. The next Record then finds no open row and
    // starts new ones, taking over the hashes known for them.
    if (!after) {
        steps.push_back("DELETE FROM held WHERE last IS NULL AND series = " + range);
        steps.push_back("UPDATE held SET last = " + std::to_string(before) + " WHERE last IS NULL AND series = " +
                        std::to_string(series));
    } else {
        // A later backup remains, so only rows lying wholly between the neighbours go. With 2, 5
        // and 7 recorded, dropping 5 deletes rows that begin after 2 and end before 7. An open row
        // has NULL as its last, fails the comparison and stays.
        steps.push_back("DELETE FROM held WHERE last < " + std::to_string(after) + " AND series = " + range);
    }
    // Hashes no row refers to any more.
    steps.push_back("DELETE FROM contents WHERE NOT EXISTS (SELECT 1 FROM held WHERE held.content = contents.id)");
    steps.push_back("DELETE FROM backups WHERE seq = " + std::to_string(seq));
    for (const std::string& step : steps)
        if (m_db.Exec(step.c_str()) != SQLITE_OK) return false;
    return true;
}

// Lists what one backup holds directly in a folder, one level deep; an empty below means the top.
// False means that the backup or folder is not recorded, or that reading broke off, in which case
// items may hold a part.
bool Catalog::Contents(long long seq, const std::wstring& below, std::vector<CatalogFile>& items)
{
    ReadTransaction read(m_db);
    items.clear();
    long long parent = 0;
    // FindPath returns 0 for the empty path as for an unknown one, so for the top it is the backup
    // itself that is looked up.
    if (below.empty()) {
        SqliteStatement recorded(m_db.Handle(), "SELECT 1 FROM backups WHERE seq = ?");
        recorded.Bind(1, seq);
        if (!recorded.Step()) return false;
    } else if (!(parent = FindPath(below))) {
        return false;
    }
    // A row belongs to the backup when its range covers the number: 2 to 4 covers 3 but not 5, and
    // an open row covers each number from its first on. The series must match too, since all
    // series draw their numbers from one table.
    SqliteStatement rows(m_db.Handle(),
                         (std::string("SELECT p.name, ") + kHeldColumns +
                          " FROM paths p JOIN held h ON h.path = p.id JOIN backups b ON b.seq = ?1 "
                          "WHERE p.parent = ?2 AND h.series = b.series AND h.first <= ?1 AND "
                          "(h.last IS NULL OR h.last >= ?1) ORDER BY p.name")
                             .c_str());
    rows.Bind(1, seq);
    rows.Bind(2, parent);
    while (rows.Step()) {
        CatalogFile item;
        // The folder keeps the caller's spelling, even where FindPath matched it in another case.
        item.below = below.empty() ? rows.Text(0) : below + L"\\" + rows.Text(0);
        ReadHeld(rows, 1, item);
        items.push_back(std::move(item));
    }
    if (rows.Result() != SQLITE_DONE) return false;
    // A folder the backup holds empty has a row of its own.
    CatalogFile folder;
    // No rows can mean an empty folder, a file, or a folder this backup does not have. Held tells
    // them apart, and only the first is a success.
    return below.empty() || !items.empty() || (Held(seq, below, folder) && folder.folder);
}

// Gives everything a backup holds, folders included, in no set order. The cache is reloaded so
// that paths recorded by another connection since have their names.
bool Catalog::Files(long long seq, std::vector<CatalogFile>& files)
{
    files.clear();
    m_paths.reset();
    LoadPaths();
    SqliteStatement rows(m_db.Handle(), (std::string("SELECT h.path, ") + kHeldColumns +
                                         " FROM held h JOIN backups b ON b.seq = ?1 WHERE h.series = b.series AND "
                                         "h.first <= ?1 AND (h.last IS NULL OR h.last >= ?1)")
                                            .c_str());
    rows.Bind(1, seq);
    while (rows.Step()) {
        CatalogFile file;
        file.below = m_paths->Below(rows.Int(0));
        ReadHeld(rows, 1, file);
        files.push_back(std::move(file));
    }
    return rows.Result() == SQLITE_DONE;
}

// Finds one path in one backup, in any case; file.below comes back as it was asked for. When the
// answer is false, file is unchanged.
bool Catalog::Held(long long seq, const std::wstring& below, CatalogFile& file)
{
    ReadTransaction read(m_db);
    long long path = FindPath(below);
    if (!path) return false;
    SqliteStatement row(m_db.Handle(), (std::string("SELECT ") + kHeldColumns +
                                        " FROM held h JOIN backups b ON b.seq = ?1 WHERE h.path = ?2 AND "
                                        "h.series = b.series AND h.first <= ?1 AND (h.last IS NULL OR h.last >= ?1)")
                                           .c_str());
    row.Bind(1, seq);
    row.Bind(2, path);
    if (!row.Step()) return false;
    file = CatalogFile();
    file.below = below;
    ReadHeld(row, 0, file);
    return true;
}

// An empty list means every backup, not none. Numbers that are not recorded are passed over.
std::vector<CatalogBackup> Catalog::Among(const std::vector<long long>& among)
{
    std::vector<CatalogBackup> backups = Backups();
    if (among.empty()) return backups;
    std::vector<long long> wanted(among);
    std::sort(wanted.begin(), wanted.end());
    backups.erase(std::remove_if(backups.begin(), backups.end(),
                                 [&](const CatalogBackup& b) {
                                     return !std::binary_search(wanted.begin(), wanted.end(), b.seq);
                                 }),
                  backups.end());
    return backups;
}

// rows: kVersionRows, prepared once for all the paths asked about. Each version's
// content row is added to contents (0: none), for ReadHashes.
std::vector<CatalogVersion> Catalog::VersionsOf(SqliteStatement& rows, long long path,
                                                const std::vector<CatalogBackup>& backups,
                                                std::vector<long long>& contents)
{
    // ranges and files run in parallel: the indexes that VersionsHeld returns are used for both,
    // so a row must be added to both or to neither.
    std::vector<HeldRange> ranges;
    std::vector<CatalogFile> files;
    rows.Reset();
    rows.Bind(1, path);
    while (rows.Step()) {
        CatalogFile file;
        file.size = rows.Int(4);
        file.written = rows.Int(5);
        file.attributes = static_cast<DWORD>(rows.Int(6));
        file.folder = (file.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Left out of both lists. A path that was a folder in some backups and a file in others
        // gives just the file's versions.
        if (file.folder) continue;
        ranges.push_back({static_cast<CatalogSeries>(rows.Int(0)), rows.Int(1), rows.IsNull(2) ? 0 : rows.Int(2),
                          {file.size, file.written, rows.IsNull(3) ? 0 : rows.Int(3)}});
        files.push_back(file);
    }
    std::vector<CatalogVersion> versions;
    for (const VersionHeld& v : VersionsHeld(ranges, backups)) {
        CatalogVersion version;
        version.file = files[v.range];
        version.newest = v.newest;
        version.count = v.count;
        // One version can span rows with different write times, when the same bytes were touched
        // between runs. Each distinct pair of size and time is kept once: rows at t1, t2 and again
        // t1 give two stamps.
        for (size_t r : v.ranges) {
            FileStamp stamp{files[r].size, files[r].written};
            if (std::none_of(version.stamps.begin(), version.stamps.end(), [&](const FileStamp& s) {
                    return s.size == stamp.size && s.written == stamp.written;
                }))
                version.stamps.push_back(stamp);
        }
        // One entry for each version, in the same order, so callers can pair contents[i] with
        // their i-th version. Search lets it grow over many paths and depends on this.
        contents.push_back(ranges[v.range].key.content);
        versions.push_back(std::move(version));
    }
    return versions;
}

// Gives each file the hash of its content row, and its mark, reading the rows in order.
void Catalog::ReadHashes(const std::vector<std::pair<long long, CatalogFile*>>& files)
{
    // The pointers lead into the callers' vectors, so these must have reached their final size
    // before the pairs are made. Files with content 0 are dropped here and stay unhashed.
    std::vector<std::pair<long long, CatalogFile*>> wanted;
    for (const auto& f : files)
        if (f.first) wanted.push_back(f);
    std::sort(wanted.begin(), wanted.end(),
              [](const std::pair<long long, CatalogFile*>& a, const std::pair<long long, CatalogFile*>& b) {
                  return a.first < b.first;
              });
    SqliteStatement row(m_db.Handle(), "SELECT sha, damaged FROM contents WHERE id = ?");
    long long read = 0;
    std::vector<unsigned char> sha;
    bool damaged = false;
    for (const auto& f : wanted) {
        // Sorting put equal numbers side by side, so a content shared by several versions is read
        // once. The starting 0 matches none of them, as zeros were left out.
        if (f.first != read) {
            read = f.first;
            row.Reset();
            row.Bind(1, read);
            bool found = row.Step();
            // A missing row clears what the last one left, so that its hash is not given to the
            // wrong file.
            sha = found ? row.Blob(0) : std::vector<unsigned char>();
            damaged = found && row.Int(1) != 0;
        }
        CatalogFile& file = *f.second;
        file.hashed = sha.size() == file.hash.size();
        if (file.hashed) std::copy(sha.begin(), sha.end(), file.hash.begin());
        file.damaged = damaged;
    }
}

// Gives the file's versions across the chosen backups. The result is empty both for an unknown
// path and for one that those backups do not hold.
std::vector<CatalogVersion> Catalog::Versions(const std::wstring& below, const std::vector<long long>& among)
{
    ReadTransaction read(m_db);
    std::vector<CatalogVersion> versions;
    long long path = FindPath(below);
    if (!path) return versions;
    SqliteStatement rows(m_db.Handle(), kVersionRows);
    std::vector<long long> contents;
    versions = VersionsOf(rows, path, Among(among), contents);
    std::vector<std::pair<long long, CatalogFile*>> files;
    for (size_t i = 0; i < versions.size(); ++i) {
        versions[i].file.below = below;
        files.emplace_back(contents[i], &versions[i].file);
    }
    ReadHashes(files);
    return versions;
}

// Reports the versions of files whose own name contains the text, in any case. Nothing is reported
// until all is gathered and sorted. False means that stop was set, perhaps after some were already
// passed to found.
bool Catalog::Search(const std::wstring& text, const std::function<void(const CatalogFound&)>& found,
                     const std::atomic<bool>& stop, const std::vector<long long>& among)
{
    ReadTransaction read(m_db);
    // Every name, without the below paths of all: only those found are joined.
    Paths paths;
    {
        SqliteStatement rows(m_db.Handle(), "SELECT id, parent, name FROM paths");
        while (rows.Step()) paths.names[rows.Int(0)] = {rows.Int(1), rows.Text(2)};
    }
    const std::wstring needle = FoldedName(text);
    std::vector<long long> matched;
    for (const auto& entry : paths.names) {
        if (stop) return false;
        // Tests the last name alone, not the path: a folder called "reports" does not bring in the
        // files below it.
        if (FoldedName(entry.second.second).find(needle) != std::wstring::npos) matched.push_back(entry.first);
    }
    // In the order of the rows, which the catalog keeps by path.
    std::sort(matched.begin(), matched.end());
    std::vector<CatalogBackup> backups = Among(among);
    SqliteStatement rows(m_db.Handle(), kVersionRows);
    std::vector<CatalogFound> all;
    std::vector<long long> contents;
    for (long long path : matched) {
        if (stop) return false;
        std::vector<CatalogVersion> versions = VersionsOf(rows, path, backups, contents);
        // The name of a folder, or of a file that none of the chosen backups holds. No content was
        // added for it, so contents and all stay in step.
        if (versions.empty()) continue;
        std::wstring below = paths.Below(path);
        for (CatalogVersion& version : versions) {
            version.file.below = below;
            all.push_back({below, std::move(version)});
        }
    }
    std::vector<std::pair<long long, CatalogFile*>> files;
    // Taken only now that all is complete, since a growing vector moves its elements and would
    // leave the pointers dangling.
    for (size_t i = 0; i < all.size(); ++i) files.emplace_back(contents[i], &all[i].version.file);
    ReadHashes(files);
    // Newest backups first, then by path.
    std::map<long long, __int64> times;
    for (const CatalogBackup& b : backups) times[b.seq] = b.time;
    // Versions of one path with equal times keep the order VersionsOf gave them.
    std::stable_sort(all.begin(), all.end(), [&](const CatalogFound& a, const CatalogFound& b) {
        __int64 ta = times[a.version.newest], tb = times[b.version.newest];
        if (ta != tb) return ta > tb;
        return a.below < b.below;
    });
    for (const CatalogFound& f : all) {
        if (stop) return false;
        found(f);
    }
    return true;
}

// Passes the dated series' rows to batch, some thousands at a time, with no more of
// them than which backups hold them and their bytes. What the rules tell of ranges
// adds up over batches, and a vector of every row of a large catalog costs more to
// grow than the rows cost to read. False when they could not all be read.
bool Catalog::ForDatedRanges(const std::function<void(const std::vector<HeldRange>&)>& batch)
{
    const size_t kBatch = 8192;
    std::vector<HeldRange> ranges;
    ranges.reserve(kBatch);
    SqliteStatement rows(m_db.Handle(), "SELECT first, ifnull(last, 0), size FROM held WHERE series = ?");
    rows.Bind(1, static_cast<long long>(CatalogSeries::Dated));
    while (rows.Step()) {
        // An open row is passed with 0 as its last, and write time and content are left at 0, so
        // the rules called on these batches cannot go by them.
        ranges.push_back({CatalogSeries::Dated, rows.Int(0), rows.Int(1), {static_cast<ULONGLONG>(rows.Int(2)), 0, 0}});
        if (ranges.size() < kBatch) continue;
        batch(ranges);
        ranges.clear();
    }
    // The remainder, which may be empty, so batch has to cope with no rows.
    batch(ranges);
    return rows.Result() == SQLITE_DONE;
}

// Gives the bytes each dated backup has to itself, by its number. A read that broke off gives an
// empty map rather than sums that are too low.
std::map<long long, ULONGLONG> Catalog::OwnSpace()
{
    ReadTransaction read(m_db);
    std::vector<CatalogBackup> backups = Backups();
    // In step with backups, as each part is added by index.
    std::vector<ULONGLONG> own(backups.size(), 0);
    std::map<long long, ULONGLONG> bySeq;
    if (!ForDatedRanges([&](const std::vector<HeldRange>& ranges) {
            // The leading :: calls the rule for a list of ranges; without it the name would mean
            // this method.
            std::vector<ULONGLONG> part = ::OwnSpace(ranges, backups);
            for (size_t i = 0; i < own.size(); ++i) own[i] += part[i];
        }))
        return bySeq;
    for (size_t i = 0; i < backups.size(); ++i)
        if (backups[i].series == CatalogSeries::Dated) bySeq[backups[i].seq] = own[i];
    return bySeq;
}

// Gives the bytes that deleting the chosen backups together would free. It is also 0 when the rows
// could not all be read, so a caller cannot tell that from nothing to free.
ULONGLONG Catalog::FreedSpace(const std::vector<long long>& chosen)
{
    ReadTransaction read(m_db);
    std::vector<CatalogBackup> backups = Backups();
    ULONGLONG freed = 0;
    bool whole = ForDatedRanges(
        [&](const std::vector<HeldRange>& ranges) { freed += ::FreedSpace(ranges, backups, chosen); });
    return whole ? freed : 0;
}

// The mark is on the content, so it shows in each backup and path whose row refers to it. It goes
// by the whole hash, as the number may have been shifted by a clash. A hash that is not recorded
// changes no row and is no error.
bool Catalog::MarkDamaged(const Sha256& hash)
{
    SqliteStatement mark(m_db.Handle(), "UPDATE contents SET damaged = 1 WHERE sha = ?");
    mark.Bind(1, hash.data(), static_cast<int>(hash.size()));
    return mark.Run();
}

// Leaves out damaged contents just as ContentCopies does, so the two agree on what there is to go
// through. 0 also when the count fails.
size_t Catalog::ContentCount()
{
    SqliteStatement count(m_db.Handle(), "SELECT count(*) FROM contents WHERE damaged = 0");
    return count.Step() ? static_cast<size_t>(count.Int(0)) : 0;
}

// Pages through the undamaged contents by number, with one copy to read for each. Begin with after
// 0 and pass the last content number received: with 5, 9 and 12 stored and count 2, the first call
// gives 5 and 9, and after 9 comes 12. Contents without a backup are skipped, so fewer than count
// need not mean the end.
bool Catalog::ContentCopies(long long after, size_t count, std::vector<CatalogCopy>& copies)
{
    copies.clear();
    m_paths.reset();
    LoadPaths();
    SqliteStatement contents(m_db.Handle(), "SELECT id FROM contents WHERE id > ? AND damaged = 0 ORDER BY id LIMIT ?");
    contents.Bind(1, after);
    contents.Bind(2, static_cast<long long>(count));
    // Of all the copies of a content, picks one in the backup with the latest time, and the higher
    // number where times are equal.
    SqliteStatement copy(m_db.Handle(),
                         (std::string("SELECT b.folder, h.path, ") + kHeldColumns +
                          " FROM held h JOIN backups b ON b.series = h.series AND b.seq >= h.first AND "
                          "(h.last IS NULL OR b.seq <= h.last) WHERE h.content = ? "
                          "ORDER BY b.time DESC, b.seq DESC LIMIT 1")
                             .c_str());
    while (contents.Step()) {
        copy.Reset();
        copy.Bind(1, contents.Int(0));
        if (!copy.Step()) continue;  // held by no backup recorded
        CatalogCopy found;
        found.content = contents.Int(0);
        found.folder = copy.Text(0);
        found.file.below = m_paths->Below(copy.Int(1));
        ReadHeld(copy, 2, found.file);
        copies.push_back(std::move(found));
    }
    return contents.Result() == SQLITE_DONE;
}
