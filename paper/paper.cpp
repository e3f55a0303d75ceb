/*
 * Turns a list of questions into a PDF: the question pages, then an answer sheet and a key if the
 * options ask for them. writePaper works in two passes: Composer lays out each piece as a
 * QTextDocument measured against the PDF writer and Flow receives the pieces in reading order; the
 * pages are drawn only afterwards, since each footer states the page count. Composer owns the
 * documents until writePaper returns, so what Flow was given is still there when it paints. The
 * bytes go through PaperFile, which takes over the target path in commit(), the last step, so a
 * cancel or an error while composing leaves an existing file as it was.
 */
#include "paper/paper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

#include "paper/flow.h"
#include "paper/fonts.h"
#include "platform/picturesize.h"
#include "platform/regularfile.h"
#include "store/paths.h"
#include "store/questiontype.h"

namespace paper {

using detail::Flow;

namespace {

// Device units: dots at this resolution.
constexpr int kDpi = 300;
// An inch is 25.4 mm, so mm(25.4) is 300 units and mm(3) about 35.4.
constexpr qreal mm(qreal v) { return v * kDpi / 25.4; }

// A sentence that shows where the paper's font size is set: 五号 (10.5 pt)
// for the questions, as Chinese papers are printed.
constexpr qreal kBodyPoints = 10.5;

// The sans copy is loaded from a bold face only, so heading and title both ask for bold.
struct Fonts {
    QFont body{detail::paperFonts().serif};
    QFont bold{detail::paperFonts().serif};
    QFont heading{detail::paperFonts().sans};
    QFont title{detail::paperFonts().sans};
    QFont small{detail::paperFonts().serif};
    Fonts() {
        body.setPointSizeF(kBodyPoints);
        bold.setPointSizeF(kBodyPoints);
        bold.setBold(true);
        heading.setPointSizeF(11.5);
        heading.setBold(true);
        title.setPointSizeF(17);
        title.setBold(true);
        small.setPointSizeF(9);
    }
};

// How many device units the text layout makes of one unit of an image's
// size on `device`, measured on an image of a known size.
qreal imageScale(QPaintDevice& device) {
    // Lays out one image declared 1000 wide in a document without margins, so the ideal width is
    // the image's width alone. If that comes out as 3125 device units, the scale is 3.125.
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(&device);
    probe.setDocumentMargin(0);
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    probe.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("probe")), dot);
    QTextImageFormat format;
    format.setName(QStringLiteral("probe"));
    format.setWidth(1000);
    format.setHeight(1000);
    QTextCursor(&probe).insertImage(format);
    const qreal width = probe.idealWidth();
    // insertPicture divides by this value, so a layout that reports no width gives 1 and not 0.
    return width > 0 ? width / 1000 : 1;
}

// What a failed call of the file system means, for the user.
QString systemReason(int err) {
    // Codes without a phrase are shown as their number; EEXIST, which the constructor of PaperFile
    // can report, is one of them.
    switch (err) {
        case ENOSPC:
            return QStringLiteral("磁盘空间不足");
        case EDQUOT:
            return QStringLiteral("超出了磁盘配额");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有写入这个位置的权限");
        case EROFS:
            return QStringLiteral("磁盘是只读的");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("文件夹不存在");
        case EISDIR:
            return QStringLiteral("这是一个文件夹");
        case EIO:
            return QStringLiteral("磁盘读写出错");
        default:
            return QStringLiteral("系统错误代码 %1").arg(err);
    }
}

// The file a paper is written into: a hidden file beside the target, made
// like any new file there (the user's umask; a replaced file's mode kept),
// that takes the target's place only once it is written whole and synced.
// Every write's failure is kept with its reason: Qt's PDF writer does not
// look at what its writes return. Removed unless committed.
class PaperFile : public QIODevice {
public:
    // Each failure in here is thrown while no file has been created, so nothing is left behind
    // although the destructor does not run for a half-built object.
    explicit PaperFile(const QString& path) : m_path(path) {
        const QFileInfo target(path);
        if (target.isDir()) fail(EISDIR);
        // A name already taken is tried again with another random number, up to 100 times; other
        // errors end the loop at once. For `a.pdf` and the number 42 the name is
        // `.a.pdf.000042.part`.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temp = QDir(target.absolutePath())
                         .filePath(QStringLiteral(".%1.%2.part")
                                       .arg(target.fileName())
                                       .arg(QRandomGenerator::global()->generate() % 1000000, 6, 10, QLatin1Char('0')));
            // O_EXCL refuses a file that exists already, so no other file is overwritten. The
            // descriptor is readable too because commit() reads the end of the file back.
            m_fd = ::open(QFile::encodeName(m_temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST) fail(errno);
        }
        // Reached without a descriptor only when all the names tried were taken.
        if (m_fd < 0) fail(EEXIST);
        // This only sets the mode of the QIODevice; the descriptor is open already and writeData
        // does the buffering.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~PaperFile() override {
        // Bytes still in m_buffer are dropped here, not flushed: without commit() the file is
        // deleted anyway.
        if (m_fd >= 0) ::close(m_fd);
        // After a commit the temporary name no longer exists, its file having become the target,
        // so it is not unlinked.
        if (!m_committed && !m_temp.isEmpty()) ::unlink(QFile::encodeName(m_temp).constData());
    }
    PaperFile(const PaperFile&) = delete;
    PaperFile& operator=(const PaperFile&) = delete;

