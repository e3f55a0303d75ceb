#include "store/bank.h"

#include <utility>

#include "store/dialect.h"
#include "store/engine.h"
#include "store/pictures.h"

namespace store {

namespace {

// Where each of the eleven columns is in the result of `st` (a SELECT *),
// found once per statement; -1 for a column the table lacks.
std::array<int, kColumnCount> columnsOf(const Statement& st) {
    std::array<int, kColumnCount> at{};
    for (const Column column : kColumns) at[size_t(column)] = st.columnIndex(columnName(column));
    return at;
}

Question questionOf(const Statement& st, const std::array<int, kColumnCount>& at) {
    Question q;
    for (const Column column : kColumns) {
        const int index = at[size_t(column)];
        if (index >= 0) q.setValue(column, st.text(index));
    }
    return q;
}

// The bank's name in its table form, and the statement part " FROM <bank>".
QString table(const Bank& bank) { return bank.database().dialect().table(bank.name()); }
QString from(const Bank& bank) { return QStringLiteral(" FROM ") + table(bank); }

const QString kId = QStringLiteral("标识");

// One question into the bank: every column named, every value bound.
QString insertStatement(const Bank& bank) {
    return QStringLiteral("INSERT INTO ") + table(bank) + QStringLiteral(" (") +
           columnNames().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

// The eleven values of `q` in column order, the ID in the form the engine stores.
QStringList valuesOf(const Database& db, const Question& q) {
    QStringList values;
    values.reserve(kColumnCount);
    for (const Column column : kColumns)
        values << (column == Column::Id ? db.dialect().storedId(q.id) : q.value(column));
    return values;
}

void bindQuestion(Statement& st, const Database& db, const Question& q) {
    const QStringList values = valuesOf(db, q);
    for (int i = 0; i < values.size(); ++i) st.bind(i + 1, values[i]);
}

// Keeps other writers of the bank away until the transaction ends (on a file
// the transaction's write lock already does).
void lockForWriting(const Bank& bank) {
    const QString lock = bank.database().dialect().lockForWriting(table(bank));
    if (!lock.isEmpty()) bank.database().exec(lock);
}

// A statement whose first column is the row id. A table without row ids (made
// by another tool) is named as the reason, rather than as a missing column.
Statement withRowid(const Bank& bank, const QString& sql) {
    Database& db = bank.database();
    const auto failed = [&](const DbError& e) -> DbError {
        if (e.failure() == Failure::Connection) return e;
        try {
            // A server reports a statement's errors when it runs.
            Statement exists = db.prepare(QStringLiteral("SELECT 标识") + from(bank) + QStringLiteral(" LIMIT 0"));
            exists.step();
        } catch (const DbError& missing) {
            return missing;  // the bank itself is missing or damaged: its own message
        }
        return DbError(
            QStringLiteral("题库“%1”的表没有行号(由其他工具建立),无法逐条删除、撤销或查找其中的题目").arg(bank.name()));
    };
    if (db.dialect().isServer()) {
        try {
            Statement probe =
                db.prepare(QStringLiteral("SELECT ") + db.dialect().rowId() + from(bank) + QStringLiteral(" LIMIT 0"));
            probe.step();
        } catch (const DbError& e) {
            throw failed(e);
        }
    }
    try {
        return db.prepare(sql);
    } catch (const DbError& e) {
        throw failed(e);
    }
}

// "SELECT <row id>, <columns> FROM <bank>"
QString selectWithRowid(const Bank& bank, const QString& columns) {
    return QStringLiteral("SELECT ") + bank.database().dialect().rowId() + QStringLiteral(", ") + columns + from(bank);
}

// The current row of a statement from selectWithRowid().
StoredRow storedRowOf(const Statement& st, const std::array<int, kColumnCount>& at) {
    return {st.integer(0), questionOf(st, at)};
}

}  // namespace

// ---------------------------------------------------------------- Bank

int Bank::count() const {
    Statement st = m_db->prepare(QStringLiteral("SELECT count(*)") + from(*this));
    return st.step() ? int(st.integer(0)) : 0;
}

QStringList Bank::ids() const {
    // Only 标识 is read and sorted: sorting whole rows would move every text
    // of the bank through SQLite's sorter (and its temporary files), half a
    // second at 100,000 questions.
    Statement st = m_db->prepare(QStringLiteral("SELECT 标识") + from(*this) + QStringLiteral(" order by ") +
                                 m_db->dialect().idOrder(kId));
    QStringList ids;
    while (st.step()) ids << st.text(0);
    return ids;
}

BankIndex Bank::index() const {
    const Dialect& dialect = m_db->dialect();
    BankIndex index;
    const QString order = from(*this) + QStringLiteral(" order by ") + dialect.idOrder(kId);
    std::optional<Statement> st;
    bool withRowid = true;
    bool row = false;
    try {
        st.emplace(m_db->prepare(QStringLiteral("SELECT 标识, ") + dialect.rowId() + QStringLiteral(", ") +
                                 dialect.isWholeNumber(kId) + order));
        row = st->step();  // a server finds out here
    } catch (const DbError& e) {
        if (e.failure() == Failure::Connection) throw;
        // A table without row ids: its questions are searched when shown.
        withRowid = false;
        st.emplace(m_db->prepare(QStringLiteral("SELECT 标识") + order));
        row = st->step();
    }
    for (; row; row = st->step()) {
        index.ids << st->text(0);
        if (!withRowid || st->isNull(1) || st->integer(2) == 0) continue;
        // The first row of an ID is the one a search finds.
        const qint64 id = st->integer(0);
        const qint64 rowid = st->integer(1);
        const auto known = index.rowids.find(id);
        if (known == index.rowids.end())
            index.rowids.insert(id, rowid);
        else if (rowid < *known)
            *known = rowid;
    }
    index.total = int(index.ids.size());
    return index;
}

QStringList Bank::chapters() const {
    Statement st = m_db->prepare(m_db->dialect().distinctValues(QStringLiteral("章节"), table(*this)));
    QStringList chapters;
    while (st.step()) chapters << st.text(0);
    return chapters;
}

QStringList Bank::chapterIds(const QString& chapter) const {
    Statement st = m_db->prepare(QStringLiteral("SELECT 标识") + from(*this) + QStringLiteral(" where 章节=?") +
                                 m_db->dialect().tableOrder());
    st.bind(1, chapter);
    QStringList ids;
    while (st.step()) ids << st.text(0);
    return ids;
}

std::optional<Question> Bank::read(const QString& id, std::optional<qint64> rowHint) const {
    const Dialect& dialect = m_db->dialect();
    // A bank has no index on 标识, so finding an ID means reading the table
    // up to it: tens of milliseconds at 100,000 questions. The row where the
    // ID was at login is read directly instead, and is taken only while it
    // still holds that ID.
    if (rowHint) {
        Statement st =
            m_db->prepare(QStringLiteral("SELECT *") + from(*this) + QStringLiteral(" WHERE ") + dialect.rowId() +
                          QStringLiteral(" = ?1 AND ") + dialect.asText(kId) + QStringLiteral(" = ?2"));
        st.bind(1, *rowHint);
        st.bind(2, id);
        if (st.step()) return questionOf(st, columnsOf(st));
    }
    // The IDs were read as text from the bank, so comparing the text form of
    // 标识 finds the row whatever the column's affinity or the stored type.
    const auto first = [&](const QString& order) -> std::optional<Question> {
        Statement st =
            m_db->prepare(QStringLiteral("SELECT *") + from(*this) + QStringLiteral(" WHERE ") + dialect.asText(kId) +
                          QStringLiteral(" = ?1") + order + QStringLiteral(" LIMIT 1"));
        st.bind(1, id);
        if (!st.step()) return std::nullopt;
        return questionOf(st, columnsOf(st));
    };
    if (dialect.tableOrder().isEmpty()) return first({});
    try {
        return first(dialect.tableOrder());
    } catch (const DbError& e) {
        if (e.failure() == Failure::Connection) throw;
        // A table made by another tool, without the row number: the first
        // row the server finds.
        return first({});
    }
}

qint64 Bank::nextId() const {
    // The largest 标识 of any kind, and the largest whole number, in one pass.
    Statement st = m_db->prepare(m_db->dialect().nextIdQuery(table(*this)));
    if (!st.step() || st.isNull(0)) return 1;
    bool number = false;
    st.text(0).toLongLong(&number);
    return (number ? st.integer(0) : st.integer(1)) + 1;
}

bool Bank::idTaken(const QString& id) const {
    Statement st = m_db->prepare(QStringLiteral("SELECT 1") + from(*this) + QStringLiteral(" WHERE ") +
                                 m_db->dialect().asText(kId) + QStringLiteral(" = ?"));
    st.bind(1, id);
    return st.step();
}

SaveOutcome Bank::save(const Question& q, SaveKind kind,
                       const std::function<QString(const QString& newId)>& renumbered) const {
    // The write lock is taken before the check, so no other program can take
    // the number between the check and the insert.
    Transaction transaction(*m_db);
    lockForWriting(*this);
    SaveOutcome outcome;
    outcome.id = q.id;
    Question row = q;
    const bool exists = idTaken(q.id);
    if (exists && kind == SaveKind::New) {
        qint64 next = nextId();
        while (idTaken(QString::number(next))) ++next;
        outcome.id = QString::number(next);
        outcome.renumbered = true;
        row.id = outcome.id;
        if (renumbered) row.picture = renumbered(outcome.id);
    }
    if (!exists || outcome.renumbered) {
        Statement insert = m_db->prepare(insertStatement(*this));
        bindQuestion(insert, *m_db, row);
        insert.run();
        outcome.inserted = true;
        outcome.rowid = lastRowid();
    } else {
        // What the update overwrites, for taking it back.
        Statement before = withRowid(*this, selectWithRowid(*this, QStringLiteral("*")) + QStringLiteral(" WHERE ") +
                                                m_db->dialect().asText(kId) + QStringLiteral(" = ?"));
        before.bind(1, q.id);
        const auto at = columnsOf(before);
        while (before.step()) outcome.before << storedRowOf(before, at);
        if (!outcome.before.isEmpty()) outcome.rowid = outcome.before.first().rowid;
        // Without a new picture the stored one stays.
        QList<Column> changed;
        for (const Column column : kColumns) {
            if (column != Column::Id && (column != Column::Picture || !q.picture.isEmpty())) changed << column;
        }
        QStringList set;
        for (const Column column : changed) set << columnName(column) + QStringLiteral("=?");
        Statement update = m_db->prepare(QStringLiteral("update ") + table(*this) + QStringLiteral(" set ") +
                                         set.join(QLatin1Char(',')) + QStringLiteral(" where ") +
                                         m_db->dialect().asText(kId) + QStringLiteral("=?"));
        int parameter = 1;
        for (const Column column : changed) update.bind(parameter++, q.value(column));
        update.bind(parameter, q.id);
        update.run();
    }
    // On a server the picture goes with the row, in its transaction.
    storeRowPictures(*m_db, {row.picture});
    transaction.commit();
    return outcome;
}

qint64 Bank::lastRowid() const {
    // Row ids grow: the row just inserted has the largest.
    Statement st =
        m_db->prepare(QStringLiteral("SELECT max(") + m_db->dialect().rowId() + QStringLiteral(")") + from(*this));
    return st.step() ? st.integer(0) : -1;
}

QList<BankEntry> Bank::entries() const {
    const Dialect& dialect = m_db->dialect();
    // IDs in the order the file gives them (numbers by value, then texts),
    // whatever type the engine keeps the column in.
    Statement st = withRowid(*this, selectWithRowid(*this, kId) + QStringLiteral(" order by ") + dialect.idOrder(kId) +
                                        QStringLiteral(", ") + dialect.rowId());
    QList<BankEntry> entries;
    while (st.step()) entries.append({st.text(1), st.integer(0)});
    return entries;
}

QList<StoredRow> Bank::rows(RowContent content) const {
    const QString columns = content == RowContent::Whole ? QStringLiteral("*") : QStringLiteral("标识, 题目");
    Statement st = withRowid(*this, selectWithRowid(*this, columns));
    const auto at = columnsOf(st);
    QList<StoredRow> rows;
    while (st.step()) rows << storedRowOf(st, at);
    return rows;
}

std::optional<StoredRow> Bank::find(const QString& id, std::optional<qint64> rowHint) const {
    const Dialect& dialect = m_db->dialect();
    const QString byId = QStringLiteral(" WHERE ") + dialect.asText(kId) + QStringLiteral(" = ?1");
    if (rowHint) {
        Statement st = withRowid(*this, selectWithRowid(*this, QStringLiteral("*")) + byId + QStringLiteral(" AND ") +
                                            dialect.rowId() + QStringLiteral(" = ?2"));
        st.bind(1, id);
        st.bind(2, *rowHint);
        if (st.step()) return storedRowOf(st, columnsOf(st));
    }
    Statement st = withRowid(*this, selectWithRowid(*this, QStringLiteral("*")) + byId + QStringLiteral(" LIMIT 1"));
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return storedRowOf(st, columnsOf(st));
}

std::optional<StoredRow> Bank::remove(qint64 rowid, const QString& id) const {
    Transaction transaction(*m_db);
    lockForWriting(*this);
    const auto row = find(id, rowid);
    if (!row || row->rowid != rowid) return std::nullopt;
    Statement del = m_db->prepare(QStringLiteral("DELETE") + from(*this) + QStringLiteral(" WHERE ") +
                                  m_db->dialect().rowId() + QStringLiteral(" = ?"));
    del.bind(1, rowid);
    del.run();
    transaction.commit();
    return row;
}

int Bank::pictureUsers(const QString& stored) const {
    QString path = stored;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    Statement st = m_db->prepare(QStringLiteral("SELECT count(*)") + from(*this) +
                                 QStringLiteral(" WHERE replace(图片, '/', '\\') = ?"));
    st.bind(1, path);
    return st.step() ? int(st.integer(0)) : 0;
}

QList<qint64> Bank::restore(const QList<StoredRow>& rows) const {
    Transaction transaction(*m_db);
    lockForWriting(*this);
    QStringList set;
    for (const Column column : kColumns) set << columnName(column) + QStringLiteral("=?");
    Statement update =
        m_db->prepare(QStringLiteral("UPDATE ") + table(*this) + QStringLiteral(" SET ") + set.join(QLatin1Char(',')) +
                      QStringLiteral(" WHERE ") + m_db->dialect().rowId() + QStringLiteral(" = ? AND ") +
                      m_db->dialect().asText(kId) + QStringLiteral(" = ?"));
    Statement insert = m_db->prepare(insertStatement(*this));
    QList<qint64> where;
    for (const StoredRow& row : rows) {
        if (row.rowid >= 0) {
            bindQuestion(update, *m_db, row.question);
            update.bind(kColumnCount + 1, row.rowid);
            update.bind(kColumnCount + 2, row.question.id);
            update.run();
            update.reset();
            if (m_db->changes() > 0) {
                where << row.rowid;
                continue;
            }
        }
        bindQuestion(insert, *m_db, row.question);
        insert.run();
        insert.reset();
        where << lastRowid();
    }
    QStringList pictures;
    for (const StoredRow& row : rows) pictures << row.question.picture;
    storeRowPictures(*m_db, pictures);
    transaction.commit();
    return where;
}

// ---------------------------------------------------------------- BankWriter

namespace {

std::unique_ptr<engine::BulkInsert> emptiedAndStarted(const Bank& bank, WriteMode mode) {
    Database& db = bank.database();
    lockForWriting(bank);
    if (mode == WriteMode::EmptyFirst) db.exec(QStringLiteral("DELETE") + from(bank));
    return db.bulkInsert(table(bank), columnNames());
}

}  // namespace

BankWriter::BankWriter(const Bank& bank, WriteMode mode)
    : m_db(bank.database()), m_transaction(bank.database()), m_insert(emptiedAndStarted(bank, mode)) {}

BankWriter::~BankWriter() = default;

void BankWriter::add(const Question& q) {
    m_insert->add(valuesOf(m_db, q));
    if (!q.picture.isEmpty() && m_db.dialect().isServer()) m_pictures << q.picture;
}

void BankWriter::commit() {
    m_insert->finish();
    // After the bulk insert: no other statement may run during it.
    storeRowPictures(m_db, m_pictures);
    m_transaction.commit();
}

// ---------------------------------------------------------------- BankImport

namespace {

const QString kStaging = QStringLiteral("temp.qbank_import");

// The staging table's columns: c0 … c10, in the order of kColumns.
QStringList stagingColumns() {
    QStringList columns;
    for (int i = 0; i < kColumnCount; ++i) columns << QStringLiteral("c%1").arg(i);
    return columns;
}

void dropStaging(Database& db) {
    try {
        db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kStaging);
    } catch (const DbError&) {
        // Gone with the connection at the latest.
    }
}

}  // namespace

BankImport::BankImport(const Bank& bank, WriteMode mode) : m_bank(bank), m_mode(mode) {
    Database& db = bank.database();
    if (db.dialect().isServer()) {
        m_direct = std::make_unique<BankWriter>(bank, mode);
        return;
    }
    // Preparing the insert checks the bank and its columns, reading the
    // schema only for that moment.
    db.prepare(insertStatement(bank));
    dropStaging(db);
    db.exec(QStringLiteral("CREATE TABLE ") + kStaging + QStringLiteral("(") +
            stagingColumns().join(QStringLiteral(", ")) + QStringLiteral(")"));
    m_staged = db.bulkInsert(kStaging, stagingColumns());
    // A deferred transaction that writes only the temporary store takes no
    // lock on the database file.
    db.exec(QStringLiteral("BEGIN"));
    m_staging = true;
}

BankImport::~BankImport() {
    if (m_direct) return;
    Database& db = m_bank.database();
    m_staged.reset();
    if (m_staging) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
        }
    }
    dropStaging(db);
}

