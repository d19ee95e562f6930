#!/usr/bin/env python3
"""Writes the SQL of the organization databases that the schema-upgrade tests
start from: one database per older schema version, a database newer than the
program, and a 1.0.2.1 database on which the upgrade fails half-way.

    python3 gen_olddb.py                  # writes the .sql files beside this file
    python3 gen_olddb.py --full 1.0.3.0   # prints the full script of one version
                                          # (1.0.3.0: for comparing with the template)

The tables are taken from ../../../foundation/schema/sql/template.sql (the
current schema, 1.0.3.0) and taken back, version by version, to the shape in
which the upgrade finds them: the tables the upgrade creates are left out,
the columns it adds are removed (they always sit at the end of their table,
where "alter table ... add" puts them) and the types it widens are narrowed
again.  The steps undone for each version are listed in UNDO below.  Every
older version is written as a full script (tables and rows) that runs alone
on an empty database; newer.sql runs after template.sql.

Every name, address and amount is invented.  Plain python3, no extra
modules; the output is deterministic.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.normpath(os.path.join(
    HERE, "..", "..", "..", "foundation", "schema", "sql", "template.sql"))

CURRENT = "1.0.3.0"
OLD_VERSIONS = ("1.0.0.0", "1.0.1.0", "1.0.2.1", "1.0.2.4", "1.0.2.6", "1.0.2.8")


def ver(text):
    return tuple(int(p) for p in text.split("."))


# ---------------------------------------------------------------------------
# Tables of the current schema, read from template.sql
# ---------------------------------------------------------------------------
class Table:
    def __init__(self, name, columns, key):
        self.name = name
        self.columns = columns          # list of [name, type text]
        self.key = key                  # "PRIMARY KEY (...)" or None

    def copy(self):
        return Table(self.name, [list(c) for c in self.columns], self.key)

    def names(self):
        return [c[0] for c in self.columns]

    def column(self, name):
        for c in self.columns:
            if c[0] == name:
                return c
        sys.exit("%s has no column %s" % (self.name, name))

    def drop_last(self, names):
        """Removes columns that an upgrade step added with "alter ... add"."""
        tail = self.names()[-len(names):]
        if tail != list(names):
            sys.exit("%s does not end with %s" % (self.name, ", ".join(names)))
        del self.columns[-len(names):]

    def set_type(self, name, old, new):
        c = self.column(name)
        if not c[1].startswith(old):
            sys.exit("%s.%s is not %s" % (self.name, name, old))
        c[1] = new + c[1][len(old):]

    def ddl(self):
        lines = ["CREATE TABLE %s" % self.name, "("]
        width = max(len(c[0]) for c in self.columns)
        for c in self.columns:
            lines.append("  %-*s %s," % (width, c[0], c[1]))
        if self.key:
            lines.append(self.key)
        else:
            lines[-1] = lines[-1].rstrip(",")
        lines.append(");")
        return "\n".join(lines)

    def length(self, name):
        m = re.match(r"VARCHAR\((\d+)\)", self.column(name)[1])
        return int(m.group(1)) if m else None


def read_template():
    text = open(TEMPLATE, encoding="utf-8").read()
    text = "\n".join(l for l in text.split("\n") if not l.lstrip().startswith("--"))
    tables, indexes = [], []
    for stmt in re.split(r";[ \t]*\n", text):
        stmt = stmt.strip()
        if stmt.startswith("CREATE TABLE"):
            m = re.match(r"CREATE TABLE (\w+)\s*\((.*)\)\s*$", stmt, re.S)
            columns, key = [], None
            for line in m.group(2).split("\n"):
                line = " ".join(line.split()).rstrip(",")
                if not line:
                    continue
                if line.startswith("PRIMARY KEY"):
                    key = line
                else:
                    name, _, rest = line.partition(" ")
                    columns.append([name, rest])
            tables.append(Table(m.group(1), columns, key))
        elif stmt.startswith("CREATE INDEX"):
            indexes.append(" ".join(stmt.split()).replace(" ON ", "\n ON ") + ";")
    return tables, indexes


# The counterparty table of the releases before 1.0.2.1: a numbered pick list
# per side (1 payers, 2 payees) with a one-character search letter.  The
# 1.0.2.1 upgrade drops it and rebuilds AITE from the ledger's texts.
OLD_AITE = Table("AITE", [
    ["CD", "INTEGER NOT NULL"],
    ["SYUSI_KUBUN", "INTEGER"],
    ["MEISYO", "VARCHAR(10) CHARACTER SET UNICODE_FSS"],
    ["KENSAKU_MOJI", "VARCHAR(1) CHARACTER SET UNICODE_FSS"],
], "PRIMARY KEY (CD)")

# A CYUKAN_KESSAN left over in one database from a trial of the intermediate
# settlement before it was released: no closing date, amounts kept in the
# table, key without SIMEBI.  The 1.0.2.4 step that creates CYUKAN_KESSAN
# fails on it.
STRAY_CYUKAN_KESSAN = Table("CYUKAN_KESSAN", [
    ["NENDO", "INTEGER NOT NULL"],
    ["KAIKEI_KUBUN", "INTEGER NOT NULL"],
    ["KAMOKU", "INTEGER NOT NULL"],
    ["JUNJYO", "INTEGER"],
    ["KINGAKU", "INTEGER"],
], "PRIMARY KEY (NENDO, KAIKEI_KUBUN, KAMOKU)")

YOSAN_NAMES = ("YOSAN_YAKUSYOKU", "YOSAN_DAIHYOSYA", "YOSAN_KAIKEI_YAKUSYOKU",
               "YOSAN_KAIKEI1", "YOSAN_KAIKEI2")
ZERO_PRINT = ("YOSAN_ZERO_PRINT", "KESSAN_ZERO_PRINT")


def schema(version, stray_cyukan=False):
    """(tables, indexes) of a database of the given version."""
    tables, indexes = read_template()
    tables = [t.copy() for t in tables]
    by_name = {t.name: t for t in tables}
    v = ver(version)

    def drop_table(name):
        tables.remove(by_name.pop(name))

    # UNDO: each level's steps, newest first.
    if v < ver("1.0.3.0"):
        by_name["TEKIYO"].set_type("KENSAKU_MOJI", "VARCHAR(10)", "VARCHAR(1)")
    if v < ver("1.0.2.8"):
        by_name["NENDO"].drop_last(ZERO_PRINT)
        if "CYUKAN_KESSAN_NENDO" in by_name:
            by_name["CYUKAN_KESSAN_NENDO"].drop_last(ZERO_PRINT)
    if v < ver("1.0.2.4"):
        drop_table("CYUKAN_KESSAN_NENDO")
        drop_table("CYUKAN_KESSAN")
    if v < ver("1.0.2.1"):
        by_name["KANRI"].drop_last(("DB_VERSION",))
        i = tables.index(by_name["AITE"])
        tables[i] = by_name["AITE"] = OLD_AITE.copy()
        indexes = [x for x in indexes if "IX_AITE_1" not in x]
    if v < ver("1.0.1.0"):
        by_name["NENDO"].drop_last(YOSAN_NAMES)
        drop_table("KURIKOSI")
        drop_table("GENKIN_ZAN")
        by_name["KAMOKU"].set_type("MEISYO", "VARCHAR(15)", "VARCHAR(10)")
    if stray_cyukan:
        assert "CYUKAN_KESSAN" not in by_name
        i = tables.index(by_name["KESSAN"]) + 1
        tables.insert(i, STRAY_CYUKAN_KESSAN.copy())
        by_name["CYUKAN_KESSAN"] = tables[i]
    return tables, indexes


# ---------------------------------------------------------------------------
# The organizations
# ---------------------------------------------------------------------------
class Org:
    def __init__(self, file, version, name, kana, year, founded, password,
                 person, address, era=1, stray_cyukan=False, after_template=False):
        self.file = file
        self.version = version          # what KANRI.DB_VERSION says (or would)
        self.name = name
        self.kana = kana
        self.year = year                # first of the two fiscal years
        self.founded = founded          # fiscal year of term 1
        self.password = password
        self.person = person            # representative, treasurers, auditors
        self.address = address          # postal code, address, telephone
        self.era = era                  # NENGO_KUBUN
        self.stray_cyukan = stray_cyukan
        self.after_template = after_template

    @property
    def schema_version(self):
        return min(self.version, CURRENT, key=ver)


ORGS = [
    Org("v1.0.0.0.sql", "1.0.0.0", "ひばりが丘子ども会育成会", "ヒバリガオカコドモカイイクセイカイ",
        2008, 1986, "", ("会長", "森田　和夫", "会計", "石井　良子", None, "監事", "原　健一", "大野　礼子"),
        ("321-0001", "緑川市ひばりが丘一丁目４番２号", "0123-41-1020")),
    Org("v1.0.1.0.sql", "1.0.1.0", "若葉台シニアクラブ", "ワカバダイシニアクラブ",
        2010, 1979, "abc", ("会長", "上野　正男", "会計", "北村　千代", "西田　久", "会計監査", "岡本　勇", "宮下　澄子"),
        ("321-0105", "緑川市若葉台三丁目１２番地", "0123-43-2207")),
    Org("v1.0.2.1.sql", "1.0.2.1", "桜木町三丁目町内会", "サクラギチョウサンチョウメチョウナイカイ",
        2012, 1968, "", ("会長", "長谷川　茂", "会計", "村井　恵子", "松井　隆", "会計監査", "杉山　昭", "堀　典子"),
        ("321-0212", "緑川市桜木町三丁目７番１０号", "0123-45-3318")),
    Org("v1.0.2.4.sql", "1.0.2.4", "青葉台ソフトボール愛好会", "アオバダイソフトボールアイコウカイ",
        2014, 1995, "", ("代表", "今井　大輔", "会計", "小池　直美", None, "監査", "野口　誠二", None),
        ("321-0320", "緑川市青葉台二丁目５番地の３", "0123-46-4402"), era=0),
    Org("v1.0.2.6.sql", "1.0.2.6", "東山公園愛護会", "ヒガシヤマコウエンアイゴカイ",
        2016, 2001, "", ("会長", "川口　富雄", "会計", "藤井　幸子", "菅原　亮", "会計監査", "坂本　実", "内田　節子"),
        ("321-0433", "緑川市東山町八丁目２番１号", "0123-47-5531")),
    Org("v1.0.2.8.sql", "1.0.2.8", "みずほ台読書サークル", "ミズホダイドクショサークル",
        2020, 2011, "", ("代表", "島田　京子", "会計", "吉川　恵美", None, "会計監査", "安藤　栄子", "平野　文"),
        ("321-0547", "緑川市みずほ台一丁目１番地", "0123-48-6675")),
    Org("newer.sql", "1.0.4.0", "川辺町ボランティア連絡会", "カワベチョウボランティアレンラクカイ",
        2027, 2005, "", ("会長", "田村　浩二", "会計", "松田　香織", "中島　翼", "会計監査", "小西　勉", "福田　陽子"),
        ("321-0658", "緑川市川辺町四丁目３番８号", "0123-49-7780"), after_template=True),
    Org("failing_1021.sql", "1.0.2.1", "北町防犯パトロール隊", "キタマチボウハンパトロールタイ",
        2012, 2004, "", ("隊長", "片山　剛", "会計", "森　美和", None, "監査", "柴田　進", None),
        ("321-0761", "緑川市北町五丁目１番６号", "0123-50-8891"), stray_cyukan=True),
]


# ---------------------------------------------------------------------------
# Chart of accounts and divisions (the same in every database)
# ---------------------------------------------------------------------------
# Categories: code: (name, side, on statements, order, fixed, transfer category)
# A None flag is what releases before 1.0.2.6 left in rows that the user added;
# the 1.0.2.6 upgrade sets it to 0.
CATEGORIES = {
    1: ("前年度繰越金", 1, 1, 1, 1, 0),
    10: ("会費収入", 1, 1, 10, 0, 0),
    11: ("補助金収入", 1, 1, 11, 0, 0),
    12: ("事業収入", 1, 1, 12, 0, None),
    13: ("寄付金収入", 1, 1, 13, None, None),
    19: ("雑収入", 1, 1, 19, 0, 0),
    30: ("繰入金", 1, 1, 30, 1, 1),
    40: ("事務費", 2, 1, 40, 0, 0),
    41: ("会議費", 2, 1, 41, 0, 0),
    42: ("事業費", 2, 1, 42, 0, 0),
    45: ("慶弔費", 2, 1, 45, 0, 0),
    47: ("保険料", 2, 1, 47, None, None),
    60: ("繰出金", 2, 1, 60, 1, 1),
    70: ("予備費", 2, 1, 70, 1, 0),
    80: ("次年度繰越金", 2, 1, 80, 1, 0),
    90: ("預り金", 1, 0, 90, 0, None),
}

# Items: code: (name, name since 1.0.1.0 or None, category, first year offset,
# last year offset, order, fixed, transfer division).  Year offsets count from
# the organization's first year (None: no bound).  Names of 1.0.0.0 fit in
# 10 characters; some items were renamed once 15 were allowed.
ITEMS = {
    100: ("前年度繰越金", None, 1, None, None, 1, 1, 0),
    1001: ("会費", None, 10, None, None, 1, 0, 0),
    1101: ("市補助金", "緑川市地域活動補助金", 11, None, None, 1, 0, 0),
    1201: ("行事参加費", None, 12, None, None, 1, 0, None),
    1301: ("寄付金", None, 13, None, None, 1, None, None),
    1901: ("受取利息", None, 19, None, None, 1, 0, 0),
    3000: ("一般会計繰入金", None, 30, None, None, 1, 1, 0),
    3001: ("備品積立繰入金", "備品積立特別会計繰入金", 30, None, None, 2, 0, 1),
    4001: ("事務用品費", None, 40, None, None, 1, 0, 0),
    4002: ("通信費", None, 40, None, None, 2, 0, 0),
    4003: ("印刷費", None, 40, None, None, 3, 0, 0),
    4101: ("会議費", None, 41, None, None, 1, 0, 0),
    4201: ("行事費", None, 42, None, None, 1, 0, 0),
    4202: ("記念品費", None, 42, None, 0, 2, None, None),
    4203: ("備品購入費", None, 42, None, None, 3, 0, 0),
    4501: ("慶弔費", None, 45, None, None, 1, 0, 0),
    4701: ("行事保険料", None, 47, None, None, 1, None, None),
    6000: ("一般会計繰出金", None, 60, None, None, 1, 1, 0),
    6001: ("備品積立繰出金", "備品積立特別会計繰出金", 60, None, None, 2, 0, 1),
    7000: ("予備費", None, 70, None, None, 1, 1, 0),
    8000: ("次年度繰越金", None, 80, None, None, 1, 1, 0),
    9001: ("共同募金預り金", None, 90, None, None, 1, None, 0),
}

DIVISIONS = {0: "一般会計", 1: "備品積立特別会計"}

HYOUJI_OLD = {0: "対象外", 1: "対象"}         # before 1.0.2.4
HYOUJI_NEW = {0: "集計しない", 1: "集計する"}

# Registered descriptions: (text, reading).  Before 1.0.3.0 the search
# reading held one character, the first of the reading.
TEKIYO = [
    ("会費　前期分", "かいひ"),
    ("会費　後期分", "かいひ"),
    ("事務用品購入", "じむようひん"),
    ("郵便切手代", "きって"),
    ("総会　茶菓子代", "そうかい"),
    ("会報印刷代", "かいほう"),
    ("行事保険料（年間）", "ぎょうじほけん"),
    ("普通預金利息", "りそく"),
    ("共同募金　預り", "きょうどうぼきん"),
    ("共同募金　納付", "きょうどうぼきん"),
    ("備品積立金　繰出", None),
]

# Readings of counterparties, as the counterparty window lets the user add them.
AITE_READING = {
    "ふたば文具店": "ふたばぶんぐてん",
    "若葉会館": "わかばかいかん",
    "まるやま商店": "まるやましょうてん",
    "緑川市": "みどりかわし",
    "緑川郵便局": "みどりかわゆうびんきょく",
    "みどり信用金庫": "みどりしんようきんこ",
}
AITE_UNUSED = ("北川電気店", "きたがわでんきてん")   # registered, never in the ledger

# The pick list of the releases before 1.0.2.1: (code, side, name, letter).
# "丸一酒店" is in no ledger line, so the rebuilt AITE loses it.
OLD_AITE_ROWS = [
    (1, 2, "ふたば文具店", "ふ"),
    (2, 2, "まるやま商店", "ま"),
    (3, 1, "緑川市", "み"),
    (4, 2, "緑川郵便局", "み"),
    (5, 2, "丸一酒店", "ま"),
    (6, 1, "みどり信用金庫", "み"),
]

# ---------------------------------------------------------------------------
# Ledger: (month, day, division, counterparty, description, item, income, expense)
# A line of division 0 on an item with a transfer division is one half of a
# transfer pair; the other half (same SEQ_NO) is written on the special
# account with the reserved item 3000 / 6000.
# ---------------------------------------------------------------------------
FIRST_YEAR = [
    (4, 12, 0, None, "会費　前期分", 1001, 52500, None),
    (4, 15, 0, "ふたば文具店", "事務用品購入", 4001, None, 2380),
    (4, 20, 0, "若葉会館", "総会　会場使用料", 4101, None, 3000),
    (4, 20, 0, "まるやま商店", "総会　茶菓子代", 4101, None, 1860),
    (5, 8, 0, "緑川市", "地域活動補助金", 1101, 30000, None),
    (5, 10, 0, None, "備品積立金　繰出", 6001, None, 20000),
    (5, 18, 0, "緑川郵便局", "郵便切手代", 4002, None, 1640),
    (6, 2, 0, "あおぞら損保", "行事保険料（年間）", 4701, None, 4500),
    (7, 5, 0, None, "親睦会　参加費", 1201, 18000, None),
    (7, 5, 0, "まるやま商店", "親睦会　飲物・食材", 4201, None, 15420),
    (7, 12, 0, "山川　一郎", "寄付金", 1301, 10000, None),
    (8, 20, 0, "緑川郵便局", "暑中見舞はがき代", 4002, None, 2600),
    (9, 15, 0, "花の店　すみれ", "敬老祝い　花束", 4202, None, 6600),
    (10, 1, 0, None, "会費　後期分", 1001, 50000, None),
    (10, 6, 0, None, "共同募金　預り", 9001, 8200, None),
    (10, 28, 0, "緑川市社会福祉協議会", "共同募金　納付", 9001, None, 8200),
    (11, 3, 0, "さくら印刷", "会報印刷代", 4003, None, 7350),
    (11, 20, 0, "ふたば文具店", "コピー用紙", 4001, None, 980),
    (12, 10, 0, None, "会員　弔慰金", 4501, None, 5000),
    (1, 15, 0, "まるやま商店", "新年会　茶菓子代", 4101, None, 2450),
    (2, 10, 1, "カトウ家具店", "長机　２台", 4203, None, 15800),
    (3, 5, 0, "みどり信用金庫", "普通預金利息", 1901, 3, None),
    (3, 5, 1, "みどり信用金庫", "普通預金利息", 1901, 1, None),
    (3, 20, 0, None, "歳末たすけあい　預り", 9001, 4100, None),
    (3, 25, 0, "若葉会館", "役員会　会場使用料", 4101, None, 1500),
]

SECOND_YEAR = [   # the running year: the ledger up to the autumn
    (4, 10, 0, "緑川市社会福祉協議会", "歳末たすけあい　納付", 9001, None, 4100),
    (4, 12, 0, None, "会費　前期分", 1001, 54000, None),
    (4, 19, 0, "若葉会館", "総会　会場使用料", 4101, None, 3000),
    (4, 19, 0, "まるやま商店", "総会　茶菓子代", 4101, None, 2100),
    (5, 9, 0, "緑川市", "地域活動補助金", 1101, 30000, None),
    (5, 10, 0, None, "備品積立金　繰出", 6001, None, 20000),
    (6, 3, 0, "あおぞら損保", "行事保険料（年間）", 4701, None, 4500),
    (6, 14, 0, "ふたば文具店", "事務用品購入", 4001, None, 1720),
    (7, 4, 0, None, "親睦会　参加費", 1201, 19500, None),
    (7, 4, 0, "まるやま商店", "親睦会　飲物・食材", 4201, None, 16880),
    (7, 22, 0, "川村　花子", "寄付金", 1301, 5000, None),
    (9, 1, 0, "緑川郵便局", "郵便切手代", 4002, None, 840),
]

OPENING = {0: 64215, 1: 120000}      # balances brought into the first year

# Budgets: item: amount, per division.  Item 100 is filled with the balance
# brought forward and 7000 with what balances the budget.
BUDGET = {
    0: {1001: 102000, 1101: 30000, 1201: 18000, 1301: 0, 1901: 5,
        4001: 5000, 4002: 5000, 4003: 8000, 4101: 10000, 4201: 20000,
        4202: 7000, 4501: 10000, 4701: 4500, 6001: 20000},
    1: {3000: 20000, 1901: 2, 4203: 30000},
}

# Order and remark lines of the first year's settlement (KESSAN).
KESSAN_REMARKS = {1001: "前期・後期", 4201: "親睦会", 4202: "敬老祝い", 6001: "備品積立へ"}


# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------
def zen(value):
    return "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else c for c in str(value))


def sql_value(value):
    if value is None:
        return "NULL"
    if isinstance(value, int):
        return str(value)
    return "'" + value.replace("'", "''") + "'"


def day(year, month, dd):
    return "%04d%02d%02d" % (year if month >= 4 else year + 1, month, dd)


def date_text(org, y, m, d):
    """A date as printed on the statements, in the organization's style."""
    if org.era == 1:
        assert y >= 2020 or y <= 2018, "era boundary year"
        era, n = ("令和", y - 2018) if y >= 2020 else ("平成", y - 1988)
        return "%s%s年%s月%s日" % (era, zen(n), zen(m), zen(d))
    return "%s年%s月%s日" % (zen(y), zen(m), zen(d))


