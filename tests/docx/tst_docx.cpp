// The Word reader on hand-made documents (every construct alone), on a
// document made by another program (python-docx), and on damaged and
// hostile files.

#include <sys/resource.h>
#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "docx/docx.h"
#include "tests/common/docxbuilder.h"
#include "tests/common/hostilefs.h"
#include "tests/common/paths.h"

using fixture::DocxBuilder;

namespace {

// Keeps one entry for each line, blank ones included, so a comparison with the result also checks
// the number and order of the lines.
QStringList texts(const QList<docx::Line>& lines) {
    QStringList out;
    for (const docx::Line& l : lines) out << l.text;
    return out;
}

// Joins the notes of all lines into one list. A line without notes adds nothing, so the result
// does not show which line a note came from; tests that care look at lines[i].notes instead.
QStringList notes(const QList<docx::Line>& lines) {
    QStringList out;
    for (const docx::Line& l : lines) out << l.notes;
    return out;
}

// Encodes in memory through a QBuffer that writes into `bytes`, so a test can store the result as
// a picture part and later compare it with what the reader hands back.
QByteArray png(int w, int h, QColor color = Qt::red) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The error message readLines() gives for `path`, or "" when it reads.
QString failure(const QString& path) {
    // Only docx::Error turns into a message; an exception of an unrelated type passes through to
    // the calling test.
    try {
        docx::readLines(path);
    } catch (const docx::Error& e) {
        return e.message();
    }
    return QString();
}

}  // namespace

class TestDocx : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void paragraphsBreaksAndTabs();
    void numbering_data();
    void numbering();
    void numberingFromStyles();
    void numberingRestartsAndLevels();
    void tablesOfOptions();
    void pictures();
    void formulasAndRaisedText_data();
    void formulasAndRaisedText();
    void whatIsNotRead();
    void documentOfAnotherProgram();
    void refusals_data();
    void refusals();
    void emptyParagraphsBomb();
    void progressAndCancel();

private:
    // Removed with its contents when the test object is destroyed, so no test cleans up after
    // itself.
    QTemporaryDir m_dir;
    // Only builds the path and creates nothing. The "missing" row of refusals_data() depends on
    // this: no code may ever write none.docx.
    QString file(const QString& name) const { return m_dir.filePath(name); }
};

