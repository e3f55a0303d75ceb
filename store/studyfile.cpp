// The study store in an SQLite file of its own (data/study.db), beside the
// database of the banks.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <optional>

#include "store/database.h"
#include "store/sqltext.h"
#include "store/study.h"

namespace store {

namespace {

// The layout of the file, in PRAGMA user_version. A file of a later version
// was made by a newer program and is not touched.
constexpr int kVersion = 1;

// The size of the write-ahead log from which sync() folds it into the file.
constexpr qint64 kLogLimit = 4 << 20;

const char* const kSchema = R"(
CREATE TABLE answers(
  at INTEGER NOT NULL, day INTEGER NOT NULL,
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL, correct INTEGER NOT NULL, mode TEXT NOT NULL);
CREATE INDEX answers_by_chapter ON answers(bank, student, chapter, correct);
CREATE INDEX answers_by_day ON answers(bank, student, day, correct);
CREATE TABLE wrong_book(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL,
  wrong_count INTEGER NOT NULL, streak INTEGER NOT NULL, last_wrong INTEGER NOT NULL, in_book INTEGER NOT NULL,
  PRIMARY KEY(bank, student, question)) WITHOUT ROWID;
CREATE TABLE reviews(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL, step INTEGER NOT NULL, due_day INTEGER NOT NULL,
  PRIMARY KEY(bank, student, question)) WITHOUT ROWID;
CREATE TABLE favourites(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL, added INTEGER NOT NULL,
  PRIMARY KEY(bank, student, question)) WITHOUT ROWID;
CREATE TABLE tests(
  at INTEGER NOT NULL, bank TEXT NOT NULL, student TEXT NOT NULL,
  count INTEGER NOT NULL, correct INTEGER NOT NULL, wrong INTEGER NOT NULL, rating TEXT NOT NULL, elapsed TEXT NOT NULL);
CREATE INDEX tests_by_student ON tests(bank, student, at);
CREATE TABLE positions(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL, position INTEGER NOT NULL,
  PRIMARY KEY(bank, student)) WITHOUT ROWID;
)";

QString unusable(const QString& path, const QString& why) {
    return QStringLiteral("学习记录文件 %1 无法使用:%2").arg(QDir::toNativeSeparators(path), why);
}

// "WHERE bank=? [AND student=?] [AND day>=?]" of a scope, with its values.
struct ScopeFilter {
    QString sql;
    QStringList texts;
    std::optional<qint64> fromDay;

    explicit ScopeFilter(const StudyScope& scope, bool withDay = true) {
        sql = QStringLiteral(" WHERE bank=?");
        texts << scope.bank;
        if (scope.student) {
            sql += QStringLiteral(" AND student=?");
            texts << trim(*scope.student);
        }
        if (withDay && scope.fromDay > 0) {
            sql += QStringLiteral(" AND day>=?");
            fromDay = scope.fromDay;
        }
    }
    void bind(Statement& st) const {
        int i = 1;
        for (const QString& text : texts) st.bind(i++, text);
        if (fromDay) st.bind(i, *fromDay);
    }
};

// Flushes the file at `path` to the disk, when it exists.
void syncFile(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return;
    const int synced = ::fsync(fd);
    ::close(fd);
    if (synced != 0) throw DbError(unusable(path, QStringLiteral("无法写入磁盘")));
}

// A transaction of its own, or none inside StudyFile::batch().
class Writing {
public:
    Writing(Database& db, bool inBatch) {
        if (!inBatch) m_transaction.emplace(db);
    }
    void commit() {
        if (m_transaction) m_transaction->commit();
    }

private:
    std::optional<Transaction> m_transaction;
};

class StudyFile : public StudyStore {
public:
    StudyFile(const QString& path, StudySync sync) : m_db(open(path)), m_path(path) {
        m_readOnly = sqlite3_db_readonly(m_db.handle(), "main") == 1;
        const qint64 found = [&] {
            Statement version = m_db.prepare(QStringLiteral("PRAGMA user_version"));
            return version.step() ? version.integer(0) : 0;
        }();
        if (found > kVersion) throw DbError(unusable(path, QStringLiteral("它由更新版本的程序建立,本程序无法读写它")));
        if (found == 0)
            create(path);
        else
            checkTables(path);
        // Commits go into a write-ahead log. Each waits for the disk, or,
        // opened to sync on its own, hands its writes to the system (kept
        // when the program is killed) and sync() flushes the log later.
        // The log is folded into the file by sync() then, on a connection
        // of its own, so that no commit waits for that either.
        if (!m_readOnly) {
            m_db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            if (sync == StudySync::OnSync) {
                m_db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
                m_db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                m_syncsItself = true;
            } else {
                m_db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            }
        }
    }

