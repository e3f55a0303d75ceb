// The study store in an SQLite file of its own (data/study.db), beside the
// database of the banks.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <optional>

#include "store/database.h"
#include "store/study.h"
#include "store/studysql.h"

namespace store {

namespace {

// The layout of the file, in PRAGMA user_version. A file of a later version
// was made by a newer program and is not touched.
constexpr int kVersion = 1;

// The size of the write-ahead log from which sync() folds it into the file.
constexpr qint64 kLogLimit = 4 << 20;

const char* const kSchema = R"(
CREATE TABLE answers(
  at INTEGER NOT NULL, day INTEGER NOT NULL,
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL, correct INTEGER NOT NULL, mode TEXT NOT NULL);
CREATE INDEX answers_by_chapter ON answers(bank, student, chapter, correct);
CREATE INDEX answers_by_day ON answers(bank, student, day, correct);
CREATE TABLE wrong_book(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL,
  wrong_count INTEGER NOT NULL, streak INTEGER NOT NULL, last_wrong INTEGER NOT NULL, in_book INTEGER NOT NULL,
  PRIMARY KEY(bank, student, question)) WITHOUT ROWID;
CREATE TABLE reviews(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL, step INTEGER NOT NULL, due_day INTEGER NOT NULL,
  PRIMARY KEY(bank, student, question)) WITHOUT ROWID;
CREATE TABLE favourites(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL,
  stem_hash TEXT NOT NULL, chapter TEXT NOT NULL, added INTEGER NOT NULL,
  PRIMARY KEY(bank, student, question)) WITHOUT ROWID;
CREATE TABLE tests(
  at INTEGER NOT NULL, bank TEXT NOT NULL, student TEXT NOT NULL,
  count INTEGER NOT NULL, correct INTEGER NOT NULL, wrong INTEGER NOT NULL, rating TEXT NOT NULL, elapsed TEXT NOT NULL);
CREATE INDEX tests_by_student ON tests(bank, student, at);
CREATE TABLE positions(
  bank TEXT NOT NULL, student TEXT NOT NULL, question TEXT NOT NULL, position INTEGER NOT NULL,
  PRIMARY KEY(bank, student)) WITHOUT ROWID;
)";

QString unusable(const QString& path, const QString& why) {
    return QStringLiteral("学习记录文件 %1 无法使用:%2").arg(QDir::toNativeSeparators(path), why);
}

// Flushes the file at `path` to the disk, when it exists.
void syncFile(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return;
    const int synced = ::fsync(fd);
    ::close(fd);
    if (synced != 0) throw DbError(unusable(path, QStringLiteral("无法写入磁盘")));
}

Database openFile(const QString& path) {
    try {
        return Database(path);
    } catch (const DbError& e) {
        throw DbError(unusable(path, e.message()), e.code());
    }
}

// The file's own part: its tables made once, its write-ahead log and when
// it reaches the disk; the operations are the engines' common SQL.
class StudyFile : public StudySql {
public:
    StudyFile(const QString& path, StudySync sync)
        : StudySql(nullptr, std::make_unique<Database>(openFile(path))), m_path(path) {
        m_readOnly = sqlite3_db_readonly(db().handle(), "main") == 1;
        const qint64 found = [&] {
            Statement version = db().prepare(QStringLiteral("PRAGMA user_version"));
            return version.step() ? version.integer(0) : 0;
        }();
        if (found > kVersion) throw DbError(unusable(path, QStringLiteral("它由更新版本的程序建立,本程序无法读写它")));
        if (found == 0)
            create(path);
        else
            checkTables(path);
        // Commits go into a write-ahead log. Each waits for the disk, or,
        // opened to sync on its own, hands its writes to the system (kept
        // when the program is killed) and sync() flushes the log later.
        // The log is folded into the file by sync() then, on a connection
        // of its own, so that no commit waits for that either.
        if (!m_readOnly) {
            db().exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            if (sync == StudySync::OnSync) {
                db().exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
                db().exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                m_syncsItself = true;
            } else {
                db().exec(QStringLiteral("PRAGMA synchronous=FULL"));
            }
        }
    }

