/*
 * Compares stems through a normalised key, either for equality or by the share of 3-grams two keys
 * have in common. To avoid comparing all pairs, a key's grams are condensed into a MinHash
 * signature and cut into bands; only keys that agree in a band become candidates, and the real
 * similarity then decides. nearDuplicates() applies this to a whole list and merges the pairs into
 * groups. DuplicateFinder keeps the same band keys for single lookups: start() comes first, then
 * build() until it returns true, and before that match() finds nothing.
 */
#include "authoring/logic/duplicates.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace authoring {

namespace {

constexpr int kHashes = NearDuplicates::kBands * NearDuplicates::kRows;

// Each step can be undone, so different inputs give different outputs. grams() relies on this: two
// different grams never share a hash.
quint64 splitmix(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The seeds of the kHashes hash functions of the signature, the same in every
// run so that signatures can be compared.
const std::array<quint64, kHashes>& seeds() {
    // Each seed is the mix of the one before. The table is filled once, on the first call.
    static const auto values = [] {
        std::array<quint64, kHashes> s{};
        quint64 x = 20240305;
        for (quint64& seed : s) seed = x = splitmix(x);
        return s;
    }();
    return values;
}

// The 3-grams of a key as hashes, sorted and each once; a key shorter than
// a 3-gram is one gram.
std::vector<quint64> grams(const QString& key) {
    std::vector<quint64> out;
    const qsizetype n = key.size();
    if (n == 0) return out;
    // "abcd" gives the two grams "abc" and "bcd"; "ab" is shorter than a gram and gives just "ab".
    const int width = int(std::min<qsizetype>(n, NearDuplicates::kGram));
    out.reserve(size_t(n - width + 1));
    for (qsizetype i = 0; i + width <= n; ++i) {
        // The width sits above the at most 48 bits of characters, so a short gram cannot equal a
        // longer one padded with zeros.
        quint64 value = quint64(width) << 56;
        for (int k = 0; k < width; ++k) value |= quint64(key.at(i + k).unicode()) << (16 * k);
        out.push_back(splitmix(value));
    }
    // jaccard() walks both lists in step and needs them ascending and without repeats.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

double jaccard(const std::vector<quint64>& a, const std::vector<quint64>& b) {
    // Two empty sets count as equal; this also keeps the division below from having a zero
    // divisor.
    if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1.0 : 0.0;
    size_t common = 0;
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    // "abcd" and "abce" share "abc" out of two grams each: 1 / (2 + 2 - 1), a third.
    return double(common) / double(a.size() + b.size() - common);
}

BandKeys bandsOf(const std::vector<quint64>& grams) {
    // MinHash: for each hash function the least hash of any gram.
    std::array<quint64, kHashes> signature;
    // Starts at the largest value so that any gram can lower it. An empty key keeps this signature
    // in full and would share every band with other empty keys, so the searches skip empty keys.
    signature.fill(~0ull);
    const auto& s = seeds();
    for (const quint64 gram : grams) {
        for (int h = 0; h < kHashes; ++h) {
            quint64 x = (gram ^ s[size_t(h)]) * 0xFF51AFD7ED558CCDull;
            x ^= x >> 33;
            signature[size_t(h)] = std::min(signature[size_t(h)], x);
        }
    }
    BandKeys keys{};
    for (int b = 0; b < NearDuplicates::kBands; ++b) {
        // All five values of a band are chained into one key, so in practice two keys agree here
        // only when all five agree. At similarity 0.3 that happens in one band with 0.3^5, about
        // 0.24%, and in at least one of the twenty with about 4.7%, which keeps unlike pairs
        // mostly out of the comparison.
        quint64 key = quint64(b);
        for (int r = 0; r < NearDuplicates::kRows; ++r)
            key = splitmix(key ^ signature[size_t(b * NearDuplicates::kRows + r)]);
        keys[size_t(b)] = key;
    }
    return keys;
}

// Disjoint sets over the distinct keys, with the lowest and highest
// similarity of the pairs that joined each set.
class Groups {
public:
    // Each key begins as its own set. A low of 1.0 and a high of 0.0 give way to the first
    // similarity that joins it.
    explicit Groups(int n) : m_parent(size_t(n)), m_low(size_t(n), 1.0), m_high(size_t(n), 0.0) {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }
    int find(int x) {
        while (m_parent[size_t(x)] != x) {
            // Hooks the node to its grandparent on the way up, which shortens the path for later
            // calls.
            m_parent[size_t(x)] = m_parent[size_t(m_parent[size_t(x)])];
            x = m_parent[size_t(x)];
        }
        return x;
    }
    void join(int a, int b, double similarity) {
        a = find(a);
        b = find(b);
        if (a != b) {
            m_parent[size_t(b)] = a;
            // The ranges of both sets are merged at the new root, since low() and high() are
            // meaningful only for a root, as find() returns it.
            m_low[size_t(a)] = std::min(m_low[size_t(a)], m_low[size_t(b)]);
            m_high[size_t(a)] = std::max(m_high[size_t(a)], m_high[size_t(b)]);
        }
        m_low[size_t(a)] = std::min(m_low[size_t(a)], similarity);
        m_high[size_t(a)] = std::max(m_high[size_t(a)], similarity);
    }
    double low(int root) const { return m_low[size_t(root)]; }
    double high(int root) const { return m_high[size_t(root)]; }

private:
    std::vector<int> m_parent;
    std::vector<double> m_low, m_high;
};

void sortByFirstMember(QList<DuplicateGroup>& groups) {
    // Needs groups that are not empty. A row belongs to one group at most, so first members never
    // tie.
    std::sort(groups.begin(), groups.end(),
              [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.members.first() < b.members.first(); });
}

}  // namespace

QString duplicateKey(const QString& stem) {
    QString key;
    key.reserve(stem.size());
    for (const QChar c : stem) {
        char16_t u = c.unicode();
        // Full-width forms lie 0xFEE0 above their ASCII counterparts: U+FF1D becomes "=". This
        // comes before the punctuation test, so a full-width comma is dropped like a plain one.
        // "=" and "+" are symbols, not punctuation, and stay: "x = 1" with any spacing or width
        // gives "x=1".
        if (u >= 0xFF01 && u <= 0xFF5E) u = char16_t(u - 0xFEE0);
        const QChar half(u);
        if (u == 0x3000 || half.isSpace() || half.isPunct()) continue;
        key.append(half);
    }
    return key;
}

double similarity(const QString& keyA, const QString& keyB) {
    if (keyA == keyB) return 1.0;
    return jaccard(grams(keyA), grams(keyB));
}

BandKeys bandKeys(const QString& key) { return bandsOf(grams(key)); }

QList<DuplicateGroup> exactDuplicates(const QList<store::StoredRow>& rows) {
    // Maps a key to its place in `groups`. The places must hold during the scan, which is why
    // single rows are removed only after it.
    QHash<QString, int> groupOf;
    QList<DuplicateGroup> groups;
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = duplicateKey(rows[i].question.stem);
        if (key.isEmpty()) continue;
        const auto known = groupOf.constFind(key);
        if (known != groupOf.cend()) {
            groups[*known].members << i;
        } else {
            groupOf.insert(key, int(groups.size()));
            groups.append({true, 1.0, 1.0, {i}});
        }
    }
    // Removal keeps the order, and groups were opened in row order, so they stay sorted by first
    // member.
    groups.removeIf([](const DuplicateGroup& g) { return g.members.size() < 2; });
    return groups;
}

std::optional<QList<DuplicateGroup>> nearDuplicates(const QList<store::StoredRow>& rows,
                                                    const DuplicateProgress& progress) {
    // Each distinct key once: rows of the same key are exact duplicates.
    QHash<QString, int> distinct;
    QList<QString> keys;
    QList<QList<int>> rowsOf;
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = duplicateKey(rows[i].question.stem);
        if (key.isEmpty()) continue;
        const auto known = distinct.constFind(key);
        if (known != distinct.cend()) {
            rowsOf[*known] << i;
        } else {
            distinct.insert(key, int(keys.size()));
            keys << key;
            rowsOf.append(QList<int>{i});
        }
    }
    const int n = int(keys.size());
    // Progress counts one step per distinct key and one per band: 5000 keys make 5020 steps.
    const int total = n + NearDuplicates::kBands;
    const auto goOn = [&progress, total](int done) { return !progress || progress(done, total); };

