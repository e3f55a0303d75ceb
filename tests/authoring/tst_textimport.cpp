// The text import's logic: recognising questions in the forms teachers
// write, reading text files in their encodings and Word documents, and
// storing the questions with their pictures in one transaction.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStringEncoder>
#include <QtTest>

#include "authoring/logic/textimport.h"
#include "tests/common/docxbuilder.h"
#include "tests/common/fixture.h"
#include "tests/common/hostilefs.h"

using authoring::ImportQuestion;
using authoring::Recognised;

namespace {

// A question in one line: "题型|答案|题目|A|B|C|D|章节|解析", or "!problem".
QString summary(const ImportQuestion& q) {
    // The "!" lets one expected list mix questions that import with questions that do not, and
    // recognise() counts those marks to check importable().
    if (!q.importable()) return QStringLiteral("!") + q.problem;
    const store::Question& s = q.question;
    return QStringList{s.type,       s.answer,     s.stem,    s.options[0], s.options[1],
                       s.options[2], s.options[3], s.chapter, s.analysis}
        .join(u'|');
}

// Takes plain text through both steps, splitting into numbered lines and then recognising. Tests
// that need pictures or notes call the two steps themselves, because they change the lines in
// between.
Recognised recognised(const QString& text) { return authoring::recognise(authoring::textLines(text)); }

// Encodes a 10 by 10 picture of one colour in memory. The size is what importStoresPictures checks
// after loading the stored files, and the colour lets a test tell two pictures apart by their
// bytes.
QByteArray picture(const char* format, QColor color = Qt::green) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Turns a refusal into a comparable string. An empty result means that f() threw nothing, so
// success is checked against QString(). The text is read as UTF-8, which the Chinese messages
// need.
QString message(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The file is closed when f goes out of scope, so the bytes are on disk for whatever reads the
// path next.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// QtTest runs a slot once for each row that the slot of the same name with "_data" adds. Slots
// without such a partner run once.
class TestTextImport : public QObject {
    Q_OBJECT

private slots:
    void recognise_data();
    void recognise();
    void unreadLines();
    void picturesGoWithTheirQuestion();
    void decodeText_data();
    void decodeText();
    void textLines_data();
    void textLines();
    void readSource();
    void fifoRefusedAtOnce_data();
    void fifoRefusedAtOnce();
    void limitsAndCancel();
    void importTakesNextIds_data();
    void importTakesNextIds();
    void importStoresPictures();
    void picturesThatDoNotDecodeAreNotCounted_data();
    void picturesThatDoNotDecodeAreNotCounted();
    void failedImportLeavesNothing();
    void importRefusals();

private:
    // Shared by all the slots of the run, so files left by one test are still there for the next
    // and their names must not clash. The folder goes away with the test object.
    QTemporaryDir m_dir;
};

// Each row pairs a text with the summaries expected from it, in the order of the questions. abcd
// ends with a line end, so an answer line can be appended directly.
void TestTextImport::recognise_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("questions");
    const QString abcd = "A.甲\nB.乙\nC.丙\nD.丁\n";
    // Ends with "|" because the analysis is empty. Rows with an analysis append it, as in single +
    // "乙对". 默认 is the chapter of a question whose text names none.
    const QString single = "单选题|B|题|甲|乙|丙|丁|默认|";

    // Numbers of every form, options and answers of every form.
    for (const char* number : {"1.", "1、", "1．", "（1）", "(1)", "1)", "1）", "第1题", "第 1 题:", "１．"})
        QTest::addRow("number %s", number)
            << QString::fromUtf8(number) + "题\n" + abcd + "答案：B" << QStringList{single};
    // Every layout must give the same four options: one or several to a line, split by blanks,
    // tabs or wide blanks, with wide letters and with blanks around the colon.
    for (const char* options :
         {"A.甲 B.乙 C.丙 D.丁", "A.甲\tB.乙\nC.丙\tD.丁", "A、甲\nB、乙\nC、丙\nD、丁", "A．甲　B．乙　C．丙　D．丁",
          "(A)甲 (B)乙 (C)丙 (D)丁", "A)甲 B)乙\nC)丙 D)丁", "Ａ．甲 Ｂ．乙 Ｃ．丙 Ｄ．丁", "A:甲 B：乙 C: 丙 D : 丁"})
        QTest::addRow("options %s", options)
            << "1.题\n" + QString::fromUtf8(options) + "\n答案:B" << QStringList{single};
    // The stem ends where "A." begins, even in the middle of a line.
    QTest::newRow("options on the stem's line") << "1.题 A.甲 B.乙 C.丙 D.丁\n答案:B" << QStringList{single};
    // Label, brackets and colon may vary, and the colon may be missing. Lower-case and full-width
    // letters are stored as a plain "B".
    for (const char* answer : {"答案：B", "【答案】B", "答案:b", "正确答案: B", "参考答案 B", "答案：(B)", "答：B",
                               "[答案] B", "答案是B", "标准答案：Ｂ"})
        QTest::addRow("answer %s", answer) << "1.题\n" + abcd + QString::fromUtf8(answer) << QStringList{single};

    // Types from the answer, true/false stored as the editor stores them.
    QTest::newRow("several letters") << "1.题\n" + abcd + "【答案】BD" << QStringList{"多选题|BD|题|甲|乙|丙|丁|默认|"};
    // The letters are put in capitals and sorted, whatever stands between them: "D、B,a" becomes
    // "ABD". More than one letter makes the question 多选题.
    QTest::newRow("letters in any order")
        << "1.题\n" + abcd + "答案:D、B,a" << QStringList{"多选题|ABD|题|甲|乙|丙|丁|默认|"};
    // With no options in the text, 对 and 错 are supplied as A and B, and the answer is stored as a
    // letter: A for true here, B for false in the next loop.
    for (const char* yes : {"对", "√", "✓", "正确", "是", "TRUE"})
        QTest::addRow("true %s", yes) << "1.地球是圆的。\n正确答案:" + QString::fromUtf8(yes)
                                      << QStringList{"判断题|A|地球是圆的。|对|错|||默认|"};
    for (const char* no : {"错", "×", "✗", "错误", "否"})
        QTest::addRow("false %s", no) << "1.太阳绕地球转。\n答案：" + QString::fromUtf8(no)
                                      << QStringList{"判断题|B|太阳绕地球转。|对|错|||默认|"};
    // Options that are written out keep their own words, so 正确 and 错误 are not replaced by 对 and 错.
    QTest::newRow("true/false written as options")
        << "1.对吗\nA.正确 B.错误\n答案:B" << QStringList{"判断题|B|对吗|正确|错误|||默认|"};
    // The answer is a word, but the stored value is the letter of the option, here A.
    QTest::newRow("true/false with options 对 错 and answer 对")
        << "1.对吗\nA.对 B.错\n答案:对" << QStringList{"判断题|A|对吗|对|错|||默认|"};
    // The heading outranks the answer: a single "B" would otherwise give 单选题. Its own number "二、"
    // does not start a question.
    QTest::newRow("heading names the type")
        << "二、多项选择题(每题3分)\n1.题\n" + abcd + "答案:B" << QStringList{"多选题|B|题|甲|乙|丙|丁|默认|"};
    // A heading holds until the next one, so question 1 is 判断题 and question 2 is 单选题.
    QTest::newRow("heading alone") << "判断题\n1.题\nA.对 B.错\n答案:A\n单选题\n2.题\n" + abcd + "答案:B"
                                   << QStringList{"判断题|A|题|对|错|||默认|", single};
    // A type line after the answer still belongs to the question above it and outranks the type
    // the answer suggests.
    QTest::newRow("type line") << "1.题\n" + abcd + "答案:B\n题型:多选题"
                               << QStringList{"多选题|B|题|甲|乙|丙|丁|默认|"};

    // Analyses and chapters.
    QTest::newRow("analysis") << "1.题\n" + abcd + "答案:B\n解析:因为\n所以\n\n2.题\n" + abcd + "答案:B【解析】乙对"
                              << QStringList{single + "因为\n所以", single + "乙对"};
    // Numbered points inside an analysis must not start questions. After question 5, "1." and "3."
    // stay in the analysis, while "6." carries on the count and begins the next question.
    QTest::newRow("analysis with its own points")
        << "5.题\n" + abcd + "答案:B\n解析:\n1.甲错\n3.丙错\n6.题\n" + abcd + "答案:B"
        << QStringList{single + "1.甲错\n3.丙错", single};
    // A chapter line after an answer applies to the question just read as well as to those after
    // it. So 力学, written below question 2, covers question 2, and 热学, written below question 3,
    // covers questions 3 and 4.
    QTest::newRow("chapters") << "章节:总论\n1.题\n" + abcd + "答案:B\n2.题\n" + abcd + "答案:B\n章节：力学\n3.题\n" +
                                     abcd + "答案:B\n【章节】热学\n4.题\n" + abcd + "答案:B"
                              << QStringList{"单选题|B|题|甲|乙|丙|丁|总论|", "单选题|B|题|甲|乙|丙|丁|力学|",
                                             "单选题|B|题|甲|乙|丙|丁|热学|", "单选题|B|题|甲|乙|丙|丁|热学|"};
    // A line before the first option continues the stem, and the line break is kept.
    QTest::newRow("stem over several lines")
        << "1.题\n还有一行\n" + abcd + "答案:B" << QStringList{"单选题|B|题\n还有一行|甲|乙|丙|丁|默认|"};
    // "1.5" begins like the number "1.", but a digit follows the point, so the line continues the
    // stem.
    QTest::newRow("number with a decimal is no question")
        << "1.重\n1.5千克是多少克?\n" + abcd + "答案:B"
        << QStringList{"单选题|B|重\n1.5千克是多少克?|甲|乙|丙|丁|默认|"};
    // An option that runs over is joined with a blank, unlike a stem, which keeps its line break:
    // "很长的" and "选项" become "很长的 选项".
    QTest::newRow("option over two lines")
        << "1.题\nA.甲\nB.很长的\n选项\nC.丙\nD.丁\n答案:B" << QStringList{"单选题|B|题|甲|很长的 选项|丙|丁|默认|"};

    // Fill-in questions: one answer per blank, "|" between them as stored.
    QTest::newRow("fill-in") << "1.水在____℃沸腾。\n答案:100" << QStringList{"填空题|100|水在____℃沸腾。|||||默认|"};
    // Brackets holding only blanks count as a blank to fill, just as underscores do.
    QTest::newRow("fill-in with brackets")
        << "1.水在（  ）℃沸腾。\n答案:100" << QStringList{"填空题|100|水在（  ）℃沸腾。|||||默认|"};
    // Each form must split into two answers, with numbering such as "(1)" or "①" dropped. In the
    // summary the stored "H2O|氧气" looks like two fields, because both use the same separator.
    for (const char* answer : {"H2O|氧气", "H2O；氧气", "H2O; 氧气", "H2O 氧气", "H2O　氧气", "(1)H2O (2)氧气",
                               "①H2O②氧气", "H2O、氧气", "（1）H2O；（2）氧气"})
        QTest::addRow("two blanks %s", answer) << "1.水是____,助燃的是____。\n答案：" + QString::fromUtf8(answer)
                                               << QStringList{"填空题|H2O|氧气|水是____,助燃的是____。|||||默认|"};
    // A slash separates alternatives for one blank, so it is kept and only the space splits:
    // "H2O/水" for the first blank, "氧气" for the second.
    QTest::newRow("alternatives kept") << "1.水是____,助燃的是____。\n答案：H2O/水 氧气"
                                       << QStringList{"填空题|H2O/水|氧气|水是____,助燃的是____。|||||默认|"};
    // With a single blank there is nothing to split, so the space inside the answer survives.
    QTest::newRow("one blank keeps its blanks")
        << "1.____是首都。\n答案：北京 市" << QStringList{"填空题|北京 市|____是首都。|||||默认|"};
    // A line break in the answer also separates the answers of two blanks.
    QTest::newRow("answer over lines") << "1.____和____\n答案:甲\n乙"
                                       << QStringList{"填空题|甲|乙|____和____|||||默认|"};
    // Underscores make this a fill-in question although the answer is a letter. With brackets the
    // same kind of answer is refused, as the row "brackets and a letter" shows.
    QTest::newRow("a letter fills a line")
        << "1.碳的元素符号是____。\n答案:C" << QStringList{"填空题|C|碳的元素符号是____。|||||默认|"};
    QTest::newRow("fill-in section") << "三、填空题\n1.水的沸点是____\n答案:100℃"
                                     << QStringList{"填空题|100℃|水的沸点是____|||||默认|"};
    // Here the brackets hold a single blank character, and the type line names the kind outright.
    QTest::newRow("type line") << "1.水的沸点是（ ）\n答案:100\n题型:填空题"
                               << QStringList{"填空题|100|水的沸点是（ ）|||||默认|"};
    // The number of answers must equal the number of blanks. One undivided answer for two blanks
    // is refused, and so are three answers in the next row, rather than some being dropped or left
    // empty.
    QTest::newRow("fill-in, answers do not split")
        << "1.____和____\n答案:甲乙丙"
        << QStringList{"!题目中有2个空,答案“甲乙丙”分不出2个(各空的答案以“|”、“；”或空格分隔)"};
    QTest::newRow("fill-in, more answers")
        << "1.____和____\n答案:甲|乙|丙"
        << QStringList{"!题目中有2个空,答案“甲|乙|丙”分不出2个(各空的答案以“|”、“；”或空格分隔)"};
    // A section heading does not create a blank: without one in the stem the question is refused.
    QTest::newRow("fill-in section without blanks")
        << "三、填空题\n1.水的沸点\n答案:100℃"
        << QStringList{"!标为填空题,但题目中没有空(每个空用“____”或“（ ）”标出)"};
    // Options contradict the section heading, and the question is refused rather than changed to a
    // choice.
    QTest::newRow("fill-in section with options")
        << "三、填空题\n1.水的沸点是____\n" + abcd + "答案:B" << QStringList{"!标为填空题,但题目有选项"};
    // A choice whose options were lost is not taken for a fill-in question.
    QTest::newRow("brackets and a letter")
        << "1.下列说法正确的是（ ）\n答案:B" << QStringList{"!答案是选项字母,但没有找到选项(选项应以“A.”开头)"};
    // A true/false question keeps its brackets.
    QTest::newRow("true/false with brackets")
        << "1.地球是圆的。（ ）\n答案:√" << QStringList{"判断题|A|地球是圆的。（ ）|对|错|||默认|"};

    // What a bank cannot hold.
    const QString open = "!问答题(简答、解答等):题库只能保存单选、多选、判断和填空题,未导入";
    // No options, no blank, and an answer that is neither letters nor a true/false word: that
    // leaves an open question, even when the answer runs over several lines.
    QTest::newRow("open question") << "1.简述光合作用。\n答案:植物利用光能\n把二氧化碳和水合成有机物"
                                   << QStringList{open};
    QTest::newRow("open section") << "四、解答题\n1.证明勾股定理。\n答案:略" << QStringList{open};
    // The whole question is refused, although the answer B lies within the four options that could
    // be stored.
    QTest::newRow("five options") << "1.题\n" + abcd + "E.戊\n答案:B"
                                  << QStringList{"!有5个选项,题库只能保存A到D四个选项"};
    // abcd ends the text, so no answer line follows.
    QTest::newRow("no answer") << "1.题\n" + abcd << QStringList{"!没有答案(应有一行“答案:…”)"};
    QTest::newRow("answer without option") << "1.题\nA.甲\nB.乙\n答案:C" << QStringList{"!答案中的C没有对应的选项"};
    // Options must run on from A without a gap. The missing C is reported even though the answer B
    // exists.
    QTest::newRow("gap in the options") << "1.题\nA.甲\nB.乙\nD.丁\n答案:B" << QStringList{"!缺少选项C"};
    QTest::newRow("letters without options")
        << "1.题\n答案:B" << QStringList{"!答案是选项字母,但没有找到选项(选项应以“A.”开头)"};
    QTest::newRow("one option") << "1.题\nA.甲\n答案:A" << QStringList{"!只有1个选项,选择题至少要有A、B两个选项"};
    // A true/false word cannot answer four options, so neither reading of the question wins.
    QTest::newRow("true/false with options")
        << "1.题\n" + abcd + "答案:对" << QStringList{"!答案是“对”(判断题),但题目有选项"};
    // 乙 is the text of option B, but an answer is not matched against the options' texts.
    QTest::newRow("answer unreadable") << "1.题\n" + abcd + "答案:乙"
                                       << QStringList{"!答案“乙”无法识别(应为选项字母,或对、错)"};
    // The reverse case is accepted: the row "heading names the type" stores a single letter under
    // 多选题.
    QTest::newRow("single with letters") << "一、单选题\n1.题\n" + abcd + "答案:BC"
                                         << QStringList{"!标为单选题,但答案“BC”有多个字母"};
    QTest::newRow("no stem") << "1.\n" + abcd + "答案:B" << QStringList{"!没有题目内容"};
}

// Compares the whole list at once, so a question too many, too few or out of order fails as well.
void TestTextImport::recognise() {
    QFETCH(QString, text);
    QFETCH(QStringList, questions);
    QStringList got;
    const Recognised r = recognised(text);
    for (const ImportQuestion& q : r.questions) got << summary(q);
    QCOMPARE(got, questions);
    // The count must equal the expected entries without "!". For a row whose one entry is a
    // problem this is 1 - 1 = 0.
    QCOMPARE(r.importable(), int(questions.size() - questions.filter(QRegularExpression("^!")).size()));
}

void TestTextImport::unreadLines() {
    const Recognised r = recognised(
        "2024学年期中考试\n"
        "答案:A\n"
        "1.题\nA.甲 B.乙\n答案:A\n这一行不知所云\n答案:B\n"
        "2.题\nA.甲 B.乙\n答案:B\n解析:乙\nA.这是解析的一部分\n");
    QCOMPARE(r.questions.size(), 2);
    QStringList got;
    // The two texts go in through one call of arg(), so a "%3" inside a line's text would not be
    // taken for a placeholder.
    for (const authoring::UnreadLine& l : r.unread) got << QStringLiteral("%1 %2 %3").arg(l.line).arg(l.text, l.reason);
    QCOMPARE(got, (QStringList{
                      "1 2024学年期中考试 不属于任何题目(题目应以题号开头,如“1.”)", "2 答案:A 答案不属于任何题目",
                      "6 这一行不知所云 答案之后的内容无法识别(解析应以“解析:”开头)", "7 答案:B 同一题的第二个答案"}));
}

// Pictures and notes hang on source lines, and recognition hands them to the question those lines
// belong to.
void TestTextImport::picturesGoWithTheirQuestion() {
    QList<authoring::SourceLine> lines = authoring::textLines("1.看图\nA.甲 B.乙\n答案:A\n2.题\nA.甲 B.乙\n答案:B");
    lines[0].pictures << authoring::SourcePicture{picture("PNG"), "a.png"};
    // The bytes decide the format, not the name, so this one counts as unrecognisable and the JPEG
    // after it as a further picture.
    lines[1].pictures << authoring::SourcePicture{"not a picture", "b.emf"}
                      << authoring::SourcePicture{picture("JPEG"), "c.jpg"};
    lines[3].notes << "含公式,已按文字读入";
    // Prepended last because it moves every index by one: lines[3] above still had to mean "2.题".
    // Standing before the first question, its picture belongs to none.
    lines.prepend(authoring::SourceLine{0, QString(), {}, {authoring::SourcePicture{picture("PNG"), "lost.png"}}});
    const Recognised r = authoring::recognise(lines);
    QCOMPARE(r.questions.size(), 2);
    const ImportQuestion& first = r.questions[0];
    QCOMPARE(first.picture.name, QString("a.png"));
    QCOMPARE(first.pictureExtension, QString(".png"));
    // The unreadable b.emf is counted too: a.png, b.emf and c.jpg make three, of which the first
    // is kept.
    QCOMPARE(first.notes, (QStringList{"图片“b.emf”的格式无法识别(如EMF、WMF),未导入", "有3张图片,只导入第一张"}));
    QCOMPARE(r.questions[1].notes, QStringList{"含公式,已按文字读入"});
    QVERIFY(r.questions[1].picture.data.isEmpty());
    QCOMPARE(r.unread.size(), 1);
    QCOMPARE(r.unread[0].reason, QString("图片不属于任何题目(图片应放在题目之后、下一题之前)"));
}

// An empty encoding marks a row that must fail. Its text is then part of the expected message
// instead of the decoded content.
void TestTextImport::decodeText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");
    const QString sample = "1.光合作用的场所是\nA.叶绿体";
    QTest::newRow("UTF-8") << sample.toUtf8() << sample << "UTF-8";
    // The mark at the start must not appear in the decoded text, or the first line would no longer
    // begin with its question number.
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + sample.toUtf8() << sample << "UTF-8";
    QStringEncoder gb("GB18030");
    QTest::newRow("GB18030") << QByteArray(gb.encode(sample)) << sample << "GB18030";
    // "𠀀" lies outside the Basic Multilingual Plane: four bytes in GB18030 and a surrogate pair in
    // the QString.
    QTest::newRow("GB18030 beyond GBK") << QByteArray(gb.encode(QStringLiteral("𠀀与€"))) << "𠀀与€"
                                        << "GB18030";
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // The encoder writes no byte order mark unless told to, so the row puts one in front itself.
    QTest::newRow("UTF-16 with BOM") << "\xFF\xFE" + QByteArray(utf16.encode(sample)) << sample << "UTF-16";
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QTest::newRow("binary") << QByteArray("PK\x03\x04\0\0", 6) << "这不是文本文件(含有二进制内容),无法读取"
                            << "";
    QTest::newRow("no known encoding") << QByteArray("\xFF\xFF\xFE\x80", 4) << "无法识别文件的编码"
                                       << "";
    // A UTF-8 mark is binding: C4 E3 is a valid GB18030 character, but the file is refused instead
    // of being tried in another encoding.
    QTest::newRow("UTF-8 mark on other bytes")
        << QByteArray("\xEF\xBB\xBF\xC4\xE3", 5) << "文件标明是UTF-8编码,但其中有不合UTF-8的内容"
        << "";
}

