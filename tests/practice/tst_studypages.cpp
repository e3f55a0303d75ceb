// The study pages in the main window, with real study stores: answers of a
// practice fill the wrong-answer book and the review schedule, the book's
// practice takes questions out, the star and the favourites page, the home
// page's panel, the record page with its export, a store that cannot be
// used, and questions that changed or left the bank in between.

#include <sys/mount.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "practice/homepage.h"
#include "practice/practicepage.h"
#include "practice/prxdmain.h"
#include "practice/studylists.h"
#include "practice/studyrecordpage.h"
#include "store/catalogue.h"
#include "store/datamodule.h"
#include "store/study.h"
#include "tests/common/fixture.h"
#include "tests/common/hostilefs.h"
#include "workbook/workbook.h"

namespace {

// The bank's name is also its table's name: the raw SQL further down puts it between double
// quotes.
const QString kBank = QStringLiteral("科学");
// Contains a single quote, double quotes and non-ASCII text, so a statement that pasted the name
// in unescaped would break in these tests.
const QString kStudent = QStringLiteral("O'Brien \"小明\"");

/// A program folder with the bank 科学 of 12 single-choice questions, 1–6
/// in chapter 第一章 and 7–12 in 第二章, and the main window of a student
/// logged in on it. The wall clock is held at a fixed day.
struct Fixture {
    /// `prepare` runs on the empty program folder first.
    explicit Fixture(const std::function<void(const QString&)>& prepare = {}) {
        platform::setProgramFolderForTesting(dir.path());
        // Runs before the folder is filled, so that a file system mounted on data/ receives the
        // files; mounted later, it would hide them.
        if (prepare) prepare(dir.path());
        fixture::makeProgramFolder(dir.path());
        {
            // The inner scope closes this connection before the data module below opens the same
            // folder.
            store::Database db(dir.path() + QStringLiteral("/data/tk.db"));
            store::Catalogue(db).create(kBank);
            QList<store::Question> questions;
            for (int i = 1; i <= 12; ++i)
                questions << fixture::numbered(i, QStringLiteral("单选题"), QStringLiteral("A"),
                                               i <= 6 ? QStringLiteral("第一章") : QStringLiteral("第二章"));
            fixture::addQuestions(db, kBank, questions);
        }
        // The lambda reads `now` at each call, so a test moves the day by assigning to f.now. It
        // captures `this`, which is why the destructor has to take it out again.
        platform::setNowForTesting([this] { return now; });
        dm = std::make_unique<store::DataModule>(dir.path());
        open();
    }
    // The window goes first because it was built on a reference to *dm. The clock and the folder
    // override are reset last, so both are still in force while window and data module shut down.
    ~Fixture() {
        window.reset();
        dm.reset();
        platform::setNowForTesting({});
        platform::setProgramFolderForTesting(QString());
    }
    void open() {
        // Without this reset the assignment below would build the new window while the old one
        // still lives, and both would have the study store open at once.
        window.reset();
        window = std::make_unique<Tfrmprxmain>(*dm, kBank, kStudent);
    }

