// The teacher's assignment windows driven through their real widgets
// offscreen with scripted boxes, over a real assignments store: "布置测试"
// drawing, ordering, trimming and publishing a frozen paper, and
// "测试管理" showing the class's attempts made through the store, read on
// its own thread every few seconds, ending and extending an assignment,
// exporting its results and printing its paper.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <memory>
#include <thread>

#include "authoring/assign.h"
#include "authoring/assignments.h"
#include "authoring/datamodule.h"
#include "authoring/logic/assignboard.h"
#include "authoring/qedmain.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "store/assign.h"
#include "store/datamodule.h"
#include "tests/common/controls.h"
#include "tests/common/fixture.h"
#include "workbook/workbook.h"

using controls::child;
using platform::Answer;
using platform::DialogScript;

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

/// A program folder with the bank 生物: 1-3 single choice of 第一章
/// (answers A, B, C), 4-5 true/false of 第二章 (answers A, B).
struct Fixture {
    // The program folder is a setting of the whole process, so it is pointed at this fixture's
    // folder before a window is made and reset by the destructor. The members below are built
    // before this body runs.
    Fixture() {
        platform::setProgramFolderForTesting(folder.path());
        const QString name = store::Catalogue(*folder.db).create("生物");
        fixture::addQuestions(
            *folder.db, name,
            {fixture::numbered(1, "单选题", "A", "第一章"), fixture::numbered(2, "单选题", "B", "第一章"),
             fixture::numbered(3, "单选题", "C", "第一章"), fixture::numbered(4, "判断题", "A", "第二章"),
             fixture::numbered(5, "判断题", "B", "第二章")});
    }
    // Runs before the members are destroyed, so a reader still at work keeps its folder and data
    // module for up to ten seconds. After that it only warns and goes on.
    ~Fixture() {
        // A window's reading thread may outlive it by the request under way.
        if (!QTest::qWaitFor([] { return AssignReader::living() == 0; }, 10000)) qWarning("a reader is still running");
        platform::setProgramFolderForTesting(QString());
    }
    // Asks the opener for another store, owned by the caller. Checks made through it see what was
    // really stored and not what a window or an earlier store object holds.
    std::unique_ptr<store::AssignmentStore> store() { return data.assignOpener()(); }
    store::Bank bank() const { return folder.bank("生物"); }

    /// Publishes, through the store, questions 1 (2 points) and 4 (3
    /// points) of 生物, open from `opens` to `closes`.
    qint64 publish(const QString& title, qint64 opens, qint64 closes) {
        // The counts are filled in by hand and have to match the items below: two questions, 2 + 3
        // = 5 points. The first number of each item is its position, from 1, which the answers
        // saved later refer to.
        store::Assignment a;
        a.title = title;
        a.bank = "生物";
        a.rules.opensAt = opens;
        a.rules.closesAt = closes;
        a.questions = 2;
        a.totalPoints = 5;
        return store()->publish(a, {{1, *bank().read("1"), 2}, {2, *bank().read("4"), 3}});
    }

    // The order of these members matters: `module` is made from the path of `folder`, and `data`
    // refers to `*module`. Being destroyed in reverse, the data module goes before its folder
    // does.
    fixture::ProgramFolder folder;
    // The file, or in the server run this process's database on the server.
    std::unique_ptr<store::DataModule> module =
        fixture::onServer() ? std::make_unique<store::DataModule>(folder.path(), fixture::serverConnect())
                            : std::make_unique<store::DataModule>(folder.path());
    store::DataModule& data = *module;
};

// A row reads like "4  判断题  题目4"; the part before the first double space is the ID.
QStringList listRows(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text().section(QStringLiteral("  "), 0, 0);
    return rows;
}

// Reads the display text of each cell through the model, so it compares what the user sees and
// includes rows scrolled out of view.
QList<QStringList> gridRows(QTableView* grid) {
    QList<QStringList> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->model()->columnCount(); ++c) row << grid->model()->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

// Five bytes are enough for the "%PDF-" that starts a PDF. A file that cannot be opened gives an
// empty array, which then fails the comparison.
QByteArray head(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(5) : QByteArray();
}

}  // namespace

class TestAssignWindow : public QObject {
    Q_OBJECT

private slots:
    void assignControlsAndDefaults();
    void drawOrderAndTrim();
    void publishRefused_data();
    void publishRefused();
    void publishesAFrozenPaper();
    void assignmentsShowTheClass();
    void refreshDoesNotBlock();
    void closingDoesNotWait();
    void endAndExtend_data();
    void endAndExtend();
    void exportAndPrint();
    void storeThatCannotBeOpened();
    void teacherPublishesStudentCannot();
    void editorOpensThem();
};

