// Generated data for the benchmarks: banks of realistic questions and a
// `list` of test results, the same for a given seed on every machine.
#pragma once

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <stdexcept>

#include "practice/logic/grading.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/dialect.h"
#include "tests/common/paths.h"

namespace bench {

inline const QStringList& words() {
    static const QStringList list = {
        "函数",     "方程",     "三角形", "平行四边形", "概率",     "统计",     "实验",     "电路", "电阻", "电压",
        "质量",     "密度",     "压强",   "浮力",       "光的折射", "化学反应", "氧化",     "溶液", "细胞", "遗传",
        "生态系统", "地球",     "大气",   "季节",       "古诗",     "文言文",   "修辞",     "比喻", "拟人", "段落",
        "中心思想", "作者",     "朝代",   "历史事件",   "下列说法", "正确的是", "错误的是", "已知", "求",   "若",
        "则",       "的值为",   "关于",   "以下",       "哪一项",   "根据材料", "分析",     "判断", "计算", "比较",
        "说明理由", "图中所示", "如图",   "学生",       "实验室",
    };
    return list;
}

inline QString phrase(QRandomGenerator& rng, int minChars, int maxChars, bool breaks) {
    const int target = minChars + int(rng.bounded(maxChars - minChars + 1));
    QString text;
    while (text.size() < target) {
        text += words()[int(rng.bounded(words().size()))];
        const quint32 roll = rng.bounded(100);
        if (roll < 8)
            text += QStringLiteral(",");
        else if (roll < 10)
            text += QStringLiteral("。");
        else if (roll < 11)
            text += QStringLiteral("'");  // quotes must survive every step
        else if (breaks && roll < 13)
            text += QLatin1Char('\n');
    }
    return text.left(target);
}

/// Creates `base` and `list` from data/schema.sql when the file has none yet.
inline void ensureSchema(store::Database& db) {
    // A server is laid out by its setup (qbank-server setup).
    if (db.dialect().isServer()) return;
    if (db.query(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='base'")).firstInt() >
        0)
        return;
    QFile schema(testpaths::sourceDir() + QStringLiteral("/data/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) throw std::runtime_error("data/schema.sql missing");
    db.exec(QString::fromUtf8(schema.readAll()));
}

/// `stem` written again as a teacher retypes it: other blanks, the commas
/// full-width, line breaks gone, a question mark at the end. The same stem to
/// the exact duplicate check.
inline QString retyped(QRandomGenerator& rng, QString stem) {
    stem.replace(QLatin1Char(','), QStringLiteral("，"));
    stem.replace(QLatin1Char('\n'), QLatin1Char(rng.bounded(2) ? ' ' : '\t'));
    stem.insert(int(rng.bounded(stem.size() + 1)), QStringLiteral("　"));
    return stem + QStringLiteral("？");
}

/// `stem` with a few characters changed, as when a teacher adapts a question
/// (another number, another word): a near duplicate of it.
inline QString adapted(QRandomGenerator& rng, QString stem) {
    static const QString others = QStringLiteral("甲乙丙丁一二三四五六七八九十");
    const int changes = 1 + stem.size() / 60;
    for (int i = 0; i < changes; ++i) stem[int(rng.bounded(stem.size()))] = others[int(rng.bounded(others.size()))];
    return stem;
}

/// A bank of `count` questions with IDs 1..count: stems of 30 to 200
/// characters with line breaks and single quotes, ten chapters, all three
/// types, every tenth with a picture path. As in a bank teachers have built
/// over years, about one stem in 100 repeats an earlier one retyped (an exact
/// duplicate) and one in 100 an earlier one adapted (a near duplicate).
inline void generateBank(store::Database& db, const QString& bank, int count, quint32 seed = 20240305u) {
    QRandomGenerator rng(seed);
    // Repeats draw from a generator of their own: every other field is the
    // same as in a bank without them.
    QRandomGenerator repeats(seed ^ 0x5eedu);
    QStringList recent;  // the last stems written, for the repeats to draw on
    constexpr int kRecent = 4096;
    ensureSchema(db);
    store::BankWriter writer(store::Bank(db, store::Catalogue(db).create(bank)), store::WriteMode::Append);
    const QStringList types = {QStringLiteral("单选题"), QStringLiteral("多选题"), QStringLiteral("判断题")};
    const QStringList multi = {QStringLiteral("AB"), QStringLiteral("ACD"), QStringLiteral("BD"),
                               QStringLiteral("ABCD")};
    const QStringList chapters = {QStringLiteral("第一章"), QStringLiteral("第二章"), QStringLiteral("第三章"),
                                  QStringLiteral("第四章"), QStringLiteral("第五章"), QStringLiteral("第六章"),
                                  QStringLiteral("第七章"), QStringLiteral("第八章"), QStringLiteral("第九章"),
                                  QStringLiteral("第十章")};
    for (int i = 1; i <= count; ++i) {
        const QString& type = types[int(rng.bounded(3))];
        const bool judge = type == types[2];
        const QString answer =
            type == types[1] ? multi[int(rng.bounded(4))] : QString(QChar(u'A' + int(rng.bounded(judge ? 2 : 4))));
        store::Question q;
        q.id = QString::number(i);
        q.stem = phrase(rng, 30, 200, true);
        const quint32 roll = repeats.bounded(100);
        if (!recent.isEmpty() && roll < 2) {
            const QString& earlier = recent[int(repeats.bounded(recent.size()))];
            q.stem = roll == 0 ? retyped(repeats, earlier) : adapted(repeats, earlier);
        }
        if (recent.size() < kRecent)
            recent << q.stem;
        else
            recent[i % kRecent] = q.stem;
        q.answer = answer;
        q.options[0] = judge ? QStringLiteral("正确") : phrase(rng, 2, 24, false);
        q.options[1] = judge ? QStringLiteral("错误") : phrase(rng, 2, 24, false);
        q.options[2] = judge ? QString() : phrase(rng, 2, 24, false);
        q.options[3] = judge ? QString() : phrase(rng, 2, 24, false);
        q.chapter = chapters[int(rng.bounded(10))];
        q.type = type;
        q.analysis = phrase(rng, 10, 150, true);
        if (rng.bounded(10) == 0) q.picture = bank + QStringLiteral("\\") + QString::number(i) + QStringLiteral(".jpg");
        writer.add(q);
    }
    writer.commit();
}

/// What each question of generateLongFieldBank, ID 1 onwards, holds long.
inline const QStringList& longFieldKinds() {
    static const QStringList kinds = {
        QStringLiteral("option"),   QStringLiteral("stem"), QStringLiteral("stem in one line"),
        QStringLiteral("analysis"), QStringLiteral("type"), QStringLiteral("every field")};
    return kinds;
}

/// Questions that each hold one field of about `bytes` bytes of UTF-8 text,
/// as a workbook or another tool can store them, and one with every field
/// that long (but no picture), in the order of longFieldKinds().
inline void generateLongFieldBank(store::Database& db, const QString& bank, int bytes, quint32 seed = 20240307u) {
    QRandomGenerator rng(seed);
    ensureSchema(db);
    const QString stored = store::Catalogue(db).create(bank);
    const int chars = bytes / 3;  // Chinese text: three bytes a character in UTF-8
    const QString lines = phrase(rng, chars, chars, true);
    const QString line = phrase(rng, chars, chars, false);
    const QStringList& kinds = longFieldKinds();
    store::BankWriter writer(store::Bank(db, stored), store::WriteMode::Append);
    for (int i = 0; i < kinds.size(); ++i) {
        const QString& kind = kinds[i];
        const bool all = kind == QStringLiteral("every field");
        store::Question q;
        q.id = QString::number(i + 1);
        q.stem = all || kind == QStringLiteral("stem")        ? lines
                 : kind == QStringLiteral("stem in one line") ? line
                                                              : QStringLiteral("题目");
        q.answer = all ? QStringLiteral("A") + line : QStringLiteral("A");
        q.options[0] = all || kind == QStringLiteral("option") ? line : QStringLiteral("甲");
        q.options[1] = all ? line : QStringLiteral("乙");
        q.options[2] = all ? line : QStringLiteral("丙");
        q.options[3] = all ? line : QStringLiteral("丁");
        q.chapter = QStringLiteral("默认");
        q.type = all || kind == QStringLiteral("type") ? line : QStringLiteral("单选题");
        q.analysis = all || kind == QStringLiteral("analysis") ? lines : QStringLiteral("分析");
        writer.add(q);
    }
    writer.commit();
}

/// The name of student `i` of a class of a few hundred: a surname and one or
/// two given characters.
inline QString studentName(int i) {
    static const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红");
    QString name = surnames[i % surnames.size()];
    name += given[(i / surnames.size()) % given.size()];
    if (i % 3 != 0) name += given[(i * 7 + 3) % given.size()];
    return name;
}

/// `count` test results in `list`, as the test page stores them: 300
/// students, the banks given, 10 to 100 questions, the rating of the score,
/// a time of day as "hh:mm:ss".
inline void generateResults(store::Database& db, const QStringList& banks, int count, quint32 seed = 20240306u) {
    QRandomGenerator rng(seed);
    ensureSchema(db);
    store::Transaction transaction(db);
    store::Statement insert = db.prepare(QStringLiteral("INSERT INTO list VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        const int n = 10 * (1 + int(rng.bounded(10)));
        const int right = int(rng.bounded(n + 1));
        const int seconds = int(rng.bounded(45 * 60));
        insert.bind(1, studentName(int(rng.bounded(300))));
        insert.bind(2, banks[int(rng.bounded(banks.size()))]);
        insert.bind(3, qint64(n));
        insert.bind(4, practice::cj(right, n));
        insert.bind(5, qint64(right));
        insert.bind(6, qint64(n - right));
        insert.bind(7, QStringLiteral("%1:%2:%3")
                           .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0')));
        insert.run();
        insert.reset();
    }
    transaction.commit();
}

}  // namespace bench