    // Finds a control by object name anywhere in the window. A missing one ends the test program
    // with its name, so callers can use the result without a null check.
    template <typename T>
    T* get(const char* name) const {
        auto* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("missing control %s", name);
        return w;
    }
    // The cast relies on the Page values being the indices of the stacked widget's pages.
    Tfrmprxmain::Page page() const {
        return Tfrmprxmain::Page(get<QStackedWidget>("MlSkinPageControl1")->currentIndex());
    }
    const practice::PracticeSession& session() const { return window->practicePage()->session(); }
    /// Answers the question on screen right or wrong and goes on.
    void answer(bool right) {
        const QString stdans = session().stdans();
        // The letter becomes an index: "C" gives 2, and so MlSkinCheckBox3. For a wrong answer the
        // first box is ticked, or the second when "A" is right. Only one box is ever ticked, so
        // this fits single-choice questions and needs a non-empty answer.
        const int box = right ? stdans[0].unicode() - u'A' : (stdans == QStringLiteral("A") ? 1 : 0);
        window->practicePage()->findChild<QCheckBox*>(QStringLiteral("MlSkinCheckBox%1").arg(box + 1))->click();
        // This button submits the answer and thereby records it; the next one goes on, and after
        // the last question it ends the practice and returns to the home page.
        get<QPushButton>("MlSkinButton4")->click();
        get<QPushButton>("MlSkinButton2")->click();
    }
    /// An order practice of `count` questions answered by `rights` ('r'/'w').
    void practise(const QString& rights) {
        // The length of the string is the number of questions: "wwr" asks 1, 2 and 3 and ends with
        // a summary message, which tests counting messages must include.
        startOrder(int(rights.size()));
        for (QChar c : rights) answer(c == 'r');
    }
    // Works from whichever page is showing, since click() also reaches a button on a hidden page.
    // On a disabled button it would do nothing.
    void startOrder(int count) {
        get<QLineEdit>("MlSkinEdit2")->setText(QString::number(count));
        get<QRadioButton>("mlsknrdbx1")->setChecked(true);
        get<QPushButton>("mlskncbtn2")->click();
    }
    /// Answers every question of the running practice by `right`.
    void answerAll(bool right) {
        // Taken before the first answer, so the loop does not depend on what the session holds
        // once the last answer has ended the practice.
        const int n = session().n();
        for (int i = 0; i < n; ++i) answer(right);
    }
    // Reads the first column from top to bottom, so comparisons check the sort order as well as
    // the content. Every row needs an item there, because item() returns null for an empty cell.
    QStringList gridIds(const char* name) const {
        auto* grid = get<QTableWidget>(name);
        QStringList ids;
        for (int row = 0; row < grid->rowCount(); ++row) ids << grid->item(row, 0)->text();
        return ids;
    }
    // Opens a further connection to the study store of this folder, separate from the window's.
    // The caller owns it, and it closes with the returned pointer.
    std::unique_ptr<store::StudyStore> store() const { return store::openStudyStore(dir.path()); }

    // Stands in for the user at dialogs: messages are collected, and a path pushed to `files`
    // answers a file dialog. With no path waiting, the dialog counts as cancelled.
    platform::DialogScript script;
    // Declared before the data module and the window, so the folder is deleted only after both are
    // gone.
    QTemporaryDir dir;
    QDateTime now{QDate(2024, 5, 1), QTime(9, 0)};
    std::unique_ptr<store::DataModule> dm;
    std::unique_ptr<Tfrmprxmain> window;
};

}  // namespace

// Each test function builds its own Fixture with a new folder and store, so no test depends on
// what another one left behind.
class TestStudyPages : public QObject {
    Q_OBJECT

private slots:
    void controlsAreThere();
    void wrongBookFillsAndEmpties();
    void wrongQuestionsArePrinted();
    void fillInQuestionsAreRecorded();
    void favouritesByStarAndKey();
    void todayPanelAndReview();
    void recordPageAndExport();
    void continueOrderPractice();
    void changedOrDeletedQuestionsAreDropped();
    void unusableStoreIsReportedOnce_data();
    void unusableStoreIsReportedOnce();
    void readOnlyStoreIsReadButNotWritten();
};

void TestStudyPages::controlsAreThere() {
    Fixture f;
    for (const char* name : {"btnWrongBook",       "btnFavourites",   "btnStudyRecord",       "pageWrongBook",
                             "gridWrongBook",      "cbbWrongChapter", "btnPracticeWrong",     "btnRemoveWrong",
                             "btnPrintWrong",      "pageFavourites",  "gridFavourites",       "btnPracticeFavourites",
                             "btnRemoveFavourite", "pageStudyRecord", "btnPracticeWeakest",   "btnExportRecord",
                             "panelToday",         "btnReviewToday",  "btnContinueOrder",     "btnFavourite",
                             "spnLeaveAfter",      "chkTestReminder", "chkConfirmUnanswered", "lblTestReminder"})
        QVERIFY2(f.window->findChild<QWidget*>(QString::fromLatin1(name)), name);
    // These are the defaults in a new folder. The wrong-book test below counts on the 2: there a
    // question leaves after two right answers in a row.
    QVERIFY(!f.get<QCheckBox>("chkConfirmUnanswered")->isChecked());
    QCOMPARE(f.get<QSpinBox>("spnLeaveAfter")->value(), 2);
    // A fresh store holds nothing: the book's page offers nothing to practise.
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::WrongBook);
    QVERIFY(!f.get<QPushButton>("btnPracticeWrong")->isEnabled());
    // No message means the store could be opened or created without complaint.
    QVERIFY(f.script.messages.isEmpty());
    QVERIFY(QFile::exists(store::studyPath(f.dir.path())));
}

