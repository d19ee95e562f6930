#!/usr/bin/env python3
"""Writes sample.sql, the data of the sample organization "○○○○自治会".

sample.sql runs after template.sql on a copy of the template database.  It
holds three fiscal years of a neighbourhood association of about 150
households: 2024 and 2025 closed (ledger, budget, settlement order rows,
balances of the items outside the statements), 2026 running (budget and the
ledger up to early December).  Every name, address and figure is invented.

The budget rows are computed the way the budget screen and its previous-year
import leave them: item 100 holds last year's closing balance, 8000 last
year's actual carry-over, 7000 the reserve that balances income and expense.
The script checks these invariants and the ledger's cash balance before it
writes anything.  Plain python3, no extra modules; the output is
deterministic.

    python3 gen_sample.py            # writes sample.sql beside this file
"""

import calendar
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "sample.sql")

ORG = "○○○○自治会"
ORG_KANA = "マルマルマルマルジチカイ"
YEARS = (2024, 2025, 2026)
CURRENT_YEAR = 2026
LEDGER_CUTOFF = "20261210"        # the running year's ledger ends here
ERA = {2024: 6, 2025: 7, 2026: 8, 2027: 9}   # 令和 year of each western year

# ---------------------------------------------------------------------------
# Chart of accounts.  Fixed rows (SAKUJYO_FUKA = 1) come with the template;
# the others replace the template's starting set.
# ---------------------------------------------------------------------------
# code: (name, side, on statements, order, fixed, transfer category)
CATEGORIES = {
    1: ("前年度繰越金", 1, 1, 1, 1, 0),
    10: ("会費収入", 1, 1, 10, 0, 0),
    11: ("補助金収入", 1, 1, 11, 0, 0),
    12: ("事業収入", 1, 1, 12, 0, 0),
    13: ("寄付金収入", 1, 1, 13, 0, 0),
    19: ("雑収入", 1, 1, 19, 0, 0),
    30: ("繰入金", 1, 1, 30, 1, 1),
    40: ("事務費", 2, 1, 40, 0, 0),
    41: ("会議費", 2, 1, 41, 0, 0),
    42: ("事業費", 2, 1, 42, 0, 0),
    43: ("報償費", 2, 1, 43, 0, 0),
    44: ("負担金", 2, 1, 44, 0, 0),
    45: ("慶弔費", 2, 1, 45, 0, 0),
    46: ("施設管理費", 2, 1, 46, 0, 0),
    47: ("防災費", 2, 1, 47, 0, 0),
    60: ("繰出金", 2, 1, 60, 1, 1),
    70: ("予備費", 2, 1, 70, 1, 0),
    80: ("次年度繰越金", 2, 1, 80, 1, 0),
    90: ("預り金", 1, 0, 90, 0, 0),
    95: ("立替金", 2, 0, 95, 0, 0),
}

# code: (name, category, first year, last year, order, fixed, transfer division)
ITEMS = {
    100: ("前年度繰越金", 1, None, None, 1, 1, 0),
    1001: ("自治会費", 10, None, None, 1, 0, 0),
    1002: ("入会金", 10, None, None, 2, 0, 0),
    1101: ("地域活動補助金", 11, None, None, 1, 0, 0),
    1102: ("防犯灯維持補助金", 11, None, None, 2, 0, 0),
    1201: ("広報配布委託料", 12, None, None, 1, 0, 0),
    1202: ("資源回収奨励金", 12, None, None, 2, 0, 0),
    1203: ("夏祭り模擬店収入", 12, None, None, 3, 0, 0),
    1301: ("夏祭り協賛金", 13, None, None, 1, 0, 0),
    1302: ("寄付金", 13, None, None, 2, 0, 0),
    1901: ("受取利息", 19, None, None, 1, 0, 0),
    1902: ("雑収入", 19, None, None, 2, 0, 0),
    3000: ("一般会計繰入金", 30, None, None, 1, 1, 0),
    3001: ("防災積立特別会計繰入金", 30, None, None, 2, 0, 1),
    3002: ("会館修繕積立特別会計繰入金", 30, 2025, None, 3, 0, 2),
    4001: ("事務用品費", 40, None, None, 1, 0, 0),
    4002: ("通信費", 40, None, None, 2, 0, 0),
    4003: ("印刷費", 40, None, None, 3, 0, 0),
    4005: ("複写機リース料", 40, None, 2024, 5, 0, 0),
    4101: ("総会費", 41, None, None, 1, 0, 0),
    4102: ("役員会費", 41, None, None, 2, 0, 0),
    4201: ("夏祭り費", 42, None, None, 1, 0, 0),
    4202: ("敬老事業費", 42, None, None, 2, 0, 0),
    4203: ("環境美化費", 42, None, None, 3, 0, 0),
    4204: ("防災訓練費", 42, None, None, 4, 0, 0),
    4205: ("子ども会助成金", 42, None, None, 5, 0, 0),
    4206: ("行事保険料", 42, None, None, 6, 0, 0),
    4301: ("役員報償費", 43, None, None, 1, 0, 0),
    4401: ("連合自治会負担金", 44, None, None, 1, 0, 0),
    4402: ("社会福祉協議会費", 44, None, None, 2, 0, 0),
    4501: ("慶弔費", 45, None, None, 1, 0, 0),
    4601: ("防犯灯電気料", 46, None, None, 1, 0, 0),
    4602: ("集会所光熱水費", 46, None, None, 2, 0, 0),
    4603: ("修繕費", 46, None, None, 3, 0, 0),
    4701: ("防災用品購入費", 47, None, None, 1, 0, 0),
    6000: ("一般会計繰出金", 60, None, None, 1, 1, 0),
    6001: ("防災積立特別会計繰出金", 60, None, None, 2, 0, 1),
    6002: ("会館修繕積立特別会計繰出金", 60, 2025, None, 3, 0, 2),
    7000: ("予備費", 70, None, None, 1, 1, 0),
    8000: ("次年度繰越金", 80, None, None, 1, 1, 0),
    9001: ("共同募金預り金", 90, None, None, 1, 0, 0),
    9002: ("赤十字社資預り金", 90, None, None, 2, 0, 0),
    9501: ("立替金", 95, None, None, 1, 0, 0),
}

# code: (name, first year, last year)
DIVISIONS = {
    0: ("一般会計", None, None),
    1: ("防災積立特別会計", None, None),
    2: ("会館修繕積立特別会計", 2025, None),
}


def side(item):
    return CATEGORIES[ITEMS[item][1]][1]


def on_statements(item):
    return CATEGORIES[ITEMS[item][1]][2] == 1


def item_valid(item, year):
    first, last = ITEMS[item][2], ITEMS[item][3]
    return (first or 0) <= year <= (last or 9999)


def division_valid(div, year):
    first, last = DIVISIONS[div][1], DIVISIONS[div][2]
    return (first or 0) <= year <= (last if last is not None else 9999)


