// Where a copy in a backup came from: the listed folders of its copy's name, and the
// path below them.
#include "restore/Restore.h"
#include "files/WidePath.h"
#include "folderlist/FolderList.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"

namespace {

// The listed folders whose copy is named as below's first name, and the rest of
// below from its backslash on ("" for none).
std::vector<std::string> FoldersOfCopy(const std::vector<std::string>& listed, const std::wstring& below,
                                       std::wstring& rest)
{
    size_t slash = below.find(L'\\');
    std::wstring first = below.substr(0, slash);
    rest = slash == std::wstring::npos ? std::wstring() : below.substr(slash);
    if (first.empty()) return {};
    for (const auto& group : GroupByCopyName(listed))
        if (CompareNames(Widen(CopyName(group[0])), first) == 0) return group;
    return {};
}

}  // namespace

std::vector<std::string> OriginalPaths(const std::vector<std::string>& listed, const std::wstring& below)
{
    std::wstring rest;
    std::vector<std::string> paths;
    for (const std::string& folder : FoldersOfCopy(listed, below, rest))
        paths.push_back(mbcs::TrimBackslash(folder) + Narrow(rest));
    return paths;
}

std::vector<std::wstring> OriginalPlaces(const std::vector<std::string>& listed, const std::wstring& below)
{
    std::wstring rest;
    std::vector<std::wstring> places;
    for (const std::string& folder : FoldersOfCopy(listed, below, rest)) {
        std::wstring place;
        if (LongPath(Widen(mbcs::TrimBackslash(folder)), place)) places.push_back(place + rest);
    }
    return places;
}

bool BelowOf(const std::vector<std::string>& listed, const std::string& original, std::wstring& below)
{
    std::string path = mbcs::AsWindowsReads(original);
    if (path.empty()) return false;
    // Of listed folders inside one another, the innermost: its copy holds the path nearest.
    const std::vector<std::string>* best = nullptr;
    std::string bestFolder;
    auto groups = GroupByCopyName(listed);
    for (const auto& group : groups) {
        for (const std::string& entry : group) {
            std::string folder = mbcs::TrimBackslash(entry);
            if (mbcs::SameOrInside(path, folder) && (!best || folder.size() > bestFolder.size())) {
                best = &group;
                bestFolder = folder;
            }
        }
    }
    if (!best) return false;
    // The copy is named after the first folder of its name.
    below = Widen(CopyName((*best)[0])) + Widen(path.substr(bestFolder.size()));
    return true;
}
