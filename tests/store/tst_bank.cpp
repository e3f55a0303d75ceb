// The question repository of one bank on real database files: reading IDs,
// chapters and questions, numbering, the editor's save, the import's bulk
// writer and the export's reader.

#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "store/bank.h"
#include "store/catalogue.h"
#include "tests/common/fixture.h"

using namespace store;

namespace {

QStringList numbers(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}

// A database without the schema, for tables laid out by other tools: a new
// file, or this process's server database without base and list.
struct Bare {
    QTemporaryDir dir;
    std::unique_ptr<Database> owned = open(dir);
    Database& db = *owned;

    static std::unique_ptr<Database> open(const QTemporaryDir& dir) {
        if (!fixture::onServer()) return std::make_unique<Database>(dir.filePath("tk.db"));
        fixture::resetServerDatabase(false);
        return fixture::serverConnection();
    }
};

}  // namespace

class TestBank : public QObject {
    Q_OBJECT

private slots:
    void chaptersAndIds();
    void readsRowByBoundId();
    void rowHintsNeverShowAnotherQuestion();
    void nextId_data();
    void nextId();
    void saveInsertsOrUpdates();
    void newQuestionTakesTheNextFreeNumber();
    void failedRenumberingSavesNothing();
    void foreignIdColumnIsFoundAndUpdated();
    void writerIsAllOrNothing_data();
    void writerIsAllOrNothing();
    void readerGivesEveryRowInStoreOrder();
    void readerRefusesBanksItCannotExport();
    void columnNamesAreDefinedOnce();
    void rowsAreToldApartByRowId();
    void removeTakesOneRowAndRestorePutsItBack();
    void saveTellsWhatItOverwrote();
    void pictureUsersCountBothSeparators();
    void rowOperationsNeedRowIds();
};

void TestBank::chaptersAndIds() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("八年级 '科学'"), 0);
    // A chapter may hold any text an import brought in, a NUL included (no
    // text on a server can hold one).
    const QString odd =
        QStringLiteral("第二章") + (fixture::onServer() ? QString() : QString(QChar(0))) + QStringLiteral("'附录");
    for (int id : {5, 1, 3, 2, 4, 6}) {
        const QString chapter = id == 6 ? odd : id % 2 ? QStringLiteral("第一章") : QStringLiteral("默认");
        fixture::addQuestion(*folder.db, name,
                             fixture::numbered(id, QStringLiteral("单选题"), QStringLiteral("A"), chapter));
    }
    Bank bank = folder.bank(name);
    QCOMPARE(bank.chapterIds(QStringLiteral("第一章")), (QStringList{"5", "1", "3"}));
    QCOMPARE(bank.chapterIds(QStringLiteral("默认")), (QStringList{"2", "4"}));
    QCOMPARE(bank.chapterIds(QStringLiteral("无'此章")), QStringList());
    QCOMPARE(bank.chapters(), (QStringList{"第一章", "默认", odd}));
    QCOMPARE(bank.chapterIds(odd), QStringList{"6"});
    QCOMPARE(bank.count(), 6);
    QCOMPARE(bank.ids(), numbers(1, 6));

    const BankIndex index = bank.index();
    QCOMPARE(index.total, 6);
    QCOMPARE(index.ids, numbers(1, 6));

    const BankIndex empty = folder.bank(fixture::addBank(*folder.db, QStringLiteral("空"), 0)).index();
    QCOMPARE(empty.total, 0);
    QVERIFY(empty.ids.isEmpty());
    QVERIFY_THROWS_EXCEPTION(DbError, folder.bank(QStringLiteral("无此题库")).index());
    QVERIFY_THROWS_EXCEPTION(DbError, folder.bank(QStringLiteral("无此题库")).ids());
}

