#include "catalog/Cataloguer.h"
#include "files/Listing.h"
#include "files/Sha256.h"
#include "files/WorkQueue.h"
#include "platform/Seams.h"
#include <winternl.h>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// What each file read so far hashed to, by its file index: the links of one file in
// several backups are read once. The walk follows no link or mount point, so every
// file it meets is on the destination's volume.
using HashesById = std::map<ULONGLONG, Sha256>;

// The size and write time of each file with a hash in the backup catalogued last, by
// its path: the next backup of its series holds mostly the same files, known without
// a look in the catalog for each.
struct Before {
    CatalogSeries series = CatalogSeries::Manual;
    std::unordered_map<std::wstring, std::pair<ULONGLONG, ULONGLONG>> hashed;
    bool Known(CatalogSeries of, const std::wstring& below, ULONGLONG size, ULONGLONG written) const
    {
        auto file = of == series ? hashed.find(below) : hashed.end();
        return file != hashed.end() && file->second == std::make_pair(size, written);
    }
};

// Files are read on several threads: a small file costs mostly its opening and
// closing, which the other threads' reading overlaps. As many as the copy engine's
// threads.
const int kReaders = 4;

// What each file read so far hashed to, shared by the readers.
class LinkedHashes {
public:
    // The hash of a file, read once for all its links: the file is opened once, for
    // its index and, when that is new, its bytes.
    bool Hash(const std::wstring& path, Sha256& hash, const std::atomic<bool>& stop)
    {
        HANDLE file = OpenToRead(path.c_str(), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
        if (file == INVALID_HANDLE_VALUE) return false;
        // The index alone: GetFileInformationByHandle would ask the volume for its serial
        // number too, which under Wine costs a millisecond a file.
        FILE_INTERNAL_INFORMATION info;
        IO_STATUS_BLOCK status;
        ULONGLONG id = 0;
        if (NtQueryInformationFile(file, &status, &info, sizeof(info), FileInternalInformation) >= 0)
            id = static_cast<ULONGLONG>(info.IndexNumber.QuadPart);
        bool identified = id != 0;
        bool hashed = identified && Find(id, hash);
        if (!hashed) hashed = HashOpenFile(file, hash, &stop);
        ::CloseHandle(file);
        if (hashed && identified) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hashes[id] = hash;
        }
        return hashed;
    }

private:
    bool Find(ULONGLONG id, Sha256& hash)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto done = m_hashes.find(id);
        if (done == m_hashes.end()) return false;
        hash = done->second;
        return true;
    }

    std::mutex m_mutex;
    HashesById m_hashes;
};

