#include "authoring/banklist.h"

#include <QComboBox>
#include <QSet>

#include "basics/text.h"
#include "platform/dialogs.h"
#include "platform/inputbox.h"

namespace authoring {

bool listfind(const QComboBox* list, const QString& name) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) == name) return true;
    }
    return false;
}

void fillBankList(QComboBox* list, store::Catalogue catalogue) {
    // The names listed already are looked up in a set, and the new ones go
    // in together: asking the box item by item for every bank takes seconds
    // with thousands of banks.
    QSet<QString> listed;
    for (int i = 0; i < list->count(); ++i) listed.insert(list->itemText(i));
    QStringList added;
    for (const QString& bank : catalogue.banks()) {
        if (!listed.contains(bank)) {
            listed.insert(bank);
            added << bank;
        }
    }
    list->addItems(added);
    if (list->count() > 0) list->setCurrentIndex(0);
}

void addBankThroughPrompt(QWidget* parent, QComboBox* list, store::Catalogue catalogue) {
    QString answer;
    platform::inputbox(QStringLiteral("请输入新题库名称"), QString(), answer);
    if (answer.isEmpty()) return;
    const QString name = basics::trim(answer);
    if (const auto problem = catalogue.newBankProblem(name)) {
        platform::inform(parent, *problem, platform::Icon::Information);
        return;
    }
    catalogue.create(name);
    fillBankList(list, catalogue);
}

}  // namespace authoring
