// The bank picker of qed, driven through its real widgets with scripted boxes.

#include "authoring/dm.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "platform/dialogs.h"
#include "store/catalogue.h"
#include "tests/common/testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QApplication>
#include <QPushButton>
#include <QTest>

using platform::Answer;
using platform::DialogScript;

// Checks how a bank is picked, created or refused in the picker, on a real temporary database.
// Most tests build a Fixture with two banks, construct the picker on its data module, then edit
// the combo box and click the button or send keys. A DialogScript made beforehand supplies the
// answers and records the boxes shown, so both their wording and their number can be compared. The
// outcome is read from chosenBank(), result() and the database, and two tests go on to the editor
// that uses the chosen bank.
class TestLogin : public QObject {
    Q_OBJECT

private:
    // Widgets are looked up by object name. If the name changes in the form, findChild() returns
    // null and the tests crash on it instead of failing a comparison.
    static QComboBox* list(Tfrmqedlogin& picker) { return picker.findChild<QComboBox*>(QStringLiteral("cbb1")); }
    static QPushButton* ok(Tfrmqedlogin& picker) {
        return picker.findChild<QPushButton*>(QStringLiteral("MlSkinButton1"));
    }
    static QStringList items(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }

    // A program folder whose database holds the banks 数学 and 语文.
    struct Fixture {
        // The members are initialised before this body runs, so the data module already exists
        // when the banks are added. The pickers are built later and therefore list both.
        Fixture() {
            testdb::addBank(*folder.db, QStringLiteral("数学"), 2);
            // The one question here is what editorRunsThePicker counts in the editor's list.
            testdb::addBank(*folder.db, QStringLiteral("语文"), 1);
        }
        // Declared before the data module, which is initialised from its path. It is also
        // destroyed after it, so the folder outlives its user.
        testdb::ProgramFolder folder;
        TDataModule12 dataModule{folder.path()};
    };

private slots:
    void listsBanksAndSelectsTheFirst() {
        Fixture f;
        Tfrmqedlogin picker(f.dataModule);
        QCOMPARE(items(list(picker)), (QStringList{QStringLiteral("数学"), QStringLiteral("语文")}));
        // The test selects nothing, so this is the choice the picker makes by itself.
        QCOMPARE(list(picker)->currentText(), QStringLiteral("数学"));
        QCOMPARE(picker.windowTitle(), QStringLiteral("选择题库"));
        QCOMPARE(picker.size(), QSize(546, 365));
    }

