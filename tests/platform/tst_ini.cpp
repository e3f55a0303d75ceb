#include "platform/ini.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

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
};

// Each row: the file before, writes "section|key|value" in order, the file after.
void TestIni::writes_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("create in order")
        << QByteArray()
        << QStringList{"practice|order|2", "practice|num|30", "practice|Chapter|默认", "practice|assign|",
                       "exam|time|45", "exam|num|30"}
        << QByteArray("[practice]\norder=2\nnum=30\nChapter=默认\nassign=\n[exam]\ntime=45\nnum=30\n");
    QTest::newRow("replace in place keeps order and other lines")
        << QByteArray("; settings\n[practice]\norder=1\nnum=10\n[exam]\nnum=5\n")
        << QStringList{"practice|order|4", "exam|num|7"}
        << QByteArray("; settings\n[practice]\norder=4\nnum=10\n[exam]\nnum=7\n");
    QTest::newRow("case-insensitive names replace the line")
        << QByteArray("[PRACTICE]\nCHAPTER=一\n") << QStringList{"practice|Chapter|二"}
        << QByteArray("[PRACTICE]\nChapter=二\n");
    QTest::newRow("append to its section before blank lines")
        << QByteArray("[practice]\norder=1\n\n[exam]\ntime=5\n") << QStringList{"practice|num|3"}
        << QByteArray("[practice]\norder=1\nnum=3\n\n[exam]\ntime=5\n");
    QTest::newRow("append a missing section at the end")
        << QByteArray("[practice]\r\norder=1\r\n") << QStringList{"exam|time|45"}
        << QByteArray("[practice]\norder=1\n[exam]\ntime=45\n");
    QTest::newRow("same key name in two sections")
        << QByteArray("[practice]\nnum=1\n[exam]\nnum=2\n") << QStringList{"exam|num|9"}
        << QByteArray("[practice]\nnum=1\n[exam]\nnum=9\n");
    QTest::newRow("raw values with blanks and equals")
        << QByteArray() << QStringList{"practice|num| 3 0 =x"}
        << QByteArray("[practice]\nnum= 3 0 =x\n");
    QTest::newRow("line breaks in a value stay on one line")
        << QByteArray() << QStringList{"practice|assign|1-\n5"}
        << QByteArray("[practice]\nassign=1- 5\n");
}

void TestIni::writes() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, writes);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    if (!before.isEmpty()) writeBytes(path, before);
    platform::IniFile ini(path);
    for (const QString& w : writes) {
        const QStringList p = w.split('|');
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

    const QByteArray f("[practice]\r\norder=3\r\nChapter=第二章\r\nassign=\r\n ; note=x\r\n"
                       "[ exam ]\r\n time =45\r\nnum=30 \r\n");
    QTest::newRow("plain") << f << "practice" << "order" << "3";
    QTest::newRow("Chinese") << f << "practice" << "Chapter" << "第二章";
    QTest::newRow("empty value is no default") << f << "practice" << "assign" << "";
    QTest::newRow("case-insensitive") << f << "PRACTICE" << "chapter" << "第二章";
    QTest::newRow("blanks around names") << f << "exam" << "time" << "45";
    QTest::newRow("raw value keeps blanks") << f << "exam" << "num" << "30 ";
    QTest::newRow("missing key") << f << "practice" << "num" << "<default>";
    QTest::newRow("key of another section") << f << "exam" << "order" << "<default>";
    QTest::newRow("missing section") << f << "other" << "order" << "<default>";
    QTest::newRow("comment is no key") << f << "practice" << "note" << "<default>";
    QTest::newRow("first of duplicate keys") << QByteArray("[a]\nk=1\nk=2\n") << "a" << "k" << "1";
    QTest::newRow("key before any section") << QByteArray("k=1\n[a]\n") << "a" << "k" << "<default>";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[a]\nk=是\n") << "a" << "k" << "是";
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
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), value);
}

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
    for (int i = 0; i < 4096; ++i) junk.append(char((i * 7919) % 256));
    junk.append("\n[practice]\norder=x7\n");
    writeBytes(path, junk);
    {
        const platform::IniFile ini(path);
        QVERIFY(ini.readError().isEmpty());
        QCOMPARE(ini.readInteger("practice", "order", 2), 2);
    }
    // Larger than a settings file can be: not read, defaults apply, replaced on save.
    writeBytes(path, QByteArray("[practice]\norder=3\n") + QByteArray(platform::IniFile::kMaxFileBytes, 'x'));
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
    QVERIFY(!ini.save());
    QVERIFY(!ini.errorString().isEmpty());
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
