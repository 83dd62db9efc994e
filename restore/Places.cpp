// Where a copy in a backup came from: the listed folders of its copy's name, and the
// path below them; and where a restore must not go.
#include "restore/Restore.h"
#include "files/FileOps.h"
#include "files/WidePath.h"
#include "folderlist/FolderList.h"
#include "log/RunReport.h"
#include "platform/Mbcs.h"
#include "platform/WideText.h"
#include "runs/Generations.h"
#include <algorithm>

namespace {

const char kIntoBackups[] = "バックアップの保存先の中には復元できません。";

// The length of the root of a path in the \\?\ form with its backslash: \\?\C:\ or
// \\?\UNC\server\share\.
size_t RootLength(const std::wstring& path)
{
    bool share = path.compare(0, 8, L"\\\\?\\UNC\\") == 0;
    size_t slash = path.find(L'\\', share ? 8 : 4);
    if (share && slash != std::wstring::npos) slash = path.find(L'\\', slash + 1);
    return slash == std::wstring::npos ? path.size() : slash + 1;
}

// A path in the \\?\ form and each folder above it by name, up to its root.
std::vector<std::wstring> FoldersUp(std::wstring path)
{
    std::vector<std::wstring> folders;
    size_t root = RootLength(path);
    while (path.size() > root && path.back() == L'\\') path.pop_back();
    for (;;) {
        folders.push_back(path);
        if (path.size() <= root) return folders;
        path.resize(std::max(path.find_last_of(L'\\'), root));
    }
}

HANDLE OpenToRead(const std::wstring& path, DWORD access)
{
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FolderId IdOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What is at path, links followed; false when it cannot be opened.
bool IdOf(const std::wstring& path, FolderId& id)
{
    HANDLE file = OpenToRead(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (known) id = IdOf(info);
    return known;
}

// What the folders of a place are: folder, which is there, and each folder above it,
// by name and by the path the system resolves folder to, so that the folders above
// the end of a link or of another drive letter count as well.
std::vector<FolderId> PlaceIds(const std::wstring& folder)
{
    std::vector<std::wstring> folders = FoldersUp(folder);
    HANDLE file = OpenToRead(folder, FILE_READ_ATTRIBUTES);
    if (file != INVALID_HANDLE_VALUE) {
        std::wstring resolved(::GetFinalPathNameByHandleW(file, nullptr, 0, VOLUME_NAME_DOS), L'\0');
        DWORD length = resolved.empty() ? 0 : ::GetFinalPathNameByHandleW(file, &resolved[0],
                                                                          static_cast<DWORD>(resolved.size()), VOLUME_NAME_DOS);
        ::CloseHandle(file);
        if (length && length < resolved.size()) {
            resolved.resize(length);
            std::vector<std::wstring> above = FoldersUp(resolved);
            folders.insert(folders.end(), above.begin(), above.end());
        }
    }
    std::vector<FolderId> ids;
    for (const std::wstring& f : folders) {
        FolderId id;
        if (IdOf(f, id)) ids.push_back(id);
    }
    return ids;
}

// Adds what folder is and what each folder in it is, from one listing.
void AddFolderIds(const std::wstring& folder, std::vector<FolderId>& ids)
{
    HANDLE handle = OpenToRead(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(handle, &info)) {
        ids.push_back(IdOf(info));
        std::vector<ULONGLONG> buffer(8192);  // 64 KB, aligned as the entries want
        while (::GetFileInformationByHandleEx(handle, FileIdBothDirectoryInfo, buffer.data(),
                                              static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)))) {
            auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data());
            for (;;) {
                std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
                // ".." is the folder above, which holds no backup.
                if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
                    ids.push_back({info.dwVolumeSerialNumber, static_cast<ULONGLONG>(entry->FileId.QuadPart)});
                if (!entry->NextEntryOffset) break;
                entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<const char*>(entry) +
                                                                       entry->NextEntryOffset);
            }
        }
    }
    ::CloseHandle(handle);
}

// What the destination's backups are: the destination, each folder in it (the
// generations, BackUpFDate and the manual backup's copies) and each dated folder.
std::vector<FolderId> BackupIds(const std::string& destination)
{
    std::vector<FolderId> ids;
    for (const std::string& folder : {destination, RunFolder(BackupMethod::Dated, destination)}) {
        std::wstring path;
        if (LongPath(Widen(folder), path)) AddFolderIds(path, ids);
    }
    return ids;
}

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

bool AmongBackups(const std::vector<FolderId>& place, const std::vector<FolderId>& backups)
{
    return std::any_of(place.begin(), place.end(), [&](const FolderId& folder) {
        return folder.index != 0 && std::any_of(backups.begin(), backups.end(), [&](const FolderId& backup) {
                   return folder.volume == backup.volume && folder.index == backup.index;
               });
    });
}

std::string RestoreRefusal(const RestoreJob& job, const std::string& destination)
{
    std::wstring backups;
    bool known = !destination.empty() && LongPath(Widen(destination), backups);
    if (known && SameOrInside(job.place, backups)) return kIntoBackups;
    // The place, or the nearest folder of it that is there.
    std::wstring folder = job.place;
    for (const std::wstring& up : FoldersUp(job.place)) {
        folder = up;
        if (::GetFileAttributesW(up.c_str()) != INVALID_FILE_ATTRIBUTES || !NotThere(::GetLastError())) break;
    }
    if (known) {
        std::vector<FolderId> place = PlaceIds(folder);
        // Each item goes into the place under its own name: a folder of the
        // destination's name into the folder above the destination goes into it.
        for (const std::wstring& item : job.items) {
            FolderId id;
            if (IdOf(job.place + item.substr(item.find_last_of(L'\\')), id)) place.push_back(id);
        }
        if (AmongBackups(place, BackupIds(destination))) return kIntoBackups;
    }
    // The nearest folder that is there takes a file of a moment.
    std::wstring probe = folder + (folder.back() == L'\\' ? L"" : L"\\") + L"~kuraban" +
                         std::to_wstring(::GetCurrentProcessId()) + L"-probe.tmp";
    HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "この場所には書き込めないため、復元できません（" + Narrow(SystemMessage(::GetLastError())) + "）。";
    ::CloseHandle(file);
    return std::string();
}