    ~StudyFile() override {
        // Back to a rollback journal on the way out, so that the file opens
        // for reading where it cannot be written (a write-ahead log needs its
        // shared-memory file written beside it even to read).
        if (m_readOnly) return;
        m_checkpoints.reset();
        m_insertAnswer.reset();
        m_savePosition.reset();
        m_readWrong.reset();
        m_readReview.reset();
        m_writeWrong.reset();
        m_dropWrong.reset();
        m_writeReview.reset();
        m_dropReview.reset();
        try {
            m_db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        } catch (const DbError&) {
            // Another connection still reads it: the log stays and is replayed later.
        }
    }

    QString location() const override { return m_path; }
    bool readOnly() const override { return m_readOnly; }

    void record(const QList<StudyAnswer>& answers, const Rules& rules,
                const std::optional<OrderPosition>& position) override {
        if (answers.isEmpty()) return;
        Writing transaction(m_db, m_inBatch);
        Statement& insert = cached(m_insertAnswer, "INSERT INTO answers VALUES(?,?,?,?,?,?,?,?,?)");
        for (StudyAnswer answer : answers) {
            answer.student = trim(answer.student);
            insert.bind(1, answer.at);
            insert.bind(2, answer.day);
            insert.bind(3, answer.bank);
            insert.bind(4, answer.student);
            insert.bind(5, answer.question);
            insert.bind(6, answer.stemHash);
            insert.bind(7, answer.chapter);
            insert.bind(8, qint64(answer.right));
            insert.bind(9, answer.mode);
            insert.run();
            insert.reset();
            if (rules) applyRules(answer, rules);
        }
        if (position) {
            Statement& save = cached(m_savePosition, "INSERT OR REPLACE INTO positions VALUES(?,?,?,?)");
            save.bind(1, answers.first().bank);
            save.bind(2, trim(answers.first().student));
            save.bind(3, position->question);
            save.bind(4, qint64(position->position));
            save.run();
            save.reset();
        }
        transaction.commit();
    }

    void addTest(const TestEntry& test) override {
        Statement st = m_db.prepare(QStringLiteral("INSERT INTO tests VALUES(?,?,?,?,?,?,?,?)"));
        st.bind(1, test.at);
        st.bind(2, test.bank);
        st.bind(3, trim(test.student));
        st.bind(4, qint64(test.count));
        st.bind(5, qint64(test.right));
        st.bind(6, qint64(test.wrong));
        st.bind(7, test.rating);
        st.bind(8, test.elapsed);
        st.run();
    }

    void leaveWrongBook(const QString& bank, const QString& student, const QStringList& questions) override {
        eachQuestion(
            QStringLiteral("UPDATE wrong_book SET in_book=0, streak=0 WHERE bank=? AND student=? AND question=?"), bank,
            student, questions);
    }

    void setFavourite(const QString& bank, const QString& student, const StudyQuestion& question, bool on,
                      qint64 at) override {
        if (!on) {
            eachQuestion(QStringLiteral("DELETE FROM favourites WHERE bank=? AND student=? AND question=?"), bank,
                         student, {question.question});
            return;
        }
        Statement st = m_db.prepare(QStringLiteral("INSERT OR REPLACE INTO favourites VALUES(?,?,?,?,?,?)"));
        st.bind(1, bank);
        st.bind(2, trim(student));
        st.bind(3, question.question);
        st.bind(4, question.stemHash);
        st.bind(5, question.chapter);
        st.bind(6, at);
        st.run();
    }

