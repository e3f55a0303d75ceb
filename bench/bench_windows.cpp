// Drives the windows of qed and prxd on a big bank, offscreen, with every
// dialog answered by a script, and reports times and peak memory as JSON
// lines:
//
//   bench_windows setup    <folder> <bank> <questions> <results>
//       a program folder: data/tk.db with a generated bank and `list`
//   bench_windows qed      <folder> <bank>          open the editor on the bank
//   bench_windows prxd     <folder> <bank>          open the main window (login answered)
//   bench_windows practice <folder> <bank> <steps>  next question on the practice page
//   bench_windows test     <folder> <bank> <steps>  next question on the test page
//   bench_windows ranking  <folder> <bank> <repeats> the ranking views over `list`
//   bench_windows bigtest  <folder> <bank> <steps>  a mock test of every question of
//       the bank (on a bank of a million: the grid of a million rows)
//   bench_windows setup-long <folder> <bank> <bytes>
//       a program folder whose bank holds questions with one field of <bytes>
//       bytes each, and one with every field that long
//   bench_windows long     <folder> <bank> <repeats> show each of them on the
//       practice page (analysis panel open) and on the test page
//   bench_windows long-editor <folder> <bank> <repeats> show each of them in
//       the editor, then "修 改" and "保 存" of the last one without a change
//   bench_windows search   <folder> <bank> <query>  type the query into the
//       editor's search field character by character, erase it, type it again
//   bench_windows duplicates <folder> <bank>        "查重": the duplicate window
//       until it lists the exact, then the near duplicates
//   bench_windows new      <folder> <bank>          "出 题" in the editor on the bank,
//       then the duplicate note's finder built while idle
//   bench_windows picker   <folder> <banks>         qed's and prxd's bank pickers
//       over a database of <banks> empty banks (made first when missing)
//
// Every operation runs in a process of its own so that the peak resident
// size (VmHWM) belongs to it; each figure also has the process's CPU time,
// which other work on the machine hardly changes. "start" figures count from
// the entry of main(); when bench/run passes its clock in BENCH_T0_NS
// (CLOCK_REALTIME before it started the process) the time from there to
// main() — loading the program and its libraries — is reported too.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "authoring/datamodule.h"
#include "authoring/duplicates.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "bench/bankgen.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "practice/datamodule.h"
#include "practice/practicepage.h"
#include "practice/prxdlogin.h"
#include "practice/prxdmain.h"
#include "practice/rankingpage.h"
#include "practice/testpage.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/paths.h"

