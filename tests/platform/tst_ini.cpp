/*
 * Tests platform::IniFile, which reads and writes INI settings, against real files in a fresh
 * temporary folder for each test run. A typical test puts raw bytes on disk, constructs an IniFile
 * on that path, reads or sets entries, calls save and compares the bytes that end up on disk. The
 * failure tests also note the folder's contents before saving and compare them afterwards, since a
 * failed save must leave the old file as it was and no extra file behind. Two tests save in a
 * forked child, because a file-size limit or a changed user ID applies to the whole process.
 */
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "platform/ini.h"
#include "tests/common/hostilefs.h"

namespace {

// WriteOnly truncates, so a second call on the same path replaces the content. The file is flushed
// and closed when f goes out of scope, before the caller constructs an IniFile. A failing QVERIFY
// marks the test as failed but returns only from this helper; the caller runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or can't be opened gives the same empty result as an empty file. Tests
// that must tell these apart also check QFile::exists or the folder's entries.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the byte-order mark, then each 16-bit unit with its bytes in the chosen order: '['
// (U+005B) becomes 5B 00 in little endian and 00 5B in big endian. A character outside the basic
// plane is two units in a QString and comes out as two.
QByteArray utf16(const QString& text, bool littleEndian) {
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

using hostilefs::entries;
using hostilefs::nodeOf;

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it runs first and supplies the rows, and the slot without the suffix is then called once per
// row. The two names must therefore stay in step.
class TestIni : public QObject {
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void createsMissingFileAndReadsBack();
    void readsGb18030();
    void survivesJunk();
    void reportsUnwritableFile();
    void readsWindowsFiles_data();
    void readsWindowsFiles();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
    void writesThroughLinkToFile();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void sizeLimitKeepsTheOldFile_data();
    void sizeLimitKeepsTheOldFile();
    void readOnlyFileStays();
};

// Each row: the file before, writes "section|key|value" in order, the file after.
void TestIni::writes_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("create in order")
        << QByteArray() << QStringList{"practice|order|2", "practice|num|30", "practice|Chapter|默认",
                                       "practice|assign|", "exam|time|45",    "exam|num|30"}
        << QByteArray("[practice]\norder=2\nnum=30\nChapter=默认\nassign=\n[exam]\ntime=45\nnum=30\n");
    QTest::newRow("replace in place keeps order and other lines")
        << QByteArray("; settings\n[practice]\norder=1\nnum=10\n[exam]\nnum=5\n")
        << QStringList{"practice|order|4", "exam|num|7"}
        << QByteArray("; settings\n[practice]\norder=4\nnum=10\n[exam]\nnum=7\n");
    // The section line keeps its old spelling, while the key takes the spelling of the call:
    // CHAPTER becomes Chapter, but [PRACTICE] stays.
    QTest::newRow("case-insensitive names replace the line")
        << QByteArray("[PRACTICE]\nCHAPTER=一\n") << QStringList{"practice|Chapter|二"}
        << QByteArray("[PRACTICE]\nChapter=二\n");
    QTest::newRow("append to its section before blank lines")
        << QByteArray("[practice]\norder=1\n\n[exam]\ntime=5\n") << QStringList{"practice|num|3"}
        << QByteArray("[practice]\norder=1\nnum=3\n\n[exam]\ntime=5\n");
    // The old line ends are CR LF and the expected ones LF alone: saving normalises the lines that
    // were already there, too.
    QTest::newRow("append a missing section at the end")
        << QByteArray("[practice]\r\norder=1\r\n") << QStringList{"exam|time|45"}
        << QByteArray("[practice]\norder=1\n[exam]\ntime=45\n");
    QTest::newRow("same key name in two sections")
        << QByteArray("[practice]\nnum=1\n[exam]\nnum=2\n") << QStringList{"exam|num|9"}
        << QByteArray("[practice]\nnum=1\n[exam]\nnum=9\n");
    // Only the first '=' separates key and value. The blank after it and the second '=' belong to
    // the value and must come out unchanged.
    QTest::newRow("raw values with blanks and equals")
        << QByteArray() << QStringList{"practice|num| 3 0 =x"} << QByteArray("[practice]\nnum= 3 0 =x\n");
    // A raw line feed would end the entry and turn "5" into a line of its own, so it is expected
    // to become one blank: "1-\n5" is stored as "1- 5".
    QTest::newRow("line breaks in a value stay on one line")
        << QByteArray() << QStringList{"practice|assign|1-\n5"} << QByteArray("[practice]\nassign=1- 5\n");
}

void TestIni::writes() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, writes);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // An empty "before" means that there is no file at all, so these rows also cover creating one.
    if (!before.isEmpty()) writeBytes(path, before);
    platform::IniFile ini(path);
    for (const QString& w : writes) {
        const QStringList p = w.split('|');
        // Everything after the second '|' is the value, so a '|' inside it would survive the
        // split. "practice|assign|" splits into three parts with an empty last one, which writes
        // an empty value.
        ini.writeString(p[0], p[1], p.mid(2).join('|'));
    }
    QVERIFY(ini.save());
    QCOMPARE(readBytes(path), after);
}

