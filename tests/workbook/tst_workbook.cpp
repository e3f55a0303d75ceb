// The workbook layer against workbooks written by other hands (openpyxl,
// hand-made XML, LibreOffice) and against openpyxl reading ours back.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/common/paths.h"
#include "tests/robustness/xlsxbuilder.h"
#include "workbook/cells.h"
#include "workbook/workbook.h"

using workbook::Error;

namespace {

// Eleven names for columns A to K, in the order in which the tests write them. Column numbers in
// the tests, such as 10 for 图片, count from this list.
const QStringList kHeader = {"标识", "题目", "标准答案", "A", "B", "C", "D", "章节", "题型", "题目分析", "图片"};

QString fixtureScript() { return (testpaths::sourceDir() + QStringLiteral("/tests/workbook/workbook_fixtures.py")); }

// Asks Python once and keeps the answer: -1 means not asked yet, 0 no, 1 yes. A Python that cannot
// be started counts as no, since waiting for it fails.
bool haveOpenpyxl() {
    static int state = -1;
    if (state < 0) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        state = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    return state == 1;
}

// Runs one command of the fixture script on `path` and returns what it prints. A failure ends the
// whole program through `qFatal`, because QVERIFY returns without a value and cannot be used here.
// Callers therefore ask `haveOpenpyxl` first and skip.
QByteArray python(const QString& command, const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {fixtureScript(), command, path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("fixture %s failed: %s", qPrintable(command), p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// Output that is not JSON gives an empty object, so the comparisons that follow fail on missing
// values.
QJsonObject openpyxlRead(const QString& path) { return QJsonDocument::fromJson(python("read", path)).object(); }

// Reads the current record at a fixed width, whatever the record really holds; cells that are
// absent come out as empty strings.
QStringList row(const workbook::SheetReader& r, int width) {
    QStringList out;
    for (int i = 0; i < width; ++i) out << r.text(i);
    return out;
}

// An empty result means nothing was thrown. Just `workbook::Error` is caught, so an exception of
// another type escapes and fails the test instead of passing for a proper refusal.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// QVERIFY returns from this helper alone: if the file cannot be opened the test is marked as
// failed but its caller runs on. The file is closed, and so flushed, when `f` goes out of scope.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

class TestWorkbook : public QObject {
    Q_OBJECT

private slots:
    // Test mode points the standard paths at separate places, away from the user's own settings
    // and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void plainNumbers_data();
    void plainNumbers();
    void dateFormats_data();
    void dateFormats();

    void readsOpenpyxlWorkbook();
    void readsHandmadeLayout();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void readsLegacyXls();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void refusesTruncatedParts_data();
    void refusesTruncatedParts();

    void writesNewWorkbook();
    void writesSeveralSheets();
    void refusesBadSheetNames_data();
    void refusesBadSheetNames();
    void updateKeepsEverythingElse();
    void emptiedCalcChainLeavesPackage();
    void refusesRowsOutOfOrderAndXls();

private:
    // One folder serves all test functions of the object and is removed with it, so each test
    // needs file names of its own.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

// Stored numbers are turned into the text a user expects: a fraction of zero is dropped, small
// exponents are written out, and what is no number passes through unchanged.
void TestWorkbook::plainNumbers_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << "12"
                           << "12";
    QTest::newRow("whole with fraction") << "12.0"
                                         << "12";
    QTest::newRow("exponent") << "1.5E-3"
                              << "0.0015";
    QTest::newRow("negative") << "-3"
                              << "-3";
    // The sign of a negative zero must not reach the user.
    QTest::newRow("negative zero") << "-0"
                                   << "0";
    QTest::newRow("shortest") << "0.1"
                              << "0.1";
    // This is already the shortest text for that double, which differs from 0.3, so it must not be
    // rounded.
    QTest::newRow("float noise") << "0.30000000000000004"
                                 << "0.30000000000000004";
    QTest::newRow("big exponent") << "1.2E+25"
                                  << "1.2e+25";
    // Too large for 32 bits, so a conversion through a plain int would spoil it.
    QTest::newRow("big whole") << "12345678901"
                               << "12345678901";
    QTest::newRow("not a number") << "abc"
                                  << "abc";
}

void TestWorkbook::plainNumbers() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // Kept in a variable because the string view below points into its bytes.
    QByteArray utf8 = stored.toUtf8();
    QCOMPARE(workbook::detail::plainNumber(std::string_view(utf8.constData(), size_t(utf8.size()))), shown);
}

// The format code decides just whether a serial is a date, a date with time, a time or a plain
// number. The text then has one fixed form, whatever order or separators the code asks for.
void TestWorkbook::dateFormats_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date") << "yyyy/m/d"
                          << "45356"
                          << "2024-03-05";
    QTest::newRow("chinese date") << "yyyy\"年\"m\"月\"d\"日\""
                                  << "45356"
                                  << "2024-03-05";
    // The fraction stands for 30599.9999998 seconds, a hair below 08:30:00. It has to be rounded
    // to the second; cutting it off would give 08:29:59.
    QTest::newRow("date time") << "yyyy-mm-dd h:mm:ss"
                               << "45356.354166666664"
                               << "2024-03-05 08:30:00";
    // The brackets hold an hour count here and a colour in the row further down, so they can be
    // neither skipped nor taken as a date blindly. Half a day is 12 hours.
    QTest::newRow("elapsed time") << "[h]:mm"
                                  << "0.5"
                                  << "12:00:00";
    // The d and y stand inside quotes and are literal text, so the value stays a number.
    QTest::newRow("quoted letters only") << "0.00\"days\""
                                         << "1.5"
                                         << "1.5";
    // The d of the colour name must not make this a date. The percent sign is not applied either:
    // 0.25 does not become 25%.
    QTest::newRow("colour and percent") << "[Red]0%"
                                        << "0.25"
                                        << "0.25";
    // Excel's calendar counts a 29 February 1900 that never was. Serial 60 is that day, and the
    // serials before it count from 1 for 1 January.
    QTest::newRow("leap day of 1900") << "yyyy-mm-dd"
                                      << "60"
                                      << "1900-02-29";
    QTest::newRow("early 1900") << "yyyy-mm-dd"
                                << "1"
                                << "1900-01-01";
}

void TestWorkbook::dateFormats() {
    QFETCH(QString, code);
    QFETCH(QString, serial);
    QFETCH(QString, shown);
    QByteArray c = code.toUtf8(), s = serial.toUtf8();
    // The two steps are tested as a pair: the kind found from the code is passed straight to the
    // conversion of the serial.
    auto kind = workbook::detail::formatCodeKind(std::string_view(c.constData(), size_t(c.size())));
    QCOMPARE(workbook::detail::serialText(std::string_view(s.constData(), size_t(s.size())), kind, false), shown);
}

void TestWorkbook::readsOpenpyxlWorkbook() {
    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    const QString file = path("openpyxl.xlsx");
    python("openpyxl_bank", file);
    QCOMPARE(workbook::sheetNames(file), QStringList({"题库", "说明"}));

    workbook::SheetReader r(file, "题库");
    QCOMPARE(r.columnNames(), QStringList({"备注", "题目", "A", "B", "C", "D", "标准答案", "标识", "章节", "题型",
                                           "题目分析", "图片", "日期"}));
    // The reader starts before the first record, so the number is 0 until `next` has succeeded
    // once.
    QCOMPARE(r.recNo(), 0);
    QVERIFY(r.next());
    QCOMPARE(r.recNo(), 1);
    QCOMPARE(row(r, 13), QStringList({"x", "1+1=?\n请选择", "1", "2", "3", "4", "B", "12", "第一章", "单选题",
                                      "因为 1+1=2", "数学\\12.jpg", "2024-03-05"}));
    QVERIFY(r.next());
    // Columns are looked up by name, since this sheet has them in another order than `kHeader`.
    // Booleans read as the words TRUE and FALSE.
    QCOMPARE(r.text(r.columnIndex("标识")), QString("13"));
    QCOMPARE(r.text(r.columnIndex("A")), QString("TRUE"));
    QCOMPARE(r.text(r.columnIndex("B")), QString("FALSE"));
    QCOMPARE(r.text(r.columnIndex("日期")), QString("2024-03-05 08:30:00"));
    QVERIFY(r.next());  // the empty row inside the used range is a record
    QCOMPARE(row(r, 13), QStringList(13, QString()));
    QVERIFY(r.next());
    QCOMPARE(r.text(r.columnIndex("题目")), QString("It's \"quoted\" & <b>"));
    // The first two of the six columns are 备注 and 题目; what is left after them are the options A to
    // D.
    QCOMPARE(row(r, 6).mid(2), QStringList({"0.5", "-3", "0.001", "12345678901"}));
    // A column far past the last one reads as empty and raises no error, which `row` relies on for
    // short records.
    QCOMPARE(r.text(400), QString());
    QVERIFY(!r.next());  // the styled but empty row below is no record
    // Four records: two filled ones, the empty one and the one with the quotes.
    QCOMPARE(r.recordCount(), 4);
    QCOMPARE(r.recNo(), 4);
}

void TestWorkbook::readsHandmadeLayout() {
    const QString file = path("handmade.xlsx");
    if (!haveOpenpyxl()) QSKIP("python3 is needed to write the fixture");
    python("handmade", file);
    QCOMPARE(workbook::sheetNames(file), QStringList({"甲$`表", "乙"}));

    workbook::SheetReader r(file, "甲$`表");
    QCOMPARE(r.columnNames(), kHeader);
    QVERIFY(r.next());
    // Whatever way a cell stores its value, the reader gives plain text: a boolean as its word, an
    // error value as its name, and a line break as the file has it.
    QCOMPARE(row(r, 11), QStringList({"7", "漢字 ", "AB", "富文本", "2", "TRUE", "#DIV/0!", "共享",
                                      "行一\r\n行二 _x0041_", "0.0015", "图<&>"}));
    QVERIFY(r.next());
    QCOMPARE(row(r, 11), QStringList(11, QString()));
    QVERIFY(r.next());
    // The header row is not counted, so the text 第五行 of the next record belongs to number 4.
    QCOMPARE(r.recNo(), 3);
    QVERIFY(r.next());
    QCOMPARE(r.text(1), QString("第五行"));
    QVERIFY(!r.next());
    QCOMPARE(r.recordCount(), 4);

    // A sheet with a heading and nothing below it opens normally and has no records.
    workbook::SheetReader other(file, "乙");
    QCOMPARE(other.columnNames(), QStringList({"乙表"}));
    QVERIFY(!other.next());
    QCOMPARE(other.recordCount(), 0);
}

// `fixture` says how the file comes to be: the empty name leaves it missing, text, corrupt and
// otherzip are made by the test itself, and the rest are commands of the Python script. `reason`
// is a piece of the message the user must see.
void TestWorkbook::refusesBadFiles_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << ""
                                  << "Sheet1"
                                  << "不存在";
    QTest::newRow("text file") << "text"
                               << "Sheet1"
                               << "不是Excel工作簿";
    QTest::newRow("corrupt zip") << "corrupt"
                                 << "Sheet1"
                                 << "已损坏";
    QTest::newRow("zip of something else") << "otherzip"
                                           << "Sheet1"
                                           << "不是Excel工作簿";
    QTest::newRow("no such sheet") << "handmade"
                                   << "丙"
                                   << "没有名为“丙”的工作表";
    // The reason expected is the document type declaration itself, not the size that its entities
    // would grow to.
    QTest::newRow("entity bomb") << "entity_bomb"
                                 << "甲$`表"
                                 << "文档类型声明";
    // The limit is on the unpacked size, so a small file on disk is refused as well.
    QTest::newRow("zip bomb") << "bomb"
                              << "甲$`表"
                              << "解压后过大";
}

void TestWorkbook::refusesBadFiles() {
    QFETCH(QString, fixture);
    QFETCH(QString, sheet);
    QFETCH(QString, reason);
    const QString file = path("bad-" + fixture + ".xlsx");
    if (fixture == "text") {
        writeFile(file, "标识,题目\n1,x\n");
    } else if (fixture == "corrupt") {
        // Starts with the signature of a zip entry but goes on with filler, so it looks like an
        // archive and cannot be read as one.
        QByteArray junk("PK\x03\x04", 4);
        junk += QByteArray(3000, 'z');
        writeFile(file, junk);
    } else if (fixture == "otherzip") {
        // Needs Python's standard library alone, which is why openpyxl is not asked for here. The
        // result is a sound zip without any workbook in it.
        QProcess p;
        p.start("/usr/bin/python3",
                {"-c", "import zipfile,sys; zipfile.ZipFile(sys.argv[1],'w').writestr('a.txt','hi')", file});
        QVERIFY(p.waitForFinished() && p.exitCode() == 0);
    } else if (!fixture.isEmpty()) {
        if (!haveOpenpyxl()) QSKIP("python3 is needed to write the fixture");
        python(fixture, file);
    }
    // Opening and reading to the end are both inside, so the refusal may come from the constructor
    // or from a later `next`.
    QString message = errorOf([&] {
        workbook::SheetReader r(file, sheet);
        while (r.next()) {
        }
    });
    // Without an error the message is empty, contains no reason, and the row fails.
    QVERIFY2(message.contains(reason), qPrintable(message));
}

void TestWorkbook::readsLegacyXls() {
    // Made once with LibreOffice Calc from the same rows as the export writes.
    const QString file = (testpaths::sourceDir() + QStringLiteral("/tests/fixtures/legacy.xls"));
    if (!QFile::exists(file)) QSKIP("tests/fixtures/legacy.xls is missing");
    QCOMPARE(workbook::sheetNames(file), QStringList({"题库", "其他"}));
    workbook::SheetReader r(file, "题库");
    QCOMPARE(r.columnNames(), kHeader);
    // Asked here before the first `next`: the count must not depend on having read the records.
    QCOMPARE(r.recordCount(), 2);
    QVERIFY(r.next());
    QCOMPARE(row(r, 11),
             QStringList({"1", "老格式的题目", "A", "甲", "乙", "丙", "丁", "第一章", "单选题", "分析", ""}));
    QVERIFY(r.next());
    QCOMPARE(r.text(0), QString("2"));
    QCOMPARE(r.text(1), QString("第二题\n两行"));
    QVERIFY(!r.next());
    // The old format can be read but not written; the update refuses it on opening.
    QVERIFY(errorOf([&] { workbook::FirstSheetUpdate u(file); }).contains(".xls"));
}

// Inputs that once crashed a reader, leaked or were misread (found by the
// fuzz targets in fuzz/), kept in tests/fixtures/fuzz/. Each must be refused
// with a message for the user, or (where `reason` is empty) may also read as
// whatever the damaged file still holds; no crash, no file left open.
void TestWorkbook::refusesHostileFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("xls directory name longer than its field") << "xls-directory-name-length.xls"
                                                              << "(文件已损坏)";
    QTest::newRow("xls encrypted") << "xls-encrypted.xls"
                                   << "已加密";
    // FreeXL copies past its record buffer here: under AddressSanitizer its
    // child process dies and the file is refused; without, the copy goes
    // unnoticed and the workbook reads as having no sheets.
    QTest::newRow("xls record larger than FreeXL's buffer") << "xls-record-overflow.xls"
                                                            << "";
}