    /// Checks that all was written and that the file ends as a PDF does,
    /// syncs it and renames it to the target. Throws Error.
    void commit() {
        // The order of the steps matters. The data are synced before the rename, so that after a
        // crash the target name does not stand for contents that never reached the disk, and
        // whatever can fail is checked while the old file is still in place.
        flushBuffer();
        if (m_error != 0) fail(m_error);
        if (::fsync(m_fd) != 0) fail(errno);
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) fail(errno);
        // The size on disk must equal the bytes that write() accepted; a difference is reported as
        // an input/output error.
        if (st.st_size != m_written || m_written < 16) fail(EIO);
        char tail[64] = {};
        // Reads the last 64 bytes at most: from offset 936 of a file of 1000 bytes, from 0 of one
        // of 40.
        const qint64 at = std::max<qint64>(0, m_written - qint64(sizeof tail));
        const ssize_t n = ::pread(m_fd, tail, sizeof tail, at);
        // The marker may stand anywhere in the tail, as a line end can follow it.
        if (n <= 0 || !QByteArray(tail, int(n)).contains("%%EOF")) fail(EIO);
        // A replaced file keeps who may read it.
        struct stat old {};
        // Done before the rename, so that the new file already has the old one's mode when it
        // appears. The mask keeps the permission bits and drops the file type; with no regular
        // file at the target, the mode set at creation stays.
        if (::stat(QFile::encodeName(m_path).constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(m_fd, old.st_mode & 07777);
        // close() can still report a write that failed late. m_fd is cleared on both paths, so the
        // destructor does not close a number that may since belong to another file.
        if (::close(m_fd) != 0) {
            m_fd = -1;
            fail(errno);
        }
        m_fd = -1;
        if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_path).constData()) != 0) fail(errno);
        // From here on nothing throws, and the destructor leaves the file alone.
        m_committed = true;
        // The new name is durable too.
        const int folder =
            ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened is no error: the paper is already complete under its
        // name.
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Success means only that the bytes were buffered. A write that fails shows up in a later call
    // or in commit(), and once m_error is set every further write is refused, so that no data can
    // follow a gap.
    qint64 writeData(const char* data, qint64 length) override {
        if (m_error != 0) return -1;
        m_buffer.append(data, length);
        if (m_buffer.size() >= kBuffer) flushBuffer();
        return m_error != 0 ? -1 : length;
    }

private:
    // A threshold and not a cap: a single write of 1 MiB is appended whole and then flushed.
    static constexpr qsizetype kBuffer = 256 * 1024;

    // write() may take less than it is given, so the loop goes on with the rest: of 300000 bytes,
    // 200000 may go first and 100000 next. A call interrupted by a signal is repeated.
    void flushBuffer() {
        const char* p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0 && m_error == 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of 0 bytes sets no errno; treating it as EIO also keeps the loop from
                // spinning.
                m_error = n < 0 ? errno : EIO;
                break;
            }
            p += n;
            left -= n;
            m_written += n;
        }
        // Cleared after a failure too: the rest is lost, but m_error keeps commit() from accepting
        // the file.
        m_buffer.clear();
    }
    [[noreturn]] void fail(int err) const {
        throw Error(QStringLiteral("无法写入文件“%1”:%2").arg(QDir::toNativeSeparators(m_path), systemReason(err)));
    }

    QString m_path;
    QString m_temp;
    // -1 whenever no descriptor is open, which is what the destructor goes by.
    int m_fd = -1;
    // The errno of the first failed write, 0 while there is none; it is never reset.
    int m_error = 0;
    // Bytes that write() has taken, without those still in m_buffer, so it equals the file's size
    // only after a flush.
    qint64 m_written = 0;
    QByteArray m_buffer;
    bool m_committed = false;
};

// At most kMaxPrintedField characters of `text`, the rest noted as cut.
QString printable(const QString& text, int& cut) {
    // The limit counts UTF-16 units. If the last unit kept is the first half of a surrogate pair,
    // it is dropped as well, so a cut text can be one unit shorter before the note is added.
    if (text.size() <= kMaxPrintedField) return text;
    ++cut;
    qsizetype end = kMaxPrintedField;
    if (text[end - 1].isHighSurrogate()) --end;
    return text.left(end) + kCutNote;
}

// 0 gives A and 3 gives D.
QString letter(int i) { return QString(QChar(char16_t(u'A' + i))); }

// The pieces of a paper, each a text document laid out for the PDF writer.
class Composer {
public:
    // The writer and the options are kept by reference and must outlive the Composer. The writer
    // needs its resolution set beforehand, because the image scale is measured during
    // construction.
    Composer(QPdfWriter& writer, const Options& options, qreal columnWidth, qreal areaWidth)
        : m_writer(writer), m_options(options), m_columnWidth(columnWidth), m_areaWidth(areaWidth) {}

