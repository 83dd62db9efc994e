#pragma once
// Threads that copy or delete single files while a tree walk goes on. The walk
// hands them work through a bounded queue, so memory stays the same however many
// files a tree holds.
#include <windows.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FileJob {
    enum class Action { Copy, Replace, Share, Delete };
    Action action;
    std::wstring from;    // the source file; for Delete, the file to remove
    std::wstring to;      // the copy
    std::wstring shared;  // Share: the earlier copy the new one becomes a link to; Copy: the
                          // earlier copy kept as a link when the file cannot be copied, or empty
    DWORD attributes;     // Replace: of the earlier copy; Delete: of the file
    ULONGLONG size;       // of the source file
    bool madeFolder = false;  // Copy, Share: the copy's folder is one the walk made in this run
};

class FileWorkers {
public:
    // work returns false when the file could not be done. The threads run at the
    // priority of the thread that makes the workers (the scheduler's is idle).
    FileWorkers(int threads, std::function<bool(const FileJob&)> work);
    ~FileWorkers() { Finish(); }
    FileWorkers(const FileWorkers&) = delete;
    FileWorkers& operator=(const FileWorkers&) = delete;

    // Waits while the queue is full.
    void Add(FileJob job);
    // Waits until every job is done; true when all of them succeeded.
    bool Finish();

private:
    void Run(int priority);

    static const size_t kQueueLength = 512;
    std::function<bool(const FileJob&)> m_work;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_roomFree;
    std::deque<FileJob> m_jobs;
    bool m_closing = false;
    bool m_allDone = true;
    std::vector<std::thread> m_threads;
};