void TestAssignWindow::assignControlsAndDefaults() {
    Fixture f;
    // The third argument is put into the field of IDs, ready for a draw by list, but does not
    // choose that draw.
    TdlgAssign dlg(f.data, "生物", "2");
    QCOMPARE(dlg.objectName(), QString("dlgAssign"));
    QCOMPARE(dlg.windowTitle(), QString("布置测试"));
    // The other tests find the widgets by these names, so a renamed one is reported here by name.
    for (const char* name : {"lblAssignBank",
                             "edtAssignTitle",
                             "rdbAssignRandom",
                             "spnAssignCount",
                             "rdbAssignChapter",
                             "cbbAssignChapter",
                             "rdbAssignListed",
                             "edtAssignIds",
                             "btnDrawAssign",
                             "lstAssignQuestions",
                             "btnAssignUp",
                             "btnAssignDown",
                             "btnAssignRemove",
                             "spnAssignPointsSingle",
                             "spnAssignPointsMultiple",
                             "spnAssignPointsTrueFalse",
                             "spnAssignPointsFillIn",
                             "spnAssignPointsOther",
                             "lblAssignTotal",
                             "spnAssignMinutes",
                             "dtAssignOpens",
                             "dtAssignCloses",
                             "chkAssignShuffle",
                             "cmbAssignReveal",
                             "chkAssignSeveral",
                             "btnPublish",
                             "btnAssignClose"})
        QVERIFY2(dlg.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(child<QLabel>(dlg, "lblAssignBank")->text(), QString("题库:生物(共 5 题)"));
    QCOMPARE(child<QLineEdit>(dlg, "edtAssignIds")->text(), QString("2"));
    QCOMPARE(child<QSpinBox>(dlg, "spnAssignPointsSingle")->value(), 2);
    QCOMPARE(child<QSpinBox>(dlg, "spnAssignPointsMultiple")->value(), 4);
    QCOMPARE(child<QSpinBox>(dlg, "spnAssignMinutes")->value(), 0);
    // The value 0 is shown as words, so a test of the limit has to read value() and not the text.
    QCOMPARE(child<QSpinBox>(dlg, "spnAssignMinutes")->text(), QString("不限时"));
    QCOMPARE(child<QLabel>(dlg, "lblAssignTotal")->text(), QString("总分: 0"));
    auto* reveal = child<QComboBox>(dlg, "cmbAssignReveal");
    QCOMPARE(reveal->count(), 2);
    QCOMPARE(reveal->itemText(0), QString("交卷后显示答案和解析"));
    QCOMPARE(reveal->itemText(1), QString("结束后显示答案和解析"));
    // Open from now for a day.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The window took its own now when it was made, a little before this one, hence a tolerance
    // and no equality.
    QVERIFY(qAbs(child<QDateTimeEdit>(dlg, "dtAssignOpens")->dateTime().toMSecsSinceEpoch() - now) < 2 * kMinute);
    // The span between the two edits does not depend on when the window was made, so it is
    // compared exactly.
    QCOMPARE(child<QDateTimeEdit>(dlg, "dtAssignOpens")
                 ->dateTime()
                 .msecsTo(child<QDateTimeEdit>(dlg, "dtAssignCloses")->dateTime()),
             24 * kHour);
    // The draft agrees with the edits before anyone has touched them.
    QCOMPARE(dlg.draft().rules().closesAt - dlg.draft().rules().opensAt, 24 * kHour);
    // Only the fields of the chosen draw take input, as on the paper window.
    QVERIFY(!child<QLineEdit>(dlg, "edtAssignIds")->isEnabled());
    // Until here the field was filled with "2" and yet disabled. Choosing the draw by list enables
    // it and disables the count, which belongs to the random draw.
    child<QRadioButton>(dlg, "rdbAssignListed")->setChecked(true);
    QVERIFY(child<QLineEdit>(dlg, "edtAssignIds")->isEnabled());
    QVERIFY(!child<QSpinBox>(dlg, "spnAssignCount")->isEnabled());
}

void TestAssignWindow::drawOrderAndTrim() {
    Fixture f;
    TdlgAssign dlg(f.data, "生物", QString());
    auto* list = child<QListWidget>(dlg, "lstAssignQuestions");
    auto* total = child<QLabel>(dlg, "lblAssignTotal");
    child<QRadioButton>(dlg, "rdbAssignListed")->setChecked(true);
    // The range opens in place after the 4, so the list is not sorted by ID.
    child<QLineEdit>(dlg, "edtAssignIds")->setText("4, 1-3");
    child<QPushButton>(dlg, "btnDrawAssign")->click();
    QCOMPARE(listRows(list), (QStringList{"4", "1", "2", "3"}));
    QCOMPARE(list->item(0)->text(), QString("4  判断题  题目4"));
    // Four questions at 2 points, since single choice and true/false have the same default.
    QCOMPARE(total->text(), QString("总分: 8"));

    // Buttons and keys move the selected question and follow it.
    list->setCurrentRow(0);
    // With Ctrl the key moves the question; without it, it would only move the selection in the
    // list.
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(listRows(list), (QStringList{"1", "4", "2", "3"}));
    // The selection went along with question 4. The button clicked next relies on this: it moves
    // the same question on from row 1 to row 2.
    QCOMPARE(list->currentRow(), 1);
    child<QPushButton>(dlg, "btnAssignDown")->click();
    QCOMPARE(listRows(list), (QStringList{"1", "2", "4", "3"}));
    // One step up by key and one by button undo the two steps down, and the selection ends on row
    // 0 again, where Delete then removes question 4.
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    child<QPushButton>(dlg, "btnAssignUp")->click();
    QCOMPARE(listRows(list), (QStringList{"4", "1", "2", "3"}));
    QCOMPARE(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(listRows(list), (QStringList{"1", "2", "3"}));
    // Row 2 is the last one. Its removal leaves rows 0 and 1, so the selection falls back to 1.
    list->setCurrentRow(2);
    child<QPushButton>(dlg, "btnAssignRemove")->click();
    QCOMPARE(listRows(list), (QStringList{"1", "2"}));
    QCOMPARE(list->currentRow(), 1);
    // The total follows the points.
    child<QSpinBox>(dlg, "spnAssignPointsSingle")->setValue(10);
    QCOMPARE(total->text(), QString("总分: 20"));

    // A draw that cannot be made says why and keeps the list.
    child<QLineEdit>(dlg, "edtAssignIds")->setText("1, 99");
    // Takes the boxes shown from here on, so the count of messages below covers this draw alone.
    DialogScript script;
    child<QPushButton>(dlg, "btnDrawAssign")->click();
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.lastText().contains("99"), qPrintable(script.lastText()));
    QCOMPARE(listRows(list), (QStringList{"1", "2"}));
    // A new draw replaces the list.
    child<QRadioButton>(dlg, "rdbAssignChapter")->setChecked(true);
    // The chapter holds questions 4 and 5, and nothing of the former list stays with them.
    child<QComboBox>(dlg, "cbbAssignChapter")->setCurrentText("第二章");
    child<QPushButton>(dlg, "btnDrawAssign")->click();
    QCOMPARE(listRows(list), (QStringList{"4", "5"}));
}

void TestAssignWindow::publishRefused_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("draw");
    QTest::addColumn<qint64>("opens");  // from now
    QTest::addColumn<qint64>("closes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no title") << "" << true << qint64(0) << kHour << "请填写测试标题。";
    QTest::newRow("no questions") << "小测" << false << qint64(0) << kHour << "测试中还没有题目,请先抽题。";
    // The close is still an hour ahead, so only the order of the two times can be the reason.
    QTest::newRow("close before open") << "小测" << true << 2 * kHour << kHour << "截止时间必须晚于开放时间。";
    // The order is right here, with two hours between them, which leaves the close in the past as
    // the only reason.
    QTest::newRow("close in the past") << "小测" << true << -3 * kHour << -kHour
                                       << "截止时间已经过去,请设置一个将来的截止时间。";
}

