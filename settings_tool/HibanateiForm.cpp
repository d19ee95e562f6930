/*
 * Edits two things in the settings file: the folder where new databases are created and the
 * [DBList] list of database connection strings. The list lives in an in-memory client data set
 * that a one-column grid edits. InitForm reads the folder and then fills the rows, taking them
 * from [DBList] or, when that section is missing, building them from the organization folders
 * under the folder. The browse buttons and the grid's […] button only change the box or the
 * current row. The test button opens and closes a connection to the current row. "Ｏ Ｋ" checks
 * every row, then writes the folder and the whole list in one save.
 */
#include "settings_tool/HibanateiForm.h"

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/NetworkFolder.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/DBGrid.h"
#include "foundation/ui/DataSource.h"

#include "Version.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

const QString kDbPath = QStringLiteral("DbPath");
const QString kDbPathLabel = QStringLiteral("データベース接続設定");
/// Characters a connection string typed into the grid may have.
constexpr int kDbPathLength = 100;
// The section whose keys are organization names and whose values are connection strings. loadRows
// reads it and save rewrites all of it.
const QString kDbList = QStringLiteral("DBList");
const QString kFolderHint = QStringLiteral("データベースを新規作成するときのフォルダを指定します。");

// The memo is read-only, does not wrap and has no scroll bars, so its size has to cover all of its
// text. It is also reached only by clicking, never by Tab.
QPlainTextEdit* makeMemo(const QStringList& lines, const char* name, QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    memo->setFocusPolicy(Qt::ClickFocus);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tall and wide enough for every line, so that the window opens showing all of them.
    const QFontMetrics fm(memo->font());
    int width = 0;
    for (const QString& l : lines)
        width = qMax(width, fm.horizontalAdvance(l));
    memo->setMinimumWidth(width + 24);
    // The height is one line spacing per line plus 14 for the frame. For example, 3 lines at a
    // spacing of 17 give 3 × 17 + 14 = 65 pixels. The width is the widest line plus 24.
    memo->setFixedHeight(fm.lineSpacing() * static_cast<int>(lines.size()) + 14);
    memo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return memo;
}

} // namespace

