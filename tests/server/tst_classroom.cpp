// Both programs in the classroom mode: server.ini read at the start, the
// password box, the engine shown in the windows, "清空成绩" of the practice
// program, which on a server deletes nothing, and a test handed in while the
// server is away.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "authoring/datamodule.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "platform/dialogs.h"
#include "platform/server.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/logic/study.h"
#include "practice/prxdlogin.h"
#include "practice/prxdmain.h"
#include "practice/rankingpage.h"
#include "practice/testpage.h"
#include "store/results.h"
#include "store/study.h"
#include "tests/common/fixture.h"
#include "tests/common/ownserver.h"
#include "tests/common/paths.h"

namespace {

// WriteOnly truncates, so a second call replaces the file whole; enginesShown() relies on this to
// turn from the teacher to the student. A file that can't be opened or takes fewer bytes than
// given ends the test program through qFatal, since every later check would judge the wrong
// settings.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

// server.ini naming this process's database on the test server as `user`.
void pointAtTestServer(const QString& folder, const QString& user) {
    const store::ServerSettings s = fixture::serverSettings(user, fixture::processDatabase());
    // The numbers follow the order of the arg calls. The last call fills %3 and %4 in one pass, so
    // a percent sign in the database name is not taken for a place marker. No password goes into
    // the file.
    writeFile(platform::serverSettingsPath(folder), QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\nuser=%4\n")
                                                        .arg(s.host)
                                                        .arg(s.port)
                                                        .arg(s.database, user)
                                                        .toUtf8());
}

}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of the
// function with the same name and "_data". A new row therefore needs no new slot.
class TestClassroom : public QObject {
    Q_OBJECT

private slots:
    void settingsFile_data();
    void settingsFile();
    void connectingMessages_data();
    void connectingMessages();
    void passwordBox();
    void enginesShown();
    void studentCannotClearResults();
    void encryptedAsTheSettingsFileSays();
    void testHandedInWhileTheServerIsAway();
};

// Each row is the text of one server.ini and what platform::serverConnect() must make of it. There
// are three outcomes: a label and no problem (a usable server), a problem and no label (a damaged
// file), or neither, which is the first row alone. `problem` is only a part of the message.
void TestClassroom::settingsFile_data() {
    QTest::addColumn<QByteArray>("text");  // "-": no file
    QTest::addColumn<QString>("label");    // the server named, "" for the file
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no file") << QByteArray("-") << "" << 0 << "";
    QTest::newRow("server") << QByteArray("[Server]\r\nhost = 10.0.0.5 \r\nport=5433\r\ndatabase=qbank\r\nuser=s01\r\n")
                            << "10.0.0.5/qbank" << 5433 << "";
    // Without a port line PostgreSQL's usual 5432 applies.
    QTest::newRow("default port") << QByteArray("[server]\nhost=h\ndatabase=d\n") << "h/d" << 5432 << "";
    QTest::newRow("no host") << QByteArray("[server]\ndatabase=d\n") << "" << 0 << "host=";
    QTest::newRow("no database") << QByteArray("[server]\nhost=h\n") << "" << 0 << "database=";
    // 99999 is past 65535, the highest TCP port; the message must repeat the number as written.
    QTest::newRow("bad port") << QByteArray("[server]\nhost=h\ndatabase=d\nport=99999\n") << "" << 0 << "99999";
    // An empty file is not a missing one: it exists, so a server is meant and the host is asked
    // for.
    QTest::newRow("empty file") << QByteArray("") << "" << 0 << "host=";
    QTest::newRow("timeout") << QByteArray("[server]\nhost=h\ndatabase=d\ntimeout=30\n") << "h/d" << 5432 << "";
    QTest::newRow("timeout too long") << QByteArray("[server]\nhost=h\ndatabase=d\ntimeout=3000000\n") << "" << 0
                                      << "timeout=3000000 不是 1 到 300";
    // 99999999999 does not fit a 32-bit int (at most 2147483647). The message must still quote the
    // text of the file, not a number cut or turned to 0.
    QTest::newRow("timeout past int") << QByteArray("[server]\nhost=h\ndatabase=d\ntimeout=99999999999\n") << "" << 0
                                      << "timeout=99999999999";
    // Zero lies just below the range 1 to 300. libpq would take a zero connect_timeout as waiting
    // without end, so it may not pass through.
    QTest::newRow("timeout zero") << QByteArray("[server]\nhost=h\ndatabase=d\ntimeout=0\n") << "" << 0 << "timeout=0";
    QTest::newRow("timeout words") << QByteArray("[server]\nhost=h\ndatabase=d\ntimeout=五秒\n") << "" << 0
                                   << "timeout=五秒";
    QTest::newRow("encrypted") << QByteArray("[server]\nhost=h\ndatabase=d\nsslmode=require\n") << "h/d" << 5432 << "";
    // "always" is not among libpq's sslmode values; it is refused while the file is read, before a
    // connection is tried.
    QTest::newRow("bad sslmode") << QByteArray("[server]\nhost=h\ndatabase=d\nsslmode=always\n") << "" << 0
                                 << "sslmode=“always”";
    // The fresh folder holds no none.crt, so a certificate that is named but absent is reported at
    // reading too.
    QTest::newRow("no certificate") << QByteArray("[server]\nhost=h\ndatabase=d\nsslrootcert=none.crt\n") << "" << 0
                                    << "none.crt";
}

