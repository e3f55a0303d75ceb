// The bank picker of qed, driven through its real widgets with scripted boxes.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include "authoring/datamodule.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "basics/text.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "tests/common/fixture.h"

using platform::Answer;
using platform::DialogScript;

class TestLogin : public QObject {
    Q_OBJECT

private:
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
        Fixture() {
            fixture::addBank(*folder.db, QStringLiteral("数学"), 2);
            fixture::addBank(*folder.db, QStringLiteral("语文"), 1);
        }
        fixture::ProgramFolder folder;
        TDataModule12 dataModule{folder.path()};
    };

private slots:
    void listsBanksAndSelectsTheFirst() {
        Fixture f;
        Tfrmqedlogin picker(f.dataModule);
        QCOMPARE(items(list(picker)), (QStringList{QStringLiteral("数学"), QStringLiteral("语文")}));
        QCOMPARE(list(picker)->currentText(), QStringLiteral("数学"));
        QCOMPARE(picker.windowTitle(), QStringLiteral("选择题库"));
        QCOMPARE(picker.size(), QSize(546, 365));
    }

    void emptyTextAsksToChoose() {
        Fixture f;
        DialogScript script;
        Tfrmqedlogin picker(f.dataModule);
        list(picker)->setEditText(QString());
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.lastText(), QStringLiteral("请选择题库..."));
        QCOMPARE(script.messages.last().icon, platform::Icon::Information);
        QCOMPARE(script.messages.last().buttons, platform::Buttons::Ok);
        QVERIFY(picker.chosenBank().isEmpty());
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
        QVERIFY(!store::Catalogue(*f.folder.db).exists(QStringLiteral("物理")));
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
        list(picker)->setEditText(name);
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QVERIFY(store::Catalogue(*f.folder.db).exists(name));
        QCOMPARE(picker.chosenBank(), name);
        QCOMPARE(picker.result(), int(QDialog::Accepted));

        Tfrmqedmain editor(f.dataModule, picker.chosenBank());
        QCOMPARE(editor.idstr, name);
        QCOMPARE(script.messages.size(), 1);  // the new, empty bank opens without an error
    }

    // Refused before the question "…不存在,是否创建?", in Chinese, and nothing
    // opens: base and list are never banks, whatever their letter case.
    void refusedNameIsNotOffered_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("separator") << QStringLiteral("物理/化学");
        QTest::newRow("blanks only") << QStringLiteral("   ");
        QTest::newRow("parent folder") << QStringLiteral("..");
        QTest::newRow("control character") << QStringLiteral("物理\t");
        QTest::newRow("results") << QStringLiteral("list");
        QTest::newRow("results, capitals") << QStringLiteral("LIST");
        QTest::newRow("template") << QStringLiteral("base");
        QTest::newRow("template, other case") << QStringLiteral("Base");
        QTest::newRow("internal") << QStringLiteral("sqlite_x");
        QTest::newRow("index") << QStringLiteral("IX_数学");
        QTest::newRow("ideographic space") << QStringLiteral("\u3000");
        QTest::newRow("no-break space") << QStringLiteral("\u00a0 ");
        QTest::newRow("zero-width space") << QStringLiteral("数\u200b学");
        QTest::newRow("direction override") << QStringLiteral("\u202e学数");
    }
    void refusedNameIsNotOffered() {
        QFETCH(QString, name);
        Fixture f;
        f.folder.db->exec(QStringLiteral("CREATE INDEX 'ix_数学' ON '数学'(标识)"));
        DialogScript script;
        script.answers = {Answer::Yes};
        Tfrmqedlogin picker(f.dataModule);
        list(picker)->setEditText(name);
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().buttons, platform::Buttons::Ok);
        const auto problem = store::Catalogue(*f.folder.db).newBankProblem(name);
        QVERIFY(problem);
        QCOMPARE(script.lastText(), *problem);
        QVERIFY(script.lastText().at(0).unicode() > 0x2000);  // Chinese, not SQLite's English
        QCOMPARE(store::Catalogue(*f.folder.db).banks(), (QStringList{QStringLiteral("数学"), QStringLiteral("语文")}));
        QVERIFY(picker.chosenBank().isEmpty());
    }

    // The name of a bank in another letter case (or another Unicode normal
    // form) is that bank: it opens under its stored name, without the
    // question and without a second table.
    void otherSpellingOpensTheStoredBank_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        QTest::newRow("capitals") << QStringLiteral("MATH") << QStringLiteral("Math");
        QTest::newRow("small letters") << QStringLiteral("math") << QStringLiteral("Math");
        QTest::newRow("decomposed") << QStringLiteral("Cafe\u0301") << QStringLiteral("Caf\u00e9");
        QTest::newRow("exact") << QStringLiteral("Math") << QStringLiteral("Math");
    }
    void otherSpellingOpensTheStoredBank() {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        Fixture f;
        store::Catalogue(*f.folder.db).create(QStringLiteral("Math"));
        store::Catalogue(*f.folder.db).create(QStringLiteral("Caf\u00e9"));
        const QStringList banks = store::Catalogue(*f.folder.db).banks();
        DialogScript script;
        script.answers = {Answer::Yes};
        Tfrmqedlogin picker(f.dataModule);
        list(picker)->setEditText(typed);
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 0);
        QCOMPARE(picker.chosenBank(), opened);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(store::Catalogue(*f.folder.db).banks(), banks);
    }

    // A new name is stored in its composed Unicode form; its blanks stay.
    void newNameIsStoredComposed() {
        Fixture f;
        DialogScript script;
        script.answers = {Answer::Yes};
        Tfrmqedlogin picker(f.dataModule);
        list(picker)->setEditText(QStringLiteral(" Cafe\u0301"));
        ok(picker)->click();
        QCOMPARE(script.lastText(), QStringLiteral(" Cafe\u0301的题库不存在,是否创建?"));
        QCOMPARE(picker.chosenBank(), QStringLiteral(" Caf\u00e9"));
        QCOMPARE(store::Catalogue(*f.folder.db).banks(),
                 (QStringList{QStringLiteral("数学"), QStringLiteral("语文"), QStringLiteral(" Caf\u00e9")}));
    }

    // Only tables are banks: an index, a view, a trigger and SQLite's own
    // tables of a database made by another tool are not listed.
    void listsTablesOnly() {
        Fixture f;
        store::Database& db = *f.folder.db;
        db.exec(QStringLiteral("CREATE INDEX 'ix_数学' ON '数学'(标识)"));
        db.exec(QStringLiteral("CREATE VIEW '视图' AS SELECT * FROM '数学'"));
        db.exec(QStringLiteral("CREATE TRIGGER '触发' AFTER INSERT ON '数学' BEGIN SELECT 1; END"));
        db.exec(QStringLiteral("CREATE TABLE '计数' (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE)"));
        db.exec(QStringLiteral("INSERT INTO '计数' (code) VALUES ('x')"));
        Tfrmqedlogin picker(f.dataModule);
        QCOMPARE(items(list(picker)),
                 (QStringList{QStringLiteral("数学"), QStringLiteral("语文"), QStringLiteral("计数")}));
    }

    // "+新增题库" refuses in Chinese what SQLite would refuse in English, and
    // names that would look like another bank or like nothing.
    void addBankLinkRefusesConfusingNames_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("existing bank") << QStringLiteral("数学");
        QTest::newRow("existing bank in capitals") << QStringLiteral("MATH");
        QTest::newRow("results, capitals") << QStringLiteral("LIST");
        QTest::newRow("internal") << QStringLiteral(" sqlite_bank");
        QTest::newRow("ideographic spaces") << QStringLiteral(" \u3000\u3000 ");
        QTest::newRow("zero-width space") << QStringLiteral("\u200b");
        QTest::newRow("byte order mark") << QStringLiteral("\ufeff物理");
    }
    void addBankLinkRefusesConfusingNames() {
        QFETCH(QString, answer);
        Fixture f;
        store::Catalogue(*f.folder.db).create(QStringLiteral("Math"));
        DialogScript script;
        script.inputs = {answer};
        Tfrmqedlogin picker(f.dataModule);
        const QStringList before = items(list(picker));
        QTest::mouseClick(picker.findChild<QLabel*>(QStringLiteral("MlSkinLabel2")), Qt::LeftButton);
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().icon, platform::Icon::Information);
        const auto problem = store::Catalogue(*f.folder.db).newBankProblem(basics::trim(answer));
        QVERIFY(problem);
        QCOMPARE(script.lastText(), *problem);
        QCOMPARE(items(list(picker)), before);
        QCOMPARE(store::Catalogue(*f.folder.db).banks(), before);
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
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(script.messages.size(), 2);
        QCOMPARE(script.lastText(), QStringLiteral("化学的题库不存在,是否创建?"));
        QCOMPARE(picker.chosenBank(), QStringLiteral("化学"));
        QVERIFY(store::Catalogue(*f.folder.db).exists(QStringLiteral("化学")));
    }

    void typingIsNotCompleted() {
        Fixture f;
        store::Catalogue(*f.folder.db).create(QStringLiteral("English"));
        Tfrmqedlogin picker(f.dataModule);
        QLineEdit* edit = list(picker)->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("En"));
        QCOMPARE(list(picker)->currentText(), QStringLiteral("En"));
    }

    void addBankLinkAppendsAndKeepsFirstSelected() {
        Fixture f;
        DialogScript script;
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
        QCOMPARE(list(picker)->count(), 3);
    }

    void closingLeavesNoBank() {
        Fixture f;
        Tfrmqedlogin picker(f.dataModule);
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
            QTimer::singleShot(0, [bank] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    auto* picker = qobject_cast<Tfrmqedlogin*>(window);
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
        answerPicker(QString());
        Tfrmqedmain closed(f.dataModule);
        QVERIFY(closed.idstr.isEmpty());

        answerPicker(QStringLiteral("语文"));
        Tfrmqedmain chosen(f.dataModule);
        QCOMPARE(chosen.idstr, QStringLiteral("语文"));
        auto* ids = chosen.findChild<QListView*>(QStringLiteral("MlSkinListBox1"));
        QCOMPARE(ids->model()->rowCount(), 1);
    }

    // "题库改名" asks for the name and a confirmation, backs up, renames the
    // bank with its picture folder and selects it; refused names, cancel and
    // No change nothing.
    void renameBank() {
        Fixture f;
        platform::setProgramFolderForTesting(f.folder.path());
        const auto restore = qScopeGuard([] { platform::setProgramFolderForTesting(QString()); });
        QDir(f.folder.path()).mkpath(QStringLiteral("数学"));
        DialogScript script;
        Tfrmqedlogin picker(f.dataModule);
        auto* rename = picker.findChild<QPushButton*>(QStringLiteral("btnRenameBank"));

        script.inputs = {std::nullopt, QStringLiteral("语文"), QStringLiteral("高一数学")};
        script.answers = {Answer::No};
        rename->click();  // cancelled
        rename->click();  // a taken name
        QCOMPARE(script.lastText(), QStringLiteral("题库“语文”已经存在!"));
        rename->click();  // No
        QCOMPARE(items(list(picker)), (QStringList{"数学", "语文"}));
        QVERIFY(store::backups(f.folder.dbPath()).isEmpty());

        script.inputs = {QStringLiteral(" 高一数学 ")};
        script.answers = {Answer::Yes};
        rename->click();
        QCOMPARE(script.inputRequests.last().caption, QStringLiteral("题库改名"));
        QVERIFY(script.lastText().startsWith(QStringLiteral("确定把题库“数学”改名为“高一数学”吗?")));
        QCOMPARE(items(list(picker)), (QStringList{"高一数学", "语文"}));
        QCOMPARE(list(picker)->currentText(), QStringLiteral("高一数学"));
        QVERIFY(QDir(f.folder.path()).exists(QStringLiteral("高一数学")));
        QVERIFY(!QDir(f.folder.path()).exists(QStringLiteral("数学")));
        QCOMPARE(store::backups(f.folder.dbPath()).size(), 1);
        QCOMPARE(f.folder.bank(QStringLiteral("高一数学")).count(), 2);

        list(picker)->setEditText(QStringLiteral("物理"));
        rename->click();
        QCOMPARE(script.lastText(), QStringLiteral("题库“物理”不存在!"));
    }

    void deleteBank() {
        Fixture f;
        platform::setProgramFolderForTesting(f.folder.path());
        const auto restore = qScopeGuard([] { platform::setProgramFolderForTesting(QString()); });
        QDir(f.folder.path()).mkpath(QStringLiteral("数学"));
        DialogScript script;
        Tfrmqedlogin picker(f.dataModule);
        auto* remove = picker.findChild<QPushButton*>(QStringLiteral("btnDeleteBank"));
        script.answers = {Answer::No, Answer::Yes};
        remove->click();
        QVERIFY(script.lastText().startsWith(QStringLiteral("确定删除题库“数学”吗?\n其中的 2 道题")));
        QCOMPARE(items(list(picker)), (QStringList{"数学", "语文"}));
        remove->click();
        QCOMPARE(script.lastText(), QStringLiteral("题库“数学”已删除。"));
        QCOMPARE(script.messages.last().icon, platform::Icon::Success);
        QCOMPARE(items(list(picker)), QStringList{"语文"});
        QVERIFY(!QDir(f.folder.path()).exists(QStringLiteral("数学")));
        const QList<store::Backup> backups = store::backups(f.folder.dbPath());
        QCOMPARE(backups.size(), 1);
        QCOMPARE(store::banksIn(backups[0].path), (QStringList{"数学", "语文"}));

        // Without a backup nothing is deleted.
        QDir(store::backupFolder(f.folder.dbPath())).removeRecursively();
        QFile blocker(store::backupFolder(f.folder.dbPath()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        script.answers = {Answer::Yes};
        remove->click();
        QVERIFY2(script.lastText().startsWith(QStringLiteral("无法备份数据库")), qPrintable(script.lastText()));
        QCOMPARE(items(list(picker)), QStringList{"语文"});
        QCOMPARE(f.folder.bank(QStringLiteral("语文")).count(), 1);

        // Enter in the list and "确 定" still choose the bank.
        QTest::keyClick(list(picker), Qt::Key_Return);
        QCOMPARE(picker.chosenBank(), QStringLiteral("语文"));
    }

    void unusableDatabaseStillOpensAndReports() {
        QTemporaryDir folder;  // no data folder: the database cannot be opened
        DialogScript script;
        TDataModule12 dataModule(folder.path());
        QVERIFY(!dataModule.isOpen());
        QVERIFY(dataModule.openError().contains(QStringLiteral("tk.db")));
        QVERIFY(!QDir(folder.path()).exists(QStringLiteral("data")));

        Tfrmqedlogin picker(dataModule);
        QCOMPARE(list(picker)->count(), 0);
        list(picker)->setEditText(QStringLiteral("数学"));
        ok(picker)->click();
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
        QVERIFY(picker.chosenBank().isEmpty());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