void TestStudyPages::wrongBookFillsAndEmpties() {
    Fixture f;
    // 1 and 2 wrong, 3 right; 7 and 8 wrong in a second practice of the second chapter.
    f.practise("wwr");
    QCOMPARE(f.page(), Tfrmprxmain::Page::Home);
    f.get<QPushButton>("btnWrongBook")->click();
    // The clock stands still, so both questions have the same time of their last wrong answer and
    // the tie is settled by 标识.
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"1", "2"}));  // last wrong first, then by 标识
    QCOMPARE(f.get<QTableWidget>("gridWrongBook")->item(0, 1)->text(), QStringLiteral("第一章"));
    // Column 4 holds how often the question was answered wrong; column 1 above is its chapter.
    QCOMPARE(f.get<QTableWidget>("gridWrongBook")->item(0, 4)->text(), QStringLiteral("1"));
    QCOMPARE(f.get<QLabel>("lblWrongCount")->text(), QStringLiteral("错题本中共 2 题"));

    // A wrong answer again counts; a confirmation after the first does not.
    f.practise("w");
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.get<QTableWidget>("gridWrongBook")->item(0, 0)->text(), QStringLiteral("1"));
    // Question 1 was wrong once in "wwr" and once in "w", which makes 2.
    QCOMPARE(f.get<QTableWidget>("gridWrongBook")->item(0, 4)->text(), QStringLiteral("2"));

    // The practice of the book asks exactly its questions; right twice in a row: out.
    f.get<QPushButton>("btnPracticeWrong")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::Practice);
    QCOMPARE(f.session().picked(), QStringList({"1", "2"}));
    // Both questions now have one right answer in a row, one short of the two needed.
    f.answerAll(true);
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.gridIds("gridWrongBook").size(), 2);  // once is not enough
    f.get<QPushButton>("btnPracticeWrong")->click();
    f.answer(false);  // 1: the count starts over
    f.answer(true);   // 2: out
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"1"}));

    // The chapter filter, and removal by hand.
    f.get<QLineEdit>("MlSkinEdit1")->setText("7-8");
    f.get<QLineEdit>("MlSkinEdit2")->setText("2");
    f.get<QRadioButton>("mlsknrdbx4")->setChecked(true);
    f.get<QPushButton>("mlskncbtn2")->click();
    f.answerAll(false);
    f.get<QPushButton>("btnWrongBook")->click();
    auto* chapter = f.get<QComboBox>("cbbWrongChapter");
    // One entry for all chapters at index 0, then the two chapters. Before 7 and 8 were answered
    // wrong, the book held only question 1 of the first chapter.
    QCOMPARE(chapter->count(), 3);
    chapter->setCurrentIndex(2);
    // Setting the index from code does not emit the combo box's activated signal as a user's
    // choice would, so the handler is called directly.
    f.window->wrongBookPage()->cbbWrongChapterChange();
    QCOMPARE(chapter->currentText(), QStringLiteral("第二章"));
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"7", "8"}));
    f.get<QPushButton>("btnPracticeWrong")->click();
    QCOMPARE(f.session().picked(), QStringList({"7", "8"}));
    // Wrong answers keep both questions in the book, so there is something left to remove by hand.
    f.answerAll(false);
    f.get<QPushButton>("btnWrongBook")->click();
    auto* grid = f.get<QTableWidget>("gridWrongBook");
    QCOMPARE(chapter->currentText(), QStringLiteral("第二章"));  // the filter is kept
    // Row 0 is question 7, which leaves 8 in the filtered list and question 1 outside it.
    grid->selectRow(0);
    f.get<QPushButton>("btnRemoveWrong")->click();
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"8"}));

    // The leave rule is the settings page's.
    f.get<QSpinBox>("spnLeaveAfter")->setValue(1);
    chapter->setCurrentIndex(0);
    f.window->wrongBookPage()->cbbWrongChapterChange();
    f.get<QPushButton>("btnPracticeWrong")->click();
    f.answerAll(true);
    f.get<QPushButton>("btnWrongBook")->click();
    QVERIFY(f.gridIds("gridWrongBook").isEmpty());
}

