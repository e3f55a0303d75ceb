// Printed papers and the Word/text import on large input: how long a paper
// of 100 to 1,000 questions takes (its time should grow in step with the
// count), a paper with a field of 10 MB, and reading and recognising a text
// file of 1,000,000 lines and a Word document of 50 MB. Each runs off the UI
// thread in the programs; here it is timed alone. Prints a section of
// docs/benchmarks.md (bench/run appends it).

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "authoring/logic/textimport.h"
#include "paper/paper.h"
#include "tests/common/docxbuilder.h"

namespace {

// Builds the nth synthetic question. The number goes into the id, the stem and the analysis, so no
// two questions of a paper are alike. Every third one (3, 6, 9) has the type 判断题 and the rest 单选题;
// all of them carry four options.
store::Question question(int n) {
    store::Question q;
    q.id = QString::number(n);
    q.stem = QStringLiteral("下列关于第%1题所述现象的说法中,正确的是哪一项?请说明理由。").arg(n);
    q.options = {QStringLiteral("甲选项的内容"), QStringLiteral("乙选项的内容"), QStringLiteral("丙选项的内容"),
                 QStringLiteral("丁选项的内容")};
    q.answer = QStringLiteral("A");
    q.type = n % 3 == 0 ? QStringLiteral("判断题") : QStringLiteral("单选题");
    q.analysis = QStringLiteral("本题考查基本概念,第%1题的解析。").arg(n);
    return q;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object exists, because Qt picks its platform plugin
    // while constructing it. With offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("# Papers and the Word/text import on large input\n\n");
    std::printf(
        "`bench_paper`, one run each on the machine above, offscreen. In the programs each runs\n"
        "off the UI thread under a progress window with \"取 消\".\n\n");
    std::printf("| paper (A4, answer sheet and key) | seconds | pages | seconds per 100 questions |\n");
    std::printf("| --- | ---: | ---: | ---: |\n");
    paper::Options options;
    options.title = QStringLiteral("测试卷");
    // The questions are built before the timer starts, so only writePaper() is timed; each round
    // writes the same p.pdf again. The last column makes growth visible: 2.00 s for 500 questions
    // is 0.40 s per 100, and a flat column means time in step with the count.
    for (const int count : {100, 250, 500, 1000}) {
        QList<store::Question> qs;
        for (int i = 1; i <= count; ++i) qs << question(i);
        QElapsedTimer t;
        t.start();
        const paper::Outcome out = paper::writePaper(qs, options, dir.filePath(QStringLiteral("p.pdf")));
        const double s = seconds(t);
        std::printf("| %d questions | %.2f | %d | %.2f |\n", count, s, out.pages, s * 100 / count);
    }
    {
        store::Question huge = question(1);
        // 10 << 20 is 10,485,760 characters in one stem. The row also prints kMaxPrintedField, the
        // length the field is cut to.
        huge.stem = QString(10 << 20, QChar(u'长'));
        QElapsedTimer t;
        t.start();
        const paper::Outcome out =
            paper::writePaper({huge, question(2)}, options, dir.filePath(QStringLiteral("p.pdf")));
        std::printf("| 2 questions, a stem of 10 MB (cut to %lld characters) | %.2f | %d | |\n",
                    static_cast<long long>(paper::kMaxPrintedField), seconds(t), out.pages);
    }

    std::printf("\n| import: read and recognise | seconds | questions |\n| --- | ---: | ---: |\n");
    {
        const QString path = dir.filePath(QStringLiteral("lines.txt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        // Four lines a question, so 250,000 questions make the 1,000,000 lines. arg(i) fills both
        // places marked %1. The explicit close() below flushes the buffer before readSource()
        // opens the file.
        for (int i = 1; i <= 250000; ++i)
            f.write(QStringLiteral("%1. 第%1题的题目\nA.甲 B.乙 C.丙 D.丁\n答案:A\n解析:说明\n").arg(i).toUtf8());
        f.close();
        QElapsedTimer t;
        t.start();
        const authoring::Recognised r = authoring::recognise(authoring::readSource(path).lines);
        std::printf("| text file of 1,000,000 lines | %.2f | %lld |\n", seconds(t),
                    static_cast<long long>(r.questions.size()));
    }
    {
        const QString path = dir.filePath(QStringLiteral("big.docx"));
        QByteArray body;
        // The limit is on the XML before packing, 52,428,800 bytes, so the saved file has another
        // size. The loop stops after the first question that reaches it.
        for (int i = 1; body.size() < (50 << 20); ++i)
            body += fixture::paragraph(QStringLiteral("%1. 第%1题的题目,写得长一些,好让文件更大一点。").arg(i)) +
                    fixture::paragraph(QStringLiteral("A.甲 B.乙 C.丙 D.丁")) +
                    fixture::paragraph(QStringLiteral("答案:A"));
        if (!fixture::DocxBuilder().body(body).save(path)) return 1;
        // Lets go of the 50 MB of XML before the timed read begins.
        body = QByteArray();
        QElapsedTimer t;
        t.start();
        const authoring::Recognised r = authoring::recognise(authoring::readSource(path).lines);
        std::printf("| Word document of 50 MB (body unpacked) | %.2f | %lld |\n", seconds(t),
                    static_cast<long long>(r.questions.size()));
    }
    return 0;
}
