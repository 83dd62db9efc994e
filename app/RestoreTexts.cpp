// What the restore window writes of sizes, times, backups and counts.
#include "app/RestoreTexts.h"
#include "files/CompareContents.h"
#include "platform/Seams.h"
#include "platform/WideText.h"
#include <cstdio>

// Builds the Japanese texts the restore window shows from numbers, times and results. The
// functions keep no state and touch no control, and the cataloguing thread uses one of them too.
// Sizes go through Grouped, times through LocalTimeText, and a time that cannot be told becomes
// 不明. Where freed is passed as a string, an empty one means that the space is not known yet.
const char kKeepNotANumber[] = "残す数は、0 から 9999 までの数で入力して下さい。";
const char kThinningNotSaved[] = "設定を保存できませんでした。";

std::string Grouped(ULONGLONG n)
{
    std::string digits = std::to_string(n), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left are a multiple of three, but not before
        // the first. In 1234567 six are left at i = 1 and three at i = 4, which gives 1,234,567.
        if (i && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

namespace {

std::string LocalTimeText(__int64 t)
{
    SYSTEMTIME st;
    if (!ClockLocalTime(t, st)) return "不明";
    char text[32];
    // A date with a four-digit year takes 19 characters and the closing zero. snprintf cuts
    // whatever would not fit.
    std::snprintf(text, sizeof(text), "%04u/%02u/%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

}  // namespace

std::string SizeText(ULONGLONG bytes)
{
    return Grouped(bytes) + " バイト";
}

std::string WrittenText(ULONGLONG written)
{
    __int64 t = ClockOfFileTime(written);
    // A negative clock value means that the file time could not be turned into a time.
    return t < 0 ? "不明" : LocalTimeText(t);
}

std::string BackupTimeText(const Backup& backup)
{
    // 0 stands for no known time and must not be written as a date.
    return backup.time ? LocalTimeText(backup.time) : "不明";
}

std::string BackupKindText(const Backup& backup)
{
    switch (backup.kind) {
    case BackupKind::Dated:
        return "定期";
    case BackupKind::Generation:
        return "定期 " + backup.name;
    default:
        return "手動";
    }
}

std::string ProgressText(const RestoreCounts& counts)
{
    unsigned files = counts.restored + counts.same + counts.skipped + counts.failed;
    // The shift divides by 1,048,576 and drops the rest: 5,000,000 bytes read 4 MB, and anything
    // below one such unit reads 0 MB.
    return std::to_string(files) + " 件、" + Grouped(counts.bytes >> 20) + " MB";
}

std::string SummaryText(const RestoreCounts& counts)
{
    return "復元 " + std::to_string(counts.restored) + " 件、そのまま " + std::to_string(counts.same) +
           " 件、スキップ " + std::to_string(counts.skipped) + " 件、失敗 " + std::to_string(counts.failed) + " 件";
}

std::string CheckSummaryText(const CheckResult& result, bool manual)
{
    const CheckCounts& c = result.counts;
    std::string text = result.stopped ? "このバックアップの確認を中止しました。\r\n" : "このバックアップを確認しました。\r\n";
    text += CheckCountsText(c, false) + "\r\n" + "バックアップの中は何も変えていません。";
    // Lost files are taken as part of the damaged ones, so this speaks only of damaged files that
    // can still be replaced. With 3 damaged and 3 lost it is left out, and only the sentence on
    // the 3 lost follows.
    if (c.damaged > c.lost)
        text += manual ? "\r\n手動バックアップの壊れたファイルは、自動では置き換わりません。"
                       : "\r\n壊れたファイルは、次の定期バックアップで置き換えます。";
    if (c.lost)
        text += "\r\n元のファイルにもう同じ内容がない " + std::to_string(c.lost) + " 件は、置き換えられません。";
    if (c.sourceChanged)
        text += "\r\n" + Narrow(kSourceChangedText) + ": " + std::to_string(c.sourceChanged) + " 件";
    if (c.damaged || c.notCheckable) text += "\r\n壊れたファイルと確認できなかったファイルを一覧に表示しています。";
    return text;
}

std::string CataloguingText(const CataloguingProgress& progress)
{
    return "カタログを作成中: " + Narrow(progress.folder) + "（" + Grouped(progress.files) + " ファイル読み取り済み、残り " +
           std::to_string(progress.left) + " 件のバックアップ）";
}

std::string DeleteQuestionText(const std::vector<std::string>& times, const std::string& freed)
{
    // A long choice is named in part: the count says the rest.
    const size_t kNamed = 10;
    std::string text = std::to_string(times.size()) + " 件のバックアップを削除します。\r\n";
    // With 12 times ten are named and the line after them says ほか 2 件. With exactly ten that line
    // is left out.
    for (size_t i = 0; i < times.size() && i < kNamed; ++i) text += "\r\n    " + times[i];
    if (times.size() > kNamed) text += "\r\n    ほか " + std::to_string(times.size() - kNamed) + " 件";
    text += "\r\n\r\n" + (freed.empty() ? std::string("空く容量は、カタログの作成が終わると分かります。")
                                          : "空く容量: " + freed);
    text += "\r\n\r\nほかのバックアップは、持っているファイルをすべてそのまま持ち続けます。"
            "削除したバックアップは元に戻せません。";
    return text;
}

std::string DeletingText(const std::string& time, size_t done, size_t count, unsigned items)
{
    // done counts the backups already finished, so the one in hand is the next: with 2 of 5 done
    // this reads 3 / 5.
    return "削除中: " + time + "（" + std::to_string(done + 1) + " / " + std::to_string(count) + " 件目、" +
           Grouped(items) + " 項目）";
}

std::string DeletionSummaryText(const DeletionCounts& counts)
{
    // The number deleted is told after a stop as well, since those backups are gone. The space
    // freed is added only when known, so an unknown figure is not read as nothing freed.
    std::string text = counts.stopped ? "削除を中止しました。削除中だったバックアップは、次の起動時に削除を終えます。"
                                      : std::string();
    text += std::to_string(counts.deleted) + " 件のバックアップを削除しました";
    if (counts.freedKnown) text += "（" + SpaceText(counts.freed) + " を空けました）";
    text += "。";
    if (counts.failed) text += "削除できなかったもの " + std::to_string(counts.failed) + " 件（バックアップの報告を見て下さい）。";
    return text;
}

std::string FreedText(size_t count, const std::string& freed)
{
    return "選んだ " + std::to_string(count) + " 件を削除して空く容量: " + (freed.empty() ? "計算中" : freed);
}

std::string PinsNotSavedText(const std::string& why)
{
    return "保護の設定を保存できませんでした（" + why + "）。";
}

std::string ThinningOutcomeText(bool on, size_t count, const std::string& freed)
{
    // Nothing to delete gets the same sentence whether thinning is on or off. Otherwise オンにすると、
    // marks the count as what would happen if it were turned on.
    if (count == 0) return "この設定では、削除されるバックアップはありません。";
    return std::string(on ? "" : "オンにすると、") + "日付別の定期バックアップが成功した後に " + std::to_string(count) +
           " 件を削除します（空く容量: " + (freed.empty() ? "計算中" : freed) + "）。";
}
