#include "runs/RunCheck.h"
#include "runs/FoundCopies.h"
#include "catalog/CatalogRules.h"
#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "files/WidePath.h"
#include "files/WorkQueue.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

namespace {

// The index of the walked file at below (a path below the copy's folder), or -1.
int WalkedAt(const std::vector<WalkedFile>& files, const std::wstring& below)
{
    auto at = std::lower_bound(files.begin(), files.end(), below,
                               [](const WalkedFile& f, const std::wstring& b) { return WalkOrderBefore(f.below, b); });
    return at != files.end() && CompareNames(at->below, below) == 0 ? static_cast<int>(at - files.begin()) : -1;
}

// A copy to read, with the hash recorded when it was written.
struct Job {
    std::wstring copy;  // \\?\ form
    FileStamp recorded;
    Sha256 hash;
    std::wstring source;     // where the run found that version still, "" where it did not
    bool onlineOnly = false;  // the walk saw the source or the copy so: reading would fetch it
    // The run's copy of that version, which a damaged copy is replaced in (null: the
    // run holds none of it), and the path below it.
    WalkedCopy* target = nullptr;
    std::wstring rest;
};

// Where the run holds the version of the file at below ("<copy name>\<rest>") that has
// the recorded size and time: the job's source, and its target where the run's copy
// is the one read (its generation, or any dated folder, whose unchanged files it shares).
void FindInRun(RunCopies& run, const std::wstring& below, const std::wstring& runFolder, bool dated, Job& job)
{
    size_t slash = below.find(L'\\');
    if (slash == std::wstring::npos) return;
    std::wstring name = below.substr(0, slash), rest = below.substr(slash + 1);
    for (WalkedCopy& copy : run.copies) {
        if (copy.copy.empty() || CompareNames(copy.copy.substr(copy.copy.find_last_of(L'\\') + 1), name) != 0) continue;
        int at = WalkedAt(copy.files, rest);
        if (at < 0) return;
        const WalkedFile& file = copy.files[at];
        if (file.size != job.recorded.size || file.written != job.recorded.written) return;
        // A file kept online only is never fetched: neither would tell what the copy holds.
        job.onlineOnly = file.onlineOnly;
        job.source = copy.sources[file.source] + L"\\" + rest;
        std::wstring inRun;
        if (FoundInRun(job.copy, runFolder, dated, inRun) && CompareNames(inRun, below) == 0) {
            job.target = &copy;
            job.rest = rest;
        }
        return;
    }
}

class RunChecker {
public:
    RunChecker(Catalog& catalog, const std::wstring& destination, RunReport& report, int threads)
        : m_catalog(catalog), m_report(report), m_queue(threads, [this, destination] {
              auto reader = std::make_shared<CopyChecker>(TimeKeepingAt(destination));
              return WorkQueue<Job>::Work([this, reader](const Job& job) {
                  if (!m_outOfReach) Check(*reader, job);
                  return true;
              });
          })
    {
    }

    void Add(Job job) { m_queue.Add(std::move(job)); }

    // Waits for every job; what a run into another generation replaces goes to the found
    // copies, and what none can replace is marked in the catalog.
    CheckTally Finish(const std::string& dataFolder)
    {
        m_queue.Finish();
        if (!m_elsewhere.empty()) AddFoundCopies(dataFolder, m_elsewhere);
        for (const Sha256& hash : m_lost) m_catalog.MarkDamaged(hash);
        m_tally.outOfReach = m_outOfReach;
        return m_tally;
    }

private:
    void Check(CopyChecker& reader, const Job& job)
    {
        if (job.onlineOnly || IsOnlineOnly(::GetFileAttributesW(job.copy.c_str())))
            return m_report.Notice(job.copy, kOnlineOnlyText);
        CopyReading reading = reader.Read(job.copy, job.recorded, job.hash, job.source);
        switch (reading.state) {
        case ReadState::OutOfReach: {
            // Every other copy there would fail alike: one note for them all.
            DWORD none = 0;
            if (m_outOfReach.compare_exchange_strong(none, reading.error))
                m_report.Notice(job.copy.substr(0, job.copy.find_last_of(L'\\')),
                                WithSystemMessage(kOutOfReachText, reading.error));
            return;
        }
        case ReadState::Unopened:
            return m_report.Notice(job.copy, WithSystemMessage(kCopyUnopenedText, reading.error));
        case ReadState::Replaced:
        case ReadState::NotJudged:
            return;
        case ReadState::Read:
        case ReadState::Unreadable:
            break;
        }
        std::optional<Sha256> copy;
        if (reading.state == ReadState::Read) copy = reading.copy;
        CopyState state = WhichChanged(job.hash, copy, reading.source);
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_tally.read;
        if (state == CopyState::Intact) return;
        if (state == CopyState::SourceChanged) {
            // The copy is the good one: it stays, and the run keeps it as long as the
            // source keeps that size and time.
            ++m_tally.sourceChanged;
            lock.unlock();
            return m_report.Failed(job.source, kSourceChangedText);
        }
        ++m_tally.damaged;
        if (state == CopyState::Damaged) {
            m_lost.push_back(job.hash);
            lock.unlock();
            return m_report.Damaged(job.copy, reading.error, OtherNames(job.copy), kNotReplaceableText);
        }
        if (!job.target) {
            m_elsewhere.push_back(job.copy);
            lock.unlock();
            return m_report.Damaged(job.copy, reading.error, OtherNames(job.copy), kReplacedNextText);
        }
        // The run's copy, unless the run wrote it anew already, or another reading of
        // the same version replaces it.
        bool written = job.target->hashes.count(job.rest) != 0 || !m_replacing.insert(job.target->copy + L"\\" + job.rest).second;
        lock.unlock();
        std::wstring to = written ? job.copy : job.target->copy + L"\\" + job.rest;
        m_report.Damaged(to, reading.error, OtherNames(to));
        if (!written) Replace(job, to);
    }