// The text of a PDF as pdftotext reads it, in NFKC (Qt's PDF writer maps
// some ideographs to their Kangxi radicals).
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // waitForFinished also returns false when the program could not be started or needs more than
    // 60 seconds. The "-" argument sends the text to standard output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) qFatal("pdftotext failed");
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

void TestStudyPages::wrongQuestionsArePrinted() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is missing: scripts/deps installs poppler-utils");
    Fixture f;
    f.get<QPushButton>("btnWrongBook")->click();
    f.get<QPushButton>("btnPrintWrong")->click();
    // With an empty book the page answers with this message before any file dialog is opened, as
    // the empty request list shows.
    QCOMPARE(f.script.lastText(), QStringLiteral("错题本中没有题目,无需打印。"));
    QVERIFY(f.script.fileRequests.isEmpty());

    f.practise("wwr");
    f.get<QPushButton>("btnWrongBook")->click();
    f.get<QPushButton>("btnPrintWrong")->click();  // the file dialog cancelled: nothing written
    QCOMPARE(f.script.fileRequests.size(), 1);
    const QString pdf = f.dir.filePath(QStringLiteral("错题.pdf"));
    // Has to be queued before the click, because the dialog takes its answer while the click is
    // being handled.
    f.script.files.push_back(pdf);
    f.get<QPushButton>("btnPrintWrong")->click();
    QVERIFY2(f.script.lastText().startsWith(QStringLiteral("错题已保存:")), qPrintable(f.script.lastText()));
    QCOMPARE(f.script.messages.last().icon, platform::Icon::Success);
    const QString text = pdfText(pdf);
    // Both sides are compared in NFKC; the raw literal might not match the form pdfText returns.
    for (const char* expected : {"科学错题集", "题目1", "题目2", "分析1", "分析2"})
        QVERIFY2(text.contains(QString::fromUtf8(expected).normalized(QString::NormalizationForm_KC)), expected);
    // Question 3 was answered right in "wwr", so it never entered the book.
    QVERIFY(!text.contains(QStringLiteral("题目3")));

    // The parent folders do not exist, so the file cannot be created and the failure has to reach
    // the user as an error message.
    f.script.files.push_back(f.dir.filePath(QStringLiteral("no/such/folder/错题.pdf")));
    f.get<QPushButton>("btnPrintWrong")->click();
    QVERIFY2(f.script.lastText().startsWith(QStringLiteral("打印错题失败!\r\n")), qPrintable(f.script.lastText()));
    QCOMPARE(f.script.messages.last().icon, platform::Icon::Error);
}