void TestTextImport::decodeText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    QString got;
    QString gotEncoding;
    // When decodeText throws, got and gotEncoding keep their empty values and only the message is
    // looked at.
    const QString error = message([&] { got = authoring::decodeText(bytes, &gotEncoding); });
    if (encoding.isEmpty()) {
        QVERIFY2(error.contains(text), qPrintable(error));
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(got, text);
        QCOMPARE(gotEncoding, encoding);
    }
}

void TestTextImport::textLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // An empty text is still one line, not none.
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
    // CRLF is one line end, a lone CR counts as well, and a line end at the very end opens no
    // further line.
    QTest::newRow("CRLF, CR, final line end") << "a\r\nb\rc\n" << QStringList{"a", "b", "c"};
    // Empty lines are kept so that the numbers shown to the user match those in the file.
    QTest::newRow("empty lines count") << "a\n\n\nb" << QStringList{"a", "", "", "b"};
    QTest::newRow("Unicode line ends") << QString("a") + QChar(0x2028) + "b" << QStringList{"a", "b"};
}

void TestTextImport::textLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QStringList got;
    int number = 0;
    for (const authoring::SourceLine& l : authoring::textLines(text)) {
        got << l.text;
        // Numbers start at 1 and run without a gap, because unread lines and questions are
        // reported by them.
        QCOMPARE(l.number, ++number);
    }
    QCOMPARE(got, lines);
}

