/*
 * Drives the main form through its widgets and checks what a practice, and in one case a mock
 * test, shows, counts, plays and reports. init() builds a temporary program folder, a
 * twelve-question bank and a hand-driven clock; makeForm() then writes config.ini and opens the
 * form on that bank. The tests click buttons or send keys and compare the widgets with the page's
 * PracticeSession. Options appear in a drawn order, so a test that needs the right box looks for
 * its text. A DialogScript collects the messages and has to exist before the click that raises
 * one.
 */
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
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/longtext.h"
#include "platform/programfolder.h"
#include "platform/sound.h"
#include "practice/practicepage.h"
#include "practice/prxdmain.h"
#include "practice/testpage.h"
#include "store/datamodule.h"
#include "tests/common/fixture.h"
#include "tests/common/wavfile.h"

namespace {

// The name holds non-ASCII characters, a blank and apostrophes, so code that puts a bank name
// unquoted into a query or a path would show up in these tests.
const QString kBank = QStringLiteral("八年级 '科学'");

/// A short silent WAV file, so that the sound service has something to play.
void writeWav(const QString& path) {
    QFile f(path);
    // QVERIFY returns from the function it stands in, which is why this helper returns void. A
    // failed open marks the test as failed, but init() itself runs on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(wavfile::make());
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and again for each data row, so no
// row sees the folder, bank or form of another. A slot ending in _data fills the table that the
// slot of the same name fetches from.
class TestPrxdPractice : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void threeQuestionPractice();
    void modesThroughTheForm_data();
    void modesThroughTheForm();
    void refusalsGoHome_data();
    void refusalsGoHome();
    void chapterFromSettingsFile();
    void answerBoxRules_data();
    void answerBoxRules();
    void trueFalseShowsTwoOptions();
    void lowerCaseAnswerNeedsNoTick();
    void newPracticeStartsWithNextDisabled();
    void analysisAddsFiveSeconds();
    void leavingThePageStopsTheClock();
    void keyboardAnswering();
    void missingPictureIsReported();
    void missingSoundIsSilent();
    void longFieldsShowWhatFits_data();
    void longFieldsShowWhatFits();
    void fillInPractice();

private:
    std::unique_ptr<Tfrmprxmain> makeForm(int mode, const QString& count, const QString& range = QString());
    // findChild() matches both the object name and the class and gives null if either differs. The
    // kind asked for therefore matters: MlSkinImageButton2 and 3 are found as labels here, while
    // MlSkinImageButton1 is a QToolButton.
    QLabel* label(const char* name) { return m_form->findChild<QLabel*>(name); }
    QPushButton* button(const char* name) { return m_form->findChild<QPushButton*>(name); }
    // Takes a position from 0, while the object names count from 1: box(0) is MlSkinCheckBox1, the
    // box of displayed letter A.
    QCheckBox* box(int i) { return m_form->findChild<QCheckBox*>(QStringLiteral("MlSkinCheckBox%1").arg(i + 1)); }
    /// The displayed position (0..3) whose option text is `text`, or -1.
    int positionOf(const QString& text);
    QString ticked();
    // The tests rely on index 0 being the home page and index 1 the practice page.
    int page() { return m_form->findChild<QStackedWidget*>("MlSkinPageControl1")->currentIndex(); }
    practice::PracticePage* practicePage() { return m_form->practicePage(); }
    // Gives a reference into the form's own page, so it shows the current state at each call and
    // must not be kept after m_form is reset.
    const practice::PracticeSession& session() { return m_form->practicePage()->session(); }

    // The form is built on *m_dm and the data module on the folder, so the three are declared in
    // the order they depend on each other. Members are destroyed in reverse, which keeps that
    // order right even without cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<store::DataModule> m_dm;
    std::unique_ptr<Tfrmprxmain> m_form;
    // Milliseconds as the program sees them. As an unsigned 32-bit value it wraps to 0 after
    // 4294967295, just like a real tick counter.
    quint32 m_now = 0;
};

// The order matters: the folder and the tick source are in place before anything that may ask for
// them, and the folder has its contents before the data module opens on it. The form is left to
// the tests, since they need different settings.
void TestPrxdPractice::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    platform::setProgramFolderForTesting(m_dir->path());
    // The lambda reads m_now at each call, so a test moves the program's clock simply by adding to
    // the member.
    platform::setTickSourceForTesting([this] { return m_now; });
    // Only 7296 ms are left before the wrap at 4294967296, so a test that adds 61500 crosses it
    // and one that adds 1000 does not.
    m_now = 4294960000u;  // near the wrap of the tick counter
    fixture::makeProgramFolder(m_dir->path());
    QDir(m_dir->path()).mkdir("wav");
    writeWav(m_dir->filePath("wav/ok.wav"));
    writeWav(m_dir->filePath("wav/error.wav"));
    m_dm = std::make_unique<store::DataModule>(m_dir->path());
    auto& db = m_dm->db();
    store::Catalogue(db).create(kBank);
    // Stores one question whose texts carry its ID: the tests find stem 题目1, analysis 分析1 and
    // options such as B1 for ID 1. That is how a shown text can be traced back to its question and
    // column.
    auto add = [&](int id, const char* type, const char* answer, const char* chapter = "默认") {
        fixture::addQuestion(
            db, kBank,
            fixture::numbered(id, QString::fromUtf8(type), QString::fromUtf8(answer), QString::fromUtf8(chapter)));
    };
    // IDs 1 to 5 cover the cases the tests pick out by range: single choice, multiple choice with
    // its answer out of order, true/false, an answer in lower case, and a type that is none of the
    // known words. IDs run without gaps, so in this bank position and ID are the same number.
    add(1, "单选题", "B");
    add(2, "多选题", "CA", "第一章");
    add(3, "判断题", "B");
    add(4, "单选题", "ab", "第一章");
    add(5, "问答题", "D");
    // Odd IDs 7, 9 and 11 go to 第一章 and even ones 6, 8, 10 and 12 to 默认. With the five above, 第一章
    // has 2, 4, 7, 9, 11 and 默认 has the other seven.
    for (int id = 6; id <= 12; ++id) add(id, "单选题", "C", id % 2 ? "第一章" : "默认");
}

