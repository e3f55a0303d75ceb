// Hostile workbooks through the real import engine, each in a process of
// its own so that its peak memory can be read: a clear message or a correct
// import, bounded memory, and after a failure the bank exactly as before.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "authoring/logic/excel.h"
#include "bench/bankgen.h"
#include "processes.h"
#include "xlsxbuilder.h"

using robustness::Driver;
using robustness::PartContent;
using robustness::XlsxBuilder;

namespace {

// Builds workbooks that are small on disk but hostile once read, and imports each in a separate
// driver process into a fresh copy of a template database. The driver's reported lines give the
// outcome: an error text, or the number of questions imported, and its peak memory. A refused
// workbook must leave the database dump unchanged; an accepted one is checked by querying the
// database afterwards. The last test instead follows an awkward sheet name from the listing into
// the import.
const QString kBank = QStringLiteral("数学");
constexpr qint64 kMb = 1024 * 1024;

/// A question row `r` (1-based sheet row) whose cells hold `stem` and
/// `analysis` as inline strings.
QByteArray questionRow(qint64 r, const QByteArray& stem, const QByteArray& analysis) {
    const QByteArray n = QByteArray::number(r);
    auto text = [&](char column, const QByteArray& value) {
        return "<c r=\"" + QByteArray(1, column) + n + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
    };
    // Column A holds the question number, one less than the sheet row because row 1 is the header:
    // row 2 is question 1. The texts go in unescaped, which lets a caller pass "&lol3;" as a live
    // entity, but a bare "<" would break the XML.
    return "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(r - 1) + "</v></c>" + text('B', stem) +
           text('C', "A") + text('D', "甲") + text('E', "乙") + text('F', "丙") + text('G', "丁") + text('H', "默认") +
           text('I', "单选题") + text('J', analysis) + "</row>";
}

}  // namespace

class TestHostileWorkbooks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void importIsClearAndBounded_data();
    void importIsClearAndBounded();
    void strangeSheetNameImports();

private:
    QTemporaryDir m_dir;
    // Path of a database with 50 generated questions. Tests copy it and import into the copy, so
    // no data row sees the result of another.
    QString m_template;
};

void TestHostileWorkbooks::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath(QStringLiteral("template.db"));
    store::Database db(m_template);
    bench::generateBank(db, kBank, 50);
}

void TestHostileWorkbooks::importIsClearAndBounded_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");  // -1: refused
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("peakMb");
    QTest::newRow("zip bomb: 300 MB of blanks in the worksheet") << "sheet bomb" << -1 << "过大" << 200;
    QTest::newRow("zip bomb: 560 MB of shared strings") << "strings bomb" << -1 << "过大" << 200;
    QTest::newRow("zip bomb: 560 MB of shared strings claiming 1 kB") << "lying strings bomb" << -1 << "过大" << 200;
    QTest::newRow("entity bomb in the worksheet") << "sheet entities" << -1 << "文档类型声明" << 100;
    QTest::newRow("entity bomb in the shared strings") << "string entities" << -1 << "文档类型声明" << 100;
    QTest::newRow("entity bomb in the workbook part") << "workbook entities" << -1 << "文档类型声明" << 100;
    QTest::newRow("a million empty rows") << "empty rows" << 0 << "" << 100;
    QTest::newRow("cells of 10 MB text") << "big cells" << 2 << "" << 200;
}

