// The class's results: the counting class on a hand-made record, and the
// window of "学情分析" on real study files, its messages for a missing or
// damaged store, and its workbook read back.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "authoring/classstats.h"
#include "authoring/datamodule.h"
#include "authoring/logic/classstats.h"
#include "authoring/qedmain.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/study.h"
#include "tests/common/controls.h"
#include "tests/common/fixture.h"
#include "workbook/workbook.h"

using platform::DialogScript;

namespace {

using controls::child;

/// An answer written "student:question:chapter:R" (R right, W wrong).
store::StudyAnswer answer(const QString& text, const QString& bank = QStringLiteral("生物")) {
    // The text must hold four parts, since f[0] to f[3] are read without a check. Any last part
    // other than "R" counts as wrong.
    const QStringList f = text.split(QLatin1Char(':'));
    store::StudyAnswer a;
    // Every answer gets the same moment and day, so no expected result can rest on when something
    // was answered.
    a.at = 1700000000000;
    a.day = 2460000;
    a.bank = bank;
    a.student = f[0];
    a.question = f[1];
    a.chapter = f[2];
    a.right = f[3] == QLatin1String("R");
    a.mode = QStringLiteral("random");
    return a;
}

// Comparing the keys alone checks both which lines there are and their order.
QStringList keys(const QList<authoring::StatLine>& lines) {
    QStringList out;
    for (const authoring::StatLine& l : lines) out << l.key;
    return out;
}

// The record of the window tests: 张三 and 李四 on the bank 生物 (questions 1
// to 3 of 第一章, 4 of 第二章), one answer of 王五 on another bank.
const QStringList kRecord{"张三:1:第一章:W", "张三:1:第一章:W", "张三:2:第一章:R", "张三:4:第二章:W",
                          "李四:1:第一章:R", "李四:2:第一章:R", "李四:3:第一章:W", "李四:4:第二章:W"};

/// A program folder with the bank 生物 (numbered 1 to 4, chapters as above)
/// and, when asked, a study store holding kRecord.
struct Folder {
    // The folder override is set before the folder is filled. The database handle is local, so it
    // is gone before a test opens the bank itself.
    explicit Folder(bool withRecord) {
        platform::setProgramFolderForTesting(dir.path());
        fixture::makeProgramFolder(dir.path());
        store::Database db(dir.filePath("data/tk.db"));
        fixture::addQuestions(
            db, store::Catalogue(db).create("生物"),
            {fixture::numbered(1, "单选题", "A", "第一章"), fixture::numbered(2, "单选题", "B", "第一章"),
             fixture::numbered(3, "单选题", "C", "第一章"), fixture::numbered(4, "判断题", "A", "第二章")});
        // Without a record no study file is opened here, which lets unavailable() choose what lies
        // at that path.
        if (!withRecord) return;
        QList<store::StudyAnswer> answers;
        for (const QString& a : kRecord) answers << answer(a);
        // Same question number and chapter as in 生物, but another bank: if the bank were ignored,
        // the window would show 9 answers of 3 students instead of 8 of 2.
        answers << answer("王五:1:第一章:W", "化学");
        // The callback does nothing, so the answers are recorded while the question states handed
        // to it stay as they are.
        store::openStudyFile(store::studyPath(dir.path()))
            ->record(answers, [](const store::StudyAnswer&, store::QuestionState&) {});
    }
    // The body runs before the member dir is destroyed, so the override is lifted while the
    // temporary folder still exists.
    ~Folder() { platform::setProgramFolderForTesting(QString()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Row 0 of the result is the header, and each data row is read to the header's width, so whole
// sheets can be compared with one QCOMPARE.
QList<QStringList> sheet(const QString& path, const QString& name) {
    workbook::SheetReader reader(path, name);
    QList<QStringList> rows{reader.columnNames()};
    while (reader.next()) {
        QStringList row;
        for (int c = 0; c < reader.columnNames().size(); ++c) row << reader.text(c);
        rows << row;
    }
    return rows;
}

}  // namespace

class TestClassStats : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it added.
    void ordering_data();
    void ordering();
    void counts();
    void countsByType();
    void unavailable_data();
    void unavailable();
    void onServer();
    void windowAndExport();
    void editorOpensIt();
};

void TestClassStats::ordering_data() {
    QTest::addColumn<QStringList>("record");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("chapters");
    QTest::addColumn<QStringList>("students");
    // Question 2 is wrong 1 of 1, question 1 is wrong 1 of 2, question 3 is never wrong. Students
    // do not follow the share: 乙 precedes 甲 by character code, though 甲 has the wrong answers.
    QTest::newRow("share first") << QStringList{"甲:1:一:R", "甲:1:一:W", "甲:2:一:W", "乙:3:二:R"}
                                 << QStringList{"2", "1", "3"} << QStringList{"一", "二"} << QStringList{"乙", "甲"};
    // Question 1 is wrong 1 of 2 and question 2 is wrong 2 of 4. Both are at 50%, so the count of
    // wrong answers puts 2 first.
    QTest::newRow("same share: more wrong answers first")
        << QStringList{"甲:1:一:W", "甲:1:一:R", "甲:2:一:W", "乙:2:一:W", "乙:2:二:R", "乙:2:二:R"}
        << QStringList{"2", "1"} << QStringList{"一", "二"} << QStringList{"乙", "甲"};
    // Nothing is wrong here, so only the keys decide. As plain text "10" would come before "2";
    // numeric keys compare as numbers and "x" follows them.
    QTest::newRow("ties by number, then text")
        << QStringList{"甲:10:一:R", "甲:9:一:R", "甲:x:二:R", "甲:2:二:R"} << QStringList{"2", "9", "10", "x"}
        << QStringList{"一", "二"} << QStringList{"甲"};
    QTest::newRow("nothing recorded") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
}

void TestClassStats::ordering() {
    QFETCH(QStringList, record);
    // No bank questions are passed in, so these orders come from the answers alone.
    authoring::ClassStats stats;
    for (const QString& a : record) stats.add(answer(a));
    QFETCH(QStringList, questions);
    QFETCH(QStringList, chapters);
    QFETCH(QStringList, students);
    QCOMPARE(keys(stats.questions()), questions);
    QCOMPARE(keys(stats.chapters()), chapters);
    QCOMPARE(keys(stats.students()), students);
}

void TestClassStats::counts() {
    // Question 1 is in the bank under another chapter now; question 9 left it.
    store::Question one = fixture::numbered(1, "单选题", "A", "新一章");
    // The stem has to be longer than kStemStart, or the cut and the ellipsis checked below would
    // not appear.
    one.stem = QString(60, QChar(u'长'));
    authoring::ClassStats stats({one});
    for (const QString& a : kRecord) stats.add(answer(a));
    stats.add(answer("王五:9:旧章:W"));
    QCOMPARE(stats.answers(), 9);

    const QList<authoring::StatLine> questions = stats.questions();
    // Wrong shares are 2/2 for 4, 1/1 for 3 and 9, 2/3 for 1 and 0/2 for 2. The tie of 3 and 9,
    // with one wrong answer each, falls to the lower number.
    QCOMPARE(keys(questions), QStringList({"4", "3", "9", "1", "2"}));
    const authoring::StatLine& q1 = questions[3];
    QCOMPARE(q1.chapter, QString("新一章"));
    QCOMPARE(q1.stem, QString(authoring::ClassStats::kStemStart, QChar(u'长')) + QStringLiteral("…"));
    QCOMPARE(q1.answers, 3);
    QCOMPARE(q1.wrong, 2);
    // Three answers but two students: 张三 answered question 1 twice and counts once.
    QCOMPARE(q1.students, 2);
    QCOMPARE(authoring::percentText(q1.wrongShare()), QString("67%"));
    // A question not among those given to the constructor falls back on the chapter in the answer
    // and has no stem.
    QCOMPARE(questions[2].chapter, QString("旧章"));
    QVERIFY(questions[2].stem.isEmpty());
    QCOMPARE(questions[0].students, 2);

    const QList<authoring::StatLine> chapters = stats.chapters();
    // The bank's chapter wins over the recorded one: the three answers to question 1 move to 新一章
    // (2 of 3 wrong), leaving 第一章 with 1 of 3 wrong.
    QCOMPARE(keys(chapters), QStringList({"第二章", "旧章", "新一章", "第一章"}));
    QCOMPARE(chapters[3].answers, 3);  // 2 and 3 keep the chapter they were answered under
    QCOMPARE(chapters[3].wrong, 1);
    QCOMPARE(chapters[3].students, 2);

    const QList<authoring::StatLine> students = stats.students();
    // Ordered by the characters of the name: 王五 comes last although his accuracy, 0 of 1, is the
    // lowest.
    QCOMPARE(keys(students), QStringList({"张三", "李四", "王五"}));
    QCOMPARE(students[0].answers, 4);
    QCOMPARE(authoring::percentText(students[0].accuracy()), QString("25%"));
    QCOMPARE(authoring::percentText(students[1].accuracy()), QString("50%"));
}

void TestClassStats::countsByType() {
    // Fill-in questions count like any other; every type has its line, the
    // known ones in the vocabulary's order.
    store::Question fillIn = fixture::numbered(1, "填空题", "H2O");
    store::Question single = fixture::numbered(2, "单选题", "A");
    // A blank type is reported under 其他, as the expected keys show.
    store::Question untyped = fixture::numbered(3, " ", "A");
    store::Question open = fixture::numbered(4, "问答题", "A");
    authoring::ClassStats stats({fillIn, single, untyped, open});
    for (const char* a : {"张三:1:第一章:W", "李四:1:第一章:R", "张三:2:第一章:R", "张三:3:第一章:W", "李四:4:第一章:W",
                          "李四:9:旧章:W"})
        stats.add(answer(a));
    const QList<authoring::StatLine> types = stats.types();
    // Wrong shares play no part in this order: 单选题 leads with 0 of 1 wrong. Question 9 is not
    // among the given questions, so its line stands last.
    QCOMPARE(keys(types), QStringList({"单选题", "填空题", "其他", "问答题", "(已不在题库中)"}));
    QCOMPARE(types[1].answers, 2);
    QCOMPARE(types[1].wrong, 1);
    QCOMPARE(types[1].students, 2);
    QCOMPARE(types[0].wrong, 0);
}

void TestClassStats::unavailable_data() {
    QTest::addColumn<QByteArray>("store");  // the study file's bytes; "-" for none
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("error");
    QTest::newRow("no store") << QByteArray("-") << QString("还没有学习记录。") << false;
    QTest::newRow("empty store") << QByteArray() << QString("还没有学习记录。") << false;
    // The length is given because the text contains a zero byte, where a plain C string would end.
    // The 40 bytes are 16 of SQLite's file header, 23 of garbage and the literal's closing zero.
    QTest::newRow("damaged store") << QByteArray("SQLite format 3\0garbage garbage garbage", 40)
                                   << QString("学习记录无法读取,文件可能已损坏:") << true;
}

void TestClassStats::unavailable() {
    // The variable shares its name with the namespace. Before "::" only namespaces and types are
    // looked up, so store::studyPath still works below.
    QFETCH(QByteArray, store);
    QFETCH(QString, message);
    Folder f(false);
    const QString path = store::studyPath(f.dir.path());
    if (store.isEmpty()) {
        // Opening creates the study file with no answers in it, which must give the same message
        // as no file at all.
        store::openStudyFile(path);
    } else if (store != "-") {
        // The file is closed and flushed at the end of this branch, before the editor gets to read
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(store.repeated(200));
    }
    TDataModule12 dataModule(f.dir.path());
    Tfrmqedmain editor(dataModule, "生物");
    DialogScript script;
    // Needed only if the window opens after all: click() would then wait for it to close, so the
    // timer closes it and the test fails instead of hanging.
    QTimer::singleShot(0, &editor, [&] {
        if (auto* dlg = editor.findChild<TdlgClassStats*>()) dlg->close();
    });
    child<QPushButton>(editor, "btnClassStats")->click();
    QCOMPARE(script.messages.size(), 1);
    // Only the start is compared, because the message for a damaged store ends in a colon and
    // details may follow.
    QVERIFY2(script.lastText().startsWith(message), qPrintable(script.lastText()));
    QFETCH(bool, error);
    QCOMPARE(script.messages.last().icon == platform::Icon::Error, error);
    QVERIFY(!editor.findChild<TdlgClassStats*>());
    QCOMPARE(QFileInfo::exists(path), store != "-");  // a missing store is not created
}

void TestClassStats::onServer() {
    // A study file beside the program does not count in the classroom mode:
    // the records are on the server, and one that cannot be reached says so.
    Folder f(true);
    store::Connect how;
    // The settings must be assigned before their fields can be reached through "->".
    how.server = store::ServerSettings{};
    how.server->host = QStringLiteral("127.0.0.1");
    // No server is expected on this port of the local machine, and the timeout of one second keeps
    // the wait short.
    how.server->port = 1;
    how.server->database = QStringLiteral("qbank");
    how.server->user = QStringLiteral("teacher");
    how.server->timeoutSeconds = 1;
    store::DataModule dataModule(f.dir.path(), how);
    authoring::ClassStats stats;
    const std::optional<authoring::StatsUnavailable> why = authoring::readClassStats(dataModule, "生物", stats);
    QVERIFY(why);
    QVERIFY2(why->text.contains("127.0.0.1"), qPrintable(why->text));
    QVERIFY(!why->text.contains("暂无学习记录"));
    QVERIFY(why->error);
}

void TestClassStats::windowAndExport() {
    Folder f(true);
    TDataModule12 dataModule(f.dir.path());
    authoring::ClassStats stats;
    // An empty result means success; a value carries the message to show and whether it is an
    // error.
    QVERIFY(!authoring::readClassStats(dataModule, "生物", stats));
    TdlgClassStats dlg(stats, "生物");
    QCOMPARE(dlg.objectName(), QString("dlgClassStats"));
    QCOMPARE(child<QLabel>(dlg, "lblClassStatsSummary")->text(),
             QString("共 2 名学生作答 8 次,涉及 4 道题;错误率高的题目排在前面。"));
    auto* grid = child<QTableWidget>(dlg, "gridStatQuestions");
    QCOMPARE(grid->rowCount(), 4);
    // Both students answered question 4 once and wrongly: 2 answers, 2 wrong, 100%, 2 students.
    // The same list is compared with the workbook below, so grid and sheet must agree.
    const QStringList first{"4", "第二章", "题目4", "2", "2", "100%", "2"};
    for (int c = 0; c < first.size(); ++c) QCOMPARE(grid->item(0, c)->text(), first[c]);
    QCOMPARE(grid->item(1, 0)->text(), QString("3"));  // as wrong as 4, but fewer wrong answers
    QCOMPARE(grid->item(1, 6)->text(), QString("1"));
    QCOMPARE(child<QTableWidget>(dlg, "gridStatChapters")->item(0, 0)->text(), QString("第二章"));
    QCOMPARE(child<QTableWidget>(dlg, "gridStatStudents")->rowCount(), 2);

    const QString xlsx = f.path("学情.xlsx");
    {
        DialogScript script;
        // The path is queued before the click, to stand in for the user's choice of file. The
        // script ends with its block, so the second export starts with no messages.
        script.files.push_back(xlsx);
        child<QPushButton>(dlg, "btnExportStats")->click();
        QCOMPARE(script.lastText(), QString("导出成功!"));
    }
    QCOMPARE(workbook::sheetNames(xlsx), QStringList({"题目", "章节", "学生", "题型"}));
    // 单选题 covers questions 1 to 3 with 3 of 6 wrong. It stays above 判断题 at 100%, since types are
    // not sorted by share.
    QCOMPARE(sheet(xlsx, "题型"), QList<QStringList>({{"题型", "作答次数", "答错次数", "错误率", "学生数"},
                                                      {"单选题", "6", "3", "50%", "2"},
                                                      {"判断题", "2", "2", "100%", "2"}}));
    QCOMPARE(child<QTableWidget>(dlg, "gridStatTypes")->item(0, 0)->text(), QString("单选题"));
    const QList<QStringList> questions = sheet(xlsx, "题目");
    // The header and one row for each of the four questions.
    QCOMPARE(questions.size(), 5);
    QCOMPARE(questions[0], QStringList({"标识", "章节", "题目", "作答次数", "答错次数", "错误率", "学生数"}));
    QCOMPARE(questions[1], first);
    QCOMPARE(questions[4], QStringList({"2", "第一章", "题目2", "2", "0", "0%", "2"}));
    QCOMPARE(sheet(xlsx, "章节"), QList<QStringList>({{"章节", "作答次数", "答错次数", "错误率", "学生数"},
                                                      {"第二章", "2", "2", "100%", "2"},
                                                      {"第一章", "6", "3", "50%", "2"}}));
    // This sheet counts right answers where the others count wrong ones: 张三 has 1 of 4 right, 李四 2
    // of 4.
    QCOMPARE(sheet(xlsx, "学生"),
             QList<QStringList>(
                 {{"学生", "作答次数", "答对次数", "正确率"}, {"张三", "4", "1", "25%"}, {"李四", "4", "2", "50%"}}));
    {
        DialogScript script;
        // The folder does not exist, so the workbook cannot be written and the export has to
        // report it.
        script.files.push_back(f.path("no/such/folder/学情.xlsx"));
        child<QPushButton>(dlg, "btnExportStats")->click();
        QVERIFY2(script.lastText().startsWith("导出失败!\r\n"), qPrintable(script.lastText()));
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
    }
}

void TestClassStats::editorOpensIt() {
    Folder f(true);
    TDataModule12 dataModule(f.dir.path());
    Tfrmqedmain editor(dataModule, "生物");
    QVERIFY(child<QPushButton>(editor, "btnClassStats")->isEnabled());
    // Stays -1 if the timer's function never reaches the grid, which the comparison with 4 then
    // reveals.
    int rows = -1;
    // Queued before the click because click() returns only once the window is closed. The timer
    // fires while the window is open, reads the grid and presses its close button.
    QTimer::singleShot(0, &editor, [&] {
        auto* dlg = editor.findChild<TdlgClassStats*>();
        QVERIFY(dlg);
        rows = child<QTableWidget>(*dlg, "gridStatQuestions")->rowCount();
        child<QPushButton>(*dlg, "btnCloseClassStats")->click();
    });
    DialogScript script;
    child<QPushButton>(editor, "btnClassStats")->click();
    QCOMPARE(rows, 4);
    QVERIFY(script.messages.isEmpty());
}

// Supplies main(). The .moc include after it is needed because a class with Q_OBJECT is declared
// in a .cpp file.
QTEST_MAIN(TestClassStats)
#include "tst_classstats.moc"
