// Writes the two programs' icons (the drawing the programs use as their
// window icons) as SVG and in the PNG sizes desktops look for
// (hicolor/<n>x<n>/apps/<name>.png).
//   icons <folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "platform/programicon.h"

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icons <folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const platform::Program program : {platform::Program::Authoring, platform::Program::Practice}) {
        const QString name = platform::programIconName(program);
        const QString scalable = root + QStringLiteral("/hicolor/scalable/apps");
        if (!QDir().mkpath(scalable) ||
            !write(scalable + '/' + name + ".svg", platform::programIconSvg(program).toUtf8()))
            return 1;
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString folder = root + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
            if (!QDir().mkpath(folder) || !platform::programIconImage(program, size).save(folder + '/' + name + ".png"))
                return 1;
        }
    }
    return 0;
}