void TestHostileWorkbooks::importIsClearAndBounded() {
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(QString, message);
    QFETCH(int, peakMb);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("tk.db"));
    QVERIFY(QFile::copy(m_template, db));
    const QString book = dir.filePath(QStringLiteral("hostile.xlsx"));
    // Each level repeats the one before ten times, so &lol3; stands for just 100 copies of lol.
    // That is far too little to hit a size limit; the expected message is about the document type
    // declaration itself.
    const QByteArray doctype = QByteArrayLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lolololololololololol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>");
    const QByteArray tenMb(10 * kMb, 'x');

    XlsxBuilder builder;
    if (kind == QLatin1String("sheet bomb")) {
        // The blanks come before a valid question row, so a reader has to get through 300 MB of
        // them before it reaches anything to import.
        builder.setPart("xl/worksheets/sheet1.xml",
                        {XlsxBuilder::sheetStart(), 300, [](qint64) { return QByteArray(kMb, ' '); },
                         questionRow(2, "题", "析") + XlsxBuilder::sheetEnd()});
    } else if (kind.endsWith(QLatin1String("strings bomb"))) {
        // Many ordinary strings, none of them large: only the total is hostile.
        // Written in blocks of 10,000 strings (about 1 MB), 525 of them.
        if (kind.startsWith(QLatin1String("lying")) && !robustness::kMemoryMeasured)
            QSKIP("this bomb is about memory, which the sanitizer run does not measure");
        // Each string takes 7 + 90 + 9 = 106 bytes with its tags, so a block has 1.06 MB and 525
        // blocks have about 556 MB.
        QByteArray block;
        for (int i = 0; i < 10000; ++i) block += "<si><t>" + QByteArray(90, char('a' + i % 26)) + "</t></si>";
        // The block is captured by value because builder.write() comes after this branch, when the
        // local variable is gone.
        builder.setPart("xl/sharedStrings.xml",
                        {"<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">", 525,
                         [block](qint64) { return block; }, "</sst>"});
        // The sheet has no question and refers to no shared string, so the refusal has to come
        // from the shared strings part alone.
        builder.setPart("xl/worksheets/sheet1.xml",
                        robustness::whole(XlsxBuilder::sheetStart() + XlsxBuilder::sheetEnd()));
    } else if (kind == QLatin1String("sheet entities")) {
        builder.setPart(
            "xl/worksheets/sheet1.xml",
            robustness::whole(doctype +
                              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<sheetData>" +
                              XlsxBuilder::headerRow() + questionRow(2, "&lol3;", "") + XlsxBuilder::sheetEnd()));
    } else if (kind == QLatin1String("string entities")) {
        builder.setPart(
            "xl/sharedStrings.xml",
            robustness::whole(doctype + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                        "<si><t>&lol3;</t></si></sst>"));
        // The question uses inline strings and never refers to the entity, so the declaration in
        // the shared strings must be noticed even though the sheet does not need them.
        builder.setPart(
            "xl/worksheets/sheet1.xml",
            robustness::whole(XlsxBuilder::sheetStart() + questionRow(2, "题", "析") + XlsxBuilder::sheetEnd()));
    } else if (kind == QLatin1String("workbook entities")) {
        builder.setPart(
            "xl/workbook.xml",
            robustness::whole(
                doctype + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<sheets><sheet name=\"Sheet1&lol3;\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
        builder.setPart("xl/worksheets/sheet1.xml",
                        robustness::whole(XlsxBuilder::sheetStart() + XlsxBuilder::sheetEnd()));
    } else if (kind == QLatin1String("empty rows")) {
        // Formatted but empty rows down to the sheet's last row, as a careless
        // "format the whole column" leaves them.
        builder.setPart("xl/worksheets/sheet1.xml", {XlsxBuilder::sheetStart(), 1'000'000,
                                                     [](qint64 i) {
                                                         // Row 1 is the header, so the million blocks become
                                                         // rows 2 to 1,000,001.
                                                         const QByteArray r = QByteArray::number(i + 2);
                                                         return "<row r=\"" + r + "\" s=\"1\"><c r=\"B" + r +
                                                                "\" s=\"1\"/></row>";
                                                     },
                                                     XlsxBuilder::sheetEnd()});
    } else if (kind == QLatin1String("big cells")) {
        // Gives rows 2 and 3, each with 10 MB in the stem and 10 MB in the analysis, 40 MB in
        // total. Capturing tenMb by reference works here because it lives until the end of the
        // function, past builder.write().
        builder.setPart("xl/worksheets/sheet1.xml",
                        {XlsxBuilder::sheetStart(), 2, [&](qint64 i) { return questionRow(i + 2, tenMb, tenMb); },
                         XlsxBuilder::sheetEnd()});
    }
    QVERIFY(builder.write(book));
    // Changes the size recorded in the finished file, so it has to follow write(). The part then
    // claims 1000 bytes and unpacks to about 556 MB.
    if (kind == QLatin1String("lying strings bomb"))
        QVERIFY(XlsxBuilder::claimSize(book, "xl/sharedStrings.xml", 1000));
    const QStringList before = robustness::dump(db);

    // The mode "empty" replaces the 50 questions of the template, which is why the row count
    // afterwards must equal the imported rows alone. It also makes the refusals stricter: those 50
    // must still be there.
    Driver importer({QStringLiteral("import"), db, book, QStringLiteral("Sheet1"), kBank, QStringLiteral("empty")});
    QVERIFY(importer.start());
    // Checks both directions: finish() must report success for an accepted workbook and failure
    // for a refused one.
    QVERIFY2(importer.finish(60000) == (rows >= 0), qPrintable(importer.lines().join(u'\n')));
    const qint64 peakKb = importer.value(QStringLiteral("peak")).toLongLong();
    if (robustness::kMemoryMeasured) {
        // A peak that is not a number converts to 0 and fails here, instead of passing as a very
        // small one.
        QVERIFY2(peakKb > 0 && peakKb < peakMb * 1024, qPrintable(QStringLiteral("peak %1 MB").arg(peakKb / 1024)));
    }

    if (rows < 0) {
        const QString error = importer.value(QStringLiteral("error"));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(robustness::dump(db), before);
        return;
    }
    QCOMPARE(importer.value(QStringLiteral("done")), QString::number(rows));
    store::Database check(db);
    QCOMPARE(robustness::rows(check, kBank), qint64(rows));
    if (kind == QLatin1String("big cells")) {
        store::Query q = check.query(QStringLiteral("SELECT length(题目) AS s, length(题目分析) AS a, 标识 FROM ") +
                                     store::quoted(kBank) + QStringLiteral(" ORDER BY rowid"));
        // The query already stands on its first row, so next() comes at the end of each round. The
        // numbers must run 1, 2 in the order of insertion.
        for (int id = 1; id <= rows; ++id, q.next()) {
            QCOMPARE(q.integer(QStringLiteral("s")), 10 * kMb);
            QCOMPARE(q.integer(QStringLiteral("a")), 10 * kMb);
            QCOMPARE(q.integer(QStringLiteral("标识")), qint64(id));
        }
    }
}

void TestHostileWorkbooks::strangeSheetNameImports() {
    // "$" and "`" are left out of the listed name (the import window lists
    // names so); quotes of both kinds and Chinese stay.
    const QString sheet = QStringLiteral("初二'数学\"$期末`卷 $");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("tk.db"));
    QVERIFY(QFile::copy(m_template, db));
    const QString book = dir.filePath(QStringLiteral("名字.xlsx"));
    XlsxBuilder builder(sheet);
    // The characters that are dropped from a listed sheet name, "$" and "`", must survive in a
    // cell, as must both kinds of quotes.
    builder.setPart("xl/worksheets/sheet1.xml",
                    robustness::whole(XlsxBuilder::sheetStart() + questionRow(2, "它's \"引号\"", "$`") +
                                      questionRow(3, "第二题", "") + XlsxBuilder::sheetEnd()));
    QVERIFY(builder.write(book));
    const QStringList listed = authoring::worksheetNames(book);
    QCOMPARE(listed, QStringList{QStringLiteral("初二'数学\"期末卷 ")});

    // Passes the listed name, not the one in the file, so the import has to find the sheet
    // although its real name still contains "$" and "`".
    Driver importer({QStringLiteral("import"), db, book, listed[0], kBank, QStringLiteral("append")});
    QVERIFY(importer.start());
    QVERIFY2(importer.finish(), qPrintable(importer.lines().join(u'\n')));
    QCOMPARE(importer.value(QStringLiteral("done")), QStringLiteral("2"));
    store::Database check(db);
    // Sheet row 2 carries the number 1, which a generated question may have as well; the LIKE
    // picks out the imported one.
    store::Query q = check.query(QStringLiteral("SELECT * FROM ") + store::quoted(kBank) +
                                 QStringLiteral(" WHERE 标识 = 1 AND 题目 LIKE '它%'"));
    QCOMPARE(q.text(QStringLiteral("题目")), QStringLiteral("它's \"引号\""));
    QCOMPARE(q.text(QStringLiteral("题目分析")), QStringLiteral("$`"));
    // Appending keeps the 50 questions of the template and adds 2.
    QCOMPARE(robustness::rows(check, kBank), qint64(52));
}

QTEST_GUILESS_MAIN(TestHostileWorkbooks)
#include "tst_hostileworkbooks.moc"
