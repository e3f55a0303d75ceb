#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class Tfrmprxlogin;
}
namespace store {
class DataModule;
}

/// The student login of prxd: a bank from the catalogue (or typed) and a
/// student name (one of the recorded names, or typed; on a server login with
/// a bound name that name, which cannot be changed). Closing it without
/// confirming leaves bank() empty.
class Tfrmprxlogin : public QDialog {
    Q_OBJECT

public:
    Tfrmprxlogin(store::DataModule& dataModule, QWidget* parent = nullptr);
    ~Tfrmprxlogin() override;

    /// The bank confirmed with "确 定", unchanged; empty until then.
    QString bank() const { return m_bank; }
    /// The student name confirmed with "确 定", unchanged (not trimmed).
    QString studentName() const { return m_name; }
    /// Shows `bank` and `student` as the texts of the two lists, for a login
    /// shown again after the bank could not be opened.
    void preset(const QString& bank, const QString& student);

public slots:
    void FormCreate();
    /// Enter in either list performs a click of "确 定".
    void cbb1KeyPress(int key);
    void MlSkinButton1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::Tfrmprxlogin> ui;
    store::DataModule& m_dataModule;
    QString m_bank;
    QString m_name;
    // The name bound to the server login, when the teacher bound one.
    QString m_bound;
};
