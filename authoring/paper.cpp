/*
 * Turns the settings of a dialog into a PDF test paper. A click on the write button reads the
 * options, draws the questions, fetches their pictures, asks for a path and passes the lot to
 * writePaperFile. That function does the writing on another thread and turns a cancel, a paper
 * error or lack of memory into a message and an empty result. The controls for the draw are shared
 * through m_draw, which has to be filled before it is set up or read.
 */
#include "authoring/paper.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSpinBox>
#include <QUrl>

#include "authoring/drawcontrols.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "platform/progress.h"
#include "platform/windows.h"
#include "store/datamodule.h"
#include "ui_paper.h"

TdlgPrintPaper::TdlgPrintPaper(store::DataModule& dataModule, const QString& bank, const QString& shownId,
                               QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgPrintPaper>()), m_dataModule(dataModule), m_bank(bank) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("dlgPrintPaper"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // A points box per known type, before the one of all other types.
    m_points = authoring::addPointBoxes(static_cast<QBoxLayout*>(ui->grpPaperPoints->layout()), ui->lblPointsOther,
                                        ui->spnPointsOther, QStringLiteral("lblPoints"), QStringLiteral("spnPoints"));

    ui->edtPaperTitle->setText(bank + QStringLiteral("测试卷"));
    // The controls are matched to the members of m_draw by position, so this order must follow its
    // declaration.
    m_draw = {ui->rdbPaperRandom, ui->rdbPaperChapter, ui->rdbPaperListed,
              ui->spnPaperCount,  ui->cbbPaperChapter, ui->edtPaperIds};
    // The returned count is shown as the size of the bank in the label below.
    const int count = authoring::setUpDraw(this, m_draw, m_dataModule, bank, shownId);
    ui->lblPaperBank->setText(QStringLiteral("题库:%1(共 %2 题)").arg(bank).arg(count));
    platform::onSignal(ui->btnPaperWrite, &QPushButton::clicked, this, &TdlgPrintPaper::btnPaperWriteClick);
    connect(ui->btnPaperClose, &QPushButton::clicked, this, &QDialog::accept);
}

TdlgPrintPaper::~TdlgPrintPaper() = default;

void TdlgPrintPaper::drawChanged() { authoring::showDraw(m_draw); }

authoring::PaperChoice TdlgPrintPaper::choice() const { return authoring::drawChoice(m_draw); }

paper::Options TdlgPrintPaper::options() const {
    paper::Options o;
    o.title = ui->edtPaperTitle->text().trimmed();
    o.layout = ui->rdbPaperA3->isChecked() ? paper::PageLayout::A3TwoColumns : paper::PageLayout::A4;
    // Points are keyed by the stored type name, the same key that m_points was built with. A type
    // without a box of its own is covered by defaultPoints.
    for (const auto& [type, box] : m_points) o.points.insert(type, box->value());
    o.defaultPoints = ui->spnPointsOther->value();
    o.answerSheet = ui->chkPaperSheet->isChecked();
    o.answerKey = ui->chkPaperKey->isChecked();
    o.pictureFolder = platform::dataFolder();
    return o;
}

void TdlgPrintPaper::btnPaperWriteClick() {
    paper::Options paperOptions = options();
    // The title was trimmed in options(), so one made of blanks is refused too. The test comes
    // first so that no questions are read for a paper that cannot be written.
    if (paperOptions.title.isEmpty()) {
        platform::inform(this, QStringLiteral("请填写试卷标题"), platform::Icon::Information);
        return;
    }
    QList<store::Question> questions;
    try {
        // Override cursors are stacked, so each way out of this block restores exactly once. The
        // restore comes before the message, or the box would open under the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        questions = authoring::drawQuestions(m_dataModule.bank(m_bank), choice());
        // In the classroom mode the pictures come from the server.
        platform::fetchServerPictures(questions);
        QApplication::restoreOverrideCursor();
    } catch (const authoring::DrawError& e) {
        QApplication::restoreOverrideCursor();
        platform::inform(this, e.message(), platform::Icon::Information);
        return;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        // Other exceptions are passed on to the caller once the cursor is back.
        throw;
    }

    const QString path = platform::saveFileName(this, QStringLiteral("保存试卷"),
                                                QStringLiteral("PDF文件(.pdf) (*.pdf)"), QStringLiteral("pdf"));
    // The path is asked for after the draw, so a draw that fails does not bother the user with a
    // file name. Cancelling here drops the drawn questions, and the next click draws again.
    if (path.isEmpty()) return;

    const std::optional<paper::Outcome> done = authoring::writePaperFile(this, questions, paperOptions, path);
    if (!done) return;
    // Set after a success, so written() still gives the previous file when a later attempt fails
    // or is cancelled.
    m_written = path;
    const QString text = QStringLiteral("试卷已生成:%1\r\n共 %2 道题,满分 %3 分,%4 页。")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(questions.size())
                             .arg(done->totalPoints)
                             .arg(done->pages) +
                         authoring::paperNotes(*done);
    if (platform::askYesNo(this, text + QStringLiteral("\r\n\r\n现在打开它吗?")))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

namespace authoring {

std::optional<paper::Outcome> writePaperFile(QWidget* parent, const QList<store::Question>& questions,
                                             const paper::Options& options, const QString& path) {
    // The work fills this through a reference, so it must outlive the call below. It is returned
    // once runWithProgress has reported that the work finished.
    paper::Outcome done;
    try {
        // Off the UI thread, with the questions and options copied in.
        const bool finished = platform::runWithProgress(
            parent, QStringLiteral("正在生成试卷…"), [&done, questions, options, path](platform::Progress& progress) {
                // What report returns goes back to the writer at each step, which lets the
                // progress box influence the work while it runs.
                done = paper::writePaper(questions, options, path, [&progress](qint64 step, qint64 total) {
                    return progress.report(step, total);
                });
            });
        // A cancel arrives as false and not as an exception, so it gets its own message.
        if (!finished) {
            platform::inform(parent, QStringLiteral("已取消生成试卷,没有保存文件。"), platform::Icon::Information);
            return std::nullopt;
        }
    } catch (const paper::Error& e) {
        platform::inform(parent, QStringLiteral("生成试卷失败!\r\n") + e.message(), platform::Icon::Error);
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        // Kept apart from paper::Error because the user can help here by choosing fewer questions.
        // Exceptions of other kinds leave this function.
        platform::inform(parent, QStringLiteral("生成试卷失败!\r\n内存不足,请减少题目数量后再试。"),
                         platform::Icon::Error);
        return std::nullopt;
    }
    return done;
}

QString paperNotes(const paper::Outcome& done) {
    QString text;
    // The count covers all missing pictures but the names stop at five, which keeps the message
    // short: with 8 missing it says 8 and names the first 5.
    if (!done.missingPictures.isEmpty())
        text += QStringLiteral("\r\n有 %1 张图片无法读取,试卷上在其位置注明:%2")
                    .arg(done.missingPictures.size())
                    .arg(done.missingPictures.mid(0, 5).join(QStringLiteral("、")));
    if (done.cutFields > 0)
        text += QStringLiteral("\r\n有 %1 处内容过长(超过 %2 字),试卷上已截去其余部分。")
                    .arg(done.cutFields)
                    .arg(paper::kMaxPrintedField);
    return text;
}

void printPaperWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank, const QString& shownId) {
    TdlgPrintPaper dlg(dataModule, bank, shownId, parent);
    platform::runModal(dlg);
}

}  // namespace authoring
