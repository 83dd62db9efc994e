#include "runs/RunCatalog.h"
#include "runs/Generations.h"
#include "runs/RunMark.h"
#include "runs/Schedule.h"
#include "files/WidePath.h"
#include "log/BackupLog.h"
#include "log/RunReport.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"
#include <set>

namespace {

const wchar_t kNotWritten[] = L"カタログ（BackupCatalog.db）に書き込めませんでした。";

// What the run's copies hold, below the backup's folder: the walks' files with the
// hashes of those written, and the folders above them.
std::vector<CatalogFile> HeldFiles(const RunCopies& copies)
{
    std::vector<CatalogFile> files;
    std::set<std::wstring> folders;
    auto addFolders = [&](const std::wstring& below) {
        for (size_t slash = below.find(L'\\'); slash != std::wstring::npos; slash = below.find(L'\\', slash + 1)) {
            std::wstring folder = below.substr(0, slash);
            if (!folders.insert(folder).second) continue;
            CatalogFile entry;
            entry.below = folder;
            entry.folder = true;
            files.push_back(entry);
        }
    };
    for (const WalkedCopy& copy : copies.copies) {
        if (copy.copy.empty()) continue;
        std::wstring name = copy.copy.substr(copy.copy.find_last_of(L'\\') + 1);
        addFolders(name + L"\\");
        for (const WalkedFile& walked : copy.files) {
            CatalogFile file;
            file.below = name + L"\\" + walked.below;
            addFolders(file.below);
            file.size = walked.size;
            file.written = walked.written;
            file.attributes = walked.attributes;
            auto hash = copy.hashes.find(walked.below);
            file.hashed = hash != copy.hashes.end();
            if (file.hashed) file.hash = hash->second;
            files.push_back(file);
        }
    }
    return files;
}

}  // namespace

std::vector<PresentBackup> PresentBackups(const std::string& base)
{
    std::vector<PresentBackup> present;
    for (int g = 0; g < kGenerationCount; ++g) {
        std::string folder = base + "\\" + GenerationName(g);
        if (IsFolderPath(Widen(folder)) && !IsUntrusted(folder))
            present.push_back({CatalogSeries::Generations, Widen(GenerationName(g)), 0});
    }
    std::vector<std::string> dated = EarlierDatedFolders(base + "\\BackUpFDate", "99999999999999");
    for (auto folder = dated.rbegin(); folder != dated.rend(); ++folder) {
        if (IsUntrusted(*folder)) continue;
        std::wstring stamp = Widen(mbcs::FolderName(*folder));
        present.push_back({CatalogSeries::Dated, L"BackUpFDate\\" + stamp, StampTime(stamp)});
    }
    return present;
}

void RecordRun(const std::string& base, const std::string& folder, bool dated, __int64 start, bool whole,
               bool success, const RunCopies& copies, RunReport& report)
{
    std::wstring why;
    std::wstring wideBase = Widen(base);
    std::unique_ptr<Catalog> catalog = Catalog::Open(wideBase, why);
    bool written = catalog != nullptr;
    std::wstring name = Widen(mbcs::FolderName(folder));
    CatalogBackup backup;
    backup.series = dated ? CatalogSeries::Dated : CatalogSeries::Generations;
    backup.folder = dated ? L"BackUpFDate\\" + name : name;
    // A dated backup is timed by its folder's name, as it is found on the disk.
    backup.time = dated ? StampTime(name) : start;
    backup.success = success;
    if (written && whole) {
        for (const WalkedCopy& copy : copies.copies)
            if (!copy.copy.empty()) backup.copies.push_back(copy.copy.substr(copy.copy.find_last_of(L'\\') + 1));
        written = catalog->Record(backup, HeldFiles(copies), why);
    } else if (written) {
        for (const CatalogBackup& recorded : catalog->Backups())
            if (recorded.series == backup.series && FoldedName(recorded.folder) == FoldedName(backup.folder))
                written = written && catalog->Drop(recorded.seq, why);
    }
    if (!written) report.Notice(wideBase + L"\\" + Catalog::kFileName, kNotWritten + why);
}
