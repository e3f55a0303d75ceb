/*
 * Keeps study records in SQL tables: answers and tests as rows that are added, and wrong-book
 * entries, reviews, favourites and positions as one row per key. record() inserts each answer,
 * runs the caller's rules over the question's stored state in applyRules() and writes the result
 * back, in one transaction. Inside batch() it joins the batch's transaction instead of opening its
 * own. Students' names are trimmed before they are bound, so writes and readings agree on them.
 * Totals and tallies are computed from the answers table when asked for, and the statements used
 * for each answer are prepared once and kept.
 */
#include "store/studysql.h"

#include <QScopeGuard>

#include "basics/text.h"
#include "store/dialect.h"

namespace store {

namespace {

// "WHERE bank=? [AND student=?] [AND day>=?]" of a scope, with its values.
struct ScopeFilter {
    QString sql;
    QStringList texts;
    std::optional<qint64> fromDay;

    // Without a student the filter covers all students of the bank, and a fromDay of 0 or less
    // sets no lower bound. Pass `withDay` as false for a table that has no day column, such as the
    // tests. Bank "b", student "Ann" and day 20000 give " WHERE bank=? AND student=? AND day>=?".
    explicit ScopeFilter(const StudyScope& scope, bool withDay = true) {
        sql = QStringLiteral(" WHERE bank=?");
        texts << scope.bank;
        if (scope.student) {
            sql += QStringLiteral(" AND student=?");
            texts << basics::trim(*scope.student);
        }
        if (withDay && scope.fromDay > 0) {
            sql += QStringLiteral(" AND day>=?");
            fromDay = scope.fromDay;
        }
    }
    // Follows the order in which the constructor added the conditions. After the loop `i` is the
    // next free parameter: 2 for a bank alone, 3 with a student, and the day goes there. The
    // filter must come first in its statement, as counting starts at 1.
    void bind(Statement& st) const {
        int i = 1;
        for (const QString& text : texts) st.bind(i++, text);
        if (fromDay) st.bind(i, *fromDay);
    }
};

// A transaction of its own, or none inside StudySql::batch().
class Writing {
public:
    Writing(Database& db, bool inBatch) {
        // SQL transactions do not nest, so inside a batch none is started; commit() then does
        // nothing and the batch commits for all.
        if (!inBatch) m_transaction.emplace(db);
    }
    void commit() {
        if (m_transaction) m_transaction->commit();
    }

private:
    std::optional<Transaction> m_transaction;
};

// The order of these lists is the order of the parameters: record() binds 1 to 9 by this one, and
// copyRecordsOf() selects and inserts by them. A column added or moved here needs the matching
// bind calls changed too.
const QStringList kAnswerColumns{"at", "day", "bank", "student", "question", "stem_hash", "chapter", "correct", "mode"};
const QStringList kTestColumns{"at", "bank", "student", "count", "correct", "wrong", "rating", "elapsed"};
const QStringList kQuestionKey{"bank", "student", "question"};
const QStringList kWrongColumns{"bank",        "student", "question",   "stem_hash", "chapter",
                                "wrong_count", "streak",  "last_wrong", "in_book"};
const QStringList kReviewColumns{"bank", "student", "question", "stem_hash", "chapter", "step", "due_day"};
const QStringList kFavouriteColumns{"bank", "student", "question", "stem_hash", "chapter", "added"};
const QStringList kPositionColumns{"bank", "student", "question", "position"};

QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// The query must select question, stem_hash and chapter as its first three columns. Columns count
// from 0, whereas parameters count from 1.
void readQuestion(const Statement& st, StudyQuestion& q) {
    q.question = st.text(0);
    q.stemHash = st.text(1);
    q.chapter = st.text(2);
}

void bindKey(Statement& st, const StudyAnswer& answer) {
    st.bind(1, answer.bank);
    st.bind(2, answer.student);
    st.bind(3, answer.question);
}

// Fills parameters 1 to 5, which are the first five columns of both kWrongColumns and
// kReviewColumns; the callers go on from 6.
void bindEntry(Statement& st, const StudyAnswer& answer) {
    bindKey(st, answer);
    st.bind(4, answer.stemHash);
    st.bind(5, answer.chapter);
}

// For statements whose only parameters are bank, student and question. The reset makes the cached
// statement ready for the next answer.
void runForKey(Statement& st, const StudyAnswer& answer) {
    bindKey(st, answer);
    st.run();
    st.reset();
}

// Binds the values of the row `st` reads to `into`, in order, as read.
void copyRow(const Statement& st, Statement& into, int columns) {
    for (int c = 0; c < columns; ++c) {
        // Column 0 goes to parameter 1, and so on. A null is passed on as null, since reading it
        // as text would lose the difference from an empty value.
        if (st.isNull(c))
            into.bindNull(c + 1);
        else
            into.bind(c + 1, st.text(c));
    }
    into.run();
    into.reset();
}

}  // namespace

StudySql::StudySql(Database* db, std::unique_ptr<Database> owned) : m_db(db), m_owned(std::move(owned)) {
    // One of the two must be given: a database that the caller keeps alive for as long as this
    // object, or one that this object owns.
    if (!m_db) m_db = m_owned.get();
}

// Statements belong to a database connection, so they go before the members are destroyed, m_owned
// among them.
StudySql::~StudySql() { dropCachedStatements(); }

// hasRecordsOf(), renameBank() and dropBank() go through this list, so each table in it needs a
// bank and a student column. copyRecordsOf() has its own list, which must be extended along with
// this one.
const QStringList& StudySql::tableNames() {
    static const QStringList names{"answers", "wrong_book", "reviews", "favourites", "tests", "positions"};
    return names;
}

void StudySql::dropCachedStatements() {
    for (auto* slot : {&m_insertAnswer, &m_savePosition, &m_readWrong, &m_readReview, &m_writeWrong, &m_dropWrong,
                       &m_writeReview, &m_dropReview})
        slot->reset();
}

QString StudySql::table(const char* name) const { return m_db->dialect().studyTable(QLatin1String(name)); }

// The SQL counts only when the slot is empty; afterwards the kept statement is returned whatever
// is passed. A slot must therefore belong to one SQL text, and its user must reset the statement
// after use. The reference holds until dropCachedStatements().
Statement& StudySql::cached(std::optional<Statement>& slot, const QString& sql) {
    if (!slot) slot.emplace(m_db->prepare(sql));
    return *slot;
}

// INSERT that replaces the row of the same key: both engines take the same
// form; the key names the row's owner first where the engine keeps one.
QString StudySql::upsert(const char* name, const QStringList& columns, const QStringList& key) const {
    QStringList sets;
    for (const QString& c : columns)
        if (!key.contains(c)) sets << QStringLiteral("%1=excluded.%1").arg(c);
    // The name "excluded" stands for the row that could not be inserted. For the positions, keyed
    // by bank and student, the end reads "DO UPDATE SET
    // question=excluded.question,position=excluded.position". The owner key is put directly before
    // the other key columns, so it has to bring its own comma.
    return QStringLiteral("INSERT INTO %1(%2) VALUES(%3) ON CONFLICT(%4%5) DO UPDATE SET %6")
        .arg(table(name), columns.join(QLatin1Char(',')), placeholders(columns.size()), m_db->dialect().studyOwnerKey(),
             key.join(QLatin1Char(',')), sets.join(QLatin1Char(',')));
}

void StudySql::record(const QList<StudyAnswer>& answers, const Rules& rules,
                      const std::optional<OrderPosition>& position) {
    // Without answers the position is not saved either, because its bank and student are taken
    // from the first answer.
    if (answers.isEmpty()) return;
    Writing transaction(*m_db, m_inBatch);
    Statement& insert = cached(m_insertAnswer, QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                                   .arg(table("answers"), kAnswerColumns.join(QLatin1Char(',')),
                                                        placeholders(kAnswerColumns.size())));
    // A copy, so that the trimmed name is used both for the row and by applyRules(), which binds
    // it as it stands.
    for (StudyAnswer answer : answers) {
        answer.student = basics::trim(answer.student);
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
        // Runs before the next answer is handled, so two answers to the same question in one list
        // build on each other: the second finds the state that the first left.
        if (rules) applyRules(answer, rules);
    }
    if (position) {
        Statement& save = cached(m_savePosition, upsert("positions", kPositionColumns, {"bank", "student"}));
        // The table has one row per bank and student, so this replaces the former position. With a
        // position given, the answers should all be of one student and one bank.
        save.bind(1, answers.first().bank);
        save.bind(2, basics::trim(answers.first().student));
        save.bind(3, position->question);
        save.bind(4, qint64(position->position));
        save.run();
        save.reset();
    }
    transaction.commit();
}

void StudySql::addTest(const TestEntry& test) {
    Statement st =
        m_db->prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                          .arg(table("tests"), kTestColumns.join(QLatin1Char(',')), placeholders(kTestColumns.size())));
    st.bind(1, test.at);
    st.bind(2, test.bank);
    st.bind(3, basics::trim(test.student));
    st.bind(4, qint64(test.count));
    st.bind(5, qint64(test.right));
    st.bind(6, qint64(test.wrong));
    st.bind(7, test.rating);
    st.bind(8, test.elapsed);
    st.run();
}

