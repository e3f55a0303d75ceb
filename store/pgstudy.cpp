// The study records on the classroom server, in their own schema.

#include "store/pgstudy.h"

#include "store/database.h"
#include "store/serverschema.h"
#include "store/serversettings.h"
#include "store/studysql.h"

namespace store {

namespace server {

QStringList studyStatements() {
    const QString s = QLatin1String(kStudySchema);
    const QString teacher = QLatin1String(kTeacherRole);
    const QString student = QLatin1String(kStudentRole);
    const QString owner = QLatin1String(kOwnerRole);
    // Each row names the login that wrote it; the server fills it in.
    const QString login = QStringLiteral("login text NOT NULL DEFAULT session_user, ");
    const QStringList tables{
        QStringLiteral("answers(%1at bigint NOT NULL, day bigint NOT NULL, bank text NOT NULL, student text NOT NULL, "
                       "question text NOT NULL, stem_hash text NOT NULL, chapter text NOT NULL, correct integer NOT "
                       "NULL, mode text NOT NULL, seq bigserial)"),
        QStringLiteral("wrong_book(%1bank text NOT NULL, student text NOT NULL, question text NOT NULL, stem_hash text "
                       "NOT NULL, chapter text NOT NULL, wrong_count integer NOT NULL, streak integer NOT NULL, "
                       "last_wrong bigint NOT NULL, in_book integer NOT NULL, "
                       "PRIMARY KEY(login, bank, student, question))"),
        QStringLiteral("reviews(%1bank text NOT NULL, student text NOT NULL, question text NOT NULL, stem_hash text "
                       "NOT NULL, chapter text NOT NULL, step integer NOT NULL, due_day bigint NOT NULL, "
                       "PRIMARY KEY(login, bank, student, question))"),
        QStringLiteral("favourites(%1bank text NOT NULL, student text NOT NULL, question text NOT NULL, stem_hash "
                       "text NOT NULL, chapter text NOT NULL, added bigint NOT NULL, "
                       "PRIMARY KEY(login, bank, student, question))"),
        QStringLiteral("tests(%1at bigint NOT NULL, bank text NOT NULL, student text NOT NULL, count integer NOT NULL, "
                       "correct integer NOT NULL, wrong integer NOT NULL, rating text NOT NULL, elapsed text NOT "
                       "NULL, seq bigserial)"),
        QStringLiteral("positions(%1bank text NOT NULL, student text NOT NULL, question text NOT NULL, position "
                       "integer NOT NULL, PRIMARY KEY(login, bank, student))"),
        // The writes made, by the ID their program gave them: one sent again
        // after a lost connection is made once.
        QStringLiteral("writes(%1id text NOT NULL, made timestamptz NOT NULL DEFAULT now(), PRIMARY KEY(login, id))"),
    };
    QStringList statements{
        // The owner role owns the tables (and so alone sees every row where
        // the functions of the layout rename or delete a bank's entries).
        QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(s, owner),
    };
    for (const QString& table : tables) {
        const QString name = table.left(table.indexOf(QLatin1Char('(')));
        const QString t = s + QLatin1Char('.') + name;
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1.").arg(s) + table.arg(login)
                   << QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(t, owner)
                   << QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(t)
                   << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2, %3").arg(t, student, teacher)
                   << QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(t)
                   // Every login reads and writes its own rows.
                   << QStringLiteral("DROP POLICY IF EXISTS own_rows ON %1").arg(t)
                   << QStringLiteral(
                          "CREATE POLICY own_rows ON %1 TO %2, %3 USING (login = session_user) "
                          "WITH CHECK (login = session_user)")
                          .arg(t, student, teacher)
                   // A teacher reads the whole class's.
                   << QStringLiteral("DROP POLICY IF EXISTS class_reads ON %1").arg(t)
                   << QStringLiteral("CREATE POLICY class_reads ON %1 FOR SELECT TO %2 USING (true)").arg(t, teacher);
        if (table.contains(QLatin1String("bigserial")))
            statements << QStringLiteral("GRANT USAGE ON SEQUENCE %1_seq_seq TO %2, %3").arg(t, student, teacher);
    }
    statements
        << QStringLiteral(
               "CREATE INDEX IF NOT EXISTS answers_by_chapter ON %1.answers(bank, student, chapter, correct)")
               .arg(s)
        << QStringLiteral("CREATE INDEX IF NOT EXISTS answers_by_day ON %1.answers(bank, student, day, correct)").arg(s)
        << QStringLiteral("CREATE INDEX IF NOT EXISTS tests_by_student ON %1.tests(bank, student, at)").arg(s);

    // A bank renamed or deleted takes its entries with it: called by the
    // functions of the layout that do so (as the owner role), by nobody else.
    QString renamed, dropped;
    for (const QString& name : StudySql::tableNames()) {
        const QString t = s + QLatin1Char('.') + name;
        renamed += QStringLiteral(
                       "DELETE FROM %1 WHERE bank = new_name; "
                       "UPDATE %1 SET bank = new_name WHERE bank = old_name; ")
                       .arg(t);
        dropped += QStringLiteral("DELETE FROM %1 WHERE bank = old_name; ").arg(t);
    }
    const QString function = QStringLiteral(
        "CREATE OR REPLACE FUNCTION %1.%2 RETURNS void LANGUAGE plpgsql "
        "SET search_path = pg_catalog, pg_temp AS $f$ BEGIN %3 END $f$");
    statements << function.arg(s, QStringLiteral("bank_renamed(old_name text, new_name text)"), renamed)
               << function.arg(s, QStringLiteral("bank_dropped(old_name text)"), dropped);
    for (const char* f : {"bank_renamed(text, text)", "bank_dropped(text)"}) {
        statements << QStringLiteral("ALTER FUNCTION %1.%2 OWNER TO %3").arg(s, QLatin1String(f), owner)
                   << QStringLiteral("REVOKE ALL ON FUNCTION %1.%2 FROM PUBLIC").arg(s, QLatin1String(f));
    }
    return statements;
}

}  // namespace server

namespace {

// The server's part: the writes made, kept by ID; and a clear word when
// the server was laid out before it kept study records.
class StudyServer : public StudySql {
public:
    StudyServer(Database* db, std::unique_ptr<Database> owned) : StudySql(db, std::move(owned)) {
        Statement tables = this->db().prepare(QStringLiteral("SELECT pg_catalog.to_regclass('%1.writes') IS NOT NULL")
                                                  .arg(QLatin1String(server::kStudySchema)));
        if (!tables.step() || tables.integer(0) == 0)
            throw DbError(QStringLiteral("服务器 %1 上还没有学习记录的表:请管理服务器的老师用新版本的 qbank-server "
                                         "重新设置一次数据库(setup),学习记录才能存到服务器上。")
                              .arg(location()));
    }

    bool claimWrite(const QString& id) override {
        Statement claim = db().prepare(QStringLiteral("INSERT INTO %1.writes(id) VALUES(?) ON CONFLICT DO NOTHING")
                                           .arg(QLatin1String(server::kStudySchema)));
        claim.bind(1, id);
        claim.run();
        return db().changes() > 0;
    }
};

}  // namespace

std::unique_ptr<StudyStore> openStudyServer(const ServerSettings& server, const QString& password) {
    return std::make_unique<StudyServer>(nullptr, std::make_unique<Database>(server, password));
}

std::unique_ptr<StudyStore> openStudyServer(Database& db) { return std::make_unique<StudyServer>(&db, nullptr); }

}  // namespace store
