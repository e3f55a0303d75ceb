// Takes a PNG of every window of both programs, as a person would see it, on
// a copy of the program folder (so the real database is not touched).
// Run under Xvfb by scripts/screenshots.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "authoring/assign.h"
#include "authoring/assignments.h"
#include "authoring/checkdb.h"
#include "authoring/classstats.h"
#include "authoring/duplicates.h"
#include "authoring/import.h"
#include "authoring/login.h"
#include "authoring/paper.h"
#include "authoring/qedmain.h"
#include "authoring/results.h"
#include "authoring/textimport.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "platform/server.h"
#include "practice/logic/grading.h"
#include "practice/logic/login.h"
#include "practice/logic/studyrules.h"
#include "practice/practicepage.h"
#include "practice/prxdlogin.h"
#include "practice/prxdmain.h"
#include "store/assign.h"
#include "store/backup.h"
#include "store/bank.h"
#include "store/datamodule.h"
#include "store/results.h"
#include "store/study.h"

namespace {

// Set once by main before the first shot; shoot and shootPdfPage build their file names from it.
QString outDir;
// On a small screen under a window manager: main windows are maximised and
// each shot is the whole screen, title bars and all, as a person sees it.
bool smallScreen = false;

// Handling one event often queues others, such as a layout followed by a repaint, so a single pass
// is not enough. Five rounds with 40 ms each give the windows at least 200 ms.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(40);
    }
}

void shoot(QWidget* w, const QString& name) {
    settle();
    if (smallScreen) QTest::qWait(400);  // the window manager places the window
    const QString file = outDir + "/" + name + ".png";
    // grabWindow(0) takes the whole screen, including what the window manager draws. grab() paints
    // the widget itself, without a title bar; going through window() gives the complete top-level
    // window even if `w` is a child.
    const QPixmap shot = smallScreen ? w->screen()->grabWindow(0) : w->window()->grab();
    if (!shot.save(file)) std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
    std::printf("%s\n", qPrintable(file));
}

// Shows a main window at `size`, or maximised on a small screen.
void present(QWidget& w, QSize size) {
    // The size is ignored here, because the window manager decides how large a maximised window
    // is.
    if (smallScreen) {
        w.showMaximized();
        return;
    }
    w.resize(size);
    w.show();
}

// Controls are found by object name at any depth below `root`. A button is triggered through
// click(), which does nothing while it is disabled; another kind of widget gets a mouse press and
// release at its centre. A missing name is only reported, so the run goes on and the shots that
// follow may show the wrong page. The closing settle lets the next step find the page this one
// opened.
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
    // The iterator yields files only, at every depth, so their folders are made as they are needed
    // and empty folders are not carried over.
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Cutting off the length of `from` keeps the relative part: with from "/a/prog", the file
        // "/a/prog/pics/1.png" leaves "/pics/1.png", which is appended to `to`.
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite. That is enough here because the target is a fresh
        // temporary folder.
        QFile::copy(file, target);
    }
}

