#pragma once
// Getting files back from the backups: which backups a destination holds and when
// they were made, what a backup holds of a listed folder, the versions of one file
// across all of them, a search by name, and the restore itself, which never loses
// what the user has now. Nothing here needs a window: the restore window shows what
// these answer, and runs the long ones on a worker thread.
//
// Paths below a backup are "below" paths: the copy's name of a listed folder, then
// the names under it, joined by '\' ("資料\報告\見積.xlsx"); "" is a backup's top.
#include "catalog/Catalog.h"
#include "files/FileTimes.h"
#include "files/Listing.h"
#include "files/Sha256.h"
#include "log/BackupReport.h"
#include "runs/BackupState.h"
#include <windows.h>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// ---- Backups -------------------------------------------------------------------

enum class BackupKind { Dated, Generation, Manual };
enum class BackupResult { Unknown, Success, Failure, Unfinished, Running };

struct Backup {
    BackupKind kind;
    std::string name;     // Dated: its 14-digit stamp; Generation: BackUpA..BackUpE; Manual: ""
    std::wstring folder;  // the folder that holds the copies of the listed folders, \\?\ form
    __int64 time;         // clock value (seconds since 1970) of its run; 0 when not known
    BackupResult result;  // Unfinished: a <stamp>_未完了 folder; Running: a run writes it now
    // Manual: the copies of the listed folders in the destination, the only part of
    // that folder that is the backup (it holds the other backups too). A dated folder
    // and a generation hold nothing but copies.
    std::vector<std::wstring> copies = {};
    // The catalog's seq of it where the catalog knows it (MarkCatalogued), else 0.
    long long catalogued = 0;
};
// The word the window shows for a result: 成功, 失敗, 未完了, 実行中, or "" when not known.
const char* ResultWord(BackupResult result);
// Whether the backup is whole enough to be offered: neither 未完了 nor 実行中.
inline bool Offered(const Backup& b)
{
    return b.result != BackupResult::Unfinished && b.result != BackupResult::Running;
}

// Where the backups are and what is known of them.
struct BackupPlace {
    std::string destination;          // the destination base
    std::string dataFolder;           // its logs and BackupReport.TXT
    std::vector<std::string> listed;  // the listed folders, in list order
    std::string running;              // the folder a run writes now (as the run names it), "" for none
};

// Every backup at the destination, newest first (those of unknown time last): the
// dated folders below BackUpFDate, the generations that hold copies (timed by the
// log's generation lines, else the report), and the manual backup's copies in the
// destination itself.
std::vector<Backup> FindBackups(const BackupPlace& place);

// What FindBackups reads at a destination, for BackupsOf to decide from.
struct DestinationScan {
    std::vector<std::wstring> dated;                             // plain folders below BackUpFDate
    std::array<std::vector<std::wstring>, 5> generationCopies;   // copies of listed folders in BackUpA..BackUpE
    std::vector<std::wstring> manualCopies;                      // copies of listed folders in the destination
    ULONGLONG manualWritten = 0;                                 // the newest last write of those, 100 ns steps
    std::vector<ReportedRun> runs;                               // the report's, newest first
    std::array<std::string, 5> generationLines;                  // LogFile.TXT's line of each generation, or ""
    std::vector<std::string> untrusted;                          // folders a cut-short run may have half written
};
std::vector<Backup> BackupsOf(const BackupPlace& place, const DestinationScan& scan);

// The folder a run writes now, as place.running wants it: a scheduled run's
// generation or <destination>\BackUpFDate\<stamp> (from its run mark), a manual
// run's destination; "" when none copies.
std::string RunningFolder(BackupRun busy, const std::string& destination);

// ---- The catalog ---------------------------------------------------------------

// The destination's catalog (catalog/Catalog.h) tells what the backups it knows hold
// without walking them. The restore never depends on it: a backup it does not know
// (the manual backup, one made before it, one not catalogued yet) and a catalog that
// cannot be read are walked, as the disk tells.

