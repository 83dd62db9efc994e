#include "engine/CopyCheck.h"
#include "platform/WideText.h"
#include <algorithm>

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

size_t CheckShareOf(size_t count)
{
    return std::min(count, std::max(kCheckLeastFiles, (count + kCheckShare - 1) / kCheckShare));
}

size_t ChooseChecked(const std::vector<ULONGLONG>& sizes, ULONGLONG& budget)
{
    size_t chosen = 0;
    for (ULONGLONG size : sizes) {
        if (size > budget) {
            // Alone, by a run that has read nothing yet.
            if (chosen == 0 && budget == kCheckRunBytes) {
                budget = 0;
                return 1;
            }
            break;
        }
        budget -= size;
        ++chosen;
    }
    return chosen;
}