    std::vector<BandKeys> bands(static_cast<size_t>(n));
    for (int d = 0; d < n; ++d) {
        bands[size_t(d)] = bandKeys(keys[d]);
        // Asks after every thousandth key. A stopped search returns nothing, which differs from
        // the empty list of a search that found no group.
        if (d % 1000 == 999 && !goOn(d + 1)) return std::nullopt;
    }
    if (!goOn(n)) return std::nullopt;

    // Pairs that share a band key are compared; pairs already in one group
    // need no comparison for the grouping.
    Groups groups(n);
    std::vector<std::pair<quint64, int>> bucket(static_cast<size_t>(n));
    std::vector<std::vector<quint64>> gramsOf;
    for (int b = 0; b < NearDuplicates::kBands; ++b) {
        for (int d = 0; d < n; ++d) bucket[size_t(d)] = {bands[size_t(d)][size_t(b)], d};
        // Sorting by band key brings the keys that share it together, so each run of equal values
        // is one bucket of candidates.
        std::sort(bucket.begin(), bucket.end());
        for (size_t start = 0; start < bucket.size();) {
            size_t end = start + 1;
            while (end < bucket.size() && bucket[end].first == bucket[start].first) ++end;
            if (end - start > 1) {
                // Grams are computed when a pair first needs them and kept for this bucket only.
                // Keys are not empty here, so an empty entry means not yet computed.
                gramsOf.assign(end - start, {});
                for (size_t i = start; i < end; ++i) {
                    for (size_t j = i + 1; j < end; ++j) {
                        const int a = bucket[i].second;
                        const int c = bucket[j].second;
                        // Groups are transitive: if a and b match at 0.75 and b and c at 0.72, all
                        // three are together, with lowest 0.72 and highest 0.75, even when a and c
                        // alone are less alike. Such a skipped pair does not enter the range.
                        if (groups.find(a) == groups.find(c)) continue;
                        auto& ga = gramsOf[i - start];
                        auto& gc = gramsOf[j - start];
                        if (ga.empty()) ga = grams(keys[a]);
                        if (gc.empty()) gc = grams(keys[c]);
                        const double s = jaccard(ga, gc);
                        if (s >= NearDuplicates::kThreshold) groups.join(a, c, s);
                    }
                }
            }
            start = end;
        }
        if (!goOn(n + b + 1)) return std::nullopt;
    }

