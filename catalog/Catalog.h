#pragma once
// The catalog of a destination's backups, <destination>\BackupCatalog.db: every
// backup, and for every file each holds its size, write time, marks and the SHA-256
// its bytes had when they were written. It is an index and nothing more: the
// backups stay plain files, and a catalog lost or damaged is made again from them.
//
// It grows with the distinct versions, not with backups times files: a file that a
// series of backups (the dated folders, or the generations) holds unchanged is one
// row, held from the first of them to the last. Writes are one transaction each, in
// a rollback journal synced in full, so that a power cut leaves the catalog as it
// was before; a share cannot hold a write-ahead log's shared memory.
#include "catalog/Sqlite.h"
#include "files/FileTimes.h"
#include "files/Sha256.h"
#include <windows.h>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The backups whose files share rows: each series is a line of backups, each run's
// compared with the one before it.
enum class CatalogSeries { Generations = 0, Dated = 1, Manual = 2 };

struct CatalogBackup {
    long long seq = 0;  // the catalog's number of it, growing with each one recorded
    CatalogSeries series = CatalogSeries::Dated;
    std::wstring folder;                // below the destination: "BackUpA", "BackUpFDate\20261218090000"
    __int64 time = 0;                   // its run's clock value (seconds since 1970)
    bool success = false;               // how its run ended
    std::vector<std::wstring> copies;   // the names of the listed folders' copies it holds
};

// A file or folder a backup holds, by its path below the backup's folder.
struct CatalogFile {
    std::wstring below;  // "資料\報告\見積.xlsx"
    bool folder = false;
    ULONGLONG size = 0;
    ULONGLONG written = 0;  // last write, 100 ns steps
    DWORD attributes = 0;
    bool hashed = false;  // false: no hash is known yet
    Sha256 hash = {};
    bool damaged = false;  // its bytes were found no longer to have the hash
};

// One version of a file across the backups: a content, or for a file not hashed yet
// a size and write time.
struct CatalogVersion {
    CatalogFile file;        // of the newest backup that holds it
    long long newest = 0;    // that backup's seq
    unsigned count = 0;      // how many backups hold it
    std::vector<FileStamp> stamps;  // the size and write time of its copies, each once
};

// One copy of a content, for the checks: where the newest backup that holds it holds it.
struct CatalogCopy {
    long long content = 0;  // the content's row, which the rolling check's place is
    std::wstring folder;    // the backup's, below the destination
    CatalogFile file;       // below that folder, with the recorded size, time, marks and hash
};

struct CatalogFound {
    std::wstring below;
    CatalogVersion version;
};

struct HeldRange;  // CatalogRules.h

class Catalog {
public:
    // Opens the destination's catalog (destination: a folder, \\?\ form or plain),
    // made new where there is none. One that cannot be used as this version's catalog
    // (damaged, from a newer version, not a catalog) is set aside under a new name
    // and a new one made. Null, with why, when not even that can be done.
    static std::unique_ptr<Catalog> Open(const std::wstring& destination, std::wstring& why);
    // Opens it to read only: nothing is made, set aside or written, and a write under
    // way makes a read wait briefly, then fail. Null when there is no catalog of this
    // version to read.
    static std::unique_ptr<Catalog> OpenToRead(const std::wstring& destination);
    // The file's name at a destination, and what a set-aside one is named.
    static const wchar_t kFileName[];
    static std::wstring SetAsideName(__int64 now);

    // Every backup recorded, oldest recorded first.
    std::vector<CatalogBackup> Backups();
    // Records a backup and what it holds, in one transaction: a backup of the same
    // series and folder recorded before is dropped. A file the run did not hash takes
    // the hash the catalog has for the same path, size and write time in the series.
    // backup.seq is set. False with why; the catalog is then as it was.
    bool Record(CatalogBackup& backup, const std::vector<CatalogFile>& files, std::wstring& why);
    // Whether the series has a hash for the file at below of that size and write time,
    // which a backup that holds such a file takes without reading it.
    bool Known(CatalogSeries series, const std::wstring& below, ULONGLONG size, ULONGLONG written);
    // The hash of that file, as Known finds it; false when there is none.
    bool HashOf(CatalogSeries series, const std::wstring& below, ULONGLONG size, ULONGLONG written, Sha256& hash);
    // Drops a backup whose folder is gone; what only it held goes too.
    bool Drop(long long seq, std::wstring& why);

    // A below path's names are found as given, else as the file system compares names.
    // What the backup holds directly in the folder below ("" its top), by name. False
    // when the backup is not recorded or holds no folder there.
    bool Contents(long long seq, const std::wstring& below, std::vector<CatalogFile>& items);
    // Every file and folder the backup holds, by its path below the backup's folder.
    bool Files(long long seq, std::vector<CatalogFile>& files);
    // The file or folder the backup holds at below; false when it holds none.
    bool Held(long long seq, const std::wstring& below, CatalogFile& file);
    // among: the backups looked in, by seq; empty: all recorded.
    // The versions of the file at below, newest first (by the backups' times).
    std::vector<CatalogVersion> Versions(const std::wstring& below, const std::vector<long long>& among = {});
    // Every version of every file whose name contains text (compared as the file
    // system compares names), newest backups first; stop ends it. False when stopped.
    bool Search(const std::wstring& text, const std::function<void(const CatalogFound&)>& found,
                const std::atomic<bool>& stop, const std::vector<long long>& among = {});
    // What deleting dated backups frees, read from their rows alone: every dated
    // backup's space of its own (what deleting it alone frees), by seq; and what
    // deleting the chosen ones together frees. See OwnSpace in CatalogRules.h. None,
    // and 0, when the catalog could not be read.
    std::map<long long, ULONGLONG> OwnSpace();
    ULONGLONG FreedSpace(const std::vector<long long>& chosen);
    // Marks every copy of the content damaged: its bytes no longer have its hash.
    bool MarkDamaged(const Sha256& hash);
    // How many distinct contents the backups hold.
    size_t ContentCount();
    // Up to count contents after the row after (0: from the first), in the order of
    // their rows, each with one copy: the newest backup's that holds it. A content
    // already marked damaged is passed over: reading it again tells nothing new.
    bool ContentCopies(long long after, size_t count, std::vector<CatalogCopy>& copies);

    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;
    ~Catalog();

private:
    Catalog() = default;
    bool Prepare(std::wstring& why);
    bool DropWithin(long long seq);
    long long PathId(const std::wstring& below, bool make);
    long long FindPath(const std::wstring& below);
    long long ContentId(const Sha256& hash);
    std::vector<CatalogBackup> Among(const std::vector<long long>& among);
    std::vector<CatalogVersion> VersionsOf(SqliteStatement& rows, long long path,
                                           const std::vector<CatalogBackup>& backups, std::vector<long long>& contents);
    bool ForDatedRanges(const std::function<void(const std::vector<HeldRange>&)>& batch);
    void ReadHashes(const std::vector<std::pair<long long, CatalogFile*>>& files);
    void LoadPaths();

    SqliteDb m_db;
    struct Paths;
    std::unique_ptr<Paths> m_paths;
};
