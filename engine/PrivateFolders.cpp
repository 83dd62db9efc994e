#include "engine/PrivateFolders.h"
#include "files/FolderRights.h"
#include "log/RunReport.h"

bool KeepPrivate(const std::wstring& folder, RunReport* report)
{
    switch (MakeFolderPrivate(folder)) {
    case Rights::Failed:
        if (report) report->Failed(folder, ::GetLastError());
        return false;
    case Rights::NotKept:
        // The copies are made as before; the run tells it once.
        if (report) report->RightsNotKept();
        return true;
    default:
        // Another account's folder keeps its rights: writing into it meets the system's refusal.
        return true;
    }
}