    // The documents returned by these methods belong to the Composer; callers may edit them but
    // must not delete them.
    QTextDocument* titleBlock(const QString& title, const QString& line);
    QTextDocument* heading(const QString& text);
    QTextDocument* question(int number, const store::Question& q);
    QTextDocument* sheetRows(const Section& section, const QList<store::Question>& questions, int firstNumber);
    /// The sheet's rows of questions answered in blanks: a numbered line per blank.
    QTextDocument* sheetLines(const Section& section, const QList<store::Question>& questions, int firstNumber);
    QTextDocument* keyEntry(int number, const store::Question& q);
    QTextDocument* footer(const QString& text);

    // The paths as stored in the questions, in printing order; a picture used by two questions is
    // listed twice if it cannot be read.
    QStringList missingPictures;
    // Counts cuts and not distinct fields: a title that is too long counts once more for the
    // answer sheet and once more for the key.
    int cutFields = 0;
    /// A field as printed: cut to kMaxPrintedField characters.
    QString field(const QString& text) { return printable(text, cutFields); }

private:
    QTextDocument* newDoc(qreal width);
    /// A new piece across the page, its first paragraph centred.
    QTextCursor centredAcross(QTextDocument*& doc);
    // `cursor` must belong to `doc`, since the image is added to the resources of that document.
    void insertPicture(QTextDocument* doc, QTextCursor& cursor, const QString& stored, qreal indent);
    void insertOptions(QTextCursor& cursor, const store::Question& q, qreal indent);
    /// A line to write on, as long as `answers`' longest with room to spare.
    void insertLine(QTextCursor& cursor, const QStringList& answers, qreal least);
    /// The stem with each blank printed as a line.
    void insertStemWithLines(QTextCursor& cursor, const store::Question& q);
    /// `items` in rows of `perLine` at `indent`; `hang`: the hanging indent
    /// of an item's further lines.
    void insertGrid(QTextCursor& cursor, const QStringList& items, int perLine, qreal indent, qreal rowGap, qreal hang);

    QPdfWriter& m_writer;
    const Options& m_options;
    qreal m_columnWidth;
    qreal m_areaWidth;
    Fonts m_fonts;
    // Held by pointer, so the documents stay where they are when the vector grows.
    std::vector<std::unique_ptr<QTextDocument>> m_docs;
    // Numbers the pictures so that each gets a resource name of its own.
    int m_images = 0;
    // Uses m_writer, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    qreal m_imageScale = imageScale(m_writer);
};

QTextDocument* Composer::newDoc(qreal width) {
    auto doc = std::make_unique<QTextDocument>();
    // The device makes the layout measure in the writer's units, the same ones as `width` and
    // mm().
    doc->documentLayout()->setPaintDevice(&m_writer);
    doc->setDefaultFont(m_fonts.body);
    doc->setDocumentMargin(0);
    doc->setTextWidth(width);
    m_docs.push_back(std::move(doc));
    return m_docs.back().get();
}

