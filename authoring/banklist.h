#pragma once

#include <QString>

class QComboBox;
class QWidget;

namespace store {
class Database;
}

namespace authoring {

/// `listfind`: true when `list` already holds an item equal to `name`
/// (exact, case-sensitive, searching from the first item).
bool listfind(const QComboBox* list, const QString& name);

/// Lists the banks into `list`, appending those it does not hold yet, then
/// selects the first item if there is one.
void fillBankList(QComboBox* list, store::Database& db);

/// "+新增题库": asks for a name with the input box, creates the bank under
/// the trimmed name, lists the banks again (the new one goes to the end) and
/// selects the first item. Cancel or an empty answer changes nothing; a name
/// that cannot name a new bank (store::newBankProblem) is refused with a
/// message. Database errors propagate as store::DbError.
void addBankThroughPrompt(QWidget* parent, QComboBox* list, store::Database& db);

}  // namespace authoring