// A study record of `student` on `bank` over the last three weeks: answers
// of every chapter (some chapters harder than others), a few mock tests and
// favourites, with the rules of the wrong-answer book and the review
// schedule applied as the program applies them.
void makeStudyRecord(store::DataModule& dm, const QString& bank, const QString& student, quint32 seed = 12345) {
    practice::Login login(dm);
    QString problem;
    // If the student cannot be logged in to the bank, no record is made and the later windows show
    // whatever is there.
    if (!login.open(bank, student, &problem)) return;
    // The data module's own study store: the file beside tk.db, or the server's.
    auto study = dm.studyOpener()(store::StudySync::EachCommit);
    const auto rules = practice::studyRules(practice::WrongBookRule{});
    const QDateTime now = QDateTime::currentDateTime();
    // A small generator of its own makes the draws repeatable: the same seed and bank give the
    // same questions. The unsigned arithmetic is meant to wrap at 32 bits, and the shift keeps the
    // upper 16 bits (0 to 65535), since the low bits of such a generator repeat after short
    // periods.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const QStringList& ids = login.ids();
    // Runs from the oldest day to today, so that the rules receive the answers in the order of
    // time. 21 days of 25 answers make 525 for a bank that is not empty.
    for (int day = 20; day >= 0; --day) {
        const QDateTime at = now.addDays(-day).addSecs(-3600);
        QList<store::StudyAnswer> answers;
        for (int i = 0; i < 25 && !ids.isEmpty(); ++i) {
            // Questions are drawn with repetition, so the same one can come up on several days or
            // twice on one day.
            const QString& id = ids[int(next() % ids.size())];
            const store::Question q = login.question(id);
            // Gives each chapter a fixed hardness from 0 to 39. An answer below is right when a
            // draw from 0 to 99 reaches hardness + 10: at hardness 0 that is 90 draws in 100, at
            // 39 it is 51. Some chapters therefore stand out as weak in the statistics.
            const int hardness = int(qHash(q.chapter) % 40);
            answers << store::StudyAnswer{at.toMSecsSinceEpoch(),
                                          at.date().toJulianDay(),
                                          bank,
                                          student,
                                          id,
                                          store::stemHash(q.stem),
                                          q.chapter,
                                          int(next() % 100) >= hardness + 10,
                                          QStringLiteral("random")};
        }
        study->record(answers, rules);
        // True on days 20, 16, 12, 8, 4 and 0, so six tests are added. Each has 14 to 19 right
        // answers of 20, and the wrong ones are the rest, which keeps the two counts consistent
        // with the total.
        if (day % 4 == 0) {
            const int right = 14 + int(next() % 6);
            study->addTest({at.toMSecsSinceEpoch(), bank, student, 20, right, 20 - right, practice::cj(right, 20),
                            QStringLiteral("00:12:30")});
        }
    }
    // Takes every third question: 0, 3, 6 up to 15 in a bank of 16 or more, wrapping round in a
    // smaller one. The test of i against the size also keeps an empty bank from reaching the
    // modulo by zero. Each favourite is dated a minute before the one preceding it, which gives
    // them a definite order.
    for (int i = 0; i < 6 && i < ids.size(); ++i) {
        const store::Question q = login.question(ids[i * 3 % ids.size()]);
        study->setFavourite(bank, student, {q.id, store::stemHash(q.stem), q.chapter}, true,
                            now.toMSecsSinceEpoch() - i * 60000);
    }
}

// Both programs on the server of scripts/server in `server` (its
// server.conf and password file), with the engine shown; and the password box.
// A unit test of the bank published for the class: open from an hour ago
// until tomorrow, 45 minutes, options shuffled.
qint64 publishSample(store::AssignmentStore& assignments, store::DataModule& dm, const QString& bank) {
    store::Bank demo = dm.bank(bank);
    QList<store::PaperItem> paper;
    // Questions that cannot be read are left out, so the paper may have fewer than ten. A
    // multiple-choice question counts 4 points, the others 2. The position goes in as 0 here;
    // takeSample works with the positions of the paper read back after publishing.
    for (const QString& id : demo.ids().mid(0, 10))
        if (const std::optional<store::Question> q = demo.read(id))
            paper << store::PaperItem{0, *q, q->type == QStringLiteral("多选题") ? 4 : 2};
    store::Assignment a;
    a.title = QStringLiteral("第一单元测验");
    a.bank = bank;
    // Opening and closing are reckoned in milliseconds from the store's own now(), not from this
    // computer's clock, so the test counts as open even where a server's time differs.
    a.rules.opensAt = assignments.now() - 3600 * 1000;
    a.rules.closesAt = assignments.now() + 24 * 3600 * 1000;
    a.rules.minutes = 45;
    a.rules.shuffleOptions = true;
    return assignments.publish(a, paper);
}

// `student` takes assignment `id`, whose `paper` with its key the teacher
// reads: the first `right` questions right, the others answered "A"; handed
// in unless `handIn` is false.
void takeSample(store::AssignmentStore& assignments, qint64 id, const QList<store::PaperItem>& paper,
                const QString& student, int right, bool handIn) {
    // The attempt returned here ties together the saved answers and the handing in, so it has to
    // come first. With `right` at 8, items at positions up to 8 get the answer of the key and
    // later ones get "A", which is itself right wherever the key happens to be A. The score can
    // therefore be higher than `right` suggests.
    const store::Attempt attempt = assignments.start(id, student);
    for (const store::PaperItem& item : paper)
        assignments.saveAnswer(
            attempt,
            store::GivenAnswer{item.position, {item.position <= right ? item.question.answer : QStringLiteral("A")}});
    // An attempt left open gives the teacher's window a student who is still at work.
    if (handIn) assignments.handIn(attempt, assignments.now());
}