namespace {

qint64 realtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// VmHWM: the peak resident size of this process so far, in MB.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// CPU time of the whole process so far (every thread, since exec), in ms:
// unlike wall time it hardly grows when other work shares the machine.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Lets the window do everything it has queued (layout, expose, painting)
// until nothing is left: the point at which a user could work with it.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

struct Stats {
    double median = 0, min = 0, max = 0;
    int count = 0;
    double cpuMedian = 0;
};

Stats stats(std::vector<double> samples) {
    Stats s;
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.min = samples.front();
    s.max = samples.back();
    s.count = int(n);
    return s;
}

QString statsJson(const char* key, const Stats& s) {
    return QStringLiteral(
               "\"%1\": {\"median_ms\": %2, \"min_ms\": %3, \"max_ms\": %4, \"cpu_median_ms\": %5, \"n\": %6}")
        .arg(QLatin1String(key))
        .arg(s.median, 0, 'f', 3)
        .arg(s.min, 0, 'f', 3)
        .arg(s.max, 0, 'f', 3)
        .arg(s.cpuMedian, 0, 'f', 3)
        .arg(s.count);
}

// Counts the paint events of one widget, to show that a figure includes drawing.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// What a run reports: named figures and single values, printed as one JSON line.
struct Report {
    QStringList fields;
    void add(const char* key, const Stats& s) { fields << statsJson(key, s); }
    void add(const char* key, double value) {
        fields << QStringLiteral("\"%1\": %2").arg(QLatin1String(key)).arg(value, 0, 'f', 3);
    }
    void print(const QString& op) {
        fields.prepend(QStringLiteral("\"op\": \"%1\"").arg(op));
        fields << QStringLiteral("\"peak_mb\": %1").arg(peakMegabytes(), 0, 'f', 1);
        std::printf("{%s}\n", qPrintable(fields.join(QStringLiteral(", "))));
    }
};

const QString kStudent = bench::studentName(0);

void writeSettings(const QString& folder, int practiceCount, int testCount) {
    QFile ini(folder + QStringLiteral("/config.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("config.ini");
    // Random practice and a test of the same size, 45 minutes.
    ini.write(QStringLiteral("[practice]\r\norder=2\r\nnum=%1\r\nChapter=默认\r\nassign=\r\n"
                             "[exam]\r\ntime=45\r\nnum=%2\r\n")
                  .arg(practiceCount)
                  .arg(testCount)
                  .toLocal8Bit());
}

// Every picture the bank names, in its folder: one photo-sized JPEG of
// 800 × 520 (twice the picture box, so it is scaled when shown), hard-linked
// under each name so that a big bank costs one file's space.
void writePictures(store::Database& db, const QString& folder, const QString& bank) {
    QImage image(800, 520, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 520);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 240, 250));
    p.fillRect(image.rect(), sky);
    QRandomGenerator rng(7);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 120, 200));
        p.drawEllipse(QPointF(rng.bounded(800), rng.bounded(520)), 10 + rng.bounded(60), 10 + rng.bounded(60));
    }
    p.end();
    const QString first = folder + QStringLiteral("/picture.jpg");
    if (!image.save(first, "JPG", 85)) throw std::runtime_error("cannot write a JPEG");
    for (store::BankReader rows(store::Bank(db, bank)); rows.next();) {
        const QString stored = rows.text(store::Column::Picture);
        if (stored.isEmpty()) continue;
        const QString file = store::resolvePicturePath(folder, stored);
        QDir().mkpath(QFileInfo(file).path());
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(file).constData()) != 0 &&
            !QFile::copy(first, file))
            throw std::runtime_error("cannot place a picture");
    }
}

int setup(const QStringList& args) {
    const QString folder = args[0];
    QDir(folder).mkpath(QStringLiteral("data"));
    store::Database db(folder + QStringLiteral("/data/tk.db"));
    const int questions = args[2].toInt();
    const int results = args[3].toInt();
    if (questions > 0) {
        bench::generateBank(db, args[1], questions);
        writePictures(db, folder, args[1]);
    }
    bench::generateResults(db, {args[1], QStringLiteral("八年级科学"), QStringLiteral("七年级数学")}, results);
    return 0;
}

// Times `step` `count` times, each until the window has settled.
Stats timeSteps(int count, const std::function<void()>& step) {
    std::vector<double> samples, cpu;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const double cpuStart = cpuMs();
        timer.start();
        step();
        settle();
        samples.push_back(ms(timer.nsecsElapsed()));
        cpu.push_back(cpuMs() - cpuStart);
    }
    Stats s = stats(samples);
    s.cpuMedian = stats(cpu).median;
    return s;
}

// From the entry of main() to the editor on screen with the bank's IDs listed.
int qed(QElapsedTimer& sinceMain, const QString& bank, Report& report) {
    TDataModule12 dm;
    {
        Tfrmqedmain window(dm, bank);
        auto* list = window.findChild<QListView*>(QStringLiteral("MlSkinListBox1"));
        PaintCounter painted(list->viewport());
        window.showMaximized();
        settle();
        report.add("start_ms", ms(sinceMain.nsecsElapsed()));
        report.add("start_cpu_ms", cpuMs());
        report.add("ids", list->model()->rowCount());
        report.add("list_paints", painted.paints);
        // A figure without drawing would flatter the window.
        if (painted.paints == 0) throw std::runtime_error("the window was not painted");
    }
    // A second window in the same process: the cost of the bank alone,
    // without Qt's first-use work (fonts, style).
    std::unique_ptr<Tfrmqedmain> window;
    report.add("again", timeSteps(1, [&] {
                   window = std::make_unique<Tfrmqedmain>(dm, bank);
                   window->showMaximized();
               }));
    return 0;
}

