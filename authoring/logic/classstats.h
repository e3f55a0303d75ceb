#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "store/question.h"
#include "store/study.h"

namespace authoring {

/// Answers counted together, with how many students gave them.
struct StatLine {
    QString key;      ///< the 标识, the chapter or the student
    QString chapter;  ///< a question's chapter (questions only)
    QString stem;     ///< the start of a question's stem (questions only)
    int answers = 0;
    int wrong = 0;
    int students = 0;
    double wrongShare() const { return answers > 0 ? double(wrong) / answers : 0.0; }
    double accuracy() const { return answers > 0 ? double(answers - wrong) / answers : 0.0; }
};

/// The class's results on one bank, from the judged answers of the study
/// store: per question and per chapter the share of wrong answers and the
/// number of students (most often wrong first: share, then wrong answers,
/// then 标识 or chapter), per student the answers and the accuracy (by name).
/// A question still in the bank shows its present chapter and stem; one that
/// left the bank keeps the chapter its last answer recorded and no stem.
class ClassStats {
public:
    /// `questions`: the bank as it stands, for chapters and stems.
    explicit ClassStats(const QList<store::Question>& questions = {});

    void add(const store::StudyAnswer& answer);

    int answers() const { return m_answers; }
    QList<StatLine> questions() const;
    QList<StatLine> chapters() const;
    QList<StatLine> students() const;
    /// Per question type (the question's present 题型, "其他" when it has
    /// none, kGoneType when it left the bank): the known types in the order
    /// of the vocabulary (store::questionTypes()), then the others by name.
    QList<StatLine> types() const;

    /// Reads every answer of `bank` from `study`. Throws store::DbError.
    static ClassStats read(const store::StudyStore& study, const QString& bank,
                           const QList<store::Question>& questions);

    /// Writes the four tables as the sheets 题目, 章节, 学生 and 题型 of an
    /// xlsx workbook at `path`. Throws workbook::Error.
    void exportTo(const QString& path) const;

    /// The characters of a stem shown in the tables.
    static constexpr int kStemStart = 40;
    /// The type of answers to questions no longer in the bank.
    static inline const QString kGoneType = QStringLiteral("(已不在题库中)");

private:
    struct Count {
        StatLine line;
        QSet<QString> students;
    };
    static QList<StatLine> sorted(const QHash<QString, Count>& counts, bool worstFirst);

    QHash<QString, store::Question> m_bank;
    QHash<QString, Count> m_questions;
    QHash<QString, Count> m_chapters;
    QHash<QString, Count> m_students;
    QHash<QString, Count> m_types;
    int m_answers = 0;
};

/// A share as a whole percentage: "37%".
QString percentText(double share);

}  // namespace authoring