// Plays teacher and student in turn. The role is chosen by rewriting the settings file in
// `folder`, and each data module connects through that file, so `settings` has to run before the
// module that is to use the role. The blocks in braces end one role's windows and module before
// the next role begins.
void shootServer(const QString& folder, const QString& server, const QString& bank) {
    QFile conf(server + "/server.conf");
    if (!conf.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no server in %s\n", qPrintable(server));
        return;
    }
    QByteArray port;
    // Picks the value out of a line such as "port=5433": the five characters "port=" are dropped
    // and the rest is copied as text into the settings file.
    for (const QByteArray& line : conf.readAll().split('\n'))
        if (line.startsWith("port=")) port = line.mid(5);
    // libpq looks at this variable when it connects, so it must be set before the first data
    // module of this function is made.
    qputenv("PGPASSFILE", (server + "/pgpass").toLocal8Bit());
    // WriteOnly truncates, so each call replaces the settings completely. The file is closed when
    // `ini` goes out of scope, which puts the new role on disk before anyone reads it.
    const auto settings = [&](const char* user) {
        QFile ini(platform::serverSettingsPath(folder));
        ini.open(QIODevice::WriteOnly);
        ini.write("[server]\nhost=127.0.0.1\nport=" + port + "\ndatabase=qbank\nuser=" + user + "\n");
    };
    settings("teacher");
    {
        store::DataModule dm(folder, platform::serverConnect(folder));
        Tfrmqedmain editor(dm, bank);
        present(editor, {1486, 834});
        shoot(&editor, "server-1-qed");
    }
    settings("student");
    {
        store::DataModule dm(folder, platform::serverConnect(folder));
        Tfrmprxmain main(dm, bank, QStringLiteral("张三"));
        present(main, {1366, 800});
        shoot(&main, "server-2-prxd");
        // Two students' records and results on the server for the teacher's windows.
        makeStudyRecord(dm, bank, QStringLiteral("张三"), 99);
        // A seed for each student gives them different answers; with the same one their records
        // would be alike.
        makeStudyRecord(dm, bank, QStringLiteral("李四"), 4242);
        const store::Results results = dm.results();
        results.add({QStringLiteral("张三"), bank, 20, QStringLiteral("良好"), 16, 4, QStringLiteral("00:14:10")});
        results.add({QStringLiteral("李四"), bank, 20, QStringLiteral("优秀"), 19, 1, QStringLiteral("00:11:52")});
    }
    // Lives outside the try block because the teacher's window further down selects this
    // assignment. It stays 0 if publishing fails.
    qint64 assignment = 0;
    try {
        // Publishing and reading the paper with its key are done as teacher, answering as student.
        // `paper` is declared outside the inner block so that the key survives the change of role,
        // since takeSample needs it.
        settings("teacher");
        QList<store::PaperItem> paper;
        {
            store::DataModule dm(folder, platform::serverConnect(folder));
            auto teacher = dm.assignOpener()();
            assignment = publishSample(*teacher, dm, bank);
            paper = teacher->paper(assignment, QString());
        }
        settings("student");
        store::DataModule dm(folder, platform::serverConnect(folder));
        auto assignments = dm.assignOpener()();
        // Three students hand in with different numbers of right answers and the fourth does not,
        // so the window shows both finished and open attempts.
        takeSample(*assignments, assignment, paper, QStringLiteral("张三"), 8, true);
        takeSample(*assignments, assignment, paper, QStringLiteral("李四"), 10, true);
        takeSample(*assignments, assignment, paper, QStringLiteral("王五"), 6, true);
        takeSample(*assignments, assignment, paper, QStringLiteral("赵六"), 3, false);
    } catch (const std::exception& e) {
        // A failure here costs only the sample assignment; the windows after it are still
        // photographed.
        std::fprintf(stderr, "assignment: %s\n", e.what());
    }
    settings("teacher");
    {
        store::DataModule dm(folder, platform::serverConnect(folder));
        authoring::ClassStats stats;
        // `stats` is filled by reference and is used when the call's result is false, so the
        // negation here marks the good case.
        if (!authoring::readClassStats(dm, bank, stats)) {
            TdlgClassStats classStats(stats, bank);
            classStats.resize(900, 560);
            classStats.show();
            shoot(&classStats, "server-4-class-stats");
        }
        TdlgResults resultsWindow(&dm, authoring::ResultsTable::read(dm.results()));
        resultsWindow.resize(760, 480);
        resultsWindow.show();
        shoot(&resultsWindow, "server-5-results");
        // The teacher's window over the class at work: its live counts, and
        // the students of the assignment.
        TdlgAssignments assignmentsWindow(dm);
        assignmentsWindow.resize(1000, 620);
        assignmentsWindow.show();
        // The window reads its data while the event loop runs, so the wait has to keep handling
        // events, for at most 10 seconds. A timeout is only reported, and the shot is then taken
        // of whatever is shown.
        if (!QTest::qWaitFor([&] { return assignmentsWindow.snapshots() > 0; }, 10000))
            std::fprintf(stderr, "assignments: not read\n");
        assignmentsWindow.select(assignment);
        // select sets off another read, for the students of the assignment. Without this second
        // wait the shot could show the list before its details have arrived.
        if (!QTest::qWaitFor([&] { return !assignmentsWindow.busy(); }, 10000))
            std::fprintf(stderr, "assignments: details not read\n");
        settle();
        shoot(&assignmentsWindow, "server-6-assignments");
    }
    // The password box is given its settings directly and needs no connection, so it can be shown
    // although the password file would make it unnecessary.
    store::ServerSettings at;
    at.host = QStringLiteral("127.0.0.1");
    at.port = port.toInt();
    at.database = QStringLiteral("qbank");
    at.user = QStringLiteral("student");
    platform::ServerPasswordBox box(at, QStringLiteral("服务器 %1 要求输入登录角色“student”的密码。").arg(at.label()));
    box.show();
    shoot(&box, "server-3-password");
    // Takes away the file that `settings` wrote, so the folder no longer points to the server.
    QFile::remove(platform::serverSettingsPath(folder));
}