// Reads real files to check how the kind is chosen from content and name, and which files are
// turned away with which message.
void TestTextImport::readSource() {
    const QString text = "1.题\nA.甲 B.乙\n答案:A\n";
    QStringEncoder gb("GB18030");
    write(m_dir.filePath("gb.txt"), gb.encode(QString(text)));
    const authoring::SourceDocument gbDoc = authoring::readSource(m_dir.filePath("gb.txt"));
    QCOMPARE(gbDoc.kind, QString("文本文件(GB18030)"));
    QCOMPARE(gbDoc.lines.size(), 3);
    QCOMPARE(gbDoc.lines[1].text, QString("A.甲 B.乙"));

    // A Word document is told by its content, whatever its name.
    QVERIFY(fixture::DocxBuilder().lines({"1.题", "A.甲 B.乙", "答案:A"}).save(m_dir.filePath("word.txt")));
    // The .txt name does not make this a text file: its content leads to the Word reader, and the
    // lines can be recognised as usual.
    const authoring::SourceDocument word = authoring::readSource(m_dir.filePath("word.txt"));
    QCOMPARE(word.kind, QString("Word文档"));
    QCOMPARE(authoring::recognise(word.lines).importable(), 1);

    // 8 marker bytes and 504 zeros make a file of 512 bytes, with no readable document behind
    // them.
    write(m_dir.filePath("old.doc"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    // RTF under a word processor's name is treated like the old binary format: the user is told to
    // save the file as .docx.
    write(m_dir.filePath("saved.wps"), "{\\rtf1 1.题}");
    write(m_dir.filePath("binary.txt"), QByteArray("\x01\x02\0\x03", 4));
    // Readable text, but under a .docx name it is refused as no Word document instead of being
    // read as text.
    write(m_dir.filePath("fake.docx"), "1.题");
    // The check and the reader must agree on these files: what isLegacyWordFile() accepts,
    // readSource() refuses with advice on converting it.
    for (const char* name : {"old.doc", "saved.wps"}) {
        QVERIFY(authoring::isLegacyWordFile(m_dir.filePath(name)));
        QVERIFY(message([&] {
                    authoring::readSource(m_dir.filePath(name));
                }).contains("用“另存为”保存为Word文档(*.docx)格式"));
    }
    QVERIFY(!authoring::isLegacyWordFile(m_dir.filePath("gb.txt")));
    QVERIFY(message([&] { authoring::readSource(m_dir.filePath("binary.txt")); }).contains("这不是文本文件"));
    QVERIFY(message([&] { authoring::readSource(m_dir.filePath("fake.docx")); }).contains("不是Word文档(.docx)"));
    QVERIFY(message([&] { authoring::readSource(m_dir.filePath("none.txt")); }).contains("不存在"));
    // A folder exists but is not a file, so its message differs from that for a missing path.
    QVERIFY(message([&] { authoring::readSource(m_dir.path()); }).contains("不是文件"));
}

// The three names cover the ways an extension could steer the reading: as text, as Word, or not at
// all.
void TestTextImport::fifoRefusedAtOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("text") << "pipe.txt";
    QTest::newRow("Word") << "pipe.docx";
    QTest::newRow("no extension") << "pipe";
}

void TestTextImport::fifoRefusedAtOnce() {
    // A FIFO chosen as the file is never waited on: neither the look for a
    // Word 97-2003 document nor the reading opens it.
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    // makeNode() returns the reason when it cannot make the FIFO, and the test is then skipped
    // rather than failed.
    if (const QString cannot = hostilefs::makeNode("FIFO", path); !cannot.isEmpty()) QSKIP(qPrintable(cannot));
    // Must exist before the calls below: opening a FIFO for reading blocks until a writer comes,
    // and here none does.
    const hostilefs::Watchdog watchdog(20);
    QVERIFY(!authoring::isLegacyWordFile(path));
    QVERIFY(message([&] { authoring::readSource(path); }).contains("不是文件"));
}

void TestTextImport::limitsAndCancel() {
    // Too many lines and too many questions are refused in Chinese; the
    // reading and the recognition stop when their progress asks.
    write(m_dir.filePath("lines.txt"), QByteArray(authoring::kMaxSourceLines + 1, '\n'));
    // A final line end opens no new line, so kMaxSourceLines + 1 line ends make exactly one line
    // more than allowed.
    QCOMPARE(message([&] { authoring::readSource(m_dir.filePath("lines.txt")); }),
             QString("文件的行数过多(超过200万行),已拒绝导入;请把文件分成几份,分别导入"));

    // Filled with one question more than the limit, since the loop includes kMaxImportQuestions
    // itself. The numbers run from 1 to 50000 and start again at 1, and questions with repeated
    // numbers still count.
    QList<authoring::SourceLine> lines;
    // Questions without answers count as well: they are listed in the preview.
    for (int i = 0; i <= authoring::kMaxImportQuestions; ++i)
        lines << authoring::SourceLine{i + 1, QStringLiteral("%1. 题").arg(i % 50000 + 1), {}, {}};
    QCOMPARE(message([&] { authoring::recognise(lines); }),
             QString("文件中的题目过多(超过20万道),已拒绝导入;请把文件分成几份,分别导入"));

    // Returning false asks for the stop. The same function serves both reading and recognition,
    // which end with the same message.
    auto stop = [](qint64, qint64) { return false; };
    write(m_dir.filePath("some.txt"), QByteArray("1.题\nA.甲 B.乙\n答案:A\n").repeated(1000));
    QCOMPARE(message([&] { authoring::readSource(m_dir.filePath("some.txt"), stop); }), QString("已取消读取文件"));
    QVERIFY(fixture::DocxBuilder().lines(QStringList(10000, "1.题")).save(m_dir.filePath("some.docx")));
    QCOMPARE(message([&] { authoring::readSource(m_dir.filePath("some.docx"), stop); }), QString("已取消读取文件"));
    // Thirty lines stay far below the limit on questions, so only the stop can end this call, and
    // it shows that recognition asks even for short input.
    QCOMPARE(message([&] { authoring::recognise(lines.mid(0, 30), stop); }), QString("已取消读取文件"));
}

void TestTextImport::importTakesNextIds_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("ids");
    // The bank holds 1, 2 and 6. New questions go after the highest number, at 7 to 9, and the gap
    // from 3 to 5 stays open.
    QTest::newRow("append") << int(store::WriteMode::Append) << QStringList{"1", "2", "6", "7", "8", "9"};
    // After emptying, the numbers begin again at 1.
    QTest::newRow("empty first") << int(store::WriteMode::EmptyFirst) << QStringList{"1", "2", "3"};
}

