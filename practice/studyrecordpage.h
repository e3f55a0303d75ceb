#pragma once

#include <QWidget>
#include <memory>

#include "practice/logic/study.h"

namespace Ui {
class StudyRecordPage;
}

namespace practice {

/// The study record (pageStudyRecord) of the logged-in student on the
/// logged-in bank: answers and accuracy, the accuracy per chapter as a bar
/// chart (weakest first), the mock-test percentages over time as a line
/// chart, "练习最弱章节" and "导出记录".
class StudyRecordPage : public QWidget {
    Q_OBJECT

public:
    explicit StudyRecordPage(Study& study, QWidget* parent = nullptr);
    ~StudyRecordPage() override;

    /// Reads the record afresh and shows it.
    void refresh();
    void btnPracticeWeakestClick();
    /// "导出记录": asks for a file and writes the record as an xlsx workbook.
    void btnExportRecordClick();

    const StudyRecord& record() const { return m_record; }

signals:
    /// "练习最弱章节": practise the chapter.
    void practiseChapter(const QString& chapter);

private:
    void showChapters();
    void showTests();

    std::unique_ptr<Ui::StudyRecordPage> ui;
    Study& m_study;
    StudyRecord m_record;
};

}  // namespace practice
