// The question editor of qed on real temporary banks, driven through its
// widgets offscreen.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "authoring/checkdb.h"
#include "authoring/datamodule.h"
#include "authoring/duplicates.h"
#include "authoring/qedmain.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/programfolder.h"
#include "store/backup.h"
#include "store/questiontype.h"
#include "tests/common/fixture.h"

using platform::Answer;
using platform::DialogScript;
using State = Tfrmqedmain::EditState;

namespace {

// The name does several jobs at once: it is the bank's table name in the database, the name of its
// picture folder inside the program folder, and the prefix of stored picture paths such as
// "八年级科学\1.png". The tests on a bank deleted elsewhere and on a restored bank also spell it out
// inside expected messages, so a change here has to be made there too.
const QString kBank = QStringLiteral("八年级科学");

// A program folder, its data module and an editor opened on one bank.
struct Editor {
    // The program folder is redirected before a data module or form exists, so that open() finds
    // the temporary folder in place. The override is not tied to one Editor: constructing a second
    // one in the same test points it at the second folder, and the first should not be driven any
    // further after that.
    explicit Editor(const QString& name = kBank) : bank(name) {
        platform::setProgramFolderForTesting(folder.path());
        // Under exactly this name: some tests take names the programs refuse.
        fixture::addForeignBank(*folder.db, name);
    }
    // The body runs before the members are destroyed, so the override is already gone when the
    // form and the data module are torn down. The empty path withdraws it, which keeps one test's
    // temporary folder from leaking into the next.
    ~Editor() { platform::setProgramFolderForTesting(QString()); }

    // Writes straight to the database without telling the form. The tests therefore fill the bank
    // before open(), which is when the list is read.
    void add(const store::Question& q) { fixture::addQuestion(*folder.db, bank, q); }
    // Gives each question a stem derived from its ID, for example "题目2" for "2", so a test can
    // tell from the stem whether a row was overwritten. An empty ID is allowed and yields the bare
    // stem "题目".
    void addIds(const QStringList& ids) {
        for (const QString& id : ids) add(fixture::question(id, QStringLiteral("题目") + id));
    }
    // Meant to be called once per Editor. A second call would destroy the data module under the
    // form that was built on it, because the module is replaced first.
    Tfrmqedmain& open() {
        dataModule = std::make_unique<TDataModule12>(folder.path());
        form = std::make_unique<Tfrmqedmain>(*dataModule, bank);
        return *form;
    }