void TestStudyPages::fillInQuestionsAreRecorded() {
    Fixture f;
    // The bar separates the answers of the two blanks, which match the two runs of underscores in
    // the stem.
    store::Question water = fixture::numbered(13, QStringLiteral("填空题"), QStringLiteral("H2O|氧气"));
    water.stem = QStringLiteral("水是____,助燃的是____。");
    water.options = {};
    fixture::addQuestion(f.dm->db(), kBank, water);
    // Question 13 was added after the first window was built, so the window is built again on the
    // larger bank.
    f.open();
    // Starts with an explicit list of one 标识, since an order practice would begin at question 1.
    // The callback brings up the practice page.
    f.window->practicePage()->startList({QStringLiteral("13")}, practice::AskedBy::Order, QString(),
                                        [&f] { f.window->showPage(Tfrmprxmain::Page::Practice); });
    f.get<QLineEdit>("edtBlank1")->setText(QStringLiteral("H2O"));
    // The first blank is right and this one wrong, and one wrong blank makes the whole question
    // wrong.
    f.get<QLineEdit>("edtBlank2")->setText(QStringLiteral("氢气"));
    // Only submitted, without going on: the wrong answer is in the book although the practice was
    // left in the middle.
    f.get<QPushButton>("MlSkinButton4")->click();
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"13"}));
    QCOMPARE(f.get<QTableWidget>("gridWrongBook")->item(0, 2)->text(), QStringLiteral("填空题"));
    // Practised from the book, it is asked in its fields again.
    f.get<QPushButton>("btnPracticeWrong")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::Practice);
    // isHidden() reads the panel's own flag, whereas isVisible() would also be false whenever the
    // window itself is not shown.
    QVERIFY(!f.get<QWidget>("pnlBlanks")->isHidden());
    QCOMPARE(f.session().blankFields(), 2);
}

void TestStudyPages::favouritesByStarAndKey() {
    Fixture f;
    f.startOrder(3);
    // The pointer is used until the end of the test, as the same button serves each practice of
    // this window.
    auto* star = f.window->practicePage()->findChild<QPushButton*>(QStringLiteral("btnFavourite"));
    QVERIFY(star->isEnabled());
    QVERIFY(!star->isChecked());
    star->click();
    QVERIFY(star->isChecked());
    QCOMPARE(star->text(), QStringLiteral("★ 已收藏"));
    f.answer(true);
    // The key toggles like a click. Three presses turn the star on, off and on again, so question
    // 2 ends as a favourite.
    QTest::keyClick(f.window->practicePage(), Qt::Key_F);  // question 2 by key
    QVERIFY(star->isChecked());
    QTest::keyClick(f.window->practicePage(), Qt::Key_F);
    QVERIFY(!star->isChecked());
    QTest::keyClick(f.window->practicePage(), Qt::Key_F);
    f.answer(true);
    f.answer(true);

    f.get<QPushButton>("btnFavourites")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::Favourites);
    QStringList favourites = f.gridIds("gridFavourites");
    // Only the set of favourites matters here, so the page's own order is taken out of the
    // comparison.
    favourites.sort();
    QCOMPARE(favourites, QStringList({"1", "2"}));
    QCOMPARE(f.get<QLabel>("lblFavouritesCount")->text(), QStringLiteral("共收藏 2 题"));
    f.get<QPushButton>("btnPracticeFavourites")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::Practice);
    QCOMPARE(f.session().n(), 2);
    QVERIFY(star->isChecked());  // its state shows at once
    f.answerAll(true);
    f.get<QPushButton>("btnFavourites")->click();
    // Several selected rows are removed with one click, and with nothing left the practice button
    // has to be disabled.
    f.get<QTableWidget>("gridFavourites")->selectAll();
    f.get<QPushButton>("btnRemoveFavourite")->click();
    QVERIFY(f.gridIds("gridFavourites").isEmpty());
    QVERIFY(!f.get<QPushButton>("btnPracticeFavourites")->isEnabled());
}

