// What the two engines' assignments share: the states, the marking, the file.

#include "store/assign.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "store/assignsql.h"
#include "store/database.h"
#include "store/questiontype.h"
#include "store/sharing.h"

namespace store {

namespace {

// The texts of the blanks of a fill-in answer are kept apart by a character
// no one types.
constexpr char16_t kGivenSeparator = 0x1F;

// A choice's letters in order: the same ticks give the same text whatever
// order they were ticked or shown in.
QString sortedLetters(const QString& text) {
    QString letters = text.trimmed();
    std::sort(letters.begin(), letters.end());
    return letters;
}

}  // namespace

AssignmentStore::~AssignmentStore() = default;

AssignmentState assignmentState(const Assignment& a, qint64 now) {
    if (now < a.rules.opensAt) return AssignmentState::NotOpen;
    if (now >= a.rules.closesAt) return AssignmentState::Closed;
    return AssignmentState::Open;
}

QString assignmentStateText(AssignmentState state) {
    switch (state) {
        case AssignmentState::NotOpen:
            return QStringLiteral("未开始");
        case AssignmentState::Open:
            return QStringLiteral("进行中");
        case AssignmentState::Closed:
            break;
    }
    return QStringLiteral("已结束");
}

QString joinGiven(const QStringList& given) { return given.join(QChar(kGivenSeparator)); }

QStringList splitGiven(const QString& stored) {
    if (stored.isEmpty()) return {};
    return stored.split(QChar(kGivenSeparator));
}

bool markAnswer(const QString& type, const QStringList& given, const QString& key) {
    if (typeOf(type).input == AnswerInput::Blanks) return judgeBlanks(given, key).right;
    const QString letters = sortedLetters(given.value(0));
    return !letters.isEmpty() && letters == sortedLetters(key);
}

QString assignPath(const QString& dataFolder) { return dataFolder + QStringLiteral("/data/assign.db"); }

void moveAssignBank(const QString& path, const QString& from, const QString& to) {
    if (!QFileInfo(path).isFile()) return;
    Database db = AssignSql::openFile(path);
    Statement st(db, QStringLiteral("UPDATE assignments SET bank=? WHERE bank=?"));
    st.bind(1, to);
    st.bind(2, from);
    st.run();
}

std::unique_ptr<AssignmentStore> openAssignFile(const QString& dataFolder) {
    const QString path = assignPath(dataFolder);
    auto store = std::make_unique<AssignSql>(std::make_unique<Database>(AssignSql::openFile(path)));
    for (const QString& file :
         {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")})
        shareLikeDatabase(dataFolder, file);
    return store;
}

}  // namespace store
