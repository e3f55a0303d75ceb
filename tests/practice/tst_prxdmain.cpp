/*
 * Drives the practice program's login dialog and main window through their real controls, found by
 * object name, and checks the settings file byte for byte. Each test gets a new temporary program
 * folder with a database holding two banks, 数学 with 12 questions and 语文 with none, so a test may
 * damage its data freely. A main window built from the data module alone opens the modal login
 * inside its constructor, so the answer has to be queued before the window is created; built with
 * a bank and a name, it needs no answer. Messages and tips are read back from a DialogScript,
 * which is created before the code expected to raise them.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "practice/prxdlogin.h"
#include "practice/prxdmain.h"
#include "practice/settingspage.h"
#include "store/catalogue.h"
#include "store/datamodule.h"
#include "tests/common/files.h"
#include "tests/common/fixture.h"
#include "tests/common/hostilefs.h"

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// Finds a descendant by type and object name. A missing control or one of another type gives null
// after a warning that names it, so callers wrap the result in QVERIFY before relying on it.
template <typename T>
T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found) qWarning("missing control %s", name);
    return found;
}

/// Runs `act` on the login dialog once it is open modally.
void whenLoginOpens(std::function<void(Tfrmprxlogin*)> act) {
    // A zero timer fires only when an event loop runs. Queued before the main window is
    // constructed, it waits for the loop that the modal login starts and therefore finds the
    // dialog open.
    QTimer::singleShot(0, [act] {
        auto* login = qobject_cast<Tfrmprxlogin*>(QApplication::activeModalWidget());
        // QVERIFY returns from the lambda, not from the test: the test is marked as failed, `act`
        // is skipped and the code after the window's constructor still runs.
        QVERIFY(login);
        act(login);
    });
}

// Types into the editable lists, so a bank or a name that is not among the entries can be given
// too. The click is handled before it returns, so callers can check the accepted or refused state
// straight away.
void answerLogin(Tfrmprxlogin* login, const QString& bank, const QString& student) {
    login->findChild<QComboBox*>("cbb1")->setEditText(bank);
    login->findChild<QComboBox*>("cbb2")->setEditText(student);
    login->findChild<QPushButton*>("MlSkinButton1")->click();
}

// The settings file expected after a first start, as UTF-8 bytes with LF line ends. The comparison
// is exact, so key order, the capital in Chapter and the empty assign line all count.
const QByteArray kFirstStartFile =
    QStringLiteral("[practice]\norder=2\nnum=30\nChapter=默认\nassign=\n[exam]\ntime=45\nnum=30\n").toUtf8();

}  // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so no row sees
// files or tables left by an earlier one. A function ending in _data supplies the rows for the
// test of the same name.
class TestPrxdMain : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyControlIsThere();
    void loginOffersBanksAndRecordedNames();
    void loginRefusesEmptyEntries_data();
    void loginRefusesEmptyEntries();
    void loginEnterInEitherListConfirms();
    void loginWithoutListTableStillOffersBanks();
    void closingLoginEndsProgram();
    void unknownBankShowsLoginAgain();
    void loginBankIsFoundLikeTheDatabaseFindsIt_data();
    void loginBankIsFoundLikeTheDatabaseFindsIt();
    void statusBarAfterLogin();
    void emptyBank();
    void pagesAndManualPanel();

    void firstStartWritesDefaults();
    void settingsFileLoads_data();
    void settingsFileLoads();
    void settingsPageListsChapters();
    void savingWritesTheControls();
    void savingWithoutModeWritesRandom();
    void unwritableSettingsKeepTheRun();
    void settingsFileThatIsNoFile_data();
    void settingsFileThatIsNoFile();
    void fullDiskSettings_data();
    void fullDiskSettings();

private:
    // The place where the window keeps its settings while the program folder is m_dir.
    // fullDiskSettings() moves the program folder and so builds its own path.
    QString iniPath() const { return m_dir->filePath("config.ini"); }
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so that even without cleanup() the data module is destroyed before the
    // folder that holds its database.
    std::unique_ptr<store::DataModule> m_dm;
};

void TestPrxdMain::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Has to precede any window, because the settings file is looked up in the program folder and
    // would otherwise belong to the real one.
    platform::setProgramFolderForTesting(m_dir->path());
    // Puts the bank 数学 with its 12 questions in place before the data module is opened on the same
    // folder.
    fixture::makeProgramFolder(m_dir->path(), QStringLiteral("数学"), 12);
    m_dm = std::make_unique<store::DataModule>(m_dir->path());
    auto& db = m_dm->db();
    store::Catalogue(db).create(QStringLiteral("语文"));
    // Three recorded results for two students. 张三 appears under both banks, which lets the login
    // test show that a name is offered once however many results it has.
    db.exec(
        QStringLiteral("INSERT INTO list (姓名, 题库) VALUES ('张三', '数学'), ('李四', '语文'), ('张三', '语文')"));
}

// Takes things down in the reverse order of use: the data module goes before its folder is
// deleted, and the folder override is withdrawn last.
void TestPrxdMain::cleanup() {
    m_dm.reset();
    m_dir.reset();
    platform::setProgramFolderForTesting(QString());
}

void TestPrxdMain::everyControlIsThere() {
    platform::DialogScript script;
    Tfrmprxlogin login(*m_dm);
    QCOMPARE(login.windowTitle(), QStringLiteral("学员登录"));
    QCOMPARE(login.size(), QSize(692, 316));
    QVERIFY(child<QLabel>(&login, "MlSkinImageButton1"));
    QVERIFY(child<QLabel>(&login, "MlSkinLabel1"));
    QVERIFY(child<QLabel>(&login, "MlSkinLabel2"));
    QVERIFY(child<QComboBox>(&login, "cbb1"));
    QVERIFY(child<QComboBox>(&login, "cbb2"));
    QCOMPARE(child<QPushButton>(&login, "MlSkinButton1")->text(), QStringLiteral("确 定"));
    login.show();
    QApplication::setActiveWindow(&login);
    QVERIFY(QTest::qWaitForWindowActive(&login));
    // The student list should have the focus, since a bank is already selected and the name is
    // what remains to be confirmed or typed.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    // With an editable combo box the focus may be reported on the box itself or on the line edit
    // inside it, so both are accepted.
    QVERIFY(focus == login.findChild<QComboBox*>("cbb2") ||
            focus->parentWidget() == login.findChild<QComboBox*>("cbb2"));
    login.hide();

    // Bank and name are passed in, so no login opens and nothing has to be queued.
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    const char* names[] = {
        // frame
        "MlSkinPageControl1",
        "MlSkinTabSheet1",
        "MlSkinTabSheet2",
        "MlSkinTabSheet3",
        "MlSkinTabSheet4",
        "MlSkinTabSheet5",
        "MlSkinTabSheet6",
        "mlskncbtn1",
        "mlskncbtn2",
        "mlskncbtn3",
        "mlskncbtn4",
        "mlskncbtn5",
        "mlskncbtn6",
        "MlSkinPanel1",
        "MlSkinLabel10",
        "MlSkinLabel18",
        "MlSkinLabel11",
        // home and About
        "MlSkinToolButton1",
        "MlSkinPanel3",
        "MlSkinImageButton4",
        "MlSkinMemo6",
        "MlSkinMemo1",
        "img1",
        // settings
        "mlskngrpbx2",
        "mlsknrdbx1",
        "mlsknrdbx2",
        "mlsknrdbx3",
        "mlsknrdbx4",
        "MlSkinComboBox1",
        "MlSkinEdit1",
        "MlSkinLabel5",
        "MlSkinEdit2",
        "mlskngrpbx3",
        "MlSkinLabel6",
        "MlSkinEdit4",
        "MlSkinLabel7",
        "MlSkinLabel8",
        "MlSkinEdit5",
        "MlSkinLabel9",
        "MlSkinButton1",
        // practice
        "MlSkinLabel12",
        "MlSkinLabel13",
        "mlskngrpbx4",
        "MlSkinMemo3",
        "MlSkinImageButton2",
        "MlSkinImageButton3",
        "MlSkinLabel2",
        "mlskngrpbx5",
        "MlSkinCheckBox1",
        "MlSkinCheckBox2",
        "MlSkinCheckBox3",
        "MlSkinCheckBox4",
        "MlSkinLabel14",
        "MlSkinLabel15",
        "MlSkinLabel16",
        "MlSkinLabel17",
        "mlskngrpbx6",
        "img2",
        "MlSkinButton4",
        "MlSkinButton3",
        "MlSkinButton2",
        "MlSkinLabel19",
        "MlSkinPanel2",
        "MlSkinImageButton1",
        "mlskngrpbx7",
        "MlSkinMemo2",
    };
    // The lookup is by QWidget, so this list proves presence and name but not the kind of control.
    // On failure the missing name is printed.
    for (const char* control : names) QVERIFY2(form.findChild<QWidget*>(control), control);
    // The timer is a QObject but no widget, so the loop above could not find it.
    QVERIFY(form.findChild<QTimer*>("tmr1"));
    QCOMPARE(form.findChild<QTimer*>("tmr1")->interval(), 1000);

    const QStringList captions{"首 页", "答题练习", "模拟测试", "成绩排行", "设 置", "关 于"};
    // Button names count from 1 and captions from 0: i = 0 compares mlskncbtn1 with the first
    // caption, i = 5 compares mlskncbtn6 with the last.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("mlskncbtn%1").arg(i + 1))->text(), captions[i]);
    QCOMPARE(form.findChild<QWidget*>("MlSkinPanel3")->maximumWidth(), 491);
    QCOMPARE(form.findChild<QLabel*>("img2")->minimumSize(), QSize(400, 260));
    QVERIFY(form.findChild<QLabel*>("img2")->hasScaledContents());
    QVERIFY(!form.findChild<QPushButton*>("MlSkinButton2")->isEnabled());
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit1")->placeholderText(), QStringLiteral("例如:1-10"));

    const QStringList manual = form.findChild<QPlainTextEdit*>("MlSkinMemo6")->toPlainText().split('\n');
    QCOMPARE(manual.size(), 35);
    QCOMPARE(manual[0], QString());
    QCOMPARE(manual[1], QStringLiteral(" 1.设置。"));
    // A line of four blanks, not an empty one: the manual's spacing is part of what is compared.
    QCOMPARE(manual[22], QStringLiteral("    "));
    QCOMPARE(manual[27], QStringLiteral("   数据库中只保存图片路径，格式(八年级科学\\题"));
    QCOMPARE(manual[34], QStringLiteral("上图片文件夹。"));
    for (const char* q : {"quote1", "quote2", "quote3"}) QVERIFY(form.findChild<QLabel*>(q));
    QCOMPARE(form.findChild<QLabel*>("quote2")->text(), QStringLiteral("天才就是百分之九十九的汗水加百分之一的灵感。"));
}

void TestPrxdMain::loginOffersBanksAndRecordedNames() {
    platform::DialogScript script;
    Tfrmprxlogin login(*m_dm);
    auto* banks = login.findChild<QComboBox*>("cbb1");
    auto* names = login.findChild<QComboBox*>("cbb2");
    // The database also contains the table list, yet only the two banks are offered.
    QCOMPARE(banks->count(), 2);
    QCOMPARE(banks->itemText(0), QStringLiteral("数学"));
    QCOMPARE(banks->itemText(1), QStringLiteral("语文"));
    // The first bank and the first name are preselected before the user does anything, so an
    // unchanged login can be confirmed at once.
    QCOMPARE(banks->currentText(), QStringLiteral("数学"));
    QCOMPARE(names->count(), 2);  // 张三 once, though recorded twice
    QCOMPARE(names->currentText(), QStringLiteral("张三"));
    QVERIFY(script.messages.isEmpty());
}

void TestPrxdMain::loginRefusesEmptyEntries_data() {
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::newRow("no bank") << ""
                             << "王五"
                             << "请选择题库!";
    QTest::newRow("no name") << "数学"
                             << ""
                             << "请输入学员姓名!";
    // Blanks and tabs alone count as no name. The last row shows the limit of that rule: blanks
    // around a real name are accepted and kept.
    QTest::newRow("blank name") << "数学"
                                << "  \t "
                                << "请输入学员姓名!";
    QTest::newRow("both") << "数学"
                          << " 王五 "
                          << "";
}

// Opens the dialog with show() instead of modally, so control comes straight back and the answer
// can be given without a timer.
void TestPrxdMain::loginRefusesEmptyEntries() {
    QFETCH(QString, bank);
    QFETCH(QString, student);
    QFETCH(QString, message);
    platform::DialogScript script;
    Tfrmprxlogin login(*m_dm);
    login.show();
    answerLogin(&login, bank, student);
    if (message.isEmpty()) {
        QVERIFY(script.messages.isEmpty());
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QCOMPARE(login.bank(), bank);
        QCOMPARE(login.studentName(), student);  // unchanged, blanks included
    } else {
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.lastText(), message);
        // The refusal is shown with the Success icon, and the test pins that choice.
        QCOMPARE(script.messages.last().icon, platform::Icon::Success);
        QVERIFY(login.isVisible());
        // A refused entry stores nothing: the dialog stays open and bank() is still empty,
        // although a bank may have been typed.
        QVERIFY(login.bank().isEmpty());
    }
}

// Pressing Return in either list must act like the confirm button. Each pass needs its own dialog,
// because the first one is already finished by its key press.
void TestPrxdMain::loginEnterInEitherListConfirms() {
    platform::DialogScript script;
    for (const char* list : {"cbb1", "cbb2"}) {
        Tfrmprxlogin login(*m_dm);
        login.show();
        login.findChild<QComboBox*>("cbb2")->setEditText(QStringLiteral("王五"));
        auto* combo = login.findChild<QComboBox*>(list);
        // The key goes to the line edit inside the combo box, where it would arrive when a user
        // types. The bank is left alone and comes out as the preselected 数学.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(login.bank(), QStringLiteral("数学"));
        QCOMPARE(login.studentName(), QStringLiteral("王五"));
    }
    QVERIFY(script.messages.isEmpty());
}

// The recorded names and the banks are read independently: without the table list there is one
// message and no name, but both banks can still be chosen. The checks run before the dialog is
// shown, so its constructor does the reading.
void TestPrxdMain::loginWithoutListTableStillOffersBanks() {
    m_dm->db().exec(QStringLiteral("DROP TABLE list"));
    platform::DialogScript script;
    Tfrmprxlogin login(*m_dm);
    QCOMPARE(script.messages.size(), 1);  // the database's own error text
    QVERIFY(script.lastText().contains(QStringLiteral("list")));
    QCOMPARE(login.findChild<QComboBox*>("cbb1")->count(), 2);
    QCOMPARE(login.findChild<QComboBox*>("cbb2")->count(), 0);
}

void TestPrxdMain::closingLoginEndsProgram() {
    platform::DialogScript script;
    whenLoginOpens([](Tfrmprxlogin* login) { login->reject(); });
    Tfrmprxmain form(*m_dm);
    // Rejecting the login still leaves a constructed window, so loggedIn() is what tells the
    // caller that there is no run to start.
    QVERIFY(!form.loggedIn());
    QVERIFY(form.idstr().isEmpty());
    QVERIFY(!QFile::exists(iniPath()));  // nothing was set up
    QVERIFY(script.messages.isEmpty());
}

void TestPrxdMain::unknownBankShowsLoginAgain() {
    platform::DialogScript script;
    int logins = 0;
    QString shownBank, shownName;
    // Declared outside the first handler so that the handler can queue it. The captured locals are
    // still alive when it runs, because both logins take place inside the constructor of `form`.
    std::function<void(Tfrmprxlogin*)> second = [&](Tfrmprxlogin* login) {
        ++logins;
        shownBank = login->findChild<QComboBox*>("cbb1")->currentText();
        shownName = login->findChild<QComboBox*>("cbb2")->currentText();
        answerLogin(login, QStringLiteral("语文"), QStringLiteral("王五"));
    };
    whenLoginOpens([&](Tfrmprxlogin* login) {
        ++logins;
        // The dialog accepts 物理 because the entry is not blank. That no such bank exists is found
        // only afterwards, by the set-up in the main window.
        answerLogin(login, QStringLiteral("物理"), QStringLiteral("王五"));
        // Queued after the first answer, so it fires in the event loop of the second login. Queued
        // together with the first one, it would meet the same dialog again.
        whenLoginOpens(second);
    });
    Tfrmprxmain form(*m_dm);
    QCOMPARE(logins, 2);
    QVERIFY(form.loggedIn());
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(script.lastText().contains(QStringLiteral("物理")));
    // The second login shows what was typed, to be corrected.
    QCOMPARE(shownBank, QStringLiteral("物理"));
    QCOMPARE(shownName, QStringLiteral("王五"));
    // The bank and the name of the second login count; nothing of the refused attempt remains.
    QCOMPARE(form.idstr(), QStringLiteral("语文"));
    QCOMPARE(form.name(), QStringLiteral("王五"));
}

// The login itself tests nothing; the set-up takes the bank SQLite would take
// for the typed name, under its stored name (so results name it the same
// way), and never base, list or sqlite_….
void TestPrxdMain::loginBankIsFoundLikeTheDatabaseFindsIt_data() {
    // SQLite compares table names without regard to ASCII case, so ENGLISH and english both reach
    // the bank stored as English, and LIST reaches list just as well. The refusals must therefore
    // ignore case too.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");  // empty: refused, the login comes again
    QTest::newRow("stored name") << "English"
                                 << "English";
    QTest::newRow("capitals") << "ENGLISH"
                              << "English";
    QTest::newRow("small letters") << "english"
                                   << "English";
    QTest::newRow("results") << "list"
                             << "";
    QTest::newRow("results, capitals") << "LIST"
                                       << "";
    QTest::newRow("template, other case") << "Base"
                                          << "";
    QTest::newRow("catalogue") << "sqlite_master"
                               << "";
}

void TestPrxdMain::loginBankIsFoundLikeTheDatabaseFindsIt() {
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    store::Catalogue(m_dm->db()).create(QStringLiteral("English"));
    platform::DialogScript script;
    int logins = 0;
    // A login shown again is answered with another bank; the call is
    // dropped with `context` at the end of this test if none comes.
    QObject context;
    // Unlike whenLoginOpens(), this accepts that no dialog is open, which is the normal outcome
    // when the typed bank was found. Counting happens only if a second login really appears.
    const auto again = [&] {
        if (auto* login = qobject_cast<Tfrmprxlogin*>(QApplication::activeModalWidget())) {
            ++logins;
            answerLogin(login, QStringLiteral("语文"), QStringLiteral("王五"));
        }
    };
    whenLoginOpens([&](Tfrmprxlogin* login) {
        ++logins;
        answerLogin(login, typed, QStringLiteral("王五"));
        QTimer::singleShot(0, &context, again);
    });
    Tfrmprxmain form(*m_dm);
    QVERIFY(form.loggedIn());
    // Two outcomes: LIST gives one message containing LIST, a second login and the bank 语文, while
    // ENGLISH gives one login, no message and the stored spelling English.
    if (opened.isEmpty()) {
        QCOMPARE(logins, 2);
        QCOMPARE(script.messages.size(), 1);
        QVERIFY(script.lastText().contains(typed));
        QCOMPARE(form.idstr(), QStringLiteral("语文"));
    } else {
        QCOMPARE(logins, 1);
        QVERIFY(script.messages.isEmpty());
        QCOMPARE(form.idstr(), opened);
    }
}

void TestPrxdMain::statusBarAfterLogin() {
    platform::DialogScript script;
    whenLoginOpens([](Tfrmprxlogin* login) { answerLogin(login, QStringLiteral("数学"), QStringLiteral("张三")); });
    Tfrmprxmain form(*m_dm);
    QVERIFY(form.loggedIn());
    QCOMPARE(form.findChild<QLabel*>("MlSkinLabel10")->text(), QStringLiteral("当前题库总题量: 12"));
    QCOMPARE(form.findChild<QLabel*>("MlSkinLabel11")->text(), QStringLiteral("学员姓名: 张三"));
    // The practice count has a caption but no number, since no practice has been started yet.
    QCOMPARE(form.findChild<QLabel*>("MlSkinLabel18")->text(), QStringLiteral("当前练习题量:"));
    QCOMPARE(form.login().total(), 12);
    QCOMPARE(form.login().ids().size(), 12);
    // The ids are strings in numeric order. Sorted as text they would run 1, 10, 11, 12, 2 and end
    // with 9, so a last id of 12 rules that out.
    QCOMPARE(form.login().ids().first(), QStringLiteral("1"));
    QCOMPARE(form.login().ids().last(), QStringLiteral("12"));  // numeric order: 9 before 10
    QCOMPARE(form.findChild<QStackedWidget*>("MlSkinPageControl1")->currentIndex(), 0);
    QVERIFY(script.messages.isEmpty());
}

// A bank without questions is no error: the window opens and shows a total of 0.
void TestPrxdMain::emptyBank() {
    Tfrmprxmain form(*m_dm, QStringLiteral("语文"), QStringLiteral("张三"));
    QCOMPARE(form.login().total(), 0);
    QVERIFY(form.login().ids().isEmpty());
    QCOMPARE(form.findChild<QLabel*>("MlSkinLabel10")->text(), QStringLiteral("当前题库总题量: 0"));
}

void TestPrxdMain::pagesAndManualPanel() {
    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    // isVisible() is false for any child of a hidden window, so without this call the panel would
    // look closed even after the click.
    form.show();
    auto* pages = form.findChild<QStackedWidget*>("MlSkinPageControl1");
    auto* panel = form.findChild<QWidget*>("MlSkinPanel3");
    QVERIFY(!panel->isVisible());
    form.findChild<QToolButton*>("MlSkinToolButton1")->click();
    QVERIFY(panel->isVisible());
    form.findChild<QToolButton*>("MlSkinImageButton4")->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(pages->currentIndex(), 0);

    // Each sheet at its index.
    for (int i = 0; i < 6; ++i) QCOMPARE(pages->widget(i)->objectName(), QStringLiteral("MlSkinTabSheet%1").arg(i + 1));
    // Ties the Page enumeration to the real order of the sheets; inserting a sheet without
    // adjusting the enumeration fails here.
    QCOMPARE(pages->widget(int(Tfrmprxmain::Page::Settings)), form.settingsPage());

    // Indexed by button number minus 1. The -1 entries belong to the practice and test buttons,
    // which are not clicked here.
    const int expected[] = {0, -1, -1, 3, 4, 5};
    // The home button comes last because the window starts on page 0: clicked first, it would pass
    // even if it did nothing.
    for (int i : {6, 5, 4, 1}) {
        form.findChild<QPushButton*>(QStringLiteral("mlskncbtn%1").arg(i))->click();
        QCOMPARE(pages->currentIndex(), expected[i - 1]);
    }
    QVERIFY(!form.findChild<QPlainTextEdit*>("MlSkinMemo1")->toPlainText().isEmpty());
    QVERIFY(!form.findChild<QLabel*>("img1")->pixmap().isNull());
    QVERIFY(script.messages.isEmpty());
}

// Constructing the window is enough to create the settings file. The controls must then show the
// same values that were written, so the first run and the second agree.
void TestPrxdMain::firstStartWritesDefaults() {
    QVERIFY(!QFile::exists(iniPath()));
    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    QCOMPARE(readFile(iniPath()), kFirstStartFile);
    QVERIFY(form.findChild<QRadioButton*>("mlsknrdbx2")->isChecked());
    QCOMPARE(form.findChild<QComboBox*>("MlSkinComboBox1")->currentText(), QStringLiteral("默认"));
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit2")->text(), QStringLiteral("30"));
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit4")->text(), QStringLiteral("45"));
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit5")->text(), QStringLiteral("30"));
    QVERIFY(script.messages.isEmpty());
}

void TestPrxdMain::settingsFileLoads_data() {
    QTest::addColumn<QByteArray>("file");
    // The expected result of checkedMode(), which is the number of the checked mode button.
    QTest::addColumn<int>("mode");  // 0: none checked
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("testCount");
    // Each value differs from its default (2, 30, 默认, empty, 45, 30), so a key that was not read
    // cannot go unnoticed.
    QTest::newRow("order 3 with a chapter")
        << QStringLiteral("[practice]\norder=3\nnum=5\nChapter=第二章\nassign=2-6\n[exam]\ntime=20\nnum=10\n").toUtf8()
        << 3 << "第二章"
        << "5"
        << "2-6"
        << "20"
        << "10";
    // A number without a matching button is kept as it is and checks nothing, which gives mode 0.
    // The next row differs: text that is no number falls back to the default 2.
    QTest::newRow("order 7 checks none") << QByteArray("[practice]\norder=7\n") << 0 << "默认"
                                         << "30"
                                         << ""
                                         << "45"
                                         << "30";
    QTest::newRow("order no number") << QByteArray("[practice]\norder=abc\n") << 2 << "默认"
                                     << "30"
                                     << ""
                                     << "45"
                                     << "30";
    QTest::newRow("empty file") << QByteArray() << 2 << "默认"
                                << "30"
                                << ""
                                << "45"
                                << "30";
    // The length is given explicitly because the data starts with a zero byte, at which a plain C
    // string would end. Unreadable content counts as missing keys, so the defaults apply.
    QTest::newRow("junk") << QByteArray("\x00\xff\xfe[[[==\n\x01\x02", 10) << 2 << "默认"
                          << "30"
                          << ""
                          << "45"
                          << "30";
    // Values reach the edit fields as text, neither trimmed nor checked: the leading blank of num
    // and the negative time must survive loading.
    QTest::newRow("values as typed") << QByteArray("[practice]\norder=1\nnum= 1 0x\n[exam]\ntime=-5\n") << 1 << "默认"
                                     << " 1 0x"
                                     << ""
                                     << "-5"
                                     << "30";
    // Notepad's "Unicode": UTF-16 LE with a byte-order mark and CR LF.
    QByteArray notepad("\xFF\xFE");
    // Writes each UTF-16 unit with its low byte first: the letter o (006F) becomes 6F 00 and 第
    // (7B2C) becomes 2C 7B.
    for (const QChar c : QStringLiteral("[practice]\r\norder=3\r\nChapter=第二章\r\n[exam]\r\ntime=20\r\n"))
        notepad += QByteArray(1, char(c.unicode() & 0xFF)) + QByteArray(1, char(c.unicode() >> 8));
    QTest::newRow("UTF-16 from Notepad") << notepad << 3 << "第二章"
                                         << "30"
                                         << ""
                                         << "20"
                                         << "30";
    // Here a carriage return alone ends each line. If it were not taken as a line end, the whole
    // file would be a single line and none of the keys would be found.
    QTest::newRow("CR line ends") << QStringLiteral("[practice]\rorder=1\rChapter=第二章\r[exam]\rnum=12\r").toUtf8()
                                  << 1 << "第二章"
                                  << "30"
                                  << ""
                                  << "45"
                                  << "12";
}

void TestPrxdMain::settingsFileLoads() {
    QFETCH(QByteArray, file);
    QFETCH(int, mode);
    QFETCH(QString, chapter);
    QFETCH(QString, count);
    QFETCH(QString, range);
    QFETCH(QString, minutes);
    QFETCH(QString, testCount);
    // Must be written before the window is created, since its constructor loads the settings.
    writeFile(iniPath(), file);
    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    QCOMPARE(form.settingsPage()->checkedMode(), mode);
    QCOMPARE(form.findChild<QComboBox*>("MlSkinComboBox1")->currentText(), chapter);
    // The chapter shows as edit text although the list is still empty. The list is filled later,
    // when the settings page is opened.
    QCOMPARE(form.findChild<QComboBox*>("MlSkinComboBox1")->count(), 0);
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit2")->text(), count);
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit1")->text(), range);
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit4")->text(), minutes);
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit5")->text(), testCount);
    QCOMPARE(readFile(iniPath()), file);  // loading writes nothing
    QVERIFY(script.messages.isEmpty());
}

void TestPrxdMain::settingsPageListsChapters() {
    auto& db = m_dm->db();
    // Gives the bank a second chapter beside 默认, so the list has something to tell apart.
    fixture::addQuestion(
        db, QStringLiteral("数学"),
        fixture::numbered(20, QStringLiteral("单选题"), QStringLiteral("A"), QStringLiteral("第二章")));
    writeFile(iniPath(), QStringLiteral("[practice]\norder=3\nChapter=第二章\n").toUtf8());
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    auto* chapters = form.findChild<QComboBox*>("MlSkinComboBox1");
    QCOMPARE(chapters->currentText(), QStringLiteral("第二章"));
    // Clicking the settings button is what fills the chapter list; until then only the text from
    // the file is there.
    form.findChild<QPushButton*>("mlskncbtn5")->click();
    QCOMPARE(form.findChild<QStackedWidget*>("MlSkinPageControl1")->currentIndex(), 4);
    QCOMPARE(chapters->count(), 3);  // the fixed 默认, then the bank's 默认 and 第二章
    QCOMPARE(chapters->itemText(0), QStringLiteral("默认"));
    QCOMPARE(chapters->itemText(1), QStringLiteral("默认"));
    QCOMPARE(chapters->itemText(2), QStringLiteral("第二章"));
    // Filling the list puts the text back to 默认, although the file named 第二章. The mode from the
    // file is not touched and stays at 3.
    QCOMPARE(chapters->currentText(), QStringLiteral("默认"));
    QVERIFY(form.findChild<QRadioButton*>("mlsknrdbx3")->isChecked());

    Tfrmprxmain empty(*m_dm, QStringLiteral("语文"), QStringLiteral("张三"));
    empty.findChild<QPushButton*>("mlskncbtn5")->click();
    // Without questions there are no chapters to add, which leaves just the fixed 默认.
    QCOMPARE(empty.findChild<QComboBox*>("MlSkinComboBox1")->count(), 1);
}

void TestPrxdMain::savingWritesTheControls() {
    // Starts with a comment line, an unknown key and no exam section, to see what a save keeps and
    // what it has to add.
    writeFile(iniPath(), QStringLiteral("; 备注\n[practice]\norder=2\nextra=1\n").toUtf8());
    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    form.show();
    form.findChild<QPushButton*>("mlskncbtn5")->click();
    form.findChild<QRadioButton*>("mlsknrdbx4")->setChecked(true);
    form.findChild<QLineEdit*>("MlSkinEdit1")->setText(QString());
    form.findChild<QLineEdit*>("MlSkinEdit2")->setText(QStringLiteral(" 12 题"));
    form.findChild<QLineEdit*>("MlSkinEdit4")->setText(QStringLiteral("60"));
    auto* save = form.findChild<QPushButton*>("MlSkinButton1");
    save->click();
    // Saving edits the file instead of rewriting it. The comment and extra=1 stay where they were,
    // order is changed in place from 2 to 4, missing keys follow at the end of their section, and
    // the missing section goes to the end of the file. The value of num keeps its leading blank,
    // and the untouched exam count is written as its default 30.
    QCOMPARE(readFile(iniPath()),
             QStringLiteral("; 备注\n[practice]\norder=4\nextra=1\nnum= 12 题\nChapter=默认\nassign=\n"
                            "[exam]\ntime=60\nnum=30\n")
                 .toUtf8());
    QCOMPARE(script.tips.size(), 1);
    QCOMPARE(script.tips.last().text, QStringLiteral("保存完成!"));
    QCOMPARE(script.tips.last().ms, 3000);
    const QPoint buttonTopLeft = save->mapToGlobal(QPoint(0, 0));
    // The tip is placed relative to the button in screen coordinates: its left edge is 150 pixels
    // left of the button's and its top is level with it.
    QCOMPARE(script.tips.last().rect.left(), buttonTopLeft.x() - 150);
    QCOMPARE(script.tips.last().rect.top(), buttonTopLeft.y());
    QCOMPARE(script.tips.last().rect.width(), 100);
    QVERIFY(script.messages.isEmpty());

    // A restart finds the saved settings.
    Tfrmprxmain again(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    // Reads the file back through a second window, which proves that saved text such as the
    // leading blank also survives loading.
    QCOMPARE(again.settingsPage()->checkedMode(), 4);
    QCOMPARE(again.findChild<QLineEdit*>("MlSkinEdit2")->text(), QStringLiteral(" 12 题"));
    QCOMPARE(again.findChild<QLineEdit*>("MlSkinEdit4")->text(), QStringLiteral("60"));
}

// With no mode button checked there is no number to save, so order=2 is written. The matching
// button is checked as well, which keeps the page and the file in agreement.
void TestPrxdMain::savingWithoutModeWritesRandom() {
    writeFile(iniPath(), QByteArray("[practice]\norder=7\n"));
    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    QCOMPARE(form.settingsPage()->checkedMode(), 0);
    form.findChild<QPushButton*>("MlSkinButton1")->click();
    QVERIFY(readFile(iniPath()).startsWith("[practice]\norder=2\n"));
    QCOMPARE(form.settingsPage()->checkedMode(), 2);
}

void TestPrxdMain::unwritableSettingsKeepTheRun() {
    // A folder where the settings file should be: it can be neither read nor written.
    QVERIFY(QDir(m_dir->path()).mkdir("config.ini"));
    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    // The unreadable file is reported once during construction, and the window still opens with
    // the defaults.
    QCOMPARE(script.messages.size(), 1);  // cannot be read: defaults
    QCOMPARE(form.settingsPage()->checkedMode(), 2);
    form.findChild<QLineEdit*>("MlSkinEdit2")->setText(QStringLiteral("7"));
    form.findChild<QPushButton*>("MlSkinButton1")->click();
    QCOMPARE(script.messages.size(), 2);
    QVERIFY(script.lastText().contains(QStringLiteral("设置无法保存")));
    QCOMPARE(script.messages.last().icon, platform::Icon::Error);
    // The completion tip belongs to a successful save only. After a failure the typed 7 stays in
    // its field, so the user loses no input.
    QVERIFY(script.tips.isEmpty());
    QCOMPARE(form.findChild<QLineEdit*>("MlSkinEdit2")->text(), QStringLiteral("7"));
}

// A FIFO, a device or a dangling link where config.ini should be (or behind
// a link of that name): the start neither blocks nor writes, saving refuses
// and replaces nothing.
void TestPrxdMain::settingsFileThatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("link");
    QTest::newRow("FIFO") << "FIFO" << false;
    QTest::newRow("link to a FIFO") << "FIFO" << true;
    QTest::newRow("link to a device") << "device" << true;
    QTest::newRow("link to nothing") << "nothing" << true;
}

void TestPrxdMain::settingsFileThatIsNoFile() {
    QFETCH(QString, kind);
    QFETCH(bool, link);
    // For the link rows the node is created under another name and config.ini points to it;
    // otherwise the node itself is config.ini.
    const QString node = link ? m_dir->filePath("elsewhere") : iniPath();
    // Creating such a node may not be possible on the machine running the test. The helper then
    // returns the reason, and the row is skipped instead of failing.
    if (const QString cannot = hostilefs::makeNode(kind, node); !cannot.isEmpty()) QSKIP(qPrintable(cannot));
    if (link) QVERIFY(QFile::link(node, iniPath()));
    // Remembers what both paths are before the window touches them. Comparing again at the end
    // shows that the link was not replaced by a regular file and that its target was neither
    // changed nor created.
    const QString iniNode = hostilefs::nodeOf(iniPath()), targetNode = hostilefs::nodeOf(node);

    // Opening a FIFO for reading normally blocks until a writer appears, so the watchdog has to
    // exist before the window's constructor looks at the settings.
    const hostilefs::Watchdog watchdog(30);
    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.lastText().contains(QStringLiteral("无法读取")), qPrintable(script.lastText()));
    QCOMPARE(form.settingsPage()->checkedMode(), 2);
    form.findChild<QPushButton*>("MlSkinButton1")->click();
    QCOMPARE(script.messages.size(), 2);
    QVERIFY2(script.lastText().contains(QStringLiteral("设置无法保存")), qPrintable(script.lastText()));
    // The reason given depends on the node: a dangling link is reported as not existing, a FIFO or
    // a device as not being a regular file.
    QVERIFY2(script.lastText().contains(kind == QLatin1String("nothing") ? QStringLiteral("不存在")
                                                                         : QStringLiteral("不是普通文件")),
             qPrintable(script.lastText()));
    QVERIFY(script.tips.isEmpty());
    QCOMPARE(hostilefs::nodeOf(iniPath()), iniNode);
    QCOMPARE(hostilefs::nodeOf(node), targetNode);
}

// config.ini on a real full file system (a tmpfs of 64 kB, filled up).
void TestPrxdMain::fullDiskSettings_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("saving") << QStringLiteral("[practice]\norder=3\nChapter=第二章\n").toUtf8();
    // An empty value means that no file is created at all, which makes the window attempt its
    // first-start write on the full disk.
    QTest::newRow("first start") << QByteArray();
}

void TestPrxdMain::fullDiskSettings() {
    QFETCH(QByteArray, before);
    const QString folder = m_dir->filePath("full");
    QVERIFY(QDir().mkdir(folder));
    hostilefs::SmallTmpfs fs(folder, 64);
    // Mounting can be refused, for example for lack of rights, and without the small file system
    // the test would say nothing about a full disk.
    if (!fs.mounted()) QSKIP(fs.skipReason());
    // The settings go to the full file system; the database stays where it is.
    platform::setProgramFolderForTesting(folder);
    const QString path = folder + QStringLiteral("/config.ini");
    // Has to happen before fill(), while there is still room for the file.
    if (!before.isEmpty()) writeFile(path, before);
    QVERIFY(fs.fill());
    // Taken after filling, so whatever fill() left in the folder is part of the list. The later
    // comparison then reveals any temporary or partial file that a failed save leaves behind.
    const QStringList entries = hostilefs::entries(folder);

    platform::DialogScript script;
    Tfrmprxmain form(*m_dm, QStringLiteral("数学"), QStringLiteral("张三"));
    if (before.isEmpty()) {
        // The first start says that it could not create the file, and leaves none.
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(form.settingsPage()->checkedMode(), 2);
    } else {
        // Reading needs no free space, so the existing settings load without a message and the
        // mode is the file's 3, not the default.
        QVERIFY(script.messages.isEmpty());
        QCOMPARE(form.settingsPage()->checkedMode(), 3);
        form.findChild<QLineEdit*>("MlSkinEdit2")->setText(QStringLiteral("12"));
        form.findChild<QPushButton*>("MlSkinButton1")->click();
        QCOMPARE(script.messages.size(), 1);
        // The message promises that the old file is unchanged; the comparison of the bytes at the
        // end holds the program to it.
        QVERIFY2(script.lastText().contains(QStringLiteral("原来的文件保持不变")), qPrintable(script.lastText()));
        QVERIFY(script.tips.isEmpty());  // no "保存完成!"
    }
    QVERIFY2(script.lastText().contains(QStringLiteral("设置无法保存")), qPrintable(script.lastText()));
    QVERIFY2(script.lastText().contains(QStringLiteral("磁盘已满")), qPrintable(script.lastText()));
    QCOMPARE(script.messages.last().icon, platform::Icon::Error);
    QCOMPARE(hostilefs::entries(folder), entries);
    // After the failed save the old bytes must be intact. In the first-start row both sides are
    // empty, and it is the folder listing above that shows no empty file was created.
    QCOMPARE(readFile(path), before);
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPrxdMain)
#include "tst_prxdmain.moc"
