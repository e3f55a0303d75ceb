// Reading a file for the text import: a Word document through the docx
// library, or a text file in one of the encodings Chinese text files come in.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include "authoring/logic/textimport.h"
#include "docx/docx.h"
#include "platform/regularfile.h"

namespace authoring {

namespace {

/// Largest text file read: far more than a bank of 100,000 questions.
constexpr qint64 kMaxTextFile = qint64(64) << 20;

// A path without a file name, such as one that ends in a slash, gives an empty fileName(); the
// whole path is then shown, so that the message still names something.
QString shortName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Only the part after the last dot counts, in either letter case: "A.DOC" is a legacy name,
// "a.doc.docx" is not.
bool hasLegacyExtension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("doc") || suffix == QLatin1String("wps");
}

}  // namespace

ReadCancelled::ReadCancelled() : SourceError(QStringLiteral("已取消读取文件")) {}

// The extension is tried first, so a .doc or .wps name is enough; the content is looked at only
// for other names, which finds an old document that was renamed.
bool isLegacyWordFile(const QString& path) { return hasLegacyExtension(path) || docx::isCompoundFile(path); }

QString legacyWordAdvice(const QString& path) {
    return QStringLiteral(
               "“%1”是Word 97-2003或WPS格式的文档,不能直接导入。\n请在Word或WPS中打开它,"
               "用“另存为”保存为Word文档(*.docx)格式,再导入保存好的.docx文件。")
        .arg(shortName(path));
}

QString officeConverter() {
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return QString();
}

QString convertToDocx(const QString& converter, const QString& file, const QString& folder,
                      const std::function<bool()>& keepWaiting, int timeoutMs) {
    QProcess office;
    // Error output joins the normal output, so that the one readAll() in the failure message below
    // has both.
    office.setProcessChannelMode(QProcess::MergedChannels);
    // The profile setting takes a URL, not a path, hence fromLocalFile(). No shell sees the
    // arguments, so blanks in file names need no quoting.
    office.start(converter,
                 {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                  QStringLiteral("-env:UserInstallation=") +
                      QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("profile"))).toString(),
                  QStringLiteral("--convert-to"), QStringLiteral("docx"), QStringLiteral("--outdir"), folder, file});
    if (!office.waitForStarted(30000))
        throw SourceError(QStringLiteral("无法启动LibreOffice(%1):%2").arg(converter, office.errorString()));
    // The clock starts once the program runs: the wait for its start, up to 30 seconds, does not
    // count towards `timeoutMs`.
    const QDeadlineTimer deadline(timeoutMs);
    while (!office.waitForFinished(100)) {
        const bool stop = (keepWaiting && !keepWaiting()) || deadline.hasExpired();
        if (!stop) continue;
        office.kill();
        // Gives the killed process up to five seconds to end before the exception destroys
        // `office`.
        office.waitForFinished(5000);
        throw SourceError(deadline.hasExpired() ? QStringLiteral("LibreOffice转换文件超时,已停止")
                                                : QStringLiteral("已取消转换"));
    }
    // Only the last suffix is replaced: "a.b.doc" is looked for as "a.b.docx".
    const QString converted = QDir(folder).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".docx"));
    // A normal exit with code 0 is not enough: the converted file must be there as well.
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0 || !QFileInfo(converted).isFile())
        throw SourceError(QStringLiteral("LibreOffice没能把“%1”转换为.docx格式。%2")
                              .arg(shortName(file), QString::fromLocal8Bit(office.readAll()).trimmed().left(500)));
    return converted;
}

// The order of the attempts matters. UTF-16 comes before the NUL check, since plain Latin letters
// in it contain NUL bytes. UTF-8 comes before GB18030, because many UTF-8 byte sequences are valid
// GB18030 too and would turn into wrong characters without an error.
QString decodeText(const QByteArray& bytes, QString* encoding) {
    auto named = [encoding](const char* name) {
        if (encoding) *encoding = QString::fromLatin1(name);
    };
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        QString text = decoder.decode(bytes.mid(2));
        if (!decoder.hasError()) {
            named("UTF-16");
            return text;
        }
        throw SourceError(QStringLiteral("文件的UTF-16编码有误,无法读取"));
    }
    if (bytes.contains('\0')) throw SourceError(QStringLiteral("这不是文本文件(含有二进制内容),无法读取"));
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    {
        // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
        // call, so such bytes go on to GB18030.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8.decode(bom ? bytes.mid(3) : bytes);
        if (!utf8.hasError()) {
            named("UTF-8");
            return text;
        }
        // The mark settles the encoding, so there is no fallback to GB18030 here.
        if (bom) throw SourceError(QStringLiteral("文件标明是UTF-8编码,但其中有不合UTF-8的内容,无法读取"));
    }
    QStringDecoder gb("GB18030");
    if (!gb.isValid()) throw SourceError(QStringLiteral("本机缺少GB18030编码的支持,请把文件另存为UTF-8编码后再导入"));
    QString text = gb.decode(bytes);
    if (gb.hasError())
        throw SourceError(QStringLiteral("无法识别文件的编码(应为UTF-8或GB18030/GBK),请把文件另存为UTF-8编码后再导入"));
    named("GB18030");
    return text;
}