void TestStudyPages::todayPanelAndReview() {
    Fixture f;
    f.practise("wwrw");  // 1, 2 and 4 wrong
    auto* review = f.get<QPushButton>("btnReviewToday");
    // A question answered wrong today is due tomorrow at the earliest, so nothing is due yet
    // although the book already holds three.
    QCOMPARE(f.get<QLabel>("lblTodayDue")->text(), QStringLiteral("今日待复习: 0 题"));
    QVERIFY(!review->isEnabled());
    QCOMPARE(f.get<QLabel>("lblTodayWrong")->text(), QStringLiteral("错题本: 3 题"));
    // One right answer out of four gives 25%.
    QCOMPARE(f.get<QLabel>("lblTodayWeek")->text(), QStringLiteral("近七天: 答题 4 次,正确率 25%"));

    // The next day they are due, and the review asks exactly those.
    f.now = f.now.addDays(1);
    // Moving the clock does not change the labels by itself; going to the home page fills the
    // panel again.
    f.get<QPushButton>("mlskncbtn1")->click();
    QCOMPARE(f.get<QLabel>("lblTodayDue")->text(), QStringLiteral("今日待复习: 3 题"));
    review->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::Practice);
    QCOMPARE(f.session().picked(), QStringList({"1", "2", "4"}));
    // Of the questions 1, 2 and 4, the first and last are right and move on to the two-day
    // interval; 2 is wrong and is due again the next day.
    f.answer(true);
    f.answer(false);
    f.answer(true);
    QCOMPARE(f.page(), Tfrmprxmain::Page::Home);
    QCOMPARE(f.get<QLabel>("lblTodayDue")->text(), QStringLiteral("今日待复习: 0 题"));
    f.now = f.now.addDays(1);
    f.get<QPushButton>("mlskncbtn1")->click();
    QCOMPARE(f.get<QLabel>("lblTodayDue")->text(), QStringLiteral("今日待复习: 1 题"));  // 2, wrong again
    f.now = f.now.addDays(1);
    f.get<QPushButton>("mlskncbtn1")->click();
    // Question 2 was not answered on its day, so it stays due and is counted with 1 and 4.
    QCOMPARE(f.get<QLabel>("lblTodayDue")->text(), QStringLiteral("今日待复习: 3 题"));  // 1 and 4 after 2 days

    // The panel's buttons open the pages.
    f.get<QPushButton>("btnTodayWrongBook")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::WrongBook);
    f.get<QPushButton>("btnTodayRecord")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::StudyRecord);
    f.get<QPushButton>("btnTodayFavourites")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::Favourites);
}

void TestStudyPages::recordPageAndExport() {
    Fixture f;
    f.practise("rrwwww");  // chapter 1: 2 of 6
    // The second practice covers chapter two, 7 to 12, with five right answers out of six.
    f.get<QLineEdit>("MlSkinEdit1")->setText("7-12");
    f.get<QLineEdit>("MlSkinEdit2")->setText("6");
    f.get<QRadioButton>("mlsknrdbx4")->setChecked(true);
    f.get<QPushButton>("mlskncbtn2")->click();
    for (const bool right : {true, true, true, true, false, true}) f.answer(right);
    {
        // The test result is written through a connection of its own, which the scope closes
        // before the record page is opened.
        auto s = f.store();
        store::TestEntry test;
        test.at = f.now.toMSecsSinceEpoch();
        test.bank = kBank;
        test.student = kStudent;
        test.count = 10;
        test.right = 7;
        test.wrong = 3;
        test.rating = QStringLiteral("中等");
        s->addTest(test);
    }
    f.get<QPushButton>("btnStudyRecord")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::StudyRecord);
    const practice::StudyRecord& record = f.window->studyRecordPage()->record();
    QCOMPARE(record.totals.answers, 12);
    // 2 right answers in the first practice and 5 in the second; 7 of 12 is 58.3%, shown below as
    // 58%.
    QCOMPARE(record.totals.right, 7);
    // The chapters are listed weakest first: 2 of 6 comes before 5 of 6.
    QCOMPARE(record.chapters.first().chapter, QStringLiteral("第一章"));
    QCOMPARE(record.weakest, std::optional<QString>(QStringLiteral("第一章")));
    QCOMPARE(record.tests.size(), 1);
    QCOMPARE(record.tests[0].percent, 70);
    QVERIFY(f.get<QLabel>("lblRecordTotals")->text().contains(QStringLiteral("正确率 58%")));

    f.get<QPushButton>("btnPracticeWeakest")->click();
    QCOMPARE(f.page(), Tfrmprxmain::Page::Practice);
    QCOMPARE(f.session().picked(), QStringList({"1", "2", "3", "4", "5", "6"}));
    f.answerAll(true);

    const QString file = f.dir.filePath("记录.xlsx");
    f.script.files.push_back(file);
    // The page is opened again after the second round of chapter one, so the export includes those
    // answers.
    f.get<QPushButton>("btnStudyRecord")->click();
    f.get<QPushButton>("btnExportRecord")->click();
    QVERIFY2(f.script.lastText().contains(QStringLiteral("已导出")), qPrintable(f.script.lastText()));
    QCOMPARE(workbook::sheetNames(file), QStringList({QStringLiteral("答题记录"), QStringLiteral("模拟测试")}));
    workbook::SheetReader answers(file, QStringLiteral("答题记录"));
    int rows = 0;
    while (answers.next()) ++rows;
    // 6 + 6 answers from the first two practices and 6 from the weakest chapter. The heading row
    // is not among the rows the reader returns.
    QCOMPARE(rows, 18);
    workbook::SheetReader tests(file, QStringLiteral("模拟测试"));
    QVERIFY(tests.next());
    // Column 4, counted from 0, is the percentage: 7 right of 10.
    QCOMPARE(tests.text(4), QStringLiteral("70"));
}

