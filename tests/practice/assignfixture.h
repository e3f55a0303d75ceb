#pragma once

// A program folder with a bank and assignments published on data/assign.db,
// for the tests of the student's side of assignments.

#include <QDateTime>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "store/assign.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/pgassign.h"
#include "tests/common/engine.h"
#include "tests/common/fixture.h"

namespace assignfixture {

inline const QString kBank = QStringLiteral("作业");

/// The bank's questions: 1-4 single choice (answers A, B, C, D), 5 multiple
/// choice (AC), 6 true/false (B), 7 fill-in ("北京").
inline QList<store::Question> questions() {
    QList<store::Question> out;
    const char* answers[] = {"A", "B", "C", "D"};
    for (int i = 1; i <= 4; ++i)
        out << fixture::numbered(i, QStringLiteral("单选题"), QString::fromLatin1(answers[i - 1]));
    out << fixture::numbered(5, QStringLiteral("多选题"), QStringLiteral("AC"));
    out << fixture::numbered(6, QStringLiteral("判断题"), QStringLiteral("B"));
    store::Question capital = fixture::numbered(7, QStringLiteral("填空题"), QStringLiteral("北京"));
    capital.stem = QStringLiteral("中国的首都是____。");
    capital.options = {};
    out << capital;
    return out;
}

/// The paper of the first `count` questions, `points` each.
inline QList<store::PaperItem> paper(int count = 7, int points = 10) {
    QList<store::PaperItem> out;
    const QList<store::Question> qs = questions();
    for (int i = 0; i < count; ++i) out.append({i + 1, qs[i], points});
    return out;
}

inline qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

/// Rules of an assignment open from an hour ago for `closeInMs`.
inline store::AssignmentRules rules(int minutes, bool shuffle = true, qint64 closeInMs = 24 * 3600 * 1000LL) {
    store::AssignmentRules r;
    r.opensAt = nowMs() - 3600 * 1000;
    r.closesAt = nowMs() + closeInMs;
    r.minutes = minutes;
    r.shuffleOptions = shuffle;
    r.reveal = store::Reveal::AfterHandIn;
    return r;
}

/// Opens the assignments of `folder`: data/assign.db, or in the server run
/// of a test the server's, as its administrator.
inline std::unique_ptr<store::AssignmentStore> openStore(const QString& folder) {
    if (fixture::onServer())
        return store::openAssignServer(fixture::serverSettings(fixture::kAdmin, fixture::processDatabase()), {});
    return store::openAssignFile(folder);
}

/// A program folder with the bank 作业 and data/assign.db (or the server's
/// assignments, emptied).
struct Folder {
    Folder() {
        fixture::makeProgramFolder(dir.path());
        store::Database db(dir.path() + QStringLiteral("/data/tk.db"));
        fixture::addQuestions(db, store::Catalogue(db).create(kBank), questions());
        if (fixture::onServer()) fixture::resetServerDatabase();
    }
    std::unique_ptr<store::AssignmentStore> open() const { return openStore(dir.path()); }
    /// Publishes an assignment on the bank; returns it as stored.
    store::Assignment publish(const QString& title, const store::AssignmentRules& r,
                              const QList<store::PaperItem>& items = paper()) const {
        store::Assignment a;
        a.title = title;
        a.bank = kBank;
        a.rules = r;
        a.createdAt = nowMs();
        a.questions = int(items.size());
        for (const store::PaperItem& p : items) a.totalPoints += p.points;
        const auto s = open();
        a.id = s->publish(a, items);
        return a;
    }
    /// An opener of data/assign.db that acts as a store out of reach while
    /// `away` is set.
    std::function<std::unique_ptr<store::AssignmentStore>()> opener() const {
        return [path = dir.path(), away = away, tries = tries]() {
            ++*tries;
            if (*away) throw store::DbError(QStringLiteral("无法连接服务器"), 0, store::Failure::Connection);
            return openStore(path);
        };
    }
    QString journal() const { return dir.path() + QStringLiteral("/user/spool/assign.jsonl"); }

    QTemporaryDir dir;
    std::shared_ptr<std::atomic<bool>> away = std::make_shared<std::atomic<bool>>(false);
    /// The stores the opener was asked for.
    std::shared_ptr<std::atomic<int>> tries = std::make_shared<std::atomic<int>>(0);
};

/// The displayed letters of `run`'s question `position` whose texts are
/// those of the stored letters `stored`: what a student ticks to answer
/// `stored`, found by the texts on screen.
template <typename Run>
QString ticksFor(const Run& run, int position, const QString& stored) {
    const QStringList& order = run.optionOrder(position);
    const store::Question& q = run.item(position).question;
    QString out;
    for (int shown = 0; shown < order.size(); ++shown) {
        const QString text = q.options[order[shown].at(0).unicode() - u'A'];
        for (const QChar letter : stored)
            if (q.options[letter.unicode() - u'A'] == text) out += QChar(u'A' + shown);
    }
    return out;
}

}  // namespace assignfixture