void BankImport::add(const Question& q) {
    if (m_direct) {
        m_direct->add(q);
    } else {
        QStringList values;
        values.reserve(kColumnCount);
        for (const Column column : kColumns) values << q.value(column);
        m_staged->add(values);
    }
    ++m_count;
}

void BankImport::commit(const std::function<void(int written)>& written) {
    if (m_direct) {
        m_direct->commit();
        if (written) written(m_count);
        return;
    }
    Database& db = m_bank.database();
    m_staged->finish();
    m_staged.reset();
    db.exec(QStringLiteral("COMMIT"));
    m_staging = false;
    BankWriter writer(m_bank, m_mode);
    {
        Statement rows = db.prepare(QStringLiteral("SELECT ") + stagingColumns().join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM ") + kStaging + QStringLiteral(" ORDER BY rowid"));
        Question q;
        int done = 0;
        while (rows.step()) {
            for (const Column column : kColumns) q.setValue(column, rows.text(int(column)));
            writer.add(q);
            if (written) written(++done);
        }
    }
    writer.commit();
}

// ---------------------------------------------------------------- BankReader

namespace {

const QString kSnapshot = QStringLiteral("temp.qbank_export");

// The rows of `bank`, or of a copy of it made now in the temporary store.
Statement readerStatement(const Bank& bank, ReadFrom from) {
    Database& db = bank.database();
    if (from == ReadFrom::Bank || db.dialect().isServer())
        return db.prepare(QStringLiteral("SELECT *") + ::store::from(bank) + db.dialect().tableOrder());
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kSnapshot);
    // One statement: one read transaction, as short as the copy.
    db.exec(QStringLiteral("CREATE TABLE ") + kSnapshot + QStringLiteral(" AS SELECT *") + ::store::from(bank));
    return db.prepare(QStringLiteral("SELECT * FROM ") + kSnapshot + QStringLiteral(" ORDER BY rowid"));
}

}  // namespace

