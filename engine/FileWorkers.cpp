/*
 * Runs file jobs on threads fed from a bounded queue: Add blocks while it is full, and Finish lets
 * the workers drain it, then joins them.
 */
#include "engine/FileWorkers.h"
#include <windows.h>

FileWorkers::FileWorkers(int threads, std::function<bool(const FileJob&)> work) : m_work(std::move(work))
{
    // A new Windows thread does not inherit its creator's priority, so it is handed on.
    int priority = ::GetThreadPriority(::GetCurrentThread());
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) m_threads.emplace_back([this, priority] { Run(priority); });
}

void FileWorkers::Add(FileJob job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_roomFree.wait(lock, [this] { return m_jobs.size() < kQueueLength; });
    m_jobs.push_back(std::move(job));
    m_jobReady.notify_one();
}

bool FileWorkers::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, else a worker about to wait could miss the wake and never end.
        m_closing = true;
    }
    m_jobReady.notify_all();
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
    return m_allDone;
}

void FileWorkers::Run(int priority)
{
    ::SetThreadPriority(::GetCurrentThread(), priority);
    for (;;) {
        FileJob job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_jobReady.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
            // Closing ends a worker only once no job is queued.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        m_roomFree.notify_one();
        // Called unlocked, so jobs overlap.
        if (!m_work(job)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_allDone = false;
        }
    }
}