    // Finds a control by object name and type; a control of that name but of another class counts
    // as not found. It aborts the whole run through qFatal, since QVERIFY expands to a bare return
    // and cannot be used in a function that returns a value. Where the absence of a control is the
    // thing being tested, use findChild directly, as the fill-in test does. The form must be open.
    template <typename T>
    T* w(const char* name) const {
        T* widget = form->findChild<T*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QListView* list() const { return w<QListView>("MlSkinListBox1"); }
    // Reads the rows of the view's model, so the result is what the list offers at that moment: a
    // search or filter shortens it, and a question deleted behind the editor's back can still be
    // in it. Compare with rows(), which asks the database.
    QStringList ids() const {
        QStringList out;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            out << list()->model()->index(row, 0).data().toString();
        return out;
    }
    // Selects the row and then calls the click handler itself, so the window need not be visible.
    // Of two rows with the same ID it takes the first. A failed QVERIFY2 returns from this helper
    // and not from the test, which then runs on with the test already marked as failed. The
    // handler is called without platform::guarded, so a test that expects it to fail has to wrap
    // the call itself.
    void show(const QString& id) {
        const int row = ids().indexOf(id);
        QVERIFY2(row >= 0, qPrintable(id));
        list()->setCurrentIndex(list()->model()->index(row, 0));
        form->MlSkinListBox1ListBoxClick();
    }
    // The numbers used here are 1 for a new question, 2 for modifying and 3 for saving. It goes
    // through click(), which does nothing on a disabled button; some rows of the state table
    // depend on that. To get past a disabled button a test calls the form's handler directly.
    void press(int button) { w<QPushButton>(qPrintable(QStringLiteral("mlskncbtn%1").arg(button)))->click(); }
    // The text of a label, which is for display only. The number a question is saved under lives
    // in the form's editor().
    QString caption() const { return w<QLabel>("MlSkinLabel3")->text(); }

    // One stored column of the question `id`, read as text.
    QString stored(const QString& id, const QString& column) const {
        // Queries the database afresh on each call, through the fixture's own connection and not
        // through the form, so it shows what was really written. Both the bank name and the ID are
        // quoted because one test uses a bank name with an apostrophe. With two rows of one ID the
        // result is ambiguous, so the delete test calls it once just one of them is left.
        return folder.db
            ->query(QStringLiteral("select * from ") + store::quoted(bank) + QStringLiteral(" where 标识=") +
                    store::quoted(id))
            .text(column);
    }
    // Counts the stored rows in the database, whatever the list in the window shows.
    int rows() const { return folder.bank(bank).count(); }

    // A picture file of `color` outside the program folder, in the format
    // its name's extension gives, PNG for an extension of no picture format.
    QString picture(const QString& name, Qt::GlobalColor color) const {
        // The file goes to a second temporary folder, so creating it never shows up in a snapshot
        // of the program folder and a test can compare before and after.
        const QString path = elsewhere.filePath(name);
        QImage image(40, 26, QImage::Format_RGB32);
        image.fill(color);
        const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
        // A null format lets QImage choose by extension, which works for "红.png" or "蓝.JPG" but
        // fails for "x.db" or "p.ini"; those get PNG data under their odd name. The suffix is
        // lowered first because the list of supported formats is in lower case.
        const char* format = QImageWriter::supportedImageFormats().contains(suffix) ? nullptr : "PNG";
        if (!image.save(path, format)) qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // The path on disk, with a slash. The path kept in the database and in picpath has a backslash
    // between bank and file name, so the two forms cannot be compared with each other.
    QString pictureFile(const QString& name) const {
        return folder.path() + QLatin1Char('/') + bank + QLatin1Char('/') + name;
    }

    QString bank;
    // The order of these members matters. They are destroyed from the last to the first: the form
    // goes before the data module it was built on, and both go before the temporary folder with
    // the database disappears.
    fixture::ProgramFolder folder;
    QTemporaryDir elsewhere;
    std::unique_ptr<TDataModule12> dataModule;
    std::unique_ptr<Tfrmqedmain> form;
};

// A file that cannot be opened gives an empty array, just like an empty file. When two results are
// compared, at least one side should be a file known to exist, or two absent files would count as
// equal.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. A short write is as fatal as a failed open, because a
// half-written fixture would make the later comparison meaningless. The data is on disk when the
// function returns, since the QFile closes as it goes out of scope.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Every entry below `folder` (hidden ones too) with its content, to show
// that nothing was written, replaced or left behind.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    // Links to folders are listed but not entered, as FollowSymlinks is not given; otherwise a
    // bank folder linked to "data" would have the contents of "data" listed twice.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The link test has to come first: QFileInfo looks through a link, so isDir() is true for
        // a link to a folder and the link would be recorded as a plain folder. Storing the target
        // also reveals a link that was replaced by one pointing elsewhere. Keys are relative
        // paths, which lets two snapshots be compared directly.
        entries.insert(QDir(folder).relativeFilePath(path), info.isSymLink()
                                                                ? "link " + QFile::encodeName(info.symLinkTarget())
                                                            : info.isDir() ? QByteArray("folder")
                                                                           : contents(path));
    }
    return entries;
}

// The hidden files a picture insert keeps aside or writes first.
QStringList hiddenFiles(const QString& folder) {
    // Names beginning with a dot count as hidden on Unix, hence both the pattern and the Hidden
    // flag. A folder that does not exist gives an empty list, so a test that relies on this also
    // checks the visible pictures.
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

// A long text of `n` characters on one line.
QString longText(qsizetype n, QChar c) {
    // The first and last characters are replaced by "<" and ">", so a loss at either end shows
    // even though the middle is uniform. The total length stays `n`, which must be at least 1; at
    // exactly 1 the ">" wins.
    QString text(n, c);
    text[0] = QLatin1Char('<');
    text[n - 1] = QLatin1Char('>');
    return text;
}

}  // namespace

// The slots share no state. Each builds its own Editor, with its own database and folders, and
// mostly a DialogScript that takes the place of the message boxes and file dialogs: the test fills
// in `answers` and `files` before the action and reads `messages` afterwards. A slot ending in
// _data supplies the rows for the slot of the same name. Because the program folder override is
// shared by the process, the tests have to run one after another.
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
        // Even a bank without questions offers one chapter, the default, so a new question can be
        // saved without typing one.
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
        // Stored from 12 down to 1, so neither the order of insertion nor a comparison as text
        // gives the right list: as text, "10" sorts before "2" and the largest is "9", which would
        // make the next number 10 instead of 13.
        for (int i = 12; i >= 1; --i) twelve << QString::number(i);
        QTest::newRow("1 to 12") << twelve << QStringLiteral("13");
        // The next number follows the largest one, 5, and gives 6; the free numbers 3 and 4 are
        // not filled.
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
        // The expected order is worked out here from the numeric value of the IDs, which holds as
        // long as the rows of this table contain nothing but numbers.
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QCOMPARE(e.ids(), expected);
        e.press(1);
        QCOMPARE(e.caption(), next);
    }

    void chaptersAreListedAfterTheDefault() {
        Editor e;
        store::Question q = fixture::question(QString());
        // One question object is reused and changed between calls; what is not set again carries
        // over, so question 3 shares the chapter "第一章" with question 2.
        q.id = QStringLiteral("1");
        e.add(q);  // chapter 默认
        q.id = QStringLiteral("2");
        q.chapter = QStringLiteral("第一章");
        e.add(q);
        q.id = QStringLiteral("3");
        e.add(q);
        e.open();
        auto* chapters = e.w<QComboBox>("MlSkinComboBox1");
        QStringList items;
        for (int i = 0; i < chapters->count(); ++i) items << chapters->itemText(i);
        // Three items from three questions: the fixed default at the top, then one item per
        // distinct stored chapter. "第一章" is listed once although two questions use it, while "默认"
        // comes twice, once as the fixed entry and once because question 1 has it stored.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.first(), QStringLiteral("默认"));
        QCOMPARE(items.count(QStringLiteral("默认")), 2);
        QVERIFY(items.contains(QStringLiteral("第一章")));
    }

    void showsAQuestionAsStored() {
        Editor e;
        store::Question q = fixture::question(QString());
        q.id = QStringLiteral("7");
        q.stem = QStringLiteral("第一行\n第二行");
        // In lower case on purpose. The check further down expects "ab" on screen unchanged, so
        // merely looking at a question does not alter its answer.
        q.answer = QStringLiteral("ab");
        q.options[0] = QStringLiteral("甲");
        q.options[1] = QStringLiteral("乙");
        q.options[2] = QStringLiteral("丙");
        q.options[3] = QStringLiteral("丁");
        q.chapter = QStringLiteral("不在列表里的章");
        q.type = QStringLiteral("填空题");
        q.analysis = QStringLiteral("分析");
        e.add(q);
        DialogScript script;
        e.open();
        e.show(QStringLiteral("7"));
        QCOMPARE(e.caption(), QStringLiteral("7"));
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), q.stem);
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit5")->text(), QStringLiteral("ab"));
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit1")->text(), q.options[0]);
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit2")->text(), q.options[1]);
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit3")->text(), q.options[2]);
        QCOMPARE(e.w<QLineEdit>("MlSkinEdit4")->text(), q.options[3]);
        QCOMPARE(e.w<QComboBox>("MlSkinComboBox1")->currentText(), q.chapter);
        QCOMPARE(e.w<QComboBox>("MlSkinComboBox2")->currentText(), q.type);
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo2")->toPlainText(), q.analysis);
        QVERIFY(script.messages.isEmpty());

        // Typed letters of the standard answer become capitals.
        auto* answer = e.w<QLineEdit>("MlSkinEdit5");
        // The field is emptied first, so what follows is the typed text alone. Real key events are
        // used because the capitals belong to typing; the loaded "ab" above was left as it was.
        answer->clear();
        QTest::keyClicks(answer, QStringLiteral("bd"));
        QCOMPARE(answer->text(), QStringLiteral("BD"));
    }

    // A mouse click shows its question once; moving with the keyboard shows
    // the question reached.
    void listShowsWhatIsClickedOrReached() {
        Editor e;
        store::Question q = fixture::question(QString());
        for (const char* id : {"1", "2", "3"}) {
            q.id = QString::fromLatin1(id);
            q.stem = QStringLiteral("题目") + q.id;
            // The absent picture file serves as a counter: showing question 2 reports it with one
            // message, so a click that loaded the question twice would leave two messages.
            q.picture = q.id == QLatin1String("2") ? kBank + QStringLiteral("\\2.png") : QString();  // missing file
            e.add(q);
        }
        DialogScript script;
        Tfrmqedmain& form = e.open();
        // Unlike most tests this one needs a window on screen, since the click is aimed at the
        // rectangle the list has laid out for the row and the arrow keys go through the view
        // itself.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QListView* list = e.list();
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(e.caption(), QStringLiteral("2"));
        QCOMPARE(script.messages.size(), 1);  // the missing picture, reported once

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(e.caption(), QStringLiteral("3"));
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), QStringLiteral("题目3"));
        // At the last row Down has nowhere to go. The caption stays at 3, and the message count
        // below confirms that question 2 was not loaded again on the way.
        QTest::keyClick(list, Qt::Key_Down);  // already at the end
        QCOMPARE(e.caption(), QStringLiteral("3"));
        QCOMPARE(script.messages.size(), 1);
    }

    void saveInsertsThenUpdates() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        Tfrmqedmain& form = e.open();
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
        // The chapter was never touched, so the default that was preselected for the new question
        // is what gets stored.
        QCOMPARE(e.stored("2", QStringLiteral("章节")), QStringLiteral("默认"));
        QCOMPARE(e.ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // Modifying works straight after a save, without choosing the row again: the saved
        // question stays in the editor and the second save updates row 2 in place, which is why
        // the row count does not move.
        e.press(2);
        QVERIFY(form.modifying);
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral("改过的题"));
        e.press(3);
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
        other.press(3);
        QCOMPARE(other.rows(), 1);
        QCOMPARE(other.stored("1", QStringLiteral("A")), QStringLiteral("新的A"));
        QCOMPARE(other.ids(), QStringList{QStringLiteral("1")});
    }

    void saveTakesTheIdFromTheEditorNotFromTheCaption() {
        // The caption only shows the ID: whatever it is made to show, the
        // question is stored under the number "出 题" gave it.
        Editor e;
        e.addIds({QStringLiteral("1")});
        Tfrmqedmain& form = e.open();
        e.press(1);
        // "1" is the number of an existing question, so a save that read the label would overwrite
        // "题目1". Both rows are checked afterwards, the untouched one as well as the new one.
        e.w<QLabel>("MlSkinLabel3")->setText(QStringLiteral("1"));
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral("新题"));
        e.press(3);
        QCOMPARE(e.rows(), 2);
        QCOMPARE(e.stored("1", QStringLiteral("题目")), QStringLiteral("题目1"));
        QCOMPARE(e.stored("2", QStringLiteral("题目")), QStringLiteral("新题"));
        QCOMPARE(form.editor().question().id, QStringLiteral("2"));
        QCOMPARE(e.caption(), QStringLiteral("2"));
    }

    void fillInQuestionIsAnsweredBlankByBlank() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        e.open();
        DialogScript script;
        // Returns null when there is no such field, in place of the abort of w(), because the test
        // has to assert that field n + 1 does not exist.
        const auto blank = [&e](int n) { return e.form->findChild<QLineEdit*>(QStringLiteral("edtBlank%1").arg(n)); };
        const auto typeText = [](QWidget* w, const QString& text) {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        };
        e.press(1);
        QVERIFY(e.w<QWidget>("pnlBlanks")->isHidden());
        e.w<QComboBox>("MlSkinComboBox2")->setCurrentText(QStringLiteral("填空题"));
        // The options and the standard answer give way to one field per blank.
        for (const char* name : {"MlSkinEdit1", "MlSkinEdit2", "MlSkinEdit3", "MlSkinEdit4", "MlSkinEdit5"})
            QVERIFY2(e.w<QWidget>(name)->isHidden(), name);
        QVERIFY(!e.w<QWidget>("pnlBlanks")->isHidden());
        // Without a blank in the stem there is still one answer field, so the panel is never empty
        // for this type at the start.
        QVERIFY(blank(1) && !blank(2));

        // The blanks are counted as the stem is typed.
        auto* stem = e.w<QPlainTextEdit>("MlSkinMemo1");
        stem->setFocus();
        // One run of underscores is one blank, not four, so the number of fields stays at one.
        typeText(stem, QStringLiteral("____和"));
        QVERIFY(blank(1) && !blank(2));
        // Typing goes on in the same stem, which now reads "____和（ ）反应生成____". That makes three
        // blanks: a run of underscores, a pair of full-width brackets with a space, and another
        // run.
        typeText(stem, QStringLiteral("（ ）反应生成____"));
        QVERIFY(blank(3) && !blank(4));
        // The second field is left empty on purpose. The save is then refused with a message
        // naming that blank, no row is written, and the editor stays in the New state so that the
        // answers already typed are not lost.
        typeText(blank(1), QStringLiteral("氢气"));
        typeText(blank(3), QStringLiteral("水/H2O"));
        e.press(3);
        QCOMPARE(script.lastText(), QStringLiteral("不能保存:第2个空没有答案。"));
        QCOMPARE(e.rows(), 1);
        QCOMPARE(e.form->state(), State::New);

        typeText(blank(2), QStringLiteral("氧气"));
        e.press(3);
        QCOMPARE(e.rows(), 2);
        // The answers are joined in the order of the blanks with "|" between them. The "/" inside
        // the third answer is part of its text and is stored as typed; when the question is shown
        // again, the stored text is split back into the same three fields.
        QCOMPARE(e.stored("2", QStringLiteral("标准答案")), QStringLiteral("氢气|氧气|水/H2O"));
        QCOMPARE(e.stored("2", QStringLiteral("题型")), QStringLiteral("填空题"));

        // A choice shows its options again; the fill-in its answers per blank.
        e.show(QStringLiteral("1"));
        QVERIFY(!e.w<QWidget>("MlSkinEdit1")->isHidden());
        QVERIFY(e.w<QWidget>("pnlBlanks")->isHidden());
        e.show(QStringLiteral("2"));
        QVERIFY(e.w<QWidget>("MlSkinEdit1")->isHidden());
        QCOMPARE(blank(2)->text(), QStringLiteral("氧气"));
        QCOMPARE(blank(3)->text(), QStringLiteral("水/H2O"));
    }

    void modifyingAVanishedQuestionInsertsItWithoutListingIt() {
        Editor e;
        e.addIds({QStringLiteral("1"), QStringLiteral("2")});
        e.open();
        e.show(QStringLiteral("2"));
        e.press(2);
        // The row disappears after modifying began, so there is nothing left to update. The save
        // must put the question back under its old number; the list still has its entry for 2 and
        // must not gain a second one.
        e.folder.db->exec(QStringLiteral("delete from ") + store::quoted(kBank) + QStringLiteral(" where 标识=2"));
        e.press(3);
        QCOMPARE(e.rows(), 2);
        QCOMPARE(e.stored("2", QStringLiteral("题目")), QStringLiteral("题目2"));
        QCOMPARE(e.ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // A vanished question shows empty fields and offers nothing to save.
        Editor fresh;
        fresh.addIds({QStringLiteral("1")});
        fresh.open();
        // Here the row is gone before the question is chosen, unlike the first half, where it was
        // already loaded. Nothing can be shown, and the form falls back to the Start state, in
        // which saving is disabled.
        fresh.folder.db->exec(QStringLiteral("delete from ") + store::quoted(kBank));
        fresh.show(QStringLiteral("1"));
        QVERIFY(fresh.caption().isEmpty());
        QVERIFY(fresh.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText().isEmpty());
        QCOMPARE(fresh.form->state(), State::Start);
    }

    void textualIdsDoNotRestartTheNumbering() {
        // An imported row without a number sorts above every number in max();
        // the next question must still follow the largest number.
        Editor e;
        // Three rows, one of them with an empty ID. The new question becomes the fourth, numbered
        // 3; had the count begun again at 1, it would have met the existing question 1, whose stem
        // is therefore checked.
        e.addIds({QStringLiteral("1"), QStringLiteral("2"), QString()});
        e.open();
        e.press(1);
        QCOMPARE(e.caption(), QStringLiteral("3"));
        e.press(3);
        QCOMPARE(e.stored("1", QStringLiteral("题目")), QStringLiteral("题目1"));
        QCOMPARE(e.rows(), 4);
    }

    void nothingShownIsNeverSaved() {
        Editor e;
        e.addIds({QStringLiteral("1"), QStringLiteral("2")});
        e.open();
        // These steps bring the form into the Browse state, where the save button is enabled. Only
        // from there does choosing a vanished question prove that the state is taken back to Start
        // and not just left as it was at opening.
        e.show(QStringLiteral("1"));
        e.press(2);
        e.press(3);
        QCOMPARE(e.form->state(), State::Browse);
        e.folder.db->exec(QStringLiteral("delete from ") + store::quoted(kBank) + QStringLiteral(" where 标识=2"));
        e.show(QStringLiteral("2"));
        QCOMPARE(e.form->state(), State::Start);
        DialogScript script;
        // The handler is called directly because the button is disabled by now and click() would
        // do nothing. The form must also refuse by itself, with a message and without writing a
        // row.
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
        // White space and line breaks are stripped from both ends, while the line break between
        // the two lines stays. The apostrophe has to reach the database as a single one.
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral(" \n  it's 第一行\n第二行 \t\n"));
        e.w<QLineEdit>("MlSkinEdit1")->setText(QStringLiteral("  'A'  "));
        // The two quotes in a row must come back as two: text that already looks like an escaped
        // quote is not to be shortened on its way through SQL.
        e.w<QLineEdit>("MlSkinEdit2")->setText(QStringLiteral("\tB''"));
        e.w<QLineEdit>("MlSkinEdit3")->setText(QStringLiteral("   "));
        e.w<QLineEdit>("MlSkinEdit4")->setText(QString(5000, QChar(u'长')));
        e.w<QLineEdit>("MlSkinEdit5")->setText(QStringLiteral(" AB "));
        // An emptied chapter is not stored as empty but as "默认", and the box on screen is changed
        // to match what was stored.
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

        // The state is passed as an int so that the table column needs no registered type for the
        // enum. In the digits, "100111" means that modifying and saving are off, and "001000" that
        // only saving is possible while a question is being written; the list is then locked as
        // well.
        const auto row = [](const char* name, QStringList steps, const char* enabled, bool modifying, State state) {
            QTest::newRow(name) << steps << QString::fromLatin1(enabled) << modifying << int(state);
        };
        row("opened", {}, "100111", false, State::Start);
        row("question shown", {"show"}, "111111", false, State::StartShown);
        row("new", {"new"}, "001000", false, State::New);
        row("new after showing", {"show", "new"}, "001000", false, State::New);
        row("modify", {"show", "modify"}, "001000", true, State::Modify);
        row("new saved", {"new", "save"}, "110111", false, State::Browse);
        // Saving a modification leaves `modifying` true although the form is back in Browse. It is
        // cleared by showing a question or starting a new one, as the rows "browse click" and
        // "browse new" show.
        row("modify saved", {"show", "modify", "save"}, "110111", true, State::Browse);
        // Once something was saved, showing a question stays in Browse; StartShown is reached only
        // before the first save. The visible difference is the modify and new buttons staying on
        // together without the save button.
        row("browse click", {"new", "save", "show"}, "110111", false, State::Browse);
        row("browse new", {"show", "modify", "save", "new"}, "001000", false, State::New);
        row("browse modify", {"new", "save", "modify"}, "001000", true, State::Modify);
        row("picture keeps state", {"show", "picture"}, "111111", false, State::StartShown);
        row("picture while new", {"new", "picture"}, "001000", false, State::New);
        // "break" drops the bank's table, so the next step fails in the database. Both rows expect
        // the state and the buttons from before the failed step, not a half-finished change.
        row("failed save", {"new", "break", "save"}, "001000", false, State::New);
        row("failed new", {"show", "break", "new"}, "111111", false, State::StartShown);
        // The save button is off at the start, so the click has no effect and the row ends exactly
        // like "opened".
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
        const QMap<QString, std::function<void()>> actions{
            {QStringLiteral("show"), [&] { e.show(QStringLiteral("1")); }},
            {QStringLiteral("new"), [&] { e.press(1); }},
            {QStringLiteral("modify"), [&] { e.press(2); }},
            {QStringLiteral("save"), [&] { e.press(3); }},
            {QStringLiteral("picture"),
             [&] {
                 // The path is queued right before the click, so the file dialog opened by that
                 // click has an answer waiting.
                 script.files.push_back(file);
                 e.w<QPushButton>("btn1")->click();
             }},
            {QStringLiteral("break"), [&] { e.folder.db->exec(QStringLiteral("drop table ") + store::quoted(kBank)); }},
        };
        // A step name missing from the map yields an empty std::function, and calling that throws;
        // a typing error in the table therefore fails the row and is not skipped silently.
        for (const QString& step : steps) actions.value(step)();

        QString actual;
        // Builds the same six digits as the table: the five buttons in their numbered order and
        // then the list. One string comparison shows at a glance which control differs.
        for (int i = 1; i <= 5; ++i)
            actual += e.w<QPushButton>(qPrintable(QStringLiteral("mlskncbtn%1").arg(i)))->isEnabled() ? '1' : '0';
        actual += e.list()->isEnabled() ? '1' : '0';
        QCOMPARE(actual, enabled);
        // The text import goes with "导 入", the paper and the class's results with "导 出".
        QCOMPARE(e.w<QPushButton>("btnTextImport")->isEnabled(), e.w<QPushButton>("mlskncbtn4")->isEnabled());
        QCOMPARE(e.w<QPushButton>("btnPrintPaper")->isEnabled(), e.w<QPushButton>("mlskncbtn5")->isEnabled());
        QCOMPARE(e.w<QPushButton>("btnClassStats")->isEnabled(), e.w<QPushButton>("mlskncbtn5")->isEnabled());
        QCOMPARE(form.modifying, modifying);
        QCOMPARE(int(form.state()), state);
        QVERIFY(e.w<QPushButton>("btn1")->isEnabled());
        if (steps.contains(QStringLiteral("break"))) {
            // "break" itself reports nothing. The single message comes from the one step after it,
            // so a failure that was reported twice would show here.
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
        e.folder.db->exec(QStringLiteral("drop table ") + store::quoted(kBank));
        // Finding the next number needs the table, so this fails. The number has to be found
        // before the fields are cleared, or the question on screen would be gone although no new
        // one was begun.
        e.press(1);
        QCOMPARE(script.messages.size(), 1);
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
        QCOMPARE(contents(e.pictureFile("1.png")), contents(red));
        QCOMPARE(form.picpath, kBank + QStringLiteral("\\1.png"));
        QVERIFY(!img1->pixmap().isNull());
        QCOMPARE(e.stored("1", QStringLiteral("图片")), QString());

        // The next question's save stores the pending path.
        e.press(1);
        QVERIFY(img1->pixmap().isNull());
        e.press(3);
        QCOMPARE(e.stored("2", QStringLiteral("图片")), kBank + QStringLiteral("\\1.png"));
        QVERIFY(form.picpath.isEmpty());

        // A save without a new picture keeps the stored one.
        e.show(QStringLiteral("2"));
        QVERIFY(!img1->pixmap().isNull());
        e.press(2);
        e.w<QLineEdit>("MlSkinEdit1")->setText(QStringLiteral("改"));
        e.press(3);
        QCOMPARE(e.stored("2", QStringLiteral("图片")), kBank + QStringLiteral("\\1.png"));
        QCOMPARE(e.stored("2", QStringLiteral("A")), QStringLiteral("改"));

        // Another format: a new file named by it, and the path follows it.
        e.show(QStringLiteral("1"));
        e.press(2);
        script.files = {blue};
        picture->click();
        QCOMPARE(contents(e.pictureFile("1.jpg")), contents(blue));
        e.press(3);
        QCOMPARE(e.stored("1", QStringLiteral("图片")), kBank + QStringLiteral("\\1.jpg"));

        // The same name again: the older file is replaced.
        script.files = {green};
        picture->click();
        QCOMPARE(contents(e.pictureFile("1.png")), contents(green));

        // Cancelling the dialog changes nothing.
        script.files = {QString()};
        picture->click();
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
        store::Question q = fixture::question(QString());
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
        QDir(e.folder.path()).mkdir(kBank);
        QImage image(40, 26, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QVERIFY(image.save(e.pictureFile("2.png")));

        DialogScript script;
        e.open();
        auto* img1 = e.w<QLabel>("img1");
        // Question 2 is shown first so that there is a picture on screen which the next question,
        // whose file is absent, could leave standing.
        e.show(QStringLiteral("2"));
        QVERIFY(!img1->pixmap().isNull());
        // A QPixmap's cache key identifies its content, so an equal key later proves that the very
        // same pixmap is still displayed, without comparing pixels.
        const qint64 shown = img1->pixmap().cacheKey();

        e.show(QStringLiteral("1"));
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.lastText(),
                 QStringLiteral("打开图片") + kBank + QStringLiteral("\\9.png错误,请检查文件是否存在!"));
        QCOMPARE(script.messages.last().icon, platform::Icon::Success);
        QCOMPARE(img1->pixmap().cacheKey(), shown);
        QCOMPARE(e.caption(), QStringLiteral("1"));

        // A question without any picture path is not an error: the old picture is removed and no
        // message is added. That sets it apart from question 1, whose path leads to no file.
        e.show(QStringLiteral("3"));
        QCOMPARE(script.messages.size(), 1);
        QVERIFY(img1->pixmap().isNull());
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), QStringLiteral("没有图片"));
    }

    void pictureFolderThatCannotBeMadeCopiesNothing() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        const QString file = e.picture(QStringLiteral("p.png"), Qt::red);
        // An ordinary file occupies the name that the picture folder needs, so the folder cannot
        // be created on any platform and no access rights have to be changed. The last check makes
        // sure the file was not removed to make room.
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
        QVERIFY(form.picpath.isEmpty());
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }

    // A bank named like an entry of the program folder, or one that cannot
    // name a folder (made by another tool), gets no picture folder: with a
    // textual ID and a chosen file named like the entry inside it, the copy
    // would replace the program's own file.
    void picturesNeverReplaceTheProgramsFiles_data() {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("folderLink");  // the bank's folder is a link to this entry
        // The row shows how the names would combine: bank "data", ID "tk" and the extension of
        // "x.db" give data/tk.db, the database itself.
        QTest::newRow("data/tk.db") << "data"
                                    << "tk"
                                    << "x.db"
                                    << "";
        // Differs from the folder only in case. On a file system that ignores case it is the same
        // folder, so the name is refused there and elsewhere alike.
        QTest::newRow("DATA/tk.db") << "DATA"
                                    << "tk"
                                    << "x.db"
                                    << "";
        QTest::newRow("wav/ok.wav") << "wav"
                                    << "ok"
                                    << "y.wav"
                                    << "";
        QTest::newRow("config.ini") << "config.ini"
                                    << "1"
                                    << "p.png"
                                    << "";
        QTest::newRow("Config.INI") << "Config.INI"
                                    << "1"
                                    << "p.png"
                                    << "";
        QTest::newRow("executable qed") << "qed"
                                        << "1"
                                        << "p.png"
                                        << "";
        QTest::newRow("executable prxd") << "prxd"
                                         << "1"
                                         << "p.png"
                                         << "";
        // The bank name "." means the program folder itself; with ID "config" and the extension
        // ".ini" the copy would land on config.ini.
        QTest::newRow(".") << "."
                           << "config"
                           << "p.ini"
                           << "";
        // A folder above the program folder lies outside the snapshot, so for this row it is the
        // refusal message and the empty picpath that show nothing was copied.
        QTest::newRow("..") << ".."
                            << "1"
                            << "p.png"
                            << "";
        QTest::newRow("slash") << "wav/x"
                               << "1"
                               << "p.png"
                               << "";
        // The name is harmless here, but the folder behind it is a link to "data". A check of the
        // name alone would let it pass.
        QTest::newRow("folder linked to data") << "数学"
                                               << "tk"
                                               << "x.db"
                                               << "data";
    }
    void picturesNeverReplaceTheProgramsFiles() {
        QFETCH(QString, bank);
        QFETCH(QString, id);
        QFETCH(QString, chosen);
        QFETCH(QString, folderLink);
        Editor e(bank);
        e.addIds({id});
        const QString app = e.folder.path();
        QDir(app).mkpath(QStringLiteral("wav"));
        // The link is made after the Editor, because the program folder it lies in and points into
        // has to exist first.
        if (!folderLink.isEmpty())
            QVERIFY(QFile::link(app + QLatin1Char('/') + folderLink, app + QLatin1Char('/') + bank));
        // The length is given explicitly because the header contains zero bytes, at the first of
        // which a plain C string would end: 4 + 4 + 4 + 4 = 16 bytes.
        writeFile(app + QStringLiteral("/wav/ok.wav"), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
        // The literal is split because the "E" of "ELF" is also a hexadecimal digit and would
        // otherwise be read as part of the escape \x7f.
        writeFile(app + QStringLiteral("/qed"), QByteArray("\x7f"
                                                           "ELF qed"));
        writeFile(app + QStringLiteral("/prxd"), QByteArray("\x7f"
                                                            "ELF prxd"));
        const QString file = e.picture(chosen, Qt::red);  // a PNG, whatever its name
        // Taken after the preparations and before the editor opens. The comparison at the end
        // therefore also covers opening the bank and showing a question, neither of which may
        // write to the folder.
        const auto before = snapshot(app);
        DialogScript script;
        script.files = {file};
        Tfrmqedmain& form = e.open();
        e.show(id);
        e.w<QPushButton>("btn1")->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
        // For a refused name the message has the bank in quotation marks. The linked folder is
        // reported with different wording, so there only the name itself is looked for.
        QVERIFY2(script.lastText().contains(folderLink.isEmpty() ? QStringLiteral("“%1”").arg(bank) : bank),
                 qPrintable(script.lastText()));
        QVERIFY(script.lastText().contains(QStringLiteral("图片未插入")));
        QVERIFY(form.picpath.isEmpty());
        QCOMPARE(snapshot(app), before);
    }

    // The file name's extension comes from what the file is; formats other
    // than JPEG, PNG and BMP are stored as PNG, and a file that is no
    // picture is refused.
    void pictureIsNamedByItsFormat_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("storedFormat");
        // The columns are the name of the chosen file, the format its data really has, the name
        // expected in the bank's folder and the format expected inside it. An empty format stands
        // for a file that is no picture and an empty stored name for a refusal.
        QTest::newRow("png named .db") << "x.db" << QByteArray("png") << "1.png" << QByteArray("png");
        QTest::newRow("jpeg named .png") << "photo.png" << QByteArray("jpeg") << "1.jpg" << QByteArray("jpeg");
        QTest::newRow("bmp in capitals") << "scan.BMP" << QByteArray("bmp") << "1.bmp" << QByteArray("bmp");
        QTest::newRow("gif") << "anim.gif" << QByteArray("gif") << "1.png" << QByteArray("png");
        QTest::newRow("ppm") << "raw.ppm" << QByteArray("ppm") << "1.png" << QByteArray("png");
        QTest::newRow("text named .jpg") << "notes.jpg" << QByteArray() << QString() << QByteArray();
    }
    void pictureIsNamedByItsFormat() {
        QFETCH(QString, chosen);
        QFETCH(QByteArray, format);
        QFETCH(QString, stored);
        QFETCH(QByteArray, storedFormat);
        Editor e;
        e.addIds({QStringLiteral("1")});
        const QString file = e.elsewhere.filePath(chosen);
        if (format.isEmpty()) {
            writeFile(file, "not a picture at all\n");
        } else if (format == "gif") {
            // Qt reads GIF but cannot write it: one white pixel.
            writeFile(file, QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01"
                                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                       43));
        } else {
            QImage image(40, 26, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QImageWriter writer(file, format);
            // The writer gets the format explicitly, so the data can disagree with the extension
            // of the name, as with JPEG data in "photo.png".
            QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
        }
        DialogScript script;
        script.files = {file};
        Tfrmqedmain& form = e.open();
        e.show(QStringLiteral("1"));
        e.w<QPushButton>("btn1")->click();
        if (stored.isEmpty()) {
            QCOMPARE(script.messages.size(), 1);
            QVERIFY(script.lastText().contains(QStringLiteral("不是可以识别的图片")));
            QVERIFY(form.picpath.isEmpty());
            // The folder may or may not have been created before the refusal; both are accepted as
            // long as no file, not even a hidden one, is left in it.
            QVERIFY(!QFileInfo::exists(e.folder.path() + QLatin1Char('/') + kBank) ||
                    QDir(e.folder.path() + QLatin1Char('/') + kBank)
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
            return;
        }
        QVERIFY2(script.messages.isEmpty(), qPrintable(script.lastText()));
        QCOMPARE(form.picpath, kBank + QLatin1Char('\\') + stored);
        QImageReader reader(e.pictureFile(stored));
        // Without this the reader is guided by the file's extension first. The point is to learn
        // what the data is, independently of the name it was given.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), storedFormat);
        QCOMPARE(reader.size(), QImageReader(file).size());
        // A file whose format is kept must be copied byte for byte and not encoded again, which
        // would cost quality with JPEG. For converted files, such as GIF to PNG, only the size in
        // pixels and the new format are compared.
        if (storedFormat == format) QCOMPARE(contents(e.pictureFile(stored)), contents(file));
        // Hidden files are included, so a temporary copy left behind by the insert would show up
        // as a second entry.
        QCOMPARE(QDir(e.folder.path() + QLatin1Char('/') + kBank).entryList(QDir::Files | QDir::Hidden),
                 QStringList{stored});
    }

    // A file in the bank's folder under the question's name that is not a
    // picture (a note, a link to the database, a folder) is never replaced.
    void pictureNeverReplacesWhatIsNoPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("link to the database") << "link";
        QTest::newRow("folder") << "folder";
    }
    void pictureNeverReplacesWhatIsNoPicture() {
        QFETCH(QString, kind);
        Editor e;
        e.addIds({QStringLiteral("1")});
        const QString bankFolder = e.folder.path() + QLatin1Char('/') + kBank;
        QDir().mkdir(bankFolder);
        // The exact name that inserting a PNG for question 1 would use, so the insert cannot avoid
        // meeting what is there.
        const QString target = e.pictureFile(QStringLiteral("1.png"));
        if (kind == QLatin1String("text")) writeFile(target, "教师的笔记\n");
        // Writing through this link would overwrite the database. The snapshot notices both that
        // and a link replaced by a picture.
        if (kind == QLatin1String("link")) QVERIFY(QFile::link(e.folder.dbPath(), target));
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(target));
        const auto before = snapshot(e.folder.path());
        DialogScript script;
        script.files = {e.picture(QStringLiteral("红.png"), Qt::red)};
        Tfrmqedmain& form = e.open();
        e.show(QStringLiteral("1"));
        e.w<QPushButton>("btn1")->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
        QVERIFY(script.lastText().contains(QStringLiteral("不是图片")));
        QVERIFY(form.picpath.isEmpty());
        QCOMPARE(snapshot(e.folder.path()), before);
    }

    // Two editors on one bank both press "出 题" and get the same number; the
    // second save must not replace the first author's question.
    void twoAuthorsNeverShareANumber() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        const QString red = e.picture(QStringLiteral("红.png"), Qt::red);
        const QString blue = e.picture(QStringLiteral("蓝.png"), Qt::blue);
        DialogScript script;
        Tfrmqedmain& mine = e.open();
        // The second author is a separate data module and form on the same program folder. Both
        // objects are declared after `e`, so they are gone before the folder they use is removed.
        TDataModule12 otherModule(e.folder.path());
        Tfrmqedmain other(otherModule, kBank);

        // Neither new question has been saved, so both editors find 1 as the largest number and
        // both arrive at 2.
        e.press(1);
        other.findChild<QPushButton*>(QStringLiteral("mlskncbtn1"))->click();
        QCOMPARE(e.caption(), QStringLiteral("2"));
        QCOMPARE(other.findChild<QLabel*>(QStringLiteral("MlSkinLabel3"))->text(), QStringLiteral("2"));

        // The other author inserts a picture and saves first.
        other.findChild<QPlainTextEdit*>(QStringLiteral("MlSkinMemo1"))->setPlainText(QStringLiteral("别人的题"));
        script.files = {red};
        other.btn1Click();
        other.findChild<QPushButton*>(QStringLiteral("mlskncbtn3"))->click();
        QCOMPARE(e.stored("2", QStringLiteral("图片")), kBank + QStringLiteral("\\2.png"));

        // This author's picture for "2" replaced the file meanwhile.
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral("我的题"));
        // Both editors take their files from the same script. This insert finds the other author's
        // red picture under 2.png, sets it aside and puts the blue one there; at this point the
        // file no longer matches the saved question 2.
        script.files = {blue};
        e.w<QPushButton>("btn1")->click();
        QCOMPARE(contents(e.pictureFile("2.png")), contents(blue));
        QVERIFY(script.messages.isEmpty());
        // The number 2 is taken by now, so the save moves to 3. The picture has to move along:
        // blue becomes 3.png with its path stored to match, and the red one that was set aside
        // returns to 2.png. No hidden copy may remain.
        e.press(3);

        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.lastText(), QStringLiteral("题号 2 已被占用,已改为 3"));
        QCOMPARE(script.messages.last().icon, platform::Icon::Information);
        QCOMPARE(e.rows(), 3);
        QCOMPARE(e.stored("2", QStringLiteral("题目")), QStringLiteral("别人的题"));
        QCOMPARE(e.stored("3", QStringLiteral("题目")), QStringLiteral("我的题"));
        QCOMPARE(e.stored("3", QStringLiteral("图片")), kBank + QStringLiteral("\\3.png"));
        QCOMPARE(contents(e.pictureFile("3.png")), contents(blue));
        QCOMPARE(contents(e.pictureFile("2.png")), contents(red));
        QVERIFY(hiddenFiles(e.folder.path() + QLatin1Char('/') + kBank).isEmpty());
        QCOMPARE(e.caption(), QStringLiteral("3"));
        // The list shows what this editor knows: question 1 from the opening and its own 3. The
        // other author's question 2 is in the database, which holds three rows, but not in this
        // list.
        QCOMPARE(e.ids(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        QCOMPARE(mine.state(), State::Browse);
        QVERIFY(mine.picpath.isEmpty());

        // A modification keeps updating its own row.
        e.press(2);
        e.w<QLineEdit>("MlSkinEdit1")->setText(QStringLiteral("改"));
        e.press(3);
        QCOMPARE(e.rows(), 3);
        QCOMPARE(e.stored("3", QStringLiteral("A")), QStringLiteral("改"));
        QCOMPARE(script.messages.size(), 1);
    }

    // Dropping the edits of a question (closing and agreeing) puts back the
    // picture files that its "插入图片" replaced; a save keeps the new ones.
    void droppedEditsPutThePictureBack_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("picture1");  // what 1.png holds at the end
        QTest::addColumn<bool>("picture2");     // 2.png exists at the end
        QTest::newRow("modify, drop") << QStringList{"modify", "blue"} << Answer::Yes << "red" << false;
        // After the second insert the file replaced last is the blue one. Dropping must still go
        // back to the red picture from before the first insert, not merely one step.
        QTest::newRow("modify, two pictures, drop")
            << QStringList{"modify", "blue", "green"} << Answer::Yes << "red" << false;
        // Answering No keeps the window open and the edits alive, so the blue picture stays in
        // place.
        QTest::newRow("modify, stay") << QStringList{"modify", "blue"} << Answer::No << "blue" << false;
        QTest::newRow("modify, save") << QStringList{"modify", "blue", "save"} << Answer::Yes << "blue" << false;
        QTest::newRow("browsing, close") << QStringList{"blue"} << Answer::Yes << "red" << false;
        // The picture was inserted while question 1 was shown and is pending when the new question
        // begins. Dropping the new question must still repair 1.png.
        QTest::newRow("carried into a new question, drop")
            << QStringList{"blue", "new", "edit"} << Answer::Yes << "red" << false;
        // The new question has the number 2, so its picture went to 2.png, where nothing was
        // before. Undoing the insert means removing that file, while 1.png was never involved.
        QTest::newRow("new question, drop") << QStringList{"new", "blue"} << Answer::Yes << "red" << false;
        QTest::newRow("new question, save") << QStringList{"new", "blue", "save"} << Answer::Yes << "red" << true;
    }
    void droppedEditsPutThePictureBack() {
        QFETCH(QStringList, steps);
        QFETCH(Answer, answer);
        QFETCH(QString, picture1);
        QFETCH(bool, picture2);
        Editor e;
        store::Question q = fixture::question(QString());
        q.id = QStringLiteral("1");
        q.picture = kBank + QStringLiteral("\\1.png");
        e.add(q);
        const QString bankFolder = e.folder.path() + QLatin1Char('/') + kBank;
        QDir().mkdir(bankFolder);
        const QMap<QString, QString> colours{{QStringLiteral("red"), e.picture(QStringLiteral("红.png"), Qt::red)},
                                             {QStringLiteral("blue"), e.picture(QStringLiteral("蓝.png"), Qt::blue)},
                                             {QStringLiteral("green"), e.picture(QStringLiteral("绿.png"), Qt::green)}};
        QVERIFY(QFile::copy(colours[QStringLiteral("red")], e.pictureFile("1.png")));
        DialogScript script;
        e.open();
        e.show(QStringLiteral("1"));
        for (const QString& step : steps) {
            // A step is either the name of a colour, which inserts that picture, or the name of an
            // action.
            if (colours.contains(step)) {
                script.files = {colours[step]};
                e.w<QPushButton>("btn1")->click();
            } else if (step == QLatin1String("edit")) {
                e.w<QLineEdit>("MlSkinEdit2")->setText(QStringLiteral("未保存"));
            } else {
                e.press(step == QLatin1String("new") ? 1 : step == QLatin1String("modify") ? 2 : 3);
            }
        }
        QVERIFY2(script.messages.isEmpty(), qPrintable(script.lastText()));
        // Set after the steps, so that the answer is still unused when closing asks.
        script.answers = {answer};
        e.form->show();
        const bool closed = e.form->close();
        // The window closes if the author agrees or if there was nothing to ask about.
        QCOMPARE(closed, answer == Answer::Yes || !e.form->hasUnsavedEdits());
        QCOMPARE(contents(e.pictureFile("1.png")), contents(colours[picture1]));
        QCOMPARE(QFileInfo::exists(e.pictureFile("2.png")), picture2);
        // Checked for closed windows only: while the editing goes on, the replaced picture may
        // still be kept aside for a later drop.
        if (closed) QCOMPARE(hiddenFiles(bankFolder), QStringList());
    }

    // A field longer than a line edit's default limit (32,767 characters)
    // comes back unchanged from "修 改" and "保 存" without a change.
    void longFieldsSurviveAnUnchangedSave_data() {
        QTest::addColumn<QString>("column");
        // Every column but the ID and the picture path.
        for (const store::Column column : store::kColumns) {
            if (column != store::Column::Id && column != store::Column::Picture)
                QTest::newRow(qPrintable(store::columnName(column))) << store::columnName(column);
        }
    }
    void longFieldsSurviveAnUnchangedSave() {
        QFETCH(QString, column);
        Editor e;
        // 40,000 characters is above the limit of 32,767, so a line edit left at its default would
        // cut the text, and the marker at the end would be lost.
        const QString text = longText(40000, QChar(0x6587));
        store::Question q = fixture::question(QStringLiteral("1"));
        // Turns the column name back into the enum by its position in columnNames(), which works
        // as long as the names are listed in the order of the enum.
        q.setValue(store::Column(store::columnNames().indexOf(column)), text);
        e.add(q);
        DialogScript script;
        Tfrmqedmain& form = e.open();
        e.show(QStringLiteral("1"));
        e.press(2);
        // A field that cut or altered the text while loading would differ from the stored question
        // and count as an edit, so this catches the loss before the save does.
        QVERIFY(!form.hasUnsavedEdits());
        e.press(3);
        QVERIFY(script.messages.isEmpty());
        // The length is compared first, so that a cut text fails with two short numbers and not
        // with 40,000 characters of output.
        QCOMPARE(e.stored("1", column).size(), text.size());
        QCOMPARE(e.stored("1", column), text);
    }

    // Millions of characters in a field are held whole but only their
    // beginning is laid out: the question shows at once, an unchanged field
    // is saved whole, and the other fields can still be changed.
    void hugeFieldsAreHeldNotLaidOut() {
        Editor e;
        const qsizetype n = 2'000'000;
        store::Question q = fixture::question(QString());
        q.id = QStringLiteral("1");
        q.stem = longText(n, QChar(0x9898));
        q.options[0] = longText(n, QLatin1Char('a'));
        q.answer = longText(n, QLatin1Char('B'));
        q.chapter = longText(n, QChar(0x7AE0));
        q.analysis = longText(n, QChar(0x6790));
        e.add(q);
        DialogScript script;
        Tfrmqedmain& form = e.open();
        e.show(QStringLiteral("1"));
        QVERIFY(script.messages.isEmpty());
        auto* stem = e.w<QPlainTextEdit>("MlSkinMemo1");
        auto* a = e.w<QLineEdit>("MlSkinEdit1");
        auto* answer = e.w<QLineEdit>("MlSkinEdit5");
        auto* chapter = e.w<QComboBox>("MlSkinComboBox1");
        auto* analysis = e.w<QPlainTextEdit>("MlSkinMemo2");
        for (const QString& shown :
             {stem->toPlainText(), a->text(), answer->text(), chapter->currentText(), analysis->toPlainText()}) {
            QVERIFY(shown.size() < 2100);
            QVERIFY(shown.contains(QStringLiteral("共 2,000,000 字")));
        }
        QVERIFY(stem->isReadOnly() && a->isReadOnly() && answer->isReadOnly() && analysis->isReadOnly());
        QVERIFY(chapter->lineEdit()->isReadOnly());
        QVERIFY(!e.w<QLineEdit>("MlSkinEdit2")->isReadOnly());
        // The drop-down does not offer the chapter either.
        QCOMPARE(chapter->findText(q.chapter), -1);

        e.press(2);
        // The shortened text on screen differs from the stored one, yet that is not an edit.
        // Changing option B, which is of ordinary length, is one.
        QVERIFY(!form.hasUnsavedEdits());
        e.w<QLineEdit>("MlSkinEdit2")->setText(QStringLiteral("改过"));
        QVERIFY(form.hasUnsavedEdits());
        e.press(3);
        QVERIFY(script.messages.isEmpty());
        // The five long fields are written back from the held values. If a save collected the text
        // of the widgets, the shortened version with its remark would be stored here.
        QCOMPARE(e.stored("1", QStringLiteral("题目")), q.stem);
        QCOMPARE(e.stored("1", QStringLiteral("A")), q.options[0]);
        QCOMPARE(e.stored("1", QStringLiteral("标准答案")), q.answer);
        QCOMPARE(e.stored("1", QStringLiteral("章节")), q.chapter);
        QCOMPARE(e.stored("1", QStringLiteral("题目分析")), q.analysis);
        QCOMPARE(e.stored("1", QStringLiteral("B")), QStringLiteral("改过"));

        // Another chapter picked from the list replaces the held one;
        // "出 题" gives every field back to the author.
        e.press(2);
        chapter->setCurrentIndex(0);
        // Changing the index in code does not emit activated(), which Qt reserves for a choice
        // made by the user, so the signal is sent by hand to stand for a pick from the drop-down.
        emit chapter->activated(0);
        QVERIFY(!chapter->lineEdit()->isReadOnly());
        e.press(3);
        QCOMPARE(e.stored("1", QStringLiteral("章节")), QStringLiteral("默认"));
        e.press(1);
        QVERIFY(!stem->isReadOnly() && !a->isReadOnly() && !answer->isReadOnly() && !analysis->isReadOnly());
        QVERIFY(stem->toPlainText().isEmpty());
    }

    // Values that SQL text cannot carry are stored through parameters.
    void valuesThatBreakStatementTextAreStored_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("NUL") << QStringLiteral("甲") + QChar(0) + QStringLiteral("乙");
        QTest::newRow("NUL at the end") << QStringLiteral("甲") + QChar(0) + QStringLiteral("x");
        QTest::newRow("quote and NUL") << QStringLiteral("it's") + QChar(0) + QStringLiteral("'");
    }
    void valuesThatBreakStatementTextAreStored() {
        QFETCH(QString, value);
        Editor e;
        e.addIds({QStringLiteral("1")});
        DialogScript script;
        e.open();
        e.press(1);
        e.w<QLineEdit>("MlSkinEdit1")->setText(value);
        // The first save inserts the row and the one further down updates it, so both kinds of
        // statement have to carry the value.
        e.press(3);
        QVERIFY2(script.messages.isEmpty(), qPrintable(script.lastText()));
        QCOMPARE(e.stored("2", QStringLiteral("A")), value);
        // The value also makes the way back through the line edit: it is loaded, left alone and
        // saved again, and must not be cut at the NUL.
        e.show(QStringLiteral("2"));
        e.press(2);
        e.press(3);
        QVERIFY2(script.messages.isEmpty(), qPrintable(script.lastText()));
        QCOMPARE(e.stored("2", QStringLiteral("A")), value);
    }

    void closingAsksOnlyForUnsavedEdits_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::newRow("opened") << QStringList{} << false << Answer::No << false << true;
        QTest::newRow("browsing") << QStringList{"new", "save"} << false << Answer::No << false << true;
        // Merely pressing "出 题" creates nothing worth asking about; the question comes once a
        // field differs from its starting value.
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
        // Question 1 is shown in every row before the steps run, so the "opened" row closes with a
        // question on screen.
        e.show(QStringLiteral("1"));
        for (const QString& step : steps)
            e.press(step == QLatin1String("new") ? 1 : step == QLatin1String("modify") ? 2 : 3);
        if (edit) e.w<QLineEdit>("MlSkinEdit2")->setText(QStringLiteral("未保存"));
        // Created after the steps and the edit, so the count below covers the messages of closing
        // and nothing earlier.
        DialogScript script;
        script.answers = {answer};
        e.form->show();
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
        // Cursor positions lie between characters, so 2 to 4 covers the third and fourth
        // character, "这里". The selection has to survive the copy, because the next call removes
        // the same selection.
        cursor.setPosition(2);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        stem->setTextCursor(cursor);
        e.form->N2Click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("这里"));
        e.form->N1Click();
        QCOMPARE(stem->toPlainText(), QStringLiteral("剪下"));
        cursor = stem->textCursor();
        cursor.setPosition(0);
        stem->setTextCursor(cursor);
        e.form->N3Click();
        QCOMPARE(stem->toPlainText(), QStringLiteral("这里剪下"));
    }
    // The search filters the list as one types, through stems, options and
    // analyses, with the chapter and type filters; clearing it lists all.
    void searchFiltersTheList() {
        Editor e;
        const auto add = [&](int id, const QString& stem, const QString& chapter, const QString& type) {
            // The helper question comes with options and an analysis of its own, such as the
            // option "A3" for number 3; the searches below rely on these texts.
            store::Question q = fixture::numbered(id, type, QStringLiteral("A"), chapter);
            q.stem = stem;
            e.add(q);
        };
        add(1, QStringLiteral("细胞的结构"), QStringLiteral("第一章"), QStringLiteral("单选题"));
        add(2, QStringLiteral("DNA 的复制"), QStringLiteral("第二章"), QStringLiteral("多选题"));
        add(3, QStringLiteral("动物细胞"), QStringLiteral("第二章"), QStringLiteral("单选题"));
        add(4, QStringLiteral("植物"), QString(), QStringLiteral("判断题"));
        DialogScript script;
        e.open();
        auto* search = e.w<QLineEdit>("edtSearch");
        auto* chapter = e.w<QComboBox>("cbbFilterChapter");
        auto* type = e.w<QComboBox>("cbbFilterType");
        // Typed as an input method commits text: one key event per character
        // (QTest::keyClicks knows only ASCII).
        const auto typeText = [](QWidget* w, const QString& text) {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        };
        QCOMPARE(search->placeholderText(), QStringLiteral("搜索题目、选项、分析…"));
        QCOMPARE(e.w<QLabel>("lblSearchCount")->text(), QStringLiteral("共 4 题"));
        QCOMPARE(chapter->itemText(0), QStringLiteral("全部章节"));
        QCOMPARE(chapter->count(), 4);  // 第一章, 第二章 and the empty chapter
        QCOMPARE(type->count(), 1 + int(store::questionTypeNames().size()));  // 全部题型 and every type

        // The text is typed in pieces and the list is checked after each piece: "细" finds 1 and 3,
        // and "细胞的" leaves 1. No Enter is needed.
        typeText(search, QStringLiteral("细"));
        QCOMPARE(e.ids(), (QStringList{"1", "3"}));
        typeText(search, QStringLiteral("胞的"));
        QCOMPARE(e.ids(), QStringList{"1"});
        QCOMPARE(e.w<QLabel>("lblSearchCount")->text(), QStringLiteral("找到 1 题(共 4 题)"));
        // Full-width small letters find the stem "DNA 的复制", so neither width nor case matters to
        // the search.
        search->setText(QStringLiteral("ｄｎａ"));
        QCOMPARE(e.ids(), QStringList{"2"});
        search->setText(QStringLiteral("A3"));  // option A of question 3
        QCOMPARE(e.ids(), QStringList{"3"});
        // This word alone would not narrow the list, as it occurs in the analysis of the
        // questions; the chapter and type chosen next do. Text, chapter and type have to match
        // together, which takes the result from 2 and 3 down to 3.
        search->setText(QStringLiteral("分析"));
        chapter->setCurrentIndex(chapter->findText(QStringLiteral("第二章")));
        QCOMPARE(e.ids(), (QStringList{"2", "3"}));
        type->setCurrentIndex(type->findText(QStringLiteral("单选题")));
        QCOMPARE(e.ids(), QStringList{"3"});
        // The empty chapter has an entry of its own in the filter. It is different from the first
        // entry, which switches the chapter filter off.
        chapter->setCurrentIndex(chapter->findText(QStringLiteral("(无章节)")));
        type->setCurrentIndex(0);
        QCOMPARE(e.ids(), QStringList{"4"});

        // Enter goes to the first question found.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(e.caption(), QStringLiteral("4"));
        chapter->setCurrentIndex(0);
        search->clear();
        QCOMPARE(e.ids(), (QStringList{"1", "2", "3", "4"}));
        // Question 4 was opened from a filtered list, in which it was the only row. With the full
        // list back, the selection has to follow the question to row 3 and not stay at its old row
        // number.
        QCOMPARE(e.list()->currentIndex().row(), 3);  // the question on screen stays selected
        QVERIFY(script.messages.isEmpty());

        // A question saved meanwhile is found too.
        e.press(1);
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral("新的细胞题"));
        // The search is locked while a question is being written, like the list itself, so the
        // rows cannot change under the unsaved question.
        QVERIFY(!search->isEnabled());
        e.press(3);
        search->setText(QStringLiteral("细胞"));
        QCOMPARE(e.ids(), (QStringList{"1", "3", "5"}));
    }

    // "删除" takes the row on screen (of two with one ID, only that one) and
    // its own picture, after a question; the list moves to the next one.
    void deleteTakesTheRowOnScreen() {
        Editor e;
        e.add(fixture::numbered(1));
        store::Question pictured = fixture::numbered(2);
        pictured.picture = kBank + QStringLiteral("\\2.png");
        e.add(pictured);
        e.add(fixture::question(QStringLiteral("2"), QStringLiteral("二乙")));
        e.add(fixture::numbered(3));
        QDir().mkpath(e.folder.path() + "/" + kBank);
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(e.pictureFile("2.png")));
        DialogScript script;
        Tfrmqedmain& form = e.open();
        auto* remove = e.w<QPushButton>("btnDelete");
        QVERIFY(!remove->isEnabled());  // nothing on screen

        // The row is chosen by position, since show() would take the first "2". The stem checked
        // next confirms that the right one of the two is on screen.
        e.list()->setCurrentIndex(e.list()->model()->index(2, 0));  // the second "2"
        form.MlSkinListBox1ListBoxClick();
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), QStringLiteral("二乙"));
        // A refusal first: the question is asked, and all four rows must still be there.
        script.answers = {Answer::No};
        remove->click();
        QCOMPARE(script.lastText(), QStringLiteral("确定删除第 2 题吗?"));
        QCOMPARE(script.messages.last().buttons, platform::Buttons::YesNo);
        QCOMPARE(e.rows(), 4);

        script.answers = {Answer::Yes};
        remove->click();
        // Deleting by ID would have taken both rows numbered 2. Three rows remain, and the stem of
        // the remaining 2 shows which one was spared.
        QCOMPARE(e.rows(), 3);
        QCOMPARE(e.ids(), (QStringList{"1", "2", "3"}));
        QCOMPARE(e.stored("2", QStringLiteral("题目")), QStringLiteral("题目2"));
        QVERIFY(QFile::exists(e.pictureFile("2.png")));  // the other row's
        QCOMPARE(e.caption(), QStringLiteral("3"));      // the next question
        QCOMPARE(e.list()->currentIndex().row(), 2);

        // The Delete key in the list; the picture goes with its only row.
        e.show(QStringLiteral("2"));
        script.answers = {Answer::Yes};
        // With its last row gone, nothing refers to 2.png any longer and the file is removed too,
        // unlike in the deletion before.
        QTest::keyClick(e.list(), Qt::Key_Delete);
        QCOMPARE(e.ids(), (QStringList{"1", "3"}));
        QVERIFY(!QFile::exists(e.pictureFile("2.png")));
        QCOMPARE(e.caption(), QStringLiteral("3"));

        // The last one: the one before it follows; then nothing is left.
        script.answers = {Answer::Yes, Answer::Yes};
        remove->click();
        QCOMPARE(e.caption(), QStringLiteral("1"));
        remove->click();
        QVERIFY(e.ids().isEmpty());
        QVERIFY(e.caption().isEmpty());
        QCOMPARE(form.state(), State::Start);
        QVERIFY(!remove->isEnabled());
        // One refusal and four agreed deletions, so each deletion asked exactly once and reported
        // nothing further.
        QCOMPARE(script.messages.size(), 5);
    }

    void deleteIsRefusedWhileEditing() {
        Editor e;
        e.addIds({QStringLiteral("1")});
        DialogScript script;
        e.open();
        e.show(QStringLiteral("1"));
        e.press(2);
        QVERIFY(!e.w<QPushButton>("btnDelete")->isEnabled());
        QVERIFY(!e.w<QPushButton>("btnUndo")->isEnabled());
        // Besides the disabled button there are two more ways to a deletion, the key in the list
        // and the handler itself. Both must stop while a question is being edited, without even
        // asking.
        QTest::keyClick(e.list(), Qt::Key_Delete);
        e.form->btnDeleteClick();
        QCOMPARE(e.rows(), 1);
        QVERIFY(script.messages.isEmpty());
    }

    // "撤销" takes back deletions and overwrites, several steps deep, each
    // question back in its place in the list with its picture.
    void undoTakesBackDeletionsAndOverwrites() {
        Editor e;
        store::Question pictured = fixture::numbered(2);
        pictured.picture = kBank + QStringLiteral("\\2.png");
        e.add(fixture::numbered(1));
        e.add(pictured);
        e.add(fixture::numbered(3));
        QDir().mkpath(e.folder.path() + "/" + kBank);
        const QString file = e.pictureFile("2.png");
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(file));
        // The bytes are kept so that the restored file can be compared with the original and not
        // just be found to exist.
        const QByteArray picture = contents(file);
        DialogScript script;
        Tfrmqedmain& form = e.open();
        auto* undo = e.w<QPushButton>("btnUndo");
        QVERIFY(!undo->isEnabled());

        // An overwrite, then two deletions.
        e.show(QStringLiteral("1"));
        e.press(2);
        e.w<QPlainTextEdit>("MlSkinMemo1")->setPlainText(QStringLiteral("改过"));
        e.press(3);
        QCOMPARE(e.stored("1", QStringLiteral("题目")), QStringLiteral("改过"));
        // Two answers for two deletions. After question 2 is gone the editor moves on to 3, so the
        // second click needs no new selection.
        script.answers = {Answer::Yes, Answer::Yes};
        e.show(QStringLiteral("2"));
        e.w<QPushButton>("btnDelete")->click();
        e.w<QPushButton>("btnDelete")->click();  // 3, which followed
        QCOMPARE(e.ids(), QStringList{"1"});
        QVERIFY(!QFile::exists(file));
        QVERIFY(undo->isEnabled());
        auto* count = e.w<QLabel>("lblSearchCount");
        QCOMPARE(count->text(), QStringLiteral("共 1 题"));

        // The steps are taken back from the latest to the earliest: first question 3 returns, then
        // 2 with its picture, and last the overwritten stem of 1.
        undo->click();
        QCOMPARE(e.ids(), (QStringList{"1", "3"}));
        QCOMPARE(e.caption(), QStringLiteral("3"));
        // The count follows the question brought back, not the next search.
        QCOMPARE(count->text(), QStringLiteral("共 2 题"));
        // Ctrl+Z outside a text field is "撤销"; inside one it is the field's own.
        e.form->show();
        // Key sequences act as shortcuts only in the active window, so the window has to be shown
        // and activated before Ctrl+Z is sent.
        QApplication::setActiveWindow(e.form.get());
        QVERIFY(QTest::qWaitForWindowActive(e.form.get()));
        // With the focus in the analysis field the key belongs to that field, so the list must
        // stay at 1 and 3. With the focus in the list the same key brings question 2 back.
        e.w<QPlainTextEdit>("MlSkinMemo2")->setFocus();
        QTest::keySequence(e.form.get(), QKeySequence::Undo);
        QCOMPARE(e.ids(), (QStringList{"1", "3"}));
        e.list()->setFocus();
        QTest::keySequence(e.list(), QKeySequence::Undo);
        QCOMPARE(e.ids(), (QStringList{"1", "2", "3"}));
        QCOMPARE(e.caption(), QStringLiteral("2"));
        QCOMPARE(e.stored("2", QStringLiteral("图片")), kBank + QStringLiteral("\\2.png"));
        QCOMPARE(contents(file), picture);

        undo->click();
        QCOMPARE(e.stored("1", QStringLiteral("题目")), QStringLiteral("题目1"));
        QCOMPARE(e.w<QPlainTextEdit>("MlSkinMemo1")->toPlainText(), QStringLiteral("题目1"));
        // Three steps were recorded and three taken back, so nothing is left to undo.
        QVERIFY(!undo->isEnabled());
        QCOMPARE(e.rows(), 3);
        QCOMPARE(form.state(), State::Browse);
        // The two messages are the questions before the deletions; undoing neither asks nor
        // reports.
        QCOMPARE(script.messages.size(), 2);
    }

    // A bank deleted in another window or program: every action on it says
    // so, and the editor stays as it was.
    void bankDeletedElsewhere() {
        Editor e;
        e.addIds({QStringLiteral("1"), QStringLiteral("2")});
        DialogScript script;
        Tfrmqedmain& form = e.open();
        e.show(QStringLiteral("1"));
        // Removed through a catalogue of its own on the same database, so the open form gets no
        // notice of it.
        store::Catalogue(*e.folder.db).remove(kBank);

        // Gives an empty string if the last message is the expected one and otherwise the text
        // itself, so a failing comparison prints what was said instead. Clearing the messages
        // keeps an earlier report from satisfying the next check.
        const auto said = [&] {
            const QString text = script.lastText();
            script.messages.clear();
            return text.startsWith(QStringLiteral("题库“八年级科学”已不存在")) ? QString() : text;
        };
        e.list()->setCurrentIndex(e.list()->model()->index(1, 0));
        // As the list's click handler runs: through the guard that reports.
        platform::guarded(&form, [&] { form.MlSkinListBox1ListBoxClick(); });
        QCOMPARE(said(), QString());
        // The second row is selected in the list, but its question could not be read, so the
        // editor still shows question 1.
        QCOMPARE(e.caption(), QStringLiteral("1"));
        e.w<QLineEdit>("edtSearch")->setText(QStringLiteral("题目"));
        QCOMPARE(said(), QString());
        script.answers = {Answer::Yes};
        e.w<QPushButton>("btnDelete")->click();
        QCOMPARE(said(), QString());
        // Modifying is possible because the question is already loaded; it is the save that meets
        // the absent bank. The state stays Modify, so what was typed is not lost and the save can
        // be tried again.
        e.press(2);
        e.press(3);
        QCOMPARE(said(), QString());
        QCOMPARE(form.state(), State::Modify);
        e.press(3);
        // The icon is read before said() is called, which empties the list of messages.
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
        QCOMPARE(said(), QString());
    }

    // While a new question is written, a stem that repeats one of the bank
    // shows a note that leads there; saving goes on as ever.
    void noteWhileWritingANewQuestion() {
        Editor e;
        store::Question q = fixture::numbered(1);
        q.stem = QStringLiteral("下列关于细胞结构和功能的叙述,正确的是");
        e.add(q);
        e.addIds({QStringLiteral("2")});
        DialogScript script;
        Tfrmqedmain& form = e.open();
        auto* note = e.w<QLabel>("lblDuplicateNote");
        e.press(1);
        auto* stem = e.w<QPlainTextEdit>("MlSkinMemo1");
        // Differs from question 1 in punctuation only, a space for the comma and an added question
        // mark, and still counts as the same stem. The note does not appear at once, so the checks
        // wait for it with the QTRY macros.
        stem->setPlainText(QStringLiteral("下列关于细胞结构和功能的叙述 正确的是?"));
        QTRY_COMPARE(form.duplicateNote(), QStringLiteral("与第 1 题重复"));
        QVERIFY(note->isVisibleTo(&form));
        // A few extra words make it similar but no longer equal, and the note then adds how
        // similar it is.
        stem->setPlainText(QStringLiteral("下列关于细胞结构和功能的叙述,正确的是哪一项"));
        QTRY_VERIFY(form.duplicateNote().startsWith(QStringLiteral("与第 1 题重复(相似度")));
        stem->setPlainText(QStringLiteral("完全不同的另一道题目"));
        QTRY_VERIFY(form.duplicateNote().isEmpty());
        QVERIFY(!note->isVisibleTo(&form));

        // Saving is never held up by it.
        stem->setPlainText(q.stem);
        QTRY_VERIFY(!form.duplicateNote().isEmpty());
        e.press(3);
        QCOMPARE(e.rows(), 3);
        QVERIFY(script.messages.isEmpty());
        QVERIFY(form.duplicateNote().isEmpty());

        // A click leads there, dropping the unsaved new question after a question.
        e.press(1);
        stem->setPlainText(q.stem);
        QTRY_VERIFY(!form.duplicateNote().isEmpty());
        // Kept because the click may clear the note. After the save above two questions have this
        // stem, so the test does not assume which of them the note names.
        const QString first = form.duplicateNote();
        // The first click is answered with No and leaves the new question alone; the second drops
        // it and shows the question named in the note.
        script.answers = {Answer::No, Answer::Yes};
        form.lblDuplicateNoteClick();
        QCOMPARE(form.state(), State::New);
        form.lblDuplicateNoteClick();
        QCOMPARE(script.messages.size(), 2);
        QVERIFY(script.lastText().contains(QStringLiteral("确定放弃它并转到第")));
        QCOMPARE(form.state(), State::Browse);
        // Cuts the number out of the note. In "与第 1 题重复" it begins at index 3, and " 题" is found
        // at index 4, so 4 - 3 = 1 character is taken, "1". This also works for numbers of several
        // digits.
        QCOMPARE(e.caption(), first.mid(3, first.indexOf(QStringLiteral(" 题")) - 3));
        QCOMPARE(e.rows(), 3);
    }

    // "查重" lists the groups in a window beside the editor; a question of a
    // group is shown in the editor by a double click.
    void duplicatesWindowListsAndJumps() {
        Editor e;
        const auto add = [&](int id, const QString& stem) {
            store::Question q = fixture::numbered(id);
            q.stem = stem;
            e.add(q);
        };
        // Questions 1 and 3 differ only in a question mark and form the exact group; 2 and 4
        // differ in their last words and form the similar one; 5 has no partner and must not be
        // listed.
        add(1, QStringLiteral("水的化学式是什么"));
        add(2, QStringLiteral("地球绕太阳公转一周需要多少天"));
        add(3, QStringLiteral("水的化学式是什么?"));
        add(4, QStringLiteral("地球绕太阳公转一周需要多少小时"));
        add(5, QStringLiteral("光的传播速度"));
        DialogScript script;
        Tfrmqedmain& form = e.open();
        e.w<QPushButton>("btnDuplicates")->click();
        Tfrmduplicates* window = form.duplicatesWindow();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("dlgDuplicates"));
        // The search is not finished when the window opens, so the groups are read only after it
        // reports the end.
        QTRY_VERIFY(window->finished());
        QCOMPARE(window->groups().size(), 2);
        QVERIFY(window->groups()[0].exact);
        QVERIFY(!window->groups()[1].exact);
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tvDuplicates"));
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("第 3 题"));
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("lblDuplicatesStatus"))
                    ->text()
                    .contains(QStringLiteral("1 组题目相同、1 组题目相似")));

        // The second question of the second group, which is question 4. Both the caption and the
        // selected row of the editor must follow the jump.
        tree->setCurrentItem(tree->topLevelItem(1)->child(1));
        window->findChild<QPushButton*>(QStringLiteral("btnJumpDuplicate"))->click();
        QCOMPARE(e.caption(), QStringLiteral("4"));
        QCOMPARE(e.list()->currentIndex().data().toString(), QStringLiteral("4"));

        // While a question is written the jump waits.
        e.press(1);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        // The jump would replace the unsaved question, so it is refused with a message and the
        // editor stays in New. The handler is called directly, so the result does not depend on
        // whether the button is enabled.
        window->btnJumpDuplicateClick();
        QVERIFY(script.lastText().startsWith(QStringLiteral("请先保存正在编辑的题目")));
        QCOMPARE(form.state(), State::New);
        window->close();
    }

    // "数据库检查" restores the open bank from a backup; the editor reads it again.
    void restoredBankIsReadAgain() {
        Editor e;
        e.addIds({QStringLiteral("1"), QStringLiteral("2")});
        // The backup is made while both questions exist. Deleting question 2 afterwards gives the
        // restore something to bring back and also leaves a step in the editor's undo history.
        const QString backup = store::backupDatabase(*e.folder.db, QStringLiteral("测试"));
        DialogScript script;
        Tfrmqedmain& form = e.open();
        e.show(QStringLiteral("2"));
        script.answers = {Answer::Yes};
        e.w<QPushButton>("btnDelete")->click();
        QCOMPARE(e.ids(), QStringList{"1"});

        Tfrmcheckdb check(*e.dataModule, kBank, &form);
        QCOMPARE(check.objectName(), QStringLiteral("dlgCheckDb"));
        QCOMPARE(check.findChild<QLabel*>(QStringLiteral("lblIntegrity"))->text(),
                 QStringLiteral("数据库检查完毕,没有发现问题。"));
        auto* table = check.findChild<QTableWidget*>(QStringLiteral("tblBackups"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("测试"));
        QCOMPARE(check.findChild<QComboBox*>(QStringLiteral("cbbRestoreBank"))->currentText(), kBank);
        // The first call is refused and must leave restored() false, the second goes through.
        // restored() is what tells the caller whether the bank has to be read again.
        script.answers = {Answer::No, Answer::Yes};
        check.btnRestoreBankClick();
        QVERIFY(!check.restored());
        check.btnRestoreBankClick();
        QVERIFY(check.restored());
        QCOMPARE(script.lastText(), QStringLiteral("已恢复题库“八年级科学”,共 2 道题。"));
        QCOMPARE(table->rowCount(), 2);  // the restore kept a backup too

        // The test opened the dialog itself, so it also has to ask the form to read the bank
        // again. Afterwards no question is on screen and the undo step from before the restore is
        // gone, even though the deleted question is back in the list.
        form.reload();
        QCOMPARE(e.ids(), (QStringList{"1", "2"}));
        QVERIFY(e.caption().isEmpty());
        QCOMPARE(form.state(), State::Start);
        QVERIFY(!e.w<QPushButton>("btnUndo")->isEnabled());
    }
};

// Supplies main() with the application object that widgets need before the first of them is
// created, and then runs the slots of the class.
QTEST_MAIN(TestQedmain)
#include "tst_qedmain.moc"
