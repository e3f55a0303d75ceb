/*
 * Computes how one answer changes a question's place in the wrong-answer book and in the review
 * schedule. Both steps take the old state and return the new one without touching a store;
 * studyRules() joins them under a name from which studyRulesNamed() can rebuild them.
 */
#include "practice/logic/studyrules.h"

#include <algorithm>

#include "store/studyspool.h"

namespace practice {

std::optional<store::WrongState> WrongBookRule::next(const std::optional<store::WrongState>& entry, bool right,
                                                     qint64 at) const {
    store::WrongState state = entry.value_or(store::WrongState{});
    if (!right) {
        ++state.wrongCount;
        state.streak = 0;
        state.lastWrong = at;
        state.inBook = true;
        return state;
    }
    // Returning the entry untouched keeps an absent one absent.
    if (!state.inBook) return entry;
    // With leaveAfter 2, wrong, right, right gives streaks 0, 1, 2 and the question leaves. Its
    // wrongCount stays, so a later mistake counts on from there.
    if (++state.streak >= std::clamp(leaveAfter, kMin, kMax)) {
        state.inBook = false;
        state.streak = 0;
    }
    return state;
}

std::optional<store::ReviewState> ReviewSchedule::next(const std::optional<store::ReviewState>& entry, bool right,
                                                       qint64 today) {
    if (!right) return store::ReviewState{0, today + kIntervals[0]};
    // Wrong on day 100 makes it due on 101; right on 101 moves it to step 1, due 103; right on 102
    // would change nothing.
    if (!entry || !due(*entry, today)) return entry;
    const int step = entry->step + 1;
    if (step >= int(kIntervals.size())) return std::nullopt;
    return store::ReviewState{step, today + kIntervals[size_t(step)]};
}

QList<store::ReviewEntry> ReviewSchedule::dueOn(const QList<store::ReviewEntry>& entries, qint64 today) {
    QList<store::ReviewEntry> due;
    for (const store::ReviewEntry& e : entries)
        if (ReviewSchedule::due(e.state, today)) due << e;
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.state.dueDay < b.state.dueDay; });
    return due;
}

store::StudyStore::Rules studyRules(const WrongBookRule& book) {
    return store::namedRules(QStringLiteral("leave-after:%1").arg(book.leaveAfter),
                             [book](const store::StudyAnswer& answer, store::QuestionState& state) {
                                 state.wrong = book.next(state.wrong, answer.right, answer.at);
                                 state.review = ReviewSchedule::next(state.review, answer.right, answer.day);
                             });
}

store::StudyStore::Rules studyRulesNamed(const QString& key) {
    static const QString prefix = QStringLiteral("leave-after:");
    bool ok = false;
    const int n = key.startsWith(prefix) ? key.mid(prefix.size()).toInt(&ok) : 0;
    WrongBookRule book;
    // "leave-after:25" becomes 10; an unreadable number keeps the default.
    if (ok) book.leaveAfter = qBound(WrongBookRule::kMin, n, WrongBookRule::kMax);
    return studyRules(book);
}

}  // namespace practice
