#pragma once

#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/results.h"

#include <QString>

#include <optional>

namespace store {

/// The data module of a program: opens the one connection of the run on
/// <program folder>/data/tk.db when created, and hands out the repository
/// over it: the catalogue of banks, one bank, the results. Forms reach the
/// data only through these. A file that cannot be opened is not fatal: the
/// error is kept (and shown by the program), and every later use of db() and
/// of the repository fails with the same message, so windows still open and
/// close.
class DataModule {
public:
    explicit DataModule(const QString& dataFolder);
    virtual ~DataModule();

    /// The open connection, for tools and tests; the programs' forms use the
    /// repository below. Throws DbError with the opening error when the
    /// database could not be opened.
    Database& db();
    /// The banks of the database. Throws DbError like db().
    Catalogue catalogue() { return Catalogue(db()); }
    /// The bank stored as `name`. Throws DbError like db().
    Bank bank(const QString& name) { return Bank(db(), name); }
    /// The results of the mock tests. Throws DbError like db().
    Results results() { return Results(db()); }
    bool isOpen() const { return m_db.has_value(); }
    /// Why the database could not be opened, naming the file; empty when it
    /// is open.
    QString openError() const { return m_openError; }
    QString path() const { return m_path; }
    /// The folder whose data/ holds tk.db, and the study store beside it.
    QString dataFolder() const { return m_dataFolder; }

private:
    std::optional<Database> m_db;
    QString m_dataFolder;
    QString m_path;
    QString m_openError;
};

}  // namespace store
