#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace store {

class Database;

/// What copyDatabase() copied.
struct CopyReport {
    int banks = 0;
    qint64 questions = 0;
    qint64 results = 0;
    qint64 pictures = 0;
    /// The files of the picture folders that were not copied, each with why.
    QStringList skippedPictures;
};

/// Where the picture folders of a database file are: a file in a folder
/// named "data" (the programs' layout, data/tk.db) has them in the folder
/// above; any other file in its own folder.
QString pictureFolderOf(const QString& databaseFile);

/// The picture folders that a copy carries along.
struct CopyPictures {
    /// Copying a file into a server: the folder holding the file's bank
    /// folders (pictureFolderOf()); each picture in the folder of a copied
    /// bank goes to the server under its path in that folder. Empty: none.
    QString from;
    /// Copying a server into a file: the folder to write each copied bank's
    /// pictures into, as <to>/<bank>/<name>. No file there is overwritten: a
    /// picture already there stops the copy before anything is written.
    /// Empty: none.
    QString to;
};

/// Copies every bank of `from` (its rows in their stored order) and every
/// row of `list` (in the order they were added) into `to`, which must hold
/// base and list and none of the banks yet: a file into a server, or a
/// server into a new file. Bank names stay exactly as they are; a name `to`
/// cannot hold (too long for a server, or taken there in any letter case)
/// stops the copy before anything is written. All in one transaction of
/// `to`: on any error `to` is as before (and picture files written are
/// removed again). `progress` (if set) hears each bank's name before it is
/// copied. A picture file that is no picture (serverPictureProblem()) or a
/// bank whose name cannot name a folder is skipped and listed in the
/// report. Throws DbError.
CopyReport copyDatabase(Database& from, Database& to, const std::function<void(const QString& bank)>& progress = {},
                        const CopyPictures& pictures = {});

}  // namespace store
