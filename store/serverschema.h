#pragma once

// The layout of a server database of the classroom mode, in one place: the
// schema of the questions and results, the schema of the study records, the
// two group roles and what each may do. The setup tool (tools/qbank-server)
// runs setupStatements() once per database; the tests run it on their
// throwaway servers.

#include <QString>
#include <QStringList>

namespace store::server {

/// base, list and every bank; the connection's search path. The catalogue
/// lists the tables of this schema only.
inline constexpr char kSchema[] = "qbank";
/// The study records of the practice program (a store of its own on the
/// file: data/study.db), one table per kind of record, each row carrying its
/// student's login role and seen only by it (row-level security). Never
/// listed by the catalogue.
inline constexpr char kStudySchema[] = "qbank_study";
/// Owns every bank: creates banks, writes and imports questions, clears
/// results.
inline constexpr char kTeacherRole[] = "qbank_teacher";
/// Reads banks, inserts and reads results, writes its own study records.
inline constexpr char kStudentRole[] = "qbank_student";
/// The advisory lock that makes creating banks one at a time (so that no two
/// teachers make names differing only in letter case at the same moment).
inline constexpr qint64 kCatalogueLock = 7212340001;

/// The statements that lay out the current database (run by its owner or a
/// superuser; the group roles must exist: roleStatements()). Running them
/// again changes nothing.
QStringList setupStatements();

/// The statements that make the two group roles where they are missing (run
/// by a role that may create roles).
QStringList roleStatements();

}  // namespace store::server
