// Export and import of banks through real workbooks and a real database.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "authoring/logic/excel.h"
#include "store/results.h"
#include "tests/common/fixture.h"
#include "tests/common/paths.h"
#include "tests/common/writeonly.h"
#include "workbook/workbook.h"

using authoring::ImportMode;

namespace {

QString fixtureScript() { return (testpaths::sourceDir() + QStringLiteral("/tests/workbook/workbook_fixtures.py")); }

// True only if the import ends with exit code 0 within 30 seconds. A missing interpreter counts as
// no too. The same interpreter path is used by the helpers below, so the answer holds for them.
bool haveOpenpyxl() {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Runs one command of the fixture script on `path` and returns what it prints. A failure ends the
// whole test program through `qFatal`, so tests ask haveOpenpyxl first and skip or return early.
QByteArray python(const QString& command, const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {fixtureScript(), command, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("fixture %s failed: %s", qPrintable(command), p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

/// Writes a sheet "题库" with `header` and `rows` through openpyxl.
void writeSheet(const QString& path, const QStringList& header, const QList<QStringList>& rows) {
    // Header and rows travel as one JSON array in a single argument, so quotes and line breaks in
    // a cell need no escaping. Every value is a JSON string, so a number such as "9" arrives as
    // text.
    QJsonArray all;
    all.append(QJsonArray::fromStringList(header));
    for (const QStringList& r : rows) all.append(QJsonArray::fromStringList(r));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json,sys,openpyxl\n"
                            "wb=openpyxl.Workbook(); ws=wb.active; ws.title='题库'\n"
                            "for r in json.loads(sys.argv[2]): ws.append(r)\n"
                            "wb.save(sys.argv[1])"),
             path, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

/// Every row of `bank` in store order, each column as text.
QList<QStringList> rowsOf(store::Database& db, const QString& bank) {
    // The columns follow `kColumns`, so the tests can index them: 0 is 标识, 1 题目, 2 标准答案, 3 to 6
    // the options, 10 图片. As everything is read as text, the number 1 and the text "1" look the
    // same here.
    QList<QStringList> out;
    for (store::BankReader rows(store::Bank(db, bank)); rows.next();) {
        QStringList r;
        for (const store::Column column : store::kColumns) r << rows.text(column);
        out << r;
    }
    return out;
}

// Turns an exception into the message a user would get. An empty string means that `f` ran
// through; anything not derived from `std::exception` passes on to the caller.
QString failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return authoring::errorText(e);
    }
    return QString();
}

// Taken from the store rather than written out again, so a sheet made with this header has exactly
// the columns an import asks for.
const QStringList& kHeader = store::columnNames();

}  // namespace

// Each test makes its own program folder and database, so the tests do not depend on each other.
// Those that need Python with openpyxl or LibreOffice skip themselves, or leave out that part,
// where it is not installed.
class TestExcel : public QObject {
    Q_OBJECT

private slots:
    // Sends Qt's standard writable locations to test folders, so a run does not touch the user's
    // own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void roundTripKeepsEverything();
    void emptyBankWritesHeaderOnly();
    void exportIntoExistingWorkbookKeepsTheRest();
    void exportRefusesXls();
    void importsForeignLayout();
    void importsLegacyXls();
    void worksheetNamesLoseQuoting();
    void failedImportLeavesBankAsItWas_data();
    void failedImportLeavesBankAsItWas();
    void importTargetIsFoundLikeTheDatabaseFindsIt_data();
    void importTargetIsFoundLikeTheDatabaseFindsIt();
    void headerOnlySheetEmptiesBank();
    void appendAddsSecondCopies();
    void progressCountsRows();
    void resultsGoInWhileImportReads();
    void resultsGoInWhileExportWrites();
    void libreOfficeResavedWorkbookImports();
};

void TestExcel::roundTripKeepsEverything() {
    fixture::ProgramFolder folder;
    store::Database& db = *folder.db;
    fixture::addBank(db, "数学", 0);
    // The same object is filled again for each question, so a field that is not set keeps its
    // value from the one before: question 2 is still a 多选题, and question 3 is still in 第二章.
    store::Question q = fixture::question(QString());
    q.id = "1";
    q.stem = "第一行\n第二行";
    q.analysis = "Windows 的\r\n换行";
    q.picture = "数学\\1.jpg";
    fixture::addQuestion(db, "数学", q);
    // The numbers go in as 1, 10, 2, 3. This order is sorted neither as numbers nor as text, so a
    // copy that sorted its rows would fail the comparison below.
    q.id = "10";
    q.stem = "It's 'quoted' & <b>粗</b>";
    q.type = "多选题";
    q.answer = "BD";
    q.analysis = "";
    q.picture = "";
    fixture::addQuestion(db, "数学", q);
    q.id = "2";
    q.stem = "  前后空格  ";
    q.chapter = "第二章";
    fixture::addQuestion(db, "数学", q);
    // A fill-in question: its answers per blank in 标准答案, no options.
    q.id = "3";
    q.type = "填空题";
    q.stem = "水是____,助燃的是（ ）。";
    q.answer = "H2O/水|氧气";
    q.options = {};
    fixture::addQuestion(db, "数学", q);

    const QString file = folder.dir.filePath("数学.xlsx");
    authoring::exportBank(store::Bank(db, "数学"), file);
    // An import goes only into a bank that already exists, so the target is made first, empty.
    fixture::addBank(db, "复制", 0);
    QCOMPARE(authoring::worksheetNames(file), QStringList({"Sheet1"}));
    QCOMPARE(authoring::importSheet(store::Catalogue(db), file, "Sheet1", "复制", ImportMode::EmptyFirst), 4);
    QCOMPARE(rowsOf(db, "复制"), rowsOf(db, "数学"));
    QCOMPARE(store::Bank(db, "复制").read("3").value(), store::Bank(db, "数学").read("3").value());
    // `rowsOf` compares text and would miss a number stored as text, so the type of the number
    // column is asked of SQLite itself.
    QCOMPARE(db.query("SELECT count(*) FROM '复制' WHERE typeof(标识) = 'integer'").firstInt(), 4);

    // This returns instead of skipping because the round trip above has already been checked; what
    // follows only looks at the file through a second reader.
    if (!haveOpenpyxl()) return;
    QJsonObject seen = QJsonDocument::fromJson(python("read", file)).object();
    QJsonArray rows = seen["cells"].toObject()["Sheet1"].toArray();
    // One header row and four questions. Row n of the sheet is therefore the n-th question added:
    // row 2 is number 10 and row 4 is the fill-in.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].toArray().toVariantList().size(), 11);
    QCOMPARE(rows[4].toArray()[2].toString(), QString("H2O/水|氧气"));
    QCOMPARE(rows[4].toArray()[8].toString(), QString("填空题"));
    QCOMPARE(rows[0].toArray()[10].toString(), QString("图片"));
    // `toInt` gives 0 for a JSON string, so a cell holding the text "10" would fail here.
    QCOMPARE(rows[2].toArray()[0].toInt(), 10);  // a number cell, not a text
    QCOMPARE(rows[1].toArray()[1].toString(), QString("第一行\n第二行"));
}

void TestExcel::emptyBankWritesHeaderOnly() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "空", 0);
    const QString file = folder.dir.filePath("空.xlsx");
    authoring::exportBank(folder.bank("空"), file);
    // With no questions there is still a proper sheet: the column names can be read, and the first
    // `next` already finds no row.
    workbook::SheetReader r(file, "Sheet1");
    QCOMPARE(r.columnNames(), kHeader);
    QVERIFY(!r.next());
}

