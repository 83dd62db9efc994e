#pragma once
// Threads that do single jobs (a file to copy, delete or read back) while a tree walk
// goes on. The walk hands them work through a bounded queue, so memory stays the
// same however many files a tree holds. The threads run at the priority of the thread
// that makes the queue (the scheduler's is idle).
#include <windows.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

template <class Job>
class WorkQueue {
public:
    // Does one job; false when it could not be done.
    using Work = std::function<bool(const Job&)>;

    // Every thread does its jobs with work.
    WorkQueue(int threads, Work work) : WorkQueue(threads, [work] { return work; }) {}
    // Each thread first makes its own work, for what it keeps from job to job (a
    // reader's buffers).
    WorkQueue(int threads, std::function<Work()> makeWork) : m_makeWork(std::move(makeWork))
    {
        int priority = ::GetThreadPriority(::GetCurrentThread());
        for (int i = 0; i < (threads < 1 ? 1 : threads); ++i)
            m_threads.emplace_back([this, priority] { Run(priority); });
    }
    ~WorkQueue() { Finish(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Waits while the queue is full.
    void Add(Job job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_roomFree.wait(lock, [this] { return m_jobs.size() < kQueueLength; });
        m_jobs.push_back(std::move(job));
        m_jobReady.notify_one();
    }

    // Waits until every job is done; true when all of them succeeded.
    bool Finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_jobReady.notify_all();
        for (std::thread& thread : m_threads) thread.join();
        m_threads.clear();
        return m_allDone;
    }

private:
    void Run(int priority)
    {
        ::SetThreadPriority(::GetCurrentThread(), priority);
        Work work = m_makeWork();
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_jobReady.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_roomFree.notify_one();
            if (!work(job)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_allDone = false;
            }
        }
    }

    static const size_t kQueueLength = 512;
    std::function<Work()> m_makeWork;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_roomFree;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    bool m_allDone = true;
    std::vector<std::thread> m_threads;
};
