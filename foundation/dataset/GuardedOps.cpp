/*
 * Runs one data-set operation, chosen by its code or a locate, inside a retry loop that reports
 * failures in a dialog. DataSetOperation builds the failure heading and passes guarded a callable
 * that runs perform once. On Retry, guarded either calls that callable again or resumes the step
 * the data set marked as interrupted. The named wrappers and DataSetLocate all go through guarded,
 * so every caller gets the same beep, dialog and abort behaviour.
 */
#include "foundation/dataset/GuardedOps.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"

namespace tsubomi {

namespace {

QString displayName(int code)
{
    switch (code) {
    case dsExecSQL: return QStringLiteral("クエリーの実行");
    case dsOpen: return QStringLiteral("オープン");
    case dsClose: return QStringLiteral("クローズ");
    case dsEdit: return QStringLiteral("編集準備");
    case dsAppend: return QStringLiteral("レコード追加");
    case dsInsert: return QStringLiteral("レコード挿入");
    case dsPost: return QStringLiteral("更新");
    case dsCancel: return QStringLiteral("編集中止");
    case dsDelete: return QStringLiteral("レコード削除");
    case dsFirst: return QStringLiteral("読み込み(First)");
    case dsFindFirst: return QStringLiteral("読み込み(FindFirst)");
    // Codes with no name of their own, such as 6, show as "操作(6)" in the heading.
    default: return QStringLiteral("操作(") + QString::number(code) + QLatin1Char(')');
    }
}

bool editing(const DataSet& ds)
{
    return ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert;
}

// Performs the operation once; returns the find result (true for the others).
bool perform(DataSet& ds, int code)
{
    // Codes outside 1 to 30 are refused here. Codes inside that range with no case below, such as
    // 6, reach the default and raise "この操作はできません".
    if (code < 1 || code > 30)
        throw TsubomiError(ds.name() + QStringLiteral("で未定義の操作を実行しました"));
    switch (code) {
    case dsExecSQL: ds.execSQL(); return true;
    case dsOpen: ds.open(); return true;
    // Close, edit, post and cancel do nothing when the state does not call for them. A retried or
    // repeated call therefore does not fail just because the state already changed.
    case dsClose:
        if (ds.isActive())
            ds.close();
        return true;
    case dsEdit:
        if (ds.state() == DataSet::State::Browse)
            ds.edit();
        return true;
    case dsAppend: ds.append(); return true;
    case dsInsert: ds.insert(); return true;
    case dsPost:
        if (editing(ds))
            ds.post();
        return true;
    case dsCancel:
        if (editing(ds))
            ds.cancel();
        return true;
    case dsDelete: ds.deleteRecord(); return true;
    case dsFirst: ds.first(); return true;
    case dsFindFirst: return ds.findFirst();
    default: throw TsubomiError(QStringLiteral("この操作はできません"));
    }
}

// The retry loop shared by every guarded operation. When the operation did its own part and a step
// after it failed (the write-back after a post or a delete), a retry runs that step again rather
// than the whole operation, which would act on another row.
template <typename Fn>
bool guarded(DataSet& ds, const QString& failureHead, Fn&& fn)
{
    // The first attempt always runs fn, even if an interrupted step is still set. Only a retry
    // requested from the dialog resumes the step.
    bool retry = false;
    for (;;) {
        try {
            // After a post whose write-back failed, the cursor may already sit on another row.
            // Resuming the step rewrites that post's row instead of posting again.
            if (retry && ds.hasInterruptedStep()) {
                ds.resumeInterruptedStep();
                return true;
            }
            return fn();
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            dialogs().beep();
            const DialogButton answer = ShowMessageDialog(
                failureHead + QStringLiteral("\r\n\r\n") + messageOf(e), DialogType::Error,
                DialogButton::Abort | DialogButton::Retry, DialogButton::Retry);
            if (answer == DialogButton::Abort)
                throw SilentAbort();
            retry = true;
        }
    }
}

} // namespace

bool DataSetOperation(DataSet& ds, int code)
{
    // For a data set named "得意先" and dsPost, this gives "得意先の更新を失敗しました". It is built once and
    // reused on every retry.
    const QString head = ds.name() + QStringLiteral("の") + displayName(code) + QStringLiteral("を失敗しました");
    return guarded(ds, head, [&] { return perform(ds, code); });
}

void DataSetExecSQL(DataSet& ds) { DataSetOperation(ds, dsExecSQL); }
void DataSetOpen(DataSet& ds) { DataSetOperation(ds, dsOpen); }
void DataSetClose(DataSet& ds) { DataSetOperation(ds, dsClose); }
void DataSetEdit(DataSet& ds) { DataSetOperation(ds, dsEdit); }
void DataSetAppend(DataSet& ds) { DataSetOperation(ds, dsAppend); }
void DataSetInsert(DataSet& ds) { DataSetOperation(ds, dsInsert); }
void DataSetPost(DataSet& ds) { DataSetOperation(ds, dsPost); }
void DataSetCancel(DataSet& ds) { DataSetOperation(ds, dsCancel); }
void DataSetDelete(DataSet& ds) { DataSetOperation(ds, dsDelete); }
void DataSetFirst(DataSet& ds) { DataSetOperation(ds, dsFirst); }
bool DataSetFindFirst(DataSet& ds) { return DataSetOperation(ds, dsFindFirst); }

bool DataSetLocate(DataSet& ds, const QString& keyFields, const QVariantList& keyValues)
{
    const QString head = ds.name() + QStringLiteral("の読み込み(Locate)を失敗しました");
    // "CODE;BRANCH" becomes two names, which locate pairs with keyValues by position.
    const QStringList fields = keyFields.split(QLatin1Char(';'));
    return guarded(ds, head, [&] { return ds.locate(fields, keyValues); });
}

} // namespace tsubomi
