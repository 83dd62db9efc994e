#pragma once
// The doing of the copy engine: the files of a copy made, replaced and linked.
// The tree walk (TreeSync) decides what is done.
#include "engine/FileWorkers.h"
#include "files/Sha256.h"
#include <windows.h>
#include <mutex>
#include <string>
#include <vector>

class RunReport;

// Does the file jobs of one copy on the workers' threads, and tells the report. A
// file is written under a temporary name and put in place only when whole, so that a
// copy that fails leaves nothing at its place, or its earlier copy whole; a new file
// in a folder the walk made itself is written at its place (a failed copy is
// removed, and the run's mark distrusts a run cut short). Once the
// destination is full, no new data is written for the rest of the run (the report
// keeps that state): links are still made. A file that another program holds for a
// moment (a scanner, an indexer, a document being saved) is set aside and tried again
// after the walk, before it counts as failed.
class FileCopier {
public:
    // recopy: the copy's files are replaced whatever they hold, since none is trusted.
    // hashing: every file written is hashed as it is copied (Hashes).
    FileCopier(RunReport& report, bool recopy, bool hashing)
        : m_report(report), m_recopy(recopy), m_hashing(hashing)
    {
    }
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    // False when the file could not be done; a file set aside is not done yet.
    bool Do(const FileJob& job);
    // At the walk's end, once no worker is left: the files set aside are tried again
    // 5 s later, and those still held 5 s after that; what then still fails is
    // reported. Nothing is waited for when none was set aside. False when one failed.
    bool RetryHeld();
    // When hashing: each file written so far (its path, job.to) with the SHA-256 of
    // its bytes, handed over once.
    std::vector<std::pair<std::wstring, Sha256>> TakeHashes();

private:
    enum class Linked { Yes, No, DeniedAtFirst };
    struct Held {
        FileJob job;
        Linked linked;  // what the link tried before the copy answered
    };
    Linked Link(const FileJob& job);
    // The copy of a file that was not linked. last: a held file is reported, not set aside.
    bool Copy(const FileJob& job, Linked linked, bool last);

    RunReport& m_report;
    bool m_recopy;
    bool m_hashing;
    std::mutex m_heldLock;
    std::vector<Held> m_held;
    std::mutex m_hashesLock;
    std::vector<std::pair<std::wstring, Sha256>> m_hashes;
};