    QHash<int, int> groupAt;
    QList<DuplicateGroup> out;
    QList<int> sizes;
    for (int d = 0; d < n; ++d) {
        const int root = groups.find(d);
        auto at = groupAt.find(root);
        if (at == groupAt.end()) {
            at = groupAt.insert(root, int(out.size()));
            out.append({false, groups.low(root), groups.high(root), {}});
            sizes << 0;
        }
        out[*at].members << rowsOf[d];
        // Counts distinct keys, not rows. Three rows of one key count 1 and are left out below as
        // purely exact duplicates.
        ++sizes[*at];
    }
    QList<DuplicateGroup> near;
    for (int g = 0; g < out.size(); ++g) {
        if (sizes[g] < 2) continue;
        // Members were appended key by key: a key at rows 0 and 5 joined by one at row 2 gives 0,
        // 5, 2 until sorted.
        std::sort(out[g].members.begin(), out[g].members.end());
        near << out[g];
    }
    sortByFirstMember(near);
    return near;
}

// ---------------------------------------------------------------- DuplicateFinder

void DuplicateFinder::clear() {
    m_entries.clear();
    m_pending.clear();
    m_built = 0;
    for (auto& band : m_bands) band.clear();
    m_indexed = 0;
    m_bandsSorted = 0;
    m_started = false;
    m_ready = false;
}

void DuplicateFinder::start(const QList<store::StoredRow>& rows) {
    clear();
    m_pending = rows;
    m_started = true;
    for (auto& band : m_bands) band.reserve(size_t(rows.size()));
    m_entries.reserve(size_t(rows.size()));
}

