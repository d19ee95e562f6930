#include "workbooks/ExlYosansyoModule.h"

#include "foundation/dataset/DataSet.h"
#include "foundation/platform/Errors.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"

namespace tsubomi {

TExlYosansyoModule::TExlYosansyoModule()
    : Templatemei(QStringLiteral("予算書１"))
{
}

TExlYosansyoModule::~TExlYosansyoModule() = default;

void TExlYosansyoModule::setZeroPrint(bool print)
{
    m_zeroPrint = print;
}

QString TExlYosansyoModule::StatementDate(int date, int eraStyle)
{
    QString era;
    if (eraStyle == 1) {
        const EraDate d = ToEraDate(date);
        era = EraNames[d.era].name.toString();
        date = d.date;
    }
    const DateParts p = SplitDateNumber(date);
    return era + QStringLiteral(" ") + ToFullWidth(QString::number(p.year)) + QStringLiteral(" 年 ")
         + ToFullWidth(QString::number(p.month)) + QStringLiteral(" 月 ") + ToFullWidth(QString::number(p.day))
         + QStringLiteral(" 日");
}

QString TExlYosansyoModule::PeriodText(int kisyubi, int kimatsubi, int eraStyle, const QString& cyukanSimebi)
{
    const QString start = StatementDate(kisyubi, eraStyle);
    const QString end = cyukanSimebi.isEmpty() ? StatementDate(kimatsubi, eraStyle) : cyukanSimebi;
    QString text = ToHalfWidth(start) + QStringLiteral("～") + ToHalfWidth(end);
    return text.remove(QLatin1Char(' '));
}

void TExlYosansyoModule::CheckKindName(const QString& kind)
{
    // The kind comes from a text file beside the program and becomes a file name: it must stay a
    // name inside the template folder.
    if (kind.trimmed().isEmpty() || kind.contains(QLatin1Char('/')) || kind.contains(QStringLiteral("..")))
        throw TsubomiError(QStringLiteral("帳票種別[") + kind + QStringLiteral("]が正しくありません。"));
}

void TExlYosansyoModule::Execute()
{
    CheckKindName(Templatemei);
    setBookmei(TemplateFolder() + Templatemei + QStringLiteral(".xltx"));
    setSheetmei(QStringLiteral("Sheet1"));
    if (NendoDS) {
        const int era = NendoDS->value(QStringLiteral("NENGO_KUBUN")).toInt();
        KaikeiKikan = PeriodText(NendoDS->value(QStringLiteral("KISYUBI")).toInt(),
                                 NendoDS->value(QStringLiteral("KIMATSUBI")).toInt(), era, CyukanSimebi);
    }
    TTsubomiExcelBaseModule::Execute();
}

} // namespace tsubomi