def year_text(org, y):
    if org.era == 1:
        return ("令和%s年度" % zen(y - 2018)) if y >= 2020 else ("平成%s年度" % zen(y - 1988))
    return "%s年度" % zen(y)


class Writer:
    def __init__(self, tables):
        self.tables = {t.name: t for t in tables}
        self.out = []

    def comment(self, text):
        self.out.append("")
        for line in text.split("\n"):
            self.out.append("-- " + line if line else "--")

    def raw(self, text):
        self.out.append(text)

    def insert(self, table, row):
        t = self.tables[table]
        unknown = [k for k in row if k not in t.names()]
        if unknown:
            sys.exit("%s has no %s" % (table, unknown))
        cols = [c for c in t.names() if c in row]
        for c in cols:
            n = t.length(c)
            if n is not None and row[c] is not None and len(row[c]) > n:
                sys.exit("%s.%s longer than %d: %s" % (table, c, n, row[c]))
        self.out.append("INSERT INTO %s (%s) VALUES (%s);" % (
            table, ", ".join(cols), ", ".join(sql_value(row[c]) for c in cols)))

    def insert_present(self, table, row):
        """Inserts the values of the columns that this version's table has."""
        t = self.tables[table]
        self.insert(table, {k: v for k, v in row.items() if k in t.names()})

    def text(self):
        return "\n".join(self.out).lstrip("\n") + "\n"


