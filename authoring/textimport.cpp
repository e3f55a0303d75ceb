/*
 * Takes a file the user picks through reading, recognition, preview and writing.
 * textImportWithDialog leads the way: it converts an old Word format where it can, has the file
 * read and recognised under a progress display, and moves the result into the preview window. Two
 * table models there show that result by reference, and the import button hands the same question
 * list to the writer, so the list must not change while the window is open. The window collects
 * the names of the banks it wrote to, and these go back to the caller.
 */
#include "authoring/textimport.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <optional>

#include "authoring/banklist.h"
#include "authoring/logic/excel.h"
#include "docx/docx.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/link.h"
#include "platform/programfolder.h"
#include "platform/progress.h"
#include "platform/windows.h"
#include "store/datamodule.h"
#include "ui_textimport.h"

namespace {

using authoring::ImportQuestion;

// Why a file could not be read, in words for the user: the readers' own
// messages; never the English text of a library's exception.
QString readErrorText(const std::exception& error) {
    // The two known error types carry a text meant for the user. Anything else falls through to a
    // fixed sentence, so what() is not shown.
    if (auto* e = dynamic_cast<const authoring::SourceError*>(&error)) return e->message();
    if (auto* e = dynamic_cast<const docx::Error*>(&error)) return e->message();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("文件过大,内存不足,无法读取;请把文件分成几份,分别导入");
    return QStringLiteral("读取时出现意外错误,文件无法导入");
}

// One line of a long text, for a grid cell.
QString oneLine(const QString& text) {
    QString shown = text;
    // The cut comes after the replacement because each line break grows from one character to
    // three: 299 characters with one break become 301 and are cut to 300 plus the ellipsis.
    shown.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    return shown.size() > 300 ? shown.left(300) + QStringLiteral("…") : shown;
}

/// The recognised questions as grid rows.
class QuestionsModel : public QAbstractTableModel {
public:
    // Only a reference is kept, so a temporary list must not be passed.
    explicit QuestionsModel(const QList<ImportQuestion>& questions, QObject* parent)
        : QAbstractTableModel(parent), m_questions(questions) {}

    // The order is shared with the headings in headerData() and the widths in the window's
    // constructor. A to D must stay adjacent because cell() computes the option index from them,
    // and Count must stay last because it is the number of columns.
    enum Column { Line, Number, State, Type, Stem, A, B, C, D, Answer, Chapter, Analysis, Picture, Notes, Count };

    // A valid parent is a cell, and cells of a flat table have no children, hence 0 there.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_questions.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Count; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // One heading for each Column before Count, in the same order.
        static const QStringList names{QStringLiteral("行号"), QStringLiteral("题号"), QStringLiteral("状态"),
                                       QStringLiteral("题型"), QStringLiteral("题目"), QStringLiteral("A"),
                                       QStringLiteral("B"),    QStringLiteral("C"),    QStringLiteral("D"),
                                       QStringLiteral("答案"), QStringLiteral("章节"), QStringLiteral("解析"),
                                       QStringLiteral("图片"), QStringLiteral("说明")};
        return names.value(section);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const ImportQuestion& q = m_questions[index.row()];
        if (role == Qt::BackgroundRole) {
            // Tested before the notes, so a question that has both a problem and notes turns red,
            // not yellow.
            if (!q.importable()) return QColor(0xfd, 0xe2, 0xe2);
            if (!q.notes.isEmpty()) return QColor(0xfd, 0xf3, 0xd6);
            return {};
        }
        const QString text = cell(q, Column(index.column()));
        if (role == Qt::DisplayRole) return oneLine(text);
        // The tooltip keeps the line breaks that oneLine() replaces in the cell, and is limited to
        // 2,000 characters.
        if (role == Qt::ToolTipRole && !text.isEmpty()) return text.left(2000);
        return {};
    }

private:
    static QString cell(const ImportQuestion& q, Column column) {
        const store::Question& s = q.question;
        switch (column) {
            case Line:
                return QString::number(q.line);
            case Number:
                return q.number;
            case State:
                // Same order of tests as for the background, so the words and the colour agree.
                return !q.importable()     ? QStringLiteral("不能导入")
                       : q.notes.isEmpty() ? QStringLiteral("可以导入")
                                           : QStringLiteral("请核对");
            case Type:
                return s.type;
            case Stem:
                return s.stem;
            case A:
            case B:
            case C:
            case D:
                // The distance from A is the index into options: column C gives 2.
                return s.options[size_t(column - A)];
            case Answer:
                return s.answer;
            case Chapter:
                // A question that cannot be imported shows no chapter, even where one is set.
                return q.importable() ? s.chapter : QString();
            case Analysis:
                return s.analysis;
            case Picture:
                return q.picture.data.isEmpty() ? QString() : QStringLiteral("有");
            case Notes: {
                QStringList all;
                // The reason for the refusal comes first, ahead of the notes.
                if (!q.importable()) all << q.problem;
                all << q.notes;
                return all.join(QStringLiteral(";"));
            }
            case Count:
                break;
        }
        return QString();
    }