    void forget(const QString& bank, const QString& student, const QStringList& questions) override {
        if (questions.isEmpty()) return;
        Writing transaction(m_db, m_inBatch);
        for (const char* table : {"wrong_book", "reviews", "favourites"}) {
            eachQuestion(
                QStringLiteral("DELETE FROM %1 WHERE bank=? AND student=? AND question=?").arg(QLatin1String(table)),
                bank, student, questions);
        }
        // The position names a question to ask next; one that is gone cannot be.
        eachQuestion(QStringLiteral("DELETE FROM positions WHERE bank=? AND student=? AND question=?"), bank, student,
                     questions);
        transaction.commit();
    }

    void clearPosition(const QString& bank, const QString& student) override {
        Statement st = m_db.prepare(QStringLiteral("DELETE FROM positions WHERE bank=? AND student=?"));
        st.bind(1, bank);
        st.bind(2, trim(student));
        st.run();
    }

    void batch(const std::function<void()>& writes) override {
        Transaction transaction(m_db);
        m_inBatch = true;
        const auto out = qScopeGuard([this] { m_inBatch = false; });
        writes();
        transaction.commit();
    }

    void sync() override {
        if (!m_syncsItself) return;
        // The log holds every commit since the last checkpoint, which synced
        // the file itself; a log made anew needs its folder entry synced too.
        const QString log = m_path + QStringLiteral("-wal");
        syncFile(log, O_RDONLY);
        syncFile(QFileInfo(m_path).absolutePath(), O_RDONLY | O_DIRECTORY);
        // A long log is folded into the file, beside the commits going on.
        if (QFileInfo(log).size() > kLogLimit) {
            if (!m_checkpoints) m_checkpoints.emplace(open(m_path));
            m_checkpoints->exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
    }

    QList<WrongEntry> wrongBook(const QString& bank, const QString& student) const override {
        Statement st =
            select(QStringLiteral("SELECT question, stem_hash, chapter, wrong_count, streak, last_wrong FROM "
                                  "wrong_book WHERE bank=? AND student=? AND in_book=1 "
                                  "ORDER BY last_wrong DESC, length(question), question"),
                   bank, student);
        QList<WrongEntry> entries;
        while (st.step()) {
            WrongEntry e;
            readQuestion(st, e);
            e.state = WrongState{int(st.integer(3)), int(st.integer(4)), st.integer(5), true};
            entries << e;
        }
        return entries;
    }

    QList<ReviewEntry> reviews(const QString& bank, const QString& student) const override {
        Statement st = select(QStringLiteral("SELECT question, stem_hash, chapter, step, due_day FROM reviews "
                                             "WHERE bank=? AND student=? ORDER BY due_day, length(question), question"),
                              bank, student);
        QList<ReviewEntry> entries;
        while (st.step()) {
            ReviewEntry e;
            readQuestion(st, e);
            e.state = ReviewState{int(st.integer(3)), st.integer(4)};
            entries << e;
        }
        return entries;
    }

    QList<FavouriteEntry> favourites(const QString& bank, const QString& student) const override {
        Statement st =
            select(QStringLiteral("SELECT question, stem_hash, chapter, added FROM favourites "
                                  "WHERE bank=? AND student=? ORDER BY added DESC, length(question), question"),
                   bank, student);
        QList<FavouriteEntry> entries;
        while (st.step()) {
            FavouriteEntry e;
            readQuestion(st, e);
            e.added = st.integer(3);
            entries << e;
        }
        return entries;
    }

    bool isFavourite(const QString& bank, const QString& student, const QString& question) const override {
        Statement st =
            select(QStringLiteral("SELECT 1 FROM favourites WHERE bank=? AND student=? AND question=?"), bank, student);
        st.bind(3, question);
        return st.step();
    }

    std::optional<OrderPosition> position(const QString& bank, const QString& student) const override {
        Statement st = select(QStringLiteral("SELECT question, position FROM positions WHERE bank=? AND student=?"),
                              bank, student);
        if (!st.step()) return std::nullopt;
        return OrderPosition{st.text(0), int(st.integer(1))};
    }

    QList<TestEntry> tests(const StudyScope& scope) const override {
        const ScopeFilter filter(scope, false);
        Statement st = m_db.prepare(QStringLiteral("SELECT at, bank, student, count, correct, wrong, rating, elapsed "
                                                   "FROM tests") +
                                    filter.sql + QStringLiteral(" ORDER BY at, rowid"));
        filter.bind(st);
        QList<TestEntry> entries;
        while (st.step()) {
            entries << TestEntry{st.integer(0),      st.text(1),         st.text(2), int(st.integer(3)),
                                 int(st.integer(4)), int(st.integer(5)), st.text(6), st.text(7)};
        }
        return entries;
    }

    StudyTotals totals(const StudyScope& scope) const override {
        const ScopeFilter filter(scope);
        Statement st = m_db.prepare(QStringLiteral("SELECT count(*), total(correct), count(DISTINCT question) "
                                                   "FROM answers") +
                                    filter.sql);
        filter.bind(st);
        if (!st.step()) return {};
        return StudyTotals{int(st.integer(0)), int(st.integer(1)), int(st.integer(2))};
    }

    QList<Tally> byChapter(const StudyScope& scope) const override { return tallies(scope, QStringLiteral("chapter")); }
    QList<Tally> byQuestion(const StudyScope& scope) const override {
        return tallies(scope, QStringLiteral("question"));
    }
    QList<Tally> byDay(const StudyScope& scope) const override { return tallies(scope, QStringLiteral("day")); }

    QStringList students(const QString& bank) const override {
        Statement st =
            m_db.prepare(QStringLiteral("SELECT student FROM answers WHERE bank=?1 UNION "
                                        "SELECT student FROM tests WHERE bank=?1 ORDER BY 1"));
        st.bind(1, bank);
        QStringList names;
        while (st.step()) names << st.text(0);
        return names;
    }

    void eachAnswer(const StudyScope& scope, const std::function<void(const StudyAnswer&)>& each) const override {
        const ScopeFilter filter(scope);
        Statement st = m_db.prepare(QStringLiteral("SELECT at, day, bank, student, question, stem_hash, chapter, "
                                                   "correct, mode FROM answers") +
                                    filter.sql + QStringLiteral(" ORDER BY at, rowid"));
        filter.bind(st);
        while (st.step()) {
            each(StudyAnswer{st.integer(0), st.integer(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6),
                             st.integer(7) != 0, st.text(8)});
        }
    }

private:
    static Database open(const QString& path) {
        try {
            return Database(path);
        } catch (const DbError& e) {
            throw DbError(unusable(path, e.message()), e.code());
        }
    }

    // Every table of the layout is there: a table dropped by another tool
    // names the file now, not as a failed statement later.
    void checkTables(const QString& path) {
        Statement st = m_db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
        QStringList present;
        while (st.step()) present << st.text(0);
        static const QRegularExpression table(QStringLiteral("CREATE TABLE (\\w+)\\("));
        QStringList missing;
        for (auto it = table.globalMatch(QString::fromUtf8(kSchema)); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!present.contains(name)) missing << name;
        }
        if (!missing.isEmpty())
            throw DbError(unusable(
                path,
                QStringLiteral("缺少表 %1,它可能已被其他工具改动或已损坏").arg(missing.join(QStringLiteral("、")))));
    }