// Each refusal is said in words; nothing is stored and the window stays.
void TestAssignWindow::publishRefused() {
    QFETCH(QString, title);
    QFETCH(bool, draw);
    QFETCH(qint64, opens);
    QFETCH(qint64, closes);
    QFETCH(QString, message);
    Fixture f;
    TdlgAssign dlg(f.data, "生物", QString());
    child<QLineEdit>(dlg, "edtAssignTitle")->setText(title);
    // No draw is chosen, so the one set when the window opens fills the list. Without this click
    // the list stays empty, which is the case of the second row.
    if (draw) child<QPushButton>(dlg, "btnDrawAssign")->click();
    // Read once, so that both edits are set from the same moment and the distance between them is
    // exactly that of the row.
    const QDateTime now = QDateTime::currentDateTime();
    child<QDateTimeEdit>(dlg, "dtAssignOpens")->setDateTime(now.addMSecs(opens));
    child<QDateTimeEdit>(dlg, "dtAssignCloses")->setDateTime(now.addMSecs(closes));
    DialogScript script;
    child<QPushButton>(dlg, "btnPublish")->click();
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.lastText(), message);
    QCOMPARE(dlg.published(), 0);
    // Rejected is also the result of a dialog that has not been finished, so together with
    // published() being 0 it shows that nothing was accepted.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // Asked of a store opened afresh: the refusal came before anything was written.
    QVERIFY(f.store()->assignments().isEmpty());
}