void TestStudyPages::continueOrderPractice() {
    Fixture f;
    auto* continueOrder = f.get<QPushButton>("btnContinueOrder");
    // isVisibleTo() tells whether the button would show if the window did, so the check works
    // without the window on screen.
    QVERIFY(!continueOrder->isVisibleTo(f.window.get()));
    f.practise("rrw");
    QVERIFY(continueOrder->isVisibleTo(f.window.get()));
    // Questions 1 to 3 are done whether right or wrong, so the position moves on to 4.
    QCOMPARE(continueOrder->text(), QStringLiteral("继续顺序练习 (第 4 题)"));
    continueOrder->click();
    QCOMPARE(f.session().picked().first(), QStringLiteral("4"));
    QCOMPARE(f.session().n(), 3);  // the practice count of an order practice
    f.answerAll(true);
    QCOMPARE(continueOrder->text(), QStringLiteral("继续顺序练习 (第 7 题)"));
    // "答题练习" still starts at the first question, and through the whole bank the position goes.
    f.startOrder(12);
    QCOMPARE(f.session().picked().first(), QStringLiteral("1"));
    // After the last question of the bank there is no next one, so the stored position goes and
    // the button with it.
    f.answerAll(true);
    QVERIFY(!continueOrder->isVisibleTo(f.window.get()));
}

void TestStudyPages::changedOrDeletedQuestionsAreDropped() {
    Fixture f;
    f.practise("www");
    const qsizetype messages = f.script.messages.size();  // the practice's summary
    // Another program changes question 1's stem (an import reused the ID) and deletes question 2.
    f.dm->db().exec(QStringLiteral("UPDATE \"%1\" SET 题目='别的题目' WHERE 标识=1").arg(kBank));
    f.dm->db().exec(QStringLiteral("DELETE FROM \"%1\" WHERE 标识=2").arg(kBank));
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"3"}));
    // The grid leaves the questions out at once, while the store is cleaned up on another thread.
    // The check is therefore repeated, with a newly opened store each time, until it holds or
    // times out.
    QTRY_COMPARE(f.store()->wrongBook(kBank, kStudent).size(), 1);  // cleaned up, by the writing thread
    // Dropping such entries happens silently.
    QCOMPARE(f.script.messages.size(), messages);

    // The bank is deleted: the lists are empty, nothing breaks.
    f.dm->db().exec(QStringLiteral("DROP TABLE \"%1\"").arg(kBank));
    f.get<QPushButton>("btnWrongBook")->click();
    QVERIFY(f.gridIds("gridWrongBook").isEmpty());
    f.get<QPushButton>("mlskncbtn1")->click();
    QCOMPARE(f.get<QLabel>("lblTodayWrong")->text(), QStringLiteral("错题本: 0 题"));
}

void TestStudyPages::unusableStoreIsReportedOnce_data() {
    QTest::addColumn<bool>("damaged");
    QTest::newRow("damaged") << true;
    QTest::newRow("no study store (another SQLite file)") << false;
}