void TestExcel::exportIntoExistingWorkbookKeepsTheRest() {
    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 3);
    const QString file = folder.dir.filePath("旧.xlsx");
    python("existing", file);
    authoring::exportBank(folder.bank("数学"), file);
    QJsonObject seen = QJsonDocument::fromJson(python("read", file)).object();
    // The workbook has two sheets, and the export writes into 旧题 only. Header and three questions
    // cover rows 0 to 3 and the first 11 columns; the other sheet and every cell outside that
    // block keep their contents.
    QCOMPARE(seen["sheets"].toArray().size(), 2);
    QCOMPARE(seen["cells"].toObject()["保留"].toArray()[0].toArray()[0].toString(), QString("别动我"));
    QJsonArray rows = seen["cells"].toObject()["旧题"].toArray();
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows[3].toArray()[0].toInt(), 3);
    QCOMPARE(rows[3].toArray()[1].toString(), QString("第3题的题目"));
    // Index 12 is the thirteenth column, beyond the 11 that a bank has. The row itself was
    // overwritten, but this cell keeps its old text.
    QCOMPARE(rows[3].toArray()[12].toString(), QString("旧4-13"));
    QCOMPARE(rows[4].toArray()[1].toString(), QString("旧5-2"));  // the tail of the older, longer sheet
}

