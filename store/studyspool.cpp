/*
 * Turns study writes into JSON objects with an ID and hands them to a server's store, or appends
 * them as lines to a local file while the server cannot be reached. The write calls only collect
 * operations; batch() packs them and passes the result to deliver(), which first replays the lines
 * in the file and then applies the new write, so the order of writes is kept. The ID travels with
 * the write, so one sent again after a lost reply is recognised by claimWrite(). Readings bypass
 * the file and ask the server directly.
 */
#include "store/studyspool.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cerrno>
#include <cstring>

#include "store/database.h"

namespace store {

namespace {

// A callable that carries its key inside the std::function, where rulesKey() finds it again
// through target(). The wrapper tests as non-empty even around empty rules, so `rules` must be
// callable.
struct NamedRules {
    QString key;
    StudyStore::Rules rules;
    void operator()(const StudyAnswer& answer, QuestionState& state) const { rules(answer, state); }
};

// After the server could not be reached, writes go straight to the spool
// for this long before the server is tried again.
constexpr int kRetryAfterMs = 10000;

DbError spoolError(const QString& path, const QString& why) {
    return DbError(QStringLiteral("无法把学习记录暂存到文件 %1:%2。").arg(QDir::toNativeSeparators(path), why));
}

QJsonArray texts(const QStringList& list) { return QJsonArray::fromStringList(list); }

QStringList textsOf(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& v : value.toArray()) out << v.toString();
    return out;
}

// JSON numbers are read as doubles, so integers survive the trip exactly up to 2^53. A missing key
// gives 0.
qint64 number(const QJsonObject& o, const char* key) { return qint64(o.value(QLatin1String(key)).toDouble()); }
QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

// Fields are known by their place alone, so this order and the indexes in answerOf() must change
// together, and lines already waiting in a spool still have the old order. For example, `right` is
// element 7 here and a[7] there.
QJsonArray answerJson(const StudyAnswer& a) {
    return {double(a.at), double(a.day), a.bank, a.student, a.question, a.stemHash, a.chapter, a.right, a.mode};
}

StudyAnswer answerOf(const QJsonArray& a) {
    return StudyAnswer{qint64(a[0].toDouble()), qint64(a[1].toDouble()), a[2].toString(),
                       a[3].toString(),         a[4].toString(),         a[5].toString(),
                       a[6].toString(),         a[7].toBool(),           a[8].toString()};
}

// Writes `lines` as the whole spool: beside it, synced, renamed over it.
void rewrite(const QString& path, const QList<QByteArray>& lines) {
    if (lines.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) throw spoolError(path, QStringLiteral("无法删除"));
        return;
    }
    // The new content goes to a second file in the same folder, since rename() replaces a file in
    // one step only within one file system. Until the rename the old spool stays whole.
    const QByteArray part = QFile::encodeName(path + QStringLiteral(".part"));
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw spoolError(path, QString::fromLocal8Bit(std::strerror(errno)));
    QByteArray bytes;
    for (const QByteArray& line : lines) bytes += line + '\n';
    qsizetype done = 0;
    // write() may take fewer bytes than offered, so the loop goes on from `done`: after 4096 of
    // 10000 bytes, the next call offers the remaining 5904. An error leaves `done` short, which
    // the check below notices.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the spool's
    // name on incomplete content.
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(part.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(part.constData());
        throw spoolError(path, QStringLiteral("磁盘已满或无法写入"));
    }
}

void syncFolder(const QString& folder) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

QList<QByteArray> readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> out;
    // The newline at the end of the file leaves an empty last piece after the split; dropping it
    // gives one element per write.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) out << line;
    return out;
}

// A store whose writes pass through batch() and deliver(). During a batch they gather in m_ops.
// m_server is the open store or null, and m_retry says when the server may be tried again after a
// loss.
class SpooledStudy : public StudyStore {
public:
    SpooledStudy(std::function<std::unique_ptr<StudyStore>()> open, QString path, RulesFor rulesFor)
        : m_open(std::move(open)), m_path(std::move(path)), m_rulesFor(std::move(rulesFor)) {
        // What an earlier run left waiting goes first, if the server answers.
        try {
            replay();
        } catch (const DbError&) {
            // Tried again with the next write.
        }
    }

    QString location() const override { return m_path; }
    bool readOnly() const override { return false; }

