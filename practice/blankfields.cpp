/*
 * Keeps a column of answer fields inside a widget lent by the page and reuses them from one
 * question to the next. show() grows or shrinks the rows to the wanted number and empties them;
 * texts() and setTexts() then move answers out and in, and showJudgement() reveals what the wrong
 * blanks accept. The two lists run parallel to the grid rows, so index k means the same blank in
 * all three. The event filter turns Enter into a walk through the fields that ends in confirmed().
 */
#include "practice/blankfields.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace practice {

QString acceptedText(const QStringList& accepted) {
    return QStringLiteral("正确答案:") +
           (accepted.isEmpty() ? QStringLiteral("(未填写)") : accepted.join(QStringLiteral(" 或 ")));
}

// The area must come without a layout: show() casts whatever layout it has to QGridLayout. The row
// widgets are made as children of the area, so Qt deletes them with it.
BlankFields::BlankFields(QWidget* area, const QString& prefix, const QString& answerPrefix, QObject* parent)
    : QObject(parent), m_area(area), m_prefix(prefix), m_answerPrefix(answerPrefix) {
    auto* grid = new QGridLayout(m_area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    m_area->hide();
}

void BlankFields::show(int count) {
    auto* grid = static_cast<QGridLayout*>(m_area->layout());
    // Rows go from the end, so the remaining indexes stay valid. The number label is in neither
    // list and is found through the grid: going from 3 blanks to 2, the size is already 2 after
    // takeLast(), which is the row of the third label.
    while (m_edits.size() > count) {
        delete m_edits.takeLast();
        delete m_answers.takeLast();
        delete grid->itemAtPosition(int(m_edits.size()), 0)->widget();
    }
    while (m_edits.size() < count) {
        const int k = int(m_edits.size());
        auto* number = new QLabel(QStringLiteral("(%1)").arg(k + 1), m_area);
        auto* edit = new QLineEdit(m_area);
        edit->setObjectName(m_prefix + QString::number(k + 1));
        edit->setMaxLength(1000);
        edit->setFont(m_area->font());
        auto* answer = new QLabel(m_area);
        answer->setObjectName(m_answerPrefix + QString::number(k + 1));
        answer->setStyleSheet(QStringLiteral("color: #d42020;"));
        answer->setWordWrap(true);
        answer->hide();
        grid->addWidget(number, k, 0);
        grid->addWidget(edit, k, 1);
        grid->addWidget(answer, k, 2);
        // Enter is taken here, so that the page never sees it as its own.
        edit->installEventFilter(this);
        m_edits << edit;
        m_answers << answer;
    }
    if (count > 0 && m_edits.size() > 1) {
        for (qsizetype k = 1; k < m_edits.size(); ++k) QWidget::setTabOrder(m_edits[k - 1], m_edits[k]);
    }
    // Rows kept from the previous question still hold its text and answers.
    clear();
    m_area->setVisible(count > 0);
}

void BlankFields::clear() {
    for (QLineEdit* edit : std::as_const(m_edits)) edit->clear();
    for (QLabel* answer : std::as_const(m_answers)) {
        answer->clear();
        answer->hide();
    }
}

QStringList BlankFields::texts() const {
    QStringList out;
    for (const QLineEdit* edit : m_edits) out << edit->text();
    return out;
}

void BlankFields::setTexts(const QStringList& texts) {
    // value() yields an empty string past the end, so a shorter list blanks the remaining fields.
    for (qsizetype k = 0; k < m_edits.size(); ++k) m_edits[k]->setText(texts.value(k));
}

void BlankFields::showJudgement(const QList<bool>& right, const QList<QStringList>& accepted) {
    for (qsizetype k = 0; k < m_answers.size(); ++k) {
        // A blank without a verdict counts as wrong, and a missing accepted list shows as "(未填写)".
        const bool wrong = !right.value(k, false);
        m_answers[k]->setText(wrong ? acceptedText(accepted.value(k)) : QString());
        m_answers[k]->setVisible(wrong);
    }
}

void BlankFields::focusFirst() {
    if (!m_edits.isEmpty()) m_edits.first()->setFocus();
}

bool BlankFields::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    const qsizetype k = m_edits.indexOf(static_cast<QLineEdit*>(watched));
    if (k < 0) return QObject::eventFilter(watched, event);
    // Holding Enter down moves on through the fields but does not confirm: in the last one an
    // auto-repeated press is swallowed without emitting.
    if (k + 1 < m_edits.size())
        m_edits[k + 1]->setFocus();
    else if (!key->isAutoRepeat())
        emit confirmed();
    return true;
}

bool BlankFields::hasFocus() const {
    for (const QLineEdit* edit : m_edits)
        if (edit->hasFocus()) return true;
    return false;
}

}  // namespace practice
