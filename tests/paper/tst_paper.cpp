// The paper writer, checked on its output: the PDF is rendered with
// pdftoppm and read back with pdftotext, pdfinfo and pdffonts (poppler).

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "paper/paper.h"
#include "store/bank.h"
#include "store/datamodule.h"
#include "tests/common/fixture.h"
#include "tests/common/hostilefs.h"
#include "tests/common/paths.h"

namespace {

// Runs a poppler tool; its standard output.
QString run(const QString& tool, const QStringList& args) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) qFatal("%s is missing: scripts/deps installs poppler-utils", qPrintable(tool));
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(tool), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every page of `pdf` rendered at 40 dpi.
QList<QImage> render(const QString& pdf, const QString& folder) {
    const QString prefix = QDir(folder).filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), pdf, prefix});
    QList<QImage> pages;
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
        pages << QImage(dir.filePath(name));
        dir.remove(name);
    }
    return pages;
}

// The share of non-white pixels in `rect` of `image`.
double ink(const QImage& image, QRect rect) {
    rect &= image.rect();
    qint64 dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 200) ++dark;
    return double(dark) / std::max<qint64>(1, qint64(rect.width()) * rect.height());
}

// Where `image` has pixels of `colour`: their bounding box (empty: none).
QRect areaOf(const QImage& image, QColor colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The text of `pdf` as pdftotext reads it.
QString text(const QString& pdf, bool layout = true) {
    QStringList args{pdf, QStringLiteral("-")};
    if (layout) args.prepend(QStringLiteral("-layout"));
    return run(QStringLiteral("pdftotext"), args);
}

// `s` without its white space (the ideographic space too).
QString bare(QString s) {
    s.removeIf([](QChar c) { return c.isSpace(); });
    return s;
}

// questions numbered(1..n) of type `type`.
QList<store::Question> questions(int from, int count, const QString& type, const QString& answer = "A") {
    QList<store::Question> out;
    for (int i = from; i < from + count; ++i) out << fixture::numbered(i, type, answer);
    return out;
}

}  // namespace

class TestPaper : public QObject {
    Q_OBJECT

private slots:
    void numerals_data();
    void numerals();
    void sectionsByType();
    void a4Paper();
    void a3PaperInTwoColumns();
    void optionsLaidOutByWidth();
    void longQuestionsFlowOn();
    void textLayerAsWritten();
    void refusals();
    void fullDiskLeavesNoFile_data();
    void fullDiskLeavesNoFile();
    void picturesOnlyFromRegularFiles();
    void longFieldIsCut();
    void fillInQuestions();
    void thousandQuestions();
    void cancelLeavesNoFile();

private:
    QTemporaryDir m_dir;
    QString file(const QString& name) const { return m_dir.filePath(name); }
};

void TestPaper::numerals_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("numeral");
    QTest::newRow("1") << 1 << "一";
    QTest::newRow("9") << 9 << "九";
    QTest::newRow("10") << 10 << "十";
    QTest::newRow("11") << 11 << "十一";
    QTest::newRow("20") << 20 << "二十";
    QTest::newRow("35") << 35 << "三十五";
    QTest::newRow("100") << 100 << "100";
}

void TestPaper::numerals() {
    QFETCH(int, n);
    QFETCH(QString, numeral);
    QCOMPARE(paper::chineseNumeral(n), numeral);
}

void TestPaper::sectionsByType() {
    QList<store::Question> qs = questions(1, 2, "判断题") + questions(3, 2, "单选题") + questions(5, 1, "填空") +
                                questions(6, 1, "") + questions(7, 1, "多选题", "AB") + questions(8, 1, "单选题");
    paper::Options options;
    options.points = {{"单选题", 2}, {"多选题", 4}};
    options.defaultPoints = 3;
    const QList<paper::Section> got = paper::sections(qs, options);
    QStringList headings;
    for (int i = 0; i < got.size(); ++i) headings << paper::sectionHeading(i, got[i]);
    QCOMPARE(headings,
             (QStringList{"一、单选题(每题2分,共6分)", "二、多选题(每题4分,共4分)", "三、判断题(每题3分,共6分)",
                          "四、填空(每题3分,共3分)", "五、其他(每题3分,共3分)"}));
    // 填空题 is a known type: its section follows 判断题, before the others.
    qs << questions(9, 1, "填空题");
    const QList<paper::Section> withFillIn = paper::sections(qs, options);
    QCOMPARE(withFillIn[3].type, QStringLiteral("填空题"));
    QCOMPARE(withFillIn[4].type, QStringLiteral("填空"));
    QCOMPARE(got[0].questions, (QList<int>{2, 3, 7}));
}