// `doc` is only an output: its old value is overwritten, and the cursor returned edits the new
// document.
QTextCursor Composer::centredAcross(QTextDocument*& doc) {
    doc = newDoc(m_areaWidth);
    QTextCursor c(doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    return c;
}

// The paragraphs are the title, `line` if there is one, the name line and an empty one. writePaper
// relies on this order when it blanks the name line of the key.
QTextDocument* Composer::titleBlock(const QString& title, const QString& line) {
    QTextDocument* doc = nullptr;
    QTextCursor c = centredAcross(doc);
    QTextBlockFormat centred = c.blockFormat();
    QTextCharFormat big;
    big.setFont(m_fonts.title);
    c.insertText(field(title), big);
    QTextBlockFormat below = centred;
    below.setTopMargin(mm(3));
    QTextCharFormat plain;
    plain.setFont(m_fonts.body);
    // An empty line adds no paragraph, which makes the name line the second one.
    if (!line.isEmpty()) {
        c.insertBlock(below);
        c.insertText(line, plain);
    }
    c.insertBlock(below);
    c.insertText(QStringLiteral("姓名:____________　班级:____________　学号:__________　得分:________"), plain);
    QTextBlockFormat gap;
    gap.setTopMargin(mm(2));
    gap.setBottomMargin(mm(4));
    // An empty paragraph whose margins keep the block apart from what follows.
    c.insertBlock(gap);
    return doc;
}

QTextDocument* Composer::heading(const QString& text) {
    QTextDocument* doc = newDoc(m_columnWidth);
    QTextCursor c(doc);
    QTextBlockFormat f;
    f.setTopMargin(mm(3));
    f.setBottomMargin(mm(1));
    c.setBlockFormat(f);
    QTextCharFormat ch;
    ch.setFont(m_fonts.heading);
    c.insertText(text, ch);
    return doc;
}

// Starts a paragraph of its own and puts either the picture or a grey note with the stored path
// into it, so an unreadable picture does not stop the paper.
void Composer::insertPicture(QTextDocument* doc, QTextCursor& cursor, const QString& stored, qreal indent) {
    QTextBlockFormat f;
    f.setLeftMargin(indent);
    f.setTopMargin(mm(1.5));
    f.setBottomMargin(mm(1));
    cursor.insertBlock(f);
    // Only a regular file is read: a FIFO or a device in a picture's place
    // would block the paper for ever.
    QFile file;
    const bool opened =
        platform::openRegularFile(file, store::resolvePicturePath(m_options.pictureFolder, stored)).isEmpty();
    QImageReader reader(opened ? &file : nullptr);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage image;
    // The size is asked for first, so a picture whose size is not acceptable is never decoded.
    const QSize size = opened ? reader.size() : QSize();
    if (opened && platform::acceptablePictureSize(size)) {
        // A picture is printed at 150 dpi at most, and never decoded larger.
        if (size.width() > 1600) reader.setScaledSize(size.scaled(1600, 1600, Qt::KeepAspectRatio));
        // A picture of 4000 × 3000 arrives here as 1600 × 1200. Reading also applies the stored
        // orientation, which can swap the sides, so the code below measures `image` and not
        // `size`.
        image = reader.read();
    }
    // Covers a file that was not opened, a size that was refused and a decoding that failed.
    if (image.isNull()) {
        missingPictures << stored;
        QTextCharFormat grey;
        grey.setFont(m_fonts.small);
        grey.setForeground(Qt::gray);
        cursor.insertText(QStringLiteral("[图片无法读取:%1]").arg(stored), grey);
        return;
    }
    const QString name = QStringLiteral("paper-picture:%1").arg(++m_images);
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    // At 150 dpi on a 300 dpi device each pixel takes two units: 800 × 600 pixels become 1600 ×
    // 1200.
    QSizeF shown(image.width() * qreal(kDpi) / 150, image.height() * qreal(kDpi) / 150);
    // Shrinks to the width left in the column and to 60 mm of height (about 709 units), keeping
    // the proportions: 1600 × 1200 becomes about 945 × 709 where the column is wide enough. The
    // bounds never exceed the picture's own size, so a small one is not enlarged.
    shown = shown.scaled(QSizeF(std::min(shown.width(), m_columnWidth - indent), std::min(shown.height(), mm(60))),
                         Qt::KeepAspectRatio);
    QTextImageFormat format;
    format.setName(name);
    // Qt's layout scales an image's size from the screen's resolution to the
    // writer's; the size is given so that it comes out as `shown`.
    format.setWidth(shown.width() / m_imageScale);
    format.setHeight(shown.height() / m_imageScale);
    cursor.insertImage(format);
}

// Fills the table row by row: with four to a line, item 5 goes to row 1, column 1, and unused
// cells at the end stay empty. `items` must not be empty and `perLine` must be at least 1, as a
// table needs a row and a column; the callers see to both.
void Composer::insertGrid(QTextCursor& cursor, const QStringList& items, int perLine, qreal indent, qreal rowGap,
                          qreal hang) {
    // A table without borders whose columns share the width evenly, the
    // first one wider by the indent, which its cells take as their margin.
    // (Tab positions and a frame's margins would be simpler, but Qt scales
    // those by the device's resolution; percentages and block margins it
    // does not.)
    const int rows = int((items.size() + perLine - 1) / perLine);
    // In a column 1000 wide with an indent of 100 and two items to a line, each item gets 450, so
    // the table's columns take 55% and 45%.
    const qreal each = (m_columnWidth - indent) / perLine;
    QList<QTextLength> widths;
    for (int i = 0; i < perLine; ++i)
        widths << QTextLength(QTextLength::PercentageLength, 100 * (each + (i == 0 ? indent : 0)) / m_columnWidth);
    QTextTableFormat table;
    table.setBorder(0);
    table.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    table.setCellPadding(0);
    table.setCellSpacing(0);
    table.setMargin(0);
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table.setColumnWidthConstraints(widths);
    // One edit: the layout lays the table out once at its end, not again
    // after every cell (which takes time with the square of the cells).
    cursor.beginEditBlock();
    QTextTable* grid = cursor.insertTable(rows, perLine, table);
    QTextCharFormat plain;
    plain.setFont(m_fonts.body);
    for (int i = 0; i < items.size(); ++i) {
        QTextBlockFormat f;
        f.setTopMargin(rowGap);
        f.setRightMargin(mm(2));
        // The left margin includes `hang` and the negative text indent takes it back for the first
        // line, so only further lines are moved in.
        f.setLeftMargin((i % perLine == 0 ? indent : 0) + hang);
        f.setTextIndent(-hang);
        QTextCursor cell = grid->cellAt(i / perLine, i % perLine).firstCursorPosition();
        cell.setBlockFormat(f);
        QString text = items[i];
        // A newline would start another paragraph with its own top margin and outdent; a line
        // separator breaks the line within the same one.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cell.insertText(text, plain);
    }
    cursor.endEditBlock();
    // The caller's cursor is moved out of the last cell to the paragraph after the table, so that
    // text added later does not land in the grid.
    cursor = grid->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

// A letter belongs to the option's position: if the second option is empty, A, C and D are
// printed, and the letters still agree with the stored answer.
void Composer::insertOptions(QTextCursor& cursor, const store::Question& q, qreal indent) {
    QStringList options;
    for (int i = 0; i < 4; ++i)
        if (!q.options[size_t(i)].isEmpty()) options << letter(i) + QStringLiteral(". ") + field(q.options[size_t(i)]);
    // insertGrid cannot take an empty list.
    if (options.isEmpty()) return;
    // Measured for the writer, so that the widths compare with the column's.
    const QFontMetricsF metrics(m_fonts.body, &m_writer);
    qreal widest = 0;
    for (const QString& o : options) widest = std::max(widest, metrics.horizontalAdvance(o));
    const qreal width = m_columnWidth - indent;
    // This covers the 2 mm right margin of a cell. In a width of 2000 units, options up to about
    // 465 wide go four to a line, up to about 965 two to a line, and wider ones one each.
    const qreal gap = mm(3);
    // Four to a line, two to a line, or one each, as they fit.
    const int perLine = widest + gap <= width / 4 ? 4 : widest + gap <= width / 2 ? 2 : 1;
    // Only an option with the whole line to itself is expected to wrap, so only then do further
    // lines hang behind the letter.
    insertGrid(cursor, options, perLine, indent, mm(0.8),
               perLine == 1 ? metrics.horizontalAdvance(QStringLiteral("A. ")) : 0);
}

void Composer::insertLine(QTextCursor& cursor, const QStringList& answers, qreal least) {
    const QFontMetricsF metrics(m_fonts.body, &m_writer);
    qreal longest = 0;
    // Measuring 200 characters is enough, and it bounds the work for a very long answer.
    for (const QString& a : answers) longest = std::max(longest, metrics.horizontalAdvance(a.left(200)));
    // Room for the handwriting, which is wider than print; never wider than
    // the column. Underscores: a line that every reader shows and copies as
    // the blank it is.
    const qreal em = metrics.horizontalAdvance(QChar(0x3000));
    // With a longest answer of 100 units, an em of 44 and a least of 213, the line is 150 + 88 =
    // 238 long; with no answers it is 213.
    const qreal wanted = std::min(std::max(least, longest * 1.5 + 2 * em), m_columnWidth * 0.9);
    // At least 1, since it is divided by below.
    const qreal each = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('_')));
    QTextCharFormat plain;
    plain.setFont(m_fonts.body);
    // Rounded up, so the line is not shorter than wanted: 238 units at 22 each make 11
    // underscores.
    cursor.insertText(QString(int(std::ceil(wanted / each)), QLatin1Char('_')), plain);
}

