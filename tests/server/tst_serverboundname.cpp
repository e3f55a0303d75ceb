// The student login of prxd on a server login whose name the teacher bound:
// the name is filled in and cannot be changed, and a run under another name
// is refused; a login without a binding keeps the window as it was.

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/dialogs.h"
#include "practice/logic/login.h"
#include "practice/prxdlogin.h"
#include "store/datamodule.h"
#include "store/pglogins.h"
#include "store/results.h"
#include "tests/common/fixture.h"

namespace {

// A student login of the test's own, with or without a bound name.
struct Student {
    // The prefix and the process id, such as bn4242, so that runs side by side do not share a
    // role. The SQL uses the name unquoted, which PostgreSQL folds to lower case, so the prefix
    // has to be plain lower-case letters.
    QString name;
    Student(const QString& prefix, const QString& bound) {
        name = QStringLiteral("%1%2").arg(prefix).arg(QCoreApplication::applicationPid());
        auto admin = fixture::serverConnection();
        // Clears what a broken-off run with the same process id left. The binding is a table row
        // and not part of the role, so dropping the role would not remove it.
        admin->exec(QStringLiteral("DELETE FROM qbank_logins.bound_name WHERE login = '%1'").arg(name));
        admin->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
        // The password is "pw-" and the name, the same text that how() answers with.
        admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw-%1' IN ROLE qbank_student").arg(name));
        if (!bound.isEmpty()) store::server::bindName(*admin, name, bound);
    }
    ~Student() {
        // An exception leaving a destructor would end the program, so a failed clean-up is
        // swallowed; the constructor clears the leftovers of its name.
        try {
            auto admin = fixture::serverConnection();
            admin->exec(QStringLiteral("DELETE FROM qbank_logins.bound_name WHERE login = '%1'").arg(name));
            admin->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
        } catch (...) {
        }
    }
    store::Connect how() const {
        store::Connect how = fixture::serverConnect(name);
        // The name is copied into the function, so the Connect stays usable after this Student is
        // gone. The password is answered without asking anyone.
        how.askPassword = [n = name](const store::ServerSettings&, const QString&) {
            return std::optional<QString>(QStringLiteral("pw-") + n);
        };
        return how;
    }
};

}  // namespace

class TestServerBoundName : public QObject {
    Q_OBJECT

private slots:
    void boundNameIsFilledAndFixed();
    void withoutBindingTheNameIsTyped();
};

void TestServerBoundName::boundNameIsFilledAndFixed() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    // The only stored result belongs to 李四. Without a binding that name is offered, as the second
    // test shows; here it must not appear.
    store::Results(*folder.db)
        .add({QStringLiteral("李四"), QStringLiteral("数学"), 3, QStringLiteral("及格"), 3, 0,
              QStringLiteral("00:01:00")});
    const Student student(QStringLiteral("bn"), QStringLiteral("张三"));
    // Declared after `student`, so it is destroyed first and the role is dropped afterwards.
    store::DataModule dm(folder.path(), student.how());
    QVERIFY(dm.isOpen());

    platform::DialogScript script;
    Tfrmprxlogin login(dm);
    // Found by object name: renaming the box in the window gives a null pointer here.
    auto* names = login.findChild<QComboBox*>("cbb2");
    QCOMPARE(names->count(), 1);
    QCOMPARE(names->currentText(), QStringLiteral("张三"));
    QVERIFY(!names->isEnabled());
    // A preset of an earlier try does not change it either.
    login.preset(QStringLiteral("数学"), QStringLiteral("李四"));
    login.findChild<QPushButton*>("MlSkinButton1")->click();
    QCOMPARE(login.studentName(), QStringLiteral("张三"));

    // The same rule without the window: open() itself refuses another name, and its message names
    // the bound one. The refusal does not spoil the object, which then opens under the right name.
    practice::Login run(dm);
    QString problem;
    QVERIFY(!run.open(QStringLiteral("数学"), QStringLiteral("李四"), &problem));
    QVERIFY2(problem.contains(QStringLiteral("张三")), qPrintable(problem));
    QVERIFY(run.open(QStringLiteral("数学"), QStringLiteral("张三"), &problem));
}

void TestServerBoundName::withoutBindingTheNameIsTyped() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    store::Results(*folder.db)
        .add({QStringLiteral("李四"), QStringLiteral("数学"), 3, QStringLiteral("及格"), 3, 0,
              QStringLiteral("00:01:00")});
    // An empty name makes the constructor skip the binding.
    const Student student(QStringLiteral("nb"), QString());
    store::DataModule dm(folder.path(), student.how());
    platform::DialogScript script;
    Tfrmprxlogin login(dm);
    auto* names = login.findChild<QComboBox*>("cbb2");
    QVERIFY(names->isEnabled());
    QCOMPARE(names->currentText(), QStringLiteral("李四"));
    // No binding is nullopt, not an empty name.
    QCOMPARE(practice::boundStudent(dm), std::nullopt);
    QString problem;
    // 王五 has no stored result, yet a login without a binding may open the bank under that name.
    QVERIFY(practice::Login(dm).open(QStringLiteral("数学"), QStringLiteral("王五"), &problem));
}

// The tests build real widgets, which need the full application object and not the guiless one.
QTEST_MAIN(TestServerBoundName)
#include "tst_serverboundname.moc"
