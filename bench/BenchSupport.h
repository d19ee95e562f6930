#pragma once

// What the window benches share: a copy of the sample organization to work on, dialogs that never
// wait, and the timing helpers.

#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/DialogService.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tsubomi::bench {

double ms(const QElapsedTimer& t);
double median(std::vector<double> v);

/// Every question answered with its default and every message printed, so that nothing waits.
class QuietDialogs final : public DialogService
{
public:
    DialogButton messageDialog(const QString& text, DialogType, DialogButtons, DialogButton defaultButton,
                               int) override;
    void errorBox(const QString& text) override;
    void messageBox(const QString& text) override;
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    bool openInDesktop(const QString&) override { return true; }
    void beep() override {}
    void beginBusy() override {}
    void endBusy() override {}
};

/// A copy of the built sample organization in a temporary program folder and database root, logged
/// in as the current organization with its data module, and quiet dialogs installed.
class SampleOrganization
{
public:
    SampleOrganization();
    ~SampleOrganization();
    QString database;

private:
    QTemporaryDir m_dir;
    QuietDialogs m_quiet;
    std::unique_ptr<TDataModule1> m_module;
};

/// Five divisions (the sample's three and two more), `extraItemsPerSide` more income and expenditure
/// items, and for `year` a budget line for every statement item each division may carry. Runs in
/// the caller's transaction on `c`.
void addFiveDivisionBudget(Connection& c, int year, int extraItemsPerSide);

} // namespace tsubomi::bench