void TestAssignWindow::publishesAFrozenPaper() {
    Fixture f;
    TdlgAssign dlg(f.data, "生物", QString());
    // The spaces around the title must be gone in both the message and the stored assignment.
    child<QLineEdit>(dlg, "edtAssignTitle")->setText(" 第一单元小测 ");
    child<QRadioButton>(dlg, "rdbAssignListed")->setChecked(true);
    child<QLineEdit>(dlg, "edtAssignIds")->setText("4, 2, 1");
    child<QPushButton>(dlg, "btnDrawAssign")->click();
    auto* list = child<QListWidget>(dlg, "lstAssignQuestions");
    // Row 2 holds question 1, the last of "4, 2, 1"; questions 4 and 2 are published.
    list->setCurrentRow(2);
    QTest::keyClick(list, Qt::Key_Delete);
    // 5 for question 4 and the default 2 for question 2 make the 7 in the total, the message and
    // the stored assignment.
    child<QSpinBox>(dlg, "spnAssignPointsTrueFalse")->setValue(5);
    QCOMPARE(child<QLabel>(dlg, "lblAssignTotal")->text(), QString("总分: 7"));
    child<QSpinBox>(dlg, "spnAssignMinutes")->setValue(30);
    child<QCheckBox>(dlg, "chkAssignShuffle")->setChecked(true);
    // Index 1 is the key after the close, stored as Reveal::AfterClose; index 0 is the default.
    child<QComboBox>(dlg, "cmbAssignReveal")->setCurrentIndex(1);
    child<QCheckBox>(dlg, "chkAssignSeveral")->setChecked(true);
    // Opened a minute ago, which the checks allow as long as the close lies ahead.
    const QDateTime opens = QDateTime::currentDateTime().addSecs(-60);
    const QDateTime closes = opens.addDays(7);
    child<QDateTimeEdit>(dlg, "dtAssignOpens")->setDateTime(opens);
    child<QDateTimeEdit>(dlg, "dtAssignCloses")->setDateTime(closes);

    DialogScript script;
    child<QPushButton>(dlg, "btnPublish")->click();
    QCOMPARE(script.lastText(), QString("测试“第一单元小测”已发布:共 2 道题,满分 7 分。"));
    QCOMPARE(script.messages.last().icon, platform::Icon::Success);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.published() > 0);

    // Kept open across the edit of the bank below, so the paper is read before and after it
    // through the same store, and once more through a new one.
    auto store = f.store();
    const QList<store::Assignment> all = store->assignments();
    QCOMPARE(all.size(), 1);
    const store::Assignment& a = all.first();
    QCOMPARE(a.id, dlg.published());
    QCOMPARE(a.title, QString("第一单元小测"));
    QCOMPARE(a.bank, QString("生物"));
    QCOMPARE(a.questions, 2);
    QCOMPARE(a.totalPoints, 7);
    QCOMPARE(a.rules.minutes, 30);
    QVERIFY(a.rules.shuffleOptions);
    QCOMPARE(a.rules.reveal, store::Reveal::AfterClose);
    QVERIFY(a.rules.severalAttempts);
    // Compared with what the edits hold, since that is what gets published, and not with the local
    // `opens`.
    QCOMPARE(a.rules.opensAt, child<QDateTimeEdit>(dlg, "dtAssignOpens")->dateTime().toMSecsSinceEpoch());
    QCOMPARE(a.rules.closesAt, child<QDateTimeEdit>(dlg, "dtAssignCloses")->dateTime().toMSecsSinceEpoch());

    // The paper as published, in the list's order with its points; an edit
    // of the bank afterwards leaves it alone.
    const auto check = [&](const QList<store::PaperItem>& paper) {
        QCOMPARE(paper.size(), 2);
        QCOMPARE(paper[0].position, 1);
        QCOMPARE(paper[0].question.id, QString("4"));
        QCOMPARE(paper[0].question.stem, QString("题目4"));
        QCOMPARE(paper[0].question.type, QString("判断题"));
        QCOMPARE(paper[0].points, 5);
        QCOMPARE(paper[1].position, 2);
        QCOMPARE(paper[1].question.id, QString("2"));
        QCOMPARE(paper[1].question.stem, QString("题目2"));
        QCOMPARE(paper[1].question.options, fixture::numbered(2).options);
        QCOMPARE(paper[1].points, 2);
    };
    check(store->paper(a.id, QString()));
    // Question 2 is the one edited because it is on the paper, and both its stem and an option are
    // changed, since the check compares both.
    store::Question edited = *f.bank().read("2");
    edited.stem = "改过的题目";
    edited.options[0] = "改过的选项";
    f.bank().save(edited, store::SaveKind::Existing);
    // Makes sure that the edit did reach the bank. Otherwise an unchanged paper below would prove
    // nothing.
    QCOMPARE(f.bank().read("2")->stem, QString("改过的题目"));
    check(store->paper(a.id, QString()));
    check(f.store()->paper(a.id, QString()));
}

void TestAssignWindow::assignmentsShowTheClass() {
    Fixture f;
    // The store's now() is used for the opening times and for the hand-ins below, so these times
    // come from one clock even if a server's differs from this machine's.
    const qint64 now = f.store()->now();
    const qint64 id = f.publish("第一单元", now - kMinute, now + kHour);
    // Published second and therefore listed first; it has no attempts, so its row shows the empty
    // case.
    f.publish("期中", now + kHour, now + 2 * kHour);
    {
        auto s = f.store();
        // Answers are saved by position: 1 is question 1 (2 points, answer A) and 2 is question 4
        // (3 points, answer A). 张三 gets both right, 5 points. 李四 answers B to the first and leaves
        // the other, 0 points.
        const store::Attempt zhang = s->start(id, "张三");
        s->saveAnswer(zhang, {1, {"A"}});
        s->saveAnswer(zhang, {2, {"A"}});
        s->handIn(zhang, s->now());
        const store::Attempt li = s->start(id, "李四");
        s->saveAnswer(li, {1, {"B"}});
        s->handIn(li, s->now());
        // Started but not handed in: 王五 counts among those who started, and has no points yet.
        s->start(id, "王五");
    }

    TdlgAssignments dlg(f.data);
    QCOMPARE(dlg.objectName(), QString("dlgAssignments"));
    for (const char* name : {"gridAssignments", "gridAssignStudents", "gridAssignQuestions", "btnEndAssignment",
                             "btnExtendAssignment", "btnExportAssignment", "btnPrintAssignment", "btnCloseAssignments"})
        QVERIFY2(dlg.findChild<QWidget*>(QString::fromLatin1(name)), name);
    auto* grid = child<QTableView>(dlg, "gridAssignments");
    QCOMPARE(grid->model()->columnCount(), 9);
    QCOMPARE(grid->model()->headerData(5, Qt::Horizontal).toString(), QString("已开始"));
    // The window reads on another thread, so the rows appear some time after it is made. QTRY
    // keeps handling events until they do.
    QTRY_COMPARE(grid->model()->rowCount(), 2);
    QList<QStringList> rows = gridRows(grid);
    // Newest first.
    QCOMPARE(rows[0].mid(0, 3), (QStringList{"期中", "生物", "未开始"}));
    QCOMPARE(rows[0].mid(5), (QStringList{"0", "0", "", ""}));
    QCOMPARE(rows[1][2], QString("进行中"));
    QCOMPARE(rows[1][3], authoring::assignTimeText(now - kMinute));
    // Three started, two handed in. Their points are 5 and 0, so both figures at the end are 2.5;
    // the attempt of 王五 is left out of them.
    QCOMPARE(rows[1].mid(5), (QStringList{"3", "2", "2.5", "2.5"}));
    // Rows alone do not enable the button; an assignment has to be selected first.
    QVERIFY(!child<QPushButton>(dlg, "btnEndAssignment")->isEnabled());

    // The students and questions are read for the selected assignment only, so they too arrive
    // after a wait.
    dlg.select(id);
    auto* students = child<QTableView>(dlg, "gridAssignStudents");
    auto* questions = child<QTableView>(dlg, "gridAssignQuestions");
    QTRY_COMPARE(students->model()->rowCount(), 3);
    QVERIFY(child<QPushButton>(dlg, "btnEndAssignment")->isEnabled());
    // Looked up by name, so the test does not depend on the order in which the students are
    // listed.
    QMap<QString, QStringList> byName;
    for (const QStringList& row : gridRows(students)) byName.insert(row[0], row);
    QCOMPARE(byName["张三"].mid(1, 2), (QStringList{"已交卷", "5"}));
    QCOMPARE(byName["李四"].mid(1, 2), (QStringList{"已交卷", "0"}));
    QCOMPARE(byName["王五"].mid(1, 2), (QStringList{"作答中", ""}));
    QVERIFY(!byName["张三"][4].isEmpty());
    rows = gridRows(questions);
    QCOMPARE(rows.size(), 2);
    // Of the two attempts handed in, one has question 1 right, hence 50%, and B is the wrong
    // answer given.
    QCOMPARE(rows[0], (QStringList{"1", "1", "单选题", "50%", "B"}));
    QCOMPARE(rows[1].mid(0, 3), (QStringList{"2", "4", "判断题"}));

    // A hand-in made while the window is open shows at the next refresh.
    {
        auto s = f.store();
        // Takes up the attempt already started for 王五; starting again is not needed to answer and
        // hand in.
        const store::Attempt wang = s->attempts(id, "王五").first();
        s->saveAnswer(wang, {1, {"A"}});
        s->handIn(wang, s->now());
    }
    // refresh() is not called here, so the timer alone has to bring the new count. Three periods
    // leave room for a reading that was under way when the hand-in was made.
    QTRY_COMPARE_WITH_TIMEOUT(gridRows(grid)[1][6], QString("3"), 3 * TdlgAssignments::kRefreshMs);
    QTRY_COMPARE(gridRows(students).size(), 3);
    // A refresh renews the rows but must not lose the selection.
    QCOMPARE(dlg.selectedId(), id);
}