void TestWorkbook::refusesHostileFiles() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString fixture = (testpaths::sourceDir() + QStringLiteral("/tests/fixtures/fuzz/")) + file;
    QVERIFY(QFile::exists(fixture));
    // Each entry is an open descriptor of this process. The one opened for the listing is counted
    // both times and cancels out. `QDir::System` adds links that lead to no regular file, such as
    // pipes and sockets.
    auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    const qsizetype before = openFiles();
    // Repeating shows that a refusal leaves nothing behind that changes the next attempt, and one
    // file left open each time would show as five.
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool failed = false;
        QString message;
        try {
            // The sheet list may fail already, before any reader exists; that counts as a refusal
            // too.
            for (const QString& sheet : workbook::sheetNames(fixture)) {
                workbook::SheetReader r(fixture, sheet);
                while (r.next()) {
                }
            }
        } catch (const Error& e) {
            failed = true;
            message = e.message();
        }
        // With no reason given the file may be read without error, but if it is refused the
        // message must still say that it is damaged.
        if (reason.isEmpty()) {
            QVERIFY(!failed || message.contains(QStringLiteral("文件已损坏")));
        } else {
            QVERIFY2(failed && message.contains(reason), qPrintable(message));
        }
    }
    // Checked after all attempts, so the paths that leave by an exception must have closed their
    // files as well.
    QCOMPARE(openFiles(), before);
}