void TestPrxdPractice::cleanup() {
    // The form goes first because it was given the data module, and the data module before the
    // folder it works in; QTemporaryDir deletes the folder when it is destroyed.
    m_form.reset();
    m_dm.reset();
    m_dir.reset();
    // The installed lambda holds this test object's pointer, so it is taken out again rather than
    // left behind.
    platform::setTickSourceForTesting({});
    platform::setProgramFolderForTesting(QString());
}

// Writes the settings before constructing the form and closes the file, so that the text is on
// disk when the form looks for it. The chapter is fixed at 第一章; mode, count and range come from
// the caller as they are, which lets tests pass bad values such as "abc". The caller must keep the
// result in m_form, because label(), button() and box() search there.
std::unique_ptr<Tfrmprxmain> TestPrxdPractice::makeForm(int mode, const QString& count, const QString& range) {
    QFile ini(m_dir->filePath("config.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QStringLiteral("[practice]\norder=%1\nnum=%2\nChapter=第一章\nassign=%3\n")
                      .arg(mode)
                      .arg(count, range)
                      .toUtf8());
    ini.close();
    auto form = std::make_unique<Tfrmprxmain>(*m_dm, kBank, QStringLiteral("张三"));
    form->show();
    return form;
}

// Compares the whole text of MlSkinLabel14 to 17, the four option labels in display order. A
// result of 1 for "B1" means that column B is shown second and belongs to box(1). Callers that
// pass the result to box() count on the text being shown, as -1 names no box.
int TestPrxdPractice::positionOf(const QString& text) {
    for (int i = 0; i < 4; ++i)
        if (label(qPrintable(QStringLiteral("MlSkinLabel%1").arg(14 + i)))->text() == text) return i;
    return -1;
}

// Collects the letters by position, not in the order of the clicks: boxes 3 and 1 ticked in that
// order give "AC".
QString TestPrxdPractice::ticked() {
    QString letters;
    for (int i = 0; i < 4; ++i)
        if (box(i)->isChecked()) letters += QChar('A' + i);
    return letters;
}

// Follows one practice from start to summary with a right answer, a corrected wrong answer and a
// last question, so the tallies, sounds, marks and buttons are checked as they change from
// question to question.
void TestPrxdPractice::threeQuestionPractice() {
    m_form = makeForm(1, "3");
    platform::DialogScript script;
    int pageAtSummary = -1;
    // Notes which page is showing at the moment a message appears. Looking afterwards would be too
    // late, since the form has gone home by then.
    script.onMessage = [&](const platform::DialogScript::Message&) { pageAtSummary = page(); };

    button("mlskncbtn2")->click();
    QCOMPARE(page(), 1);
    QVERIFY(practicePage()->practiceTimer()->isActive());
    QCOMPARE(m_form->n(), 3);
    QCOMPARE(session().picked(), (QStringList{"1", "2", "3"}));
    QCOMPARE(label("MlSkinLabel13")->text(), QStringLiteral("1"));
    QCOMPARE(label("MlSkinLabel18")->text(), QStringLiteral("当前练习题量: 1 / 3"));
    QCOMPARE(label("MlSkinLabel2")->text(), QStringLiteral("(单选题)"));
    QCOMPARE(m_form->findChild<QPlainTextEdit*>("MlSkinMemo3")->toPlainText(), QStringLiteral("题目1"));
    QCOMPARE(m_form->findChild<QPlainTextEdit*>("MlSkinMemo2")->toPlainText(), QStringLiteral("分析1"));
    QVERIFY(!button("MlSkinButton2")->isEnabled());

    // The clock: 61.5 s after the start, through the wrap of the tick counter.
    m_now += 61500;
    // Calls the timer's handler directly, so the test need not wait for a real timeout. The 61.5 s
    // are cut to whole seconds, not rounded, hence 00:01:01.
    practicePage()->tmr1Timer();
    QCOMPARE(label("MlSkinLabel19")->text(), QStringLiteral("00:01:01"));

    // Question 1, right: tick the box showing column B.
    const int b = positionOf(QStringLiteral("B1"));
    QVERIFY(b >= 0);
    // The session keeps the answer as a displayed letter: if B1 is shown third, the stored answer
    // B becomes "C".
    QCOMPARE(session().stdans(), QString(QChar('A' + b)));
    box(b)->click();
    button("MlSkinButton4")->click();
    QVERIFY(label("MlSkinImageButton2")->isVisible());
    QVERIFY(!label("MlSkinImageButton3")->isVisible());
    QCOMPARE(platform::lastSoundForTesting(), m_dir->filePath("wav/ok.wav"));
    QVERIFY(button("MlSkinButton2")->isEnabled());
    button("MlSkinButton2")->click();

    // Question 2, multiple choice CA: wrong first, then right; counted once, wrong.
    QCOMPARE(label("MlSkinLabel18")->text(), QStringLiteral("当前练习题量: 2 / 3"));
    QCOMPARE(label("MlSkinLabel2")->text(), QStringLiteral("(多选题)"));
    QVERIFY(!label("MlSkinImageButton2")->isVisible());
    QVERIFY(!button("MlSkinButton2")->isEnabled());
    // Confirming with no box ticked counts as a wrong answer. It also leaves the question open, so
    // the boxes can still be ticked and confirmed again below.
    button("MlSkinButton4")->click();
    QVERIFY(label("MlSkinImageButton3")->isVisible());
    QCOMPARE(platform::lastSoundForTesting(), m_dir->filePath("wav/error.wav"));
    box(positionOf(QStringLiteral("C2")))->click();
    box(positionOf(QStringLiteral("A2")))->click();
    QCOMPARE(ticked().size(), 2);
    button("MlSkinButton4")->click();
    QVERIFY(label("MlSkinImageButton2")->isVisible());
    QVERIFY(!label("MlSkinImageButton3")->isVisible());
    QCOMPARE(platform::lastSoundForTesting(), m_dir->filePath("wav/ok.wav"));
    // The 1 right is question 1. The second, correct confirmation of question 2 changes the mark
    // and the sound but neither tally, because the first judgement is the one that counts.
    QCOMPARE(session().rightnum(), 1);
    QCOMPARE(session().wrongnum(), 1);
    button("MlSkinButton2")->click();

    // Question 3, the last one: the summary and the home page.
    QVERIFY(script.messages.isEmpty());
    box(positionOf(QStringLiteral("B3")))->click();
    // On the last question a confirmation is enough to finish: the summary comes up without a
    // click on MlSkinButton2.
    button("MlSkinButton4")->click();
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.lastText(), QStringLiteral("练习完成!\r\n共 3 题,答对 2 道题,答错 1 道题.\r\n请继续努力!加油!"));
    QCOMPARE(script.messages.last().icon, platform::Icon::Success);
    // The summary is shown while the practice page is still up, and the change to the home page
    // follows once it is closed.
    QCOMPARE(pageAtSummary, 1);
    QCOMPARE(page(), 0);
    QVERIFY(!practicePage()->practiceTimer()->isActive());
    QCOMPARE(label("MlSkinLabel19")->text(), QStringLiteral("00:01:01"));  // keeps its last text
}

