/*
 * Keeps a destination's catalog in step with the backups on its disk. PresentBackups lists what
 * the disk holds; RecordRun stores what a scheduled run learned from its walks, RecordManualRun
 * has the manual copies catalogued, and CatalogKeeper hands the present backups to a background
 * thread. The two record functions open the catalog themselves and turn a failure into a notice in
 * the report. Restart leaves out the folder being written, which RecordRun describes once the run
 * is over.
 */
#include "runs/RunCatalog.h"
#include "catalog/Cataloguer.h"
#include "runs/Generations.h"
#include "runs/RunMark.h"
#include "runs/Schedule.h"
#include "runs/Scheduler.h"
#include "platform/Seams.h"
#include "files/WidePath.h"
#include "log/BackupLog.h"
#include "log/RunReport.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"
#include <algorithm>
#include <set>

namespace {

// The reason from the catalog call is appended to this text.
const wchar_t kNotWritten[] = L"カタログ（BackupCatalog.db）に書き込めませんでした。";

// What the run's copies hold, below the backup's folder: the walks' files with the
// hashes of those written, and the folders above them.
std::vector<CatalogFile> HeldFiles(const RunCopies& copies)
{
    std::vector<CatalogFile> files;
    // Files share their parents, so this set lets each folder into the list once.
    std::set<std::wstring> folders;
    auto addFolders = [&](const std::wstring& below) {
        // Each backslash ends one folder: Docs\a\b.txt adds Docs, then Docs\a, parents before
        // children. The last part has no backslash after it and is not taken for a folder.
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
        // Without a backslash find_last_of gives npos, and npos + 1 is 0, so the whole text is the
        // name.
        std::wstring name = copy.copy.substr(copy.copy.find_last_of(L'\\') + 1);
        // The trailing backslash gets the copy's own folder listed even when the walk found no
        // files in it.
        addFolders(name + L"\\");
        for (const WalkedFile& walked : copy.files) {
            CatalogFile file;
            file.below = name + L"\\" + walked.below;
            addFolders(file.below);
            file.size = walked.size;
            file.written = walked.written;
            file.attributes = walked.attributes;
            auto hash = copy.hashes.find(walked.below);
            // A file the run did not write has no entry in hashes; it is listed all the same, with
            // hashed false and no hash set.
            file.hashed = hash != copy.hashes.end();
            if (file.hashed) file.hash = hash->second;
            files.push_back(file);
        }
    }
    return files;
}

}  // namespace

std::vector<PresentBackup> PresentBackups(const std::string& base, const std::vector<std::string>& listed)
{
    std::vector<PresentBackup> present;
    for (int g = 0; g < kGenerationCount; ++g) {
        std::string folder = base + "\\" + GenerationName(g);
        if (IsFolderPath(Widen(folder)) && !IsUntrusted(folder))
            present.push_back({CatalogSeries::Generations, Widen(GenerationName(g)), 0});
    }
    // Fourteen nines sort after any real stamp, so no dated folder is left out as too late.
    std::vector<std::string> dated = EarlierDatedFolders(base + "\\BackUpFDate", "99999999999999");
    for (auto folder = dated.rbegin(); folder != dated.rend(); ++folder) {
        if (IsUntrusted(*folder)) continue;
        std::wstring stamp = Widen(mbcs::FolderName(*folder));
        present.push_back({CatalogSeries::Dated, L"BackUpFDate\\" + stamp, StampTime(stamp)});
    }
    PresentBackup manual{CatalogSeries::Manual, L"", 0};
    for (const std::wstring& copy : ManualCopies(base, listed))
        if (IsFolderPath(copy)) manual.copies.push_back(copy.substr(copy.find_last_of(L'\\') + 1));
    // Goes in last, and only if a copy exists: RecordManualRun looks for it at the back of the
    // list.
    if (!manual.copies.empty()) present.push_back(manual);
    return present;
}

void RecordRun(const std::string& base, const std::string& folder, bool dated, __int64 start, bool whole,
               bool success, const RunCopies& copies, RunReport& report)
{
    std::wstring why;
    std::wstring wideBase = Widen(base);
    std::unique_ptr<Catalog> catalog = Catalog::Open(wideBase, why);
    // Stays true only while every step succeeds; why then carries the reason to the notice at the
    // end.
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
        // The series must match as well as the folded folder name. If nothing matches there is
        // nothing to drop and no notice; after one failed Drop the && skips the others.
        for (const CatalogBackup& recorded : catalog->Backups())
            if (recorded.series == backup.series && FoldedName(recorded.folder) == FoldedName(backup.folder))
                written = written && catalog->Drop(recorded.seq, why);
    }
    if (!written) report.Notice(wideBase + L"\\" + Catalog::kFileName, kNotWritten + why);
}

void RecordManualRun(const std::string& destination, const std::vector<std::string>& listed, bool success,
                     RunReport& report)
{
    std::wstring why, top;
    std::unique_ptr<Catalog> catalog = Catalog::Open(Widen(destination), why);
    // The path is not worked out when the catalog did not open.
    bool written = catalog && LongPath(Widen(destination), top);
    if (written) {
        std::vector<PresentBackup> present = PresentBackups(destination, listed);
        // PresentBackups gives the manual entry time 0, so a new one is made with the present time
        // and takes over only the copies.
        PresentBackup manual{CatalogSeries::Manual, L"", ClockNow()};
        if (!present.empty() && present.back().series == CatalogSeries::Manual) manual.copies = present.back().copies;
        // The call wants a stop flag and a progress callback; this record is never stopped and
        // shows no progress.
        std::atomic<bool> never{false};
        written = CatalogueBackup(*catalog, top, manual, success, [](unsigned) {}, never, why);
    }
    if (!written) report.Notice(Widen(destination) + L"\\" + Catalog::kFileName, kNotWritten + why);
}

void CatalogKeeper::Restart(const std::string& base, const std::vector<std::string>& listed, const std::wstring& writing)
{
    // Has to come first: assigning to a std::thread that is still joinable ends the program, and
    // clearing m_stop under the old thread would take back its order to stop.
    Stop();
    std::vector<PresentBackup> present = PresentBackups(base, listed);
    present.erase(std::remove_if(present.begin(), present.end(),
                                 [&](const PresentBackup& p) { return FoldedName(p.folder) == FoldedName(writing); }),
                  present.end());
    std::wstring destination;
    // Returning here leaves no thread at work, which Stop and a later Restart both accept.
    if (!LongPath(Widen(base), destination)) return;
    // Stop left the flag true, so it is cleared before the new thread can look at it.
    m_stop = false;
    // destination and present are captured by value because the thread outlives this call. m_stop
    // is reached through this, so the keeper must outlive the thread; its destructor sees to that
    // by calling Stop.
    m_thread = std::thread([this, destination, present] {
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
        ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
        std::wstring why;
        // What could not be done now is done at the next run's start; a run's own
        // record says when the catalog cannot be written.
        CatalogueDestination(destination, present, [](const CataloguingProgress&) {}, m_stop, why);
    });
}

void CatalogKeeper::Stop()
{
    m_stop = true;
    // Blocks until the thread has ended. Once joined it is no longer joinable, so a second Stop,
    // or one before any Restart, passes straight through.
    if (m_thread.joinable()) m_thread.join();
}