// Parts that end in the middle of what is being read: the reader and the
// update name the file as ending early, inside the markup (a tag or a text
// run left open) or inside the worksheet's rows; a failed update leaves the
// file as it was.
void TestWorkbook::refusesTruncatedParts_data() {
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("readMessage");
    QTest::addColumn<QString>("updateMessage");  // "": the update does not read the part
    using robustness::XlsxBuilder;
    const QByteArray sheet = "xl/worksheets/sheet1.xml";
    const QByteArray start = XlsxBuilder::sheetStart();
    // Two messages for two places: this one when the markup is well formed so far but the rows
    // have not ended, the next when a tag or a text is still open.
    const QString inRows = QStringLiteral("工作表已损坏(文件提前结束)");
    const QString inMarkup = QStringLiteral("工作簿内容格式错误(文件提前结束)");
    // The row itself is complete; what is missing is the end of the rows around it.
    QTest::newRow("between rows") << sheet << start + "<row r=\"2\"/>" << inRows << inRows;
    QTest::newRow("inside a row") << sheet << start + "<row r=\"2\"><c r=\"A2\"><v>1</v></c>" << inRows << inRows;
    QTest::newRow("inside a cell") << sheet << start + "<row r=\"2\"><c r=\"A2\"><v>1</v>" << inRows << inRows;
    // An open tag stops the update as well, because it has to read the tags in order to copy the
    // cells.
    QTest::newRow("inside a tag") << sheet << start + "<row r=\"2\"><c r=\"A2\"" << inMarkup << inMarkup;
    // The update copies a cell as it stands, without reading its text.
    QTest::newRow("inside an inline string")
        << sheet << start + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t>" << inMarkup << inRows;
    // The worksheet is whole here and another part is cut short, so the reader fails and the
    // update has nothing to report.
    QTest::newRow("inside the shared strings")
        << QByteArray("xl/sharedStrings.xml")
        << QByteArray("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>x</t>")
        << inMarkup << QString();
}

