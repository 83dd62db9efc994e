#include "engine/CopyCheck.h"
#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "files/FileTimes.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The name of a below path at its index'th level, from at on; at moves past it.
std::wstring NextName(const std::wstring& path, size_t& at)
{
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    std::wstring name = path.substr(at, end - at);
    at = end + 1;
    return name;
}

}  // namespace

// At the first level where the two differ, a file comes before a folder (the walk
// does a folder's files before it enters its subfolders), else names compare as
// the walk orders them.
bool WalkOrderBefore(const std::wstring& a, const std::wstring& b)
{
    size_t atA = 0, atB = 0;
    for (;;) {
        std::wstring nameA = NextName(a, atA), nameB = NextName(b, atB);
        bool lastA = atA > a.size(), lastB = atB > b.size();
        if (lastA != lastB) return lastA;
        int order = CompareNames(nameA, nameB);
        if (order != 0) return order < 0;
        if (lastA) return false;
    }
}

size_t CheckStart(const std::vector<WalkedFile>& files, const std::wstring& stoppedAt)
{
    if (stoppedAt.empty()) return 0;
    auto next = std::upper_bound(files.begin(), files.end(), stoppedAt, [](const std::wstring& at, const WalkedFile& f) {
        return WalkOrderBefore(at, f.below);
    });
    return next == files.end() ? 0 : static_cast<size_t>(next - files.begin());
}

std::vector<size_t> ChooseChecked(const std::vector<WalkedFile>& files, size_t start, ULONGLONG& budget)
{
    std::vector<size_t> chosen;
    size_t count = files.size();
    size_t wanted = std::min(count, std::max(kCheckLeastFiles, (count + kCheckShare - 1) / kCheckShare));
    for (size_t k = 0; k < wanted; ++k) {
        size_t i = (start + k) % count;
        ULONGLONG size = files[i].size;
        if (size > budget) {
            // Alone, by a run that has read nothing yet.
            if (chosen.empty() && budget == kCheckRunBytes) {
                chosen.push_back(i);
                budget = 0;
            }
            break;
        }
        budget -= size;
        chosen.push_back(i);
    }
    return chosen;
}

CheckTally CheckWalkedFiles(WalkedCopy& walked, const std::vector<size_t>& chosen, RunReport& report, int threads)
{
    std::mutex hashesLock;
    TimeKeeping keeping = TimeKeepingAt(walked.copy);
    std::atomic<size_t> next{0};
    std::atomic<unsigned> read{0}, damaged{0};
    std::atomic<DWORD> outOfReach{0};
    auto work = [&] {
        CopyChecker checker(keeping);
        for (size_t n; !outOfReach && (n = next++) < chosen.size();) {
            const WalkedFile& file = walked.files[chosen[n]];
            const std::wstring& top = walked.sources[file.source];
            if (top.empty()) continue;
            std::wstring from = top + L"\\" + file.below, to = walked.copy + L"\\" + file.below;
            if (file.onlineOnly) {
                report.Notice(to, kOnlineOnlyText);
                continue;
            }
            CopyCheck check = checker.Check(from, to);
            switch (check.state) {
            case CopyState::OutOfReach: {
                // Every other copy there would fail alike: one note for them all.
                DWORD none = 0;
                if (outOfReach.compare_exchange_strong(none, check.error))
                    report.Notice(walked.copy, WithSystemMessage(kOutOfReachText, check.error));
                continue;
            }
            case CopyState::Unopened:
                report.Notice(to, WithSystemMessage(kCopyUnopenedText, check.error));
                continue;
            case CopyState::NotJudged:
            case CopyState::Changed:
                continue;
            default:
                break;
            }
            ++read;
            if (check.state == CopyState::Same) continue;
            ++damaged;
            report.Damaged(to, check.error, OtherNames(to));
            // A new file takes the name: the damaged one stays as it is for the other
            // backups that share it.
            DWORD attributes = ::GetFileAttributesW(to.c_str());
            Sha256 hash;
            if (attributes != INVALID_FILE_ATTRIBUTES && CopyIntoPlace(from, to, true, attributes, nullptr, &hash)) {
                report.Copied(file.size);
                std::lock_guard<std::mutex> lock(hashesLock);
                walked.hashes[file.below] = hash;
            } else {
                report.Failed(from, ::GetLastError());
            }
        }
    };
    // As the copying threads do, at the priority of the thread that asks.
    int priority = ::GetThreadPriority(::GetCurrentThread());
    std::vector<std::thread> pool;
    for (int i = 1; i < std::max(threads, 1); ++i)
        pool.emplace_back([&] {
            ::SetThreadPriority(::GetCurrentThread(), priority);
            work();
        });
    work();
    for (std::thread& t : pool) t.join();
    return {read.load(), damaged.load(), outOfReach.load()};
}