void StudySql::leaveWrongBook(const QString& bank, const QString& student, const QStringList& questions) {
    // The row stays, with its wrong_count, and wrongBook() leaves it out by its in_book=1
    // condition. The streak starts again from 0.
    eachQuestion(QStringLiteral("UPDATE %1 SET in_book=0, streak=0 WHERE bank=? AND student=? AND question=?")
                     .arg(table("wrong_book")),
                 bank, student, questions);
}

void StudySql::setFavourite(const QString& bank, const QString& student, const StudyQuestion& question, bool on,
                            qint64 at) {
    if (!on) {
        eachQuestion(
            QStringLiteral("DELETE FROM %1 WHERE bank=? AND student=? AND question=?").arg(table("favourites")), bank,
            student, {question.question});
        return;
    }
    // Marking a favourite again replaces its row, so `added` becomes the time of the latest call.
    Statement st = m_db->prepare(upsert("favourites", kFavouriteColumns, kQuestionKey));
    st.bind(1, bank);
    st.bind(2, basics::trim(student));
    st.bind(3, question.question);
    st.bind(4, question.stemHash);
    st.bind(5, question.chapter);
    st.bind(6, at);
    st.run();
}

void StudySql::forget(const QString& bank, const QString& student, const QStringList& questions) {
    if (questions.isEmpty()) return;
    Writing transaction(*m_db, m_inBatch);
    // The position names a question to ask next; one that is gone cannot be.
    for (const char* name : {"wrong_book", "reviews", "favourites", "positions"}) {
        // A position is deleted only if it names one of these questions. Answers and tests are not
        // touched, so totals and tallies still count the forgotten questions.
        eachQuestion(QStringLiteral("DELETE FROM %1 WHERE bank=? AND student=? AND question=?").arg(table(name)), bank,
                     student, questions);
    }
    transaction.commit();
}

