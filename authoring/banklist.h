#pragma once

#include <QString>

#include "store/catalogue.h"

class QComboBox;
class QWidget;

namespace authoring {

/// `listfind`: true when `list` already holds an item equal to `name`
/// (exact, case-sensitive, searching from the first item).
bool listfind(const QComboBox* list, const QString& name);

/// Lists the banks of `catalogue` into `list`, appending those it does not
/// hold yet, then selects the first item if there is one.
void fillBankList(QComboBox* list, store::Catalogue catalogue);

/// "+新增题库": asks for a name with the input box, creates the bank under
/// the trimmed name, lists the banks again (the new one goes to the end) and
/// selects the first item. Cancel or an empty answer changes nothing; a name
/// that cannot name a new bank (store::Catalogue::newBankProblem) is refused
/// with a message. Database errors propagate as store::DbError.
void addBankThroughPrompt(QWidget* parent, QComboBox* list, store::Catalogue catalogue);

}  // namespace authoring