QList<SourceLine> textLines(const QString& text) {
    QList<SourceLine> lines;
    qsizetype start = 0;
    int number = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        const bool end = i == n;
        const QChar c = end ? QChar() : text[i];
        if (!end && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028) && c != QChar(0x2029) &&
            c != QChar(0x85))
            continue;
        if (end && start == n && n > 0) break;  // the text ends with a line end
        // Checked before the line is added: a file of exactly kMaxSourceLines lines passes, one
        // more throws.
        if (number > kMaxSourceLines)
            throw SourceError(QStringLiteral("文件的行数过多(超过%1万行),已拒绝导入;请把文件分成几份,分别导入")
                                  .arg(kMaxSourceLines / 10000));
        lines << SourceLine{number++, text.mid(start, i - start), {}, {}};
        // Skips the second half of a CR LF pair, which would otherwise count as an empty line and
        // shift all later numbers.
        if (!end && c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    return lines;
}

SourceDocument readSource(const QString& path, const ProgressFn& progress) {
    const QFileInfo info(path);
    if (!info.exists()) throw SourceError(QStringLiteral("文件“%1”不存在").arg(path));
    if (!info.isFile()) throw SourceError(QStringLiteral("“%1”不是文件").arg(path));
    // Opened without waiting: a FIFO put in the file's place is refused.
    QFile file;
    if (const QString why = platform::openRegularFile(file, path); !why.isEmpty())
        throw SourceError(QStringLiteral("无法打开文件“%1”:%2").arg(path, why));
    // peek() leaves the position at the start, so the text branch below still reads these bytes.
    const QByteArray head = file.peek(8);
    const bool docxName = info.suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0;
    // "PK" opens a ZIP archive, which a .docx is, so a .docx saved under a .doc name is read here
    // before its extension can refuse it. A .docx name without "PK" also goes to the library,
    // unless it is a compound file, which gets the legacy advice below.
    if (head.startsWith("PK") || (docxName && !docx::isCompoundFile(path))) {
        file.close();
        SourceDocument doc;
        doc.kind = QStringLiteral("Word文档");
        int number = 1;
        QList<docx::Line> lines;
        try {
            lines = docx::readLines(path, progress);
        } catch (const docx::Cancelled&) {
            // Turned into this module's own type, so callers need to know one cancellation only;
            // other docx errors pass through.
            throw ReadCancelled();
        }
        doc.lines.reserve(lines.size());
        for (docx::Line& line : lines) {
            SourceLine l{number++, std::move(line.text), std::move(line.notes), {}};
            for (docx::Picture& p : line.pictures) l.pictures << SourcePicture{std::move(p.data), p.part};
            doc.lines << std::move(l);
        }
        return doc;
    }
    if (isLegacyWordFile(path)) throw SourceError(legacyWordAdvice(path));
    // Refuses a large file before memory is reserved for it; the shift by 20 gives the limit in
    // MB, 64.
    if (file.size() > kMaxTextFile)
        throw SourceError(
            QStringLiteral("文件“%1”过大(超过%2MB),无法导入").arg(shortName(path)).arg(kMaxTextFile >> 20));
    QByteArray bytes;
    const qint64 size = file.size();
    bytes.reserve(size);
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) throw SourceError(QStringLiteral("无法读取文件“%1”").arg(path));
        if (n == 0) break;
        bytes.append(buffer, n);
        // Checked again while reading, because the file can grow after its size was taken.
        if (bytes.size() > kMaxTextFile)
            throw SourceError(
                QStringLiteral("文件“%1”过大(超过%2MB),无法导入").arg(shortName(path)).arg(kMaxTextFile >> 20));
        // Asked after each block of at most 64 KB; the total is the size taken before reading.
        if (progress && !progress(bytes.size(), size)) throw ReadCancelled();
    }
    QString encoding;
    const QString text = decodeText(bytes, &encoding);
    return {textLines(text), QStringLiteral("文本文件(%1)").arg(encoding)};
}

}  // namespace authoring
