#include "runs/RunCheck.h"
#include "runs/FoundCopies.h"
#include "files/WidePath.h"
#include "settings/Profile.h"
#include <algorithm>

namespace {

// The index of the walked file at below (a path below the copy's folder), or -1.
int WalkedAt(const std::vector<WalkedFile>& files, const std::wstring& below)
{
    auto at = std::lower_bound(files.begin(), files.end(), below,
                               [](const WalkedFile& f, const std::wstring& b) { return WalkOrderBefore(f.below, b); });
    return at != files.end() && CompareNames(at->below, below) == 0 ? static_cast<int>(at - files.begin()) : -1;
}

}  // namespace

unsigned CheckRunCopies(RunCopies& run, const std::string& dataFolder, const std::string& runFolder, bool dated,
                        RunReport& report, int threads)
{
    std::vector<std::wstring> found = ReadFoundCopies(dataFolder), dealt;
    std::wstring folder;
    if (!LongPath(Widen(runFolder), folder)) return 0;
    if (folder.back() == L'\\') folder.pop_back();

    ULONGLONG budget = kCheckRunBytes;
    unsigned damaged = 0;
    for (size_t c = 0; c < run.copies.size(); ++c) {
        WalkedCopy& copy = run.copies[c];
        if (copy.copy.empty()) continue;
        std::wstring name = copy.copy.substr(copy.copy.find_last_of(L'\\') + 1) + L"\\";
        std::vector<size_t> chosen;
        std::vector<bool> taken(copy.files.size(), false);
        auto take = [&](size_t i) {
            if (!taken[i]) chosen.push_back(i);
            taken[i] = true;
        };
        std::vector<std::wstring> held;  // the found copies this copy holds
        for (const std::wstring& f : found) {
            std::wstring below;
            if (!FoundInRun(f, folder, dated, below) || CompareNames(below.substr(0, name.size()), name) != 0)
                continue;
            held.push_back(f);
            int at = WalkedAt(copy.files, below.substr(name.size()));
            if (at >= 0) take(static_cast<size_t>(at));
        }
        const std::string& listed = run.listed[c];
        std::vector<size_t> rolling = ChooseChecked(copy.files, CheckStart(copy.files, profile::CheckPlace(listed)), budget);
        for (size_t i : rolling) take(i);
        CheckTally tally = CheckWalkedFiles(copy, chosen, report, threads);
        damaged += tally.damaged;
        // A destination gone away was read no further: the next run reads it all again.
        if (tally.outOfReach) break;
        if (!rolling.empty()) profile::SetCheckPlace(listed, copy.files[rolling.back()].below);
        dealt.insert(dealt.end(), held.begin(), held.end());
    }
    // Only what was dealt with: a check on demand may have added others meanwhile.
    if (!dealt.empty()) DropFoundCopies(dataFolder, dealt);
    return damaged;
}