// n is the number of questions to be asked and picked the list they come from, and the two can
// differ: with a chapter or a range, picked keeps all matching IDs while n is held down by the
// count.
void TestPrxdPractice::modesThroughTheForm_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("picked");  // empty: a random draw of n
    QTest::addColumn<QString>("rangeAfter");
    // A count of 30 is cut to the 12 questions in the bank instead of being refused.
    QTest::newRow("in order, capped") << 1 << "30"
                                      << "" << 12
                                      << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}
                                      << "";
    QTest::newRow("random") << 2 << "5"
                            << "" << 5 << QStringList() << "";
    // Five questions belong to the chapter but only three are asked, so picked has five entries
    // and n is 3.
    QTest::newRow("chapter 第一章, count 3") << 3 << "3"
                                             << "" << 3 << QStringList{"2", "4", "7", "9", "11"} << "";
    // The blanks and the tab around the range are dropped, and the trimmed text is what the edit
    // field shows afterwards. The range holds 7 - 3 + 1 = 5 questions, which caps the count of 30.
    QTest::newRow("range with blanks") << 4 << "30"
                                       << "  3-7 \t" << 5 << QStringList{"3", "4", "5", "6", "7"} << "3-7";
    // Here the count is the smaller limit: ten questions in the range, five asked.
    QTest::newRow("range 1-10, count 5") << 4 << "5"
                                         << "1-10" << 5
                                         << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"} << "1-10";
}