void TestBank::readsRowByBoundId() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("it's 数学"), 0);
    fixture::addQuestion(*folder.db, name,
                         fixture::numbered(12, QStringLiteral("多选题"), QStringLiteral("BD"), QStringLiteral("默认"),
                                           QStringLiteral("数学\\12.jpg")));
    fixture::addQuestion(*folder.db, name, fixture::numbered(2));
    // An ID stored as text, as an import may leave it.
    Question text;
    text.id = QStringLiteral("x'1");
    text.stem = QStringLiteral("文本编号");
    fixture::addQuestion(*folder.db, name, text);

    Bank bank = folder.bank(name);
    const std::optional<Question> r = bank.read(QStringLiteral("12"));
    QVERIFY(r);
    QCOMPARE(r->id, QStringLiteral("12"));
    QCOMPARE(r->stem, QStringLiteral("题目12"));
    QCOMPARE(r->answer, QStringLiteral("BD"));
    QCOMPARE(r->type, QStringLiteral("多选题"));
    QCOMPARE(r->analysis, QStringLiteral("分析12"));
    QCOMPARE(r->picture, QStringLiteral("数学\\12.jpg"));
    QCOMPARE(r->options[0], QStringLiteral("A12"));
    QCOMPARE(r->options[3], QStringLiteral("D12"));
    QCOMPARE(*r, fixture::numbered(12, QStringLiteral("多选题"), QStringLiteral("BD"), QStringLiteral("默认"),
                                   QStringLiteral("数学\\12.jpg")));

    QCOMPARE(bank.read(QStringLiteral("x'1"))->stem, QStringLiteral("文本编号"));
    QVERIFY(!bank.read(QStringLiteral("1")));
    QVERIFY(!bank.read(QStringLiteral("12 OR 1=1")));
}

void TestBank::rowHintsNeverShowAnotherQuestion() {
    // The login remembers where each ID was stored; a bank changed since
    // then (re-imported, edited) must still give the question asked for.
    Bare bare;
    Database& db = bare.db;
    db.exec(fixture::perEngine("CREATE TABLE b (标识 INTEGER, 题目 TEXT);",
                               "CREATE TABLE qbank.b (标识 text, 题目 text, seq bigserial);") +
            "INSERT INTO b (标识, 题目) VALUES (3,'三'),(1,'一'),(2,'二'),(2,'二乙'),('x''1','文本'),(5,'五');");
    Bank b(db, "b");
    const BankIndex index = b.index();
    QCOMPARE(index.total, 6);
    QCOMPARE(index.ids, QStringList({"1", "2", "2", "3", "5", "x'1"}));
    QCOMPARE(index.rowids.value(2), 3);  // the first row of ID 2
    QVERIFY(!index.rowids.contains(0));  // a textual ID has no entry
    QCOMPARE(b.read("2", index.rowids.value(2))->stem, QString("二"));
    QCOMPARE(b.read("x'1")->stem, QString("文本"));

    db.exec("DELETE FROM b; INSERT INTO b (标识, 题目) VALUES (5,'五新'),(2,'二新'),(1,'一新'),(3,'三新');");
    for (const auto& [id, stem] : {std::pair{1, "一新"}, {2, "二新"}, {3, "三新"}})
        QCOMPARE(b.read(QString::number(id), index.rowids.value(id))->stem, QString(stem));
    QVERIFY(!b.read("x'1"));
    QCOMPARE(b.read("5", std::optional<qint64>(2))->stem, QString("五新"));
    // A column the bank lacks reads as empty.
    QCOMPARE(b.read("5")->analysis, QString());

    // Banks without row ids: a view, a table without rowid.
    db.exec(fixture::perEngine(
        "CREATE VIEW v AS SELECT * FROM b; CREATE TABLE w (标识 INTEGER PRIMARY KEY, 题目 TEXT) WITHOUT ROWID;",
        "CREATE VIEW qbank.v AS SELECT 标识, 题目 FROM qbank.b; CREATE TABLE qbank.w (标识 integer PRIMARY KEY, 题目 "
        "text);"));
    db.exec("INSERT INTO w VALUES (7,'七'),(4,'四');");
    const BankIndex view = Bank(db, "v").index();
    QCOMPARE(view.total, 4);
    QVERIFY(view.rowids.isEmpty());
    const BankIndex noRowid = Bank(db, "w").index();
    QCOMPARE(noRowid.ids, QStringList({"4", "7"}));
    QCOMPARE(Bank(db, "w").read("7", std::nullopt)->stem, QString("七"));
    QVERIFY_THROWS_EXCEPTION(DbError, Bank(db, "none").index());
}