void TestExcel::exportRefusesXls() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 1);
    // The refusal must come before anything is written, so no file may be left under the new name.
    const QString fresh = folder.dir.filePath("新.xls");
    QVERIFY(failure([&] { authoring::exportBank(folder.bank("数学"), fresh); }).contains(".xls"));
    QVERIFY(!QFile::exists(fresh));
    // The ending is in capitals here, and the file exists already: neither may get round the
    // refusal.
    const QString legacy = folder.dir.filePath("legacy.XLS");
    QVERIFY(QFile::copy((testpaths::sourceDir() + QStringLiteral("/tests/fixtures/legacy.xls")), legacy));
    QVERIFY(failure([&] { authoring::exportBank(folder.bank("数学"), legacy); }).contains(".xls"));
    // The bank is missing, so the error comes from the database. The workbook must not have been
    // created by then.
    QVERIFY(failure([&] {
                authoring::exportBank(folder.bank("没有"), folder.dir.filePath("x.xlsx"));
            }).contains("no such table"));
    QVERIFY(!QFile::exists(folder.dir.filePath("x.xlsx")));
}

void TestExcel::importsForeignLayout() {
    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "目标", 0);
    const QString file = folder.dir.filePath("外来.xlsx");
    python("openpyxl_bank", file);
    // The count of 4 includes the empty row in the middle of the sheet, which becomes a question
    // with 11 empty fields rather than being left out.
    QCOMPARE(authoring::importSheet(store::Catalogue(*folder.db), file, "题库", "目标", ImportMode::Append), 4);
    QList<QStringList> rows = rowsOf(*folder.db, "目标");
    QCOMPARE(rows[0], QStringList({"12", "1+1=?\n请选择", "B", "1", "2", "3", "4", "第一章", "单选题", "因为 1+1=2",
                                   "数学\\12.jpg"}));
    QCOMPARE(rows[1][0], QString("13"));
    QCOMPARE(rows[1][3], QString("TRUE"));
    QCOMPARE(rows[2], QStringList(11, QString()));  // the empty row inside the sheet
    QCOMPARE(rows[3][1], QString("It's \"quoted\" & <b>"));
}

void TestExcel::importsLegacyXls() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "旧格式", 0);
    // Export refuses this old format, but import reads it. The workbook lies ready among the
    // fixtures, so this test needs no Python.
    const QString file = (testpaths::sourceDir() + QStringLiteral("/tests/fixtures/legacy.xls"));
    QCOMPARE(authoring::worksheetNames(file), QStringList({"题库", "其他"}));
    QCOMPARE(authoring::importSheet(store::Catalogue(*folder.db), file, "题库", "旧格式", ImportMode::EmptyFirst), 2);
    QList<QStringList> rows = rowsOf(*folder.db, "旧格式");
    QCOMPARE(rows[0][1], QString("老格式的题目"));
    QCOMPARE(rows[1][0], QString("2"));
    QCOMPARE(rows[1][1], QString("第二题\n两行"));
}