void TestPaper::a4Paper() {
    // A picture of a question travels to the page; one that is missing
    // leaves a note in its place.
    fixture::ProgramFolder folder;
    QDir(folder.path()).mkdir("物理");
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QVERIFY(red.save(folder.dir.filePath("物理/3.png")));
    QList<store::Question> qs =
        questions(1, 20, "单选题") + questions(21, 5, "多选题", "ABD") + questions(26, 5, "判断题", "B");
    qs[2].picture = "物理\\3.png";
    qs[4].picture = "物理\\5.jpg";
    for (int i = 25; i < 30; ++i) qs[i].options = {"对", "错", "", ""};
    paper::Options options;
    options.title = "八年级物理期中测试卷";
    options.points = {{"单选题", 2}, {"多选题", 4}, {"判断题", 1}};
    options.pictureFolder = folder.path();
    const QString pdf = file("a4.pdf");
    const paper::Outcome out = paper::writePaper(qs, options, pdf);

    QCOMPARE(out.totalPoints, 65);
    QCOMPARE(out.missingPictures, QStringList{"物理\\5.jpg"});
    QVERIFY(out.questionPages >= 2);
    QCOMPARE(out.sheetPages, 1);
    QVERIFY(out.keyPages >= 1);
    QCOMPARE(out.pages, out.questionPages + out.sheetPages + out.keyPages);

    const QString info = run("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(out.pages))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d*)? x 84[12](\\.\\d*)? pts \\(A4\\)")),
             qPrintable(info));
    const QString fonts = run("pdffonts", {pdf});
    QVERIFY2(fonts.contains("NotoSerifCJK") || fonts.contains("Noto Serif CJK"), qPrintable(fonts));
    for (const QString& line : fonts.split('\n').mid(2, -1))
        if (!line.trimmed().isEmpty()) QVERIFY2(line.contains(QRegularExpression("\\byes\\b")), qPrintable(line));

    const QString all = text(pdf);
    for (const char* expected :
         {"八年级物理期中测试卷", "本卷共 30 题,满分 65 分", "姓名:", "班级:", "一、单选题(每题2分,共40分)",
          "二、多选题(每题4分,共20分)", "三、判断题(每题1分,共5分)", "1. 题目1", "30. 题目30",
          "[图片无法读取:物理\\5.jpg]", "八年级物理期中测试卷 答题卡", "参考答案与解析", "21. 【答案】ABD",
          "【解析】分析21", "26. 【答案】错"})
        QVERIFY2(all.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(all.contains(QStringLiteral("第 1 页(共 %1 页)").arg(out.pages)));
    QCOMPARE(all.count(QStringLiteral("［A］［B］［C］［D］")), 25);
    QCOMPARE(all.count(QStringLiteral("［对］［错］")), 5);
    QCOMPARE(all.count(QRegularExpression("\\bA\\. A")), 25);
    // True/false questions print no options.
    QVERIFY(!all.contains("A. 对"));
    // The answer sheet and the key begin on pages of their own.
    const QStringList pages = all.split(QChar('\f'));
    QVERIFY(pages[out.questionPages].contains("答题卡"));
    QVERIFY(pages[out.questionPages + out.sheetPages].contains(QStringLiteral("参考答案与解析")));
    QVERIFY(!pages[out.questionPages - 1].contains("答题卡"));
    // Every row of the answer sheet carries its number.
    const QString sheet = bare(pages[out.questionPages]);
    for (int n = 1; n <= 30; ++n)
        QVERIFY2(sheet.contains(QStringLiteral("%1.［%2］").arg(n).arg(n <= 25 ? "A" : "对")), qPrintable(sheet));

    const QList<QImage> images = render(pdf, m_dir.path());
    QCOMPARE(images.size(), out.pages);
    for (const QImage& page : images) {
        QCOMPARE(page.size(), QSize(331, 468));
        QVERIFY(ink(page, page.rect()) > 0.005);
    }
    // The picture of 120 × 80 pixels is printed at 150 dpi: 20 × 14 mm, 32
    // × 21 dots at 40 dpi.
    const QRect picture = areaOf(images[0], QColor(220, 20, 20));
    QVERIFY2(std::abs(picture.width() - 32) <= 2 && std::abs(picture.height() - 21) <= 2,
             qPrintable(QStringLiteral("%1 × %2").arg(picture.width()).arg(picture.height())));
}