// The number "出 题" gives: the largest 标识 plus one; once a text is the
// largest (texts sort above numbers), the largest whole number plus one.
void TestBank::nextId_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<qint64>("next");
    QTest::newRow("empty") << QStringList{} << qint64(1);
    QTest::newRow("1 to 12, stored backwards") << QStringList{"12", "3", "1", "2"} << qint64(13);
    QTest::newRow("gap") << QStringList{"5", "1", "2"} << qint64(6);
    QTest::newRow("a textual ID") << QStringList{"7", "x1", "3"} << qint64(8);
    QTest::newRow("only textual IDs") << QStringList{"abc"} << qint64(1);
    QTest::newRow("a real") << QStringList{"4", "4.5"} << qint64(5);
    QTest::newRow("no ID at all") << QStringList{""} << qint64(1);
}

void TestBank::nextId() {
    QFETCH(QStringList, ids);
    QFETCH(qint64, next);
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 0);
    for (const QString& id : ids) fixture::addQuestion(*folder.db, name, fixture::question(id));
    if (ids == QStringList{""}) folder.db->exec("UPDATE " + fixture::table(*folder.db, "数学") + " SET 标识 = NULL");
    QCOMPARE(folder.bank(name).nextId(), next);
}

void TestBank::saveInsertsOrUpdates() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 2);
    Bank bank = folder.bank(name);

    // A value holding NUL or quotes is stored as it is; a server refuses a
    // NUL in so many words and keeps the question as it was.
    Question q = fixture::numbered(1);
    q.stem = QStringLiteral("改'了") + QChar(0) + QStringLiteral("尾");
    if (fixture::onServer()) {
        try {
            bank.save(q, SaveKind::Existing);
            QFAIL("a NUL was taken");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains("空字符"), qPrintable(e.message()));
        }
        QCOMPARE(*bank.read("1"), fixture::question("1", QStringLiteral("第1题的题目")));
        q.stem.remove(QChar(0));
    }
    q.picture = QStringLiteral("数学\\1.png");
    SaveOutcome saved = bank.save(q, SaveKind::Existing);
    QCOMPARE(saved.id, QStringLiteral("1"));
    QVERIFY(!saved.inserted);
    QVERIFY(!saved.renumbered);
    QCOMPARE(*bank.read("1"), q);

    // Without a picture the stored one stays.
    q.answer = QStringLiteral("C");
    q.picture.clear();
    bank.save(q, SaveKind::Existing);
    QCOMPARE(bank.read("1")->answer, QStringLiteral("C"));
    QCOMPARE(bank.read("1")->picture, QStringLiteral("数学\\1.png"));

    // An ID that is not there is inserted.
    saved = bank.save(fixture::numbered(9), SaveKind::Existing);
    QVERIFY(saved.inserted);
    QCOMPARE(*bank.read("9"), fixture::numbered(9));
    saved = bank.save(fixture::numbered(10), SaveKind::New);
    QVERIFY(saved.inserted);
    QVERIFY(!saved.renumbered);
    QCOMPARE(bank.ids(), (QStringList{"1", "2", "9", "10"}));
    QCOMPARE(folder.db
                 ->query("SELECT count(*) FROM " + fixture::table(*folder.db, "数学") + " WHERE " +
                         folder.db->dialect().isWholeNumber("标识"))
                 .firstInt(),
             4);
}

void TestBank::newQuestionTakesTheNextFreeNumber() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    Bank bank = folder.bank(name);
    // Another author took 2 since this one pressed "出 题".
    Question mine = fixture::numbered(2);
    mine.stem = QStringLiteral("我的题");
    QString asked;
    const SaveOutcome saved = bank.save(mine, SaveKind::New, [&](const QString& newId) {
        asked = newId;
        return QStringLiteral("数学\\") + newId + QStringLiteral(".png");
    });
    QCOMPARE(asked, QStringLiteral("4"));
    QCOMPARE(saved.id, QStringLiteral("4"));
    QVERIFY(saved.inserted);
    QVERIFY(saved.renumbered);
    QCOMPARE(bank.read("2")->stem, QStringLiteral("第2题的题目"));
    QCOMPARE(bank.read("4")->stem, QStringLiteral("我的题"));
    QCOMPARE(bank.read("4")->picture, QStringLiteral("数学\\4.png"));
    QCOMPARE(bank.count(), 4);
}

void TestBank::failedRenumberingSavesNothing() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 1);
    Bank bank = folder.bank(name);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             bank.save(fixture::numbered(1), SaveKind::New, [](const QString&) -> QString {
                                 throw std::runtime_error("picture not moved");
                             }));
    QCOMPARE(bank.count(), 1);
    // The transaction was rolled back: the next save takes the lock again.
    QVERIFY(bank.save(fixture::numbered(5), SaveKind::New).inserted);
}

