/*
 * Works out answers about backups from ranges and lists the caller hands in, touching neither disk
 * nor database. The counting functions share one path: BySeries groups the backups by series in
 * seq order, Within cuts out the stretch a range covers, and the stretch's length tells how many
 * backups hold it. NeedsCataloguing and WhichChanged stand apart and compare their inputs
 * directly. No state is kept between calls, so each call groups the backups anew.
 */
#include "catalog/CatalogRules.h"
#include "files/WidePath.h"
#include <algorithm>
#include <map>
#include <tuple>

bool SameVersion(const VersionKey& a, const VersionKey& b)
{
    // Not transitive: contents 7 and 8 of equal size and time differ, yet a copy without a hash
    // matches both.
    if (a.content && b.content) return a.content == b.content;
    return a.size == b.size && a.written == b.written;
}

namespace {

// A recorded backup, for a range to find its own among those of its series.
struct Recorded {
    long long seq;
    __int64 time;
    // Grouping and sorting lose the caller's order; OwnSpace writes its result by this place.
    size_t index;  // in the backups given
};
using RecordedAt = std::vector<Recorded>::const_iterator;

// The backups of each series, by seq.
std::map<CatalogSeries, std::vector<Recorded>> BySeries(const std::vector<CatalogBackup>& backups)
{
    std::map<CatalogSeries, std::vector<Recorded>> series;
    for (size_t i = 0; i < backups.size(); ++i)
        series[backups[i].series].push_back({backups[i].seq, backups[i].time, i});
    auto bySeq = [](const Recorded& a, const Recorded& b) { return a.seq < b.seq; };
    // The binary searches in Within need this order, whatever order the caller gave.
    for (auto& s : series)  // as the catalog gives them, in order already
        if (!std::is_sorted(s.second.begin(), s.second.end(), bySeq)) std::sort(s.second.begin(), s.second.end(), bySeq);
    return series;
}

// The backups of its series (held, by seq) that a range falls in: a search, never a pass.
std::pair<RecordedAt, RecordedAt> Within(const std::vector<Recorded>& held, const HeldRange& range)
{
    // With seqs 2, 5, 9 and a range 3 to 5, from stands at 5 and to at 9: one backup. The second
    // search starts at from, so to never comes before it. The iterators point into held, which
    // must outlive them.
    auto from = std::lower_bound(held.begin(), held.end(), range.first,
                                 [](const Recorded& b, long long seq) { return b.seq < seq; });
    auto to = range.last ? std::upper_bound(from, held.end(), range.last,
                                            [](long long seq, const Recorded& b) { return seq < b.seq; })
                         : held.end();
    return {from, to};
}

}  // namespace

std::vector<VersionHeld> VersionsHeld(const std::vector<HeldRange>& ranges, const std::vector<CatalogBackup>& backups)
{
    struct Group {
        VersionHeld held;
        __int64 time;
    };
    std::map<CatalogSeries, std::vector<Recorded>> series = BySeries(backups);
    // A hashed version by its content, one without a hash by its size and time.
    std::map<std::tuple<long long, ULONGLONG, ULONGLONG>, Group> groups;
    for (size_t r = 0; r < ranges.size(); ++r) {
        const HeldRange& range = ranges[r];
        auto of = series.find(range.series);
        if (of == series.end()) continue;
        RecordedAt from, to;
        std::tie(from, to) = Within(of->second, range);
        // An empty stretch has no newest backup to read below.
        if (from == to) continue;
        // The newest of the range: the latest time, of equal times the latest seq.
        auto newest = from;
        for (auto b = from; b != to; ++b)
            if (b->time > newest->time || (b->time == newest->time && b->seq > newest->seq)) newest = b;
        // The zeros make copies of one content share a key whatever their times; content 0 keeps
        // unhashed keys apart from hashed ones.
        auto key = range.key.content ? std::make_tuple(range.key.content, 0ULL, 0ULL)
                                     : std::make_tuple(0LL, range.key.size, range.key.written);
        unsigned count = static_cast<unsigned>(to - from);
        auto at = groups.find(key);
        if (at == groups.end()) {
            groups[key] = {{r, newest->seq, count, {r}}, newest->time};
            continue;
        }
        Group& g = at->second;
        // Counts are summed with no look for overlap: a version held by seqs 1 to 3 and again by 5
        // to 6 gives 5.
        g.held.count += count;
        g.held.ranges.push_back(r);
        if (newest->time > g.time || (newest->time == g.time && newest->seq > g.held.newest)) {
            g.held.range = r;
            g.held.newest = newest->seq;
            g.time = newest->time;
        }
    }
    std::vector<Group> sorted;
    for (auto& g : groups) sorted.push_back(g.second);
    std::sort(sorted.begin(), sorted.end(), [](const Group& a, const Group& b) {
        return a.time != b.time ? a.time > b.time : a.held.newest > b.held.newest;
    });
    std::vector<VersionHeld> versions;
    for (Group& g : sorted) versions.push_back(std::move(g.held));
    return versions;
}