void TestExcel::worksheetNamesLoseQuoting() {
    if (!haveOpenpyxl()) QSKIP("python3 is needed to write the fixture");
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "目标", 0);
    const QString file = folder.dir.filePath("手写.xlsx");
    python("handmade", file);
    // A name from this list has to work as the sheet name of an import, which the next line tries
    // with the first of them.
    QCOMPARE(authoring::worksheetNames(file), QStringList({"甲表", "乙"}));
    QCOMPARE(authoring::importSheet(store::Catalogue(*folder.db), file, "甲表", "目标", ImportMode::EmptyFirst), 4);
}

// `kind` chooses how the workbook is made, `bank` is the target, and `reason` is a part of the
// message that must appear.
void TestExcel::failedImportLeavesBankAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing column") << "missing"
                                    << "数学"
                                    << "缺少列:图片";
    // Both missing columns are named in one message, so the user need not mend the sheet once for
    // each.
    QTest::newRow("two missing") << "two"
                                 << "数学"
                                 << "缺少列:标识、章节";
    QTest::newRow("corrupt zip") << "corrupt"
                                 << "数学"
                                 << "已损坏";
    QTest::newRow("not a workbook") << "text"
                                    << "数学"
                                    << "不是Excel工作簿";
    // No branch of the test writes a file for this kind, so the path leads nowhere.
    QTest::newRow("missing file") << "none"
                                  << "数学"
                                  << "不存在";
    // The workbook itself is good; the test asks for another sheet name when this kind goes with
    // 数学.
    QTest::newRow("no such sheet") << "good"
                                   << "数学"
                                   << "没有名为";
    QTest::newRow("no bank") << "good"
                             << "物理"
                             << "“物理”不是已有的题库";
    // `base` is a table in the database but not a bank, so it must be refused just like a name
    // that does not exist.
    QTest::newRow("template") << "good"
                              << "base"
                              << "不是已有的题库";
    // The hardest case: the bank has been emptied and two rows are in when the third breaks the
    // table's rule. The old contents must come back all the same.
    QTest::newRow("insert refused halfway") << "boom"
                                            << "严格"
                                            << "CHECK";
}

void TestExcel::failedImportLeavesBankAsItWas() {
    QFETCH(QString, kind);
    QFETCH(QString, bank);
    QFETCH(QString, reason);
    fixture::ProgramFolder folder;
    store::Database& db = *folder.db;
    fixture::addBank(db, "数学", 2);
    // A bank with the usual columns and one extra rule on the stem, so that SQLite itself refuses
    // a row in the middle of an import.
    db.exec(
        "CREATE TABLE '严格' (标识 INTEGER, 题目 TEXT CHECK (题目 <> 'boom'), 标准答案 TEXT, A TEXT, B TEXT, "
        "C TEXT, D TEXT, 章节 TEXT, 题型 TEXT, 题目分析 TEXT, 图片 TEXT)");
    fixture::addQuestion(db, "严格", fixture::question("1"));
    // 物理 does not exist and `base` is no bank, so for these two the rows of 数学 are watched
    // instead.
    const QList<QStringList> before = rowsOf(db, bank == "物理" || bank == "base" ? "数学" : bank);

    const QString file = folder.dir.filePath("in.xlsx");
    QString sheet = "题库";
    if (kind == "missing" || kind == "two" || kind == "good" || kind == "boom") {
        if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
        QStringList header = kHeader;
        if (kind == "missing") header.removeAll("图片");
        // 标识 and 章节 are left out. The data rows keep their 11 values, but the import is to stop at
        // the header.
        if (kind == "two") header = QStringList({"题目", "标准答案", "A", "B", "C", "D", "题型", "题目分析", "图片"});
        QList<QStringList> rows;
        // With kind "boom" only the third of the four rows, i == 2, breaks the rule, so there are
        // good rows before and after it.
        for (int i = 0; i < 4; ++i)
            rows << QStringList({"9", i == 2 && kind == "boom" ? "boom" : "新题", "A", "", "", "", "", "", "", "", ""});
        writeSheet(file, header, rows);
        if (kind == "good" && bank == "数学") sheet = "别的";
    } else if (kind == "corrupt") {
        // `f` closes at the end of this block, so all bytes are on disk before the import opens
        // the file. It begins with the signature of a zip file, so the expected message is that it
        // is damaged, not that it is no workbook.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("PK\x03\x04", 4) + QByteArray(2000, '\x7f'));
    } else if (kind == "text") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("标识,题目\n");
    }
    // `EmptyFirst` is used because it is the mode that would lose the old questions if a failure
    // were not rolled back.
    const QString message =
        failure([&] { authoring::importSheet(store::Catalogue(db), file, sheet, bank, ImportMode::EmptyFirst); });
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(rowsOf(db, bank == "物理" || bank == "base" ? "数学" : bank), before);
    // The template must stay empty in every case, above all when it was named as the target.
    QCOMPARE(db.query("SELECT count(*) FROM base").firstInt(), 0);
}