    void record(const QList<StudyAnswer>& answers, const Rules& rules,
                const std::optional<OrderPosition>& position) override {
        QJsonArray rows;
        for (const StudyAnswer& a : answers) rows << answerJson(a);
        // Rules are code and cannot be written to a file, so their key is kept and make() looks
        // them up through m_rulesFor. Rules not made by namedRules() give an empty key, and their
        // answers are then recorded without rules.
        QJsonObject op{{"op", "record"}, {"rules", rulesKey(rules)}, {"answers", rows}};
        if (position) op.insert("position", QJsonArray{position->question, position->position});
        add(op);
    }
    void addTest(const TestEntry& t) override {
        add({{"op", "test"},
             {"at", double(t.at)},
             {"bank", t.bank},
             {"student", t.student},
             {"count", t.count},
             {"right", t.right},
             {"wrong", t.wrong},
             {"rating", t.rating},
             {"elapsed", t.elapsed}});
    }
    void leaveWrongBook(const QString& bank, const QString& student, const QStringList& questions) override {
        add({{"op", "leave"}, {"bank", bank}, {"student", student}, {"questions", texts(questions)}});
    }
    void setFavourite(const QString& bank, const QString& student, const StudyQuestion& q, bool on,
                      qint64 at) override {
        add({{"op", "favourite"},
             {"bank", bank},
             {"student", student},
             {"question", q.question},
             {"stem_hash", q.stemHash},
             {"chapter", q.chapter},
             {"on", on},
             {"at", double(at)}});
    }
    void forget(const QString& bank, const QString& student, const QStringList& questions) override {
        add({{"op", "forget"}, {"bank", bank}, {"student", student}, {"questions", texts(questions)}});
    }
    void clearPosition(const QString& bank, const QString& student) override {
        add({{"op", "clear"}, {"bank", bank}, {"student", student}});
    }

    void batch(const std::function<void()>& writes) override {
        // The calls are taken down first, then made as one write.
        m_ops = QJsonArray();
        m_collecting = true;
        try {
            writes();
        } catch (...) {
            // Nothing has been sent or spooled at this point. The flag must drop, or later single
            // calls would just gather in m_ops.
            m_collecting = false;
            throw;
        }
        m_collecting = false;
        if (m_ops.isEmpty()) return;
        // The ID is made once, before the first attempt, and is part of the spooled line, so later
        // attempts carry the same one.
        deliver(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"ops", m_ops}});
    }
    // Nothing is held back: when batch() returns, its write has reached the server or the synced
    // spool file.
    void sync() override {}
    bool claimWrite(const QString&) override { return true; }

    QList<WrongEntry> wrongBook(const QString& bank, const QString& student) const override {
        return server().wrongBook(bank, student);
    }
    QList<ReviewEntry> reviews(const QString& bank, const QString& student) const override {
        return server().reviews(bank, student);
    }
    QList<FavouriteEntry> favourites(const QString& bank, const QString& student) const override {
        return server().favourites(bank, student);
    }
    bool isFavourite(const QString& bank, const QString& student, const QString& question) const override {
        return server().isFavourite(bank, student, question);
    }
    std::optional<OrderPosition> position(const QString& bank, const QString& student) const override {
        return server().position(bank, student);
    }
    QList<TestEntry> tests(const StudyScope& scope) const override { return server().tests(scope); }
    StudyTotals totals(const StudyScope& scope) const override { return server().totals(scope); }
    QList<Tally> byChapter(const StudyScope& scope) const override { return server().byChapter(scope); }
    QList<Tally> byQuestion(const StudyScope& scope) const override { return server().byQuestion(scope); }
    QList<Tally> byDay(const StudyScope& scope) const override { return server().byDay(scope); }
    QStringList students(const QString& bank) const override { return server().students(bank); }
    void eachAnswer(const StudyScope& scope, const std::function<void(const StudyAnswer&)>& each) const override {
        server().eachAnswer(scope, each);
    }