BankReader::BankReader(const Bank& bank, ReadFrom from)
    : m_db(&bank.database()),
      m_snapshot(from == ReadFrom::Snapshot && !bank.database().dialect().isServer()),
      m_rows(readerStatement(bank, from)) {
    m_at = columnsOf(m_rows);
    for (const Column column : kColumns) {
        if (m_at[size_t(column)] < 0)
            throw DbError(QStringLiteral("题库“%1”缺少列“%2”").arg(bank.name(), columnName(column)));
    }
}

BankReader::BankReader(BankReader&& other) noexcept
    : m_db(other.m_db),
      m_snapshot(std::exchange(other.m_snapshot, false)),
      m_rows(std::move(other.m_rows)),
      m_at(other.m_at) {}

BankReader::~BankReader() {
    if (!m_snapshot) return;
    {
        // The statement is finalised before its table goes.
        Statement done = std::move(m_rows);
    }
    try {
        m_db->exec(QStringLiteral("DROP TABLE IF EXISTS ") + kSnapshot);
    } catch (const DbError&) {
        // Gone with the connection at the latest.
    }
}

bool BankReader::next() { return m_rows.step(); }

QString BankReader::text(Column column) const { return m_rows.text(m_at[size_t(column)]); }

qint64 BankReader::number(Column column) const { return m_rows.integer(m_at[size_t(column)]); }

}  // namespace store