// The target is the bank SQLite itself would take for the name (letters A-Z
// without case), under its stored name; base, list and sqlite_… are no banks
// in any letter case.
void TestExcel::importTargetIsFoundLikeTheDatabaseFindsIt_data() {
    // An empty `reason` means that the import must succeed.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("stored name") << "Math" << QString();
    QTest::newRow("capitals") << "MATH" << QString();
    QTest::newRow("small letters") << "math" << QString();
    QTest::newRow("results") << "list"
                             << "“list”不是已有的题库";
    QTest::newRow("results, capitals") << "LIST"
                                       << "“LIST”不是已有的题库";
    QTest::newRow("template, other case") << "Base"
                                          << "“Base”不是已有的题库";
    QTest::newRow("catalogue") << "sqlite_master"
                               << "不是已有的题库";
}

void TestExcel::importTargetIsFoundLikeTheDatabaseFindsIt() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    fixture::ProgramFolder folder;
    store::Database& db = *folder.db;
    fixture::addBank(db, "Math", 3);
    const QString file = folder.dir.filePath("Math.xlsx");
    authoring::exportBank(store::Bank(db, "Math"), file);
    // The names of everything in the database, taken before the import and compared after it. A
    // target such as "MATH" must lead to the bank Math and not make a second table.
    const QString before = folder.db->query("SELECT group_concat(name) FROM sqlite_master").text("group_concat(name)");
    const QString message =
        failure([&] { authoring::importSheet(store::Catalogue(db), file, "Sheet1", target, ImportMode::Append); });
    if (reason.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // Three questions were there and three are appended, whichever letter case the target was
        // given in.
        QCOMPARE(rowsOf(db, "Math").size(), 6);
    } else {
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(rowsOf(db, "Math").size(), 3);
        // `list` holds the results. A refused import into it must not leave a single row behind.
        QCOMPARE(db.query("SELECT count(*) FROM list").firstInt(), 0);
    }
    QCOMPARE(folder.db->query("SELECT group_concat(name) FROM sqlite_master").text("group_concat(name)"), before);
}

void TestExcel::headerOnlySheetEmptiesBank() {
    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 5);
    const QString file = folder.dir.filePath("表头.xlsx");
    writeSheet(file, kHeader, {});
    // The sheet name is given with blanks around it and must still be found. Zero rows is a
    // success here and no error, so the five old questions are removed.
    QCOMPARE(authoring::importSheet(store::Catalogue(*folder.db), file, " 题库 ", "数学", ImportMode::EmptyFirst), 0);
    QCOMPARE(rowsOf(*folder.db, "数学").size(), 0);
}

