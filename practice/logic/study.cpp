/*
 * Records what a student does on a question bank and reads it back as study lists, figures and a
 * workbook. An event is packed into a closure with its values copied and passed to queue(), which
 * notes the write's number under the parts it changes; read() uses those numbers to wait for just
 * the writes it depends on. Lists pass through checked(), which compares entries with the bank and
 * queues the removal of stale ones. Failures on either thread end in report(), which switches
 * features off and speaks once. Until open() has succeeded, reads return empty results and writes
 * are dropped.
 */
#include "practice/logic/study.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "basics/text.h"
#include "platform/clock.h"
#include "practice/logic/login.h"
#include "store/database.h"
#include "workbook/workbook.h"

namespace practice {

namespace {

struct AskedByText {
    AskedBy by;
    const char* code;
    const char* name;
};

// Searched in both directions: by value when an answer is recorded, by code when one is displayed.
// The codes are kept in the stored answers, so changing one here makes older rows show their raw
// code instead of a name.
constexpr AskedByText kAskedBy[] = {
    {AskedBy::Order, "order", "顺序练习"},
    {AskedBy::Random, "random", "随机练习"},
    {AskedBy::Chapter, "chapter", "分类练习"},
    {AskedBy::Range, "range", "指定练习"},
    {AskedBy::WrongBook, "wrongbook", "错题练习"},
    {AskedBy::Favourites, "favourites", "收藏练习"},
    {AskedBy::Review, "review", "今日复习"},
    {AskedBy::Weakest, "weakest", "最弱章节练习"},
    {AskedBy::ContinueOrder, "continue", "继续顺序练习"},
    {AskedBy::Test, "test", "模拟测试"},
};

QString dateTimeText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

QString askedByCode(AskedBy by) {
    for (const AskedByText& t : kAskedBy)
        if (t.by == by) return QString::fromLatin1(t.code);
    // A value absent from the table gives a null string.
    return {};
}

QString askedByName(const QString& code) {
    for (const AskedByText& t : kAskedBy)
        if (code == QLatin1String(t.code)) return QString::fromUtf8(t.name);
    // A code the table lacks is shown as it was stored, so such rows still export.
    return code;
}

Study::Study(const Login& login) : m_login(login) {}

Study::~Study() {
    // Everything queued is written and synced before the store closes.
    m_queue.reset();
}

// The folder is captured by value because the opener is kept and called again later for the
// writing store, after this call has returned.
void Study::open(const QString& dataFolder) {
    open([dataFolder](store::StudySync sync) { return store::openStudyStore(dataFolder, sync); });
}

void Study::open(store::DataModule& dataModule) { open(dataModule.studyOpener(studyRulesNamed)); }

namespace {

// The offers made, one line per student and server: a hash of both.
QString offersFile(const QString& folder) { return folder + QStringLiteral("/spool/study-moves"); }

// The name is trimmed, so stray spaces do not make a second student. The hex digest holds no line
// break, which lets offered() compare whole lines.
QByteArray offerKey(const QString& serverKey, const QString& student) {
    return QCryptographicHash::hash((serverKey + QLatin1Char('\n') + basics::trim(student)).toUtf8(),
                                    QCryptographicHash::Sha256)
        .toHex();
}

// A file that cannot be opened counts as no offer made yet.
bool offered(const QString& folder, const QByteArray& key) {
    QFile file(offersFile(folder));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll().split('\n').contains(key);
}

void rememberOffer(const QString& folder, const QByteArray& key) {
    const QString path = offersFile(folder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::Append)) file.write(key + '\n');
}

}  // namespace

// The order matters: ask, drain the queue, copy the file aside, copy the records, and only then
// remember the offer. A step that fails returns its message with the offer still open, while a
// refusal is remembered at once. An empty result means there is nothing to tell the student.
std::optional<QString> Study::offerMove(const QString& dataFolder, const QString& rememberIn, const QString& serverKey,
                                        const std::function<bool(const QString&)>& ask) {
    const QString path = store::studyPath(dataFolder);
    if (serverKey.isEmpty() || !available() || !recording() || !QFileInfo(path).isFile()) return std::nullopt;
    const QByteArray key = offerKey(serverKey, m_login.student());
    if (offered(rememberIn, key)) return std::nullopt;
    try {
        if (!store::hasStudyRecords(*store::openStudyFile(path), m_login.student())) return std::nullopt;
    } catch (const store::DbError&) {
        return std::nullopt;  // a file that cannot be read has nothing to offer
    }
    const bool move = ask(QStringLiteral("这台电脑的学习记录文件里有“%1”以前的学习记录(错题本、复习、收藏和答题记录)。"
                                         "\n\n要把它们转移到服务器上吗?转移后在教室的任何一台电脑上都能看到;"
                                         "本机的文件会另存一份作为备份。\n\n这个问题只问一次。")
                              .arg(m_login.student()));
    if (!move) {
        rememberOffer(rememberIn, key);
        return std::nullopt;
    }
    // Everything queued so far is on the server first, so that the moved
    // records come after nothing they should precede.
    if (m_queue) m_queue->waitWritten();
    // The name carries the time to the second, such as study-20240305-091500.db. A file already
    // there under that name is kept as the backup, since QFile::copy does not overwrite.
    const QString backup =
        QFileInfo(path).absolutePath() +
        QStringLiteral("/study-%1.db").arg(platform::now().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    if (!QFile::exists(backup) && !QFile::copy(path, backup))
        return QStringLiteral("无法把学习记录文件另存为 %1,学习记录没有转移。").arg(QDir::toNativeSeparators(backup));
    try {
        store::copyStudyRecords(*store::openStudyFile(path), *m_store, m_login.student());
    } catch (const store::DbError& e) {
        return QStringLiteral("学习记录没有转移到服务器,下次登录时会再问:\n") + e.message();
    }
    // Reached only after the copy succeeded; remembering earlier would stop the question from
    // coming back after a failure.
    rememberOffer(rememberIn, key);
    return QStringLiteral("学习记录已转移到服务器。本机原来的学习记录另存在 %1。")
        .arg(QDir::toNativeSeparators(backup));
}

// May be called again to switch stores. The old queue is finished before its store goes, and the
// write numbers are cleared because they belong to that queue. m_reported is not reset, so one
// message covers all openings of this object.
void Study::open(const Opener& opener) {
    m_queue.reset();
    m_lastWrite = {};
    m_store.reset();
    m_available = true;
    m_recording = true;
    try {
        m_store = opener(store::StudySync::EachCommit);
    } catch (const store::DbError& e) {
        report(e.message(), true);
        return;
    }
    // No queue is made for a read-only store: reads then have nothing to wait for, and queue()
    // drops writes.
    if (m_store->readOnly()) {
        m_recording = false;
        report(QStringLiteral("学习记录文件 %1 是只读的").arg(QDir::toNativeSeparators(m_store->location())), false);
        return;
    }
    // The writing thread's failures wait for the next step here, which
    // reports them (a box is shown on this thread only).
    auto failure = std::make_shared<std::pair<std::mutex, QString>>();
    m_failure = failure;
    m_queue = std::make_unique<store::StudyQueue>([opener] { return opener(store::StudySync::OnSync); },
                                                  [failure](const QString& why) {
                                                      const std::lock_guard lock(failure->first);
                                                      // Only the first failure is kept until it is taken;
                                                      // later ones are often just its consequences.
                                                      if (failure->second.isEmpty()) failure->second = why;
                                                  });
}

// The failure is taken after the wait, so one that happens during the final writes is still
// reported.
void Study::flush() {
    if (m_queue) m_queue->waitDurable();
    takeFailure();
}

qint64 Study::today() { return platform::now().date().toJulianDay(); }

// A reading failure turns off reading and recording, a writing failure only recording. The flags
// are set before the m_reported test, so a second failure still takes effect even though it is
// silent.
void Study::report(const QString& why, bool reading) {
    if (reading) m_available = false;
    m_recording = false;
    if (m_reported) return;
    m_reported = true;
    const QString what = reading ? QStringLiteral("错题本、复习、收藏和学习记录本次无法使用")
                                 : QStringLiteral("本次不再记录答题情况(错题本、复习、收藏和学习记录)");
    if (m_report) m_report(why + QStringLiteral("\n\n练习和测试照常进行,但") + what + QStringLiteral("。"));
}

void Study::takeFailure() {
    if (!m_failure) return;
    QString why;
    {
        // The text is moved out under the lock and reported after it is released; a message box
        // opened while holding it would block the writing thread's failure callback.
        const std::lock_guard lock(m_failure->first);
        why = std::exchange(m_failure->second, QString());
    }
    if (!why.isEmpty()) report(why, false);
}

// Bit n of `reads` matches m_lastWrite[n]. With Answers | Tests (1 + 16), slots 0 and 4 are looked
// at; if they hold 7 and 5, the wait is for write 7, even when a favourite was queued as number 9.
bool Study::read(unsigned reads, const std::function<void(store::StudyStore&)>& f) {
    if (m_queue) {
        quint64 upTo = 0;
        for (size_t part = 0; part < m_lastWrite.size(); ++part)
            if (reads & (1u << part)) upTo = qMax(upTo, m_lastWrite[part]);
        // Zero means that no write touching these parts was queued since the store was opened, so
        // there is no wait.
        if (upTo > 0) m_queue->waitWritten(upTo);
    }
    // Comes after the wait to pick up a failure of the awaited writes. Such a failure stops
    // recording but leaves the store readable, so the reading below still runs.
    takeFailure();
    if (!available()) return false;
    try {
        f(*m_store);
        return true;
    } catch (const store::DbError& e) {
        report(e.message(), true);
    }
    return false;
}

// A pending failure is taken first, because it turns recording off and this write must then be
// dropped. `changes` has to name every part the write touches: a missing bit lets a later read()
// run before the write is committed.
void Study::queue(unsigned changes, store::StudyQueue::Write write) {
    takeFailure();
    if (!recording() || !m_queue) return;
    const quint64 number = m_queue->push(std::move(write));
    for (size_t part = 0; part < m_lastWrite.size(); ++part)
        if (changes & (1u << part)) m_lastWrite[part] = number;
}

store::StudyScope Study::scope() const { return store::StudyScope{m_login.bank(), m_login.student()}; }

void Study::recordAnswer(const QString& id, const store::Question& row, bool right, AskedBy by,
                         const std::optional<store::OrderPosition>& next) {
    // One reading of the clock supplies both the time and the day, so the two agree even around
    // midnight.
    const QDateTime now = platform::now();
    const store::StudyAnswer answer{now.toMSecsSinceEpoch(),
                                    now.date().toJulianDay(),
                                    m_login.bank(),
                                    m_login.student(),
                                    id,
                                    store::stemHash(row.stem),
                                    row.chapter,
                                    right,
                                    askedByCode(by)};
    // Position is marked only when there is a position to save. The rules are built now, so a
    // later setLeaveAfter() does not alter answers already queued.
    queue(Answers | Book | Reviews | (next ? unsigned(Position) : 0u),
          [answer, rules = studyRules(m_rule), next](store::StudyStore& s) { s.record({answer}, rules, next); });
}

// All the answers carry the time of the test entry itself. The answer list is moved into the
// closure, so the calling thread builds no rows.
void Study::recordTest(QList<TestAnswer> answers, const store::ResultRow& result) {
    const QDateTime now = platform::now();
    const store::TestEntry test{
        now.toMSecsSinceEpoch(),     result.bank, result.name, result.count, result.right, result.wrong, result.rating,
        basics::trim(result.elapsed)};
    // The rows are made on the writing thread, a slice at a time, all in
    // the one transaction the queue gives a write.
    queue(Answers | Book | Reviews | Tests,
          [answers = std::move(answers), test, bank = m_login.bank(), student = m_login.student(),
           rules = studyRules(m_rule), day = now.date().toJulianDay()](store::StudyStore& s) {
              const QString mode = askedByCode(AskedBy::Test);
              constexpr qsizetype kSlice = 10000;
              // For 25000 answers the slices are 0 to 9999, 10000 to 19999 and 20000 to 24999. An
              // empty test records no answers but still adds its entry.
              for (qsizetype from = 0; from < answers.size(); from += kSlice) {
                  QList<store::StudyAnswer> rows;
                  const qsizetype to = qMin(answers.size(), from + kSlice);
                  rows.reserve(to - from);
                  for (qsizetype i = from; i < to; ++i) {
                      const TestAnswer& a = answers[i];
                      rows << store::StudyAnswer{
                          test.at, day, bank, student, a.question.question, a.question.stemHash, a.question.chapter,
                          a.right, mode};
                  }
                  s.record(rows, rules);
              }
              s.addTest(test);
          });
}

// The stem's hash is stored with the entry; checked() later compares it with the bank to notice a
// reworded question.
void Study::setFavourite(const QString& id, const store::Question& row, bool on) {
    queue(Favourites, [bank = m_login.bank(), student = m_login.student(),
                       question = store::StudyQuestion{id, store::stemHash(row.stem), row.chapter}, on,
                       at = platform::now().toMSecsSinceEpoch()](store::StudyStore& s) {
        s.setFavourite(bank, student, question, on, at);
    });
}

void Study::removeFavourites(const QStringList& ids) {
    queue(Favourites, [bank = m_login.bank(), student = m_login.student(), ids](store::StudyStore& s) {
        // A removal has just the ID at hand, so hash and chapter are passed empty and the time as
        // 0.
        for (const QString& id : ids) s.setFavourite(bank, student, {id, {}, {}}, false, 0);
    });
}

// Also false when the store cannot be read.
bool Study::isFavourite(const QString& id) {
    bool on = false;
    read(Favourites, [&](store::StudyStore& s) { on = s.isFavourite(m_login.bank(), m_login.student(), id); });
    return on;
}

void Study::leaveWrongBook(const QStringList& ids) {
    queue(Book, [bank = m_login.bank(), student = m_login.student(), ids](store::StudyStore& s) {
        s.leaveWrongBook(bank, student, ids);
    });
}

void Study::clearPosition() {
    queue(Position, [bank = m_login.bank(), student = m_login.student()](store::StudyStore& s) {
        s.clearPosition(bank, student);
    });
}

template <typename Entry>
QList<StudyItem> Study::checked(const QList<Entry>& entries,
                                const std::function<void(StudyItem&, const Entry&)>& fill) {
    QList<StudyItem> items;
    // A missing bank must end here: otherwise its questions would look deleted and the student's
    // entries would be forgotten.
    if (entries.isEmpty() || !m_login.bankExists()) return items;
    QStringList gone;
    for (const Entry& e : entries) {
        const store::Question q = m_login.question(e.question);
        // An ID that now carries a different stem is treated as another question, so the old entry
        // does not attach to it.
        if (q.id.isEmpty() || store::stemHash(q.stem) != e.stemHash) {
            gone << e.question;
            continue;
        }
        StudyItem item{e, q.type, q.stem};
        fill(item, e);
        items << item;
    }
    // Queued after the loop as one write. It marks four parts, so the next read of any of them
    // waits until the stale entries are gone; Answers and Tests are not marked.
    if (!gone.isEmpty())
        queue(Book | Reviews | Favourites | Position, [bank = m_login.bank(), student = m_login.student(),
                                                       gone](store::StudyStore& s) { s.forget(bank, student, gone); });
    return items;
}

// The entries are copied out first and checked after read() has returned, so bank lookups stay
// outside its error handling. A failed read leaves them empty and gives an empty list.
QList<StudyItem> Study::wrongBook() {
    QList<store::WrongEntry> entries;
    read(Book, [&](store::StudyStore& s) { entries = s.wrongBook(m_login.bank(), m_login.student()); });
    return checked<store::WrongEntry>(entries, [](StudyItem& item, const store::WrongEntry& e) {
        item.wrongCount = e.state.wrongCount;
        item.lastWrong = e.state.lastWrong;
    });
}

QList<StudyItem> Study::favourites() {
    QList<store::FavouriteEntry> entries;
    read(Favourites, [&](store::StudyStore& s) { entries = s.favourites(m_login.bank(), m_login.student()); });
    return checked<store::FavouriteEntry>(
        entries, [](StudyItem& item, const store::FavouriteEntry& e) { item.added = e.added; });
}

QList<StudyItem> Study::dueReviews() {
    QList<store::ReviewEntry> entries;
    read(Reviews, [&](store::StudyStore& s) { entries = s.reviews(m_login.bank(), m_login.student()); });
    // Filtering by day comes first, so the bank is asked only about due questions. An entry whose
    // question vanished can therefore stay until it falls due or another list finds it.
    return checked<store::ReviewEntry>(
        ReviewSchedule::dueOn(entries, today()),
        [](StudyItem& item, const store::ReviewEntry& e) { item.dueDay = e.state.dueDay; });
}

std::optional<int> Study::continueIndex() {
    std::optional<store::OrderPosition> saved;
    read(Position, [&](store::StudyStore& s) { saved = s.position(m_login.bank(), m_login.student()); });
    if (!saved) return std::nullopt;
    return resumeIndex(m_login.ids(), *saved);
}

// The counts come from the same checked lists the pages use, so entries no longer in the bank are
// not counted, and calling this can queue their removal.
TodaySummary Study::summary() {
    TodaySummary today;
    if (!available()) return today;
    today.due = int(dueReviews().size());
    today.wrongBook = int(wrongBook().size());
    today.favourites = int(favourites().size());
    read(Answers | Tests, [&](store::StudyStore& s) {
        const QList<store::TestEntry> tests = s.tests(scope());
        if (!tests.isEmpty()) today.lastTest = tests.last();
        store::StudyScope week = scope();
        // Today and the six days before it make seven. The qualified name is needed because the
        // local variable `today` hides the function.
        week.fromDay = Study::today() - 6;
        today.lastSevenDays = sumOf(s.byDay(week));
    });
    today.continueAt = continueIndex();
    return today;
}

// If the reading fails partway, the fields not yet filled keep their defaults.
StudyRecord Study::record() {
    StudyRecord record;
    read(Answers | Tests, [&](store::StudyStore& s) {
        record.totals = s.totals(scope());
        const QList<store::Tally> chapters = s.byChapter(scope());
        record.chapters = chapterAccuracies(chapters);
        record.weakest = weakestChapter(chapters);
        record.tests = testPoints(s.tests(scope()));
    });
    return record;
}

// Rows are written while the answers are being read, so they are not gathered in a list first. The
// file is saved last: a failed read throws before anything is written to `path`.
void Study::exportRecord(const QString& path) {
    if (!available()) throw workbook::Error(QStringLiteral("学习记录无法使用,不能导出"));
    workbook::NewWorkbook book;
    book.addSheet(QStringLiteral("答题记录"));
    const QStringList answerHeader{QStringLiteral("时间"), QStringLiteral("题库"), QStringLiteral("姓名"),
                                   QStringLiteral("标识"), QStringLiteral("章节"), QStringLiteral("结果"),
                                   QStringLiteral("方式")};
    for (int c = 0; c < answerHeader.size(); ++c) book.setText(0, c, answerHeader[c]);
    int row = 1;
    QList<store::TestEntry> tests;
    const bool done = read(Answers | Tests, [&](store::StudyStore& s) {
        s.eachAnswer(scope(), [&](const store::StudyAnswer& a) {
            book.setText(row, 0, dateTimeText(a.at));
            book.setText(row, 1, a.bank);
            book.setText(row, 2, a.student);
            book.setText(row, 3, a.question);
            book.setText(row, 4, a.chapter);
            book.setText(row, 5, a.right ? QStringLiteral("对") : QStringLiteral("错"));
            book.setText(row, 6, askedByName(a.mode));
            ++row;
        });
        // Kept for later, since the second sheet is added only once the answers are finished.
        tests = s.tests(scope());
    });
    if (!done) throw workbook::Error(QStringLiteral("学习记录无法读取,没有导出"));
    book.addSheet(QStringLiteral("模拟测试"));
    const QStringList testHeader{QStringLiteral("日期"), QStringLiteral("题量"),      QStringLiteral("对题"),
                                 QStringLiteral("错题"), QStringLiteral("正确率(%)"), QStringLiteral("成绩"),
                                 QStringLiteral("用时")};
    for (int c = 0; c < testHeader.size(); ++c) book.setText(0, c, testHeader[c]);
    row = 1;
    for (const store::TestEntry& t : std::as_const(tests)) {
        book.setText(row, 0, dateTimeText(t.at));
        book.setNumber(row, 1, t.count);
        book.setNumber(row, 2, t.right);
        book.setNumber(row, 3, t.wrong);
        book.setNumber(row, 4, percentOf(t.right, t.count));
        book.setText(row, 5, t.rating);
        book.setText(row, 6, t.elapsed);
        ++row;
    }
    book.save(path);
}

}  // namespace practice
