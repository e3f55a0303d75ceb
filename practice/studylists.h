#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "practice/logic/study.h"

class QTableWidget;

namespace Ui {
class WrongBookPage;
class FavouritesPage;
}  // namespace Ui

namespace practice {

/// The questions of a study list in a grid, one row each: 标识, chapter,
/// type, the stem's start and the columns of the list.
void fillStudyGrid(QTableWidget* grid, const QStringList& extraHeaders, const QList<StudyItem>& items,
                   const std::function<QStringList(const StudyItem&)>& extra);
/// The IDs of the selected rows of a grid that fillStudyGrid() filled with `items`.
QStringList selectedIds(const QTableWidget* grid, const QList<StudyItem>& items);

/// The wrong-answer book (pageWrongBook): the questions answered wrong that
/// have not been answered right often enough in a row since, filtered by
/// chapter, with "练习错题" over the listed ones, "打印错题" (a PDF of the
/// listed ones with the answer key) and "移出" for the selected.
class WrongBookPage : public QWidget {
    Q_OBJECT

public:
    explicit WrongBookPage(Study& study, QWidget* parent = nullptr);
    ~WrongBookPage() override;

    /// Reads the book afresh and shows it (the chapter filter kept when the
    /// chapter is still there).
    void refresh();
    void cbbWrongChapterChange();
    void btnPracticeWrongClick();
    void btnRemoveWrongClick();
    void btnPrintWrongClick();

    /// The questions listed now, in their order.
    const QList<StudyItem>& shown() const { return m_shown; }

signals:
    /// "练习错题": practise these questions.
    void practise(const QStringList& ids);

private:
    void render();

    std::unique_ptr<Ui::WrongBookPage> ui;
    Study& m_study;
    QList<StudyItem> m_items;
    QList<StudyItem> m_shown;
    /// The chapter filter; empty: every chapter.
    QString m_chapter;
};

/// The favourites (pageFavourites): the starred questions, newest first,
/// with "练习收藏" and "取消收藏" for the selected rows.
class FavouritesPage : public QWidget {
    Q_OBJECT

public:
    explicit FavouritesPage(Study& study, QWidget* parent = nullptr);
    ~FavouritesPage() override;

    void refresh();
    void btnPracticeFavouritesClick();
    void btnRemoveFavouriteClick();

    const QList<StudyItem>& shown() const { return m_items; }

signals:
    void practise(const QStringList& ids);

private:
    std::unique_ptr<Ui::FavouritesPage> ui;
    Study& m_study;
    QList<StudyItem> m_items;
};

}  // namespace practice
