/*
 * Decides, from a list of backups sorted newest first, which stay, why, and which may go.
 * AlwaysKept finds the reasons that hold whatever the rule; Thin, RefusalText and
 * DeletableForSpace each start from its answer, so a change there reaches all three. Reasons and
 * verdicts line up with the list by index. The order of the list matters throughout: the loops
 * take the first match as the newest, and nothing here sorts or checks it.
 */
#include "runs/Retention.h"
#include "platform/WideText.h"
#include <algorithm>

namespace {

// Stops at the end of the stamp, so a short one gives the number of the digits it has, or 0.
// Characters are not checked to be digits. From "20240315", at 4 with count 2 gives 3.
int Digits(const std::string& stamp, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count && i < stamp.size(); ++i) value = value * 10 + (stamp[i] - '0');
    return value;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysOf(int year, int month, int day)
{
    // Years are counted from March, so that a leap day comes last: 2024-02-29 is day 365, counted
    // from 0, of year 2023.
    year -= month <= 2;
    // Division rounds toward zero, so a negative year is shifted by 399 to round down to its
    // 400-year era.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on.
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 days make 400 years; 719468 is the day number of 1970-01-01 counted from 0000-03-01.
    return era * 146097 + dayOfEra - 719468;
}

// The period of a kind a stamp falls in, as one number; weeks begin on Monday.
long PeriodOf(Period kind, const std::string& stamp)
{
    const int year = Digits(stamp, 0, 4), month = Digits(stamp, 4, 2), day = Digits(stamp, 6, 2);
    switch (kind) {
    case Period::Day:
        return DaysOf(year, month, day);
    case Period::Week: {
        // 1970-01-01 was a Thursday: three days after a Monday.
        long days = DaysOf(year, month, day) + 3;
        // Rounds down before the epoch too. Thursday 1970-01-01 gives 3 / 7 = 0, Monday 1970-01-05
        // gives 7 / 7 = 1.
        return days >= 0 ? days / 7 : (days - 6) / 7;
    }
    case Period::Month:
        // Months of different years stay apart: December 2023 is 24288, January 2024 is 24289.
        return year * 12L + month;
    default:
        return year;
    }
}

bool Holds(const DatedBackup& backup, const std::wstring& copy)
{
    return std::any_of(backup.copies.begin(), backup.copies.end(),
                       [&](const std::wstring& held) { return CompareNames(held, copy) == 0; });
}

// Says nothing of success: a run that ended with failures still counts as finished.
bool Finished(const DatedBackup& backup) { return !backup.unfinished && !backup.running; }

// Needs at least 12 characters, since substr throws when its start lies past the end.
std::string DateText(const std::string& s)
{
    return s.substr(0, 4) + "/" + s.substr(4, 2) + "/" + s.substr(6, 2) + " " + s.substr(8, 2) + ":" + s.substr(10, 2) +
           ":" + s.substr(12, 2);
}

// Shortest first, in step with counts and reasons in Thin, which share the index k.
const Period kPeriods[] = {Period::Day, Period::Week, Period::Month, Period::Year};

}  // namespace

const char* KeepWord(KeepReason reason)
{
    switch (reason) {
    case KeepReason::Recent:
        return "直近";
    case KeepReason::Day:
        return "日";
    case KeepReason::Week:
        return "週";
    case KeepReason::Month:
        return "月";
    case KeepReason::Year:
        return "年";
    case KeepReason::Pinned:
        return "保護";
    case KeepReason::NewestGood:
        return "最新の成功";
    case KeepReason::NewestCopy:
        return "最新のコピー";
    case KeepReason::Unfinished:
        return "未完了";
    case KeepReason::Running:
        return "実行中";
    default:
        return "";
    }
}

std::vector<KeepReason> AlwaysKept(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies)
{
    std::vector<KeepReason> kept(backups.size(), KeepReason::None);
    // The first reason given stands, so the order of the passes below ranks them: a pinned backup
    // that is also the newest good one stays Pinned.
    auto keep = [&](size_t i, KeepReason reason) {
        if (kept[i] == KeepReason::None) kept[i] = reason;
    };
    for (size_t i = 0; i < backups.size(); ++i) {
        if (backups[i].pinned) keep(i, KeepReason::Pinned);
        if (backups[i].running) keep(i, KeepReason::Running);
        if (backups[i].unfinished) keep(i, KeepReason::Unfinished);
    }
    for (size_t i = 0; i < backups.size(); ++i)
        if (Finished(backups[i]) && backups[i].success) {
            keep(i, KeepReason::NewestGood);
            // Ends the search even if this backup had a reason already; the protection does not
            // pass on to an older one.
            break;
        }
    // The next run links each listed folder's copy from the newest finished backup that holds one.
    for (const std::wstring& copy : listedCopies)
        for (size_t i = 0; i < backups.size(); ++i)
            if (Finished(backups[i]) && Holds(backups[i], copy)) {
                // One backup can serve several listed folders. Success is not asked for, and a
                // copy that no finished backup holds protects nothing.
                keep(i, KeepReason::NewestCopy);
                break;
            }
    return kept;
}