void TestTextImport::importTakesNextIds() {
    QFETCH(int, mode);
    QFETCH(QStringList, ids);
    fixture::ProgramFolder folder;
    const QString bank = store::Catalogue(*folder.db).create("物理");
    fixture::addQuestions(*folder.db, bank, {fixture::numbered(1), fixture::numbered(2), fixture::numbered(6)});
    // "2.简述" is an open question and cannot be imported. It is passed over without using up a
    // number, so four questions in the text give three in the bank.
    const Recognised r = recognised(
        "1.甲题\nA.x B.y\n答案:A\n2.简述\n答案:1\n3.乙题\nA.x B.y\n答案:B\n章节:力学\n"
        "4.对吗\n答案:×");
    QCOMPARE(r.importable(), 3);
    const authoring::TextImportOutcome done = authoring::importQuestions(
        store::Catalogue(*folder.db), "物理", store::WriteMode(mode), r.questions, folder.path());
    QCOMPARE(done.count, 3);
    // The last three entries of ids are the new ones: with six entries the first is ids[3], "7",
    // and with three it is ids[0], "1".
    QCOMPARE(done.firstId, ids[ids.size() - 3]);
    QCOMPARE(done.lastId, ids.last());
    QCOMPARE(folder.bank(bank).ids(), ids);
    const store::Question last = *folder.bank(bank).read(ids.last());
    // Wraps the stored row as an ImportQuestion with the other fields empty, so that summary() can
    // be used on it.
    QCOMPARE(summary(ImportQuestion{last, 0, {}, {}, {}, {}, {}}), QString("判断题|B|对吗|对|错|||力学|"));
    // 乙题 has its chapter line below its answer, and the question after it inherits the same
    // chapter.
    QCOMPARE(folder.bank(bank).read(ids[ids.size() - 2])->chapter, QString("力学"));
}

