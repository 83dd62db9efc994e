#pragma once
// The catalog brought up to what the disk holds: backups deleted by hand dropped, and
// backups it does not know (made before it, or while it could not be written, or on
// another computer) walked and recorded, each file hashed unless the catalog already
// has the hash of its path, size and write time, and each file shared by links
// hashed once.
#include "catalog/CatalogRules.h"
#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct CataloguingProgress {
    std::wstring folder;  // the backup being catalogued, below the destination
    unsigned files = 0;   // of it, read so far
    size_t left = 0;      // backups still to catalogue, this one among them
};

// Records one backup as the disk holds it, its run's outcome success, each file hashed
// unless the catalog has its hash. False when stopped, or with why.
bool CatalogueBackup(Catalog& catalog, const std::wstring& destination, const PresentBackup& backup, bool success,
                     const std::function<void(unsigned)>& progress, const std::atomic<bool>& stop, std::wstring& why);

// destination: the folder that holds the backups and the catalog (\\?\ form).
// present: the backups on the disk. progress is called on this thread; stop ends it
// between files, what was catalogued staying. False when stopped, or with why when
// the catalog could not be opened or written.
bool CatalogueDestination(const std::wstring& destination, const std::vector<PresentBackup>& present,
                          const std::function<void(const CataloguingProgress&)>& progress,
                          const std::atomic<bool>& stop, std::wstring& why);
