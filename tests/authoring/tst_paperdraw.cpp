// Which questions go on a paper: the typed list of IDs, and the draws from
// a real bank.

#include <QtTest>

#include "authoring/logic/paperdraw.h"
#include "tests/common/fixture.h"

namespace {

QStringList idsOf(const QList<store::Question>& qs) {
    QStringList out;
    for (const store::Question& q : qs) out << q.id;
    return out;
}

QString drawMessage(const store::Bank& bank, const authoring::PaperChoice& choice) {
    try {
        authoring::drawQuestions(bank, choice);
    } catch (const authoring::DrawError& e) {
        return e.message();
    }
    return QString();
}

}  // namespace

class TestPaperDraw : public QObject {
    Q_OBJECT

private slots:
    void idList_data();
    void idList();
    void draws();
    void refusals_data();
    void refusals();
};

void TestPaperDraw::idList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ids");  // joined by blanks, or "!" + the message's start
    QTest::newRow("one") << "7"
                         << "7";
    QTest::newRow("separators") << "1,2，3、4;5；6 7\t8　9"
                                << "1 2 3 4 5 6 7 8 9";
    QTest::newRow("ranges") << "3-5, 9~10, 12—13, 20至21"
                            << "3 4 5 9 10 12 13 20 21";
    QTest::newRow("blanks around a dash") << "3 - 5"
                                          << "3 4 5";
    QTest::newRow("repeats kept once") << "5, 3-6, 5"
                                       << "5 3 4 6";
    QTest::newRow("text IDs") << "A1, 5"
                              << "A1 5";
    QTest::newRow("empty") << " ,， "
                           << "!请填写题号";
    QTest::newRow("backwards") << "9-3"
                               << "!题号范围“9-3”应从小到大";
    QTest::newRow("too long a range") << "1-1001"
                                      << "!一份试卷最多 1000 道题";
    QTest::newRow("too many") << "1-999, 1001, 1002"
                              << "!一份试卷最多 1000 道题";
}

void TestPaperDraw::idList() {
    QFETCH(QString, text);
    QFETCH(QString, ids);
    QString got;
    try {
        got = authoring::parseIdList(text).join(' ');
    } catch (const authoring::DrawError& e) {
        got = "!" + e.message();
    }
    QVERIFY2(got.startsWith(ids), qPrintable(got));
    if (!ids.startsWith('!')) QCOMPARE(got, ids);
}

void TestPaperDraw::draws() {
    fixture::ProgramFolder folder;
    const QString name = store::Catalogue(*folder.db).create("物理");
    QList<store::Question> qs;
    for (int i = 1; i <= 30; ++i) qs << fixture::numbered(i, "单选题", "A", i % 3 == 0 ? "第二章" : "第一章");
    qs << fixture::numbered(4, "单选题", "B", "第三章");  // an ID stored twice: the first row counts
    fixture::addQuestions(*folder.db, name, qs);
    const store::Bank bank = folder.bank(name);

    authoring::PaperChoice random;
    random.count = 10;
    random.seed = 7;
    const QStringList first = idsOf(authoring::drawQuestions(bank, random));
    QCOMPARE(first.size(), 10);
    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), 10);
    // In the bank's order, and the same seed draws the same.
    QStringList sorted = first;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QCOMPARE(first, sorted);
    QCOMPARE(idsOf(authoring::drawQuestions(bank, random)), first);
    random.seed = 8;
    QVERIFY(idsOf(authoring::drawQuestions(bank, random)) != first);
    random.count = 100;  // more than the bank holds: all of it, once each
    QCOMPARE(authoring::drawQuestions(bank, random).size(), 30);

    authoring::PaperChoice chapter;
    chapter.draw = authoring::PaperDraw::Chapter;
    chapter.chapter = "第二章";
    chapter.count = 100;
    QCOMPARE(idsOf(authoring::drawQuestions(bank, chapter)),
             (QStringList{"3", "6", "9", "12", "15", "18", "21", "24", "27", "30"}));
    chapter.count = 4;
    const QList<store::Question> four = authoring::drawQuestions(bank, chapter);
    QCOMPARE(four.size(), 4);
    for (const store::Question& q : four) QCOMPARE(q.chapter, QString("第二章"));

    authoring::PaperChoice listed;
    listed.draw = authoring::PaperDraw::Listed;
    listed.ids = "12, 4, 1-2";
    const QList<store::Question> got = authoring::drawQuestions(bank, listed);
    QCOMPARE(idsOf(got), (QStringList{"12", "4", "1", "2"}));
    QCOMPARE(got[1].answer, QString("A"));  // the first row with ID 4
    QCOMPARE(got[0].stem, QString("题目12"));
}

void TestPaperDraw::refusals_data() {
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");  // chapter or IDs
    QTest::addColumn<QString>("message");
    QTest::newRow("no count") << int(authoring::PaperDraw::Random) << 0 << ""
                              << "题数应在 1 至 1000 之间";
    QTest::newRow("too many") << int(authoring::PaperDraw::Random) << 1001 << ""
                              << "题数应在 1 至 1000 之间";
    QTest::newRow("no such chapter") << int(authoring::PaperDraw::Chapter) << 5 << "第九章"
                                     << "章节“第九章”中没有题目";
    QTest::newRow("missing IDs") << int(authoring::PaperDraw::Listed) << 0 << "1, 7-9, x"
                                 << "题库中没有这些题号:7、8、9、x";
}

void TestPaperDraw::refusals() {
    QFETCH(int, draw);
    QFETCH(int, count);
    QFETCH(QString, text);
    QFETCH(QString, message);
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, "数学", 5);
    authoring::PaperChoice choice;
    choice.draw = authoring::PaperDraw(draw);
    choice.count = count;
    choice.chapter = choice.ids = text;
    QCOMPARE(drawMessage(folder.bank("数学"), choice), message);
}

QTEST_MAIN(TestPaperDraw)
#include "tst_paperdraw.moc"
