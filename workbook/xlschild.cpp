/*
 * Forks a child that runs a callback, and carries the callback's output back through a pipe as raw
 * u32 numbers and length-prefixed texts. The child collects values in a buffer and writes it out
 * when full or on flush(). The parent must ask for values in exactly the order they were sent,
 * because the stream marks no types. Its reads all pass through one loop with a timeout, and
 * finish() or fail() then checks the end tag and the exit status.
 */
#include "workbook/xlschild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace workbook::detail {

namespace {

/// The child's buffer is written once it holds this much.
constexpr std::size_t kChildBuffer = 65536;

// Sets up the child: its diagnostics mean nothing to the user, a parent
// that has gone must not kill it with a signal halfway through a write
// (the write fails instead), and a hung FreeXL must not run forever.
void prepareChild() {
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
    ::signal(SIGPIPE, SIG_IGN);
    struct rlimit cpu = {rlim_t(kXlsChildCpuSeconds), rlim_t(kXlsChildCpuSeconds)};
    ::setrlimit(RLIMIT_CPU, &cpu);
}

}  // namespace

XlsChildOut::XlsChildOut(int fd) : m_fd(fd) {}

void XlsChildOut::number(quint32 v) { put(&v, sizeof v); }

void XlsChildOut::text(const QByteArray& utf8) {
    number(quint32(utf8.size()));
    put(utf8.constData(), std::size_t(utf8.size()));
}

void XlsChildOut::flush() {
    std::size_t done = 0;
    // A pipe may take only part of the buffer, so the loop resumes at the first unsent byte.
    while (done < m_buf.size()) {
        ssize_t n = ::write(m_fd, m_buf.data() + done, m_buf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(1);
        done += std::size_t(n);
    }
    m_buf.clear();
}

void XlsChildOut::put(const void* p, std::size_t n) {
    m_buf.append(static_cast<const char*>(p), n);
    if (m_buf.size() >= kChildBuffer) flush();
}

XlsChild::XlsChild(const QString& path, const std::function<void(XlsChildOut&)>& work) : m_path(path) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(failure(QString::fromLocal8Bit(std::strerror(errno))));
    m_pid = ::fork();
    if (m_pid < 0) {
        // close() may overwrite errno, so it is saved first.
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw Error(failure(QString::fromLocal8Bit(std::strerror(err))));
    }
    if (m_pid == 0) {
        ::close(fds[0]);
        prepareChild();
        XlsChildOut out(fds[1]);
        // The work must flush by itself: _exit runs no destructors, and bytes still in the buffer
        // would be lost.
        work(out);
        ::_exit(0);
    }
    ::close(fds[1]);
    // With its own copy of the write end closed, the parent sees end of file as soon as the child
    // dies.
    m_fd = fds[0];
}

XlsChild::~XlsChild() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        reap();
    }
}

quint32 XlsChild::number() {
    quint32 v;
    read(&v, sizeof v);
    return v;
}

QString XlsChild::text() {
    const quint32 size = number();
    // Checked before resizing, so a corrupt length such as 4294967295 cannot trigger a huge
    // allocation.
    if (size > kMaxXlsText) throw damaged();
    m_text.resize(size);
    read(m_text.data(), size);
    return QString::fromUtf8(m_text);
}

QStringList XlsChild::names() {
    const quint32 tag = number();
    if (tag == kFailed) fail();
    if (tag != kNames) throw damaged();
    const quint32 count = number();
    if (count > kMaxXlsSheets) throw damaged();
    QStringList list;
    for (quint32 i = 0; i < count; ++i) list << text();
    return list;
}

void XlsChild::finish() {
    if (number() != kEnd) throw damaged();
    if (!reap()) throw damaged();
}

void XlsChild::fail() {
    const QString message = text();
    // The message counts only if the end tag and a zero exit status follow it.
    if (number() != kEnd || !reap()) throw damaged();
    throw Error(message);
}

Error XlsChild::damaged() const { return xlsDamaged(m_path); }

QString XlsChild::failure(const QString& why) const {
    return QStringLiteral("无法读取Excel 97-2003工作簿“%1”:%2").arg(displayName(m_path), why);
}

void XlsChild::read(void* into, std::size_t size) {
    char* p = static_cast<char*>(into);
    while (size > 0) {
        pollfd pfd = {m_fd, POLLIN, 0};
        // The timeout covers one wait, not the whole value: each arriving chunk starts it anew.
        int ready = ::poll(&pfd, 1, kXlsSilenceMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0)
            throw Error(
                QStringLiteral("读取Excel 97-2003工作簿“%1”超时,已停止(文件可能已损坏)").arg(displayName(m_path)));
        ssize_t n = ::read(m_fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the stream ended in the middle of a value.
        if (n <= 0) throw damaged();
        p += n;
        size -= std::size_t(n);
    }
}

// Waits for the child; true when it exited normally.
bool XlsChild::reap() {
    int status = 0;
    pid_t pid = m_pid;
    // Cleared before waiting, so the destructor never signals a process id that has been reaped
    // and perhaps reused.
    m_pid = -1;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace workbook::detail