// The reading runs on its own thread: the window keeps handling events
// while the store is slow to answer, and ticks during a reading do not
// start a second one beside it.
void TestAssignWindow::refreshDoesNotBlock() {
    Fixture f;
    const qint64 now = f.store()->now();
    f.publish("第一单元", now - kMinute, now + kHour);
    // Starts with nothing to acquire, so the opener below blocks until release() is called.
    QSemaphore gate;
    const AssignOpener real = f.data.assignOpener();
    // Counted on the reading thread and read on this one, hence atomic.
    std::atomic<int> opened{0};
    // Started before the window exists, so the elapsed time covers every tick its timer can have
    // made. The upper bound on the readings below depends on that.
    QElapsedTimer clock;
    clock.start();
    // The opener uses `opened`, `gate` and `real` by reference, so they must outlive its last
    // call. That works here because the reading has finished before the test ends;
    // closingDoesNotWait shares them by pointer instead.
    auto dlg = std::make_unique<TdlgAssignments>(
        [&] {
            ++opened;
            gate.acquire();
            return real();
        },
        f.folder.path());
    auto* grid = child<QTableView>(*dlg, "gridAssignments");
    // The first reading is started by the constructor, without waiting for the timer.
    QVERIFY(dlg->busy());
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(child<QLabel>(*dlg, "lblAssignmentsStatus")->text(), QString("正在读取…"));
    bool handled = false;
    // Can fire only if this thread is handling events, which it could not do if the window were
    // waiting at the gate itself.
    QTimer::singleShot(20, dlg.get(), [&] { handled = true; });
    QTRY_VERIFY(handled);
    // Waits until the reading thread is really inside the opener, so the refreshes below come in
    // the middle of a reading.
    QTRY_COMPARE(opened.load(), 1);
    // All five arrive during one reading and are remembered as a single request for another.
    for (int i = 0; i < 5; ++i) dlg->refresh();
    QVERIFY(dlg->busy());
    QCOMPARE(dlg->snapshots(), 0);
    // One permit is enough for the whole test: the store opened by this reading is kept for the
    // later ones, as the count of `opened` below shows.
    gate.release();
    // The reading under way, then one more for every refresh asked during
    // it (not five); the timer's ticks since add one each at most.
    QTRY_VERIFY(dlg->snapshots() >= 2 && !dlg->busy());
    // The division is a whole number: if less than one period has passed it gives 0, and the
    // readings must then be exactly two.
    QVERIFY(dlg->snapshots() <= 2 + clock.elapsed() / TdlgAssignments::kRefreshMs);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(opened.load(), 1);

    // Closed, it reads no more.
    dlg->close();
    const int read = dlg->snapshots();
    dlg->refresh();
    // Gives a reading started by mistake time to finish and be counted.
    QTest::qWait(100);
    QCOMPARE(dlg->snapshots(), read);
    QVERIFY(!dlg->busy());
    dlg.reset();
}