void TestIni::reads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // "<default>" when the default comes back

    // Shared by most rows. It mixes CR LF line ends, an indented comment that looks like an entry,
    // blanks inside the section brackets and around a key, and a blank at the end of a value.
    const QByteArray f(
        "[practice]\r\norder=3\r\nChapter=第二章\r\nassign=\r\n ; note=x\r\n"
        "[ exam ]\r\n time =45\r\nnum=30 \r\n");
    QTest::newRow("plain") << f << "practice"
                           << "order"
                           << "3";
    QTest::newRow("Chinese") << f << "practice"
                             << "Chapter"
                             << "第二章";
    // A key that is present with nothing after '=' must give an empty string. Only a missing key
    // gives the default.
    QTest::newRow("empty value is no default") << f << "practice"
                                               << "assign"
                                               << "";
    QTest::newRow("case-insensitive") << f << "PRACTICE"
                                      << "chapter"
                                      << "第二章";
    QTest::newRow("blanks around names") << f << "exam"
                                         << "time"
                                         << "45";
    // The value keeps its trailing blank but not the CR of the line end: "num=30 \r\n" gives "30
    // ".
    QTest::newRow("raw value keeps blanks") << f << "exam"
                                            << "num"
                                            << "30 ";
    QTest::newRow("missing key") << f << "practice"
                                 << "num"
                                 << "<default>";
    QTest::newRow("key of another section") << f << "exam"
                                            << "order"
                                            << "<default>";
    QTest::newRow("missing section") << f << "other"
                                     << "order"
                                     << "<default>";
    QTest::newRow("comment is no key") << f << "practice"
                                       << "note"
                                       << "<default>";
    QTest::newRow("first of duplicate keys") << QByteArray("[a]\nk=1\nk=2\n") << "a"
                                             << "k"
                                             << "1";
    // An entry above the first section line belongs to no section, so it must not be found under
    // the section that follows.
    QTest::newRow("key before any section") << QByteArray("k=1\n[a]\n") << "a"
                                            << "k"
                                            << "<default>";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[a]\nk=是\n") << "a"
                                     << "k"
                                     << "是";
    // UTF-16: a pair is one character, half of one is damage.
    QTest::newRow("UTF-16 pair") << QByteArray("\xFF\xFE[\0a\0]\0\n\0k\0=\0\x3D\xD8\x00\xDE", 18) << "a"
                                 << "k" << QStringLiteral("😀");
    // The length of 18 is needed because the literal holds zero bytes, at which a plain conversion
    // would stop: 2 for the mark, 12 for the six units up to '=', 4 for the last two units. Here
    // the high half D83D is followed by 'x' instead of a low half, so it becomes U+FFFD and the
    // 'x' is kept.
    QTest::newRow("UTF-16 half a pair") << QByteArray("\xFF\xFE[\0a\0]\0\n\0k\0=\0\x3D\xD8x\0", 18) << "a"
                                        << "k" << QStringLiteral("\uFFFDx");
}