    void create(const QString& path) {
        Statement tables = m_db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (tables.step() && tables.integer(0) > 0) throw DbError(unusable(path, QStringLiteral("它不是学习记录文件")));
        if (m_readOnly) throw DbError(unusable(path, QStringLiteral("文件是只读的,无法建立学习记录")));
        Transaction transaction(m_db);
        m_db.exec(QString::fromUtf8(kSchema));
        m_db.exec(QStringLiteral("PRAGMA user_version=%1").arg(kVersion));
        transaction.commit();
    }

    Statement& cached(std::optional<Statement>& slot, const char* sql) {
        if (!slot) slot.emplace(m_db.prepare(QString::fromUtf8(sql)));
        return *slot;
    }

    Statement select(const QString& sql, const QString& bank, const QString& student) const {
        Statement st = m_db.prepare(sql);
        st.bind(1, bank);
        st.bind(2, trim(student));
        return st;
    }

    static void readQuestion(const Statement& st, StudyQuestion& q) {
        q.question = st.text(0);
        q.stemHash = st.text(1);
        q.chapter = st.text(2);
    }

    void eachQuestion(const QString& sql, const QString& bank, const QString& student, const QStringList& questions) {
        Statement st = m_db.prepare(sql);
        for (const QString& question : questions) {
            st.bind(1, bank);
            st.bind(2, trim(student));
            st.bind(3, question);
            st.run();
            st.reset();
        }
    }

