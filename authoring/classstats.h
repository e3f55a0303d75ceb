#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

#include "authoring/logic/classstats.h"

namespace Ui {
class TdlgClassStats;
}
namespace store {
class DataModule;
}
class QTableWidget;

/// "学情分析": the class's results on the open bank, read from the study
/// store of the practice program: per question and per chapter the share of
/// wrong answers and the number of students, per student the accuracy;
/// "导出Excel" writes the three tables to a workbook.
class TdlgClassStats : public QDialog {
    Q_OBJECT

public:
    TdlgClassStats(const authoring::ClassStats& stats, const QString& bank, QWidget* parent = nullptr);
    ~TdlgClassStats() override;

    const authoring::ClassStats& stats() const { return m_stats; }

public slots:
    void btnExportStatsClick();

private:
    std::unique_ptr<Ui::TdlgClassStats> ui;
    authoring::ClassStats m_stats;
    QString m_bank;
};

namespace authoring {

/// Why the class's results cannot be shown: no records yet, the server mode
/// (`error` false), or a store or bank that cannot be read (`error` true).
struct StatsUnavailable {
    QString text;
    bool error = false;
};

/// Reads the class's results on `bank` from the study store of the data
/// folder (only when the file exists: nothing is created) into `stats`, or
/// says why they cannot be shown.
std::optional<StatsUnavailable> readClassStats(store::DataModule& dataModule, const QString& bank, ClassStats& stats);

/// The editor's "学情分析" for the bank `bank`.
void classStatsWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank);

}  // namespace authoring
