#pragma once

#include <QList>
#include <QtGlobal>
#include <array>
#include <optional>

#include "store/study.h"

namespace practice {

/// The wrong-answer book's rule: a question enters the book when it is
/// answered wrong, in a practice or a test, and leaves it once it has been
/// answered right `leaveAfter` times in a row (the settings page's
/// "连续答对 N 次移出错题本"). A wrong answer restarts the count.
struct WrongBookRule {
    static constexpr int kMin = 1;
    static constexpr int kMax = 10;
    static constexpr int kDefault = 2;

    int leaveAfter = kDefault;

    /// The entry after an answer given at `at` (ms since 1970). A right
    /// answer to a question that is not in the book changes nothing.
    std::optional<store::WrongState> next(const std::optional<store::WrongState>& entry, bool right, qint64 at) const;
};

/// The review schedule along a forgetting curve, in local calendar days
/// (Julian day numbers): a question answered wrong is due again the next
/// day; a right answer on or after its due day moves it one step along the
/// intervals and makes it due that many days later, and after the last
/// interval it leaves the schedule; a right answer before it is due changes
/// nothing; a wrong answer at any time starts it over.
struct ReviewSchedule {
    static constexpr std::array<int, 6> kIntervals{1, 2, 4, 7, 15, 30};

    /// The entry after an answer on `today`; nothing once the question left
    /// the schedule (or never was in it).
    static std::optional<store::ReviewState> next(const std::optional<store::ReviewState>& entry, bool right,
                                                  qint64 today);
    static bool due(const store::ReviewState& state, qint64 today) { return state.dueDay <= today; }
    /// The entries due on `today`, oldest due first (then by 标识 as listed).
    static QList<store::ReviewEntry> dueOn(const QList<store::ReviewEntry>& entries, qint64 today);
};

/// Both rules on one answer: what the study store runs when it records.
/// Named, so that a write kept in the study spool runs them again later.
store::StudyStore::Rules studyRules(const WrongBookRule& book);
/// The rules a name of studyRules() stands for (the default book rule for
/// a name it does not know): the store::RulesFor of the program.
store::StudyStore::Rules studyRulesNamed(const QString& key);

}  // namespace practice