// A table made by another tool whose 标识 has no numeric affinity holds
// whole numbers: the question listed under an ID is found, updated and
// taken by that ID's text.
void TestBank::foreignIdColumnIsFoundAndUpdated() {
    Bare bare;
    bare.db.exec(
        fixture::perEngine("CREATE TABLE f (标识, 题目, 标准答案, A, B, C, D, 章节, 题型, 题目分析, 图片);",
                           "CREATE TABLE qbank.f (标识 integer, 题目 text, 标准答案 text, A text, B text, C text, "
                           "D text, 章节 text, 题型 text, 题目分析 text, 图片 text, seq bigserial);") +
        "INSERT INTO f (标识, 题目) VALUES (1, '一'), (2, '二');");
    Bank f(bare.db, "f");
    QCOMPARE(f.ids(), (QStringList{"1", "2"}));
    QCOMPARE(f.read("2")->stem, QStringLiteral("二"));
    Question q = *f.read("2");
    q.stem = QStringLiteral("二改");
    QVERIFY(!f.save(q, SaveKind::Existing).inserted);
    QCOMPARE(f.count(), 2);
    QCOMPARE(f.read("2")->stem, QStringLiteral("二改"));
    const SaveOutcome saved = f.save(fixture::numbered(1), SaveKind::New);
    QVERIFY(saved.renumbered);
    QCOMPARE(saved.id, QStringLiteral("3"));
}

void TestBank::writerIsAllOrNothing_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("empty first") << int(WriteMode::EmptyFirst) << false << QStringList{"7", "8"};
    QTest::newRow("append") << int(WriteMode::Append) << false << QStringList{"1", "2", "7", "8"};
    QTest::newRow("empty first, failing row") << int(WriteMode::EmptyFirst) << true << QStringList{"1", "2"};
    QTest::newRow("append, failing row") << int(WriteMode::Append) << true << QStringList{"1", "2"};
}

void TestBank::writerIsAllOrNothing() {
    QFETCH(int, mode);
    QFETCH(bool, failing);
    QFETCH(QStringList, after);
    fixture::ProgramFolder folder;
    // A table made elsewhere with a constraint that a row can break.
    folder.db->exec("CREATE TABLE " + fixture::table(*folder.db, "严格") +
                    fixture::perEngine(" (标识 INTEGER, 题目 TEXT CHECK (题目 <> 'boom'), 标准答案 TEXT, A TEXT, "
                                       "B TEXT, C TEXT, D TEXT, 章节 TEXT, 题型 TEXT, 题目分析 TEXT, 图片 TEXT)",
                                       " (标识 text, 题目 text CHECK (题目 <> 'boom'), 标准答案 text, A text, "
                                       "B text, C text, D text, 章节 text, 题型 text, 题目分析 text, 图片 text, "
                                       "seq bigserial)"));
    fixture::addQuestions(*folder.db, "严格", {fixture::numbered(1), fixture::numbered(2)});
    Bank bank = folder.bank("严格");
    try {
        BankWriter writer(bank, WriteMode(mode));
        writer.add(fixture::numbered(7));
        writer.add(fixture::question("8", failing ? QStringLiteral("boom") : QStringLiteral("八")));
        writer.commit();
        QVERIFY(!failing);
    } catch (const DbError& e) {
        QVERIFY2(failing, qPrintable(e.message()));
        QVERIFY2(e.message().contains("CHECK", Qt::CaseInsensitive), qPrintable(e.message()));
    }
    QCOMPARE(bank.ids(), after);
    QVERIFY_THROWS_EXCEPTION(DbError, BankWriter(folder.bank("无此题库"), WriteMode::Append));
}

void TestBank::readerGivesEveryRowInStoreOrder() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 0);
    fixture::addQuestions(*folder.db, name, {fixture::numbered(10), fixture::question("x"), fixture::numbered(2)});
    folder.db->exec("UPDATE " + fixture::table(*folder.db, "数学") + " SET 图片 = NULL");
    BankReader rows(folder.bank(name));
    QStringList ids;
    QList<qint64> numbers;
    while (rows.next()) {
        ids << rows.text(Column::Id);
        numbers << rows.number(Column::Id);
        QCOMPARE(rows.text(Column::Picture), QString());  // NULL reads empty
    }
    QCOMPARE(ids, (QStringList{"10", "x", "2"}));
    QCOMPARE(numbers, (QList<qint64>{10, 0, 2}));
}

