#include "store/serverschema.h"

namespace store::server {

QStringList roleStatements() {
    QStringList statements;
    for (const char* role : {kTeacherRole, kStudentRole}) {
        statements << QStringLiteral(
                          "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = '%1') "
                          "THEN CREATE ROLE %1 NOLOGIN; END IF; END $$")
                          .arg(QLatin1String(role));
    }
    return statements;
}

QStringList setupStatements() {
    const QString s = QLatin1String(kSchema);
    const QString study = QLatin1String(kStudySchema);
    const QString teacher = QLatin1String(kTeacherRole);
    const QString student = QLatin1String(kStudentRole);
    return {
        // Only the two roles reach this database, and nobody makes temporary
        // tables or uses the public schema in it.
        QStringLiteral("DO $$ BEGIN EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database()); "
                       "EXECUTE format('GRANT CONNECT ON DATABASE %I TO %1, %2', current_database()); END $$")
            .arg(teacher, student),
        QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC"),

        QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(s),
        QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(s),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, student),
        QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(s, teacher),

        // The template of a bank. 标识 is text: an imported sheet may hold any
        // text there; the store writes numbers in SQLite's form and orders
        // them as SQLite does. seq numbers the rows in the order they were
        // added (the file's row id), for every bank from one sequence.
        QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1.question_seq").arg(s),
        QStringLiteral("GRANT USAGE ON SEQUENCE %1.question_seq TO %2").arg(s, teacher),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1.base (标识 text, 题目 text, 标准答案 text, A text, B text, "
                       "C text, D text, 章节 text, 题型 text, 题目分析 text, 图片 text, "
                       "seq bigint NOT NULL DEFAULT nextval('%1.question_seq'))")
            .arg(s),
        QStringLiteral("GRANT SELECT ON %1.base TO %2").arg(s, teacher),

        // The results: seq keeps the insertion order (the ranking's last
        // tie-break); row_key makes a row sent twice (directly and again from
        // a program's spool) be stored once.
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1.list (姓名 text, 题库 text, 完成数量 integer, 成绩 text, "
                       "对题 integer, 错题 integer, 完成时间 text, seq bigserial, row_key text UNIQUE)")
            .arg(s),
        QStringLiteral("GRANT SELECT, INSERT ON %1.list TO %2").arg(s, student),
        QStringLiteral("GRANT SELECT, INSERT, DELETE ON %1.list TO %2").arg(s, teacher),
        // Renaming a bank renames it in its results.
        QStringLiteral("GRANT UPDATE (题库) ON %1.list TO %2").arg(s, teacher),
        QStringLiteral("GRANT USAGE ON SEQUENCE %1.list_seq_seq TO %2, %3").arg(s, student, teacher),

        // The study records: the schema and the rights now; the tables come
        // with the study store, each with row-level security by current_user.
        QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(study),
        QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(study),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3").arg(study, student, teacher),
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %2")
            .arg(study, student),
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT SELECT ON TABLES TO %2").arg(study, teacher),
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT USAGE ON SEQUENCES TO %2").arg(study, student),
    };
}

}  // namespace store::server