// Closing the window does not wait for a store slow to answer (a server
// not answering): the reading under way ends on its own thread, and what it
// reads is not shown.
void TestAssignWindow::closingDoesNotWait() {
    Fixture f;
    // Shared and captured by value, because the opener may still be running on the reading thread
    // after the window, or even this test, is done with it.
    auto gate = std::make_shared<QSemaphore>();
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const AssignOpener real = f.data.assignOpener();
    auto dlg = std::make_unique<TdlgAssignments>(
        [gate, asked, answered, real] {
            asked->store(true);
            gate->acquire();
            answered->store(true);
            return real();
        },
        f.folder.path());
    QVERIFY(dlg->busy());
    // Closing before the opener was reached would test nothing, so wait until the thread is held
    // at the gate.
    QTRY_VERIFY(asked->load());
    // The store answers 1.5 s from now, whatever the window's thread does.
    std::thread later([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        gate->release();
    });
    QElapsedTimer clock;
    clock.start();
    dlg->close();
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    // The window is done with the reading although its thread is still held at the gate.
    QVERIFY(!dlg->busy());
    later.join();
    // The late reading does go on to open the store; only then does it mean something that the
    // window shows nothing of it.
    QTRY_VERIFY(answered->load());
    // Handles events for a while, so a result sent to the closed window would arrive now and be
    // counted.
    QTest::qWait(200);
    QCOMPARE(dlg->snapshots(), 0);
    QCOMPARE(child<QTableView>(*dlg, "gridAssignments")->model()->rowCount(), 0);
    dlg.reset();
    // The same once more with the window gone: anything still on its way to it would be handled
    // here.
    QTest::qWait(100);
}

void TestAssignWindow::endAndExtend_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("input");    // "<cancel>": the input box cancelled
    QTest::addColumn<QString>("message");  // what the last box says (its start); "" for none but the question
    QTest::addColumn<QString>("close");    // "now", "same" or the time typed
    QTest::addColumn<qint64>("opens");     // from now
    const QString end = "btnEndAssignment";
    const QString extend = "btnExtendAssignment";
    // Opened a minute ago, so the assignment is running; the rows with 30 * kMinute are the ones
    // not open yet.
    const qint64 before = -kMinute;
    // clang-format off
    QTest::newRow("end") << end << true << "" << "" << "now" << before;
    // The question is the only box, so there is no further message and the close stays as
    // published.
    QTest::newRow("end, no") << end << false << "" << "" << "same" << before;
    // The answer is yes, so what keeps the close unchanged is the opening time and not the user.
    QTest::newRow("end, not open yet") << end << true << ""
        << "测试“第一单元”还没有开始,不能提前结束" << "same" << 30 * kMinute;
    // Far enough ahead to be later than the published close, one hour from now, whenever the test
    // is run.
    QTest::newRow("extend") << extend << false << "2099-06-01 18:00" << "" << "2099-06-01 18:00" << before;
    QTest::newRow("extend, not open yet") << extend << false << "2099-06-01 18:00" << "" << "2099-06-01 18:00"
        << 30 * kMinute;
    // Cancelling says nothing at all, unlike a text that is no time, which gets a message.
    QTest::newRow("extend, cancelled") << extend << false << "<cancel>" << "" << "same" << before;
    QTest::newRow("extend, no time") << extend << false << "下周五"
        << "无法识别的时间“下周五”,请按“2026-12-25 18:00”的格式输入。" << "same" << before;
    // A readable time this time, refused because it lies before the open; nothing is stored.
    QTest::newRow("extend, before the open") << extend << false << "2001-01-01 08:00"
        << "新的截止时间必须晚于开放时间" << "same" << before;
    // clang-format on
}

void TestAssignWindow::endAndExtend() {
    QFETCH(QString, button);
    QFETCH(bool, yes);
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(QString, close);
    QFETCH(qint64, opens);
    Fixture f;
    const qint64 now = f.store()->now();
    const qint64 id = f.publish("第一单元", now + opens, now + kHour);
    TdlgAssignments dlg(f.data);
    QTRY_VERIFY(dlg.snapshots() >= 1);
    dlg.select(id);
    // The buttons act on the selected assignment, which becomes part of the snapshot only with the
    // next reading. The test then waits until the window is idle.
    QTRY_COMPARE(dlg.snapshot().selected, id);
    QTRY_VERIFY(!dlg.busy());

    DialogScript script;
    // Both queues are filled in each row. Ending takes the answer and extending the input, and
    // what is left over does no harm.
    script.answers.push_back(yes ? Answer::Yes : Answer::No);
    if (input == "<cancel>")
        script.inputs.push_back(std::nullopt);
    else
        script.inputs.push_back(input);
    child<QPushButton>(dlg, qPrintable(button))->click();
    // The row that is not open yet is left out here; what it must say is checked through `message`
    // below.
    if (button == "btnEndAssignment" && opens < 0) {
        QCOMPARE(script.messages.first().text,
                 QString("确定要现在结束测试“第一单元”吗?结束后学生不能再开始或继续作答。"));
        QCOMPARE(script.messages.first().buttons, platform::Buttons::YesNo);
    } else if (button == "btnExtendAssignment") {
        QCOMPARE(script.inputRequests.size(), 1);
        QCOMPARE(script.inputRequests.first().caption, QString("延长"));
    }
    if (!message.isEmpty()) QVERIFY2(script.lastText().startsWith(message), qPrintable(script.lastText()));
    // A change of the close is followed by another reading, so the grid is compared only after
    // that has ended.
    QTRY_VERIFY(!dlg.busy());
    // Success shows no box of its own: ending leaves just its question, extending leaves none, and
    // the status line tells of the change.
    if (message.isEmpty()) QCOMPARE(script.messages.size(), button == "btnEndAssignment" ? 1 : 0);

    // Read from the store, so it shows what was stored even if the grid were out of date.
    const store::Assignment a = f.store()->assignments().first();
    auto* grid = child<QTableView>(dlg, "gridAssignments");
    if (close == "same") {
        QCOMPARE(a.rules.closesAt, now + kHour);
    } else if (close == "now") {
        // The exact moment of ending is not known, so it is held between the time read before
        // publishing and the store's time now.
        QVERIFY(a.rules.closesAt <= f.store()->now());
        QVERIFY(a.rules.closesAt >= now);
        QCOMPARE(gridRows(grid)[0][2], QString("已结束"));
    } else {
        QCOMPARE(a.rules.closesAt, *authoring::parseAssignTime(close));
        // Column 4 shows the close in the same form as it was typed, so the text can be compared
        // directly.
        QCOMPARE(gridRows(grid)[0][4], close);
    }
    if (close != "same")
        QVERIFY2(child<QLabel>(dlg, "lblAssignmentsStatus")->text().contains("截止时间已改为"),
                 qPrintable(child<QLabel>(dlg, "lblAssignmentsStatus")->text()));
}

