// Runs the real main window of prxd offscreen on a program folder (the login
// answered in the process, every box answered by a script) and answers a
// practice, so that a test can watch it as a process and kill it when it
// stops responding. Test tool only: the programs themselves read no
// arguments.
//
//   practice_driver answer <folder> <bank> <presses>
//       starts a practice in order (config.ini as the folder has it) and
//       presses "确 定" on <presses> questions, right and wrong by turns, so
//       that every press changes the mark and asks for the other sound; per
//       press "judged <i> right|wrong played <n>" (n: how many sounds went to
//       the player so far), then "done".

#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "platform/sound.h"
#include "practice/datamodule.h"
#include "practice/practicepage.h"
#include "practice/prxdmain.h"

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4 || args[0] != QLatin1String("answer")) return 64;
    platform::setProgramFolderForTesting(args[1]);
    platform::DialogScript script;
    Tdm dm;
    Tfrmprxmain window(dm, args[2], QStringLiteral("张三"));
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("mlskncbtn2"))->click();
    const int presses = args[3].toInt();
    const practice::PracticeSession& session = window.practicePage()->session();
    if (session.picked().size() <= presses) {
        say(QStringLiteral("error the practice has too few questions"));
        return 1;
    }
    for (int i = 0; i < presses; ++i) {
        const bool right = i % 2 == 0;
        const QString stdans = session.stdans();
        if (stdans.size() != 1) {
            say(QStringLiteral("error a single-choice question is needed"));
            return 1;
        }
        const int correct = stdans[0].unicode() - u'A';
        const int tick = right ? correct : (correct + 1) % 2;
        window.findChild<QCheckBox*>(QStringLiteral("MlSkinCheckBox%1").arg(tick + 1))->click();
        window.findChild<QPushButton*>(QStringLiteral("MlSkinButton4"))->click();
        // Time for whatever the sound service does in the background.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        say(QStringLiteral("judged %1 %2 played %3")
                .arg(i)
                .arg(right ? QStringLiteral("right") : QStringLiteral("wrong"))
                .arg(platform::playedForTesting()));
        window.findChild<QPushButton*>(QStringLiteral("MlSkinButton2"))->click();
    }
    say(QStringLiteral("done"));
    return 0;
}
