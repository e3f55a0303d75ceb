#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QWidget;

namespace practice {

/// The answer fields of a question answered in blanks, made in a page's
/// area for them: per blank, its number, a field (`<prefix><k>`, k from 1)
/// and a label that shows the accepted answers of a blank answered wrong
/// (`<answerPrefix><k>`). Enter in a field goes on to the next one; in the
/// last it asks for the confirmation (confirmed()).
class BlankFields : public QObject {
    Q_OBJECT

public:
    BlankFields(QWidget* area, const QString& prefix, const QString& answerPrefix, QObject* parent = nullptr);

    /// Shows `count` empty fields (none: the area is hidden).
    void show(int count);
    /// Empties the fields and hides the answers shown.
    void clear();
    int count() const { return int(m_edits.size()); }
    /// What the student typed, field by field.
    QStringList texts() const;
    /// Puts `texts` into the fields (an answer recorded earlier).
    void setTexts(const QStringList& texts);
    /// Shows beside each blank judged wrong (`right`) what it accepts.
    void showJudgement(const QList<bool>& right, const QList<QStringList>& accepted);
    /// Puts the cursor into the first field.
    void focusFirst();
    /// True while the keyboard is in one of the fields.
    bool hasFocus() const;

signals:
    /// Enter in the last field.
    void confirmed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_area;
    QString m_prefix;
    QString m_answerPrefix;
    QList<QLineEdit*> m_edits;
    QList<QLabel*> m_answers;
};

/// What a blank accepts, as shown beside a wrong one: "正确答案:H2O 或 水".
QString acceptedText(const QStringList& accepted);

}  // namespace practice
