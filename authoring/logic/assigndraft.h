#pragma once

// An assignment being made in qed's "布置测试" window: its title, the
// questions drawn from the open bank the way a printed paper draws them
// (authoring::drawQuestions), in the order the teacher leaves them, the
// points of each type, the rules; checked, then turned into what the
// assignments store publishes. No widgets.

#include <QHash>
#include <QList>
#include <QString>

#include "authoring/logic/paperdraw.h"
#include "store/assign.h"
#include "store/bank.h"
#include "store/question.h"

namespace authoring {

/// How long an assignment stays open by default: a day.
inline constexpr qint64 kDefaultOpenMs = 24 * 60 * 60 * 1000;
/// The longest time limit of one attempt, in minutes.
inline constexpr int kMaxAssignMinutes = 600;

/// What a list row of the draft shows of a question: "12  单选题  下列…".
QString draftRowText(const store::Question& q);

class AssignDraft {
public:
    /// A draft of the bank stored as `bank`, open from `now` for a day;
    /// every type at its default points (store::QuestionType::defaultPoints).
    AssignDraft(const QString& bank, qint64 now);

    const QString& bank() const { return m_bank; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

    // ---- The questions
    /// Replaces the questions by those `choice` draws from `bank`. Throws
    /// DrawError (the list keeps what it had) and store::DbError.
    void draw(const store::Bank& bank, const PaperChoice& choice);
    /// Replaces the questions (a draw made elsewhere).
    void setQuestions(QList<store::Question> questions) { m_questions = std::move(questions); }
    const QList<store::Question>& questions() const { return m_questions; }
    /// Moves the question at `row` one place up or down; returns its row
    /// afterwards (unchanged at either end or for a row out of range).
    int moveUp(int row);
    int moveDown(int row);
    /// Drops the question at `row`; returns the row to select afterwards
    /// (the next one, else the one before; -1 when none is left).
    int remove(int row);

    // ---- Points
    /// The points of a question of 题型 `type`: its type's, or those of
    /// other types for a text that names none.
    int pointsOf(const QString& type) const;
    /// Sets the points of the known type named `type` (its stored name), or
    /// with an empty name those of every other type; 1 to 100.
    void setPoints(const QString& type, int points);
    /// The points of the draft's questions together.
    int total() const;

    // ---- The rules
    const store::AssignmentRules& rules() const { return m_rules; }
    void setOpensAt(qint64 ms) { m_rules.opensAt = ms; }
    void setClosesAt(qint64 ms) { m_rules.closesAt = ms; }
    void setMinutes(int minutes) { m_rules.minutes = minutes; }
    void setShuffleOptions(bool on) { m_rules.shuffleOptions = on; }
    void setReveal(store::Reveal reveal) { m_rules.reveal = reveal; }
    void setSeveralAttempts(bool on) { m_rules.severalAttempts = on; }

    /// Why the draft cannot be published at `now` (the store's clock), in
    /// Chinese; empty when it can: a title, at least one question, a time
    /// limit of 0 to kMaxAssignMinutes, a close after the open and after now.
    QString problem(qint64 now) const;

    /// The assignment to publish (no ID yet): the trimmed title, the bank,
    /// the rules, the count of questions and the total.
    store::Assignment assignment() const;
    /// The frozen paper: each question as drawn, positions 1..n in the
    /// draft's order, with the points of its type.
    QList<store::PaperItem> paper() const;

private:
    QString m_bank;
    QString m_title;
    QList<store::Question> m_questions;
    QHash<QString, int> m_points;  // by stored type name; "" for every other type
    store::AssignmentRules m_rules;
};

}  // namespace authoring