void Composer::insertStemWithLines(QTextCursor& cursor, const store::Question& q) {
    QTextCharFormat plain;
    plain.setFont(m_fonts.body);
    // The blanks are looked for in the stem as cut, so their positions fit the text that is
    // printed.
    const QString stem = field(q.stem);
    const QList<QStringList> answers = store::blankAnswers(q.answer);
    const qreal least = mm(18);
    // `at` is the end of the last blank handled, `k` the number of the next one. For a blank with
    // start 2 and length 2, the text before position 2 is printed, then the line, and `at` becomes
    // 4.
    qsizetype at = 0;
    qsizetype k = 0;
    auto text = [&](QStringView part) {
        QString t = part.toString();
        t.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cursor.insertText(t, plain);
    };
    for (const store::Blank& b : store::findBlanks(stem)) {
        text(QStringView(stem).mid(at, b.start - at));
        // A blank without a stored answer gets an empty list and so the least length.
        insertLine(cursor, answers.value(k++), least);
        at = b.start + b.length;
    }
    // The text after the last blank, or the whole stem if it has none.
    text(QStringView(stem).mid(at));
}

// The number and the stem share one hanging paragraph; the picture and then the options follow, at
// the same indent.
QTextDocument* Composer::question(int number, const store::Question& q) {
    QTextDocument* doc = newDoc(m_columnWidth);
    const QFontMetricsF metrics(m_fonts.body, &m_writer);
    const QString label = QStringLiteral("%1. ").arg(number);
    // Room for two digits: a label such as `100. ` is wider, gets no padding and pushes its stem
    // to the right.
    const qreal indent = metrics.horizontalAdvance(QStringLiteral("00. "));
    QTextCursor c(doc);
    QTextBlockFormat first;
    first.setTopMargin(mm(2.5));
    first.setLeftMargin(indent);
    first.setTextIndent(-indent);
    first.setLineHeight(130, QTextBlockFormat::ProportionalHeight);
    c.setBlockFormat(first);
    QTextCharFormat bold;
    bold.setFont(m_fonts.bold);
    QTextCharFormat plain;
    plain.setFont(m_fonts.body);
    // The number takes the indent's width, so that stems line up.
    c.insertText(label, bold);
    const qreal labelWidth = metrics.horizontalAdvance(label);
    // Padded with whole spaces, rounded down: an indent of 90, a label of 65 and a space of 11
    // give two spaces.
    if (labelWidth < indent)
        c.insertText(QString(int((indent - labelWidth) / metrics.horizontalAdvance(QChar(' '))), QLatin1Char(' ')),
                     plain);
    const store::QuestionType& type = store::typeOf(q.type);
    if (type.input == store::AnswerInput::Blanks) {
        insertStemWithLines(c, q);
    } else {
        QString stem = field(q.stem);
        stem.replace(QLatin1Char('\n'), QChar::LineSeparator);
        c.insertText(stem + QStringLiteral("（　　）"), plain);
    }
    if (!q.picture.trimmed().isEmpty()) insertPicture(doc, c, q.picture.trimmed(), indent);
    if (type.printsOptions) insertOptions(c, q, indent);
    return doc;
}

