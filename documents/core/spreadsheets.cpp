/*
 * Keeps opened workbooks in a list keyed by identifier, letter case aside, and reads, writes,
 * saves, attaches, prints and exports them to PDF. Cell calls go through opened(), which returns
 * the listed workbook or loads it from the register or from a stored file. The loaders end in
 * OpenDatasheetFromStream, which fills the entry, or in setLoadError, which makes the failure
 * stick. Waiting runs the event loop, so entries can change meanwhile and are looked up again by
 * identifier. Loading uses m_connection; the administrator's SQL and attaching use m_mainDb.
 */
#include "documents/core/spreadsheets.h"

#include "platform/db/connection.h"
#include "platform/system/deployment.h"
#include "shell/core/services/usersession.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/sqlvariables.h"
#include "shell/core/services/storedcontent.h"
#include "shell/core/translation/translation.h"
#include "storage/memorystream.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace arvena::documents {

namespace {

// These texts stay untranslated here; setLoadError translates them when it records one, so they
// must match the source texts of the translation.
const QString kNoWorkbook = QStringLiteral("Brak skoroszytu o podanym identyfikatorze w bazie.");
const QString kReadError = QStringLiteral("Błąd przy pobieraniu pliku skoroszytu.");
const QString kDamaged = QStringLiteral("Uszkodzony plik skoroszytu.");
const QString kDecryptError = QStringLiteral("Błąd przy deszyfracji pliku skoroszytu.");
const QString kBadFormat = QStringLiteral("Nieprawidłowy format pliku skoroszytu.");
const QString kLoadError = QStringLiteral("Błąd przy wczytywaniu pliku skoroszytu.");

QString extensionOf(const QString &fileName)
{
    // Takes what follows the last dot, without the dot: "Plan.v2.XLSX" gives "xlsx", and a name
    // without a dot gives "".
    return QFileInfo(fileName).suffix().toLower();
}

// "Arkusz1!B2:C4" read into its sheet caption and area; false when the area
// does not parse. A text without "!" has no sheet.
bool parseRange(const QString &range, QString &sheet, office::CellRange &area)
{
    const qsizetype bang = range.indexOf(QLatin1Char('!'));
    // The sheet is set even when the area then fails to parse, so the caller must test the result
    // before using it.
    sheet = bang < 0 ? QString() : range.left(bang);
    QString cells = bang < 0 ? range : range.mid(bang + 1);
    // A single cell is doubled into an area, "B2" into "B2:B2", so parseArea gets two corners in
    // both cases.
    if (!cells.contains(QLatin1Char(':')))
        cells = cells + QLatin1Char(':') + cells;
    return office::parseArea(cells.trimmed(), area);
}

bool isYes(const QVariant &v)
{
    // Null reads as an empty text and so as no; " YES " counts as yes.
    return v.toString().trimmed().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

} // namespace

TSpreadsheetsHelper::TSpreadsheetsHelper(QSqlDatabase connection, QSqlDatabase mainDb, KeyProfiles profiles,
                                         int userId, QString encryptionKey, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_mainDb(std::move(mainDb)),
      m_profiles(std::move(profiles)), m_userId(userId), m_encryptionKey(std::move(encryptionKey))
{
    // The interval is set here, but the timer starts only when PreloadDatasheets has queued
    // something.
    m_preloadTimer.setInterval(1000);
    connect(&m_preloadTimer, &QTimer::timeout, this, &TSpreadsheetsHelper::preloadTick);
}

TSpreadsheetsHelper::~TSpreadsheetsHelper()
{
    // The timer stops first so that it starts no further load while the object is being taken
    // down.
    m_preloadTimer.stop();
    while (m_preloadingBusy)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    m_list.clear();
    // The hook goes before the connection is closed, so it cannot be called for a connection that
    // is gone.
    if (m_restoreHook >= 0)
        db::removeRestoreHook(m_restoreHook);
    // Only a connection made by CreateSpreadsheetsHelper is closed here; one handed in by the
    // caller stays open. The member handle must be emptied before removeDatabase, because Qt
    // expects no handle of that connection to be in use.
    if (!m_ownConnection.isEmpty()) {
        m_connection.close();
        m_connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_ownConnection);
    }
}

std::unique_ptr<TSpreadsheetsHelper> CreateSpreadsheetsHelper(const QSqlDatabase &mainDb, const UserSession &session,
                                                              KeyProfiles profiles)
{
    // Qt replaces a connection when another is added under the same name, so each helper gets a
    // name of its own.
    const QString name = QStringLiteral("arvena-datasheets-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto helper = std::make_unique<TSpreadsheetsHelper>(QSqlDatabase::cloneDatabase(mainDb, name), mainDb,
                                                        std::move(profiles), session.userID(),
                                                        DatasheetEncryptionKey());
    // The name is set before the open: if the open throws, the helper's destructor already knows
    // which connection to remove.
    helper->m_ownConnection = name;
    if (!helper->m_connection.open())
        throw db::DatabaseError(helper->m_connection.lastError().text(), QString());
    // Session settings and the user binding belong to a single connection, so the clone needs them
    // anew.
    db::applySessionSettings(helper->m_connection);
    session.bindConnection(helper->m_connection);
    // The hook repeats the binding whenever the database layer calls it. It holds the session by
    // reference, so the session must outlive the helper.
    helper->m_restoreHook = db::addRestoreHook(
        helper->m_connection, [&session](const QSqlDatabase &conn) { session.bindConnection(conn); });
    return helper;
}

bool TSpreadsheetsHelper::AllowedFileFormat(const QString &AFileName) const
{
    // Judges by the file name alone; the content is tested only when Workbook::open reads it.
    const QString ext = extensionOf(AFileName);
    return ext == QLatin1String("xlsx") || ext == QLatin1String("xls") || ext == QLatin1String("ods");
}

void TSpreadsheetsHelper::PreloadDatasheets()
{
    try {
        // Only names are read here and queued as empty entries; preloadTick loads the files later,
        // one for each tick.
        QSqlQuery q = db::execute(m_connection,
                                  QStringLiteral("select id, internal_name from datasheets where active = 'yes' and "
                                                 "preload_sheet = 'yes' and sys_deleted = 'no' order by id"),
                                  {}, db::Access::Read);
        bool any = false;
        while (q.next()) {
            // Blank names and those already listed are passed over, so a second call queues only
            // what is new and leaves opened workbooks alone.
            const QString name = q.value(1).toString().trimmed();
            if (name.isEmpty() || indexOf(name) >= 0)
                continue;
            m_list.push_back({name, std::make_unique<TDatasheetInfo>()});
            any = true;
        }
        if (any)
            m_preloadTimer.start();
    } catch (const std::exception &e) {
        // Unlike the cell calls, which swallow exceptions, this one reports the failure to its
        // caller.
        throw AppError(e, TranslateText(
                              QStringLiteral("Błąd podczas pobierania listy skoroszytów do załadowania wstępnego.")));
    }
}

void TSpreadsheetsHelper::preloadTick()
{
    // A load may run the event loop while it waits, so a tick can arrive inside another one; it
    // then leaves at once.
    if (m_preloadingBusy)
        return;
    m_preloadingBusy = true;
    QString next;
    // Takes the first entry that is neither loaded, busy nor failed. Skipping failed ones keeps a
    // damaged file from being tried every second. With three good workbooks queued, three ticks
    // load them and the fourth stops the timer.
    for (const Item &item : m_list)
        if (!item.info->Loaded && !item.info->Busy && !item.info->LoadError) {
            // The identifier is copied because the list may change during the load.
            next = item.identifier;
            break;
        }
    if (next.isEmpty())
        m_preloadTimer.stop();
    else
        OpenDatasheetFromDatabase(next);
    m_preloadingBusy = false;
}

int TSpreadsheetsHelper::indexOf(const QString &identifier) const
{
    // The position found holds only until an entry before it is erased, so it must not be kept
    // across a wait.
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].identifier.compare(identifier, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TDatasheetInfo *TSpreadsheetsHelper::entry(const QString &AIdentifier) const
{
    // Looks without loading. The entry returned may still be waiting for its load or may have
    // failed, so the caller has to check its flags.
    const int i = indexOf(AIdentifier.trimmed());
    return i < 0 ? nullptr : m_list[std::size_t(i)].info.get();
}

// Other loads may run meanwhile (timer ticks, scripts), so the entry is
// looked up anew after every wait.
void TSpreadsheetsHelper::waitWhileBusy(const QString &identifier)
{
    for (;;) {
        // An entry that vanished during the wait also ends the loop, so callers must look it up
        // again afterwards.
        const int i = indexOf(identifier);
        if (i < 0 || !m_list[std::size_t(i)].info->Busy)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

int TSpreadsheetsHelper::OpenDatasheetFromDatabase(const QString &AIdentifier)
{
    const QString identifier = AIdentifier.trimmed();
    if (identifier.isEmpty())
        return -1;
    waitWhileBusy(identifier);
    // A loaded entry is returned as it is and a failed one gives -1 with no new attempt until it
    // is unloaded or given new content. A queued one is marked busy and loaded. An identifier not
    // yet listed has no entry to mark, and its failure is not remembered, so the next call tries
    // again.
    const int cached = indexOf(identifier);
    if (cached >= 0) {
        TDatasheetInfo &info = *m_list[std::size_t(cached)].info;
        if (info.Loaded)
            return cached;
        if (info.LoadError)
            return -1;
        info.Busy = true;
    }
    int result = -1;
    // Capitals are used for the prefix test and for file identifiers; since lookups ignore case,
    // "d#15" and "D#15" share one entry. A text with the prefix that does not parse gives -1 and
    // is never searched in the register.
    const QString upper = identifier.toUpper();
    if (upper.startsWith(QLatin1String("D#")) || upper.startsWith(QLatin1String("P#"))) {
        const std::optional<FileIdentifier> file = ParseFileIdentifier(upper);
        result = file ? loadFromFileRow(file->symbol, file->id, upper) : -1;
    } else {
        result = loadFromRegister(identifier);
    }
    // A load that stopped without a failure text (a file still in transfer)
    // leaves the entry free for a later try.
    if (const int i = indexOf(identifier); i >= 0 && result < 0)
        m_list[std::size_t(i)].info->Busy = false;
    return result;
}

int TSpreadsheetsHelper::loadFromFileRow(QChar symbol, int id, const QString &identifier)
{
    StoredFiles files(m_connection, m_profiles, m_userId);
    TMemoryStream plain;
    QString fileName;
    QString description;
    try {
        if (!files.InternalReadFileToStream(symbol, id, &plain, fileName, description)) {
            // Only a decryption failure has its own text here; any other false result is recorded
            // as a missing workbook.
            setLoadError(identifier,
                         files.lastTransfer() == TransferFlag::DecryptionError ? kDecryptError : kNoWorkbook);
            return -1;
        }
    } catch (const std::exception &) {
        setLoadError(identifier, kReadError);
        return -1;
    }
    // A stored file brings no named ranges and no limits on cells, hence the null and the two
    // false values.
    return openDecoded(plain.bytes(), nullptr, false, false, fileName, identifier);
}

int TSpreadsheetsHelper::loadFromRegister(const QString &identifier)
{
    // Declared outside the try block because the file, the flags and the name are read from its
    // row after the block ends.
    QSqlQuery q;
    CellsNames names;
    try {
        q = db::execute(m_connection,
                        QStringLiteral("select id, file_name, file_blob, read_from_specified_cells_only, "
                                       "write_to_specified_cells_only from datasheets where lower(internal_name) = "
                                       "lower(?) and active = 'yes' and sys_deleted = 'no'"),
                        {identifier}, db::Access::Read);
        if (!q.next()) {
            setLoadError(identifier, kNoWorkbook);
            return -1;
        }
        // A second query object leaves `q` on its row, which is still needed below.
        QSqlQuery ranges = db::execute(
            m_connection,
            QStringLiteral("select operation_type || '@' || UnQuotText(cells_range_name), UnQuotText(cells_range) "
                           "from datasheets_cells where datasheet_id = ? order by id"),
            {q.value(0)}, db::Access::Read);
        while (ranges.next())
            names.insert(ranges.value(0).toString().toLower(), ranges.value(1).toString());
    } catch (const std::exception &) {
        setLoadError(identifier, kReadError);
        return -1;
    }
    const QByteArray stored = q.value(2).toByteArray();
    if (stored.isEmpty()) {
        setLoadError(identifier, kDamaged);
        return -1;
    }
    QByteArray plain;
    try {
        // Any exception while decoding is recorded as a decryption error, whatever its cause.
        TMemoryStream decoded;
        decodeStoredContent(stored, m_encryptionKey, decoded);
        plain = decoded.bytes();
    } catch (const std::exception &) {
        setLoadError(identifier, kDecryptError);
        return -1;
    }
    // The write flag goes before the read flag, while the query returns them the other way round,
    // so column 4 comes before column 3.
    return openDecoded(plain, names.isEmpty() ? nullptr : &names, isYes(q.value(4)), isYes(q.value(3)),
                       q.value(1).toString(), identifier);
}

int TSpreadsheetsHelper::openDecoded(const QByteArray &plain, const CellsNames *names, bool write, bool read,
                                     const QString &fileName, const QString &identifier)
{
    try {
        // WaitIfBusy must be false: the caller has already marked this entry as busy, and waiting
        // for it here would never end.
        const int index = OpenDatasheetFromStream(plain, names, QString(), false, write, read, fileName, identifier,
                                                  false);
        // A negative index means empty content, a blank identifier, an extension not allowed or a
        // file that cannot be read; an exception is recorded as a loading error instead.
        if (index < 0)
            setLoadError(identifier, kBadFormat);
        return index;
    } catch (const std::exception &) {
        setLoadError(identifier, kLoadError);
        return -1;
    }
}

void TSpreadsheetsHelper::setLoadError(const QString &identifier, const QString &message)
{
    // An identifier without an entry gets none here, so its failure leaves no trace in the list.
    const int i = indexOf(identifier);
    if (i < 0)
        return;
    TDatasheetInfo &info = *m_list[std::size_t(i)].info;
    info.LoadError = true;
    info.LastErrorMsg = TranslateText(message);
    // Lets those in waitWhileBusy go on; they then find LoadError set.
    info.Busy = false;
    info.Loaded = false;
    // An empty workbook takes the place of the old content, so a failed entry holds no sheets.
    info.Spreadsheet = office::Workbook();
}

int TSpreadsheetsHelper::OpenDatasheetFromStream(const QByteArray &AStream, const CellsNames *ACellsNames,
                                                 const QString &AExtIdentifier, bool WaitIfBusy,
                                                 bool AWriteToSpecifiedCellsOnly, bool AReadFromSpecifiedCellsOnly,
                                                 const QString &AFileName, const QString &AIdentifier,
                                                 bool APreserveCellsAccessSettings)
{
    const QString identifier = AIdentifier.trimmed();
    if (identifier.isEmpty() || AStream.isEmpty())
        return -1;
    const QString ext = extensionOf(AFileName);
    if (!AllowedFileFormat(AFileName))
        return -1;
    // The file is read into a local workbook first, so bad content returns -1 and leaves an
    // existing entry as it was.
    office::Workbook book;
    try {
        book = office::Workbook::open(AStream, ext);
    } catch (const std::exception &) {
        return -1;
    }
    // The wait comes before the lookup because the list may change during it and an earlier index
    // would be stale.
    if (WaitIfBusy)
        waitWhileBusy(identifier);
    int index = indexOf(identifier);
    if (index < 0) {
        // The info sits behind its own pointer, so growing the list does not move it; pointers to
        // it break only when the entry is erased.
        m_list.push_back({identifier, std::make_unique<TDatasheetInfo>()});
        index = int(m_list.size()) - 1;
    }
    TDatasheetInfo &info = *m_list[std::size_t(index)].info;
    info.Spreadsheet = std::move(book);
    // Names that are given replace the old ones even when access settings are to be kept. Without
    // them the old names stay if APreserveCellsAccessSettings is set and are cleared otherwise.
    if (ACellsNames)
        info.names = *ACellsNames;
    else if (!APreserveCellsAccessSettings)
        info.names.clear();
    info.FileName = AFileName;
    info.ExtIdentifier = AExtIdentifier;
    if (!APreserveCellsAccessSettings) {
        info.WriteToSpecifiedCellsOnly = AWriteToSpecifiedCellsOnly;
        info.ReadFromSpecifiedCellsOnly = AReadFromSpecifiedCellsOnly;
    }
    // New content also lifts an earlier load error, so an identifier that failed becomes usable
    // again.
    info.Busy = false;
    info.Loaded = true;
    info.LoadError = false;
    info.LastErrorMsg.clear();
    return index;
}

void TSpreadsheetsHelper::OpenDatasheetFromStream(const QByteArray &content, const QString &windowIdentifier,
                                                  const QString &fileName, const QString &identifier)
{
    // The window's identifier is kept as ExtIdentifier, by which DeleteDatasheets can later drop
    // the workbook. The index is not returned, so the caller must ask entry() whether the open
    // worked.
    OpenDatasheetFromStream(content, nullptr, windowIdentifier, true, false, false, fileName, identifier, false);
}

int TSpreadsheetsHelper::registerWorkbook(const QByteArray &bytes, const QString &fileName, const QString &identifier)
{
    // Keeps the named ranges and cell limits of an existing entry while its content is replaced.
    // The empty ExtIdentifier also detaches the entry from its window, so DeleteDatasheets no
    // longer finds it.
    return OpenDatasheetFromStream(bytes, nullptr, QString(), true, false, false, fileName, identifier, true);
}

void TSpreadsheetsHelper::UnloadDatasheet(const QString &AIdentifier)
{
    // Removes a remembered load error too, so the next open tries again. Changes not saved before
    // are lost, and pointers to this entry become invalid.
    const int i = indexOf(AIdentifier.trimmed());
    if (i >= 0)
        m_list.erase(m_list.begin() + i);
}

void TSpreadsheetsHelper::DeleteDatasheets(const QString &AExtIdentifier)
{
    const QString ext = AExtIdentifier.trimmed();
    // Workbooks loaded without a window have an empty ExtIdentifier, so an empty argument would
    // remove all of those.
    if (ext.isEmpty())
        return;
    // A busy entry stays because its load is still under way and will look for it.
    std::erase_if(m_list, [&ext](const Item &item) { return item.info->ExtIdentifier == ext && !item.info->Busy; });
}

TDatasheetInfo *TSpreadsheetsHelper::opened(const QString &identifier)
{
    // The pointer returned is good until the entry is unloaded, so callers fetch it for each
    // operation and do not store it.
    const QString id = identifier.trimmed();
    if (id.isEmpty())
        return nullptr;
    const int i = OpenDatasheetFromDatabase(id);
    return i < 0 ? nullptr : m_list[std::size_t(i)].info.get();
}

int TSpreadsheetsHelper::chooseSheet(const office::Workbook &book, const QString &sheetName)
{
    // An empty name or "#0" means the active sheet and "#n" counts from 1: with three sheets "#2"
    // gives index 1 and "#4" gives -1.
    if (sheetName.isEmpty())
        return book.activeSheet();
    if (sheetName.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const int n = sheetName.mid(1).trimmed().toInt(&ok);
        if (!ok)
            return -1;
        if (n == 0)
            return book.activeSheet();
        return n >= 1 && n <= book.sheetCount() ? n - 1 : -1;
    }
    const QStringList names = book.sheetNames();
    // Captions must match exactly, letter case included; -1 means no such sheet. A caption that
    // begins with "#" never gets here, as it is taken for a number above.
    return int(names.indexOf(sheetName));
}

// A read range before a write range of the same name.
QString TSpreadsheetsHelper::rangeText(const TDatasheetInfo &info, const QString &rangeName) const
{
    // Small letters match the keys made in loadFromRegister: "Total" is looked up as "r@total" and
    // then as "w@total".
    const QString name = rangeName.trimmed().toLower();
    if (name.isEmpty())
        return {};
    const QString read = info.names.value(QStringLiteral("r@") + name);
    return read.isEmpty() ? info.names.value(QStringLiteral("w@") + name) : read;
}

// "B3", "Arkusz2!B3" (the sheet by caption, `sheetName` ignored) or the
// first cell of "B3:C4".
std::optional<TSpreadsheetsHelper::CellPlace> TSpreadsheetsHelper::locateCell(const office::Workbook &book, const QString &sheetName,
                                                         const QString &cellText)
{
    QString cell = cellText.trimmed();
    CellPlace place;
    if (const qsizetype bang = cell.indexOf(QLatin1Char('!')); bang >= 0) {
        place.sheet = book.sheetIndex(cell.left(bang));
        cell = cell.mid(bang + 1);
    } else {
        place.sheet = chooseSheet(book, sheetName);
    }
    // section() returns the whole text when there is no colon, so one expression serves both a
    // cell and an area. The sheet is tested first, and row and column are filled by parseCell.
    if (place.sheet < 0 || !office::parseCell(cell.section(QLatin1Char(':'), 0, 0).trimmed(), place.row, place.col))
        return std::nullopt;
    return place;
}

// The top-left cell of a named range, on its sheet (the active one when it
// names none).
std::optional<TSpreadsheetsHelper::CellPlace> TSpreadsheetsHelper::namedCell(const TDatasheetInfo &info, const QString &rangeName) const
{
    QString sheetName;
    office::CellRange area;
    if (!parseRange(rangeText(info, rangeName), sheetName, area))
        return std::nullopt;
    const office::Workbook &book = info.Spreadsheet;
    // A range without a sheet follows the sheet that is active at the time of the call, not the
    // one active at loading.
    const int sheet = sheetName.isEmpty() ? book.activeSheet() : book.sheetIndex(sheetName);
    if (sheet < 0)
        return std::nullopt;
    return CellPlace{sheet, area.row1, area.col1};
}

QString TSpreadsheetsHelper::GetSheetNameFromRange(const QString &AIdentifier, const QString &ACellsRangeIdentifier)
{
    const TDatasheetInfo *info = opened(AIdentifier);
    if (!info)
        return {};
    // An empty result may mean an unknown range as well as one that names no sheet.
    const QString range = rangeText(*info, ACellsRangeIdentifier);
    const qsizetype bang = range.indexOf(QLatin1Char('!'));
    return bang < 0 ? QString() : range.left(bang);
}

DatasheetRect TSpreadsheetsHelper::GetCellsRectFromRange(const QString &AIdentifier,
                                                         const QString &ACellsRangeIdentifier, bool AIgnoreEmptyCells)
{
    const TDatasheetInfo *info = opened(AIdentifier);
    if (!info)
        return {};
    QString sheetName;
    office::CellRange area;
    if (!parseRange(rangeText(*info, ACellsRangeIdentifier), sheetName, area))
        return {};
    // Columns go before rows here, as left, top, right and bottom. "B2:C4" has column B as left,
    // row 2 as top, column C as right and row 4 as bottom.
    DatasheetRect rect{area.col1, area.row1, area.col2, area.row2};
    if (!AIgnoreEmptyCells)
        return rect;
    const office::Workbook &book = info->Spreadsheet;
    const int sheet = sheetName.isEmpty() ? book.activeSheet() : book.sheetIndex(sheetName);
    if (sheet < 0)
        return {};
    // QRect built from two points includes both corners, and right() and bottom() return them
    // unchanged, so no correction by one is needed: columns 1 to 2 have width 2 and right() is 2.
    const QRect used = book.usedRange(sheet, QRect(QPoint(area.col1, area.row1), QPoint(area.col2, area.row2)));
    if (used.isNull() || used.isEmpty())
        return {};
    return DatasheetRect{used.left(), used.top(), used.right(), used.bottom()};
}

QVariant TSpreadsheetsHelper::GetCellValue(const QString &AIdentifier, const QString &ASheetName, const QString &ACell)
{
    try {
        // A blank cell text is turned down before opened(), so it loads no workbook.
        const TDatasheetInfo *info = ACell.trimmed().isEmpty() ? nullptr : opened(AIdentifier);
        // When reading is limited to specified cells, an address is refused here and the value can
        // be had only through GetCellValueByName.
        if (!info || info->ReadFromSpecifiedCellsOnly)
            return {};
        const std::optional<CellPlace> place = locateCell(info->Spreadsheet, ASheetName, ACell);
        return place ? info->Spreadsheet.cell(place->sheet, place->row, place->col) : QVariant();
    } catch (const std::exception &) {
        return {};
    }
}

QVariant TSpreadsheetsHelper::GetCellValueByPoint(const QString &AIdentifier, const QString &ASheetName, int ARow,
                                                  int ACol)
{
    try {
        const TDatasheetInfo *info = opened(AIdentifier);
        // Negative positions are refused here; the limit on addressing cells applies as in
        // GetCellValue.
        if (!info || info->ReadFromSpecifiedCellsOnly || ARow < 0 || ACol < 0)
            return {};
        const int sheet = chooseSheet(info->Spreadsheet, ASheetName);
        return sheet < 0 ? QVariant() : info->Spreadsheet.cell(sheet, ARow, ACol);
    } catch (const std::exception &) {
        return {};
    }
}

QVariant TSpreadsheetsHelper::GetCellValueByName(const QString &AIdentifier, const QString &ACellsRangeIdentifier)
{
    try {
        // The limit flag is not tested, because the named ranges are the cells that remain
        // readable under it.
        const TDatasheetInfo *info = ACellsRangeIdentifier.trimmed().isEmpty() ? nullptr : opened(AIdentifier);
        if (!info)
            return {};
        const std::optional<CellPlace> place = namedCell(*info, ACellsRangeIdentifier);
        return place ? info->Spreadsheet.cell(place->sheet, place->row, place->col) : QVariant();
    } catch (const std::exception &) {
        return {};
    }
}

void TSpreadsheetsHelper::SetCellValue(const QString &AIdentifier, const QString &ASheetName, const QVariant &AValue,
                                       const QString &ACell)
{
    try {
        // The value goes into the workbook in memory only; saving or attaching writes it out. An
        // exception is dropped, so the caller gets no sign that nothing was written.
        TDatasheetInfo *info = ACell.trimmed().isEmpty() ? nullptr : opened(AIdentifier);
        if (!info || info->WriteToSpecifiedCellsOnly)
            return;
        if (const std::optional<CellPlace> place = locateCell(info->Spreadsheet, ASheetName, ACell))
            info->Spreadsheet.setCell(place->sheet, place->row, place->col, AValue);
    } catch (const std::exception &) {
    }
}

void TSpreadsheetsHelper::SetCellValueByPoint(const QString &AIdentifier, const QString &ASheetName,
                                              const QVariant &AValue, int ARow, int ACol)
{
    try {
        TDatasheetInfo *info = opened(AIdentifier);
        if (!info || info->WriteToSpecifiedCellsOnly || ARow < 0 || ACol < 0)
            return;
        const int sheet = chooseSheet(info->Spreadsheet, ASheetName);
        // Both upper limits are exclusive: row MaxRows is the first one refused, MaxRows - 1 the
        // last one accepted.
        if (sheet >= 0 && ARow < office::MaxRows && ACol < office::MaxColumns)
            info->Spreadsheet.setCell(sheet, ARow, ACol, AValue);
    } catch (const std::exception &) {
    }
}

void TSpreadsheetsHelper::SetCellValueByName(const QString &AIdentifier, const QString &ACellsRangeIdentifier,
                                             const QVariant &AValue)
{
    try {
        TDatasheetInfo *info = ACellsRangeIdentifier.trimmed().isEmpty() ? nullptr : opened(AIdentifier);
        if (!info)
            return;
        // Only the top-left cell of the range takes the value, even when the range covers several.
        if (const std::optional<CellPlace> place = namedCell(*info, ACellsRangeIdentifier))
            info->Spreadsheet.setCell(place->sheet, place->row, place->col, AValue);
    } catch (const std::exception &) {
    }
}

void TSpreadsheetsHelper::LoadCellValuesFromDatabase(const QString &AIdentifier, const QString &ASheetName,
                                                     const QString &ASQL, int ARow, int ACol)
{
    try {
        // These tests come before opened(), so a call that cannot work neither loads a workbook
        // nor runs the SQL.
        if (ASQL.trimmed().isEmpty() || ARow < 0 || ACol < 0)
            return;
        TDatasheetInfo *info = opened(AIdentifier);
        if (!info || info->WriteToSpecifiedCellsOnly)
            return;
        // The sheet is settled before the query, so an unknown sheet name costs no trip to the
        // database.
        const int sheet = chooseSheet(info->Spreadsheet, ASheetName);
        if (sheet < 0)
            return;
        // The administrator's SQL runs as the signed-in user, whose rights
        // the server checks; nothing of a cell's text goes into it.
        const QVariant rows = SQLToVarArray(ReplaceSQLVariables(ASQL, m_mainDb), m_mainDb);
        // A result that is no list leaves the sheet untouched.
        if (rows.typeId() != QMetaType::QVariantList)
            return;
        const QVariantList list = rows.toList();
        for (qsizetype r = 0; r < list.size(); ++r) {
            // A row of another kind is skipped but still counted, so the rows after it keep their
            // places.
            if (list[r].typeId() != QMetaType::QVariantList)
                continue;
            const QVariantList values = list[r].toList();
            // The given position is the top-left corner: with ARow 2 and ACol 1 the value at r =
            // 1, c = 3 lands in row 3, column 4. Values beyond the sheet's limits are dropped
            // while the rest are still written.
            for (qsizetype c = 0; c < values.size(); ++c)
                if (ARow + r < office::MaxRows && ACol + c < office::MaxColumns)
                    info->Spreadsheet.setCell(sheet, ARow + int(r), ACol + int(c), values[c]);
        }
    } catch (const std::exception &) {
    }
}

void TSpreadsheetsHelper::ClearCellValues(const QString &AIdentifier, const QString &ASheetName)
{
    try {
        TDatasheetInfo *info = opened(AIdentifier);
        // Clearing counts as writing, so a workbook limited to specified cells is left alone.
        if (!info || info->WriteToSpecifiedCellsOnly)
            return;
        const int sheet = chooseSheet(info->Spreadsheet, ASheetName);
        if (sheet >= 0)
            info->Spreadsheet.clearSheet(sheet);
    } catch (const std::exception &) {
    }
}

void TSpreadsheetsHelper::SaveDatasheetToFile(const QString &AIdentifier, const QString &AFileName)
{
    try {
        const TDatasheetInfo *info = AFileName.trimmed().isEmpty() ? nullptr : opened(AIdentifier);
        if (!info)
            return;
        // The extension of the target file picks the format, which may differ from the one the
        // workbook was opened in.
        const QByteArray bytes = info->Spreadsheet.save(extensionOf(AFileName));
        // QSaveFile writes to a temporary file and replaces the target only at commit, so an open
        // or write that fails leaves an existing file as it was.
        QSaveFile file(AFileName);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    } catch (const std::exception &) {
    }
}

int TSpreadsheetsHelper::storeFile(const QByteArray &bytes, const QString &fileName, const QString &description,
                                   int subId, const QString &tableSymbol)
{
    // 0 tells that nothing was stored. An empty PDF from sheetPdf ends here too.
    if (bytes.isEmpty())
        return 0;
    // Without a description the file name serves, less its last extension and with underscores as
    // blanks: "Plan_2.v1.xlsx" becomes "Plan 2.v1".
    QString text = description;
    if (text.trimmed().isEmpty())
        text = QFileInfo(fileName).completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' '));
    StoredFiles files(m_mainDb, m_profiles, m_userId);
    TMemoryStream stream(bytes);
    // Only the name part of the path is stored. Taking the first character of the symbol needs a
    // text that is not empty, which attachableOwner has ensured for both callers.
    return files.InternalAddFileFromStream(&stream, QFileInfo(fileName).fileName(), text, tableSymbol.at(0), subId);
}

namespace {
bool attachableOwner(int subId, const QString &tableSymbol)
{
    const QString s = tableSymbol.trimmed().toUpper();
    // The length must be tested as well, because contains() would also accept "CD" or an empty
    // text.
    return subId > 0 && s.size() == 1 && QStringLiteral("CDPS").contains(s);
}
} // namespace

int TSpreadsheetsHelper::AttachDatasheet(const QString &AIdentifier, const QString &AFileName, int ASubID,
                                         const QString &ATableSymbol, const QString &AFileDescription)
{
    try {
        if (!attachableOwner(ASubID, ATableSymbol) || AFileName.trimmed().isEmpty())
            return 0;
        const QString ext = extensionOf(AFileName);
        // These are the formats for writing, not those AllowedFileFormat accepts for opening: csv
        // and html are added, ods is absent.
        static const QStringList kFormats = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv"),
                                             QStringLiteral("html")};
        if (!kFormats.contains(ext))
            return 0;
        const TDatasheetInfo *info = opened(AIdentifier);
        if (!info)
            return 0;
        // The symbol is trimmed and put in capitals again, since attachableOwner tested such a
        // copy and storeFile takes the first character as it comes.
        return storeFile(info->Spreadsheet.save(ext), AFileName, AFileDescription, ASubID,
                         ATableSymbol.trimmed().toUpper());
    } catch (const std::exception &) {
        return 0;
    }
}

const office::Workbook *TSpreadsheetsHelper::sheetRequest(const QString &identifier, const QString &sheetName,
                                                         int toPage, int fromPage, DatasheetPdfRequest &request)
{
    // Equal numbers mean a single page and pass. The last page comes before the first one in the
    // parameters, here and in the callers.
    if (toPage < fromPage)
        return nullptr;
    const TDatasheetInfo *info = opened(identifier);
    // A workbook that did not open and a sheet that does not exist both give -1 and leave by the
    // same exit, with the request untouched.
    const int sheet = info ? chooseSheet(info->Spreadsheet, sheetName) : -1;
    if (sheet < 0)
        return nullptr;
    request.sheet = sheet;
    request.fromPage = fromPage;
    request.toPage = toPage;
    // Points into the list entry, so it must be used before anything can unload that entry.
    return &info->Spreadsheet;
}

QByteArray TSpreadsheetsHelper::sheetPdf(const QString &identifier, const QString &sheetName,
                                         const QString &password, int toPage, int fromPage, const QString &title)
{
    DatasheetPdfRequest request;
    // Without a PDF writer the workbook is not even opened and the result is empty.
    const office::Workbook *book =
        m_pdfWriter ? sheetRequest(identifier, sheetName, toPage, fromPage, request) : nullptr;
    if (!book)
        return {};
    request.title = title;
    request.password = password;
    return m_pdfWriter(*book, request);
}

void TSpreadsheetsHelper::SavePDFToFile(const QString &AIdentifier, const QString &ASheetName,
                                        const QString &APassword, int AToPage, int AFromPage,
                                        const QString &AFileDescription, const QString &AFileName)
{
    try {
        if (AFileName.trimmed().isEmpty())
            return;
        // The file description becomes the title of the PDF.
        const QByteArray pdf = sheetPdf(AIdentifier, ASheetName, APassword, AToPage, AFromPage, AFileDescription);
        QSaveFile file(AFileName);
        // An empty PDF never reaches the file, so an existing target is not replaced by an empty
        // one.
        if (!pdf.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size())
            file.commit();
    } catch (const std::exception &) {
    }
}

int TSpreadsheetsHelper::AttachPDF(const QString &AIdentifier, const QString &ASheetName, const QString &APassword,
                                   int AToPage, int AFromPage, int ASubID, const QString &ATableSymbol,
                                   const QString &AFileDescription, const QString &AFileName)
{
    try {
        // The owner and the file name are tested before the PDF is made, so a refused call does
        // not load or render anything.
        if (!attachableOwner(ASubID, ATableSymbol) || AFileName.trimmed().isEmpty())
            return 0;
        // The description serves twice, as the PDF's title and as the text stored with the file.
        // When it is blank, storeFile derives the stored text from the file name, while the title
        // stays blank.
        const QByteArray pdf = sheetPdf(AIdentifier, ASheetName, APassword, AToPage, AFromPage, AFileDescription);
        return storeFile(pdf, AFileName, AFileDescription, ASubID, ATableSymbol.trimmed().toUpper());
    } catch (const std::exception &) {
        return 0;
    }
}

bool TSpreadsheetsHelper::PrintDatasheet(const QString &AIdentifier, const QString &ASheetName, int AToPage,
                                         int AFromPage)
{
    try {
        // Title and password keep their defaults, as printing sets only sheet and pages.
        DatasheetPdfRequest request;
        const office::Workbook *book =
            m_printer ? sheetRequest(AIdentifier, ASheetName, AToPage, AFromPage, request) : nullptr;
        // False covers a missing printer, an unknown workbook or sheet, a wrong page range and a
        // printer that reports failure; the caller cannot tell them apart.
        return book && m_printer(*book, request);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace arvena::documents