# ---------------------------------------------------------------------------
# One database
# ---------------------------------------------------------------------------
def ledger_lines(org):
    """MEISAI rows of both years, transfer pairs included."""
    rows, seq = [], 0
    for offset, lines in ((0, FIRST_YEAR), (1, SECOND_YEAR)):
        y = org.year + offset
        for (m, d, div, aite, tekiyo, item, inc, exp) in lines:
            seq += 1
            row = dict(SEQ_NO=seq, KAIKEI_KUBUN=div, NENDO=y, HIZUKE=day(y, m, d),
                       AITE=aite, TEKIYO=tekiyo, KAMOKU=item, SYUNYU=inc, SISYUTSU=exp)
            rows.append(row)
            other = ITEMS[item][7]
            if div == 0 and other:
                mirror = 6000 if CATEGORIES[ITEMS[item][2]][1] == 1 else 3000
                rows.append(dict(row, KAIKEI_KUBUN=other, KAMOKU=mirror, AITE=None,
                                 SYUNYU=exp, SISYUTSU=inc))
    return rows


def actuals(rows, y, div):
    """item: income or expense total of a year and division."""
    out = {}
    for r in rows:
        if r["NENDO"] == y and r["KAIKEI_KUBUN"] == div:
            out[r["KAMOKU"]] = out.get(r["KAMOKU"], 0) + (r["SYUNYU"] or 0) + (r["SISYUTSU"] or 0)
    return out


