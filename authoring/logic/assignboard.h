#pragma once

// What qed's assignments window shows: every assignment with its state and
// counts, and for the one chosen its students and its questions, read
// together from the assignments store as one snapshot (on the window's
// reading thread), turned into the texts of the grids, written to a
// workbook, and the paper of an assignment as the paper library prints it.
// No widgets.

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

#include "paper/paper.h"
#include "store/assign.h"

namespace authoring {

/// One reading of the assignments store.
struct AssignSnapshot {
    qint64 now = 0;  ///< the store's clock at the reading
    QList<store::Assignment> assignments;
    QHash<qint64, store::AssignmentCounts> counts;
    /// The assignment the students and questions are of; 0: none.
    qint64 selected = 0;
    QList<store::StudentSummary> students;
    QList<store::QuestionSummary> questions;

    /// The assignment `id`, or nullptr.
    const store::Assignment* find(qint64 id) const;
};

/// Reads everything the window shows, the details of `selected` (0: none).
/// Throws store::DbError.
AssignSnapshot readSnapshot(store::AssignmentStore& store, qint64 selected);

/// The columns of the three grids.
const QStringList& assignmentColumns();
const QStringList& assignStudentColumns();
const QStringList& assignQuestionColumns();

/// The rows of the grids, in the snapshot's order (assignments newest first).
QList<QStringList> assignmentRows(const AssignSnapshot& s);
QStringList assignmentRow(const AssignSnapshot& s, const store::Assignment& a);
QList<QStringList> assignStudentRows(const AssignSnapshot& s);
QList<QStringList> assignQuestionRows(const AssignSnapshot& s);

/// A time as the window shows it and takes it typed: "2026-12-25 18:00",
/// local time.
QString assignTimeText(qint64 ms);
/// A time typed by the teacher: "2026-12-25 18:00" (also with "/" or ".",
/// seconds, or a date alone, which means its end, 23:59). Nothing for a
/// text that is no time.
std::optional<qint64> parseAssignTime(const QString& text);

/// Writes the selected assignment of `s` to a new workbook at `path`: a
/// sheet per view, "测试" (its row of the assignments grid), "学生" and
/// "题目", under the grids' column names; counts and scores as numbers.
/// Throws workbook::Error.
void exportAssignment(const AssignSnapshot& s, const QString& path);

/// The questions of `paper` in their order and the options of the PDF
/// "打印试卷" writes for the assignment `a`: its title, its points by type
/// as frozen, the answer key after the questions, no answer sheet.
paper::Options assignPaperOptions(const store::Assignment& a, const QList<store::PaperItem>& paper,
                                  const QString& pictureFolder);
QList<store::Question> assignPaperQuestions(const QList<store::PaperItem>& paper);

}  // namespace authoring

Q_DECLARE_METATYPE(authoring::AssignSnapshot)
