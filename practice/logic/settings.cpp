/*
 * Loads and stores the practice, exam and study settings in an ini file. Both read() functions
 * start from the defaults of their struct and replace what the file supplies. Both writers open
 * the file, set keys and save through saveShared(); on failure they return false and pass on a
 * message. Settings::write() sets its six keys each time, while writeChanges() sets only those
 * that differ.
 */
#include "practice/logic/settings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "platform/ini.h"
#include "platform/programfolder.h"
#include "store/sharing.h"

namespace practice {

namespace {

const QString kPractice = QStringLiteral("practice");
const QString kExam = QStringLiteral("exam");
const QString kStudy = QStringLiteral("study");
const QString kLeaveAfter = QStringLiteral("leaveAfter");
const QString kTestReminder = QStringLiteral("testReminder");
const QString kConfirmUnanswered = QStringLiteral("confirmUnanswered");

// The text tells the student that this run goes on with the page's settings, so a caller must keep
// its values in use after a failed save.
QString cannotSave(const platform::IniFile& ini) {
    return QStringLiteral("设置无法保存到 ") + QDir::toNativeSeparators(ini.path()) + QStringLiteral(":") +
           ini.errorString() + QStringLiteral("。\n本次运行仍按页面上的设置练习和测试。");
}

}  // namespace

QString Settings::path() { return platform::dataFolder() + QStringLiteral("/config.ini"); }

namespace {
// Saves `ini`; a file made by this save is shared like the database of the
// data folder it lies in (a rewrite keeps the old file's group and mode).
bool saveShared(platform::IniFile& ini) {
    // Noted before the save, to tell a new file from a rewritten one.
    const bool created = !ini.existed();
    if (!ini.save()) return false;
    if (created) store::shareLikeDatabase(QFileInfo(ini.path()).absolutePath(), ini.path());
    return true;
}
}  // namespace

Settings::Read Settings::read(const QString& path) {
    const platform::IniFile ini(path);
    Read read;
    read.existed = ini.existed();
    // A read error does not end the function: the lines below still fill in the settings, and the
    // message travels beside them.
    if (!ini.readError().isEmpty()) {
        read.problem = QStringLiteral("设置文件 ") + QDir::toNativeSeparators(path) + QStringLiteral(" 无法读取:") +
                       ini.readError() + QStringLiteral("。\n本次使用默认设置。");
    }
    Settings& s = read.settings;
    const int order = ini.readInteger(kPractice, QStringLiteral("order"), int(Mode::Random));
    // Checked before the cast, so that no number outside the enum becomes a Mode. An order of 0 or
    // 5 gives Mode::None, which selectQuestions() refuses, whereas a missing key gives Random.
    s.mode = order >= int(Mode::InOrder) && order <= int(Mode::Range) ? Mode(order) : Mode::None;
    // The member's current value serves as the fallback, so the default text is kept in the struct
    // alone.
    s.practiceCount = ini.readString(kPractice, QStringLiteral("num"), s.practiceCount);
    s.chapter = ini.readString(kPractice, QStringLiteral("Chapter"), s.chapter);
    s.range = ini.readString(kPractice, QStringLiteral("assign"), s.range);
    s.testMinutes = ini.readString(kExam, QStringLiteral("time"), s.testMinutes);
    s.testCount = ini.readString(kExam, QStringLiteral("num"), s.testCount);
    return read;
}

bool Settings::write(const QString& path, QString* problem) const {
    platform::IniFile ini(path);
    ini.writeInteger(kPractice, QStringLiteral("order"), int(mode));
    ini.writeString(kPractice, QStringLiteral("num"), practiceCount);
    ini.writeString(kPractice, QStringLiteral("Chapter"), chapter);
    ini.writeString(kPractice, QStringLiteral("assign"), range);
    ini.writeString(kExam, QStringLiteral("time"), testMinutes);
    ini.writeString(kExam, QStringLiteral("num"), testCount);
    if (saveShared(ini)) return true;
    // The service keeps the old file on any failure and says why.
    if (problem) *problem = cannotSave(ini);
    return false;
}

StudySettings StudySettings::read(const QString& path) {
    const platform::IniFile ini(path);
    StudySettings s;
    // Out-of-range numbers move to the nearer end: 0 becomes 1 and 25 becomes 10.
    s.leaveAfter = std::clamp(ini.readInteger(kStudy, kLeaveAfter, s.leaveAfter), 1, 10);
    // Any number but 0 counts as on. The fallbacks 1 here and 0 below repeat the struct's defaults
    // and must change together with them.
    s.testReminder = ini.readInteger(kStudy, kTestReminder, 1) != 0;
    s.confirmUnanswered = ini.readInteger(kStudy, kConfirmUnanswered, 0) != 0;
    return s;
}

bool StudySettings::writeChanges(const QString& path, const StudySettings& stored, QString* problem) const {
    // Returns before the file is opened, so an unchanged page neither creates nor rewrites it.
    if (*this == stored) return true;
    platform::IniFile ini(path);
    // Differences are taken against `stored`, not against the file as it is now: if only
    // leaveAfter went from 2 to 3, the other two keys keep whatever the file holds.
    if (leaveAfter != stored.leaveAfter) ini.writeInteger(kStudy, kLeaveAfter, leaveAfter);
    if (testReminder != stored.testReminder) ini.writeInteger(kStudy, kTestReminder, testReminder);
    if (confirmUnanswered != stored.confirmUnanswered) ini.writeInteger(kStudy, kConfirmUnanswered, confirmUnanswered);
    if (saveShared(ini)) return true;
    // A caller that needs no message may pass null.
    if (problem) *problem = cannotSave(ini);
    return false;
}

}  // namespace practice