THibanateiForm::THibanateiForm(QWidget* parent)
    : TTsubomiBaseForm(parent)
    , ClientDataSet1(std::make_unique<ClientDataSet>(QStringLiteral("ClientDataSet1")))
    , DataSource1(new DataSource(this))
{
    setObjectName(QStringLiteral("HibanateiForm"));
    setWindowTitle(QStringLiteral(TSUBOMI_PRODUCT_NAME) + QStringLiteral(" 動作環境の設定"));

    // The rows hold what the settings file holds, however long: the main program uses such an
    // entry, and the window once refused to open over it. Only text typed into a row is held to
    // the limit, and a long row left as it was is saved as it was.
    Field dbPath;
    dbPath.name = kDbPath;
    dbPath.type = FieldType::String;
    dbPath.displayLabel = kDbPathLabel;
    // The length is counted in code points, so a character outside the BMP counts once. Text that
    // equals the stored value is let through at any length. For example, a 120-character entry
    // read from the file and committed unchanged passes, but editing it to a different
    // 101-character text throws.
    dbPath.onSetText = [](DataSet& ds, const QString& text) {
        if (text.toUcs4().size() > kDbPathLength && text != ds.value(kDbPath).toString()) {
            throw TsubomiError(kDbPathLabel + QStringLiteral("は") + QString::number(kDbPathLength)
                               + QStringLiteral("文字以内で入力してください。"));
        }
        // The value goes through textToValue, so the field's own conversion applies just as for
        // any other typed text.
        const int field = ds.requireField(kDbPath);
        ds.setValue(field, ds.textToValue(field, text));
    };
    // The data set must have its field before the source and grid bind to it, because the grid
    // column below names kDbPath.
    ClientDataSet1->createDataSet({dbPath});
    DataSource1->setDataSet(ClientDataSet1.get());

    GroupBox1 = new QGroupBox(QStringLiteral("保存先の設定"), client());
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* group = new QGridLayout(GroupBox1);

    Label1 = new QLabel(QStringLiteral("標準データベース保存フォルダ"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(kFolderHint);
    // Tag 1 ties the label, box and browse button together. BitBtn2Click finds its box by building
    // the name "Edit" + tag, so a renamed Edit1 or a changed tag leaves the button doing nothing.
    Label1->setProperty("tag", 1);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(kFolderHint);
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit1->setProperty("tag", 1);
    Label1->setBuddy(Edit1);
    BitBtn2 = makeButton(QStringLiteral("参照"), QStringLiteral("フォルダを検索します。"), "BitBtn2", GroupBox1);
    BitBtn2->setProperty("tag", 1);
    group->addWidget(Label1, 0, 0, 1, 2);
    group->addWidget(Edit1, 1, 0);
    group->addWidget(BitBtn2, 1, 1);
    group->setColumnStretch(0, 1);
    clientLayout()->addWidget(GroupBox1);

    Memo2 = makeMemo({QStringLiteral("データベースへの接続設定文字列を入力します。"), QStringLiteral("複数団体の設定が可能です。"),
                      QStringLiteral("キーボードから直接入力するよりも右端の[…]をクリックして検索する方が確実です。")},
                     "Memo2", client());
    Memo2->setAccessibleName(QStringLiteral("データベース接続設定の説明"));
    clientLayout()->addWidget(Memo2);

    DBGrid1 = new DBGrid(client());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("データベースの接続設定文字列を入力します。"));
    DBGrid1->setAccessibleName(QStringLiteral("データベース接続設定"));
    DBGrid1->confirmDelete = true;
    DBGrid1->inputMethodOn = false;
    DBGrid1->setDataSource(DataSource1);
    GridColumn column;
    column.field = kDbPath;
    column.title = kDbPathLabel;
    column.width = 70;
    column.ellipsis = true;
    column.inputMethod = InputMethod::Off;
    DBGrid1->setColumns({column});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // At least six rows' height. The grid is the only widget given stretch, because both memos
    // have a fixed height.
    DBGrid1->setMinimumHeight(DBGrid1->verticalHeader()->defaultSectionSize() * 6);
    clientLayout()->addWidget(DBGrid1, 1);

    TestBtn1 = makeButton(QStringLiteral("接続テスト"), QStringLiteral("選択中のデータベース接続設定の接続テストを行います。"),
                          "TestBtn1", client());
    auto* testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(TestBtn1);
    clientLayout()->addLayout(testRow);

    Memo1 = makeMemo({QStringLiteral("「ツボミ」を標準的なデータベース構成で使用する場合はこの画面の設定"),
                      QStringLiteral("を変更することはありません。"),
                      QStringLiteral("Firebirdを次のような特殊な環境で使用するときのみ設定を変更してください。"),
                      QStringLiteral("それ以外の時は変更しないでください。"),
                      QStringLiteral("  データベースの保存先を標準以外のフォルダに変更したとき。"),
                      QStringLiteral("  Firebirdの接続ポート番号を標準以外に変更したとき。"),
                      QStringLiteral("  複数バージョンのFirebirdをインストールしたとき。"),
                      QStringLiteral("  InterBaseがインストールされている環境にFirebirdをインストールしたとき。"),
                      QStringLiteral("  ネットワーク上の別のコンピュータのデータベースに接続するとき。"),
                      QStringLiteral("設定が正しくないと正常に使用することができません。")},
                     "Memo1", client());
    Memo1->setAccessibleName(QStringLiteral("説明"));
    clientLayout()->addWidget(Memo1);

    OkBtn = makeButton(QStringLiteral("Ｏ Ｋ"), QStringLiteral("設定内容を保存します。"), "OkBtn", client());
    CancelBtn = makeButton(QStringLiteral("キャンセル"), QStringLiteral("設定を中止します。"), "CancelBtn", client());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    clientLayout()->addLayout(buttons);

    Panel1 = new VersionFooter(client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->VER_NO->setText(QStringLiteral(TSUBOMI_FILE_VERSION));
    clientLayout()->addWidget(Panel1);
    // Escape works like Cancel, which closes the window through closeEvent.
    setEscapeButton(CancelBtn);

    // The tab order skips the labels and the two click-focus memos.
    setTabOrder(Edit1, BitBtn2);
    setTabOrder(BitBtn2, DBGrid1);
    setTabOrder(DBGrid1, TestBtn1);
    setTabOrder(TestBtn1, OkBtn);
    setTabOrder(OkBtn, CancelBtn);

    connect(BitBtn2, &QPushButton::clicked, this, &THibanateiForm::BitBtn2Click);
    // The string the signal carries is ignored. The handler works on the data set's current row.
    connect(DBGrid1, &DBGrid::editButtonClicked, this, [this](const QString&) { DBGrid1EditButtonClick(); });
    connect(TestBtn1, &QPushButton::clicked, this, &THibanateiForm::TestBtn1Click);
    connect(OkBtn, &QPushButton::clicked, this, &THibanateiForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &THibanateiForm::CancelBtnClick);
}

THibanateiForm::~THibanateiForm()
{
    // The grid is detached from the source before the source is detached from the data set, so
    // nothing is left pointing at a data set about to go.
    DBGrid1->setDataSource(nullptr);
    // The source is a child of the window, deleted after the data set member: detach it first.
    DataSource1->setDataSet(nullptr);
}

QString THibanateiForm::defaultRootFolder()
{
    return QDir::homePath() + QStringLiteral("/TsubomiDB");
}

// DatabaseRootFolder has to be set before loadRows, which builds a missing [DBList] from it. The
// box shows the folder untrimmed, and only the stored copy is trimmed.
void THibanateiForm::InitForm()
{
    TTsubomiBaseForm::InitForm();
    QString root = ReadDatabaseRootFolder();
    if (root.isEmpty())
        root = defaultRootFolder();
    Edit1->setText(root);
    // A missing [DBList] is built from this root.
    DatabaseRootFolder = root.trimmed();
    loadRows();
}

void THibanateiForm::loadRows()
{
    // The rows are read as the main program's list would be, without writing anything: when
    // [DBList] is missing its entries are made from the organization folders under the root, and
    // they reach the settings file only at "Ｏ Ｋ".
    const IniFile ini(GetSettingsFilePath());
    QStringList values;
    // If the section is present, each key must have a non-empty value, or loading throws and names
    // that key. A present but empty section gives no rows, and the folders are not scanned.
    if (ini.hasSection(kDbList)) {
        for (const QString& name : ini.keys(kDbList)) {
            const QString value = ini.value(kDbList, name);
            if (value.isEmpty())
                throw TsubomiError(name + QStringLiteral(" のデータベースが見つかりません。"));
            values << value;
        }
    } else {
        // Folder names are deduplicated without regard to case, and the first name in listing
        // order wins. For example, "Kai" then "KAI" give one row, for "Kai".
        QStringList names;
        ListOrganizationFolders(DatabaseRootFolder, names);
        QStringList taken;
        for (const QString& name : names) {
            if (taken.contains(name, Qt::CaseInsensitive))
                continue;
            taken << name;
            values << OrganizationConnectionString(name);
        }
    }
    ClientDataSet& ds = *ClientDataSet1;
    // Updates to the grid are held back during the appends. Afterwards the cursor is put on the
    // first row, which is the row the test and […] buttons act on.
    ds.disableControls();
    for (const QString& value : values) {
        ds.append();
        ds.setValue(kDbPath, value);
        ds.post();
    }
    ds.enableControls();
    ds.first();
}

void THibanateiForm::BitBtn2Click()
{
    // The browse button finds its box by its tag.
    const int tag = sender() ? sender()->property("tag").toInt() : BitBtn2->property("tag").toInt();
    auto* edit = findChild<QLineEdit*>(QStringLiteral("Edit") + QString::number(tag));
    if (!edit)
        return;
    RunUserAction([edit] {
        const QString chosen = dialogs().chooseFolder(QStringLiteral("標準データベース保存フォルダ"), edit->text().trimmed());
        // A cancelled dialog returns an empty string and leaves the box as it was. cleanPath
        // resolves ".." and drops a trailing separator, so "C:/db/../TsubomiDB/" becomes
        // "C:/TsubomiDB".
        if (!chosen.isEmpty())
            edit->setText(QDir::cleanPath(chosen));
    });
    // Focus goes back to the box after the dialog, whether or not a folder was chosen.
    edit->setFocus(Qt::OtherFocusReason);
}

void THibanateiForm::DBGrid1EditButtonClick()
{
    QString start;
    try {
        QString s = ClientDataSet1->value(kDbPath).toString().trimmed();
        // A "localhost" prefix is cut at its first colon so that only the file path remains. For
        // example, "localhost/3050:C:/db/a.fdb" becomes "C:/db/a.fdb". A prefix with no colon is
        // left as it is.
        if (s.left(9).toLower() == QStringLiteral("localhost")) {
            const int colon = s.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                s = s.mid(colon + 1);
        }
        // The dialog starts on the current file if it exists. Otherwise it starts inside the local
        // root, and the trailing delimiter makes it open that folder rather than select it.
        if (IsValidPathName(s, false, false) && QFileInfo(s).isFile())
            start = s;
        else
            start = AddTrailingDelimiter(LocalDatabaseRootFolder());
    } catch (const std::exception&) {
        // The dialog then starts wherever it likes.
    }
    RunUserAction([this, start] {
        const QString chosen = dialogs().chooseOpenFile(QStringLiteral("データベースの検索"), start,
                                                        QStringLiteral("Firebird データベース (*.FDB *.fdb)"));
        if (chosen.isEmpty())
            return;
        // The absolute path replaces the current row's value through the data source.
        DataSource1->storeValue(kDbPath, QFileInfo(chosen).absoluteFilePath());
    });
}

void THibanateiForm::TestBtn1Click()
{
    DBGrid1->setFocus(Qt::OtherFocusReason);
    RunUserAction([this] { testConnection(); });
}

void THibanateiForm::testConnection()
{
    // An empty data set that is only being browsed has no current row, so an empty string is
    // tested. Otherwise the current row is tested, including a row being inserted or edited.
    const QString s = ClientDataSet1->isEmpty() && ClientDataSet1->state() == DataSet::State::Browse
                          ? QString()
                          : ClientDataSet1->value(kDbPath).toString().trimmed();
    const QString failed = s + QStringLiteral("\r\n\r\n") + QStringLiteral("接続を失敗しました。");
    {
        BusyCursor busy;
        try {
            // The connection is closed before its database is set, and closed again after a
            // successful open, so a test never leaves a connection open.
            SQLConnection1.close();
            SQLConnection1.setDatabase(s);
            SQLConnection1.open();
            SQLConnection1.close();
        } catch (const SilentAbort&) {
            throw TsubomiError(failed);
        } catch (const std::exception& e) {
            SQLConnection1.close();
            throw TsubomiError(failed + QStringLiteral("\r\n\r\n") + messageOf(e));
        }
    }
    // This is reached only when the open did not throw.
    dialogs().messageBox(s + QStringLiteral("\r\n\r\n") + QStringLiteral("接続テスト ＯＫ"));
}

QString THibanateiForm::CheckRootFolder()
{
    // The cleaned text is written back into the box. The checks run in order, and the first
    // failure sets the reason: empty, not absolute or not a valid folder name, on a network file
    // system, or not an existing folder.
    const QString t = RemoveTrailingDelimiter(Edit1->text().trimmed());
    Edit1->setText(t);
    QString reason;
    if (t.isEmpty())
        reason = QStringLiteral("を入力してください。");
    else if (!IsAbsolutePath(t) || !IsValidFolderName(t, false))
        reason = QStringLiteral("が正しくありません。");
    else if (IsOnNetworkFileSystem(t))
        reason = QStringLiteral("にはネットワークフォルダを設定しないでください。");
    else if (!QFileInfo(t).isDir())
        reason = QStringLiteral("［") + t + QStringLiteral("］が見つかりません。");
    if (reason.isEmpty())
        return t;
    // Focus is moved to the box before the throw so that the user lands on the faulty entry.
    Edit1->setFocus(Qt::OtherFocusReason);
    throw TsubomiError(Label1->text() + reason);
}

void THibanateiForm::postGridEdit()
{
    ClientDataSet& ds = *ClientDataSet1;
    // A new row with nothing typed into it is cancelled rather than posted, so it does not block
    // the save.
    if (ds.state() == DataSet::State::Insert && !ds.isModified()) {
        ds.cancel(); // an untouched new row is no row
        return;
    }
    DataSetPost(ds);
}

void THibanateiForm::OkBtnClick()
{
    if (RunUserAction([this] { save(); })) {
        dialogs().messageBox(QStringLiteral("動作環境の設定を正常に終了しました。"));
        close();
    }
}

void THibanateiForm::save()
{
    // Order matters here: moving focus commits the cell text to the data set, the row is posted,
    // and only then is the root checked. A bad root is reported before any row is looked at.
    focusFirstControl(); // ends a cell edit
    postGridEdit();
    const QString root = CheckRootFolder();

    struct Entry {
        int row;
        QString key;
        QString value;
    };
    QVector<Entry> entries;
    ClientDataSet& ds = *ClientDataSet1;
    // Rows are read by index without moving the cursor. Only a refused row moves it.
    for (int row = 0; row < ds.recordCount(); ++row) {
        const QString c = ds.valueAt(row, kDbPath).toString().trimmed();
        if (c.isEmpty())
            continue; // an empty row names no database
        const QString key = OrganizationNameOf(c);
        // The refusal moves to the offending row, selects its cell and throws. Because the file is
        // written only after this loop, a refused row leaves the settings file unchanged.
        auto refuse = [&](const QString& message) {
            ds.moveTo(row);
            DBGrid1->setFocus(Qt::OtherFocusReason);
            DBGrid1->selectField(kDbPath);
            throw TsubomiError(message);
        };
        // The key must read back from the settings file as the same organization name.
        if (!IsPlainOrganizationName(key)) {
            refuse(QStringLiteral("［") + c + QStringLiteral("］からは団体名（データベースを置いたフォルダの名前）を決められません。"));
        }
        // Keys match without regard to letter case: a second row of the same name would replace the
        // first one's entry, and that organization would disappear from the list.
        for (const Entry& e : entries) {
            // Keys "Kai" and "KAI" compare equal here, so the second row is refused with both
            // strings named.
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                refuse(QStringLiteral("［") + e.value + QStringLiteral("］と［") + c + QStringLiteral("］は同じ団体名（") + key
                       + QStringLiteral("）になります。\r\nデータベースを別々の名前のフォルダに置いてください。"));
            }
        }
        entries.push_back({row, key, c});
    }

    // One save: either the root and the whole list are in the file, or nothing changed.
    IniFile ini(GetSettingsFilePath());
    ini.setValue(QStringLiteral("DbFolder"), QStringLiteral("FdbRootPath"), root);
    // The section is rebuilt from the rows. Entries of rows deleted in the grid go, and the keys
    // follow the grid's row order.
    ini.removeSection(kDbList);
    for (const Entry& e : entries)
        ini.setValue(kDbList, e.key, e.value);
    ini.save();
    // The stored root changes only after ini.save() has returned.
    DatabaseRootFolder = root;
}

void THibanateiForm::CancelBtnClick()
{
    close();
}

void THibanateiForm::closeEvent(QCloseEvent* event)
{
    // The base class may refuse the close. In that case the connection and data set stay open and
    // closed() is not emitted.
    TTsubomiBaseForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    SQLConnection1.close();
    ClientDataSet1->close();
    Q_EMIT closed();
}

} // namespace tsubomi
