#pragma once
// The catalog's rules, apart from the file they are kept in: when two copies are one
// version, which backups hold a version, what must be catalogued, and which side of
// a copy changed.
#include "catalog/Catalog.h"
#include <optional>
#include <vector>

// What tells a version: its content's row where it was hashed, else (size, write time).
struct VersionKey {
    ULONGLONG size;
    ULONGLONG written;
    long long content;  // 0: not hashed
};
// Copies with hashes are one version when the hashes are equal, whatever their times;
// a copy without one is taken, as a run takes it, to be the version of equal size
// and write time.
bool SameVersion(const VersionKey& a, const VersionKey& b);

// A version of a path held by the backups of a series from first to last (0: to the newest).
struct HeldRange {
    CatalogSeries series;
    long long first, last;
    VersionKey key;
};
struct VersionHeld {
    size_t range;       // the range of the newest backup that holds the version
    long long newest;   // that backup's seq
    unsigned count;     // the backups that hold it
    std::vector<size_t> ranges = {};  // every range of it that a backup falls in, in the order given
};
// Each version once, with the newest backup that holds it and how many do, newest
// first by the backups' times. A range no backup given falls in holds nothing: the
// backups may be some of those recorded. Each range costs a search among the
// backups of its series and a look at those it holds, never a pass over all.
std::vector<VersionHeld> VersionsHeld(const std::vector<HeldRange>& ranges, const std::vector<CatalogBackup>& backups);

// What deleting dated backups frees: the bytes of the dated series' ranges that no
// backup recorded but those deleted falls in. A file the backups share by links is
// one range, so it counts once, and for none of them while another still holds it.
// A range no recorded backup falls in counts for none; the generations and the
// manual backup are never deleted by hand, and count for nothing.
// OwnSpace: for each backup, in the order given, what deleting it alone frees.
std::vector<ULONGLONG> OwnSpace(const std::vector<HeldRange>& ranges, const std::vector<CatalogBackup>& backups);
// What deleting the chosen backups (by seq) together frees: a range that only they
// hold counts, though more than one of them holds it.
ULONGLONG FreedSpace(const std::vector<HeldRange>& ranges, const std::vector<CatalogBackup>& backups,
                     const std::vector<long long>& chosen);

// A backup as found on the disk.
struct PresentBackup {
    CatalogSeries series;
    std::wstring folder;  // below the destination; "" for the manual backup, the destination itself
    __int64 time;         // its run's, 0 when not known
    // The manual backup's copies of the listed folders, by name: the only part of the
    // destination that is that backup.
    std::vector<std::wstring> copies = {};
};
struct CatalogWork {
    std::vector<long long> drop;            // recorded backups whose folder is gone, or holds another run
    std::vector<PresentBackup> catalogue;   // present backups not recorded, oldest first
};
// What makes the catalog tell what the disk holds. A folder recorded with another
// run's time than the disk's (a generation written again while the catalog could not
// be) is dropped and catalogued again.
CatalogWork NeedsCataloguing(const std::vector<CatalogBackup>& recorded, const std::vector<PresentBackup>& present);

// What reading a copy and its source found, against the hash recorded when the copy
// was written.
enum class CopyState {
    Intact,              // the copy has its hash
    SourceChanged,       // the copy has its hash; the source, of the same size and time, has other bytes
    DamagedReplaceable,  // the copy lost its hash; the source still has it
    Damaged,             // the copy lost its hash, and the source cannot give it back
};
// copy: the copy's hash, none when a read of it failed. source: the source's hash,
// when the source still has the copy's size and write time.
CopyState WhichChanged(const Sha256& recorded, const std::optional<Sha256>& copy, const std::optional<Sha256>& source);
