/*
 * Holds a workbook's cells and keeps formula results in step with what they read. Opening picks a
 * reader by extension, then parses the formulas and records, for each cell or area read, which
 * formulas read it. An edit takes the cell's old formula out of those records, writes the new
 * content, then follows the records outwards and evaluates the dependents in order. Formulas are
 * known by their index in one vector, which cells and records share, so an index has to keep its
 * meaning for the life of the workbook.
 */
#include "platform/office/workbook.h"

#include "platform/office/formats.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcOffice, "arvena.office")

namespace arvena::office {

namespace {

// valueAt() returns a reference, so a missing cell needs a value that outlives the call.
const CellValue EmptyValue;

quint64 globalKey(int sheet, quint64 key)
{
    // cellKey() puts the column in the low 14 bits and the row above it; the sheet starts at bit
    // 40, which leaves 26 bits for the row. Row 2, column 3 has the cell key 2 * 16384 + 3 =
    // 32771, and sheet 1 adds 2^40 to it.
    return (quint64(sheet) << 40) | key;
}

} // namespace

Cell *Sheet::find(int row, int col)
{
    auto it = cells.find(cellKey(row, col));
    return it == cells.end() ? nullptr : &it->second;
}

const Cell *Sheet::find(int row, int col) const
{
    auto it = cells.find(cellKey(row, col));
    return it == cells.end() ? nullptr : &it->second;
}

// Creates the cell when there is none and grows the sheet's extent to cover it, so code that only
// looks should use find(). References to cells stay valid when others are added, as the map is
// node-based.
Cell &Sheet::at(int row, int col)
{
    rows = std::max(rows, row + 1);
    columns = std::max(columns, col + 1);
    return cells[cellKey(row, col)];
}

const CellValue &WorkbookData::valueAt(int s, int row, int col) const
{
    if (s < 0 || size_t(s) >= sheets.size())
        return EmptyValue;
    const Cell *c = sheets[size_t(s)].find(row, col);
    return c ? c->value : EmptyValue;
}

// Bounds are inclusive, so a last row and column of -1 mean an empty range: the answer for a bad
// index and for a sheet without cells alike.
CellRange WorkbookData::extent(int s) const
{
    if (s < 0 || size_t(s) >= sheets.size())
        return {s, 0, 0, -1, -1};
    const Sheet &sh = sheets[size_t(s)];
    return {s, 0, 0, sh.rows - 1, sh.columns - 1};
}

qint64 WorkbookData::storedCells(int s) const
{
    return s < 0 || size_t(s) >= sheets.size() ? 0 : qint64(sheets[size_t(s)].cells.size());
}

void WorkbookData::visitStored(int s, const std::function<bool(const CellValue &, int, int)> &f) const
{
    if (s < 0 || size_t(s) >= sheets.size())
        return;
    // The map has no order, so the callback gets cells in any sequence and ends the walk by
    // returning false. Row and column are unpacked from the key, the reverse of cellKey().
    for (const auto &[key, c] : sheets[size_t(s)].cells)
        if (!f(c.value, int(key >> 14), int(key & 0x3fff)))
            return;
}

Sheet &WorkbookData::sheet(int index)
{
    if (index < 0 || size_t(index) >= sheets.size())
        throw OfficeError(QStringLiteral("Skoroszyt nie ma arkusza o numerze %1.").arg(index + 1));
    return sheets[size_t(index)];
}

const Sheet &WorkbookData::sheet(int index) const
{
    // Casting const away is harmless here: the other overload only checks the index and returns a
    // reference.
    return const_cast<WorkbookData *>(this)->sheet(index);
}

const DefinedName *WorkbookData::definedName(const QString &name, int sheet) const
{
    // A name of the sheet hides a name of the workbook.
    const DefinedName *global = nullptr;
    for (const DefinedName &n : names) {
        if (n.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (n.localSheet == sheet && sheet >= 0)
            return &n;
        // The loop goes on after a workbook-wide hit, because the sheet's own name may still
        // follow.
        if (n.localSheet < 0)
            global = &n;
    }
    return global;
}

FormulaContext WorkbookData::formulaContext(int sheet) const
{
    FormulaContext cx;
    for (const Sheet &s : sheets)
        cx.sheets << s.name;
    // The lambda keeps a pointer to this object, so the context must not outlive the workbook
    // data.
    cx.definedName = [this, sheet](const QString &name) -> std::optional<QString> {
        const DefinedName *n = definedName(name, sheet);
        return n ? std::optional<QString>(n->definition) : std::nullopt;
    };
    return cx;
}

QString WorkbookData::formulaText(const Formula &f) const
{
    // A copy of a shared formula has no text of its own; its text is rebuilt from the tree that
    // link() shifted to its cell.
    if (!f.text.isEmpty() || f.sharedMaster < 0)
        return f.text;
    QStringList sheetNames;
    for (const Sheet &s : sheets)
        sheetNames << s.name;
    return office::formulaText(f.ast, sheetNames);
}

QString WorkbookData::displayText(const Cell &c) const
{
    if (!c.value.isNumber() || !isDateStyle(c.style))
        return c.value.toText();
    // The offset brings a serial of the 1904 system to the 1900 one: 43830 + 1462 = 45292, which
    // is 1 January 2024. A time of exactly midnight counts as no time and is not shown.
    const QDateTime dt = serialToDateTime(c.value.number + dateOffset);
    return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                    : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Only appends. unlink() marks a formula dead instead of erasing it, since erasing would shift the
// indexes held by cells, shared copies and the dependency records.
int WorkbookData::addFormula(int s, int row, int col, const QString &text, bool hasCachedValue)
{
    Formula f;
    f.sheet = s;
    f.row = row;
    f.col = col;
    f.text = text;
    f.hasCachedValue = hasCachedValue;
    formulas.push_back(std::move(f));
    return int(formulas.size()) - 1;
}

// Gives the formula its tree, either parsed from its text or shifted from its master, then records
// what it reads. On a parse failure it logs and returns without references, so the formula stays
// invalid and its cell keeps the stored value.
void WorkbookData::link(int index)
{
    Formula &f = formulas[size_t(index)];
    f.valid = false;
    f.alive = true;
    QStringList missing;
    if (f.sharedMaster >= 0) {
        // A copy of a shared formula: its master moved to this cell.
        const Formula &master = formulas[size_t(f.sharedMaster)];
        // The master must have been linked first; one that failed to parse leaves its copies
        // invalid too.
        if (!master.parsed)
            return;
        // With a master in B1 that reads A1, the copy in B4 moves by 3 rows and 0 columns, so a
        // relative A1 becomes A4.
        f.ast = shiftFormula(master.ast, f.row - master.row, f.col - master.col);
        f.valid = master.valid;
    } else {
        try {
            ParsedFormula parsed = parseFormula(f.text, formulaContext(f.sheet), limits.maxFormulaLength);
            f.ast = std::move(parsed.root);
            missing = parsed.unsupported;
            f.valid = f.parsed = true;
        } catch (const OfficeError &e) {
            qCWarning(lcOffice).noquote() << "A formula that cannot be read keeps its value:"
                                          << cellName(f.row, f.col) << e.message();
            return;
        }
    }
    for (const QString &name : missing) {
        // An undeclared function makes the formula invalid but not unparsed: its references are
        // still recorded below, and copies can still take its tree.
        f.valid = false;
        if (!unsupported.contains(name)) {
            unsupported << name;
            qCWarning(lcOffice).noquote() << "Function outside the declared set, its formulas keep their stored values:"
                                          << name;
        }
    }
    f.refs.clear();
    forEachRef(f.ast, [&](const Node &n) {
        CellRange r = n.ref;
        // A reference without a sheet means the formula's own. It is filled in here because the
        // dependency records are looked up by sheet; the tree itself is left alone.
        if (r.sheet < 0)
            r.sheet = f.sheet;
        f.refs.push_back(r);
        // Single cells go to a hash map for direct lookup, larger areas to a list that is scanned.
        // A1+SUM(B1:B9) adds one entry to each.
        if (r.row1 == r.row2 && r.col1 == r.col2)
            cellDependents[globalKey(r.sheet, cellKey(r.row1, r.col1))].push_back(index);
        else
            areaDependents.emplace_back(r, index);
    });
}

// Undoes link() from the references it stored, whose sheets are already resolved, so the same keys
// come out. A formula that reads a cell twice has two entries there, and std::erase removes both.
void WorkbookData::unlink(int index)
{
    Formula &f = formulas[size_t(index)];
    for (const CellRange &r : f.refs) {
        if (r.row1 == r.row2 && r.col1 == r.col2) {
            auto it = cellDependents.find(globalKey(r.sheet, cellKey(r.row1, r.col1)));
            if (it != cellDependents.end())
                std::erase(it->second, index);
        }
    }
    std::erase_if(areaDependents, [index](const auto &p) { return p.second == index; });
    f.refs.clear();
    f.alive = false;
}

void WorkbookData::useOwnStyles()
{
    dateStyles = {false, true};
    dateStyle = 1;
}

void WorkbookData::finishLoading()
{
    loadedFormulas = int(formulas.size());
    // Masters before their copies.
    for (size_t i = 0; i < formulas.size(); ++i)
        if (formulas[i].sharedMaster < 0)
            link(int(i));
    // Formulas without a stored value are first evaluated in index order, when what they read may
    // not be computed yet. Their cells then go to recalculate() as if written, which evaluates
    // their dependents again in the right order.
    std::vector<std::pair<int, quint64>> unknown;
    for (size_t i = 0; i < formulas.size(); ++i) {
        if (formulas[i].sharedMaster >= 0)
            link(int(i));
        if (!formulas[i].hasCachedValue && formulas[i].valid)
            evaluate(int(i));
    }
    for (size_t i = 0; i < formulas.size(); ++i)
        if (!formulas[i].hasCachedValue)
            unknown.emplace_back(formulas[i].sheet, cellKey(formulas[i].row, formulas[i].col));
    if (!unknown.empty())
        recalculate(unknown);
    // Evaluating during loading sets the flag as well; after this it marks only later changes.
    for (Sheet &s : sheets)
        for (auto &[key, c] : s.cells)
            c.changed = false;
}

void WorkbookData::collectDependents(int s, quint64 key, std::vector<int> &out) const
{
    out.clear();
    auto it = cellDependents.find(globalKey(s, key));
    if (it != cellDependents.end())
        out = it->second;
    // A formula that reads the cell both directly and within an area is listed twice;
    // recalculate() skips the repeat through its state map.
    const int row = int(key >> 14), col = int(key & 0x3fff);
    for (const auto &[range, index] : areaDependents)
        if (range.contains(s, row, col))
            out.push_back(index);
}

void WorkbookData::evaluate(int index)
{
    Formula &f = formulas[size_t(index)];
    if (!f.alive || !f.valid)
        return; // keeps the value the file stored
    const EvalContext cx{*this, f.sheet, f.row, f.col, QDateTime::currentDateTime(), dateOffset};
    CellValue v = office::evaluate(f.ast, cx);
    Cell &c = sheets[size_t(f.sheet)].at(f.row, f.col);
    // An equal result leaves the cell unmarked, so recalculating does not by itself count as a
    // change.
    if (!(c.value == v)) {
        c.value = std::move(v);
        c.changed = true;
    }
}

void WorkbookData::recalculate(const std::vector<std::pair<int, quint64>> &written)
{
    // Depth-first over "is read by", iteratively (chains of formulas can be
    // long); the reverse of the finishing order puts every formula after
    // the formulas it reads. A formula met again while on the path is part
    // of a cycle and keeps its value.
    enum : quint8 { New, OnPath, Done, Cyclic };
    std::unordered_map<int, quint8> state;
    std::vector<int> finished;
    struct Frame {
        int formula;
        std::vector<int> next;
        size_t at = 0;
    };
    std::vector<Frame> path;
    auto push = [&](int sheetIndex, quint64 key, int formula) {
        Frame frame{formula, {}, 0};
        collectDependents(sheetIndex, key, frame.next);
        path.push_back(std::move(frame));
    };
    // The states are shared by all written cells, so a formula reached from several is evaluated
    // once. Example: B1 reads A1, and C1 reads A1 and B1. Writing A1 goes to B1, then C1; C1
    // finishes first and B1 second, and the reverse evaluates B1 before C1. The written cell has
    // formula -1 and is not evaluated itself.
    for (const auto &[s, key] : written) {
        push(s, key, -1);
        while (!path.empty()) {
            Frame &top = path.back();
            if (top.at < top.next.size()) {
                const int f = top.next[top.at++];
                quint8 &st = state[f];
                if (st == OnPath) {
                    st = Cyclic;
                    continue;
                }
                if (st != New || !formulas[size_t(f)].alive)
                    continue;
                st = OnPath;
                const Formula &formula = formulas[size_t(f)];
                // push() may reallocate path, so top must not be used after this call.
                push(formula.sheet, cellKey(formula.row, formula.col), f);
                continue;
            }
            if (top.formula >= 0) {
                quint8 &st = state[top.formula];
                // Only OnPath turns into Done; a Cyclic mark has to survive until the evaluation
                // loop below.
                if (st == OnPath)
                    st = Done;
                finished.push_back(top.formula);
            }
            path.pop_back();
        }
    }
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        if (state[*it] == Cyclic) {
            qCWarning(lcOffice) << "A circular reference keeps its value:"
                                << cellName(formulas[size_t(*it)].row, formulas[size_t(*it)].col);
            continue;
        }
        evaluate(*it);
    }
}

Workbook::Workbook() : d(std::make_unique<WorkbookData>())
{
    d->sheets.push_back({});
    d->sheets.back().name = QStringLiteral("Arkusz1");
    d->useOwnStyles();
}

Workbook::Workbook(std::unique_ptr<WorkbookData> data) : d(std::move(data)) {}
Workbook::Workbook(Workbook &&) noexcept = default;
Workbook &Workbook::operator=(Workbook &&) noexcept = default;
Workbook::~Workbook() = default;

namespace {
QString normalExtension(const QString &extension)
{
    // ".XLSX" and "xlsx" both give "xlsx"; one leading dot is dropped.
    QString e = extension.toLower();
    if (e.startsWith(u'.'))
        e.remove(0, 1);
    return e;
}
} // namespace

bool Workbook::canOpen(const QString &extension)
{
    // The same extensions as the branches of open(), so a new reader has to be added in both
    // places.
    const QString e = normalExtension(extension);
    return e == u"xlsx" || e == u"ods" || e == u"csv" || e == u"xls";
}

Workbook Workbook::open(const QByteArray &bytes, const QString &extension, const OfficeLimits &limits)
{
    auto data = std::make_unique<WorkbookData>();
    data->limits = limits;
    const QString e = normalExtension(extension);
    try {
        if (e == u"xlsx")
            readXlsx(*data, bytes);
        else if (e == u"ods")
            readOds(*data, bytes);
        else if (e == u"csv")
            readCsv(*data, bytes);
        else if (e == u"xls")
            readXls(*data, bytes);
        else
            throw OfficeError(QStringLiteral("Nieobsługiwany format skoroszytu: %1.").arg(extension));
    } catch (const std::bad_alloc &) {
        throw OfficeError(QStringLiteral("Za mało pamięci, aby otworzyć skoroszyt."));
    }
    if (data->sheets.empty())
        throw OfficeError(QStringLiteral("Skoroszyt nie zawiera żadnego arkusza."));
    // Must follow the check for no sheets: std::clamp needs its lower bound not above the upper
    // one, and an empty list would give 0 and -1.
    data->active = std::clamp(data->active, 0, int(data->sheets.size()) - 1);
    data->finishLoading();
    return Workbook(std::move(data));
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const Sheet &s : d->sheets)
        names << s.name;
    return names;
}

int Workbook::sheetCount() const
{
    return int(d->sheets.size());
}

int Workbook::sheetIndex(const QString &name) const
{
    for (size_t i = 0; i < d->sheets.size(); ++i)
        if (d->sheets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int Workbook::activeSheet() const
{
    return d->active;
}

void Workbook::setActiveSheet(int sheet)
{
    // Called for its exception: a bad index throws before the active sheet changes.
    d->sheet(sheet);
    d->active = sheet;
}

int Workbook::addSheet(const QString &name)
{
    if (name.isEmpty() || sheetIndex(name) >= 0)
        throw OfficeError(QStringLiteral("Arkusz o nazwie \"%1\" już istnieje.").arg(name));
    // Growing the vector can move the sheets, so a Sheet reference taken earlier is not to be used
    // after this.
    d->sheets.push_back({});
    d->sheets.back().name = name;
    return int(d->sheets.size()) - 1;
}

QVariant Workbook::cell(int sheet, int row, int col) const
{
    const Cell *c = d->sheet(sheet).find(row, col);
    if (!c)
        return {};
    return c->value.toVariant(d->isDateStyle(c->style), d->dateOffset);
}

const CellValue &Workbook::value(int sheet, int row, int col) const
{
    // valueAt() answers a bad sheet index with an empty value; this call makes it an error for
    // users of the class.
    d->sheet(sheet);
    return d->valueAt(sheet, row, col);
}

QString Workbook::displayText(int sheet, int row, int col) const
{
    const Cell *c = d->sheet(sheet).find(row, col);
    return c ? d->displayText(*c) : QString();
}

QString Workbook::formula(int sheet, int row, int col) const
{
    const Cell *c = d->sheet(sheet).find(row, col);
    if (!c || c->formula < 0)
        return {};
    return d->formulaText(d->formulas[size_t(c->formula)]);
}

namespace {
void checkPlace(int row, int col)
{
    if (row < 0 || col < 0 || row >= MaxRows || col >= MaxColumns)
        throw OfficeError(QStringLiteral("Komórka poza arkuszem (wiersz %1, kolumna %2).").arg(row + 1).arg(col + 1));
}
} // namespace

void Workbook::setCell(int sheet, int row, int col, const QVariant &v)
{
    // Place and sheet are both checked before at(), which would otherwise create the cell and
    // stretch the sheet's extent.
    checkPlace(row, col);
    Sheet &s = d->sheet(sheet);
    Cell &c = s.at(row, col);
    if (c.formula >= 0) {
        // Unlinked before recalculating, or a change to what the old formula read would evaluate
        // it over the new value.
        d->unlink(c.formula);
        c.formula = -1;
    }
    c.value = CellValue::fromVariant(v);
    const int type = v.metaType().id();
    const bool date = type == QMetaType::QDate || type == QMetaType::QDateTime;
    // The reverse of what displayText() adds: in a workbook of the 1904 system serial 45292 is
    // stored as 43830.
    if (date && c.value.isNumber())
        c.value.number -= d->dateOffset;
    // A date format the cell already has is kept; with no date style known (-1) the cell keeps its
    // old style.
    if (date && !d->isDateStyle(c.style) && d->dateStyle >= 0)
        c.style = d->dateStyle;
    c.changed = true;
    d->recalculate({{sheet, cellKey(row, col)}});
}

void Workbook::setFormula(int sheet, int row, int col, const QString &text)
{
    checkPlace(row, col);
    Sheet &s = d->sheet(sheet);
    const QString bare = text.startsWith(u'=') ? text.mid(1) : text;
    // The parse result is dropped; the call is there to throw before at() and unlink() touch
    // anything. link() would only log the same error.
    parseFormula(bare, d->formulaContext(sheet), d->limits.maxFormulaLength); // a wrong formula changes nothing
    Cell &c = s.at(row, col);
    if (c.formula >= 0)
        d->unlink(c.formula);
    c.formula = d->addFormula(sheet, row, col, bare, false);
    c.changed = true;
    d->link(c.formula);
    // Taken after addFormula(), whose push_back can move the formulas.
    Formula &f = d->formulas[size_t(c.formula)];
    if (!f.valid) {
        // Ours to compute: a function outside the set gives #NAME?.
        c.value = CellValue::error_(CellError::Name);
    }
    // The cell's own formula is computed here, as recalculate() starts from the dependents of a
    // written cell. For an invalid formula this does nothing, so #NAME? stays and the dependents
    // read it.
    d->evaluate(c.formula);
    d->recalculate({{sheet, cellKey(row, col)}});
}

// Cells stay in the map with their styles, so the sheet's extent does not shrink. Dependents are
// computed once, after all the cells are empty, and so never see a half-cleared sheet.
void Workbook::clearSheet(int sheet)
{
    Sheet &s = d->sheet(sheet);
    std::vector<std::pair<int, quint64>> written;
    for (auto &[key, c] : s.cells) {
        if (c.formula >= 0) {
            d->unlink(c.formula);
            c.formula = -1;
        }
        if (!c.value.isEmpty()) {
            c.value = {};
            c.changed = true;
            written.emplace_back(sheet, key);
        }
    }
    d->recalculate(written);
}

QRect Workbook::usedRange(int sheet) const
{
    const Sheet &s = d->sheet(sheet);
    return usedRange(sheet, QRect(0, 0, s.columns, s.rows));
}

QRect Workbook::usedRange(int sheet, const QRect &area) const
{
    const Sheet &s = d->sheet(sheet);
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const auto &[key, c] : s.cells) {
        // Empty text counts as empty, so a formula that results in "" does not widen the range.
        if (c.value.isEmpty() || (c.value.isText() && c.value.text.isEmpty()))
            continue;
        const int row = int(key >> 14), col = int(key & 0x3fff);
        if (!area.contains(col, row))
            continue;
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, col);
        right = std::max(right, col);
    }
    if (bottom < 0)
        return {};
    // Both corners are inclusive: a sheet with only B2 filled gives left 1, top 1, width 1 and
    // height 1.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QList<DefinedName> Workbook::definedNames() const
{
    return d->names;
}

std::optional<CellRange> Workbook::namedRange(const QString &name, int sheet) const
{
    const DefinedName *n = d->definedName(name, sheet);
    if (!n)
        return std::nullopt;
    try {
        const ParsedFormula parsed = parseFormula(n->definition, d->formulaContext(n->localSheet));
        // Only a definition that is a bare reference counts as an area; one such as A1+1 parses
        // but gives nothing, and so does one that fails to parse.
        if (parsed.root.kind != Node::Kind::Ref)
            return std::nullopt;
        CellRange r = parsed.root.ref;
        // A reference without a sheet belongs to the name's own sheet, or to the active one when
        // the name is the workbook's.
        if (r.sheet < 0)
            r.sheet = n->localSheet >= 0 ? n->localSheet : d->active;
        return r;
    } catch (const OfficeError &) {
        return std::nullopt;
    }
}

QByteArray Workbook::save(const QString &extension) const
{
    const QString e = normalExtension(extension);
    if (e == u"xlsx")
        return d->package.isEmpty() ? writeXlsx(*d) : updateXlsx(*d);
    if (e == u"csv")
        return writeCsv(*d, d->active);
    if (e == u"html" || e == u"htm")
        return writeHtml(*d);
    if (e == u"xls")
        return writeXls(*d);
    throw OfficeError(QStringLiteral("Nie można zapisać skoroszytu w formacie %1.").arg(extension));
}

QStringList Workbook::unsupportedFunctions() const
{
    return d->unsupported;
}

bool isDateFormatCode(const QString &code)
{
    // Without quoted text, escapes, colours and locale tags.
    static const QRegularExpression noise(QStringLiteral(R"("[^"]*"|\\.|\[[^\]]*\]|_.|\*.)"));
    // Letters in the removed pieces are not date fields: the d in [Red]0.00 would otherwise make a
    // plain number a date. From [$-415]d mmmm yyyy there remains "d mmmm yyyy", which is one.
    QString plain = code;
    plain.remove(noise);
    if (plain.compare(u"General", Qt::CaseInsensitive) == 0)
        return false;
    for (QChar c : plain)
        if (QStringLiteral("dDyYmMhHsS").contains(c))
            return true;
    return false;
}

} // namespace arvena::office