// The files and folders of one backup, read from the disk. A file that cannot be
// read is recorded without a hash. seen gets the files with a hash. False when stopped.
bool ReadBackup(Catalog& catalog, const PresentBackup& backup, const std::wstring& destination, LinkedHashes& hashes,
                const Before& before, Before& seen, std::vector<CatalogFile>& files,
                const std::function<void(unsigned)>& progress, const std::atomic<bool>& stop)
{
    seen.series = backup.series;
    seen.hashed.clear();
    const std::wstring top = backup.folder.empty() ? destination : destination + L"\\" + backup.folder;
    // The files to read, by their place in files, and what they hashed to.
    struct Read {
        size_t file;
        std::wstring path;
    };
    std::mutex mutex;
    std::vector<std::pair<size_t, Sha256>> read;
    WorkQueue<Read> readers(kReaders, [&](const Read& job) {
        Sha256 hash;
        if (stop || !hashes.Hash(job.path, hash, stop)) return false;
        std::lock_guard<std::mutex> lock(mutex);
        read.push_back({job.file, hash});
        return true;
    });
    std::vector<std::wstring> pending = {L""};
    std::vector<Item> items;
    if (backup.series == CatalogSeries::Manual) {
        // Only the copies of the listed folders: the destination holds other backups too.
        pending.clear();
        for (auto copy = backup.copies.rbegin(); copy != backup.copies.rend(); ++copy) {
            CatalogFile folder;
            folder.below = *copy;
            folder.folder = true;
            folder.attributes = ::GetFileAttributesW((top + L"\\" + *copy).c_str());
            if (folder.attributes == INVALID_FILE_ATTRIBUTES || !(folder.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            files.push_back(folder);
            pending.push_back(*copy);
        }
    }
    while (!pending.empty()) {
        std::wstring below = std::move(pending.back());
        pending.pop_back();
        ListFolder(below.empty() ? top : top + L"\\" + below, items);
        for (const Item& item : items) {
            if (stop) return false;
            std::wstring path = below.empty() ? item.name : below + L"\\" + item.name;
            CatalogFile file;
            file.below = path;
            file.attributes = item.attributes;
            if (IsPlainFolder(item)) {
                file.folder = true;
                pending.push_back(path);
                files.push_back(file);
                continue;
            }
            if (!IsPlainFile(item)) continue;
            file.size = item.size;
            file.written = item.written;
            if (before.Known(backup.series, path, item.size, item.written) ||
                catalog.Known(backup.series, path, item.size, item.written))
                seen.hashed[path] = {item.size, item.written};
            else
                readers.Add({files.size(), top + L"\\" + path});
            files.push_back(file);
            progress(static_cast<unsigned>(files.size()));
        }
    }
    readers.Finish();
    if (stop) return false;
    for (const auto& done : read) {
        CatalogFile& file = files[done.first];
        file.hash = done.second;
        file.hashed = true;
        seen.hashed[file.below] = {file.size, file.written};
    }
    return true;
}

bool CatalogueOne(Catalog& catalog, const std::wstring& destination, const PresentBackup& present, bool success,
                  LinkedHashes& hashes, const Before& before, Before& seen,
                  const std::function<void(unsigned)>& progress, const std::atomic<bool>& stop, std::wstring& why)
{
    std::vector<CatalogFile> files;
    if (!ReadBackup(catalog, present, destination, hashes, before, seen, files, progress, stop)) return false;
    CatalogBackup backup;
    backup.series = present.series;
    backup.folder = present.folder;
    backup.time = present.time;
    backup.success = success;
    for (const CatalogFile& file : files)
        if (file.folder && file.below.find(L'\\') == std::wstring::npos) backup.copies.push_back(file.below);
    return catalog.Record(backup, files, why);
}

}  // namespace

bool CatalogueBackup(Catalog& catalog, const std::wstring& destination, const PresentBackup& backup, bool success,
                     const std::function<void(unsigned)>& progress, const std::atomic<bool>& stop, std::wstring& why)
{
    LinkedHashes hashes;
    Before before, seen;
    return CatalogueOne(catalog, destination, backup, success, hashes, before, seen, progress, stop, why);
}

bool CatalogueDestination(const std::wstring& destination, const std::vector<PresentBackup>& present,
                          const std::function<void(const CataloguingProgress&)>& progress,
                          const std::atomic<bool>& stop, std::wstring& why)
{
    std::unique_ptr<Catalog> catalog = Catalog::Open(destination, why);
    if (!catalog) return false;
    CatalogWork work = NeedsCataloguing(catalog->Backups(), present);
    for (long long seq : work.drop)
        if (!catalog->Drop(seq, why)) return false;
    LinkedHashes hashes;
    Before before, seen;
    for (size_t n = 0; n < work.catalogue.size(); ++n) {
        const PresentBackup& present = work.catalogue[n];
        CataloguingProgress told{present.folder, 0, work.catalogue.size() - n};
        progress(told);
        auto tell = [&](unsigned read) {
            told.files = read;
            if (read % 256 == 0) progress(told);
        };
        // Only a run's own end says it succeeded: a backup found on the disk is not
        // taken for a good one.
        if (!CatalogueOne(*catalog, destination, present, false, hashes, before, seen, tell, stop, why)) return false;
        std::swap(before, seen);
    }
    return true;
}