void TestIni::reads() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    writeBytes(path, file);
    const platform::IniFile ini(path);
    // No row's file contains the text "<default>", so getting it back can only mean that the key
    // was not found.
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), value);
}

// The first object is gone before the second is made, so the second can know the values only from
// the disk. The stored 4 differs from the default 2, which tells a real read from a fallback. The
// text value holds quotes and an '=' to show that neither is treated specially.
void TestIni::createsMissingFileAndReadsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    {
        platform::IniFile ini(path);
        QVERIFY(!ini.existed());
        QCOMPARE(ini.readInteger("practice", "order", 2), 2);
        ini.writeString("practice", "Chapter", QStringLiteral("八年级'科学' = 第1章"));
        ini.writeInteger("practice", "order", 4);
        QVERIFY(ini.save());
    }
    const platform::IniFile again(path);
    QVERIFY(again.existed());
    QCOMPARE(again.readString("practice", "Chapter", ""), QStringLiteral("八年级'科学' = 第1章"));
    QCOMPARE(again.readInteger("practice", "order", 2), 4);
}

void TestIni::readsGb18030() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QStringEncoder gb("GB18030");
    // Encoders looked up by name depend on what the Qt build supports. Without this check a
    // missing one would show up later as a puzzling mismatch.
    QVERIFY(gb.isValid());
    QByteArray bytes = gb.encode(QStringLiteral("[practice]\r\nChapter=第三章 力与运动\r\norder=3\r\n"));
    writeBytes(path, bytes);
    platform::IniFile ini(path);
    QCOMPARE(ini.readString("practice", "Chapter", ""), QStringLiteral("第三章 力与运动"));
    ini.writeString("practice", "num", "5");
    QVERIFY(ini.save());
    // Rewritten as UTF-8, the old entries unchanged.
    QCOMPARE(readBytes(path), QStringLiteral("[practice]\nChapter=第三章 力与运动\norder=3\nnum=5\n").toUtf8());
}

void TestIni::survivesJunk() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QByteArray junk;
    // 7919 is odd, so i * 7919 modulo 256 takes every byte value once in 256 steps (0, 239, 222,
    // ...). The 4096 bytes hold each value 16 times, including zero bytes, line ends and invalid
    // UTF-8.
    for (int i = 0; i < 4096; ++i) junk.append(char((i * 7919) % 256));
    junk.append("\n[practice]\norder=x7\n");
    writeBytes(path, junk);
    {
        const platform::IniFile ini(path);
        QVERIFY(ini.readError().isEmpty());
        // Undecodable bytes are no read error, and "x7" is no number, so the default comes back.
        QCOMPARE(ini.readInteger("practice", "order", 2), 2);
    }
    // Larger than a settings file can be: not read, defaults apply, replaced on save.
    writeBytes(path, QByteArray("[practice]\norder=3\n") + QByteArray(platform::IniFile::kMaxFileBytes, 'x'));
    // The file is 19 bytes over the limit: the two good lines at its start plus kMaxFileBytes of
    // filler. Getting 2 rather than 3 below shows that nothing of it was used, not even the
    // readable start.
    platform::IniFile big(path);
    QVERIFY(!big.readError().isEmpty());
    QCOMPARE(big.readInteger("practice", "order", 2), 2);
    big.writeInteger("practice", "order", 1);
    QVERIFY(big.save());
    QCOMPARE(readBytes(path), QByteArray("[practice]\norder=1\n"));
}