std::vector<ULONGLONG> OwnSpace(const std::vector<HeldRange>& ranges, const std::vector<CatalogBackup>& backups)
{
    std::vector<ULONGLONG> own(backups.size(), 0);
    // A copy, since the map is a temporary that ends with this statement. Without dated backups
    // the lookup gives an empty list, and every range then an empty stretch.
    const std::vector<Recorded> dated = BySeries(backups)[CatalogSeries::Dated];
    for (const HeldRange& range : ranges) {
        if (range.series != CatalogSeries::Dated) continue;
        RecordedAt from, to;
        std::tie(from, to) = Within(dated, range);
        // Two holders or more free nothing, as deleting either leaves the other.
        if (to - from == 1) own[from->index] += range.key.size;
    }
    return own;
}

ULONGLONG FreedSpace(const std::vector<HeldRange>& ranges, const std::vector<CatalogBackup>& backups,
                     const std::vector<long long>& chosen)
{
    const std::vector<Recorded> dated = BySeries(backups)[CatalogSeries::Dated];
    std::vector<long long> wanted(chosen);
    std::sort(wanted.begin(), wanted.end());
    // How many of the first n dated backups are chosen, for each n: a range's chosen
    // backups are then told without a pass over them.
    std::vector<size_t> chosenBefore(dated.size() + 1, 0);
    // Dated seqs 3, 5, 8 with 5 and 8 chosen give 0, 0, 1, 2. A chosen seq that is not a dated
    // backup adds nothing.
    for (size_t i = 0; i < dated.size(); ++i)
        chosenBefore[i + 1] = chosenBefore[i] + (std::binary_search(wanted.begin(), wanted.end(), dated[i].seq) ? 1 : 0);
    ULONGLONG freed = 0;
    for (const HeldRange& range : ranges) {
        if (range.series != CatalogSeries::Dated) continue;
        RecordedAt from, to;
        std::tie(from, to) = Within(dated, range);
        size_t first = from - dated.begin(), end = to - dated.begin();
        // With those numbers, a range from 5 on has 2 chosen of 2 and counts; one from 3 to 5 has
        // 1 of 2 and does not. An empty stretch would pass as 0 of 0, hence the first test.
        if (end > first && chosenBefore[end] - chosenBefore[first] == end - first) freed += range.key.size;
    }
    return freed;
}

CatalogWork NeedsCataloguing(const std::vector<CatalogBackup>& recorded, const std::vector<PresentBackup>& present)
{
    CatalogWork work;
    auto same = [](CatalogSeries s, const std::wstring& f, CatalogSeries t, const std::wstring& g) {
        return s == t && FoldedName(f) == FoldedName(g);
    };
    for (const CatalogBackup& b : recorded) {
        auto there = std::find_if(present.begin(), present.end(),
                                  [&](const PresentBackup& p) { return same(b.series, b.folder, p.series, p.folder); });
        // An unknown time (0) on the disk matches any recorded one. With 100 recorded and 200 on
        // the disk, the backup is dropped here and catalogued by the loop below.
        if (there == present.end() || (there->time && there->time != b.time)) work.drop.push_back(b.seq);
    }
    for (const PresentBackup& p : present) {
        auto known = std::find_if(recorded.begin(), recorded.end(), [&](const CatalogBackup& b) {
            return same(b.series, b.folder, p.series, p.folder) && (!p.time || p.time == b.time);
        });
        if (known == recorded.end()) work.catalogue.push_back(p);
    }
    // Seqs grow in the order of recording, and ranges run by seq, so older backups must go first.
    // Unknown times sort before all known ones.
    std::stable_sort(work.catalogue.begin(), work.catalogue.end(),
                     [](const PresentBackup& a, const PresentBackup& b) { return a.time < b.time; });
    return work;
}

CopyState WhichChanged(const Sha256& recorded, const std::optional<Sha256>& copy, const std::optional<Sha256>& source)
{
    // A source that is absent or was not read cannot show a change, so the copy stays Intact.
    if (copy && *copy == recorded) return source && *source != recorded ? CopyState::SourceChanged : CopyState::Intact;
    // A copy that could not be read lands here too, like one with other bytes.
    return source && *source == recorded ? CopyState::DamagedReplaceable : CopyState::Damaged;
}