void TestExcel::appendAddsSecondCopies() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 3);
    const QString file = folder.dir.filePath("数学.xlsx");
    authoring::exportBank(folder.bank("数学"), file);
    // Nothing compares the numbers with those already in the bank, so its own export goes in again
    // as it is: rows 3 to 5 repeat rows 0 to 2, numbers included.
    QCOMPARE(authoring::importSheet(store::Catalogue(*folder.db), file, "Sheet1", "数学", ImportMode::Append), 3);
    QList<QStringList> rows = rowsOf(*folder.db, "数学");
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.mid(3), rows.mid(0, 3));
}

void TestExcel::progressCountsRows() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 10);
    const QString file = folder.dir.filePath("数学.xlsx");
    authoring::exportBank(folder.bank("数学"), file);
    fixture::addBank(*folder.db, "复制", 0);
    QList<QPair<int, int>> calls;
    authoring::importSheet(store::Catalogue(*folder.db), file, "Sheet1", "复制", ImportMode::EmptyFirst,
                           [&](int current, int count) { calls << qMakePair(current, count); });
    // At least one call for each row is asked for, and more are allowed.
    QVERIFY(calls.size() >= 10);
    // The count starts at 1 and leaves out the header, so the third call says 3 of 10 and the last
    // 10 of 10.
    QCOMPARE(calls[2], qMakePair(3, 10));
    QCOMPARE(calls.last(), qMakePair(10, 10));
}

namespace {

// A result handed in by the other program, through a connection of its own
// that waits `waitMs` for a lock. "" or the failure.
QString storeResult(const QString& dbPath, int waitMs) {
    try {
        // A connection of its own is needed because SQLite locks work between connections; through
        // the test's own one the write would not meet the lock. It closes on return, so it holds
        // nothing up afterwards.
        store::Database other(dbPath);
        // With 0 a locked database is reported at once, while a larger value lets SQLite try again
        // for that many milliseconds.
        other.setBusyTimeout(waitMs);
        store::Results(other).add({QStringLiteral("张三"), QStringLiteral("数学"), 10, QStringLiteral("优秀"), 10, 0,
                                   QStringLiteral("00:01:00")});
    } catch (const store::DbError& e) {
        return e.message();
    }
    return QString();
}

}  // namespace

// A workbook that does not say how many rows it holds is read whole before
// the write lock is taken: a result handed in meanwhile goes in at once.
void TestExcel::resultsGoInWhileImportReads() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 0);
    const QString file = folder.dir.filePath("无尺寸.xlsx");
    if (const QString why = fixture::writeWithoutDimension(file, 3000); !why.isEmpty()) QSKIP(qPrintable(why));
    // The text is there so that a callback that never reaches row 1500 fails the test: it is not
    // empty, and it is not the message of a locked database either.
    QString whileReading = QStringLiteral("not tried");
    QString whileWriting = QStringLiteral("not tried");
    int lastWritten = 0;
    // The first callback runs while rows are read from the workbook, the second while they are
    // written to the bank. Each tries to store a result halfway, at row 1500 of 3000.
    const int rows = authoring::importSheet(
        store::Catalogue(*folder.db), file, "Sheet1", "数学", ImportMode::Append,
        [&](int current, int count) {
            // The total is not known in advance here, yet the progress must never run past it.
            QVERIFY(current <= count);
            if (current == 1500) whileReading = storeResult(folder.dbPath(), 100);
        },
        [&](int written) {
            lastWritten = written;
            // Writing holds the lock: the other program waits for it.
            if (written == 1500) whileWriting = storeResult(folder.dbPath(), 0);
        });
    QCOMPARE(rows, 3000);
    QCOMPARE(lastWritten, 3000);
    QVERIFY2(whileReading.isEmpty(), qPrintable(whileReading));
    // This failure is wanted. It shows that the writing really holds the lock, and so that the
    // success during reading means something.
    QVERIFY2(whileWriting.contains(QStringLiteral("另一个程序")), qPrintable(whileWriting));
    QCOMPARE(folder.bank("数学").count(), 3000);
    QCOMPARE(folder.bank("数学").read("3000")->stem, QStringLiteral("第3000题的题目"));
    // Reading everything first must not leave a helper table that shows up as a bank.
    QCOMPARE(store::Catalogue(*folder.db).banks(), QStringList{"数学"});
}