int prxd(QElapsedTimer& sinceMain, const QString& bank, Report& report) {
    Tdm dm;
    {
        Tfrmprxmain window(dm, bank, kStudent);
        PaintCounter painted(&window);
        window.showMaximized();
        settle();
        report.add("start_ms", ms(sinceMain.nsecsElapsed()));
        report.add("start_cpu_ms", cpuMs());
        report.add("ids", window.login().ids().size());
        report.add("window_paints", painted.paints);
        // A figure without drawing would flatter the window.
        if (painted.paints == 0) throw std::runtime_error("the window was not painted");
    }
    std::unique_ptr<Tfrmprxmain> window;
    report.add("again", timeSteps(1, [&] {
                   window = std::make_unique<Tfrmprxmain>(dm, bank, kStudent);
                   window->showMaximized();
               }));
    return 0;
}

int practicePage(const QString& bank, int steps, Report& report) {
    Tdm dm;
    Tfrmprxmain window(dm, bank, kStudent);
    window.showMaximized();
    settle();
    // "练 习" in the random mode: the first question.
    report.add("first", timeSteps(1, [&] { window.mlskncbtn2Click(); }));
    practice::PracticePage* page = window.practicePage();
    if (page->session().picked().size() < steps + 1) throw std::runtime_error("practice did not start");
    // "确 定" then "下一题", as a student goes on.
    report.add("next", timeSteps(steps, [&] {
                   page->MlSkinButton4Click();
                   page->MlSkinButton2Click();
               }));
    // "下一题" alone: the next question's load().
    report.add("load", timeSteps(steps, [&] { page->MlSkinButton2Click(); }));
    return 0;
}

int testPage(const QString& bank, int steps, Report& report) {
    Tdm dm;
    Tfrmprxmain window(dm, bank, kStudent);
    window.showMaximized();
    settle();
    // "模拟测试": the grid and the first question.
    report.add("first", timeSteps(1, [&] { window.mlskncbtn3Click(); }));
    practice::TestPage* page = window.testPage();
    if (!page->running()) throw std::runtime_error("test did not start");
    report.add("next", timeSteps(steps, [&] {
                   page->MlSkinButton6Click();
                   page->MlSkinButton5Click();
               }));
    // "下一题" alone: the next question's loadks().
    report.add("loadks", timeSteps(steps, [&] { page->MlSkinButton5Click(); }));
    return 0;
}

int ranking(const QString& bank, int repeats, Report& report) {
    Tdm dm;
    Tfrmprxmain window(dm, bank, kStudent);
    window.showMaximized();
    settle();
    practice::RankingPage* page = window.rankingPage();
    const QAbstractItemModel* grid = page->findChild<QTableView*>(QStringLiteral("AdvStringGrid2"))->model();
    report.add("results", double(dm.db().query(QStringLiteral("SELECT count(*) FROM list")).firstInt()));
    // "成绩排行": the page and the all-students view, top 10.
    report.add("all", timeSteps(repeats, [&] { window.mlskncbtn4Click(); }));
    report.add("all_rows", grid->rowCount() - 1);
    report.add("student", timeSteps(repeats, [&] { page->MlSkinLabel28Click(); }));
    report.add("student_rows", grid->rowCount() - 1);
    report.add("limited_peak_mb", peakMegabytes());
    // The extreme: the limit at its maximum lists every result.
    auto* spin = page->findChild<QSpinBox*>(QStringLiteral("MlSkinSpinEdit1"));
    report.add("student_unlimited", timeSteps(1, [&] { spin->setValue(spin->maximum()); }));
    report.add("student_unlimited_rows", grid->rowCount() - 1);
    report.add("all_unlimited", timeSteps(1, [&] { page->MlSkinLabel29Click(); }));
    report.add("all_unlimited_rows", grid->rowCount() - 1);
    return 0;
}

// A test of every question of the bank: its start (the draw, the grid and
// the first question), the next question, a revisit of the last row, and
// "交 卷" (grading, the marks and the result row).
int bigTest(const QString& bank, int steps, Report& report) {
    Tdm dm;
    Tfrmprxmain window(dm, bank, kStudent);
    window.showMaximized();
    settle();
    report.add("window_peak_mb", peakMegabytes());
    report.add("first", timeSteps(1, [&] { window.mlskncbtn3Click(); }));
    practice::TestPage* page = window.testPage();
    if (!page->running()) throw std::runtime_error("test did not start");
    report.add("questions", window.n());
    report.add("next", timeSteps(steps, [&] {
                   page->MlSkinButton6Click();
                   page->MlSkinButton5Click();
               }));
    report.add("revisit", timeSteps(steps, [&] { page->AdvStringGrid1ClickCell(window.n(), 0); }));
    report.add("submit", timeSteps(1, [&] { page->MlSkinButton7Click(); }));
    return 0;
}

