// Takes a PNG of every window of both programs, as a person would see it, on
// a copy of the program folder (so the real database is not touched).
// Run under Xvfb by scripts/screenshots.
#include "authoring/import.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "practice/prxdlogin.h"
#include "practice/logic/grading.h"
#include "practice/logic/login.h"
#include "practice/logic/studyrules.h"
#include "practice/prxdmain.h"
#include "store/study.h"
#include "store/datamodule.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListView>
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

// A study record of `student` on `bank` over the last three weeks: answers
// of every chapter (some chapters harder than others), a few mock tests and
// favourites, with the rules of the wrong-answer book and the review
// schedule applied as the program applies them.
void makeStudyRecord(store::DataModule& dm, const QString& bank, const QString& student) {
    practice::Login login(dm);
    QString problem;
    if (!login.open(bank, student, &problem)) return;
    auto study = store::openStudyStore(dm.dataFolder());
    const auto rules = practice::studyRules(practice::WrongBookRule{});
    const QDateTime now = QDateTime::currentDateTime();
    quint32 seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const QStringList& ids = login.ids();
    for (int day = 20; day >= 0; --day) {
        const QDateTime at = now.addDays(-day).addSecs(-3600);
        QList<store::StudyAnswer> answers;
        for (int i = 0; i < 25 && !ids.isEmpty(); ++i) {
            const QString& id = ids[int(next() % ids.size())];
            const store::Question q = login.question(id);
            const int hardness = int(qHash(q.chapter) % 40);
            answers << store::StudyAnswer{at.toMSecsSinceEpoch(), at.date().toJulianDay(), bank, student, id,
                                          store::stemHash(q.stem), q.chapter, int(next() % 100) >= hardness + 10,
                                          QStringLiteral("random")};
        }
        study->record(answers, rules);
        if (day % 4 == 0) {
            const int right = 14 + int(next() % 6);
            study->addTest({at.toMSecsSinceEpoch(), bank, student, 20, right, 20 - right, practice::cj(right, 20),
                            QStringLiteral("00:12:30")});
        }
    }
    for (int i = 0; i < 6 && i < ids.size(); ++i) {
        const store::Question q = login.question(ids[i * 3 % ids.size()]);
        study->setFavourite(bank, student, {q.id, store::stemHash(q.stem), q.chapter}, true,
                            now.toMSecsSinceEpoch() - i * 60000);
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
    }
    {
        Tfrmprxlogin login(dm);
        login.show();
        shoot(&login, "prxd-1-login");
    }
    makeStudyRecord(dm, bank, QStringLiteral("张三"));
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
        click(&main, "btnWrongBook");
        shoot(&main, "prxd-10-wrongbook");
        click(&main, "btnFavourites");
        shoot(&main, "prxd-11-favourites");
        click(&main, "btnStudyRecord");
        shoot(&main, "prxd-12-record");
    }
    return 0;
}