// The catalog at the destination, opened to read only; null when there is none to read.
std::unique_ptr<Catalog> ReadCatalog(const std::string& destination);
// The series and the folder below the destination by which the catalog knows a
// backup; false for the manual backup, which it does not keep.
bool CatalogName(const Backup& backup, CatalogSeries& series, std::wstring& folder);
// Sets each offered backup's catalogued to its seq in the catalog, 0 for those it
// does not know. A backup the catalog has but the disk lacks is not among them.
void MarkCatalogued(std::vector<Backup>& backups, Catalog& catalog);
// Backups marked so, with where each catalogued one is in the list by its seq, and
// those seqs, for the catalog to look in.
struct MarkedBackups {
    std::vector<Backup> backups;
    std::map<long long, size_t> index;
    std::vector<long long> among;
};
MarkedBackups MarkAll(const std::vector<Backup>& backups, Catalog* catalog);
// The SHA-256 the catalog recorded of the copy at a path in a backup, as it was
// written, when the copy's size and write time are those recorded; false when none is known.
using RecordedHash = std::function<bool(const std::wstring& copy, const FileStamp& stamp, Sha256& hash)>;
// The recorded hashes of the copies in the catalogued backups, read from the
// destination's catalog, which is opened on the thread that first asks.
RecordedHash RecordedHashes(const std::string& destination, const std::vector<Backup>& backups);

// ---- Places --------------------------------------------------------------------

// The listed folders that the copy of below's first name belongs to, in list order
// (more than one when several share the copy's name), each joined with the rest of
// below: the original paths of that item. Empty when no listed folder has that copy.
std::vector<std::string> OriginalPaths(const std::vector<std::string>& listed, const std::wstring& below);
// The below path of an original path typed by the user (a listed folder or a path
// under one, as Windows reads it); false when it lies below no listed folder.
bool BelowOf(const std::vector<std::string>& listed, const std::string& original, std::wstring& below);
// OriginalPaths in the \\?\ form, with every name of below as it is (the code page
// may hold none of them).
std::vector<std::wstring> OriginalPlaces(const std::vector<std::string>& listed, const std::wstring& below);

// ---- Contents and versions -----------------------------------------------------

struct ContentItem {
    Item item;
    bool deleted;  // no listed folder of the copy holds it any more
};
// What the backup holds at below: at the top, the copies of the listed folders (one
// per copy name). False when it cannot be listed. Read from catalog, where given,
// for a backup marked catalogued, else (or when the catalog cannot tell) walked.
bool ListContents(const Backup& backup, const std::vector<std::string>& listed, const std::wstring& below,
                  std::vector<ContentItem>& items, Catalog* catalog = nullptr);

struct Version {
    ULONGLONG size;
    ULONGLONG written;  // last write, 100 ns steps (UTC)
    size_t newest;      // index, in the backups given, of the newest backup that holds it
    unsigned count;     // how many of them hold it
    std::wstring copy;  // the copy in that newest backup
    // What the catalog knows of its content: the SHA-256 of its bytes as written, and
    // whether they were found no longer to have it.
    bool hashed = false;
    Sha256 hash = {};
    bool damaged = false;
    // The size and write time of each of its copies: the same bytes may carry several.
    // Empty for a version told by its size and write time alone.
    std::vector<FileStamp> stamps = {};
};
// One backup's copy of a file, for DistinctVersions.
struct HeldCopy {
    size_t backup;  // index in the backups list, which is newest first
    ULONGLONG size, written;
    std::wstring copy;
};
// Each distinct (size, write time) once, with the newest backup that holds it and how
// many do, the version of the newest backup first (whatever its write time). Links or
// separate copies make no difference.
std::vector<Version> DistinctVersions(const std::vector<HeldCopy>& held);
// Whether a version is the one of that size and write time.
bool HasStamp(const Version& version, const FileStamp& stamp);
// The catalog's versions of a file (each a content, or a size and write time not yet
// hashed; newest: an index in the backups list) with the copies walked in the
// backups it does not know: a walked copy is the catalog's version that has a copy of
// its size and write time, as a run takes it, else the walked copies are told apart
// as DistinctVersions does. By the newest backup that holds each.
std::vector<Version> MergeVersions(std::vector<Version> catalogued, const std::vector<HeldCopy>& walked);
// The versions of the file at below across the offered backups: from catalog, where
// given, for the backups it knows, the others walked.
std::vector<Version> FindVersions(const std::vector<Backup>& backups, const std::wstring& below,
                                  Catalog* catalog = nullptr);

