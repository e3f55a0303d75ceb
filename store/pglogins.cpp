/*
 * Builds the SQL that sets up logins on the PostgreSQL server, and reads and changes the table
 * tying a login to a personal name. The three statement builders only return text; running it is
 * the caller's task, with the roles made before the statements that grant to them. bindName and
 * unbindName change rows of bound_name, boundName reads the session's own row, and a trigger on
 * list compares new result rows with the same table. The pooler's part stands apart: a role that
 * can log in calls a function owned by a second role, which alone is granted the password
 * verifiers.
 */
#include "store/pglogins.h"

#include "basics/text.h"
#include "store/database.h"
#include "store/serverschema.h"

namespace store::server {

namespace {

// A role made where it is missing.
QString makeRole(const char* role, const char* options) {
    // CREATE ROLE has no IF NOT EXISTS, hence the DO block. A role that already exists keeps its
    // options, even if they differ from `options`. The name appears both as a string literal and
    // as an unquoted identifier, which PostgreSQL folds to lower case, so it must be a plain
    // lower-case name for the test to find the role on a second run.
    return QStringLiteral(
               "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = '%1') "
               "THEN CREATE ROLE %1 %2; END IF; END $$")
        .arg(QLatin1String(role), QLatin1String(options));
}

}  // namespace

QStringList loginRoleStatements() {
    return {
        makeRole(kPoolerRole, "LOGIN NOINHERIT"),
        makeRole(kPoolerLookupRole, "NOLOGIN NOINHERIT"),
    };
}

// Can be run again on a server already laid out: what has no IF NOT EXISTS or OR REPLACE here is
// dropped first or simply granted anew. The teacher, student and owner roles and the table list
// must exist beforehand, as must the roles of loginRoleStatements.
QStringList loginStatements() {
    const QString logins = QLatin1String(kLoginSchema);
    const QString s = QLatin1String(kSchema);
    const QString teacher = QLatin1String(kTeacherRole);
    const QString student = QLatin1String(kStudentRole);
    const QString owner = QLatin1String(kOwnerRole);
    const QString pooler = QLatin1String(kPoolerRole);
    const QString lookup = QLatin1String(kPoolerLookupRole);
    // The trigger function runs as the owner role, which as owner of bound_name is not held to the
    // own_row policy, while session_user still gives the connected login. With "Li" bound, " Li "
    // passes because of btrim, but "Wang" or NULL is refused; a login without a row leaves `bound`
    // NULL and may use any name. In login_secret the rolsuper test is needed because pg_has_role
    // is true for a superuser in every role.
    return {
        // The bound names: written by the administrator (qbank-server
        // bind-name), each login reading its own row. session_user is the
        // login that connected, whatever role it has set since.
        QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(logins),
        QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(logins),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3, %4").arg(logins, teacher, student, owner),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1.bound_name (login text PRIMARY KEY, 姓名 text NOT NULL)")
            .arg(logins),
        QStringLiteral("ALTER TABLE %1.bound_name OWNER TO %2").arg(logins, owner),
        QStringLiteral("REVOKE ALL ON %1.bound_name FROM PUBLIC").arg(logins),
        QStringLiteral("GRANT SELECT ON %1.bound_name TO %2, %3").arg(logins, teacher, student),
        QStringLiteral("ALTER TABLE %1.bound_name ENABLE ROW LEVEL SECURITY").arg(logins),
        QStringLiteral("DROP POLICY IF EXISTS own_row ON %1.bound_name").arg(logins),
        QStringLiteral("CREATE POLICY own_row ON %1.bound_name FOR SELECT USING (login = session_user::text)")
            .arg(logins),

        // A result row of a login with a bound name carries that name, or
        // the server refuses it.
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1.check_result_name() RETURNS trigger LANGUAGE plpgsql "
            "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ DECLARE bound text; BEGIN "
            "SELECT b.姓名 INTO bound FROM %1.bound_name b WHERE b.login = session_user::text; "
            "IF bound IS NOT NULL AND pg_catalog.btrim(NEW.姓名) IS DISTINCT FROM bound THEN "
            "RAISE EXCEPTION 'the login \"%\" stores results under the name \"%\" only', session_user, bound "
            "USING ERRCODE = '42501'; END IF; RETURN NEW; END $f$")
            .arg(logins),
        QStringLiteral("ALTER FUNCTION %1.check_result_name() OWNER TO %2").arg(logins, owner),
        QStringLiteral("REVOKE ALL ON FUNCTION %1.check_result_name() FROM PUBLIC").arg(logins),
        QStringLiteral("DROP TRIGGER IF EXISTS bound_name ON %1.list").arg(s),
        QStringLiteral("CREATE TRIGGER bound_name BEFORE INSERT OR UPDATE OF 姓名 ON %1.list "
                       "FOR EACH ROW EXECUTE FUNCTION %2.check_result_name()")
            .arg(s, logins),