// A text file in the numbered form teachers write, with a question that
// cannot be imported and lines that belong to none.
const char* const kTextImportSample =
    "八年级科学第一单元测试\n"
    "章节：第一章 生物\n"
    "1. 光合作用的主要场所是\nA. 叶绿体 B. 线粒体 C. 核糖体 D. 高尔基体\n答案：A\n解析：叶绿体是光合作用的场所。\n"
    "2、下列属于哺乳动物的是\nA、鲸\nB、鲨鱼\nC、海豚\nD、海龟\n【答案】AC\n"
    "（3）地球绕太阳公转一周约为一年。\n正确答案：对\n"
    "4. 水的化学式是____。\n答案：H2O\n"
    "5. 声音不能在真空中传播。\n答案：√\n"
    "6. 简述水循环的主要过程。\n答案：蒸发、水汽输送、降水、径流\n"
    "这一行写错了位置\n";

// The first page of `pdf` as a PNG named `name`, rendered by pdftoppm.
void shootPdfPage(const QString& pdf, const QString& name) {
    // Without the tool this one picture is skipped and the run goes on.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        std::fprintf(stderr, "pdftoppm is missing: scripts/deps installs poppler-utils\n");
        return;
    }
    QProcess p;
    // With -singlefile the output is named exactly as given plus ".png", without a page number, so
    // the argument carries no extension and the result fits the names that shoot produces. -f 1
    // and -l 1 limit the work to the first page, at 80 dots per inch.
    p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                       QStringLiteral("1"), pdf, outDir + "/" + name});
    // waitForFinished is false both when the tool did not start and when it took longer than 60
    // seconds; the exit code covers a run that ended with an error.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        std::fprintf(stderr, "pdftoppm failed on %s\n", qPrintable(pdf));
    std::printf("%s\n", qPrintable(outDir + "/" + name + ".png"));
}

}  // namespace

