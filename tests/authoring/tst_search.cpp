// Finding questions as one types: the folding of texts, the index and the
// ID list that shows what a filter lets through.

#include <QSignalSpy>
#include <QTest>

#include "authoring/logic/idlist.h"
#include "authoring/logic/search.h"

using authoring::IdListModel;
using authoring::SearchFilter;
using authoring::SearchIndex;

namespace {

// Options and analysis are the same in every question built here, so a search for them hits all of
// them, while stem, chapter and type tell the questions apart.
store::Question question(const QString& stem, const QString& chapter = "第一章", const QString& type = "单选题") {
    store::Question q;
    q.stem = stem;
    q.options = {"甲选项", "乙选项", "丙选项", "丁选项"};
    q.analysis = "分析";
    q.chapter = chapter;
    q.type = type;
    return q;
}

// Walks the rows the model exposes, so entries held back by a filter are missing from the result.
QStringList shown(const IdListModel& model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) ids << model.index(row).data().toString();
    return ids;
}

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void folding() {
        // Full-width letters and digits become ASCII, the ideographic space U+3000 becomes a plain
        // space, and capitals become small.
        QCOMPARE(authoring::searchFolded("ＡＢｃ１２\u3000Xy"), QStringLiteral("abc12 xy"));
        QCOMPARE(authoring::searchFolded("细胞"), QStringLiteral("细胞"));
    }

    // A filter narrows another when its folded text contains the other's: whatever matches the
    // longer text then also matches the shorter one, and only rows already shown need testing
    // again.
    void narrowing_data() {
        QTest::addColumn<QString>("wider");
        QTest::addColumn<QString>("narrower");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("typed on") << "细"
                                  << "细胞" << true;
        // The old text is a suffix here, so comparing beginnings would not be enough.
        QTest::newRow("typed in front") << "胞"
                                        << "细胞" << true;
        // A shorter text may bring back rows that are not shown at present, so the full list has
        // to be tested again.
        QTest::newRow("deleted") << "细胞"
                                 << "细" << false;
        QTest::newRow("replaced") << "细胞"
                                  << "细菌" << false;
        QTest::newRow("from nothing") << ""
                                      << "细" << true;
        // After folding this is "a" inside "ab"; the raw texts have no character in common.
        QTest::newRow("width and case") << "ａ"
                                        << "AB" << true;
    }
    void narrowing() {
        QFETCH(QString, wider);
        QFETCH(QString, narrower);
        QFETCH(bool, narrows);
        QCOMPARE((SearchFilter{narrower, {}, {}}.narrows(SearchFilter{wider, {}, {}})), narrows);
        // Another chapter or type is never a narrowing.
        QVERIFY(!(SearchFilter{narrower, QString("第二章"), {}}.narrows(SearchFilter{wider, {}, {}})));
    }

    // The rows column holds the rowids expected to match out of 1, 2, 3 and 99, of which 99 is
    // never put into the index.
    void indexMatchesStemOptionsAnalysisChapterAndType_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chapter");  // "" = any
        QTest::addColumn<QString>("type");     // "" = any
        QTest::addColumn<QList<qint64>>("rows");
        QTest::newRow("stem") << "细胞"
                              << ""
                              << "" << QList<qint64>{1, 3};
        QTest::newRow("full-width query") << "ＤＮＡ"
                                          << ""
                                          << "" << QList<qint64>{2};
        QTest::newRow("lower case query") << "dna"
                                          << ""
                                          << "" << QList<qint64>{2};
        QTest::newRow("option") << "乙选项"
                                << ""
                                << "" << QList<qint64>{1, 2, 3};
        QTest::newRow("analysis") << "分析"
                                  << ""
                                  << "" << QList<qint64>{1, 2, 3};
        // The options 甲选项 and 乙选项 follow each other, so joining them without a separator would
        // produce a false match for 选项乙.
        QTest::newRow("across two fields") << "选项乙"
                                           << ""
                                           << "" << QList<qint64>{};
        QTest::newRow("chapter") << ""
                                 << "第二章"
                                 << "" << QList<qint64>{2};
        // Question 1 also has 细胞 in its stem but is a 单选题, so the type must hold in addition to
        // the text.
        QTest::newRow("type and text") << "细胞"
                                       << ""
                                       << "多选题" << QList<qint64>{3};
        // An empty filter lets through even rowid 99, which the index does not know; the other
        // filters here reject it.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << QList<qint64>{1, 2, 3, 99};
    }
    void indexMatchesStemOptionsAnalysisChapterAndType() {
        QFETCH(QString, text);
        QFETCH(QString, chapter);
        QFETCH(QString, type);
        QFETCH(QList<qint64>, rows);
        SearchIndex index;
        index.build({{1, question("细胞的结构")},
                     {2, question("DNA 的复制", "第二章")},
                     {3, question("动物细胞", "第一章", "多选题")}});
        const SearchFilter filter{text, chapter.isEmpty() ? std::nullopt : std::optional(chapter),
                                  type.isEmpty() ? std::nullopt : std::optional(type)};
        // The filter is prepared once, ahead of the loop, and then serves every row.
        const SearchIndex::Prepared prepared(filter);
        QList<qint64> found;
        for (const qint64 rowid : {1, 2, 3, 99})
            if (index.matches(rowid, prepared)) found << rowid;
        QCOMPARE(found, rows);
    }

    void indexFollowsChanges() {
        SearchIndex index;
        QVERIFY(!index.isBuilt());
        index.build({{1, question("细胞")}});
        QVERIFY(index.isBuilt());
        const SearchIndex::Prepared cell(SearchFilter{"细胞", {}, {}});
        // Setting a rowid that exists replaces its old text, so 细胞 no longer finds it; the set of
        // rowid 2 below adds a new entry. The prepared filter stays usable through all these
        // changes.
        index.set(1, question("病毒"));
        QVERIFY(!index.matches(1, cell));
        index.set(2, question("细胞核"));
        QVERIFY(index.matches(2, cell));
        index.remove(2);
        QVERIFY(!index.matches(2, cell));
        index.clear();
        QVERIFY(!index.isBuilt());
    }

    // The list keeps every entry (IDs repeat) and shows those a filter lets
    // through; entries inserted and removed keep both in step.
    void listShowsWhatTheFilterLetsThrough() {
        IdListModel model;
        // The ID "2" stands twice, with rowids 20 and 21, so an entry is told apart by its rowid
        // and not by its ID.
        model.setEntries({{"1", 10}, {"2", 20}, {"2", 21}, {"3", 30}, {"4", 40}});
        QCOMPARE(shown(model), (QStringList{"1", "2", "2", "3", "4"}));
        QCOMPARE(model.index(2).data(IdListModel::RowIdRole).toLongLong(), 21);

        // Drops rowids 20 and 40, leaving 10, 21 and 30.
        model.setFilter([](const store::BankEntry& e) { return e.rowid % 20 != 0; });
        QCOMPARE(shown(model), (QStringList{"1", "2", "3"}));
        // fullAt turns a shown row into a position in the full list and rowOf goes the other way:
        // shown row 1 is rowid 21 at position 2, and position 1, rowid 20, is hidden and gives -1.
        QCOMPARE(model.fullAt(1), 2);
        QCOMPARE(model.rowOf(3), 2);
        QCOMPARE(model.rowOf(1), -1);
        // Narrowing tests only what is shown.
        int tested = 0;
        // The true limits the test to the three rows shown. Rowids 20 and 40 would pass this
        // condition but stay hidden, because they are not looked at.
        model.setFilter(
            [&](const store::BankEntry& e) {
                ++tested;
                return e.id != "1";
            },
            true);
        QCOMPARE(tested, 3);
        QCOMPARE(shown(model), (QStringList{"2", "3"}));

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The position counts in the full list, while the result is the shown row, or -1 for an
        // entry the filter holds back. Such an entry is still stored and counted, hence 5 + 2 = 7
        // in total but a single rowsInserted signal.
        QCOMPARE(model.insertEntry(0, {"0", 5}), 0);
        QCOMPARE(model.insertEntry(1, {"1", 6}), -1);  // not let through
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(shown(model), (QStringList{"0", "2", "3"}));
        QCOMPARE(model.total(), 7);
        QCOMPARE(model.fullOf(30), 5);

        // The full list holds rowids 5, 6, 10, 20, 21, 30, 40 at this point. Taking out 21 moves
        // 30 from position 5 to 4, and the mapping of the shown rows must follow.
        model.removeEntry(model.fullOf(21));
        QCOMPARE(shown(model), (QStringList{"0", "3"}));
        QCOMPARE(model.fullAt(1), 4);
        model.removeEntry(model.fullOf(20));  // not shown
        QCOMPARE(shown(model), (QStringList{"0", "3"}));

        // Without a filter every remaining entry returns, including rowid 6, which was inserted
        // while hidden.
        model.setFilter(nullptr);
        QVERIFY(!model.isFiltered());
        QCOMPARE(shown(model), (QStringList{"0", "1", "1", "3", "4"}));
        // Position 1 held rowid 6; a lookup by the new rowid must find the same place.
        model.setRowid(1, 7);
        QCOMPARE(model.fullOf(7), 1);
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
