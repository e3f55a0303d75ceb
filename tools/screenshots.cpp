// Takes a PNG of every window of both programs, as a person would see it, on
// a copy of the program folder (so the real database is not touched).
// Run under Xvfb by scripts/screenshots.
#include "authoring/checkdb.h"
#include "authoring/duplicates.h"
#include "authoring/import.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "practice/prxdlogin.h"
#include "practice/prxdmain.h"
#include "store/backup.h"
#include "store/bank.h"
#include "store/datamodule.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

QString outDir;

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(40);
    }
}

void shoot(QWidget* w, const QString& name) {
    settle();
    const QString file = outDir + "/" + name + ".png";
    if (!w->window()->grab().save(file)) std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
    std::printf("%s\n", qPrintable(file));
}

void click(QWidget* root, const char* name) {
    if (auto* b = root->findChild<QAbstractButton*>(name)) {
        b->click();
    } else if (auto* w = root->findChild<QWidget*>(name)) {
        QTest::mouseClick(w, Qt::LeftButton);
    } else {
        std::fprintf(stderr, "no control %s\n", name);
    }
    settle();
}

void copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    platform::initApplication(app, QStringLiteral("博闻题库"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots <program folder> <output folder>\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    QTemporaryDir copy;
    copyFolder(QString::fromLocal8Bit(argv[1]), copy.path());
    QFile::remove(copy.path() + "/config.ini");
    platform::setProgramFolderForTesting(copy.path());
    platform::DialogScript script;  // nothing may block
    store::DataModule dm(copy.path());
    const QString bank = QStringLiteral("示例题库");

    {
        Tfrmqedlogin login(dm);
        login.show();
        shoot(&login, "qed-1-picker");
    }
    {
        Tfrmqedmain editor(dm, bank);
        editor.resize(1486, 834);
        editor.show();
        if (auto* list = editor.findChild<QListView*>("MlSkinListBox1")) {
            const QModelIndex index = list->model()->index(8, 0);
            list->setCurrentIndex(index);
            list->clicked(index);
        }
        shoot(&editor, "qed-2-editor");
        Tfrmimport import(dm, &editor);
        import.show();
        shoot(&import, "qed-3-import");
        import.close();

        // The search: a query typed, the list filtered.
        if (auto* search = editor.findChild<QLineEdit*>("edtSearch")) {
            search->setFocus();
            // Typed as an input method commits Chinese.
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("电"));
            QCoreApplication::sendEvent(search, &typed);
            if (auto* list = editor.findChild<QListView*>("MlSkinListBox1")) {
                const QModelIndex first = list->model()->index(0, 0);
                list->setCurrentIndex(first);
                list->clicked(first);
            }
            shoot(&editor, "qed-4-search");
            search->clear();
        }
    }
    {
        // A bank as teachers' banks become: a question typed in again with
        // other punctuation, and two adapted from others.
        store::Bank demo = dm.bank(bank);
        const auto retype = [&](const QString& from, const QString& id, const QString& stem) {
            store::Question q = demo.read(from).value();
            q.id = id;
            q.stem = stem;
            return q;
        };
        {
            store::BankWriter writer(demo, store::WriteMode::Append);
            writer.add(retype(QStringLiteral("2"), QStringLiteral("25"), QStringLiteral("下列物质中 ，属于纯净物的是？")));
            writer.add(retype(QStringLiteral("11"), QStringLiteral("26"),
                              QStringLiteral("一个人用100N的力推箱子,箱子没有动,则箱子受到的摩擦力")));
            writer.add(retype(QStringLiteral("18"), QStringLiteral("27"), QStringLiteral("绿色植物进行光合作用的主要器官是")));
            writer.commit();
        }
        Tfrmqedmain editor(dm, bank);
        editor.resize(1486, 834);
        editor.show();
        settle();
        editor.btnDuplicatesClick();
        if (Tfrmduplicates* duplicates = editor.duplicatesWindow()) {
            duplicates->resize(900, 560);
            while (!duplicates->finished()) QTest::qWait(50);
            shoot(duplicates, "qed-5-duplicates");
            duplicates->close();
        }
        // The database check with the backups that steps like these keep.
        store::backupDatabase(dm.db(), QStringLiteral("题库改名前"));
        store::backupDatabase(dm.db(), QStringLiteral("清空导入前"));
        Tfrmcheckdb check(dm, bank, &editor);
        check.show();
        if (auto* table = check.findChild<QTableWidget*>("tblBackups")) table->selectRow(0);
        shoot(&check, "qed-6-checkdb");
    }
    {
        Tfrmprxlogin login(dm);
        login.show();
        shoot(&login, "prxd-1-login");
    }
    {
        Tfrmprxmain main(dm, bank, QStringLiteral("张三"));
        main.resize(1366, 800);
        main.show();
        shoot(&main, "prxd-2-home");
        click(&main, "MlSkinToolButton1");
        shoot(&main, "prxd-3-manual");
        click(&main, "MlSkinImageButton4");
        click(&main, "mlskncbtn2");
        click(&main, "MlSkinCheckBox1");
        click(&main, "MlSkinButton3");
        click(&main, "MlSkinButton4");
        shoot(&main, "prxd-4-practice");
        click(&main, "mlskncbtn3");
        click(&main, "MlSkinCheckBox6");
        click(&main, "MlSkinButton6");
        click(&main, "MlSkinButton5");
        shoot(&main, "prxd-5-test");
        click(&main, "MlSkinButton7");
        shoot(&main, "prxd-6-test-graded");
        click(&main, "mlskncbtn4");
        shoot(&main, "prxd-7-ranking");
        click(&main, "mlskncbtn5");
        shoot(&main, "prxd-8-settings");
        click(&main, "mlskncbtn6");
        shoot(&main, "prxd-9-about");
    }
    return 0;
}