// Each item is a question's number and its type's choice boxes. The numbers count up from
// `firstNumber` in the section's order, so they match those on the question pages.
QTextDocument* Composer::sheetRows(const Section& section, const QList<store::Question>& questions, int firstNumber) {
    QTextDocument* doc = newDoc(m_columnWidth);
    const QFontMetricsF metrics(m_fonts.body, &m_writer);
    auto boxes = [&](const store::Question& q) { return store::typeOf(q.type).sheetChoices; };
    // A sample with three digits and four boxes, plus 6 mm between items, stands for the width of
    // all of them.
    const qreal item = metrics.horizontalAdvance(QStringLiteral("100. ［A］［B］［C］［D］")) + mm(6);
    // With 2055 units of column and items of 600, three fit. The lower bound of 1 keeps insertGrid
    // from dividing by zero in a narrow column.
    const int perLine = std::clamp(int(m_columnWidth / item), 1, 4);
    QStringList items;
    for (qsizetype j = 0; j < section.questions.size(); ++j)
        items << QStringLiteral("%1. %2").arg(firstNumber + j).arg(boxes(questions[section.questions[j]]));
    QTextCursor c(doc);
    insertGrid(c, items, perLine, 0, mm(2.2), 0);
    return doc;
}

QTextDocument* Composer::sheetLines(const Section& section, const QList<store::Question>& questions, int firstNumber) {
    QTextDocument* doc = newDoc(m_columnWidth);
    const QFontMetricsF metrics(m_fonts.body, &m_writer);
    const qreal indent = metrics.horizontalAdvance(QStringLiteral("100. "));
    QTextCharFormat plain;
    plain.setFont(m_fonts.body);
    QTextCursor c(doc);
    for (qsizetype j = 0; j < section.questions.size(); ++j) {
        const store::Question& q = questions[section.questions[j]];
        QTextBlockFormat f;
        f.setTopMargin(mm(2.2));
        f.setLeftMargin(indent);
        f.setTextIndent(-indent);
        f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        // A new document already has one paragraph; inserting another for the first question would
        // leave an empty one on top.
        if (j == 0)
            c.setBlockFormat(f);
        else
            c.insertBlock(f);
        c.insertText(QStringLiteral("%1. ").arg(firstNumber + j), plain);
        const QList<QStringList> answers = store::blankAnswers(q.answer);
        // The number of lines comes from blankFields, not from the answers found; a field without
        // an answer gets a line of the least length, 30 mm. Lines are numbered only when a
        // question has more than one.
        const int fields = store::blankFields(q);
        for (int k = 0; k < fields; ++k) {
            if (fields > 1) c.insertText(QStringLiteral("（%1）").arg(k + 1), plain);
            insertLine(c, answers.value(k), mm(30));
            c.insertText(QStringLiteral("　"), plain);
        }
    }
    return doc;
}

QTextDocument* Composer::keyEntry(int number, const store::Question& q) {
    QTextDocument* doc = newDoc(m_columnWidth);
    const QFontMetricsF metrics(m_fonts.body, &m_writer);
    const qreal indent = metrics.horizontalAdvance(QStringLiteral("00. "));
    QTextCursor c(doc);
    QTextBlockFormat f;
    f.setTopMargin(mm(2));
    f.setLeftMargin(indent);
    f.setTextIndent(-indent);
    c.setBlockFormat(f);
    QTextCharFormat bold;
    bold.setFont(m_fonts.bold);
    QTextCharFormat plain;
    plain.setFont(m_fonts.body);
    c.insertText(QStringLiteral("%1. ").arg(number), bold);
    c.insertText(QStringLiteral("【答案】"), bold);
    // The answer's text comes from the question's type, and field() cuts it and counts the cut
    // like any other field.
    c.insertText(field(store::typeOf(q.type).keyText(q)), plain);
    if (!q.analysis.trimmed().isEmpty()) {
        // On a line of its own in the same paragraph, under the answer.
        c.insertText(QString(QChar::LineSeparator), plain);
        c.insertText(QStringLiteral("【解析】"), bold);
        QString analysis = field(q.analysis.trimmed());
        analysis.replace(QLatin1Char('\n'), QChar::LineSeparator);
        c.insertText(analysis, plain);
    }
    return doc;
}

// Called while the pages are painted, once for each, and kept like the other pieces until the
// Composer goes.
QTextDocument* Composer::footer(const QString& text) {
    QTextDocument* doc = nullptr;
    QTextCursor c = centredAcross(doc);
    QTextCharFormat small;
    small.setFont(m_fonts.small);
    c.insertText(text, small);
    return doc;
}

// A type without an entry in `points` is worth the default.
int pointsOf(const Options& options, const QString& type) { return options.points.value(type, options.defaultPoints); }

}  // namespace