void TestBank::readerRefusesBanksItCannotExport() {
    Bare bare;
    bare.db.exec(fixture::perEngine("CREATE TABLE narrow (标识 INTEGER, 题目 TEXT)",
                                    "CREATE TABLE qbank.narrow (标识 integer, 题目 text, seq bigserial)"));
    try {
        BankReader rows(Bank(bare.db, "narrow"));
        QFAIL("no error");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("题库“narrow”缺少列“标准答案”"));
    }
    try {
        BankReader rows(Bank(bare.db, "nosuch"));
        QFAIL("no error");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(fixture::noSuchTableText()), qPrintable(e.message()));
    }
}

void TestBank::columnNamesAreDefinedOnce() {
    QCOMPARE(columnNames(),
             QStringList({"标识", "题目", "标准答案", "A", "B", "C", "D", "章节", "题型", "题目分析", "图片"}));
    // The delivered template has exactly these columns, in this order.
    fixture::ProgramFolder folder;
    Statement base = folder.db->prepare("SELECT * FROM base");
    QStringList names;
    for (int c = 0; c < base.columnCount(); ++c) names << base.columnName(c);
    // A server's bank has its hidden row number after them, and the server
    // spells unquoted names in lower case (columns are found in any case).
    if (fixture::onServer()) {
        QCOMPARE(names.takeLast(), QString("seq"));
        QCOMPARE(names.join(',').toUpper(), columnNames().join(',').toUpper());
    } else {
        QCOMPARE(names, columnNames());
    }
    // value() and setValue() reach the member of each column.
    Question q;
    for (const Column column : kColumns) q.setValue(column, columnName(column) + "!");
    QCOMPARE(q.options[2], QString("C!"));
    QCOMPARE(q.picture, QString("图片!"));
    for (const Column column : kColumns) QCOMPARE(q.value(column), columnName(column) + "!");
}

// IDs repeat after "追加导入": each row is an entry of its own, found by its
// row id, and a row id reused by another question is never taken for it.
// Entries come in the file's ID order on every engine: numbers by value (the
// text order would put 10 and 100 before 2 and 9), then texts.
void TestBank::rowsAreToldApartByRowId() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 0);
    fixture::addQuestions(*folder.db, name,
                          {fixture::numbered(10), fixture::question("2", "二甲"), fixture::question("2", "二乙"),
                           fixture::question("x", "文本"), fixture::numbered(9), fixture::numbered(100)});
    Bank bank = folder.bank(name);
    QStringList ids;
    QList<qint64> rowids;
    for (const BankEntry& entry : bank.entries()) {
        ids << entry.id;
        rowids << entry.rowid;
    }
    QCOMPARE(ids, (QStringList{"2", "2", "9", "10", "100", "x"}));
    QCOMPARE(rowids, (QList<qint64>{2, 3, 5, 1, 6, 4}));
    QCOMPARE(bank.ids(), ids);

    QCOMPARE(bank.find("2", 3)->question.stem, QStringLiteral("二乙"));
    QCOMPARE(bank.find("2")->rowid, 2);
    // A hint that holds another ID is not taken.
    QCOMPARE(bank.find("2", 1)->rowid, 2);
    QVERIFY(!bank.find("7", 1));

    const QList<StoredRow> stems = bank.rows(RowContent::IdAndStem);
    QCOMPARE(stems.size(), 6);
    QCOMPARE(stems[0].rowid, 1);
    QCOMPARE(stems[0].question.stem, QStringLiteral("题目10"));
    QVERIFY(stems[0].question.analysis.isEmpty());
    const QList<StoredRow> whole = bank.rows(RowContent::Whole);
    QCOMPARE(whole[0].question, fixture::numbered(10));
    QCOMPARE(whole[2].question.stem, QStringLiteral("二乙"));
}