void TestStudyPages::unusableStoreIsReportedOnce() {
    QFETCH(bool, damaged);
    Fixture f;
    // The window has the study store open, so it must be gone before the file is removed and
    // replaced.
    f.window.reset();
    const QString path = store::studyPath(f.dir.path());
    QFile::remove(path);
    if (damaged) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file filled with one letter lacks the SQLite header and cannot be read as a database.
        file.write(QByteArray(4096, 'x'));
    } else {
        // A valid SQLite database, but without the tables of a study store. The scope closes it
        // before the window opens the same path.
        store::Database other(path);
        other.exec(QStringLiteral("CREATE TABLE t(x)"));
    }
    f.open();
    QCOMPARE(f.script.messages.size(), 1);
    QVERIFY(f.script.lastText().contains(QStringLiteral("练习和测试照常进行")));
    QVERIFY(f.script.lastText().contains(QStringLiteral("study.db")));
    QVERIFY(!f.get<QWidget>("panelToday")->isEnabled());
    // Practice goes on, without a record and without a second message.
    f.practise("wr");
    // One message about the store and one summary; a second complaint would make it three.
    QCOMPARE(f.script.messages.size(), 2);  // the practice's summary
    QVERIFY(f.script.lastText().startsWith(QStringLiteral("练习完成")));
    f.get<QPushButton>("btnWrongBook")->click();
    QVERIFY(f.gridIds("gridWrongBook").isEmpty());
}

void TestStudyPages::readOnlyStoreIsReadButNotWritten() {
    // Declared outside the Fixture because the lambda fills it while the Fixture is still being
    // constructed.
    std::unique_ptr<hostilefs::SmallTmpfs> fs;
    Fixture f([&](const QString& folder) {
        // The folder has to exist as a mount point before the tmpfs can be mounted on it.
        QDir(folder).mkpath(QStringLiteral("data"));
        fs = std::make_unique<hostilefs::SmallTmpfs>(folder + QStringLiteral("/data"), 16384);
    });
    // Runs before the Fixture is destroyed, also when the test skips or fails. Window and data
    // module close their files first, then the tmpfs is unmounted, and only then can the temporary
    // folder be deleted.
    const auto unmount = qScopeGuard([&] {
        f.window.reset();
        f.dm.reset();
        fs.reset();
    });
    if (!fs->mounted()) QSKIP(fs->skipReason());
    f.practise("ww");
    // Linux refuses to remount a file system read-only while a file on it is open for writing, so
    // window and data module both have to go first.
    f.window.reset();  // closes the study store
    f.dm.reset();
    const QByteArray data = QFile::encodeName(f.dir.path() + QStringLiteral("/data"));
    // A remount takes its source and type from the existing mount, so both may be null. It needs
    // privileges a normal user may lack, hence the skip.
    if (::mount(nullptr, data.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        QSKIP("cannot make the tmpfs read-only here");
    f.dm = std::make_unique<store::DataModule>(f.dir.path());
    // The summary of the practice above is already in the list, so later counts are taken relative
    // to this one.
    const qsizetype before = f.script.messages.size();
    f.open();
    QCOMPARE(f.script.messages.size(), before + 1);
    QVERIFY2(f.script.lastText().contains(QStringLiteral("只读")), qPrintable(f.script.lastText()));

    // What it holds is shown and practised; nothing is written, and nothing more is said.
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"1", "2"}));
    // Actions that would write are disabled: removal here and the star on the practice page below.
    QVERIFY(!f.get<QPushButton>("btnRemoveWrong")->isEnabled());
    f.get<QPushButton>("btnPracticeWrong")->click();
    QVERIFY(!f.window->practicePage()->findChild<QPushButton*>(QStringLiteral("btnFavourite"))->isEnabled());
    f.answerAll(true);
    // The message about the read-only store plus this practice's summary, and none for the answers
    // that could not be recorded.
    QCOMPARE(f.script.messages.size(), before + 2);  // the practice's summary
    QVERIFY(f.script.lastText().startsWith(QStringLiteral("练习完成")));
    f.get<QPushButton>("btnWrongBook")->click();
    QCOMPARE(f.gridIds("gridWrongBook"), QStringList({"1", "2"}));
}

// Creates a QApplication, which the widgets in these tests need, and runs the private slots.
QTEST_MAIN(TestStudyPages)
#include "tst_studypages.moc"
