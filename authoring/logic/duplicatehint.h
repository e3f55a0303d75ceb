#pragma once

// The note "与第 N 题重复" beside the stem while a new question is written.
// No widgets.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "authoring/logic/duplicates.h"
#include "store/bank.h"

namespace authoring {

/// The bank's stems held for the note, built a slice at a time while the
/// window stays responsive, and the note found for the stem last checked.
class DuplicateHint {
public:
    /// How long the stem rests before it is compared with the bank's stems.
    static constexpr int kDelayMs = 300;
    /// How many stems one slice of building reads in.
    static constexpr int kSlice = 2000;

    /// Starts reading the stems of a bank of `total` rows through `rows`,
    /// once: false when there is nothing to build (started already, a bank
    /// too large, or the stems cannot be read: the note is a help, never in
    /// the way).
    bool start(int total, const std::function<QList<store::StoredRow>()>& rows);
    /// Builds one slice; true once the stems are all in.
    bool buildSlice() { return m_finder.build(kSlice); }
    /// Forgets the stems and the note.
    void clear();

    /// A row stored or changed by the editor.
    void set(qint64 rowid, const QString& id, const QString& stem) { m_finder.set(rowid, id, stem); }
    void remove(qint64 rowid) { m_finder.remove(rowid); }

    /// Looks `stem` up; the note's text, "" when the stem repeats none.
    QString check(const QString& stem);
    /// No note.
    void reset() { m_note.reset(); }
    /// The question the note names.
    const std::optional<DuplicateFinder::Match>& note() const { return m_note; }
    /// "与第 N 题重复", with "(相似度 P%)" for a near duplicate; "" without a note.
    QString text() const;

private:
    DuplicateFinder m_finder;
    std::optional<DuplicateFinder::Match> m_note;
};

}  // namespace authoring