void TestIni::reportsUnwritableFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing-folder/config.ini");
    platform::IniFile ini(path);
    ini.writeString("practice", "order", "2");
    // Saving is expected to fail with a reason when the folder is missing, not to create the
    // folder.
    QVERIFY(!ini.save());
    QVERIFY(!ini.errorString().isEmpty());
    QVERIFY(!QFile::exists(path));
}

// What Windows tools write: Notepad's "Unicode" (UTF-16 with a byte-order
// mark, either byte order) and old Mac-style files with CR alone.
void TestIni::readsWindowsFiles_data() {
    QTest::addColumn<QByteArray>("file");
    const QString crlf =
        QStringLiteral("; 设置\r\n[practice]\r\norder=3\r\nChapter=第二章 力\r\n[exam]\r\ntime=45\r\n");
    // Dropping the LF from each CR LF leaves CR as the only line end. A reader that splits at LF
    // alone would take the whole text for one comment line, as it starts with ';'.
    QString cr = crlf;
    cr.remove(QLatin1Char('\n'));
    QStringEncoder gb("GB18030");
    QTest::newRow("UTF-16 LE with byte-order mark") << utf16(crlf, true);
    QTest::newRow("UTF-16 BE with byte-order mark") << utf16(crlf, false);
    QTest::newRow("UTF-16 LE, CR line ends") << utf16(cr, true);
    QTest::newRow("UTF-8, CR line ends") << cr.toUtf8();
    QTest::newRow("UTF-8 with byte-order mark, CR line ends") << QByteArray("\xEF\xBB\xBF") + cr.toUtf8();
    // encode returns a proxy object. The explicit conversion runs it and gives the type that the
    // "file" column was declared with.
    QTest::newRow("GB18030, CR line ends") << QByteArray(gb.encode(cr));
    // Uses all three line ends, with an empty line inside [exam] and no line end after the last
    // entry.
    QTest::newRow("UTF-8, mixed line ends")
        << QStringLiteral("; 设置\r[practice]\norder=3\r\nChapter=第二章 力\r[exam]\n\ntime=45").toUtf8();
}

void TestIni::readsWindowsFiles() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    writeBytes(path, file);
    platform::IniFile ini(path);
    QVERIFY(ini.readError().isEmpty());
    QCOMPARE(ini.readInteger("practice", "order", 2), 3);
    QCOMPARE(ini.readString("practice", "Chapter", ""), QStringLiteral("第二章 力"));
    QCOMPARE(ini.readString("exam", "time", ""), QStringLiteral("45"));
    // "time" stands in [exam] only. Finding it under "practice" would mean that the second section
    // line was missed.
    QCOMPARE(ini.readString("practice", "time", "<default>"), QStringLiteral("<default>"));
    // Saved as UTF-8 with LF line ends; the entries and the comment stay.
    ini.writeString("exam", "num", "30");
    QVERIFY(ini.save());
    const platform::IniFile again(path);
    QCOMPARE(again.readString("practice", "Chapter", ""), QStringLiteral("第二章 力"));
    QCOMPARE(again.readString("exam", "num", ""), QStringLiteral("30"));
    // Compares only the start, because the rest differs by row: the mixed one has an empty line in
    // [exam]. Starting with ';' also shows that no byte-order mark is written.
    QVERIFY(readBytes(path).startsWith(QStringLiteral("; 设置\n[practice]\norder=3\nChapter=第二章 力\n").toUtf8()));
}

// Neither reading nor saving may open anything but a regular file: a FIFO
// would block the program for ever, and saving must never replace a device,
// a FIFO or a folder (or what a link points to) by a file.
void TestIni::refusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("link");
    for (const bool link : {false, true}) {
        for (const char* kind : {"FIFO", "folder", "device"})
            QTest::addRow("%s%s", link ? "link to a " : "", kind) << QString::fromLatin1(kind) << link;
    }
    // Exists only as a link: without one, "nothing" would be an ordinary missing file, which may
    // be created.
    QTest::newRow("link to nothing") << QStringLiteral("nothing") << true;
}