void TestPrxdPractice::modesThroughTheForm() {
    QFETCH(int, mode);
    QFETCH(QString, count);
    QFETCH(QString, range);
    QFETCH(int, n);
    QFETCH(QStringList, picked);
    QFETCH(QString, rangeAfter);
    m_form = makeForm(mode, count, range);
    platform::DialogScript script;
    button("mlskncbtn2")->click();
    QVERIFY2(script.messages.isEmpty(), qPrintable(script.lastText()));
    QCOMPARE(page(), 1);
    QCOMPARE(m_form->n(), n);
    QCOMPARE(session().cur(), 0);
    if (picked.isEmpty()) {
        // The IDs of a random draw can't be foreseen, so only their number and their presence
        // among the IDs known to the login are checked.
        QCOMPARE(session().picked().size(), n);
        for (const QString& id : session().picked()) QVERIFY(m_form->login().ids().contains(id));
    } else {
        QCOMPARE(session().picked(), picked);
    }
    QCOMPARE(label("MlSkinLabel18")->text(), QStringLiteral("当前练习题量: 1 / %1").arg(n));
    // The range field matters in mode 4 only; the rows for other modes leave rangeAfter empty.
    if (mode == 4) QCOMPARE(m_form->findChild<QLineEdit*>("MlSkinEdit1")->text(), rangeAfter);
}

void TestPrxdPractice::refusalsGoHome_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("message");
    // The bank has 12 questions, so the upper end is out of reach while the lower end is fine.
    QTest::newRow("range above the bank") << 4 << "30"
                                          << "1-200"
                                          << "题库没有这么多题目,请重新设置!";
    // Cut to its first four characters this would read "1-10", a range that fits the bank. The
    // refusal shows that the number is read to its end.
    QTest::newRow("range 1-1000 read whole") << 4 << "30"
                                             << "1-1000"
                                             << "题库没有这么多题目,请重新设置!";
    QTest::newRow("range lower 0") << 4 << "30"
                                   << "0-5"
                                   << "指定练习的起始题号不能小于1,请重新设置!";
    // Both ends lie within the 12 questions, so their order alone is the reason for the refusal.
    QTest::newRow("range reversed") << 4 << "30"
                                    << "7-3"
                                    << "指定练习的起始题号大于结束题号,请重新设置!";
    QTest::newRow("count 0") << 1 << "0"
                             << ""
                             << "每次练习题目数应为大于0的整数,请重新设置!";
    // Text that is no number gets the same message as a count of 0.
    QTest::newRow("count no number") << 2 << "abc"
                                     << ""
                                     << "每次练习题目数应为大于0的整数,请重新设置!";
    QTest::newRow("no mode") << 7 << "30"
                             << ""
                             << "请先在设置页选择一种练习模式!";
}

// A refusal must leave nothing half started: one message, the home page, a stopped clock, no
// picked questions and an empty stem field.
void TestPrxdPractice::refusalsGoHome() {
    QFETCH(int, mode);
    QFETCH(QString, count);
    QFETCH(QString, range);
    QFETCH(QString, message);
    m_form = makeForm(mode, count, range);
    platform::DialogScript script;
    button("mlskncbtn2")->click();
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.lastText(), message);
    QCOMPARE(page(), 0);
    QVERIFY(!practicePage()->practiceTimer()->isActive());
    QVERIFY(session().picked().isEmpty());
    QVERIFY(m_form->findChild<QPlainTextEdit*>("MlSkinMemo3")->toPlainText().isEmpty());
}

void TestPrxdPractice::chapterFromSettingsFile() {
    m_form = makeForm(3, "30");
    platform::DialogScript script;
    // Overwrites the 第一章 that makeForm() put in the settings file, so the practice is seen to
    // follow the combo box as it stands at the click.
    m_form->findChild<QComboBox*>("MlSkinComboBox1")->setEditText(QStringLiteral("无此章"));
    button("mlskncbtn2")->click();
    QCOMPARE(script.lastText(), QStringLiteral("所选章节没有题目,请重新设置!"));
    QCOMPARE(page(), 0);

    // The settings page puts 默认 in the combo box: the default chapter's questions.
    button("mlskncbtn5")->click();
    button("mlskncbtn2")->click();
    // These are the seven questions outside 第一章; the count of 30 is cut to them.
    QCOMPARE(session().picked(), (QStringList{"1", "3", "5", "6", "8", "10", "12"}));
    QCOMPARE(m_form->n(), 7);
}

// A range such as "3-3" picks exactly one question of the bank from init() and with it the type
// under test. The clicks name displayed positions, so the drawn option order has no influence on
// the result.
void TestPrxdPractice::answerBoxRules_data() {
    QTest::addColumn<QString>("range");   // the question, by position
    QTest::addColumn<QString>("clicks");  // boxes clicked in order
    QTest::addColumn<QString>("ticked");
    QTest::newRow("single: B after A") << "1-1"
                                       << "AB"
                                       << "B";
    // A second click on the same box clears it. Exclusive boxes therefore differ from radio
    // buttons, where one would stay chosen.
    QTest::newRow("single: untick leaves none") << "1-1"
                                                << "BB"
                                                << "";
    QTest::newRow("multiple: independent") << "2-2"
                                           << "ACD"
                                           << "ACD";
    QTest::newRow("true/false: exclusive") << "3-3"
                                           << "AB"
                                           << "B";
    QTest::newRow("other type: independent") << "5-5"
                                             << "BD"
                                             << "BD";
}