    ~StudyFile() override {
        // Back to a rollback journal on the way out, so that the file opens
        // for reading where it cannot be written (a write-ahead log needs its
        // shared-memory file written beside it even to read).
        if (m_readOnly) return;
        m_checkpoints.reset();
        dropCachedStatements();
        try {
            db().exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        } catch (const DbError&) {
            // Another connection still reads it: the log stays and is replayed later.
        }
    }

    QString location() const override { return m_path; }
    bool readOnly() const override { return m_readOnly; }

    void sync() override {
        if (!m_syncsItself) return;
        // The log holds every commit since the last checkpoint, which synced
        // the file itself; a log made anew needs its folder entry synced too.
        const QString log = m_path + QStringLiteral("-wal");
        syncFile(log, O_RDONLY);
        syncFile(QFileInfo(m_path).absolutePath(), O_RDONLY | O_DIRECTORY);
        // A long log is folded into the file, beside the commits going on.
        if (QFileInfo(log).size() > kLogLimit) {
            if (!m_checkpoints) m_checkpoints.emplace(openFile(m_path));
            m_checkpoints->exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
    }

private:
    // Every table of the layout is there: a table dropped by another tool
    // names the file now, not as a failed statement later.
    void checkTables(const QString& path) {
        Statement st = db().prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
        QStringList present;
        while (st.step()) present << st.text(0);
        static const QRegularExpression table(QStringLiteral("CREATE TABLE (\\w+)\\("));
        QStringList missing;
        for (auto it = table.globalMatch(QString::fromUtf8(kSchema)); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!present.contains(name)) missing << name;
        }
        if (!missing.isEmpty())
            throw DbError(unusable(
                path,
                QStringLiteral("缺少表 %1,它可能已被其他工具改动或已损坏").arg(missing.join(QStringLiteral("、")))));
    }

    void create(const QString& path) {
        Statement tables = db().prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (tables.step() && tables.integer(0) > 0) throw DbError(unusable(path, QStringLiteral("它不是学习记录文件")));
        if (m_readOnly) throw DbError(unusable(path, QStringLiteral("文件是只读的,无法建立学习记录")));
        Transaction transaction(db());
        db().exec(QString::fromUtf8(kSchema));
        db().exec(QStringLiteral("PRAGMA user_version=%1").arg(kVersion));
        transaction.commit();
    }

    QString m_path;
    bool m_readOnly = false;
    bool m_syncsItself = false;
    /// The connection sync() checkpoints on (only ever used by it).
    std::optional<Database> m_checkpoints;
};

}  // namespace

std::unique_ptr<StudyStore> openStudyFile(const QString& path, StudySync sync) {
    return std::make_unique<StudyFile>(path, sync);
}

QString studyPathBeside(const QString& bankFile) {
    return QFileInfo(bankFile).absolutePath() + QStringLiteral("/study.db");
}

void moveStudyBank(const QString& path, const QString& from, const QString& to) {
    if (!QFileInfo(path).isFile()) return;
    StudyFile study(path, StudySync::EachCommit);
    if (study.readOnly()) throw DbError(unusable(path, QStringLiteral("文件是只读的")));
    study.batch([&] {
        if (to.isEmpty())
            study.dropBank(from);
        else
            study.renameBank(from, to);
    });
}

bool hasStudyRecords(const StudyStore& from, const QString& student) {
    const auto* sql = dynamic_cast<const StudySql*>(&from);
    return sql && sql->hasRecordsOf(student);
}

void copyStudyRecords(const StudyStore& from, StudyStore& to, const QString& student) {
    const auto* source = dynamic_cast<const StudySql*>(&from);
    auto* target = dynamic_cast<StudySql*>(&to);
    if (!source || !target) throw DbError(QStringLiteral("学习记录无法在这两处之间转移"));
    target->batch([&] { target->copyRecordsOf(*source, student); });
}

}  // namespace store