void TestWorkbook::refusesTruncatedParts() {
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, content);
    QFETCH(QString, readMessage);
    QFETCH(QString, updateMessage);
    using robustness::XlsxBuilder;
    const QString file = path("truncated.xlsx");
    XlsxBuilder builder;
    // A complete empty sheet goes in first, so in the row for the shared strings the part under
    // test is the only one that ends early.
    builder.setPart("xl/worksheets/sheet1.xml", robustness::whole(XlsxBuilder::sheetStart() + XlsxBuilder::sheetEnd()));
    builder.setPart(part.toStdString(), robustness::whole(content));
    QVERIFY(builder.write(file));

    // The whole message is compared, so the two kinds of early end cannot be mistaken for each
    // other.
    QCOMPARE(errorOf([&] {
                 workbook::SheetReader r(file, "Sheet1");
                 while (r.next()) {
                 }
             }),
             readMessage);

    if (updateMessage.isEmpty()) return;
    auto bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    // The error may come from opening, from `setText` or from `save`; the test does not say which,
    // just that the file stays the same.
    QCOMPARE(errorOf([&] {
                 workbook::FirstSheetUpdate u(file);
                 u.setText(0, 0, "标识");
                 u.save();
             }),
             updateMessage);
    QCOMPARE(bytes(), before);
}

