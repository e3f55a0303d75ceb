// The picture files of the editor, directly: which picture follows a
// renumbered question, and what a drop or a save leaves.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "authoring/logic/pictures.h"

namespace {

const QString kBank = QStringLiteral("化学");

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_app = std::make_unique<QTemporaryDir>();
        for (const auto& [name, color] : {std::pair{"red.png", Qt::red}, std::pair{"blue.png", Qt::blue}}) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(color);
            QVERIFY(image.save(source(QLatin1String(name))));
        }
    }

    // Only the picture written for the renumbered question moves; a picture
    // carried over from another question (or one whose name merely starts
    // with the old number) stays where it is.
    void renumberMovesOnlyItsOwnPicture_data() {
        QTest::addColumn<QString>("insertedFor");
        QTest::addColumn<QString>("fromId");
        QTest::addColumn<bool>("moves");
        QTest::newRow("its own") << "7"
                                 << "7" << true;
        QTest::newRow("carried from another question") << "5"
                                                       << "7" << false;
        QTest::newRow("a number that starts alike") << "12"
                                                    << "1" << false;
    }
    void renumberMovesOnlyItsOwnPicture() {
        QFETCH(QString, insertedFor);
        QFETCH(QString, fromId);
        QFETCH(bool, moves);
        authoring::PictureFiles files(m_app->path(), kBank);
        const QString stored = files.insert(insertedFor, source("red.png"));
        const QString renumbered = files.renumber(stored, fromId, QStringLiteral("8"));
        QCOMPARE(renumbered, moves ? kBank + QStringLiteral("\\8.png") : stored);
        QCOMPARE(QFile::exists(picture(insertedFor + ".png")), !moves);
        QCOMPARE(QFile::exists(picture("8.png")), moves);
        files.keep();
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // What the renumbered question's old name held before comes back there;
    // a drop after the renumbering undoes the rest.
    void renumberGivesTheOldNameBack() {
        QDir().mkdir(folder());
        QVERIFY(QFile::copy(source("blue.png"), picture("7.png")));
        authoring::PictureFiles files(m_app->path(), kBank);
        const QString stored = files.insert(QStringLiteral("7"), source("red.png"));
        QCOMPARE(contents(picture("7.png")), contents(source("red.png")));
        QCOMPARE(files.renumber(stored, QStringLiteral("7"), QStringLiteral("8")), kBank + QStringLiteral("\\8.png"));
        QCOMPARE(contents(picture("7.png")), contents(source("blue.png")));
        QCOMPARE(contents(picture("8.png")), contents(source("red.png")));
        QVERIFY(files.restore().isEmpty());
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("7.png")});
        QCOMPARE(contents(picture("7.png")), contents(source("blue.png")));
    }

private:
    QString source(const QString& name) const { return m_app->filePath(QStringLiteral("src-") + name); }
    QString folder() const { return m_app->filePath(kBank); }
    QString picture(const QString& name) const { return folder() + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_app;
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
