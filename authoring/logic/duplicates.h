#pragma once

// Finding questions whose stems repeat: the same stem written differently
// (exact duplicates) and nearly the same stem (near duplicates, by MinHash
// over character 3-grams with LSH banding; DESIGN.md and docs/benchmarks.md
// explain the method, its parameters and its speed). No widgets.

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "store/bank.h"

namespace authoring {

/// The form in which stems are compared: without white space of any kind,
/// without punctuation, full-width letters, digits and signs as their
/// half-width forms. Letter case and every other character count.
QString duplicateKey(const QString& stem);

/// The parameters of the near-duplicate search.
struct NearDuplicates {
    /// Stems are compared as sets of their runs of this many characters
    /// (3-grams) of duplicateKey(); a shorter key is one run.
    static constexpr int kGram = 3;
    /// MinHash signature: kBands bands of kRows hash values.
    static constexpr int kBands = 20;
    static constexpr int kRows = 5;
    /// Two stems are near duplicates when the Jaccard similarity of their
    /// 3-gram sets is at least this.
    static constexpr double kThreshold = 0.7;
};

/// The Jaccard similarity of the 3-gram sets of two keys (duplicateKey()): 1
/// for equal keys, 0 when they share no 3-gram.
double similarity(const QString& keyA, const QString& keyB);

/// The LSH band keys of a key: two keys share at least one band key with a
/// probability of 1 - (1 - s^kRows)^kBands, s their similarity().
using BandKeys = std::array<quint64, NearDuplicates::kBands>;
BandKeys bandKeys(const QString& key);

/// A group of rows whose stems repeat.
struct DuplicateGroup {
    bool exact = true;     ///< the same duplicateKey(); else near duplicates
    double lowest = 1.0;   ///< the lowest similarity of the pairs that joined the group
    double highest = 1.0;  ///< the highest
    QList<int> members;    ///< positions in the rows searched, ascending
};

/// Told how far a long search is (done of total steps); returns false to stop it.
using DuplicateProgress = std::function<bool(int done, int total)>;

/// The groups of rows (their 题目) with the same duplicateKey(), in the
/// order of their first member. Empty stems form no group.
QList<DuplicateGroup> exactDuplicates(const QList<store::StoredRow>& rows);

/// The groups of rows whose stems are near duplicates of each other (joined
/// through pairs of at least NearDuplicates::kThreshold similarity) without
/// all being the same, in the order of their first member. A pair reaches
/// the comparison through LSH banding, so a pair of similarity s is found
/// with the probability bandKeys() gives (99.96% at 0.8, 97.5% at 0.7).
/// Nothing when `progress` stopped it.
std::optional<QList<DuplicateGroup>> nearDuplicates(const QList<store::StoredRow>& rows,
                                                    const DuplicateProgress& progress = {});

/// The stems of a bank held for checking one stem at a time while a new
/// question is written: built a slice at a time (so the window stays
/// responsive), then kept up to date by the editor's own changes.
class DuplicateFinder {
public:
    /// Banks of more rows get no note: the finder would hold about 500 bytes
    /// per row (their keys and band keys), 840 MB at a million, and reading
    /// the stems at "出 题" would take seconds.
    static constexpr int kMaxRows = 100000;

    struct Match {
        qint64 rowid = -1;
        QString id;
        double similarity = 0;  ///< 1 for the same duplicateKey()
    };

    /// Starts over with `rows` (their 标识 and 题目); nothing is found until ready.
    void start(const QList<store::StoredRow>& rows);
    /// Builds up to `count` more rows; true once the finder is ready.
    bool build(int count);
    bool isStarted() const { return m_started; }
    bool isReady() const { return m_ready; }
    /// Forgets everything; isStarted() is false again.
    void clear();

    /// A row stored or changed by the editor (added or replaced).
    void set(qint64 rowid, const QString& id, const QString& stem);
    void remove(qint64 rowid);

    /// The row whose stem `stem` repeats: the same key first, else the most
    /// similar one of at least NearDuplicates::kThreshold; nothing while not
    /// ready or when there is none.
    std::optional<Match> match(const QString& stem) const;

private:
    struct Entry {
        qint64 rowid;
        QString id;
        QString key;
        bool alive;
    };
    // A new entry; `indexed` puts its band keys into m_bands (only while
    // they are being built).
    void add(qint64 rowid, const QString& id, const QString& stem, bool indexed);

    std::vector<Entry> m_entries;
    QList<store::StoredRow> m_pending;
    qsizetype m_built = 0;
    // Per band, (band key, entry) sorted by key, over the first m_indexed
    // entries; entries set later are compared one by one.
    std::array<std::vector<std::pair<quint32, int>>, NearDuplicates::kBands> m_bands;
    int m_indexed = 0;
    int m_bandsSorted = 0;
    bool m_started = false;
    bool m_ready = false;
};

}  // namespace authoring