void TestPaper::a3PaperInTwoColumns() {
    paper::Options options;
    options.title = "期末测试";
    options.layout = paper::PageLayout::A3TwoColumns;
    options.answerSheet = false;
    const QString pdf = file("a3.pdf");
    const paper::Outcome out = paper::writePaper(questions(1, 40, "单选题"), options, pdf);
    QCOMPARE(out.sheetPages, 0);
    QVERIFY(out.keyPages >= 1);
    QVERIFY2(run("pdfinfo", {pdf})
                 .contains(QRegularExpression("Page size:\\s+119[01](\\.\\d*)? x 84[12](\\.\\d*)? pts \\(A3\\)")),
             "A3 landscape");
    const QList<QImage> images = render(pdf, m_dir.path());
    QCOMPARE(images.size(), out.pages);
    const QImage& first = images[0];
    const int w = first.width();
    const int h = first.height();
    QVERIFY(w > h);
    // Both columns are filled below the title.
    QVERIFY(ink(first, QRect(w / 20, h / 3, w * 4 / 10, h / 2)) > 0.01);
    QVERIFY(ink(first, QRect(w * 11 / 20, h / 3, w * 4 / 10, h / 2)) > 0.01);
    QVERIFY(!text(pdf).contains("答题卡"));
}

void TestPaper::optionsLaidOutByWidth() {
    store::Question shortOptions = fixture::numbered(1);
    shortOptions.options = {"甲", "乙", "丙", "丁"};
    store::Question longOptions = fixture::numbered(2);
    longOptions.options = {"甲乙丙丁甲乙丙丁甲乙丙丁甲乙丙丁甲乙丙丁甲乙丙丁", "乙", "丙", "丁"};
    paper::Options options;
    options.title = "选项";
    options.answerSheet = options.answerKey = false;
    const QString pdf = file("options.pdf");
    paper::writePaper({shortOptions, longOptions}, options, pdf);
    const QStringList lines = text(pdf).split('\n');
    auto lineWith = [&](const QString& s) {
        for (const QString& l : lines)
            if (l.contains(s)) return l;
        return QString();
    };
    // Four short options share a line; long ones take a line each.
    QVERIFY(lineWith("A. 甲").contains("D. 丁"));
    QVERIFY(!lineWith("A. 甲乙丙丁").contains("B. 乙"));
    QVERIFY(!lineWith("B. 乙").isEmpty());
}

void TestPaper::longQuestionsFlowOn() {
    // A stem far longer than a page flows over columns and pages, and what
    // follows it still comes.
    store::Question huge = fixture::numbered(1);
    QString stem;
    for (int i = 0; i < 1500; ++i) stem += QStringLiteral("第%1句。").arg(i);
    huge.stem = stem + "最后一句";
    paper::Options options;
    options.title = "长题";
    options.layout = paper::PageLayout::A3TwoColumns;
    const QString pdf = file("long.pdf");
    const paper::Outcome out = paper::writePaper({huge, fixture::numbered(2)}, options, pdf);
    QVERIFY(out.questionPages >= 2);
    QString all = text(pdf).remove(QRegularExpression("\\s"));
    QVERIFY(all.contains("最后一句"));
    QVERIFY(all.contains("2.题目2"));
    QVERIFY(all.contains("第1499句"));
}

