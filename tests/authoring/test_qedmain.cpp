// The question editor of qed on real temporary banks, driven through its
// widgets offscreen.

#include "authoring/dm.h"
#include "authoring/qedmain.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "tests/common/testdb.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using platform::Answer;
using platform::DialogScript;
using State = Tfrmqedmain::EditState;

namespace {

// Exercises the question editor on temporary banks, from listing and numbering to saving,
// pictures, button states and closing. An Editor holds the program folder, the data module and the
// form: a test adds its questions, calls open(), drives the form through show() and press(), and
// compares the widgets with the rows read back from the table. The folder's database handle also
// lets a test delete rows or drop the table behind the form's back. Boxes are answered and
// recorded by a DialogScript, which has to exist before the step that raises one.
const QString kBank = QStringLiteral("八年级科学");

// A program folder, its data module and an editor opened on one bank.
struct Editor {
    // The program folder is a setting for the whole process, so it is made before the form exists.
    // While two Editors live, it points to the newer one; tests that create a second Editor
    // therefore stop using the first.
    explicit Editor(const QString& name = kBank) : bank(name) {
        platform::setProgramFolderForTesting(folder.path());
        // The condition 1=0 matches no row, so the new table gets the columns of base and none of
        // its contents. The name is quoted because a test may choose one with blanks or an
        // apostrophe.
        folder.db->exec(QStringLiteral("create table ") + store::quoted(name) +
                        QStringLiteral(" as select * from base where 1=0"));
    }
    // Takes the setting back, so that the next test does not inherit the folder of this one.
    ~Editor() { platform::setProgramFolderForTesting(QString()); }

    void add(const testdb::Question& q) { testdb::addQuestion(*folder.db, bank, q); }
    // Gives every question a stem made from its ID, such as 题目2 for 2. Later checks use it to tell
    // which row was shown or overwritten.
    void addIds(const QStringList& ids) {
        for (const QString& id : ids) {
            testdb::Question q;
            q.id = id;
            q.stem = QStringLiteral("题目") + id;
            add(q);
        }
    }
    // Builds the form on the rows present at this moment, so questions meant for the list are
    // added first. Call it before any helper that reaches a widget, and once per Editor: a second
    // call would destroy the old data module before the form built on it.
    Tfrmqedmain& open() {
        dataModule = std::make_unique<TDataModule12>(folder.path());
        form = std::make_unique<Tfrmqedmain>(*dataModule, bank);
        return *form;
    }

