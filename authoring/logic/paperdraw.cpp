/*
 * Turns a request for a paper into the questions to print. A draw first reduces the bank's index
 * to unique IDs, then chooses among them at random, within one chapter or by a typed list, and
 * ends by reading the chosen questions from the bank. Bad requests raise DrawError; a count above
 * the size of the pool is no such error and takes the whole pool.
 */
#include "authoring/logic/paperdraw.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <vector>

namespace authoring {

namespace {

// `count` of `ids` picked with `seed`, in the order of `ids`.
QStringList pick(const QStringList& ids, int count, quint32 seed) {
    // Returns before the generator is used, so the seed plays no part when the whole list is
    // taken.
    if (count >= ids.size()) return ids;
    std::vector<int> order(size_t(ids.size()));
    std::iota(order.begin(), order.end(), 0);
    QRandomGenerator random(seed);
    // The first `count` places of a partial Fisher-Yates shuffle.
    for (int i = 0; i < count; ++i) {
        // bounded(n) gives 0 to n-1, so j lies between i and the last place: with 5 IDs and i = 1
        // it is 1 to 4. Places before i are settled and are not drawn again, which keeps the picks
        // distinct.
        const int j = i + int(random.bounded(quint32(order.size() - size_t(i))));
        std::swap(order[size_t(i)], order[size_t(j)]);
    }
    order.resize(size_t(count));
    std::sort(order.begin(), order.end());
    QStringList out;
    for (int i : order) out << ids[i];
    return out;
}

void checkCount(int count) {
    if (count < 1 || count > kMaxPaperQuestions)
        throw DrawError(QStringLiteral("题数应在 1 至 %1 之间").arg(kMaxPaperQuestions));
}

}  // namespace

QStringList parseIdList(const QString& text) {
    // \s with Unicode properties takes the ideographic blank too.
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\s]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // At most 15 digits, so both ends and their difference fit in qint64. Without the Unicode
    // option \d takes ASCII digits alone, so an item in full-width digits is treated as a plain
    // ID.
    static const QRegularExpression range(QStringLiteral("^(\\d{1,15})\\s*[-~～—至]\\s*(\\d{1,15})$"));
    QStringList ids;
    QSet<QString> seen;
    auto add = [&](const QString& id) {
        // Repeats are dropped before the limit is tested, so they do not count towards it.
        if (seen.contains(id)) return;
        if (ids.size() >= kMaxPaperQuestions)
            throw DrawError(QStringLiteral("一份试卷最多 %1 道题").arg(kMaxPaperQuestions));
        seen.insert(id);
        ids << id;
    };
    // Blanks around a range's dash belong to the range, not between items.
    QString normal = text;
    static const QRegularExpression dash(QStringLiteral("\\s*([-~～—至])\\s*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    // "1 - 10, 15" becomes "1-10, 15" here; split at blanks first, the range would fall into three
    // items.
    normal.replace(dash, QStringLiteral("\\1"));
    for (const QString& item : normal.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = range.match(item);
        if (!m.hasMatch()) {
            add(item);
            continue;
        }
        const qint64 from = m.captured(1).toLongLong();
        const qint64 to = m.captured(2).toLongLong();
        if (to < from) throw DrawError(QStringLiteral("题号范围“%1”应从小到大").arg(item));
        // 1-1000 differs by 999 and passes, while 1-1001 is refused before the loop runs, which
        // also bounds the loop for huge ranges.
        if (to - from >= kMaxPaperQuestions)
            throw DrawError(QStringLiteral("一份试卷最多 %1 道题").arg(kMaxPaperQuestions));
        for (qint64 n = from; n <= to; ++n) add(QString::number(n));
    }
    if (ids.isEmpty()) throw DrawError(QStringLiteral("请填写题号,例如:1-10, 15, 23"));
    return ids;
}

QList<store::Question> drawQuestions(const store::Bank& bank, const PaperChoice& choice) {
    const store::BankIndex index = bank.index();
    // An ID stored twice (after "追加导入") is one question here: the first row.
    QStringList unique;
    {
        QSet<QString> seen;
        for (const QString& id : index.ids)
            if (!seen.contains(id)) {
                seen.insert(id);
                unique << id;
            }
    }
    QStringList ids;
    switch (choice.draw) {
        case PaperDraw::Random:
            checkCount(choice.count);
            if (unique.isEmpty()) throw DrawError(QStringLiteral("题库“%1”中还没有题目").arg(bank.name()));
            ids = pick(unique, choice.count, choice.seed);
            break;
        case PaperDraw::Chapter: {
            checkCount(choice.count);
            // In the bank's order of IDs, whatever order the chapter's come in.
            const QStringList inChapter = bank.chapterIds(choice.chapter);
            const QSet<QString> wanted(inChapter.begin(), inChapter.end());
            QStringList ordered;
            for (const QString& id : unique)
                if (wanted.contains(id)) ordered << id;
            if (ordered.isEmpty()) throw DrawError(QStringLiteral("章节“%1”中没有题目").arg(choice.chapter));
            ids = pick(ordered, choice.count, choice.seed);
            break;
        }
        case PaperDraw::Listed: {
            ids = parseIdList(choice.ids);
            const QSet<QString> present(unique.begin(), unique.end());
            // Missing IDs are gathered before throwing, so that one message can name them; it
            // lists the first 20 and then gives the total.
            QStringList missing;
            for (const QString& id : ids)
                if (!present.contains(id)) missing << id;
            if (!missing.isEmpty())
                throw DrawError(
                    QStringLiteral("题库中没有这些题号:%1%2")
                        .arg(missing.mid(0, 20).join(QStringLiteral("、")),
                             missing.size() > 20 ? QStringLiteral(" 等 %1 个").arg(missing.size()) : QString()));
            break;
        }
    }
    QList<store::Question> out;
    out.reserve(ids.size());
    for (const QString& id : ids) {
        bool whole = false;
        // toLongLong() gives 0 for an ID such as "A3", so `whole` must be tested too, or a row
        // filed under the number 0 could be passed as the hint.
        const qint64 n = id.toLongLong(&whole);
        const auto hint =
            whole && index.rowids.contains(n) ? std::optional<qint64>(index.rowids.value(n)) : std::nullopt;
        // A question deleted since the index was read is left out.
        if (std::optional<store::Question> q = bank.read(id, hint)) out << *q;
    }
    if (out.isEmpty()) throw DrawError(QStringLiteral("没有可以打印的题目"));
    return out;
}

}  // namespace authoring