// ---- Search --------------------------------------------------------------------

struct Found {
    std::wstring below;  // the file's below path
    Version version;  // newest: the backup it was found in first; count: 1, the search counts no further
};
// Files whose names contain text (compared as the file system compares names), in
// every offered backup, newest backups first; each distinct version of a below path
// once. found is called on the searching thread as each is found; stop ends the
// search between folders. False when stopped. The backups catalog knows, where
// given, are searched in it at once, the others walked.
bool SearchBackups(const std::vector<Backup>& backups, const std::wstring& text,
                   const std::function<void(const Found&)>& found, const std::atomic<bool>& stop,
                   Catalog* catalog = nullptr);

// ---- Restore -------------------------------------------------------------------

// A file already at the place: nothing, the same size and write time, or another.
enum class Existing { None, Same, Different };
Existing CompareExisting(ULONGLONG size, ULONGLONG written, const WIN32_FILE_ATTRIBUTE_DATA* existing);

enum class Answer { Replace, KeepBoth, Skip };
// The name 両方残す gives: "名前 (YYYY-MM-DD HH-MM).拡張子" from the version's write
// time in local time, then " (2)", " (3)"... while taken answers true.
std::wstring KeepBothName(const std::wstring& name, ULONGLONG written,
                          const std::function<bool(const std::wstring&)>& taken);

// Whether a file deleted from the volume that holds folder goes to its Recycle Bin:
// a fixed drive whose bin answers. Removable and network drives have none.
bool HasRecycleBin(const std::wstring& folder);
// Whether the shell, which takes plain paths only, reaches the file at plain and no
// other: only when Windows reads the path back as written. It drops a name's trailing
// spaces and dots and takes a device's name (aux.txt) for the device, so that the
// shell would act on a neighbour of the file, or on nothing.
bool ShellReaches(const std::wstring& plain);
// What 置き換える does with the file already there: sends it to the Recycle Bin, or
// replaces it for good, where the volume has no bin or the shell cannot reach the
// file by its path.
enum class Replacing { ToBin, NoBin, NotByShell };

struct RestoreCounts {
    unsigned restored = 0, same = 0, skipped = 0, failed = 0;
    ULONGLONG bytes = 0;
};

// What the restore asks and tells while it works; called on the restore's thread.
class RestoreListener {
public:
    // Files done and bytes written so far.
    virtual void Progress(const RestoreCounts& counts) = 0;
    // existing differs from the version at copy: the answer, and whether it is for all
    // the files left. replacing: what 置き換える would do with existing.
    virtual Answer AskExisting(const std::wstring& existing, const std::wstring& copy, Replacing replacing,
                               bool& forAll) = 0;

protected:
    ~RestoreListener() = default;
};

struct RestoreJob {
    std::vector<std::wstring> items;  // copies in a backup (\\?\ form): files, and folders taken whole
    std::wstring place;               // the folder they go into, each under its own name (\\?\ form)
    // The version the user chose of a file among items, by its copy. A file not named
    // here, or inside a folder, is the version the backup held when the restore reached it.
    std::map<std::wstring, FileStamp> chosen = {};
    HWND owner = nullptr;             // the window the shell's own questions belong to
    // The hashes each restored file is compared with, read back before it is put in
    // place; a file with none known is restored unchecked.
    RecordedHash recorded = nullptr;
};