void TestIni::refusesWhatIsNoFile() {
    QFETCH(QString, kind);
    QFETCH(bool, link);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // The node under test is made at "node", while IniFile is given "path". Without a link the two
    // are the same.
    const QString node = link ? dir.filePath("target") : path;
    if (const QString cannot = hostilefs::makeNode(kind, node); !cannot.isEmpty()) QSKIP(qPrintable(cannot));
    if (link) QVERIFY(QFile::link(node, path));
    const QStringList before = entries(dir.path());
    // Taken before IniFile touches anything and compared after it is gone, for the link itself and
    // for what it points to. Replacing either one would show.
    const QString pathNode = nodeOf(path), targetNode = nodeOf(node);

    {
        // Opening a FIFO normally waits for the other end, so the watchdog must exist before the
        // constructor runs. It covers the block up to the end of save.
        const hostilefs::Watchdog watchdog(20);
        platform::IniFile ini(path);
        // True for a dangling link as well: something stands at the path, though QFile::exists,
        // which follows links, would say no.
        QVERIFY(ini.existed());
        QVERIFY(!ini.readError().isEmpty());
        QCOMPARE(ini.readInteger("practice", "order", 2), 2);
        ini.writeInteger("practice", "order", 3);
        QVERIFY(!ini.save());
        // The expected messages contain "does not exist" for the dangling link and "is not a
        // regular file" for the others.
        QVERIFY2(ini.errorString().contains(kind == QLatin1String("nothing") ? QStringLiteral("不存在")
                                                                             : QStringLiteral("不是普通文件")),
                 qPrintable(ini.errorString()));
    }
    QCOMPARE(nodeOf(path), pathNode);
    QCOMPARE(nodeOf(node), targetNode);
    QCOMPARE(entries(dir.path()), before);
}

void TestIni::writesThroughLinkToFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QVERIFY(QDir(dir.path()).mkdir("shared"));
    const QString target = dir.filePath("shared/settings.ini");
    writeBytes(target, "[practice]\norder=1\n");
    QVERIFY(QFile::link(QStringLiteral("shared/settings.ini"), path));  // relative, as people make them
    // Reading by others is left out on purpose, so that a replacement file made with common
    // default rights would be noticed below.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    platform::IniFile ini(path);
    QCOMPARE(ini.readInteger("practice", "order", 2), 1);
    ini.writeInteger("practice", "order", 4);
    QVERIFY2(ini.save(), qPrintable(ini.errorString()));
    // symLinkTarget gives an absolute path, hence the comparison with target although the link is
    // relative. It would be empty if saving had put a regular file in place of the link.
    QCOMPARE(QFile::symLinkTarget(path), target);
    QCOMPARE(readBytes(target), QByteArray("[practice]\norder=4\n"));
    // The mask includes ReadOther so that added access shows, and leaves out the separate flags in
    // which Qt reports the current user's rights.
    QCOMPARE(QFile::permissions(target) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(entries(dir.filePath("shared")), QStringList{"settings.ini"});
}

// A real full file system: a tmpfs of 64 kB, filled up. The old file must
// stay as it was, nothing else may be left, and the reason is said.
void TestIni::fullDiskKeepsTheOldFile_data() {
    QTest::addColumn<QByteArray>("before");  // empty: no file yet (a first start)
    QTest::newRow("replacing the file") << QByteArray("[practice]\norder=3\nChapter=第二章\n");
    QTest::newRow("creating the file") << QByteArray();
}