private:
    StudyStore& server() const {
        // Opened at first need, also by the const readings, and again after offline() dropped it.
        // If m_open throws, m_server stays null and the next call tries again.
        if (!m_server) m_server = m_open();
        return *m_server;
    }

    // A write call outside a batch is a batch of its own.
    void add(const QJsonObject& op) {
        if (m_collecting) {
            m_ops << op;
            return;
        }
        // Comes back to this method with m_collecting set, so the second pass stores the operation
        // and batch() delivers it.
        batch([&] { add(op); });
    }

    static bool lost(const DbError& e) { return e.failure() == Failure::Connection; }

    // Makes `write` on the server, after those waiting; keeps it in the
    // spool when the server cannot be reached.
    void deliver(const QJsonObject& write) {
        const QByteArray line = QJsonDocument(write).toJson(QJsonDocument::Compact);
        bool reached = false;
        if (m_retry.hasExpired()) {
            try {
                // Waiting writes go first, because rules work on the state that earlier answers
                // left. When replay() loses the server it returns false, and this write joins the
                // end of the file.
                reached = replay();
                if (reached) apply(write);
            } catch (const DbError& e) {
                if (!lost(e)) throw;
                reached = false;
                // The connection may break after the server has committed. The write is then
                // spooled although it was made, and its ID keeps the next replay from making it
                // twice.
                offline();
            }
        }
        if (!reached) append(line);
    }

    void offline() {
        m_retry = QDeadlineTimer(kRetryAfterMs);
        m_server.reset();
    }

    // Makes the writes waiting, in order; true when none is left. A write
    // the server refuses for another reason than the connection is dropped
    // (it would refuse it every time), and its error thrown once the others
    // are made.
    bool replay() {
        QList<QByteArray> lines = readLines(m_path);
        if (lines.isEmpty()) return true;
        std::optional<DbError> refused;
        while (!lines.isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(lines.first());
            if (doc.isObject()) {
                try {
                    apply(doc.object());
                } catch (const DbError& e) {
                    if (lost(e)) {
                        offline();
                        // Keeps the write that failed and those after it: of lines A, B and C,
                        // with the server lost at B, the file then holds B and C. Should the
                        // program stop before this, A is sent again and skipped by its ID.
                        rewrite(m_path, lines);
                        return false;
                    }
                    if (!refused) refused = e;
                }
            }
            // Reached after success, after a refusal, and for a line that is not a JSON object, so
            // none of these can block the writes behind it.
            lines.removeFirst();
        }
        // `lines` is empty here, so the file is removed. This comes before the throw, or the
        // refused write would return at the next replay.
        rewrite(m_path, lines);
        if (refused) throw *refused;
        return true;
    }

    void append(const QByteArray& line) {
        const QString folder = QFileInfo(m_path).absolutePath();
        if (!QDir().mkpath(folder)) throw spoolError(m_path, QStringLiteral("无法建立文件夹"));
        // Must be asked before open(), which creates the file. A new file also needs its folder
        // synced, so that its name survives a power cut.
        const bool fresh = !QFile::exists(m_path);
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) throw spoolError(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        const QByteArray bytes = line + '\n';
        const bool written =
            ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) throw spoolError(m_path, QStringLiteral("磁盘已满或无法写入"));
        if (fresh) syncFolder(folder);
    }

    // One write in one transaction on the server, unless it was made before.
    void apply(const QJsonObject& write) {
        StudyStore& s = server();
        s.batch([&] {
            // The claim shares the batch with the operations, so both are kept or neither is.
            // Claimed separately, a write could count as made although its operations had failed.
            if (!s.claimWrite(write.value("id").toString())) return;
            for (const QJsonValue& value : write.value("ops").toArray()) make(s, value.toObject());
        });
    }

    // The reverse of the write methods above: the `op` names and the keys must match what those
    // put in. An unknown `op` is passed over and the rest of the write goes on.
    void make(StudyStore& s, const QJsonObject& o) const {
        const QString op = text(o, "op");
        if (op == u"record") {
            QList<StudyAnswer> answers;
            for (const QJsonValue& a : o.value("answers").toArray()) answers << answerOf(a.toArray());
            std::optional<OrderPosition> position;
            if (o.contains("position")) {
                const QJsonArray p = o.value("position").toArray();
                position = OrderPosition{p[0].toString(), p[1].toInt()};
            }
            const QString key = text(o, "rules");
            s.record(answers, key.isEmpty() || !m_rulesFor ? Rules() : m_rulesFor(key), position);
        } else if (op == u"test") {
            s.addTest(TestEntry{number(o, "at"), text(o, "bank"), text(o, "student"), int(number(o, "count")),
                                int(number(o, "right")), int(number(o, "wrong")), text(o, "rating"),
                                text(o, "elapsed")});
        } else if (op == u"leave") {
            s.leaveWrongBook(text(o, "bank"), text(o, "student"), textsOf(o.value("questions")));
        } else if (op == u"favourite") {
            s.setFavourite(text(o, "bank"), text(o, "student"),
                           {text(o, "question"), text(o, "stem_hash"), text(o, "chapter")}, o.value("on").toBool(),
                           number(o, "at"));
        } else if (op == u"forget") {
            s.forget(text(o, "bank"), text(o, "student"), textsOf(o.value("questions")));
        } else if (op == u"clear") {
            s.clearPosition(text(o, "bank"), text(o, "student"));
        }
    }

    std::function<std::unique_ptr<StudyStore>()> m_open;
    QString m_path;
    RulesFor m_rulesFor;
    mutable std::unique_ptr<StudyStore> m_server;
    QJsonArray m_ops;
    bool m_collecting = false;
    // Starts expired, so the server is tried without delay until offline() sets a pause.
    QDeadlineTimer m_retry{0};
};

}  // namespace

StudyStore::Rules namedRules(const QString& key, StudyStore::Rules rules) { return NamedRules{key, std::move(rules)}; }

QString rulesKey(const StudyStore::Rules& rules) {
    // target() matches the exact stored type, so named rules wrapped in another lambda lose their
    // key.
    const auto* named = rules.target<NamedRules>();
    return named ? named->key : QString();
}

std::unique_ptr<StudyStore> openSpooledStudy(std::function<std::unique_ptr<StudyStore>()> open,
                                             const QString& spoolPath, RulesFor rulesFor) {
    return std::make_unique<SpooledStudy>(std::move(open), spoolPath, std::move(rulesFor));
}

// Counts lines, and a line is a whole batch: five calls made in one batch() count as one.
int spooledStudyWrites(const QString& spoolPath) { return int(readLines(spoolPath).size()); }

}  // namespace store
