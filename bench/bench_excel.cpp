// Drives the export and the import of qed headless, the same code the
// windows run, and reports time and peak memory as one JSON line:
//
//   bench_excel generate <db> <bank> <count> [seed]   a bank of realistic questions
//   bench_excel export   <db> <bank> <xlsx>           exportBank()
//   bench_excel import   <db> <bank> <xlsx> <sheet>   importSheet(), emptying first
//
// Each operation runs in a process of its own so that the peak resident
// size belongs to that operation alone.

#include "authoring/logic/excel.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/sqltext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>

namespace {

const QStringList kWords = {
    "函数", "方程", "三角形", "平行四边形", "概率", "统计", "实验", "电路", "电阻", "电压", "质量", "密度",
    "压强", "浮力", "光的折射", "化学反应", "氧化", "溶液", "细胞", "遗传", "生态系统", "地球", "大气",
    "季节", "古诗", "文言文", "修辞", "比喻", "拟人", "段落", "中心思想", "作者", "朝代", "历史事件",
    "下列说法", "正确的是", "错误的是", "已知", "求", "若", "则", "的值为", "关于", "以下", "哪一项",
    "根据材料", "分析", "判断", "计算", "比较", "说明理由", "图中所示", "如图", "学生", "实验室",
};

QString phrase(QRandomGenerator& rng, int minChars, int maxChars, bool breaks) {
    const int target = minChars + int(rng.bounded(maxChars - minChars + 1));
    QString text;
    while (text.size() < target) {
        text += kWords[int(rng.bounded(kWords.size()))];
        const quint32 roll = rng.bounded(100);
        if (roll < 8) text += QStringLiteral(",");
        else if (roll < 10) text += QStringLiteral("。");
        else if (roll < 11) text += QStringLiteral("'");  // quotes must survive every step
        else if (breaks && roll < 13) text += QLatin1Char('\n');
    }
    return text.left(target);
}

void generate(store::Database& db, const QString& bank, int count, quint32 seed) {
    QRandomGenerator rng(seed);
    QFile schema(QStringLiteral(QBANK_SOURCE_DIR "/data/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) throw std::runtime_error("data/schema.sql missing");
    if (!store::bankExists(db, QStringLiteral("base"))) db.exec(QString::fromUtf8(schema.readAll()));
    store::createBank(db, bank);
    store::Transaction transaction(db);
    store::Statement insert = db.prepare(QStringLiteral("INSERT INTO ") + store::quoted(bank) +
                                         QStringLiteral(" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QStringList types = {QStringLiteral("单选题"), QStringLiteral("多选题"), QStringLiteral("判断题")};
    const QStringList multi = {QStringLiteral("AB"), QStringLiteral("ACD"), QStringLiteral("BD"), QStringLiteral("ABCD")};
    const QStringList chapters = {QStringLiteral("第一章"), QStringLiteral("第二章"), QStringLiteral("第三章"),
                                  QStringLiteral("第四章"), QStringLiteral("第五章"), QStringLiteral("第六章"),
                                  QStringLiteral("第七章"), QStringLiteral("第八章"), QStringLiteral("第九章"),
                                  QStringLiteral("第十章")};
    for (int i = 1; i <= count; ++i) {
        const QString& type = types[int(rng.bounded(3))];
        const bool judge = type == types[2];
        const QString answer = type == types[1] ? multi[int(rng.bounded(4))]
                                                : QString(QChar(u'A' + int(rng.bounded(judge ? 2 : 4))));
        insert.bind(1, qint64(i));
        insert.bind(2, phrase(rng, 30, 200, true));
        insert.bind(3, answer);
        insert.bind(4, judge ? QStringLiteral("正确") : phrase(rng, 2, 24, false));
        insert.bind(5, judge ? QStringLiteral("错误") : phrase(rng, 2, 24, false));
        insert.bind(6, judge ? QString() : phrase(rng, 2, 24, false));
        insert.bind(7, judge ? QString() : phrase(rng, 2, 24, false));
        insert.bind(8, chapters[int(rng.bounded(10))]);
        insert.bind(9, type);
        insert.bind(10, phrase(rng, 10, 150, true));
        insert.bind(11, rng.bounded(10) == 0 ? bank + QStringLiteral("\\") + QString::number(i) + QStringLiteral(".jpg")
                                             : QString());
        insert.run();
        insert.reset();
    }
    transaction.commit();
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

int usage() {
    std::fputs("usage: bench_excel generate <db> <bank> <count> [seed]\n"
               "       bench_excel export <db> <bank> <xlsx>\n"
               "       bench_excel import <db> <bank> <xlsx> <sheet>\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4) return usage();
    const QString& op = args[0];
    try {
        store::Database db(args[1]);
        const QString& bank = args[2];
        QElapsedTimer timer;
        int rows = 0;
        timer.start();
        if (op == QLatin1String("generate")) {
            rows = args[3].toInt();
            generate(db, bank, rows, args.size() > 4 ? args[4].toUInt() : 20240305u);
        } else if (op == QLatin1String("export")) {
            authoring::exportBank(db, bank, args[3]);
            rows = int(db.query(QStringLiteral("SELECT count(*) FROM ") + store::quoted(bank)).firstInt());
        } else if (op == QLatin1String("import") && args.size() == 5) {
            if (!store::bankExists(db, bank)) store::createBank(db, bank);
            rows = authoring::importSheet(db, args[3], args[4], bank, authoring::ImportMode::EmptyFirst);
        } else {
            return usage();
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("{\"op\": \"%s\", \"rows\": %d, \"seconds\": %.4f, \"peak_mb\": %.1f}\n", qPrintable(op), rows,
                    seconds, peakMegabytes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(authoring::errorText(e)));
        return 1;
    }
    return 0;
}