void DuplicateFinder::add(qint64 rowid, const QString& id, const QString& stem, bool indexed) {
    const QString key = duplicateKey(stem);
    const int entry = int(m_entries.size());
    // Entries are never erased one by one, because the bands refer to them by position; remove()
    // only marks them dead.
    m_entries.push_back({rowid, id, key, true});
    if (indexed) {
        const BandKeys keys = bandKeys(key);
        // Only the low 32 bits of a band key are kept, which halves the pair's size. A chance
        // agreement merely adds a candidate that match() then compares in full.
        for (int b = 0; b < NearDuplicates::kBands; ++b)
            m_bands[size_t(b)].push_back({quint32(keys[size_t(b)]), entry});
        // Right only while no unindexed entry comes before this one. set() ensures it by adding
        // unindexed entries only once no pending row is left.
        m_indexed = entry + 1;
    }
}

bool DuplicateFinder::build(int count) {
    if (!m_started || m_ready) return m_ready;
    // First every row's band keys, then one band sorted per call.
    if (m_built < m_pending.size()) {
        // `count` must be positive or building never advances. With 5000 rows and a count of 2000,
        // three calls read rows and twenty sort bands, so the 23rd returns true.
        const qsizetype end = std::min<qsizetype>(m_pending.size(), m_built + qsizetype(count));
        for (; m_built < end; ++m_built) {
            const store::StoredRow& row = m_pending[m_built];
            add(row.rowid, row.question.id, row.question.stem, true);
        }
        return false;
    }
    auto& band = m_bands[size_t(m_bandsSorted)];
    std::sort(band.begin(), band.end());
    if (++m_bandsSorted < NearDuplicates::kBands) return false;
    m_pending.clear();
    // Reset together with the pending list: set() takes equal values as the sign that reading is
    // over.
    m_built = 0;
    m_ready = true;
    return true;
}

void DuplicateFinder::set(qint64 rowid, const QString& id, const QString& stem) {
    if (!m_started) return;
    // Retires the row's earlier stem first, so a rowid has one live entry or pending row at most.
    remove(rowid);
    // While the rows are read the row joins them; once they are all in, it
    // is compared on its own.
    if (m_built == m_pending.size()) {
        add(rowid, id, stem, false);
    } else {
        store::StoredRow row{rowid, {}};
        row.question.id = id;
        row.question.stem = stem;
        m_pending << row;
    }
}

void DuplicateFinder::remove(qint64 rowid) {
    for (Entry& e : m_entries)
        if (e.rowid == rowid) e.alive = false;
    // Rows before m_built are already entries, handled above; taking them out of the list would
    // shift the position where build() goes on.
    for (qsizetype i = m_built; i < m_pending.size();) {
        if (m_pending[i].rowid == rowid)
            m_pending.removeAt(i);
        else
            ++i;
    }
}

std::optional<DuplicateFinder::Match> DuplicateFinder::match(const QString& stem) const {
    if (!m_ready) return std::nullopt;
    const QString key = duplicateKey(stem);
    if (key.isEmpty()) return std::nullopt;
    const BandKeys keys = bandKeys(key);
    std::vector<int> candidates;
    for (int b = 0; b < NearDuplicates::kBands; ++b) {
        const auto& band = m_bands[size_t(b)];
        const quint32 k = quint32(keys[size_t(b)]);
        // Entry numbers start at 0, so -1 lands on the first pair with this band key.
        auto it = std::lower_bound(band.begin(), band.end(), std::pair<quint32, int>{k, -1});
        for (; it != band.end() && it->first == k; ++it) candidates.push_back(it->second);
    }
    // Entries added since the bands were sorted are compared one by one.
    for (int e = m_indexed; e < int(m_entries.size()); ++e) candidates.push_back(e);
    // One entry can turn up in several bands, and is compared once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::optional<Match> best;
    std::vector<quint64> mine;
    for (const int c : candidates) {
        const Entry& e = m_entries[size_t(c)];
        if (!e.alive || e.key.isEmpty()) continue;
        double s = 1.0;
        if (e.key != key) {
            if (mine.empty()) mine = grams(key);
            s = jaccard(mine, grams(e.key));
        }
        // Candidates run in ascending order and only a strictly higher similarity replaces the
        // best, so among equals the entry added first wins.
        if (s >= NearDuplicates::kThreshold && (!best || s > best->similarity)) best = Match{e.rowid, e.id, s};
    }
    return best;
}

}  // namespace authoring