void TestWorkbook::writesNewWorkbook() {
    const QString file = path("new.xlsx");
    workbook::createWorkbook(file);
    // `createWorkbook` never writes over an existing file, whereas `NewWorkbook::save` replaces
    // one.
    QVERIFY(errorOf([&] { workbook::createWorkbook(file); }).contains("已存在"));
    // Texts that careless writing would change: both kinds of line break, spaces at the ends, a
    // literal that looks like the format's own escape for a carriage return, XML's special
    // characters, an emoji outside the basic plane and a leading tab.
    const QStringList texts = {"第一行\n第二行", "Windows\r\n换行", "  前后空格  ", "字面 _x000D_ 不变",
                               "<&>\"'",         "表情😀",           "\t制表"};
    {
        // The block ends the update before the file is read again below.
        workbook::FirstSheetUpdate u(file);
        for (int c = 0; c < kHeader.size(); ++c) u.setText(0, c, kHeader[c]);
        u.setNumber(1, 0, 12);
        for (int c = 0; c < texts.size(); ++c) u.setText(1, c + 1, texts[c]);
        u.setNumber(2, 0, -7);
        // Just the first and last columns of this row are written, which leaves a gap of nine
        // cells.
        u.setText(2, 10, "数学\\12.jpg");
        u.save();
    }
    workbook::SheetReader r(file, "Sheet1");
    QCOMPARE(r.columnNames(), kHeader);
    QVERIFY(r.next());
    QCOMPARE(r.text(0), QString("12"));
    // Columns 1 to 7 hold the seven texts; column 0 is the number checked above.
    QCOMPARE(row(r, 8).mid(1), texts);
    QVERIFY(r.next());
    QCOMPARE(r.text(0), QString("-7"));
    QCOMPARE(r.text(10), QString("数学\\12.jpg"));
    QVERIFY(!r.next());

    // The skip comes after our own reading back, so those checks run even where openpyxl is
    // missing.
    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    QJsonObject seen = openpyxlRead(file);
    QCOMPARE(seen["dimension"].toString(), QString("A1:K3"));
    QJsonArray rows = seen["cells"].toObject()["Sheet1"].toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].toArray()[9].toString(), QString("题目分析"));
    // `toInt` gives 0 for a JSON string, so this also shows that the cell was stored as a number
    // and not as text.
    QCOMPARE(rows[1].toArray()[0].toInt(), 12);
    QCOMPARE(rows[1].toArray()[1].toString(), texts[0]);
    QCOMPARE(rows[1].toArray()[3].toString(), texts[2]);
    QCOMPARE(rows[1].toArray()[5].toString(), texts[4]);
    QCOMPARE(rows[1].toArray()[6].toString(), texts[5]);
    QCOMPARE(rows[2].toArray()[0].toInt(), -7);
    // A cell never written is absent to openpyxl, not an empty text.
    QVERIFY(rows[2].toArray()[1].isNull());

    // LibreOffice is an extra: without it the test ends here as passed, not as skipped.
    if (QStandardPaths::findExecutable("soffice").isEmpty()) return;
    QProcess lo;
    lo.setWorkingDirectory(m_dir.path());
    lo.start("soffice", {"--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                         m_dir.filePath("lo"), file});
    QVERIFY(lo.waitForFinished(120000));
    // The converter names its output after the input, so new.xlsx becomes new.csv. If that file is
    // missing, the conversion failed.
    QFile csv(m_dir.filePath("lo/new.csv"));
    QVERIFY2(csv.open(QIODevice::ReadOnly), "LibreOffice could not open the new workbook");
    QVERIFY(QString::fromUtf8(csv.readAll()).startsWith("标识,题目,标准答案"));
}

void TestWorkbook::writesSeveralSheets() {
    const QString file = path("record.xlsx");
    {
        QFile old(file);  // whatever was there is replaced once the new workbook is whole
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a workbook");
    }
    workbook::NewWorkbook book;
    book.addSheet("答题记录");
    book.setText(0, 0, "时间");
    book.setText(0, 1, "标识");
    book.setText(1, 1, "12");
    book.setText(1, 0, "2024-05-01 08:00:00");  // columns of a row in any order
    book.setNumber(2, 2, 1);
    // Later calls go to the sheet added last, and the row order starts afresh with it: row 0 is
    // allowed again after row 2 of the sheet before.
    book.addSheet("测试 \"成绩\" & <日期>");
    book.setText(0, 0, "日期");
    book.setNumber(0, 1, 85);
    book.setText(1, 0, "y");
    // Refusing the cell leaves the book usable: the third sheet and the save below still succeed,
    // and the heading read back has two columns, without z.
    QVERIFY(errorOf([&] { book.setText(0, 2, "z"); }).contains("顺序"));  // rows only go down
    book.addSheet("空表");
    book.save(file);

    QCOMPARE(workbook::sheetNames(file), QStringList({"答题记录", "测试 \"成绩\" & <日期>", "空表"}));
    workbook::SheetReader answers(file, "答题记录");
    // Two headings, although the last row has a cell in a third column. That cell is still read by
    // its number below.
    QCOMPARE(answers.columnNames(), QStringList({"时间", "标识"}));
    QVERIFY(answers.next());
    QCOMPARE(row(answers, 2), QStringList({"2024-05-01 08:00:00", "12"}));
    QVERIFY(answers.next());
    QCOMPARE(answers.text(2), QString("1"));
    QVERIFY(!answers.next());
    workbook::SheetReader tests(file, "测试 \"成绩\" & <日期>");
    // A number in the heading row becomes a column name as text.
    QCOMPARE(tests.columnNames(), QStringList({"日期", "85"}));

    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    QJsonObject seen = openpyxlRead(file);
    QCOMPARE(seen["sheets"].toArray().size(), 3);
    QCOMPARE(seen["dimension"].toString(), QString("A1:C3"));
    QJsonArray rows = seen["cells"].toObject()["答题记录"].toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].toArray()[0].toString(), QString("2024-05-01 08:00:00"));
    QCOMPARE(rows[2].toArray()[2].toInt(), 1);
    QJsonArray second = seen["cells"].toObject()["测试 \"成绩\" & <日期>"].toArray();
    QCOMPARE(second[0].toArray()[1].toInt(), 85);
    QCOMPARE(seen["cells"].toObject()["空表"].toArray().size(), 0);
}