    // Finds a control by object name and type. A miss ends the whole test program through qFatal()
    // and names the control, so callers can use the result without checking for null.
    template <typename T>
    T* w(const char* name) const {
        T* widget = form->findChild<T*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QListView* list() const { return w<QListView>("MlSkinListBox1"); }
    // Reads the list through its model in display order, so comparing the result checks the
    // sorting and the absence of duplicates as well.
    QStringList ids() const {
        QStringList out;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            out << list()->model()->index(row, 0).data().toString();
        return out;
    }
    // Selects the question and then calls the click handler itself, because setting the current
    // index is not a mouse click. When the ID is not listed, QVERIFY2 records the failure but
    // returns from this helper alone, and the calling test runs on.
    void show(const QString& id) {
        const int row = ids().indexOf(id);
        QVERIFY2(row >= 0, qPrintable(id));
        list()->setCurrentIndex(list()->model()->index(row, 0));
        form->MlSkinListBox1ListBoxClick();
    }
    // Button 1 starts a new question, 2 modifies the shown one and 3 saves. click() does nothing
    // on a disabled button, so a press obeys the editing state just as a user's click does.
    void press(int button) { w<QPushButton>(qPrintable(QStringLiteral("mlskncbtn%1").arg(button)))->click(); }
    QString caption() const { return w<QLabel>("MlSkinLabel3")->text(); }

    // One stored column of the question `id`, read as text.
    QString stored(const QString& id, const QString& column) const {
        return folder.db
            ->query(QStringLiteral("select * from ") + store::quoted(bank) + QStringLiteral(" where 标识=") +
                    store::quoted(id))
            .text(column);
    }
    int rows() const {
        return int(folder.db->query(QStringLiteral("select count(*) from ") + store::quoted(bank)).firstInt());
    }

    // A picture file of `color` outside the program folder.
    QString picture(const QString& name, Qt::GlobalColor color) const {
        const QString path = elsewhere.filePath(name);
        QImage image(40, 26, QImage::Format_RGB32);
        image.fill(color);
        if (!image.save(path)) qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Builds the path on disk with forward slashes, whereas the path kept in the table and in
    // picpath joins bank and file with a backslash.
    QString pictureFile(const QString& name) const { return folder.path() + QLatin1Char('/') + bank + QLatin1Char('/') + name; }

    QString bank;
    testdb::ProgramFolder folder;
    QTemporaryDir elsewhere;
    // The order of these members matters: they are destroyed from the last to the first, so the
    // form goes before the data module and both go before the folders.
    std::unique_ptr<TDataModule12> dataModule;
    std::unique_ptr<Tfrmqedmain> form;
};

// An unreadable file gives an empty array, just like an empty one. Comparisons still mean
// something because picture() stops the program unless its file was written.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Every test creates its own Editor, so rows, picture files and form state never carry over from
// one to the next.
class TestQedmain : public QObject {
    Q_OBJECT

private slots:
    void emptyBankOpensEmpty() {
        Editor e;
        DialogScript script;
        Tfrmqedmain& form = e.open();
        QCOMPARE(form.windowTitle(), QStringLiteral("博闻题库--出题端 V2.0"));
        QCOMPARE(form.idstr, kBank);
        QVERIFY(e.ids().isEmpty());
        auto* chapters = e.w<QComboBox>("MlSkinComboBox1");
        // Without any stored question the chapter list still holds the default, so a first
        // question can be saved under a chapter.
        QCOMPARE(chapters->count(), 1);
        QCOMPARE(chapters->itemText(0), QStringLiteral("默认"));
        QCOMPARE(chapters->currentText(), QStringLiteral("默认"));
        QCOMPARE(e.w<QComboBox>("MlSkinComboBox2")->currentText(), QStringLiteral("单选题"));
        QVERIFY(e.caption().isEmpty());
        QVERIFY(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText().isEmpty());
        QVERIFY(e.w<QLineEdit>("MlSkinEdit5")->text().isEmpty());
        QVERIFY(e.w<QLabel>("img1")->pixmap().isNull());
        QVERIFY(!form.modifying);
        QVERIFY(form.picpath.isEmpty());
        QVERIFY(script.messages.isEmpty());
    }

    void listsInNumberOrderAndNumbersTheNext_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("next");
        QStringList twelve;
        // Stored from 12 down to 1, so neither the insertion order nor a text sort, which puts 10
        // before 2, gives the expected list.
        for (int i = 12; i >= 1; --i) twelve << QString::number(i);
        QTest::newRow("1 to 12") << twelve << QStringLiteral("13");
        // The next number follows the largest one and does not fill the gap: 1, 2 and 5 lead to 6,
        // not 3.
        QTest::newRow("gap") << QStringList{QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("2")}
                             << QStringLiteral("6");
        QTest::newRow("empty") << QStringList{} << QStringLiteral("1");
    }
    void listsInNumberOrderAndNumbersTheNext() {
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        Editor e;
        e.addIds(stored);
        e.open();
        QStringList expected = stored;
        // The IDs are texts, so the expected order has to compare their numeric values.
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QCOMPARE(e.ids(), expected);
        e.press(1);
        QCOMPARE(e.caption(), next);
    }

    void chaptersAreListedAfterTheDefault() {
        Editor e;
        testdb::Question q;
        q.id = QStringLiteral("1");
        e.add(q);  // chapter 默认
        q.id = QStringLiteral("2");
        q.chapter = QStringLiteral("第一章");
        e.add(q);
        // `q` still carries 第一章 from question 2, so that chapter occurs twice in the bank.
        q.id = QStringLiteral("3");
        e.add(q);
        e.open();
        auto* chapters = e.w<QComboBox>("MlSkinComboBox1");
        QStringList items;
        for (int i = 0; i < chapters->count(); ++i) items << chapters->itemText(i);
        // One fixed default entry comes first and the bank's distinct chapters follow: 1 + 2 = 3.
        // 第一章 appears once for its two questions, while 默认 appears twice, as the fixed entry and
        // as the chapter of question 1.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.first(), QStringLiteral("默认"));
        QCOMPARE(items.count(QStringLiteral("默认")), 2);
        QVERIFY(items.contains(QStringLiteral("第一章")));
    }

    void showsAQuestionAsStored() {
        Editor e;
        testdb::Question q;
        q.id = QStringLiteral("7");
        q.stem = QStringLiteral("第一行\n第二行");
        q.answer = QStringLiteral("ab");
        q.a = QStringLiteral("甲");
        q.b = QStringLiteral("乙");
        q.c = QStringLiteral("丙");
        q.d = QStringLiteral("丁");
        q.chapter = QStringLiteral("不在列表里的章");
        q.type = QStringLiteral("填空题");
        q.analysis = QStringLiteral("分析");
        e.add(q);
        DialogScript script;
        e.open();
        e.show(QStringLiteral("7"));
        QCOMPARE(e.caption(), QStringLiteral("7"));
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), q.stem);
        // A stored answer is shown unchanged, in small letters; the change to capitals applies to
        // typing, which is tested below.
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit5")->text(), QStringLiteral("ab"));
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit1")->text(), q.a);
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit2")->text(), q.b);
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit3")->text(), q.c);
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit4")->text(), q.d);
        QCOMPARE(e.w<QComboBox>("MlSkinComboBox1")->currentText(), q.chapter);
        QCOMPARE(e.w<QComboBox>("MlSkinComboBox2")->currentText(), q.type);
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo2")->toPlainText(), q.analysis);
        QVERIFY(script.messages.isEmpty());