    // Refers to the window's own m_recognised.questions; adding or removing entries there would
    // leave the grid with wrong rows, as no model signal is sent.
    const QList<ImportQuestion>& m_questions;
};

/// The lines that could not be read.
class UnreadModel : public QAbstractTableModel {
public:
    UnreadModel(const QList<authoring::UnreadLine>& lines, QObject* parent)
        : QAbstractTableModel(parent), m_lines(lines) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const QStringList names{QStringLiteral("行号"), QStringLiteral("原因"), QStringLiteral("内容")};
        return names.value(section);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
        const authoring::UnreadLine& l = m_lines[index.row()];
        switch (index.column()) {
            case 0:
                // The line number goes out as a number, not as text, and has no tooltip.
                return role == Qt::DisplayRole ? QVariant(l.line) : QVariant();
            case 1:
                return l.reason;
            default:
                // The cell gets the shortened single line, the tooltip up to 2,000 characters of
                // the text as it was.
                return role == Qt::DisplayRole ? oneLine(l.text) : QVariant(l.text.left(2000));
        }
    }

private:
    const QList<authoring::UnreadLine>& m_lines;
};

}  // namespace

// The result is moved into m_recognised before the body runs, because both models are built on
// references to that member, not to the parameter.
TdlgTextImport::TdlgTextImport(store::DataModule& dataModule, const QString& source, authoring::Recognised recognised,
                               const QString& bank, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TdlgTextImport>()),
      m_dataModule(dataModule),
      m_recognised(std::move(recognised)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("dlgTextImport"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    ui->lblTextSource->setText(QStringLiteral("文件:%1").arg(source));
    // Everything not importable counts as refused: 50 questions with 47 importable are reported as
    // 3 refused. Yellow questions are among the importable ones.
    const int total = int(m_recognised.questions.size());
    const int importable = m_recognised.importable();
    ui->lblTextSummary->setText(
        QStringLiteral(
            "识别出 %1 道题,其中 %2 道可以导入、%3 道不能导入(红色,原因见“说明”列);"
            "黄色的题已能导入,但请核对“说明”列。另有 %4 行无法识别,列在下面。导入的题目按顺序使用题库中接下来的题号。")
            .arg(total)
            .arg(importable)
            .arg(total - importable)
            .arg(m_recognised.unread.size()));

    ui->grdTextQuestions->setModel(new QuestionsModel(m_recognised.questions, this));
    ui->grdTextQuestions->verticalHeader()->hide();
    ui->grdTextQuestions->horizontalHeader()->setStretchLastSection(true);
    // Thirteen widths for fourteen columns: the last one, Notes, stretches over what is left.
    const QList<int> widths{48, 48, 72, 64, 320, 90, 90, 90, 90, 56, 90, 160, 44};
    for (int c = 0; c < widths.size(); ++c) ui->grdTextQuestions->setColumnWidth(c, widths[c]);
    ui->lstTextUnread->setModel(new UnreadModel(m_recognised.unread, this));
    ui->lstTextUnread->verticalHeader()->hide();
    ui->lstTextUnread->horizontalHeader()->setStretchLastSection(true);
    ui->lstTextUnread->setColumnWidth(0, 56);
    ui->lstTextUnread->setColumnWidth(1, 360);
    // Extra space is shared 3 to 1 between the first and the second part of the splitter.
    ui->splTextImport->setStretchFactor(0, 3);
    ui->splTextImport->setStretchFactor(1, 1);
    ui->pnlTextUnread->setVisible(!m_recognised.unread.isEmpty());
    // With nothing to import the window still opens, so that the reasons can be read, but the
    // import cannot be started.
    ui->btnTextImportRun->setEnabled(importable > 0);

    // The list has to be filled before the search below, which looks for the preselected bank in
    // it.
    platform::guarded(this, [&] { authoring::fillBankList(ui->cbbTextBank, m_dataModule.catalogue()); });
    // findText() gives -1 for a bank that is not in the list; the selection then stays as the
    // filling left it.
    const int at = ui->cbbTextBank->findText(bank);
    if (at >= 0) ui->cbbTextBank->setCurrentIndex(at);

    platform::onLinkClick(ui->lblTextNewBank, this, &TdlgTextImport::lblTextNewBankClick);
    platform::onSignal(ui->btnTextImportRun, &QPushButton::clicked, this, &TdlgTextImport::btnTextImportRunClick);
    // Closing counts as accepting. textImportWithDialog ignores the dialog's result and asks
    // importedInto() instead.
    connect(ui->btnTextImportClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::TdlgTextImport is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TdlgTextImport::~TdlgTextImport() = default;

void TdlgTextImport::lblTextNewBankClick() {
    authoring::addBankThroughPrompt(this, ui->cbbTextBank, m_dataModule.catalogue());
}

// The window stays open after an import, so this can run several times, for the same bank or for
// another.
void TdlgTextImport::btnTextImportRunClick() {
    const QString bank = ui->cbbTextBank->currentText();
    if (bank.isEmpty()) {
        platform::inform(this, QStringLiteral("请选择题库..."), platform::Icon::Information);
        return;
    }
    const int importable = m_recognised.importable();
    const bool emptyFirst = ui->rdbTextEmptyFirst->isChecked();
    if (emptyFirst) {
        // A bank that cannot be opened counts as holding 0 questions. The confirmation is asked
        // only when emptying would really remove something.
        const std::optional<store::Bank> target = m_dataModule.catalogue().open(bank);
        const int count = target ? target->count() : 0;
        if (count > 0 &&
            !platform::askYesNo(this, QStringLiteral("将先清空题库“%1”中已有的 %2 道题,再导入 %3 道题。确定吗?")
                                          .arg(bank)
                                          .arg(count)
                                          .arg(importable)))
            return;
    }
    // Declared outside the try block because the success message below needs the counts.
    authoring::TextImportOutcome done;
    try {
        // Override cursors form a stack, so each one set must be restored once on either path.
        // Restoring comes before the message, or the box would appear under the waiting cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The whole list is passed, including the questions marked as not importable; the number
        // reported below is the writer's own count.
        done = authoring::importQuestions(m_dataModule.catalogue(), bank,
                                          emptyFirst ? store::WriteMode::EmptyFirst : store::WriteMode::Append,
                                          m_recognised.questions, platform::dataFolder());
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        platform::inform(this, QStringLiteral("导入失败!\r\n") + authoring::errorText(e), platform::Icon::Information);
        return;
    }
    // A second import into the same bank does not list it twice.
    if (!m_importedInto.contains(bank)) m_importedInto << bank;
    QString text = QStringLiteral("导入成功,共导入 %1 道题").arg(done.count);
    // Without a question written there is no first and last number to name.
    if (done.count > 0) text += QStringLiteral("(题号 %1 至 %2)").arg(done.firstId, done.lastId);
    if (done.pictures > 0) text += QStringLiteral(",图片 %1 张").arg(done.pictures);
    platform::inform(this, text, platform::Icon::Information);
}

namespace authoring {

// Each early exit, whether by cancelling or after an error message, returns an empty list, the
// same as a preview closed without importing.
QStringList textImportWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank) {
    QString file = platform::openFileName(
        parent, QStringLiteral("从Word/文本导入"),
        QStringLiteral(
            "Word文档或文本文件 (*.docx *.txt *.DOCX *.TXT);;Word文档 (*.docx *.DOCX);;文本文件 (*.txt *.TXT);;"
            "Word 97-2003或WPS文档 (*.doc *.wps *.DOC *.WPS);;所有文件 (*)"));
    if (file.isEmpty()) return {};
    // Taken before a conversion can replace the path, so later messages name the file the user
    // chose and not the temporary one.
    const QString shown = QFileInfo(file).fileName();

    // A Word 97-2003 or WPS document: saved as .docx first, or converted by
    // LibreOffice where it is installed.
    // The converted file lives in a temporary folder until it is read.
    std::optional<QTemporaryDir> converted;
    if (isLegacyWordFile(file)) {
        const QString office = officeConverter();
        // Without a converter the advice is all the user gets, and the import ends here.
        if (office.isEmpty()) {
            platform::inform(parent, legacyWordAdvice(file), platform::Icon::Information);
            return {};
        }
        if (!platform::askYesNo(
                parent, legacyWordAdvice(file) + QStringLiteral("\n\n本机装有LibreOffice,是否现在用它把文件转换为.docx"
                                                                "格式再导入?(原文件保持不变)")))
            return {};
        // Creates the folder only on this path. The optional stays filled until the function
        // returns, which keeps the folder alive during reading and later tells that a conversion
        // took place.
        converted.emplace();
        if (!converted->isValid()) {
            platform::inform(parent, QStringLiteral("无法创建临时文件夹,不能转换文件"), platform::Icon::Error);
            return {};
        }
        // Minimum and maximum both 0 make a busy bar without a percentage, as the length of the
        // conversion is not known.
        QProgressDialog waiting(QStringLiteral("正在用LibreOffice转换“%1”…").arg(shown), QStringLiteral("取 消"), 0, 0,
                                parent);
        waiting.setWindowModality(Qt::WindowModal);
        // A conversion done within half a second shows no dialog.
        waiting.setMinimumDuration(500);
        try {
            // The callback handles waiting events, so the dialog is painted and a click on its
            // cancel button arrives; it returns false once that has happened. From here on the
            // path is that of the converted file.
            file = convertToDocx(office, file, converted->path(), [&waiting] {
                QCoreApplication::processEvents();
                return !waiting.wasCanceled();
            });
        } catch (const std::exception& e) {
            platform::inform(parent, errorText(e), platform::Icon::Error);
            return {};
        }
    }

    // Read and recognised off the UI thread: a large or hostile file keeps
    // the window painted and can be cancelled.
    SourceDocument source;
    // Both objects are filled through references by the work below and are used here only after
    // runWithProgress has returned.
    Recognised recognised;
    try {
        const bool finished = platform::runWithProgress(
            parent, QStringLiteral("正在读取“%1”…").arg(shown),
            [&source, &recognised, file](platform::Progress& progress) {
                // Reading is the bulk of the work, recognising the rest.
                source = readSource(file, [&progress](qint64 done, qint64 total) {
                    // Reading takes the first 800 of 1,000 steps: half of the file done gives 400.
                    // With an unknown total, 0 is reported as the maximum and the division by zero
                    // is avoided.
                    return progress.report(total > 0 ? done * 800 / total : 0, total > 0 ? 1000 : 0);
                });
                // Recognition takes the remaining 200 steps: 50 of 200 done gives 800 + 50 = 850.
                recognised = recognise(source.lines, [&progress](qint64 done, qint64 total) {
                    return progress.report(800 + (total > 0 ? done * 200 / total : 0), 1000);
                });
                // Only the recognised questions are kept for the preview.
                source.lines = {};
            });
        // A cancelled run ends without a message, and nothing has been written.
        if (!finished) return {};
    } catch (const std::exception& e) {
        // Both values go into one arg() call, so a "%2" inside a file name is not taken for the
        // second placeholder.
        platform::inform(parent, QStringLiteral("无法读取“%1”:\r\n%2").arg(shown, readErrorText(e)),
                         platform::Icon::Error);
        return {};
    }
    // Only a file that yields neither questions nor unread lines stops here. One with unread lines
    // alone still opens the preview, which shows why they failed.
    if (recognised.questions.isEmpty() && recognised.unread.isEmpty()) {
        platform::inform(parent, QStringLiteral("“%1”中没有内容,没有可以导入的题目").arg(shown),
                         platform::Icon::Information);
        return {};
    }
    const QString kind = converted ? source.kind + QStringLiteral(",由LibreOffice转换") : source.kind;
    // The result is moved away here; it must not be used afterwards.
    TdlgTextImport dlg(dataModule, QStringLiteral("%1(%2)").arg(shown, kind), std::move(recognised), bank, parent);
    platform::runModal(dlg);
    return dlg.importedInto();
}

}  // namespace authoring