void TestBank::removeTakesOneRowAndRestorePutsItBack() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 0);
    Question withPicture = fixture::numbered(2, QStringLiteral("单选题"), QStringLiteral("A"), QStringLiteral("默认"),
                                             QStringLiteral("数学\\2.png"));
    fixture::addQuestions(*folder.db, name, {fixture::numbered(1), withPicture, fixture::question("2", "二乙")});
    Bank bank = folder.bank(name);

    // The ID must still be the row's: nothing else is deleted.
    QVERIFY(!bank.remove(2, "1"));
    QVERIFY(!bank.remove(99, "2"));
    QCOMPARE(bank.count(), 3);

    const auto removed = bank.remove(2, "2");
    QVERIFY(removed);
    QCOMPARE(removed->rowid, 2);
    QCOMPARE(removed->question, withPicture);
    QCOMPARE(bank.count(), 2);
    QCOMPARE(bank.find("2")->question.stem, QStringLiteral("二乙"));

    // Undone: inserted anew, since row 2 is gone.
    const QList<qint64> where = bank.restore({*removed});
    QCOMPARE(where.size(), 1);
    QCOMPARE(bank.find("2", where[0])->question, withPicture);
    QCOMPARE(bank.count(), 3);

    // A row still there under its row id and ID gets its columns back.
    StoredRow first = *bank.find("1");
    Question changed = first.question;
    changed.stem = QStringLiteral("改过");
    bank.save(changed, SaveKind::Existing);
    QCOMPARE(bank.restore({first}), QList<qint64>{first.rowid});
    QCOMPARE(bank.find("1")->question, fixture::numbered(1));
    QCOMPARE(bank.count(), 3);
    QVERIFY_THROWS_EXCEPTION(DbError, folder.bank("无此题库").remove(1, "1"));
}

void TestBank::saveTellsWhatItOverwrote() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 0);
    fixture::addQuestions(*folder.db, name,
                          {fixture::numbered(1), fixture::numbered(2), fixture::question("2", "二乙")});
    Bank bank = folder.bank(name);
    Question q = fixture::numbered(2);
    q.stem = QStringLiteral("新");
    const SaveOutcome updated = bank.save(q, SaveKind::Existing);
    QCOMPARE(updated.rowid, 2);
    QCOMPARE(updated.before.size(), 2);
    QCOMPARE(updated.before[0].question, fixture::numbered(2));
    QCOMPARE(updated.before[1].question.stem, QStringLiteral("二乙"));
    QCOMPARE(updated.before[1].rowid, 3);

    const SaveOutcome inserted = bank.save(fixture::numbered(7), SaveKind::New);
    QVERIFY(inserted.before.isEmpty());
    QCOMPARE(bank.find("7")->rowid, inserted.rowid);
}

void TestBank::pictureUsersCountBothSeparators() {
    fixture::ProgramFolder folder;
    const QString name = fixture::addBank(*folder.db, QStringLiteral("数学"), 0);
    const auto pictured = [](int id, const QString& picture) {
        return fixture::numbered(id, QStringLiteral("单选题"), QStringLiteral("A"), QStringLiteral("默认"), picture);
    };
    fixture::addQuestions(*folder.db, name,
                          {pictured(1, "数学\\1.jpg"), pictured(2, "数学/1.jpg"), pictured(3, "数学\\3.jpg")});
    Bank bank = folder.bank(name);
    QCOMPARE(bank.pictureUsers("数学\\1.jpg"), 2);
    QCOMPARE(bank.pictureUsers("数学/3.jpg"), 1);
    QCOMPARE(bank.pictureUsers("数学\\9.jpg"), 0);
}

// A table without row ids (made by another tool) cannot name one of its
// rows: the row operations say so, and a missing bank keeps its own message.
void TestBank::rowOperationsNeedRowIds() {
    Bare bare;
    // On a server: a table without the hidden row number.
    bare.db.exec(fixture::perEngine("CREATE TABLE w (标识 INTEGER PRIMARY KEY, 题目 TEXT) WITHOUT ROWID;",
                                    "CREATE TABLE qbank.w (标识 integer PRIMARY KEY, 题目 text);") +
                 "INSERT INTO w VALUES (1,'一');");
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const DbError& e) {
            return e.message();
        }
        return QString();
    };
    QVERIFY(message([&] { Bank(bare.db, "w").entries(); }).contains(QStringLiteral("没有行号")));
    QVERIFY(message([&] { Bank(bare.db, "w").find("1"); }).contains(QStringLiteral("没有行号")));
    QVERIFY(message([&] { Bank(bare.db, "none").entries(); }).contains(QStringLiteral("没有表")));
}

QTEST_GUILESS_MAIN(TestBank)
#include "tst_bank.moc"
