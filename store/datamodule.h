#pragma once

#include "store/database.h"

#include <QString>

#include <optional>

namespace store {

/// The data module of a program: opens the one connection of the run on
/// <program folder>/data/tk.db when created. A file that cannot be opened is
/// not fatal: the error is kept (and shown by the program), and every later
/// use of db() fails with the same message, so windows still open and close.
class DataModule {
public:
    explicit DataModule(const QString& programFolder);
    virtual ~DataModule();

    /// The open connection. Throws DbError with the opening error when the
    /// database could not be opened.
    Database& db();
    bool isOpen() const { return m_db.has_value(); }
    /// Why the database could not be opened, naming the file; empty when it
    /// is open.
    QString openError() const { return m_openError; }
    QString path() const { return m_path; }

private:
    std::optional<Database> m_db;
    QString m_path;
    QString m_openError;
};

}  // namespace store
