#include "catalog/Cataloguer.h"
#include "files/Listing.h"
#include "files/Sha256.h"
#include <map>
#include <utility>

namespace {

// What each file read so far hashed to, by its volume and file index: the links of
// one file in several backups are read once.
using HashesById = std::map<std::pair<DWORD, ULONGLONG>, Sha256>;

bool FileId(const std::wstring& path, std::pair<DWORD, ULONGLONG>& id)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    id = {info.dwVolumeSerialNumber, (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return known && id.second != 0;
}

// The files and folders of one backup, read from the disk. A file that cannot be
// read is recorded without a hash. False when stopped.
bool ReadBackup(Catalog& catalog, const PresentBackup& backup, const std::wstring& destination, HashesById& hashes,
                std::vector<CatalogFile>& files, const std::function<void(unsigned)>& progress,
                const std::atomic<bool>& stop)
{
    const std::wstring top = backup.folder.empty() ? destination : destination + L"\\" + backup.folder;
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
            if (!catalog.Known(backup.series, path, item.size, item.written)) {
                std::wstring full = top + L"\\" + path;
                std::pair<DWORD, ULONGLONG> id;
                bool identified = FileId(full, id);
                auto done = identified ? hashes.find(id) : hashes.end();
                if (done != hashes.end()) {
                    file.hash = done->second;
                    file.hashed = true;
                } else if (HashFile(full, file.hash, &stop)) {
                    file.hashed = true;
                    if (identified) hashes[id] = file.hash;
                }
            }
            files.push_back(file);
            progress(static_cast<unsigned>(files.size()));
        }
    }
    return true;
}

bool CatalogueOne(Catalog& catalog, const std::wstring& destination, const PresentBackup& present, bool success,
                  HashesById& hashes, const std::function<void(unsigned)>& progress, const std::atomic<bool>& stop,
                  std::wstring& why)
{
    std::vector<CatalogFile> files;
    if (!ReadBackup(catalog, present, destination, hashes, files, progress, stop)) return false;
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
    HashesById hashes;
    return CatalogueOne(catalog, destination, backup, success, hashes, progress, stop, why);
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
    HashesById hashes;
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
        if (!CatalogueOne(*catalog, destination, present, false, hashes, tell, stop, why)) return false;
    }
    return true;
}