void TestAssignWindow::exportAndPrint() {
    Fixture f;
    const qint64 now = f.store()->now();
    const qint64 id = f.publish("第一单元", now - kMinute, now + kHour);
    {
        auto s = f.store();
        const store::Attempt zhang = s->start(id, "张三");
        // Position 2 is left unanswered, so the attempt gets 2 of the 5 points.
        s->saveAnswer(zhang, {1, {"A"}});
        s->handIn(zhang, s->now());
    }
    TdlgAssignments dlg(f.data);
    QTRY_VERIFY(dlg.snapshots() >= 1);
    // Nothing chosen: nothing to export or print.
    QVERIFY(!child<QPushButton>(dlg, "btnExportAssignment")->isEnabled());
    QVERIFY(!child<QPushButton>(dlg, "btnPrintAssignment")->isEnabled());
    dlg.select(id);
    // Export writes the results held in the snapshot, so wait for the reading that brings those of
    // this assignment.
    QTRY_COMPARE(dlg.snapshot().selected, id);

    const QString xlsx = f.folder.dir.filePath("第一单元.xlsx");
    const QString pdf = f.folder.dir.filePath("第一单元.pdf");
    DialogScript script;
    // Handed out in the order in which the files are asked for: first the workbook, then the PDF.
    // Pressing the buttons in the other order would swap the names.
    script.files = {xlsx, pdf};
    script.answers = {Answer::No};  // the PDF not opened
    child<QPushButton>(dlg, "btnExportAssignment")->click();
    QCOMPARE(script.lastText(), QString("导出成功!"));
    {
        workbook::SheetReader students(xlsx, "学生");
        QCOMPARE(students.columnNames(), authoring::assignStudentColumns());
        QVERIFY(students.next());
        QCOMPARE(students.text(0), QString("张三"));
        QCOMPARE(students.text(2), QString("2"));  // question 1 right, 4 not answered
        // One attempt gives one row, and the header is not among the rows.
        QVERIFY(!students.next());
        workbook::SheetReader questions(xlsx, "题目");
        int rows = 0;
        while (questions.next()) ++rows;
        // The question nobody answered keeps its row.
        QCOMPARE(rows, 2);
        workbook::SheetReader summary(xlsx, "测试");
        QVERIFY(summary.next());
        QCOMPARE(summary.text(0), QString("第一单元"));
    }
    child<QPushButton>(dlg, "btnPrintAssignment")->click();
    // The captions show that each button asked for one file, in this order.
    QCOMPARE(script.fileRequests, (QStringList{"导出成绩", "保存试卷"}));
    QVERIFY2(script.lastText().startsWith("试卷和答案已生成:"), qPrintable(script.lastText()));
    // The totals come from the published paper, questions 1 and 4 at 2 and 3 points, and not from
    // what the student answered.
    QVERIFY2(script.lastText().contains("共 2 道题,满分 5 分"), qPrintable(script.lastText()));
    QCOMPARE(head(pdf), QByteArray("%PDF-"));
}