void TestPaper::textLayerAsWritten() {
    // What a reader copies out of the paper is what the paper was given: the
    // whole demo bank, with its picture, and a stem of the characters whose
    // glyphs the fonts share with others (radicals, the ideographic space,
    // full-width marks) and of digits among Latin letters.
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("data");
    QVERIFY(QFile::copy(testpaths::appDir() + "/data/tk.db", folder.filePath("data/tk.db")));
    QList<store::Question> qs;
    {
        store::DataModule dm(folder.path());
        const store::Bank demo = dm.bank(QStringLiteral("示例题库"));
        for (const QString& id : demo.ids()) qs << demo.read(id).value();
    }
    QVERIFY(qs.size() >= 20);
    QVERIFY(std::any_of(qs.begin(), qs.end(), [](const store::Question& q) { return !q.picture.isEmpty(); }));
    store::Question cjk = fixture::numbered(1000);
    cjk.stem = QStringLiteral(
        "一二三示目页角见言走长门隹雨青非面革韦音页风飞食首香马骨高鬼鱼鸟黄黑鼠鼻齿龙。"
        "全角　空格，句号。顿号、问号？叹号！“引号”‘单引’（括号）《书名》【方头】〔龟甲〕……——～／＋－＝①②③"
        "H2O的摩尔质量为18g/mol,A1与B2,x²+y²=1,温度30℃,电阻5Ω,⼀是部首");
    cjk.options = {QStringLiteral("一"), QStringLiteral("示"), QStringLiteral("目"), QStringLiteral("页")};
    cjk.analysis = QStringLiteral("〇一二三四五六七八九十百千万亿");
    qs << cjk;

    paper::Options options;
    options.title = QStringLiteral("八年级科学单元测试卷");
    options.pictureFolder = testpaths::appDir();
    const QString pdf = file("demo.pdf");
    const paper::Outcome out = paper::writePaper(qs, options, pdf);
    QVERIFY(out.missingPictures.isEmpty());

    QString all = text(pdf, false);
    // Page footers may come between the lines of a question cut by a page.
    all.remove(QRegularExpression(QStringLiteral("%1\\s*第 \\d+ 页\\(共 \\d+ 页\\)").arg(options.title)));
    all = bare(all);
    QString given = options.title + QStringLiteral(
                                        "姓名:_班级学号得分本卷共题,满分()、每分其他答题卡请用2B铅笔把所选答案"
                                        "的方框涂黑［］对错参考与解析【】（）.0123456789一二三四五六七八九十");
    for (const paper::Section& s : paper::sections(qs, options)) given += s.type;
    for (const store::Question& q : qs) {
        const QString stem = bare(q.stem);
        QVERIFY2(all.contains(stem), qPrintable(q.stem));
        for (const QString& option : q.options)
            if (!option.isEmpty() && q.type != QStringLiteral("判断题"))
                QVERIFY2(all.contains(bare(option)), qPrintable(option));
        if (!q.analysis.isEmpty()) QVERIFY2(all.contains(bare(q.analysis)), qPrintable(q.analysis));
        given += q.stem + q.answer + q.options[0] + q.options[1] + q.options[2] + q.options[3] + q.analysis + q.picture;
    }
    // Nothing stands in for what was given.
    for (QChar c : all)
        QVERIFY2(given.contains(c), qPrintable(QStringLiteral("U+%1 %2").arg(c.unicode(), 4, 16, QChar('0')).arg(c)));
}