int setupLong(const QStringList& args) {
    const QString folder = args[0];
    QDir(folder).mkpath(QStringLiteral("data"));
    store::Database db(folder + QStringLiteral("/data/tk.db"));
    bench::generateLongFieldBank(db, args[1], args[2].toInt());
    return 0;
}

// Each question of the long-field bank shown on the practice page (with the
// analysis panel open) and on the test page, `repeats` times each.
int longFields(const QString& bank, int repeats, Report& report) {
    Tdm dm;
    Tfrmprxmain window(dm, bank, kStudent);
    window.showMaximized();
    settle();
    const QStringList& kinds = bench::longFieldKinds();
    if (window.login().ids().size() != kinds.size()) throw std::runtime_error("not the long-field bank");
    report.add("field_bytes", double(dm.bank(bank).read(QStringLiteral("1")).value().options[0].toUtf8().size()));

    window.showPage(Tfrmprxmain::Page::Practice);
    practice::PracticePage* practicePage = window.practicePage();
    practicePage->MlSkinButton3Click();  // the analysis panel, open
    settle();
    for (int i = 0; i < kinds.size(); ++i) {
        // A practice of question i alone, shown again and again.
        practice::Settings only;
        only.mode = practice::Mode::Range;
        only.range = QStringLiteral("%1-%1").arg(i + 1);
        if (!practicePage->start(only, {})) throw std::runtime_error("practice did not start");
        const QByteArray key = "practice " + kinds[i].toUtf8();
        report.add(key.constData(), timeSteps(repeats, [&] { practicePage->load(); }));
    }

    window.mlskncbtn3Click();
    practice::TestPage* page = window.testPage();
    if (!page->running()) throw std::runtime_error("test did not start");
    for (int i = 0; i < kinds.size(); ++i) {
        const QByteArray key = "test " + kinds[i].toUtf8();
        int number = 1;
        while (page->test().id(number) != QString::number(i + 1)) ++number;
        // A click on the question's row: nothing was answered, so only loadks().
        report.add(key.constData(), timeSteps(repeats, [&] { page->AdvStringGrid1ClickCell(number, 0); }));
    }
    return 0;
}

// Each question of the long-field bank shown in the editor by a click on its
// ID, until the window has settled, then the one with every field long saved
// unchanged.
int longFieldsInEditor(const QString& bank, int repeats, Report& report) {
    TDataModule12 dm;
    Tfrmqedmain window(dm, bank);
    window.showMaximized();
    settle();
    auto* list = window.findChild<QListView*>(QStringLiteral("MlSkinListBox1"));
    const QStringList& kinds = bench::longFieldKinds();
    if (list->model()->rowCount() != kinds.size()) throw std::runtime_error("not the long-field bank");
    for (int row = 0; row < kinds.size(); ++row) {
        const QByteArray key = "editor " + kinds[row].toUtf8();
        report.add(key.constData(), timeSteps(repeats, [&] {
                       list->setCurrentIndex(list->model()->index(row, 0));
                       window.MlSkinListBox1ListBoxClick();
                   }));
    }
    report.add("editor save", timeSteps(1, [&] {
                   window.mlskncbtn2Click();
                   window.mlskncbtn3Click();
               }));
    return 0;
}

// One character typed into `edit` as an input method commits it: the way
// Chinese reaches a text field.
void typeCharacter(QLineEdit* edit, QChar c) {
    QInputMethodEvent commit;
    commit.setCommitString(QString(c));
    QCoreApplication::sendEvent(edit, &commit);
}

// The editor's search as a teacher uses it: the query typed into edtSearch
// one character at a time, each keystroke until the list has been filtered
// and painted. The first keystroke reads the bank's texts into the search
// index; the others only compare. Then the query erased again (each
// Backspace widens the filter, the last shows the whole list) and typed
// once more on the index already built.
// "出 题" on the open bank, and the peak memory before and after.
int newQuestion(const QString& bank, Report& report) {
    TDataModule12 dm;
    Tfrmqedmain window(dm, bank);
    window.showMaximized();
    settle();
    report.add("window_peak_mb", peakMegabytes());
    report.add("new", timeSteps(1, [&] { window.mlskncbtn1Click(); }));
    // The finder builds while the editor is idle.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    report.add("new_peak_mb", peakMegabytes());
    return 0;
}