void TestPrxdPractice::answerBoxRules() {
    QFETCH(QString, range);
    QFETCH(QString, clicks);
    QFETCH(QString, ticked);
    m_form = makeForm(4, "30", range);
    button("mlskncbtn2")->click();
    // Turns the letters A to D into the positions 0 to 3 that box() takes.
    for (QChar c : clicks) box(c.unicode() - 'A')->click();
    // The fetched column named ticked hides the member function, so the call needs this->.
    QCOMPARE(this->ticked(), ticked);
}

// Starting the practice again draws a new option order each time, so many rounds of one question
// show both orders and let the answer letter be checked against each.
void TestPrxdPractice::trueFalseShowsTwoOptions() {
    m_form = makeForm(4, "30", "3-3");
    QSet<QString> firsts;
    for (int round = 0; round < 40; ++round) {
        button("mlskncbtn2")->click();
        QCOMPARE(label("MlSkinLabel2")->text(), QStringLiteral("(判断题)"));
        QVERIFY(box(0)->isVisible() && box(1)->isVisible());
        QVERIFY(!box(2)->isVisible() && !box(3)->isVisible());
        // The two unused option labels are checked for empty text, their boxes for being hidden.
        QVERIFY(label("MlSkinLabel16")->text().isEmpty() && label("MlSkinLabel17")->text().isEmpty());
        const QString first = label("MlSkinLabel14")->text();
        firsts.insert(first);
        // 标准答案 B: the standard answer follows column B to its displayed letter.
        QCOMPARE(session().stdans(), first == QStringLiteral("B3") ? QStringLiteral("A") : QStringLiteral("B"));
    }
    // If both orders are equally likely, the chance that 40 rounds show just one of them is 1 in
    // 2^39, so the check does not fail by bad luck.
    QCOMPARE(firsts.size(), 2);  // both orders appear
    // Goes on to a single-choice question in the same form, since boxes hidden for true/false have
    // to come back.
    m_form->findChild<QLineEdit*>("MlSkinEdit1")->setText(QStringLiteral("1-1"));
    button("mlskncbtn2")->click();
    QVERIFY(box(2)->isVisible() && box(3)->isVisible());
}

void TestPrxdPractice::lowerCaseAnswerNeedsNoTick() {
    m_form = makeForm(4, "30", "4-4");
    platform::DialogScript script;
    button("mlskncbtn2")->click();
    // The stored answer is "ab", and lower-case letters match no column, so the displayed answer
    // is empty. Confirming with no tick then equals it and is counted as right.
    QCOMPARE(session().stdans(), QString());
    button("MlSkinButton4")->click();
    QVERIFY(!label("MlSkinImageButton2")->isHidden());  // on the practice page, now left for home
    QCOMPARE(session().rightnum(), 1);
    QCOMPARE(script.lastText(), QStringLiteral("练习完成!\r\n共 1 题,答对 1 道题,答错 0 道题.\r\n请继续努力!加油!"));
}

void TestPrxdPractice::newPracticeStartsWithNextDisabled() {
    // With two questions, confirming the first does not end the practice, so MlSkinButton2 is
    // enabled when the restart comes.
    m_form = makeForm(1, "2");
    platform::DialogScript script;
    button("mlskncbtn2")->click();
    button("MlSkinButton4")->click();
    QVERIFY(button("MlSkinButton2")->isEnabled());
    button("mlskncbtn2")->click();  // a new practice while "下一题" was enabled
    QVERIFY(!button("MlSkinButton2")->isEnabled());
    // The unticked confirmation had counted one wrong answer, which the new practice must clear.
    QCOMPARE(session().rightnum() + session().wrongnum(), 0);
    QCOMPARE(label("MlSkinLabel13")->text(), QStringLiteral("1"));
}

void TestPrxdPractice::analysisAddsFiveSeconds() {
    m_form = makeForm(1, "3");
    button("mlskncbtn2")->click();
    auto* panel = m_form->findChild<QWidget*>("MlSkinPanel2");
    QVERIFY(!panel->isVisible());
    button("MlSkinButton3")->click();
    // The second click charges its five seconds too, although the panel is already open: 2 x 5 s
    // plus the 1 s added to the clock below gives 00:00:11.
    button("MlSkinButton3")->click();
    QVERIFY(panel->isVisible());
    m_now += 1000;
    practicePage()->tmr1Timer();
    QCOMPARE(label("MlSkinLabel19")->text(), QStringLiteral("00:00:11"));
    // The panel stays open for the next question, with its analysis.
    button("MlSkinButton4")->click();
    button("MlSkinButton2")->click();
    QVERIFY(panel->isVisible());
    QCOMPARE(m_form->findChild<QPlainTextEdit*>("MlSkinMemo2")->toPlainText(), QStringLiteral("分析2"));
    m_form->findChild<QToolButton*>("MlSkinImageButton1")->click();
    QVERIFY(!panel->isVisible());
}

