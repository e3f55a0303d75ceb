// Takes a PNG of every window of both programs, as a person would see it, on
// a copy of the program folder (so the real database is not touched).
// Run under Xvfb by scripts/screenshots.
#include "authoring/import.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "platform/server.h"
#include "practice/prxdlogin.h"
#include "practice/prxdmain.h"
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

// Both programs on the server of scripts/server in `server` (its
// server.conf and password file), with the engine shown; and the password box.
void shootServer(const QString& folder, const QString& server, const QString& bank) {
    QFile conf(server + "/server.conf");
    if (!conf.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no server in %s\n", qPrintable(server));
        return;
    }
    QByteArray port;
    for (const QByteArray& line : conf.readAll().split('\n'))
        if (line.startsWith("port=")) port = line.mid(5);
    qputenv("PGPASSFILE", (server + "/pgpass").toLocal8Bit());
    const auto settings = [&](const char* user) {
        QFile ini(platform::serverSettingsPath(folder));
        ini.open(QIODevice::WriteOnly);
        ini.write("[server]\nhost=127.0.0.1\nport=" + port + "\ndatabase=qbank\nuser=" + user + "\n");
    };
    settings("teacher");
    {
        store::DataModule dm(folder, platform::serverConnect(folder));
        Tfrmqedmain editor(dm, bank);
        editor.resize(1486, 834);
        editor.show();
        shoot(&editor, "server-1-qed");
    }
    settings("student");
    {
        store::DataModule dm(folder, platform::serverConnect(folder));
        Tfrmprxmain main(dm, bank, QStringLiteral("张三"));
        main.resize(1366, 800);
        main.show();
        shoot(&main, "server-2-prxd");
    }
    store::ServerSettings at;
    at.host = QStringLiteral("127.0.0.1");
    at.port = port.toInt();
    at.database = QStringLiteral("qbank");
    at.user = QStringLiteral("student");
    platform::ServerPasswordBox box(at, QStringLiteral("服务器 %1 要求输入登录角色“student”的密码。").arg(at.label()));
    box.show();
    shoot(&box, "server-3-password");
    QFile::remove(platform::serverSettingsPath(folder));
}

}  // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    platform::initApplication(app, QStringLiteral("博闻题库"));
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: screenshots <program folder> <output folder> [server folder]\n");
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
    if (argc == 4) shootServer(copy.path(), QString::fromLocal8Bit(argv[3]), bank);
    return 0;
}
