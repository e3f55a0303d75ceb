/*
 * Wraps a DuplicateFinder and keeps its last match, from which the note's text is made.
 */
#include "authoring/logic/duplicatehint.h"

#include <QtMath>

#include "store/database.h"

namespace authoring {

bool DuplicateHint::start(int total, const std::function<QList<store::StoredRow>()>& rows) {
    if (m_finder.isStarted() || total > DuplicateFinder::kMaxRows) return false;
    try {
        // The finder starts only after the rows have been read, so a failed read leaves it
        // unstarted and a later call can try again.
        m_finder.start(rows());
    } catch (const store::DbError&) {
        return false;
    }
    return true;
}

void DuplicateHint::clear() {
    m_finder.clear();
    m_note.reset();
}

QString DuplicateHint::check(const QString& stem) {
    m_note = m_finder.match(stem);
    return text();
}

QString DuplicateHint::text() const {
    if (!m_note) return QString();
    QString text = QStringLiteral("与第 %1 题重复").arg(m_note->id);
    if (m_note->similarity < 1.0) text += QStringLiteral("(相似度 %1%)").arg(qRound(m_note->similarity * 100));
    return text;
}

}  // namespace authoring
