#include "engine/PrivateFolders.h"
#include "log/RunReport.h"

bool KeepPrivate(const std::wstring& folder, RunReport* report)
{
    Rights rights = MakeFolderPrivate(folder);
    DWORD error = ::GetLastError();
    switch (rights) {
    case Rights::Private:
        return true;
    case Rights::Failed:
        if (report) report->Failed(folder, error);
        return false;
    default:
        // The copies are made as before, readable as the folder lets them be, and the
        // run tells it once. Another account's folder keeps its rights: writing into it
        // meets that account's own.
        if (report) report->NotPrivate(folder, NotPrivateReason(rights, error));
        return true;
    }
}

std::wstring NotPrivateReason(Rights rights, DWORD error)
{
    const std::wstring readable = L"ため、バックアップはほかのアカウントからも読める恐れがあります";
    switch (rights) {
    case Rights::NotKept:
        return L"この保存先はアクセス権を保てない" + readable;
    case Rights::OthersFolder:
        return L"このフォルダの所有者がこのアカウントではない" + readable;
    default: {
        std::wstring message = SystemMessage(error);
        if (!message.empty() && message.back() == L'。') message.pop_back();
        return L"アクセス権の設定を拒まれた（" + message + L"）" + readable;
    }
    }
}