# ---------------------------------------------------------------------------
# Text helpers
# ---------------------------------------------------------------------------
def zen(value):
    """Half-width digits and letters of a text as full-width characters."""
    out = []
    for ch in str(value):
        if "!" <= ch <= "~":
            out.append(chr(ord(ch) + 0xFEE0))
        elif ch == " ":
            out.append("\u3000")
        else:
            out.append(ch)
    return "".join(out)


def sql_text(value):
    if value is None:
        return "NULL"
    if isinstance(value, int):
        return str(value)
    return "'" + value.replace("'", "''") + "'"


def check_len(text, limit, what):
    if text is not None and len(text) > limit:
        sys.exit("%s longer than %d characters: %s" % (what, limit, text))


def day(year, month, dd):
    """yyyymmdd of day dd of a month of fiscal year `year` (April to March)."""
    y = year if month >= 4 else year + 1
    dd = min(dd, calendar.monthrange(y, month)[1])
    return "%04d%02d%02d" % (y, month, dd)


FISCAL_MONTHS = (4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3)

# ---------------------------------------------------------------------------
# The association
# ---------------------------------------------------------------------------
HAN = ["第%s班" % zen(i) for i in range(1, 11)]
HOUSEHOLDS = {
    2023: [16, 14, 15, 17, 13, 15, 16, 14, 14, 15],
    2024: [16, 14, 15, 17, 13, 15, 16, 14, 15, 15],
    2025: [16, 14, 16, 17, 13, 15, 16, 14, 15, 15],
    2026: [16, 14, 16, 17, 13, 15, 17, 14, 15, 15],
}
NEW_HOUSEHOLD = {2024: (9, "20240609"), 2025: (3, "20250420"), 2026: (7, "20260426")}
FESTIVAL = {2024: "20240727", 2025: "20250726", 2026: "20260725"}
DRILL = {2024: "20241117", 2025: "20251116", 2026: "20261115"}

OFFICERS = {
    # representative title/name, treasurer title/names, auditor title/names
    2024: ("会長", "山田　太郎", "会計", "佐藤　花子", "鈴木　一郎", "会計監査", "高橋　健二", "田中　和子"),
    2025: ("会長", "山田　太郎", "会計", "佐藤　花子", "鈴木　一郎", "会計監査", "高橋　健二", "田中　和子"),
    2026: ("会長", "伊藤　誠", "会計", "渡辺　美咲", "鈴木　一郎", "会計監査", "中村　修", "小林　由美"),
}

# Readings of the counterparties (rule R: hiragana, full-width digits).
AITE_READING = {
    "東和電力": "とうわでんりょく",
    "緑川市水道局": "みどりかわしすいどうきょく",
    "緑川市": "みどりかわし",
    "緑川市社協": "みどりかわししゃきょう",
    "緑川地区連合会": "みどりかわちくれんごうかい",
    "緑川郵便局": "みどりかわゆうびんきょく",
    "緑川信用金庫": "みどりかわしんようきんこ",
    "市民センター": "しみんせんたー",
    "みどり文具店": "みどりぶんぐてん",
    "みどり事務機": "みどりじむき",
    "みどりレンタル": "みどりれんたる",
    "みどり保険代理店": "みどりほけんだいりてん",
    "はなまる印刷": "はなまるいんさつ",
    "スーパー丸福": "すーぱーまるふく",
    "丸福酒店": "まるふくさけてん",
    "花村生花店": "はなむらせいかてん",
    "カトウ電機": "かとうでんき",
    "たから屋": "たからや",
    "弁当ひなた": "べんとうひなた",
    "ホームセンターみどり": "ほーむせんたーみどり",
    "和菓子松風堂": "わがししょうふうどう",
    "さくら工務店": "さくらこうむてん",
    "さくら造園": "さくらぞうえん",
    "さくら歯科医院": "さくらしかいいん",
    "さくら子ども会": "さくらこどもかい",
    "ひまわり書道教室": "ひまわりしょどうきょうしつ",
    "健康体操の会": "けんこうたいそうのかい",
    "共同募金委員会": "きょうどうぼきんいいんかい",
    "赤十字奉仕団": "せきじゅうじほうしだん",
    "山田　太郎": "やまだたろう",
    "伊藤　誠": "いとうまこと",
    "佐藤　花子": "さとうはなこ",
    "渡辺　美咲": "わたなべみさき",
    "鈴木　一郎": "すずきいちろう",
    "木下　明美": "きのしたあけみ",
    "松本　浩": "まつもとひろし",
}
for _i, _han in enumerate(HAN, start=1):
    AITE_READING[_han] = "だい" + zen(_i) + "はん"

# Registered descriptions and their search readings.
TEKIYO_REGISTERED = [
    ("自治会費（上期）", "じちかいひ"),
    ("自治会費（下期）", "じちかいひ"),
    ("入会金", "にゅうかいきん"),
    ("防犯灯電気料", "ぼうはんとう"),
    ("集会所電気料", "しゅうかいしょ"),
    ("集会所上下水道料", "すいどう"),
    ("役員会 茶菓子代", "やくいんかい"),
    ("郵便切手代", "きって"),
    ("回覧コピー代", "かいらんこぴー"),
    ("会報「さくら」印刷代", "かいほう"),
    ("事務用品購入", "じむようひん"),
    ("複写機リース料", "ふくしゃき"),
    ("夏祭り協賛金", "なつまつりきょうさん"),
    ("夏祭り 模擬店売上", "なつまつりもぎてん"),
    ("資源回収奨励金", "しげんかいしゅう"),
    ("広報配布委託料", "こうほうはいふ"),
    ("集会所使用料", "しゅうかいしょしよう"),
    ("普通預金利息", "りそく"),
    ("定期預金利息", "りそく"),
    ("共同募金 集金", "きょうどうぼきん"),
    ("共同募金 送金", "きょうどうぼきん"),
    ("赤十字社資 集金", "せきじゅうじ"),
    ("赤十字社資 送金", "せきじゅうじ"),
    ("香典", "こうでん"),
    ("見舞金", "みまいきん"),
    ("一斉清掃 ゴミ袋・軍手", "いっせいせいそう"),
    ("敬老記念品", "けいろう"),
    ("防災訓練 炊き出し材料", "ぼうさいくんれん"),
    ("防災積立金 繰入（一般会計より）", "ぼうさいつみたて"),
    ("会館修繕積立金 繰入（一般会計より）", "かいかんしゅうぜん"),
    ("子ども会活動助成金", "こどもかい"),
    ("行事保険料（年間）", "ぎょうじほけん"),
]