// A fresh practice is started in each pass, since the clock must be running for its stop to mean
// anything. The button's name is the failure text, so a failing pass can be told from the others.
void TestPrxdPractice::leavingThePageStopsTheClock() {
    m_form = makeForm(1, "3");
    for (const char* other : {"mlskncbtn1", "mlskncbtn4", "mlskncbtn5", "mlskncbtn6"}) {
        button("mlskncbtn2")->click();
        QVERIFY(practicePage()->practiceTimer()->isActive());
        button(other)->click();
        QVERIFY2(!practicePage()->practiceTimer()->isActive(), other);
    }
}

// The keys go to the memo, a check box and a button in turn, because they have to work wherever
// the focus is. Letters and digits name displayed positions, so the test holds for any option
// order and doesn't care whether the answers are right.
void TestPrxdPractice::keyboardAnswering() {
    m_form = makeForm(1, "2");
    platform::DialogScript script;
    button("mlskncbtn2")->click();
    QWidget* memo = m_form->findChild<QPlainTextEdit*>("MlSkinMemo3");
    QTest::keyClick(memo, Qt::Key_A);
    QCOMPARE(ticked(), QStringLiteral("A"));
    QTest::keyClick(memo, Qt::Key_3);  // single choice: C replaces A
    QCOMPARE(ticked(), QStringLiteral("C"));
    QTest::keyClick(memo, Qt::Key_N);  // not confirmed yet: nothing
    QCOMPARE(label("MlSkinLabel13")->text(), QStringLiteral("1"));
    QTest::keyClick(box(0), Qt::Key_Return);
    QVERIFY(button("MlSkinButton2")->isEnabled());
    // The right arrow goes to the next question once the current one is confirmed, even with the
    // focus on a button that could use arrow keys itself.
    QTest::keyClick(button("MlSkinButton4"), Qt::Key_Right);
    QCOMPARE(label("MlSkinLabel13")->text(), QStringLiteral("2"));
    QTest::keyClick(memo, Qt::Key_B);
    QTest::keyClick(memo, Qt::Key_D);  // multiple choice: both stay
    QCOMPARE(ticked(), QStringLiteral("BD"));
    QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(script.messages.size(), 1);  // the summary
    QCOMPARE(page(), 0);
}

void TestPrxdPractice::missingPictureIsReported() {
    store::Question q = m_dm->bank(kBank).read(QStringLiteral("1")).value();
    q.picture = QStringLiteral("八年级 '科学'\\1.jpg");
    // Changes the stored question before the form is created, so the practice meets the picture
    // path from the start.
    m_dm->bank(kBank).save(q, store::SaveKind::Existing);
    m_form = makeForm(1, "2");
    platform::DialogScript script;
    button("mlskncbtn2")->click();
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.lastText(), QStringLiteral("打开图片八年级 '科学'\\1.jpg错误,请检查文件是否存在!"));
    QCOMPARE(script.messages.last().icon, platform::Icon::Success);
    QVERIFY(label("img2")->pixmap().isNull());
    // The failed picture does not stop the question: its stem is shown all the same.
    QCOMPARE(m_form->findChild<QPlainTextEdit*>("MlSkinMemo3")->toPlainText(), QStringLiteral("题目1"));
    // An empty picture shows nothing and says nothing.
    button("MlSkinButton4")->click();
    button("MlSkinButton2")->click();
    QCOMPARE(script.messages.size(), 1);
}

void TestPrxdPractice::missingSoundIsSilent() {
    QFile::remove(m_dir->filePath("wav/error.wav"));
    m_form = makeForm(1, "2");
    button("mlskncbtn2")->click();
    // Plays the sound that exists first, which gives the recorder a known value. The missing file
    // and the flag 0 must then leave that value as it is.
    practicePage()->play_ok(1);
    QCOMPARE(platform::lastSoundForTesting(), m_dir->filePath("wav/ok.wav"));
    practicePage()->play_err(1);
    QCOMPARE(platform::lastSoundForTesting(), m_dir->filePath("wav/ok.wav"));  // nothing played
    practicePage()->play_ok(0);                                                // any other flag only stops
    QCOMPARE(platform::lastSoundForTesting(), m_dir->filePath("wav/ok.wav"));
}

// A question whose every field is far longer than a page can show (a
// workbook or another tool can store that): each page lays out only what
// fits, keeps the whole text reachable and judges by the whole data.
void TestPrxdPractice::longFieldsShowWhatFits_data() {
    QTest::addColumn<bool>("testPage");
    QTest::newRow("practice page") << false;
    QTest::newRow("test page") << true;
}

