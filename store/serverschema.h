#pragma once

// The layout of a server database of the classroom mode, in one place: the
// schema of the questions and results, the schema of the study records, the
// two group roles and what each may do. The setup tool (tools/qbank-server)
// runs setupStatements() once per database; the tests run it on their
// throwaway servers.

#include <QString>
#include <QStringList>

namespace store::server {

/// base, list and every bank. The catalogue lists the tables of this schema
/// only.
inline constexpr char kSchema[] = "qbank";
/// The study records of the practice program (a store of its own on the
/// file: data/study.db), one table per kind of record, each row carrying its
/// student's login role and seen only by it (row-level security). Never
/// listed by the catalogue.
inline constexpr char kStudySchema[] = "qbank_study";
/// Creates, renames and deletes banks (through the functions of the
/// layout), writes and imports questions, clears results.
inline constexpr char kTeacherRole[] = "qbank_teacher";
/// Reads banks, inserts and reads results, writes its own study records.
inline constexpr char kStudentRole[] = "qbank_student";
/// Owns base and every bank; never logs in, and no login is a member of it.
/// Only it may create objects in kSchema, and only through the functions
/// of the layout that teachers call to make, rename and delete banks
/// (SECURITY DEFINER, with a search path of pg_catalog alone): no teacher
/// can plant a function, an operator or a table there for another role's
/// session to meet.
inline constexpr char kOwnerRole[] = "qbank_owner";
/// The search path of every session of the store: pg_catalog first, then
/// kSchema, in which no login can create anything. The store names its own
/// tables with their schema anyway.
inline constexpr char kSearchPath[] = "pg_catalog, qbank";

/// The statements that lay out the current database (run by its owner or a
/// superuser; the group roles must exist: roleStatements()). Running them
/// again changes nothing.
QStringList setupStatements();

/// The statements that make the two group roles and the owner role where they
/// are missing (run by a role that may create roles).
QStringList roleStatements();

}  // namespace store::server
