// The three folder operations every backup comes down to. Copying and emptying
// are handed whole to the shell, silently.
#include "app/Kuraban.h"
#include <shellapi.h>
#include <cstring>
#include <vector>

namespace {

// The shell's path lists: one path, then two terminating zero bytes.
const size_t kPathListBytes = 1024;

bool FillPathList(std::vector<char>& list, const std::string& path)
{
    list.assign(kPathListBytes, '\0');
    if (path.size() + 2 > kPathListBytes) return false;
    std::memcpy(list.data(), path.data(), path.size());
    return true;
}

}  // namespace

int CKurabanDlg::EnsureFolder(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        ::CreateDirectoryA(path.c_str(), nullptr);
    else
        ::FindClose(search);
    return 1;
}

int CKurabanDlg::EmptyFolder(const std::string& folder)
{
    EnsureFolder(folder);
    std::vector<char> from;
    if (!FillPathList(from, folder + "\\*")) return 0;
    SHFILEOPSTRUCTA op = {};
    op.hwnd = AfxGetMainHwnd();
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return ::SHFileOperationA(&op) == 0 ? 1 : 0;
}

int CKurabanDlg::CopyFolder(const std::string& source, const std::string& destination)
{
    EnsureFolder(destination);
    std::vector<char> from, to;
    if (!FillPathList(from, source) || !FillPathList(to, destination)) return 0;
    SHFILEOPSTRUCTA op = {};
    op.hwnd = AfxGetMainHwnd();
    op.wFunc = FO_COPY;
    op.pFrom = from.data();
    op.pTo = to.data();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    return ::SHFileOperationA(&op) == 0 ? 1 : 0;
}
