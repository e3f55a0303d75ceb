#include "store/serverschema.h"

#include "store/pgassign.h"
#include "store/pgstudy.h"
#include "store/pictures.h"

namespace store::server {

QStringList roleStatements() {
    QStringList statements;
    for (const char* role : {kTeacherRole, kStudentRole, kOwnerRole}) {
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
    const QString owner = QLatin1String(kOwnerRole);
    // A bank's name must be one the server keeps exactly and none of the
    // store's own tables; a name to rename or delete must be a bank.
    const QString newName = QStringLiteral(
        "IF %1 IS NULL OR pg_catalog.octet_length(%1) NOT BETWEEN 1 AND 63 "
        "OR pg_catalog.lower(%1) IN ('base', 'list') THEN "
        "RAISE EXCEPTION 'not a name for a bank: \"%\"', %1 USING ERRCODE = '42602'; END IF;");
    const QString isBank = QStringLiteral(
                               "IF pg_catalog.lower(%1) IN ('base', 'list') OR NOT EXISTS (SELECT FROM "
                               "pg_catalog.pg_tables WHERE schemaname = '%2' AND tablename = %1) THEN "
                               "RAISE EXCEPTION 'no bank \"%\"', %1 USING ERRCODE = '42P01'; END IF;")
                               .arg(QStringLiteral("%1"), s);
    // Every function of the layout runs as the owner role, finds names in
    // pg_catalog alone, and may be called by teachers only.
    const QString function = QStringLiteral(
        "CREATE OR REPLACE FUNCTION %1.%2 RETURNS void LANGUAGE plpgsql SECURITY DEFINER "
        "SET search_path = pg_catalog, pg_temp AS $f$ BEGIN %3 END $f$");
    const QString lock = QStringLiteral("LOCK TABLE %1.base IN SHARE ROW EXCLUSIVE MODE;").arg(s);
    const QStringList functions{
        QStringLiteral("lock_catalogue()"),
        QStringLiteral("create_bank(text)"),
        QStringLiteral("rename_bank(text, text)"),
        QStringLiteral("drop_bank(text)"),
    };
    QStringList statements{
        // Only the two roles reach this database, and nobody makes temporary
        // tables or uses the public schema in it.
        QStringLiteral("DO $$ BEGIN EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database()); "
                       "EXECUTE format('GRANT CONNECT ON DATABASE %I TO %1, %2', current_database()); END $$")
            .arg(teacher, student),
        QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC"),

        QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(s),
        QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(s),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, student),
        // Nobody but the owner role creates anything in the schema of the
        // banks (a server laid out before had teachers do so).
        QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2").arg(s, teacher),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, teacher),
        QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(s, owner),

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
        QStringLiteral("ALTER TABLE %1.base OWNER TO %2").arg(s, owner),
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

        // The banks: owned by the owner role, read by students, written by
        // teachers (banks that teachers owned on a server laid out before
        // pass to the owner role).
        QStringLiteral(
            "DO $m$ DECLARE t record; BEGIN FOR t IN SELECT c.relname FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1' "
            "AND c.relkind IN ('r', 'p') AND c.relname NOT IN ('base', 'list') "
            "AND c.relowner IN ('%2'::pg_catalog.regrole, '%3'::pg_catalog.regrole) LOOP "
            "EXECUTE pg_catalog.format('ALTER TABLE %1.%I OWNER TO %2', t.relname); "
            "EXECUTE pg_catalog.format('GRANT SELECT ON %1.%I TO %4', t.relname); "
            "EXECUTE pg_catalog.format('GRANT SELECT, INSERT, UPDATE, DELETE, TRUNCATE ON %1.%I TO %3', t.relname); "
            "END LOOP; END $m$")
            .arg(s, owner, teacher, student),

        // Making, renaming and deleting banks one at a time: the lock is one on
        // base that only the owner role can take (a student cannot hold it).
        function.arg(s, functions[0], lock),
        function.arg(s, QStringLiteral("create_bank(name text)"),
                     newName.arg(QStringLiteral("name")) + lock +
                         QStringLiteral(
                             "EXECUTE pg_catalog.format('CREATE TABLE %1.%I (LIKE %1.base INCLUDING DEFAULTS)', name); "
                             "EXECUTE pg_catalog.format('CREATE INDEX ON %1.%I (标识)', name); "
                             "EXECUTE pg_catalog.format('CREATE INDEX ON %1.%I (seq)', name); "
                             "EXECUTE pg_catalog.format('GRANT SELECT ON %1.%I TO %2', name); "
                             "EXECUTE pg_catalog.format('GRANT SELECT, INSERT, UPDATE, DELETE, TRUNCATE "
                             "ON %1.%I TO %3', name);")
                             .arg(s, student, teacher)),
        function.arg(
            s, QStringLiteral("rename_bank(bank text, new_name text)"),
            isBank.arg(QStringLiteral("bank")) + newName.arg(QStringLiteral("new_name")) + lock +
                QStringLiteral("EXECUTE pg_catalog.format('ALTER TABLE %1.%I RENAME TO %I', bank, new_name);").arg(s) +
                QStringLiteral("PERFORM %1.bank_renamed(bank, new_name);").arg(study) +
                QStringLiteral("PERFORM %1.bank_renamed(bank, new_name);").arg(QLatin1String(kAssignSchema))),
        function.arg(s, QStringLiteral("drop_bank(bank text)"),
                     isBank.arg(QStringLiteral("bank")) +
                         QStringLiteral("EXECUTE pg_catalog.format('DROP TABLE %1.%I', bank);").arg(s) +
                         QStringLiteral("PERFORM %1.bank_dropped(bank);").arg(study)),
    };
    statements << studyStatements();
    for (const QString& name : functions) {
        statements << QStringLiteral("ALTER FUNCTION %1.%2 OWNER TO %3").arg(s, name, owner)
                   << QStringLiteral("REVOKE ALL ON FUNCTION %1.%2 FROM PUBLIC").arg(s, name)
                   << QStringLiteral("GRANT EXECUTE ON FUNCTION %1.%2 TO %3").arg(s, name, teacher);
    }
    statements << pictureStatements();
    statements << assignStatements();
    return statements;
}

}  // namespace store::server