// The scenes run in a fixed order on one copy of the folder, and later ones build on what earlier
// ones wrote: the questions added, the study records, the published assignment. Moving a block can
// therefore change or empty the pictures after it.
int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    platform::initApplication(app, QStringLiteral("博闻题库"), platform::Program::Authoring);
    // The count is tested first, so argv[3] is read only if it exists. The third argument is
    // either this flag or a server folder, which is why the server scenes at the end ask for both
    // four arguments and no small screen.
    smallScreen = argc == 4 && QByteArray(argv[3]) == "--small-screen";
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: screenshots <program folder> <output folder> [server folder | --small-screen]\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    // The folder and its contents are deleted when main returns. It is declared before `dm`, so
    // the data module is destroyed first and the database is no longer in use when its files go.
    QTemporaryDir copy;
    copyFolder(QString::fromLocal8Bit(argv[1]), copy.path());
    // Settings kept in the given folder would otherwise influence the pictures.
    QFile::remove(copy.path() + "/config.ini");
    // Comes before the data module and the windows, so that whatever looks up the program folder
    // finds the copy.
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
        present(editor, {1486, 834});
        if (auto* list = editor.findChild<QListView*>("MlSkinListBox1")) {
            // Row 8 is the ninth question. Setting the current index does not emit clicked, so the
            // signal is sent by hand for the code that listens to it.
            const QModelIndex index = list->model()->index(8, 0);
            list->setCurrentIndex(index);
            list->clicked(index);
        }
        shoot(&editor, "qed-2-editor");
        Tfrmimport import(dm, &editor);
        import.show();
        shoot(&import, "qed-3-import");
        import.close();

        // The sample goes through the same two steps as a file's text, splitting into lines and
        // recognising questions. The file name is only a label; no such file is read.
        TdlgTextImport textImport(dm, QStringLiteral("第一单元.txt(文本文件(UTF-8))"),
                                  authoring::recognise(authoring::textLines(QString::fromUtf8(kTextImportSample))),
                                  bank, &editor);
        textImport.show();
        shoot(&textImport, "qed-4-text-import");
        textImport.close();

        TdlgPrintPaper paperWindow(dm, bank, QString(), &editor);
        paperWindow.show();
        shoot(&paperWindow, "qed-5-print-paper");
        paperWindow.close();
        // A printed paper of the bank: its first page.
        const QString pdf = copy.path() + "/paper.pdf";
        // Options and choice come from the window just shown, so the printed page agrees with it
        // apart from the title and the seed. The fixed seed makes the draw the same in every run.
        paper::Options options = paperWindow.options();
        options.title = QStringLiteral("八年级科学单元测试卷");
        authoring::PaperChoice choice = paperWindow.choice();
        choice.seed = 1;
        try {
            paper::writePaper(authoring::drawQuestions(dm.bank(bank), choice), options, pdf);
            shootPdfPage(pdf, "qed-6-paper-page");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "paper: %s\n", e.what());
        }
        // The search: a query typed, the list filtered.
        if (auto* search = editor.findChild<QLineEdit*>("edtSearch")) {
            search->setFocus();
            // Typed as an input method commits Chinese.
            QInputMethodEvent typed;
            // An event is used instead of setText because QLineEdit emits textEdited only for
            // input from the user, and code listening to that signal would miss a text set by the
            // program.
            typed.setCommitString(QStringLiteral("电"));
            QCoreApplication::sendEvent(search, &typed);
            if (auto* list = editor.findChild<QListView*>("MlSkinListBox1")) {
                const QModelIndex first = list->model()->index(0, 0);
                list->setCurrentIndex(first);
                list->clicked(first);
            }
            shoot(&editor, "qed-7-search");
            // Empties the filter, so the next scene in this editor does not start from a shortened
            // list.
            search->clear();
        }
        // A fill-in question being written: one answer field per blank of the stem.
        editor.mlskncbtn1Click();
        // The order matters: first the type, then the stem with its blanks, and last the answer
        // fields, which are looked up only after both are in place.
        if (auto* type = editor.findChild<QComboBox*>("MlSkinComboBox2"))
            type->setCurrentText(QStringLiteral("填空题"));
        if (auto* stem = editor.findChild<QPlainTextEdit*>("MlSkinMemo1"))
            stem->setPlainText(QStringLiteral("水是由____和（ ）两种元素组成的,它的化学式是____。"));
        const QStringList answers = {QStringLiteral("氢"), QStringLiteral("氧"), QStringLiteral("H2O/H₂O")};
        // The stem has three blanks, "____", "（ ）" and "____", which match the three answers and
        // the fields edtBlank1 to edtBlank3. A field that is not found is passed over. The third
        // answer gives two accepted spellings with a slash between them.
        for (int i = 0; i < answers.size(); ++i)
            if (auto* blank = editor.findChild<QLineEdit*>(QStringLiteral("edtBlank%1").arg(i + 1)))
                blank->setText(answers[i]);
        settle();
        shoot(&editor, "qed-12-fill-in-editor");
    }
    {
        // A bank as teachers' banks become: a question typed in again with
        // other punctuation, and two adapted from others.
        store::Bank demo = dm.bank(bank);
        // Copies a question whole and changes only its id and stem, so the options and the answer
        // stay equal and the pair differs in wording alone. The bank must contain the ids 2, 11
        // and 18, because value() throws when a question was not read.
        const auto retype = [&](const QString& from, const QString& id, const QString& stem) {
            store::Question q = demo.read(from).value();
            q.id = id;
            q.stem = stem;
            return q;
        };
        {
            // The braces end the writer, after its commit, before the editor opens on the same
            // bank.
            store::BankWriter writer(demo, store::WriteMode::Append);
            writer.add(
                retype(QStringLiteral("2"), QStringLiteral("25"), QStringLiteral("下列物质中 ，属于纯净物的是？")));
            writer.add(retype(QStringLiteral("11"), QStringLiteral("26"),
                              QStringLiteral("一个人用100N的力推箱子,箱子没有动,则箱子受到的摩擦力")));
            writer.add(
                retype(QStringLiteral("18"), QStringLiteral("27"), QStringLiteral("绿色植物进行光合作用的主要器官是")));
            writer.commit();
        }
        Tfrmqedmain editor(dm, bank);
        present(editor, {1486, 834});
        settle();
        editor.btnDuplicatesClick();
        // The comparison goes on after the button's handler has returned. The loop below waits in
        // steps of 50 ms that keep events running, and it has no time limit, so it ends only when
        // the window says it has finished.
        if (Tfrmduplicates* duplicates = editor.duplicatesWindow()) {
            duplicates->resize(900, 560);
            while (!duplicates->finished()) QTest::qWait(50);
            shoot(duplicates, "qed-8-duplicates");
            duplicates->close();
        }
        // The database check with the backups that steps like these keep.
        store::backupDatabase(dm.db(), QStringLiteral("题库改名前"));
        store::backupDatabase(dm.db(), QStringLiteral("清空导入前"));
        // Opened after both backups were made, so its table has rows and the first can be
        // selected.
        Tfrmcheckdb check(dm, bank, &editor);
        check.show();
        if (auto* table = check.findChild<QTableWidget*>("tblBackups")) table->selectRow(0);
        shoot(&check, "qed-9-checkdb");
    }
    {
        Tfrmprxlogin login(dm);
        login.show();
        shoot(&login, "prxd-1-login");
    }
    // Written before the practice windows open for this student, whose wrong-answer book,
    // favourites and record are photographed below.
    makeStudyRecord(dm, bank, QStringLiteral("张三"));
    {
        // "布置测试" with a draw of ten questions, reordered.
        Tfrmqedmain editor(dm, bank);
        // The editor is only the parent here and is never shown. The fields are filled in before
        // the draw is triggered, and the handlers are called directly instead of through their
        // buttons.
        TdlgAssign assign(dm, bank, QString(), &editor);
        assign.resize(900, 640);
        assign.show();
        if (auto* title = assign.findChild<QLineEdit*>("edtAssignTitle"))
            title->setText(QStringLiteral("第一单元测验"));
        if (auto* count = assign.findChild<QSpinBox*>("spnAssignCount")) count->setValue(8);
        if (auto* minutes = assign.findChild<QSpinBox*>("spnAssignMinutes")) minutes->setValue(20);
        assign.btnDrawAssignClick();
        assign.btnAssignDownClick();
        shoot(&assign, "qed-13-assign");
    }
    try {
        // The store is a temporary that lives until the end of this statement, so it is gone once
        // the assignment is published. The student's home page and the last scene both rely on
        // this assignment.
        publishSample(*dm.assignOpener()(), dm, bank);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assignment: %s\n", e.what());
    }
    {
        // One window is walked through from page to page. Each click starts from the page the one
        // before it left open, so the sequence cannot be rearranged freely.
        Tfrmprxmain main(dm, bank, QStringLiteral("张三"));
        present(main, {1366, 800});
        shoot(&main, "prxd-2-home");
        click(&main, "MlSkinToolButton1");
        shoot(&main, "prxd-3-manual");
        // These five clicks lead from the manual to a practice question that has been answered,
        // and only then is the shot taken.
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
        // The same button hands in the mock test here and the assignment further down.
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
        // The assignment on the home page, taken on the test page, handed in.
        click(&main, "mlskncbtn1");
        // Gives the home page 300 ms more than the settling that click already does, to bring up
        // its assignments.
        QTest::qWait(300);
        settle();
        shoot(&main, "prxd-14-assignments-home");
        click(&main, "btnStartAssignment");
        click(&main, "MlSkinCheckBox6");
        click(&main, "MlSkinButton6");
        click(&main, "MlSkinButton5");
        shoot(&main, "prxd-15-assignment");
        click(&main, "MlSkinButton7");
        // The score may arrive after the click has returned, so the label is polled up to 100
        // times at 50 ms, about 5 seconds. It is looked up anew each time because it may not exist
        // at first. When the time runs out, the shot is taken all the same.
        for (int i = 0; i < 100; ++i) {
            auto* score = main.findChild<QLabel*>("lblAssignmentScore");
            if (score && score->text().startsWith(QStringLiteral("得分"))) break;
            QTest::qWait(50);
        }
        settle();
        shoot(&main, "prxd-16-assignment-handed-in");
    }
    {
        // Fill-in questions: two added to the bank, the first answered with
        // one blank wrong; then a paper that prints them.
        store::Bank demo = dm.bank(bank);
        // The new questions join the chapter of question 1. If that question is missing, value_or
        // yields an empty one and the chapter stays blank, whereas value() would throw.
        const QString chapter = demo.read(QStringLiteral("1")).value_or(store::Question{}).chapter;
        const auto fillIn = [&](const char* id, const char* stem, const char* answer, const char* analysis) {
            store::Question q;
            q.id = QString::fromUtf8(id);
            q.type = QStringLiteral("填空题");
            q.stem = QString::fromUtf8(stem);
            q.answer = QString::fromUtf8(answer);
            q.chapter = chapter;
            q.analysis = QString::fromUtf8(analysis);
            return q;
        };
        {
            store::BankWriter writer(demo, store::WriteMode::Append);
            // In the answer, "|" separates the blanks and "/" the accepted alternatives: the first
            // blank wants H2O, the second takes either 氧气 or O2. The ids 28 and 29 continue after
            // 25 to 27, which the duplicates scene added.
            writer.add(fillIn("28", "水的化学式是____，能使带火星的木条复燃的气体是____。", "H2O|氧气/O2",
                              "氧气能支持燃烧，使带火星的木条复燃。"));
            writer.add(fillIn("29", "在标准大气压下，水的沸点是____℃。", "100", "标准大气压下水在100℃沸腾。"));
            writer.commit();
        }
        Tfrmprxmain main(dm, bank, QStringLiteral("张三"));
        present(main, {1366, 800});
        // Exactly these two questions are asked, in the order given, so number 28 is the one on
        // the screen. The callback brings up the practice page.
        main.practicePage()->startList({QStringLiteral("28"), QStringLiteral("29")}, practice::AskedBy::Order,
                                       QString(), [&main] { main.showPage(Tfrmprxmain::Page::Practice); });
        settle();
        // "h2o" is written in small letters on purpose: it is to count as right despite its case,
        // and 二氧化碳 is the one wrong blank.
        if (auto* first = main.findChild<QLineEdit*>("edtBlank1")) first->setText(QStringLiteral("h2o"));
        if (auto* second = main.findChild<QLineEdit*>("edtBlank2")) second->setText(QStringLiteral("二氧化碳"));
        click(&main, "MlSkinButton4");
        shoot(&main, "prxd-13-fill-in");

        paper::Options options;
        options.title = QStringLiteral("八年级科学小测验");
        options.points = {{QStringLiteral("单选题"), 2}, {QStringLiteral("填空题"), 3}};
        authoring::PaperChoice choice;
        // The paper takes the questions listed instead of drawing them: the range and the two
        // single ids stand for 1, 2, 3, 28 and 29.
        choice.draw = authoring::PaperDraw::Listed;
        choice.ids = QStringLiteral("1-3, 28, 29");
        const QString pdf = copy.path() + "/fill-in.pdf";
        try {
            paper::writePaper(authoring::drawQuestions(demo, choice), options, pdf);
            shootPdfPage(pdf, "qed-11-fill-in-paper");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "paper: %s\n", e.what());
        }
    }
    {
        // The class's results once two more students practised.
        makeStudyRecord(dm, bank, QStringLiteral("李四"), 777);
        // Both seeds differ from the default used for 张三, so the class has three distinct records
        // before the statistics are read.
        makeStudyRecord(dm, bank, QStringLiteral("王五"), 4242);
        authoring::ClassStats stats;
        if (!authoring::readClassStats(dm, bank, stats)) {
            TdlgClassStats classStats(stats, bank);
            classStats.resize(900, 560);
            classStats.show();
            shoot(&classStats, "qed-10-class-stats");
        }
    }
    {
        // The results window with a few more tests handed in.
        const store::Results results = dm.results();
        // The grade is passed as text and not worked out here, so it has to agree with the counts
        // by hand, and right and wrong must add up to the total, as 19 + 1 = 20. The four rows
        // cover four grades, and 李四 appears twice to show a student with several results.
        results.add({QStringLiteral("李四"), bank, 20, QStringLiteral("优秀"), 19, 1, QStringLiteral("00:12:40")});
        results.add({QStringLiteral("王五"), bank, 20, QStringLiteral("良好"), 16, 4, QStringLiteral("00:15:05")});
        results.add({QStringLiteral("李四"), bank, 10, QStringLiteral("及格"), 6, 4, QStringLiteral("00:08:31")});
        results.add({QStringLiteral("赵六"), bank, 20, QStringLiteral("不及格"), 9, 11, QStringLiteral("00:19:58")});
        TdlgResults resultsWindow(&dm, authoring::ResultsTable::read(results));
        resultsWindow.resize(760, 480);
        resultsWindow.show();
        shoot(&resultsWindow, "qed-11-results");
    }
    {
        // The teacher's window once 张三 handed the assignment in and two more
        // students are at it.
        try {
            auto assignments = dm.assignOpener()();
            // value(0) gives a default entry when the list is empty, where an index would be out
            // of range.
            const qint64 id = assignments->assignments().value(0).id;
            const QList<store::PaperItem> paper = assignments->paper(id, QString());
            // One student hands in and the other stays at work, so together with 张三's attempt from
            // the practice window the list shows both states.
            takeSample(*assignments, id, paper, QStringLiteral("李四"), 9, true);
            takeSample(*assignments, id, paper, QStringLiteral("王五"), 4, false);
            TdlgAssignments assignmentsWindow(dm);
            assignmentsWindow.resize(1000, 620);
            assignmentsWindow.show();
            if (!QTest::qWaitFor([&] { return assignmentsWindow.snapshots() > 0; }, 10000))
                std::fprintf(stderr, "assignments: not read\n");
            assignmentsWindow.select(id);
            if (!QTest::qWaitFor([&] { return !assignmentsWindow.busy(); }, 10000))
                std::fprintf(stderr, "assignments: details not read\n");
            settle();
            shoot(&assignmentsWindow, "qed-14-assignments");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "assignments: %s\n", e.what());
        }
    }
    // Comes last because shootServer points the copied folder to the server while it works, and
    // the scenes above are meant to use the local database.
    if (argc == 4 && !smallScreen) shootServer(copy.path(), QString::fromLocal8Bit(argv[3]), bank);
    return 0;
}