// In each row the last name is the one to be refused; names before it must be accepted.
void TestWorkbook::refusesBadSheetNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << QStringList{""};
    QTest::newRow("blank") << QStringList{"   "};
    // One character more than the 31 that Excel allows.
    QTest::newRow("too long") << QStringList{QString(32, QChar(u'表'))};
    QTest::newRow("slash") << QStringList{"a/b"};
    QTest::newRow("bracket") << QStringList{"[a]"};
    QTest::newRow("apostrophe first") << QStringList{"'a"};
    QTest::newRow("line break") << QStringList{"a\nb"};
    // Excel compares sheet names without regard to case, so the second counts as a repeat.
    QTest::newRow("taken in another case") << QStringList{"Sheet", "SHEET"};
}

void TestWorkbook::refusesBadSheetNames() {
    QFETCH(QStringList, names);
    workbook::NewWorkbook book;
    for (int i = 0; i < names.size() - 1; ++i) book.addSheet(names[i]);
    QVERIFY(errorOf([&] { book.addSheet(names.last()); }).contains("工作表名称"));
    // A workbook needs at least one sheet, so saving an empty one is refused.
    QVERIFY(errorOf([] { workbook::NewWorkbook().save("unused.xlsx"); }).contains("至少"));
}

void TestWorkbook::updateKeepsEverythingElse() {
    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    const QString file = path("existing.xlsx");
    python("existing", file);
    {
        workbook::FirstSheetUpdate u(file);
        for (int c = 0; c < kHeader.size(); ++c) u.setText(0, c, kHeader[c]);
        // Writes rows 2 to 5 of the sheet in columns A to K. Columns L and M and the rows from 6
        // on are left alone, and the checks below look for their old contents.
        for (int r = 1; r <= 4; ++r) {
            u.setNumber(r, 0, r);
            for (int c = 1; c < 11; ++c)
                u.setText(r, c, c == 2 && r == 2 ? QString() : QStringLiteral("新%1-%2").arg(r).arg(c));
        }
        u.save();
    }
    QJsonObject seen = openpyxlRead(file);
    QCOMPARE(seen["sheets"].toArray().size(), 2);
    QCOMPARE(seen["first"].toString(), QString("旧题"));
    // The used range still covers the old cells; shrinking it to the written A1:K5 would misstate
    // what the sheet holds.
    QCOMPARE(seen["dimension"].toString(), QString("A1:M20"));
    QJsonObject cells = seen["cells"].toObject();
    QJsonArray kept = cells["保留"].toArray();
    QCOMPARE(kept[0].toArray()[0].toString(), QString("别动我"));
    QCOMPARE(kept[1].toArray()[1].toInt(), 42);

    QJsonArray rows = cells["旧题"].toArray();
    QCOMPARE(rows.size(), 20);
    QJsonArray header = rows[0].toArray();
    QCOMPARE(header[0].toString(), QString("标识"));
    QCOMPARE(header[11].toString(), QString("备注"));  // columns after K stay
    QJsonArray bold = seen["bold"].toObject()["旧题"].toArray();
    QVERIFY(!bold[0].toBool());  // written cells take the default format
    QVERIFY(bold[12].toBool());  // the others keep theirs
    QCOMPARE(rows[1].toArray()[0].toInt(), 1);
    // openpyxl shows the formula and not its result, so this proves that the formula itself
    // survived.
    QCOMPARE(rows[1].toArray()[11].toString(), QString("=LEN(B2)"));
    QCOMPARE(rows[1].toArray()[12].toString(), QString("旧2-13"));
    QVERIFY(rows[2].toArray()[2].isNull());                       // an empty text clears the old cell
    QCOMPARE(rows[4].toArray()[0].toInt(), 4);                    // the formula in A5 is overwritten
    QCOMPARE(rows[5].toArray()[0].toString(), QString("旧6-1"));  // rows below the last written stay
    QCOMPARE(rows[19].toArray()[12].toString(), QString("旧20-13"));

    const QString chain = seen["calcChain"].toString();
    // The chain lists the cells with formulas. L2 keeps its formula and must stay listed; A5 now
    // holds a number, and Excel may report a chain that names a cell without a formula as damage.
    QVERIFY2(chain.contains("r=\"L2\"") && !chain.contains("A5"), qPrintable(chain));

    workbook::SheetReader r(file, "旧题");
    int records = 0;
    while (r.next()) ++records;
    // Twenty rows less the heading.
    QCOMPARE(records, 19);
}