void TestClassroom::settingsFile() {
    QFETCH(QByteArray, text);
    QFETCH(QString, label);
    QFETCH(int, port);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    // "-" leaves the folder without the file, while "" writes an empty one; the two rows expect
    // different results.
    if (text != "-") writeFile(platform::serverSettingsPath(dir.path()), text);
    const store::Connect how = platform::serverConnect(dir.path());
    // Checked both ways: a server where a label is expected, and none where it is empty. The guard
    // below then only keeps the optional from being read when it is empty.
    QCOMPARE(how.server.has_value(), !label.isEmpty());
    if (how.server) {
        QCOMPARE(how.server->label(), label);
        QCOMPARE(how.server->port, port);
        // serverConnect() must also supply the password callback, or a server that wants a
        // password could not be opened from the programs.
        QVERIFY(how.askPassword);
    }
    if (problem.isEmpty()) {
        QVERIFY2(how.problem.isEmpty(), qPrintable(how.problem));
    } else {
        // The message has to name both the faulty entry and the file it stands in.
        QVERIFY2(how.problem.contains(problem) && how.problem.contains("server.ini"), qPrintable(how.problem));
        // A damaged settings file opens nothing, not the file instead.
        store::DataModule dm(dir.path(), how);
        QVERIFY(!dm.isOpen());
        // The reason arrives unchanged, so the user reads about the settings file and not about a
        // failed connection.
        QCOMPARE(dm.openError(), how.problem);
    }
}

// What a program says when server.ini leads nowhere: each cause in its own
// words, naming what to correct; only a server that is not there is called
// "not running".
void TestClassroom::connectingMessages_data() {
    QTest::addColumn<QString>("host");  // "": the test server's
    QTest::addColumn<int>("port");      // 0: the test server's
    QTest::addColumn<QString>("more");  // further lines of the [server] section
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("notRunning");
    // The .invalid domain is reserved and never resolves, so this row fails at the name lookup on
    // every machine.
    QTest::newRow("unknown host") << "qbank-no-such-host.invalid" << 0 << ""
                                  << QStringList{"找不到名为“qbank-no-such-host.invalid”的服务器", "host="} << false;
    // Host and port are the running test server's, so only the timeout line can be what keeps the
    // module closed.
    QTest::newRow("timeout too long") << "" << 0 << "timeout=3000000"
                                      << QStringList{"timeout=3000000", "1 到 300", "server.ini"} << false;
    // Port 1 on the loopback address, where no server is expected to listen: the connection is
    // refused, the one cause here that may be called "not running".
    QTest::newRow("no server") << "127.0.0.1" << 1 << "" << QStringList{"服务器没有开启", "端口 1"} << true;
}