def statement_balance(rows, y, div, opening):
    """Closing balance of a year over the items on the statements."""
    bal = opening
    for r in rows:
        if r["NENDO"] == y and r["KAIKEI_KUBUN"] == div and CATEGORIES[ITEMS[r["KAMOKU"]][2]][2] == 1:
            bal += (r["SYUNYU"] or 0) - (r["SISYUTSU"] or 0)
    return bal


def budget(org, y, div, opening):
    """YOSAN rows (item: amount) of a year; 100 and 7000 computed."""
    amounts = {100: opening}
    for item, amount in BUDGET[div].items():
        last = ITEMS[item][4]
        if last is None or y <= org.year + last:
            amounts[item] = amount
    income = sum(a for k, a in amounts.items() if CATEGORIES[ITEMS[k][2]][1] == 1)
    expense = sum(a for k, a in amounts.items() if CATEGORIES[ITEMS[k][2]][1] == 2)
    assert income >= expense, (org.file, y, div)
    amounts[7000] = income - expense
    return amounts


def build(org):
    sv = org.schema_version
    v = ver(sv)
    tables, indexes = schema(sv, org.stray_cyukan)
    w = Writer(tables)
    y1, y2 = org.year, org.year + 1
    ledger = ledger_lines(org)

    # -- header and tables ---------------------------------------------------
    if org.after_template:
        w.raw("-- Organization database labelled with schema version %s, newer than\n"
              "-- the program: runs after template.sql (the tables are the current ones).\n"
              "-- Generated by gen_olddb.py; edit the generator, not this file.\n"
              "-- All names, addresses and amounts are invented." % org.version)
    else:
        what = "schema version %s" % org.version
        if org.stray_cyukan:
            what += (", with a CYUKAN_KESSAN of another shape already in it\n"
                     "-- (the 1.0.2.4 step that creates CYUKAN_KESSAN fails here)")
        w.raw("-- Organization database of %s, as an older release left it.\n"
              "-- Runs alone on an empty database (tables and rows).\n"
              "-- Generated by gen_olddb.py; edit the generator, not this file.\n"
              "-- All names, addresses and amounts are invented." % what)
        notes = []
        if v < ver("1.0.1.0"):
            notes.append("no KURIKOSI, no GENKIN_ZAN; NENDO without the YOSAN_ name columns;\n"
                         "KAMOKU.MEISYO is VARCHAR(10)")
        if v < ver("1.0.2.1"):
            notes.append("KANRI without DB_VERSION; AITE is the old numbered pick list")
        if v < ver("1.0.2.4"):
            notes.append("no CYUKAN_KESSAN_NENDO / CYUKAN_KESSAN; HYOUJI_KUBUN has its old names")
        if v < ver("1.0.2.6"):
            notes.append("flags of user-added BUNRUI / KAMOKU rows are null")
        if v < ver("1.0.2.8"):
            notes.append("no YOSAN_ZERO_PRINT / KESSAN_ZERO_PRINT")
        if v < ver("1.0.3.0"):
            notes.append("TEKIYO.KENSAKU_MOJI is VARCHAR(1)")
        w.comment("Differences from the current schema:\n"
                  + "\n".join("- " + n.replace("\n", "\n  ") for n in notes))
        for t in tables:
            w.raw("")
            if t.name == "AITE" and v < ver("1.0.2.1"):
                w.raw("-- Counterparty pick list of the releases before 1.0.2.1 (dropped by the upgrade)")
            if t.name == "CYUKAN_KESSAN" and org.stray_cyukan:
                w.raw("-- Left over from a trial of the intermediate settlement; not the released shape")
            w.raw(t.ddl())
        for x in indexes:
            w.raw("")
            w.raw(x)

    # -- management row ------------------------------------------------------
    w.comment("Management row")
    kanri = dict(KY=1, DANTAIMEI=org.name, DANTAI_KANA=org.kana, PASS_WD=org.password,
                 NENDO=y2, DB_VERSION=org.version)
    if org.after_template:
        w.raw("UPDATE KANRI SET DANTAIMEI = %s, DANTAI_KANA = %s, PASS_WD = %s, NENDO = %d, "
              "DB_VERSION = %s WHERE (KY = 1);" % (
                  sql_value(org.name), sql_value(org.kana), sql_value(org.password), y2,
                  sql_value(org.version)))
    else:
        w.insert_present("KANRI", kanri)

    # -- fiscal years -----------------------------------------------------
    w.comment("Fiscal years: April to March; %d closed, %d running." % (y1, y2))
    yaku, daihyo, kyaku, k1, k2, kansa_yaku, kansa1, kansa2 = org.person
    post, addr, tel = org.address
    nendo_rows = {}
    for y in (y1, y2):
        closed = y == y1
        row = dict(
            NENDO=y, KI=y - org.founded + 1, KISYUBI="%d0401" % y, KIMATSUBI="%d0331" % (y + 1),
            DANTAIMEI=org.name, YAKUSYOKU=yaku, DAIHYOSYA=daihyo, YUBIN=post, JYUSYO=addr,
            TEL=tel, FAX=None, KAIKEI_YAKUSYOKU=kyaku, KAIKEI1=k1, KAIKEI2=k2,
            KANSA_YAKUSYOKU=kansa_yaku, KANSA1=kansa1, KANSA2=kansa2, NENGO_KUBUN=org.era,
            YOSAN_COMMENT="上記の通り%sの収支予算を提案します。" % year_text(org, y),
            YOSAN_HIZUKE=date_text(org, y, 4, 20), YOSAN_SYOMEI=org.name,
            YOSAN_COMMENT_KUBUN=1,
            KESSAN_COMMENT=("上記の通り%sの収支決算を報告します。" % year_text(org, y)) if closed else None,
            KESSAN_HIZUKE=date_text(org, y + 1, 3, 31) if closed else None,
            KESSAN_SYOMEI=org.name if closed else None,
            KESSAN_SYOMEI_KUBUN1=1 if closed else None,
            KESSAN_SYOMEI_KUBUN2=1 if closed else None,
            KESSAN_SYOMEI_KUBUN3=(1 if k2 else 0) if closed else None,
            KANSA_COMMENT="監査の結果、上記の通り相違ないことを認めます。" if closed else None,
            KANSA_HIZUKE=date_text(org, y + 1, 4, 12) if closed else None,
            KANSA_SYOMEI_KUBUN1=1 if closed else None,
            KANSA_SYOMEI_KUBUN2=(1 if kansa2 else 0) if closed else None,
            YOSAN_BIKOU=None, KESSAN_BIKOU=None,
            YOSANSYO_SYOKICHI=None, KESSANSYO_SYOKICHI=None,
            # copies made by the 1.0.1.0 upgrade (or by the year window since)
            YOSAN_YAKUSYOKU=yaku, YOSAN_DAIHYOSYA=daihyo, YOSAN_KAIKEI_YAKUSYOKU=kyaku,
            YOSAN_KAIKEI1=k1, YOSAN_KAIKEI2=k2,
            # 1 from the 1.0.2.8 upgrade; the running year's settlement was
            # switched to leave out zero items since
            YOSAN_ZERO_PRINT=1, KESSAN_ZERO_PRINT=1 if closed else 0,
        )
        nendo_rows[y] = row
        w.insert_present("NENDO", row)

    # -- code tables -------------------------------------------------------
    if not org.after_template:
        w.comment("Code tables")
        w.insert("SYUSI_KUBUN", dict(CD=1, MEISYO="収入"))
        w.insert("SYUSI_KUBUN", dict(CD=2, MEISYO="支出"))
        names = HYOUJI_OLD if v < ver("1.0.2.4") else HYOUJI_NEW
        for cd in (0, 1):
            w.insert("HYOUJI_KUBUN", dict(CD=cd, MEISYO=names[cd]))

    # -- chart of accounts -----------------------------------------------
    w.comment("Accounting divisions, categories and items"
              + ("" if v >= ver("1.0.2.6") else
                 " (flags of rows the user added are null)"))
    if org.after_template:
        w.raw("DELETE FROM KAMOKU;")
        w.raw("DELETE FROM BUNRUI;")
        w.raw("DELETE FROM KAIKEI_KUBUN WHERE (CD <> 0);")
    for cd, name in sorted(DIVISIONS.items()):
        if cd == 0 and org.after_template:
            continue
        w.insert("KAIKEI_KUBUN", dict(CD=cd, MEISYO=name, KAISI_NENDO=None, SYURYO_NENDO=None))

    def flag(x):
        return x if (x is not None or v < ver("1.0.2.6")) else 0

    for cd, (name, side, on, order, fixed, transfer) in sorted(CATEGORIES.items()):
        w.insert("BUNRUI", dict(CD=cd, MEISYO=name, SYUSI_KUBUN=side, KESSANSYO_KUBUN=on,
                                JUNJYO=order, SAKUJYO_FUKA=flag(fixed),
                                TOKUBETSU_KAIKEI=flag(transfer)))
    for cd, (name, long_name, cat, first, last, order, fixed, div) in sorted(ITEMS.items()):
        if long_name and v >= ver("1.0.1.0"):
            name = long_name
        w.insert("KAMOKU", dict(
            CD=cd, MEISYO=name, BUNRUI=cat,
            KAISI_NENDO=None if first is None else org.year + first,
            SYURYO_NENDO=None if last is None else org.year + last,
            JUNJYO=order, SAKUJYO_FUKA=flag(fixed), TOKUBETSU_CD=flag(div)))

    # -- descriptions and counterparties ---------------------------------
    w.comment("Registered descriptions"
              + (" (search reading: one letter)" if v < ver("1.0.3.0") else ""))
    for text, reading in TEKIYO:
        if reading and v < ver("1.0.3.0"):
            reading = reading[0]
        w.insert("TEKIYO", dict(MEISYO=text, KENSAKU_MOJI=reading))

    used = sorted({r["AITE"] for r in ledger if r["AITE"] is not None})
    if v < ver("1.0.2.1"):
        w.comment("Old counterparty pick list")
        for cd, side, name, letter in OLD_AITE_ROWS:
            w.insert("AITE", dict(CD=cd, SYUSI_KUBUN=side, MEISYO=name, KENSAKU_MOJI=letter))
    else:
        w.comment("Counterparties: the ledger's names (as the 1.0.2.1 upgrade took them),\n"
                  "some with readings added since, and one name no line uses")
        for name in used + [AITE_UNUSED[0]]:
            reading = AITE_READING.get(name, AITE_UNUSED[1] if name == AITE_UNUSED[0] else None)
            w.insert("AITE", dict(MEISYO=name, FURIGANA=reading))

    # -- ledger ------------------------------------------------------------
    w.comment("Ledger: %d lines, %d distinct counterparty texts, some lines without one.\n"
              "A transfer to the special account is two rows with the same SEQ_NO."
              % (len(ledger), len(used)))
    for r in ledger:
        w.insert("MEISAI", r)

    # -- budgets, settlement, balances outside the statements -------------
    w.comment("Budgets of both years; item 100 holds the balance brought forward,\n"
              "7000 the reserve that balances the budget")
    opening1 = OPENING
    opening2 = {d: statement_balance(ledger, y1, d, OPENING[d]) for d in DIVISIONS}
    b1 = {d: budget(org, y1, d, opening1[d]) for d in DIVISIONS}
    b2 = {d: budget(org, y2, d, opening2[d]) for d in DIVISIONS}
    for y, bud in ((y1, b1), (y2, b2)):
        for d in sorted(DIVISIONS):
            act = actuals(ledger, y1, d)
            for item in sorted(bud[d]):
                row = dict(NENDO=y, KAIKEI_KUBUN=d, KAMOKU=item, JUNJYO=ITEMS[item][5],
                           YOSAN=bud[d][item], ZENNEN_YOSAN=None, ZENNEN_KESSAN=None,
                           TEKIYO=None)
                if y == y2:
                    row["ZENNEN_YOSAN"] = b1[d].get(item, 0)
                    row["ZENNEN_KESSAN"] = opening1[d] if item == 100 else act.get(item, 0)
                w.insert("YOSAN", row)

    w.comment("Settlement order and remarks of the closed year")
    for item, remark in sorted(KESSAN_REMARKS.items()):
        w.insert("KESSAN", dict(NENDO=y1, KAIKEI_KUBUN=0, KAMOKU=item,
                                JUNJYO=ITEMS[item][5], TEKIYO=remark))

    if "KURIKOSI" in w.tables:
        carried = sum((r["SYUNYU"] or 0) - (r["SISYUTSU"] or 0)
                      for r in ledger if r["NENDO"] == y1 and r["KAMOKU"] == 9001)
        w.comment("Deposits held, carried into the running year")
        w.insert("KURIKOSI", dict(NENDO=y2, KAIKEI_KUBUN=0, KAMOKU=9001, KURIKOSI=carried))

    # -- intermediate settlement ------------------------------------------
    if "CYUKAN_KESSAN_NENDO" in w.tables:
        simebi = "%d0930" % y2
        w.comment("Intermediate settlement of the running year, closed %s" % simebi)
        head = {k: val for k, val in nendo_rows[y2].items() if k != "NENDO"}
        head.update(NENDO=y2, SIMEBI=simebi, KESSAN_ZERO_PRINT=1,
                    KESSAN_COMMENT="%s上半期の収支を報告します。" % year_text(org, y2),
                    KESSAN_HIZUKE=date_text(org, y2, 10, 15), KESSAN_SYOMEI=org.name,
                    KESSAN_SYOMEI_KUBUN1=1, KESSAN_SYOMEI_KUBUN2=1, KESSAN_SYOMEI_KUBUN3=0)
        w.insert_present("CYUKAN_KESSAN_NENDO", head)
        for item in (1001, 1101, 4101, 4201):
            w.insert("CYUKAN_KESSAN", dict(NENDO=y2, SIMEBI=simebi, KAIKEI_KUBUN=0, KAMOKU=item,
                                           JUNJYO=ITEMS[item][5],
                                           TEKIYO="前期分" if item == 1001 else None))
    elif org.stray_cyukan:
        w.comment("Rows of the left-over trial table")
        act = actuals(ledger, y1, 0)
        for item in (1001, 4101):
            w.insert("CYUKAN_KESSAN", dict(NENDO=y1, KAIKEI_KUBUN=0, KAMOKU=item,
                                           JUNJYO=ITEMS[item][5], KINGAKU=act[item]))
    return w.text(), len(used)


def main(argv):
    if len(argv) == 3 and argv[1] == "--full":
        org = Org("-", argv[2], "確認用の会", "カクニンヨウノカイ", 2022, 2000, "",
                  ORGS[0].person, ORGS[0].address)
        sys.stdout.write(build(org)[0])
        return
    if len(argv) != 1:
        sys.exit(__doc__)
    for org in ORGS:
        text, count = build(org)
        with open(os.path.join(HERE, org.file), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        print("%-18s %s  %d distinct counterparties" % (org.file, org.version, count))


if __name__ == "__main__":
    main(sys.argv)