// Being an Error, this is also caught by a handler for Error, so a caller who treats a cancel
// differently must catch Cancelled first.
Cancelled::Cancelled() : Error(QStringLiteral("已取消生成试卷")) {}

QString chineseNumeral(int n) {
    static const QStringList digits{QString(),
                                    QStringLiteral("一"),
                                    QStringLiteral("二"),
                                    QStringLiteral("三"),
                                    QStringLiteral("四"),
                                    QStringLiteral("五"),
                                    QStringLiteral("六"),
                                    QStringLiteral("七"),
                                    QStringLiteral("八"),
                                    QStringLiteral("九")};
    // Outside 1 to 99 the number is written in Arabic digits.
    if (n < 1 || n > 99) return QString::number(n);
    if (n < 10) return digits[n];
    // The leading 一 is left out from 10 to 19, and digits[0] is empty: 12 gives 十二, 20 gives 二十
    // and 35 gives 三十五.
    const QString tens = n / 10 == 1 ? QString() : digits[n / 10];
    return tens + QStringLiteral("十") + digits[n % 10];
}

// Groups the questions by type. Known types keep the order of questionTypes(), unknown ones follow
// in order of first appearance, and within a section the questions keep their order. A section
// holds indices into `questions`, so it is valid only for that list.
QList<Section> sections(const QList<store::Question>& questions, const Options& options) {
    QList<Section> out;
    for (const store::QuestionType& type : store::questionTypes())
        out << Section{type.name, {}, pointsOf(options, type.name)};
    for (int i = 0; i < questions.size(); ++i) {
        QString type = questions[i].type.trimmed();
        if (type.isEmpty()) type = QStringLiteral("其他");
        auto it = std::find_if(out.begin(), out.end(), [&](const Section& s) { return s.type == type; });
        if (it == out.end()) {
            out << Section{type, {}, pointsOf(options, type)};
            // Appending may move the list's storage, so the iterator is taken anew.
            it = std::prev(out.end());
        }
        it->questions << i;
    }
    // Known types that no question uses are dropped, so every section returned has a first
    // question; writePaper reads it without a check.
    out.removeIf([](const Section& s) { return s.questions.isEmpty(); });
    return out;
}

// `index` counts from 0. Index 0 with 10 questions of 5 points each gives the numeral 一 and a
// total of 50.
QString sectionHeading(int index, const Section& section) {
    return QStringLiteral("%1、%2(每题%3分,共%4分)")
        .arg(chineseNumeral(index + 1), section.type)
        .arg(section.pointsEach)
        .arg(section.pointsEach * section.questions.size());
}