// A store that cannot be opened: publishing says so and keeps the window
// with its draft; the assignments window says so in its status line and
// keeps trying at each refresh.
void TestAssignWindow::storeThatCannotBeOpened() {
    if (fixture::onServer()) QSKIP("a folder in the way of the file");
    Fixture f;
    // A folder with the name of the store's file keeps the file from being opened or made. The
    // program folder itself stays usable, so the bank can still be drawn from.
    QVERIFY(QDir().mkpath(store::assignPath(f.folder.path())));
    TdlgAssign dlg(f.data, "生物", QString());
    child<QLineEdit>(dlg, "edtAssignTitle")->setText("小测");
    child<QPushButton>(dlg, "btnDrawAssign")->click();
    DialogScript script;
    child<QPushButton>(dlg, "btnPublish")->click();
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.lastText().startsWith("发布失败!"), qPrintable(script.lastText()));
    QCOMPARE(script.messages.last().icon, platform::Icon::Error);
    QCOMPARE(dlg.published(), 0);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // The default draw took all five questions. They are still in the draft after the failure, so
    // the teacher can publish again without drawing anew.
    QCOMPARE(dlg.draft().questions().size(), 5);

    TdlgAssignments window(f.data);
    auto* status = child<QLabel>(window, "lblAssignmentsStatus");
    // The failure is found on the reading thread and shown once it comes back, hence the wait.
    QTRY_VERIFY2(status->text().startsWith("无法读取测试:"), qPrintable(status->text()));
    QTRY_VERIFY(!window.busy());
    QCOMPARE(child<QTableView>(window, "gridAssignments")->model()->rowCount(), 0);
    // The one message is still that of the publishing above.
    QVERIFY(script.messages.size() == 1);  // no box every few seconds
    // Once the file can be made, the next refresh reads it.
    QVERIFY(QDir().rmdir(store::assignPath(f.folder.path())));
    // Called directly, not to wait for the timer. The same window recovers and does not have to be
    // opened again.
    window.refresh();
    QTRY_VERIFY2(status->text().startsWith("共 0 个测试"), qPrintable(status->text()));
}

// On the server a teacher login publishes and follows the class through the
// windows, the paper printed with its key; a student login is refused in
// words and nothing is stored.
void TestAssignWindow::teacherPublishesStudentCannot() {
    if (!fixture::onServer()) QSKIP("the roles are the server's");
    Fixture f;
    // Answered by the script in force.
    const auto publish = [](store::DataModule& dm) {
        TdlgAssign dlg(dm, "生物", QString());
        child<QLineEdit>(dlg, "edtAssignTitle")->setText("小测");
        child<QPushButton>(dlg, "btnDrawAssign")->click();
        child<QPushButton>(dlg, "btnPublish")->click();
        return dlg.published();
    };
    {
        // The data module and the script both end with this block, so the student's boxes are not
        // mixed with those of the teacher below.
        store::DataModule student(f.folder.path(), fixture::serverConnect("student"));
        DialogScript script;
        QCOMPARE(publish(student), 0);
        QVERIFY2(script.lastText().startsWith("发布失败!"), qPrintable(script.lastText()));
    }
    // Asked through the fixture's own connection, not the student's, so an empty list does not
    // depend on what a student may see.
    QVERIFY(f.store()->assignments().isEmpty());

    store::DataModule teacher(f.folder.path(), fixture::serverConnect("teacher"));
    // Has to exist before publish() is called, since the success box needs something to answer it.
    // It stays in force for the printing further down.
    DialogScript script;
    const qint64 id = publish(teacher);
    QVERIFY2(id > 0, qPrintable(script.lastText()));
    QCOMPARE(f.store()->assignments().size(), 1);
    TdlgAssignments window(teacher);
    QTRY_COMPARE(child<QTableView>(window, "gridAssignments")->model()->rowCount(), 1);
    window.select(id);
    QTRY_COMPARE(window.snapshot().selected, id);
    const QString pdf = f.folder.dir.filePath("小测.pdf");
    script.files.push_back(pdf);
    // Declines the question whether to open the PDF, so no viewer is started.
    script.answers.push_back(Answer::No);
    child<QPushButton>(window, "btnPrintAssignment")->click();
    QVERIFY2(script.lastText().startsWith("试卷和答案已生成:"), qPrintable(script.lastText()));
    QCOMPARE(head(pdf), QByteArray("%PDF-"));
    // The teacher's own connection gets the paper with its answers, which the printed key needs.
    QCOMPARE(teacher.assignOpener()()->paper(id, QString()).first().question.answer.isEmpty(), false);
}

void TestAssignWindow::editorOpensThem() {
    if (fixture::onServer()) QSKIP("the editor here opens the file of its folder");
    Fixture f;
    TDataModule12 dataModule(f.folder.path());
    Tfrmqedmain editor(dataModule, "生物");
    QVERIFY(child<QPushButton>(editor, "btnAssign")->property("titleButton").toBool());
    QVERIFY(child<QPushButton>(editor, "btnAssignments")->property("titleButton").toBool());
    QString bankLine;
    // Set before the click because the click does not return while the dialog is open. The timer
    // fires inside the dialog's own event loop, reads what is needed and closes it; without that
    // the test would hang at the click.
    QTimer::singleShot(0, &editor, [&] {
        auto* dlg = editor.findChild<TdlgAssign*>();
        // Returns from the lambda only. `bankLine` then stays empty, and the comparison after the
        // click fails too.
        QVERIFY(dlg);
        // Copied out now, since the dialog is closed by the time click() returns.
        bankLine = child<QLabel>(*dlg, "lblAssignBank")->text();
        child<QPushButton>(*dlg, "btnAssignClose")->click();
    });
    child<QPushButton>(editor, "btnAssign")->click();
    QCOMPARE(bankLine, QString("题库:生物(共 5 题)"));
    // Set inside the timer's lambda, so it stays false if the window was not found or the timer
    // did not fire.
    bool shown = false;
    QTimer::singleShot(0, &editor, [&] {
        auto* dlg = editor.findChild<TdlgAssignments*>();
        QVERIFY(dlg);
        shown = true;
        child<QPushButton>(*dlg, "btnCloseAssignments")->click();
    });
    child<QPushButton>(editor, "btnAssignments")->click();
    QVERIFY(shown);
}

QTEST_MAIN(TestAssignWindow)
#include "tst_assignwindow.moc"
