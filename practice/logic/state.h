#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace practice {

/// The state that the practice, test and ranking pages of the main window
/// share. Owned by the main window (one instance for the run); the practice
/// and test starts reset and fill it.
struct PracticeState {
    QString idstr;         ///< bank chosen at login
    QString name;          ///< student name as typed at login (untrimmed)
    int n = 0;             ///< questions of the running practice or test

    int total = 0;         ///< questions in the bank, counted at login
    QStringList ids;       ///< every 标识 of the bank as text, ascending, `total` entries
    QHash<qint64, qint64> rowids;  ///< where whole-number IDs were stored at login
    QStringList picked;    ///< 标识 of the running practice or test, in asking order
    QStringList optorder;  ///< column letters of the question on screen in display order
    QStringList testans;   ///< mock-test answer records "k,letters,d|e"
    int cur = 0;           ///< 0-based index into picked of the question on screen
    int optpos = 0;        ///< display position while options are placed
    int wrongnum = 0;
    int rightnum = 0;
    QString stdans;        ///< standard answer rewritten into displayed letters
    quint32 starttick = 0; ///< tick count at the start of the practice or test
    int testsecs = 0;      ///< seconds left in the running mock test

    /// Where question `id` was stored at login, if known (for store::Bank::read).
    std::optional<qint64> rowidOf(const QString& id) const {
        bool whole = false;
        const qint64 value = id.toLongLong(&whole);
        if (!whole) return std::nullopt;
        const auto found = rowids.constFind(value);
        if (found == rowids.cend()) return std::nullopt;
        return *found;
    }
};

}  // namespace practice
