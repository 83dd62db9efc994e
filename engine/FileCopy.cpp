#include "engine/FileCopy.h"
#include "files/FileOps.h"
#include "log/RunReport.h"
#include "platform/Seams.h"

namespace {

// The tries of a held file after the walk, each this long after the one before.
const int kHeldRetries = 2;
const DWORD kHeldRetryWaitMs = 5000;

const wchar_t kEarlierCopyKept[] = L"（前回のコピーを残しました）";
// A run that trusts nothing of its copy (one a cut-short run wrote into) could not
// replace it: the copy may be one that run left half written.
const wchar_t kUntrustedCopyKept[] = L"（中断された実行が書いたコピーのままです。内容が欠けている恐れがあります）";

}  // namespace

bool FileCopier::Do(const FileJob& job)
{
    Linked linked = Linked::No;
    if (job.action == FileJob::Action::Share) {
        linked = Link(job);
        if (linked == Linked::Yes) {
            m_report.Kept();
            return true;
        }
    }
    return Copy(job, linked, false);
}

bool FileCopier::RetryHeld()
{
    bool done = true;
    for (int round = 1; round <= kHeldRetries && !m_held.empty(); ++round) {
        ClockSleep(kHeldRetryWaitMs);
        std::vector<Held> held;
        held.swap(m_held);
        for (const Held& file : held) done = Copy(file.job, file.linked, round == kHeldRetries) && done;
    }
    return done;
}

bool FileCopier::Copy(const FileJob& job, Linked linked, bool last)
{
    // Out of space, the file is left, and a changed file does not keep its stale earlier copy.
    if (m_report.DiskFull()) {
        m_report.LeftForSpace();
        return false;
    }
    bool replace = job.action == FileJob::Action::Replace;
    Sha256 hash;
    Sha256* hashed = m_hashing ? &hash : nullptr;
    // What replaces an earlier copy goes through a temporary name: the earlier copy stays until it is whole.
    if (!replace && job.madeFolder ? CopyNew(job.from, job.to, nullptr, hashed)
                                   : CopyIntoPlace(job.from, job.to, replace, job.attributes, nullptr, hashed)) {
        // A destination that refuses the run's first link as access denied, yet takes a
        // copy of the same file, has no links (a share that refuses them so).
        if (linked == Linked::DeniedAtFirst) m_report.LinksRefused();
        m_report.Copied(job.size);
        if (hashed) {
            std::lock_guard<std::mutex> lock(m_hashesLock);
            m_hashes.emplace_back(job.to, hash);
        }
        return true;
    }
    DWORD error = ::GetLastError();
    if (!last && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)) {
        std::lock_guard<std::mutex> lock(m_heldLock);
        m_held.push_back({job, linked});
        return true;
    }
    // A file that cannot be read (held by another program to the end) keeps the copy
    // of the earlier run rather than none.
    if (job.action == FileJob::Action::Copy && !job.shared.empty() && !IsDiskFullError(error) &&
        Link(job) == Linked::Yes) {
        m_report.Failed(job.from, error, kEarlierCopyKept);
        return false;
    }
    m_report.Failed(job.from, error, m_recopy && job.action == FileJob::Action::Replace ? kUntrustedCopyKept : L"");
    return false;
}

std::vector<std::pair<std::wstring, Sha256>> FileCopier::TakeHashes()
{
    std::vector<std::pair<std::wstring, Sha256>> hashes;
    std::lock_guard<std::mutex> lock(m_hashesLock);
    hashes.swap(m_hashes);
    return hashes;
}

// Makes job.to a hard link to the earlier copy job.shared. A file system without
// links, or another volume, answers the same for every file: once one has, the run
// tries no more. A file at the link limit is only copied. Access denied may be the
// answer of a share without links or of one file alone: only at the run's first
// link, and only when a copy of the file then succeeds, is it taken for the first.
FileCopier::Linked FileCopier::Link(const FileJob& job)
{
    if (m_report.LinksWereRefused()) return Linked::No;
    bool first = m_report.ClaimFirstLink();
    if (CreateHardLinkFile(job.to.c_str(), job.shared.c_str())) return Linked::Yes;
    DWORD error = ::GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SAME_DEVICE ||
        error == ERROR_INVALID_PARAMETER) {
        m_report.LinksRefused();
        return Linked::No;
    }
    return first && error == ERROR_ACCESS_DENIED ? Linked::DeniedAtFirst : Linked::No;
}