// What a folder is, whatever the path to it: its volume's serial number and its file
// index there, as GetFileInformationByHandle gives them.
struct FolderId {
    DWORD volume;
    ULONGLONG index;
};
// Whether any of the folders of a place (the place and each folder above it) is one
// of the backups' folders. An index of 0 is no identity: some file systems give none.
bool AmongBackups(const std::vector<FolderId>& place, const std::vector<FolderId>& backups);
// Why the job must not be done, or "" when it may: a place that is, by any name
// (another drive letter, a share's name, a link, a short name), the destination or a
// folder in it; a folder of the job that would go into the destination under its own
// name; a place that cannot be written.
std::string RestoreRefusal(const RestoreJob& job, const std::string& destination);
// Restores the items into the place: missing folders made, each file written
// beside its place and put there whole with the copy's bytes, time and marks. Files
// already there are skipped when the same, else done as the listener answers;
// 置き換える sends the earlier file to the Recycle Bin where the volume has one.
// Nothing at the place is ever deleted, and no backup file is ever written. A copy
// that no longer has its version's size and write time when it is about to be read
// (looked at on the copy, held open until it is read) fails, and so does one whose
// bytes, read back as written, are not those recorded of it: nothing is put in its
// place. stop ends it between files. The report gets each failure with its reason.
RestoreCounts RunRestore(const RestoreJob& job, RestoreListener& listener, const std::atomic<bool>& stop,
                         class RunReport& report);
// The restore's line and items at the top of BackupReport.TXT, a run of the kind 復元.
bool ReportRestore(const std::string& dataFolder, const std::wstring& place, const RestoreCounts& counts,
                   const RunReport& report);

// ---- Check ---------------------------------------------------------------------

struct CheckCounts {
    unsigned same = 0;           // read whole, and with the hash recorded when they were written
    unsigned damaged = 0;        // other bytes than that, or a read that failed once opened
    unsigned lost = 0;           // of the damaged, those whose source no longer has their bytes
    unsigned sourceChanged = 0;  // of the same, those whose source has other bytes under the same size and time
    unsigned notCheckable = 0;   // copies the catalog has no hash for yet, that would not open, that another
                                 // program holds; files kept online only
    ULONGLONG bytes = 0;         // read of the copies
};
// A file the check found damaged or could not check, for the window to show.
struct CheckedFile {
    std::wstring below;  // its below path
    std::wstring copy;   // in the backup, \\?\ form
    ULONGLONG size, written;
    bool damaged;
    std::wstring why;  // what was found, or why it could not be checked
};
struct CheckResult {
    CheckCounts counts;
    std::vector<CheckedFile> files;  // in below order
    bool stopped = false;
};
// Reads every copy of the backup and judges it by the SHA-256 the destination's catalog
// recorded when it was written; a copy it has none for yet is not checkable. The source
// (the last listed folder of its copy's name that holds the file, as a run copies it)
// is read too where it still has the copy's size and write time. Nothing in the backup
// is ever written. A damaged copy goes into the report; into FoundCopies.TXT of the
// data folder, for the next scheduled run that holds it to replace, unless its source
// no longer has its bytes: its content is then marked damaged in the catalog. A source
// with other bytes under the copy's size and time is named in the report (the copy is
// good, and no run replaces it from there). Reads on several threads; progress is called
// on any of them, one at a time, at most every 200 ms; stop ends it between files, and
// so does a share or device that goes away, with one line for every file left (stopped).
CheckResult CheckBackup(const Backup& backup, const BackupPlace& place,
                        const std::function<void(const CheckCounts&)>& progress, const std::atomic<bool>& stop,
                        class RunReport& report);
// 一致 N 件、破損 N 件、確認不可 N 件, and 、中止 when it was stopped.
std::string CheckCountsText(const CheckCounts& counts, bool stopped);
// The check's line and items at the top of BackupReport.TXT, a run of the kind 確認:
// 成功 only when it ran to its end and found nothing damaged and no source changed.
bool ReportCheck(const std::string& dataFolder, const Backup& backup, const CheckResult& result,
                 const RunReport& report);