// The bank pickers of both programs over `banks` banks: from the dialog's
// construction until it is shown and idle.
int picker(const QString& folder, int banks, Report& report) {
    {
        store::Database db(folder + QStringLiteral("/data/tk.db"));
        const int have = int(store::Catalogue(db).banks().size());
        store::Transaction transaction(db);
        for (int i = have; i < banks; ++i)
            db.exec(QStringLiteral("CREATE TABLE '科目%1' AS SELECT * FROM base WHERE 1=0")
                        .arg(i + 1, 5, 10, QLatin1Char('0')));
        transaction.commit();
    }
    {
        TDataModule12 dm;
        report.add("qed", timeSteps(1, [&] {
                       Tfrmqedlogin dialog(dm);
                       dialog.show();
                       settle();
                   }));
    }
    Tdm dm;
    report.add("prxd", timeSteps(1, [&] {
                   Tfrmprxlogin dialog(dm);
                   dialog.show();
                   settle();
               }));
    return 0;
}

int search(const QString& bank, const QString& query, Report& report) {
    TDataModule12 dm;
    Tfrmqedmain window(dm, bank);
    window.showMaximized();
    settle();
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("edtSearch"));
    auto* list = window.findChild<QListView*>(QStringLiteral("MlSkinListBox1"));
    auto* count = window.findChild<QLabel*>(QStringLiteral("lblSearchCount"));
    if (!edit || !list || !count || query.size() < 2) throw std::runtime_error("no search field, or a query too short");
    edit->setFocus();
    const int ids = list->model()->rowCount();
    report.add("ids", ids);
    report.add("first", timeSteps(1, [&] { typeCharacter(edit, query[0]); }));
    std::vector<double> typed, cpu;
    auto typeRest = [&] {
        for (int i = 1; i < query.size(); ++i) {
            const Stats one = timeSteps(1, [&] { typeCharacter(edit, query[i]); });
            typed.push_back(one.median);
            cpu.push_back(one.cpuMedian);
        }
    };
    typeRest();
    report.add("found", list->model()->rowCount());
    if (edit->text() != query || !count->text().startsWith(QStringLiteral("找到")))
        throw std::runtime_error("the query did not filter the list");
    report.add("erase", timeSteps(int(query.size()) - 1, [&] { edit->backspace(); }));
    report.add("erase_last", timeSteps(1, [&] { edit->backspace(); }));
    if (list->model()->rowCount() != ids) throw std::runtime_error("erasing the query did not restore the list");
    typeCharacter(edit, query[0]);
    settle();
    typeRest();
    Stats next = stats(typed);
    next.cpuMedian = stats(cpu).median;
    report.add("next", next);
    return 0;
}

// "查重" in the editor's duplicate window: start() reads the stems and lists
// the exact duplicates before it returns; the near duplicates are searched
// beside the window, which shows the progress, until it lists them. Both
// figures count from the start.
int duplicates(const QString& bank, Report& report) {
    TDataModule12 dm;
    Tfrmqedmain editor(dm, bank);
    editor.showMaximized();
    settle();
    Tfrmduplicates window(dm, bank, &editor);
    window.show();
    settle();
    auto* progress = window.findChild<QProgressBar*>(QStringLiteral("prgDuplicates"));
    if (!progress) throw std::runtime_error("no progress bar");
    QElapsedTimer sinceStart;
    const double cpuStart = cpuMs();
    sinceStart.start();
    window.start();
    Stats exact = stats({ms(sinceStart.nsecsElapsed())});
    exact.cpuMedian = cpuMs() - cpuStart;
    report.add("exact", exact);
    int exactGroups = 0;
    for (const authoring::DuplicateGroup& group : window.groups()) exactGroups += group.exact;
    report.add("exact_groups", exactGroups);
    int shown = progress->value();
    int updates = 0;
    while (!window.finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (progress->value() != shown) {
            shown = progress->value();
            ++updates;
        }
        QThread::msleep(2);
    }
    settle();
    Stats near = stats({ms(sinceStart.nsecsElapsed())});
    near.cpuMedian = cpuMs() - cpuStart;
    report.add("near", near);
    report.add("progress_updates", updates);
    int members = 0;
    for (const authoring::DuplicateGroup& group : window.groups()) members += int(group.members.size());
    report.add("near_groups", double(window.groups().size() - exactGroups));
    report.add("members", members);
    report.add("rows", double(window.rows().size()));
    return 0;
}