void TestClassroom::connectingMessages() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, more);
    QFETCH(QStringList, words);
    QFETCH(bool, notRunning);
    const store::ServerSettings s = fixture::serverSettings(QStringLiteral("student"), fixture::processDatabase());
    QTemporaryDir dir;
    // An empty host or port 0 falls back to the running test server, so each row spoils one
    // setting only. `more` lands inside [server] because it follows that section's last key.
    writeFile(platform::serverSettingsPath(dir.path()), QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\n%4\n")
                                                            .arg(host.isEmpty() ? s.host : host)
                                                            .arg(port ? port : s.port)
                                                            .arg(s.database, more)
                                                            .toUtf8());
    // Given only the folder, the module reads server.ini by itself, the way the programs do.
    TDataModule12 dm(dir.path());
    QVERIFY(!dm.isOpen());
    for (const QString& word : words) QVERIFY2(dm.openError().contains(word), qPrintable(dm.openError()));
    // Compared as an equality, so the rows with false also fail if the words about a stopped
    // server slip into their message.
    QCOMPARE(dm.openError().contains(QStringLiteral("服务器没有开启")), notRunning);
}

// Opens the module twice against the same server, once with the right password typed and once with
// the box cancelled, then tries the box itself without a connection.
void TestClassroom::passwordBox() {
    fixture::ProgramFolder folder;
    pointAtTestServer(folder.path(), QStringLiteral("teacher"));
    const QByteArray passFile = qgetenv("PGPASSFILE");
    // libpq looks up passwords in the file PGPASSFILE names. Pointing it at a path that does not
    // exist makes the server's demand for a password reach the box; with the usual file no box
    // would be needed.
    qputenv("PGPASSFILE", "/nonexistent");
    const QString password = fixture::serverPassword(QStringLiteral("teacher"));
    {
        platform::DialogScript script;
        script.inputs.push_back(password);
        TDataModule12 dm(folder.path());
        QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
        // One request only: a right password must not be asked for a second time.
        QCOMPARE(script.inputRequests.size(), 1);
        QCOMPARE(script.inputRequests[0].caption, QStringLiteral("服务器密码"));
        // The prompt names the server, so the user knows which password is wanted.
        QVERIFY(script.inputRequests[0].prompt.contains(dm.path()));
    }
    {
        platform::DialogScript script;  // cancelled
        TDataModule12 dm(folder.path());
        QVERIFY(!dm.isOpen());
        QVERIFY(dm.openError().contains(QStringLiteral("要求输入")));
    }
    qputenv("PGPASSFILE", passFile);
    // The box itself: its name, and a line that never shows the password.
    platform::ServerPasswordBox box(fixture::serverSettings("teacher", "qbank"), QStringLiteral("原因"));
    QCOMPARE(box.objectName(), QStringLiteral("dlgServerPassword"));
    QCOMPARE(box.edit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(box.edit(), "abc");
    QCOMPARE(box.password(), QStringLiteral("abc"));
}

// Walks one folder through three states: server.ini with the teacher, then with the student, then
// no server.ini. The same windows must show the engine in the first two and nothing of it in the
// last.
void TestClassroom::enginesShown() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    pointAtTestServer(folder.path(), QStringLiteral("teacher"));
    // The expected text is spelled out instead of taken from engineText(), so a change of the
    // wording is noticed here.
    const QString engine = QStringLiteral("服务器: 127.0.0.1/") + fixture::processDatabase();
    {
        TDataModule12 dm(folder.path());
        QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
        Tfrmqedmain qed(dm, QStringLiteral("数学"));
        QVERIFY2(qed.windowTitle().endsWith("(" + engine + ")"), qPrintable(qed.windowTitle()));
        auto* label = qed.statusBar()->findChild<QLabel*>(QStringLiteral("engineLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), engine);
    }
    // Rewrites server.ini; the module built next reads it afresh and connects as the student.
    pointAtTestServer(folder.path(), QStringLiteral("student"));
    {
        TDataModule12 dm(folder.path());
        Tfrmprxmain prxd(dm, QStringLiteral("数学"), QStringLiteral("张三"));
        QVERIFY2(prxd.windowTitle().endsWith("(" + engine + ")"), qPrintable(prxd.windowTitle()));
        auto* label = prxd.findChild<QLabel*>(QStringLiteral("engineLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), engine);
    }
    // The two login windows name the server as the main windows do.
    {
        TDataModule12 dm(folder.path());
        Tfrmqedlogin qedLogin(dm);
        Tfrmprxlogin prxdLogin(dm);
        // The list's type is written out because the two pointers have different classes, from
        // which no common element type could be deduced.
        for (QWidget* login : std::initializer_list<QWidget*>{&qedLogin, &prxdLogin}) {
            QVERIFY2(login->windowTitle().endsWith("(" + engine + ")"), qPrintable(login->windowTitle()));
            auto* label = login->findChild<QLabel*>(QStringLiteral("engineLabel"));
            QVERIFY(label);
            QCOMPARE(label->text(), engine);
            // The windows are never shown here, so isVisible() would be false in any case;
            // isHidden() tells whether the label itself was hidden.
            QVERIFY(!label->isHidden());
        }
    }
    // The file: the titles as always.
    QFile::remove(platform::serverSettingsPath(folder.path()));
    // With server.ini gone the same folder opens its local database file.
    TDataModule12 file(folder.path());
    QVERIFY(!file.isServer());
    QCOMPARE(file.engineText(), QString());
    Tfrmqedlogin qedLogin(file);
    Tfrmprxlogin prxdLogin(file);
    for (QWidget* login : std::initializer_list<QWidget*>{&qedLogin, &prxdLogin}) {
        QVERIFY(!login->windowTitle().contains(QStringLiteral("服务器")));
        // Without a server the label still exists and is only hidden, so findChild() has to find
        // it here too.
        QVERIFY(login->findChild<QLabel*>(QStringLiteral("engineLabel"))->isHidden());
    }
    // The hidden label must take no room: the window keeps the height of 365.
    QCOMPARE(qedLogin.height(), 365);
}

// The result row is written and counted through the fixture's connection, not the student's, so
// the final count shows what the server really holds.
void TestClassroom::studentCannotClearResults() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    store::Results(*folder.db)
        .add({QStringLiteral("张三"), QStringLiteral("数学"), 30, QStringLiteral("及格"), 28, 2,
              QStringLiteral("00:10:00")});
    pointAtTestServer(folder.path(), QStringLiteral("student"));
    TDataModule12 dm(folder.path());
    practice::Login login(dm);
    QString problem;
    QVERIFY(login.open(QStringLiteral("数学"), QStringLiteral("张三"), &problem));
    practice::RankingPage page(login, nullptr);
    platform::DialogScript script;
    // A Yes lies ready in case the page asks for confirmation. The single message with only an OK
    // button shows that it explained and stopped instead.
    script.answers.push_back(platform::Answer::Yes);
    QTest::mouseClick(page.findChild<QLabel*>(QStringLiteral("MlSkinLabel30")), Qt::LeftButton);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QStringLiteral("服务器模式下,成绩由教师清空"));
    QCOMPARE(script.messages[0].buttons, platform::Buttons::Ok);
    QCOMPARE(folder.db->query("SELECT count(*) FROM list").firstInt(), 1);
}

// sslmode and sslrootcert (relative to server.ini) reach the connection: the
// program checks the test server against the certificate scripts/server made.
void TestClassroom::encryptedAsTheSettingsFileSays() {
    fixture::ProgramFolder folder;
    pointAtTestServer(folder.path(), QStringLiteral("student"));
    QFile ini(platform::serverSettingsPath(folder.path()));
    // Appending works because [server] is the file's only section, so the new keys still belong to
    // it.
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("sslmode=verify-full\nsslrootcert=certs/server.crt\n");
    ini.close();
    QDir(folder.path()).mkpath(QStringLiteral("certs"));
    // The copy must be in place before serverConnect() runs, since a missing certificate already
    // counts as a damaged settings file.
    QVERIFY(QFile::copy(fixture::testServer().folder + QStringLiteral("/server.crt"),
                        folder.path() + QStringLiteral("/certs/server.crt")));
    const store::Connect how = platform::serverConnect(folder.path());
    QVERIFY2(how.problem.isEmpty(), qPrintable(how.problem));
    QCOMPARE(how.server->sslMode, QStringLiteral("verify-full"));
    store::DataModule dm(folder.path(), how);
    QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
    // Asks the server about this very session (its own backend pid), so the check rests on the
    // connection made and not on the settings passed in.
    store::Statement st = dm.db().prepare(
        QStringLiteral("SELECT ssl::text FROM pg_catalog.pg_stat_ssl WHERE pid = pg_catalog.pg_backend_pid()"));
    QVERIFY(st.step());
    QCOMPARE(st.text(0), QStringLiteral("true"));
}

// The server stops during a test: "交 卷" keeps the result in the spool with
// its one message, and the test goes into the study record from what the
// page holds, without asking the server again.
void TestClassroom::testHandedInWhileTheServerIsAway() {
    // A server of the test's own, because it is stopped halfway; the shared one must keep running
    // for the other tests.
    const fixture::OwnServer server;
    QVERIFY(server.ready());
    store::Connect how = server.connect(QString());

    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("data")));
    {
        // Only a teacher may create a bank, so the questions go in under that role. The block ends
        // that connection before the student's begins.
        how.server->user = QStringLiteral("teacher");
        store::DataModule teacher(data.path(), how);
        QVERIFY2(teacher.isOpen(), qPrintable(teacher.openError()));
        teacher.catalogue().create(QStringLiteral("数学"));
        fixture::addQuestions(teacher.db(), QStringLiteral("数学"),
                              {fixture::numbered(1), fixture::numbered(2), fixture::numbered(3)});
    }
    how.server->user = QStringLiteral("student");
    store::DataModule dm(data.path(), how);
    QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
    practice::Login login(dm);
    QString problem;
    QVERIFY(login.open(QStringLiteral("数学"), QStringLiteral("张三"), &problem));
    practice::Study study(login);
    study.open(data.path());
    // Without recording, the checks of the study record at the end would have nothing to read.
    QVERIFY(study.recording());
    practice::StudySettings studySettings;
    practice::TestPage page(login);
    // Both objects are passed by address and declared before the page, so they outlive it.
    page.setStudy(&study, &studySettings);
    practice::Settings settings;
    // Three questions asked for and three in the bank: the test takes all of them.
    settings.testCount = QStringLiteral("3");
    settings.testMinutes = QStringLiteral("10");
    QVERIFY(page.startTest(settings, {}));
    page.MlSkinButton6Click();  // nothing ticked: wrong
    page.MlSkinButton5Click();  // the second question is shown, the third never

    // Stopped only now, when the test is under way; from here on the page must manage with what it
    // holds.
    QVERIFY(server.stop());
    platform::DialogScript script;
    page.findChild<QPushButton*>(QStringLiteral("MlSkinButton7"))->click();
    QVERIFY(!page.running());
    QCOMPARE(dm.spooledResults(), 1);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.lastText(), practice::spooledMessage());

    // Recorded work is written out before a second store opens the same folder to read it.
    study.flush();
    const auto record = store::openStudyStore(data.path());
    const store::StudyScope scope{QStringLiteral("数学"), QStringLiteral("张三")};
    QCOMPARE(record->tests(scope).size(), 1);
    QCOMPARE(record->tests(scope)[0].count, 3);
    // The test counts 3 questions, but only the 2 shown count as answers. Both were left unticked,
    // so both are in the wrong book, while the third, never seen, is in neither.
    QCOMPARE(record->totals(scope).answers, 2);  // the questions the page showed
    QCOMPARE(record->wrongBook(QStringLiteral("数学"), QStringLiteral("张三")).size(), 2);
}

// QTEST_MAIN supplies the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestClassroom)
#include "tst_classroom.moc"