        // Typed letters of the standard answer become capitals.
        auto* answer = e.w<QLineEdit>("MlSkinEdit5");
        answer->clear();
        QTest::keyClicks(answer, QStringLiteral("bd"));
        QCOMPARE(answer->text(), QStringLiteral("BD"));
    }

    // A mouse click shows its question once; moving with the keyboard shows
    // the question reached.
    void listShowsWhatIsClickedOrReached() {
        Editor e;
        testdb::Question q;
        for (const char* id : {"1", "2", "3"}) {
            q.id = QString::fromLatin1(id);
            q.stem = QStringLiteral("题目") + q.id;
            // Only question 2 names a picture. Its file does not exist, so the number of error
            // boxes tells how often that question was shown.
            q.picture = q.id == QLatin1String("2") ? kBank + QStringLiteral("\\2.png") : QString();  // missing file
            e.add(q);
        }
        DialogScript script;
        Tfrmqedmain& form = e.open();
        form.show();
        // The list needs to be laid out on a visible window before visualRect() gives a usable
        // place to click.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QListView* list = e.list();
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(e.caption(), QStringLiteral("2"));
        QCOMPARE(script.messages.size(), 1);  // the missing picture, reported once

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(e.caption(), QStringLiteral("3"));
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), QStringLiteral("题目3"));
        // Down on the last row does not move the selection, so question 3 must stay on screen.
        QTest::keyClick(list, Qt::Key_Down);  // already at the end
        QCOMPARE(e.caption(), QStringLiteral("3"));
        QCOMPARE(script.messages.size(), 1);
    }

    void saveInsertsThenUpdates() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        Tfrmqedmain& form = e.open();
        // Question 1 exists, so the new one is numbered 2; the number is shown at once, but the
        // row is written by the save.
        e.press(1);
        QCOMPARE(e.caption(), QStringLiteral("2"));
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral("新题"));
        e.w<QLineEdit>("MlSkinEdit5")->setText(QStringLiteral("C"));
        e.w<QComboBox>("MlSkinComboBox2")->setCurrentText(QStringLiteral("多选题"));
        e.press(3);
        QCOMPARE(e.rows(), 2);
        QCOMPARE(e.stored("2", QStringLiteral("题目")), QStringLiteral("新题"));
        QCOMPARE(e.stored("2", QStringLiteral("标准答案")), QStringLiteral("C"));
        QCOMPARE(e.stored("2", QStringLiteral("题型")), QStringLiteral("多选题"));
        QCOMPARE(e.stored("2", QStringLiteral("章节")), QStringLiteral("默认"));
        QCOMPARE(e.ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // Modify works on the question just saved, without selecting it in the list again.
        e.press(2);
        QVERIFY(form.modifying);
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral("改过的题"));
        e.press(3);
        // Still two rows: this save found question 2 in the table and updated it instead of adding
        // another.
        QCOMPARE(e.rows(), 2);
        QCOMPARE(e.stored("2", QStringLiteral("题目")), QStringLiteral("改过的题"));
        QCOMPARE(e.ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // A question shown and saved from the opening state is updated, not
        // listed twice.
        Editor other;
        other.addIds({QStringLiteral("1")});
        other.open();
        other.show(QStringLiteral("1"));
        other.w<QLineEdit>("MlSkinEdit1")->setText(QStringLiteral("新的A"));
        // Saving is allowed here without pressing Modify, because a question shown from the
        // opening state can be edited directly.
        other.press(3);
        QCOMPARE(other.rows(), 1);
        QCOMPARE(other.stored("1", QStringLiteral("A")), QStringLiteral("新的A"));
        QCOMPARE(other.ids(), QStringList{QStringLiteral("1")});
    }

    void modifyingAVanishedQuestionInsertsItWithoutListingIt() {
        Editor e;
        e.addIds({QStringLiteral("1"), QStringLiteral("2")});
        e.open();
        e.show(QStringLiteral("2"));
        e.press(2);
        // Removes the row behind the form, which goes on holding question 2 in its fields and in
        // its list.
        e.folder.db->exec(QStringLiteral("delete from ") + store::quoted(kBank) + QStringLiteral(" where 标识=2"));
        e.press(3);
        // The save finds no row to update and inserts one: 1 left + 1 = 2. The list had kept its
        // entry for 2, so none may be appended.
        QCOMPARE(e.rows(), 2);
        QCOMPARE(e.stored("2", QStringLiteral("题目")), QStringLiteral("题目2"));
        QCOMPARE(e.ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // A vanished question shows empty fields and offers nothing to save.
        Editor fresh;
        fresh.addIds({QStringLiteral("1")});
        fresh.open();
        fresh.folder.db->exec(QStringLiteral("delete from ") + store::quoted(kBank));
        // The list was filled before the deletion and still offers ID 1, although its row is gone.
        fresh.show(QStringLiteral("1"));
        QVERIFY(fresh.caption().isEmpty());
        QVERIFY(fresh.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText().isEmpty());
        QCOMPARE(fresh.form->state(), State::Start);
    }

    void textualIdsDoNotRestartTheNumbering() {
        // An imported row without a number sorts above every number in max();
        // the next question must still follow the largest number.
        Editor e;
        // The last entry has no ID, which makes three rows whose largest number is 2.
        e.addIds({QStringLiteral("1"), QStringLiteral("2"), QString()});
        e.open();
        e.press(1);
        QCOMPARE(e.caption(), QStringLiteral("3"));
        e.press(3);
        // Had the numbering started over at 1, this save would have landed on question 1; its
        // untouched stem and the count of 3 + 1 = 4 rows show that it did not.
        QCOMPARE(e.stored("1", QStringLiteral("题目")), QStringLiteral("题目1"));
        QCOMPARE(e.rows(), 4);
    }

    void nothingShownIsNeverSaved() {
        Editor e;
        e.addIds({QStringLiteral("1"), QStringLiteral("2")});
        e.open();
        e.show(QStringLiteral("1"));
        e.press(2);
        e.press(3);
        // Modifying and saving first brings the form to Browse, so the vanished question is met in
        // a state other than the opening one.
        QCOMPARE(e.form->state(), State::Browse);
        e.folder.db->exec(QStringLiteral("delete from ") + store::quoted(kBank) + QStringLiteral(" where 标识=2"));
        e.show(QStringLiteral("2"));
        // With nothing on screen the form falls back to its opening state, where saving is
        // disabled.
        QCOMPARE(e.form->state(), State::Start);
        DialogScript script;
        // Calls the handler directly, since press(3) would be stopped by the disabled button. The
        // handler itself has to refuse: one message, and the table keeps its single row.
        e.form->mlskncbtn3Click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(e.rows(), 1);
        QCOMPARE(e.ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }

    void savesTrimmedQuotedTexts() {
        // The bank name itself needs quoting in every statement.
        Editor e(QStringLiteral("王's 物理 "));
        Tfrmqedmain& form = e.open();
        e.press(1);
        // Blanks, tabs and line breaks at both ends are dropped, while the break between the two
        // lines belongs to the text and stays.
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral(" \n  it's 第一行\n第二行 \t\n"));
        e.w<QLineEdit>("MlSkinEdit1")->setText(QStringLiteral("  'A'  "));
        // Two apostrophes must come back as two. Quoting that doubles them in the statement must
        // not change what is stored.
        e.w<QLineEdit>("MlSkinEdit2")->setText(QStringLiteral("\tB''"));
        e.w<QLineEdit>("MlSkinEdit3")->setText(QStringLiteral("   "));
        // Guards against a length limit on the way: 5000 characters are below QLineEdit's default
        // maximum, so they must arrive complete.
        e.w<QLineEdit>("MlSkinEdit4")->setText(QString(5000, QChar(u'长')));
        e.w<QLineEdit>("MlSkinEdit5")->setText(QStringLiteral(" AB "));
        // A question always gets a chapter: an empty one is replaced by 默认, both in the row and in
        // the box on screen.
        e.w<QComboBox>("MlSkinComboBox1")->setCurrentText(QString());
        e.w<QComboBox>("MlSkinComboBox2")->setCurrentText(QStringLiteral(" 判断题 "));
        e.w<QPlainTextEdit>("MlSkinMemo2")->setPlainText(QStringLiteral("\n分析: '引号'\n"));
        DialogScript script;
        e.press(3);
        QVERIFY2(script.messages.isEmpty(), qPrintable(script.lastText()));
        QCOMPARE(e.stored("1", QStringLiteral("题目")), QStringLiteral("it's 第一行\n第二行"));
        QCOMPARE(e.stored("1", QStringLiteral("A")), QStringLiteral("'A'"));
        QCOMPARE(e.stored("1", QStringLiteral("B")), QStringLiteral("B''"));
        QCOMPARE(e.stored("1", QStringLiteral("C")), QString());
        QCOMPARE(e.stored("1", QStringLiteral("D")), QString(5000, QChar(u'长')));
        QCOMPARE(e.stored("1", QStringLiteral("标准答案")), QStringLiteral("AB"));
        QCOMPARE(e.stored("1", QStringLiteral("章节")), QStringLiteral("默认"));
        QCOMPARE(e.w<QComboBox>("MlSkinComboBox1")->currentText(), QStringLiteral("默认"));
        QCOMPARE(e.stored("1", QStringLiteral("题型")), QStringLiteral("判断题"));
        QCOMPARE(e.stored("1", QStringLiteral("题目分析")), QStringLiteral("分析: '引号'"));
        QCOMPARE(e.stored("1", QStringLiteral("图片")), QString());
        QCOMPARE(form.state(), State::Browse);
        QCOMPARE(e.ids(), QStringList{QStringLiteral("1")});
    }

    // Which title-area buttons and whether the list can be used after each
    // road through the editing states.
    void stateTable_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("enabled");  // 出题 修改 保存 导入 导出 list, 1 = on
        QTest::addColumn<bool>("modifying");
        QTest::addColumn<int>("state");

        // Stores the state as an int, which is how stateTable fetches and compares it.
        const auto row = [](const char* name, QStringList steps, const char* enabled, bool modifying, State state) {
            QTest::newRow(name) << steps << QString::fromLatin1(enabled) << modifying << int(state);
        };
        // Read by the legend above, 100111 means that 修改 and 保存 are off while 出题, 导入, 导出 and the
        // list are on.
        row("opened", {}, "100111", false, State::Start);
        // Before the first save or new question, a shown question can be both modified and saved,
        // so everything is on.
        row("question shown", {"show"}, "111111", false, State::StartShown);
        row("new", {"new"}, "001000", false, State::New);
        row("new after showing", {"show", "new"}, "001000", false, State::New);
        row("modify", {"show", "modify"}, "001000", true, State::Modify);
        row("new saved", {"new", "save"}, "110111", false, State::Browse);
        // The modifying flag stays true after the save although the state is Browse again; it is
        // not a sign of open edits.
        row("modify saved", {"show", "modify", "save"}, "110111", true, State::Browse);
        // Once in Browse, showing a question does not enable saving, unlike the opening state;
        // Modify has to be pressed first.
        row("browse click", {"new", "save", "show"}, "110111", false, State::Browse);
        row("browse new", {"show", "modify", "save", "new"}, "001000", false, State::New);
        row("browse modify", {"new", "save", "modify"}, "001000", true, State::Modify);
        row("picture keeps state", {"show", "picture"}, "111111", false, State::StartShown);
        row("picture while new", {"new", "picture"}, "001000", false, State::New);
        // A failed save leaves the form in New with saving still enabled, so what was typed is not
        // lost and can be saved again.
        row("failed save", {"new", "break", "save"}, "001000", false, State::New);
        row("failed new", {"show", "break", "new"}, "111111", false, State::StartShown);
        // Nothing is on screen yet, so the button is off and the press must leave the form as it
        // was.
        row("disabled save does nothing", {"save"}, "100111", false, State::Start);
    }
    void stateTable() {
        QFETCH(QStringList, steps);
        QFETCH(QString, enabled);
        QFETCH(bool, modifying);
        QFETCH(int, state);

        Editor e;
        e.addIds({QStringLiteral("1"), QStringLiteral("2")});
        const QString file = e.picture(QStringLiteral("p.png"), Qt::red);
        DialogScript script;
        Tfrmqedmain& form = e.open();
        // The actions capture the locals of this run by reference and are used within it. The
        // names have to match the steps in the data table.
        const QMap<QString, std::function<void()>> actions{
            {QStringLiteral("show"), [&] { e.show(QStringLiteral("1")); }},
            {QStringLiteral("new"), [&] { e.press(1); }},
            {QStringLiteral("modify"), [&] { e.press(2); }},
            {QStringLiteral("save"), [&] { e.press(3); }},
            {QStringLiteral("picture"),
             [&] {
                 // One file is queued for each click, because the picture button opens the file
                 // dialog once.
                 script.files.push_back(file);
                 e.w<QPushButton>("btn1")->click();
             }},
            {QStringLiteral("break"),
             [&] { e.folder.db->exec(QStringLiteral("drop table ") + store::quoted(kBank)); }},
        };
        // For an unknown step, value() returns an empty function, and calling that throws; a
        // misspelt name therefore cannot pass unnoticed.
        for (const QString& step : steps) actions.value(step)();

        QString actual;
        // Builds the string in the order of the legend, with the five buttons first and the list
        // last, so it can be compared as a whole.
        for (int i = 1; i <= 5; ++i)
            actual += e.w<QPushButton>(qPrintable(QStringLiteral("mlskncbtn%1").arg(i)))->isEnabled() ? '1' : '0';
        actual += e.list()->isEnabled() ? '1' : '0';
        QCOMPARE(actual, enabled);
        QCOMPARE(form.modifying, modifying);
        QCOMPARE(int(form.state()), state);
        // The picture button is not part of the string because it stays on in every row of the
        // table.
        QVERIFY(e.w<QPushButton>("btn1")->isEnabled());
        if (steps.contains(QStringLiteral("break"))) {
            QCOMPARE(script.messages.size(), 1);  // the general error report
            QCOMPARE(script.messages.last().icon, platform::Icon::Error);
        }
    }

    void failedNewKeepsTheQuestionOnScreen() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        DialogScript script;
        e.open();
        e.show(QStringLiteral("1"));
        // Without its table the bank cannot supply the next number, so the new question fails
        // before it starts.
        e.folder.db->exec(QStringLiteral("drop table ") + store::quoted(kBank));
        e.press(1);
        QCOMPARE(script.messages.size(), 1);
        // The fields may be cleared only after the number was obtained; otherwise a failure would
        // wipe the question on screen.
        QCOMPARE(e.caption(), QStringLiteral("1"));
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), QStringLiteral("题目1"));
    }

    void pendingPictureIsStoredByTheNextSave() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        const QString red = e.picture(QStringLiteral("红.png"), Qt::red);
        const QString blue = e.picture(QStringLiteral("蓝.JPG"), Qt::blue);
        const QString green = e.picture(QStringLiteral("绿.png"), Qt::green);
        DialogScript script;
        Tfrmqedmain& form = e.open();
        auto* picture = e.w<QPushButton>("btn1");
        auto* img1 = e.w<QLabel>("img1");

        // Inserted while browsing: copied at once under the shown ID, pending.
        e.show(QStringLiteral("1"));
        script.files = {red};
        picture->click();
        QCOMPARE(script.fileRequests.size(), 1);
        // The copy is named after the shown ID plus the extension of the chosen file: 红.png
        // becomes 1.png in the bank's folder.
        QCOMPARE(contents(e.pictureFile("1.png")), contents(red));
        QCOMPARE(form.picpath, kBank + QStringLiteral("\\1.png"));
        QVERIFY(!img1->pixmap().isNull());
        // Copying the file does not touch the row; until a save, the new path is held in picpath
        // alone.
        QCOMPARE(e.stored("1", QStringLiteral("图片")), QString());

        // The next question's save stores the pending path.
        e.press(1);
        // A new question clears the picture on screen but keeps the pending path, which is why the
        // save below gives question 2 the file 1.png.
        QVERIFY(img1->pixmap().isNull());
        e.press(3);
        QCOMPARE(e.stored("2", QStringLiteral("图片")), kBank + QStringLiteral("\\1.png"));
        // The save uses the path up, so that later questions do not receive it too.
        QVERIFY(form.picpath.isEmpty());

        // A save without a new picture keeps the stored one.
        e.show(QStringLiteral("2"));
        QVERIFY(!img1->pixmap().isNull());
        e.press(2);
        e.w<QLineEdit>("MlSkinEdit1")->setText(QStringLiteral("改"));
        e.press(3);
        // An empty picpath means no new picture, not a removed one; an update must leave the
        // column alone then.
        QCOMPARE(e.stored("2", QStringLiteral("图片")), kBank + QStringLiteral("\\1.png"));
        QCOMPARE(e.stored("2", QStringLiteral("A")), QStringLiteral("改"));

        // Another extension: a new file, and the path follows it.
        e.show(QStringLiteral("1"));
        e.press(2);
        script.files = {blue};
        picture->click();
        // The extension keeps its capitals, so this is a second file beside 1.png.
        QCOMPARE(contents(e.pictureFile("1.JPG")), contents(blue));
        e.press(3);
        QCOMPARE(e.stored("1", QStringLiteral("图片")), kBank + QStringLiteral("\\1.JPG"));

        // The same name again: the older file is replaced.
        script.files = {green};
        picture->click();
        QCOMPARE(contents(e.pictureFile("1.png")), contents(green));

        // Cancelling the dialog changes nothing.
        script.files = {QString()};
        picture->click();
        // This is still the path from inserting the green picture, since no save has followed.
        QCOMPARE(form.picpath, kBank + QStringLiteral("\\1.png"));
        QVERIFY(script.messages.isEmpty());

        // Inserting the bank's own file under its own name keeps it.
        script.files = {e.pictureFile("1.png")};
        picture->click();
        QCOMPARE(contents(e.pictureFile("1.png")), contents(green));
        QVERIFY(script.messages.isEmpty());
    }

    void missingPictureKeepsThePreviousOne() {
        Editor e;
        testdb::Question q;
        q.id = QStringLiteral("1");
        q.picture = kBank + QStringLiteral("\\9.png");  // no such file
        e.add(q);
        q.id = QStringLiteral("2");
        q.picture = kBank + QStringLiteral("\\2.png");
        e.add(q);
        q.id = QStringLiteral("3");
        q.stem = QStringLiteral("没有图片");
        q.picture = QString();
        e.add(q);
        // No picture was inserted through the form in this test, so the bank's folder has to be
        // made by hand.
        QDir(e.folder.path()).mkdir(kBank);
        QImage image(40, 26, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QVERIFY(image.save(e.pictureFile("2.png")));

        DialogScript script;
        e.open();
        auto* img1 = e.w<QLabel>("img1");
        // A question with a good picture comes first, so that there is a previous one to keep when
        // the next file is missing.
        e.show(QStringLiteral("2"));
        QVERIFY(!img1->pixmap().isNull());
        // The cache key changes when a pixmap gets new contents, so an equal key later proves that
        // the label was left alone.
        const qint64 shown = img1->pixmap().cacheKey();

        e.show(QStringLiteral("1"));
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.lastText(), QStringLiteral("打开图片") + kBank + QStringLiteral("\\9.png错误,请检查文件是否存在!"));
        QCOMPARE(script.messages.last().icon, platform::Icon::Success);
        QCOMPARE(img1->pixmap().cacheKey(), shown);
        QCOMPARE(e.caption(), QStringLiteral("1"));

        e.show(QStringLiteral("3"));
        QCOMPARE(script.messages.size(), 1);
        // A question without any picture clears the label silently, unlike one whose file is
        // missing.
        QVERIFY(img1->pixmap().isNull());
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), QStringLiteral("没有图片"));
    }

    void pictureFolderThatCannotBeMadeCopiesNothing() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        const QString file = e.picture(QStringLiteral("p.png"), Qt::red);
        // A plain file occupies the very path the folder needs, so creating the folder fails.
        QFile blocker(e.folder.path() + QLatin1Char('/') + kBank);  // a file where the folder belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DialogScript script;
        script.files = {file};
        Tfrmqedmain& form = e.open();
        e.show(QStringLiteral("1"));
        e.w<QPushButton>("btn1")->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
        QVERIFY(script.lastText().contains(kBank));
        // No path may be left pending after a failed copy, or the next save would store one that
        // leads to no picture.
        QVERIFY(form.picpath.isEmpty());
        // The obstacle must survive as well: the form may not delete a file to make room for its
        // folder.
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }

    void closingAsksOnlyForUnsavedEdits_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::newRow("opened") << QStringList{} << false << Answer::No << false << true;
        QTest::newRow("browsing") << QStringList{"new", "save"} << false << Answer::No << false << true;
        // Starting a new question is not an edit in itself, so closing asks nothing until a field
        // changes.
        QTest::newRow("new untouched") << QStringList{"new"} << false << Answer::No << false << true;
        QTest::newRow("new edited, stay") << QStringList{"new"} << true << Answer::No << true << false;
        QTest::newRow("new edited, drop") << QStringList{"new"} << true << Answer::Yes << true << true;
        QTest::newRow("modify edited, stay") << QStringList{"modify"} << true << Answer::No << true << false;
    }
    void closingAsksOnlyForUnsavedEdits() {
        QFETCH(QStringList, steps);
        QFETCH(bool, edit);
        QFETCH(Answer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        Editor e;
        e.addIds({QStringLiteral("1")});
        e.open();
        e.show(QStringLiteral("1"));
        // Translates the step names into button numbers: new is 1, modify is 2, and any other name
        // presses 3, the save.
        for (const QString& step : steps) e.press(step == QLatin1String("new") ? 1 : step == QLatin1String("modify") ? 2 : 3);
        // Text set by the program counts as an edit too, although QLineEdit sends textEdited for
        // typing alone.
        if (edit) e.w<QLineEdit>("MlSkinEdit2")->setText(QStringLiteral("未保存"));
        // Created after the steps, so the count below covers just the box raised by closing.
        DialogScript script;
        script.answers = {answer};
        e.form->show();
        // close() returns false when the window refuses, which is expected after No; Yes drops the
        // edits and lets it go.
        QCOMPARE(e.form->close(), closed);
        QCOMPARE(script.messages.size(), asked ? 1 : 0);
        if (asked) QCOMPARE(script.messages.last().buttons, platform::Buttons::YesNo);
    }

    void stemMenuUsesTheClipboard() {
        Editor e;
        e.open();
        auto* stem = e.w<QPlainTextEdit>("MlSkinMemo1");
        stem->setPlainText(QStringLiteral("剪下这里"));
        QTextCursor cursor = stem->textCursor();
        // Positions 2 to 4 select 这里, the last two of the four characters.
        cursor.setPosition(2);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        stem->setTextCursor(cursor);
        e.form->N2Click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("这里"));
        e.form->N1Click();
        QCOMPARE(stem->toPlainText(), QStringLiteral("剪下"));
        cursor = stem->textCursor();
        // With the cursor at the start, the text from the clipboard must land in front of what is
        // left: 这里 followed by 剪下.
        cursor.setPosition(0);
        stem->setTextCursor(cursor);
        e.form->N3Click();
        QCOMPARE(stem->toPlainText(), QStringLiteral("这里剪下"));
    }
};

// Provides main() with a QApplication, which has to exist before the widgets and the clipboard
// used above.
QTEST_MAIN(TestQedmain)
#include "test_qedmain.moc"