int usage() {
    std::fputs(
        "usage: bench_windows setup <folder> <bank> <questions> <results>\n"
        "       bench_windows qed|prxd <folder> <bank>\n"
        "       bench_windows practice|test <folder> <bank> <steps>\n"
        "       bench_windows ranking <folder> <bank> <repeats>\n"
        "       bench_windows bigtest <folder> <bank> <steps>\n"
        "       bench_windows setup-long <folder> <bank> <bytes>\n"
        "       bench_windows long|long-editor <folder> <bank> <repeats>\n"
        "       bench_windows search <folder> <bank> <query>\n"
        "       bench_windows duplicates <folder> <bank>\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const qint64 mainNs = realtimeNs();
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (argc < 4) return usage();
    const QString op = QString::fromLocal8Bit(argv[1]);
    if (op == QLatin1String("setup") || op == QLatin1String("setup-long")) {
        if (argc != (op == QLatin1String("setup") ? 6 : 5)) return usage();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        try {
            return op == QLatin1String("setup") ? setup(app.arguments().mid(2)) : setupLong(app.arguments().mid(2));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    const QString& folder = args[0];
    platform::setProgramFolderForTesting(folder);
    platform::DialogScript script;
    Report report;
    const QByteArray t0 = qgetenv("BENCH_T0_NS");
    if (!t0.isEmpty()) report.add("exec_to_main_ms", ms(mainNs - t0.toLongLong()));

    int rc = 0;
    try {
        if (op == QLatin1String("new")) {
            platform::initApplication(app, QStringLiteral("博闻题库--出题端"), platform::Program::Authoring);
            rc = newQuestion(args.value(1), report);
        } else if (op == QLatin1String("picker")) {
            platform::initApplication(app, QStringLiteral("博闻题库--出题端"), platform::Program::Authoring);
            rc = picker(folder, args.value(1).toInt(), report);
        } else if (op == QLatin1String("search") || op == QLatin1String("duplicates")) {
            platform::initApplication(app, QStringLiteral("博闻题库--出题端"), platform::Program::Authoring);
            rc = op == QLatin1String("search") ? search(args.value(1), args.value(2), report)
                                               : duplicates(args.value(1), report);
        } else if (op == QLatin1String("qed") || op == QLatin1String("prxd")) {
            const bool editor = op == QLatin1String("qed");
            platform::initApplication(
                app, editor ? QStringLiteral("博闻题库--出题端") : QStringLiteral("博闻题库--答题端 V2.0"),
                editor ? platform::Program::Authoring : platform::Program::Practice);
            rc = op == QLatin1String("qed") ? qed(sinceMain, args.value(1), report)
                                            : prxd(sinceMain, args.value(1), report);
        } else {
            platform::initApplication(app, QStringLiteral("博闻题库--答题端 V2.0"), platform::Program::Practice);
            const int count = args.value(2).toInt();
            if (count < 1) return usage();
            if (op == QLatin1String("practice") || op == QLatin1String("test")) {
                writeSettings(folder, 2 * count + 1, 2 * count + 1);
                rc = op == QLatin1String("practice") ? practicePage(args[1], count, report)
                                                     : testPage(args[1], count, report);
            } else if (op == QLatin1String("bigtest")) {
                // A count far above any bank: the test takes every question.
                writeSettings(folder, 30, 1000000000);
                rc = bigTest(args[1], count, report);
            } else if (op == QLatin1String("ranking")) {
                rc = ranking(args[1], count, report);
            } else if (op == QLatin1String("long")) {
                writeSettings(folder, 6, 6);
                rc = longFields(args[1], count, report);
            } else if (op == QLatin1String("long-editor")) {
                rc = longFieldsInEditor(args[1], count, report);
            } else {
                return usage();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Any box the windows raised means the figures are not of the normal path.
    for (const auto& message : std::as_const(script.messages)) {
        std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
        rc = 1;
    }
    report.print(op);
    return rc;
}