void TestIni::fullDiskKeepsTheOldFile() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString folder = dir.filePath("full");
    QVERIFY(QDir().mkdir(folder));
    // Declared after dir and so destroyed before it, ahead of the removal of the folder tree.
    hostilefs::SmallTmpfs fs(folder, 64);
    if (!fs.mounted()) QSKIP(fs.skipReason());
    const QString path = folder + QStringLiteral("/config.ini");
    if (!before.isEmpty()) writeBytes(path, before);
    // The old file must be written before the space is used up, and the list of entries taken
    // after it, so that anything filling adds is not mistaken for a leftover of save.
    QVERIFY(fs.fill());
    const QStringList entriesBefore = entries(folder);

    platform::IniFile ini(path);
    ini.writeInteger("practice", "order", 1);
    ini.writeString("exam", "time", "45");
    QVERIFY(!ini.save());
    QVERIFY2(ini.errorString().contains(QStringLiteral("磁盘已满")), qPrintable(ini.errorString()));
    QCOMPARE(entries(folder), entriesBefore);
    // Needed besides the comparison of bytes, since readBytes returns nothing for a missing file
    // and for an empty one left behind.
    QCOMPARE(QFile::exists(path), !before.isEmpty());
    QCOMPARE(readBytes(path), before);
}

// The same without root: a file-size limit of the process (with SIGXFSZ
// ignored, so that writes fail with EFBIG instead of ending the process), in
// a child process. A limit of 10 bytes cuts the file in the middle: the
// first write is short, the next one fails.
void TestIni::sizeLimitKeepsTheOldFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("limit");
    const QByteArray old("[practice]\norder=3\n");
    QTest::newRow("replacing, nothing fits") << old << 0;
    // "[practice]" is exactly 10 bytes long, so the cut falls between the section name and its
    // line end.
    QTest::newRow("replacing, cut after 10 bytes") << old << 10;
    QTest::newRow("creating, nothing fits") << QByteArray() << 0;
    QTest::newRow("creating, cut after 10 bytes") << QByteArray() << 10;
}

void TestIni::sizeLimitKeepsTheOldFile() {
    QFETCH(QByteArray, before);
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    if (!before.isEmpty()) writeBytes(path, before);
    const QStringList entriesBefore = entries(dir.path());

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child must leave through _exit on each path. Returning, as a failed QVERIFY does, would
    // run the remaining tests a second time and remove the folder the parent still checks.
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The current limits are read first so that only the soft one changes and the hard one is
        // passed back as it was. Exit code 3 means that the limit could not be set, so nothing was
        // tested.
        rlimit rl{};
        ::getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = rlim_t(limit);
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
        platform::IniFile ini(path);
        ini.writeString("practice", "Chapter", QStringLiteral("第三章 力与运动"));
        if (ini.save()) ::_exit(1);
        ::_exit(ini.errorString().contains(QStringLiteral("超出")) ? 0 : 2);
    }
    int status = 0;
    // Waiting comes before the checks on the folder, so that they see the final state. They run in
    // the parent, where the limit does not apply.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the child ended by a signal");
    // 1: reported as saved; 2: failed without saying why.
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(entries(dir.path()), entriesBefore);
    QCOMPARE(readBytes(path), before);
}

// A settings file made read-only in a folder that would allow replacing it:
// saving refuses. Run by an unprivileged user (root may write anything).
void TestIni::readOnlyFileStays() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const QByteArray before("[practice]\norder=3\n");
    writeBytes(path, before);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // QTemporaryDir makes a folder for its owner alone. Others get full access here so that the
    // child, running as another user, could create and rename files in it. The refusal then has to
    // come from the file's own rights, not from the folder's.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The order matters: groups and group ID have to go first, because after setuid the
        // process no longer has the right to change them. A run that is not root skips this and
        // saves as the current user. Exit code 3 means that the rights could not be dropped.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        platform::IniFile ini(path);
        ini.writeInteger("practice", "order", 1);
        if (ini.save()) ::_exit(1);
        ::_exit(ini.errorString().contains(QStringLiteral("没有权限")) ? 0 : 2);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readBytes(path), before);
    QCOMPARE(entries(dir.path()), QStringList{"config.ini"});
}

// Provides a main with a QCoreApplication, so no display is needed. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