// The bank already holds question 1, so the three imported ones become 2, 3 and 4, and their
// picture files are named after those numbers.
void TestTextImport::importStoresPictures() {
    fixture::ProgramFolder folder;
    const QString bank = store::Catalogue(*folder.db).create("生物");
    fixture::addQuestions(*folder.db, bank, {fixture::numbered(1)});
    QList<authoring::SourceLine> lines = authoring::textLines(
        "1.看图\nA.x B.y\n答案:A\n2.无图\nA.x B.y\n答案:B\n"
        "3.别的格式\nA.x B.y\n答案:B");
    lines[0].pictures << authoring::SourcePicture{picture("JPEG"), "word/media/a.jpeg"};
    // Each question takes three lines, so index 6 is the stem of the third.
    lines[6].pictures << authoring::SourcePicture{picture("PPM"), "word/media/b.ppm"};
    const Recognised r = authoring::recognise(lines);
    const authoring::TextImportOutcome done = authoring::importQuestions(
        store::Catalogue(*folder.db), bank, store::WriteMode::Append, r.questions, folder.path());
    QCOMPARE(done.pictures, 2);
    // The bank stores the path with a backslash, relative to the program folder, while the file
    // itself is looked up with a slash below. The extension .jpeg has become .jpg.
    QCOMPARE(folder.bank(bank).read("2")->picture, QString("生物\\2.jpg"));
    QCOMPARE(folder.bank(bank).read("3")->picture, QString());
    // A format other than PNG or JPEG is stored here under .png.
    QCOMPARE(folder.bank(bank).read("4")->picture, QString("生物\\4.png"));
    QCOMPARE(QImage(folder.dir.filePath("生物/2.jpg")).size(), QSize(10, 10));
    QCOMPARE(QImage(folder.dir.filePath("生物/4.png")).size(), QSize(10, 10));
    // Hidden files are counted too, so a temporary file left behind would show.
    QCOMPARE(QDir(folder.dir.filePath("生物")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestTextImport::picturesThatDoNotDecodeAreNotCounted_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("text") << QByteArray("not a picture at all");
    // The first bytes of a PNG (the signature and the header), no picture.
    QTest::newRow("PNG header only") << picture("PNG").left(33);
    // 33 bytes are the 8 of the PNG signature and the 25 of the header chunk. The size could be
    // read from them, so a check that stops at the header would take this for a picture.
    QTest::newRow("PNG with a damaged body") << picture("PNG").left(33) + QByteArray(200, 'x');
}

// An undecodable picture costs the question only its picture: recognition drops the data and
// leaves a note, and the import stores the question and counts no picture.
void TestTextImport::picturesThatDoNotDecodeAreNotCounted() {
    QFETCH(QByteArray, data);
    fixture::ProgramFolder folder;
    const QString bank = store::Catalogue(*folder.db).create("生物");
    QList<authoring::SourceLine> lines = authoring::textLines("1.看图\nA.x B.y\n答案:A");
    lines[0].pictures << authoring::SourcePicture{data, "word/media/a.png"};
    const Recognised r = authoring::recognise(lines);
    QCOMPARE(r.questions.size(), 1);
    QVERIFY(r.questions[0].picture.data.isEmpty());
    QCOMPARE(r.questions[0].notes, QStringList{"图片“word/media/a.png”的格式无法识别(如EMF、WMF),未导入"});
    const authoring::TextImportOutcome done = authoring::importQuestions(
        store::Catalogue(*folder.db), bank, store::WriteMode::Append, r.questions, folder.path());
    QCOMPARE(done.count, 1);
    QCOMPARE(done.pictures, 0);
    QCOMPARE(folder.bank(bank).read("1")->picture, QString());
}

void TestTextImport::failedImportLeavesNothing() {
    // A bank made by another tool refuses the third question: the bank keeps
    // its rows, the pictures written are taken back, and the picture that
    // was in the way is back as it was.
    fixture::ProgramFolder folder;
    // The CHECK refuses 坏 as a stem, so the first two inserts succeed and the third fails inside
    // the transaction.
    folder.db->exec(
        "CREATE TABLE 化学 (标识 INTEGER, 题目 TEXT CHECK (题目 <> '坏'), 标准答案 TEXT, A TEXT, B TEXT, "
        "C TEXT, D TEXT, 章节 TEXT, 题型 TEXT, 题目分析 TEXT, 图片 TEXT)");
    fixture::addQuestions(*folder.db, "化学", {fixture::numbered(1)});
    QDir(folder.path()).mkdir("化学");
    // Black, while the imported pictures are green, so the bytes show whether the old file came
    // back or the new one stayed.
    const QByteArray old = picture("PNG", Qt::black);
    // EmptyFirst numbers the questions from 1, so the second question's picture needs exactly this
    // name.
    write(folder.dir.filePath("化学/2.png"), old);
    QList<authoring::SourceLine> lines =
        authoring::textLines("1.好\nA.x B.y\n答案:A\n2.好\nA.x B.y\n答案:A\n3.坏\nA.x B.y\n答案:A");
    // This picture becomes 1.png, a new file that must be removed again. The next one meets the
    // existing 2.png, which must be restored.
    lines[0].pictures << authoring::SourcePicture{picture("PNG"), "a.png"};
    lines[3].pictures << authoring::SourcePicture{picture("PNG"), "b.png"};
    const Recognised r = authoring::recognise(lines);
    QVERIFY(!message([&] {
                 authoring::importQuestions(store::Catalogue(*folder.db), "化学", store::WriteMode::EmptyFirst,
                                            r.questions, folder.path());
             }).isEmpty());
    // The emptying is undone together with the inserts, so the old question 1 is back.
    QCOMPARE(folder.bank("化学").ids(), QStringList{"1"});
    // Neither 1.png nor a hidden copy put aside during the import may remain.
    QCOMPARE(QDir(folder.dir.filePath("化学")).entryList(QDir::Files | QDir::Hidden), QStringList{"2.png"});
    QFile kept(folder.dir.filePath("化学/2.png"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
}

// Refusals that must come before anything is stored: a picture that cannot be saved and a bank
// that does not exist.
void TestTextImport::importRefusals() {
    fixture::ProgramFolder folder;
    // Unlike failedImportLeavesNothing, this test makes no folder for the bank's pictures before
    // the import.
    fixture::addForeignBank(*folder.db, "data");
    QList<authoring::SourceLine> lines = authoring::textLines("1.看图\nA.x B.y\n答案:A");
    lines[0].pictures << authoring::SourcePicture{picture("PNG"), "a.png"};
    const Recognised r = authoring::recognise(lines);
    const QString noFolder = message([&] {
        authoring::importQuestions(store::Catalogue(*folder.db), "data", store::WriteMode::Append, r.questions,
                                   folder.path());
    });
    QVERIFY2(noFolder.contains("题目中的图片无法保存,未导入任何题目"), qPrintable(noFolder));
    // A good picture that cannot be saved stops the whole import, whereas one that cannot be
    // decoded is merely noted during recognition.
    QCOMPARE(folder.bank("data").count(), 0);
    QVERIFY(!QFileInfo::exists(folder.dir.filePath("data/1.png")));
    QCOMPARE(message([&] {
                 authoring::importQuestions(store::Catalogue(*folder.db), "无此题库", store::WriteMode::Append,
                                            r.questions, folder.path());
             }),
             QString("“无此题库”不是已有的题库"));
}

// The class is declared in this source file, so its moc output is included below, after the
// declaration.
QTEST_MAIN(TestTextImport)
#include "tst_textimport.moc"
