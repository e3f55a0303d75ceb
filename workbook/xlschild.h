#pragma once

// FreeXL trusts the sizes and offsets inside the file; damaged or hostile
// files have made it copy past its buffers. It therefore runs in a child
// process of its own that reads the workbook and sends plain texts through a
// pipe. Whatever FreeXL does to the child's memory, this process sees only a
// broken stream or a child that died, and refuses the file. This header
// holds the pipe's two ends and what travels through it. Internal to the
// workbook library.

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "workbook/errors.h"

namespace workbook::detail {

/// What the child sends: each message is its tag followed by numbers (u32)
/// and texts (a u32 byte count, then UTF-8).
enum XlsMessage : quint32 {
    kNames = 1,  // count, then that many sheet names
    kSheet,      // the selected sheet's row count; one kRow follows per row
    kRow,        // count, then that many (column, text) pairs in column order
    kFailed,     // the message of the child's Error
    kEnd,        // the child has finished
};

/// Largest text the child may send: a cell of an .xls holds at most 32767
/// characters, a sheet name 31.
constexpr quint32 kMaxXlsText = 1 << 20;
/// Most sheet names the child may announce.
constexpr quint32 kMaxXlsSheets = 65536;
/// How long the child may stay silent before it is taken for hung.
constexpr int kXlsSilenceMs = 60000;
/// The child's CPU time, in seconds.
constexpr int kXlsChildCpuSeconds = 30;

/// The child's side: buffered writes into the pipe. A parent that has gone
/// ends the child.
class XlsChildOut {
public:
    explicit XlsChildOut(int fd);
    void number(quint32 v);
    void text(const QByteArray& utf8);
    /// Writes what is buffered.
    void flush();

private:
    void put(const void* p, std::size_t n);

    int m_fd;
    std::string m_buf;
};

/// The parent's side: runs `work` in a child process and reads what it
/// sends. Anything unexpected (the child died, sent nonsense or hung) reads
/// as a damaged workbook. Not copyable; the destructor ends a child still
/// running.
class XlsChild {
public:
    /// Starts the child for the workbook at `path` (named in messages).
    /// `work` runs in the child and sends everything ending with kEnd.
    /// Throws Error when no child can be started.
    XlsChild(const QString& path, const std::function<void(XlsChildOut&)>& work);
    ~XlsChild();
    XlsChild(const XlsChild&) = delete;
    XlsChild& operator=(const XlsChild&) = delete;

    quint32 number();
    QString text();
    /// Reads the sheet names, or throws the child's error.
    QStringList names();
    /// Expects the end of the stream and a child that finished well.
    void finish();
    /// Throws the child's error once the child has finished after it.
    [[noreturn]] void fail();
    /// The error for whatever the child sends that does not fit.
    Error damaged() const;

private:
    QString failure(const QString& why) const;
    void read(void* into, std::size_t size);
    bool reap();

    QString m_path;
    pid_t m_pid = -1;
    int m_fd = -1;
    QByteArray m_text;
};

}  // namespace workbook::detail
