#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "store/database.h"
#include "store/question.h"

namespace store {

/// A bank as the practice program takes it at login: its question count and
/// its IDs as text in ascending 标识 order, and where each whole-number ID is
/// stored (the row id of its first row, by the ID's value), so that a
/// question is found without searching the bank. IDs stored as text, and a
/// bank whose rows have no row id (a view, a table without one), have no
/// entry in `rowids`.
struct BankIndex {
    int total = 0;
    QStringList ids;
    QHash<qint64, qint64> rowids;
};

/// How the editor saves the question on screen.
enum class SaveKind {
    /// Started by "出 题": inserted under its number, or, when that number
    /// was taken since (another author), under the next free one.
    New,
    /// Anything else: the row with its 标识 is updated (its picture only when
    /// the question has one), or inserted when there is none.
    Existing,
};

/// One row of a bank and where it is stored: its row id (Dialect::rowId()).
/// Several rows may hold one 标识 (an import appends without looking), so the
/// row id is what names one of them.
struct StoredRow {
    qint64 rowid = -1;
    Question question;
    bool operator==(const StoredRow&) const = default;
};

/// One entry of the editor's list: a row's 标识 as text and its row id.
struct BankEntry {
    QString id;
    qint64 rowid = -1;
    bool operator==(const BankEntry&) const = default;
};

/// Which columns Bank::rows() reads: 标识 and 题目, or all.
enum class RowContent { IdAndStem, Whole };

/// What a save did.
struct SaveOutcome {
    QString id;               ///< the 标识 the question is stored under
    bool inserted = false;    ///< a row was inserted (not updated)
    bool renumbered = false;  ///< a new question's number was taken: it got `id` instead
    qint64 rowid = -1;        ///< the row inserted, or the first row updated
    QList<StoredRow> before;  ///< the rows an update changed, as they were before it
};

/// How a BankWriter starts: by emptying the bank, or after its rows.
enum class WriteMode { EmptyFirst, Append };

/// One bank of one database: the table of its questions. A Bank is a view on
/// the connection (its name and nothing else) and cheap to make for each
/// use; it does not check that the bank exists, the first statement does.
/// Every value goes into a statement as a bound parameter, so no text can
/// change what a statement does. The question with an ID is the row whose
/// 标识 reads as that text (the form ids() lists); when several rows have it,
/// the first in the table. Every operation throws DbError, explained in
/// Chinese, for instance when the bank does not exist or lacks a column it
/// needs.
class Bank {
public:
    /// The bank stored as `name` (exactly; Catalogue::find() gives the stored
    /// name of a typed one) in `db`.
    Bank(Database& db, const QString& name) : m_db(&db), m_name(name) {}

    const QString& name() const { return m_name; }
    Database& database() const { return *m_db; }

    /// The number of rows.
    int count() const;

    /// Every 标识 as text, in ascending 标识 order (as the database orders the
    /// stored values: numbers by value, before texts). Only the IDs are
    /// sorted, not whole rows.
    QStringList ids() const;

    /// The IDs of ids() and where the whole-number ones are stored, read in
    /// one statement so that both describe the same moment.
    BankIndex index() const;

    /// The distinct 章节 values, in the order the database returns them.
    QStringList chapters() const;

    /// The IDs of the questions whose 章节 is exactly `chapter`, as text, in
    /// the order the database returns them.
    QStringList chapterIds(const QString& chapter) const;

    /// The question with the ID `id`, or nothing. `rowHint` is where the ID
    /// was stored at login (BankIndex::rowids): that row is read directly
    /// while it still holds the ID; otherwise the bank is searched. A column
    /// the bank lacks reads as the empty text.
    std::optional<Question> read(const QString& id, std::optional<qint64> rowHint = std::nullopt) const;

    /// The number "出 题" gives a new question: the largest 标识 plus one, 1
    /// for an empty bank. Only whole numbers count once a text is the largest
    /// (the database sorts any text above every number, so one imported row
    /// with a textual 标识 would otherwise restart the numbering).
    qint64 nextId() const;

    /// Saves `q` as the editor does, in one immediate transaction (the write
    /// lock is taken before the ID is checked, so no other program can take
    /// the number in between). SaveKind::New inserts under q.id, or under the
    /// next free number when q.id is taken: then `renumbered(newId)` runs
    /// inside the transaction before the insert and returns the picture value
    /// to store (it may throw; nothing is saved then). SaveKind::Existing
    /// updates every column of the question with q.id but the ID, the picture
    /// only when q.picture is not empty, or inserts q when there is none.
    SaveOutcome save(const Question& q, SaveKind kind,
                     const std::function<QString(const QString& newId)>& renumbered = {}) const;

    /// Every row's 标识 (as text) and row id, in ascending 标识 order, rows of
    /// one 标识 in the order they were stored: the editor's list, one entry
    /// per row. Throws DbError, also for a table without row ids (made by
    /// another tool), whose rows cannot be told apart.
    QList<BankEntry> entries() const;

    /// Every row with its row id and the columns `content` names (the others
    /// stay empty), in the store's own order. Throws DbError like entries().
    QList<StoredRow> rows(RowContent content) const;

