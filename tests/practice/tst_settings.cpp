/*
 * Checks reading, writing and interpreting the settings file in a fresh temporary folder. Values
 * are kept as the text that was typed and become numbers only when a practice or a test needs
 * them, so the reading tests compare strings and countsAsNumbers covers the conversion. Reading
 * reports its outcome beside the settings, telling a missing file from one that cannot be read,
 * and gives the defaults in both cases. The last test covers the study settings, which are stored
 * by difference and not as a whole.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "practice/logic/settings.h"
#include "tests/common/files.h"

using practice::Mode;
using practice::Settings;
using testfiles::readFile;
using testfiles::writeFile;

// Lets a Mode be stored in a test data column and fetched again.
Q_DECLARE_METATYPE(practice::Mode)

// The settings file as the settings page reads and writes it; the page's
// own tests (tst_practice_prxdmain) cover what the student sees.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void missingFileGivesTheDefaults();
    void writesTheSixKeysAsTyped();
    void unreadableAndUnwritable();
    void countsAsNumbers_data();
    void countsAsNumbers();
    void studySectionOnlyOnceChanged();
};

void TestSettings::reads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("testCount");
    QTest::newRow("every key")
        << QStringLiteral("[practice]\norder=3\nnum=5\nChapter=第二章\nassign=2-6\n[exam]\ntime=20\nnum=10\n").toUtf8()
        << Mode::Chapter << "5"
        << "第二章"
        << "2-6"
        << "20"
        << "10";
    // This row has a mode and nothing else, so the other columns show the defaults: 30 questions,
    // chapter 默认, no range, 45 minutes and 30 test questions.
    QTest::newRow("order 1") << QByteArray("[practice]\norder=1\n") << Mode::InOrder << "30"
                             << "默认"
                             << ""
                             << "45"
                             << "30";
    QTest::newRow("order 4") << QByteArray("[practice]\norder=4\n") << Mode::Range << "30"
                             << "默认"
                             << ""
                             << "45"
                             << "30";
    // A number outside 1 to 4 is read as no mode, and so is 0 below. Text that is not a number, or
    // a missing key, falls back to random instead.
    QTest::newRow("order 7: no mode") << QByteArray("[practice]\norder=7\n") << Mode::None << "30"
                                      << "默认"
                                      << ""
                                      << "45"
                                      << "30";
    QTest::newRow("order 0: no mode") << QByteArray("[practice]\norder=0\n") << Mode::None << "30"
                                      << "默认"
                                      << ""
                                      << "45"
                                      << "30";
    QTest::newRow("order no number: random") << QByteArray("[practice]\norder=abc\n") << Mode::Random << "30"
                                             << "默认"
                                             << ""
                                             << "45"
                                             << "30";
    QTest::newRow("empty file") << QByteArray() << Mode::Random << "30"
                                << "默认"
                                << ""
                                << "45"
                                << "30";
    // The leading blank, the stray 0x and the negative time all come through unchanged: reading
    // neither trims nor judges.
    QTest::newRow("values as typed") << QByteArray("[practice]\norder=1\nnum= 1 0x\n[exam]\ntime=-5\n") << Mode::InOrder
                                     << " 1 0x"
                                     << "默认"
                                     << ""
                                     << "-5"
                                     << "30";
    // The key num occurs in both sections, and [exam] comes first here, so a search that ignored
    // the sections would swap 7 and 12.
    QTest::newRow("num of each section") << QByteArray("[exam]\nnum=12\n[practice]\nnum=7\n") << Mode::Random << "7"
                                         << "默认"
                                         << ""
                                         << "45"
                                         << "12";
}

void TestSettings::reads() {
    QFETCH(QByteArray, file);
    QFETCH(Mode, mode);
    QFETCH(QString, count);
    QFETCH(QString, chapter);
    QFETCH(QString, range);
    QFETCH(QString, minutes);
    QFETCH(QString, testCount);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    writeFile(path, file);
    const Settings::Read read = Settings::read(path);
    // An empty file still counts as existing, and missing keys are not a problem to report.
    QVERIFY(read.existed);
    QVERIFY(read.problem.isEmpty());
    QCOMPARE(read.settings.mode, mode);
    QCOMPARE(read.settings.practiceCount, count);
    QCOMPARE(read.settings.chapter, chapter);
    QCOMPARE(read.settings.range, range);
    QCOMPARE(read.settings.testMinutes, minutes);
    QCOMPARE(read.settings.testCount, testCount);
    QCOMPARE(readFile(path), file);  // reading writes nothing
}

void TestSettings::missingFileGivesTheDefaults() {
    QTemporaryDir dir;
    const Settings::Read read = Settings::read(dir.filePath("config.ini"));
    // A missing file is the normal first start: no message, the defaults, and no file created by
    // the reading.
    QVERIFY(!read.existed);
    QVERIFY(read.problem.isEmpty());
    QCOMPARE(read.settings, Settings{});
    QCOMPARE(Settings{}.mode, Mode::Random);
    QVERIFY(!QFile::exists(dir.filePath("config.ini")));
}

void TestSettings::writesTheSixKeysAsTyped() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QString problem;
    // Writing creates the file with all six keys, even those that still have their default and the
    // empty range.
    QVERIFY(Settings{}.write(path, &problem));
    QCOMPARE(readFile(path),
             QStringLiteral("[practice]\norder=2\nnum=30\nChapter=默认\nassign=\n[exam]\ntime=45\nnum=30\n").toUtf8());

    // Other keys and comments stay; values go in as typed.
    writeFile(path, QStringLiteral("; 备注\n[practice]\norder=2\nextra=1\n").toUtf8());
    // testCount is left alone, so its default of 30 is what appears under [exam].
    Settings edited;
    edited.mode = Mode::Range;
    edited.practiceCount = QStringLiteral(" 12 题");
    edited.chapter = QStringLiteral("第二章");
    edited.range = QString();
    edited.testMinutes = QStringLiteral("60");
    QVERIFY(edited.write(path, &problem));
    // The order line is changed where it stands, the missing keys follow at the end of their
    // section, and the new section goes to the end of the file.
    QCOMPARE(readFile(path),
             QStringLiteral("; 备注\n[practice]\norder=4\nextra=1\nnum= 12 题\nChapter=第二章\nassign=\n"
                            "[exam]\ntime=60\nnum=30\n")
                 .toUtf8());
    // Reading back gives equal settings, leading blank and empty range included, so a save
    // followed by a load loses nothing.
    QCOMPARE(Settings::read(path).settings, edited);
}

void TestSettings::unreadableAndUnwritable() {
    // A folder where the file should be: it can be neither read nor written.
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // A folder blocks the file whatever rights the user has, whereas a removed write permission
    // would not stop an administrator.
    QVERIFY(QDir(dir.path()).mkdir("config.ini"));
    const Settings::Read read = Settings::read(path);
    // Something is there under that name, so this is reported as a problem and not treated like
    // the missing file, although the settings are the defaults again.
    QVERIFY(read.existed);
    QVERIFY2(read.problem.startsWith(QStringLiteral("设置文件 ")), qPrintable(read.problem));
    QVERIFY2(read.problem.endsWith(QStringLiteral("本次使用默认设置。")), qPrintable(read.problem));
    QCOMPARE(read.settings, Settings{});
    QString problem;
    QVERIFY(!Settings{}.write(path, &problem));
    // Only the start and the end of the message are fixed by the test, which leaves the part
    // between them open.
    QVERIFY2(problem.startsWith(QStringLiteral("设置无法保存到 ")), qPrintable(problem));
    QVERIFY2(problem.endsWith(QStringLiteral("本次运行仍按页面上的设置练习和测试。")), qPrintable(problem));
}

void TestSettings::countsAsNumbers_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("value");  // 0: none
    QTest::addColumn<QString>("testCount");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("n");  // 0: the test start is refused
    QTest::addColumn<int>("secs");
    // The time is converted from minutes to seconds: 45 × 60 = 2700.
    QTest::newRow("defaults") << "30" << 30 << "30"
                              << "45" << 100 << 30 << 2700;
    // Blanks around a number are ignored. The test asks for 40 questions but the bank has 12, so n
    // is 12, while the practice count stays 5 because it is not capped here.
    QTest::newRow("blanks around, capped at the bank") << " 5 " << 5 << " 40 "
                                                       << " 1 " << 12 << 12 << 60;
    QTest::newRow("no numbers") << "三十" << 0 << "abc"
                                << "45" << 12 << 0 << 0;
    QTest::newRow("zero") << "0" << 0 << "0"
                          << "45" << 12 << 0 << 0;
    // The practice count of -3 yields no value, but this does not stop the test. A time of -1
    // minute is accepted and passed on as -60 seconds.
    QTest::newRow("negative time: untimed") << "-3" << 0 << "5"
                                            << "-1" << 12 << 5 << -60;
}

void TestSettings::countsAsNumbers() {
    QFETCH(QString, count);
    QFETCH(int, value);
    QFETCH(QString, testCount);
    QFETCH(QString, minutes);
    QFETCH(int, total);
    QFETCH(int, n);
    QFETCH(int, secs);
    Settings settings;
    settings.practiceCount = count;
    settings.testCount = testCount;
    settings.testMinutes = minutes;
    // The value is optional, and 0 can stand for none because a count of 0 is itself turned down.
    QCOMPARE(settings.practiceCountValue().value_or(0), value);
    const practice::TestStart start = settings.testStart(total);
    // A start has either a problem text or usable numbers. After a refusal the numbers are not
    // looked at.
    QCOMPARE(start.problem.isEmpty(), n > 0);
    if (n == 0) return;
    QCOMPARE(start.n, n);
    QCOMPARE(start.testsecs, secs);
}

void TestSettings::studySectionOnlyOnceChanged() {
    using practice::StudySettings;
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const QByteArray first = "[practice]\norder=2\nnum=30\nChapter=默认\nassign=\n[exam]\ntime=45\nnum=30\n";
    writeFile(path, first);
    const StudySettings stored = StudySettings::read(path);
    // The file has no [study] section, so what is read equals the defaults.
    QCOMPARE(stored, StudySettings{});
    QCOMPARE(stored.leaveAfter, 2);
    QVERIFY(stored.testReminder);
    QVERIFY(!stored.confirmUnanswered);
    QString problem;
    // The second argument is the state to compare with. Passing the same settings twice means no
    // difference, and the file must stay as it was, without an empty [study] section.
    QVERIFY(stored.writeChanges(path, stored, &problem));
    QCOMPARE(readFile(path), first);  // nothing changed: nothing written

    StudySettings changed = stored;
    changed.leaveAfter = 3;
    changed.confirmUnanswered = true;
    QVERIFY(changed.writeChanges(path, stored, &problem));
    // Only the two changed keys are written, with true stored as 1. testReminder kept its value
    // and is left out, so it goes on following the default.
    QCOMPARE(readFile(path), first + "[study]\nleaveAfter=3\nconfirmUnanswered=1\n");
    QCOMPARE(StudySettings::read(path), changed);

    // Out of range and junk read as the nearest or the default.
    writeFile(path, "[study]\nleaveAfter=99\ntestReminder=x\n");
    // leaveAfter is held between 1 and 10: 99 becomes 10, and -4 further down becomes 1. The x for
    // testReminder is no valid value, so its default, true, applies.
    QCOMPARE(StudySettings::read(path).leaveAfter, 10);
    QVERIFY(StudySettings::read(path).testReminder);
    writeFile(path, "[study]\nleaveAfter=-4\n");
    QCOMPARE(StudySettings::read(path).leaveAfter, 1);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
