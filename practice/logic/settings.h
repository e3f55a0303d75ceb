#pragma once

#include <QString>
#include <optional>

#include "practice/logic/grading.h"
#include "practice/logic/selection.h"

namespace practice {

/// The six settings of a practice and a mock test, as config.ini in the
/// program folder keeps them:
///
///     [practice]
///     order=<mode 1..4>
///     num=<questions of a practice>
///     Chapter=<chapter of the chapter mode>
///     assign=<range of the range mode, "a-b">
///     [exam]
///     time=<minutes of a test>
///     num=<questions of a test>
///
/// The mode is kept as its number; every other value is kept as the student
/// typed it (blanks and non-digits included) and is read as a number only
/// when a practice or test starts. The file is read and written through
/// platform::IniFile: other keys, sections and comments in it stay.
struct Settings {
    Mode mode = Mode::Random;  ///< Mode::None: the file's order was not 1..4
    QString practiceCount = QStringLiteral("30");
    QString chapter = QStringLiteral("默认");
    QString range;
    QString testMinutes = QStringLiteral("45");
    QString testCount = QStringLiteral("30");

    /// <program folder>/config.ini.
    static QString path();

    /// What reading a settings file found.
    struct Read;
    /// Reads the file at `path`. A missing key, or a file that cannot be
    /// read, gives the defaults above; an order that is no whole number
    /// gives Mode::Random. Never throws.
    static Read read(const QString& path);

    /// Writes the six keys into the file at `path` in the order above,
    /// creating it when missing. The old file stays whole when it cannot be
    /// written; the reason is then in `problem`, as a message for the student.
    bool write(const QString& path, QString* problem) const;

    /// The practice count as a number: a whole number above 0, or nothing.
    std::optional<int> practiceCountValue() const { return parseCount(practiceCount); }
    /// The checks of a test start on the test count and time against a bank
    /// of `total` questions.
    TestStart testStart(int total) const { return checkTestStart(testCount, testMinutes, total); }

    bool operator==(const Settings&) const = default;
};

/// The settings of the study features, in a section of their own of
/// config.ini that is written only once a value differs from what the file
/// holds (or, for a key it lacks, from the default), so that the file of a
/// student who never changes them stays as it was:
///
///     [study]
///     leaveAfter=<right answers in a row that take a question out of the wrong-answer book, 1..10>
///     testReminder=<1: remind 5 and 1 minutes before a test's end, 0: not>
///     confirmUnanswered=<1: "交 卷" asks when questions are unanswered, 0: not>
struct StudySettings {
    int leaveAfter = 2;
    bool testReminder = true;
    bool confirmUnanswered = false;

    /// Reads the [study] section of the file at `path`; a missing key, a
    /// value that is no whole number, and a file that cannot be read give the
    /// defaults; leaveAfter is kept within 1..10. Never throws.
    static StudySettings read(const QString& path);
    /// Writes the values that differ from `stored` (what read() gave) into
    /// the file at `path`; nothing at all when none does. The old file stays
    /// whole when it cannot be written; the reason is then in `problem`.
    bool writeChanges(const QString& path, const StudySettings& stored, QString* problem) const;

    bool operator==(const StudySettings&) const = default;
};

struct Settings::Read {
    Settings settings;
    /// Something was at the path (a file, a link, anything).
    bool existed = false;
    /// Why what is at the path could not be read, as a message for the
    /// student; empty when it was read.
    QString problem;
};

}  // namespace practice
