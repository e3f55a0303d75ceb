#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "authoring/drawcontrols.h"
#include "authoring/logic/paperdraw.h"
#include "paper/paper.h"

namespace Ui {
class TdlgPrintPaper;
}
namespace store {
class DataModule;
}
class QSpinBox;
class QWidget;

namespace authoring {

/// Writes `questions` as the PDF at `path` off the window's thread, with a
/// progress box over `parent`; a cancel, a failure or too little memory is
/// told to the user, and then nothing is returned.
std::optional<paper::Outcome> writePaperFile(QWidget* parent, const QList<store::Question>& questions,
                                             const paper::Options& options, const QString& path);
/// What a paper written with `done` lacks (pictures that could not be read,
/// fields cut), as lines to add to the message that it was written.
QString paperNotes(const paper::Outcome& done);

}  // namespace authoring

/// "打印试卷": which questions of the open bank go on the paper (a number at
/// random, a number of one chapter, or the listed IDs), the title, the
/// points of each type, A4 or A3 in two columns, the answer sheet and the
/// answer key; "生 成" asks where to save the PDF and writes it.
class TdlgPrintPaper : public QDialog {
    Q_OBJECT

public:
    /// `bank` is the open bank; `shownId` the question on screen ("" when
    /// none), the first one listed.
    TdlgPrintPaper(store::DataModule& dataModule, const QString& bank, const QString& shownId,
                   QWidget* parent = nullptr);
    ~TdlgPrintPaper() override;

    /// What the controls ask for.
    authoring::PaperChoice choice() const;
    paper::Options options() const;

    /// The file written last ("" before the first).
    const QString& written() const { return m_written; }

public slots:
    void btnPaperWriteClick();
    void drawChanged();

private:
    std::unique_ptr<Ui::TdlgPrintPaper> ui;
    store::DataModule& m_dataModule;
    QString m_bank;
    QString m_written;
    authoring::DrawControls m_draw;
    /// The points box of each known type, by its stored name.
    QList<std::pair<QString, QSpinBox*>> m_points;
};

namespace authoring {

/// The editor's "打印试卷" for the bank `bank`.
void printPaperWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank, const QString& shownId);

}  // namespace authoring