    QList<Tally> tallies(const StudyScope& scope, const QString& column) const {
        const ScopeFilter filter(scope);
        Statement st = m_db.prepare(QStringLiteral("SELECT %1, count(*), total(correct) FROM answers").arg(column) +
                                    filter.sql + QStringLiteral(" GROUP BY 1 ORDER BY 1"));
        filter.bind(st);
        QList<Tally> tallies;
        while (st.step()) tallies << Tally{st.text(0), int(st.integer(1)), int(st.integer(2))};
        return tallies;
    }

    // The question's entries before the answer, or none where an entry
    // belongs to another question that had its ID (another stem), run
    // through the rules and written back.
    void applyRules(const StudyAnswer& answer, const Rules& rules) {
        Statement& readWrong = cached(m_readWrong,
                                      "SELECT stem_hash, wrong_count, streak, last_wrong, in_book "
                                      "FROM wrong_book WHERE bank=? AND student=? AND question=?");
        Statement& readReview = cached(
            m_readReview, "SELECT stem_hash, step, due_day FROM reviews WHERE bank=? AND student=? AND question=?");
        QuestionState state;
        bindKey(readWrong, answer);
        if (readWrong.step() && readWrong.text(0) == answer.stemHash)
            state.wrong = WrongState{int(readWrong.integer(1)), int(readWrong.integer(2)), readWrong.integer(3),
                                     readWrong.integer(4) != 0};
        readWrong.reset();
        bindKey(readReview, answer);
        if (readReview.step() && readReview.text(0) == answer.stemHash)
            state.review = ReviewState{int(readReview.integer(1)), readReview.integer(2)};
        readReview.reset();

        rules(answer, state);

        if (state.wrong) {
            Statement& write = cached(m_writeWrong, "INSERT OR REPLACE INTO wrong_book VALUES(?,?,?,?,?,?,?,?,?)");
            bindEntry(write, answer);
            write.bind(6, qint64(state.wrong->wrongCount));
            write.bind(7, qint64(state.wrong->streak));
            write.bind(8, state.wrong->lastWrong);
            write.bind(9, qint64(state.wrong->inBook));
            write.run();
            write.reset();
        } else {
            runForKey(cached(m_dropWrong, "DELETE FROM wrong_book WHERE bank=? AND student=? AND question=?"), answer);
        }
        if (state.review) {
            Statement& write = cached(m_writeReview, "INSERT OR REPLACE INTO reviews VALUES(?,?,?,?,?,?,?)");
            bindEntry(write, answer);
            write.bind(6, qint64(state.review->step));
            write.bind(7, state.review->dueDay);
            write.run();
            write.reset();
        } else {
            runForKey(cached(m_dropReview, "DELETE FROM reviews WHERE bank=? AND student=? AND question=?"), answer);
        }
    }

    static void bindKey(Statement& st, const StudyAnswer& answer) {
        st.bind(1, answer.bank);
        st.bind(2, answer.student);
        st.bind(3, answer.question);
    }
    static void bindEntry(Statement& st, const StudyAnswer& answer) {
        bindKey(st, answer);
        st.bind(4, answer.stemHash);
        st.bind(5, answer.chapter);
    }
    static void runForKey(Statement& st, const StudyAnswer& answer) {
        bindKey(st, answer);
        st.run();
        st.reset();
    }

    mutable Database m_db;
    QString m_path;
    bool m_readOnly = false;
    bool m_inBatch = false;
    bool m_syncsItself = false;
    /// The connection sync() checkpoints on (only ever used by it).
    std::optional<Database> m_checkpoints;
    std::optional<Statement> m_insertAnswer, m_savePosition, m_readWrong, m_readReview, m_writeWrong, m_dropWrong,
        m_writeReview, m_dropReview;
};

}  // namespace

std::unique_ptr<StudyStore> openStudyFile(const QString& path, StudySync sync) {
    return std::make_unique<StudyFile>(path, sync);
}

}  // namespace store