    /// The question with the ID `id` and where it is stored: the row
    /// `rowHint` while it still holds the ID, else the first row with it; or
    /// nothing.
    std::optional<StoredRow> find(const QString& id, std::optional<qint64> rowHint = std::nullopt) const;

    /// Deletes the row `rowid` if it still holds the question `id` (a row id
    /// is used again once its row is gone), in one immediate transaction.
    /// Returns the row as it was, or nothing when there is no such row (any
    /// more): nothing is deleted then.
    std::optional<StoredRow> remove(qint64 rowid, const QString& id) const;

    /// How many rows name the picture file `stored` (a stored 图片 value; "\"
    /// and "/" separate alike).
    int pictureUsers(const QString& stored) const;

    /// Puts rows back as `rows` hold them, in one immediate transaction: a row
    /// that is still stored under its row id and 标识 gets every column back;
    /// any other is inserted anew. Returns where each row is stored now, in
    /// the order of `rows`.
    QList<qint64> restore(const QList<StoredRow>& rows) const;

private:
    bool idTaken(const QString& id) const;
    /// The row id of the row inserted last on this connection.
    qint64 lastRowid() const;

    Database* m_db;
    QString m_name;
};

/// Questions written into a bank in one transaction, by the engine's bulk
/// insert (one prepared statement on a file, COPY on a server): the import. The constructor takes the write
/// lock and, for WriteMode::EmptyFirst, deletes every row; add() inserts one
/// question (every column, as text); commit() makes it all stay. Destroyed
/// uncommitted (an error, a failed row), it rolls everything back: the bank
/// is then exactly as before. Throws DbError (a missing bank or column, a
/// constraint of a table made elsewhere, a full disk, the lock held too long).
class BankWriter {
public:
    BankWriter(const Bank& bank, WriteMode mode);
    ~BankWriter();
    BankWriter(const BankWriter&) = delete;
    BankWriter& operator=(const BankWriter&) = delete;

    void add(const Question& q);
    void commit();

private:
    Database& m_db;
    Transaction m_transaction;
    // Ended before the transaction rolls back.
    std::unique_ptr<engine::BulkInsert> m_insert;
    // The rows' 图片 values, stored on a server at the commit.
    QStringList m_pictures;
};

/// Questions gathered for a bank and then written into it in one
/// transaction: the workbook import. On a file the rows wait in the
/// connection's temporary store (a file of its own, not the database), so
/// that reading a workbook, however slow, holds no lock on the database and
/// the other program's results go in meanwhile; commit() takes the write
/// lock only to write them. On a server, where writing one bank keeps no
/// other writer waiting, they go straight into a BankWriter. The constructor
/// checks that the bank and its columns are there (DbError as BankWriter
/// gives). Destroyed uncommitted, nothing of it reaches the bank. Not
/// copyable.
class BankImport {
public:
    BankImport(const Bank& bank, WriteMode mode);
    ~BankImport();
    BankImport(const BankImport&) = delete;
    BankImport& operator=(const BankImport&) = delete;

    void add(const Question& q);
    /// Writes the rows gathered (emptying the bank first for
    /// WriteMode::EmptyFirst) in one transaction; `written` hears the count
    /// of rows written so far. Throws DbError; the bank is then as before.
    void commit(const std::function<void(int written)>& written = {});

private:
    Bank m_bank;
    WriteMode m_mode;
    std::unique_ptr<BankWriter> m_direct;
    std::unique_ptr<engine::BulkInsert> m_staged;
    bool m_staging = false;  // the temporary store's transaction is open
    int m_count = 0;
};

/// How a BankReader reads.
enum class ReadFrom {
    /// The bank itself, as the rows are stepped.
    Bank,
    /// A copy of the bank taken at once (on a file into the connection's
    /// temporary store, in one statement): a slow reader, the export, holds
    /// the file's read lock only while the copy is made, so that the other
    /// program's writes do not wait for it, and reads one moment of the bank.
    /// A server reads one moment anyway and keeps no writer waiting. One
    /// such reader at a time per connection.
    Snapshot,
};

/// Every row of a bank in the store's own order (no sorting): the export's
/// reader. The constructor prepares the statement, so a missing bank fails
/// before anything else is done, and checks that the bank has all eleven
/// columns (DbError "题库“…”缺少列“…”" otherwise).
class BankReader {
public:
    explicit BankReader(const Bank& bank, ReadFrom from = ReadFrom::Bank);
    ~BankReader();
    BankReader(BankReader&&) noexcept;
    BankReader& operator=(BankReader&&) = delete;
    BankReader(const BankReader&) = delete;
    BankReader& operator=(const BankReader&) = delete;

    /// Steps to the next row; false after the last. Throws DbError.
    bool next();
    /// The text of `column` in the current row; NULL reads as the empty text.
    QString text(Column column) const;
    /// The value of `column` in the current row as a whole number (NULL and a
    /// text that is no number read as 0, a real is cut to its whole part).
    qint64 number(Column column) const;

private:
    Database* m_db;
    bool m_snapshot = false;  // the copy is to be dropped
    Statement m_rows;
    std::array<int, kColumnCount> m_at{};
};

}  // namespace store