    // A new file takes the name: the damaged one stays as it is for the other backups
    // that share it.
    void Replace(const Job& job, const std::wstring& to)
    {
        DWORD attributes = ::GetFileAttributesW(to.c_str());
        Sha256 hash;
        if (attributes == INVALID_FILE_ATTRIBUTES || !CopyIntoPlace(job.source, to, true, attributes, nullptr, &hash))
            return m_report.Failed(job.source, ::GetLastError());
        m_report.Copied(job.recorded.size);
        std::lock_guard<std::mutex> lock(m_mutex);
        job.target->hashes[job.rest] = hash;
    }

    Catalog& m_catalog;
    RunReport& m_report;
    std::mutex m_mutex;  // of the tally, the lists and the copies' hashes
    CheckTally m_tally;
    std::atomic<DWORD> m_outOfReach{0};
    std::vector<std::wstring> m_elsewhere;  // damaged copies a run into their generation replaces
    std::vector<Sha256> m_lost;             // contents no source can give back
    std::set<std::wstring> m_replacing;      // the run's copies being made anew
    // Last: its threads start at once and use all of the above.
    WorkQueue<Job> m_queue;
};

}  // namespace

CheckTally CheckRunCopies(RunCopies& run, const std::string& base, const std::string& dataFolder,
                          const std::string& runFolder, bool dated, RunReport& report, int threads,
                          long long& place)
{
    std::wstring destination, folder, why;
    if (!LongPath(Widen(base), destination) || !LongPath(Widen(runFolder), folder)) return {};
    if (destination.back() == L'\\') destination.pop_back();
    if (folder.back() == L'\\') folder.pop_back();
    // Without its catalog nothing is known of the copies: RecordRun says why.
    std::unique_ptr<Catalog> catalog = Catalog::Open(destination, why);
    if (!catalog) return {};
    const CatalogSeries series = dated ? CatalogSeries::Dated : CatalogSeries::Generations;

    // The rolling check's share, from its place, wrapping at the end.
    size_t wanted = CheckShareOf(catalog->ContentCount());
    std::vector<CatalogCopy> rolling, wrapped;
    catalog->ContentCopies(place, wanted, rolling);
    if (rolling.size() < wanted && place) {
        catalog->ContentCopies(0, wanted - rolling.size(), wrapped);
        for (CatalogCopy& copy : wrapped)
            if (copy.content <= place) rolling.push_back(std::move(copy));
    }
    std::vector<ULONGLONG> sizes;
    for (const CatalogCopy& copy : rolling) sizes.push_back(copy.file.size);
    ULONGLONG budget = kCheckRunBytes;
    rolling.resize(ChooseChecked(sizes, budget));

    CheckTally tally;
    std::vector<std::wstring> dealt;
    std::set<std::wstring> read;  // the copies asked for, each once
    {
        RunChecker checker(*catalog, destination, report, threads);
        // First the copies a check on demand found that the run holds: the run's copies
        // of those versions, unless it wrote them anew.
        for (const std::wstring& found : ReadFoundCopies(dataFolder)) {
            std::wstring below;
            if (!FoundInRun(found, folder, dated, below)) continue;
            dealt.push_back(found);
            size_t slash = below.find(L'\\');
            std::wstring name = below.substr(0, slash), rest = below.substr(slash + 1);
            for (WalkedCopy& copy : run.copies) {
                if (copy.copy.empty() || CompareNames(copy.copy.substr(copy.copy.find_last_of(L'\\') + 1), name) != 0)
                    continue;
                int at = WalkedAt(copy.files, rest);
                if (at < 0 || copy.hashes.count(rest)) break;
                Job job;
                job.copy = copy.copy + L"\\" + rest;
                job.recorded = {copy.files[at].size, copy.files[at].written};
                if (!catalog->HashOf(series, below, job.recorded.size, job.recorded.written, job.hash)) break;
                FindInRun(run, below, folder, dated, job);
                read.insert(FoldedName(job.copy));
                checker.Add(std::move(job));
                break;
            }
        }
        for (const CatalogCopy& copy : rolling) {
            if (!copy.file.hashed) continue;
            Job job;
            job.copy = destination + L"\\" + copy.folder + L"\\" + copy.file.below;
            if (!read.insert(FoldedName(job.copy)).second) continue;
            job.recorded = {copy.file.size, copy.file.written};
            job.hash = copy.file.hash;
            FindInRun(run, copy.file.below, folder, dated, job);
            checker.Add(std::move(job));
        }
        tally = checker.Finish(dataFolder);
    }
    // A destination gone away was read no further: the next run reads it all again.
    if (tally.outOfReach) return tally;
    if (!rolling.empty()) place = rolling.back().content;
    // Only what was dealt with: a check on demand may have added others meanwhile.
    if (!dealt.empty()) DropFoundCopies(dataFolder, dealt);
    return tally;
}