void TestWorkbook::emptiedCalcChainLeavesPackage() {
    if (!haveOpenpyxl()) QSKIP("python3-openpyxl is not installed");
    const QString file = path("formula.xlsx");
    python("formula_only", file);
    {
        workbook::FirstSheetUpdate u(file);
        // Overwrites column B, which holds the formulas, and leaves column A as it was.
        for (int r = 0; r < 3; ++r) u.setText(r, 1, "x");
        u.save();
    }
    QJsonObject seen = openpyxlRead(file);
    // With no formula left the chain goes altogether, along with its content type and its
    // relationship. A relationship left behind would point to a part that is not in the package.
    QVERIFY(seen["calcChain"].isNull());
    QVERIFY(!seen["types"].toString().contains("calcChain"));
    QVERIFY(!seen["rels"].toString().contains("calcChain"));
    QCOMPARE(seen["dimension"].toString(), QString("A1:B3"));
    QJsonArray rows = seen["cells"].toObject()["Sheet"].toArray();
    QCOMPARE(rows[0].toArray()[0].toString(), QString("旧"));
    QCOMPARE(rows[2].toArray()[1].toString(), QString("x"));
}

void TestWorkbook::refusesRowsOutOfOrderAndXls() {
    const QString file = path("order.xlsx");
    workbook::createWorkbook(file);
    // The file is read inside a function so that it is closed again before the update opens it.
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        workbook::FirstSheetUpdate u(file);
        // Rows can be written downwards only: after row 5, row 3 comes too late and is refused.
        u.setText(5, 0, "a");
        QVERIFY(!errorOf([&] { u.setText(3, 0, "b"); }).isEmpty());
    }  // never saved: the file is as it was
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);

    const QString xls = path("old.xls");
    // A few header bytes and zeros, not a readable workbook, yet the message must name .xls just
    // as it does for the real file in `readsLegacyXls`.
    writeFile(xls, QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0'));
    QVERIFY(errorOf([&] { workbook::FirstSheetUpdate u(xls); }).contains(".xls"));
}

// Runs on a QCoreApplication without a display, so the workbook layer must not come to need
// widgets or fonts.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