# ---------------------------------------------------------------------------
# Ledger
# ---------------------------------------------------------------------------
class Ledger:
    def __init__(self):
        self.lines = []      # dicts; a transfer pair shares "pair"
        self.order = 0

    def add(self, year, date, div, aite, tekiyo, item, syunyu=None, sisyutsu=None):
        assert (syunyu is None) != (sisyutsu is None), tekiyo
        assert item_valid(item, year), (item, year)
        assert division_valid(div, year)
        line = dict(nendo=year, date=date, div=div, aite=aite, tekiyo=tekiyo,
                    item=item, syunyu=syunyu, sisyutsu=sisyutsu,
                    order=self.order, pair=None)
        self.order += 1
        self.lines.append(line)
        mirror = self.mirror_of(line)
        if mirror is not None:
            line["pair"] = line["order"]
            mirror["pair"] = line["order"]
            self.lines.append(mirror)
        return line

    @staticmethod
    def mirror_of(line):
        """The other half of a transfer, as the ledger's row protocol writes it."""
        k, d = line["item"], line["div"]
        a, b = side(k), ITEMS[k][6]
        if d == 0:
            if b == 0:
                return None
            mirror_item = 6000 if a == 1 else 3000
            mirror_div = b
        else:
            if not ((b != 0 and b != d) or k // 100 in (30, 60)):
                return None
            wanted = 2 if a == 1 else 1
            # the first item of the ledger's item list (statement items first,
            # then by side, category and code) on the other side naming d
            candidates = sorted(
                (c for c in ITEMS if c not in (100, 8000)
                 and side(c) == wanted and ITEMS[c][6] == d),
                key=lambda c: (-CATEGORIES[ITEMS[c][1]][2], side(c), ITEMS[c][1], c))
            if not candidates:
                return None
            mirror_item = candidates[0]
            mirror_div = b
        return dict(line, div=mirror_div, item=mirror_item,
                    syunyu=line["sisyutsu"], sisyutsu=line["syunyu"])


def generate_year(ledger, y):
    rng = random.Random(7000 + y)
    hh = HOUSEHOLDS[y]
    total_hh = sum(hh)
    g = ledger.add

    # -- membership fees, collected by each group twice a year --------------
    for half, months, label in ((1, (5, 6), "上期"), (2, (10, 11), "下期")):
        for i, han in enumerate(HAN):
            m = months[0] if i < 6 else months[1]
            date = day(y, m, 8 + 2 * (i % 6) + rng.randint(0, 2))
            n = hh[i]
            late = (half == 1 and i == (y % 10)) or (half == 2 and i == ((y + 4) % 10))
            if late:
                n -= 1
            g(y, date, 0, han, "自治会費（%s） %s世帯分" % (label, zen(n)), 1001, syunyu=n * 1800)
            if late:
                g(y, day(y, months[1], 27), 0, han, "自治会費（%s） 追加１世帯分" % label, 1001,
                  syunyu=1800)
    han_no, date = NEW_HOUSEHOLD[y]
    assert HOUSEHOLDS[y][han_no - 1] == HOUSEHOLDS[y - 1][han_no - 1] + 1
    g(y, date, 0, HAN[han_no - 1], "入会金（新規１世帯）", 1002, syunyu=1000)

    # -- subsidies and commissions from the city -----------------------------
    g(y, day(y, 7, 16), 0, "緑川市", "地域活動補助金", 1101, syunyu={2024: 85000, 2025: 85000, 2026: 87000}[y])
    if y < CURRENT_YEAR:
        g(y, day(y, 2, 10), 0, "緑川市", "防犯灯維持補助金", 1102, syunyu={2024: 28400, 2025: 29100}[y])
        g(y, day(y, 3, 14), 0, "緑川市", "広報配布委託料（下期）", 1201, syunyu=total_hh * 216)
    g(y, day(y, 9, 30), 0, "緑川市", "広報配布委託料（上期）", 1201, syunyu=total_hh * 216)
    for m, label in ((4, "１～３月分"), (7, "４～６月分"), (10, "７～９月分"), (1, "１０～１２月分")):
        g(y, day(y, m, 18), 0, "緑川市", "資源回収奨励金（%s）" % label, 1202,
          syunyu=rng.randrange(8800, 13200, 10))

    # -- hall rent and interest ----------------------------------------------
    for m in (4, 6, 8, 10, 12, 2):
        g(y, day(y, m, 28), 0, "ひまわり書道教室", "集会所使用料（２か月分）", 1902, syunyu=2000)
    for m in (6, 12, 3):
        g(y, day(y, m, 20), 0, "健康体操の会", "集会所使用料（３か月分）", 1902, syunyu=1500)
    interest = {2024: (2, 3), 2025: (18, 24), 2026: (31, 0)}[y]
    g(y, day(y, 8, 19), 0, "緑川信用金庫", "普通預金利息", 1901, syunyu=interest[0])
    if interest[1]:
        g(y, day(y, 2, 17), 0, "緑川信用金庫", "普通預金利息", 1901, syunyu=interest[1])

    # -- monthly running costs ----------------------------------------------
    for m in FISCAL_MONTHS:
        winter = m in (11, 12, 1, 2)
        summer = m in (7, 8, 9)
        g(y, day(y, m, 22), 0, "東和電力", "防犯灯電気料（%s月分）" % zen(m), 4601,
          sisyutsu=(5200 if winter else 4700) + (150 if y >= 2025 else 0) + rng.randrange(0, 300, 1))
        base = 5400 if summer else (6100 if winter else 3000)
        g(y, day(y, m, 22), 0, "東和電力", "集会所電気料（%s月分）" % zen(m), 4602,
          sisyutsu=base + rng.randrange(0, 900, 1))
        if m % 2 == 1:
            g(y, day(y, m, 26), 0, "緑川市水道局",
              "集会所上下水道料（%s・%s月分）" % (zen(m - 1 if m > 1 else 12), zen(m)), 4602,
              sisyutsu=rng.randrange(2860, 3520, 1))
        if y == 2024:
            g(y, day(y, m, 27), 0, "みどり事務機", "複写機リース料（%s月分）" % zen(m), 4005, sisyutsu=3300)
        if m != 8:
            g(y, day(y, m, 10 + rng.randint(0, 4)), 0, "スーパー丸福", "役員会 茶菓子代", 4102,
              sisyutsu=rng.randrange(800, 2600, 10))

    # -- office ------------------------------------------------------------
    for m in (4, 7, 10, 1):
        g(y, day(y, m, 6), 0, "みどり文具店",
          rng.choice(["事務用品購入（コピー用紙・封筒）", "事務用品購入（ファイル・ボールペン）",
                      "事務用品購入（ラベル・のり）"]), 4001, sisyutsu=rng.randrange(1200, 5200, 10))
    if y != 2024:
        g(y, day(y, 9, 3), 0, "カトウ電機", "プリンターインク", 4001, sisyutsu=rng.randrange(5800, 7400, 10))
    for m in (4, 9, 1):
        g(y, day(y, m, 12), 0, "緑川郵便局", "郵便切手代", 4002, sisyutsu=rng.choice([1100, 1650, 2200]))
    for no, m in enumerate((6, 9, 12, 3), start=1):
        number = (y - 2024) * 4 + no + 60
        g(y, day(y, m, 15), 0, "はなまる印刷", "会報「さくら」第%s号 印刷代" % zen(number), 4003,
          sisyutsu=6600 if y == 2024 else 7150)
    for m in (5, 8, 11, 2):
        g(y, day(y, m, 3), 0, "市民センター", "回覧コピー代", 4003, sisyutsu=rng.randrange(300, 900, 10))

    # -- general meeting ------------------------------------------------------
    meeting = {2024: 21, 2025: 20, 2026: 19}[y]
    g(y, day(y, 4, meeting - 3), 0, "市民センター", "定期総会 資料コピー代", 4101, sisyutsu=total_hh * 12)
    g(y, day(y, 4, meeting), 0, "スーパー丸福", "定期総会 お茶代", 4101, sisyutsu=rng.randrange(2200, 3000, 10))

    # -- summer festival ------------------------------------------------------
    fest = FESTIVAL[y]
    sponsors = [("スーパー丸福", 10000), ("丸福酒店", 5000), ("花村生花店", 3000), ("カトウ電機", 5000),
                ("緑川信用金庫", 10000), ("さくら歯科医院", 5000), ("さくら工務店", 10000),
                ("和菓子松風堂", 3000)]
    for n, (who, amount) in enumerate(sponsors):
        g(y, day(y, 7, 5 + n), 0, who, "夏祭り協賛金", 1301, syunyu=amount)
    for what, amount in (("テント・発電機借用料", 33000), ("焼きそば材料", 28600 + rng.randrange(0, 3000, 10)),
                         ("かき氷用 氷・シロップ", 9800), ("ヨーヨー・景品", 18700),
                         ("飲料", 21600 + rng.randrange(0, 2000, 10)), ("提灯・飾り付け", 8200),
                         ("手伝い者 弁当代", 16000), ("ゴミ袋・消耗品", 2300)):
        who = {"テント・発電機借用料": "みどりレンタル", "焼きそば材料": "スーパー丸福",
               "かき氷用 氷・シロップ": "丸福酒店", "ヨーヨー・景品": "たから屋", "飲料": "丸福酒店",
               "提灯・飾り付け": "ホームセンターみどり", "手伝い者 弁当代": "弁当ひなた",
               "ゴミ袋・消耗品": "ホームセンターみどり"}[what]
        g(y, fest if what != "テント・発電機借用料" else day(y, 7, 20), 0, who, "夏祭り " + what, 4201,
          sisyutsu=amount)
    for what, amount in (("焼きそば", 47000), ("かき氷", 13500), ("ヨーヨー釣り", 9000), ("飲料", 16800)):
        g(y, fest, 0, None, "夏祭り 模擬店売上（%s）" % what, 1203, syunyu=amount + rng.randrange(0, 3000, 100))

    # -- other events -------------------------------------------------------
    elders = {2024: 68, 2025: 70, 2026: 73}[y]
    g(y, day(y, 9, 10), 0, "和菓子松風堂", "敬老記念品（%s名分）" % zen(elders), 4202, sisyutsu=elders * 1080)
    g(y, day(y, 9, 10), 0, "みどり文具店", "敬老記念品 のし・手提げ袋", 4202, sisyutsu=rng.randrange(1800, 2600, 10))
    for m in (5, 11):
        g(y, day(y, m, 11), 0, "ホームセンターみどり", "一斉清掃 ゴミ袋・軍手", 4203,
          sisyutsu=rng.randrange(4000, 7000, 10))
    for m in (4, 10):
        g(y, day(y, m, 14), 0, "花村生花店", "花壇 花苗代", 4203, sisyutsu=rng.randrange(3500, 6000, 10))
    if y < CURRENT_YEAR or DRILL[y] <= LEDGER_CUTOFF:
        g(y, DRILL[y], 0, "スーパー丸福", "防災訓練 炊き出し材料", 4204, sisyutsu=rng.randrange(7800, 9800, 10))
        g(y, DRILL[y], 0, "ホームセンターみどり", "防災訓練 参加記念品（軍手・ホイッスル）", 4204,
          sisyutsu=6600 if y == 2024 else 7260)
    if y == 2025:
        g(y, day(y, 11, 5), 0, "緑川市社協", "防災訓練 起震車・ＡＥＤ講習 借用料", 4204, sisyutsu=33000)
    g(y, day(y, 5, 25), 0, "さくら子ども会", "子ども会活動助成金", 4205, sisyutsu=30000)
    g(y, day(y, 4, 8), 0, "みどり保険代理店", "行事保険料（年間）", 4206, sisyutsu=11800)
    g(y, day(y, 6, 12), 0, "緑川地区連合会", "連合自治会負担金（%s世帯分）" % zen(total_hh), 4401,
      sisyutsu=total_hh * 150)
    g(y, day(y, 6, 12), 0, "緑川市社協", "社会福祉協議会 会費", 4402, sisyutsu=15000)

    # -- condolences ---------------------------------------------------------
    condolences = {
        2024: [("20240611", None, "香典（第５班 佐々木様）", 5000), ("20240930", None, "見舞金（第２班 森様）", 3000),
               ("20241203", "花村生花店", "供花（第８班 石井様）", 16500), ("20250218", None, "香典（第１班 小川様）", 5000)],
        2025: [("20250508", None, "見舞金（第９班 岡田様）", 3000), ("20250822", None, "香典（第４班 村上様）", 5000),
               ("20250822", "花村生花店", "供花（第４班 村上様）", 16500), ("20260114", None, "香典（第６班 池田様）", 5000)],
        2026: [("20260617", None, "見舞金（第３班 前田様）", 3000), ("20261009", None, "香典（第１０班 藤井様）", 5000)],
    }[y]
    for date, who, what, amount in condolences:
        g(y, date, 0, who, what, 4501, sisyutsu=amount)

    # -- repairs, reserve ---------------------------------------------------
    repairs = {2024: [("20241021", "さくら工務店", "集会所 網戸張替え", 12100)],
               2025: [("20250624", "カトウ電機", "防犯灯 ＬＥＤ灯具交換（２基）", 26400)],
               2026: [("20260805", "さくら工務店", "集会所 トイレ水栓修理", 9900)]}[y]
    for date, who, what, amount in repairs:
        g(y, date, 0, who, what, 4603, sisyutsu=amount)
    if y == 2024:
        g(y, "20240905", 0, "さくら造園", "台風通過後の倒木処理", 7000, sisyutsu=22000)
    if y == 2025:
        g(y, "20260115", 0, None, "寄付金（匿名希望）", 1302, syunyu=10000)

    # -- officers' honoraria at the end of the year ---------------------------
    if y < CURRENT_YEAR:
        o = OFFICERS[y]
        for who, what, amount in ((o[1], "役員報償（会長）", 30000), ("木下　明美", "役員報償（副会長）", 20000),
                                  (o[3], "役員報償（会計）", 20000)):
            g(y, day(y, 3, 24), 0, who, what, 4301, sisyutsu=amount)
        g(y, day(y, 3, 24), 0, None, "班長報償（１０名分）", 4301, sisyutsu=50000)

    # -- collections held for others (outside the statements) ---------------
    drive = 0
    for i, han in enumerate(HAN):
        amount = hh[i] * 500 + rng.randrange(0, 6) * 100
        drive += amount
        g(y, day(y, 10, 6 + 2 * i), 0, han, "共同募金 集金", 9001, syunyu=amount)
    g(y, day(y, 11, 12), 0, "共同募金委員会", "共同募金 送金", 9001, sisyutsu=drive)
    g(y, day(y, 4, 24), 0, "赤十字奉仕団", "赤十字社資 送金（前年度集金分）", 9002,
      sisyutsu=sum(red_cross_collection(y - 1)))
    if y < CURRENT_YEAR:
        for i, (han, amount) in enumerate(zip(HAN, red_cross_collection(y))):
            m = 2 if i < 6 else 3
            g(y, day(y, m, 12 + 2 * (i % 6)), 0, han, "赤十字社資 集金", 9002, syunyu=amount)
    if y in (2024, 2026):
        amount = 15400 if y == 2024 else 8800
        g(y, day(y, 7, 20), 0, "さくら子ども会", "子ども会 夏祭り景品 立替", 9501, sisyutsu=amount)
        g(y, day(y, 8, 6), 0, "さくら子ども会", "子ども会 立替金 返金", 9501, syunyu=amount)

    # -- transfers to the special accounts (each writes its mirror line) ------
    g(y, day(y, 5, 30), 0, None, "防災積立金 繰入（一般会計より）", 6001, sisyutsu=100000)
    if y >= 2025:
        g(y, day(y, 5, 30), 0, None, "会館修繕積立金 繰入（一般会計より）", 6002, sisyutsu=200000)

    # -- special account 1: disaster-preparedness fund -----------------------
    g(y, day(y, 9, 20), 1, "緑川信用金庫", "定期預金利息", 1901, syunyu={2024: 43, 2025: 215, 2026: 380}[y])
    purchases = {2024: [("20241110", "カトウ電機", "発電機購入（防災倉庫用）", 98780)],
                 2025: [("20251018", "ホームセンターみどり", "備蓄用 飲料水・非常食", 62400)],
                 2026: [("20260901", "ホームセンターみどり", "防災ヘルメット（２０個）", 45100)]}[y]
    for date, who, what, amount in purchases:
        g(y, date, 1, who, what, 4701, sisyutsu=amount)
    if y == 2025:
        # written in the special account; the mirror lands on 3001 in the general account
        g(y, "20251110", 1, None, "積立金取崩し（防災訓練費に充当）", 6000, sisyutsu=50000)

    # -- special account 2: hall repair fund (from 2025) -----------------------
    if y == 2025:
        g(y, "20260316", 2, "緑川信用金庫", "定期預金利息", 1901, syunyu=12)
    if y == 2026:
        g(y, "20260918", 2, "緑川信用金庫", "定期預金利息", 1901, syunyu=38)
        g(y, "20261015", 2, "カトウ電機", "集会所 エアコン修理", 4603, sisyutsu=88000)


def red_cross_collection(y):
    """Amounts each group collected for the Red Cross in February/March of year y."""
    rng = random.Random(9100 + y)
    return [h * 500 + rng.randrange(0, 4) * 500 for h in HOUSEHOLDS[y]]


# ---------------------------------------------------------------------------
# Budgets
# ---------------------------------------------------------------------------
# What the treasurer typed into the budget screen (item: (amount, remark));
# 100, 7000 and the special accounts' 8000 are computed.
PLAN = {
    (2024, 0): {
        1001: (540000, "月３００円×１５０世帯×１２か月"), 1002: (2000, None), 1101: (85000, "緑川市"),
        1102: (28000, None), 1201: (64000, "広報みどりかわ 年２回"), 1202: (40000, None),
        1203: (80000, None), 1301: (50000, "地元商店・事業所"), 1902: (15000, "集会所使用料"), 1901: (10, None),
        4001: (20000, None), 4002: (10000, None), 4003: (35000, "会報・回覧"), 4005: (39600, "令和６年度で終了"),
        4101: (5000, None), 4102: (20000, None), 4201: (150000, None), 4202: (80000, "７５歳以上 記念品"),
        4203: (20000, None), 4204: (20000, None), 4205: (30000, "さくら子ども会"), 4206: (12000, None),
        4301: (120000, None), 4401: (22500, "１世帯１５０円"), 4402: (15000, None), 4501: (30000, None),
        4601: (60000, "防犯灯 ４２基"), 4602: (72000, None), 4603: (30000, None), 6001: (100000, "年度積立"),
    },
    (2025, 0): {
        1001: (543600, "月３００円×１５１世帯×１２か月"), 1002: (2000, None), 1101: (85000, "緑川市"),
        1102: (28400, None), 1201: (65000, "広報みどりかわ 年２回"), 1202: (42000, None),
        1203: (85000, None), 1301: (51000, "地元商店・事業所"), 1902: (18000, "集会所使用料"), 1901: (20, None),
        3001: (50000, "防災訓練費に充当"),
        4001: (25000, "プリンターインク含む"), 4002: (10000, None), 4003: (38000, "会報・回覧"),
        4101: (5000, None), 4102: (20000, None), 4201: (150000, None), 4202: (80000, "７５歳以上 記念品"),
        4203: (20000, None), 4204: (50000, "起震車・ＡＥＤ講習"), 4205: (30000, "さくら子ども会"), 4206: (12000, None),
        4301: (120000, None), 4401: (22650, "１世帯１５０円"), 4402: (15000, None), 4501: (30000, None),
        4601: (62000, "防犯灯 ４２基"), 4602: (75000, None), 4603: (40000, None), 6001: (100000, "年度積立"),
        6002: (200000, "新設 年度積立"),
    },
    (2026, 0): {
        1001: (547200, "月３００円×１５２世帯×１２か月"), 1002: (2000, None), 1101: (87000, "緑川市"),
        1102: (29000, None), 1201: (65000, "広報みどりかわ 年２回"), 1202: (42000, None),
        1203: (85000, None), 1301: (51000, "地元商店・事業所"), 1902: (18000, "集会所使用料"), 1901: (40, None),
        1302: (None, None),
        4001: (25000, None), 4002: (10000, None), 4003: (38000, "会報・回覧"),
        4101: (5000, None), 4102: (20000, None), 4201: (155000, None), 4202: (85000, "７５歳以上 記念品"),
        4203: (20000, None), 4204: (20000, None), 4205: (30000, "さくら子ども会"), 4206: (12000, None),
        4301: (120000, None), 4401: (22800, "１世帯１５０円"), 4402: (15000, None), 4501: (30000, None),
        4601: (64000, "防犯灯 ４２基"), 4602: (78000, None), 4603: (40000, None), 6001: (100000, "年度積立"),
        6002: (200000, "年度積立"),
    },
    (2024, 1): {3000: (100000, "一般会計より"), 1901: (50, "定期預金"), 4701: (150000, "発電機・備蓄品")},
    (2025, 1): {3000: (100000, "一般会計より"), 1901: (200, "定期預金"), 4701: (100000, "備蓄品"),
                6000: (50000, "防災訓練費に充当")},
    (2026, 1): {3000: (100000, "一般会計より"), 1901: (400, "定期預金"), 4701: (80000, "ヘルメット等")},
    (2025, 2): {3000: (200000, "一般会計より")},
    (2026, 2): {3000: (200000, "一般会計より"), 1901: (50, "定期預金"), 4603: (100000, "集会所 空調設備")},
}

# The year before the first one in the database, as typed by hand into the
# 2024 budget's previous-year columns: budget and actual per item.
OPENING_2023 = {0: 358214, 1: 761900}
BUDGET_2023 = {
    0: {1001: 536400, 1002: 2000, 1101: 85000, 1102: 28000, 1201: 64000, 1202: 40000, 1203: 80000,
        1301: 50000, 1902: 15000, 1901: 10, 4001: 20000, 4002: 10000, 4003: 35000, 4005: 39600,
        4101: 5000, 4102: 20000, 4201: 140000, 4202: 80000, 4203: 20000, 4204: 20000, 4205: 30000,
        4206: 12000, 4301: 120000, 4401: 22350, 4402: 15000, 4501: 30000, 4601: 58000, 4602: 70000,
        4603: 30000, 6001: 100000},
    1: {3000: 100000, 1901: 50, 4701: 100000, 8000: 750000},
}
ACTUAL_2023 = {
    0: {1001: 536400, 1002: 1000, 1101: 85000, 1102: 27900, 1201: 64368, 1202: 43210, 1203: 84600,
        1301: 49000, 1902: 16500, 1901: 4, 4001: 14630, 4002: 4400, 4003: 31480, 4005: 39600,
        4101: 4320, 4102: 17860, 4201: 136420, 4202: 74800, 4203: 18650, 4204: 14720, 4205: 30000,
        4206: 11800, 4301: 120000, 4401: 22350, 4402: 15000, 4501: 24500, 4601: 58870, 4602: 69150,
        6001: 100000},
    1: {3000: 100000, 1901: 38, 4701: 5600},
}

def seeded_items(year, div):
    """Lines the budget screen creates for a division without saved lines."""
    out = []
    for c in ITEMS:
        if not on_statements(c):
            continue
        if c in (100, 7000, 8000):
            take = True
        elif div == 0:
            take = c not in (3000, 6000)
        else:
            take = c in (3000, 6000)
        if take and item_valid(c, year):
            out.append(c)
    return out


def statement_nets(ledger, year, div):
    """Ledger net per statement item: receipts minus payments on income items,
    payments minus receipts on expense items."""
    nets = {}
    for ln in ledger.lines:
        if ln["nendo"] != year or ln["div"] != div or not on_statements(ln["item"]):
            continue
        v = (ln["syunyu"] or 0) - (ln["sisyutsu"] or 0)
        if side(ln["item"]) == 2:
            v = -v
        nets[ln["item"]] = nets.get(ln["item"], 0) + v
    return nets


def build_budget(year, div, prev_budget, prev_actual):
    """Budget lines of one division as the screen saves them after the
    previous-year import and the treasurer's entries.

    prev_budget: item -> YOSAN of last year (None when no line)
    prev_actual: item -> ledger net of last year (item 100 excluded)
    """
    lines = {}

    def line(item):
        if item not in lines:
            lines[item] = dict(yosan=None, zy=None, zk=None, tekiyo=None)
        return lines[item]

    for c in seeded_items(year, div):
        line(c)
    # import, step 4: last year's budget
    for c, v in sorted(prev_budget.items()):
        if v:
            line(c)["zy"] = v
            if c == 100:
                line(c)["zk"] = v
    # import, step 5: last year's ledger
    for c, v in sorted(prev_actual.items()):
        if v:
            line(c)["zk"] = v
    # import, step 7: closing balance -> 8000 actual and 100 budget
    closing = sum((l["zk"] or 0) * (1 if side(c) == 1 else -1) for c, l in lines.items() if c != 8000)
    line(8000)["zk"] = closing
    line(100)["yosan"] = closing
    # the treasurer's entries
    for c, (amount, remark) in PLAN.get((year, div), {}).items():
        line(c)["yosan"] = amount
        line(c)["tekiyo"] = remark
    income = sum(l["yosan"] or 0 for c, l in lines.items() if side(c) == 1)
    others = sum(l["yosan"] or 0 for c, l in lines.items() if side(c) == 2 and c not in (7000, 8000))
    if div != 0:
        # a fund keeps its balance: carry it over, leave a round reserve
        line(8000)["yosan"] = max(0, (income - others) // 10000 * 10000 - 10000)
        line(8000)["tekiyo"] = "積立金残高"
    # the screen's reserve and carry-over formulas
    y8000 = line(8000)["yosan"] or 0
    line(7000)["yosan"] = income - others - y8000
    zy_income = sum(l["zy"] or 0 for c, l in lines.items() if side(c) == 1)
    zy_others = sum(l["zy"] or 0 for c, l in lines.items() if side(c) == 2 and c not in (7000, 8000))
    line(7000)["zy"] = zy_income - zy_others - (line(8000)["zy"] or 0)
    zk_income = sum(l["zk"] or 0 for c, l in lines.items() if side(c) == 1)
    zk_expense = sum(l["zk"] or 0 for c, l in lines.items() if side(c) == 2 and c != 8000)
    line(8000)["zk"] = zk_income - zk_expense
    if line(7000)["yosan"] < 0 or line(7000)["zy"] < 0:
        sys.exit("budget %d/%d does not balance: reserve %s" % (year, div, line(7000)))
    return lines


def balances_outside(ledger, year, div, opening):
    """KURIKOSI of the next year: last year's balance plus last year's net."""
    out = dict(opening)
    for ln in ledger.lines:
        if ln["nendo"] != year or ln["div"] != div or on_statements(ln["item"]):
            continue
        v = (ln["syunyu"] or 0) - (ln["sisyutsu"] or 0)
        if side(ln["item"]) == 2:
            v = -v
        out[ln["item"]] = out.get(ln["item"], 0) + v
    return {k: v for k, v in out.items() if v}


# ---------------------------------------------------------------------------
# Settlement remarks (KESSAN.TEKIYO) the treasurer typed
# ---------------------------------------------------------------------------
SETTLEMENT_REMARKS = {
    (2024, 0): {1001: "１５０世帯", 7000: "台風後の倒木処理", 4005: "リース満了"},
    (2025, 0): {1001: "１５１世帯", 1302: "匿名の方より", 3001: "防災積立特別会計より"},
    (2024, 1): {4701: "発電機"},
    (2025, 1): {4701: "飲料水・非常食", 6000: "一般会計へ（防災訓練費）"},
    (2025, 2): {3000: "一般会計より（新設）"},
}


def main():
    ledger = Ledger()
    for y in YEARS:
        generate_year(ledger, y)
    ledger.lines = [ln for ln in ledger.lines if ln["date"] <= LEDGER_CUTOFF]
    for ln in ledger.lines:
        y = int(ln["date"][:4])
        m = int(ln["date"][4:6])
        assert ln["nendo"] == (y if m >= 4 else y - 1), ln

    # budgets, carry-overs
    budgets = {}
    kurikosi = {}
    opening_outside = {(2024, 0): {9002: sum(red_cross_collection(2023))}}
    for y in YEARS:
        for div in DIVISIONS:
            if not division_valid(div, y):
                continue
            if y == YEARS[0]:
                prev_budget = dict(BUDGET_2023.get(div, {}))
                if div in OPENING_2023:
                    prev_budget[100] = OPENING_2023[div]
                prev_actual = dict(ACTUAL_2023.get(div, {}))
            elif (y - 1, div) in budgets:
                prev_budget = {c: l["yosan"] for c, l in budgets[(y - 1, div)].items()}
                prev_actual = statement_nets(ledger, y - 1, div)
            else:
                prev_budget, prev_actual = {}, {}
            budgets[(y, div)] = build_budget(y, div, prev_budget, prev_actual)
            if y == YEARS[0]:
                kurikosi[(y, div)] = opening_outside.get((y, div), {})
            else:
                kurikosi[(y, div)] = balances_outside(ledger, y - 1, div, kurikosi.get((y - 1, div), {}))

    # the opening balance of a year is last year's closing balance
    for (y, div), lines in budgets.items():
        if (y - 1, div) in budgets:
            prev = budgets[(y - 1, div)]
            closing = (prev[100]["yosan"] or 0) + sum(
                v * (1 if side(c) == 1 else -1)
                for c, v in statement_nets(ledger, y - 1, div).items())
            assert lines[100]["yosan"] == closing, (y, div)

    # cash never runs dry: opening (100 + balances outside) plus the ledger
    for (y, div), lines in budgets.items():
        cash = (lines[100]["yosan"] or 0) + sum(
            v * (1 if side(c) == 1 else -1) for c, v in kurikosi[(y, div)].items())
        for ln in sorted((l for l in ledger.lines if l["nendo"] == y and l["div"] == div),
                         key=lambda l: (l["date"], l["order"])):
            cash += (ln["syunyu"] or 0) - (ln["sisyutsu"] or 0)
            if cash < 0:
                sys.exit("cash below zero in %d/%d on %s" % (y, div, ln["date"]))

    # line numbers: in date order over all years; a transfer pair shares one
    ledger.lines.sort(key=lambda l: (l["date"], l["order"] if l["pair"] is None else l["pair"], l["div"]))
    seq = 0
    numbers = {}
    for ln in ledger.lines:
        key = ("pair", ln["pair"]) if ln["pair"] is not None else ("line", ln["order"])
        if key not in numbers:
            seq += 1
            numbers[key] = seq
        ln["seq"] = numbers[key]

    for ln in ledger.lines:
        check_len(ln["aite"], 10, "counterparty")
        check_len(ln["tekiyo"], 50, "description")
        if ln["aite"] is not None and ln["aite"] not in AITE_READING:
            sys.exit("no reading for counterparty " + ln["aite"])
    for c, (name, *_rest) in ITEMS.items():
        check_len(name, 15, "item name")
    for c, (name, *_rest) in CATEGORIES.items():
        check_len(name, 10, "category name")

    write(ledger, budgets, kurikosi)


def write(ledger, budgets, kurikosi):
    out = []
    w = out.append
    w("-- Sample organization \"%s\": runs after template.sql on a copy of the" % ORG)
    w("-- template database and is shipped as OrgDB/SampleDB/TSUBOMI.FDB.")
    w("-- Generated by gen_sample.py; edit the generator, not this file.")
    w("-- All names, addresses and amounts are invented.")
    w("")
    w("UPDATE KANRI SET DANTAIMEI = %s, DANTAI_KANA = %s, NENDO = %d WHERE (KY = 1);"
      % (sql_text(ORG), sql_text(ORG_KANA), CURRENT_YEAR))
    w("")

    w("-- Fiscal years: April to March; %d and %d closed, %d running." % (YEARS[0], YEARS[1], YEARS[2]))
    for y in YEARS:
        o = OFFICERS[y]
        era, era_next = ERA[y], ERA[y + 1]
        closed = y < CURRENT_YEAR
        meeting = {2024: 21, 2025: 20, 2026: 19}[y]
        audit = {2024: 12, 2025: 11}.get(y)
        row = [
            ("NENDO", y), ("KI", y - 1986),
            ("KISYUBI", "%d0401" % y), ("KIMATSUBI", "%d0331" % (y + 1)),
            ("DANTAIMEI", ORG), ("YAKUSYOKU", o[0]), ("DAIHYOSYA", o[1]),
            ("YUBIN", "123-4567"), ("JYUSYO", "緑川市さくら町二丁目３番１号"),
            ("TEL", "0123-45-6789"), ("FAX", None),
            ("KAIKEI_YAKUSYOKU", o[2]), ("KAIKEI1", o[3]), ("KAIKEI2", o[4]),
            ("KANSA_YAKUSYOKU", o[5]), ("KANSA1", o[6]), ("KANSA2", o[7]),
            ("NENGO_KUBUN", 1),
            ("YOSAN_COMMENT", "上記の通り令和%s年度の収支予算を提案します。" % zen(era)),
            ("YOSAN_HIZUKE", "令和 %s 年 ４ 月 %s 日" % (zen(era), zen(meeting))),
            ("YOSAN_SYOMEI", ORG), ("YOSAN_COMMENT_KUBUN", 1),
            ("KESSAN_COMMENT", "上記の通り令和%s年度の収支決算を報告します。" % zen(era) if closed else None),
            ("KESSAN_HIZUKE", "令和 %s 年 ３ 月 ３１ 日" % zen(era_next) if closed else None),
            ("KESSAN_SYOMEI", ORG if closed else None),
            ("KESSAN_SYOMEI_KUBUN1", 1 if closed else None),
            ("KESSAN_SYOMEI_KUBUN2", 1 if closed else None),
            ("KESSAN_SYOMEI_KUBUN3", 1 if closed else None),
            ("KANSA_COMMENT", "会計監査の結果、上記の通り相違ないことを報告します。" if closed else None),
            ("KANSA_HIZUKE", "令和 %s 年 ４ 月 %s 日" % (zen(era_next), zen(audit)) if closed else None),
            ("KANSA_SYOMEI_KUBUN1", 1 if closed else None),
            ("KANSA_SYOMEI_KUBUN2", 1 if closed else None),
            ("YOSAN_BIKOU", "会館修繕積立特別会計を新設します。" if y == 2025 else None),
            ("KESSAN_BIKOU", "令和７年度より会館修繕積立特別会計を設けています。" if y == 2025 else None),
            ("YOSANSYO_SYOKICHI", None), ("KESSANSYO_SYOKICHI", None),
            ("YOSAN_YAKUSYOKU", o[0]), ("YOSAN_DAIHYOSYA", o[1]),
            ("YOSAN_KAIKEI_YAKUSYOKU", o[2]), ("YOSAN_KAIKEI1", o[3]), ("YOSAN_KAIKEI2", o[4]),
            ("YOSAN_ZERO_PRINT", 1), ("KESSAN_ZERO_PRINT", 1),
        ]
        limits = {"YAKUSYOKU": 10, "DAIHYOSYA": 10, "JYUSYO": 30, "YOSAN_COMMENT": 60, "YOSAN_HIZUKE": 20,
                  "KESSAN_COMMENT": 60, "KESSAN_HIZUKE": 20, "KANSA_COMMENT": 60, "KANSA_HIZUKE": 20,
                  "YOSAN_BIKOU": 60, "KESSAN_BIKOU": 60}
        for col, val in row:
            if col in limits and isinstance(val, str):
                check_len(val, limits[col], col)
        w("INSERT INTO NENDO (%s) VALUES (%s);"
          % (", ".join(c for c, _ in row), ", ".join(sql_text(v) for _, v in row)))
    w("")

    w("-- Accounting divisions: the general account comes with the template.")
    for cd, (name, first, last) in DIVISIONS.items():
        if cd == 0:
            continue
        w("INSERT INTO KAIKEI_KUBUN (CD, MEISYO, KAISI_NENDO, SYURYO_NENDO) VALUES (%d, %s, %s, %s);"
          % (cd, sql_text(name), sql_text(first), sql_text(last)))
    w("")

    w("-- The association's own chart of accounts replaces the template's starting")
    w("-- set; the fixed rows stay.  Items 3001/3002 and 6001/6002 are the general")
    w("-- account's transfer items for special accounts 1 and 2.")
    w("DELETE FROM KAMOKU WHERE (SAKUJYO_FUKA = 0);")
    w("DELETE FROM BUNRUI WHERE (SAKUJYO_FUKA = 0);")
    for cd, (name, syusi, kessan, junjyo, fixed, tk) in CATEGORIES.items():
        if fixed:
            continue
        w("INSERT INTO BUNRUI (CD, MEISYO, SYUSI_KUBUN, KESSANSYO_KUBUN, JUNJYO, SAKUJYO_FUKA, TOKUBETSU_KAIKEI)"
          " VALUES (%d, %s, %d, %d, %d, 0, %d);" % (cd, sql_text(name), syusi, kessan, junjyo, tk))
    for cd, (name, bunrui, first, last, junjyo, fixed, tcd) in ITEMS.items():
        if fixed:
            continue
        w("INSERT INTO KAMOKU (CD, MEISYO, BUNRUI, KAISI_NENDO, SYURYO_NENDO, JUNJYO, SAKUJYO_FUKA, TOKUBETSU_CD)"
          " VALUES (%d, %s, %d, %s, %s, %d, 0, %d);"
          % (cd, sql_text(name), bunrui, sql_text(first), sql_text(last), junjyo, tcd))
    w("")

    w("-- Registered descriptions and counterparties, readings as rule R leaves them.")
    for name, reading in TEKIYO_REGISTERED:
        check_len(name, 50, "description")
        check_len(reading, 10, "description reading")
        w("INSERT INTO TEKIYO (MEISYO, KENSAKU_MOJI) VALUES (%s, %s);" % (sql_text(name), sql_text(reading)))
    used = sorted({ln["aite"] for ln in ledger.lines if ln["aite"]}, key=lambda a: (AITE_READING[a], a))
    for name in used:
        check_len(AITE_READING[name], 20, "counterparty reading")
        w("INSERT INTO AITE (MEISYO, FURIGANA) VALUES (%s, %s);" % (sql_text(name), sql_text(AITE_READING[name])))
    w("")

    w("-- Budgets.  100 = last year's closing balance, 8000.ZENNEN_KESSAN = last")
    w("-- year's actual carry-over, 7000 = income total minus the other expenses.")
    for (y, div), lines in sorted(budgets.items()):
        for c in sorted(lines, key=lambda c: (side(c), ITEMS[c][1], ITEMS[c][4], c)):
            l = lines[c]
            check_len(l["tekiyo"], 30, "budget remark")
            w("INSERT INTO YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN, ZENNEN_YOSAN, ZENNEN_KESSAN, TEKIYO)"
              " VALUES (%d, %d, %d, 99, %s, %s, %s, %s);"
              % (y, div, c, sql_text(l["yosan"]), sql_text(l["zy"]), sql_text(l["zk"]), sql_text(l["tekiyo"])))
    w("")

    w("-- Balances brought forward of the items outside the statements.")
    for (y, div), rows in sorted(kurikosi.items()):
        for c, v in sorted(rows.items()):
            w("INSERT INTO KURIKOSI (NENDO, KAIKEI_KUBUN, KAMOKU, KURIKOSI) VALUES (%d, %d, %d, %d);"
              % (y, div, c, v))
    w("")

    w("-- Settlements of the closed years: order and remarks per line (the")
    w("-- amounts are always computed from the budget and the ledger).")
    for (y, div), lines in sorted(budgets.items()):
        if y >= CURRENT_YEAR:
            continue
        items = set(lines) | set(statement_nets(ledger, y, div)) | {8000}
        remarks = SETTLEMENT_REMARKS.get((y, div), {})
        for c in sorted(items, key=lambda c: (side(c), ITEMS[c][1], ITEMS[c][4], c)):
            check_len(remarks.get(c), 30, "settlement remark")
            w("INSERT INTO KESSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, TEKIYO) VALUES (%d, %d, %d, 99, %s);"
              % (y, div, c, sql_text(remarks.get(c))))
    w("")

    w("-- Ledger lines.  A transfer pair shares SEQ_NO: the general account's line")
    w("-- on 6001/6002 (3001) and the special account's mirror on 3000 (6000).")
    for ln in ledger.lines:
        w("INSERT INTO MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU)"
          " VALUES (%d, %d, %d, '%s', %s, %s, %d, %s, %s);"
          % (ln["seq"], ln["div"], ln["nendo"], ln["date"], sql_text(ln["aite"]), sql_text(ln["tekiyo"]),
             ln["item"], sql_text(ln["syunyu"]), sql_text(ln["sisyutsu"])))

    text = "\n".join(out) + "\n"
    for number, line in enumerate(text.split("\n"), start=1):
        stripped = line.strip()
        if stripped and not stripped.startswith("--") and not stripped.endswith(";"):
            sys.exit("line %d does not end a statement" % number)
    with open(OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("wrote %s: %d ledger lines, %d budget lines" % (OUT, len(ledger.lines),
                                                          sum(len(v) for v in budgets.values())))


if __name__ == "__main__":
    main()
