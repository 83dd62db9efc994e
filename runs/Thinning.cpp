/*
 * Lists the dated backups below a base folder by joining what the disk holds with the pins, the
 * catalog and the run marks, and deletes those the retention rules give up. ThinAfterRun and
 * MakeRoom each build a fresh list with DatedBackupsAt and hand it to the rules, whose verdicts or
 * indexes refer to positions in it, so the list must stay unchanged until the loop ends. Both
 * delete through DeleteForRun, which asks the shared backup state first and carries the outcome
 * into the run's report.
 */
#include "runs/Thinning.h"
#include "catalog/Catalog.h"
#include "files/Listing.h"
#include "files/WidePath.h"
#include "folderlist/FolderList.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include "runs/BackupDeletion.h"
#include "runs/BackupState.h"
#include "runs/DiskSpace.h"
#include "runs/Pins.h"
#include "runs/RunMark.h"
#include "settings/Profile.h"
#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

// A name that begins with a run's 14-digit stamp.
bool BeginsWithStamp(const std::wstring& name)
{
    // The length is tested first, so begin() + 14 never passes the end of a shorter name. Only the
    // ASCII digits count.
    return name.size() >= 14 && std::all_of(name.begin(), name.begin() + 14, [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Deletes one backup for the run; what could not be removed is the run's failure.
// False, and nothing done, while a restore or a check reads it.
bool DeleteForRun(const std::string& base, const std::string& stamp, const std::wstring& why, BackupState& state,
                  RunReport& report)
{
    std::wstring folder;
    // A path that cannot be converted ends here as well, without a line in the report.
    if (!LongPath(Widen(base + "\\BackUpFDate\\" + stamp), folder) || !state.AlsoWriting(folder)) return false;
    // The deletion fills a report of its own, so that each of its items can be passed on as a
    // failure of the run.
    RunReport deletion;
    std::atomic<bool> never{false};
    bool deleted = DeleteBackup(base, stamp, deletion, never);
    for (const RunReport::Item& item : deletion.Items()) report.Failed(item.path, item.why);
    if (deleted) report.Deleted(Widen(stamp), why);
    return deleted;
}

}  // namespace

// The disk decides which backups exist; the catalog only adds their outcome. A root that cannot be
// listed gives an empty list, and a backup without a catalog record counts as not successful.
std::vector<DatedBackup> DatedBackupsAt(const std::string& base, const std::string& running)
{
    std::vector<DatedBackup> backups;
    std::wstring root;
    std::vector<Item> items;
    if (!LongPath(Widen(base + "\\BackUpFDate"), root) || !ListFolder(root, items)) return backups;
    const std::wstring unfinished = Widen(kUnfinishedSuffix);
    std::set<std::string> pins = ReadPins(base + "\\BackUpFDate");
    std::map<std::wstring, bool> recorded;  // outcome by folder name
    std::wstring place;
    if (LongPath(Widen(base), place))
        if (std::unique_ptr<Catalog> catalog = Catalog::OpenToRead(place))
            for (const CatalogBackup& b : catalog->Backups())
                if (b.series == CatalogSeries::Dated) recorded[FoldedName(b.folder)] = b.success;
    for (const Item& item : items) {
        if (!IsPlainFolder(item)) continue;
        // Exact lengths decide: 14 digits alone are a backup, 14 digits and the suffix a cut one,
        // and 15 digits are skipped.
        const bool cut = item.name.size() == 14 + unfinished.size() && item.name.compare(14, std::wstring::npos, unfinished) == 0;
        if (!BeginsWithStamp(item.name) || (item.name.size() != 14 && !cut)) continue;
        DatedBackup backup;
        backup.stamp = Narrow(item.name.substr(0, 14));
        backup.unfinished = cut || IsUntrusted(base + "\\BackUpFDate\\" + backup.stamp);
        backup.running = !cut && backup.stamp == running;
        backup.pinned = pins.count(backup.stamp) != 0;
        auto outcome = recorded.find(FoldedName(L"BackUpFDate\\" + item.name));
        backup.success = !cut && outcome != recorded.end() && outcome->second;
        std::vector<Item> copies;
        if (ListFolder(root + L"\\" + item.name, copies))
            for (const Item& copy : copies)
                if (IsPlainFolder(copy)) backup.copies.push_back(copy.name);
        backups.push_back(std::move(backup));
    }
    // Stamps all have 14 digits, so comparing them as text orders them as numbers. Where a
    // finished and an unfinished folder share a stamp, the finished one comes first.
    std::sort(backups.begin(), backups.end(), [](const DatedBackup& a, const DatedBackup& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : !a.unfinished && b.unfinished;
    });
    return backups;
}

// Folders that share a copy name form one group, and its first member names the copy for all.
std::vector<std::wstring> ListedCopies(const std::vector<std::string>& listed)
{
    std::vector<std::wstring> copies;
    for (const auto& group : GroupByCopyName(listed)) copies.push_back(Widen(CopyName(group[0])));
    return copies;
}

// A negative count in the profile becomes 0: -5 days reads as 0 days.
ThinningRule StoredThinningRule()
{
    ThinningRule rule;
    rule.on = profile::Get(profile::kThinningOn) != 0;
    rule.recent = std::max(profile::Get(profile::kKeepRecent), 0);
    rule.days = std::max(profile::Get(profile::kKeepDays), 0);
    rule.weeks = std::max(profile::Get(profile::kKeepWeeks), 0);
    rule.months = std::max(profile::Get(profile::kKeepMonths), 0);
    rule.years = std::max(profile::Get(profile::kKeepYears), 0);
    rule.forSpace = profile::Get(profile::kThinForSpace) != 0;
    return rule;
}

void ThinAfterRun(const std::string& base, const std::vector<std::string>& listed, const ThinningRule& rule,
                  BackupState& state, RunReport& report)
{
    if (!rule.on) return;
    std::vector<DatedBackup> backups = DatedBackupsAt(base, "");
    std::vector<Verdict> verdicts = Thin(backups, ListedCopies(listed), rule);
    // Runs from the oldest to the newest. The index is tested before it is lowered, so three
    // backups give 2, 1, 0 and an empty list gives no pass.
    for (size_t i = backups.size(); i-- > 0;)
        if (verdicts[i].keep == KeepReason::None) DeleteForRun(base, backups[i].stamp, ThinningWhy(verdicts[i].within), state, report);
}

void MakeRoom(const std::string& base, const std::vector<std::string>& listed, unsigned long long lastRunWritten,
              BackupState& state, RunReport& report)
{
    ULONGLONG available = 0;
    // When the free space cannot be read, nothing is deleted.
    if (!VolumeSpace(base, available) || !ShortOfRoom(available, lastRunWritten)) return;
    std::vector<DatedBackup> backups = DatedBackupsAt(base, "");
    for (size_t i : DeletableForSpace(backups, ListedCopies(listed))) {
        // A backup that could not be deleted is passed over for the next candidate, and the space
        // is measured again only after a deletion that succeeded.
        if (!DeleteForRun(base, backups[i].stamp, L"空き容量が足りないため、古いものから削除しました", state, report)) continue;
        if (!VolumeSpace(base, available) || !ShortOfRoom(available, lastRunWritten)) break;
    }
}