// The files that refusals() expects refused.
void TestDocx::initTestCase() {
    // A folder whose name ends in .docx, so that it is the kind of the entry and not its extension
    // that gets it refused.
    QDir(m_dir.path()).mkdir("folder.docx");
    // The QFile is local to the lambda, so each call flushes and closes its file before anything
    // reads it.
    auto write = [this](const QString& n, const QByteArray& bytes) {
        QFile f(file(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("text.docx", "1. 题目\nA.甲\n");
    write("empty.docx", "");
    // An eight-byte signature and 504 zeros make 512 bytes: there is no document behind the
    // signature, so the refusal expected in the "Word 97-2003" row has to come from the start of
    // the file.
    write("old.docx", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    {
        DocxBuilder b;
        b.part("xl/workbook.xml", "<workbook/>").part("word/document.xml", QByteArray());
        QVERIFY(b.save(file("book.docx")));
        // A workbook has no word/document.xml at all.
        zip_t* zip = zip_open(QFile::encodeName(file("book.docx")).constData(), 0, nullptr);
        QVERIFY(zip);
        // zip_delete() only marks the entry; libzip rewrites the archive in zip_close(), so the
        // result of that call tells whether the removal reached the disk.
        zip_delete(zip, zip_uint64_t(zip_name_locate(zip, "word/document.xml", 0)));
        QCOMPARE(zip_close(zip), 0);
    }
    {
        // Loses its body part in the same way as book.docx but has no xl/workbook.xml. The pair
        // checks that the reader tells a workbook from a Word file whose body is missing, as each
        // has its own message.
        DocxBuilder b;
        b.lines({"1. 题目"});
        QVERIFY(b.save(file("nobody.docx")));
        zip_t* zip = zip_open(QFile::encodeName(file("nobody.docx")).constData(), 0, nullptr);
        zip_delete(zip, zip_uint64_t(zip_name_locate(zip, "word/document.xml", 0)));
        QCOMPARE(zip_close(zip), 0);
    }
    {
        DocxBuilder b;
        // A zip archive keeps its central directory at the end, so the first half of this file has
        // entries but no directory to find them by.
        b.lines(QStringList(200, "1. 这是一道很长的题目,用来让文件足够大"));
        QVERIFY(b.save(file("whole.docx")));
        QFile f(file("whole.docx"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        write("cut.docx", f.read(f.size() / 2));
    }
    // The opening shared by the next two bodies. It declares the namespaces, so the only thing
    // wrong with each of them is what follows it.
    const QByteArray head = "<?xml version=\"1.0\"?><w:document " + fixture::wordNamespaces() + ">";
    // </w:r> arrives while <w:t> is still open: a wrong tag in the middle of the XML, as opposed
    // to XML that just stops.
    QVERIFY(DocxBuilder()
                .documentPart(head + "<w:body><w:p><w:r><w:t>a</w:r></w:p></w:body></w:document>")
                .save(file("malformed.docx")));
    // The XML stops with its elements still open, but the zip around it is whole. The reader
    // therefore gets as far as parsing and reports an early end, unlike cut.docx, where the
    // archive itself is broken.
    QVERIFY(DocxBuilder().documentPart(head + "<w:body><w:p><w:r><w:t>a</w:t>").save(file("early.docx")));
    // Well-formed XML with a foreign root element: it parses without an error, so the refusal must
    // come from checking what the root is.
    QVERIFY(DocxBuilder()
                .documentPart("<?xml version=\"1.0\"?><workbook xmlns=\"x\"><sheets/></workbook>")
                .save(file("other.docx")));
    // Fully expanded, lol2 is 8 × 3 = 24 characters, far too little to hit a size limit. The
    // refusal must therefore rest on the DTD being there at all, not on how much it expands to.
    const QByteArray entities =
        "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>";
    QVERIFY(DocxBuilder()
                .documentPart(entities + "<w:document " + fixture::wordNamespaces() +
                              "><w:body><w:p><w:r><w:t>&lol2;</w:t></w:r></w:p></w:body></w:document>")
                .save(file("entities.docx")));
    // The body is harmless here and the DTD sits in the numbering part, so the check has to cover
    // that part as well as the document itself.
    QVERIFY(DocxBuilder()
                .lines({"1. 题目"})
                .numbering("<w:num w:numId=\"1\"/>")
                .part("word/numbering.xml", entities + "<w:numbering/>")
                .save(file("numentities.docx")));
    // 17 << 20 is 17,825,792 blanks, which deflate to a tiny fraction of that. The size of the
    // file on disk gives no warning, so the limit has to apply to the unpacked data.
    QVERIFY(DocxBuilder()
                .lines({"1. 题目"})
                .numbering("<w:num w:numId=\"1\"/>")
                .part("word/numbering.xml", "<w:numbering>" + QByteArray(17 << 20, ' ') + "</w:numbering>")
                .save(file("bomb.docx")));
    // <w:num> is never closed. The expected message names word/numbering.xml, so an error in a
    // side part must not be reported as one in the body.
    QVERIFY(DocxBuilder()
                .lines({"1. 题目"})
                .numbering("<w:num w:numId=\"1\"/>")
                .part("word/numbering.xml", "<w:numbering><w:num></w:numbering>")
                .save(file("badnum.docx")));
    // Elements nested far deeper than Word ever nests them.
    QVERIFY(
        DocxBuilder()
            .body("<w:p>" + QByteArray("<w:sdt>").repeated(200000) + QByteArray("</w:sdt>").repeated(200000) + "</w:p>")
            .save(file("deep.docx")));
    // makeNode() returns an empty string on success and the reason otherwise, so a failed
    // comparison prints why there is no FIFO.
    QCOMPARE(hostilefs::makeNode("FIFO", file("pipe.docx")), QString());
}

// One paragraph can give several lines: the \n in the second string comes back as a split into
// "A.甲" and "B.乙". An empty paragraph still gives a line of its own, and a tab element becomes a
// tab character inside the text.
void TestDocx::paragraphsBreaksAndTabs() {
    const QString path = file("plain.docx");
    QVERIFY(DocxBuilder()
                .lines({"1. 题目", "A.甲\nB.乙", ""})
                .body(fixture::rawParagraph(fixture::run("C.丙") + "<w:r><w:tab/></w:r>" + fixture::run("D.丁")))
                .save(path));
    QCOMPARE(texts(docx::readLines(path)), (QStringList{"1. 题目", "A.甲", "B.乙", "", "C.丙\tD.丁"}));
}

void TestDocx::numbering_data() {
    // Each row gives the number format, the label pattern, the first number, the labels expected
    // for three list items in turn, and the note expected on the first one, where "" means no
    // note.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("note");
    QTest::newRow("decimal") << QByteArray("decimal") << "%1." << 1 << QStringList{"1.", "2.", "3."} << "";
    QTest::newRow("decimal in brackets") << QByteArray("decimal") << "（%1）" << 1
                                         << QStringList{"（1）", "（2）", "（3）"} << "";
    // Starting at 9 makes the count pass from one digit to two.
    QTest::newRow("decimal from 9") << QByteArray("decimal") << "%1、" << 9 << QStringList{"9、", "10、", "11、"} << "";
    // Padding fills up to two digits only: 9 becomes 09, while 10 and 11 stay as they are.
    QTest::newRow("zero-padded") << QByteArray("decimalZero") << "%1." << 9 << QStringList{"09.", "10.", "11."} << "";
    QTest::newRow("upper letters") << QByteArray("upperLetter") << "%1." << 1 << QStringList{"A.", "B.", "C."} << "";
    // Letters go on past the alphabet: 25 is y, 26 is z and 27 is aa.
    QTest::newRow("lower letters") << QByteArray("lowerLetter") << "%1)" << 25 << QStringList{"y)", "z)", "aa)"} << "";
    // For a format the reader does not know, the label is left out and a note names the format, so
    // the user learns that a number is missing. The Chinese row below expects the same.
    QTest::newRow("roman") << QByteArray("upperRoman") << "%1." << 1 << QStringList{"", "", ""}
                           << "自动编号的格式“upperRoman”无法识别,编号未读入";
    QTest::newRow("Chinese") << QByteArray("chineseCounting") << "%1、" << 1 << QStringList{"", "", ""}
                             << "自动编号的格式“chineseCounting”无法识别,编号未读入";
    // A bullet has no number to lose, so its note differs from the one for unknown formats.
    QTest::newRow("bullet") << QByteArray("bullet") << "" << 1 << QStringList{"", "", ""} << "项目符号未读入";
}

void TestDocx::numbering() {
    QFETCH(QByteArray, format);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(QStringList, labels);
    QFETCH(QString, note);
    const QString path = file("numbering.docx");
    // The list instance 3 points to the definition 7; the two differ so that mixing them up would
    // show. The plain paragraph 丙 between the items must neither use up a number nor restart the
    // count, so 丁 gets the third label.
    QVERIFY(DocxBuilder()
                .list(3, 7, fixture::listLevel(0, format.constData(), pattern, start))
                .body(fixture::listParagraph("甲", 3) + fixture::listParagraph("乙", 3) + fixture::paragraph("丙") +
                      fixture::listParagraph("丁", 3))
                .save(path));
    const QList<docx::Line> lines = docx::readLines(path);
    // The tab belongs to the label. Where no label was read, the text has to start at once,
    // without a stray tab in front.
    const QString tab = labels[0].isEmpty() ? QString() : QStringLiteral("\t");
    QCOMPARE(texts(lines), (QStringList{labels[0] + tab + "甲", labels[1] + tab + "乙", "丙", labels[2] + tab + "丁"}));
    QCOMPARE(lines[0].notes, note.isEmpty() ? QStringList() : QStringList{note});
    QVERIFY(lines[2].notes.isEmpty());
}

void TestDocx::numberingFromStyles() {
    // A style gives the list, its based-on style the level; the paragraph's
    // own level wins; a numId of 0 takes the numbering away.
    const QString path = file("styles.docx");
    // The Question style names list 5 but no level, and Base gives level 0 but no list, so the
    // reader has to merge both along the based-on chain before it can number anything.
    QVERIFY(DocxBuilder()
                .list(5, 1, fixture::listLevel(0, "decimal", "%1.") + fixture::listLevel(1, "upperLetter", "%2."))
                .styles("<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:pPr><w:numPr><w:ilvl w:val=\"0\"/>"
                        "</w:numPr></w:pPr></w:style>"
                        "<w:style w:type=\"paragraph\" w:styleId=\"Question\"><w:basedOn w:val=\"Base\"/>"
                        "<w:pPr><w:numPr><w:numId w:val=\"5\"/></w:numPr></w:pPr></w:style>")
                .body("<w:p><w:pPr><w:pStyle w:val=\"Question\"/></w:pPr>" + fixture::run("题一") + "</w:p>" +
                      "<w:p><w:pPr><w:pStyle w:val=\"Question\"/><w:numPr><w:ilvl w:val=\"1\"/></w:numPr></w:pPr>" +
                      fixture::run("选项") + "</w:p>" +
                      "<w:p><w:pPr><w:pStyle w:val=\"Question\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr>" +
                      fixture::run("无编号") + "</w:p>" + "<w:p><w:pPr><w:pStyle w:val=\"Question\"/></w:pPr>" +
                      fixture::run("题二") + "</w:p>")
                .save(path));
    // The first paragraph takes list 5 at level 0 and gets "1."; the second sets level 1 itself
    // and gets "A."; the third has numId 0 and no label. The last one gets "2.", so neither the
    // option nor the unnumbered paragraph disturbed the count of level 0.
    QCOMPARE(texts(docx::readLines(path)), (QStringList{"1.\t题一", "A.\t选项", "无编号", "2.\t题二"}));
}

void TestDocx::numberingRestartsAndLevels() {
    // Questions at level 0, options at level 1 restarting under each
    // question; a second instance of the same definition goes on counting
    // unless it restarts; the suffix may be a blank or nothing.
    const QByteArray levels =
        "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/><w:suff w:val=\"space\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"upperLetter\"/>"
        "<w:lvlText w:val=\"%2.\"/><w:suff w:val=\"nothing\"/></w:lvl>";
    const QString path = file("levels.docx");
    QVERIFY(DocxBuilder()
                .list(1, 4, levels)
                .body(fixture::listParagraph("题", 1) + fixture::listParagraph("甲", 1, 1) +
                      fixture::listParagraph("乙", 1, 1) + fixture::listParagraph("题", 1) +
                      fixture::listParagraph("丙", 1, 1) + fixture::listParagraph("题", 2) +
                      fixture::listParagraph("题", 3) + fixture::listParagraph("没有定义", 8))
                .numbering("<w:num w:numId=\"2\"><w:abstractNumId w:val=\"4\"/></w:num>"
                           "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"4\"/>"
                           "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>")
                .save(path));
    const QList<docx::Line> lines = docx::readLines(path);
    // Instance 1 counts 1, A, B, 2, and the letters begin again at A under the second question.
    // Instance 2 shares definition 4 and goes on with 3; instance 3 shares it too, but its
    // override starts it at 1. Instance 8 is defined nowhere, so its text comes without a label
    // and with a note.
    QCOMPARE(texts(lines), (QStringList{"1. 题", "A.甲", "B.乙", "2. 题", "A.丙", "3. 题", "1. 题", "没有定义"}));
    QCOMPARE(lines.last().notes, QStringList{"自动编号的定义缺失,编号未读入"});
}

void TestDocx::tablesOfOptions() {
    const QString path = file("table.docx");
    // Three shapes of table: one option per cell, letters and texts in cells of their own, and a
    // cell that holds another table. The plain lines before and after check that tables keep their
    // place among the paragraphs.
    QVERIFY(DocxBuilder()
                .lines({"1. 下列哪个是质数?"})
                .body("<w:tbl>" + fixture::tableRow({"A.4", "B.6"}) + fixture::tableRow({"C.7", "D.9"}) + "</w:tbl>")
                .body("<w:tbl>" + fixture::tableRow({"A", "甲", "B", "乙"}) +
                      fixture::tableRow({"C", "丙 ", "", "D", "丁"}) + "</w:tbl>")
                .body("<w:tbl><w:tr><w:tc>" + fixture::paragraph("两段") + fixture::paragraph("文字") +
                      "</w:tc><w:tc><w:tbl>" + fixture::tableRow({"里", "层"}) + "</w:tbl></w:tc></w:tr></w:tbl>")
                .lines({"答案:C"})
                .save(path));
    // A table row becomes one line with its cells parted by tabs. A cell with only a letter is
    // joined to the next one, "A" and "甲" giving "A.甲"; the empty cell vanishes and the blank
    // after 丙 is trimmed. Inside a cell, paragraphs and the cells of a nested table are joined by
    // blanks, so that a tab still means a new cell of the outer table.
    QCOMPARE(texts(docx::readLines(path)), (QStringList{"1. 下列哪个是质数?", "A.4\tB.6", "C.7\tD.9", "A.甲\tB.乙",
                                                        "C.丙\tD.丁", "两段 文字\t里 层", "答案:C"}));
}

void TestDocx::pictures() {
    const QByteArray red = png(8, 6);
    const QString path = file("pictures.docx");
    // unused.png is in the package but no paragraph refers to it, so it must not turn up on any
    // line: pictures are found through references, not by listing the media folder.
    QVERIFY(DocxBuilder()
                .picture("rIdPic", "image1.png", red)
                .part("word/media/unused.png", png(2, 2))
                .body(fixture::rawParagraph(fixture::run("1. 看图") + fixture::pictureRun("rIdPic")))
                .body(fixture::rawParagraph(fixture::pictureRun("rIdPic") + fixture::pictureRun("rIdMissing")))
                .body(fixture::rawParagraph(
                    "<w:r><w:pict><v:shape><v:imagedata r:id=\"rIdPic\"/></v:shape></w:pict></w:r>"))
                .body(fixture::rawParagraph("<w:r><w:drawing><a:blip r:link=\"rIdFar\"/></w:drawing></w:r>"))
                .save(path));
    const QList<docx::Line> lines = docx::readLines(path);
    // Three of the four paragraphs have no text at all; each must still give a line, or its
    // picture or note would have nowhere to go.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].text, QString("1. 看图"));
    QCOMPARE(lines[0].pictures.size(), 1);
    // Compared byte for byte, so the reader has to pass on the stored picture without encoding it
    // anew.
    QCOMPARE(lines[0].pictures[0].data, red);
    QCOMPARE(lines[0].pictures[0].part, QString("word/media/image1.png"));
    // The second reference in this paragraph leads nowhere. It costs a note, but the good picture
    // beside it is kept.
    QCOMPARE(lines[1].pictures.size(), 1);
    QCOMPARE(lines[1].notes, QStringList{"图片未嵌入文档(链接到外部文件或已缺失),未读入"});
    // The older VML form, v:imagedata in a w:pict, must be found just like a drawing.
    QCOMPARE(lines[2].pictures.size(), 1);
    // r:link points outside the package, so there is nothing to embed: a note stands in for the
    // picture.
    QVERIFY(lines[3].pictures.isEmpty());
    QCOMPARE(lines[3].notes.size(), 1);
}

void TestDocx::formulasAndRaisedText_data() {
    // The runs go into a single paragraph; the other two columns are its expected text and its
    // only note, "" meaning none.
    QTest::addColumn<QByteArray>("runs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("note");
    const QByteArray sup = "<w:vertAlign w:val=\"superscript\"/>";
    const QByteArray sub = "<w:vertAlign w:val=\"subscript\"/>";
    // The note depends on how much of the format survives: digits and signs have raised and
    // lowered characters of their own, while other text falls back to the bracketed form and
    // formulas have a third wording.
    const QString raised = "含上标或下标,已改写为上标、下标字符";
    const QString plain = "含上标或下标,无法保留格式,已写作^(…)或_(…)";
    const QString formula = "含公式,已按文字读入(上标写作^(…),分式写作(…)/(…)),请核对";
    QTest::newRow("square") << fixture::run("x") + fixture::run("2", sup) + fixture::run("+1") << "x²+1" << raised;
    QTest::newRow("water") << fixture::run("H") + fixture::run("2", sub) + fixture::run("O") << "H₂O" << raised;
    // The minus sign is raised together with the digit; leaving it at normal height would change
    // how the number reads.
    QTest::newRow("negative power") << fixture::run("10") + fixture::run("-3", sup) << "10⁻³" << raised;
    QTest::newRow("letters up") << fixture::run("e") + fixture::run("ab", sup) << "e^(ab)" << plain;
    QTest::newRow("letters down") << fixture::run("a") + fixture::run("max", sub) << "a_(max)" << plain;
    // An explicit "baseline" is ordinary text, so the mere presence of vertAlign must not cause a
    // note.
    QTest::newRow("baseline") << fixture::run("x", "<w:vertAlign w:val=\"baseline\"/>") << "x"
                              << "";
    // Formulas use the bracketed form even where a raised character exists: x^(2) here, but x² for
    // the raised run in the first row.
    QTest::newRow("formula power") << QByteArray(
                                          "<m:oMath><m:sSup><m:e><m:r><m:t>x</m:t></m:r></m:e><m:sup><m:r>"
                                          "<m:t>2</m:t></m:r></m:sup></m:sSup></m:oMath>")
                                   << "x^(2)" << formula;
    QTest::newRow("formula fraction") << QByteArray(
                                             "<m:oMathPara><m:oMath><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num>"
                                             "<m:den><m:r><m:t>b+1</m:t></m:r></m:den></m:f></m:oMath>"
                                             "</m:oMathPara>")
                                      << "(a)/(b+1)" << formula;
    QTest::newRow("formula root") << QByteArray(
                                         "<m:oMath><m:rad><m:deg><m:r><m:t>3</m:t></m:r></m:deg><m:e><m:r>"
                                         "<m:t>8</m:t></m:r></m:e></m:rad></m:oMath>")
                                  << "√[3](8)" << formula;
    // The object carries a preview image whose relationship rIdX this test never adds. The
    // placeholder has to win: the only note is the one on formulas, with none on a missing
    // picture.
    QTest::newRow("equation object") << fixture::run("设") +
                                            "<w:r><w:object><v:shape><v:imagedata r:id=\"rIdX\"/></v:shape>"
                                            "</w:object></w:r>" +
                                            fixture::run("则")
                                     << "设[公式]则"
                                     << "含公式对象(如MathType公式),无法读入,以“[公式]”代替";
}

void TestDocx::formulasAndRaisedText() {
    QFETCH(QByteArray, runs);
    QFETCH(QString, text);
    QFETCH(QString, note);
    const QString path = file("formula.docx");
    QVERIFY(DocxBuilder().body(fixture::rawParagraph(runs)).save(path));
    const QList<docx::Line> lines = docx::readLines(path);
    // A formula stays inside its paragraph; even the display form m:oMathPara must not split off a
    // line.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, text);
    QCOMPARE(lines[0].notes, note.isEmpty() ? QStringList() : QStringList{note});
    QVERIFY(lines[0].pictures.isEmpty());
}

void TestDocx::whatIsNotRead() {
    // Tracked deletions, field codes, the fallback of alternative content,
    // properties' tab stops; symbol-font check marks read as text; a text box
    // joins its paragraph.
    const QString path = file("skipped.docx");
    QVERIFY(
        DocxBuilder()
            .body(fixture::rawParagraph("<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"420\"/></w:tabs></w:pPr>" +
                                        fixture::run("答案:") + "<w:del><w:r><w:delText>错</w:delText></w:r></w:del>" +
                                        "<w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/></w:r>"))
            .body(fixture::rawParagraph("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE "
                                        "</w:instrText></w:r>" +
                                        fixture::run("第3页")))
            .body(fixture::rawParagraph(
                fixture::run("正文") +
                "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" +
                fixture::paragraph("框内") +
                "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" +
                fixture::paragraph("框内") + "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>"))
            .save(path));
    const QList<docx::Line> lines = docx::readLines(path);
    // The tab stop in the properties adds no tab, the deleted 错 is gone and the symbol becomes √.
    // Of the field only the code is dropped, while its visible result 第3页 stays. The text box is
    // stored twice, as choice and as fallback, but must appear once.
    QCOMPARE(texts(lines), (QStringList{"答案:√", "第3页", "正文 框内"}));
    // Compares the notes of all lines together, which also shows that the deletion and the field
    // code are skipped without a note.
    QCOMPARE(notes(lines), QStringList{"含文本框,其中的文字已并入本行"});
}

void TestDocx::documentOfAnotherProgram() {
    // python-docx writes a package of its own: Word's default template with
    // its styles and numbering, its own relationship names, a thumbnail.
    const QString picture = file("pic.png");
    {
        // The inner block closes the file, so the picture is completely on disk before the Python
        // process opens it.
        QFile f(picture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(40, 30, Qt::blue));
    }
    const QString path = file("python-docx.docx");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {(testpaths::sourceDir() + QStringLiteral("/tests/docx/docx_fixtures.py")), path, picture});
    QVERIFY(python.waitForFinished(60000));
    // The script signals a missing module with exit code 3, which skips the test; any other code
    // but 0 is a real failure and shows the script's error output.
    if (python.exitCode() == 3) QSKIP("python3-docx is not installed (scripts/deps installs it)");
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());

    const QList<docx::Line> lines = docx::readLines(path);
    // The numbers run on from 1 to 3 although answers, options and a table stand between the
    // questions. Options from table cells are parted by tabs, while those typed in one paragraph
    // keep their blanks.
    QCOMPARE(texts(lines), (QStringList{"期中测验", "1.\t水的化学式是H₂O吗?", "答案:对", "2.\t下列属于哺乳动物的是",
                                        "A.鲸\tB.鲨鱼", "C.海豚\tD.海龟", "答案:AC", "解析:鲸和海豚用肺呼吸。",
                                        "3.\t看图,图中是什么颜色?", "A.红 B.蓝 C.绿 D.黄", "答案:B"}));
    QCOMPARE(lines[1].notes, QStringList{"含上标或下标,已改写为上标、下标字符"});
    QCOMPARE(lines[8].pictures.size(), 1);
    // Decoding the bytes and checking the size of 40 × 30 shows that the relationship name chosen
    // by python-docx led to the right part.
    QCOMPARE(QImage::fromData(lines[8].pictures[0].data).size(), QSize(40, 30));
}

void TestDocx::refusals_data() {
    // The message column holds only a fragment, since refusals() searches for it within the whole
    // message. That lets a row stop where variable detail begins, as "malformed body" does at its
    // open bracket.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "none.docx"
                             << "不存在";
    QTest::newRow("folder") << "folder.docx"
                            << "是文件夹,不是Word文档";
    QTest::newRow("text named .docx") << "text.docx"
                                      << "“text.docx”不是Word文档(.docx)";
    QTest::newRow("empty") << "empty.docx"
                           << "“empty.docx”不是Word文档(.docx)";
    QTest::newRow("Word 97-2003") << "old.docx"
                                  << "是Word 97-2003或WPS格式的文档(或是加密的文档),不能直接读取";
    QTest::newRow("workbook") << "book.docx"
                              << "是Excel工作簿,不是Word文档";
    QTest::newRow("zip without a document") << "nobody.docx"
                                            << "Word文档“nobody.docx”已损坏或不是有效的Word文档(.docx)(缺少正文部件)";
    QTest::newRow("cut in half") << "cut.docx"
                                 << "已损坏或不是有效的Word文档(.docx)";
    QTest::newRow("malformed body") << "malformed.docx"
                                    << "Word文档内容格式错误(";
    QTest::newRow("body ends early") << "early.docx"
                                     << "Word文档已损坏(文件提前结束)";
    QTest::newRow("body of another kind") << "other.docx"
                                          << "Word文档的正文部件无效";
    QTest::newRow("entities in the body") << "entities.docx"
                                          << "Word文档含有文档类型声明(DTD),为安全起见拒绝读取";
    QTest::newRow("entities in the numbering") << "numentities.docx"
                                               << "Word文档含有文档类型声明(DTD)";
    QTest::newRow("numbering bomb") << "bomb.docx"
                                    << "解压后过大,已拒绝读取(文件可能已损坏或为恶意文件)";
    QTest::newRow("broken numbering") << "badnum.docx"
                                      << "已损坏或不是有效的Word文档(.docx)(word/numbering.xml:";
    // The file nests 200,000 elements against the limit of 256 named in the message, so the reader
    // must give up on the way down.
    QTest::newRow("deep nesting") << "deep.docx"
                                  << "Word文档的结构嵌套过深(超过256层),已拒绝读取";
    QTest::newRow("FIFO") << "pipe.docx"
                          << "这不是普通文件";
}

void TestDocx::refusals() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Lives until the function returns, so it spans the read below. Opening a FIFO that has no
    // writer can block, and without a time limit such a row would hang the whole run.
    const hostilefs::Watchdog watchdog(60);
    const QString got = failure(file(name));
    // Fails for a file that is read without complaint too: failure() then returns "", which
    // contains none of the expected fragments.
    QVERIFY2(got.contains(message), qPrintable(got));
}

void TestDocx::emptyParagraphsBomb() {
    // Three million empty paragraphs pack into a few hundred kilobytes; the
    // reader refuses them in Chinese long before memory runs short.
    QByteArray body = QByteArray("<w:p/>").repeated(3'000'000);
    // Each <w:p/> takes six bytes, so the body is 18 MB of XML before packing, with half as many
    // paragraphs again as the limit of two million.
    QVERIFY(DocxBuilder().body(body).save(file("empty-paragraphs.docx")));
    body = QByteArray();
    // The shift binds tighter than the comparison, so the bound is 2,097,152 bytes.
    QVERIFY(QFileInfo(file("empty-paragraphs.docx")).size() < 2 << 20);
    rusage before{};
    // The peak so far already includes building the fixture. Only growth beyond it counts in the
    // difference below, which is limited to 400 × 1024 kilobytes, that is 400 MiB.
    getrusage(RUSAGE_SELF, &before);
    const QString got = failure(file("empty-paragraphs.docx"));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    QCOMPARE(got, QString("Word文档的段落过多(超过200万段),已拒绝读取"));
    // ru_maxrss is the peak in kilobytes. AddressSanitizer keeps freed
    // memory in quarantine and adds its shadow, so the bound is the plain
    // build's.
#if !defined(__SANITIZE_ADDRESS__)
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 400 * 1024, qPrintable(QString::number(after.ru_maxrss)));
#endif
}

void TestDocx::progressAndCancel() {
    // The reader tells how far it is and stops when asked.
    QVERIFY(DocxBuilder().lines(QStringList(20000, "1. 题目")).save(file("long.docx")));
    qint64 lastDone = 0, total = 0;
    int calls = 0;
    QCOMPARE(docx::readLines(file("long.docx"),
                             [&](qint64 done, qint64 all) {
                                 // The return value steers the reader: true lets it go on, false
                                 // stops it, as the second half of the test shows.
                                 ++calls;
                                 lastDone = done;
                                 total = all;
                                 return true;
                             })
                 .size(),
             20000);
    QVERIFY(calls > 5);
    // Checks only that the progress stays within the total; the last call need not reach it.
    QVERIFY(total > 0 && lastDone <= total);
    bool cancelled = false;
    try {
        // Refuses at the very first call. The reader then throws docx::Cancelled rather than
        // returning a partial list, so a caller cannot take a stopped read for a short document.
        docx::readLines(file("long.docx"), [](qint64, qint64) { return false; });
    } catch (const docx::Cancelled&) {
        cancelled = true;
    }
    QVERIFY(cancelled);
}

// The class with Q_OBJECT is declared in this .cpp and not in a header, so its moc output has to
// be included here, below the declaration.
QTEST_MAIN(TestDocx)
#include "tst_docx.moc"