    void emptyTextAsksToChoose() {
        Fixture f;
        DialogScript script;
        Tfrmqedlogin picker(f.dataModule);
        // Clears the first bank, which is preselected; otherwise the click would simply choose 数学.
        list(picker)->setEditText(QString());
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.lastText(), QStringLiteral("请选择题库..."));
        QCOMPARE(script.messages.last().icon, platform::Icon::Information);
        QCOMPARE(script.messages.last().buttons, platform::Buttons::Ok);
        QVERIFY(picker.chosenBank().isEmpty());
        // QDialog reports Rejected until it is finished, so this also holds while the picker is
        // still open.
        QVERIFY(picker.result() != QDialog::Accepted);
    }

    void existingBankIsChosenWithoutQuestion() {
        Fixture f;
        DialogScript script;
        Tfrmqedlogin picker(f.dataModule);
        list(picker)->setCurrentIndex(1);
        ok(picker)->click();
        QVERIFY(script.messages.isEmpty());
        QCOMPARE(picker.chosenBank(), QStringLiteral("语文"));
        QCOMPARE(picker.result(), int(QDialog::Accepted));
    }

    void newNameDeclinedKeepsPickerOpen() {
        Fixture f;
        DialogScript script;
        script.answers = {Answer::No};
        Tfrmqedlogin picker(f.dataModule);
        list(picker)->setEditText(QStringLiteral("物理"));
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.lastText(), QStringLiteral("物理的题库不存在,是否创建?"));
        QCOMPARE(script.messages.last().icon, platform::Icon::Question);
        QCOMPARE(script.messages.last().buttons, platform::Buttons::YesNo);
        // Asks the database itself, because a declined name must leave no table behind, whatever
        // the list shows.
        QVERIFY(!store::bankExists(*f.folder.db, QStringLiteral("物理")));
        QVERIFY(picker.chosenBank().isEmpty());
        QVERIFY(picker.result() != QDialog::Accepted);
    }

    void newNameAcceptedCreatesAndOpens() {
        Fixture f;
        DialogScript script;
        script.answers = {Answer::Yes};
        Tfrmqedlogin picker(f.dataModule);
        // Blanks typed into the list stay part of the name.
        const QString name = QStringLiteral(" 王's 物理");
        // The apostrophe tests quoting as well: pasted raw into a statement it would start an SQL
        // string literal.
        list(picker)->setEditText(name);
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QVERIFY(store::bankExists(*f.folder.db, name));
        QCOMPARE(picker.chosenBank(), name);
        QCOMPARE(picker.result(), int(QDialog::Accepted));

        // Given a bank name, the editor opens that bank directly; the constructor without one,
        // used in editorRunsThePicker, runs the picker first.
        Tfrmqedmain editor(f.dataModule, picker.chosenBank());
        QCOMPARE(editor.idstr, name);
        QCOMPARE(script.messages.size(), 1);  // the new, empty bank opens without an error
    }

    // Qt Test pairs this with refusedNameIsNotOffered by the _data suffix and runs that test once
    // for each row.
    void refusedNameIsNotOffered_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("separator") << QStringLiteral("物理/化学");
        QTest::newRow("blanks only") << QStringLiteral("   ");
        QTest::newRow("parent folder") << QStringLiteral("..");
        QTest::newRow("control character") << QStringLiteral("物理\t");
    }
    void refusedNameIsNotOffered() {
        QFETCH(QString, name);
        Fixture f;
        DialogScript script;
        // A Yes is ready on purpose: were the creation question asked after all, it would be
        // accepted and the bank list below would show the new name.
        script.answers = {Answer::Yes};
        Tfrmqedlogin picker(f.dataModule);
        list(picker)->setEditText(name);
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().buttons, platform::Buttons::Ok);
        // bankNameProblem() is dereferenced, so a row added to the table must hold a name for
        // which it returns a problem.
        QCOMPARE(script.lastText(), *store::bankNameProblem(name));
        QCOMPARE(store::listBanks(*f.folder.db), (QStringList{QStringLiteral("数学"), QStringLiteral("语文")}));
        QVERIFY(picker.chosenBank().isEmpty());
    }

    void enterActsAsOk() {
        Fixture f;
        DialogScript script;
        script.answers = {Answer::Yes};
        Tfrmqedlogin picker(f.dataModule);
        QLineEdit* edit = list(picker)->lineEdit();

        // Typed keys arrive at the combo box, the line edit's focus proxy.
        edit->clear();
        QTest::keyClick(list(picker), Qt::Key_Return);
        QCOMPARE(script.messages.size(), 1);  // once, not once per widget the key passes
        QCOMPARE(script.lastText(), QStringLiteral("请选择题库..."));

        edit->setText(QStringLiteral("化学"));
        // Key_Enter is the keypad key, Key_Return the main one. This press goes to the line edit
        // and the earlier one to the combo box, so both keys and both receivers are covered.
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(script.messages.size(), 2);
        QCOMPARE(script.lastText(), QStringLiteral("化学的题库不存在,是否创建?"));
        QCOMPARE(picker.chosenBank(), QStringLiteral("化学"));
        QVERIFY(store::bankExists(*f.folder.db, QStringLiteral("化学")));
    }

    void typingIsNotCompleted() {
        Fixture f;
        // Created before the picker, so that English is in its list and could be offered as a
        // completion.
        store::createBank(*f.folder.db, QStringLiteral("English"));
        Tfrmqedlogin picker(f.dataModule);
        QLineEdit* edit = list(picker)->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("En"));
        // An editable QComboBox completes inline by default, which would turn the two typed
        // letters into English and make a new bank called En hard to enter.
        QCOMPARE(list(picker)->currentText(), QStringLiteral("En"));
    }

    void addBankLinkAppendsAndKeepsFirstSelected() {
        Fixture f;
        DialogScript script;
        // The blanks around the name are dropped by this route, as the list below shows 物理,
        // whereas text typed into the combo box keeps them.
        script.inputs = {QStringLiteral("  物理 ")};
        Tfrmqedlogin picker(f.dataModule);
        auto* link = picker.findChild<QLabel*>(QStringLiteral("MlSkinLabel2"));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(script.inputRequests.size(), 1);
        QCOMPARE(script.inputRequests.last().caption, QStringLiteral("请输入新题库名称"));
        QCOMPARE(items(list(picker)),
                 (QStringList{QStringLiteral("数学"), QStringLiteral("语文"), QStringLiteral("物理")}));
        QCOMPARE(list(picker)->currentText(), QStringLiteral("数学"));
        QVERIFY(script.messages.isEmpty());
        QVERIFY(picker.chosenBank().isEmpty());

        // Cancelling the prompt changes nothing.
        QTest::mouseClick(link, Qt::LeftButton);
        // The single scripted input was used up by the first click, so this prompt ends without a
        // name and the count stays at 2 + 1 = 3.
        QCOMPARE(list(picker)->count(), 3);
    }

    void closingLeavesNoBank() {
        Fixture f;
        Tfrmqedlogin picker(f.dataModule);
        // Shown first so that close() acts on a visible window, as when a user closes it.
        picker.show();
        picker.close();
        QVERIFY(picker.chosenBank().isEmpty());
        QVERIFY(picker.result() != QDialog::Accepted);
    }

    // The editor runs the picker while it is created: closing the picker
    // leaves no bank (the program then ends), confirming one opens it.
    void editorRunsThePicker() {
        Fixture f;
        const auto answerPicker = [](const QString& bank) {
            // The editor's constructor does not return while the picker is open, so the reaction
            // is queued beforehand and fires once the picker's event loop runs. The bank is
            // captured by value because the timer outlives this call.
            QTimer::singleShot(0, [bank] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    auto* picker = qobject_cast<Tfrmqedlogin*>(window);
                    // topLevelWidgets() also returns other and hidden windows; the cast and the
                    // visibility test leave the running picker.
                    if (!picker || !picker->isVisible()) continue;
                    if (bank.isEmpty()) {
                        picker->close();
                    } else {
                        list(*picker)->setEditText(bank);
                        ok(*picker)->click();
                    }
                }
            });
        };
        // Has to come before the constructor below, which would otherwise wait for an answer
        // forever.
        answerPicker(QString());
        Tfrmqedmain closed(f.dataModule);
        QVERIFY(closed.idstr.isEmpty());

        answerPicker(QStringLiteral("语文"));
        Tfrmqedmain chosen(f.dataModule);
        QCOMPARE(chosen.idstr, QStringLiteral("语文"));
        auto* ids = chosen.findChild<QListView*>(QStringLiteral("MlSkinListBox1"));
        QCOMPARE(ids->model()->rowCount(), 1);
    }

    void unusableDatabaseStillOpensAndReports() {
        QTemporaryDir folder;  // no data folder: the database cannot be opened
        DialogScript script;
        TDataModule12 dataModule(folder.path());
        QVERIFY(!dataModule.isOpen());
        QVERIFY(dataModule.openError().contains(QStringLiteral("tk.db")));
        // A failed opening must not create the data folder as a side effect.
        QVERIFY(!QDir(folder.path()).exists(QStringLiteral("data")));

        Tfrmqedlogin picker(dataModule);
        QCOMPARE(list(picker)->count(), 0);
        // Even a plausible name ends in an error box here and not in the question whether to
        // create it.
        list(picker)->setEditText(QStringLiteral("数学"));
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
        QVERIFY(picker.chosenBank().isEmpty());
    }
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"
