/*
 * The SQL runner's window gathers isql options in fields and runs the SQL text in one of two ways:
 * through isql, from a script written to the work folder with the output read back into the result
 * page, or directly over a Firebird connection. Before anything is written, every run checks its
 * output file: a database is refused, and an existing file of the user's is overwritten only after
 * a question. New files are made owner-only, and the window stays disabled while a run goes on.
 * m_written keeps the stamps of files this window wrote, so writing such a file again, unchanged,
 * asks nothing. The fields are filled once, on first show, from the stored isql location and the
 * command line; closing may store a changed location.
 */
#include "sql_runner/IsqlRunForm.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/NetworkFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/platform/TerminationSignals.h"
#include "foundation/settings/IniFile.h"
#include "foundation/text/KanaUtil.h"
#include "foundation/ui/PageControl.h"
#include "sql_runner/DatabaseFileCheck.h"
#include "sql_runner/DirectRunner.h"
#include "sql_runner/RegIO.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tsubomi {

namespace {

// startLocation reads the isql location from this key and value, and FormCloseQuery writes it
// there.
const QString kRegistryKey = QStringLiteral("SOFTWARE\\Zet\\");
const QString kRegistryValue = QStringLiteral("ISqlExe");
const QString kIsqlHint = QStringLiteral("指定したオプションを使ってISQLを起動します。");
const QString kNoSql = QStringLiteral("SQL文を入力して下さい。");
const QString kNoDatabase = QStringLiteral("データベースを指定してください。");
const QString kBadOutput = QStringLiteral("出力ファイルが正しくありません。");

// This message is used wherever a chosen file turns out to be a database: the output-file check,
// the replace question and the saving of results.
QString databaseRefused(const QString& path)
{
    return QStringLiteral("ファイル［") + path + QStringLiteral("］はデータベースです。\r\n")
        + QStringLiteral("データベースに結果を書き込むことはできません。");
}

QString writeFailed(const QString& path, const QString& reason)
{
    return QStringLiteral("ファイル［") + path + QStringLiteral("］の書き込みを失敗しました。") + QStringLiteral("\r\n")
        + reason;
}

/// Where the file dialogs start when a field names no file: the user's home folder.
QString homeFolder()
{
    return AddTrailingDelimiter(QDir::homePath());
}

/// Text files (SQL files, isql's output) are read as UTF-8, or as CP932 when they were written on
/// a Japanese Windows system; a byte-order mark decides when there is one.
QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TsubomiError(QStringLiteral("ファイル［") + path + QStringLiteral("］を読み込めません。"));
    // IniFile::decode chooses the encoding. A byte-order mark it leaves in the text is then
    // removed, so it never shows in a field.
    QString text = IniFile::decode(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

/// Writes a text file in one step. QSaveFile keeps the mode of a file it replaces, so a file made
/// new is made owner-only first: what the runner writes may hold any of an organization's data.
void writeTextFile(const QString& path, const QString& text)
{
    CreateOwnerOnlyFile(path);
    QSaveFile file(path);
    // commit puts the new file in place only when everything was written; on any failure the old
    // file stays and QSaveFile's reason is raised.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw TsubomiError(writeFailed(path, file.errorString()));
}

/// Writes one of the runner's own work files afresh, so that one left readable by others (as
/// earlier versions wrote them) becomes owner-only too.
void writeWorkFile(const QString& path, const QString& text)
{
    // Failure to remove is ignored: a missing file is the usual case.
    QFile::remove(path);
    writeTextFile(path, text);
}

/// Makes the empty, owner-only file isql is to write into: isql opens its output file as it is,
/// keeping its mode, where a file it made itself would be readable by everybody. A work file of
/// the runner's own is made afresh.
void makeOutputFile(const QString& path, bool replaceOwnWorkFile)
{
    const QByteArray name = QFile::encodeName(path);
    // ENOENT counts as success, since there was nothing to delete.
    if (replaceOwnWorkFile && ::unlink(name.constData()) != 0 && errno != ENOENT)
        throw TsubomiError(path + QStringLiteral("の削除を失敗しました。"));
    // O_EXCL: never a file or a link that appeared since the checks.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw TsubomiError(writeFailed(path, QString::fromLocal8Bit(std::strerror(errno))));
    ::fchmod(fd, 0600);
    ::close(fd);
}

/// The window stays disabled while a run goes on, and is enabled again whatever happens.
class DisabledWhile
{
public:
    explicit DisabledWhile(QWidget* w) : m_w(w) { m_w->setEnabled(false); }
    // The destructor also runs when a run leaves by an exception, so a failed run never leaves the
    // window disabled.
    ~DisabledWhile() { m_w->setEnabled(true); }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* m_w;
};

} // namespace

TISqlRunForm::TISqlRunForm(const QStringList& arguments, QWidget* parent)
    : TzetBaseForm(parent)
    , m_arguments(arguments)
{
    setObjectName(QStringLiteral("ISqlRunForm"));
    setWindowTitle(QStringLiteral("SQL文の実行"));
    // Every connect takes the database from EditDB as it reads at that moment.
    SQLConnection1.beforeConnect = [this](Connection& c) { SQLConnection1BeforeConnect(c); };

    auto lineEdit = [](const char* name, QWidget* owner, int maxLength = 0) {
        auto* e = new QLineEdit(owner);
        e->setObjectName(QLatin1String(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };

    // Upper panel: the isql location.
    auto* panel = new QFrame(client());
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    auto* top = new QGridLayout(panel);
    Label1 = new QLabel(QStringLiteral("「ISQL.exe」の位置指定"), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = lineEdit("Edit1", panel);
    Edit1->setToolTip(QStringLiteral("Firebird/InterBaseのSQL実行プログラム(ISQL.exe)をフルパス名付きで指定して下さい。"));
    // The input method is switched off for path and account fields, so keys go straight in rather
    // than being composed as Japanese text.
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Label1->setBuddy(Edit1);
    BitBtn1 = makeButton(QStringLiteral("参照"), QString(), "BitBtn1", panel);
    // The tag tells BitBtn1Click which field a browse button fills: 1 for the isql location, 6 for
    // the output file and 7 for the database.
    BitBtn1->setProperty("tag", 1);
    BitBtn1->setAccessibleName(QStringLiteral("「ISQL.exe」の位置指定の参照"));
    BitBtn2 = makeButton(QStringLiteral("ISQL検索"), QString(), "BitBtn2", panel);
    Label2 = new QLabel(QStringLiteral("検索中"), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: blue;"));
    Label2->setVisible(false);
    SpeedButton1 = makeButton(QStringLiteral("キャンセル"), QString(), "SpeedButton1", panel, false);
    SpeedButton1->setFlat(true);
    CloseBtn = makeButton(QStringLiteral("閉じる(&C)"), QStringLiteral("ウインドウを閉じます。"), "CloseBtn", panel, false);
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    top->addWidget(Label1, 0, 0, 1, 6);
    top->addWidget(Edit1, 1, 0);
    top->addWidget(BitBtn1, 1, 1);
    top->addWidget(BitBtn2, 1, 2);
    top->addWidget(Label2, 1, 3);
    top->addWidget(SpeedButton1, 1, 4);
    top->addWidget(CloseBtn, 1, 5);
    top->setColumnStretch(0, 1);
    clientLayout()->addWidget(panel);

    // Options.
    GroupBox1 = new QGroupBox(QStringLiteral("コマンドオプション"), client());
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    auto labelled = [this, grid](const QString& caption, QWidget* field, int row, int column, int span = 1) {
        auto* label = new QLabel(caption, GroupBox1);
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1, 1, span);
    };
    EditOutputFile = lineEdit("EditOutputFile", GroupBox1);
    EditOutputFile->setAttribute(Qt::WA_InputMethodEnabled, false);
    BitBtn6 = makeButton(QStringLiteral("参照"), QString(), "BitBtn6", GroupBox1);
    BitBtn6->setProperty("tag", 6);
    BitBtn6->setAccessibleName(QStringLiteral("出力ファイルの参照"));
    EditDB = lineEdit("EditDB", GroupBox1);
    EditDB->setAttribute(Qt::WA_InputMethodEnabled, false);
    BitBtn7 = makeButton(QStringLiteral("参照"),
                         QStringLiteral("リモートサーバの参照結果はWindowsのパス名表記で返されます。後でFirebirdの表記に変更して下さい。"),
                         "BitBtn7", GroupBox1);
    BitBtn7->setProperty("tag", 7);
    BitBtn7->setAccessibleName(QStringLiteral("データベースの参照"));
    EditUser = lineEdit("EditUser", GroupBox1, 31);
    EditPassword = lineEdit("EditPassword", GroupBox1, 10);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditRole = lineEdit("EditRole", GroupBox1, 31);
    // Lengths are capped: one character for the dialect and three each for the cache and the page
    // count.
    EditDialect = lineEdit("EditDialect", GroupBox1, 1);
    EditCash = lineEdit("EditCash", GroupBox1, 3);
    EditPage = lineEdit("EditPage", GroupBox1, 3);
    for (QLineEdit* e : {EditUser, EditPassword, EditRole, EditDialect, EditCash, EditPage})
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit* e : {EditDialect, EditCash, EditPage}) {
        // The event filter passes only digit keys in these three fields; their width fits about
        // five digits.
        e->installEventFilter(this);
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    }
    labelled(QStringLiteral("-o 出力ファイル"), EditOutputFile, 0, 0, 4);
    grid->addWidget(BitBtn6, 0, 5);
    labelled(QStringLiteral("データベース"), EditDB, 1, 0, 4);
    grid->addWidget(BitBtn7, 1, 5);
    labelled(QStringLiteral("-u ユーザー"), EditUser, 2, 0);
    labelled(QStringLiteral("-p パスワード"), EditPassword, 2, 2);
    labelled(QStringLiteral("-r ロール"), EditRole, 2, 4, 2);
    labelled(QStringLiteral("-s ダイアレクト"), EditDialect, 3, 0);
    labelled(QStringLiteral("-C ｷｬｯｼｭｻｲｽﾞ"), EditCash, 3, 2);
    labelled(QStringLiteral("-page 行数/頁"), EditPage, 3, 4, 2);
    auto check = [this](const QString& caption, const char* name) {
        auto* c = new QCheckBox(caption, GroupBox1);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    CheckEcho = check(QStringLiteral("-e エコー表示"), "CheckEcho");
    CheckDDL = check(QStringLiteral("-a DDL文抽出"), "CheckDDL");
    CheckCommit = check(QStringLiteral("-n DDL手動コミット"), "CheckCommit");
    CheckNoWorning = check(QStringLiteral("-nowarnings 警告非表示"), "CheckNoWorning");
    CheckMerge = check(QStringLiteral("-m エラー出力マージ"), "CheckMerge");
    CheckQuiet = check(QStringLiteral("-q Quietモード"), "CheckQuiet");
    CheckVersion = check(QStringLiteral("-Z バージョン表示"), "CheckVersion");
    auto* checks = new QGridLayout;
    const QList<QCheckBox*> boxes{CheckEcho, CheckDDL, CheckCommit, CheckNoWorning, CheckMerge, CheckQuiet, CheckVersion};
    // Four boxes to a row: the seven boxes take one row of four and one of three.
    for (int i = 0; i < boxes.size(); ++i)
        checks->addWidget(boxes[i], i / 4, i % 4);
    grid->addLayout(checks, 4, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    clientLayout()->addWidget(GroupBox1);

    // Pages.
    PageControl1 = new PageControl(client());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* sqlPage = new QVBoxLayout(TabSheet1);
    BitBtn5 = makeButton(QStringLiteral("SQL文読込"), QString(), "BitBtn5", TabSheet1);
    BitBtn3 = makeButton(QStringLiteral("SQL実行"), QStringLiteral("表示中のSQL文を実行します。"), "BitBtn3", TabSheet1);
    // Tag 3 makes BitBtn3Click run the SQL text as a script. Tag 4, given to both ISQL起動 buttons,
    // starts isql in a terminal.
    BitBtn3->setProperty("tag", 3);
    BitBtn10 = makeButton(QStringLiteral("UniCodeSQL実行"),
                          QStringLiteral("CharacterSetがUnicodeのDBに対して表示中のSQL文を実行します。"), "BitBtn10", TabSheet1);
    BitBtn4 = makeButton(QStringLiteral("ISQL起動"), kIsqlHint, "BitBtn4", TabSheet1);
    BitBtn4->setProperty("tag", 4);
    auto* sqlButtons = new QHBoxLayout;
    for (QPushButton* b : {BitBtn5, BitBtn3, BitBtn10, BitBtn4})
        sqlButtons->addWidget(b);
    sqlButtons->addStretch(1);
    sqlPage->addLayout(sqlButtons);
    Memo1 = new QPlainTextEdit(TabSheet1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("SQL文"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab inserts a tab character into the SQL text instead of moving the focus.
    Memo1->setTabChangesFocus(false);
    sqlPage->addWidget(Memo1, 1);
    PageControl1->addTab(TabSheet1, QStringLiteral("SQL文"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* resultPage = new QVBoxLayout(TabSheet2);
    BitBtn8 = makeButton(QStringLiteral("結果を保存"), QString(), "BitBtn8", TabSheet2);
    BitBtn9 = makeButton(QStringLiteral("ISQL起動"), kIsqlHint, "BitBtn9", TabSheet2);
    BitBtn9->setProperty("tag", 4);
    auto* resultButtons = new QHBoxLayout;
    resultButtons->addWidget(BitBtn8);
    resultButtons->addWidget(BitBtn9);
    resultButtons->addStretch(1);
    resultPage->addLayout(resultButtons);
    Memo2 = new QPlainTextEdit(TabSheet2);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setAccessibleName(QStringLiteral("結果"));
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    resultPage->addWidget(Memo2, 1);
    PageControl1->addTab(TabSheet2, QStringLiteral("結果"));
    clientLayout()->addWidget(PageControl1, 1);

    // The tab order follows the fields from top to bottom, then the check boxes row by row, and
    // ends at the pages.
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, EditOutputFile);
    setTabOrder(EditOutputFile, BitBtn6);
    setTabOrder(BitBtn6, EditDB);
    setTabOrder(EditDB, BitBtn7);
    setTabOrder(BitBtn7, EditUser);
    setTabOrder(EditUser, EditPassword);
    setTabOrder(EditPassword, EditRole);
    setTabOrder(EditRole, EditDialect);
    setTabOrder(EditDialect, EditCash);
    setTabOrder(EditCash, EditPage);
    QWidget* previous = EditPage;
    for (QCheckBox* c : boxes) {
        setTabOrder(previous, c);
        previous = c;
    }
    setTabOrder(previous, PageControl1);

    for (QPushButton* b : {BitBtn1, BitBtn6, BitBtn7})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtn1Click(b->property("tag").toInt()); });
    for (QPushButton* b : {BitBtn3, BitBtn4, BitBtn9})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtn3Click(b->property("tag").toInt()); });
    connect(BitBtn2, &QPushButton::clicked, this, &TISqlRunForm::BitBtn2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TISqlRunForm::BitBtn5Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TISqlRunForm::BitBtn8Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TISqlRunForm::BitBtn10Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TISqlRunForm::SpeedButton1Click);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    resize(880, 680);
}

TISqlRunForm::~TISqlRunForm()
{
    FormDestroy();
}

void TISqlRunForm::showEvent(QShowEvent* event)
{
    // m_shown makes FormShow run only on the first show, so showing the window again after hiding
    // it keeps what the user typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    TzetBaseForm::showEvent(event);
}

void TISqlRunForm::FormShow()
{
    // The default result file lives in the runner's own work folder, beside the script file
    // tmp.sql.
    DefaultOutputFile = WorkFolderPath() + QStringLiteral("result.txt");
    PageControl1->setCurrentIndex(0);
    resetFields();
}

QString TISqlRunForm::scriptFile() const
{
    return WorkFolderPath() + QStringLiteral("tmp.sql");
}

QString TISqlRunForm::startLocation() const
{
    // A stored location wins over the search. When nothing is stored and no isql-fb is in the
    // PATH, the result is empty.
    const QString stored = ReadRegistryString(kHkeyLocalMachine, kRegistryKey, kRegistryValue);
    if (!stored.isEmpty())
        return stored;
    // Debian's Firebird tools name their isql "isql-fb": the plain "isql" in the PATH is ODBC's.
    return QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
}

void TISqlRunForm::resetFields()
{
    // The start values come from IsqlOptions' defaults, then the isql location, then the command
    // line. The command line only sets values, so a default such as -m stays ticked.
    IsqlOptions o;
    o.isql = startLocation();
    ApplyCommandLine(o, m_arguments);
    setOptions(o);
}

void TISqlRunForm::setOptions(const IsqlOptions& o)
{
    Edit1->setText(o.isql);
    EditOutputFile->setText(o.outputFile);
    EditDB->setText(o.database);
    EditUser->setText(o.user);
    EditPassword->setText(o.password);
    EditRole->setText(o.role);
    EditDialect->setText(o.dialect);
    EditCash->setText(o.cache);
    EditPage->setText(o.page);
    CheckEcho->setChecked(o.echo);
    CheckDDL->setChecked(o.ddl);
    CheckCommit->setChecked(o.commit);
    CheckNoWorning->setChecked(o.noWarnings);
    CheckMerge->setChecked(o.merge);
    CheckQuiet->setChecked(o.quiet);
    CheckVersion->setChecked(o.version);
}

IsqlOptions TISqlRunForm::options() const
{
    IsqlOptions o;
    o.isql = Edit1->text();
    o.outputFile = EditOutputFile->text();
    o.database = EditDB->text();
    o.user = EditUser->text();
    o.password = EditPassword->text();
    o.role = EditRole->text();
    o.dialect = EditDialect->text();
    o.cache = EditCash->text();
    o.page = EditPage->text();
    o.echo = CheckEcho->isChecked();
    o.ddl = CheckDDL->isChecked();
    o.commit = CheckCommit->isChecked();
    o.noWarnings = CheckNoWorning->isChecked();
    o.merge = CheckMerge->isChecked();
    o.quiet = CheckQuiet->isChecked();
    o.version = CheckVersion->isChecked();
    return o;
}

void TISqlRunForm::SpeedButton1Click()
{
    // Every edit is dropped, and the fields go back to their start values.
    resetFields();
}

void TISqlRunForm::BitBtn1Click(int tag)
{
    QLineEdit* field = nullptr;
    QString title;
    QString filter;
    switch (tag) {
    case 1:
        field = Edit1;
        title = QStringLiteral("ISQL.exeの検索");
        filter = QStringLiteral("Interbase/Firebird SQL実行プログラム (isql-fb isql)");
        break;
    case 6:
        field = EditOutputFile;
        title = QStringLiteral("出力ファイルの検索");
        filter = QStringLiteral("ISQL結果出力ファイル (*.txt)");
        break;
    case 7:
        field = EditDB;
        title = QStringLiteral("データベースの検索");
        filter = QStringLiteral("Interbase/Firebird データベース (*.gdb *.fdb *.GDB *.FDB)");
        break;
    default:
        return;
    }
    const QString text = field->text().trimmed();
    // The dialog starts at the field's current text when that text is a valid path name, and
    // otherwise at the home folder.
    const QString start = IsValidPathName(text, false, true) ? text : homeFolder();
    RunUserAction([&] {
        const QString chosen = dialogs().chooseOpenFile(title, start, filter);
        if (!chosen.isEmpty())
            field->setText(chosen);
    });
    // The focus goes back to the field whether a file was chosen or not.
    field->setFocus(Qt::OtherFocusReason);
}

void TISqlRunForm::BitBtn2Click()
{
    // The field is cleared first, so a search that finds nothing leaves it empty and the message
    // says so.
    Edit1->clear();
    {
        BusyCursor busy;
        Label2->setVisible(true);
        // repaint draws the label at once; the search that follows blocks, so no event loop would
        // show it otherwise.
        Label2->repaint();
        Edit1->setText(FindIsqlProgram(PathFolders(), {QStringLiteral("/opt/firebird")}));
        Label2->setVisible(false);
    }
    dialogs().messageBox(QStringLiteral("ISQL.exe が")
                         + (Edit1->text().isEmpty() ? QStringLiteral("見つかりません。") : QStringLiteral("見つかりました。")));
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TISqlRunForm::CheckIsqlLocation()
{
    const QString location = Edit1->text().trimmed();
    QString reason;
    // The first failing check gives the reason. A relative name like "isql" gives "が正しくありません。"
    // even when no such file exists.
    if (location.isEmpty())
        reason = QStringLiteral("を入力してください。");
    else if (!IsAbsolutePath(location))
        reason = QStringLiteral("が正しくありません。");
    else if (IsOnNetworkFileSystem(QFileInfo(location).path()))
        reason = QStringLiteral("にはネットワークフォルダを設定しないでください。");
    else if (!QFileInfo(location).isFile())
        reason = QStringLiteral("［") + location + QStringLiteral("］が見つかりません。");
    if (reason.isEmpty())
        return;
    Edit1->setFocus(Qt::OtherFocusReason);
    // The reason is appended to the label's caption, for example "「ISQL.exe」の位置指定を入力してください。".
    throw TsubomiError(Label1->text() + reason);
}

void TISqlRunForm::checkBeforeIsql()
{
    CheckIsqlLocation();
    const QString output = EditOutputFile->text().trimmed();
    // An empty output field is allowed, and an interactive isql run then writes no file.
    if (!output.isEmpty() && !IsValidPathName(output, false, true)) {
        EditOutputFile->setFocus(Qt::OtherFocusReason);
        throw TsubomiError(QStringLiteral("出力ファイルが正しくありません。"));
    }
    const QString dialect = EditDialect->text().trimmed();
    if (!dialect.isEmpty()) {
        bool ok = false;
        const int n = dialect.toInt(&ok);
        // Dialects 0 to 3 are accepted; "4" or "x" is refused. A dialect of 0 is then left out of
        // isql's arguments.
        if (!ok || n < 0 || n > 3) {
            EditDialect->setFocus(Qt::OtherFocusReason);
            throw TsubomiError(QStringLiteral("ダイアレクトが正しくありません。"));
        }
    }
}

void TISqlRunForm::BitBtn3Click(int tag)
{
    RunUserAction([this, tag] { runIsql(tag == 3); });
}

void TISqlRunForm::runIsql(bool script)
{
    checkBeforeIsql();
    // Empty SQL text is refused only for a script run; the interactive isql needs none.
    if (script && Memo1->toPlainText().trimmed().isEmpty()) {
        Memo1->setFocus(Qt::OtherFocusReason);
        throw TsubomiError(kNoSql);
    }
    QString output = EditOutputFile->text().trimmed();
    // Without an output file SQL実行 writes to the runner's own result file in its work folder,
    // which the user alone may enter.
    const bool ownOutput = script && output.isEmpty();
    if (ownOutput) {
        PrepareWorkFolder();
        output = DefaultOutputFile;
    }
    // Every check and question comes before anything is written: "いいえ" leaves all as it was.
    const bool freshOutput = !output.isEmpty() && checkOutputFile(output, ownOutput);
    {
        BusyCursor busy;
        DisabledWhile disabled(this);
        QString scriptPath;
        if (script) {
            PrepareWorkFolder();
            scriptPath = scriptFile();
            QString text = Memo1->toPlainText();
            // The script always ends with a line break, so its last line is a complete line.
            if (!text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            writeWorkFile(scriptPath, text);
        }
        if (freshOutput)
            makeOutputFile(output, ownOutput);
        IsqlInvocation run = BuildIsqlInvocation(options(), scriptPath, output);
        // The interactive run uses the same options in a terminal window, without any script.
        if (!script)
            run = InTerminal(run);
        // This waits until isql, or the terminal holding it, has exited, while the window stays
        // disabled.
        RunProgramAndWait(run.program, run.arguments, run.environment);
        // The written file's stamp is remembered, so running again into the same, unchanged file
        // asks no question.
        if (!output.isEmpty())
            rememberWritten(output);
    }
    focusFirstControl();
    Memo2->clear();
    if (!output.isEmpty()) {
        // The output may not exist, for example when isql failed before writing; the result page
        // is shown in any case.
        if (QFileInfo::exists(output))
            Memo2->setPlainText(readTextFile(output));
        PageControl1->setCurrentIndex(1);
    }
}

bool TISqlRunForm::checkOutputFile(const QString& output, bool ownOutput)
{
    // The old output is never deleted first: a database named here by mistake would be lost, and
    // an existing file of the user's is only given to isql, which overwrites it, after "はい".
    auto refuse = [this](const QString& message) {
        EditOutputFile->setFocus(Qt::OtherFocusReason);
        throw TsubomiError(message);
    };
    const QByteArray name = QFile::encodeName(output);
    struct stat entry {};
    // lstat does not follow links: a link whose target is gone is found here, then refused because
    // StampOf finds nothing.
    if (::lstat(name.constData(), &entry) != 0) {
        if (!QFileInfo(QFileInfo(output).absolutePath()).isDir())
            refuse(kBadOutput);
        // Nothing is there, so the caller makes the file with O_EXCL.
        return true;
    }
    const std::optional<FileStamp> stamp = StampOf(output);
    if (!stamp)
        refuse(kBadOutput); // a link to nothing
    // The database check applies to the runner's own result file too.
    if (IsDatabaseFile(output))
        refuse(databaseRefused(output));
    // The runner's own result file in its own folder holds nothing to keep: it is made afresh.
    if (ownOutput)
        return true;
    // Only a plain file is overwritten, and only one that could be read: one that cannot be read
    // cannot be shown to be no database.
    struct stat st {};
    // stat follows links, so a link to a readable regular file passes; a folder, a device or a
    // file that cannot be read does not.
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(name.constData(), R_OK) != 0)
        refuse(output + QStringLiteral("の削除を失敗しました。"));
    if (::access(name.constData(), W_OK) != 0)
        refuse(QStringLiteral("ファイル［") + output + QStringLiteral("］は読み取り専用です。"));
    // "いいえ" ends the run silently, with nothing written.
    if (!askBeforeReplacing(output, *stamp)) {
        EditOutputFile->setFocus(Qt::OtherFocusReason);
        throw SilentAbort();
    }
    // false: the file exists, and isql overwrites it rather than the runner making it new.
    return false;
}

bool TISqlRunForm::askBeforeReplacing(const QString& path, const FileStamp& stamp)
{
    // A file this window wrote, unchanged since (same device, inode, size and time of change), is
    // replaced without a question. Any change in size or time asks again.
    if (m_written.contains(stamp))
        return true;
    if (ShowMessageDialog(QStringLiteral("ファイル［") + path + QStringLiteral("］は既に存在します。\r\n")
                              + QStringLiteral("上書きしますか？"),
                          DialogType::Confirmation, DialogButton::Yes | DialogButton::No, DialogButton::No)
        != DialogButton::Yes)
        return false;
    // The answer may have been a while coming.
    if (IsDatabaseFile(path))
        throw TsubomiError(databaseRefused(path));
    return true;
}

void TISqlRunForm::rememberWritten(const QString& path)
{
    // When the file cannot be found, nothing is remembered.
    if (const std::optional<FileStamp> stamp = StampOf(path))
        m_written << *stamp;
}

void TISqlRunForm::BitBtn10Click()
{
    RunUserAction([this] { runDirect(); });
}

void TISqlRunForm::runDirect()
{
    if (EditDB->text().trimmed().isEmpty()) {
        EditDB->setFocus(Qt::OtherFocusReason);
        throw TsubomiError(kNoDatabase);
    }
    if (Memo1->toPlainText().trimmed().isEmpty()) {
        Memo1->setFocus(Qt::OtherFocusReason);
        throw TsubomiError(kNoSql);
    }
    {
        BusyCursor busy;
        DisabledWhile disabled(this);
        // Any connection left open is closed, so the run connects afresh, through
        // SQLConnection1BeforeConnect, to the database named in EditDB now.
        SQLConnection1.close();
        Memo2->clear();
        // The first statement executed connects, afresh, to the database in the field; the
        // connection stays for the rest of the run and closes with its end, so that the database
        // file is free again for the other programs.
        std::optional<Connection::Use> use;
        // The connection opens only when the first statement is executed: text holding only
        // skipped statements never opens the database.
        const DirectRunResult result = RunDirectStatements(Memo1->toPlainText(), [&](const QString& sql) {
            if (!use)
                use.emplace(SQLConnection1);
            ExecuteStatementAsTyped(SQLConnection1, sql);
        });
        // The connection is let go before the results are shown, whether the run failed or not;
        // RunDirectStatements reports a failure in its lines rather than raising it.
        use.reset();
        Memo2->setPlainText(result.lines.join(QLatin1Char('\n')));
    }
    PageControl1->setCurrentIndex(1);
    focusFirstControl();
}

void TISqlRunForm::SQLConnection1BeforeConnect(Connection& connection)
{
    const QString database = EditDB->text().trimmed();
    if (database.isEmpty())
        throw TsubomiError(kNoDatabase);
    // Raising before setDatabase stops the connect when the field has been emptied.
    connection.setDatabase(database);
}

void TISqlRunForm::BitBtn5Click()
{
    RunUserAction([this] {
        const QString chosen = dialogs().chooseOpenFile(
            QStringLiteral("SQLファイルを開く"), homeFolder(),
            QStringLiteral("Interbase/Firebird SQLファイル (*.sql);;テキストファイル (*.txt);;全てのファイル (*)"));
        if (!chosen.isEmpty())
            Memo1->setPlainText(readTextFile(chosen));
    });
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TISqlRunForm::BitBtn8Click()
{
    RunUserAction([this] {
        const QString picked = dialogs().chooseSaveFile(QStringLiteral("実行結果の保存"), homeFolder(),
                                                        QStringLiteral("テキストファイル (*.txt);;すべてのファイル (*)"));
        if (picked.isEmpty())
            return;
        QString chosen = picked;
        // A name without a suffix gets ".txt": "out" becomes "out.txt", while "out.log" is kept.
        if (QFileInfo(chosen).suffix().isEmpty())
            chosen += QStringLiteral(".txt");
        if (IsDatabaseFile(chosen))
            throw TsubomiError(databaseRefused(chosen));
        const QFileInfo info(chosen);
        if (info.exists() && !info.isWritable())
            throw TsubomiError(QStringLiteral("ファイル［") + chosen + QStringLiteral("］は読み取り専用です。"));
        // The save dialog has asked about the name it returned; a name completed here has not been.
        const std::optional<FileStamp> existing = StampOf(chosen);
        if (chosen != picked && existing && !askBeforeReplacing(chosen, *existing))
            throw SilentAbort();
        // Missing folders on the way are made, with mode 0700.
        if (!MakeFolderPath(info.path(), 0700))
            throw TsubomiError(QStringLiteral("フォルダ［") + info.path() + QStringLiteral("］の作成を失敗しました"));
        QString text = Memo2->toPlainText();
        // Empty results are saved as an empty file; other text gets a final line break.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        writeTextFile(chosen, text);
        rememberWritten(chosen);
    });
    focusFirstControl();
}

bool TISqlRunForm::EditDialectKeyPress(QKeyEvent* event)
{
    const QString text = event->text();
    // Keys that type nothing (arrows, Delete), as well as Return and Enter, are left to the field;
    // returning true swallows the key.
    if (text.isEmpty() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return false;
    for (QChar c : text) {
        // Control characters such as Backspace pass; a printable character passes only when
        // DigitKeyAccepted allows it.
        if (c.unicode() >= 32 && !DigitKeyAccepted(c))
            return true;
    }
    return false;
}

bool TISqlRunForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed only on these three fields.
    if (event->type() == QEvent::KeyPress && (watched == EditDialect || watched == EditCash || watched == EditPage))
        return EditDialectKeyPress(static_cast<QKeyEvent*>(event));
    return TzetBaseForm::eventFilter(watched, event);
}

bool TISqlRunForm::FormCloseQuery()
{
    const QString location = Edit1->text().trimmed();
    // Nothing is asked when the field is empty or still holds the stored or found location.
    if (location.isEmpty() || location == startLocation())
        return true;
    if (ShowMessageDialog(Label1->text() + QStringLiteral("を保存しますか？"), DialogType::Confirmation,
                          DialogButton::Yes | DialogButton::No, DialogButton::Yes)
        != DialogButton::Yes)
        return true;
    // The result decides whether the window closes: false keeps it open.
    return RunUserAction([this, location] {
        CheckIsqlLocation();
        WriteRegistryString(kHkeyLocalMachine, kRegistryKey, kRegistryValue, location);
    });
}

void TISqlRunForm::FormDestroy()
{
    try {
        // Errors from closing are dropped; this runs from closeEvent and again from the
        // destructor.
        SQLConnection1.close();
    } catch (...) {
    }
}

void TISqlRunForm::closeEvent(QCloseEvent* event)
{
    // When the program is ending, the window closes without the question about saving.
    if (!IsProgramEnding() && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    TzetBaseForm::closeEvent(event);
    // When the base form has refused the close, nothing is torn down and no signal goes out.
    if (!event->isAccepted())
        return;
    FormDestroy();
    // closed is emitted only after the connection has been closed.
    Q_EMIT closed();
}

} // namespace tsubomi