void StudySql::clearPosition(const QString& bank, const QString& student) {
    Statement st = m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE bank=? AND student=?").arg(table("positions")));
    st.bind(1, bank);
    st.bind(2, basics::trim(student));
    st.run();
}

void StudySql::batch(const std::function<void()>& writes) {
    Transaction transaction(*m_db);
    m_inBatch = true;
    // Clears the flag when `writes` throws as well; if it stayed set, a later record() outside a
    // batch would run without a transaction. The commit is skipped in that case.
    const auto out = qScopeGuard([this] { m_inBatch = false; });
    writes();
    transaction.commit();
}

QList<WrongEntry> StudySql::wrongBook(const QString& bank, const QString& student) const {
    // Sorting by length before text puts numeric IDs in number order: "9" comes before "10", which
    // plain text order would reverse. Leading zeros would still count towards the length.
    Statement st = select(QStringLiteral("SELECT question, stem_hash, chapter, wrong_count, streak, last_wrong FROM "
                                         "%1 WHERE bank=? AND student=? AND in_book=1 "
                                         "ORDER BY last_wrong DESC, length(question), question")
                              .arg(table("wrong_book")),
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

QList<ReviewEntry> StudySql::reviews(const QString& bank, const QString& student) const {
    Statement st = select(QStringLiteral("SELECT question, stem_hash, chapter, step, due_day FROM %1 "
                                         "WHERE bank=? AND student=? ORDER BY due_day, length(question), question")
                              .arg(table("reviews")),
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

QList<FavouriteEntry> StudySql::favourites(const QString& bank, const QString& student) const {
    Statement st = select(QStringLiteral("SELECT question, stem_hash, chapter, added FROM %1 "
                                         "WHERE bank=? AND student=? ORDER BY added DESC, length(question), question")
                              .arg(table("favourites")),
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

bool StudySql::isFavourite(const QString& bank, const QString& student, const QString& question) const {
    Statement st =
        select(QStringLiteral("SELECT 1 FROM %1 WHERE bank=? AND student=? AND question=?").arg(table("favourites")),
               bank, student);
    // select() has bound the bank and the student as 1 and 2, so the question is the third
    // parameter.
    st.bind(3, question);
    return st.step();
}

std::optional<OrderPosition> StudySql::position(const QString& bank, const QString& student) const {
    Statement st =
        select(QStringLiteral("SELECT question, position FROM %1 WHERE bank=? AND student=?").arg(table("positions")),
               bank, student);
    if (!st.step()) return std::nullopt;
    return OrderPosition{st.text(0), int(st.integer(1))};
}

QList<TestEntry> StudySql::tests(const StudyScope& scope) const {
    // The tests table has no day column, so the scope's fromDay has no effect here.
    const ScopeFilter filter(scope, false);
    Statement st = m_db->prepare(
        QStringLiteral("SELECT at, bank, student, count, correct, wrong, rating, elapsed FROM %1").arg(table("tests")) +
        filter.sql + QStringLiteral(" ORDER BY at, %1").arg(m_db->dialect().rowId()));
    filter.bind(st);
    QList<TestEntry> entries;
    while (st.step()) {
        entries << TestEntry{st.integer(0),      st.text(1),         st.text(2), int(st.integer(3)),
                             int(st.integer(4)), int(st.integer(5)), st.text(6), st.text(7)};
    }
    return entries;
}

StudyTotals StudySql::totals(const StudyScope& scope) const {
    const ScopeFilter filter(scope);
    // A question counts once in the last figure however often it was answered: q1 right, q1 wrong
    // and q2 right give 3 answers, 2 correct and 2 questions. As there is no GROUP BY, the query
    // gives one row even when nothing matches.
    Statement st = m_db->prepare(
        QStringLiteral("SELECT count(*), sum(correct), count(DISTINCT question) FROM %1").arg(table("answers")) +
        filter.sql);
    filter.bind(st);
    if (!st.step()) return {};
    return StudyTotals{int(st.integer(0)), int(st.integer(1)), int(st.integer(2))};
}

QList<Tally> StudySql::byChapter(const StudyScope& scope) const { return tallies(scope, QStringLiteral("chapter")); }
QList<Tally> StudySql::byQuestion(const StudyScope& scope) const { return tallies(scope, QStringLiteral("question")); }
QList<Tally> StudySql::byDay(const StudyScope& scope) const { return tallies(scope, QStringLiteral("day")); }

QStringList StudySql::students(const QString& bank) const {
    // Writing ?1 twice lets one bind serve both halves. UNION also removes duplicates, so a
    // student with both answers and tests appears once.
    Statement st = m_db->prepare(QStringLiteral("SELECT student FROM %1 WHERE bank=?1 UNION "
                                                "SELECT student FROM %2 WHERE bank=?1 ORDER BY 1")
                                     .arg(table("answers"), table("tests")));
    st.bind(1, bank);
    QStringList names;
    while (st.step()) names << st.text(0);
    return names;
}

void StudySql::eachAnswer(const StudyScope& scope, const std::function<void(const StudyAnswer&)>& each) const {
    const ScopeFilter filter(scope);
    Statement st = m_db->prepare(QStringLiteral("SELECT at, day, bank, student, question, stem_hash, chapter, "
                                                "correct, mode FROM %1")
                                     .arg(table("answers")) +
                                 filter.sql + QStringLiteral(" ORDER BY at, %1").arg(m_db->dialect().rowId()));
    filter.bind(st);
    // Rows go to `each` one at a time without being gathered in a list, so a long history needs
    // little memory. The statement is still open during the call.
    while (st.step()) {
        each(StudyAnswer{st.integer(0), st.integer(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6),
                         st.integer(7) != 0, st.text(8)});
    }
}

bool StudySql::hasRecordsOf(const QString& student) const {
    for (const QString& name : tableNames()) {
        Statement st = m_db->prepare(
            QStringLiteral("SELECT 1 FROM %1 WHERE student=? LIMIT 1").arg(m_db->dialect().studyTable(name)));
        st.bind(1, basics::trim(student));
        if (st.step()) return true;
    }
    return false;
}

// Reads from the other store's database and writes to this one. Copying twice adds the answers and
// tests a second time, while the keyed rows are just replaced. It opens no transaction itself, so
// a caller that needs all or nothing must provide one.
void StudySql::copyRecordsOf(const StudySql& from, const QString& student) {
    const struct {
        const char* name;
        const QStringList& columns;
        QStringList key;  // empty: rows are added
    } tables[] = {
        {"answers", kAnswerColumns, {}},
        {"tests", kTestColumns, {}},
        {"wrong_book", kWrongColumns, kQuestionKey},
        {"reviews", kReviewColumns, kQuestionKey},
        {"favourites", kFavouriteColumns, kQuestionKey},
        {"positions", kPositionColumns, {"bank", "student"}},
    };
    for (const auto& t : tables) {
        // Answers and tests in the order they were added (the other tables
        // have one row per key).
        const QString order =
            t.key.isEmpty() ? QStringLiteral(" ORDER BY at, %1").arg(from.m_db->dialect().rowId()) : QString();
        Statement read = from.m_db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE student=?")
                                                .arg(t.columns.join(QLatin1Char(',')), from.table(t.name)) +
                                            order);
        read.bind(1, basics::trim(student));
        Statement write = m_db->prepare(
            t.key.isEmpty() ? QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                  .arg(table(t.name), t.columns.join(QLatin1Char(',')), placeholders(t.columns.size()))
                            : upsert(t.name, t.columns, t.key));
        while (read.step()) copyRow(read, write, int(t.columns.size()));
    }
}

void StudySql::renameBank(const QString& from, const QString& to) {
    for (const QString& name : tableNames()) {
        const QString t = m_db->dialect().studyTable(name);
        // Rows already under the new name go first, since the moved rows could otherwise clash
        // with them on the same key. The two names must differ: with equal ones this would delete
        // the very rows to be moved.
        Statement left = m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE bank=?").arg(t));
        left.bind(1, to);
        left.run();
        Statement move = m_db->prepare(QStringLiteral("UPDATE %1 SET bank=? WHERE bank=?").arg(t));
        move.bind(1, to);
        move.bind(2, from);
        move.run();
    }
}

void StudySql::dropBank(const QString& name) {
    for (const QString& t : tableNames()) {
        Statement drop =
            m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE bank=?").arg(m_db->dialect().studyTable(t)));
        drop.bind(1, name);
        drop.run();
    }
}

// For SQL whose first two parameters are the bank and the student, in that order; a caller with
// further parameters binds them from 3 on.
Statement StudySql::select(const QString& sql, const QString& bank, const QString& student) const {
    Statement st = m_db->prepare(sql);
    st.bind(1, bank);
    st.bind(2, basics::trim(student));
    return st;
}

void StudySql::eachQuestion(const QString& sql, const QString& bank, const QString& student,
                            const QStringList& questions) {
    // Prepared once and run for each question. The SQL must take bank, student and question in
    // this order; with an empty list nothing is run.
    Statement st = m_db->prepare(sql);
    for (const QString& question : questions) {
        st.bind(1, bank);
        st.bind(2, basics::trim(student));
        st.bind(3, question);
        st.run();
        st.reset();
    }
}

// `column` becomes part of the SQL text, as a column name cannot be a bound parameter, so it must
// be a fixed name from the code. The result is sorted by it. Three answers in chapter "A", two of
// them correct, give one tally with "A", 3 and 2.
QList<Tally> StudySql::tallies(const StudyScope& scope, const QString& column) const {
    const ScopeFilter filter(scope);
    Statement st =
        m_db->prepare(QStringLiteral("SELECT %1, count(*), sum(correct) FROM %2").arg(column, table("answers")) +
                      filter.sql + QStringLiteral(" GROUP BY 1 ORDER BY 1"));
    filter.bind(st);
    QList<Tally> tallies;
    while (st.step()) tallies << Tally{st.text(0), int(st.integer(1)), int(st.integer(2))};
    return tallies;
}

// The question's entries before the answer, or none where an entry belongs
// to another question that had its ID (another stem), run through the rules
// and written back.
void StudySql::applyRules(const StudyAnswer& answer, const Rules& rules) {
    Statement& readWrong = cached(m_readWrong, QStringLiteral("SELECT stem_hash, wrong_count, streak, last_wrong, "
                                                              "in_book FROM %1 WHERE bank=? AND student=? AND "
                                                              "question=?")
                                                   .arg(table("wrong_book")));
    Statement& readReview =
        cached(m_readReview,
               QStringLiteral("SELECT stem_hash, step, due_day FROM %1 WHERE bank=? AND student=? AND question=?")
                   .arg(table("reviews")));
    QuestionState state;
    bindKey(readWrong, answer);
    // With another stem hash the state stays empty, so the rules start afresh. The old row is then
    // overwritten or deleted below, since its key is the same.
    if (readWrong.step() && readWrong.text(0) == answer.stemHash)
        state.wrong = WrongState{int(readWrong.integer(1)), int(readWrong.integer(2)), readWrong.integer(3),
                                 readWrong.integer(4) != 0};
    // Needed whether or not a row was found, so that the cached statement can be bound again for
    // the next answer.
    readWrong.reset();
    bindKey(readReview, answer);
    if (readReview.step() && readReview.text(0) == answer.stemHash)
        state.review = ReviewState{int(readReview.integer(1)), readReview.integer(2)};
    readReview.reset();

    // The rules change `state` in place: they may fill, alter or clear either part, and what they
    // leave is stored below.
    rules(answer, state);

    if (state.wrong) {
        writeWrong(answer, *state.wrong);
    } else {
        // An empty state is stored as the absence of a row. Deleting where there was none does no
        // harm, so nobody has to remember whether a row was read.
        runForKey(
            cached(m_dropWrong,
                   QStringLiteral("DELETE FROM %1 WHERE bank=? AND student=? AND question=?").arg(table("wrong_book"))),
            answer);
    }
    if (state.review) {
        writeReview(answer, *state.review);
    } else {
        runForKey(
            cached(m_dropReview,
                   QStringLiteral("DELETE FROM %1 WHERE bank=? AND student=? AND question=?").arg(table("reviews"))),
            answer);
    }
}

void StudySql::writeWrong(const StudyAnswer& key, const WrongState& state) {
    Statement& write = cached(m_writeWrong, upsert("wrong_book", kWrongColumns, kQuestionKey));
    // Takes the stem hash and chapter from the answer, so the entry follows the question as it was
    // when last answered. Parameters 6 to 9 are the last four of kWrongColumns.
    bindEntry(write, key);
    write.bind(6, qint64(state.wrongCount));
    write.bind(7, qint64(state.streak));
    write.bind(8, state.lastWrong);
    write.bind(9, qint64(state.inBook));
    write.run();
    write.reset();
}

void StudySql::writeReview(const StudyAnswer& key, const ReviewState& state) {
    Statement& write = cached(m_writeReview, upsert("reviews", kReviewColumns, kQuestionKey));
    // As in writeWrong(), the first five parameters come from the answer; 6 and 7 are step and
    // due_day, the end of kReviewColumns.
    bindEntry(write, key);
    write.bind(6, qint64(state.step));
    write.bind(7, state.dueDay);
    write.run();
    write.reset();
}

}  // namespace store