// The export reads a copy of the bank: a result handed in while the
// workbook is being written goes in at once, and the workbook holds the bank
// as it was when the export began.
void TestExcel::resultsGoInWhileExportWrites() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 500);
    const QString file = folder.dir.filePath("导出.xlsx");
    QString during = QStringLiteral("not tried");
    authoring::exportBank(folder.bank("数学"), file, [&](int rows) {
        // Acts once only, halfway through the 500 rows, when part of the workbook is written and
        // part is still to come.
        if (rows != 250) return;
        during = storeResult(folder.dbPath(), 100);
        // Question 501 goes into the very bank being exported. The import below expects 500 rows,
        // so the late question must not have reached the workbook.
        fixture::addQuestion(*folder.db, "数学", fixture::numbered(501));
    });
    QVERIFY2(during.isEmpty(), qPrintable(during));
    // The result handed in during the export is stored once, neither lost nor doubled.
    QCOMPARE(folder.db->query("SELECT count(*) FROM list WHERE 姓名='张三'").firstInt(), qint64(1));
    fixture::addBank(*folder.db, "复制", 0);
    QCOMPARE(authoring::importSheet(store::Catalogue(*folder.db), file, "Sheet1", "复制", ImportMode::Append), 500);
    // The copy the export read is gone with it.
    QCOMPARE(store::Catalogue(*folder.db).banks(), (QStringList{"数学", "复制"}));
}

void TestExcel::libreOfficeResavedWorkbookImports() {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) QSKIP("LibreOffice is not installed");
    fixture::ProgramFolder folder;
    store::Database& db = *folder.db;
    fixture::addBank(db, "数学", 0);
    store::Question q = fixture::question(QString());
    q.id = "7";
    q.stem = "两行\n题目 'a' & <b>";
    q.picture = "数学\\7.jpg";
    fixture::addQuestion(db, "数学", q);
    q.id = "8";
    q.type = "判断题";
    // Options 2 and 3 are C and D. Emptying them checks that blank cells survive LibreOffice and
    // do not move the columns after them.
    q.options[2] = q.options[3] = "";
    fixture::addQuestion(db, "数学", q);
    const QString file = folder.dir.filePath("数学.xlsx");
    authoring::exportBank(store::Bank(db, "数学"), file);

    // LibreOffice writes the workbook back in its own layout (shared strings, styles).
    QProcess lo;
    // A profile inside the temporary folder keeps this run apart from the user's settings and from
    // a LibreOffice that is already open.
    lo.start(soffice, {"-env:UserInstallation=file://" + folder.dir.filePath("profile"), "--headless", "--convert-to",
                       "xlsx", "--outdir", folder.dir.filePath("lo"), file});
    QVERIFY(lo.waitForFinished(180000));
    const QString resaved = folder.dir.filePath("lo/数学.xlsx");
    // The converted file itself is the proof of success; if it is missing, what LibreOffice wrote
    // to its error output becomes the message.
    QVERIFY2(QFile::exists(resaved), lo.readAllStandardError().constData());
    fixture::addBank(db, "复制", 0);
    // The sheet name is read from the saved workbook instead of being taken for granted, since
    // another program wrote it.
    QCOMPARE(authoring::importSheet(store::Catalogue(db), resaved, authoring::worksheetNames(resaved).first(), "复制",
                                    ImportMode::EmptyFirst),
             2);
    QCOMPARE(rowsOf(db, "复制"), rowsOf(db, "数学"));
}

// Runs without a GUI, so the tests work on a machine with no display.
QTEST_GUILESS_MAIN(TestExcel)
#include "tst_excel.moc"