std::vector<Verdict> Thin(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies,
                          const ThinningRule& rule)
{
    std::vector<Verdict> verdicts(backups.size());
    std::vector<KeepReason> always = AlwaysKept(backups, listedCopies);
    for (size_t i = 0; i < backups.size(); ++i) verdicts[i].keep = always[i];
    int recent = rule.recent;
    for (size_t i = 0; i < backups.size() && recent > 0; ++i) {
        if (!Finished(backups[i])) continue;
        if (verdicts[i].keep == KeepReason::None) verdicts[i].keep = KeepReason::Recent;
        // A finished backup uses up a place even when kept for another reason: with recent 2 and
        // the newest pinned, only the second becomes Recent.
        --recent;
    }
    // Per kind of period, the periods that hold a backup, newest first; the newest
    // backup of each of the first N is kept. Years at 0 keep one a year for ever.
    const int counts[] = {rule.days, rule.weeks, rule.months, rule.years > 0 ? rule.years : -1};
    const KeepReason reasons[] = {KeepReason::Day, KeepReason::Week, KeepReason::Month, KeepReason::Year};
    std::vector<std::vector<long>> keptPeriods(4);
    for (int k = 0; k < 4; ++k) {
        int left = counts[k];
        bool any = false;
        long last = 0;
        for (size_t i = 0; i < backups.size() && left != 0; ++i) {
            if (!Finished(backups[i])) continue;
            long period = PeriodOf(kPeriods[k], backups[i].stamp);
            // Newest first, backups of one period lie together, so comparing with the last period
            // is enough. No value of last could mean "none yet", hence the flag.
            if (any && period == last) continue;
            any = true;
            last = period;
            // Noted even when the backup already has a reason: it fills its period, so no older
            // one is kept there for this kind.
            keptPeriods[k].push_back(period);
            if (verdicts[i].keep == KeepReason::None) verdicts[i].keep = reasons[k];
            // A negative count stays as it is and never reaches 0, so the loop runs on to the
            // oldest backup.
            if (left > 0) --left;
        }
    }
    for (size_t i = 0; i < backups.size(); ++i) {
        if (verdicts[i].keep != KeepReason::None) continue;
        // The shortest kind that matches wins: a backup sharing both day and week with kept ones
        // is reported under the day.
        for (int k = 0; k < 4 && verdicts[i].within == Period::None; ++k) {
            long period = PeriodOf(kPeriods[k], backups[i].stamp);
            if (std::find(keptPeriods[k].begin(), keptPeriods[k].end(), period) != keptPeriods[k].end())
                verdicts[i].within = kPeriods[k];
        }
    }
    return verdicts;
}

// Meant for verdicts whose keep is None: a kept backup also has within None and would get the
// too-old text.
std::wstring ThinningWhy(Period within)
{
    switch (within) {
    case Period::Day:
        return L"間引き（同じ日に新しいバックアップがあるため）";
    case Period::Week:
        return L"間引き（同じ週に新しいバックアップがあるため）";
    case Period::Month:
        return L"間引き（同じ月に新しいバックアップがあるため）";
    case Period::Year:
        return L"間引き（同じ年に新しいバックアップがあるため）";
    default:
        return L"間引き（残す期間より古いため）";
    }
}

std::string RefusalText(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies,
                        const std::vector<size_t>& chosen)
{
    std::vector<KeepReason> always = AlwaysKept(backups, listedCopies);
    std::string text;
    for (size_t i : chosen) {
        // An index past the end of the list is passed over, not read.
        if (i >= backups.size()) continue;
        const std::string date = DateText(backups[i].stamp) + " のバックアップは";
        switch (always[i]) {
        case KeepReason::Pinned:
            text += date + "保護されています。削除するには先に保護を外してください。\r\n";
            break;
        case KeepReason::Running:
            text += date + "いまバックアップが書き込んでいます。\r\n";
            break;
        case KeepReason::NewestGood:
            text += date + "最後に成功したバックアップです。\r\n";
            break;
        case KeepReason::NewestCopy:
            text += date + "次のバックアップが変わっていないファイルを共有する、最新のコピーを持っています。\r\n";
            break;
        default:
            break;
        }
    }
    // The closing line says that nothing was deleted, so one refused backup has to hold back the
    // whole choice.
    if (!text.empty()) text += "\r\nどのバックアップも削除していません。";
    return text;
}

std::vector<size_t> DeletableForSpace(const std::vector<DatedBackup>& backups, const std::vector<std::wstring>& listedCopies)
{
    std::vector<KeepReason> always = AlwaysKept(backups, listedCopies);
    std::vector<size_t> oldestFirst;
    // The test comes before the decrement, so the loop covers the last index down to 0 and ends at
    // once on an empty list, though size_t cannot go below 0.
    for (size_t i = backups.size(); i-- > 0;)
        if (always[i] == KeepReason::None) oldestFirst.push_back(i);
    return oldestFirst;
}

bool ShortOfRoom(unsigned long long available, unsigned long long lastRunWritten)
{
    // Exactly twice is enough, and a previous run that wrote 0 bytes never makes room short.
    return available < 2 * lastRunWritten;
}