void TestPaper::refusals() {
    paper::Options options;
    options.title = "x";
    auto message = [&](const QList<store::Question>& qs, const QString& path) {
        try {
            paper::writePaper(qs, options, path);
        } catch (const paper::Error& e) {
            return e.message();
        }
        return QString();
    };
    QCOMPARE(message({}, file("none.pdf")), QString("没有题目,无法生成试卷"));
    QVERIFY(!QFileInfo::exists(file("none.pdf")));
    QVERIFY(message(questions(1, 1, "单选题"), file("no/such/folder/x.pdf")).startsWith("无法写入文件"));
    // A file that exists is replaced only by a whole paper.
    QFile old(file("old.pdf"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(message({}, file("old.pdf")).size() > 0);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

void TestPaper::fullDiskLeavesNoFile_data() {
    QTest::addColumn<int>("kilobytes");
    QTest::addColumn<bool>("fill");
    // No byte free; room for the first part of the paper only (its fonts
    // alone take more).
    QTest::newRow("full") << 64 << true;
    QTest::newRow("nearly full") << 24 << false;
}

void TestPaper::fullDiskLeavesNoFile() {
    // The paper is reported as failed, no cut PDF is left, and a paper of
    // the same name that was there stays whole.
    QFETCH(int, kilobytes);
    QFETCH(bool, fill);
    const QString folder = file("small");
    QVERIFY(QDir().mkpath(folder));
    hostilefs::SmallTmpfs fs(folder, kilobytes);
    if (!fs.mounted()) QSKIP(fs.skipReason());
    const QString pdf = folder + "/试卷.pdf";
    {
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    if (fill) QVERIFY(fs.fill());
    const QStringList before = hostilefs::entries(folder);
    paper::Options options;
    options.title = "满盘";
    QString message;
    try {
        paper::writePaper(questions(1, 30, "单选题"), options, pdf);
    } catch (const paper::Error& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith("无法写入文件") && message.contains("磁盘空间不足"), qPrintable(message));
    QCOMPARE(hostilefs::entries(folder), before);
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

void TestPaper::picturesOnlyFromRegularFiles() {
    // A FIFO (or a folder) named as a picture is noted as unreadable at
    // once; the paper does not wait on it.
    const QString fifo = file("pipe.png");
    if (const QString cannot = hostilefs::makeNode("FIFO", fifo); !cannot.isEmpty()) QSKIP(qPrintable(cannot));
    QDir(m_dir.path()).mkdir("folder.png");
    QList<store::Question> qs = questions(1, 2, "单选题");
    qs[0].picture = fifo;
    qs[1].picture = file("folder.png");
    paper::Options options;
    options.title = "管道";
    const hostilefs::Watchdog watchdog(60);
    const paper::Outcome out = paper::writePaper(qs, options, file("pipe.pdf"));
    QCOMPARE(out.missingPictures, (QStringList{fifo, file("folder.png")}));
    QVERIFY(text(file("pipe.pdf")).contains("图片无法读取"));
}

void TestPaper::longFieldIsCut() {
    // A field of 10 MB is cut for print with a note; the rest of the paper
    // comes as usual.
    store::Question huge = fixture::numbered(1);
    huge.stem = QString(10 << 20, QChar(u'长'));
    huge.analysis = QString(3 << 20, QChar(u'析'));
    paper::Options options;
    options.title = "长字段";
    const QString pdf = file("huge.pdf");
    const paper::Outcome out = paper::writePaper({huge, fixture::numbered(2)}, options, pdf);
    QCOMPARE(out.cutFields, 2);
    const QString all = text(pdf).remove(QRegularExpression("\\s"));
    QCOMPARE(all.count(QStringLiteral("（以下内容过长，已截去）")), 2);
    QVERIFY(all.contains("2.题目2"));
    QVERIFY(out.pages < 60);
}

void TestPaper::fillInQuestions() {
    // Each blank a line as long as its longest answer needs; a section of its
    // own with its points; the answer sheet a numbered line per blank; the key
    // the answers of each blank.
    QList<store::Question> qs = questions(1, 1, "单选题");
    store::Question water = fixture::numbered(2, "填空题", "H2O/水|氧气");
    water.stem = "水是____,助燃的是（ ）。";
    water.options = {};
    store::Question longer = fixture::numbered(3, "填空题", "中华人民共和国国家统计局发布的数据");
    longer.stem = "这句话出自__。";
    longer.options = {};
    qs << water << longer;
    paper::Options options;
    options.title = "填空";
    options.points = {{"单选题", 2}, {"填空题", 3}};
    const QString pdf = file("fillin.pdf");
    const paper::Outcome out = paper::writePaper(qs, options, pdf);
    QCOMPARE(out.totalPoints, 8);
    const QString all = text(pdf, false);
    const QStringList pages = all.split(QChar('\f'));
    const QString questionsText = bare(pages.mid(0, out.questionPages).join(QString()));
    QVERIFY2(questionsText.contains("二、填空题(每题3分,共6分)"), qPrintable(questionsText));
    // The stems' blanks are lines; no option brackets follow them.
    const QRegularExpression waterLine("2\\.水是(_+),助燃的是(_+)。");
    const QRegularExpressionMatch w = waterLine.match(questionsText);
    QVERIFY2(w.hasMatch(), qPrintable(questionsText));
    const QRegularExpressionMatch l = QRegularExpression("3\\.这句话出自(_+)。").match(questionsText);
    QVERIFY2(l.hasMatch(), qPrintable(questionsText));
    QVERIFY(!questionsText.contains("。（　　）"));
    // Longer answers, longer lines; a short one still leaves room to write.
    QVERIFY(l.capturedLength(1) > w.capturedLength(1));
    QVERIFY(w.capturedLength(1) >= 8);

    const QString sheet = bare(pages[out.questionPages]);
    QVERIFY2(sheet.contains("1.［A］［B］［C］［D］"), qPrintable(sheet));
    QVERIFY2(sheet.contains(QRegularExpression("2\\.（1）_+（2）_+3\\._+")), qPrintable(sheet));
    const QString key = bare(pages[out.questionPages + out.sheetPages]);
    QVERIFY2(key.contains("2.【答案】（1）H2O或水（2）氧气"), qPrintable(key));
    QVERIFY2(key.contains("3.【答案】中华人民共和国国家统计局发布的数据"), qPrintable(key));
}

void TestPaper::thousandQuestions() {
    // The most questions the editor puts on a paper: all of them come, in
    // the questions, the answer sheet and the key.
    paper::Options options;
    options.title = "千题";
    options.layout = paper::PageLayout::A3TwoColumns;
    const QString pdf = file("thousand.pdf");
    qint64 lastDone = 0, lastTotal = 0;
    const paper::Outcome out = paper::writePaper(questions(1, 600, "单选题") + questions(601, 400, "判断题", "B"),
                                                 options, pdf, [&](qint64 done, qint64 total) {
                                                     lastDone = done;
                                                     lastTotal = total;
                                                     return true;
                                                 });
    QVERIFY(out.questionPages > 10);
    QCOMPARE(lastDone, lastTotal);
    const QString all = text(pdf).remove(QRegularExpression("\\s"));
    QVERIFY(all.contains("1000.题目1000"));
    QVERIFY(all.contains("分析1000"));
}

void TestPaper::cancelLeavesNoFile() {
    // Stopped at any step, the paper leaves nothing behind, not even its
    // hidden part file, and an older paper stays.
    const QString folder = file("cancel");
    QVERIFY(QDir().mkpath(folder));
    const QString pdf = folder + "/试卷.pdf";
    paper::Options options;
    options.title = "取消";
    qint64 steps = 0;
    paper::writePaper(questions(1, 100, "单选题"), options, file("whole.pdf"), [&](qint64, qint64) {
        ++steps;
        return true;
    });
    // At the first step, half way, and at the last, just before the file
    // would take its place.
    for (const qint64 at : {qint64(1), steps / 2, steps}) {
        qint64 calls = 0;
        bool cancelled = false;
        try {
            paper::writePaper(questions(1, 100, "单选题"), options, pdf, [&](qint64, qint64) { return ++calls < at; });
        } catch (const paper::Cancelled&) {
            cancelled = true;
        }
        QVERIFY2(cancelled, qPrintable(QString::number(at)));
        QCOMPARE(hostilefs::entries(folder), QStringList());
    }
}

QTEST_MAIN(TestPaper)
#include "tst_paper.moc"