        // The pooler's lookup: the verifier of a login of the two group
        // roles, never of a superuser or of any other role.
        // The lookup reads the verifiers, nothing else of the cluster (the
        // right is kept per database, with the catalogue's row of pg_authid).
        QStringLiteral("GRANT SELECT ON pg_catalog.pg_authid TO %1").arg(lookup),
        QStringLiteral("CREATE SCHEMA IF NOT EXISTS qbank_pooler"),
        QStringLiteral("REVOKE ALL ON SCHEMA qbank_pooler FROM PUBLIC"),
        QStringLiteral("GRANT USAGE ON SCHEMA qbank_pooler TO %1").arg(pooler),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION qbank_pooler.login_secret(login text) "
            "RETURNS TABLE (usename text, passwd text) LANGUAGE sql STABLE SECURITY DEFINER "
            "SET search_path = pg_catalog, pg_temp AS $f$ "
            "SELECT a.rolname::text, a.rolpassword FROM pg_catalog.pg_authid a WHERE a.rolname::text = login "
            "AND a.rolcanlogin AND NOT a.rolsuper AND NOT a.rolreplication AND NOT a.rolbypassrls "
            "AND (a.rolvaliduntil IS NULL OR a.rolvaliduntil > pg_catalog.now()) "
            "AND (pg_catalog.pg_has_role(a.oid, '%1'::pg_catalog.regrole, 'MEMBER') "
            "OR pg_catalog.pg_has_role(a.oid, '%2'::pg_catalog.regrole, 'MEMBER')) $f$")
            .arg(teacher, student),
        QStringLiteral("ALTER FUNCTION qbank_pooler.login_secret(text) OWNER TO %1").arg(lookup),
        QStringLiteral("REVOKE ALL ON FUNCTION qbank_pooler.login_secret(text) FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION qbank_pooler.login_secret(text) TO %1").arg(pooler),
        QStringLiteral(
            "DO $$ BEGIN EXECUTE pg_catalog.format('GRANT CONNECT ON DATABASE %I TO %1', current_database()); END $$")
            .arg(pooler),
    };
}

QStringList bankOrderStatements() {
    return {QStringLiteral(
                "DO $m$ DECLARE t record; BEGIN FOR t IN SELECT c.oid, c.relname FROM pg_catalog.pg_class c "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1' "
                "AND c.relkind = 'r' AND c.relname NOT IN ('base', 'list') "
                "AND EXISTS (SELECT FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'seq' "
                "AND NOT a.attisdropped) "
                "AND NOT EXISTS (SELECT FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a "
                "ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] WHERE i.indrelid = c.oid "
                "AND i.indnatts = 1 AND a.attname = 'seq') LOOP "
                "EXECUTE pg_catalog.format('CREATE INDEX ON %1.%I (seq)', t.relname); END LOOP; END $m$")
                .arg(QLatin1String(kSchema))};
}

// Empty when the login has no bound name. The WHERE clause matters even with the own_row policy,
// since the table's owner and superusers see every row.
std::optional<QString> boundName(Database& db) {
    try {
        Statement row = db.prepare(
            QStringLiteral("SELECT 姓名 FROM %1.bound_name WHERE login = session_user::text").arg(kLoginSchema));
        // A lost connection is thrown on, so that it is not mistaken for a login without a bound
        // name; other database errors end in the empty result below.
        if (row.step()) return row.text(0);
    } catch (const DbError& e) {
        // A server laid out before names could be bound binds none.
        if (e.failure() == Failure::Connection) throw;
    }
    return std::nullopt;
}

// Returns false and writes nothing unless `login` is exactly the name of a role that can log in.
// Binding a login again replaces its earlier name.
bool bindName(Database& db, const QString& login, const QString& name) {
    Statement exists =
        db.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname::text = ? AND rolcanlogin"));
    exists.bind(1, login);
    if (!exists.step()) return false;
    Statement bind = db.prepare(QStringLiteral("INSERT INTO %1.bound_name (login, 姓名) VALUES (?, ?) "
                                               "ON CONFLICT (login) DO UPDATE SET 姓名 = EXCLUDED.姓名")
                                    .arg(kLoginSchema));
    bind.bind(1, login);
    // Trimmed because the trigger trims the name in the result row before comparing: a name stored
    // with a leading space would match no result.
    bind.bind(2, basics::trim(name));
    bind.step();
    return true;
}

// Returns whether a row was removed. The role itself is not looked up, so the row of a login since
// dropped can still be deleted.
bool unbindName(Database& db, const QString& login) {
    Statement unbind = db.prepare(QStringLiteral("DELETE FROM %1.bound_name WHERE login = ?").arg(kLoginSchema));
    unbind.bind(1, login);
    unbind.step();
    return db.changes() > 0;
}

}  // namespace store::server