void TestPrxdPractice::longFieldsShowWhatFits() {
    QFETCH(bool, testPage);
    QString line;  // one paragraph without a capital letter in it
    while (line.size() < 200000) line += QStringLiteral("力与运动的关系,");
    const QString analysis = line + QStringLiteral("\n第二段");
    // Each option begins with a character of its own, so a label can be matched to its column even
    // after the text is cut.
    const QStringList options = {QStringLiteral("甲") + line, QStringLiteral("乙") + line, QStringLiteral("丙") + line,
                                 QStringLiteral("丁") + line};
    store::Question q;
    q.id = QStringLiteral("20");
    q.stem = line;
    // The long tail has no capital letters, so C stays the only letter that names a column.
    q.answer = QStringLiteral("C") + line;  // the answer is column C
    for (int i = 0; i < 4; ++i) q.options[size_t(i)] = options[i];
    q.chapter = QStringLiteral("默认");
    q.type = QStringLiteral("单选题") + line;  // no type of the three: independent boxes
    q.analysis = analysis;
    q.picture = line;  // a picture path no file can have
    fixture::addQuestion(m_dm->db(), kBank, q);

    // ID 20 is the 13th question: a range practice of it, or a test of all 13.
    QFile ini(m_dir->filePath("config.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // One file serves both rows. The exam draws 13 of 13 questions, so ID 20 is sure to be in the
    // test, though not at a known number. makeForm() isn't used because it would overwrite these
    // settings with its own.
    ini.write("[practice]\norder=4\nnum=1\nassign=13-13\n[exam]\ntime=45\nnum=13\n");
    ini.close();
    m_form = std::make_unique<Tfrmprxmain>(*m_dm, kBank, QStringLiteral("张三"));
    m_form->show();
    platform::DialogScript script;
    // Starts with the names of the practice page; the branch for the test page replaces the widget
    // to search in and the three sets of names, so the checks below are shared.
    QWidget* page = m_form.get();
    QStringList labels{"MlSkinLabel14", "MlSkinLabel15", "MlSkinLabel16", "MlSkinLabel17"};
    QStringList memos{"MlSkinMemo3", "MlSkinMemo2"};
    QString typeLabel = QStringLiteral("MlSkinLabel2");
    if (testPage) {
        button("mlskncbtn3")->click();
        page = m_form->testPage();
        QVERIFY(m_form->testPage()->running());
        // The draw may put the question first, and its picture message with it.
        script.messages.clear();
        const practice::MockTest& test = m_form->testPage()->test();
        int number = 1;
        while (number <= test.n() && test.id(number) != QStringLiteral("20")) ++number;
        QVERIFY(number <= test.n());
        // Opens the question by its number in the test, which shows its picture message once more.
        // With the list just cleared, both rows arrive at exactly one message.
        m_form->testPage()->AdvStringGrid1ClickCell(number, 0);
        labels = QStringList{"MlSkinLabel22", "MlSkinLabel21", "MlSkinLabel20", "MlSkinLabel3"};
        memos = QStringList{"MlSkinMemo4"};
        typeLabel = QStringLiteral("MlSkinLabel26");
    } else {
        button("mlskncbtn2")->click();
        QCOMPARE(session().currentId(), QStringLiteral("20"));
    }

    // The options: cut within a label's size, the start shown, the rest in the tooltip.
    int columnC = -1;
    for (int i = 0; i < 4; ++i) {
        const QLabel* option = page->findChild<QLabel*>(labels[i]);
        const QString shown = option->text();
        QVERIFY2(shown.size() <= platform::kLabelChars && shown.endsWith(QChar(0x2026)), qPrintable(labels[i]));
        // The label without its closing ellipsis must be the beginning of a stored option. No
        // match gives 4, the end of the list, which the next check catches.
        const qsizetype column = std::find_if(options.begin(), options.end(),
                                              [&](const QString& o) { return o.startsWith(shown.chopped(1)); }) -
                                 options.begin();
        QVERIFY(column < 4);
        if (column == 2) columnC = i;
        QVERIFY(!option->toolTip().isEmpty());
        QVERIFY(option->toolTip().size() <= platform::kTipChars + 100);
    }
    QVERIFY(columnC >= 0);
    // The 2 extra characters leave room for the brackets around the type, as in "(单选题)".
    QVERIFY(page->findChild<QLabel*>(typeLabel)->text().size() <= platform::kTypeChars + 2);
    // The memos hold every character, in paragraphs a memo lays out at once.
    for (const QString& name : memos) {
        // QTextBlock::length() counts the paragraph's separator as well, hence the 1 added to the
        // limit.
        const auto* memo = page->findChild<QPlainTextEdit*>(name);
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= platform::kMemoParagraphChars + 1);
        // The memo breaks long paragraphs with line breaks of its own. Both copies lose theirs
        // before the comparison, so only the characters and their order count.
        QString whole = memo->toPlainText();
        QString stored = name == QLatin1String("MlSkinMemo2") ? analysis : line;
        QCOMPARE(whole.remove(QLatin1Char('\n')), stored.remove(QLatin1Char('\n')));
    }
    // The picture's message names the path only as far as a box can show it.
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(script.lastText().startsWith(QStringLiteral("打开图片力与运动")));
    QVERIFY(script.lastText().size() < 400);

    // Judged by the whole data: the box showing column C is right.
    const QString stdans = testPage ? m_form->testPage()->test().stdans() : session().stdans();
    // The box where option 丙 was found must be the answer, although the label shows only a part of
    // it.
    QCOMPARE(stdans, QString(QChar(u'A' + columnC)));
    // The answer boxes: MlSkinCheckBox1-4 on the practice page, 5-8 on the test page.
    page->findChild<QCheckBox*>(QStringLiteral("MlSkinCheckBox%1").arg((testPage ? 5 : 1) + columnC))->click();
    if (testPage) {
        page->findChild<QPushButton*>("MlSkinButton6")->click();
        QVERIFY(m_form->testPage()->test().records().last().right);
    } else {
        button("MlSkinButton4")->click();
        QCOMPARE(session().rightnum(), 1);
    }
}

void TestPrxdPractice::fillInPractice() {
    // In the answer, | separates the blanks and / the accepted answers for one blank: the first
    // takes H2O or 水, the second only 氧气. The stem marks its blanks in two ways, with underscores
    // and with empty brackets.
    store::Question water = fixture::numbered(13, QStringLiteral("填空题"), QStringLiteral("H2O/水|氧气"));
    water.stem = QStringLiteral("水是____,助燃的是（ ）。");
    water.options = {};
    fixture::addQuestion(m_dm->db(), kBank, water);
    // A choice, then the fill-in question.
    m_form = makeForm(4, "30", "12-13");
    platform::DialogScript script;
    button("mlskncbtn2")->click();
    auto* blanks = m_form->findChild<QWidget*>("pnlBlanks");
    // isHidden() asks for the widget's own state. isVisible() would also be false when the page
    // around it isn't showing, as after the summary.
    QVERIFY(blanks->isHidden());
    QVERIFY(!box(0)->isHidden());
    button("MlSkinButton4")->click();
    button("MlSkinButton2")->click();

    QCOMPARE(label("MlSkinLabel2")->text(), QStringLiteral("(填空题)"));
    QVERIFY(!blanks->isHidden());
    for (int i = 0; i < 4; ++i) QVERIFY(box(i)->isHidden());
    QCOMPARE(m_form->findChild<QPlainTextEdit*>("MlSkinMemo3")->toPlainText(),
             QStringLiteral("水是(1)______,助燃的是(2)______。"));
    auto* first = m_form->findChild<QLineEdit*>("edtBlank1");
    auto* second = m_form->findChild<QLineEdit*>("edtBlank2");
    QVERIFY(first && second);
    QVERIFY(!m_form->findChild<QLineEdit*>("edtBlank3"));
    // Letters typed into a field are the field's: no box, no star, no next question.
    QTest::keyClicks(first, QStringLiteral("h2oFN"));
    QCOMPARE(first->text(), QStringLiteral("h2oFN"));
    QVERIFY(!button("btnFavourite")->isChecked());
    // Full-width letters and a trailing blank must still count as H2O; the hidden lblBlankAnswer1
    // below shows that they do.
    first->setText(QStringLiteral("Ｈ２Ｏ "));
    // Enter in the first field goes on to the second; nothing is judged yet.
    QTest::keyClick(first, Qt::Key_Return);
    QVERIFY(label("MlSkinImageButton2")->isHidden() && label("MlSkinImageButton3")->isHidden());
    QCOMPARE(script.messages.size(), 0);
    second->setText(QStringLiteral("氢气"));
    QTest::keyClick(second, Qt::Key_Return);
    // Judged wrong: the wrong blank shows what it accepts, the right one nothing.
    QVERIFY(!label("MlSkinImageButton3")->isHidden());
    QVERIFY(label("lblBlankAnswer1")->isHidden());
    QVERIFY(!label("lblBlankAnswer2")->isHidden());
    QCOMPARE(label("lblBlankAnswer2")->text(), QStringLiteral("正确答案:氧气"));
    QCOMPARE(session().wrongnum(), 2);    // the choice left unticked, and this one
    QCOMPARE(script.messages.size(), 1);  // the summary of the last question
    QCOMPARE(script.lastText(), QStringLiteral("练习完成!\r\n共 2 题,答对 0 道题,答错 2 道题.\r\n请继续努力!加油!"));

    // The next practice of a choice shows the boxes and no fields.
    m_form->findChild<QLineEdit*>("MlSkinEdit1")->setText(QStringLiteral("1-1"));
    // Back to a choice in the same form, to see that the change of widgets is undone.
    button("mlskncbtn2")->click();
    QVERIFY(blanks->isHidden());
    QVERIFY(!box(0)->isHidden() && !box(3)->isHidden());
}

// QTEST_MAIN sets up a QApplication, which the widgets need. The .moc include below is required
// because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestPrxdPractice)
#include "tst_prxdpractice.moc"
