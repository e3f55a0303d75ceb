// The duplicate check: the stem key, the similarity of stems, exact and near
// groups, and the finder behind the note while a question is written.

#include <QRandomGenerator>
#include <QTest>

#include "authoring/logic/duplicates.h"

using authoring::DuplicateFinder;
using authoring::DuplicateGroup;

namespace {

QList<store::StoredRow> stems(const QStringList& texts) {
    QList<store::StoredRow> rows;
    for (int i = 0; i < texts.size(); ++i) {
        store::StoredRow row{i + 100, {}};
        row.question.id = QString::number(i + 1);
        row.question.stem = texts[i];
        rows << row;
    }
    return rows;
}

QList<QList<int>> membersOf(const QList<DuplicateGroup>& groups) {
    QList<QList<int>> out;
    for (const DuplicateGroup& g : groups) out << g.members;
    return out;
}

// A stem of `n` characters drawn from a few thousand common characters.
QString randomStem(QRandomGenerator& rng, int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(char16_t(0x4E00 + rng.bounded(3000)));
    return s;
}

}  // namespace

class TestDuplicates : public QObject {
    Q_OBJECT

private slots:
    void keyIgnoresBlanksPunctuationAndWidth_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("blanks and line breaks") << "下列说法 正确的是"
                                                << "下列说法\n正确的是\u3000" << true;
        QTest::newRow("Chinese and Latin punctuation") << "已知x=1,求y。"
                                                       << "已知x=1，求y." << true;
        QTest::newRow("full-width letters and digits") << "ＡＢ１２"
                                                       << "AB12" << true;
        QTest::newRow("quotes and brackets") << "“水”的(化学式)"
                                             << "水的化学式" << true;
        // A fill-in question written with another blank mark, or as a choice, is the same question.
        QTest::newRow("blanks of a fill-in question") << "水的化学式是____,氧气是（ ）"
                                                      << "水的化学式是＿＿＿,氧气是(　)" << true;
        QTest::newRow("fill-in and choice") << "水的化学式是____。"
                                            << "水的化学式是（ ）。" << true;
        QTest::newRow("letter case counts") << "CO的性质"
                                            << "Co的性质" << false;
        QTest::newRow("signs of a formula count") << "1+1=2"
                                                  << "1-1=2" << false;
        QTest::newRow("another word") << "细胞的结构"
                                      << "细胞的功能" << false;
    }
    void keyIgnoresBlanksPunctuationAndWidth() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(authoring::duplicateKey(a) == authoring::duplicateKey(b), same);
    }

    void similarityOfThreeGrams() {
        using authoring::similarity;
        QCOMPARE(similarity("abcdef", "abcdef"), 1.0);
        QCOMPARE(similarity("abcdef", "uvwxyz"), 0.0);
        // abcd: abc bcd; abce: abc bce → 1 of 3
        QCOMPARE(similarity("abcd", "abce"), 1.0 / 3.0);
        QCOMPARE(similarity("ab", "ab"), 1.0);
        QCOMPARE(similarity("ab", "ac"), 0.0);
        // One character changed in a stem of 30: 25 of 31 grams.
        const QString stem = "下列关于细胞结构和功能的叙述中正确的是哪一项请说明理由谢谢";
        QString changed = stem;
        changed[15] = QChar(u'错');
        QVERIFY(similarity(stem, changed) > authoring::NearDuplicates::kThreshold);
    }

    void exactGroupsInOrderOfTheirFirstMember() {
        const auto rows =
            stems({"水的化学式是", "地球是圆的", "水的 化学式 是?", "", "  ", "地球是圆的。", "水的化学式是"});
        const QList<DuplicateGroup> groups = authoring::exactDuplicates(rows);
        QCOMPARE(membersOf(groups), (QList<QList<int>>{{0, 2, 6}, {1, 5}}));
        QVERIFY(groups[0].exact);
        QVERIFY(authoring::exactDuplicates(stems({"一", "二"})).isEmpty());
    }

    // Near duplicates are grouped; stems that are only the same are exact
    // groups and not near ones; unrelated stems stay apart.
    void nearGroupsJoinSimilarStems() {
        QRandomGenerator rng(7);
        QStringList texts;
        for (int i = 0; i < 200; ++i) texts << randomStem(rng, 40);
        const QString base = texts[10];
        QString edited = base;
        edited[20] = QChar(u'改');
        QString edited2 = edited;
        edited2[30] = QChar(u'再');
        texts << edited << edited2 << base + "。";
        texts[50] = texts[60];  // an exact pair, nothing near it
        const QList<DuplicateGroup> near = authoring::nearDuplicates(stems(texts)).value();
        QCOMPARE(membersOf(near), (QList<QList<int>>{{10, 200, 201, 202}}));
        QVERIFY(!near[0].exact);
        QVERIFY(near[0].lowest >= authoring::NearDuplicates::kThreshold);
        QVERIFY(near[0].highest < 1.0);
    }

    void nearSearchReportsProgressAndStops() {
        QRandomGenerator rng(3);
        QStringList texts;
        for (int i = 0; i < 2500; ++i) texts << randomStem(rng, 30);
        int calls = 0;
        int last = 0;
        int total = 0;
        bool backwards = false;
        const auto all = authoring::nearDuplicates(stems(texts), [&](int done, int of) -> bool {
            ++calls;
            backwards = backwards || done < last;
            last = done;
            total = of;
            return true;
        });
        QVERIFY(all);
        QVERIFY(!backwards);
        QCOMPARE(last, total);
        QVERIFY(calls > authoring::NearDuplicates::kBands);
        QVERIFY(!authoring::nearDuplicates(stems(texts), [](int, int) { return false; }));
    }

    // The finder answers only once built, finds the same stem before a merely
    // similar one, and follows the editor's changes.
    void finderFollowsTheEditor() {
        DuplicateFinder finder;
        QVERIFY(!finder.match("水的化学式是什么"));
        finder.start(stems({"水的化学式是什么", "地球绕太阳公转一周的时间是多少天", "光在真空中的传播速度是多少"}));
        QVERIFY(finder.isStarted());
        QVERIFY(!finder.match("水的化学式是什么"));
        int calls = 0;
        while (!finder.build(2)) ++calls;
        QVERIFY(calls >= authoring::NearDuplicates::kBands);
        QVERIFY(finder.isReady());

        auto m = finder.match("水的化学式是什么?");
        QVERIFY(m);
        QCOMPARE(m->id, QStringLiteral("1"));
        QCOMPARE(m->rowid, 100);
        QCOMPARE(m->similarity, 1.0);
        m = finder.match("地球绕太阳公转一周的时间是多少小时");
        QVERIFY(m);
        QCOMPARE(m->id, QStringLiteral("2"));
        QVERIFY(m->similarity < 1.0);
        QVERIFY(!finder.match("完全不同的一道题目"));
        QVERIFY(!finder.match(" 。"));

        finder.remove(100);
        QVERIFY(!finder.match("水的化学式是什么"));
        finder.set(500, "9", "水的化学式是什么");
        QCOMPARE(finder.match("水的化学式是什么")->id, QStringLiteral("9"));
        // A changed stem replaces the old one.
        finder.set(500, "9", "氧气的化学式是什么");
        QVERIFY(!finder.match("水的化学式是什么"));
        QCOMPARE(finder.match("氧气的化学式是什么")->rowid, 500);
    }

    // Rows the editor changes while the finder is still being built count.
    void finderTakesChangesWhileBuilding() {
        DuplicateFinder finder;
        finder.start(stems({"水的化学式是什么", "地球绕太阳公转一周的时间是多少天"}));
        finder.build(1);
        finder.set(101, "2", "光在真空中的传播速度是多少");
        finder.set(700, "7", "氮气的化学式是什么");
        finder.remove(100);
        while (!finder.build(1)) {
        }
        QVERIFY(!finder.match("水的化学式是什么"));
        QVERIFY(!finder.match("地球绕太阳公转一周的时间是多少天"));
        QCOMPARE(finder.match("光在真空中的传播速度是多少")->id, QStringLiteral("2"));
        QCOMPARE(finder.match("氮气的化学式是什么")->id, QStringLiteral("7"));
    }
};

QTEST_GUILESS_MAIN(TestDuplicates)
#include "tst_duplicates.moc"