Outcome writePaper(const QList<store::Question>& questions, const Options& options, const QString& path,
                   const ProgressFn& progress) {
    // Checked before the PaperFile exists, so an empty list creates no file.
    if (questions.isEmpty()) throw Error(QStringLiteral("没有题目,无法生成试卷"));
    // Opened before the layout, so a place that cannot be written to is reported before the long
    // work. It is declared before the writer and so outlives it.
    PaperFile file(path);
    // The steps: laying out each question, each answer of the key, and
    // drawing the pages, counted as one more round of the questions.
    const qint64 count = questions.size();
    const qint64 total = count * (options.answerKey ? 3 : 2);
    qint64 done = 0;
    // Progress may be null, and then nothing cancels. Throwing unwinds writePaper, and the
    // PaperFile removes its temporary file.
    auto step = [&](qint64 by = 1) {
        done += by;
        if (progress && !progress(done, total)) throw Cancelled();
    };

    const bool a3 = options.layout == PageLayout::A3TwoColumns;
    QPdfWriter writer(&file);
    // Set before the page is measured and the Composer is built, as both depend on it.
    writer.setResolution(kDpi);
    writer.setTitle(options.title.left(1000));
    writer.setCreator(QStringLiteral("博闻题库"));
    writer.setPageLayout(QPageLayout(QPageSize(a3 ? QPageSize::A3 : QPageSize::A4),
                                     a3 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    const QRectF page(0, 0, writer.width(), writer.height());
    // The writer's own margins are zero, so the page is the whole sheet and these margins are
    // taken off here. On A4 that leaves 174 mm by 251 mm: 297 less twice 18, less 10 for the
    // footer.
    const qreal margin = mm(a3 ? 16 : 18);
    const qreal footerSpace = mm(10);
    const QRectF area = page.adjusted(margin, margin, -margin, -margin - footerSpace);
    Flow flow(area, a3 ? 2 : 1, mm(14));
    Composer compose(writer, options, flow.columnWidth(), flow.areaWidth());

    const QList<Section> parts = sections(questions, options);
    Outcome outcome;
    for (const Section& s : parts) outcome.totalPoints += s.pointsEach * int(s.questions.size());

    // The questions.
    flow.newPage();
    flow.placeAcross(*compose.titleBlock(
        options.title, QStringLiteral("(本卷共 %1 题,满分 %2 分)").arg(questions.size()).arg(outcome.totalPoints)));
    // Numbers run on from section to section. The sheet and the key walk the same `parts` and
    // count from 1 again, so their numbers agree with these.
    int number = 1;
    for (int i = 0; i < parts.size(); ++i) {
        // Both are laid out before either is placed, because the space asked for with the heading
        // depends on the question's height: a question 15 mm high asks for 15 mm, one of 60 mm
        // only for 25.
        const QTextDocument* heading = compose.heading(sectionHeading(i, parts[i]));
        const QTextDocument* first = compose.question(number, questions[parts[i].questions[0]]);
        // A heading stays with the beginning of its first question.
        flow.place(*heading, std::min(first->documentLayout()->documentSize().height(), mm(25)));
        flow.place(*first);
        ++number;
        step();
        for (qsizetype j = 1; j < parts[i].questions.size(); ++j) {
            flow.place(*compose.question(number++, questions[parts[i].questions[j]]));
            step();
        }
    }
    outcome.questionPages = flow.pages();

    // The sheet takes no steps: `total` does not count it.
    if (options.answerSheet) {
        flow.newPage();
        flow.placeAcross(*compose.titleBlock(options.title + QStringLiteral(" 答题卡"),
                                             QStringLiteral("(请用2B铅笔把所选答案的方框涂黑)")));
        int first = 1;
        for (int i = 0; i < parts.size(); ++i) {
            // The first question decides for the whole section, as a section holds one type.
            const bool lines = !parts[i].questions.isEmpty() &&
                               store::typeOf(questions[parts[i].questions[0]].type).sheetChoices.isEmpty();
            const QTextDocument* rows =
                lines ? compose.sheetLines(parts[i], questions, first) : compose.sheetRows(parts[i], questions, first);
            flow.place(*compose.heading(sectionHeading(i, parts[i])), mm(10));
            flow.place(*rows);
            first += int(parts[i].questions.size());
        }
        // Flow counts pages from the start of the paper, so each part's pages are the difference
        // to those before it.
        outcome.sheetPages = flow.pages() - outcome.questionPages;
    }

    if (options.answerKey) {
        const int before = flow.pages();
        flow.newPage();
        QTextDocument* title = compose.titleBlock(options.title + QStringLiteral(" 参考答案与解析"), QString());
        // The key needs no name line: only its title.
        QTextCursor c(title);
        // With an empty line the second paragraph is the name line. Only its text is removed and
        // the paragraph stays; this has to happen before the title is placed.
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::NextBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        flow.placeAcross(*title);
        int n = 1;
        for (int i = 0; i < parts.size(); ++i) {
            const QTextDocument* first = compose.keyEntry(n, questions[parts[i].questions[0]]);
            flow.place(*compose.heading(sectionHeading(i, parts[i])),
                       std::min(first->documentLayout()->documentSize().height(), mm(20)));
            flow.place(*first);
            ++n;
            step();
            for (qsizetype j = 1; j < parts[i].questions.size(); ++j) {
                flow.place(*compose.keyEntry(n++, questions[parts[i].questions[j]]));
                step();
            }
        }
        outcome.keyPages = flow.pages() - before;
    }
    // Taken once all pieces are placed. The footers made later add neither missing pictures nor
    // cuts.
    outcome.pages = flow.pages();
    outcome.missingPictures = compose.missingPictures;
    outcome.cutFields = compose.cutFields;

    QPainter painter;
    if (!painter.begin(&writer)) throw Error(QStringLiteral("无法写入文件“%1”").arg(path));
    // The steps done by the layout; drawing counts on from here to `total`.
    const qint64 painted = done;
    // A title of any length is cut in the footer; its whole (up to the
    // limit) is on the first page.
    const QString footerTitle =
        options.title.size() > 60 ? options.title.left(60) + QStringLiteral("…") : options.title;
    for (int p = 0; p < outcome.pages; ++p) {
        // Spreads one round of the questions over the pages: 10 questions on 4 pages bring the
        // count to 2, 5, 7 and 10 beyond `painted`. With more pages than questions a step can be
        // 0, but it still gives the chance to cancel.
        step(painted + count * (p + 1) / outcome.pages - done);
        // The writer already stands on its first page when painting begins.
        if (p > 0) writer.newPage();
        flow.paint(painter, p);
        // The line between the two columns starts where the columns do on this page, so it does
        // not run through a title set across them.
        if (a3) {
            painter.setPen(QPen(Qt::lightGray, mm(0.2)));
            const qreal middle = area.center().x();
            painter.drawLine(QPointF(middle, flow.columnsTop(p)), QPointF(middle, area.bottom()));
        }
        QTextDocument* foot =
            compose.footer(QStringLiteral("%1　第 %2 页(共 %3 页)").arg(footerTitle).arg(p + 1).arg(outcome.pages));
        // The shift to the footer's place must not carry over to the next page.
        painter.save();
        painter.translate(area.left(), area.bottom() + footerSpace * 0.45);
        foot->drawContents(&painter);
        painter.restore();
    }
    // Ending the painter writes the rest of the PDF, including the end marker commit() looks for,
    // so it has to come first.
    if (!painter.end()) throw Error(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(path)));
    // The last word before the file takes its place.
    if (progress && !progress(total, total)) throw Cancelled();
    // Throws if any earlier write failed, even though the painter reported success.
    file.commit();
    return outcome;
}

}  // namespace paper
